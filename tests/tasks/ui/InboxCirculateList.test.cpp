// The recurring-template grid hosted in a plain window: loading by the
// folder tree's node, the display rules, new with the active tree's
// selection, edit and delete with open editors, delete in each row's own
// account behind the progress window, the column layout file, and random
// operations on both accounts checked against a fresh load.
#include "InboxCirculateFixture.h"

#include "core/ListColumnOptions.h"
#include "core/IniFile.h"
#include "forms/MessageBoxes.h"
#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Frame.InboxCirculate.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <map>

using namespace InboxCirculateFixture;

namespace {

// Hosts the grid frame in a bare window. The host owns the frame through the Qt parent, so Frame
// is a plain pointer that is valid only between SetUp and TearDown.
class InboxCirculateListFrame : public TInboxCirculateWindows {
protected:
    void SetUp() override
    {
        // The base comes first: the frame is built on the data centre and the hooks it prepares.
        TInboxCirculateWindows::SetUp();
        Host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Host.get());
        Frame = new TFamInboxCirculate(Host.get());
        layout->addWidget(Frame);
        Host->resize(900, 400);
        Host->show();
    }
    void TearDown() override
    {
        // Deleting the host deletes the frame with it, while the data centre the frame reads from
        // still exists. Frame must not be used after this.
        Host.reset();
        TInboxCirculateWindows::TearDown();
    }

