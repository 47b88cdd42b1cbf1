// The reminder workspace on the offscreen platform over a connected data
// centre: loading an account, new, edit by double click, delete, the left
// bar, and random work on both accounts after which the grid shows what a
// fresh load shows.
#include "RemindWindowsFixture.h"

#include "ListFrameFixture.h"
#include "core/UnvisibleOptions.h"
#include "forms/Frame.AccountTreeView.h"
#include "tasks/ui/Form.Remind.h"
#include "tasks/ui/Frame.Remind.h"
#include "tasks/ui/Frame.RemindRule.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSplitter>

using namespace RemindWindowsFixture;
using ListFrameFixture::ViewRows;

namespace {

// Drives the reminder workspace window by its tree, buttons and keys, then checks the grid's rows,
// the stored records and the open editors. SetUp seeds two reminders in each account before the
// window is made, so that LoadInitData already finds them, and the tests start on the cloud
// account. The helpers read the grid through its view model: IndexOf and Keys walk the group rows
// recursively, and KeyOf gets from an index to the record key by way of the presenter's slot.
// Select switches the account, and with it what all these helpers see.
class RemindWorkspace : public TRemindWindows {
protected:
    void SetUp() override
    {
        // The base has to run first: the options below take their folder from FHome, and the
        // seeding writes through Db.
        TRemindWindows::SetUp();
        Unvisible = std::make_unique<TUnvisibleOptions>(FHome.path());
        // Only a plain pointer is handed over; the fixture keeps the ownership, so TearDown must
        // take the pointer back before Unvisible dies with the fixture.
        SetUnvisibleOptions(Unvisible.get());
        // The kind is left at the seed's default, which the grid groups under 每天提醒; SeedOnce sets
        // type 1 instead and lands under 定时提醒.
        TSeedRemind daily;
        daily.RemindID = QStringLiteral("C1");
        daily.Subject = QStringLiteral("云端每天");
        SeedRemind(Db(true), daily);
        SeedOnce(true, QStringLiteral("C2"), QStringLiteral("云端一次"));
        SeedOnce(false, QStringLiteral("L1"), QStringLiteral("本地一次"));
        // L2 below gets no subject of its own. Its ForeignID T1 ties it to this task, whose
        // subject the grid shows in its place.
        RemindFixture::SeedTask(Db(false), Task(QStringLiteral("T1"), QStringLiteral("任务主题")));
        TSeedRemind linked;
        linked.RemindID = QStringLiteral("L2");
        linked.ForeignID = QStringLiteral("T1");
        linked.ForeignType = 1;
        SeedRemind(Db(false), linked);
        Workspace = std::make_unique<TFmRemind>();
        Workspace->resize(1000, 600);
        Workspace->show();
        Workspace->LoadInitData();
        // Applies the left bar width held in the options, so the options must be set by now.
        Workspace->LeftShow();
    }
    void TearDown() override
    {
        // The window goes while the options and the data centre it was built on still exist; the
        // base then closes the editors and takes down the rest.
        Workspace.reset();
        SetUnvisibleOptions(nullptr);
        TRemindWindows::TearDown();
    }

