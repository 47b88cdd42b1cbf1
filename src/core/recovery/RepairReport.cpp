/*
 * Turns what a repair found into texts for the user and into a form that can be kept. Small
 * lookups by table and column name decide what a row is called, and which tables are the program's
 * own. Queries on the rebuilt database then fill the report with record names and with tasks that
 * lost their place. From the filled report come a short text with cut-off lists, a full list as
 * UTF-8 text, and compact JSON that is read back later. The grouping expects the left-out values
 * of one row to stand next to each other, so entries must be added row by row.
 */
#include "core/recovery/RepairReport.h"

#include "core/DataMgr.DataDefine.h"
#include "core/FieldChanges.h"
#include "core/recovery/RepairValue.h"
#include "core/recovery/RestoreCommit.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

// The texts of what a repair kept (in the language tables beside the
// others; declared here, their one user).
namespace LanguageCtr_DataMgr {
extern const TResStringRec sdxRepairKeptRecords;
extern const TResStringRec sdxRepairKeptCount;
extern const TResStringRec sdxRepairKeptFromPages;
extern const TResStringRec sdxRepairSchemaRebuilt;
extern const TResStringRec sdxRepairRowsUnmatched;
extern const TResStringRec sdxRepairUnplacedHead;
extern const TResStringRec sdxRepairUnplacedRow;
extern const TResStringRec sdxRepairUnplacedNoTable;
extern const TResStringRec sdxRepairUnplacedTables;
extern const TResStringRec sdxRepairUnplacedOr;
extern const TResStringRec sdxRepairUnplacedStale;
extern const TResStringRec sdxRepairFreeListPartial;
extern const TResStringRec sdxRepairRecycledNamed;
extern const TResStringRec sdxRepairTasksInRecycleBin;
extern const TResStringRec sdxRepairInRecycleBin;
extern const TResStringRec sdxRepairSomeInRecycleBin;
extern const TResStringRec sdxRepairDisplacedParentInRecycleBin;
extern const TResStringRec sdxRepairRecordLost;
extern const TResStringRec sdxRepairRecordUncounted;
extern const TResStringRec sdxRepairConflictsLost;
extern const TResStringRec sdxRepairConflictsUncounted;
} // namespace LanguageCtr_DataMgr

