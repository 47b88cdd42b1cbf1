/*
 * Reads the texts a window shows and gathers one line for each that looks wrong, which CheckLooks
 * turns into test failures. LooksProblems shows the window, lets pending layout run, then passes
 * the window and its visible children to one TLooksScan, whose Problems list collects the
 * findings. Its Widget method picks out a widget's text or hands a list to View, which checks the
 * header, decides whether the columns fit and lets Rows walk the cells. Sizes and rectangles come
 * from the live widgets, so the scan must follow the show and the event handling.
 */
#include "LooksCheck.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace TestSupport {

namespace {

// The bound of the program's column fitting: longer content may be cut.
constexpr int LooksMaxFitWidth = 400;
// At most this many rows of one list are read (the ones in view).
constexpr int LooksMaxRows = 400;

// Markup is stripped the way the label itself would treat it, so tags and attributes are not
// judged as shown text: "<b>Total</b>" is read as "Total".
QString PlainText(const QLabel& label)
{
    const QString text = label.text();
    if (label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    return text;
}

// Falls back to the class name, such as "QLabel", so that a finding on an unnamed widget still
// says where to look.
QString Describe(const QWidget* widget)
{
    QString name = widget->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget->metaObject()->className());
    return name;
}

// Trees and tables offer their header under different methods. Any other view yields null, and
// View then skips the caption and fitting steps.
QHeaderView* HorizontalHeader(QAbstractItemView* view)
{
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    return nullptr;
}

// A view that is neither tree nor table is taken to show column 0 alone, so the model's further
// columns are not read as cells.
bool ColumnHidden(QAbstractItemView* view, int column)
{
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->isColumnHidden(column);
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->isColumnHidden(column);
    return column > 0;
}

// Room a header section gives its caption, as the style lays out a header
// label: margins, the sort arrow of the sorted section, the picture.
int CaptionRoom(const QHeaderView& header, int section)
{
    const QStyle* style = header.style();
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    // For a section of 100 px, a margin of 4, a header height of 24 and a 16 px picture: 92 px
    // remain, 72 once the section is sorted, 54 with the picture too.
    int room = header.sectionSize(section) - 2 * margin;
    if (header.isSortIndicatorShown() && header.sortIndicatorSection() == section)
        room -= header.height() / 2 + 2 * margin;
    const QVariant picture = header.model()->headerData(section, header.orientation(), Qt::DecorationRole);
    if (picture.isValid() && !picture.isNull())
        room -= style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &header) + 2;
    return room;
}

// One scan serves one window. Findings stay in the order the widgets are read, and repeated ones
// are kept.
struct TLooksScan {
    QStringList Problems;

    // Applies only the date and flag rule; cut texts are added to Problems by View and Rows, which
    // know the widths.
    void Text(const QString& where, const QString& text)
    {
        if (HasEnglishDateOrFlag(text))
            Problems << QStringLiteral("%1 shows \"%2\"").arg(where, text);
    }

    void View(QAbstractItemView* view)
    {
        const QString where = Describe(view);
        QHeaderView* header = HorizontalHeader(view);
        QAbstractItemModel* model = view->model();
        if (!model)
            return;
        if (header && header->isVisible()) {
            const QFontMetrics metrics(header->font());
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section))
                    continue;
                const QString caption = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
                Text(where + QStringLiteral(" header"), caption);
                if (!caption.isEmpty() && metrics.horizontalAdvance(caption) > CaptionRoom(*header, section))
                    Problems << QStringLiteral("%1: header \"%2\" is cut (%3 px)")
                                    .arg(where, caption)
                                    .arg(header->sectionSize(section));
            }
        }
        // The columns fit the list when their needs add up to its width;
        // then no cell of the sample may be cut.
        bool fits = true;
        // Without a header fits stays true, so Rows holds each cell in view to the cut check.
        if (header) {
            int need = 0;
            for (int section = 0; section < header->count(); ++section) {
                // A section needs the wider of its header and its content, the content capped at
                // 400. Headers of 80 and 60 over contents of 120 and 900 need 120 + 400 = 520,
                // which does not fit a viewport of 500.
                if (!header->isSectionHidden(section))
                    need += std::max(header->sectionSizeHint(section),
                                     std::min(view->sizeHintForColumn(section), LooksMaxFitWidth));
            }
            fits = need <= view->viewport()->width();
        }
        int rows = 0;
        Rows(view, view->rootIndex(), fits, rows);
    }

    // Walks depth first. The count is passed by reference through the recursion, so the row limit
    // holds for the whole list and not for each branch.
    void Rows(QAbstractItemView* view, const QModelIndex& parent, bool fits, int& rows)
    {
        QAbstractItemModel* model = view->model();
        const QRect shown = view->viewport()->rect();
        auto* tree = qobject_cast<QTreeView*>(view);
        const int columns = model->columnCount(parent);
        for (int row = 0; row < model->rowCount(parent) && rows < LooksMaxRows; ++row) {
            const QModelIndex first = model->index(row, 0, parent);
            bool inView = false;
            for (int column = 0; column < columns; ++column) {
                if (ColumnHidden(view, column))
                    continue;
                const QModelIndex index = model->index(row, column, parent);
                const QRect rect = view->visualRect(index);
                // Rows under a closed parent have an empty rectangle, and scrolled-out ones miss
                // the viewport; neither is read or counted.
                if (rect.isEmpty() || !rect.intersects(shown))
                    continue;
                inView = true;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                Text(Describe(view), text);
                const int need = view->sizeHintForIndex(index).width();
                // One pixel of slack is allowed: a need of 90 passes in 89 px and is reported in
                // 88. Content wanting more than the cap may be cut.
                if (fits && need <= LooksMaxFitWidth && need > rect.width() + 1)
                    Problems << QStringLiteral("%1: \"%2\" is cut (%3 of %4 px)")
                                    .arg(Describe(view), text)
                                    .arg(rect.width())
                                    .arg(need);
            }
            if (inView)
                ++rows;
            // Descends even when the row itself is out of view, since its children may reach into
            // the viewport.
            if (tree && tree->isExpanded(first) && model->hasChildren(first))
                Rows(view, first, fits, rows);
        }
    }

    // The first matching type decides. Plain containers match none and add nothing; their children
    // are scanned on their own by LooksProblems.
    void Widget(QWidget* widget)
    {
        const QString where = Describe(widget);
        if (auto* label = qobject_cast<QLabel*>(widget))
            Text(where, PlainText(*label));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            Text(where, button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            Text(where, edit->text());
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            Text(where, box->currentText());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            Text(where, group->title());
        else if (auto* status = qobject_cast<QStatusBar*>(widget))
            Text(where, status->currentMessage());
        else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                Text(where, tabs->tabText(i));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            View(view);
    }
};

} // namespace

