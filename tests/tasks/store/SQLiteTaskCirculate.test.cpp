// The rule table class and the rule edit buffer: loaders, the save of a new
// and of an edited rule, the generator's bookmark, the synchronisation copy
// and the upload stamp.
#include "CirculateFixture.h"

#include "tasks/store/DataMgr.InboxCirculate.h"
#include "tasks/store/FormMgr.TaskCirculateEdit.h"

#include <functional>

using namespace CirculateFixture;

namespace {

// Holds the two helpers the tests share. One reads keys back through the rule object's own query;
// the other fetches an edit buffer by way of the template list, so the save tests start from a
// rule that was really loaded from the database.
class TaskCirculateTable : public TCirculateDb {
protected:
    // Walks whatever result the last loader left open and leaves the query at its end. The keys
    // are sorted, so the expectations do not depend on row order.
    static QStringList QueryKeys(TSQLiteTaskCirculate& rules)
    {
        QStringList keys;
        for (rules.Query().First(); !rules.Query().Eof(); rules.Query().Next())
            keys << rules.FTaskID->AsString();
        keys.sort();
        return keys;
    }

    // A rule buffer filled from the template list, as the template editor
    // gets it.
    std::unique_ptr<TFormMgrTaskCirculateEdit> EditorOf(const QString& taskID)
    {
        // The list is read from the database on each call, so a template has to be seeded before
        // its editor is requested.
        FList.LoadInboxCirculate(false, Db);
        std::unique_ptr<TDataMgrBase> task;
        std::unique_ptr<TFormMgrTaskCirculateEdit> rule;
        // A fatal assertion cannot be used in a function that returns a value. A failure is only
        // recorded here, and callers test the returned pointer before they use it.
        EXPECT_TRUE(FList.GetTaskEdit(false, taskID, task, rule));
        return rule;
    }

