#pragma once
// TSchedulerDateNavigator: the calendar's date navigator, three months one
// under the other. Paging any of them pages all three together;
// a click on a day of any of them raises DateSelected. The days the
// scheduler shows are marked.
//
// Main thread only.
#include <QDate>
#include <QList>
#include <QWidget>

#include <array>

class QCalendarWidget;

class TSchedulerDateNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TSchedulerDateNavigator(QWidget* AParent = nullptr);

    // The first month shown.
    QDate FirstMonth() const { return FFirstMonth; }
    void ShowMonth(const QDate& AFirstMonth);
    // Marks the days; the first month moves when none of them is shown.
    void SetShownDays(const QList<QDate>& ADays);
    void SetFirstDayOfWeek(Qt::DayOfWeek ADay);
    QCalendarWidget* Month(int AIndex) const { return FMonths[size_t(AIndex)]; }

signals:
    void DateSelected(const QDate& ADate);

private:
    void Clicked(const QDate& ADate);
    void Mark();

    std::array<QCalendarWidget*, 3> FMonths{};
    QDate FFirstMonth;
    QList<QDate> FShownDays;
    bool FPaging = false;
};