namespace Repair {

namespace {

// The records a report names one by one; beyond them it counts.
constexpr int NamedRecords = 12;
// The values a report names of records counted by their kind.
constexpr int NamedValues = 6;

// The statement that reads a row's name (and, of a task, its kind) by its
// rowid (:r) from the rebuilt file; empty where the table's rows have no
// name the user knows.
QString NameSql(const QString& table, const QList<TColumn>& columns)
{
    // The match is exact, case included. It keeps the statements below from naming a column the
    // given table does not have, which would fail when they are prepared.
    const auto has = [&](const char* name) {
        return std::any_of(columns.begin(), columns.end(), [&](const TColumn& c) { return c.Name == QLatin1String(name); });
    };
    // A table with a name column of its own is read directly. The second result column is the kind
    // for Task and NULL for the others, so callers can read column 1 whatever the table. The
    // three-argument arg() replaces in one pass, so a % inside a table's name is not taken for a
    // place marker.
    const QString own = NameColumn(table);
    if (!own.isEmpty() && has(own.toLatin1().constData()))
        return QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = :r")
            .arg(Quoted(own), table == QLatin1String("Task") && has("GTDType") ? QStringLiteral("GTDType") : QStringLiteral("NULL"),
                 Quoted(table));
    // A row beside a task, such as one of TaskSummary, goes by the subject and kind of the task it
    // refers to. The inner join gives no row when that task is not in the rebuilt file, and
    // callers take that as no name.
    if (table.startsWith(QLatin1String("Task")) && has("TaskID"))
        return QStringLiteral("SELECT t.Subject, t.GTDType FROM %1 x JOIN Task t ON t.TaskID = x.TaskID WHERE x.rowid = :r")
            .arg(Quoted(table));
    // The same for a contact's side tables: a ContactPhone row is named by the FullName found
    // through its ContactID. The kind is compared by address, which works because RecordKind
    // returns the same text object for every contact table.
    if (RecordKind(table) == &LanguageCtr_DataMgr::sdxRecordContact && has("ContactID"))
        return QStringLiteral("SELECT m.FullName, NULL FROM %1 x JOIN ContactMain m ON m.ContactID = x.ContactID "
                              "WHERE x.rowid = :r")
            .arg(Quoted(table));
    return {};
}

// What the user never sees of a record: its keys and the keys it refers
// to, its place among its siblings, the stamps of the synchronisation.
bool Bookkeeping(const TColumn& column)
{
    // The test on the ending catches TaskID, ContactID and ParentID alike, so a new column whose
    // name ends in "ID" is hidden from the user without any change here. For a hidden column
    // ValueText gives an empty text, which Text() leaves out and List() replaces with the column's
    // name.
    const QString& name = column.Name;
    return column.Key || name.endsWith(QLatin1String("ID")) || name == QLatin1String("OrderIndex")
           || name == QLatin1String("DeleteFlag") || name == QLatin1String("CreateDT") || name == QLatin1String("UpdateDT")
           || name == QLatin1String("ClientModify") || name == QLatin1String("ForeignType")
           || name.startsWith(QLatin1String("Week_Create"));
}

// The name the user knows a value of a record of the user's by.
const TResStringRec* ValueName(const QString& table, const QString& column)
{
    using namespace LanguageCtr_DataMgr;
    using namespace LanguageCtr_Form;
    // This column means the body of a Knowledge or Diary row but a remark elsewhere, so it is
    // settled before the list below, which looks at the column alone.
    if (column == QLatin1String("RemarkText"))
        return table == QLatin1String("Knowledge") || table == QLatin1String("Diary") ? &sdxRepairValueBody
                                                                                      : &sdxRepairValueRemark;
    // The list holds pointers to the texts, and ValueText loads the one found. RemindCheck and
    // RemindDT share one text, so a row that lost both would name it twice if Text() and List()
    // did not drop repeats.
    static const struct {
        const char* Column;
        const TResStringRec* Name;
    } names[] = {
        {"SummaryText", &sdxRepairValueSummary},
        {"Picture", &sdxRepairValuePicture},
        {"ImageFileBlob", &sdxRepairValuePhoto},
        {"FileBlob", &sdxRepairValueContent},
        {"Subject", &sdxFormSubject},
        {"GTDType", &sdxFormGTDType},
        {"ProjectType", &sdxRepairValueProjectType},
        {"Context", &sdxRepairValueContext},
        {"Flagging", &sdxRepairValueFlag},
        {"Status", &sdxFormStatus},
        {"CompletedPercent", &sdxFormCompletionRate},
        {"EstimatedTime", &sdxFormDuration},
        {"StartDT", &sdxFormBeginDT},
        {"ScheduleDT", &sdxFormIntendDT},
        {"EndDT", &sdxFormEndDT},
        {"Quadrant", &sdxFormDegreeLevel},
        {"Tag", &sdxFormLabelTag},
        {"Remark", &sdxRepairValueRemark},
        {"RemindCheck", &sdxFormRemind},
        {"RemindDT", &sdxFormRemind},
        {"PreRemindMinute", &sdxFormReminderBefore},
        {"InMoney", &sdxRepairValueIncome},
        {"OutMoney", &sdxRepairValueExpense},
        {"Energy", &sdxFormEnergy},
        {"ContactName", &sdxFormContact},
        {"FullName", &sdxFormName},
    };
    for (const auto& n : names)
        if (column == QLatin1String(n.Column))
            return n.Name;
    // Null is an ordinary answer: ValueText then uses the general text for other values.
    return nullptr;
}

// Names joined, the first few of them and how many in all.
QString JoinCounted(const QStringList& names, int shown)
{
    using namespace LanguageCtr_DataMgr;
    // The number given after a cut is that of all names, not of those left out: 15 names with 12
    // shown give the first 12 and the number 15. Exactly 12 names are joined whole.
    const QString separator = LoadResString(sdxRepairValueSeparator);
    if (names.size() <= shown)
        return names.join(separator);
    return FormatResString(sdxRepairMore, {names.mid(0, shown).join(separator), QString::number(names.size())});
}

// The kind of a table's records as the report counts them ("任务").
QString KindText(const QString& table)
{
    // Empty for a table that holds none of the user's records; LostLines and Text() test for that
    // to tell such tables apart.
    const TResStringRec* kind = RecordKind(table);
    return kind ? LoadResString(*kind) : QString();
}

// The lines of the rows not kept, by table: counted by kind (named where
// their name read; names joined by join), else by table; the record of an
// earlier repair in the user's words; the program's upkeep not at all.
QStringList LostLines(const TRepairReport& report, const std::function<QString(const QStringList&)>& join)
{
    using namespace LanguageCtr_DataMgr;
    // The caller's join decides how many names are shown: Text() cuts the list, List() gives all
    // of it. Counted tables come first, then those whose loss could not be counted.
    QStringList lines;
    for (auto it = report.LostRows.cbegin(); it != report.LostRows.cend(); ++it) {
        const QString kind = KindText(it.key());
        const QStringList names = report.LostNames.value(it.key());
        const TProgramTable program = ProgramTable(it.key());
        if (program == TProgramTable::Upkeep || program == TProgramTable::Changes)
            continue;
        // The program's tables are tested before the kind. RecordKind knows none of them, so they
        // would otherwise be told by their bare table name.
        if (program == TProgramTable::Record)
            lines << FormatText(sdxRepairRecordLost, QString::number(it.value()));
        else if (program == TProgramTable::Conflicts)
            lines << FormatText(sdxRepairConflictsLost, QString::number(it.value()));
        else if (kind.isEmpty())
            lines << FormatResString(sdxRepairRowsLost, {it.key(), QString::number(it.value())});
        else if (names.isEmpty())
            lines << FormatResString(sdxRepairRecordsLost, {QString::number(it.value()), kind});
        else
            lines << FormatResString(sdxRepairRecordsLostNamed, {QString::number(it.value()), kind, join(names)});
    }
    // A table that also has a count in LostRows was told above, so it is passed over here and does
    // not appear twice.
    for (const QString& table : report.UncountedTables) {
        const TProgramTable program = ProgramTable(table);
        if (report.LostRows.contains(table) || program == TProgramTable::Upkeep || program == TProgramTable::Changes)
            continue;
        const QString kind = KindText(table);
        // The same order of tests as above, with texts that give no number.
        lines << (program == TProgramTable::Record      ? LoadResString(sdxRepairRecordUncounted)
                  : program == TProgramTable::Conflicts ? LoadResString(sdxRepairConflictsUncounted)
                  : kind.isEmpty()                 ? FormatText(sdxRepairRowsUncounted, table)
                                                   : FormatText(sdxRepairRecordsUncounted, kind));
    }
    return lines;
}

// The paragraph of a displaced group.
QString DisplacedText(const TRepairDisplaced& moved, const QString& records)
{
    using namespace LanguageCtr_DataMgr;
    // A lost parent is tested first, since ParentRecycled says something only about a parent that
    // was kept.
    const TResStringRec& text = !moved.ParentKept       ? sdxRepairDisplacedParentLost
                                : moved.ParentRecycled ? sdxRepairDisplacedParentInRecycleBin
                                                       : sdxRepairDisplacedParentInInbox;
    return FormatResString(text, {QString::number(moved.Records.size()), records});
}

} // namespace

// Sorts tables by exact name into those the program keeps for itself. LostLines uses the result to
// choose a wording or to stay silent, and Complete() to decide which losses count, so a new
// internal table left out here is reported like one of the user's.
TProgramTable ProgramTable(const QString& table)
{
    // The record of what a repair gave (RepairedCloudRows.h).
    if (table == QLatin1String("RepairedValue"))
        return TProgramTable::Record;
    // The record of what changed here, field by field (core/FieldChanges.h).
    if (table == QLatin1String(FieldChanges::RecordTable))
        return TProgramTable::Changes;
    // The notes of the synchronisation's conflicts (sync/CloudSync.Conflicts.h).
    if (table == QLatin1String("CloudSyncConflict"))
        return TProgramTable::Conflicts;
    // The numbers of the local changes (sync/CloudSync.LocalChanges.h), the
    // journals of an inbox-to-knowledge conversion and of an import under
    // way, the installation's tag, AUTOINCREMENT's counters, the writer of a
    // write under way (never a row outside its transaction).
    for (const char* upkeep : {"CloudSyncLocalChange", "InboxKnowledgeJournal", "LegacyImportJournal", "GlobalConfig",
                               "sqlite_sequence", FieldChanges::WriterTable})
        if (table == QLatin1String(upkeep))
            return TProgramTable::Upkeep;
    // None means only that the table is not listed above. Whether its rows are records the user
    // knows is for RecordKind to say.
    return TProgramTable::None;
}

// Several tables may share one text: a task's summary counts as a task, a contact's phone as a
// contact. The result points to a text object that is not the caller's to free, and it is null for
// a table with no kind the user knows.
const TResStringRec* RecordKind(const QString& table)
{
    using namespace LanguageCtr_DataMgr;
    if (table == QLatin1String("Knowledge"))
        return &sdxRecordKnowledge;
    if (table == QLatin1String("Diary"))
        return &sdxRecordDiary;
    if (table == QLatin1String("Dream"))
        return &sdxRecordDream;
    if (table == QLatin1String("Task") || table == QLatin1String("TaskSummary") || table == QLatin1String("TaskCirculate")
        || table == QLatin1String("TaskContact"))
        return &sdxRecordTask;
    if (table == QLatin1String("Remind"))
        return &sdxRecordRemind;
    if (table == QLatin1String("Attachment") || table == QLatin1String("HTMLAttachment"))
        return &sdxRecordAttachment;
    if (table == QLatin1String("ContactCategory"))
        return &sdxRecordContactCategory;
    // Each of these must give the same object, since NameSql recognises a contact table by that
    // address.
    static const char* const contactTables[] = {"ContactMain",    "ContactPhone",        "ContactInternet", "ContactCompany",
                                                "ContactAddress", "ContactAuxiliary",    "ContactUser",     "ContactRemark",
                                                "ContactImage",   "ContactCategoryLink", "ContactConnect",  "ContactMK66"};
    for (const char* contact : contactTables)
        if (table == QLatin1String(contact))
            return &sdxRecordContact;
    return nullptr;
}

// Besides naming rows, this decides which tables Text() counts as records: a kept table with an
// empty result here is not counted. Giving a side table a name column would therefore count its
// rows as records of their own.
QString NameColumn(const QString& table)
{
    if (table == QLatin1String("Knowledge") || table == QLatin1String("Diary") || table == QLatin1String("Dream")
        || table == QLatin1String("Task") || table == QLatin1String("Remind") || table == QLatin1String("ContactCategory"))
        return QStringLiteral("Subject");
    if (table == QLatin1String("ContactMain"))
        return QStringLiteral("FullName");
    if (table == QLatin1String("Attachment") || table == QLatin1String("HTMLAttachment"))
        return QStringLiteral("FileName");
    return {};
}

// The kind shown is the most exact one available: first the text for the task's own kind, then the
// kind of the table, at last the table's name.
QString RecordText(const QString& table, const QString& name, const std::optional<qint64>& gtdType)
{
    using namespace LanguageCtr_DataMgr;
    QString kind;
    // The value is used only for tables whose name begins with Task. It comes from a stored row
    // and may be no known kind; where the text for it is empty, the test below falls back to the
    // table's kind.
    if (gtdType && table.startsWith(QLatin1String("Task")))
        kind = TLanguageCtrDataDefine::GetGTDTypeStr(TGTDType(*gtdType));
    if (kind.isEmpty()) {
        const TResStringRec* own = RecordKind(table);
        kind = own ? LoadResString(*own) : table;
    }
    return FormatResString(sdxRepairRecord, {kind, name});
}

// There are three outcomes: the column's name in a general wording for a table without a
// user-facing kind, an empty text for a column the user never sees, and otherwise the known name
// or the one for other values.
QString ValueText(const QString& table, const TColumn& column)
{
    using namespace LanguageCtr_DataMgr;
    if (!RecordKind(table))
        return FormatText(sdxRepairValueField, column.Name);
    if (Bookkeeping(column))
        return {};
    const TResStringRec* name = ValueName(table, column.Name);
    return LoadResString(name ? *name : sdxRepairValueOther);
}

// Names a row as it stands in the database now. TSqlError is not caught here, unlike in
// NameFromOtherTable, so the caller has to be ready for it. The result is empty when the table has
// no naming statement or the statement finds no row.
QString RecordNow(Platform::TSqlDatabase& db, const QString& table, qint64 rowId)
{
    // The columns are read from the database itself, so the naming statement fits its present
    // shape. For a table that does not exist SQLite gives no rows, the list stays empty and so
    // does the result.
    QList<TColumn> columns;
    // cid, name, type, notnull, dflt_value, pk
    Platform::TSqlStatement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(table)));
    // SQLite's pk field is the column's place in the primary key, counted from 1, and 0 outside
    // it. Testing for non-zero thus marks every column of a key made of several.
    while (info.Step())
        columns.append({info.ColumnText(1), info.ColumnText(2), info.ColumnInt64(3) != 0, info.ColumnInt64(5) != 0, QString()});
    const QString sql = NameSql(table, columns);
    if (sql.isEmpty())
        return {};
    Platform::TSqlStatement read(db, sql);
    read.BindInt64(1, rowId);
    // No row means either that the rowid is gone or, for a side table, that the join did not find
    // its task or contact.
    if (!read.Step())
        return {};
    // Trimming only decides whether the name is blank. A name of spaces alone gives the text for a
    // missing subject, while any other is shown as stored, its outer spaces included.
    const QString name = read.ColumnText(0).trimmed();
    return RecordText(table, name.isEmpty() ? LoadResString(LanguageCtr_Form::sdxFormRecycleNoSubject) : read.ColumnText(0),
                      read.ColumnIsNull(1) ? std::nullopt : std::optional(read.ColumnInt64(1)));
}

