#include "core/recovery/DatabaseRepair.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.DataDefine.h"
#include "core/FileTools.h"
#include "core/SQLite.Base.h"
#include "core/recovery/RestoreCommit.h"
#include "core/UserErrorText.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "platform/Clock.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <unistd.h>

#include <sqlcipher/sqlite3.h>

namespace {

// The records a report names one by one; beyond them it counts.
constexpr int NamedRecords = 12;
// The values a report names of records counted by their kind.
constexpr int NamedValues = 6;
// Rows between two reports of the progress.
constexpr int RowsPerReport = 16;
// Entries of an index read whole, or rows looked for, between two reports
// of the progress (each a moment at which the repair can be stopped).
constexpr int EntriesPerReport = 4096;

// ---------------------------------------------------------------- files

void RemoveScratch(const QString& scratch)
{
    QFile::remove(scratch);
    QFile::remove(scratch + QStringLiteral("-journal"));
}

// ---------------------------------------------------------------- SQL

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A failure of a read of the source that says its pages are damaged (or
// could not be read from the disk): what the rebuild goes around.
bool UnreadablePage(const Platform::TSqlError& e)
{
    return e.ReportsDamage() || (e.Code() & 0xFF) == SQLITE_IOERR;
}

struct TObject {
    QString Type;
    QString Name;
    QString Table;
    QString Sql;
};

struct TColumn {
    QString Name;
    QString Type;
    bool NotNull = false;
    bool Key = false;
};

// A value read from the source (or made), kept until its row is written.
struct TValue {
    int Type = Platform::TSqlStatement::SqlNull;
    qint64 Integer = 0;
    double Real = 0;
    QByteArray Bytes;
};

TValue IntegerValue(qint64 value)
{
    TValue v;
    v.Type = Platform::TSqlStatement::SqlInteger;
    v.Integer = value;
    return v;
}

TValue EmptyText()
{
    TValue v;
    v.Type = Platform::TSqlStatement::SqlText;
    v.Bytes = QByteArray("");
    return v;
}

TValue ReadValue(const Platform::TSqlStatement& from, int column)
{
    TValue v;
    v.Type = from.ColumnType(column);
    switch (v.Type) {
    case Platform::TSqlStatement::SqlInteger: v.Integer = from.ColumnInt64(column); break;
    case Platform::TSqlStatement::SqlFloat: v.Real = from.ColumnDouble(column); break;
    case Platform::TSqlStatement::SqlText: v.Bytes = from.ColumnTextBytes(column); break;
    case Platform::TSqlStatement::SqlBlob: v.Bytes = from.ColumnBlob(column); break;
    default: v.Type = Platform::TSqlStatement::SqlNull; break;
    }
    return v;
}

void BindValue(Platform::TSqlStatement& to, int index, const TValue& v)
{
    switch (v.Type) {
    case Platform::TSqlStatement::SqlInteger: to.BindInt64(index, v.Integer); break;
    case Platform::TSqlStatement::SqlFloat: to.BindDouble(index, v.Real); break;
    case Platform::TSqlStatement::SqlText: to.BindTextBytes(index, v.Bytes); break;
    case Platform::TSqlStatement::SqlBlob: to.BindBlob(index, v.Bytes); break;
    default: to.BindNull(index); break;
    }
}

// Copies column from of a row read into parameter to.
void BindRead(Platform::TSqlStatement& to, int index, const Platform::TSqlStatement& from, int column)
{
    switch (from.ColumnType(column)) {
    case Platform::TSqlStatement::SqlInteger: to.BindInt64(index, from.ColumnInt64(column)); break;
    case Platform::TSqlStatement::SqlFloat: to.BindDouble(index, from.ColumnDouble(column)); break;
    case Platform::TSqlStatement::SqlText: to.BindTextBytes(index, from.ColumnTextBytes(column)); break;
    case Platform::TSqlStatement::SqlBlob: to.BindBlob(index, from.ColumnBlob(column)); break;
    default: to.BindNull(index); break;
    }
}

// What a column holds when its value did not read and the program gives a
// new record nothing there: nothing, where the column allows it; else the
// empty value of its type.
TValue EmptyValue(const TColumn& column)
{
    if (!column.NotNull)
        return {};
    // SQLite's rules of type affinity, by the declared type, in their order.
    const QString type = column.Type.toUpper();
    const auto has = [&type](const char* word) { return type.contains(QLatin1String(word)); };
    if (has("INT"))
        return IntegerValue(0);
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return EmptyText();
    if (type.isEmpty() || has("BLOB")) {
        TValue v;
        v.Type = Platform::TSqlStatement::SqlBlob;
        v.Bytes = QByteArray("");
        return v;
    }
    return IntegerValue(0);
}

// ---------------------------------------------------------------- a new record's values

// What the program gives a new record of the table in the column (its own
// code of a new task, reminder, dream ...), where it gives one; now in
// stored seconds. A record of which nothing but its key and place read is
// so a record the program shows: a task is an inbox item without subject
// (the kind of a task whose kind is unknown), live, with the status of a
// new task.
std::optional<TValue> NewRecordValue(const QString& table, const QString& column, qint64 now)
{
    // Every synchronised table: live, made now, and nothing to upload (the
    // repair typed nothing of the user's).
    if (column == QLatin1String("DeleteFlag") || column == QLatin1String("ClientModify"))
        return IntegerValue(0);
    if (column == QLatin1String("CreateDT") || column == QLatin1String("UpdateDT"))
        return IntegerValue(now);
    constexpr qint64 Text = std::numeric_limits<qint64>::min();
    static const struct {
        const char* Table;
        const char* Column;
        qint64 Value; // Text: the empty text
    } values[] = {
        {"Task", "Subject", Text},
        {"Task", "GTDType", gtdInbox},
        {"Task", "ProjectType", pjtParallel},
        {"Task", "Context", Text},
        {"Task", "Flagging", 0},
        {"Task", "Status", tstNoBegin},
        {"Task", "CompletedPercent", 0},
        {"Task", "EstimatedTime", -1},
        {"Task", "Quadrant", qudNone},
        {"Task", "Tag", Text},
        {"Task", "Remark", Text},
        {"Task", "RemindCheck", 0},
        {"Task", "PreRemindMinute", 0},
        {"Task", "Energy", Text},
        {"Task", "ContactID", Text},
        {"Task", "ContactName", Text},
        {"Task", "RemindID", Text},
        {"Task", "ConnectContactID", Text},
        // A reminder at a time that is not set: listed, never due.
        {"Remind", "Subject", Text},
        {"Remind", "Remark", Text},
        {"Remind", "RemindType", rdtTime},
        {"Remind", "RemindWithStart", 1},
        {"Remind", "RemindCount", 1},
        {"Remind", "RemindInterval", 0},
        {"Remind", "IsForm", 1},
        {"Remind", "IsMusic", 0},
        {"Remind", "MusicFile", Text},
        {"Remind", "ForeignID", Text},
        {"Remind", "ForeignType", 0},
        {"Dream", "Subject", Text},
        {"Dream", "Status", 0},
        {"Knowledge", "Subject", Text},
        {"Knowledge", "DocType", 0},
        {"Knowledge", "Encrypte", 0},
        {"Diary", "Subject", Text},
        {"Diary", "Encrypt", 0},
        {"ContactMain", "BirthdayLunar", 0},
        {"ContactMain", "BirthdayRemind", 0},
    };
    for (const auto& v : values)
        if (table == QLatin1String(v.Table) && column == QLatin1String(v.Column))
            return v.Value == Text ? EmptyText() : IntegerValue(v.Value);
    return std::nullopt;
}

// ---------------------------------------------------------------- the user's names

// The kind of record a table's rows are ("任务"); null for a table that
// holds no records of the user's.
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
    static const char* const contactTables[] = {"ContactMain",    "ContactPhone",        "ContactInternet", "ContactCompany",
                                                "ContactAddress", "ContactAuxiliary",    "ContactUser",     "ContactRemark",
                                                "ContactImage",   "ContactCategoryLink", "ContactConnect",  "ContactMK66"};
    for (const char* contact : contactTables)
        if (table == QLatin1String(contact))
            return &sdxRecordContact;
    return nullptr;
}

// The column that holds a record's name in its own table; empty where the
// name is kept in another table.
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

// A record as the user knows it: its kind (a task by its own kind, "项目"),
// its name.
QString RecordText(const QString& table, const QString& name, const std::optional<qint64>& gtdType)
{
    using namespace LanguageCtr_DataMgr;
    QString kind;
    if (gtdType && table.startsWith(QLatin1String("Task")))
        kind = TLanguageCtrDataDefine::GetGTDTypeStr(TGTDType(*gtdType));
    if (kind.isEmpty()) {
        const TResStringRec* own = RecordKind(table);
        kind = own ? LoadResString(*own) : table;
    }
    return FormatResString(sdxRepairRecord, {kind, name});
}

// The statement that reads a row's name (and, of a task, its kind) by its
// rowid (:r) from the rebuilt file; empty where the table's rows have no
// name the user knows.
QString NameSql(const QString& table, const QList<TColumn>& columns)
{
    const auto has = [&](const char* name) {
        return std::any_of(columns.begin(), columns.end(), [&](const TColumn& c) { return c.Name == QLatin1String(name); });
    };
    const QString own = NameColumn(table);
    if (!own.isEmpty() && has(own.toLatin1().constData()))
        return QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = :r")
            .arg(Quoted(own), table == QLatin1String("Task") && has("GTDType") ? QStringLiteral("GTDType") : QStringLiteral("NULL"),
                 Quoted(table));
    if (table.startsWith(QLatin1String("Task")) && has("TaskID"))
        return QStringLiteral("SELECT t.Subject, t.GTDType FROM %1 x JOIN Task t ON t.TaskID = x.TaskID WHERE x.rowid = :r")
            .arg(Quoted(table));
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
    if (column == QLatin1String("RemarkText"))
        return table == QLatin1String("Knowledge") || table == QLatin1String("Diary") ? &sdxRepairValueBody
                                                                                      : &sdxRepairValueRemark;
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
    return nullptr;
}

// The value as the report names it (TRepairLeftOut::Value).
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

// Names the records of the values left out of one table's rows (from
// index first on) whose name is kept in another table (a task's summary by
// its task, a contact's phone by its contact), read from the rebuilt file.
void NameFromOtherTable(Platform::TSqlDatabase& rebuilt, TRepairReport& report, qsizetype first, const QString& table,
                        const QList<TColumn>& columns)
{
    const QString sql = NameSql(table, columns);
    if (sql.isEmpty() || first >= report.LeftOut.size())
        return;
    std::unique_ptr<Platform::TSqlStatement> read;
    try {
        read = std::make_unique<Platform::TSqlStatement>(rebuilt, sql);
    } catch (const Platform::TSqlError&) {
        return;
    }
    qint64 named = std::numeric_limits<qint64>::min();
    QString record;
    for (qsizetype i = first; i < report.LeftOut.size(); ++i) {
        TRepairLeftOut& value = report.LeftOut[i];
        if (i == first || value.RowId != named) {
            named = value.RowId;
            record.clear();
            try {
                const Platform::TSqlStatementReset reset(*read);
                read->BindInt64(1, value.RowId);
                if (read->Step() && !read->ColumnText(0).trimmed().isEmpty())
                    record = RecordText(table, read->ColumnText(0),
                                        read->ColumnIsNull(1) ? std::nullopt : std::optional(read->ColumnInt64(1)));
            } catch (const Platform::TSqlError&) {
                record.clear();
            }
        }
        value.Record = record;
    }
}

// Tasks kept whole whose parent lost its kind (now an inbox item without
// subject) or was not kept: they show at the top level of their account.
// given: the rowids of the tasks whose kind did not read; parentsLost:
// whether tasks were not kept (a task whose parent is missing is then
// told too).
void FindDisplaced(Platform::TSqlDatabase& rebuilt, TRepairReport& report, const QSet<qint64>& given, bool parentsLost)
{
    try {
        Platform::TSqlStatement children(
            rebuilt, QStringLiteral("SELECT c.rowid, c.Subject, c.GTDType, c.ParentID, p.rowid FROM Task c "
                                    "LEFT JOIN Task p ON p.TaskID = c.ParentID "
                                    "WHERE c.ParentID IS NOT NULL AND c.ParentID <> '' AND c.DeleteFlag = 0 "
                                    "ORDER BY c.ParentID, c.OrderIndex, c.rowid"));
        QString parent;
        while (children.Step()) {
            if (given.contains(children.ColumnInt64(0)))
                continue;
            const bool parentKept = !children.ColumnIsNull(4);
            if (parentKept ? !given.contains(children.ColumnInt64(4)) : !parentsLost)
                continue;
            // An inbox item under the one that lost its kind hangs under it
            // in the inbox.
            if (parentKept && children.ColumnInt64(2) == gtdInbox)
                continue;
            if (report.Displaced.isEmpty() || report.Displaced.last().Table != QLatin1String("Task")
                || children.ColumnText(3) != parent) {
                parent = children.ColumnText(3);
                report.Displaced.append({QStringLiteral("Task"), parentKept, {}});
            }
            const QString name = children.ColumnText(1);
            report.Displaced.last().Records
                << RecordText(QStringLiteral("Task"), name, children.ColumnIsNull(2) ? std::nullopt
                                                                                     : std::optional(children.ColumnInt64(2)));
        }
    } catch (const Platform::TSqlError&) {
        // A table of another shape: nothing to tell.
    }
}

// ---------------------------------------------------------------- one table

// What a table's copy reports to the rebuild.
struct TCopyHooks {
    // A row was written.
    std::function<void()> RowDone;
    // A moment at which the repair may be stopped (the progress, as it is).
    std::function<void()> Poll;
    // An index is read whole.
    std::function<void(const QString& index)> IndexRead;
};

// Copies one table's rows, each under its rowid: a row that reads whole as
// it is stored; one whose table pages do not read (its value's overflow
// pages, or the page that holds the row) value by value, each value from
// the table or else from an index that holds it, the rest a new record's
// value or empty; the rows that nothing gives back counted or, where no
// index lists them, the table named.
//
// The rows that do not read whole are kept aside until the table's scan
// has ended, then each index is read whole once for all of them: the work
// grows with the rows, whatever their number.
class TTableCopy {
public:
    TTableCopy(Platform::TSqlDatabase& source, Platform::TSqlDatabase& target, const QString& table,
               const QStringList& indexes, TRepairReport& report, TCopyHooks hooks, qint64 now)
        : FSource(source), FTable(table), FReport(report), FHooks(std::move(hooks))
    {
        // cid, name, type, notnull, dflt_value, pk
        Platform::TSqlStatement info(FSource, QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(table)));
        int keys = 0;
        while (info.Step()) {
            FColumns.append({info.ColumnText(1), info.ColumnText(2), info.ColumnInt64(3) != 0, info.ColumnInt64(5) != 0});
            keys += FColumns.last().Key ? 1 : 0;
        }
        // An INTEGER PRIMARY KEY is the rowid itself.
        for (int i = 0; i < FColumns.size(); ++i)
            if (keys == 1 && FColumns.at(i).Key
                && FColumns.at(i).Type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                FRowIdColumn = i;
        for (const QString& index : indexes) {
            // seqno, cid, name
            Platform::TSqlStatement columns(FSource, QStringLiteral("PRAGMA index_info(%1)").arg(Quoted(index)));
            QList<int> held;
            while (columns.Step()) {
                const QString name = columns.ColumnText(2);
                for (int i = 0; i < FColumns.size(); ++i)
                    if (FColumns.at(i).Name == name && !held.contains(i))
                        held << i;
            }
            FIndexes.append({index, held});
        }
        const QString name = NameColumn(table);
        FUserRecords = RecordKind(table) != nullptr;
        for (int i = 0; i < FColumns.size(); ++i) {
            const TColumn& column = FColumns.at(i);
            if (column.Name == name)
                FNameColumn = i;
            if (table == QLatin1String("Task") && column.Name == QLatin1String("GTDType"))
                FKindColumn = i;
            // What a value that does not read gets, and how it is told.
            const std::optional<TValue> given = NewRecordValue(table, column.Name, now);
            FGiven.push_back(given ? *given : EmptyValue(column));
            FValueTexts << ValueText(table, column);
        }
        QStringList names;
        QStringList places;
        if (FRowIdColumn < 0) {
            names << QStringLiteral("rowid");
            places << QStringLiteral("?");
        }
        QStringList read{QStringLiteral("rowid")};
        for (const TColumn& c : FColumns) {
            names << Quoted(c.Name);
            places << QStringLiteral("?");
            read << Quoted(c.Name);
        }
        FFirst = FRowIdColumn >= 0 ? 1 : 2;
        FInsert = std::make_unique<Platform::TSqlStatement>(
            target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(Quoted(table), names.join(QStringLiteral(", ")), places.join(QStringLiteral(", "))));
        FScan = std::make_unique<Platform::TSqlStatement>(
            FSource, QStringLiteral("SELECT %1 FROM %2 WHERE rowid >= :from ORDER BY rowid")
                         .arg(read.join(QStringLiteral(", ")), Quoted(table)));
    }