    TFamRemind& Grid() { return *Workspace->FFamRemind; }
    QStringList Rows() { return ViewRows(*Grid().gtvTable); }
    void Select(bool cloud)
    {
        TFamAccountTree& tree = *Workspace->FFamAccountTree;
        tree.tvAccount->setCurrentItem(cloud ? tree.CloudAccountNode() : tree.LocalAccountNode());
    }
    // The view index of a reminder's data row; invalid when not shown.
    QModelIndex IndexOf(const QString& remindID, const QModelIndex& parent = {})
    {
        // Depth-first search. A group row is never compared itself but searched with itself as the
        // parent; a miss inside one group falls through to the next row of the loop.
        const QAbstractItemModel& model = *Grid().gtvTable->model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (Grid().gtvTable->IsGroupRow(index)) {
                if (const QModelIndex found = IndexOf(remindID, index); found.isValid())
                    return found;
            } else if (KeyOf(index) == remindID) {
                return index;
            }
        }
        return {};
    }
    QString KeyOf(const QModelIndex& index)
    {
        // An index without a record slot gives a null string, which matches none of the seeded
        // keys.
        const int slot = Grid().Presenter()->SlotOfIndex(index);
        if (slot == TMemData::NoSlot)
            return QString();
        const TMemData& data = *Grid().MemData();
        return data.SlotText(slot, data.FieldByName(QStringLiteral("RemindID"))->Index());
    }
    // The keys of the data rows in view order.
    QStringList Keys(const QModelIndex& parent = {})
    {
        // Group rows add no entry of their own, only those of their children, so two groups
        // holding C2 and C1 flatten to the list C2, C1.
        QStringList keys;
        const QAbstractItemModel& model = *Grid().gtvTable->model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (Grid().gtvTable->IsGroupRow(index))
                keys << Keys(index);
            else
                keys << KeyOf(index);
        }
        return keys;
    }
    // A double click into the subject cell (the row's first column holds
    // the hidden key).
    void DoubleClick(const QModelIndex& index)
    {
        // The column is looked up by name and then mapped to its section in the view, so the click
        // does not depend on a fixed column number.
        const QModelIndex cell =
            index.siblingAtColumn(Grid().Columns()->SectionOf(Grid().ColumnIndex(QStringLiteral("colSubject"))));
        // The click goes to viewport coordinates, so the row has to be scrolled into view before
        // its rectangle is taken.
        Grid().gtvTable->scrollTo(cell);
        const QRect rect = Grid().gtvTable->visualRect(cell);
        // This also catches a key that IndexOf did not find, as an invalid index has an empty
        // rectangle. The assertion leaves only this helper; the calling test goes on.
        ASSERT_FALSE(rect.isEmpty());
        // What the system sends: press, release, double click, release.
        QWidget* viewport = Grid().gtvTable->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, rect.center());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, rect.center());
    }
    // Goes down into expanded groups too, so nested levels count. A grid without any group rows
    // passes.
    bool AllGroupsExpanded(const QModelIndex& parent = {})
    {
        const QAbstractItemModel& model = *Grid().gtvTable->model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (Grid().gtvTable->IsGroupRow(index) && (!Grid().gtvTable->isExpanded(index) || !AllGroupsExpanded(index)))
                return false;
        }
        return true;
    }

    std::unique_ptr<TUnvisibleOptions> Unvisible;
    std::unique_ptr<TFmRemind> Workspace;
};

TEST_F(RemindWorkspace, TheFirstNodeShowsItsAccountsRemindersGroupedByKind)
{
    // The grid works on the shared list's own data, not on a copy.
    EXPECT_EQ(Grid().MemData(), List().MemData());
    const QStringList rows = Rows();
    // Two group rows with one data row each: the headers are rows 0 and 2, the reminders rows 1
    // and 3.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], U("[提醒类型 : 定时提醒 (记录数: 1)]"));
    EXPECT_TRUE(rows[1].startsWith(U("  云端一次|remark|定时提醒"))) << rows[1].toStdString();
    EXPECT_EQ(rows[2], U("[提醒类型 : 每天提醒 (记录数: 1)]"));
    EXPECT_EQ(Keys(), (QStringList{QStringLiteral("C2"), QStringLiteral("C1")}));
    EXPECT_TRUE(Rows().value(3).startsWith(U("  云端每天|remark|每天提醒")));
    EXPECT_TRUE(AllGroupsExpanded());
    // The focus starts on the first data row, not on the group row above it.
    EXPECT_EQ(KeyOf(Grid().gtvTable->currentIndex()), QStringLiteral("C2"));
    // Focused in the subject cell, with the view not scrolled sideways to
    // the hidden key column.
    EXPECT_EQ(Grid().gtvTable->currentIndex().column(),
              Grid().Columns()->SectionOf(Grid().ColumnIndex(QStringLiteral("colSubject"))));
    EXPECT_EQ(Grid().gtvTable->horizontalScrollBar()->value(), 0);

    // The local account: a task's reminder shows its task's subject.
    Select(false);
    // L1 is a one-time reminder and L2 has the daily default, so they fall into two groups in the
    // same order as in the cloud account, and L2 is again row 3.
    EXPECT_EQ(Keys(), (QStringList{QStringLiteral("L1"), QStringLiteral("L2")}));
    EXPECT_TRUE(Rows().value(3).startsWith(U("  任务主题|task remark|"))) << Rows().value(3).toStdString();
    EXPECT_TRUE(AllGroupsExpanded());
}

