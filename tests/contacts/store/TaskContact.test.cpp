// Task-contact links: the table classes, the task-contact model of the task
// editors and the contact-task model of the contact workspace's task pane.
#include "ContactModelFixture.h"

#include "contacts/store/DataMgr.TaskContact.h"
#include "contacts/store/SQLite.ContactTask.h"
#include "contacts/store/SQLite.TaskContact.h"
#include "tasks/store/FormMgr.TaskEdit.h"

using namespace ContactModelFixture;

namespace {

// A task view that records what it hears; it may release a contact-task
// model while it hears it.
class TRecordingView : public TDataMgrTaskBase {
public:
    // The value is 2047, bits 0 to 10 set, so the set takes in every GTDType up to 10, the highest
    // these tests seed. The log is shared with the pane, which keeps the entries of both in the
    // order they were made.
    explicit TRecordingView(QStringList* log) : FLog(log) { FGTDTypeSet = (1u << 11) - 1; }
    // The cast is unchecked: it relies on the sender passing a TFormMgrTaskEdit, as the task saves
    // in these tests do.
    void SyncUpdateTask(TDataMgrBase* taskEdit) override
    {
        *FLog << QStringLiteral("view ") + static_cast<TFormMgrTaskEdit*>(taskEdit)->FTaskID->AsString();
        // The entry is logged before the release, and the pointer is cleared after it, so a second
        // update cannot release the same model again.
        if (ReleaseOnUpdate) {
            DataMgrCenter()->ReleaseDataMgrContactTask(ReleaseOnUpdate);
            ReleaseOnUpdate = nullptr;
        }
    }
    // The contact-task model to release on the next update, or null for none. It works once; the
    // view does not own the model.
    TDataMgrBase* ReleaseOnUpdate = nullptr;

private:
    // Not owned. It points at the fixture's Log, which has to outlive the view.
    QStringList* FLog;
};

// The pane's model, recording the saved tasks it is told of.
class TRecordingContactTask : public TDataMgrContactTask {
public:
    explicit TRecordingContactTask(QStringList* log) : FLog(log) {}
    // The log entry comes first, then the call goes on to the real model. Without that call the
    // pane would record saves but no longer follow them.
    void SyncUpdateTask(TDataMgrBase* taskEdit) override
    {
        *FLog << QStringLiteral("pane ") + static_cast<TFormMgrTaskEdit*>(taskEdit)->FTaskID->AsString();
        TDataMgrContactTask::SyncUpdateTask(taskEdit);
    }
    // Reads the rows by slot and not through the cursor, so the current row of the pane stays
    // where a test put it. The keys are sorted to compare directly with those of ContactTaskKeys.
    QStringList HeldKeys() const
    {
        QStringList keys;
        std::vector<int> rowSlots;
        MemData()->CollectSlots(rowSlots);
        for (int slot : rowSlots)
            keys << MemData()->SlotValue(slot, FTaskID->Index()).toString();
        keys.sort();
        return keys;
    }

private:
    QStringList* FLog;
};

// The fixture puts the two recording models in place of the real ones and offers the queries and
// the save that the tests share.
class TaskContactLinks : public TContactModelTest {
protected:
    // Both factories hand the same Log to what they build. The casts to TRecordingContactTask in
    // NewPane and to TRecordingView in the tests depend on these two hooks.
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmNextAction] = [this](TDataMgrCenter&) { return std::make_unique<TRecordingView>(&Log); };
        hooks.ContactTaskFactory = [this](TDataMgrCenter&) { return std::make_unique<TRecordingContactTask>(&Log); };
    }
    // One link reads as key, contact, role, delete flag, update time and change mark, such as
    // "L1|A|r1|0|1|0". IFNULL keeps a NULL role distinct from an empty one, which shows as nothing
    // between two bars.
    QString Links(const QString& taskID)
    {
        QStringList lines;
        Db().SQLStream(QStringLiteral("SELECT TaskContactID, ContactID, IFNULL(RoleSubject, '<null>'), DeleteFlag, "
                                      "UpdateDT, ClientModify FROM TaskContact WHERE TaskID = :t ORDER BY 1"),
                       {{QStringLiteral("t"), taskID}}, [&lines](Platform::TSqlStatement& st) {
                           QStringList v;
                           for (int i = 0; i < st.ColumnCount(); ++i)
                               v << st.ColumnText(i);
                           lines << v.join(QLatin1Char('|'));
                       });
        return lines.join(QLatin1Char(' '));
    }
    // The reference answer: the tasks of a contact as a fresh query finds them in the database,
    // with no model involved. Tests compare the pane against it.
    static QStringList ContactTaskKeys(const QString& contactID, TDMSQLite& db)
    {
        TSQLiteContactTask q(&db);
        q.LoadContactTask(contactID);
        QStringList keys;
        for (q.Query().First(); !q.Query().Eof(); q.Query().Next())
            keys << q.FTaskID->AsString();
        keys.sort();
        return keys;
    }
    // Each call asks the center for a pane. The reference becomes invalid once the pane is
    // released through the center.
    TRecordingContactTask& NewPane()
    {
        return *static_cast<TRecordingContactTask*>(Center->GetDataMgrContactTask());
    }
    // Saves a new task of the cloud account linked to contacts, as a task
    // editor does: the task, then its links.
    QString SaveNewTask(const QStringList& contacts, TGTDType kind = gtdTask, const QString& connectContactID = {})
    {
        // A contact record names its contact in the task itself, through connectContactID. Other
        // kinds are tied to contacts only by the links saved below.
        TFormMgrTaskEdit edit;
        if (kind == gtdConnectList)
            edit.NewConnectListEdit(true, QString(), 1, connectContactID);
        else
            edit.NewTaskEdit(true, kind, pjtParallel, QString(), 1);
        edit.SaveTaskEdit(static_cast<const TDataMgrBase*>(nullptr));
        const QString key = edit.FTaskID->AsString();
        TDataMgrTaskContact links;
        // The first load opens the new task, which has no links yet, and the second adds the
        // contacts. It gets a copy because the call takes keys out of the list it is given.
        links.LoadTaskContact(true, key);
        QStringList ids = contacts;
        links.LoadTaskContact(true, key, ids);
        links.SaveTaskContact(true, key);
        return key;
    }
};