    const QList<TColumn>& Columns() const { return FColumns; }
    // Whether the records are named in another table.
    bool NamedElsewhere() const { return FUserRecords && FNameColumn < 0; }
    // The rows whose kind (of a task) did not read.
    const QSet<qint64>& KindGiven() const { return FKindGiven; }

    void Copy()
    {
        std::optional<qint64> from = std::numeric_limits<qint64>::min();
        while (from) {
            bool failed = false;
            FScan->Reset();
            FScan->BindInt64(1, *from);
            for (;;) {
                bool row = false;
                try {
                    row = FScan->Step();
                } catch (const Platform::TSqlError& e) {
                    if (!UnreadablePage(e))
                        throw;
                    failed = true;
                }
                if (failed || !row)
                    break;
                const qint64 rowId = FScan->ColumnInt64(0);
                if (FRowIdColumn < 0)
                    FInsert->BindInt64(1, rowId);
                for (int i = 0; i < FColumns.size(); ++i)
                    BindRead(*FInsert, FFirst + i, *FScan, i + 1);
                FInsert->Execute();
                FInsert->Reset();
                FHooks.RowDone();
                from = After(rowId);
                if (!from)
                    break;
            }
            FScan->Reset();
            if (!failed)
                break;
            // A page under the scan did not read: the row the scan stopped
            // at, value by value, or past the rows that cannot be reached.
            const TSeek next = Seek(*from);
            switch (next.Kind) {
            case TSeek::Row:
                ReadValueByValue(next.RowId);
                from = After(next.RowId);
                break;
            case TSeek::End:
                from.reset();
                break;
            case TSeek::Unreadable:
                from = Skip(*from);
                break;
            }
        }
        ReadFromIndexes();
        qsizetype entries = 0;
        for (const auto& [rowId, row] : FPending)
            entries += std::count(row.Read.begin(), row.Read.end(), false);
        FReport.LeftOut.reserve(FReport.LeftOut.size() + entries);
        for (auto& [rowId, row] : FPending)
            Write(rowId, row);
        FPending.clear();
    }

private:
    struct TSeek {
        enum TKind { Row, End, Unreadable };
        TKind Kind = End;
        qint64 RowId = 0;
    };
    struct TIndex {
        QString Name;
        QList<int> Columns; // positions in FColumns
    };
    // A row that did not read whole: what read of it so far.
    struct TPending {
        std::vector<bool> Read;
        std::vector<std::pair<int, TValue>> Values;
        // Not reached in the table.
        bool Rebuilt = false;
        void Set(int column, TValue value)
        {
            Read[size_t(column)] = true;
            Values.emplace_back(column, std::move(value));
        }
        const TValue* Value(int column) const
        {
            for (const auto& [c, v] : Values)
                if (c == column)
                    return &v;
            return nullptr;
        }
    };