TEST_F(RemindWorkspace, WithNoNodeSelectedANewReminderGoesToTheDefaultAccount)
{
    // The cloud account is selected at the start, so a local editor can only come from this option
    // and not from a left-over selection.
    Options.SetDefaultAccount(dfaLocal);
    Center->UpdateOptions();
    // Both the current item and the selection are cleared; the assertion makes sure that the tree
    // really reports no node before the button is tried.
    Workspace->FFamAccountTree->tvAccount->setCurrentItem(nullptr);
    Workspace->FFamAccountTree->tvAccount->clearSelection();
    ASSERT_EQ(Workspace->FFamAccountTree->GetSelectedNodeData(), nullptr);
    Workspace->brbNewRemind->trigger();
    ASSERT_EQ(OpenEditors().size(), 1);
    TFmRemindEdit* editor = OpenEditors().first();
    EXPECT_FALSE(editor->RemindEdit()->CloudAccount());
    EXPECT_EQ(editor->RemindEdit()->EditFormState(), efsNew);
    EXPECT_TRUE(editor->FamRule->rbTimeRemind->isChecked());
    // Nothing is stored until the editor saves.
    EXPECT_EQ(RemindValue(false, editor->GetEditGuid(), QStringLiteral("RemindID")), QStringLiteral("<none>"));

    // With the cloud node selected it goes there.
    editor->close();
    // OpenEditors counts visible windows only, so the count of 1 after the next click stands for
    // the new editor alone.
    Flush();
    Select(true);
    Workspace->brbNewRemind->trigger();
    ASSERT_EQ(OpenEditors().size(), 1);
    EXPECT_TRUE(OpenEditors().first()->RemindEdit()->CloudAccount());
}

TEST_F(RemindWorkspace, ADoubleClickOpensADataRowAndAGroupRowOpensNothing)
{
    // Row 0 at the top level is a group header. It is tried by double click and by the edit
    // button, since both could reach the editor.
    const QModelIndex group = Grid().gtvTable->model()->index(0, 0);
    ASSERT_TRUE(Grid().gtvTable->IsGroupRow(group));
    Grid().gtvTable->setCurrentIndex(group);
    DoubleClick(group);
    Grid().brbEditRemind->trigger();
    EXPECT_TRUE(OpenEditors().isEmpty());

    DoubleClick(IndexOf(QStringLiteral("C1")));
    ASSERT_EQ(OpenEditors().size(), 1);
    EXPECT_EQ(OpenEditors().first()->GetEditGuid(), QStringLiteral("C1"));
    // Saving in the editor shows in the grid at once.
    OpenEditors().first()->FamRule->edtSubject->setText(QStringLiteral("改了"));
    OpenEditors().first()->brbSaveAndClose->trigger();
    // C1 is the only row of the second group, hence row 3 after two headers and C2.
    EXPECT_TRUE(Rows().value(3).startsWith(U("  改了|"))) << Rows().value(3).toStdString();

    // A task's reminder opens its record's editor (none registered here:
    // logged, nothing opens); without the task, the reminder editor.
    Select(false);
    DoubleClick(IndexOf(QStringLiteral("L2")));
    EXPECT_TRUE(OpenEditors().isEmpty());
    // The fixture sends the opener's log lines to Log, so the single entry shows that the request
    // got as far as the opener.
    ASSERT_EQ(Log.size(), 1);
    // Removes the task directly in the database. L2 still carries the foreign key T1, but no task
    // answers to it any more, and the reminder's own editor opens.
    Db(false).SQLExce(QStringLiteral("DELETE FROM Task"));
    DoubleClick(IndexOf(QStringLiteral("L2")));
    ASSERT_EQ(OpenEditors().size(), 1);
    EXPECT_EQ(OpenEditors().first()->GetEditGuid(), QStringLiteral("L2"));
}

