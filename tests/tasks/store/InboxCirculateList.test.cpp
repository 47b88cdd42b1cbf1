// The recurring-template list: its load, the row lookup, the edit buffers
// it hands out and the synchronised changes of the fan-out.
#include "CirculateFixture.h"

#include "core/texts/TextGroups.h"
#include "tasks/store/DataMgr.InboxCirculate.h"
#include "tasks/store/FormMgr.TaskCirculateEdit.h"

using namespace CirculateFixture;

namespace {

// The template's task buffer as the fan-out hands it over: the Task
// columns and CloudAccount on one row.
class TTaskEditStandIn : public TDataMgrBase {
public:
    // The values are picked to show what the list does with them. SynchronisedChanges expects
    // Status 5 to arrive as 5 with Completed True, Quadrant 7 to arrive as 0, and the 1960 StartDT
    // and the parent P to arrive unchanged.
    TTaskEditStandIn(bool cloudAccount, const QString& taskID, const QString& subject, int deleteFlag = 0)
    {
        // The buffer comes first because every FieldByName below needs the columns that
        // CreateFields defines. Inside this constructor body a virtual call already resolves to
        // this class's CreateFields.
        CreateMemData(false);
        FMemData->Append();
        FMemData->FieldByName(QStringLiteral("TaskID"))->SetAsString(taskID);
        FMemData->FieldByName(QStringLiteral("Subject"))->SetAsString(subject);
        FMemData->FieldByName(QStringLiteral("GTDType"))->SetAsInteger(9);
        FMemData->FieldByName(QStringLiteral("Status"))->SetAsInteger(5);
        FMemData->FieldByName(QStringLiteral("Quadrant"))->SetAsInteger(7);
        FMemData->FieldByName(QStringLiteral("StartDT"))->SetAsDateTime(QDateTime(QDate(1960, 1, 1), QTime(9, 0), Qt::UTC));
        FMemData->FieldByName(QStringLiteral("EndDT"))->SetAsDateTime(QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC));
        FMemData->FieldByName(QStringLiteral("ParentID"))->SetAsString(QStringLiteral("P"));
        FMemData->FieldByName(QStringLiteral("DeleteFlag"))->SetAsInteger(deleteFlag);
        FMemData->FieldByName(QStringLiteral("CloudAccount"))->SetAsBoolean(cloudAccount);
        FMemData->Post();
    }

protected:
    void CreateFields() override
    {
        // Column types are derived from the column name, so the order of the tests matters: first
        // the suffixes DT and Money, then the two name lists. Whatever matches none of them stays
        // an integer, as Status and Quadrant do. The split depends on FieldList separating names
        // with a comma and one space.
        for (const QString& name : TSQLiteTask::FieldList().split(QStringLiteral(", "))) {
            TFieldType type = ftInteger;
            if (name.endsWith(QLatin1String("DT")))
                type = ftDateTime;
            else if (name.endsWith(QLatin1String("Money")))
                type = ftFloat;
            else if (QStringList{"TaskID", "Subject", "Context", "Tag", "Remark", "Energy", "ParentID", "ContactID",
                                 "ContactName", "RemindID", "ConnectContactID"}
                         .contains(name))
                type = ftWideMemo;
            else if (QStringList{"Flagging", "RemindCheck", "ClientModify"}.contains(name))
                type = ftBoolean;
            CreateField(name, type);
        }
        // The account is added by hand after the Task columns, because the constructor sets it and
        // the list needs it to tell equal keys of two accounts apart.
        CreateField(QStringLiteral("CloudAccount"), ftBoolean);
    }
};

// Googletest builds a new fixture for each test, so FList starts out unloaded every time and a
// test has to call LoadInboxCirculate before it can look up a row.
class InboxCirculateList : public TCirculateDb {
protected:
    void SetUp() override
    {
        TCirculateDb::SetUp();
        // The expected descriptions below are Chinese literals, so the Chinese texts must be in
        // place before a list is loaded or a rule described.
        SetChineseTexts();
    }

