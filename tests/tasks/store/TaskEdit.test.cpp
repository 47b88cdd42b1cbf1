// The task edit buffer: new records with the task options' defaults, the
// save with its completion and cancellation cascades (announced sub-tree
// first), a save that fails anywhere, the columns a buffer was not given,
// deletion and the recycle bin, order indexes, the drag moves, and the
// subject look-up.
#include "TaskViewFixture.h"

#include "tasks/store/DataMgr.ProjectCache.h"
#include "tasks/store/DataMgr.TaskDefaults.h"
#include "tasks/store/FormMgr.TaskDrag.h"

#include <sqlcipher/sqlite3.h>

using namespace TaskViewFixture;

namespace {

// The shared base of the task edit cases. It opens two views before the test body runs, so that a
// save has receivers whose rows and announcements can be checked. The views are loaded while the
// test's own rows do not exist yet; a test that needs its seeded rows in them calls Reload().
class TaskEdit : public TViewTest {
protected:
    void SetUp() override
    {
        TViewTest::SetUp();
        View(dmProjectWBS).Load(true);
        View(dmNextAction).Load(true);
    }
    TTestView& Wbs() { return View(dmProjectWBS); }
    TTestView& Next() { return View(dmNextAction); }

    // The announcements of one task save to every receiver, in order.
    static QStringList Announced(const QString& op, const QString& keys, const TTestView* owner = nullptr)
    {
        // Builds the expected log to compare with TakeLog(), so the order of the three blocks
        // matters: the view slots, then the cache, then the day lists. With op "SyncUpdateTask"
        // and keys "A" it gives one "<view> SyncUpdateTask A" for each slot, then "cache A", then
        // "today SyncUpdateTask A" and so on.
        QStringList log;
        // An owner is left out by its name, and only among the view slots; the cache and the day
        // lists are told whoever made the save. A null owner means that no view is skipped.
        for (const TViewSlot& v : ViewSlots) {
            if (!owner || owner->Name() != QLatin1String(v.Name))
                log << QLatin1String(v.Name) + QLatin1Char(' ') + op + QLatin1Char(' ') + keys;
        }
        // The cache logs one entry per task without the operation, while the other receivers log
        // the whole comma-separated key list in one entry. Keys "C1,D1" therefore give two cache
        // lines.
        for (const QString& key : keys.split(QLatin1Char(',')))
            log << QStringLiteral("cache ") + key;
        for (const char* day : {"today", "tomorrow", "range"})
            log << QLatin1String(day) + QLatin1Char(' ') + op + QLatin1Char(' ') + keys;
        return log;
    }

