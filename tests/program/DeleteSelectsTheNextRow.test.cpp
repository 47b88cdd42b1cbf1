// Delete in a list as in the lists people know: once the row is gone, the
// row that followed it is selected and current, and the one before it when
// it was the last, in every list where Delete removes rows: 收集, the work
// breakdown, 下步行动, the today page's quadrant, the recycle bin, 收集's
// recurring templates, the reminders and the contacts. Three rows are
// stored; the middle one as the list shows them is clicked and deleted,
// then the last one.
#include "ProgramFixture.h"

#include "LooksCheck.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactView.h"
#include "forms/ListView.h"
#include "recycle/ui/Form.Recycle.h"
#include "recycle/ui/Frame.RecycleView.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Form.FolderEdit.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.Remind.h"
#include "tasks/ui/Frame.InboxCirculate.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.NextActionView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"
#include "tasks/ui/Frame.QuadrantGrid.h"
#include "tasks/ui/Frame.QuadrantPage.h"
#include "tasks/ui/Frame.Remind.h"

#include <QTabBar>
#include <QTabWidget>

#include <string>

namespace {

using namespace ProgramFixture;

// Fixed creation and update time, in seconds since the epoch, written into every seeded row, so a
// run stores the same values whatever the clock says. The reminders take it as their start date
// too; just the today page needs a time near the fixture's clock.
constexpr qint64 SeedStamp = 1700000000;

// Drives the real lists and editors through mouse and keyboard and checks both the view and the
// stored rows. A TList pairs a way to store rows with a way to open the page that shows them. The
// two list tests walk Lists(), calling Seed for each row first and Show after, because the pages
// are refreshed or loaded from the database inside Show. The helpers identify rows by their
// visible names, not by row number.
class DeleteSelectsTheNextRow : public TProgramTest {
protected:
    // One list: the text its three rows show (in a cell of theirs), how
    // they are stored, and the list opened on them.
    struct TList {
        // Goes to SCOPED_TRACE, so a failure inside the shared loop says which list it came from.
        const char* Name;
        // Begins the subject of every row seeded for this list and no other. The lists share one
        // database, so rows left by an earlier list may show up in a later one; the prefix keeps
        // them out of the counts.
        QString Prefix;
        // Stores one row under the given key. It runs once per row, so whatever must exist just
        // once, such as the parent project, belongs in Show.
        std::function<void(const QString& key, const QString& name, int order)> Seed;
        // Opens the page and returns its view. It must run after Seed, since it is what makes the
        // page read the rows.
        std::function<TListView*()> Show;
        // True where deleting a single row without sub-items brings up a question. ClickAndDelete
        // then queues a Yes and expects exactly one box; where it is false, a box counts as a
        // failure.
        bool AsksBeforeDelete = false;
    };