    static std::optional<qint64> After(qint64 rowId)
    {
        if (rowId == std::numeric_limits<qint64>::max())
            return std::nullopt;
        return rowId + 1;
    }

    // The first row from there on, read by its rowid alone.
    TSeek Seek(qint64 from)
    {
        if (!FSeek)
            FSeek = std::make_unique<Platform::TSqlStatement>(
                FSource, QStringLiteral("SELECT rowid FROM %1 WHERE rowid >= :from ORDER BY rowid LIMIT 1").arg(Quoted(FTable)));
        try {
            const Platform::TSqlStatementReset reset(*FSeek);
            FSeek->BindInt64(1, from);
            if (!FSeek->Step())
                return {TSeek::End};
            return {TSeek::Row, FSeek->ColumnInt64(0)};
        } catch (const Platform::TSqlError& e) {
            if (!UnreadablePage(e))
                throw;
            return {TSeek::Unreadable};
        }
    }

    TPending& Pending(qint64 rowId, bool rebuilt)
    {
        TPending& row = FPending[rowId];
        row.Read.assign(size_t(FColumns.size()), false);
        row.Rebuilt = rebuilt;
        // The key of a table whose key is the rowid needs no index.
        if (FRowIdColumn >= 0)
            row.Set(FRowIdColumn, IntegerValue(rowId));
        return row;
    }