    // Reloads the two views, so that rows seeded after SetUp are held.
    void Reload()
    {
        Wbs().Load(true);
        Next().Load(true);
    }
};

TEST_F(TaskEdit, ANewRecordStartsWithTheTaskOptionsDefaults)
{
    // The options are one shared object, taken by reference. They are set before NewTaskEdit,
    // because a new record copies its defaults at the moment it is created.
    TProjectTaskOptions& options = ProjectTaskOptions();
    options.SetTemplateStatus(tstDoing);
    options.SetTemplateQuadrant(qudImportPressing);
    options.SetTemplateComplationRate(10);
    options.SetTemplateEnvironment(QStringLiteral("@desk"));
    options.SetTemplateLabelTag(QStringLiteral("work"));
    options.SetTemplateEnergy(QStringLiteral("high"));

    TFormMgrTaskEdit e;
    // No row P is seeded: creating a record only notes the parent and order index it is handed and
    // does not look them up.
    e.NewTaskEdit(true, gtdTask, pjtParallel, QStringLiteral("P"), 3);
    EXPECT_EQ(e.EditFormState(), efsNew);
    // The key is made when the buffer is filled, before any save. It has 36 characters and no
    // lower-case letter, since toUpper() leaves it unchanged.
    EXPECT_EQ(e.FTaskID->AsString().size(), 36);
    EXPECT_EQ(e.FTaskID->AsString(), e.FTaskID->AsString().toUpper());
    // The expected values are the numbers that end up in the Task table: gtdTask is 6, pjtParallel
    // 2, tstDoing 2 and qudImportPressing 1. They are written as literals so that renumbering an
    // enum fails here, as rows already stored would then be read as something else.
    EXPECT_EQ(e.FGTDType->AsInteger(), 6);
    EXPECT_EQ(e.FProjectType->AsInteger(), 2);
    EXPECT_EQ(e.FStatus->AsInteger(), 2);
    EXPECT_EQ(e.FQuadrant->AsInteger(), 1);
    EXPECT_EQ(e.FCompletedPercent->AsInteger(), 10);
    EXPECT_EQ(e.FContext->AsString(), QStringLiteral("@desk"));
    EXPECT_EQ(e.FTag->AsString(), QStringLiteral("work"));
    EXPECT_EQ(e.FEnergy->AsString(), QStringLiteral("high"));
    // Without a start and a schedule date there is no duration, which the buffer holds as -1; 0
    // would read as a duration of no minutes.
    EXPECT_EQ(e.FEstimatedTime->AsInteger(), -1);
    // Dates and money that were not given must be NULL and not 0, or the row would show a date or
    // an amount nobody entered. The field name goes into the failure text because the loop shares
    // one check.
    for (TMemField* none : {e.FStartDT, e.FScheduleDT, e.FEndDT, e.FRemindDT, e.FInMoney, e.FOutMoney})
        EXPECT_TRUE(none->IsNull()) << none->FieldName().toStdString();
    EXPECT_EQ(e.FPreRemindMinute->AsInteger(), 0);
    EXPECT_EQ(e.FParentID->AsString(), QStringLiteral("P"));
    EXPECT_EQ(e.FOrderIndex->AsInteger(), 3);
    EXPECT_EQ(e.FCreateDT->AsDateTime(), Now);
    EXPECT_TRUE(e.FClientModify->AsBoolean());
    EXPECT_TRUE(e.FCloudAccount->AsBoolean());

    // The same buffer is filled a second time, so what the first call left (parent P, order 3,
    // cloud account) has to be replaced. From one day after Now to two days after is 24 * 60 =
    // 1440 minutes, the estimated time expected below.
    e.NewTaskEdit(false, gtdMeeting, pjtParallel, LocalRootID, 1, Now.addDays(1), Now.addDays(2));
    EXPECT_EQ(e.FStartDT->AsDateTime(), Now.addDays(1));
    EXPECT_EQ(e.FScheduleDT->AsDateTime(), Now.addDays(2));
    EXPECT_EQ(e.FEstimatedTime->AsInteger(), 1440) << "the duration the two dates give";
    EXPECT_FALSE(e.FCloudAccount->AsBoolean());
    // This overload is handed a quadrant, and that wins over the template: the options still say
    // qudImportPressing (1), yet the field holds 3.
    e.NewTaskEdit(true, gtdTask, pjtSingle, CloudRootID, 1, qudNotImportPressing);
    EXPECT_EQ(e.FQuadrant->AsInteger(), 3);
    EXPECT_EQ(e.FProjectType->AsInteger(), 3);
    // The caller passes no project type for this kind of record; the buffer sets 2 itself, the
    // value pjtParallel has above, and takes the contact's key.
    e.NewConnectListEdit(true, CloudRootID, 4, QStringLiteral("CONTACT"));
    EXPECT_EQ(e.FGTDType->AsInteger(), 10);
    EXPECT_EQ(e.FProjectType->AsInteger(), 2);
    EXPECT_EQ(e.FConnectContactID->AsString(), QStringLiteral("CONTACT"));

    // Saved, the record reaches the views of its kind.
    e.NewTaskEdit(true, gtdTask, pjtParallel, CloudRootID, 1);
    // The key is read before the save so that the row can be found in the database and the view
    // afterwards; each NewTaskEdit call starts another record.
    const QString key = e.FTaskID->AsString();
    // With a null owner no view is skipped, so the next-action view receives the row, which the
    // Cell check below relies on.
    e.SaveTaskEdit(nullptr);
    EXPECT_EQ(Stored(key, "Status"), QStringLiteral("2"));
    EXPECT_EQ(Stored(key, "ParentID"), QStringLiteral("<null>")) << "an account root is stored as no parent";
    // The local change is recorded twice: as a flag on the row itself and, through
    // ClientDataChange(), as a flag on the centre.
    EXPECT_EQ(Stored(key, "ClientModify"), QStringLiteral("1"));
    EXPECT_EQ(Next().Cell(true, key, "Context").toString(), QStringLiteral("@desk"));
    EXPECT_TRUE(Center->ClientDataChange());
}

TEST_F(TaskEdit, TheDefaultsAndListsAreCheckedAndEmptyWithoutTaskOptions)
{
    TProjectTaskOptions& options = ProjectTaskOptions();
    // The three casts and numbers lie outside what the options allow. A bad value falls back to
    // the neutral default and is not moved to the nearest limit: a rate of 150 becomes 0, not 100,
    // and status 9 becomes tstNoBegin.
    options.SetTemplateStatus(TProjectTaskStatus(9));
    options.SetTemplateComplationRate(150);
    options.SetTemplateQuadrant(TQuadrant(8));
    options.OptionsContexts() = QStringList{"@home", "@office"};
    options.OptionsTags() = QStringList{"t"};
    TTaskTemplate t = NewTaskTemplate();
    EXPECT_EQ(t.Status, tstNoBegin);
    EXPECT_EQ(t.CompletedPercent, 0);
    EXPECT_EQ(t.Quadrant, qudNone);
    EXPECT_EQ(TaskOptionList(tctContext), (QStringList{"@home", "@office"}));
    EXPECT_EQ(TaskOptionList(tctTag), QStringList{"t"});
    // No energy list was set, and an unset list comes back empty.
    EXPECT_TRUE(TaskOptionList(tctEnergy).isEmpty());

    // After Disconnect() there are no task options to read. The template and the lists must still
    // come back neutral, and a record can still be created from them, with status 1 (tstNoBegin).
    Center->Disconnect();
    t = NewTaskTemplate();
    EXPECT_EQ(t.Status, tstNoBegin);
    EXPECT_TRUE(t.Context.isEmpty());
    EXPECT_TRUE(TaskOptionList(tctContext).isEmpty());
    TFormMgrTaskEdit e;
    e.NewTaskEdit(true, gtdInbox, pjtParallel, CloudRootID, 1);
    EXPECT_EQ(e.FStatus->AsInteger(), 1);
}

// A save writes the row only when a value the user sees changes: a row
// read and saved as it is, with NULL where the buffer holds an empty text
// or 0, with an empty text or a root key for the top level, or with its
// subject typed again, keeps every byte (no stamp, no local-change flag,
// nothing announced); a changed value, and a value the save corrects (a
// status out of range), are written.
TEST_F(TaskEdit, ASaveThatChangesNothingWritesNothing)
{
    // One row per stored state and user edit. Stored gives the columns to seed, Change is what the
    // user does to the buffer (null when the row is saved as read), and Written says whether the
    // save may touch the database.
    struct TCase {
        const char* Name;
        QVariantMap Stored;
        std::function<void(TFormMgrTaskEdit&)> Change;
        bool Written;
    };
    // Makes an edit that types a subject. The lambda keeps only the pointer, which is sound
    // because the callers pass string literals, and those live as long as the program.
    const auto subject = [](const char* ASubject) {
        return [ASubject](TFormMgrTaskEdit& AEdit) { AEdit.FSubject->SetAsString(QLatin1String(ASubject)); };
    };
    const TCase cases[] = {
        {"as stored", {{"Context", "@desk"}, {"EstimatedTime", 90}, {"Flagging", 1}}, nullptr, false},
        {"NULL texts, flags and minutes", {{"Context", QVariant()}, {"EstimatedTime", QVariant()}}, nullptr, false},
        {"empty texts", {{"Context", ""}, {"Tag", ""}, {"Remark", ""}}, nullptr, false},
        {"top level as an empty text", {{"ParentID", ""}}, nullptr, false},
        {"top level as a root key",
         {{"ParentID", QVariant()}},
         [](TFormMgrTaskEdit& AEdit) { AEdit.FParentID->SetAsString(CloudRootID); },
         false},
        {"the subject typed again", {{"Subject", "S"}}, subject("S"), false},
        {"a new subject", {{"Subject", "S"}}, subject("T"), true},
        {"an empty text for NULL stays", {{"Context", QVariant()}},
         [](TFormMgrTaskEdit& AEdit) { AEdit.FContext->SetAsString(QStringLiteral("@home")); }, true},
        {"a status out of range, corrected", {{"Status", 9}}, nullptr, true},
        {"a new order index", {}, [](TFormMgrTaskEdit& AEdit) { AEdit.FOrderIndex->SetAsInteger(7); }, true},
    };
    // Each case gets its own key (U1, U2 and so on), because rows of the earlier cases stay in the
    // table and in the views.
    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = QStringLiteral("U%1").arg(++number);
        Seed(key, c.Stored);
        Reload();
        // The starting point is taken after seeding and reloading: the log is emptied, the
        // centre's change flag is lowered and the database is recorded. Without the reset, the
        // flag raised by a case that writes would still be up in the next case that must not
        // write.
        TakeLog();
        Center->SetClientDataChange(false);
        const QString before = Snapshot();
        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(true, key));
        // The buffer is put into its edit state before a field is set, and posted before the save.
        // With no Change the pair runs around nothing, which must not count as an edit.
        edit.EditCache();
        if (c.Change)
            c.Change(edit);
        edit.PostCache();
        edit.SaveTaskEdit(&Next());
        // The two results differ: LastSaveWritten() says the save went through, and holds even
        // when there was nothing to store, while LastSaveChanged() says whether the row really
        // became different. After a failed save the first is false.
        EXPECT_TRUE(edit.LastSaveWritten());
        EXPECT_EQ(edit.LastSaveChanged(), c.Written);
        EXPECT_EQ(Snapshot() != before, c.Written);
        EXPECT_EQ(Center->ClientDataChange(), c.Written);
        EXPECT_EQ(TakeLog().isEmpty(), !c.Written);
        if (c.Written) {
            EXPECT_EQ(Stored(key, "ClientModify"), QStringLiteral("1"));
        }
    }
}