    // Writes a task straight into the table with SQL, past the data managers, so pages or trees
    // that are already loaded need a refresh or reload to show it. An empty QVariant as AParent
    // stores a row without a parent. ADeleteFlag is 0 for a live row, 1 for one in the recycle bin
    // and 2 for one removed for good.
    static void SeedTask(const QString& AKey, const QString& ASubject, int AKind, const QVariant& AParent, int AOrder,
                         int ADeleteFlag = 0)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                           "Quadrant, OrderIndex, ParentID, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                           "(:k, :s, :g, 2, 1, 0, 0, :o, :p, :f, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("g"), AKind},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("p"), AParent},
             {QStringLiteral("f"), ADeleteFlag},
             {QStringLiteral("c"), SeedStamp}});
    }

    // The name a row shows, among the list's names; empty for another row.
    static QString NameOf(const TList& AList, const QModelIndex& ARow)
    {
        // The name sits in a different column from list to list, so all columns of the row are
        // tried. The column count is asked of the row's parent, as the model may be a tree.
        for (int c = 0; c < ARow.model()->columnCount(ARow.parent()); ++c) {
            const QString text = ARow.siblingAtColumn(c).data().toString();
            if (text.startsWith(AList.Prefix))
                return text;
        }
        // Group headings, sub-items and rows of other lists end here; Shown leaves them out
        // because of the empty name.
        return {};
    }
    // The list's rows in view order (every group and node open), as their
    // names, with their indexes.
    static QList<std::pair<QString, QModelIndex>> Shown(const TList& AList, TListView* AView)
    {
        // indexBelow steps through visible rows only, so a row under a closed node would be missed
        // without this. The events are then processed to let the view settle before it is walked.
        AView->expandAll();
        QCoreApplication::processEvents();
        QList<std::pair<QString, QModelIndex>> rows;
        // An empty model gives an invalid first index, and the result is an empty list. The
        // condition keeps just the rows bearing the list's prefix, so sizes compared by the tests
        // count seeded rows, not headings or sub-items.
        for (QModelIndex i = AView->model()->index(0, 0); i.isValid(); i = AView->indexBelow(i))
            if (const QString name = NameOf(AList, i); !name.isEmpty())
                rows.append({name, i});
        // These are plain model indexes, which do not outlast a change to the model. Callers
        // therefore ask for the rows again after each delete instead of keeping the old ones.
        return rows;
    }
    // The names of the rows selected, and of the current one.
    static QString Picked(const TList& AList, TListView* AView)
    {
        // Selection and current row are separate in Qt, so both go into one string to be compared
        // at once. With only the third row picked in 收集 it reads "收集项3 current 收集项3"; a second
        // selected row would add a comma and its name, and a selected foreign row an empty name.
        QStringList names;
        for (const QModelIndex& row : AView->selectionModel()->selectedRows())
            names << NameOf(AList, row);
        // The selection model promises no order, so the names are sorted to make the text
        // comparable.
        names.sort();
        return names.join(QLatin1Char(',')) + QStringLiteral(" current ") + NameOf(AList, AView->currentIndex());
    }
    // A click on the row named, then Delete.
    void ClickAndDelete(const TList& AList, TListView* AView, const QString& AName)
    {
        // Looks the row up afresh by name, as indexes taken before an earlier delete no longer
        // hold. A name that is not shown leaves the index invalid and fails the next check. Such a
        // failure leaves this helper only; the caller notices through its own row count.
        QModelIndex row;
        for (const auto& [name, index] : Shown(AList, AView))
            if (name == AName)
                row = index;
        ASSERT_TRUE(row.isValid()) << AName.toStdString();
        ClickIndex(AView, row);
        QCoreApplication::processEvents();
        // Makes sure the click alone selected the row and made it current. Otherwise the check
        // after the delete could pass or fail for a reason that has nothing to do with Delete.
        ASSERT_EQ(Picked(AList, AView), AName + QStringLiteral(" current ") + AName);
        // The record of boxes runs on through the whole test, so only the growth since this point
        // is compared.
        const qsizetype asked = Boxes.Boxes.Asked.size();
        // The answer has to be waiting before the key is sent, because keyClick delivers the key
        // at once and the question comes up while it is being handled.
        if (AList.AsksBeforeDelete)
            Boxes.Boxes.PushAnswer(idYes);
        QTest::keyClick(AView, Qt::Key_Delete);
        QCoreApplication::processEvents();
        EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + (AList.AsksBeforeDelete ? 1 : 0));
    }

    // The lists of the table.
    std::vector<TList> Lists()
    {
        // Builds a Seed for parentless tasks of one kind. The kind is captured by value, since the
        // inner function is called long after this one has returned.
        const auto task = [](int AKind) {
            return [AKind](const QString& k, const QString& s, int o) { SeedTask(k, s, AKind, QVariant(), o); };
        };
        std::vector<TList> lists;
        // The tree node is chosen before the refresh, so that the list is read again for the
        // account root the seeded rows belong under.
        lists.push_back({"收集", QStringLiteral("收集项"), task(gtdInbox), [this] {
                             auto* inbox = Open<TFmInbox>(nviInbox);
                             ClickNode(inbox->FFamFolderTreeView, true, AccountRootID(true));
                             Click(inbox->brbRefresh);
                             return inbox->FFamInbox->lstGrid;
                         }});
        lists.push_back({"work breakdown", QStringLiteral("分解项"),
                         [](const QString& k, const QString& s, int o) {
                             // The rows name the parent "P" before it exists; Show stores that
                             // project afterwards, and nothing reads them in between.
                             SeedTask(k, s, gtdTask, QStringLiteral("P"), o);
                         },
                         [this] {
                             // Stored here and not in Seed, which runs three times and would
                             // insert the same key each time. The folder and project data is then
                             // loaded again, so that the tree has a node "P" to click.
                             SeedTask(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, QVariant(), 1);
                             DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
                             auto* projects = Open<TFmProjectWBS>(nviProject);
                             ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
                             return projects->FFamProjectWBS->lstGrid;
                         }});
        lists.push_back({"下步行动", QStringLiteral("下步项"), task(gtdTask), [this] {
                             auto* next = Open<TFmNextAction>(nviNextAction);
                             next->SetPage(TFmNextAction::pgNextAction);
                             ClickNode(next->FFamFolderTreeView, true, AccountRootID(true));
                             Click(next->brbRefresh);
                             return next->FFamNextAction->gtvTable;
                         }});
        // One hour before the fixture's clock, not the machine's. It is worked out when the table
        // is built, so Lists() has to be called with the clock already set.
        const qint64 started = Clock.Now().addSecs(-3600).toSecsSinceEpoch();
        lists.push_back({"today", QStringLiteral("今日项"),
                         [started](const QString& k, const QString& s, int o) {
                             // SeedTask writes quadrant 0 and no start time, so a second statement
                             // puts the row into quadrant 1 with a start an hour ago. The quadrant
                             // must match the Grid(1) that Show returns.
                             SeedTask(k, s, gtdTask, QVariant(), o);
                             DataMgrCenter()->GetDMSQLite(true)->SQLExce(
                                 QStringLiteral("UPDATE Task SET Quadrant = 1, StartDT = :t WHERE TaskID = :k"),
                                 {{QStringLiteral("t"), started}, {QStringLiteral("k"), k}});
                         },
                         [this] {
                             auto* next = Open<TFmNextAction>(nviNextAction);
                             ClickNode(next->FFamFolderTreeView, true, AccountRootID(true));
                             // The page is changed by a click in the middle of its tab, as a user
                             // would do it, and refreshed only then, with the today page in front.
                             QTabBar* tabs = next->pgcClient->tabBar();
                             QTest::mouseClick(tabs, Qt::LeftButton, {},
                                               tabs->tabRect(TFmNextAction::pgToday).center());
                             Click(next->brbRefresh);
                             return next->QuadrantPage(TFmNextAction::pgToday)->Grid(1)->gtvTable;
                         }});
        lists.push_back({"recycle bin", QStringLiteral("回收项"),
                         [](const QString& k, const QString& s, int o) {
                             // Stored with delete flag 1 from the start, so the rows lie in the
                             // bin without any list having deleted them.
                             SeedTask(k, s, gtdTask, QVariant(), o, 1);
                         },
                         [this] {
                             auto* recycle = Open<TFmRecycle>(nviRecycle);
                             QAbstractItemView* tree = nullptr;
                             // AccountRoot gives back the node and, through the pointer, the tree
                             // that holds it. The tree is used only when the node was found;
                             // without one the page is refreshed as it stands.
                             const QModelIndex cloud = AccountRoot(recycle, true, &tree);
                             if (cloud.isValid())
                                 ClickIndex(tree, cloud);
                             Click(recycle->brbRefresh);
                             return recycle->FFamRecycleView->gtvTable;
                         },
                         true});
        lists.push_back({"templates", QStringLiteral("模板项"),
                         [](const QString& k, const QString& s, int o) {
                             // A template takes two records under the same TaskID: the task with
                             // its subject and the TaskCirculate row with the repetition.
                             SeedTask(k, s, gtdInboxCirculate, QVariant(), o);
                             DataMgrCenter()->GetDMSQLite(true)->SQLExce(
                                 QStringLiteral("INSERT INTO TaskCirculate (TaskID, CirculateType, Day_DayInterval, "
                                                "CirculateGTDType, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                                                "VALUES (:k, 2, 1, 4, 0, :c, :c, 0)"),
                                 {{QStringLiteral("k"), k}, {QStringLiteral("c"), SeedStamp}});
                         },
                         [this] {
                             auto* inbox = Open<TFmInbox>(nviInbox);
                             // The templates are on a page of their own within 收集, so it is
                             // brought up before the refresh and before its frame is looked for
                             // among the children.
                             ShowTemplates(inbox);
                             Click(inbox->brbRefresh);
                             return inbox->tsInboxCirculate->findChild<TFamInboxCirculate*>()->gtvTable;
                         }});
        lists.push_back({"reminders", QStringLiteral("提醒项"),
                         [](const QString& k, const QString& s, int o) {
                             // Reminders have their own table and no order column is set here; the
                             // order goes into the minute instead, so the three rows stand at
                             // 8:01, 8:02 and 8:03.
                             DataMgrCenter()->GetDMSQLite(true)->SQLExce(
                                 QStringLiteral("INSERT INTO Remind (RemindID, Subject, RemindType, RemindWithStart, "
                                                "RemindHour, RemindMinute, RemindCount, RemindInterval, IsForm, "
                                                "IsMusic, Time_RemindDTLunar, Day_DayInterval, Week_WeekInterval, "
                                                "Month_MonthInterval, RemindStartDate, DeleteFlag, CreateDT, "
                                                "UpdateDT, ClientModify, ForeignType) VALUES (:k, :s, 2, 0, 8, "
                                                ":o, 1, 5, 1, 0, 0, 1, 1, 1, :c, 0, :c, :c, 0, 0)"),
                                 {{QStringLiteral("k"), k},
                                  {QStringLiteral("s"), s},
                                  {QStringLiteral("o"), o},
                                  {QStringLiteral("c"), SeedStamp}});
                         },
                         [this] {
                             auto* remind = Open<TFmRemind>(nviRemind);
                             QAbstractItemView* tree = nullptr;
                             const QModelIndex cloud = AccountRoot(remind, true, &tree);
                             if (cloud.isValid())
                                 ClickIndex(tree, cloud);
                             Click(remind->brbRefresh);
                             return remind->FFamRemind->gtvTable;
                         }});
        lists.push_back({"contacts", QStringLiteral("联系人项"),
                         [](const QString& k, const QString& s, int) {
                             // The order is ignored, as nothing in this insert carries it. That
                             // does no harm, because the tests take first, middle and last from
                             // what the view shows.
                             DataMgrCenter()->GetDMSQLite(true)->SQLExce(
                                 QStringLiteral("INSERT INTO ContactMain (ContactID, FullName, Star, BirthdayLunar, "
                                                "BirthdayRemind, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                                                "VALUES (:k, :s, 0, 0, 0, 0, :c, :c, 0)"),
                                 {{QStringLiteral("k"), k}, {QStringLiteral("s"), s}, {QStringLiteral("c"), SeedStamp}});
                         },
                         [this] {
                             auto* contacts = Open<TFmContact>(nviContact);
                             Click(contacts->brbRefresh);
                             return contacts->FamContact()->gtvTable;
                         }});
        return lists;
    }
};

// For each list: store three rows, delete the middle one, then the last. With rows 1, 2, 3 shown
// in that order, deleting 2 must pick 3, and deleting 3 must then pick 1, the only one left.
TEST_F(DeleteSelectsTheNextRow, InEveryListWithDelete)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        // A plain window of fixed size gives the mouse clicks the same room in every run, and the
        // pictures the same dimensions.
        AMain.showNormal();
        AMain.resize(1400, 800);
        int number = 0;
        for (const TList& list : Lists()) {
            SCOPED_TRACE(list.Name);
            ++number;
            // number goes up before the keys are made, so the first list gets keys ending in 10,
            // 11 and 12 and the second 20, 21 and 22. Ten apart for three rows, the keys of two
            // lists cannot meet.
            for (int i = 0; i < 3; ++i)
                list.Seed(QStringLiteral("00000009-0000-0000-0000-%1").arg(number * 10 + i, 12, 10, QLatin1Char('0')),
                          list.Prefix + QString::number(i + 1), i + 1);
            TListView* view = list.Show();
            ASSERT_NE(view, nullptr);
            // The names are read from the view, so a list that sorts its rows differently is
            // tested just as well. The count is asserted because the three rows are then taken by
            // position.
            QList<std::pair<QString, QModelIndex>> rows = Shown(list, view);
            ASSERT_EQ(rows.size(), 3);
            const QString first = rows[0].first;
            const QString middle = rows[1].first;
            const QString last = rows[2].first;

            // The middle one: the one after it.
            ClickAndDelete(list, view, middle);
            // Asked again because the delete changed the model. The count comes first: were the
            // row still there, the check of the selection would say nothing about the row after
            // it.
            rows = Shown(list, view);
            ASSERT_EQ(rows.size(), 2) << middle.toStdString() << " deleted";
            EXPECT_EQ(Picked(list, view), last + QStringLiteral(" current ") + last);
            TestSupport::CheckLooks(&AMain, QStringLiteral("delete-selects-the-next-%1.png").arg(number));
            // The last one: the one before it.
            ClickAndDelete(list, view, last);
            rows = Shown(list, view);
            ASSERT_EQ(rows.size(), 1) << last.toStdString() << " deleted";
            EXPECT_EQ(Picked(list, view), first + QStringLiteral(" current ") + first);
        }
    });
}