    // The key F is fixed and belongs to no seeded row, so a list that filtered by the node's own
    // key would come up empty in these tests.
    TFolderProjectData Node(TFolderProjectType type, bool cloud)
    {
        TFolderProjectData d;
        d.FolderProjectType = type;
        d.CloudAccount = cloud;
        d.TaskID = QStringLiteral("F");
        return d;
    }
    // The keys the grid shows, in view order.
    QStringList Shown() const
    {
        // Each view row is mapped through the presenter to its data slot, and the key is read
        // there, so TaskID need not be a visible column. A list must have been loaded first,
        // because MemData is null without one.
        QStringList keys;
        const QAbstractItemModel* model = Frame->gtvTable->model();
        const int column = Frame->MemData()->FieldByName(QStringLiteral("TaskID"))->Index();
        for (int row = 0; row < model->rowCount(); ++row)
            keys << Frame->MemData()->SlotText(Frame->Presenter()->SlotOfIndex(model->index(row, 0)), column);
        // Sorted, so expectations are written in key order and do not depend on how the grid
        // orders its rows.
        keys.sort();
        return keys;
    }
    // Ctrl+A in the grid.
    void SelectAll()
    {
        Frame->gtvTable->setFocus();
        QTest::keyClick(Frame->gtvTable, Qt::Key_A, Qt::ControlModifier);
    }
    void Select(const QStringList& keys)
    {
        // Replaces the earlier selection; the Select flag then adds one whole row per matching
        // key, and keys that are not in the grid are ignored. The view's current index is not
        // moved by this.
        QItemSelectionModel* selection = Frame->gtvTable->selectionModel();
        selection->clearSelection();
        const QAbstractItemModel* model = Frame->gtvTable->model();
        const int column = Frame->MemData()->FieldByName(QStringLiteral("TaskID"))->Index();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString key = Frame->MemData()->SlotText(Frame->Presenter()->SlotOfIndex(model->index(row, 0)), column);
            if (keys.contains(key))
                selection->select(model->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    std::unique_ptr<QWidget> Host;
    TFamInboxCirculate* Frame = nullptr;
};

TEST_F(InboxCirculateListFrame, DisplayRules)
{
    // Pairs of minutes and expected text. 2700 is one day of 1440 plus 1260 minutes, which is 21
    // hours; units that come to zero are left out, so 1440 shows days only and 120 shows no
    // minutes. Zero and negative values give an empty text.
    struct TMinutes {
        int Minutes;
        const char* Text;
    };
    // Minutes as every other list shows them: 2,700 as 1天21小时, not 45小时.
    for (const TMinutes& m : {TMinutes{90, "1小时30分"}, TMinutes{45, "45分"}, TMinutes{120, "2小时"},
                              TMinutes{2700, "1天21小时"}, TMinutes{1440, "1天"}, TMinutes{0, ""},
                              TMinutes{-1, ""}})
        EXPECT_EQ(TFamInboxCirculate::EstimatedTimeText(m.Minutes), U(m.Text)) << m.Minutes;
    // A null value is checked apart from 0, as a database column may hold either.
    EXPECT_EQ(TFamInboxCirculate::EstimatedTimeText(QVariant()), QString());
    // The index is the stored CirculateType: 2 to 5 are day, week, month and year. The values 0, 1
    // and 6 lie outside that range and must give an empty text instead of a wrong name.
    const char* kinds[] = {"", "", "每天", "每周", "每月", "每年", ""};
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(TFamInboxCirculate::CirculateTypeText(k), U(kinds[k])) << k;
    // The hour has no leading zero, while the minutes keep two digits.
    EXPECT_EQ(TFamInboxCirculate::TimeOfDayText(QDateTime(QDate(1899, 12, 30), QTime(9, 5), Qt::UTC)),
              QStringLiteral("9:05"));
    EXPECT_EQ(TFamInboxCirculate::TimeOfDayText(QVariant()), QString());

    // The same rules again, now through a loaded row: a yearly rule for 8 March, a start time, and
    // no end time.
    SeedTemplate(false, QStringLiteral("A"), {{"EstimatedTime", 2700}, {"StartDT", TimeSeconds(9, 5)}},
                 {{"CirculateType", 5}, {"Year_Month", 3}, {"Year_Day", 8}});
    Frame->tvFolderChange(Node(fptLocalAccount, false));
    const QAbstractItemModel* model = Frame->gtvTable->model();
    // Goes from the column's name to its index and then to the model section, so the check does
    // not rely on the order of the columns. Row 0 is the only template seeded.
    const auto cell = [&](const char* column) {
        return model->index(0, Frame->Columns()->SectionOf(Frame->ColumnIndex(QLatin1String(column)))).data().toString();
    };
    EXPECT_EQ(cell("colEstimatedTime"), U("1天21小时"));
    EXPECT_EQ(cell("colStartDT"), QStringLiteral("9:05"));
    // EndDT was never seeded, so the cell must be empty and not show midnight.
    EXPECT_EQ(cell("colEndDT"), QString());
    EXPECT_EQ(cell("colCirculateType"), U("每年"));
    EXPECT_TRUE(cell("colCirculateDescription").contains(U("3月8"))) << cell("colCirculateDescription").toStdString();
}

TEST_F(InboxCirculateListFrame, AFolderOfAnAccountListsEveryTemplateOfThatAccount)
{
    // L1 lies in folder F1 and L2 in no folder, while the node selected below carries the key F;
    // both must be listed all the same.
    SeedTemplate(false, QStringLiteral("L1"), {{"ParentID", "F1"}});
    SeedTemplate(false, QStringLiteral("L2"));
    SeedTemplate(true, QStringLiteral("C1"));
    // No node at all drops the data, which is why MemData can be null.
    Frame->tvFolderChange(std::nullopt);
    EXPECT_EQ(Frame->MemData(), nullptr);
    Frame->tvFolderChange(Node(fptFolder, false));
    EXPECT_EQ(Shown(), (QStringList{"L1", "L2"}));
    // The node's own flag says local here, yet the cloud list must appear: for this account node
    // the type decides, not CloudAccount.
    Frame->tvFolderChange(Node(fptCloudAccount, false));
    EXPECT_EQ(Shown(), QStringList{"C1"});
    EXPECT_NE(Frame->FocusedSlot(), TMemData::NoSlot) << "the first row is focused";
}

TEST_F(InboxCirculateListFrame, NewTakesTheActiveTreesSelection)
{
    // A plain folder row (GTDType 1), so that the tree has a node to select and the new template
    // has a parent.
    Insert(false, QStringLiteral("Task"),
           {{"TaskID", "F1"}, {"Subject", "folder"}, {"GTDType", 1}, {"ProjectType", 2}, {"Status", 1},
            {"OrderIndex", 1}, {"DeleteFlag", 0}, {"ClientModify", 0}});
    // Order index 4 under F1 is the highest in that folder, so the new template is expected to get
    // 5.
    SeedTemplate(false, QStringLiteral("OLD"), {{"ParentID", "F1"}, {"OrderIndex", 4}});
    // The folders are loaded after the inserts and before the tree is generated; otherwise F1
    // would not be there to select.
    Center->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
    TFamFolderTreeView tree;
    tree.SetDataMgrFolderProject(Center->DataMgr<TDataMgrFolderProject>(dmFolderProject));
    tree.GenerateTreeView(false, QStringLiteral("F1"));
    // The new template takes its parent from the tree registered as active. The frame below is
    // given a node with the key F, so finding F1 in the editor proves that the tree was asked and
    // not the frame's node.
    tree.RegisterActive();
    ASSERT_TRUE(tree.SelectNode(false, QStringLiteral("F1")));
    Frame->tvFolderChange(Node(fptLocalAccount, false));

    Frame->brbNewTask->trigger();
    const QList<TFmTaskEdit*> open = OpenTemplateEditors();
    ASSERT_EQ(open.size(), 1);
    TFmTaskEdit* editor = open.first();
    EXPECT_FALSE(editor->TaskEdit()->FCloudAccount->AsBoolean());
    EXPECT_EQ(editor->TaskEdit()->FParentID->AsString(), QStringLiteral("F1"));
    EXPECT_EQ(editor->TaskEdit()->FOrderIndex->AsInteger(), 5);
    // A new template starts with a daily rule before the user has opened the recurrence dialog.
    EXPECT_EQ(editor->TaskCirculateEdit()->FCirculateType->AsInteger(), int(rdtDay));
    editor->mmSubject->setPlainText(QStringLiteral("new template"));
    ASSERT_TRUE(editor->brbSaveAndCloseClick());
    // Nothing reloads the list between the save and this check, so the second row must have come
    // from the save itself.
    EXPECT_EQ(Shown().size(), 2) << "the saved template joins the list";
}

// Comparing the lists compares window pointers, so the test fails on a second editor and also on
// one that was closed and built anew.
TEST_F(InboxCirculateListFrame, EditOpensTheRowOrBringsItsOpenEditorForward)
{
    SeedTemplate(false, QStringLiteral("A"));
    Frame->tvFolderChange(Node(fptLocalAccount, false));
    Select({QStringLiteral("A")});
    Frame->brbEdit->trigger();
    ASSERT_EQ(OpenTemplateEditors().size(), 1);
    TFmTaskEdit* first = OpenTemplateEditors().first();
    EXPECT_EQ(first->GetEditGuid(), QStringLiteral("A"));
    // Again: the same window, no second one.
    Frame->brbEdit->trigger();
    EXPECT_EQ(OpenTemplateEditors(), QList<TFmTaskEdit*>{first});
}

TEST_F(InboxCirculateListFrame, DeleteWithAnOpenEditorAmongTheRowsDeletesNothing)
{
    for (const char* key : {"A", "B", "C"})
        SeedTemplate(false, QLatin1String(key));
    Frame->tvFolderChange(Node(fptLocalAccount, false));
    // The editor is opened on C alone, and C is then only one of three rows to delete, so A and B
    // show whether the delete is refused as a whole or just skips the open row.
    Select({QStringLiteral("C")});
    Frame->brbEdit->trigger();
    ASSERT_EQ(OpenTemplateEditors().size(), 1);
    Select({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Emptied so that the check below counts only the boxes raised by this delete.
    Boxes().Asked.clear();
    Frame->brbDelete->trigger();
    // The database and the grid are checked separately: a row flagged in the table but still
    // shown, or the reverse, would fail.
    EXPECT_EQ(Count(false, QStringLiteral("Task"), QStringLiteral("DeleteFlag <> 0")), 0);
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_TRUE(Boxes().Asked.isEmpty());

    // Without the editor the Delete key deletes every selected row.
    OpenTemplateEditors().first()->close();
    Select({QStringLiteral("A"), QStringLiteral("C")});
    QTest::keyClick(Frame->gtvTable, Qt::Key_Delete);
    EXPECT_EQ(Shown(), QStringList{"B"});
    EXPECT_EQ(Task(false, QStringLiteral("A"), "DeleteFlag"), QStringLiteral("1"));
    EXPECT_EQ(Task(false, QStringLiteral("C"), "DeleteFlag"), QStringLiteral("1"));
    EXPECT_TRUE(Boxes().Asked.isEmpty()) << "no question";
}

TEST_F(InboxCirculateListFrame, ADeleteThatFailsOnOneRowDeletesNoneOfThem)
{
    for (const char* key : {"A", "B", "C"})
        SeedTemplate(false, QLatin1String(key));
    Frame->tvFolderChange(Node(fptLocalAccount, false));
    // Deleting a template is an UPDATE that sets DeleteFlag, so an update trigger can stop it.
    // FailOn would stop every row; the WHEN clause limits the failure to B, leaving A and C free
    // to succeed.
    Db(false).SQLExce(QStringLiteral("CREATE TEMP TRIGGER fail_b BEFORE UPDATE ON Task WHEN OLD.TaskID = 'B' "
                                     "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    SelectAll();
    // The answer is queued before the click, since the scripted error box takes it while the
    // delete is still running.
    Boxes().PushAnswer(idOK);
    Frame->brbDelete->trigger();
    EXPECT_EQ(Boxes().Asked.size(), 1) << "the error is shown";
    // RAISE(ABORT) undoes only the statement that hit it. Zero flagged rows therefore mean that
    // the updates of the other rows were rolled back as well, or never begun.
    EXPECT_EQ(Count(false, QStringLiteral("Task"), QStringLiteral("DeleteFlag <> 0")), 0);
    EXPECT_EQ(Shown(), (QStringList{"A", "B", "C"}));
    // The failure path must also switch the data's controls back on, or the grid would stop
    // following its data.
    EXPECT_FALSE(Frame->MemData()->ControlsDisabled());
    // With the trigger gone the same delete must go through, which shows that the failure left no
    // open transaction or stale state in the way.
    Db(false).SQLExce(QStringLiteral("DROP TRIGGER fail_b"));
    SelectAll();
    Frame->brbDelete->trigger();
    EXPECT_EQ(Count(false, QStringLiteral("Task"), QStringLiteral("DeleteFlag <> 0")), 3);
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(InboxCirculateListFrame, EachRowIsDeletedInItsOwnAccount)
{
    // One key in both accounts: the row says which one goes.
    SeedTemplate(true, QStringLiteral("SAME"));
    // The local twin is seeded only to be left alone. A delete that went by key without the row's
    // account could flag this one, and the last check reads its flag as still 0.
    SeedTemplate(false, QStringLiteral("SAME"));
    Frame->tvFolderChange(Node(fptCloudAccount, true));
    SelectAll();
    Frame->brbDelete->trigger();
    EXPECT_EQ(Task(true, QStringLiteral("SAME"), "DeleteFlag"), QStringLiteral("1"));
    EXPECT_EQ(Task(false, QStringLiteral("SAME"), "DeleteFlag"), QStringLiteral("0"));
}

TEST_F(InboxCirculateListFrame, TheLayoutIsWrittenOnlyAfterTheUserChangedAColumn)
{
    // SetColumnOptions is given raw pointers, so this vector has to keep the layouts alive until
    // the call with nullptr at the end of the test. The array is indexed by TColumnLayout and
    // needs an entry for each of the cllCount layouts.
    std::vector<std::unique_ptr<TListColumnOptions>> owned;
    TListColumnOptions* layouts[cllCount] = {};
    for (int l = 0; l < cllCount; ++l) {
        owned.emplace_back(NewColumnOptions(TColumnLayout(l), FHome.path()));
        layouts[l] = owned.back().get();
    }
    SetColumnOptions(layouts);
    const QString file = FHome.filePath(QStringLiteral("Config/InboxCirculateColumn.ini"));
    // A file left from before would make both existence checks meaningless.
    QFile::remove(file);
    SeedTemplate(false, QStringLiteral("A"));
    // Initialising, loading and saving with no user action in between must not count as a change,
    // so no file may appear.
    Frame->InitFrameState();
    Frame->LoadInboxCirculate(false);
    Frame->SaveFrameState();
    EXPECT_FALSE(QFile::exists(file));
    // The user moves a column in the header.
    QHeaderView* header = Frame->gtvTable->header();
    // SectionOf gives the logical section, whereas moveSection works on visual positions, hence
    // the conversion before the column is moved to the front.
    const int section = Frame->Columns()->SectionOf(Frame->ColumnIndex(QStringLiteral("colTag")));
    header->moveSection(header->visualIndex(section), 0);
    EXPECT_TRUE(Frame->ColumnPositionChange());
    Frame->SaveFrameState();
    EXPECT_TRUE(QFile::exists(file));
    // The file holds the move; a new frame takes the moved column's place.
    TInboxCirculateColumnOptions stored(FHome.path());
    stored.Load();
    int tagPosition = -1;
    for (int i = 0; i < stored.Count(); ++i)
        if (stored.Items(i).Name == QLatin1String("colTag"))
            tagPosition = stored.Items(i).Position;
    EXPECT_EQ(tagPosition, 0);
    TFamInboxCirculate again;
    again.InitFrameState();
    EXPECT_EQ(again.Columns()->Position(again.ColumnIndex(QStringLiteral("colTag"))), 0);
    // Detached before the vector that owns the layouts goes out of scope.
    SetColumnOptions(nullptr);
}

// Random saves, rule changes, deletes, generator passes and loads on both
// accounts; after each step the list holds what a fresh load of its account
// holds, field by field, and the grid shows each of its rows.
TEST_F(InboxCirculateListFrame, RandomOperationsOnBothAccountsMatchAFreshLoad)
{
    // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced
    // from the step number in the trace.
    QRandomGenerator random(34);
    // Follows the account the grid has loaded. It starts as local to match the load on the next
    // line and changes only together with a new load; otherwise the comparison would read the
    // wrong account.
    bool shownCloud = false;
    Frame->tvFolderChange(Node(fptLocalAccount, false));
    // The keys of the templates still alive, local at 0 and cloud at 1. Edits and deletes draw
    // from here and so never pick a row that is already gone.
    QStringList keys[2];
    // Each row as "key field=value ...", sorted by key.
    const auto snapshot = [](const TDataMgrInboxCirculate& list) {
        std::map<QString, QString> rows;
        const TMemData& data = *list.MemData();
        const int key = data.FieldByName(QStringLiteral("TaskID"))->Index();
        for (int row = 0; row < data.RecordCount(); ++row) {
            QString text;
            for (int f = 0; f < int(data.Fields().size()); ++f) {
                const QString name = data.Fields()[size_t(f)]->FieldName();
                // Stamps move with every write; compared by their presence.
                const QVariant v = data.ValueAt(row, f);
                text += QLatin1Char(' ') + name + QLatin1Char('=') +
                        (name == QLatin1String("UpdateDT") ? QString::number(v.isValid()) : v.toString());
            }
            // Rows are filed by key, so their order is not compared. A key listed twice would
            // merge into one entry here; comparing the grid's row count with the fresh load guards
            // against that.
            rows[data.ValueAt(row, key).toString()] = text;
        }
        std::string all;
        for (const auto& [k, text] : rows)
            all += (k + text + QLatin1Char('\n')).toStdString();
        return all;
    };
    for (int step = 0; step < 120; ++step) {
        const bool cloud = random.bounded(2) == 1;
        QStringList& mine = keys[cloud ? 1 : 0];
        const int op = random.bounded(6);
        SCOPED_TRACE(QStringLiteral("step %1 op %2 cloud %3").arg(step).arg(op).arg(cloud).toStdString());
        // An account without templates always gets a new one, as the other branches need a key to
        // draw and bounded must not be given 0.
        if (op == 0 || mine.isEmpty()) {
            auto task = std::make_unique<TFormMgrTaskEdit>();
            task->NewTaskEdit(cloud, gtdInboxCirculate, pjtParallel, QString(), step);
            task->EditCache();
            task->FSubject->SetAsString(QStringLiteral("S%1").arg(step));
            task->FStartDT->SetAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(random.bounded(24), 5), Qt::UTC));
            task->PostCache();
            TFormMgrTaskCirculateEdit rule;
            // 2 + bounded(4) gives 2 to 5, so each of the four kinds of recurrence can come up.
            rule.NewTaskCirculateEdit(cloud, task->FTaskID->AsString(), 2 + random.bounded(4));
            rule.SaveInboxCirculate(*task, true, nullptr);
            mine << task->FTaskID->AsString();
        } else if (op == 1 || op == 2) {
            // An edit from a buffer read by key: the row, or the rule only.
            const QString key = mine.at(random.bounded(mine.size()));
            // The buffers are read from the database and not taken from the loaded list, so the
            // list can learn of the change only through the save.
            TFormMgrTaskEdit task;
            ASSERT_TRUE(task.GetTaskEdit(cloud, key));
            TFormMgrTaskCirculateEdit rule;
            ASSERT_TRUE(rule.LoadTaskCirculateEdit(cloud, key));
            rule.EditCache();
            rule.FDay_DayInterval->SetAsInteger(1 + random.bounded(9));
            // The last date falls on 1 to 9 March 2025, always before the clock's 10 March. The
            // empty QTime becomes midnight.
            rule.FLastCirculateDate->SetAsDateTime(QDateTime(QDate(2025, 3, 1 + random.bounded(9)), QTime(), Qt::UTC));
            rule.PostCache();
            if (op == 1) {
                task.EditCache();
                task.FSubject->SetAsString(QStringLiteral("E%1").arg(step));
                task.FEndDT->SetAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(random.bounded(24), 30), Qt::UTC));
                task.PostCache();
            }
            // The flag says whether the task row is written along with the rule. For op 2 the task
            // was not touched and only the rule is saved, yet the list must still show the new
            // rule.
            rule.SaveInboxCirculate(task, op == 1, nullptr);
        } else if (op == 3) {
            // takeAt removes the key in the same step, so no later step tries to load a deleted
            // template.
            const QString key = mine.takeAt(random.bounded(mine.size()));
            QStringList deleted;
            TFormMgrTaskEdit::DeleteTaskEdit(cloud, key, deleted, nullptr);
        } else if (op == 4) {
            // The generator runs on either account, whichever one is shown. Whatever it changes in
            // the templates must reach the loaded list too, which the comparison below verifies.
            GenerateInboxCirculate(cloud);
        } else {
            shownCloud = cloud;
            Frame->LoadInboxCirculate(cloud);
        }
        // A separate list outside the data centre, filled from the database at each step. It is
        // the reference for the shared list, which has been updated only by notifications since
        // its last load.
        TDataMgrInboxCirculate fresh;
        fresh.LoadInboxCirculate(shownCloud);
        // ASSERT ends the test at the first mismatch, because later steps would build on a list
        // that is already wrong and hide the operation that caused it.
        ASSERT_EQ(snapshot(Templates()), snapshot(fresh));
        ASSERT_EQ(Frame->gtvTable->model()->rowCount(), fresh.MemData()->RecordCount());
    }
}

} // namespace
