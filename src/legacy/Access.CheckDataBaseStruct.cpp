/*
 * Brings the staged copies of the old task and knowledge files to the layout the importers read.
 * CheckDataBaseStruct() drives it: missing columns are added with their fill values, notes get
 * their kind from the rule tables, and answers stored one per row are turned into one row per
 * contact. The knowledge stage is then cut down and completed. Two flags link the steps: FUpgraded
 * records the state before any change, and FACTypeAdded tells whether the note kinds have to be
 * derived. Both stages are committed only at the end.
 */
#include "legacy/Access.CheckDataBaseStruct.h"

#include "legacy/LegacySchema.h"
#include "legacy/LegacySource.h"

#include <QDate>

namespace {

struct TAddedColumn {
    const char* Table;
    const char* Column;
    TLegacyKind Kind;
    // Bit NOT NULL DEFAULT 0 columns get No; the others stay NULL.
    bool FalseByDefault = false;
};

// The tables that get CreateDT and UpdateDT, in the old statement order.
const char* const TimeStampTables[] = {"Await", "Calendar", "ConnectList", "DayRemind", "Diary", "FeastDay", "LinkmanType",
                                       "MonthRemind", "Notandum", "NotePaper", "Project", "Task", "TimeRemind", "WeekRemind",
                                       "YearRemind"};

// The other columns of the list, in its order.
const TAddedColumn AddedColumns[] = {
    {"Calendar", "Options", TLegacyKind::Integer},
    {"Calendar", "PreInterval", TLegacyKind::Integer},
    {"Calendar", "PreIntervalType", TLegacyKind::Integer},
    {"Calendar", "PreTimeRemind", TLegacyKind::Boolean, true},
    {"Calendar", "TimeRemind", TLegacyKind::Boolean, true},
    {"Calendar", "RemindDT", TLegacyKind::DateTime},
    {"Calendar", "Summary", TLegacyKind::Text},
    {"Calendar", "FormatSummary", TLegacyKind::Binary},
    {"Linkman", "User5", TLegacyKind::Text},
    {"Linkman", "User6", TLegacyKind::Text},
    {"NotePaper", "ACType", TLegacyKind::Integer},
    {"Project", "DrawImage", TLegacyKind::Binary},
    {"Project", "Content", TLegacyKind::Text},
    {"Project", "FormatContent", TLegacyKind::Binary},
    {"Project", "Summary", TLegacyKind::Text},
    {"Project", "FormatSummary", TLegacyKind::Binary},
    {"Task", "TimeRemind", TLegacyKind::Boolean, true},
    {"Task", "RemindDT", TLegacyKind::DateTime},
    {"Task", "HaveChildren", TLegacyKind::Boolean, true},
    {"Task", "Summary", TLegacyKind::Text},
    {"Task", "FormatSummary", TLegacyKind::Binary},
    {"UserInfo", "OrderIndex", TLegacyKind::Integer},
};

// The position is the value stored in ACType: ACDay 0, ACWeek 1, ACMonth 2, ACYear 3. Reordering
// the list would change the stored kinds.
const char* const RuleTables[] = {"ACDay", "ACWeek", "ACMonth", "ACYear"};

QString Q(const char* AName)
{
    return TLegacyStage::QuoteName(QLatin1String(AName));
}

bool HasColumn(TLegacyStage& AStage, const QString& ATable, const QString& AColumn)
{
    return LegacyColumnIndex(AStage.Columns(ATable), AColumn) >= 0;
}

} // namespace

TAccessCheckDataBaseStruct::TAccessCheckDataBaseStruct(TLegacyStage& ATask, TLegacyStage& AKnowledge, double ANow)
    : FTask(ATask), FKnowledge(AKnowledge), FNow(TLegacyValue::MakeDateTime(ANow))
{
}

