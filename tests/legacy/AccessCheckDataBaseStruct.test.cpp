/*
 * Builds small databases with the earlier schema in memory, copies them into two stages in a
 * temporary directory, runs the structure upgrade there and reads tables, columns and cells back.
 * Stage has to run before Upgrade or Cell, since it creates the two stages they use. Every upgrade
 * gets the same fixed start time, so the stamps can be compared exactly. An OrderIndex column in
 * UserInfo marks the later schema: the tests cover a file without it, a file with it, a second
 * run, and a file with no UserInfo at all.
 */
#include "LegacySupport.h"
#include "core/texts/TextGroups.h"
#include "legacy/Access.CheckDataBaseStruct.h"
#include "legacy/LegacyMemDb.h"
#include "legacy/LegacySchema.h"
#include "legacy/LegacyStage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace LegacyTest;

namespace {

using V = TLegacyValue;
// OLE dates count days from 1899-12-30, and the fraction is the time of day: 6 of 24 hours is
// 0.25. The value is exact in binary, so stamps can be compared for equality.
constexpr double Now = 44532.25; // 2021-12-02 06:00, the run's start

// An earlier-schema "GTD.mdb": the tables the upgrade touches, with their
// old columns only.
TLegacyMemDb EarlierGtd()
{
    TLegacyMemDb db;
    auto table = [&](const char* AName, TLegacyColumns AColumns) { db.AddTable(QLatin1String(AName), AColumns); };
    const TLegacyColumn id{QStringLiteral("ID"), TLegacyKind::Text};
    for (const char* t : {"Await", "Calendar", "ConnectList", "DayRemind", "Diary", "FeastDay", "LinkmanType", "MonthRemind",
                          "Notandum", "Project", "Task", "TimeRemind", "WeekRemind", "YearRemind", "Linkman"})
        table(t, {id});
    table("NotePaper", {{QStringLiteral("NotePaperID"), TLegacyKind::Text}});
    for (const char* t : {"ACDay", "ACWeek", "ACMonth", "ACYear"})
        table(t, {{QStringLiteral("NotePaperID"), TLegacyKind::Text}});
    // UserInfo has no OrderIndex here, which makes the upgrade treat the file as the earlier
    // schema.
    table("UserInfo", {{QStringLiteral("UserName"), TLegacyKind::Text}});
    table("Knowledge", {{QStringLiteral("KnowledgeID"), TLegacyKind::Text}});
    // The old answers table holds one row per answer, with OrderIndex as the number of the
    // question; the upgrade turns it into one row per contact.
    table("MK66", {{QStringLiteral("LinkmanID"), TLegacyKind::Text},
                   {QStringLiteral("MkValue"), TLegacyKind::Text},
                   {QStringLiteral("OrderIndex"), TLegacyKind::Integer}});
    db.AddRow(QStringLiteral("Task"), {QStringLiteral("t1")});
    db.AddRow(QStringLiteral("Calendar"), {QStringLiteral("c1")});
    db.AddRow(QStringLiteral("UserInfo"), {QStringLiteral("me")});
    // Notes: n1 weekly and monthly, n2 daily, n3 without rules.
    for (const char* n : {"n1", "n2", "n3"})
        db.AddRow(QStringLiteral("NotePaper"), {QLatin1String(n)});
    db.AddRow(QStringLiteral("ACWeek"), {QStringLiteral("n1")});
    // Written N1 although the note is n1: the rule must be matched to its note without regard to
    // case.
    db.AddRow(QStringLiteral("ACMonth"), {QStringLiteral("N1")});
    db.AddRow(QStringLiteral("ACDay"), {QStringLiteral("n2")});
    // Answers: L1 with 0, 1, 2, 66, 67; "l1" the same contact; L2 read
    // last; an empty contact.
    for (auto [who, value, order] : std::initializer_list<std::tuple<const char*, const char*, int>>{
             {"L1", "zero", 0}, {"L1", "one", 1}, {"l1", "two", 2}, {"L1", "sixty-six", 66}, {"L1", "sixty-seven", 67},
             {"", "nobody", 3}, {"L2", "last", 5}})
        db.AddRow(QStringLiteral("MK66"), {QLatin1String(who), QLatin1String(value), order});
    return db;
}

TLegacyMemDb EarlierKnowledge()
{
    TLegacyMemDb db;
    db.AddTable(QStringLiteral("Knowledge"), {{QStringLiteral("KnowledgeID"), TLegacyKind::Text}});
    db.AddRow(QStringLiteral("Knowledge"), {QStringLiteral("k1")});
    // Two extra tables, there to show whether the upgrade clears the knowledge file down to
    // Knowledge or leaves the others in place.
    db.AddTable(QStringLiteral("Other"), {{QStringLiteral("A"), TLegacyKind::Text}});
    db.AddTable(QStringLiteral("Third"), {{QStringLiteral("A"), TLegacyKind::Text}});
    return db;
}

class UpgradeTest : public ::testing::Test {
protected:
    void Stage(ILegacyDb& AGtd, ILegacyDb& AKnowledge)
    {
        // Each stage has its own path inside the temporary directory, so the tables named
        // Knowledge in both files do not meet.
        FTask = std::make_unique<TLegacyStage>(FDir.filePath(QStringLiteral("gtd")), StageKey);
        FKnowledge = std::make_unique<TLegacyStage>(FDir.filePath(QStringLiteral("knowledge")), StageKey);
        FTask->CopyFrom(AGtd);
        FKnowledge->CopyFrom(AKnowledge);
    }
    // Builds a new checker on each call, so a second run learns what is already done only from the
    // stages.
    void Upgrade() { TAccessCheckDataBaseStruct(*FTask, *FKnowledge, Now).CheckDataBaseStruct(); }
    V Cell(TLegacyStage& AStage, const char* ATable, int ARow, const char* AColumn)
    {
        const TLegacyColumns columns = AStage.Columns(QLatin1String(ATable));
        const int at = LegacyColumnIndex(columns, QLatin1String(AColumn));
        // This check does not end the function. A missing column or row therefore returns a marker
        // text below, which makes the caller's comparison fail instead of reading past the end.
        EXPECT_GE(at, 0) << ATable << "." << AColumn;
        const TRows rows = Rows(AStage, QLatin1String(ATable));
        if (at < 0 || ARow >= static_cast<int>(rows.size()))
            return V::MakeText(QStringLiteral("<missing>"));
        return rows[static_cast<size_t>(ARow)][static_cast<size_t>(at)];
    }
    // Declared before the stages and so destroyed after them: both are closed before the directory
    // is removed.
    QTemporaryDir FDir;
    std::unique_ptr<TLegacyStage> FTask;
    std::unique_ptr<TLegacyStage> FKnowledge;
};

} // namespace