TEST_F(RemindWorkspace, DeleteWithItsEditorOpenOnlyBringsTheEditorForward)
{
    Grid().gtvTable->setCurrentIndex(IndexOf(QStringLiteral("C1")));
    Grid().EditRemind();
    ASSERT_EQ(OpenEditors().size(), 1);
    // Three ways to the same deletion: the workspace's button, the Delete key and the grid's
    // button. With the editor open none of them may touch the record.
    Workspace->brbDeleteRemind->trigger();
    QTest::keyClick(Grid().gtvTable, Qt::Key_Delete);
    Grid().brbDeleteRemind->trigger();
    EXPECT_EQ(RemindValue(true, QStringLiteral("C1"), QStringLiteral("DeleteFlag")), QStringLiteral("0"));
    EXPECT_EQ(Keys(), (QStringList{QStringLiteral("C2"), QStringLiteral("C1")}));

    // Closed, the Delete key deletes the focused row only, without a question.
    OpenEditors().first()->close();
    Flush();
    Grid().gtvTable->setCurrentIndex(IndexOf(QStringLiteral("C1")));
    QTest::keyClick(Grid().gtvTable, Qt::Key_Delete);
    // Deleting sets a flag and keeps the row, which is why the value can still be read here while
    // the grid no longer lists C1.
    EXPECT_EQ(RemindValue(true, QStringLiteral("C1"), QStringLiteral("DeleteFlag")), QStringLiteral("1"));
    EXPECT_EQ(Keys(), (QStringList{QStringLiteral("C2")}));
    // An unexpected question would have been recorded by the scripted boxes.
    EXPECT_TRUE(Boxes().Asked.isEmpty());
    // On a group row nothing is deleted.
    Grid().gtvTable->setCurrentIndex(Grid().gtvTable->model()->index(0, 0));
    Workspace->brbDeleteRemind->trigger();
    EXPECT_EQ(Keys(), (QStringList{QStringLiteral("C2")}));
}

TEST_F(RemindWorkspace, TheLeftBarWidthIsSharedAndStoredWhenTheSplitterMoves)
{
    EXPECT_EQ(Workspace->pnlLeft->width(), 250);
    EXPECT_EQ(Workspace->splLeft->handleWidth(), 4);
    Unvisible->SetLeftBarWidth(180);
    // Changing the option is followed by LeftShow, which carries the new width over to the window.
    Workspace->LeftShow();
    EXPECT_EQ(Workspace->pnlLeft->width(), 180);
    // A drag of the handle stores the new width at once.
    QSplitterHandle* handle = Workspace->splLeft->handle(1);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // The bar stands at 180, so a drag of 60 to the right must end at 240.
    QTest::mouseMove(handle, start + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(60, 0));
    EXPECT_EQ(Workspace->pnlLeft->width(), 240);
    // A second options object over the same folder reads what was stored, so 240 here cannot come
    // from the memory of Unvisible.
    TUnvisibleOptions reread(FHome.path());
    reread.Load(QSize(1920, 1080));
    EXPECT_EQ(reread.LeftBarWidth(), 240);
}