// ---------------------------------------------------------------- table classes

TEST_F(TaskContactLinks, SavingLinksFollowsTheArray)
{
    // The cases run in order on the same rows, each starting from what the one before it left, so
    // they cannot be reordered or run alone.
    for (const char* c : {"A", "B", "C"})
        SeedContact(QLatin1String(c));
    SeedTask(QStringLiteral("T"));
    TSQLiteTaskContact table(&Db());
    // Read once and used for all cases, so the expected times hold only while the test clock
    // stands still.
    const QString now = QString::number(NowSeconds());
    // Rows written show N|1 (now, a local change), rows left alone O|0.
    struct TCase {
        const char* Name;
        const char* Seed;
        // Each entry is a link key, a contact key and a role.
        TDynTaskContact Links;
        const char* Expected;
    };
    // A link left out of the array is flagged 1 but keeps its row and role, as L3 does with
    // "other". Listing it again clears the flag on the same row. Only rows that differ are
    // written: with L3 left out, L1 and L2 keep their old stamp. In the last case L1 comes back,
    // L3 is already removed and stays untouched, and L2 with flag 2 is not written at all.
    const TCase cases[] = {
        {"three new links", "", {{"L1", "A", "r1"}, {"L2", "B", "r2"}, {"L3", "C", ""}},
         "L1|A|r1|0|N|1 L2|B|r2|0|N|1 L3|C||0|N|1"},
        {"one of three left out", "", {{"L1", "A", "r1"}, {"L2", "B", "r2"}},
         "L1|A|r1|0|O|0 L2|B|r2|0|O|0 L3|C||1|N|1"},
        {"revived with a new role", "", {{"L1", "A", "r1"}, {"L2", "B", "r2"}, {"L3", "C", "back"}},
         "L1|A|r1|0|O|0 L2|B|r2|0|O|0 L3|C|back|0|N|1"},
        {"the same list again", "", {{"L1", "A", "r1"}, {"L2", "B", "r2"}, {"L3", "C", "back"}},
         "L1|A|r1|0|O|0 L2|B|r2|0|O|0 L3|C|back|0|O|0"},
        {"a role changed", "", {{"L1", "A", "r1"}, {"L2", "B", "r2"}, {"L3", "C", "other"}},
         "L1|A|r1|0|O|0 L2|B|r2|0|O|0 L3|C|other|0|N|1"},
        {"none", "", {}, "L1|A|r1|1|N|1 L2|B|r2|1|N|1 L3|C|other|1|N|1"},
        {"none again", "", {}, "L1|A|r1|1|O|0 L2|B|r2|1|O|0 L3|C|other|1|O|0"},
        {"a link removed for good stays so", "UPDATE TaskContact SET DeleteFlag = 2 WHERE TaskContactID = 'L2'",
         {{"L1", "A", "r1"}}, "L1|A|r1|0|N|1 L2|B|r2|2|O|0 L3|C|other|1|O|0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (*c.Seed)
            Db().SQLExce(QString::fromLatin1(c.Seed));
        // Gives each row a known old stamp and no change mark, so that afterwards the rows the
        // save wrote can be told from the rest. It has to come after the seed and before the save.
        Db().SQLExce(QStringLiteral("UPDATE TaskContact SET UpdateDT = 1, ClientModify = 0"));
        // Lowered before each save, so that a raised flag can only come from that save.
        Center->SetClientDataChange(false);
        table.SaveTaskContact(QStringLiteral("T"), c.Links);
        // The letters become real values: "L1|A|r1|0|O|0" turns into "L1|A|r1|0|1|0", and N turns
        // into the current time.
        const QString expected = QString::fromLatin1(c.Expected)
                                     .replace(QStringLiteral("|N|"), QLatin1Char('|') + now + QLatin1Char('|'))
                                     .replace(QStringLiteral("|O|"), QStringLiteral("|1|"));
        EXPECT_EQ(Links(QStringLiteral("T")), expected);
        // The center must report a change exactly when a row was written, so saving an unchanged
        // list must leave the flag down.
        EXPECT_EQ(Center->ClientDataChange(), QString::fromLatin1(c.Expected).contains(QStringLiteral("|N|")));
    }
    // A failing save leaves every link as it was.
    const QString before = Links(QStringLiteral("T"));
    // From here writes to the table fail. A save that went through would give L1 the role "x", so
    // equal text before and after shows that nothing was kept.
    FailWritesOf(QStringLiteral("TaskContact"));
    EXPECT_ANY_THROW(table.SaveTaskContact(QStringLiteral("T"), {{"L1", "A", "x"}}));
    EXPECT_EQ(Links(QStringLiteral("T")), before);
}

TEST_F(TaskContactLinks, TheSynchronisationCopyAndClear)
{
    SeedTask(QStringLiteral("T"));
    SeedLink(QStringLiteral("L1"), QStringLiteral("T"), QStringLiteral("A"), 0, QStringLiteral("role"));
    // LoadSyncTaskContact takes the rows marked as changed here, so the seeded link needs the mark
    // to be found.
    Db().SQLExce(QStringLiteral("UPDATE TaskContact SET ClientModify = 1"));
    TSQLiteTaskContact cloud(&Db(true));
    cloud.LoadSyncTaskContact();
    ASSERT_EQ(cloud.Query().RecordCount(), 1);
    TSQLiteTaskContact local(&Db(false));
    Center->SetClientDataChange(false);
    // The second round copies the same link with another role, so it must overwrite the row that
    // the first round left in the local database.
    for (const char* role : {"role", "changed"}) {
        SCOPED_TRACE(role);
        Db().SQLExce(QStringLiteral("UPDATE TaskContact SET RoleSubject = :r"), {{QStringLiteral("r"), QLatin1String(role)}});
        cloud.LoadTaskContact(QStringList{QStringLiteral("L1")});
        local.AssignedValue(cloud);
        // The copy keeps the creation time of the source but gets the current time as its update
        // time, and its change mark is 0. The text reads T, the role, the old stamp, a slash, the
        // current time and a 0.
        EXPECT_EQ(Stored(QStringLiteral("SELECT TaskID || RoleSubject || CreateDT || '/' || UpdateDT || ClientModify FROM "
                                        "TaskContact"),
                         {}, false),
                  QStringLiteral("T") + QLatin1String(role) + QString::number(OldStamp) + QLatin1Char('/') +
                      QString::number(NowSeconds()) + QStringLiteral("0"));
    }
    // Copying between the databases does not count as a change by the user.
    EXPECT_FALSE(Center->ClientDataChange());
    // Returns the number of marks cleared, here the one link. The next load for synchronisation
    // therefore finds nothing.
    EXPECT_EQ(cloud.UpdateClientModifyFalse(), 1);
    cloud.LoadSyncTaskContact();
    EXPECT_EQ(cloud.Query().RecordCount(), 0);
    // No rows come back although the table has one, as the load of all links below shows.
    cloud.LoadEmptyTaskContact();
    EXPECT_EQ(cloud.Query().RecordCount(), 0);
    cloud.LoadAllTaskContact();
    EXPECT_EQ(cloud.Query().RecordCount(), 1);
}

TEST_F(TaskContactLinks, TheJoinedLinksAndAContactsTasks)
{
    SeedContact(QStringLiteral("A"), {{"MobilePhone", "1"}, {"MK1", "x"}});
    SeedContact(QStringLiteral("BIN"), {{"DeleteFlag", 1}});
    SeedTask(QStringLiteral("T"));
    SeedLink(QStringLiteral("L1"), QStringLiteral("T"), QStringLiteral("A"), 0, QStringLiteral("boss"));
    SeedLink(QStringLiteral("L2"), QStringLiteral("T"), QStringLiteral("BIN"));
    TSQLiteTaskContactLink link(&Db());
    link.LoadTaskContact(QStringLiteral("T"));
    // Only A's link is returned: the contact BIN is in the recycle bin, and its link is left out
    // although the link itself is not deleted.
    ASSERT_EQ(link.Query().RecordCount(), 1);
    EXPECT_EQ(link.Field(QStringLiteral("RoleSubject"))->AsString(), QStringLiteral("boss"));
    EXPECT_EQ(link.Field(QStringLiteral("MobilePhone"))->AsString(), QStringLiteral("1"));
    // Pins the width of the joined result, so a column added to or dropped from the query has to
    // be matched here.
    EXPECT_EQ(link.Query().FieldCount(), 87);
    // Restoring the contact alone brings its link back into the result; the link row is not
    // touched.
    TFormMgrContactEdit().RestoreContactEdit(true, QStringLiteral("BIN"));
    link.LoadTaskContact(QStringLiteral("T"));
    EXPECT_EQ(link.Query().RecordCount(), 2);

    // A contact's tasks.
    SeedTask(QStringLiteral("RECORD"), {{"GTDType", 10}, {"ConnectContactID", "A"}});
    // Tied to A twice, by ConnectContactID and by a link, yet it must be listed once. RECORD above
    // has no link and is found by ConnectContactID alone.
    SeedTask(QStringLiteral("BOTH"), {{"GTDType", 10}, {"ConnectContactID", "A"}});
    SeedLink(QStringLiteral("L3"), QStringLiteral("BOTH"), QStringLiteral("A"));
    SeedTask(QStringLiteral("RECYCLED"), {{"DeleteFlag", 1}});
    SeedLink(QStringLiteral("L4"), QStringLiteral("RECYCLED"), QStringLiteral("A"));
    SeedTask(QStringLiteral("UNLINKED"));
    // The 1 is the link's delete flag: the task is live, but its link has been removed.
    SeedLink(QStringLiteral("L5"), QStringLiteral("UNLINKED"), QStringLiteral("A"), 1);
    SeedTask(QStringLiteral("INBOX"), {{"GTDType", 4}});
    SeedLink(QStringLiteral("L6"), QStringLiteral("INBOX"), QStringLiteral("A"));
    // Left out are RECYCLED, whose task is deleted, and UNLINKED, whose link is. T is there
    // through the link L1 from the first half of the test.
    EXPECT_EQ(ContactTaskKeys(QStringLiteral("A"), Db()),
              (QStringList{QStringLiteral("BOTH"), QStringLiteral("INBOX"), QStringLiteral("RECORD"), QStringLiteral("T")}));
}

// ---------------------------------------------------------------- task-contact model

TEST_F(TaskContactLinks, TheTaskContactModel)
{
    // MK2 is seeded to check further down that an edit through the model leaves it as it was.
    for (const char* c : {"A", "B", "C"})
        SeedContact(QLatin1String(c), {{"MK2", "answer"}});
    SeedContact(QStringLiteral("BIN"), {{"DeleteFlag", 1}});
    SeedTask(QStringLiteral("T"));
    SeedLink(QStringLiteral("L1"), QStringLiteral("T"), QStringLiteral("A"), 0, QStringLiteral("lead"));
    SeedLink(QStringLiteral("LB"), QStringLiteral("T"), QStringLiteral("BIN"));
    TDataMgrTaskContact model;
    model.LoadTaskContact(true, QStringLiteral("T"));
    EXPECT_EQ(model.MemData()->RecordCount(), 1); // the recycled contact is not loaded
    // The model has no MK1 field.
    EXPECT_EQ(model.MemData()->FindField(QStringLiteral("MK1")), nullptr);

    // Adding a contact held already changes nothing and drops its key.
    QStringList picked{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("NOPE")};
    // A is held already, so its key leaves the list. B is added. NOPE matches no contact: its key
    // stays in the list but adds no row, so the count goes from 1 to 2.
    model.LoadTaskContact(true, QStringLiteral("T"), picked);
    EXPECT_EQ(picked, (QStringList{QStringLiteral("B"), QStringLiteral("NOPE")}));
    EXPECT_EQ(model.MemData()->RecordCount(), 2);
    // Moves the cursor to B; the field members read from the current row.
    ASSERT_TRUE(model.LocateContact(true, QStringLiteral("B")));
    EXPECT_EQ(model.FRoleSubject->AsString(), QString());
    const QString firstKey = model.FTaskContactID->AsString();
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(firstKey.size(), 36);
    // A contact deselected in the picker stays.
    QStringList none;
    // A load with a list only adds, so an empty list removes nothing. Taking a contact off is the
    // task of DeleteTaskContact.
    model.LoadTaskContact(true, QStringLiteral("T"), none);
    EXPECT_EQ(model.MemData()->RecordCount(), 2);
    // Removed and added again: a new link key and an empty role.
    model.DeleteTaskContact(true, {QStringLiteral("B")});
    QStringList again{QStringLiteral("B")};
    model.LoadTaskContact(true, QStringLiteral("T"), again);
    ASSERT_TRUE(model.LocateContact(true, QStringLiteral("B")));
    EXPECT_NE(model.FTaskContactID->AsString(), firstKey);
    // B goes again so that A is the only contact left, which the callback below expects.
    model.DeleteTaskContact(true, {QStringLiteral("B")});
    EXPECT_FALSE(model.ExistsContact(true, QStringLiteral("B")));

    // An in-place edit saves the contact, announces it and raises OnChange.
    int changes = 0;
    model.OnChange = [&changes, &model](TMemData&) {
        ++changes;
        QStringList ids; // the model can be read from the callback
        model.GetContactIDs(ids);
        EXPECT_EQ(ids, QStringList{QStringLiteral("A")});
    };
    // The shared model has to be loaded to show the update later. TakeLog then drops earlier
    // entries, so the log checked below covers this edit alone.
    Shared().LoadContact(true);
    TakeLog();
    // Moves the clock on by 30 seconds, so the UpdateDT checked below can only come from this
    // save.
    Clock.Set(Now.addSecs(30));
    ASSERT_TRUE(model.LocateContact(true, QStringLiteral("A")));
    // The save happens at Post and not at each assignment: two fields are set, yet OnChange runs
    // once and the contact is announced once.
    model.MemData()->Edit();
    model.Field(cfCompany)->SetAsString(QStringLiteral("ACME"));
    model.FRoleSubject->SetAsString(QString(300, QLatin1Char('r')));
    model.MemData()->Post();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("UpdateDT")), QString::number(NowSeconds() + 30));
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("MK2")), QStringLiteral("answer"));
    EXPECT_EQ(TakeLog(), QStringList{QStringLiteral("update A")});
    // The shared model finds the row by a combined key, "1-" and the contact key, and must show
    // the new company without being loaded again.
    EXPECT_EQ(Shared().MemData()->SlotValue(Shared().MemData()->SlotOfKey(QStringLiteral("1-A")),
                                            Shared().Field(cfCompany)->Index()),
              QVariant(QStringLiteral("ACME")));

    // The save writes the links; the 300-character role survives; the
    // recycled contact's link stays removed.
    model.SaveTaskContact(true, QStringLiteral("T"));
    // The query joins the length and the delete flag: 300 followed by 0 reads "3000".
    EXPECT_EQ(Stored(QStringLiteral("SELECT length(RoleSubject) || DeleteFlag FROM TaskContact WHERE TaskContactID = 'L1'")),
              QStringLiteral("3000"));
    // LB was seeded as a live link, but the model never held it because its contact is recycled.
    // The save therefore treats it as left out and flags it.
    EXPECT_EQ(Stored(QStringLiteral("SELECT DeleteFlag FROM TaskContact WHERE TaskContactID = 'LB'")), QStringLiteral("1"));
    TDataMgrTaskContact fresh;
    fresh.LoadTaskContact(true, QStringLiteral("T"));
    // A fresh load gives the same rows as the edited model, so everything the model shows has
    // reached the database.
    EXPECT_EQ(DataRows(*fresh.MemData()), DataRows(*model.MemData()));

    // An empty model removes every link.
    TDataMgrTaskContact empty;
    // Starts with an entry so that the check can tell clearing the array from merely adding
    // nothing to it.
    TDynTaskContact links{{"x", "y", "z"}};
    empty.GetTaskContact(links);
    EXPECT_TRUE(links.empty());
    // This model was never loaded, so it has no links to offer, and the save removes those of the
    // task.
    empty.SaveTaskContact(true, QStringLiteral("T"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM TaskContact WHERE TaskID = 'T' AND DeleteFlag = 0")),
              QStringLiteral("0"));
}