// Three rows selected whose sub-items (five each) go with them: Delete
// says how many go before it deletes, in the words the lists ask in; No
// deletes nothing, Yes the rows and every sub-item. In 收集, the work
// breakdown and 下步行动.
TEST_F(DeleteSelectsTheNextRow, ADeleteThatTakesSubItemsSaysHowManyGo)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        // Kind of the sub-items for each of the first three lists, in the order of Lists(). A
        // change to that order has to be made here as well.
        const int kinds[] = {gtdInbox, gtdTask, gtdTask};
        int number = 0;
        for (const TList& list : Lists()) {
            // Only the lists with an entry in kinds take part; going on would read past its end.
            if (number == 3)
                break;
            SCOPED_TRACE(list.Name);
            QStringList keys;
            for (int i = 0; i < 3; ++i) {
                // Here number is still the zero-based index, also used for kinds, so the first
                // list gets keys ending in 0, 1 and 2. It goes up only after the seeding.
                const QString key = QStringLiteral("0000000a-0000-0000-0000-%1").arg(number * 10 + i, 12, 10, QLatin1Char('0'));
                list.Seed(key, list.Prefix + QString::number(i + 1), i + 1);
                keys << key;
                for (int j = 0; j < 5; ++j) {
                    const QString below = key + QStringLiteral("-%1").arg(j);
                    // The sub-items' names lack the list's prefix, so Shown still counts three
                    // rows even where the view shows them open.
                    SeedTask(below, QStringLiteral("子项%1-%2").arg(i + 1).arg(j + 1), kinds[number], key, j + 1);
                    keys << below;
                }
            }
            ++number;
            TListView* view = list.Show();
            ASSERT_NE(view, nullptr);
            const QList<std::pair<QString, QModelIndex>> rows = Shown(list, view);
            ASSERT_EQ(rows.size(), 3);
            // The plain click starts a new selection of one row; the clicks with Ctrl below add
            // the other two to it.
            ClickIndex(view, rows[0].second);
            for (int i = 1; i < 3; ++i) {
                // A shown cell of the row (its key column is hidden).
                QModelIndex cell = Shown(list, view)[i].second;
                // A hidden column has an empty rectangle and nothing to click. The cell moves
                // right from column 0 until one has a size: with column 0 hidden, the second step
                // lands on column 1. The column count ends the search.
                for (int c = 0; view->visualRect(cell).isEmpty() && c < cell.model()->columnCount(cell.parent()); ++c)
                    cell = cell.siblingAtColumn(c);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(cell).center());
            }
            QCoreApplication::processEvents();
            // Exactly the three parents, with no sub-item among them; the question's split into 3
            // selected and 15 below depends on it.
            ASSERT_EQ(view->selectionModel()->selectedRows().size(), 3);
            // Joins the delete flags of all 18 rows (3 parents and 3 times 5 sub-items) into one
            // string. The order of joining is left open, which does not matter as long as all
            // flags are expected to be equal.
            const QString flags = QStringLiteral("SELECT GROUP_CONCAT(DeleteFlag, '') FROM Task WHERE TaskID IN ('") +
                                  keys.join(QStringLiteral("', '")) + QStringLiteral("')");
            const QStringList before = Column(flags);
            ASSERT_EQ(before, QStringList{QString(18, QLatin1Char('0'))});

            const qsizetype asked = Boxes.Boxes.Asked.size();
            Boxes.Boxes.PushAnswer(idNo);
            QTest::keyClick(view, Qt::Key_Delete);
            QCoreApplication::processEvents();
            // Only the texts added since asked are compared, so this also proves that there was
            // one question and not several.
            EXPECT_EQ(Boxes.Boxes.Texts().mid(asked),
                      QStringList{QStringLiteral("是否删除选中的 3 条信息？其下的 15 条信息将一同删除，共 18 条。")});
            EXPECT_EQ(Column(flags), before) << "declined: nothing deleted";
            EXPECT_EQ(Shown(list, view).size(), 3);

            // The rows are not clicked again: the second Delete relies on the selection having
            // outlived the No.
            Boxes.Boxes.PushAnswer(idYes);
            QTest::keyClick(view, Qt::Key_Delete);
            QCoreApplication::processEvents();
            // Two boxes since the count was taken, one for the No and one for the Yes.
            EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 2);
            EXPECT_EQ(Column(flags), QStringList{QString(18, QLatin1Char('1'))});
            EXPECT_EQ(Shown(list, view).size(), 0);
        }
    });
}