    // Reads the list's current row, so a successful LocateTask has to come first. A null is
    // returned as a visible marker, which keeps it distinct from an empty string; booleans read as
    // True or False.
    QString Field(const char* name) const
    {
        const TMemField* f = FList.MemData()->FieldByName(QLatin1String(name));
        return f->IsNull() ? QStringLiteral("<null>") : f->AsString();
    }

    // The keys of the list in row order.
    QStringList Rows() const
    {
        QStringList rows;
        const TMemData& data = *FList.MemData();
        // The column index is looked up once, and cells are then addressed by row number, so the
        // result does not depend on which row is current.
        const int key = data.FieldByName(QStringLiteral("TaskID"))->Index();
        for (int row = 0; row < data.RecordCount(); ++row)
            rows << data.ValueAt(row, key).toString();
        return rows;
    }

    // Builds a monthly rule buffer to pair with a task buffer. With efsNew it is returned as
    // NewTaskCirculateEdit leaves it; with efsEdit the list must already be loaded and hold
    // taskID. The lookup is checked with EXPECT because googletest's ASSERT macros need a function
    // returning void.
    std::unique_ptr<TFormMgrTaskCirculateEdit> RuleEdit(TEditFormState state, const QString& taskID)
    {
        auto edit = std::make_unique<TFormMgrTaskCirculateEdit>();
        edit->NewTaskCirculateEdit(false, taskID, rdtMonth);
        if (state == efsEdit) {
            // An edit state comes with a buffer filled from the list.
            EXPECT_TRUE(FList.LocateTask(false, taskID));
            // Fills the buffer from the row that LocateTask has just made current, which is why
            // the lookup precedes it.
            edit->GetTaskCirculateEdit(FList, efsEdit);
            edit->EditCache();
            edit->FCirculateType->SetAsInteger(rdtMonth);
            // This makes the edited rule describe itself differently from a new one:
            // SynchronisedChanges expects "每月 最后一天" for the edited rule and "每月 1" for the new
            // one.
            edit->FMonth_MonthCirType->SetAsInteger(2);
            edit->PostCache();
        }
        return edit;
    }

    TDataMgrInboxCirculate FList;
};