// Whole words only, so "Monitor" passes. Names are case-sensitive ("May" is found, "may" is not),
// while the flags match in any case.
bool HasEnglishDateOrFlag(const QString& text)
{
    static const QRegularExpression names(QStringLiteral(
        "\\b(Jan(uary)?|Feb(ruary)?|Mar(ch)?|Apr(il)?|May|June?|July?|Aug(ust)?|Sep(t(ember)?)?|Oct(ober)?"
        "|Nov(ember)?|Dec(ember)?|Mon(day)?|Tue(s(day)?)?|Wed(nesday)?|Thu(rs(day)?)?|Fri(day)?|Sat(urday)?"
        "|Sun(day)?|AM|PM)\\b"));
    static const QRegularExpression flags(QStringLiteral("\\b(true|false)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return names.match(text).hasMatch() || flags.match(text).hasMatch();
}

// Looks anywhere in the text, so a Chinese message that quotes such words counts too. The window
// scan does not apply this rule.
bool HasLatinSentence(const QString& text)
{
    // Two words of Latin letters in a row, apart by spaces and at most a
    // punctuation mark ("Read timed out.", "Connection refused"); a path,
    // a unit ("12.3 MB") or a single name is none.
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{2,}[,.;:!?]?\\s+[A-Za-z]{2,}"));
    return words.match(text).hasMatch();
}

QStringList LooksProblems(QWidget* window)
{
    if (!window->isVisible())
        window->show();
    // A failed wait marks the test as failed but does not stop the scan.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    // Layouts, and the work a list queues after its rows came (fitting its
    // columns), happen before anything is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    TLooksScan scan;
    scan.Text(QStringLiteral("window title"), window->windowTitle());
    scan.Widget(window);
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // Child windows such as dialogs are left out, as are widgets hidden within this window.
        if (child->isVisibleTo(window) && !child->isWindow())
            scan.Widget(child);
    }
    return scan.Problems;
}

void CheckLooks(QWidget* window, const QString& pictureName)
{
    const QStringList problems = LooksProblems(window);
    for (const QString& problem : problems)
        ADD_FAILURE() << pictureName.toStdString() << ": " << problem.toStdString();
    // The picture is saved even when there are findings, and a failed save fails the test as well.
    if (!ScreensDir().isEmpty())
        EXPECT_TRUE(SaveScreenshot(window, pictureName)) << pictureName.toStdString();
}

bool LeafShown(QAbstractItemView& view, const QString& text)
{
    QCoreApplication::processEvents();
    const QAbstractItemModel* model = view.model();
    // Held in a std::function because the lambda has to call itself for nested rows.
    const std::function<bool(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (model->hasChildren(index)) {
                if (find(index))
                    return true;
                continue;
            }
            for (int column = 0; column < model->columnCount(parent); ++column)
                if (model->index(row, column, parent).data().toString() == text)
                    return !view.visualRect(model->index(row, column, parent)).isEmpty();
        }
        return false;
    };
    return find(QModelIndex());
}

} // namespace TestSupport