    // A row the table reaches but that does not read whole: each value
    // that reads from the table; the others come from the indexes.
    void ReadValueByValue(qint64 rowId)
    {
        TPending& row = Pending(rowId, false);
        if (FColumnReads.empty())
            FColumnReads.resize(size_t(FColumns.size()));
        for (int i = 0; i < FColumns.size(); ++i) {
            if (row.Read[size_t(i)])
                continue;
            auto& read = FColumnReads[size_t(i)];
            try {
                if (!read)
                    read = std::make_unique<Platform::TSqlStatement>(
                        FSource, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = :r").arg(Quoted(FColumns.at(i).Name), Quoted(FTable)));
                const Platform::TSqlStatementReset reset(*read);
                read->BindInt64(1, rowId);
                if (read->Step())
                    row.Set(i, ReadValue(*read, 0));
            } catch (const Platform::TSqlError& e) {
                if (!UnreadablePage(e))
                    throw;
            }
        }
    }

    // The values of the rows kept aside that their table did not give,
    // from the indexes that hold them: each index read whole once.
    void ReadFromIndexes()
    {
        if (FPending.empty())
            return;
        std::vector<bool> missing(size_t(FColumns.size()), false);
        for (const auto& [rowId, row] : FPending)
            for (int i = 0; i < FColumns.size(); ++i)
                if (!row.Read[size_t(i)])
                    missing[size_t(i)] = true;
        for (const TIndex& index : FIndexes) {
            if (std::none_of(index.Columns.begin(), index.Columns.end(), [&](int i) { return missing[size_t(i)]; }))
                continue;
            QStringList names;
            for (int i : index.Columns)
                names << Quoted(FColumns.at(i).Name);
            FHooks.IndexRead(index.Name);
            try {
                Platform::TSqlStatement st(FSource, QStringLiteral("SELECT rowid, %1 FROM %2 INDEXED BY %3")
                                                        .arg(names.join(QStringLiteral(", ")), Quoted(FTable), Quoted(index.Name)));
                qint64 entries = 0;
                while (st.Step()) {
                    if (++entries % EntriesPerReport == 0)
                        FHooks.Poll();
                    const auto found = FPending.find(st.ColumnInt64(0));
                    if (found == FPending.end())
                        continue;
                    TPending& row = found->second;
                    for (int j = 0; j < index.Columns.size(); ++j)
                        if (!row.Read[size_t(index.Columns.at(j))])
                            row.Set(index.Columns.at(j), ReadValue(st, j + 1));
                }
            } catch (const Platform::TSqlError&) {
                // A damaged index (what it gave before the damage is kept),
                // or one that cannot answer for the whole table (a partial
                // one): the others may.
            }
        }
    }

    // Writes a row kept aside: what read of it, the rest a new record's
    // values or empty, each named in the report (the record by its name
    // where it read; a record named in another table is named once the
    // table is written). A row whose key did not read is not kept
    // (counted, and named where its name read).
    void Write(qint64 rowId, const TPending& row)
    {
        if (FRowIdColumn < 0)
            FInsert->BindInt64(1, rowId);
        QString record;
        if (!FUserRecords) {
            record = FormatResString(LanguageCtr_DataMgr::sdxRepairRow, {FTable, QString::number(rowId)});
        } else if (const QString name = NameOf(row); !name.isEmpty()) {
            const TValue* kind = FKindColumn >= 0 ? row.Value(FKindColumn) : nullptr;
            record = RecordText(FTable, name,
                                kind && kind->Type == Platform::TSqlStatement::SqlInteger ? std::optional(kind->Integer)
                                                                                           : std::nullopt);
        }
        const qsizetype told = FReport.LeftOut.size();
        bool any = false;
        bool keys = true;
        for (int i = 0; i < FColumns.size(); ++i) {
            const TColumn& column = FColumns.at(i);
            if (const TValue* value = row.Value(i)) {
                BindValue(*FInsert, FFirst + i, *value);
                any = true;
                continue;
            }
            keys = keys && !column.Key;
            BindValue(*FInsert, FFirst + i, FGiven[size_t(i)]);
            FReport.LeftOut.append({FTable, rowId, column.Name, record, FValueTexts.at(i), row.Rebuilt});
        }
        bool kept = keys && (any || FColumns.isEmpty());
        if (kept) {
            try {
                FInsert->Execute();
            } catch (const Platform::TSqlError& e) {
                // Given a new record's values, the row may clash with
                // another (a unique value): then it cannot be kept.
                if ((e.Code() & 0xFF) != SQLITE_CONSTRAINT) {
                    FInsert->Reset();
                    throw;
                }
                kept = false;
            }
        }
        FInsert->Reset();
        if (!kept) {
            FReport.LeftOut.resize(told);
            Lost(row);
            return;
        }
        if (FKindColumn >= 0 && !row.Read[size_t(FKindColumn)])
            FKindGiven.insert(rowId);
        FHooks.RowDone();
    }

    // The record's name where it read from its own table.
    QString NameOf(const TPending& row) const
    {
        const TValue* name = FNameColumn >= 0 ? row.Value(FNameColumn) : nullptr;
        if (!name || name->Type != Platform::TSqlStatement::SqlText)
            return {};
        const QString text = QString::fromUtf8(name->Bytes);
        return text.trimmed().isEmpty() ? QString() : text;
    }

    void Lost(const TPending& row)
    {
        ++FReport.LostRows[FTable];
        const QString name = NameOf(row);
        if (name.isEmpty())
            return;
        const TValue* kind = FKindColumn >= 0 ? row.Value(FKindColumn) : nullptr;
        FReport.LostNames[FTable] << RecordText(FTable, name,
                                                kind && kind->Type == Platform::TSqlStatement::SqlInteger
                                                    ? std::optional(kind->Integer)
                                                    : std::nullopt);
    }

    // The rowids the table's indexes list (read once, when first needed):
    // complete when an index read whole (every row is in each).
    void ReadRowIds()
    {
        if (FRowIdsRead)
            return;
        FRowIdsRead = true;
        for (const TIndex& index : FIndexes) {
            FHooks.IndexRead(index.Name);
            bool whole = true;
            try {
                Platform::TSqlStatement st(FSource, QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2")
                                                        .arg(Quoted(FTable), Quoted(index.Name)));
                while (st.Step()) {
                    FKnown.push_back(st.ColumnInt64(0));
                    if (FKnown.size() % EntriesPerReport == 0)
                        FHooks.Poll();
                }
            } catch (const Platform::TSqlError&) {
                whole = false;
            }
            if (whole) {
                FKnownComplete = true;
                break;
            }
        }
        std::sort(FKnown.begin(), FKnown.end());
        FKnown.erase(std::unique(FKnown.begin(), FKnown.end()), FKnown.end());
    }

    // Past rows that cannot be reached from the table's tree: those the
    // indexes list are kept aside, to be taken from the indexes; answers
    // the rowid from which the scan goes on, nothing at the table's end.
    // Where no index lists the rows, the table is named.
    std::optional<qint64> Skip(qint64 from)
    {
        ReadRowIds();
        qint64 looked = 0;
        for (auto it = std::lower_bound(FKnown.begin(), FKnown.end(), from); it != FKnown.end(); ++it) {
            if (++looked % EntriesPerReport == 0)
                FHooks.Poll();
            const TSeek found = Seek(*it);
            if (found.Kind == TSeek::Row)
                return found.RowId;
            if (found.Kind == TSeek::End)
                return std::nullopt;
            Pending(*it, true);
            const std::optional<qint64> after = After(*it);
            if (!after)
                return std::nullopt;
            from = *after;
        }
        if (FKnownComplete)
            return std::nullopt;
        // No index tells what follows: ever larger steps find where the
        // table reads again, halving finds its first row there.
        if (!FReport.UncountedTables.contains(FTable))
            FReport.UncountedTables << FTable;
        qint64 unreadable = from;
        for (qint64 step = 1;; step = step > std::numeric_limits<qint64>::max() / 2 ? step : step * 2) {
            if (unreadable > std::numeric_limits<qint64>::max() - step)
                return std::nullopt;
            const qint64 probe = unreadable + step;
            const TSeek found = Seek(probe);
            if (found.Kind == TSeek::End)
                return std::nullopt;
            if (found.Kind == TSeek::Unreadable) {
                unreadable = probe;
                continue;
            }
            qint64 high = probe;
            while (high - unreadable > 1) {
                const qint64 middle = unreadable + (high - unreadable) / 2;
                if (Seek(middle).Kind == TSeek::Unreadable)
                    unreadable = middle;
                else
                    high = middle;
            }
            const TSeek first = Seek(high);
            return first.Kind == TSeek::Row ? std::optional<qint64>(first.RowId) : std::nullopt;
        }
    }

    Platform::TSqlDatabase& FSource;
    QString FTable;
    TRepairReport& FReport;
    TCopyHooks FHooks;
    QList<TColumn> FColumns;
    QList<TIndex> FIndexes;
    // The column that is the rowid (an INTEGER PRIMARY KEY); -1: none.
    int FRowIdColumn = -1;
    // The column of the record's name, and of a task's kind; -1: none.
    int FNameColumn = -1;
    int FKindColumn = -1;
    // Whether the rows are records of the user's (named by their kind).
    bool FUserRecords = false;
    // By column: what a value that did not read gets, how it is told.
    std::vector<TValue> FGiven;
    QStringList FValueTexts;
    // The parameter of the first column in the insert.
    int FFirst = 2;
    std::unique_ptr<Platform::TSqlStatement> FInsert;
    std::unique_ptr<Platform::TSqlStatement> FScan;
    std::unique_ptr<Platform::TSqlStatement> FSeek;
    std::vector<std::unique_ptr<Platform::TSqlStatement>> FColumnReads;
    std::map<qint64, TPending> FPending;
    QSet<qint64> FKindGiven;
    bool FRowIdsRead = false;
    bool FKnownComplete = false;
    std::vector<qint64> FKnown;
};

// ---------------------------------------------------------------- the commit

// The report as the commit keeps it (RestoreCommit.h: with its marker, then
// beside the kept file until it was seen): the file's name, the folder the
// damaged file is kept in, what was left out. A repair's marker of an
// earlier version was this object itself.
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
    for (auto it = report.LostRows.cbegin(); it != report.LostRows.cend(); ++it)
        lost.insert(it.key(), QString::number(it.value()));
    QJsonObject lostNames;
    for (auto it = report.LostNames.cbegin(); it != report.LostNames.cend(); ++it)
        lostNames.insert(it.key(), QJsonArray::fromStringList(it.value()));
    QJsonArray displaced;
    for (const TRepairDisplaced& d : report.Displaced)
        displaced.append(QJsonObject{{QStringLiteral("table"), d.Table},
                                     {QStringLiteral("parentKept"), d.ParentKept},
                                     {QStringLiteral("records"), QJsonArray::fromStringList(d.Records)}});
    const QJsonObject object{{QStringLiteral("file"), name},
                             {QStringLiteral("keep"), keep},
                             {QStringLiteral("leftOut"), leftOut},
                             {QStringLiteral("lostRows"), lost},
                             {QStringLiteral("lostNames"), lostNames},
                             {QStringLiteral("uncounted"), QJsonArray::fromStringList(report.UncountedTables)},
                             {QStringLiteral("displaced"), displaced}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The report a commit kept; nullopt when it is none of a repair.
std::optional<TRepairReport> ReadReport(const RestoreCommit::TUnseenReport& kept)
{
    const QJsonDocument document = QJsonDocument::fromJson(kept.Report);
    if (!document.isObject() || kept.Files.size() != 1)
        return std::nullopt;
    const QJsonObject object = document.object();
    TRepairReport report;
    report.File = kept.Files.first();
    report.KeptFile = QDir(kept.KeepFolder).absoluteFilePath(QFileInfo(report.File).fileName());
    for (const QJsonValue& v : object.value(QStringLiteral("leftOut")).toArray()) {
        const QJsonObject value = v.toObject();
        report.LeftOut.append({value.value(QStringLiteral("table")).toString(),
                               value.value(QStringLiteral("rowid")).toString().toLongLong(),
                               value.value(QStringLiteral("column")).toString(),
                               value.value(QStringLiteral("record")).toString(),
                               value.value(QStringLiteral("value")).toString(),
                               value.value(QStringLiteral("rebuilt")).toBool()});
    }
    const QJsonObject lost = object.value(QStringLiteral("lostRows")).toObject();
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
        for (const QJsonValue& r : d.value(QStringLiteral("records")).toArray())
            displaced.Records << r.toString();
        report.Displaced << displaced;
    }
    return report;
}

TRepairError Failure(const QString& file, const QString& what, const QString& reason)
{
    return TRepairError(QStringLiteral("Cannot repair \"%1\": %2").arg(file, what), reason);
}

} // namespace

// ---------------------------------------------------------------- report

TRepairError::TRepairError(const QString& message, const QString& reason)
    : std::runtime_error(message.toStdString()), FReason(reason)
{
}

namespace {

// Names joined, the first few of them and how many in all.
QString JoinCounted(const QStringList& names, int shown)
{
    using namespace LanguageCtr_DataMgr;
    const QString separator = LoadResString(sdxRepairValueSeparator);
    if (names.size() <= shown)
        return names.join(separator);
    return FormatResString(sdxRepairMore, {names.mid(0, shown).join(separator), QString::number(names.size())});
}

// The kind of a table's records as the report counts them ("任务").
QString KindText(const QString& table)
{
    const TResStringRec* kind = RecordKind(table);
    return kind ? LoadResString(*kind) : QString();
}

} // namespace

QString TRepairReport::Text() const
{
    using namespace LanguageCtr_DataMgr;
    // Paragraphs: the repair; the values that did not read, a line a record
    // named; the records of the user's whose name did not read either,
    // summed up by kind; the records that lost their place; the rows lost;
    // where the damaged file is kept.
    QStringList paragraphs{FormatText(sdxRepairDone, File)};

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
    };
    QList<TUnnamed> unnamed;
    for (int i = 0; i < LeftOut.size(); ++i) {
        const TRepairLeftOut& value = LeftOut.at(i);
        if (!value.Record.isEmpty()) {
            if (named.isEmpty() || i == 0 || value.Table != LeftOut.at(i - 1).Table
                || value.RowId != LeftOut.at(i - 1).RowId)
                named.append({value.Record, {}});
            if (!value.Value.isEmpty() && !named.last().Values.contains(value.Value))
                named.last().Values << value.Value;
            continue;
        }
        auto group = std::find_if(unnamed.begin(), unnamed.end(), [&](const TUnnamed& u) { return u.Table == value.Table; });
        if (group == unnamed.end()) {
            unnamed.append({value.Table, {}, {}, {}});
            group = unnamed.end() - 1;
        }
        group->Rows.insert(value.RowId);
        if (!value.Value.isEmpty() && !group->Values.contains(value.Value))
            group->Values << value.Value;
        // A task whose kind did not read is an item of the inbox.
        if (value.Table == QLatin1String("Task") && value.Column == QLatin1String("GTDType"))
            group->InInbox.insert(value.RowId);
    }
    // Records that lost only what the user never sees are not told.
    named.removeIf([](const TRecord& r) { return r.Values.isEmpty(); });
    if (!named.isEmpty()) {
        QStringList lines{LoadResString(sdxRepairLeftOutHead)};
        for (int i = 0; i < named.size() && i < NamedRecords; ++i)
            lines << FormatResString(sdxRepairLeftOutValue,
                                     {named.at(i).Name, named.at(i).Values.join(LoadResString(sdxRepairValueSeparator))});
        if (named.size() > NamedRecords)
            lines << FormatText(sdxRepairLeftOutMore, QString::number(named.size()));
        paragraphs << lines.join(QLatin1Char('\n'));
    }
    for (const TUnnamed& group : unnamed) {
        QString text = FormatResString(sdxRepairUnnamedRecords, {QString::number(group.Rows.size()), KindText(group.Table),
                                                                 JoinCounted(group.Values, NamedValues)});
        if (!group.InInbox.isEmpty())
            text += group.InInbox.size() == group.Rows.size()
                        ? LoadResString(sdxRepairTasksInInbox)
                        : FormatText(sdxRepairSomeTasksInInbox, QString::number(group.InInbox.size()));
        paragraphs << text;
    }