// Fills Record for the entries of LeftOut from index first to the end. The caller has to make sure
// that they all belong to this table: the entries' own Table is not checked, and a rowid of
// another table would pick up a wrong name.
void NameFromOtherTable(Platform::TSqlDatabase& rebuilt, TRepairReport& report, qsizetype first, const QString& table,
                        const QList<TColumn>& columns)
{
    const QString sql = NameSql(table, columns);
    if (sql.isEmpty() || first >= report.LeftOut.size())
        return;
    // The pointer lets the statement be prepared inside the try and still live through the loop.
    // If preparing fails, as when the rebuilt file lacks a table it needs, the entries keep the
    // Record they had.
    std::unique_ptr<Platform::TSqlStatement> read;
    try {
        read = std::make_unique<Platform::TSqlStatement>(rebuilt, sql);
    } catch (const Platform::TSqlError&) {
        return;
    }
    // Holds the rowid of the last lookup. The smallest value could itself be a rowid, so the loop
    // also tests for the first entry and does not rely on this start value.
    qint64 named = std::numeric_limits<qint64>::min();
    QString record;
    for (qsizetype i = first; i < report.LeftOut.size(); ++i) {
        TRepairLeftOut& value = report.LeftOut[i];
        // One lookup serves a run of entries of the same row: for the rowids 5, 5, 7 the statement
        // runs twice, and the second entry reuses the name found for the first.
        if (i == first || value.RowId != named) {
            named = value.RowId;
            record.clear();
            // The statement is reset for each row, as SQLite refuses to bind a value to one that
            // has been stepped and not reset. A blank name leaves the record empty, which later
            // puts the row among those summed up by kind.
            try {
                const Platform::TSqlStatementReset reset(*read);
                read->BindInt64(1, value.RowId);
                if (read->Step() && !read->ColumnText(0).trimmed().isEmpty())
                    record = RecordText(table, read->ColumnText(0),
                                        read->ColumnIsNull(1) ? std::nullopt : std::optional(read->ColumnInt64(1)));
            } catch (const Platform::TSqlError&) {
                // A failure costs this row its name only; the loop goes on with the next.
                record.clear();
            }
        }
        // Written even when empty, so a Record the entry held before does not survive a lookup
        // that found nothing.
        value.Record = record;
    }
}