// A task with open, completed, cancelled, deep and recycled descendants,
// saved with a new status; saved with the status it has, it is neither
// written nor announced.
TEST_F(TaskEdit, CompletionAndCancellationCascadeAndAnnounceTheSubTreeFirst)
{
    // From and To are the statuses of the saved task A: 1 not begun, 2 doing, 5 completed, 6
    // cancelled. Batch says whether descendants change with it. In case "a" (2 to 5) the open C1
    // and D1 become 5, C2 is 5 already, C3 stays cancelled and the recycled X keeps 1. Case "d" (5
    // to 6) cancels C1 and D1 but leaves the completed C2.
    struct TCase {
        const char* Prefix;
        int From, To;
        const char* After; // statuses of C1, C2, C3, D1, X afterwards
        bool Batch;
    } cases[] = {
        {"a", 2, 5, "5,5,6,5,1", true},
        {"b", 6, 5, "5,5,6,5,1", true},
        {"c", 5, 5, "1,5,6,2,1", false},
        {"d", 5, 6, "6,5,6,6,1", true},
        {"e", 1, 2, "1,5,6,2,1", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Prefix);
        // The prefix keeps the trees of the cases apart in one database, so the rows of cases "a"
        // and "d" can still be checked after the loop.
        const auto k = [&](const char* name) { return QLatin1String(c.Prefix) + QLatin1String(name); };
        Seed(k("A"), {{"Status", c.From}});
        Seed(k("C1"), {{"ParentID", k("A")}});
        // C2 is completed with an old end date and D1, a level deeper, is begun with an old start
        // date. A cascade that rewrote finished rows or existing dates would replace OldStamp with
        // the present time.
        Seed(k("C2"), {{"ParentID", k("A")}, {"Status", 5}, {"EndDT", OldStamp}, {"CompletedPercent", 100}});
        Seed(k("C3"), {{"ParentID", k("A")}, {"Status", 6}});
        Seed(k("D1"), {{"ParentID", k("C1")}, {"Status", 2}, {"StartDT", OldStamp}, {"CompletedPercent", 40}});
        Seed(k("X"), {{"ParentID", k("A")}, {"DeleteFlag", 1}});
        // The views must hold the whole tree before the save, since the test then compares their
        // cells with the database. The log is emptied afterwards so that it holds the save alone.
        Reload();
        TakeLog();

        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(true, k("A")));
        edit.EditCache();
        edit.FStatus->SetAsInteger(c.To);
        edit.PostCache();
        edit.SaveTaskEdit(&Next());

        QStringList after;
        for (const char* child : {"C1", "C2", "C3", "D1", "X"})
            after << Stored(k(child), "Status");
        EXPECT_EQ(after.join(QLatin1Char(',')), QLatin1String(c.After));
        // The view has to agree with the table for each live descendant, including those the
        // cascade left alone. X is not compared, because it lies in the recycle bin.
        for (const char* child : {"C1", "C2", "C3", "D1"})
            EXPECT_EQ(Wbs().Cell(true, k(child), "Status").toString(), Stored(k(child), "Status")) << child;

        // The batch names just the rows the cascade changed, C1 and D1, and goes to every view:
        // the owner knows of its own row but not of the descendants. The announcement of A follows
        // and skips the owner. When From equals To the list stays empty.
        QStringList expected;
        if (c.Batch)
            expected << Announced(QStringLiteral("SyncUpdateTaskBase"), k("C1") + QLatin1Char(',') + k("D1"));
        if (c.From != c.To)
            expected << Announced(QStringLiteral("SyncUpdateTask"), k("A"), &Next());
        EXPECT_EQ(TakeLog(), expected);
        EXPECT_EQ(edit.LastSaveChanged(), c.From != c.To);
        // The seeded row starts with the flag at 0, so a save that changes nothing leaves it there
        // and the row is not marked as a local change.
        EXPECT_EQ(Stored(k("A"), "ClientModify"), c.From != c.To ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(Next().Cell(true, k("A"), "Status").toInt(), c.From) << "the owner is not told of its own save";
    }
    // A completed child gets start and end dates and 100 %; a date it had
    // stays; a cancelled child keeps its dates.
    EXPECT_EQ(Stored("aC1", "StartDT").toLongLong(), NowSeconds());
    EXPECT_EQ(Stored("aC1", "EndDT").toLongLong(), NowSeconds());
    EXPECT_EQ(Stored("aC1", "CompletedPercent"), QStringLiteral("100"));
    EXPECT_EQ(Stored("aD1", "StartDT").toLongLong(), OldStamp);
    EXPECT_EQ(Stored("aC2", "EndDT").toLongLong(), OldStamp);
    EXPECT_EQ(Stored("dC1", "EndDT"), QStringLiteral("<null>"));
    // The view's Completed cell must follow the cascade as well, not just the status.
    EXPECT_EQ(Wbs().Cell(true, "aC1", "Completed").toBool(), true);
}

