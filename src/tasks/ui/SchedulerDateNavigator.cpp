/*
 * Keeps three month calendars on consecutive months and marks days in them. A page change runs
 * through ShowMonth, which stores the first month, turns all three pages and ends in Mark.
 * SetShownDays stores the days and reaches Mark directly or by way of ShowMonth. FPaging is shared
 * with the page-change handler, so that pages turned in code do not start another round.
 */
#include "tasks/ui/SchedulerDateNavigator.h"

#include "platform/Clock.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QTextCharFormat>
#include <QVBoxLayout>

TSchedulerDateNavigator::TSchedulerDateNavigator(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("dnNavigator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    for (size_t i = 0; i < FMonths.size(); ++i) {
        auto* month = new QCalendarWidget(this);
        month->setObjectName(QStringLiteral("calMonth%1").arg(i + 1));
        month->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        month->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        month->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
        month->setGridVisible(false);
        month->setNavigationBarVisible(true);
        month->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        connect(month, &QCalendarWidget::clicked, this, &TSchedulerDateNavigator::Clicked);
        // Paging any month pages all three.
        connect(month, &QCalendarWidget::currentPageChanged, this, [this, i](int year, int monthNumber) {
            // Counts back from the paged month to the first: the third calendar (i = 2) paged to
            // May makes March the first month.
            if (!FPaging)
                ShowMonth(QDate(year, monthNumber, 1).addMonths(-static_cast<int>(i)));
        });
        layout->addWidget(month);
        FMonths[i] = month;
    }
    layout->addStretch(1);
    const QDate today = Platform::Clock().Now().date();
    ShowMonth(QDate(today.year(), today.month(), 1));
}

void TSchedulerDateNavigator::ShowMonth(const QDate& AFirstMonth)
{
    if (!AFirstMonth.isValid())
        return;
    FFirstMonth = QDate(AFirstMonth.year(), AFirstMonth.month(), 1);
    // setCurrentPage emits currentPageChanged; without the flag, a page turned here would call
    // ShowMonth again while later calendars still stand on their old pages.
    FPaging = true;
    for (size_t i = 0; i < FMonths.size(); ++i) {
        const QDate month = FFirstMonth.addMonths(static_cast<int>(i));
        FMonths[i]->setCurrentPage(month.year(), month.month());
    }
    FPaging = false;
    Mark();
}

void TSchedulerDateNavigator::SetFirstDayOfWeek(Qt::DayOfWeek ADay)
{
    for (QCalendarWidget* month : FMonths)
        month->setFirstDayOfWeek(ADay);
}

void TSchedulerDateNavigator::SetShownDays(const QList<QDate>& ADays)
{
    FShownDays = ADays;
    if (!ADays.isEmpty()) {
        // Exclusive end, with the 3 matching the size of FMonths: from 1 March it is 1 June, so 31
        // May counts as shown and 1 June does not.
        const QDate last = FFirstMonth.addMonths(3);
        bool shown = false;
        for (const QDate& d : ADays)
            shown = shown || (d >= FFirstMonth && d < last);
        if (!shown) {
            ShowMonth(ADays.front());
            return;
        }
    }
    Mark();
}

void TSchedulerDateNavigator::Clicked(const QDate& ADate)
{
    emit DateSelected(ADate);
}

void TSchedulerDateNavigator::Mark()
{
    QTextCharFormat shown;
    shown.setBackground(palette().color(QPalette::Highlight).lighter(160));
    QTextCharFormat today;
    today.setFontWeight(QFont::Bold);
    today.setForeground(QColor(200, 40, 40));
    for (QCalendarWidget* month : FMonths) {
        // A null date clears all date formats of the calendar, so days marked earlier lose their
        // marks.
        month->setDateTextFormat(QDate(), QTextCharFormat());
        for (const QDate& d : FShownDays)
            month->setDateTextFormat(d, shown);
        // Merging adds bold and red to the format the day already has, so today keeps the
        // highlight background when it is also a shown day.
        QTextCharFormat t = month->dateTextFormat(Platform::Clock().Now().date());
        t.merge(today);
        month->setDateTextFormat(Platform::Clock().Now().date(), t);
    }
}