// Collects live tasks that no longer stand under their parent, one group for each parent. With
// given holding row 10, a child of row 10 is told unless it is an inbox item or is in given
// itself, and a child of row 11 is not. A child whose parent is not in the file is told only when
// parentsLost is set.
void FindDisplaced(Platform::TSqlDatabase& rebuilt, TRepairReport& report, const QSet<qint64>& given, bool parentsLost)
{
    // Groups added before an error stay in the report, since nothing is rolled back.
    try {
        // The left join keeps a child whose parent is missing, with NULL in the parent's columns.
        // Sorting by ParentID first puts siblings next to each other, which the grouping below
        // needs; without it one parent could get several groups. OrderIndex then keeps the
        // siblings in their own order.
        Platform::TSqlStatement children(
            rebuilt, QStringLiteral("SELECT c.rowid, c.Subject, c.GTDType, c.ParentID, p.rowid, p.DeleteFlag FROM Task c "
                                    "LEFT JOIN Task p ON p.TaskID = c.ParentID "
                                    "WHERE c.ParentID IS NOT NULL AND c.ParentID <> '' AND c.DeleteFlag = 0 "
                                    "ORDER BY c.ParentID, c.OrderIndex, c.rowid"));
        QString parent;
        while (children.Step()) {
            // Tasks in given are not told as displaced, even when their own parent is in given too
            // or is lost.
            if (given.contains(children.ColumnInt64(0)))
                continue;
            // The rowid of a row that exists is never NULL, so NULL here can only come from a join
            // that found no parent.
            const bool parentKept = !children.ColumnIsNull(4);
            if (parentKept ? !given.contains(children.ColumnInt64(4)) : !parentsLost)
                continue;
            // An inbox item under the one that lost its kind hangs under it
            // in the inbox.
            if (parentKept && children.ColumnInt64(2) == gtdInbox)
                continue;
            // A new group begins at the first child, after a group of another table, and whenever
            // the parent changes. The parent text starts empty and the query leaves out empty
            // ParentIDs, so a Task group already in the report is not continued.
            if (report.Displaced.isEmpty() || report.Displaced.last().Table != QLatin1String("Task")
                || children.ColumnText(3) != parent) {
                parent = children.ColumnText(3);
                // DeleteFlag is asked only of a parent that exists; for a lost one the column is
                // NULL and the flag stays false.
                report.Displaced.append({QStringLiteral("Task"), parentKept, {}, parentKept && children.ColumnInt64(5) == 1});
            }
            // The subject goes in as stored, so a task without one is still counted and listed,
            // with an empty name after its kind.
            const QString name = children.ColumnText(1);
            report.Displaced.last().Records
                << RecordText(QStringLiteral("Task"), name, children.ColumnIsNull(2) ? std::nullopt
                                                                                     : std::optional(children.ColumnInt64(2)));
        }
    } catch (const Platform::TSqlError&) {
        // A table of another shape: nothing to tell.
    }
}