// A failure anywhere in a save (the row, the cascade, the commit) leaves
// the database, every view and the buffer as they were, and announces
// nothing; the same save then succeeds.
TEST_F(TaskEdit, ASaveThatFailsChangesNothingAnywhere)
{
    // A has one open child, so completing A writes two rows, and a failure can be placed at either
    // of them or at the commit after both.
    Seed(QStringLiteral("A"), {{"Status", 2}});
    Seed(QStringLiteral("C"), {{"ParentID", "A"}});
    Reload();

    // The commit hook is part of SQLite's C interface, hence the raw handle. A hook that returns a
    // value other than 0 turns the COMMIT into a rollback, so that case fails after both rows have
    // been written.
    sqlite3* handle = Db().SQLiteConnection().Handle();
    struct TCase {
        const char* Name;
        std::function<void()> Inject, Remove;
    } cases[] = {
        {"the row", [&] { FailUpdateOf(QStringLiteral("A")); },
         [&] { Db().SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER temp.FailUpdate")); }},
        {"the cascade", [&] { FailUpdateOf(QStringLiteral("C")); },
         [&] { Db().SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER temp.FailUpdate")); }},
        {"the commit", [&] { sqlite3_commit_hook(handle, [](void*) { return 1; }, nullptr); },
         [&] { sqlite3_commit_hook(handle, nullptr, nullptr); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case fills a new buffer, because the one before still holds its unsaved changes.
        TFormMgrTaskEdit edit;
        ASSERT_TRUE(edit.GetTaskEdit(true, "A"));
        edit.EditCache();
        edit.FStatus->SetAsInteger(tstCompleted);
        edit.FSubject->SetAsString(QStringLiteral("changed"));
        // Taken after the buffer was edited: editing touches neither the database nor the views,
        // so a difference seen later can come from the save alone.
        const QString before = Snapshot();
        const QString wbsRow = Wbs().Row(true, "C");
        TakeLog();
        c.Inject();
        EXPECT_ANY_THROW(edit.SaveTaskEdit(nullptr));
        // The fault is removed at once. A trigger or hook left in place would also break the cases
        // that follow and the closing save.
        c.Remove();
        EXPECT_FALSE(edit.LastSaveWritten());
        EXPECT_EQ(Snapshot(), before);
        // The view's whole row of C is compared, since a cascade that told the views before the
        // commit would show C completed while the database says otherwise.
        EXPECT_EQ(Wbs().Row(true, "C"), wbsRow);
        EXPECT_TRUE(TakeLog().isEmpty());
        // The user's changes stay in the buffer, unstamped, still editing.
        EXPECT_EQ(edit.MemData()->State(), dsEdit);
        EXPECT_EQ(edit.FStatus->AsInteger(), 5);
        EXPECT_EQ(edit.FSubject->AsString(), QStringLiteral("changed"));
        EXPECT_EQ(Seconds(edit.FUpdateDT->AsDateTime()), OldStamp);
    }
    // With the faults gone, the same change goes through and reaches C in the table and in the
    // view, so the failures left nothing behind that blocks a later save.
    TFormMgrTaskEdit edit;
    ASSERT_TRUE(edit.GetTaskEdit(true, "A"));
    edit.EditCache();
    edit.FStatus->SetAsInteger(tstCompleted);
    edit.SaveTaskEdit(nullptr);
    EXPECT_TRUE(edit.LastSaveWritten());
    EXPECT_EQ(Stored("C", "Status"), QStringLiteral("5"));
    EXPECT_EQ(Wbs().Cell(true, "C", "Status").toInt(), 5);
}

// A list model that carries only some task columns (as the
// recurring-template list does).
class TTemplateList : public TDataMgrBase {
public:
    TTemplateList()
    {
        // The fields are created before the data set is opened below. Context, Remark, ContactName
        // and ConnectContactID are among the task columns missing here, so a buffer filled from
        // this list cannot know their values.
        for (auto [name, type] : {std::pair{"TaskID", ftWideString}, std::pair{"Subject", ftWideMemo},
                                  std::pair{"GTDType", ftInteger}, std::pair{"Status", ftInteger},
                                  std::pair{"ParentID", ftWideString}, std::pair{"OrderIndex", ftInteger},
                                  std::pair{"CloudAccount", ftBoolean}, std::pair{"RemindID", ftWideString},
                                  std::pair{"PreRemindMinute", ftInteger}})
            CreateField(QLatin1String(name), type);
        FMemData->Open();
    }
};

TEST_F(TaskEdit, SavingNeverBlanksColumnsTheBufferWasNotGiven)
{
    // The stored row has a value in each column that the list lacks or may not supply; a save that
    // wrote the buffer as it stands would blank them.
    Seed(QStringLiteral("R"), {{"GTDType", 9}, {"RemindID", "REM"}, {"ConnectContactID", "CON"},
                               {"PreRemindMinute", 15}, {"ContactName", "Ann"}, {"Remark", "keep me"}});
    TTemplateList list;
    TMemData& m = *list.MemData();
    m.Append();
    m.FieldByName("TaskID")->SetAsString("R");
    m.FieldByName("Subject")->SetAsString("from the template list");
    m.FieldByName("GTDType")->SetAsInteger(9);
    m.FieldByName("Status")->SetAsInteger(1);
    m.FieldByName("CloudAccount")->SetAsBoolean(true);
    // Even values the list holds for these are not the template's to give.
    m.FieldByName("RemindID")->SetAsString("STALE");
    m.FieldByName("PreRemindMinute")->SetAsInteger(0);
    m.Post();

    TFormMgrTaskEdit edit;
    // Fills the buffer from the list's current record; efsEdit marks it as an existing row, so the
    // save updates R. The list's "STALE" and its 0 minutes are not taken over as values: the
    // fields are neutral and their columns are named in KeptColumns().
    edit.GetTaskEdit(&list, efsEdit);
    EXPECT_TRUE(edit.FRemindID->AsString().isEmpty());
    EXPECT_EQ(edit.FPreRemindMinute->AsInteger(), 0);
    // The kept columns are those the save leaves as stored. For PreRemindMinute the buffer shows
    // 0, the row has 15, and after the save the row still has 15.
    const QStringList kept = edit.KeptColumns();
    for (const char* column : {"RemindID", "ConnectContactID", "PreRemindMinute", "ContactName", "Remark"})
        EXPECT_TRUE(kept.contains(QLatin1String(column))) << column;
    edit.SaveTaskEdit(nullptr);
    EXPECT_EQ(Stored("R", "Subject"), QStringLiteral("from the template list"));
    EXPECT_EQ(Stored("R", "RemindID"), QStringLiteral("REM"));
    EXPECT_EQ(Stored("R", "ConnectContactID"), QStringLiteral("CON"));
    EXPECT_EQ(Stored("R", "PreRemindMinute"), QStringLiteral("15"));
    EXPECT_EQ(Stored("R", "ContactName"), QStringLiteral("Ann"));
    EXPECT_EQ(Stored("R", "Remark"), QStringLiteral("keep me"));
    EXPECT_EQ(edit.FRemindID->AsString(), QStringLiteral("REM")) << "the buffer took the stored values";
    // Once the buffer has taken the stored values it knows every column, so nothing is left to
    // keep and a second save would work from real values.
    EXPECT_TRUE(edit.KeptColumns().isEmpty());

    // A folder's row in a view shows its details neutral; saving a buffer
    // filled from it keeps them.
    Seed(QStringLiteral("F"), {{"GTDType", 1}, {"Status", 5}, {"Remark", "folder note"}, {"Context", "@x"},
                               {"StartDT", OldStamp}});
    // Loaded after F was seeded, so that the view holds the folder and can fill a buffer from its
    // own row.
    TTestView& folder = View(dmFolderProject);
    folder.Load(true);
    std::unique_ptr<TFormMgrTaskEdit> fromView;
    ASSERT_TRUE(folder.GetTaskEdit(true, "F", fromView));
    std::unique_ptr<TFormMgrTaskEdit> none;
    // For a key the view does not hold, the call returns false and leaves the pointer empty, so
    // callers must check the result before using the buffer.
    EXPECT_FALSE(folder.GetTaskEdit(true, "NOPE", none));
    EXPECT_EQ(none, nullptr);
    fromView->EditCache();
    fromView->FSubject->SetAsString(QStringLiteral("renamed folder"));
    fromView->PostCache();
    // Had the neutral values of the view's row been written, status 5, the remark, the context and
    // the start date would be lost along with a mere change of name.
    fromView->SaveTaskEdit(&folder);
    EXPECT_EQ(Stored("F", "Subject"), QStringLiteral("renamed folder"));
    EXPECT_EQ(Stored("F", "Status"), QStringLiteral("5"));
    EXPECT_EQ(Stored("F", "Remark"), QStringLiteral("folder note"));
    EXPECT_EQ(Stored("F", "Context"), QStringLiteral("@x"));
    EXPECT_EQ(Stored("F", "StartDT").toLongLong(), OldStamp);
}

// DeleteFlag has three values in these checks: 0 for a live row, 1 for one in the recycle bin and
// 2 for one removed for good.
TEST_F(TaskEdit, DeleteRestoreAndPurgeWithTheirAnnouncements)
{
    Seed(QStringLiteral("A"));
    Seed(QStringLiteral("B"), {{"ParentID", "A"}});
    Reload();
    TakeLog();

    TFormMgrTaskEdit fresh;
    // The parent A exists and has a child, so a delete that acted on more than the unsaved record
    // itself would show in the snapshot.
    fresh.NewTaskEdit(true, gtdTask, pjtParallel, QStringLiteral("A"), 2);
    const QString before = Snapshot();
    fresh.DeleteTaskEdit(nullptr);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(TakeLog().isEmpty()) << "a record never saved has nothing to delete";

    TFormMgrTaskEdit edit;
    ASSERT_TRUE(edit.GetTaskEdit(true, "A"));
    // Deleting A takes its child B along, and both keys go out in one announcement, the deleted
    // row first.
    edit.DeleteTaskEdit(&Wbs());
    EXPECT_EQ(Stored("B", "DeleteFlag"), QStringLiteral("1"));
    QStringList log = TakeLog();
    EXPECT_TRUE(log.contains(QStringLiteral("next SyncDeleteTask A,B")));
    EXPECT_FALSE(log.contains(QStringLiteral("wbs SyncDeleteTask A,B"))) << "the owner is skipped";
    EXPECT_FALSE(Next().HoldsTask(true, "B"));

    // B cannot come back below a parent that is still in the bin, so A is restored with it. The
    // announcement names the parent first, so that a view can place B below A.
    TFormMgrTaskEdit::RestoreTaskEdit(true, "B");
    EXPECT_EQ(Stored("A", "DeleteFlag"), QStringLiteral("0"));
    EXPECT_TRUE(TakeLog().contains(QStringLiteral("wbs SyncUpdateTaskBase A,B")));
    EXPECT_TRUE(Next().HoldsTask(true, "B"));
    TFormMgrTaskEdit::RestoreTaskEdit(true, "B");
    EXPECT_TRUE(TakeLog().isEmpty()) << "nothing to restore, nothing announced";

    QStringList deleted;
    // This overload works by key, without a buffer. It puts A and B back into the bin, and its
    // announcements are dropped from the log before the next step.
    TFormMgrTaskEdit::DeleteTaskEdit(true, "A", deleted, nullptr);
    TakeLog();
    // Removing for good only sets the flag to 2 on A and its sub-tree; the rows stay in the table.
    // The views dropped them when they went into the bin, so there is nothing to announce.
    TFormMgrTaskEdit::PhysicsDeleteTaskEdit(true, "A");
    EXPECT_EQ(Stored("B", "DeleteFlag"), QStringLiteral("2"));
    EXPECT_TRUE(TakeLog().isEmpty());
}

TEST_F(TaskEdit, SubjectsComeFromTheOpenViewsThenTheDatabase)
{
    Seed(QStringLiteral("F"), {{"GTDType", 1}, {"Subject", "stored"}});
    Seed(QStringLiteral("T"), {{"Subject", "only stored"}});
    View(dmFolderProject).Load(true);
    Next().Load(true);
    // Plain SQL goes past the save and its announcements, so the views keep the old subjects. From
    // here on the text returned shows whether it came from a view or from the table.
    Db().SQLExce(QStringLiteral("UPDATE Task SET Subject = 'changed on disk'"));
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(true, "F"), QStringLiteral("stored"));
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(true, "T"), QStringLiteral("only stored")) << "held by the next-action view";
    // Takes T out of the last view that held it: the WBS view was loaded before T was seeded and
    // never reloaded. The look-up then has to go to the database.
    Next().CreateMemData(false);
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(true, "T"), QStringLiteral("changed on disk"));
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(true, "NOPE"), QString());
    Center->Disconnect();
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(true, CloudRootID.toLower()), QString())
        << "a root needs no view and no database";
}

// With the program's project cache: a task no open view holds is named
// from the cache (kept by the fan-out) before the database is asked.
class TaskEditWithCache : public TaskEdit {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        // Puts the program's own cache class into the dmProjectCache slot of the centre, so that
        // the look-up meets a real cache.
        hooks.Factories[dmProjectCache] = &TDataMgrProjectCache::Factory;
    }
};

