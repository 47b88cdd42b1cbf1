// The notes model: its two loads, a grid edit written at once and told to
// the other views only, moves and new notes announced elsewhere applied
// without a write, a note that stops being one leaving the list, and no
// rows of its own.
#include "TaskViewFixture.h"
#include "TreeTestSupport.h"

#include "platform/MemDataModel.h"
#include "tasks/store/DataMgr.Notandum.h"
#include "tasks/store/FormMgr.TaskDrag.h"

using namespace TaskViewFixture;
using namespace TreeTestSupport;

namespace {

class Notandum : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override { hooks.Factories[dmNotandum] = &TDataMgrNotandum::Factory; }

    TDataMgrNotandum& Notes() { return *Center->DataMgr<TDataMgrNotandum>(dmNotandum); }

    std::string Held() { return SortedHeldKeys(Notes()); }

    void SeedAccount()
    {
        Seed("F", {{"GTDType", gtdFolder}});
        Seed("G", {{"GTDType", gtdFolder}});
        Seed("P", {{"GTDType", gtdProject}, {"ParentID", "F"}});
        Seed("N1", {{"GTDType", gtdNotandum}, {"ParentID", "P"}});
        Seed("N2", {{"GTDType", gtdNotandum}, {"ParentID", "F"}, {"OrderIndex", 2}});
        Seed("N3", {{"GTDType", gtdNotandum}});
        Seed("T", {{"ParentID", "F"}});
        Seed("X", {{"GTDType", gtdNotandum}, {"ParentID", "F"}, {"DeleteFlag", 1}});
        Seed("LN", {{"GTDType", gtdNotandum}}, false);
    }

    void CountWrites()
    {
        Db().SQLiteConnection().ExecScript(
            QStringLiteral("CREATE TEMP TABLE Writes(TaskID); "
                           "CREATE TEMP TRIGGER CountWrites AFTER UPDATE ON main.Task "
                           "BEGIN INSERT INTO Writes VALUES (NEW.TaskID); END;"));
    }
    QString Writes()
    {
        QStringList keys;
        Db().SQLStream(QStringLiteral("SELECT TaskID FROM temp.Writes ORDER BY rowid"), {},
                       [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
        return keys.join(QLatin1Char(' '));
    }
};

TEST_F(Notandum, TheNotesOfAnAccountOrOfASubTree)
{
    SeedAccount();
    const struct {
        const char* Name;
        std::function<void()> Load;
        const char* Held;
    } cases[] = {
        {"an account", [&] { Notes().LoadTask(true); }, "N1 N2 N3"},
        {"the other account", [&] { Notes().LoadTask(false); }, "LN"},
        {"a folder's sub-tree", [&] { Notes().LoadTask(true, "F"); }, "N1 N2"},
        {"a project's sub-tree", [&] { Notes().LoadTask(true, "P"); }, "N1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        EXPECT_EQ(Held(), c.Held);
    }
    Notes().LoadTask(false);
    EXPECT_EQ(CellOf(Notes(), false, "LN", "ParentID").toString(), LocalRootID) << "a top-level note";
}

TEST_F(Notandum, AGridEditIsWrittenAtOnceAndToldToTheOthersOnly)
{
    SeedAccount();
    Notes().LoadTask(true);
    View(dmProjectWBS).Load(true);
    TakeLog();
    CountWrites();
    TMemDataModel model(Notes().MemData());
    const QModelIndex subject =
        model.IndexOfBookmark(Notes().BookmarkOfTask(true, "N1"), model.ColumnOfField(QStringLiteral("Subject")));
    ASSERT_TRUE(model.setData(subject, QStringLiteral("renamed")));
    EXPECT_EQ(Stored("N1", "Subject") + Stored("N1", "ClientModify"), QStringLiteral("renamed1"));
    EXPECT_EQ(Stored("N1", "UpdateDT"), QString::number(NowSeconds()));
    EXPECT_EQ(Writes(), QStringLiteral("N1"));
    EXPECT_EQ(View(dmProjectWBS).Cell(true, "N1", "Subject").toString(), QStringLiteral("renamed"));
    EXPECT_TRUE(TakeLog().contains(QStringLiteral("wbs SyncUpdateTask N1")));

    // The grid makes no notes of its own.
    Notes().MemData()->Append();
    Notes().FSubject->SetAsString(QStringLiteral("typed"));
    EXPECT_ANY_THROW(Notes().MemData()->Post());
    Notes().MemData()->Cancel();
    EXPECT_EQ(Writes(), QStringLiteral("N1"));
}

TEST_F(Notandum, ChangesAnnouncedElsewhereAreAppliedWithoutAWrite)
{
    SeedAccount();
    Notes().LoadTask(true);
    CountWrites();

    // Moved under another folder: parent and order follow, nothing is
    // written again.
    TDragTaskList moved;
    for (const char* key : {"N1", "T"}) {
        TDragTask& t = moved.Add();
        t.TaskID = QLatin1String(key);
        t.CloudAccount = true;
    }
    TTaskDragMoveToAddChild().MoveToAddChild(true, "G", moved, nullptr);
    EXPECT_EQ(CellOf(Notes(), true, "N1", "ParentID").toString(), QStringLiteral("G"));
    EXPECT_EQ(CellOf(Notes(), true, "N1", "OrderIndex").toInt(), 1);
    EXPECT_EQ(Writes(), QStringLiteral("N1 T"));

    // A new note of the other account stays out of this account's list, as
    // a reload leaves it out.
    TFormMgrTaskEdit note;
    note.NewTaskEdit(false, gtdNotandum, pjtParallel, LocalRootID, 1);
    note.SaveTaskEdit(nullptr);
    EXPECT_FALSE(Notes().HoldsTask(false, note.FTaskID->AsString()));

    // A note that becomes a task leaves the list: its stale row could
    // otherwise be edited and write the note back over the task.
    TFormMgrTaskEdit toTask;
    ASSERT_TRUE(toTask.GetTaskEdit(true, "N1"));
    toTask.EditCache();
    toTask.FGTDType->SetAsInteger(gtdTask);
    toTask.PostCache();
    toTask.SaveTaskEdit(nullptr);
    EXPECT_FALSE(Notes().HoldsTask(true, "N1"));

    QStringList deleted;
    TFormMgrTaskEdit::DeleteTaskEdit(true, "N3", deleted, nullptr);
    EXPECT_EQ(Held(), "N2");

    Seed("N4", {{"GTDType", gtdNotandum}, {"ParentID", "P"}});
    Notes().Reload();
    EXPECT_EQ(Held(), "N2 N4");

    // A list of a project's notes: a note moved out of the project leaves
    // it, one moved in joins it.
    Notes().LoadTask(true, "P");
    EXPECT_EQ(Held(), "N4");
    TDragTaskList out;
    TDragTask& n4 = out.Add();
    n4.TaskID = QStringLiteral("N4");
    n4.GTDType = gtdNotandum;
    n4.CloudAccount = true;
    TTaskDragMoveToAddChild().MoveToAddChild(true, "G", out, nullptr);
    EXPECT_EQ(Held(), "");
    TDragTaskList in;
    TDragTask& n2 = in.Add();
    n2.TaskID = QStringLiteral("N2");
    n2.GTDType = gtdNotandum;
    n2.CloudAccount = true;
    TTaskDragMoveToAddChild().MoveToAddChild(true, "P", in, nullptr);
    EXPECT_EQ(Held(), "N2");
}

} // namespace