    QStringList places;
    for (int i = 0; i < Displaced.size() && i < NamedRecords; ++i) {
        const TRepairDisplaced& moved = Displaced.at(i);
        places << FormatResString(moved.ParentKept ? sdxRepairDisplacedParentInInbox : sdxRepairDisplacedParentLost,
                                  {QString::number(moved.Records.size()), JoinCounted(moved.Records, NamedRecords)});
    }
    if (Displaced.size() > NamedRecords)
        places << FormatText(sdxRepairDisplacedMore, QString::number(Displaced.size() - NamedRecords));
    if (!places.isEmpty())
        paragraphs << places.join(QLatin1Char('\n'));

    QStringList lost;
    for (auto it = LostRows.cbegin(); it != LostRows.cend(); ++it) {
        const QString kind = KindText(it.key());
        const QStringList names = LostNames.value(it.key());
        if (kind.isEmpty())
            lost << FormatResString(sdxRepairRowsLost, {it.key(), QString::number(it.value())});
        else if (names.isEmpty())
            lost << FormatResString(sdxRepairRecordsLost, {QString::number(it.value()), kind});
        else
            lost << FormatResString(sdxRepairRecordsLostNamed,
                                    {QString::number(it.value()), kind, JoinCounted(names, NamedRecords)});
    }
    for (const QString& table : UncountedTables) {
        if (LostRows.contains(table))
            continue;
        const QString kind = KindText(table);
        lost << (kind.isEmpty() ? FormatText(sdxRepairRowsUncounted, table) : FormatText(sdxRepairRecordsUncounted, kind));
    }
    if (!lost.isEmpty())
        paragraphs << lost.join(QLatin1Char('\n'));
    if (Complete())
        paragraphs << LoadResString(sdxRepairNothingLeftOut);
    if (!KeptFile.isEmpty())
        paragraphs << FormatText(sdxRepairKept, KeptFile);
    return paragraphs.join(QStringLiteral("\n\n"));
}