// Built from the same two lists that UpgradeDataBase() walks, so an entry added there appears here
// as well. No stage is consulted: columns a given file already has are named too, while those only
// CompleteImportedColumns() adds are not.
std::vector<TAccessCheckDataBaseStruct::TAdded> TAccessCheckDataBaseStruct::AddedByUpgrade()
{
    std::vector<TAdded> added;
    const QString gtd = QStringLiteral("GTD.mdb");
    for (const char* table : TimeStampTables) {
        added.push_back({gtd, QLatin1String(table), QStringLiteral("CreateDT")});
        added.push_back({gtd, QLatin1String(table), QStringLiteral("UpdateDT")});
    }
    for (const TAddedColumn& c : AddedColumns)
        added.push_back({gtd, QLatin1String(c.Table), QLatin1String(c.Column)});
    added.push_back({QStringLiteral("Knowledge.mdb"), QStringLiteral("Knowledge"), QStringLiteral("CreateDT")});
    added.push_back({QStringLiteral("Knowledge.mdb"), QStringLiteral("Knowledge"), QStringLiteral("UpdateDT")});
    return added;
}

// Day 0 is 30 December 1899 and the time of day is the fraction, so noon on 1 January 1900 gives
// 2.5.
double TAccessCheckDataBaseStruct::ToOleDays(const QDateTime& ADateTime)
{
    const QTime t = ADateTime.time();
    return static_cast<double>(QDate(1899, 12, 30).daysTo(ADateTime.date())) + t.msecsSinceStartOfDay() / 86400000.0;
}

void TAccessCheckDataBaseStruct::CheckDataBaseStruct()
{
    if (FTask.StoredTableName(QStringLiteral("UserInfo")).isEmpty())
        // No user table: not a data file of the older version.
        throw TLegacySource::DamagedError(QStringLiteral("GTD.mdb"));
    // Must be read before UpgradeDataBase(), which adds this very column; afterwards the test
    // would succeed for every file.
    FUpgraded = HasColumn(FTask, FTask.StoredTableName(QStringLiteral("UserInfo")), QStringLiteral("OrderIndex"));
    // One transaction per stage, both opened before the first change. An exception in any step
    // leaves the function before either Commit().
    Platform::TSqlTransaction task(FTask.Db());
    Platform::TSqlTransaction knowledge(FKnowledge.Db());
    UpgradeDataBase();
    // Only a column that was just added is filled; a file that already had ACType keeps its own
    // values.
    if (FACTypeAdded)
        UpdateACType();
    // The MkValue column marks the layout with one row per answer. A table without it is left as
    // it is.
    const QString answers = FTask.StoredTableName(QStringLiteral("MK66"));
    if (!answers.isEmpty() && HasColumn(FTask, answers, QStringLiteral("MkValue"))) {
        CreateMK662Table();
        ConvertMK66();
    }
    CleanKnowledgeDataBase();
    task.Commit();
    knowledge.Commit();
}

// Does nothing when the table is absent or the column exists, so stored values are never
// overwritten and overlapping lists can be applied one after the other. The first caller to add a
// column decides its fill.
void TAccessCheckDataBaseStruct::AddMissing(TLegacyStage& AStage, const QString& ATable, const TLegacyColumn& AColumn,
                                            const TLegacyValue& AFill)
{
    const QString stored = AStage.StoredTableName(ATable);
    if (stored.isEmpty() || HasColumn(AStage, stored, AColumn.Name))
        return;
    AStage.AddColumn(stored, AColumn, AFill);
    // UpdateACType() depends on this flag, which is set whichever list brought the column in.
    if (LegacyNameEquals(stored, QStringLiteral("NotePaper")) && LegacyNameEquals(AColumn.Name, QStringLiteral("ACType")))
        FACTypeAdded = true;
}

void TAccessCheckDataBaseStruct::AddTimeStamps(TLegacyStage& AStage, const QString& ATable)
{
    AddMissing(AStage, ATable, {QStringLiteral("CreateDT"), TLegacyKind::DateTime}, FNow);
    AddMissing(AStage, ATable, {QStringLiteral("UpdateDT"), TLegacyKind::DateTime}, FNow);
}

void TAccessCheckDataBaseStruct::UpgradeDataBase()
{
    // The old list, table by table; its time stamps come first per table.
    for (const char* table : TimeStampTables)
        AddTimeStamps(FTask, QLatin1String(table));
    for (const TAddedColumn& c : AddedColumns)
        AddMissing(FTask, QLatin1String(c.Table), {QLatin1String(c.Column), c.Kind},
                   c.FalseByDefault ? TLegacyValue::MakeBoolean(false) : TLegacyValue());
    // Runs after the explicit lists, so it only adds what they left out.
    CompleteImportedColumns(FTask, QStringLiteral("GTD.mdb"));
    // Knowledge is read from "Knowledge.mdb"; the copy "GTD.mdb" carried goes.
    if (!FTask.StoredTableName(QStringLiteral("Knowledge")).isEmpty())
        FTask.DropTable(QStringLiteral("Knowledge"));
}