    TDataMgrInboxCirculate FList;
};

TEST_F(TaskCirculateTable, FieldListAndLoaders)
{
    // The size, the head and the tail pin the column list without repeating all of it. The
    // download test builds its SELECT from the same list.
    EXPECT_EQ(TSQLiteTaskCirculate::FieldList().split(QStringLiteral(", ")).size(), 38);
    EXPECT_TRUE(TSQLiteTaskCirculate::FieldList().startsWith(QStringLiteral("TaskID, CirculateType, Day_DayInterval")));
    EXPECT_TRUE(TSQLiteTaskCirculate::FieldList().endsWith(QStringLiteral("CreateDT, UpdateDT, ClientModify")));
    // One plain, one modified and one deleted row, so the loaders give different key sets. C is
    // expected under "all": that loader does not filter out deleted rules.
    SeedRule(QStringLiteral("A"), {});
    SeedRule(QStringLiteral("B"), {{"ClientModify", 1}});
    SeedRule(QStringLiteral("C"), {{"DeleteFlag", 1}});

    TSQLiteTaskCirculate rules(&Db);
    const struct {
        const char* Name;
        std::function<void()> Load;
        QStringList Keys;
    } cases[] = {
        {"all", [&] { rules.LoadAllTaskCirculate(); }, {"A", "B", "C"}},
        {"sync", [&] { rules.LoadSyncTaskCirculate(); }, {"B"}},
        {"empty", [&] { rules.LoadEmptyTaskCirculate(); }, {}},
        {"list", [&] { rules.LoadTaskCirculate(QStringList{"C", "X", "A"}); }, {"A", "C"}},
    };
    for (const auto& c : cases) {
        c.Load();
        EXPECT_EQ(QueryKeys(rules), c.Keys) << c.Name;
    }
    EXPECT_TRUE(rules.LoadTaskCirculate(QStringLiteral("B")));
    // The last element of the weekday marks and two further fields stand in for the whole set of
    // fields that the load has to bind.
    EXPECT_TRUE(rules.FWeekCreated[6] && rules.FYear_WeekDay && rules.FClientModify);
    rules.LoadTaskCirculate(QStringList());
    EXPECT_EQ(QueryKeys(rules), QStringList{"B"}) << "an empty list leaves the query as it was";
    // Keys are compared with case: "b" does not find the rule "B".
    EXPECT_FALSE(rules.LoadTaskCirculate(QStringLiteral("b")));
}

TEST_F(TaskCirculateTable, NewRuleSavedAtOnce)
{
    TFormMgrTaskCirculateEdit edit;
    // No field is touched between creating and saving, so the row shows the pure defaults of a
    // daily rule plus the time stamps.
    edit.NewTaskCirculateEdit(false, QStringLiteral("T1"), rdtDay);
    edit.SaveTaskCirculateEdit(nullptr, nullptr, Db);

    // Read after the save and compared for equality, which works only while the fixture's clock
    // does not advance between the two.
    const QString now = QString::number(NowSeconds());
    const struct {
        const char* Column;
        QString Value;
    } expected[] = {
        {"CirculateType", "2"},     {"Day_DayInterval", "1"},     {"Week_WeekInterval", "1"},
        {"Month_MonthInterval", "1"}, {"Month_MonthCirType", "0"}, {"Month_Day", "1"},
        {"Month_DayLunar", "0"},    {"Month_WeekNum", "1"},       {"Month_WeekDay", "1"},
        {"Year_MonthCirType", "0"}, {"Year_Month", "1"},          {"Year_Day", "1"},
        {"Year_MonthDayLunar", "0"}, {"Year_WeekNum", "1"},       {"Year_WeekDay", "1"},
        {"Week_Monday", "0"},       {"Week_Sunday", "0"},         {"CirculateStartDate", now},
        {"LastCirculateDate", now}, {"CirculateEndDate", "<null>"}, {"CirculateGTDType", "4"},
        {"DeleteFlag", "0"},        {"CreateDT", now},            {"UpdateDT", now},
        {"ClientModify", "1"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(RuleValue(QStringLiteral("T1"), QLatin1String(e.Column)), e.Value) << e.Column;
    // The creation marks of a new rule are NULL and not 0. The two are kept apart, as the next
    // test has a stored 0 that must survive.
    for (const QString& mark : TaskCirculateWeekCreateColumns())
        EXPECT_EQ(RuleValue(QStringLiteral("T1"), mark), QStringLiteral("<null>")) << mark.toStdString();
    EXPECT_TRUE(Flag());
    EXPECT_EQ(edit.EditFormState(), efsNew);
}

TEST_F(TaskCirculateTable, EditedRuleKeepsMarksAndTheGeneratorsDate)
{
    const qint64 monday = Sec(QDate(2024, 12, 30));
    // One mark is 1 and the other 0, so a save that cleared the marks or reset them to a single
    // value would be noticed.
    SeedTemplateWithRule(QStringLiteral("T1"), {{"CirculateType", 3},
                                                {"Week_Monday", 1},
                                                {"Week_CreateMonday", 1},
                                                {"Week_CreateTuesday", 0},
                                                {"LastCirculateDate", monday}});
    std::unique_ptr<TFormMgrTaskCirculateEdit> edit = EditorOf(QStringLiteral("T1"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->EditFormState(), efsEdit);

    // The new-day pass moves the rule while the editor is open.
    const qint64 nextMonday = Sec(QDate(2025, 1, 6));
    // Written through a separate table object, so the open buffer still holds 30 December while
    // the row already says 6 January.
    ASSERT_TRUE(TSQLiteTaskCirculate(&Db).SaveTaskCirculate(QStringLiteral("T1"), SecondsToDateTime(nextMonday)));

    edit->EditCache();
    // Index 4 is Friday, as the array counts from Monday. The date field stays untouched, and so
    // this save must leave the stored date alone.
    edit->FWeekDays[4]->SetAsBoolean(true);
    edit->PostCache();
    edit->SaveTaskCirculateEdit(nullptr, nullptr, Db);
    EXPECT_EQ(RuleValue(QStringLiteral("T1"), QStringLiteral("Week_Friday")), QStringLiteral("1"));
    EXPECT_EQ(RuleValue(QStringLiteral("T1"), QStringLiteral("Week_CreateMonday")), QStringLiteral("1"));
    EXPECT_EQ(RuleValue(QStringLiteral("T1"), QStringLiteral("Week_CreateTuesday")), QStringLiteral("0"));
    EXPECT_EQ(RuleValue(QStringLiteral("T1"), QStringLiteral("LastCirculateDate")), QString::number(nextMonday))
        << "the editor's stale date does not undo the pass";

    // A date the user set is stored, also when it lies back.
    edit->EditCache();
    // This is 23 December 2024, two weeks before the stored 6 January. The save therefore has to
    // go by whether the user changed the field; keeping the later of the two dates would fail
    // here.
    edit->FLastCirculateDate->SetAsDateTime(SecondsToDateTime(monday - 7 * 86400));
    edit->PostCache();
    edit->SaveTaskCirculateEdit(nullptr, nullptr, Db);
    EXPECT_EQ(RuleValue(QStringLiteral("T1"), QStringLiteral("LastCirculateDate")),
              QString::number(monday - 7 * 86400));
    EXPECT_EQ(RuleValue(QStringLiteral("T1"), QStringLiteral("ClientModify")), QStringLiteral("1"));
}

TEST_F(TaskCirculateTable, EditedRuleWhoseRowIsGoneIsInsertedAgain)
{
    SeedTemplateWithRule(QStringLiteral("T1"), {{"CirculateType", 4}, {"Month_Day", 9}});
    std::unique_ptr<TFormMgrTaskCirculateEdit> edit = EditorOf(QStringLiteral("T1"));
    ASSERT_TRUE(edit);
    // The buffer still believes it edits an existing row. An UPDATE alone would match nothing and
    // lose the rule, so the 9 can only come from a new row written out of the buffer.
    Db.SQLExce(QStringLiteral("DELETE FROM TaskCirculate"));
    edit->SaveTaskCirculateEdit(nullptr, nullptr, Db);
    EXPECT_EQ(RuleValue(QStringLiteral("T1"), QStringLiteral("Month_Day")), QStringLiteral("9"));
}

TEST_F(TaskCirculateTable, SaveTaskCirculateMovesTheBookmark)
{
    // An unknown key gives false, creates no row and leaves the flag down.
    EXPECT_FALSE(TSQLiteTaskCirculate(&Db).SaveTaskCirculate(QStringLiteral("NONE"), Now));
    EXPECT_FALSE(Flag());
    EXPECT_EQ(Count(QStringLiteral("TaskCirculate")), 0);

    SeedRule(QStringLiteral("A"), {{"LastCirculateDate", 5}});
    ASSERT_TRUE(TSQLiteTaskCirculate(&Db).SaveTaskCirculate(QStringLiteral("A"), QDateTime(QDate(2025, 2, 1), QTime(0, 0), Qt::UTC)));
    EXPECT_EQ(RuleValue(QStringLiteral("A"), QStringLiteral("LastCirculateDate")),
              QString::number(Sec(QDate(2025, 2, 1))));
    EXPECT_EQ(RuleValue(QStringLiteral("A"), QStringLiteral("UpdateDT")), QString::number(NowSeconds()));
    EXPECT_EQ(RuleValue(QStringLiteral("A"), QStringLiteral("ClientModify")), QStringLiteral("1"));
    EXPECT_TRUE(Flag());
}

TEST_F(TaskCirculateTable, DownloadedRule)
{
    // The condition 1 = 2 matches nothing, so only the columns are copied. The received row then
    // has a table of its own, apart from the one being written.
    Db.SQLiteConnection().ExecScript(QStringLiteral(
        "CREATE TEMP TABLE Incoming AS SELECT * FROM TaskCirculate WHERE 1 = 2;"));
    // The received row: zero and negative dates, marks that must not travel.
    Insert(Db, QStringLiteral("temp.Incoming"),
           {{"TaskID", "R"}, {"CirculateType", 3}, {"Day_DayInterval", QVariant()}, {"Week_WeekInterval", 2},
            {"Week_Monday", 1}, {"Week_CreateMonday", 1}, {"Month_Day", 31}, {"CirculateStartDate", 0},
            {"CirculateEndDate", -86400}, {"LastCirculateDate", 0}, {"CirculateGTDType", 6}, {"DeleteFlag", 1},
            {"CreateDT", 777}, {"UpdateDT", 888}, {"ClientModify", 1}});
    TSQLiteTaskCirculate incoming(&Db);
    // Opens the received row and stands on it. It has to run again after the row is changed, so
    // that the copy reads the new values.
    const auto openIncoming = [&] {
        TSQLiteQuery& q = incoming.Query();
        Db.SQLOpen(q, QStringLiteral("SELECT ") + TSQLiteTaskCirculate::FieldList() + QStringLiteral(" FROM temp.Incoming"));
        q.First();
    };
    openIncoming();

    TSQLiteTaskCirculate target(&Db);
    // The copy normalises as it goes: a NULL number becomes 0, and a date of 0 or -86400 becomes
    // NULL. CreateDT keeps the received 777, while UpdateDT is set to the present time instead of
    // 888.
    target.AssignedValue(incoming);
    const struct {
        const char* Column;
        const char* Value;
    } expected[] = {
        {"CirculateType", "3"},        {"Day_DayInterval", "0"},      {"Week_WeekInterval", "2"},
        {"Week_Monday", "1"},          {"Week_Tuesday", "0"},         {"Week_CreateMonday", "<null>"},
        {"Month_Day", "31"},           {"CirculateStartDate", "<null>"}, {"CirculateEndDate", "<null>"},
        {"LastCirculateDate", "<null>"}, {"CirculateGTDType", "6"},   {"DeleteFlag", "1"},
        {"CreateDT", "777"},           {"ClientModify", "0"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(RuleValue(QStringLiteral("R"), QLatin1String(e.Column)), QLatin1String(e.Value)) << e.Column;
    EXPECT_EQ(RuleValue(QStringLiteral("R"), QStringLiteral("UpdateDT")), QString::number(NowSeconds()));
    // A download is not a local change: the flag stays down and ClientModify is stored as 0
    // although the received row carried 1. Local saves, bookmark moves and deletions raise both.
    EXPECT_FALSE(Flag());

    // A second download keeps this installation's marks.
    Db.SQLExce(QStringLiteral("UPDATE TaskCirculate SET Week_CreateMonday = 1, Week_CreateFriday = 0"));
    // The incoming mark is 0 against a local 1, so a copied mark would show. The date is positive
    // this time and has to be stored.
    Db.SQLExce(QStringLiteral("UPDATE temp.Incoming SET LastCirculateDate = 1700000000, Week_CreateMonday = 0"));
    openIncoming();
    target.AssignedValue(incoming);
    EXPECT_EQ(RuleValue(QStringLiteral("R"), QStringLiteral("Week_CreateMonday")), QStringLiteral("1"));
    EXPECT_EQ(RuleValue(QStringLiteral("R"), QStringLiteral("Week_CreateFriday")), QStringLiteral("0"));
    EXPECT_EQ(RuleValue(QStringLiteral("R"), QStringLiteral("LastCirculateDate")), QStringLiteral("1700000000"));
    EXPECT_EQ(Count(QStringLiteral("TaskCirculate")), 1);
}

TEST_F(TaskCirculateTable, UploadStampAndDeletion)
{
    SeedRule(QStringLiteral("A"), {{"ClientModify", 1}});
    SeedRule(QStringLiteral("B"), {});
    // The result counts the stamped rows. Only A was modified, so B must keep its old UpdateDT.
    EXPECT_EQ(TSQLiteTaskCirculate(&Db).UpdateClientModifyFalse(), 1);
    EXPECT_EQ(RuleValue(QStringLiteral("A"), QStringLiteral("ClientModify")), QStringLiteral("0"));
    EXPECT_EQ(RuleValue(QStringLiteral("A"), QStringLiteral("UpdateDT")), QString::number(NowSeconds()));
    EXPECT_EQ(RuleValue(QStringLiteral("B"), QStringLiteral("UpdateDT")), QString::number(OldStamp));

    // The row is kept and only flagged as deleted, with ClientModify set.
    EXPECT_EQ(TSQLiteTaskCirculate(&Db).DeleteTaskCirculate(QStringLiteral("B")), 1);
    EXPECT_EQ(RuleValue(QStringLiteral("B"), QStringLiteral("DeleteFlag")), QStringLiteral("1"));
    EXPECT_EQ(RuleValue(QStringLiteral("B"), QStringLiteral("ClientModify")), QStringLiteral("1"));
    EXPECT_EQ(RuleValue(QStringLiteral("B"), QStringLiteral("UpdateDT")), QString::number(NowSeconds()));
    EXPECT_TRUE(Flag());
}

TEST_F(TaskCirculateTable, KeyIsRequired)
{
    TTaskCirculateEditData data;
    // A key of blanks counts as no key, and the save throws before any row is written.
    data.TaskID = QStringLiteral("  ");
    EXPECT_THROW(TSQLiteTaskCirculate(&Db).SaveTaskCirculateEdit(data), Platform::TSqlError);
    EXPECT_EQ(Count(QStringLiteral("TaskCirculate")), 0);
    data.TaskID = QStringLiteral("K");
    TSQLiteTaskCirculate(&Db).SaveTaskCirculateEdit(data);
    EXPECT_THROW(TSQLiteTaskCirculate(&Db).SaveTaskCirculateEdit(data), Platform::TSqlError)
        << "a new rule twice under one key";
}

} // namespace