TEST_F(TaskEditWithCache, SubjectsNoViewHoldsComeFromTheProjectCacheThenTheDatabase)
{
    Seed(QStringLiteral("P"), {{"GTDType", 2}, {"Subject", "cached"}});
    Seed(QStringLiteral("T"), {{"ParentID", "P"}, {"Subject", "a task"}});
    // Both open views are emptied, so a subject can now come only from the cache or the table.
    Next().CreateMemData(false);
    Wbs().CreateMemData(false);
    auto* cache = Center->DataMgr<TDataMgrProjectCache>(dmProjectCache);
    ASSERT_NE(cache, nullptr);
    // The moment of loading decides what the cache knows: P and T are in it, N is seeded
    // afterwards and is missed.
    cache->Load();
    Seed(QStringLiteral("N"), {{"Subject", "not cached yet"}});
    // P and T now read differently in the cache and on disk, which tells the two sources apart; N
    // keeps its text because it tests the miss.
    Db().SQLExce(QStringLiteral("UPDATE Task SET Subject = 'changed on disk' WHERE TaskID IN ('P', 'T')"));
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(true, "P"), QStringLiteral("cached"));
    // The cache keeps a task's kind and parent, and a subject only for a
    // folder, project or meeting: a task's comes from its row.
    TTaskCacheEntry entry;
    ASSERT_TRUE(cache->GetTask(true, QStringLiteral("T"), entry));
    EXPECT_EQ(entry.ParentID, QStringLiteral("P"));
    EXPECT_EQ(entry.Subject, QString());
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(true, "T"), QStringLiteral("changed on disk"));
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(true, "N"), QStringLiteral("not cached yet")) << "a miss reads the database";
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(false, "P"), QString()) << "the other account's cache has no such task";
    // The cache is given a new name directly while the table still says "changed on disk", so the
    // last check proves that the cache is asked first. EndUpdateHash() closes the update before
    // the name is read.
    cache->UpdateHash(true, QStringLiteral("P"), QString(), QStringLiteral("renamed"), gtdProject);
    cache->EndUpdateHash();
    EXPECT_EQ(TFormMgrTaskEdit::GetSubject(true, "P"), QStringLiteral("renamed"));
}