// A note found in several rule tables takes the last match: one in both ACDay and ACMonth is set
// to 0 and then to 2. A note found in none keeps the NULL the new column started with.
void TAccessCheckDataBaseStruct::UpdateACType()
{
    const QString notes = FTask.StoredTableName(QStringLiteral("NotePaper"));
    if (notes.isEmpty())
        return;
    for (int kind = 0; kind < 4; ++kind) {
        const QString rules = FTask.StoredTableName(QLatin1String(RuleTables[kind]));
        if (rules.isEmpty())
            continue;
        // Later kinds win, as the statements ran in this order.
        Platform::TSqlStatement update(FTask.Db(), QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 COLLATE NOCASE IN (SELECT %3 FROM %4)")
                                                       .arg(TLegacyStage::QuoteName(notes), Q("ACType"), Q("NotePaperID"),
                                                            TLegacyStage::QuoteName(rules)));
        update.BindInt64(1, kind);
        update.Execute();
    }
}

// Makes 127 text columns: the contact's key, Mk1 to Mk66 and User1 to User60. ConvertMK66() fills
// only the first 67, so the User columns stay NULL.
void TAccessCheckDataBaseStruct::CreateMK662Table()
{
    TLegacyColumns columns{{QStringLiteral("LinkmanID"), TLegacyKind::Text}};
    for (int i = 1; i <= 66; ++i)
        columns.push_back({QStringLiteral("Mk%1").arg(i), TLegacyKind::Text});
    for (int i = 1; i <= 60; ++i)
        columns.push_back({QStringLiteral("User%1").arg(i), TLegacyKind::Text});
    FTask.CreateTable(QStringLiteral("MK662"), columns);
}