TEST_F(UpgradeTest, EarlierSchemaBecomesTheLaterOne)
{
    TLegacyMemDb gtd = EarlierGtd();
    TLegacyMemDb knowledge = EarlierKnowledge();
    Stage(gtd, knowledge);
    Upgrade();
    // Time stamps carry the run's start; the new columns their defaults.
    EXPECT_EQ(Cell(*FTask, "Task", 0, "CreateDT"), V::MakeDateTime(Now));
    EXPECT_EQ(Cell(*FTask, "Task", 0, "UpdateDT"), V::MakeDateTime(Now));
    EXPECT_EQ(Cell(*FTask, "Task", 0, "HaveChildren"), V::MakeBoolean(false));
    // A default-constructed value is NULL: Summary is added without a default, unlike
    // HaveChildren, which starts as false.
    EXPECT_EQ(Cell(*FTask, "Task", 0, "Summary"), V());
    EXPECT_EQ(Cell(*FTask, "Calendar", 0, "TimeRemind"), V::MakeBoolean(false));
    EXPECT_EQ(Cell(*FTask, "Calendar", 0, "Options"), V());
    EXPECT_EQ(Cell(*FTask, "UserInfo", 0, "OrderIndex"), V());
    EXPECT_GE(LegacyColumnIndex(FTask->Columns(QStringLiteral("Linkman")), QStringLiteral("User6")), 0);
    const TLegacyColumns project = FTask->Columns(QStringLiteral("Project"));
    EXPECT_EQ(project[static_cast<size_t>(LegacyColumnIndex(project, QStringLiteral("FormatSummary")))].Kind, TLegacyKind::Binary);
    // Every column an importer reads is there, even those no statement adds.
    for (const TLegacySchemaTable& t : LegacyImportedTables()) {
        // Picks the stage by the file the importer reads the table from, as both files can hold a
        // table of the same name.
        TLegacyStage& stage = t.File == QStringLiteral("Knowledge.mdb") ? *FKnowledge : *FTask;
        // The sample databases do not contain every imported table; one that is absent is skipped,
        // not expected to be created.
        if (stage.StoredTableName(t.Name).isEmpty())
            continue;
        for (const TLegacyColumn& c : t.Columns)
            EXPECT_GE(LegacyColumnIndex(stage.Columns(t.Name), c.Name), 0) << t.Name.toStdString() << "." << c.Name.toStdString();
    }
    EXPECT_EQ(Cell(*FTask, "Mk66", 0, "CreateDT"), V::MakeDateTime(Now));
    // The copy of Knowledge inside the task file is dropped; only the one in the knowledge file is
    // kept.
    EXPECT_TRUE(FTask->StoredTableName(QStringLiteral("Knowledge")).isEmpty());
    // Recurrence kinds: the last rule table wins; no rule keeps NULL.
    EXPECT_EQ(Cell(*FTask, "NotePaper", 0, "ACType"), V::MakeInteger(2));
    // A daily rule gives 0. The note n1 has a weekly and a monthly rule and ends with 2, the
    // monthly kind.
    EXPECT_EQ(Cell(*FTask, "NotePaper", 1, "ACType"), V::MakeInteger(0));
    EXPECT_EQ(Cell(*FTask, "NotePaper", 2, "ACType"), V());
    // Answers: one row per contact.
    EXPECT_TRUE(FTask->StoredTableName(QStringLiteral("MK662")).isEmpty());
    // The lookup ignores case and returns the stored spelling, which is now Mk66 where the old
    // table was MK66.
    EXPECT_EQ(FTask->StoredTableName(QStringLiteral("mk66")), QStringLiteral("Mk66"));
    const TRows answers = Rows(*FTask, QStringLiteral("Mk66"));
    // Seven answer rows become two contacts: l1 is merged into L1, and the row with the empty
    // contact is left out.
    ASSERT_EQ(answers.size(), 2u);
    // LinkmanID, 66 answers, 60 user fields and the time stamps the importer reads.
    EXPECT_EQ(FTask->Columns(QStringLiteral("Mk66")).size(), 129u);
    EXPECT_EQ(answers[0][0], V::MakeText(QStringLiteral("L1")));
    // The column number is the question number, so the answer with order 1 is in column 1. Order 0
    // has no column, as column 0 holds the contact, and its text is dropped.
    EXPECT_EQ(answers[0][1], V::MakeText(QStringLiteral("one")));
    EXPECT_EQ(answers[0][2], V::MakeText(QStringLiteral("two")));
    EXPECT_EQ(answers[0][66], V::MakeText(QStringLiteral("sixty-six")));
    // Questions 3, 4 and 65 were not answered. Columns 67 and 126 are the first and last user
    // fields; the old answer with order 67 must not spill into the first.
    for (int i : {3, 4, 65, 67, 126})
        EXPECT_TRUE(answers[0][static_cast<size_t>(i)].IsNull()) << i;
    EXPECT_EQ(answers[1][0], V::MakeText(QStringLiteral("L2")));
    EXPECT_EQ(answers[1][5], V::MakeText(QStringLiteral("last")));
    // The knowledge stage keeps only Knowledge, stamped.
    EXPECT_EQ(FKnowledge->TableNames(), QStringList{QStringLiteral("Knowledge")});
    EXPECT_EQ(Cell(*FKnowledge, "Knowledge", 0, "CreateDT"), V::MakeDateTime(Now));
}