// 删除 in the task editor (a task, a project) and in the folder editor: a
// record with sub-items (two live ones, one in the recycle bin, one
// removed for good) asks first, in the words the lists ask in, saying how
// many go; No leaves every row as it was and the editor open, Yes moves
// the record and its live sub-items to the recycle bin and closes the
// editor. A record without sub-items goes without a question.
TEST_F(DeleteSelectsTheNextRow, TheEditorsDeleteSaysHowManyGo)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.resize(1400, 800);
        // Common start of all keys; the letter after it names the record and a digit its sub-item,
        // so "T1" lies below "T".
        const QString root = QStringLiteral("0000000b-0000-0000-0000-");
        // The folder F holds the project P, which holds the tasks T and L. L gets no sub-items.
        SeedTask(root + "F", QStringLiteral("资料"), gtdFolder, QVariant(), 1);
        SeedTask(root + "P", QStringLiteral("装修"), gtdProject, root + "F", 1);
        SeedTask(root + "T", QStringLiteral("买瓷砖"), gtdTask, root + "P", 1);
        SeedTask(root + "L", QStringLiteral("量房"), gtdTask, root + "P", 2);
        // Each of the three gets sub-items 1 and 2 live, 3 in the recycle bin and 4 removed for
        // good. Orders from 11 on put them behind T and L.
        for (const QString& parent : {QStringLiteral("T"), QStringLiteral("P"), QStringLiteral("F")}) {
            SeedTask(root + parent + "1", parent + QStringLiteral("子一"), gtdTask, root + parent, 11);
            SeedTask(root + parent + "2", parent + QStringLiteral("子二"), gtdTask, root + parent, 12);
            SeedTask(root + parent + "3", parent + QStringLiteral("子三"), gtdTask, root + parent, 13, 1);
            SeedTask(root + parent + "4", parent + QStringLiteral("子四"), gtdTask, root + parent, 14, 2);
        }
        // The rows went in by SQL, so the data behind the folder tree is loaded again before the
        // page opens.
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
        auto* projects = Open<TFmProjectWBS>(nviProject);
        ASSERT_NE(projects, nullptr);
        // Gives the flags of a record and its own numbered sub-items as one string. The underscore
        // in LIKE stands for exactly one character, so "P" matches P and P1 to P4 but not T. The
        // inner ORDER BY puts the record first: a fresh one reads "00012".
        const auto flags = [&root](const QString& AKey) {
            return Column(QStringLiteral("SELECT GROUP_CONCAT(DeleteFlag, '') FROM (SELECT DeleteFlag FROM Task "
                                         "WHERE TaskID = '%1' OR TaskID LIKE '%1_' ORDER BY TaskID)")
                              .arg(root + AKey));
        };
        // The record's editor: the folder tree's node opened (Ctrl+O), or
        // the work breakdown's row double-clicked.
        const auto open = [&](const QString& AKey) -> QWidget* {
            if (AKey == QLatin1String("F") || AKey == QLatin1String("P")) {
                ClickNode(projects->FFamFolderTreeView, true, root + AKey);
                QTest::keyClick(projects->FFamFolderTreeView->tvFolder, Qt::Key_O, Qt::ControlModifier);
                if (AKey == QLatin1String("F"))
                    return WaitForWindow<TFmFolderEdit>();
                return WaitForWindow<TFmTaskEdit>();
            }
            ClickNode(projects->FFamFolderTreeView, true, root + "P");
            TFamProjectWBS* wbs = projects->FFamProjectWBS;
            const QModelIndex row = wbs->IndexOfTask(true, root + AKey);
            // ASSERT cannot be used in a function that returns a value, so the failure is noted
            // and null returned; the caller asserts on that.
            EXPECT_TRUE(row.isValid());
            if (!row.isValid())
                return nullptr;
            ClickIndex(wbs->lstGrid, row);
            QTest::mouseDClick(wbs->lstGrid->viewport(), Qt::LeftButton, {}, wbs->lstGrid->visualRect(row).center());
            return WaitForWindow<TFmTaskEdit>();
        };
        const auto deleteIn = [](QWidget* AEditor) {
            // The editors share no type here that offers the button, so the folder editor is tried
            // first. Anything else is taken for a task editor, which holds because open waits for
            // no third kind.
            if (auto* folder = qobject_cast<TFmFolderEdit*>(AEditor))
                Click(folder->brbDelete);
            else
                Click(static_cast<TFmTaskEdit*>(AEditor)->brbDelete);
            QCoreApplication::processEvents();
        };
        // One record and its two live sub-items make three. The sub-items with flags 1 and 2 are
        // already gone and must not be counted.
        const QString question = QStringLiteral("是否删除选中的 1 条信息？其下的 2 条信息将一同删除，共 3 条。");
        // The order runs from the bottom up and matters. T and L are deleted in the first round,
        // so P then has only P1 and P2 live below it; once P is gone, F has only F1 and F2. The
        // same question thus fits all three.
        for (const QString& key : {QStringLiteral("T"), QStringLiteral("P"), QStringLiteral("F")}) {
            SCOPED_TRACE(key.toStdString());
            // The task's siblings and the project's other rows lie below
            // the project and the folder: they go too.
            const QString before = flags(key).join(QString());
            QWidget* editor = open(key);
            ASSERT_NE(editor, nullptr);
            const qsizetype asked = Boxes.Boxes.Asked.size();
            Boxes.Boxes.PushAnswer(idNo);
            deleteIn(editor);
            ASSERT_EQ(Boxes.Boxes.Texts().mid(asked), QStringList{question});
            EXPECT_EQ(flags(key).join(QString()), before) << "declined: nothing deleted";
            EXPECT_TRUE(editor->isVisible());
            Boxes.Boxes.PushAnswer(idYes);
            deleteIn(editor);
            EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 2);
            // From "00012" the three live rows turn to 1, while the one already in the bin stays 1
            // and the one removed for good stays 2.
            EXPECT_EQ(flags(key).join(QString()), QStringLiteral("11112")) << "the record, its sub-items";
            EXPECT_TRUE(WaitFor([editor] { return !editor->isVisible(); }));
            if (key == QLatin1String("T")) {
                // A record alone: no question.
                QWidget* alone = open(QStringLiteral("L"));
                ASSERT_NE(alone, nullptr);
                deleteIn(alone);
                // Still the two boxes of T, so L brought up none.
                EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 2);
                EXPECT_EQ(flags(QStringLiteral("L")), QStringList{QStringLiteral("1")});
                EXPECT_TRUE(WaitFor([alone] { return !alone->isVisible(); }));
            }
        }
    });
}

} // namespace