// Reads the answers sorted by contact, collects those of one contact in memory and writes them as
// a single row when the contact changes. The result is built in MK662 and then moved to its final
// name.
void TAccessCheckDataBaseStruct::ConvertMK66()
{
    const QString answers = FTask.StoredTableName(QStringLiteral("MK66"));
    const TLegacyColumns columns = FTask.Columns(answers);
    const int idAt = LegacyColumnIndex(columns, QStringLiteral("LinkmanID"));
    const int valueAt = LegacyColumnIndex(columns, QStringLiteral("MkValue"));
    const int orderAt = LegacyColumnIndex(columns, QStringLiteral("OrderIndex"));
    if (idAt < 0 || valueAt < 0 || orderAt < 0)
        throw TLegacyError(QStringLiteral("Table \"MK66\" lacks LinkmanID, MkValue or OrderIndex"));
    // Jet sorts text without regard to case; answers of one contact in
    // several spellings meet in one row, under the first spelling read.
    Platform::TSqlStatement read(FTask.Db(), QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1 COLLATE NOCASE, %3, rowid")
                                                 .arg(Q("LinkmanID"), Q("MkValue"), Q("OrderIndex"), TLegacyStage::QuoteName(answers)));
    QStringList params;
    // ?1 is the contact and ?2 to ?67 are the 66 answers.
    for (int i = 1; i <= 67; ++i)
        params << QStringLiteral("?%1").arg(i);
    QStringList names{Q("LinkmanID")};
    for (int i = 1; i <= 66; ++i)
        names << TLegacyStage::QuoteName(QStringLiteral("Mk%1").arg(i));
    Platform::TSqlStatement insert(FTask.Db(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                   .arg(Q("MK662"), names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
    QString current;
    // Slot 0 is unused, so question n sits at index n and is bound to parameter n + 1: question 5
    // goes from slot 5 to ?6, which is column Mk5.
    std::vector<TLegacyValue> answersOf(67);
    auto post = [&] {
        // Nothing has been collected before the first contact, so the first change of contact
        // writes no row.
        if (current.isEmpty())
            return;
        insert.BindText(1, current);
        for (int i = 1; i <= 66; ++i)
            TLegacyStage::BindValue(insert, i + 1, answersOf[static_cast<size_t>(i)]);
        insert.Execute();
        insert.Reset();
    };
    while (read.Step()) {
        const QString id = read.ColumnText(0);
        if (id.isEmpty())
            continue;
        if (!LegacyNameEquals(id, current)) {
            post();
            current = id;
            // Clears the previous contact's answers; questions the new contact did not answer
            // would otherwise inherit them.
            std::fill(answersOf.begin(), answersOf.end(), TLegacyValue());
        }
        const TLegacyValue order = TLegacyStage::ReadValue(read, 2, columns[static_cast<size_t>(orderAt)].Kind);
        const qint64 question = order.IsNull() ? 0 : order.AsInteger();
        // A NULL order counts as 0 and is dropped like any number outside 1 to 66. When a question
        // occurs twice for a contact, the row read later wins, even if its answer is NULL.
        if (question >= 1 && question <= 66) {
            const TLegacyValue answer = TLegacyStage::ReadValue(read, 1, columns[static_cast<size_t>(valueAt)].Kind);
            answersOf[static_cast<size_t>(question)] = answer.IsNull() ? TLegacyValue() : TLegacyValue::MakeText(answer.AsText());
        }
    }
    // The loop writes a contact only when another one follows, so the last one is written here.
    post();
    // SQLite ignores case in table names, so "MK66" has to go before "Mk66" can be created; that
    // is why the rows wait in MK662. The loop has already run the reading statement to its end,
    // which matters because SQLite refuses to drop a table while a query is still reading.
    FTask.DropTable(answers);
    // The layout is read back from MK662 so that both tables have the same column order, on which
    // the SELECT * copy relies.
    TLegacyColumns converted = FTask.Columns(QStringLiteral("MK662"));
    FTask.CreateTable(QStringLiteral("Mk66"), converted);
    Platform::TSqlStatement(FTask.Db(), QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(Q("Mk66"), Q("MK662"))).Execute();
    FTask.DropTable(QStringLiteral("MK662"));
    // Needed a second time because the run in UpgradeDataBase() skipped this table while it still
    // had MkValue.
    CompleteImportedColumns(FTask, QStringLiteral("GTD.mdb"));
}

// FUpgraded comes from the task file but decides here about the knowledge file: without the later
// layout, every table except Knowledge is dropped. The columns are completed afterwards in either
// case.
void TAccessCheckDataBaseStruct::CleanKnowledgeDataBase()
{
    if (!FUpgraded)
        for (const QString& table : FKnowledge.TableNames())
            if (!LegacyNameEquals(table, QStringLiteral("Knowledge")))
                FKnowledge.DropTable(table);
    AddTimeStamps(FKnowledge, QStringLiteral("Knowledge"));
    CompleteImportedColumns(FKnowledge, QStringLiteral("Knowledge.mdb"));
}

// Walks the importers' own schema list, limited to the tables of AFile. It can run twice on the
// same stage, since AddMissing() passes over columns that are already there.
void TAccessCheckDataBaseStruct::CompleteImportedColumns(TLegacyStage& AStage, const QString& AFile)
{
    // Columns the importers read that no statement of the list adds: time
    // stamps get the run's start, Yes/No columns No, the others NULL.
    for (const TLegacySchemaTable& table : LegacyImportedTables()) {
        if (!LegacyNameEquals(table.File, AFile))
            continue;
        // The answers are completed once they have their later layout.
        if (LegacyNameEquals(table.Name, QStringLiteral("Mk66")) && !AStage.StoredTableName(table.Name).isEmpty() &&
            HasColumn(AStage, AStage.StoredTableName(table.Name), QStringLiteral("MkValue")))
            continue;
        for (const TLegacyColumn& column : table.Columns) {
            TLegacyValue fill;
            if (LegacyNameEquals(column.Name, QStringLiteral("CreateDT")) || LegacyNameEquals(column.Name, QStringLiteral("UpdateDT")))
                fill = FNow;
            else if (column.Kind == TLegacyKind::Boolean)
                fill = TLegacyValue::MakeBoolean(false);
            AddMissing(AStage, table.Name, column, fill);
        }
    }
}