TEST_F(TaskEdit, ExchangingOrderIndexesWritesSwapsAndAnnouncesOrNothing)
{
    Seed(QStringLiteral("S1"), {{"OrderIndex", 1}});
    Seed(QStringLiteral("S2"), {{"OrderIndex", 2}});
    Reload();
    TakeLog();
    TFormMgrTaskEdit e1, e2;
    ASSERT_TRUE(e1.GetTaskEdit(true, "S1"));
    ASSERT_TRUE(e2.GetTaskEdit(true, "S2"));
    // The two indexes change places in the table, in both buffers and in the views: S1 goes from 1
    // to 2 and S2 from 2 to 1. The caller's buffers need no reload afterwards.
    TFormMgrTaskEdit::ExchageOrderIndex(e1, e2, nullptr);
    EXPECT_EQ(Stored("S1", "OrderIndex"), QStringLiteral("2"));
    EXPECT_EQ(e1.FOrderIndex->AsInteger(), 2);
    EXPECT_EQ(e2.FOrderIndex->AsInteger(), 1);
    EXPECT_EQ(Wbs().Cell(true, "S2", "OrderIndex").toInt(), 1);
    EXPECT_TRUE(TakeLog().contains(QStringLiteral("wbs SyncUpdateOrderIndex S1,S2")));

    // S2 disappears behind the buffers' back, so one half of the second exchange finds no row. The
    // other half must not remain, or S1 would take an index that no other row gave up: S1 stays at
    // 2 in the table and the buffer, and nothing throws.
    Db().SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = 'S2'"));
    TFormMgrTaskEdit::ExchageOrderIndex(e1, e2, nullptr);
    EXPECT_EQ(Stored("S1", "OrderIndex"), QStringLiteral("2"));
    EXPECT_EQ(e1.FOrderIndex->AsInteger(), 2);
    EXPECT_TRUE(TakeLog().isEmpty());
}

// Adds the tree used by the moves: project P with K1 to K4, project Q with S1 to S5, each child's
// order index equal to its number, and the tasks X and Y at the top level with indexes 3 and 4.
class TaskDrag : public TaskEdit {
protected:
    void SetUp() override
    {
        TaskEdit::SetUp();
        Seed(QStringLiteral("P"), {{"GTDType", 2}});
        for (int i = 1; i <= 4; ++i)
            Seed(QStringLiteral("K%1").arg(i), {{"ParentID", "P"}, {"OrderIndex", i}});
        Seed(QStringLiteral("Q"), {{"GTDType", 2}, {"OrderIndex", 2}});
        for (int i = 1; i <= 5; ++i)
            Seed(QStringLiteral("S%1").arg(i), {{"ParentID", "Q"}, {"OrderIndex", i}});
        Seed(QStringLiteral("X"), {{"OrderIndex", 3}});
        Seed(QStringLiteral("Y"), {{"OrderIndex", 4}});
        // The base SetUp loaded the views while the table had none of these rows, so they are
        // loaded again before the log is emptied.
        Reload();
        TakeLog();
    }
    static TDragTaskList List(std::initializer_list<const char*> keys)
    {
        // An entry carries only the key, the kind and the account. Parent and order index stay at
        // their defaults (empty and 0) for the move to fill in, which lets a test see whether a
        // move wrote to the list.
        TDragTaskList list;
        for (const char* key : keys) {
            TDragTask& t = list.Add();
            t.TaskID = QLatin1String(key);
            t.GTDType = gtdTask;
            t.CloudAccount = true;
        }
        return list;
    }
    QString Orders(std::initializer_list<const char*> keys)
    {
        QStringList orders;
        for (const char* key : keys)
            orders << Stored(QLatin1String(key), "OrderIndex");
        return orders.join(QLatin1Char(','));
    }
};

TEST_F(TaskDrag, DroppedOnAParentTheRowsFollowItsLargestChild)
{
    TDragTaskList list = List({"X", "Y"});
    // The largest order index below P is 4, of K4, so X gets 5 and Y gets 6, in the order of the
    // list. The caller's list takes the new parent and indexes as well.
    TTaskDragMoveToAddChild().MoveToAddChild(true, "P", list, nullptr);
    EXPECT_EQ(Orders({"X", "Y"}), QStringLiteral("5,6"));
    EXPECT_EQ(Stored("Y", "ParentID"), QStringLiteral("P"));
    EXPECT_EQ(list.GetItem(1).OrderIndex, 6);
    EXPECT_EQ(list.GetItem(1).ParentID, QStringLiteral("P"));
    EXPECT_EQ(Wbs().Cell(true, "Y", "ParentID").toString(), QStringLiteral("P"));
    EXPECT_EQ(Next().Cell(true, "X", "OrderIndex").toInt(), 5);
    const QStringList log = TakeLog();
    EXPECT_TRUE(log.contains(QStringLiteral("wbs SyncUpdateMoveToAddChild P X,Y")));
    EXPECT_TRUE(log.contains(QStringLiteral("cache Y")));

    // An empty list is accepted without an error and announces nothing.
    TDragTaskList empty;
    TTaskDragMoveToAddChild().MoveToAddChild(true, "P", empty, nullptr);
    EXPECT_TRUE(TakeLog().isEmpty());
}

TEST_F(TaskDrag, InsertedBeforeASiblingTheRowsTakeItsPlaceAndTheRestMoveDown)
{
    TDragTaskList list = List({"X", "Y"});
    TTaskDragMoveToInsertBefore move;
    // Two rows go in at index 3, so X takes 3 and Y 4, and the siblings from S3 on move down by
    // two: 3, 4, 5 become 5, 6, 7. S1 and S2 lie before the place and keep their indexes.
    move.MoveToInsertBefore(true, "S3", "Q", 3, list, &Next());
    EXPECT_EQ(Orders({"S1", "S2", "X", "Y", "S3", "S4", "S5"}), QStringLiteral("1,2,3,4,5,6,7"));
    // The displaced siblings are kept apart from the dragged rows; the announcement carries both
    // lists, as "parent dragged/displaced".
    EXPECT_EQ(Keys(move.EffectTaskList()), QStringLiteral("S3,S4,S5"));
    EXPECT_EQ(Wbs().Cell(true, "S5", "OrderIndex").toInt(), 7);
    EXPECT_EQ(Wbs().Cell(true, "X", "ParentID").toString(), QStringLiteral("Q"));
    EXPECT_EQ(Next().Cell(true, "X", "ParentID").toString(), CloudRootID) << "the owner moves its own rows";
    EXPECT_TRUE(TakeLog().contains(QStringLiteral("wbs SyncUpdateMoveToInsertBefore Q X,Y/S3,S4,S5")));

    // A row moved up among its own siblings is in both lists; its place in
    // the drag list wins.
    TDragTaskList up = List({"S5"});
    // S5 stands at 7 and goes to 2, while S2, X, Y, S3 and S4 move from 2..6 to 3..7 and fill the
    // place it left. If its entry among the displaced rows counted, S5 would end at 8 and not at
    // 2.
    TTaskDragMoveToInsertBefore().MoveToInsertBefore(true, "S2", "Q", 2, up, nullptr);
    EXPECT_EQ(Orders({"S1", "S5", "S2", "X", "Y", "S3", "S4"}), QStringLiteral("1,2,3,4,5,6,7"));
    EXPECT_EQ(Wbs().Cell(true, "S5", "OrderIndex").toInt(), 2);
}