// ---------------------------------------------------------------- repair

QString TDatabaseRepair::MarkerName()
{
    return RestoreCommit::MarkerName(RestoreCommit::TKind::Repair);
}

QString TDatabaseRepair::ScratchName(const QString& file)
{
    return RestoreCommit::StagedName(file, RestoreCommit::TKind::Repair);
}

void TDatabaseRepair::Step(const QString& step) const
{
    if (FStepHook)
        FStepHook(step);
}

TRepairReport TDatabaseRepair::Rebuild(const QString& source, const QString& target)
{
    using namespace LanguageCtr_DataMgr;
    TRepairReport report;
    report.File = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    const QByteArray key = TDMSQLite::DatabaseKey();
    const qint64 now = DateTimeToSeconds(WallClock(FNow.isValid() ? FNow : Platform::Clock().Now()));

    // The source, read only; what it is made of.
    Platform::TSqlDatabase from;
    QList<TObject> objects;
    qint64 userVersion = 0;
    qint64 applicationId = 0;
    qint64 autoVacuum = 0;
    qint64 sourcePages = 1;
    try {
        from.Open(source, key);
        from.ExecScript(QStringLiteral("PRAGMA query_only = 1;"));
        Platform::TSqlStatement schema(from, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
        while (schema.Step())
            objects.append({schema.ColumnText(0), schema.ColumnText(1), schema.ColumnText(2), schema.ColumnText(3)});
        const auto pragma = [&](const char* name) {
            Platform::TSqlStatement st(from, QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
            return st.Step() ? st.ColumnInt64(0) : 0;
        };
        userVersion = pragma("user_version");
        applicationId = pragma("application_id");
        autoVacuum = pragma("auto_vacuum");
        sourcePages = qMax<qint64>(1, pragma("page_count"));
    } catch (const Platform::TSqlError& e) {
        throw Failure(source, QString::fromUtf8(e.what()),
                      e.ReportsDamage() ? LoadResString(sdxRepairSchemaDamaged) : DataBaseFailureReason(e));
    }

    // The new file, as the program makes its files. It is of no use until
    // it is complete, so it keeps no journal and does not wait for the disk
    // (the repair flushes it whole).
    RemoveScratch(target);
    Platform::TSqlDatabase to;
    QStringList tables;
    // The progress: the rebuilt file's pages of the source's (and an eighth
    // more for the indexes built at the end); each report a moment at
    // which the hook may stop the repair.
    qint64 position = 0;
    const qint64 total = sourcePages + sourcePages / 8;
    const auto progress = [&] {
        if (FProgress)
            FProgress(position, total);
    };
    try {
        to.Open(target, key, true);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        to.ExecScript(QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"));
        if (autoVacuum != 0)
            to.ExecScript(QStringLiteral("PRAGMA auto_vacuum = %1;").arg(autoVacuum));
        to.ExecScript(QStringLiteral("BEGIN;"));
        const auto create = [&](const TObject& object) {
            // One statement each, as sqlite_master holds it.
            if (!object.Sql.trimmed().startsWith(QLatin1String("CREATE "), Qt::CaseInsensitive))
                throw Failure(source, QStringLiteral("\"%1\" is no CREATE statement").arg(object.Name),
                              LoadResString(sdxRepairSchemaDamaged));
            Platform::TSqlStatement(to, object.Sql).Execute();
        };
        for (const TObject& object : objects) {
            if (object.Type != QLatin1String("table") || object.Name.startsWith(QLatin1String("sqlite_")))
                continue;
            create(object);
            tables << object.Name;
        }
        qint64 rows = 0;
        Platform::TSqlStatement pages(to, QStringLiteral("PRAGMA page_count"));
        TCopyHooks hooks;
        hooks.RowDone = [&] {
            if (++rows % RowsPerReport != 0 || !FProgress)
                return;
            {
                const Platform::TSqlStatementReset reset(pages);
                position = qMin(pages.Step() ? pages.ColumnInt64(0) : 0, sourcePages);
            }
            progress();
        };
        hooks.Poll = progress;
        hooks.IndexRead = [this](const QString& index) { Step(QStringLiteral("read index ") + index); };
        for (const QString& table : tables) {
            progress();
            QStringList indexes;
            for (const TObject& object : objects)
                if (object.Type == QLatin1String("index") && object.Table == table)
                    indexes << object.Name;
            TTableCopy copy(from, to, table, indexes, report, hooks, now);
            const qsizetype named = report.LeftOut.size();
            copy.Copy();
            if (copy.NamedElsewhere())
                NameFromOtherTable(to, report, named, table, copy.Columns());
            if (table == QLatin1String("Task") && (!copy.KindGiven().isEmpty() || report.LostRows.contains(table)))
                FindDisplaced(to, report, copy.KindGiven(), report.LostRows.contains(table));
        }
        // AUTOINCREMENT's counters, where they read.
        if (std::any_of(objects.begin(), objects.end(), [](const TObject& o) { return o.Name == QLatin1String("sqlite_sequence"); })) {
            try {
                Platform::TSqlStatement read(from, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
                Platform::TSqlStatement write(to, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
                while (read.Step()) {
                    write.BindText(1, read.ColumnText(0));
                    write.BindInt64(2, read.ColumnInt64(1));
                    write.Execute();
                    write.Reset();
                }
            } catch (const Platform::TSqlError& e) {
                if (!UnreadablePage(e) || e.FileName() != from.FileName())
                    throw;
                Platform::TSqlStatement(to, QStringLiteral("DELETE FROM sqlite_sequence")).Execute();
            }
        }
        progress();
        for (const char* type : {"index", "view", "trigger"})
            for (const TObject& object : objects)
                if (object.Type == QLatin1String(type) && !object.Sql.isEmpty())
                    create(object);
        to.ExecScript(QStringLiteral("PRAGMA user_version = %1; PRAGMA application_id = %2; COMMIT;")
                          .arg(userVersion)
                          .arg(applicationId));
        progress();
    } catch (const Platform::TSqlError& e) {
        to.Close();
        RemoveScratch(target);
        // A page of the source that did not read where the rebuild cannot go
        // around it (the list of a table's columns, say).
        const bool sourcePage = e.FileName() == from.FileName() && UnreadablePage(e);
        // A new file that does not open is told by what keeps the program
        // from writing it (something of its name in the way, named, so that
        // the user knows what to move), else from writing beside the
        // database (a read-only folder, say).
        const bool newFile = (e.Code() & 0xFF) == SQLITE_CANTOPEN && e.FileName() != from.FileName();
        const bool inTheWay = newFile && TDMSQLite::WriteRefusal(e.FileName()) != SQLITE_CANTOPEN;
        QString reason;
        if (sourcePage)
            reason = LoadResString(sdxRepairSchemaDamaged);
        else if (inTheWay)
            reason = FormatResString(sdxRepairScratchInTheWay, {e.FileName(), DataBaseFailureReason(e)});
        else
            reason = DataBaseFailureReason(newFile ? Platform::TSqlError(e.Code(), e.Message(), e.Sql(), source) : e);
        throw Failure(target, QString::fromUtf8(e.what()), reason);
    } catch (...) {
        // A stop asked through the progress hook among them.
        to.Close();
        RemoveScratch(target);
        throw;
    }

    // Counted only when it is sound and made of the same schema.
    QString problem;
    try {
        Platform::TSqlStatement check(to, QStringLiteral("PRAGMA integrity_check"));
        QStringList findings;
        while (check.Step() && findings.size() < 5)
            findings << check.ColumnText(0);
        if (findings != QStringList{QStringLiteral("ok")})
            problem = findings.join(QStringLiteral("; "));
        QList<TObject> made;
        Platform::TSqlStatement schema(to, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
        while (schema.Step())
            made.append({schema.ColumnText(0), schema.ColumnText(1), schema.ColumnText(2), schema.ColumnText(3)});
        const auto line = [](const TObject& o) { return o.Type + QChar(0) + o.Name + QChar(0) + o.Table + QChar(0) + o.Sql; };
        QStringList wanted;
        QStringList found;
        // The planner's statistics (ANALYZE) are not rebuilt.
        for (const TObject& o : objects)
            if (!o.Name.startsWith(QLatin1String("sqlite_stat")))
                wanted << line(o);
        for (const TObject& o : made)
            found << line(o);
        wanted.sort();
        found.sort();
        if (problem.isEmpty() && wanted != found)
            problem = QStringLiteral("the schema differs from the source's");
    } catch (const Platform::TSqlError& e) {
        problem = QString::fromUtf8(e.what());
    }
    to.Close();
    if (!problem.isEmpty()) {
        RemoveScratch(target);
        throw Failure(source, QStringLiteral("the rebuilt file did not pass its check: ") + problem,
                      LoadResString(sdxRepairCheckFailed));
    }
    if (FProgress) {
        try {
            FProgress(1, 1);
        } catch (...) {
            RemoveScratch(target);
            throw;
        }
    }
    return report;
}

TRepairReport TDatabaseRepair::Repair(const QString& file, const QDateTime& now)
{
    using namespace LanguageCtr_DataMgr;
    FNow = now;
    const QString live = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString folder = QFileInfo(live).absolutePath();
    const QString scratch = ScratchName(live);

    TRepairReport report = Rebuild(live, scratch);
    Step(QStringLiteral("rebuilt"));
    if (!SyncToDisk(scratch, false)) {
        const int error = errno;
        RemoveScratch(scratch);
        throw Failure(live, QStringLiteral("cannot write \"%1\" to disk").arg(scratch), FileFailureReason(error));
    }

    // The rebuilt file takes the damaged one's place through the commit a
    // restore makes; the damaged file is kept in a new folder named after
    // now, and the report with it until its box was seen.
    RestoreCommit::TReplacement replacement;
    replacement.Kind = RestoreCommit::TKind::Repair;
    replacement.Names = {QFileInfo(live).fileName()};
    replacement.KeepName = RestoreCommit::KeepFolderName(folder, now);
    report.KeptFile = QDir(folder).absoluteFilePath(replacement.KeepName + QLatin1Char('/') + replacement.Names.first());
    replacement.Report = ReportContent(replacement.Names.first(), replacement.KeepName, report);
    QString reason;
    int error = 0;
    if (RestoreCommit::Replace(folder, replacement, [this](const QString& step) { Step(step); }, reason, &error) != rrSuccess)
        throw Failure(live, reason, FileFailureReason(error));
    if (RestoreCommit::Pending(folder))
        TDataMgrCenter::WriteLog(QStringLiteral("The repair of \"%1\" is completed at the next start").arg(live));
    TDataMgrCenter::WriteLog(QStringLiteral("Repaired \"%1\": %2 values left empty; the damaged file is kept as \"%3\"")
                                 .arg(live)
                                 .arg(report.LeftOut.size())
                                 .arg(report.KeptFile));
    return report;
}

std::optional<TRepairReport> TDatabaseRepair::FinishInterrupted(const QString& folder)
{
    const RestoreCommit::TFinished finished = RestoreCommit::FinishInterrupted(folder, RestoreCommit::TKind::Repair);
    if (!finished.Ok) {
        // Not completed (a folder that has become read-only, say): undone
        // while nothing was replaced, else left for the next start.
        TDataMgrCenter::WriteLog(QStringLiteral("A repair of \"%1\" left by an earlier run could not be completed")
                                     .arg(finished.Files.join(QStringLiteral("\", \""))));
        return std::nullopt;
    }
    if (!finished.Completed)
        return std::nullopt;
    TDataMgrCenter::WriteLog(QStringLiteral("A repair of \"%1\" left by an earlier run was completed")
                                 .arg(finished.Files.join(QStringLiteral("\", \""))));
    if (std::optional<TRepairReport> report = ReadReport({finished.KeepFolder, finished.Files, finished.Report}))
        return report;
    TRepairReport report;
    report.File = finished.Files.value(0);
    report.KeptFile = QDir(finished.KeepFolder).absoluteFilePath(QFileInfo(report.File).fileName());
    return report;
}

QList<TRepairReport> TDatabaseRepair::UnseenReports(const QString& folder)
{
    QList<TRepairReport> reports;
    for (const RestoreCommit::TUnseenReport& kept : RestoreCommit::UnseenReports(folder))
        if (std::optional<TRepairReport> report = ReadReport(kept))
            reports << *report;
    return reports;
}

void TDatabaseRepair::Seen(const TRepairReport& report)
{
    if (!report.KeptFile.isEmpty())
        RestoreCommit::Seen(QFileInfo(report.KeptFile).absolutePath());
}