// Random work through the windows and from outside them on both accounts;
// after every step the grid shows what a fresh load of its account shows.
TEST_F(RemindWorkspace, RandomWorkKeepsTheGridEqualToAFreshLoad)
{
    // An unset, unreadable, zero or negative variable falls back to 40 steps.
    const int steps = qEnvironmentVariableIntValue("DAYMARK_PROPERTY_STEPS") > 0
                          ? qEnvironmentVariableIntValue("DAYMARK_PROPERTY_STEPS")
                          : 40;
    // The fixed seed repeats the same work on each run, so a failing step can be reached again.
    // Any random draw added or removed changes all the steps after it.
    QRandomGenerator random(20250310);
    bool cloud = true;
    int made = 0;
    // Mixes markup, a 300-character text, quote characters and a plain word. The running number
    // keeps the subjects apart, so a row showing an outdated subject is noticed.
    const auto subject = [&] {
        const QString subjects[] = {QStringLiteral("<b>粗体</b>"), QString(300, QChar(0x4E00)),
                                    QStringLiteral("a'b\"c;--"), QStringLiteral("普通")};
        return subjects[random.bounded(4)] + QString::number(++made);
    };
    // A second frame and list, separate from the workspace's, serve as the reference at the end of
    // each step.
    TFamRemind fresh;
    TDataMgrRemind freshList;
    for (int step = 0; step < steps; ++step) {
        // Read before the operation, as the rows change from step to step. With an empty grid the
        // key stays null and the operations that need a row do nothing.
        const QStringList keys = Keys();
        const QString any = keys.isEmpty() ? QString() : keys[random.bounded(keys.size())];
        const int op = random.bounded(6);
        SCOPED_TRACE(QStringLiteral("step %1 op %2 key %3").arg(step).arg(op).arg(any).toStdString());
        switch (op) {
        case 0:
            // The variable has to follow the selected node, because the reference list below loads
            // the account it names.
            cloud = random.bounded(2) == 0;
            Select(cloud);
            break;
        case 1: {
            Workspace->brbNewRemind->trigger();
            // Each step ends with all editors closed, so the first open one is the one just made.
            TFmRemindEdit* editor = OpenEditors().value(0);
            ASSERT_NE(editor, nullptr);
            editor->FamRule->edtSubject->setText(subject());
            QTest::mouseClick(random.bounded(2) ? editor->FamRule->rbDayRemind : editor->FamRule->rbMonthRemind,
                              Qt::LeftButton);
            editor->brbSaveAndClose->trigger();
            break;
        }
        case 2:
            if (any.isEmpty())
                break;
            Grid().gtvTable->setCurrentIndex(IndexOf(any));
            Grid().EditRemind();
            // No editor is a normal outcome: a local reminder tied to T1 goes to the record
            // opener, which has no task editor registered here and only logs.
            if (TFmRemindEdit* editor = OpenEditors().value(0)) {
                editor->FamRule->edtSubject->setText(subject());
                QTest::mouseClick(editor->FamRule->rbWeekRemind, Qt::LeftButton);
                editor->FamRule->chbWeek[random.bounded(7)]->setChecked(true);
                editor->brbSaveAndClose->trigger();
            }
            break;
        case 3:
            if (any.isEmpty())
                break;
            Grid().gtvTable->setCurrentIndex(IndexOf(any));
            QTest::keyClick(Grid().gtvTable, Qt::Key_Delete);
            break;
        case 4: {
            // Saved elsewhere, in either account (the other one's rows
            // must not show).
            auto edit = std::make_unique<TFormMgrRemindEdit>();
            // Draws the account independently of the one shown, and a type from 2 to 5; type 1,
            // the one-time kind of SeedOnce, is left out.
            edit->NewRemindEdit(random.bounded(2) == 0, TRemindType(2 + random.bounded(4)));
            // The field changes are made between EditCache and PostCache, and only then saved.
            edit->EditCache();
            edit->Field(rcSubject)->SetAsString(subject());
            // About one in three is tied to T1. That task is seeded in the local account only, so
            // in the cloud account the link leads to no task.
            if (random.bounded(3) == 0) {
                edit->Field(rcForeignID)->SetAsString(QStringLiteral("T1"));
                edit->Field(rcForeignType)->SetAsInteger(1);
            }
            edit->PostCache();
            edit->SaveRemindEdit(nullptr);
            break;
        }
        case 5:
            if (any.isEmpty())
                break;
            Grid().gtvTable->setCurrentIndex(IndexOf(any));
            Grid().EditRemind();
            // As in the edit step, a reminder of an existing task opens no editor, and the step
            // then deletes nothing.
            if (TFmRemindEdit* editor = OpenEditors().value(0))
                editor->brbDelete->trigger();
            break;
        }
        Flush();
        // OpenEditors returns its own list, so closing windows does not disturb the loop. An
        // editor left open would be mistaken for the new one in the next step.
        for (TFmRemindEdit* editor : OpenEditors())
            editor->close();
        Flush();
        ASSERT_TRUE(Boxes().Asked.isEmpty()) << Boxes().Texts().join('\n').toStdString();

        // Loads the account anew into the reference list, so a change that the workspace's grid
        // missed shows up as a difference.
        freshList.LoadRemind(cloud);
        fresh.SetMemData(freshList.MemData());
        // The workspace keeps its groups open, as asserted below, so the reference is opened as
        // well before the rows are compared.
        fresh.FullExpand();
        EXPECT_EQ(Rows(), ViewRows(*fresh.gtvTable));
        ASSERT_TRUE(AllGroupsExpanded());
    }
}

} // namespace