// ---------------------------------------------------------------- a contact's tasks

TEST_F(TaskContactLinks, AContactsTasksFollowEveryChange)
{
    SeedContact(QStringLiteral("A"));
    SeedContact(QStringLiteral("B"));
    SeedTask(QStringLiteral("OLD"));
    SeedLink(QStringLiteral("LO"), QStringLiteral("OLD"), QStringLiteral("A"));
    SeedTask(QStringLiteral("INBOX"), {{"GTDType", 4}});
    SeedLink(QStringLiteral("LI"), QStringLiteral("INBOX"), QStringLiteral("A"));
    SeedTask(QStringLiteral("DONE"));
    SeedLink(QStringLiteral("LD"), QStringLiteral("DONE"), QStringLiteral("A"));
    TRecordingContactTask& pane = NewPane();
    // The pane starts with OLD, INBOX and DONE. It is loaded once, and the cases below do not load
    // it again, so later differences must come from what it is told.
    pane.LoadContactTask(true, QStringLiteral("A"));
    // Fetched before the cases so that another view is there to be told; what it hears is read
    // from Log.
    TRecordingView& view = *Center->DataMgr<TRecordingView>(dmNextAction);
    // These keys are filled by the operations and read by later steps. The recycle bin case
    // deletes the task that the first case created, so the order of the cases matters.
    QString linkedToA;
    QString linkedToB;
    QString record;
    struct TCase {
        const char* Name;
        std::function<void()> Operation;
        std::function<void()> Check;
    };
    const std::vector<TCase> cases = {
        {"a new task linked to A", [&] { linkedToA = SaveNewTask({QStringLiteral("A")}); },
         [&] { EXPECT_TRUE(pane.HoldsTask(true, linkedToA)); }},
        {"a new task linked to B", [&] { linkedToB = SaveNewTask({QStringLiteral("B")}); },
         [&] { EXPECT_FALSE(pane.HoldsTask(true, linkedToB)); }},
        {"a new contact record of A",
         [&] { record = SaveNewTask({}, gtdConnectList, QStringLiteral("A")); },
         [&] { EXPECT_TRUE(pane.HoldsTask(true, record)); }},
        {"A taken off a task's links",
         [&] {
             // The link is removed through a separate model, as a task editor would do it. The
             // pane can learn of it only through the save.
             TDataMgrTaskContact links;
             links.LoadTaskContact(true, QStringLiteral("OLD"));
             links.DeleteTaskContact(true, {QStringLiteral("A")});
             links.SaveTaskContact(true, QStringLiteral("OLD"));
         },
         [&] { EXPECT_FALSE(pane.HoldsTask(true, QStringLiteral("OLD"))); }},
        {"a task of A sent to the recycle bin elsewhere",
         [&] {
             QStringList deleted;
             TFormMgrTaskEdit::DeleteTaskEdit(true, linkedToA, deleted, nullptr);
         },
         [&] { EXPECT_FALSE(pane.HoldsTask(true, linkedToA)); }},
        {"an inbox item linked to A edited",
         [&] {
             TFormMgrTaskEdit edit;
             // A failed ASSERT leaves only this lambda; the check of the case still runs.
             ASSERT_TRUE(edit.GetTaskEdit(true, QStringLiteral("INBOX")));
             edit.EditCache();
             edit.FSubject->SetAsString(QStringLiteral("renamed"));
             edit.PostCache();
             edit.SaveTaskEdit(static_cast<const TDataMgrBase*>(nullptr));
         },
         [&] {
             ASSERT_TRUE(pane.LocateTask(true, QStringLiteral("INBOX")));
             EXPECT_EQ(pane.FSubject->AsString(), QStringLiteral("renamed"));
         }},
        {"a completion ticked in the pane",
         [&] {
             ASSERT_TRUE(pane.LocateTask(true, QStringLiteral("DONE")));
             // Cleared just before the tick, so an entry "pane DONE" would show that the pane had
             // been told of its own change.
             Log.clear();
             pane.MemData()->Edit();
             pane.FCompleted->SetAsBoolean(true);
             pane.MemData()->Post();
         },
         [&] {
             // Ticking the box in the pane writes to the task itself: Status becomes 5 and
             // CompletedPercent 100, which the query joins as "5/100".
             EXPECT_EQ(Stored(QStringLiteral("SELECT Status || '/' || CompletedPercent FROM Task WHERE TaskID = 'DONE'")),
                       QStringLiteral("5/100"));
             EXPECT_EQ(Log, QStringList{QStringLiteral("view DONE")}); // other views told, the pane not
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Operation();
        c.Check();
        // Beyond the one task a case is about, the whole set must match a fresh query. After the
        // recycle bin case, for example, both sides hold DONE, INBOX and the new contact record:
        // OLD lost its link, and the task linked to A was deleted.
        EXPECT_EQ(pane.HeldKeys(), ContactTaskKeys(QStringLiteral("A"), Db()));
    }
    (void)view;
}

TEST_F(TaskContactLinks, AModelReleasedDuringAFanOutHearsNothingMore)
{
    SeedContact(QStringLiteral("A"));
    SeedTask(QStringLiteral("T"));
    SeedLink(QStringLiteral("L"), QStringLiteral("T"), QStringLiteral("A"));
    TRecordingContactTask& pane = NewPane();
    pane.LoadContactTask(true, QStringLiteral("A"));
    // The view releases the pane while the center is still telling the models about the save. The
    // reference pane must not be used after that save.
    Center->DataMgr<TRecordingView>(dmNextAction)->ReleaseOnUpdate = &pane;
    TFormMgrTaskEdit edit;
    ASSERT_TRUE(edit.GetTaskEdit(true, QStringLiteral("T")));
    edit.EditCache();
    edit.FSubject->SetAsString(QStringLiteral("renamed"));
    edit.PostCache();
    edit.SaveTaskEdit(static_cast<const TDataMgrBase*>(nullptr));
    // There is no "pane T" entry: the view was told first, and the released pane was then passed
    // over.
    EXPECT_EQ(Log, QStringList{QStringLiteral("view T")});
    EXPECT_TRUE(Center->ContactTaskList().empty());
    // A link save after the release reaches no model.
    TDataMgrTaskContact links;
    // Nothing is compared after this save; the test only needs it to complete with no pane left to
    // tell.
    links.LoadTaskContact(true, QStringLiteral("T"));
    links.DeleteTaskContact(true, {QStringLiteral("A")});
    links.SaveTaskContact(true, QStringLiteral("T"));
}

} // namespace