// The keys and value types here must match those ReadReport asks for. Counts and rowids are
// written as text because JSON numbers are commonly held as doubles, exact only up to 2^53:
// 9007199254740993 could come back as 9007199254740992. The values of unplaced rows are not
// written, only their number and their tables.
QByteArray ReportContent(const QString& name, const QString& keep, const TRepairReport& report)
{
    QJsonArray leftOut;
    for (const TRepairLeftOut& value : report.LeftOut)
        leftOut.append(QJsonObject{{QStringLiteral("table"), value.Table},
                                   {QStringLiteral("rowid"), QString::number(value.RowId)},
                                   {QStringLiteral("column"), value.Column},
                                   {QStringLiteral("record"), value.Record},
                                   {QStringLiteral("value"), value.Value},
                                   {QStringLiteral("rebuilt"), value.Rebuilt}});
    QJsonObject lost;
    // Table names serve as keys, here and in the three objects below that are filled the same way,
    // so each table has one entry.
    for (auto it = report.LostRows.cbegin(); it != report.LostRows.cend(); ++it)
        lost.insert(it.key(), QString::number(it.value()));
    QJsonObject lostNames;
    for (auto it = report.LostNames.cbegin(); it != report.LostNames.cend(); ++it)
        lostNames.insert(it.key(), QJsonArray::fromStringList(it.value()));
    QJsonArray displaced;
    for (const TRepairDisplaced& d : report.Displaced)
        displaced.append(QJsonObject{{QStringLiteral("table"), d.Table},
                                     {QStringLiteral("parentKept"), d.ParentKept},
                                     {QStringLiteral("parentRecycled"), d.ParentRecycled},
                                     {QStringLiteral("records"), QJsonArray::fromStringList(d.Records)}});
    QJsonObject kept;
    for (auto it = report.Kept.cbegin(); it != report.Kept.cend(); ++it)
        kept.insert(it.key(), QString::number(it.value()));
    QJsonObject fromPages;
    for (auto it = report.FromPages.cbegin(); it != report.FromPages.cend(); ++it)
        fromPages.insert(it.key(), QString::number(it.value()));
    QJsonObject object{{QStringLiteral("file"), name},
                             {QStringLiteral("keep"), keep},
                             {QStringLiteral("leftOut"), leftOut},
                             {QStringLiteral("lostRows"), lost},
                             {QStringLiteral("lostNames"), lostNames},
                             {QStringLiteral("uncounted"), QJsonArray::fromStringList(report.UncountedTables)},
                             {QStringLiteral("displaced"), displaced},
                             {QStringLiteral("kept"), kept},
                             {QStringLiteral("fromPages"), fromPages}};
    // From here on a key is written only when it has something to tell. ReadReport takes an absent
    // key as false, 0 or an empty list, so leaving it out loses nothing.
    if (report.SchemaRebuilt)
        object.insert(QStringLiteral("schemaRebuilt"), true);
    if (report.UnmatchedRows > 0)
        object.insert(QStringLiteral("unmatched"), QString::number(report.UnmatchedRows));
    if (!report.UnplacedTables.isEmpty())
        object.insert(QStringLiteral("unplacedTables"), QJsonArray::fromStringList(report.UnplacedTables));
    if (report.FreeListPartial)
        object.insert(QStringLiteral("freeListPartial"), true);
    if (!report.Recycled.isEmpty()) {
        QJsonArray recycled;
        for (const TRepairReport::TRecycled& r : report.Recycled)
            recycled.append(QJsonObject{{QStringLiteral("table"), r.Table},
                                        {QStringLiteral("rowid"), QString::number(r.RowId)},
                                        {QStringLiteral("record"), r.Record}});
        object.insert(QStringLiteral("recycled"), recycled);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Rebuilds a report from what ReportContent wrote. Only content that is no JSON object, or a
// number of files other than one, gives nullopt. A missing key or one of the wrong type reads as
// empty, 0 or false, so a report written with fewer keys still opens.
std::optional<TRepairReport> ReadReport(const RestoreCommit::TUnseenReport& kept)
{
    const QJsonDocument document = QJsonDocument::fromJson(kept.Report);
    if (!document.isObject() || kept.Files.size() != 1)
        return std::nullopt;
    const QJsonObject object = document.object();
    TRepairReport report;
    // The paths come from the kept entry and not from the JSON: the copy of the damaged file is
    // expected in the keep folder under the file's own name.
    report.File = kept.Files.first();
    report.KeptFile = QDir(kept.KeepFolder).absoluteFilePath(QFileInfo(report.File).fileName());
    // The list is named only if it is there now, so that Text() does not send the user to a file
    // that is gone.
    if (const QString list = QDir(kept.KeepFolder).absoluteFilePath(ListName()); QFileInfo(list).isFile())
        report.ListFile = list;
    for (const QJsonValue& v : object.value(QStringLiteral("leftOut")).toArray()) {
        const QJsonObject value = v.toObject();
        // The values are given by position and must follow the order of TRepairLeftOut's members.
        // The rowid was written as text; a plain JSON number here would read as an empty text and
        // become 0.
        report.LeftOut.append({value.value(QStringLiteral("table")).toString(),
                               value.value(QStringLiteral("rowid")).toString().toLongLong(),
                               value.value(QStringLiteral("column")).toString(),
                               value.value(QStringLiteral("record")).toString(),
                               value.value(QStringLiteral("value")).toString(),
                               value.value(QStringLiteral("rebuilt")).toBool()});
    }
    const QJsonObject lost = object.value(QStringLiteral("lostRows")).toObject();
    // Text that is no number gives 0, but the table still gets its entry and thus still counts as
    // having lost rows.
    for (auto it = lost.begin(); it != lost.end(); ++it)
        report.LostRows.insert(it.key(), it.value().toString().toLongLong());
    const QJsonObject lostNames = object.value(QStringLiteral("lostNames")).toObject();
    for (auto it = lostNames.begin(); it != lostNames.end(); ++it) {
        QStringList names;
        for (const QJsonValue& n : it.value().toArray())
            names << n.toString();
        report.LostNames.insert(it.key(), names);
    }
    for (const QJsonValue& v : object.value(QStringLiteral("uncounted")).toArray())
        report.UncountedTables << v.toString();
    for (const QJsonValue& v : object.value(QStringLiteral("displaced")).toArray()) {
        const QJsonObject d = v.toObject();
        TRepairDisplaced displaced;
        displaced.Table = d.value(QStringLiteral("table")).toString();
        displaced.ParentKept = d.value(QStringLiteral("parentKept")).toBool();
        displaced.ParentRecycled = d.value(QStringLiteral("parentRecycled")).toBool();
        for (const QJsonValue& r : d.value(QStringLiteral("records")).toArray())
            displaced.Records << r.toString();
        report.Displaced << displaced;
    }
    const QJsonObject keptRows = object.value(QStringLiteral("kept")).toObject();
    for (auto it = keptRows.begin(); it != keptRows.end(); ++it)
        report.Kept.insert(it.key(), it.value().toString().toLongLong());
    const QJsonObject fromPages = object.value(QStringLiteral("fromPages")).toObject();
    for (auto it = fromPages.begin(); it != fromPages.end(); ++it)
        report.FromPages.insert(it.key(), it.value().toString().toLongLong());
    report.SchemaRebuilt = object.value(QStringLiteral("schemaRebuilt")).toBool();
    report.UnmatchedRows = object.value(QStringLiteral("unmatched")).toString().toLongLong();
    for (const QJsonValue& v : object.value(QStringLiteral("unplacedTables")).toArray())
        report.UnplacedTables << v.toString();
    report.FreeListPartial = object.value(QStringLiteral("freeListPartial")).toBool();
    for (const QJsonValue& v : object.value(QStringLiteral("recycled")).toArray()) {
        const QJsonObject r = v.toObject();
        report.Recycled.append({r.value(QStringLiteral("table")).toString(),
                                r.value(QStringLiteral("rowid")).toString().toLongLong(),
                                r.value(QStringLiteral("record")).toString()});
    }
    return report;
}

// ReadReport looks for the list under this name in the keep folder. If the name changes, lists
// already kept under the old one are no longer found.
QString ListName()
{
    return QStringLiteral("Repair_report.txt");
}

// The full counterpart of Text(): no list of names is cut, rows without a name are listed singly,
// and columns hidden from the user in the short text appear by their name. It reads only the
// report and the time it is given, and returns the bytes without writing a file.
QByteArray List(const TRepairReport& report, const QDateTime& now)
{
    using namespace LanguageCtr_DataMgr;
    const QString separator = LoadResString(sdxRepairValueSeparator);
    QStringList paragraphs{FormatResString(sdxRepairListHead, {report.File, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}),
                           FormatText(sdxRepairDone, report.File)};
    // A line a row: the record as the user knows it (else its table and
    // row) and each of its values left out (else the column).
    QStringList lines;
    // Each pass takes one run of entries with the same table and rowid. For (Task, 5), (Task, 5),
    // (Task, 7) the first pass ends with j at 2 and gives one line with two values, the second
    // gives the line for row 7. The first entry always matches itself, so i moves on each time.
    for (qsizetype i = 0; i < report.LeftOut.size();) {
        const TRepairLeftOut& first = report.LeftOut.at(i);
        QStringList values;
        qsizetype j = i;
        for (; j < report.LeftOut.size() && report.LeftOut.at(j).Table == first.Table
               && report.LeftOut.at(j).RowId == first.RowId;
             ++j) {
            const TRepairLeftOut& value = report.LeftOut.at(j);
            // An empty Value marks a column the user does not normally see; here it is told by its
            // column name, so the row still gets a complete line.
            const QString name = value.Value.isEmpty() ? value.Column : value.Value;
            // Two columns can share one name, as the two for the reminder do, and it is then
            // listed once.
            if (!values.contains(name))
                values << name;
        }
        const QString record = first.Record.isEmpty()
                                   ? FormatResString(sdxRepairRow, {first.Table, QString::number(first.RowId)})
                                   : first.Record;
        lines << FormatResString(sdxRepairLeftOutValue, {record, values.join(separator)});
        i = j;
    }
    if (!lines.isEmpty())
        paragraphs << LoadResString(sdxRepairLeftOutHead) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    QStringList recycled;
    // A row whose name did not read is given by table and rowid, in the same words as in the lines
    // above.
    for (const TRepairReport::TRecycled& r : report.Recycled)
        recycled << (r.Record.isEmpty() ? FormatResString(sdxRepairRow, {r.Table, QString::number(r.RowId)}) : r.Record);
    if (!recycled.isEmpty())
        paragraphs << FormatText(sdxRepairRecycledNamed, recycled.join(separator));
    for (const TRepairDisplaced& moved : report.Displaced)
        paragraphs << DisplacedText(moved, moved.Records.join(separator));
    // Appending the list adds each line as a paragraph of its own, whereas Text() joins the same
    // lines into one.
    paragraphs << LostLines(report, [&separator](const QStringList& names) { return names.join(separator); });
    // Told here whether or not any row stayed unmatched; Text() tells it only together with such
    // rows.
    if (report.FreeListPartial)
        paragraphs << LoadResString(sdxRepairFreeListPartial);
    // The count decides whether this part appears, not the rows at hand: if Unplaced is empty, the
    // heading with the number stands alone.
    if (report.UnmatchedRows > 0) {
        // Every value of the rows kept apart, as stored.
        QStringList rows{FormatText(sdxRepairUnplacedHead, QString::number(report.UnmatchedRows))};
        for (const TRepairUnplaced& row : report.Unplaced) {
            QStringList tables;
            for (const QString& table : row.Tables)
                tables << FormatText(sdxRepairUnplacedTables, table);
            const QString values = row.Values.join(separator);
            const QString number = QString::number(row.RowId);
            // A row that fits no table is told by its number and values alone. If tables fit but
            // MayBelong is empty, those tables were read whole and the row is told as stale;
            // otherwise the tables are candidates. The last two texts take number and tables in
            // opposite order, so the arguments must stay in step with them.
            if (tables.isEmpty())
                rows << FormatResString(sdxRepairUnplacedNoTable, {number, values});
            else if (row.MayBelong.isEmpty())
                rows << FormatResString(sdxRepairUnplacedStale, {number, tables.join(LoadResString(sdxRepairUnplacedOr)), values});
            else
                rows << FormatResString(sdxRepairUnplacedRow, {tables.join(LoadResString(sdxRepairUnplacedOr)), number, values});
        }
        paragraphs << rows.join(QLatin1Char('\n'));
    }
    if (!report.KeptFile.isEmpty())
        paragraphs << FormatText(sdxRepairKept, report.KeptFile);
    // Paragraphs are parted by a blank line, and the text ends with a line break.
    return (paragraphs.join(QStringLiteral("\n\n")) + QLatin1Char('\n')).toUtf8();
}

} // namespace Repair

// Decides whether Text() says that nothing was left out. Loss in the record of changes does not
// count against it, nor do displaced tasks, records moved to the recycle bin or a free list read
// in part. A table entered in LostRows counts even if its number is 0, as only the keys are looked
// at.
bool TRepairReport::Complete() const
{
    const auto userTable = [](const QString& table) { return Repair::ProgramTable(table) != Repair::TProgramTable::Changes; };
    const QStringList lost = LostRows.keys();
    return LeftOut.isEmpty() && std::none_of(lost.begin(), lost.end(), userTable)
           && std::none_of(UncountedTables.begin(), UncountedTables.end(), userTable) && UnmatchedRows == 0;
}

// The short text for the user. It works from the report alone, so it gives the same kind of result
// for one just filled and one from ReadReport, and it changes nothing in the report.
QString TRepairReport::Text() const
{
    using namespace LanguageCtr_DataMgr;
    using Repair::JoinCounted;
    using Repair::KindText;
    using Repair::NamedRecords;
    using Repair::NamedValues;
    // Paragraphs: the repair; the values that did not read, a line a record
    // named; the records of the user's whose name did not read either,
    // summed up by kind; the records that lost their place; the rows lost;
    // where the damaged file is kept.
    QStringList paragraphs{FormatText(sdxRepairDone, File)};
    if (SchemaRebuilt)
        paragraphs << LoadResString(sdxRepairSchemaRebuilt);
    // What the file holds now, by kind, and what of it came from pages its
    // table no longer reached.
    // A record is counted by the table that names it (a task's summary or a
    // contact's phone is no record of its own); kinds of two such tables
    // (the attachments) are summed.
    QList<std::pair<QString, qint64>> counts;
    // Only rows of the tables counted below are added, so this number covers the same tables as
    // the counts beside it.
    qint64 fromPages = 0;
    for (auto it = Kept.cbegin(); it != Kept.cend(); ++it) {
        const QString kind = KindText(it.key());
        // TaskSummary shows why the last test is needed: it has the kind of a task but no name
        // column, and counting it would make a task with a summary two tasks.
        if (kind.isEmpty() || it.value() == 0 || Repair::NameColumn(it.key()).isEmpty())
            continue;
        // Kinds are compared by their loaded text: 3 rows of Attachment and 2 of HTMLAttachment
        // become one count of 5. The list keeps the kinds in the order they first appear.
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == kind; });
        if (found == counts.end())
            counts.append({kind, it.value()});
        else
            found->second += it.value();
        fromPages += FromPages.value(it.key());
    }
    QStringList kept;
    for (const auto& [kind, count] : counts)
        kept << FormatResString(sdxRepairKeptCount, {QString::number(count), kind});
    // Told where the tables' own trees did not give every row (the count
    // then says what came back).
    if (!kept.isEmpty() && (SchemaRebuilt || fromPages > 0)) {
        QString text = FormatText(sdxRepairKeptRecords, kept.join(LoadResString(sdxRepairValueSeparator)));
        if (fromPages > 0)
            text += FormatText(sdxRepairKeptFromPages, QString::number(fromPages));
        paragraphs << text;
    }

    struct TRecord {
        QString Name;
        QStringList Values;
    };
    QList<TRecord> named;
    struct TUnnamed {
        QString Table;
        QSet<qint64> Rows;
        QStringList Values;
        QSet<qint64> InInbox;
        QSet<qint64> InRecycleBin;
    };
    // The records put into the recycle bin: those named, by their names;
    // the others with their kind's count.
    QStringList recycledNamed;
    // Kept by table because a rowid is unique only within its table. The loop over LeftOut looks
    // rows up here to mark those now in the recycle bin.
    QHash<QString, QSet<qint64>> recycledUnnamed;
    for (const TRecycled& r : Recycled) {
        if (!r.Record.isEmpty())
            recycledNamed << r.Record;
        else
            recycledUnnamed[r.Table].insert(r.RowId);
    }
    QList<TUnnamed> unnamed;
    // Splits the values in two: those with a record name are gathered by record, the others by
    // table. A named record is recognised by comparing with the entry just before it, so a row
    // whose entries were scattered would be listed more than once.
    for (int i = 0; i < LeftOut.size(); ++i) {
        const TRepairLeftOut& value = LeftOut.at(i);
        if (!value.Record.isEmpty()) {
            if (named.isEmpty() || i == 0 || value.Table != LeftOut.at(i - 1).Table
                || value.RowId != LeftOut.at(i - 1).RowId)
                named.append({value.Record, {}});
            // An empty Value adds nothing, but the record was already entered above. One that lost
            // only such values keeps an empty list and is removed after the loop.
            if (!value.Value.isEmpty() && !named.last().Values.contains(value.Value))
                named.last().Values << value.Value;
            continue;
        }
        // The search result is set anew after an append, because growing the list may move its
        // elements and leave old iterators invalid.
        auto group = std::find_if(unnamed.begin(), unnamed.end(), [&](const TUnnamed& u) { return u.Table == value.Table; });
        if (group == unnamed.end()) {
            unnamed.append({value.Table, {}, {}, {}, {}});
            group = unnamed.end() - 1;
        }
        // Being a set, this counts a row once however many of its values were lost: three values
        // of row 5 are one record.
        group->Rows.insert(value.RowId);
        if (!value.Value.isEmpty() && !group->Values.contains(value.Value))
            group->Values << value.Value;
        // A task whose kind did not read is an item of the inbox.
        if (value.Table == QLatin1String("Task") && value.Column == QLatin1String("GTDType"))
            group->InInbox.insert(value.RowId);
        // value() gives an empty set for an unknown table and, unlike the operator used to fill
        // the hash, does not add an entry for it.
        if (recycledUnnamed.value(value.Table).contains(value.RowId))
            group->InRecycleBin.insert(value.RowId);
    }
    // Records that lost only what the user never sees are not told.
    named.removeIf([](const TRecord& r) { return r.Values.isEmpty(); });
    // Tested after the removal above, so the heading does not appear without a line under it.
    if (!named.isEmpty()) {
        QStringList lines{LoadResString(sdxRepairLeftOutHead)};
        for (int i = 0; i < named.size() && i < NamedRecords; ++i)
            lines << FormatResString(sdxRepairLeftOutValue,
                                     {named.at(i).Name, named.at(i).Values.join(LoadResString(sdxRepairValueSeparator))});
        // The number is that of all named records, not of those beyond the limit: 15 records give
        // 12 lines and then the number 15.
        if (named.size() > NamedRecords)
            lines << FormatText(sdxRepairLeftOutMore, QString::number(named.size()));
        paragraphs << lines.join(QLatin1Char('\n'));
    }
    if (!recycledNamed.isEmpty())
        paragraphs << FormatText(sdxRepairRecycledNamed, JoinCounted(recycledNamed, NamedRecords));
    for (const TUnnamed& group : unnamed) {
        QString text = FormatResString(sdxRepairUnnamedRecords, {QString::number(group.Rows.size()), KindText(group.Table),
                                                                 JoinCounted(group.Values, NamedValues)});
        // Whether they had been deleted did not read: in the recycle bin
        // (the tasks among them items of the inbox there); the others of the
        // inbox are live.
        const QSet<qint64> live = QSet<qint64>(group.InInbox).subtract(group.InRecycleBin);
        // With 10 rows, 3 of them inbox items and 1 of those in the recycle bin, the text first
        // says that 1 is in the bin and then that 2 are in the inbox. Only when every row of the
        // group is in the bin does the wording without a number apply.
        if (!group.InRecycleBin.isEmpty() && group.InRecycleBin.size() == group.Rows.size())
            text += LoadResString(group.InInbox.isEmpty() ? sdxRepairInRecycleBin : sdxRepairTasksInRecycleBin);
        else if (!group.InRecycleBin.isEmpty())
            text += FormatText(sdxRepairSomeInRecycleBin, QString::number(group.InRecycleBin.size()));
        // The bin's rows were taken out of live beforehand, so no row is told as being in both
        // places. As above, the wording without a number is for the case that it holds for the
        // whole group.
        if (!live.isEmpty())
            text += live.size() == group.Rows.size() ? LoadResString(sdxRepairTasksInInbox)
                                                     : FormatText(sdxRepairSomeTasksInInbox, QString::number(live.size()));
        paragraphs << text;
    }

    // Cut twice: at most 12 groups, and in each at most 12 names.
    QStringList places;
    for (int i = 0; i < Displaced.size() && i < NamedRecords; ++i) {
        const TRepairDisplaced& moved = Displaced.at(i);
        places << Repair::DisplacedText(moved, JoinCounted(moved.Records, NamedRecords));
    }
    // Here the number is that of the groups not shown, unlike for the named records above: 15
    // groups give 12 lines and then the number 3.
    if (Displaced.size() > NamedRecords)
        places << FormatText(sdxRepairDisplacedMore, QString::number(Displaced.size() - NamedRecords));
    if (!places.isEmpty())
        paragraphs << places.join(QLatin1Char('\n'));

    QStringList lost = Repair::LostLines(*this, [](const QStringList& names) { return JoinCounted(names, NamedRecords); });
    // The state of the free list matters to the user only as a reason why rows were kept apart, so
    // it is told just before their number and not without them.
    if (FreeListPartial && UnmatchedRows > 0)
        lost << LoadResString(sdxRepairFreeListPartial);
    if (UnmatchedRows > 0)
        lost << FormatText(sdxRepairRowsUnmatched, QString::number(UnmatchedRows));
    if (!lost.isEmpty())
        paragraphs << lost.join(QLatin1Char('\n'));
    // The list is pointed to only when something was left out and the file was found; with nothing
    // left out the closing sentence takes its place.
    if (Complete())
        paragraphs << LoadResString(sdxRepairNothingLeftOut);
    else if (!ListFile.isEmpty())
        paragraphs << FormatText(sdxRepairListKept, ListFile);
    if (!KeptFile.isEmpty())
        paragraphs << FormatText(sdxRepairKept, KeptFile);
    return paragraphs.join(QStringLiteral("\n\n"));
}