TEST_F(TaskDrag, ANewTaskInsertedBeforeASibling)
{
    TFormMgrTaskEdit edit;
    // The parent and index given here, the root and 99, are placeholders the move replaces with Q
    // and 2.
    edit.NewTaskEdit(true, gtdTask, pjtParallel, CloudRootID, 99);
    const QString key = edit.FTaskID->AsString();
    TTaskDragMoveToInsertBefore move;
    // The record needs no save of its own: the move stores it and shifts S2 to S5 down by one in
    // the same step, so S2 goes from 2 to 3 and S5 from 5 to 6.
    move.NewToInsertBefore(true, "S2", "Q", 2, edit, nullptr);
    EXPECT_EQ(Orders({"S1", "S2", "S5"}), QStringLiteral("1,3,6"));
    EXPECT_EQ(Stored(key, "OrderIndex"), QStringLiteral("2"));
    EXPECT_EQ(Stored(key, "ParentID"), QStringLiteral("Q"));
    EXPECT_EQ(Wbs().Cell(true, key, "OrderIndex").toInt(), 2);
    EXPECT_EQ(Wbs().Cell(true, "S2", "OrderIndex").toInt(), 3);
    EXPECT_TRUE(TakeLog().contains(QStringLiteral("next SyncUpdateNewToInsertBefore Q ") + key +
                                   QStringLiteral("/S2,S3,S4,S5")));

    TFormMgrTaskEdit local;
    // A buffer of the local account cannot be put into the cloud account's tree; the mismatch is
    // reported as std::invalid_argument.
    local.NewTaskEdit(false, gtdTask, pjtParallel, LocalRootID, 1);
    EXPECT_THROW(TTaskDragMoveToInsertBefore().NewToInsertBefore(true, "S2", "Q", 2, local, nullptr),
                 std::invalid_argument);
}

// A move that fails half-way writes nothing and announces nothing; the
// caller's list and buffer are as they were.
TEST_F(TaskDrag, AMoveThatFailsChangesNothing)
{
    const QString before = Snapshot();
    // P is to go below its own child K1, once as the drop target and once as the parent of the row
    // it is dropped in front of. Either would cut the branch off from the top in a ring, so both
    // moves throw.
    TDragTaskList intoItsChild = List({"P"});
    EXPECT_ANY_THROW(TTaskDragMoveToAddChild().MoveToAddChild(true, "K1", intoItsChild, nullptr));
    EXPECT_ANY_THROW(TTaskDragMoveToInsertBefore().MoveToInsertBefore(true, "K2", "K1", 1, intoItsChild, nullptr));
    EXPECT_EQ(intoItsChild.GetItem(0).OrderIndex, 0);
    EXPECT_TRUE(intoItsChild.GetItem(0).ParentID.isEmpty());

    // S4 lies in the middle of the rows to be shifted (S2 to S5), so the failure can come when
    // others have already been updated; those have to be rolled back. The trigger is not dropped,
    // as nothing is written after it in this test.
    FailUpdateOf(QStringLiteral("S4"));
    TFormMgrTaskEdit edit;
    edit.NewTaskEdit(true, gtdTask, pjtParallel, CloudRootID, 99);
    TTaskDragMoveToInsertBefore move;
    EXPECT_ANY_THROW(move.NewToInsertBefore(true, "S2", "Q", 2, edit, nullptr));
    EXPECT_EQ(edit.FOrderIndex->AsInteger(), 99);
    EXPECT_EQ(edit.FParentID->AsString(), CloudRootID);
    // The list of displaced rows is filled only by a move that went through, so a caller cannot
    // take it for rows that have moved.
    EXPECT_EQ(move.EffectTaskList().Count(), 0);

    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(TakeLog().isEmpty());
    EXPECT_EQ(Wbs().Cell(true, "S2", "OrderIndex").toInt(), 2);
}

} // namespace

// The parent a save or a drag may give a row: never the row itself or a row
// below it, never a root or a row of the other account. The save, the drag
// onto a node and the drag in front of a node answer alike, before
// anything is written or announced.
TEST_F(TaskEdit, AParentThatWouldBreakTheTreeIsRefusedByTheSaveAndTheDrags)
{
    // Cloud: A project with child B, B's child C; T a task at the top.
    // Local: LP a project, LT a task; SAME is a key both accounts have.
    Seed(QStringLiteral("A"), {{"GTDType", 2}});
    Seed(QStringLiteral("B"), {{"ParentID", "A"}});
    Seed(QStringLiteral("C"), {{"ParentID", "B"}});
    Seed(QStringLiteral("T"), {{"OrderIndex", 2}});
    Seed(QStringLiteral("SAME"), {{"GTDType", 1}, {"OrderIndex", 3}});
    Seed(QStringLiteral("LP"), {{"GTDType", 2}}, false);
    Seed(QStringLiteral("LT"), {{"ParentID", "LP"}}, false);
    Seed(QStringLiteral("SAME"), {{"GTDType", 1}}, false);
    Reload();

    enum TPath { pSave, pDragOnto, pDragBefore };
    // Cloud is the account of the moved row, and the parent is looked for in that account. An
    // empty ParentID stands for the account's own root and a text beginning with a brace for the
    // local root; the loop below turns both into the real keys.
    struct TCase {
        const char* Name;
        bool Cloud;
        const char* TaskID;
        const char* ParentID;
        bool Refused;
    };
    const TCase cases[] = {
        {"a project below its own child", true, "A", "B", true},
        {"a project below its grandchild", true, "A", "C", true},
        {"a row as its own parent", true, "B", "B", true},
        {"the same key in other letter case", true, "B", "b", true},
        {"a cloud task below a local project", true, "T", "LP", true},
        {"a local task below a cloud project", false, "LT", "A", true},
        {"the other account's root is the top level too (stored as no parent)", true, "C",
         "{00000000-0000-0000-0000-000000000000}", false},
        {"a key both accounts have is this account's", true, "T", "SAME", false},
        {"a sibling's sub-tree is fine", true, "T", "C", false},
        {"the own account's root", true, "C", "", false},
        {"a key no row of either account has", true, "T", "NOWHERE", false},
        {"a local task to its own root", false, "LT", "", false},
    };
    // Each case runs through all three paths, since a rule kept by the save but not by a drag
    // would still let a broken tree into the table.
    for (const TCase& c : cases) {
        for (TPath path : {pSave, pDragOnto, pDragBefore}) {
            const QString pathName = path == pSave ? QStringLiteral("save")
                                     : path == pDragOnto ? QStringLiteral("drag onto")
                                                         : QStringLiteral("drag before");
            QString parent = QLatin1String(c.ParentID);
            if (parent.startsWith(QLatin1Char('{')))
                parent = LocalRootID;
            else if (parent.isEmpty())
                parent = AccountRootID(c.Cloud);
            SCOPED_TRACE(std::string(c.Name) + " (" + pathName.toStdString() + ")");
            // Both accounts are recorded, because a parent of the other account could lead to a
            // write in either database.
            const QString cloudBefore = Snapshot(true);
            const QString localBefore = Snapshot(false);
            TakeLog();
            bool refused = false;
            try {
                if (path == pSave) {
                    TFormMgrTaskEdit edit;
                    ASSERT_TRUE(edit.GetTaskEdit(c.Cloud, QLatin1String(c.TaskID)));
                    edit.EditCache();
                    edit.FParentID->SetAsString(parent);
                    edit.PostCache();
                    edit.SaveTaskEdit(nullptr);
                } else {
                    TDragTaskList list;
                    TDragTask& t = list.Add();
                    t.TaskID = QLatin1String(c.TaskID);
                    t.GTDType = gtdTask;
                    t.CloudAccount = c.Cloud;
                    if (path == pDragOnto) {
                        TTaskDragMoveToAddChild().MoveToAddChild(c.Cloud, parent, list, nullptr);
                    } else {
                        // No row X exists in this test, so the outcome depends on the parent alone
                        // and not on the row in front of which the task is dropped.
                        TTaskDragMoveToInsertBefore().MoveToInsertBefore(c.Cloud, QStringLiteral("X"), parent, 1,
                                                                         list, nullptr);
                    }
                }
            } catch (const std::exception& e) {
                refused = true;
                // The text has to name the moved task and the refused parent, so that the user can
                // tell which pair of rows is meant.
                const QString message = QString::fromUtf8(e.what());
                EXPECT_TRUE(message.contains(QLatin1String(c.TaskID)) && message.contains(parent))
                    << "the error names both keys: " << e.what();
            }
            EXPECT_EQ(refused, c.Refused);
            if (refused) {
                EXPECT_EQ(Snapshot(true), cloudBefore) << "nothing written";
                EXPECT_EQ(Snapshot(false), localBefore) << "nothing written";
                EXPECT_TRUE(TakeLog().isEmpty()) << "nothing announced";
            } else {
                // Back to where it was, for the next path.
                Db(true).SQLExce(QStringLiteral("UPDATE Task SET ParentID = NULL WHERE TaskID IN ('A', 'T', 'SAME')"));
                // Only the parents are put back, with plain SQL that no view hears. Order indexes
                // and flags changed by the move may stay, since the next round takes new snapshots
                // and the check looks at parents alone.
                Db(true).SQLExce(QStringLiteral("UPDATE Task SET ParentID = 'A' WHERE TaskID = 'B'"));
                Db(true).SQLExce(QStringLiteral("UPDATE Task SET ParentID = 'B' WHERE TaskID = 'C'"));
                Db(false).SQLExce(QStringLiteral("UPDATE Task SET ParentID = NULL WHERE TaskID IN ('LP', 'SAME')"));
                Db(false).SQLExce(QStringLiteral("UPDATE Task SET ParentID = 'LP' WHERE TaskID = 'LT'"));
            }
        }
    }
}