TEST_F(UpgradeTest, LaterSchemaStaysAsItIsAndASecondRunChangesNothing)
{
    TLegacyMemDb gtd = EarlierGtd();
    TLegacyMemDb knowledge = EarlierKnowledge();
    Stage(gtd, knowledge);
    Upgrade();
    // Takes table names, column definitions and rows together, so a change in structure shows up
    // as well as a change in data.
    auto snapshot = [&](TLegacyStage& AStage) {
        std::vector<std::pair<TLegacyColumns, TRows>> all;
        for (const QString& t : AStage.TableNames())
            all.emplace_back(AStage.Columns(t), Rows(AStage, t));
        return std::make_pair(AStage.TableNames(), all);
    };
    const auto task = snapshot(*FTask);
    const auto know = snapshot(*FKnowledge);
    Upgrade();
    EXPECT_EQ(snapshot(*FTask), task);
    EXPECT_EQ(snapshot(*FKnowledge), know);
}

TEST_F(UpgradeTest, MarkerPresentWithAColumnMissingGetsTheColumn)
{
    TLegacyMemDb gtd = EarlierGtd();
    // The table is replaced by one that already has OrderIndex, while all the other tables keep
    // their earlier columns.
    gtd.DropTable(QStringLiteral("UserInfo"));
    gtd.AddTable(QStringLiteral("UserInfo"), {{QStringLiteral("UserName"), TLegacyKind::Text}, {QStringLiteral("OrderIndex"), TLegacyKind::Integer}});
    TLegacyMemDb knowledge = EarlierKnowledge();
    Stage(gtd, knowledge);
    Upgrade();
    EXPECT_GE(LegacyColumnIndex(FTask->Columns(QStringLiteral("Task")), QStringLiteral("FormatSummary")), 0);
    // The recurrence kinds are still worked out from the rule tables, even though the marker says
    // the schema is the later one.
    EXPECT_EQ(Cell(*FTask, "NotePaper", 0, "ACType"), V::MakeInteger(2));
    EXPECT_EQ(Cell(*FKnowledge, "Knowledge", 0, "UpdateDT"), V::MakeDateTime(Now));
    // The later schema's knowledge file keeps its other tables.
    EXPECT_EQ(FKnowledge->TableNames().size(), 3);
}

