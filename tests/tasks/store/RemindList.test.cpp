// The reminder edit buffer and the reminder list over a connected data
// centre: defaults, loading, saving with its announcement, the recycle bin,
// the list's rows and rule texts, and the write-through of grid edits.
#include "RemindFixture.h"

using namespace RemindFixture;

namespace {

// Adds a view of the list's table in memory to the base's reading of storage. ListValue tells what
// the list shows and RemindValue what is stored, and a difference between the two is what some
// tests look for.
class RemindList : public TRemindCentre {
protected:
    // Keys of the list's rows in order.
    QStringList ListKeys()
    {
        QStringList keys;
        const TMemData* data = List().MemData();
        const int column = data->FieldByName(QStringLiteral("RemindID"))->Index();
        for (int row = 0; row < data->RecordCount(); ++row)
            keys << data->ValueAt(row, column).toString();
        return keys;
    }
    // LocateRemind makes the found row current and the field is then read from it, so a call moves
    // the list's cursor.
    QString ListValue(bool cloudAccount, const QString& key, const QString& field)
    {
        if (!List().LocateRemind(cloudAccount, key))
            return QStringLiteral("<none>");
        return List().MemData()->FieldByName(field)->AsString();
    }
};

TEST_F(RemindList, ANewReminderHasTheDefaultsAndIsSavedAndAnnounced)
{
    Clock.Set(At(2025, 3, 10, 14, 35, 20));
    // Both managers have to be running before the save: a list that was not loaded takes no notice
    // of changes.
    List().LoadRemind(true);
    Engine().ExecuteRemind();
    TFormMgrRemindEdit edit;
    EXPECT_TRUE(edit.MemData()->ControlsDisabled());
    edit.NewRemindEdit(true, rdtWeek);
    EXPECT_EQ(edit.EditFormState(), efsNew);
    EXPECT_EQ(edit.RemindID().size(), 36);
    const TMemData& row = *edit.MemData();
    const struct {
        const char* Field;
        QVariant Value;
    } defaults[] = {
        {"Subject", ""},          {"RemindType", 3},        {"RemindWithStart", true}, {"RemindHour", 14},
        {"RemindMinute", 35},     {"RemindCount", 1},       {"RemindInterval", 0},     {"IsForm", true},
        {"IsMusic", false},       {"Time_RemindDT", {}},    {"Day_DayInterval", 1},    {"Week_WeekInterval", 1},
        {"Week_Sunday", false},   {"Month_MonthInterval", 1}, {"Month_Day", 1},       {"Year_Month", 1},
        {"Year_Day", 1},          {"Year_WeekDay", 0},      {"RemindEndDate", {}},     {"DeleteFlag", 0},
        {"ClientModify", true},   {"ForeignID", ""},        {"ForeignType", 0},        {"CloudAccount", true},
        {"RemindStartDate", At(2025, 3, 10, 14, 35, 20)},   {"CreateDT", At(2025, 3, 10, 14, 35, 20)},
    };
    for (const auto& d : defaults) {
        const TMemField* field = row.FieldByName(QLatin1String(d.Field));
        // Convert brings the expected value into the field's own type first; a plain int or an
        // empty QVariant would otherwise be compared with a value of another type.
        EXPECT_EQ(field->Value(), field->Convert(d.Value)) << d.Field;
    }

    edit.EditCache();
    edit.Field(rcSubject)->SetAsString(QStringLiteral("water the plants"));
    edit.Field(rcWeek_Monday)->SetAsBoolean(true);
    edit.PostCache();
    // The argument names a manager that made the change itself and is not told of it. Null leaves
    // nobody out, so list and engine both take up the new row.
    edit.SaveRemindEdit(nullptr);
    EXPECT_TRUE(Center->ClientDataChange());
    EXPECT_EQ(edit.EditFormState(), efsNew) << "saving keeps the state";
    EXPECT_EQ(RemindValue(true, edit.RemindID(), QStringLiteral("Subject")), QStringLiteral("water the plants"));
    EXPECT_EQ(RemindValue(true, edit.RemindID(), QStringLiteral("ClientModify")), QStringLiteral("1"));
    EXPECT_EQ(RemindValue(true, edit.RemindID(), QStringLiteral("Week_Monday")), QStringLiteral("1"));
    EXPECT_EQ(RemindValue(false, edit.RemindID(), QStringLiteral("Subject")), QStringLiteral("<none>"));
    // Both the list and the engine heard of it.
    EXPECT_EQ(ListValue(true, edit.RemindID(), QStringLiteral("Description")),
              QStringLiteral("每周提醒 星期一 打开软件提醒"));
    EXPECT_TRUE(Engine().LocateRemind(true, edit.RemindID()));
}

TEST_F(RemindList, LoadingABufferReadsEveryColumn)
{
    TSeedRemind r;
    r.RemindID = QStringLiteral("R1");
    r.RemindType = rdtMonth;
    r.RemindStartDate = Seconds(At(1969, 12, 31)); // not above 0: no date
    r.RemindEndDate = 0;                            // likewise
    r.Time_RemindDT = Seconds(At(2025, 3, 10, 9, 15));
    r.ForeignType = QVariant();                      // older than the column: stand-alone
    SeedRemind(Db(false), r);
    // Written by SQL because the int in TSeedRemind cannot hold the first number and SeedRemind
    // fixes IsMusic at 0. Without a WHERE it changes the one row of this database.
    Db(false).SQLExce(QStringLiteral("UPDATE Remind SET RemindCount = 99999999999, IsMusic = 5"));
    TFormMgrRemindEdit edit;
    EXPECT_FALSE(edit.LoadRemindEdit(true, QStringLiteral("R1"))) << "the other account has no such row";
    EXPECT_EQ(edit.MemData()->RecordCount(), 0) << "buffer untouched";
    ASSERT_TRUE(edit.LoadRemindEdit(false, QStringLiteral("R1")));
    EXPECT_EQ(edit.EditFormState(), efsEdit);
    EXPECT_FALSE(edit.CloudAccount());
    EXPECT_EQ(edit.Field(rcRemindType)->AsInteger(), rdtMonth);
    // The value is clamped and not cut to its low 32 bits, which would give 1215752191 for
    // 99999999999.
    EXPECT_EQ(edit.Field(rcRemindCount)->AsLargeInt(), std::numeric_limits<qint32>::max()) << "held at 32 bits";
    EXPECT_TRUE(edit.Field(rcIsMusic)->AsBoolean());
    EXPECT_TRUE(edit.Field(rcRemindStartDate)->IsNull());
    EXPECT_TRUE(edit.Field(rcRemindEndDate)->IsNull());
    EXPECT_EQ(edit.Field(rcTime_RemindDT)->AsDateTime(), At(2025, 3, 10, 9, 15));
    EXPECT_EQ(edit.Field(rcForeignType)->AsInteger(), 0);
    EXPECT_EQ(edit.Field(rcForeignID)->AsString(), QString());
}

// The seeds differ from one another in a point or two. S, T, P and O are listed in the order of
// insertion; BIN stays out for its DeleteFlag of 1 and C because it lies in the cloud account's
// database.
TEST_F(RemindList, TheListHoldsTheLiveRemindersOfOneAccountWithTheirTexts)
{
    SeedTask(Db(false), Task(QStringLiteral("T1"), QStringLiteral("call the bank")));
    TSeedRemind standAlone;
    standAlone.RemindID = QStringLiteral("S");
    standAlone.RemindHour = 9;
    standAlone.RemindMinute = 30;
    SeedRemind(Db(false), standAlone);
    // The row keeps its own stored text "subject", so the task's text in the list can only have
    // come from the Task row.
    TSeedRemind ofTask = standAlone;
    ofTask.RemindID = QStringLiteral("T");
    ofTask.ForeignID = QStringLiteral("T1");
    ofTask.ForeignType = 1;
    SeedRemind(Db(false), ofTask);
    TSeedRemind purged = ofTask;
    purged.RemindID = QStringLiteral("P");
    purged.Subject = QStringLiteral("own subject");
    // No Task row has this key, so the lookup of texts finds nothing and the list falls back on
    // the reminder's own.
    purged.ForeignID = QStringLiteral("GONE");
    SeedRemind(Db(false), purged);
    TSeedRemind older = standAlone;
    older.RemindID = QStringLiteral("O");
    older.ForeignType = 2;
    // Points at the same existing task as T, which leaves ForeignType as the reason why the texts
    // are not taken over.
    older.ForeignID = QStringLiteral("T1");
    older.Subject = QStringLiteral("older");
    SeedRemind(Db(false), older);
    TSeedRemind binned = standAlone;
    binned.RemindID = QStringLiteral("BIN");
    binned.DeleteFlag = 1;
    SeedRemind(Db(false), binned);
    TSeedRemind cloud = standAlone;
    cloud.RemindID = QStringLiteral("C");
    SeedRemind(Db(true), cloud);

    EXPECT_FALSE(List().Opened());
    List().LoadRemind(false);
    EXPECT_EQ(ListKeys(), (QStringList{"S", "T", "P", "O"}));
    EXPECT_EQ(ListValue(false, "T", "Subject"), QStringLiteral("call the bank"));
    EXPECT_EQ(ListValue(false, "T", "Remark"), QStringLiteral("task remark"));
    EXPECT_EQ(ListValue(false, "P", "Subject"), QStringLiteral("own subject")) << "a purged task's reminder";
    EXPECT_EQ(ListValue(false, "O", "Subject"), QStringLiteral("older")) << "kind 2 keeps its own texts";
    EXPECT_EQ(ListValue(false, "S", "Description"), QStringLiteral("每天提醒 9:30"));
    EXPECT_FALSE(List().MemData()->FieldByName(QStringLiteral("CloudAccount"))->AsBoolean());
    EXPECT_EQ(ListValue(false, "S", "NextRemindDT"), QString());
    EXPECT_FALSE(List().LocateRemind(true, QStringLiteral("S"))) << "the look-up knows the account";

    std::unique_ptr<TFormMgrRemindEdit> edit;
    EXPECT_FALSE(List().GetRemindEdit(false, QStringLiteral("BIN"), edit));
    EXPECT_EQ(edit, nullptr);
    ASSERT_TRUE(List().GetRemindEdit(false, QStringLiteral("T"), edit));
    EXPECT_EQ(edit->EditFormState(), efsEdit);
    // The buffer carries the text the list shows, while storage still holds "subject".
    EXPECT_EQ(edit->Field(rcSubject)->AsString(), QStringLiteral("call the bank"));
    EXPECT_EQ(edit->Field(rcForeignID)->AsString(), QStringLiteral("T1"));
    EXPECT_FALSE(edit->CloudAccount());
    // Saving it stores the task's texts the row shows.
    edit->SaveRemindEdit(nullptr);
    EXPECT_EQ(RemindValue(false, "T", "Subject"), QStringLiteral("call the bank"));

    // Loading the other account replaces the rows; the table object stays.
    const TMemData* table = List().MemData();
    List().LoadRemind(true);
    EXPECT_EQ(List().MemData(), table);
    EXPECT_EQ(ListKeys(), QStringList{"C"});
}

TEST_F(RemindList, TheListFollowsEveryAnnouncedChange)
{
    TSeedRemind r;
    r.RemindID = QStringLiteral("A");
    SeedRemind(Db(false), r);
    SeedTask(Db(false), Task(QStringLiteral("T1"), QStringLiteral("task subject")));
    TFormMgrRemindEdit edit;
    // Closed: nothing happens.
    ASSERT_TRUE(edit.LoadRemindEdit(false, QStringLiteral("A")));
    edit.SaveRemindEdit(nullptr);
    EXPECT_FALSE(List().Opened());
    EXPECT_EQ(List().MemData()->RecordCount(), 0);

    List().LoadRemind(false);
    // The steps run in order on the one buffer edit, and the expectations build on what earlier
    // steps stored. A step cannot be moved or taken out without working out the later subjects
    // again.
    const struct {
        const char* Name;
        std::function<void()> Change;
        QStringList Keys;
        QString Subject; // of A
    } steps[] = {
        {"edited", [&] {
             edit.EditCache();
             edit.Field(rcSubject)->SetAsString(QStringLiteral("edited"));
             edit.SaveRemindEdit(nullptr);
         }, {"A"}, "edited"},
        {"made a task's reminder", [&] {
             edit.EditCache();
             edit.Field(rcForeignType)->SetAsInteger(1);
             edit.Field(rcForeignID)->SetAsString(QStringLiteral("T1"));
             edit.SaveRemindEdit(nullptr);
         }, {"A"}, "task subject"},
        {"saved by the list itself: not told again", [&] {
             edit.EditCache();
             edit.Field(rcForeignType)->SetAsInteger(0);
             // With the list named as sender, its row stays as it was: storage now has ForeignType
             // 0 and the subject "edited", the row still says "task subject". The restore step
             // brings the row back from storage, and that is why it expects "edited".
             edit.SaveRemindEdit(&List());
         }, {"A"}, "task subject"},
        {"deleted", [&] { edit.DeleteRemindEdit(nullptr); }, {}, "<none>"},
        {"restored: back at once", [&] { edit.RestoreRemindEdit(false, QStringLiteral("A")); }, {"A"}, "edited"},
        // A task editor deletes its reminder by saving it with DeleteFlag 1.
        {"saved into the recycle bin", [&] {
             edit.EditCache();
             edit.Field(rcDeleteFlag)->SetAsInteger(1);
             edit.SaveRemindEdit(nullptr);
         }, {}, "<none>"},
        {"removed for good", [&] { edit.PhysicsDeleteRemindEdit(false, QStringLiteral("A")); }, {}, "<none>"},
        {"a new one of the other account stays out", [&] {
             TFormMgrRemindEdit other;
             other.NewRemindEdit(true, rdtDay);
             other.SaveRemindEdit(nullptr);
         }, {}, "<none>"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        s.Change();
        EXPECT_EQ(ListKeys(), s.Keys);
        EXPECT_EQ(ListValue(false, "A", "Subject"), s.Subject);
    }
    // Removing for good does not erase the row: it stays in the table with DeleteFlag 2, where the
    // recycle bin uses 1.
    EXPECT_EQ(RemindValue(false, "A", "DeleteFlag"), QStringLiteral("2"));
    EXPECT_THROW(edit.RestoreRemindEdit(false, QStringLiteral("NOPE")), std::runtime_error);
}

TEST_F(RemindList, AGridEditIsWrittenThroughOnceAndTheEngineHearsIt)
{
    TSeedRemind r;
    r.RemindID = QStringLiteral("A");
    SeedRemind(Db(true), r);
    List().LoadRemind(true);
    Engine().ExecuteRemind();
    // Cleared so that the flag checked after Post can only come from the grid edit.
    Center->SetClientDataChange(false);

    ASSERT_TRUE(List().LocateRemind(true, QStringLiteral("A")));
    TMemData& table = *List().MemData();
    // Edit works on the current row, which LocateRemind has just set. Post alone triggers the
    // write to storage; no save is called.
    table.Edit();
    table.FieldByName(QStringLiteral("Subject"))->SetAsString(QStringLiteral("from the grid"));
    table.Post();
    EXPECT_EQ(RemindValue(true, "A", "Subject"), QStringLiteral("from the grid"));
    EXPECT_EQ(RemindValue(true, "A", "ClientModify"), QStringLiteral("1"));
    EXPECT_TRUE(Center->ClientDataChange());
    // The write-through is announced to the engine, yet the list must not add its own row a second
    // time.
    EXPECT_EQ(ListKeys(), QStringList{"A"});
    ASSERT_TRUE(Engine().LocateRemind(true, QStringLiteral("A")));
    EXPECT_EQ(Engine().MemData()->FieldByName(QStringLiteral("Subject"))->AsString(), QStringLiteral("from the grid"));

    // The engine's own rows are never written back.
    Center->SetClientDataChange(false);
    // The same three calls on the engine's table change memory alone, so storage and the change
    // flag keep their values.
    Engine().MemData()->Edit();
    Engine().MemData()->FieldByName(QStringLiteral("Subject"))->SetAsString(QStringLiteral("engine only"));
    Engine().MemData()->Post();
    EXPECT_EQ(RemindValue(true, "A", "Subject"), QStringLiteral("from the grid"));
    EXPECT_FALSE(Center->ClientDataChange());
}

TEST_F(RemindList, ARowDeletedInTheGridDoesNotHideItsReminderLater)
{
    TSeedRemind r;
    r.RemindID = QStringLiteral("A");
    SeedRemind(Db(false), r);
    List().LoadRemind(false);
    ASSERT_TRUE(List().LocateRemind(false, QStringLiteral("A")));
    // Takes the row out of the table in memory; the reminder stays stored, as the buffer load that
    // follows shows.
    List().MemData()->Delete();
    TFormMgrRemindEdit edit;
    ASSERT_TRUE(edit.LoadRemindEdit(false, QStringLiteral("A")));
    // The first save finds no row in the list and appends one, the second must find that new row.
    // A lookup left pointing at the deleted row would show up as a missing or doubled key, or as
    // the subject "first".
    for (const char* subject : {"first", "second"}) {
        edit.EditCache();
        edit.Field(rcSubject)->SetAsString(QLatin1String(subject));
        edit.SaveRemindEdit(nullptr);
    }
    EXPECT_EQ(ListKeys(), QStringList{"A"}) << "appended once, then updated";
    EXPECT_EQ(ListValue(false, "A", "Subject"), QStringLiteral("second"));
}

TEST_F(RemindList, AFailedSaveAnnouncesNothing)
{
    // The list is open, so an announcement of the failed save would show in it as a row.
    List().LoadRemind(false);
    // A TEMP trigger belongs to this connection and leaves the database file's schema alone.
    // RAISE(ABORT) makes the INSERT fail and undoes what that statement had done, while reads go
    // on working.
    Db(false).SQLiteConnection().ExecScript(QStringLiteral(
        "CREATE TEMP TRIGGER FailInsert BEFORE INSERT ON main.Remind BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    TFormMgrRemindEdit edit;
    edit.NewRemindEdit(false, rdtDay);
    EXPECT_THROW(edit.SaveRemindEdit(nullptr), Platform::TSqlError);
    // The error comes after the buffer has been posted, so the new row's key can still be read for
    // the check below.
    EXPECT_EQ(edit.MemData()->State(), dsBrowse) << "the buffer stays posted";
    EXPECT_EQ(List().MemData()->RecordCount(), 0);
    EXPECT_EQ(RemindValue(false, edit.RemindID(), "RemindID"), QStringLiteral("<none>"));
}

} // namespace