// Six templates are seeded and three are expected. BIN drops out for its Task DeleteFlag, NORULE
// for having no rule row and TASK for its GTDType of 6.
TEST_F(InboxCirculateList, LoadsTheLiveTemplatesOfOneAccount)
{
    // The first map fills the rule row and the second the Task row. Several Task values are out of
    // range on purpose: Status 9 is expected as 1 and Quadrant -1 as 0. StartDT and EndDT are
    // seconds relative to 1970, so 0 and -5 test the boundary and the far side of it.
    SeedTemplateWithRule(QStringLiteral("A"), {{"CirculateType", 2}, {"Day_DayInterval", 3}},
                         {{"Status", 9}, {"GTDType", 9}, {"Quadrant", -1}, {"StartDT", 0}, {"EndDT", -5},
                          {"RemindDT", Sec(QDate(2025, 1, 2), QTime(7, 30))}});
    // Interval 2 with Tuesday and Sunday set must give "每2周 星期二 星期天". Status 5 must show as
    // completed, while the impossible CompletedPercent of 300 must come out as 0.
    SeedTemplateWithRule(QStringLiteral("B"),
                         {{"CirculateType", 3}, {"Week_WeekInterval", 2}, {"Week_Tuesday", 1}, {"Week_Sunday", 1},
                          {"Week_CreateTuesday", 1}, {"LastCirculateDate", Sec(QDate(2025, 1, 6))}},
                         {{"ParentID", "P1"}, {"Status", 5}, {"CompletedPercent", 300}});
    SeedTemplateWithRule(QStringLiteral("BIN"), {}, {{"DeleteFlag", 1}});
    SeedTemplate(QStringLiteral("NORULE"));
    SeedTemplateWithRule(QStringLiteral("TASK"), {}, {{"GTDType", 6}});
    SeedTemplateWithRule(QStringLiteral("RULEBIN"), {{"DeleteFlag", 1}}, {{"ParentID", ""}});

    FList.LoadInboxCirculate(false, Db);
    QStringList rows = Rows();
    // Sorted because this check is about which templates are loaded, not about their order.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"A", "B", "RULEBIN"})) << "the rule's own DeleteFlag is not tested";

    // ASSERT rather than EXPECT: if the lookup failed, the Field calls below would read some other
    // row and report misleading differences.
    ASSERT_TRUE(FList.LocateTask(false, QStringLiteral("A")));
    EXPECT_EQ(Field("Description"), QStringLiteral("每3天"));
    EXPECT_EQ(Field("ParentID"), LocalRootID);
    EXPECT_EQ(Field("Status"), QStringLiteral("1"));
    EXPECT_EQ(Field("Quadrant"), QStringLiteral("0"));
    EXPECT_EQ(Field("Completed"), QStringLiteral("False"));
    // The times of day are kept whatever their date (they lie on
    // 1899-12-30); the other dates read as none when not after 1970.
    EXPECT_EQ(FList.MemData()->FieldByName(QStringLiteral("StartDT"))->AsDateTime(),
              QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    // EndDT was seeded as -5, five seconds before midnight of 1 January 1970, so a negative value
    // has to survive the load instead of turning into null.
    EXPECT_EQ(FList.MemData()->FieldByName(QStringLiteral("EndDT"))->AsDateTime(),
              QDateTime(QDate(1969, 12, 31), QTime(23, 59, 55), Qt::UTC));
    EXPECT_EQ(FList.MemData()->FieldByName(QStringLiteral("RemindDT"))->AsDateTime(),
              QDateTime(QDate(2025, 1, 2), QTime(7, 30), Qt::UTC));
    EXPECT_EQ(Field("Flagging"), QStringLiteral("True"));
    EXPECT_EQ(Field("CloudAccount"), QStringLiteral("False"));
    EXPECT_EQ(Field("LastCirculateDate"), QStringLiteral("<null>"));

    ASSERT_TRUE(FList.LocateTask(false, QStringLiteral("B")));
    EXPECT_EQ(Field("Description"), QStringLiteral("每2周 星期二 星期天"));
    EXPECT_EQ(Field("ParentID"), QStringLiteral("P1"));
    EXPECT_EQ(Field("Completed"), QStringLiteral("True"));
    EXPECT_EQ(Field("CompletedPercent"), QStringLiteral("0"));
    EXPECT_EQ(FList.MemData()->FieldByName(QStringLiteral("LastCirculateDate"))->AsDateTime(),
              QDateTime(QDate(2025, 1, 6), QTime(0, 0), Qt::UTC));
    // FindField answers nullptr for an absent column. Week_CreateTuesday was seeded with 1 in B's
    // rule, so this shows that the list has no such column, not merely that it is empty.
    EXPECT_EQ(FList.MemData()->FindField(QStringLiteral("Week_CreateTuesday")), nullptr);

    ASSERT_TRUE(FList.LocateTask(false, QStringLiteral("RULEBIN")));
    EXPECT_EQ(Field("ParentID"), LocalRootID) << "a blank parent shows the root";

    EXPECT_FALSE(FList.LocateTask(true, QStringLiteral("A"))) << "the other account's key";
    EXPECT_FALSE(FList.LocateTask(false, QStringLiteral("BIN")));

    // A second load replaces the rows and the lookup table.
    Db.SQLExce(QStringLiteral("UPDATE Task SET DeleteFlag = 1 WHERE TaskID = 'A'"));
    // The UPDATE goes straight to the database behind the list's back, so only the reload can drop
    // A. B must still be found, which shows the lookup matches the new rows.
    FList.LoadInboxCirculate(false, Db);
    EXPECT_FALSE(FList.LocateTask(false, QStringLiteral("A")));
    EXPECT_TRUE(FList.LocateTask(false, QStringLiteral("B")));
}

TEST_F(InboxCirculateList, GetTaskEdit)
{
    // The key is stored with braces to test their removal. The end date of 0 and the unset
    // LastCirculateDate must both reach the buffer as null, whereas the start date keeps its time
    // of day.
    SeedTemplateWithRule(QStringLiteral("{A}"), {{"CirculateType", 5},
                                                 {"Year_Month", 8},
                                                 {"Year_Day", 15},
                                                 {"Year_MonthDayLunar", 1},
                                                 {"CirculateStartDate", Sec(QDate(2025, 2, 3), QTime(9, 0))},
                                                 {"CirculateEndDate", 0},
                                                 {"CirculateGTDType", 7}},
                         {{"ClientModify", 1}});
    FList.LoadInboxCirculate(false, Db);
    std::unique_ptr<TDataMgrBase> task;
    std::unique_ptr<TFormMgrTaskCirculateEdit> rule;
    // An unknown key must return false and leave both output pointers empty.
    EXPECT_FALSE(FList.GetTaskEdit(false, QStringLiteral("NONE"), task, rule));
    EXPECT_FALSE(task);
    EXPECT_FALSE(rule);

    int factoryCalls = 0;
    // The task buffer comes from a factory set on the class, not on one list. The lambda checks
    // that the list already stands on the requested row when the factory is called, since a
    // factory reads its values from there.
    TDataMgrInboxCirculate::SetTaskEditFactory([&](const TDataMgrInboxCirculate& list, TEditFormState state) {
        ++factoryCalls;
        EXPECT_EQ(state, efsEdit);
        EXPECT_EQ(list.MemData()->FieldByName(QStringLiteral("TaskID"))->AsString(), QStringLiteral("{A}"));
        return std::make_unique<TTaskEditStandIn>(false, QStringLiteral("A"), QStringLiteral("s"));
    });
    ASSERT_TRUE(FList.GetTaskEdit(false, QStringLiteral("{A}"), task, rule));
    // The factory holds a reference to the local factoryCalls and would outlast this list, so an
    // empty one replaces it.
    TDataMgrInboxCirculate::SetTaskEditFactory({});
    EXPECT_EQ(factoryCalls, 1);
    ASSERT_TRUE(task && rule);
    EXPECT_EQ(rule->EditFormState(), efsEdit);
    EXPECT_EQ(rule->FTaskID->AsString(), QStringLiteral("A")) << "braces are dropped";
    EXPECT_EQ(rule->FYear_Month->AsInteger(), 8);
    EXPECT_TRUE(rule->FYear_MonthDayLunar->AsBoolean());
    EXPECT_EQ(rule->FCirculateGTDType->AsInteger(), 7);
    EXPECT_EQ(rule->FCirculateStartDate->AsDateTime(), QDateTime(QDate(2025, 2, 3), QTime(9, 0), Qt::UTC));
    EXPECT_TRUE(rule->FCirculateEndDate->IsNull());
    EXPECT_TRUE(rule->FLastCirculateDate->IsNull());
    EXPECT_TRUE(rule->FClientModify->AsBoolean());
    EXPECT_FALSE(rule->FCloudAccount->AsBoolean());
    // Month 8, day 15 and the lunar flag together give "农历8月15天", so the three fields must have
    // arrived as one consistent rule.
    EXPECT_EQ(rule->Rule().Description(), QStringLiteral("农历8月15天"));
}

// The steps build on each other: the rows go from A to A and N, stay so through the changes that
// must be ignored, and end as N alone. Moving a step changes what the later ones expect.
TEST_F(InboxCirculateList, SynchronisedChanges)
{
    SeedTemplateWithRule(QStringLiteral("A"), {{"CirculateType", 2}});
    TTaskEditStandIn taskA(false, QStringLiteral("A"), QStringLiteral("changed"));
    TTaskEditStandIn taskN(false, QStringLiteral("N"), QStringLiteral("new one"));

    // Not loaded: nothing happens.
    auto ruleN = RuleEdit(efsNew, QStringLiteral("N"));
    // The change is dropped, not queued: N is absent after the load below and has to be sent again
    // with the same buffers.
    FList.SyncUpdateInboxCirculate(&taskN, ruleN.get());
    FList.SyncDeleteInboxCirculate(false, QStringLiteral("A"));
    EXPECT_FALSE(FList.MemData()->Active());

    FList.LoadInboxCirculate(false, Db);
    // An edited template that the list does not hold is not added.
    TTaskEditStandIn taskX(false, QStringLiteral("X"), QStringLiteral("x"));
    // RuleEdit looks up A in FList, so this has to follow the load. The buffer's efsEdit state is
    // what keeps the unknown X from being appended, in contrast to the efsNew buffer of N further
    // down.
    auto ruleA = RuleEdit(efsEdit, QStringLiteral("A"));
    FList.SyncUpdateInboxCirculate(&taskX, ruleA.get());
    EXPECT_EQ(Rows(), QStringList{"A"});

    // An edited one changes its row.
    FList.SyncUpdateInboxCirculate(&taskA, ruleA.get());
    ASSERT_TRUE(FList.LocateTask(false, QStringLiteral("A")));
    EXPECT_EQ(Field("Subject"), QStringLiteral("changed"));
    // The description is worked out again from the rule buffer; A was seeded with CirculateType 2
    // and now reads as a monthly rule.
    EXPECT_EQ(Field("Description"), QStringLiteral("每月 最后一天"));
    EXPECT_EQ(Field("Status"), QStringLiteral("5"));
    EXPECT_EQ(Field("Completed"), QStringLiteral("True"));
    EXPECT_EQ(Field("Quadrant"), QStringLiteral("0"));
    EXPECT_EQ(FList.MemData()->FieldByName(QStringLiteral("StartDT"))->AsDateTime(),
              QDateTime(QDate(1960, 1, 1), QTime(9, 0), Qt::UTC))
        << "a template's time of day is kept whatever its date";
    EXPECT_EQ(Field("ParentID"), QStringLiteral("P"));

    // A new one is appended and found by its key.
    FList.SyncUpdateInboxCirculate(&taskN, ruleN.get());
    EXPECT_EQ(Rows(), (QStringList{"A", "N"}));
    ASSERT_TRUE(FList.LocateTask(false, QStringLiteral("N")));
    EXPECT_EQ(Field("Description"), QStringLiteral("每月 1"));

    // A new one of the other account stays out: the list holds the account
    // it loaded, as a fresh load would.
    TTaskEditStandIn cloudNew(true, QStringLiteral("CN"), QStringLiteral("cloud new"));
    auto ruleCN = RuleEdit(efsNew, QStringLiteral("CN"));
    FList.SyncUpdateInboxCirculate(&cloudNew, ruleCN.get());
    EXPECT_EQ(Rows(), (QStringList{"A", "N"}));

    // One saved with DeleteFlag other than 0 is ignored.
    TTaskEditStandIn binned(false, QStringLiteral("Z"), QStringLiteral("z"), 1);
    // With efsNew and the loaded account this would be appended like N, so DeleteFlag 1 is the one
    // reason left for it to stay out.
    auto ruleZ = RuleEdit(efsNew, QStringLiteral("Z"));
    FList.SyncUpdateInboxCirculate(&binned, ruleZ.get());
    EXPECT_EQ(Rows(), (QStringList{"A", "N"}));

    // A deleted one disappears; its key no longer finds anything.
    FList.SyncDeleteInboxCirculate(true, QStringLiteral("A"));
    EXPECT_EQ(Rows(), (QStringList{"A", "N"})) << "the other account's key";
    FList.SyncDeleteInboxCirculate(false, QStringLiteral("A"));
    EXPECT_EQ(Rows(), QStringList{"N"});
    EXPECT_FALSE(FList.LocateTask(false, QStringLiteral("A")));
    // Controls must be enabled again after all these calls, including the ones that changed
    // nothing.
    EXPECT_FALSE(FList.MemData()->ControlsDisabled());
}

// The data centre's fan-out reaches the list: a saved rule, a deleted rule
// and a deleted template.
TEST_F(InboxCirculateList, ThroughTheFanOut)
{
    // A data centre of its own is needed here, with a real list in the dmInboxCirculate slot, so
    // that changes arrive through notifications and not through direct calls as above.
    TDataMgrCenterHooks hooks;
    hooks.Factories[dmInboxCirculate] = [](TDataMgrCenter&) -> std::unique_ptr<TDataMgrBase> {
        return std::make_unique<TDataMgrInboxCirculate>();
    };
    TDataMgrCenter center(hooks);
    SetDataMgrCenter(&center);
    auto* list = center.DataMgr<TDataMgrInboxCirculate>(dmInboxCirculate);
    ASSERT_TRUE(list);
    SeedTemplateWithRule(QStringLiteral("A"), {});
    SeedTemplateWithRule(QStringLiteral("B"), {});
    // The list has to be loaded first, because an unloaded one ignores changes and the checks
    // below would fail.
    list->LoadInboxCirculate(false, Db);

    TTaskEditStandIn task(false, QStringLiteral("N"), QStringLiteral("new"));
    TFormMgrTaskCirculateEdit rule;
    rule.NewTaskCirculateEdit(false, QStringLiteral("N"), rdtWeek);
    // The first argument names the owner of the change. With nullptr nobody is left out, so the
    // list must pick up N; the next save passes the list itself and M must stay out of it.
    rule.SaveTaskCirculateEdit(nullptr, &task, Db);
    EXPECT_TRUE(list->LocateTask(false, QStringLiteral("N")));
    EXPECT_EQ(RuleValue(QStringLiteral("N"), QStringLiteral("CirculateType")), QStringLiteral("3"));

    // The owner of a change is not told of it.
    TTaskEditStandIn task2(false, QStringLiteral("M"), QStringLiteral("new"));
    TFormMgrTaskCirculateEdit rule2;
    rule2.NewTaskCirculateEdit(false, QStringLiteral("M"), rdtDay);
    rule2.SaveTaskCirculateEdit(list, &task2, Db);
    EXPECT_FALSE(list->LocateTask(false, QStringLiteral("M")));

    ASSERT_TRUE(list->LocateTask(false, QStringLiteral("A")));
    TFormMgrTaskCirculateEdit ruleA;
    // Takes its values from the list's current row, which the lookup of A has just set.
    ruleA.GetTaskCirculateEdit(*list, efsEdit);
    ruleA.DeleteTaskCirculateEdit(nullptr, Db);
    EXPECT_FALSE(list->LocateTask(false, QStringLiteral("A")));
    // The rule's row is still in the database, marked with DeleteFlag 1, although its template has
    // left the list.
    EXPECT_EQ(RuleValue(QStringLiteral("A"), QStringLiteral("DeleteFlag")), QStringLiteral("1"));

    center.NotifySyncDeleteTask(nullptr, false, QStringLiteral("B"), {QStringLiteral("B")});
    EXPECT_FALSE(list->LocateTask(false, QStringLiteral("B")));
    // The global pointer goes back to the fixture's centre before the local one is destroyed at
    // the end of this scope.
    SetDataMgrCenter(&FCenter);
}

// The generator's new position reaches a loaded list without moving its
// current row.
TEST_F(InboxCirculateList, LastCirculateDateFromTheGenerator)
{
    SeedTemplateWithRule(QStringLiteral("A"), {});
    SeedTemplateWithRule(QStringLiteral("B"), {});
    FList.UpdateLastCirculateDate(false, QStringLiteral("A"), Now); // not loaded: nothing
    FList.LoadInboxCirculate(false, Db);
    ASSERT_TRUE(FList.LocateTask(false, QStringLiteral("B")));
    const QDateTime moved(QDate(2025, 2, 1), QTime(0, 0), Qt::UTC);
    // A is updated while B is current. The call takes no database, so the new date is checked in
    // the list's row alone.
    FList.UpdateLastCirculateDate(false, QStringLiteral("A"), moved);
    EXPECT_EQ(Field("TaskID"), QStringLiteral("B"));
    ASSERT_TRUE(FList.LocateTask(false, QStringLiteral("A")));
    EXPECT_EQ(FList.MemData()->FieldByName(QStringLiteral("LastCirculateDate"))->AsDateTime(), moved);
    // An unknown key must change nothing, and the current row must stay on A, where the last
    // lookup put it.
    FList.UpdateLastCirculateDate(false, QStringLiteral("NONE"), moved);
    EXPECT_EQ(Field("TaskID"), QStringLiteral("A"));
}

} // namespace