TEST_F(UpgradeTest, NoUserInfoIsAnErrorAndChangesNothing)
{
    TLegacyMemDb gtd = EarlierGtd();
    gtd.DropTable(QStringLiteral("UserInfo"));
    TLegacyMemDb knowledge = EarlierKnowledge();
    Stage(gtd, knowledge);
    const TLegacyColumns before = FTask->Columns(QStringLiteral("Task"));
    // The user reads in Chinese that the file is not an old data file.
    SetChineseTexts();
    try {
        Upgrade();
        // Reached only if no error is thrown. It records the failure and lets the test go on to
        // the column check at the end.
        ADD_FAILURE() << "no error";
    } catch (const TLegacyError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("文件“GTD.mdb”已损坏，或者不是旧版本的数据文件"));
    }
    // Task would have gained columns in a normal run, so equal columns show that the error came
    // before this table was touched.
    EXPECT_EQ(FTask->Columns(QStringLiteral("Task")), before);
}

TEST(UpgradeNow, OleDaysOfALocalTime)
{
    // The clock time goes into the fraction as it stands, with no shift to UTC, so 06:00 gives .25
    // in any time zone.
    EXPECT_DOUBLE_EQ(TAccessCheckDataBaseStruct::ToOleDays(QDateTime(QDate(2021, 12, 2), QTime(6, 0))), Now);
}