// Restoring a row whose parent is gone for good puts it at the top level
// of its account, after the rows there, so that the purge of the removed
// parent never leaves it hanging below nothing.
TEST_F(TaskEdit, ARestoredRowWhoseParentIsGoneForGoodGoesToItsAccountRoot)
{
    struct TCase {
        const char* Name;
        QVariantMap Parent; // the parent row P, or none when empty
        QVariantMap Middle; // a row M between P and the row, or none when empty
        const char* Expected; // the row R's parent after the restore ("<null>": top level)
        const char* MiddleExpected;
    };
    const TCase cases[] = {
        {"parent live", {{"DeleteFlag", 0}}, {}, "P", nullptr},
        {"parent in the recycle bin: restored with it", {{"DeleteFlag", 1}}, {}, "P", nullptr},
        {"parent removed for good", {{"DeleteFlag", 2}}, {}, "<null>", nullptr},
        {"parent purged", {}, {}, "<null>", nullptr},
        {"removed grandparent: the restored middle goes to the top", {{"DeleteFlag", 2}}, {{"DeleteFlag", 1}}, "M",
         "<null>"},
        {"removed middle, live grandparent", {{"DeleteFlag", 0}}, {{"DeleteFlag", 2}}, "<null>", "P"},
    };
    // The chain is P, then M if the case has one, then R, which is always in the bin. With P
    // removed and M in the bin, M is restored to the top level and R stays below it. With M
    // removed and P live, R goes to the top and is not attached to P.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The table is emptied for each case, so that TOP with index 7 is the last row at the top
        // level and the row that moves there must get 7 + 1 = 8.
        Db().SQLExce(QStringLiteral("DELETE FROM Task"));
        Seed(QStringLiteral("TOP"), {{"OrderIndex", 7}});
        // An empty map seeds no row at all, so in the "parent purged" case R names a parent that
        // is not in the table.
        if (!c.Parent.isEmpty())
            Seed(QStringLiteral("P"), c.Parent);
        QString parent = QStringLiteral("P");
        if (!c.Middle.isEmpty()) {
            QVariantMap middle = c.Middle;
            middle.insert(QStringLiteral("ParentID"), QStringLiteral("P"));
            Seed(QStringLiteral("M"), middle);
            parent = QStringLiteral("M");
        }
        Seed(QStringLiteral("R"), {{"ParentID", parent}, {"DeleteFlag", 1}});
        TakeLog();
        TFormMgrTaskEdit::RestoreTaskEdit(true, QStringLiteral("R"));
        EXPECT_EQ(Stored("R", "DeleteFlag"), QStringLiteral("0"));
        EXPECT_EQ(Stored("R", "ParentID"), QLatin1String(c.Expected));
        if (c.MiddleExpected) {
            EXPECT_EQ(Stored("M", "ParentID"), QLatin1String(c.MiddleExpected));
        }
        // Works out which row was moved to the top level: R when its expected parent is NULL, M
        // when that is expected of the middle row, otherwise none, and then the index checks are
        // skipped.
        const QString top = QLatin1String(c.Expected) == QLatin1String("<null>") ? QStringLiteral("R")
                            : c.MiddleExpected && QLatin1String(c.MiddleExpected) == QLatin1String("<null>")
                                ? QStringLiteral("M")
                                : QString();
        if (!top.isEmpty()) {
            EXPECT_EQ(Stored(top, "OrderIndex"), QStringLiteral("8")) << "after the rows at the top";
            // The new parent is a local change like one made by the user, so the moved row carries
            // the flag.
            EXPECT_EQ(Stored(top, "ClientModify"), QStringLiteral("1"));
            // The views hear the row where it now is.
            EXPECT_EQ(Wbs().Cell(true, top, "ParentID").toString(), CloudRootID);
        }
        // Purges the rows removed for good. A restored row still hanging below one of them would
        // lose its parent at this point, which the query below counts.
        TSQLiteTask(&Db()).CleanTask();
        EXPECT_EQ(Stored("R", "DeleteFlag"), QStringLiteral("0")) << "the purge leaves the restored row";
        TSQLiteQuery q;
        // Counts rows whose parent key has no row. NULL and an empty text both mean the top level
        // and are left out. Had R kept P as its parent in the "parent removed for good" case, the
        // count would be 1.
        Db().SQLOpen(q, QStringLiteral("SELECT COUNT(*) FROM Task T WHERE T.ParentID IS NOT NULL AND T.ParentID <> '' "
                                       "AND NOT EXISTS (SELECT 1 FROM Task P WHERE P.TaskID = T.ParentID)"));
        EXPECT_EQ(q.Field(0)->AsInteger(), 0) << "no row below a parent that is gone";
    }
}
