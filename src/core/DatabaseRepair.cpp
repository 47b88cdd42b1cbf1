#include "core/DatabaseRepair.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FileTools.h"
#include "core/RestoreCommit.h"
#include "core/UserErrorText.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <set>

#include <unistd.h>

#include <sqlcipher/sqlite3.h>

namespace {

// The records a report names one by one; beyond them it counts.
constexpr int NamedRecords = 12;
// Rows between two reports of the progress.
constexpr int RowsPerReport = 16;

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

// What a column holds when its value did not read: nothing, where the
// column allows it; else the empty value of its type.
void BindEmpty(Platform::TSqlStatement& st, int index, const TColumn& column)
{
    if (!column.NotNull) {
        st.BindNull(index);
        return;
    }
    // SQLite's rules of type affinity, by the declared type, in their order.
    const QString type = column.Type.toUpper();
    const auto has = [&type](const char* word) { return type.contains(QLatin1String(word)); };
    if (has("INT"))
        st.BindInt64(index, 0);
    else if (has("CHAR") || has("CLOB") || has("TEXT"))
        st.BindText(index, QStringLiteral(""));
    else if (type.isEmpty() || has("BLOB"))
        st.BindBlob(index, QByteArray(""));
    else
        st.BindInt64(index, 0);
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

// ---------------------------------------------------------------- the user's names

const TResStringRec* ValueName(const QString& table, const QString& column)
{
    using namespace LanguageCtr_DataMgr;
    if (column == QLatin1String("RemarkText"))
        return table == QLatin1String("Knowledge") || table == QLatin1String("Diary") ? &sdxRepairValueBody
                                                                                      : &sdxRepairValueRemark;
    if (column == QLatin1String("SummaryText"))
        return &sdxRepairValueSummary;
    if (column == QLatin1String("Picture"))
        return &sdxRepairValuePicture;
    if (column == QLatin1String("ImageFileBlob"))
        return &sdxRepairValuePhoto;
    if (column == QLatin1String("FileBlob"))
        return &sdxRepairValueContent;
    return nullptr;
}

// The kind of record a table's rows are, and the statement that reads a
// row's name (by its rowid, :r) from the rebuilt file.
struct TRecordName {
    const TResStringRec* Kind = nullptr;
    QString Sql;
};

TRecordName RecordName(const QString& table, const QList<TColumn>& columns)
{
    using namespace LanguageCtr_DataMgr;
    const auto own = [&](const TResStringRec& kind, const char* name) {
        return TRecordName{&kind, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = :r").arg(QLatin1String(name), Quoted(table))};
    };
    if (table == QLatin1String("Knowledge"))
        return own(sdxRecordKnowledge, "Subject");
    if (table == QLatin1String("Diary"))
        return own(sdxRecordDiary, "Subject");
    if (table == QLatin1String("Dream"))
        return own(sdxRecordDream, "Subject");
    if (table == QLatin1String("Task"))
        return own(sdxRecordTask, "Subject");
    if (table == QLatin1String("ContactMain"))
        return own(sdxRecordContact, "FullName");
    if (table == QLatin1String("Attachment") || table == QLatin1String("HTMLAttachment"))
        return own(sdxRecordAttachment, "FileName");
    const auto has = [&](const char* name) {
        return std::any_of(columns.begin(), columns.end(), [&](const TColumn& c) { return c.Name == QLatin1String(name); });
    };
    if (table == QLatin1String("TaskSummary") && has("TaskID"))
        return {&sdxRecordTask, QStringLiteral("SELECT t.Subject FROM TaskSummary s JOIN Task t ON t.TaskID = s.TaskID "
                                               "WHERE s.rowid = :r")};
    if (table.startsWith(QLatin1String("Contact")) && has("ContactID"))
        return {&sdxRecordContact, QStringLiteral("SELECT m.FullName FROM %1 x JOIN ContactMain m ON m.ContactID = "
                                                  "x.ContactID WHERE x.rowid = :r")
                                       .arg(Quoted(table))};
    return {};
}

// The record of a value left out as the user knows it, read from the
// rebuilt file ("知识“文档K7-3”"), and the value ("正文").
void NameLeftOut(Platform::TSqlDatabase& rebuilt, TRepairLeftOut& value, const QList<TColumn>& columns)
{
    using namespace LanguageCtr_DataMgr;
    const TRecordName record = RecordName(value.Table, columns);
    QString name;
    if (record.Kind) {
        try {
            Platform::TSqlStatement st(rebuilt, record.Sql);
            st.Bind(QStringLiteral("r"), value.RowId);
            if (st.Step())
                name = st.ColumnText(0);
        } catch (const Platform::TSqlError&) {
            name.clear();
        }
    }
    value.Record = name.isEmpty() ? FormatResString(sdxRepairRow, {value.Table, QString::number(value.RowId)})
                                  : FormatResString(sdxRepairRecord, {LoadResString(*record.Kind), name});
    const TResStringRec* valueName = ValueName(value.Table, value.Column);
    value.Value = valueName ? LoadResString(*valueName) : FormatText(sdxRepairValueField, value.Column);
}

// ---------------------------------------------------------------- one table

// Copies one table's rows, each under its rowid: a row that reads whole as
// it is stored; one whose table pages do not read (its value's overflow
// pages, or the page that holds the row) value by value, each value from
// the table or else from an index that holds it, the rest left empty; the
// rows that nothing gives back counted or, where no index lists them,
// the table named.
class TTableCopy {
public:
    TTableCopy(Platform::TSqlDatabase& source, Platform::TSqlDatabase& target, const QString& table,
               const QStringList& indexes, TRepairReport& report, const std::function<void()>& rowDone)
        : FSource(source), FTable(table), FReport(report), FRowDone(rowDone)
    {
        // cid, name, type, notnull, dflt_value, pk
        Platform::TSqlStatement info(FSource, QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(table)));
        int keys = 0;
        while (info.Step()) {
            FColumns.append({info.ColumnText(1), info.ColumnText(2), info.ColumnInt64(3) != 0, info.ColumnInt64(5) != 0});
            keys += FColumns.last().Key ? 1 : 0;
        }
        // An INTEGER PRIMARY KEY is the rowid itself.
        for (const TColumn& c : FColumns)
            if (keys == 1 && c.Key && c.Type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                FRowIdAlias = true;
        for (const QString& index : indexes) {
            // seqno, cid, name
            Platform::TSqlStatement columns(FSource, QStringLiteral("PRAGMA index_info(%1)").arg(Quoted(index)));
            QList<int> held;
            while (columns.Step()) {
                const QString name = columns.ColumnText(2);
                for (int i = 0; i < FColumns.size(); ++i)
                    if (FColumns.at(i).Name == name)
                        held << i;
            }
            FIndexes.append({index, held});
        }
        QStringList names;
        QStringList places;
        if (!FRowIdAlias) {
            names << QStringLiteral("rowid");
            places << QStringLiteral("?");
        }
        QStringList read{QStringLiteral("rowid")};
        for (const TColumn& c : FColumns) {
            names << Quoted(c.Name);
            places << QStringLiteral("?");
            read << Quoted(c.Name);
        }
        FFirst = FRowIdAlias ? 1 : 2;
        FInsert = std::make_unique<Platform::TSqlStatement>(
            target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(Quoted(table), names.join(QStringLiteral(", ")), places.join(QStringLiteral(", "))));
        FScan = std::make_unique<Platform::TSqlStatement>(
            FSource, QStringLiteral("SELECT %1 FROM %2 WHERE rowid >= :from ORDER BY rowid")
                         .arg(read.join(QStringLiteral(", ")), Quoted(table)));
    }

    const QList<TColumn>& Columns() const { return FColumns; }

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
                if (!FRowIdAlias)
                    FInsert->BindInt64(1, rowId);
                for (int i = 0; i < FColumns.size(); ++i)
                    BindRead(*FInsert, FFirst + i, *FScan, i + 1);
                FInsert->Execute();
                FInsert->Reset();
                FRowDone();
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
                CopyValueByValue(next.RowId);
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

    static std::optional<qint64> After(qint64 rowId)
    {
        if (rowId == std::numeric_limits<qint64>::max())
            return std::nullopt;
        return rowId + 1;
    }

    // The first row from there on, read by its rowid alone.
    TSeek Seek(qint64 from)
    {
        try {
            Platform::TSqlStatement st(FSource, QStringLiteral("SELECT rowid FROM %1 WHERE rowid >= :from ORDER BY rowid LIMIT 1")
                                                    .arg(Quoted(FTable)));
            st.BindInt64(1, from);
            if (!st.Step())
                return {TSeek::End};
            return {TSeek::Row, st.ColumnInt64(0)};
        } catch (const Platform::TSqlError& e) {
            if (!UnreadablePage(e))
                throw;
            return {TSeek::Unreadable};
        }
    }

    // The row, one value at a time: from the table, else from an index
    // that holds it (which reads none of the table's pages), else empty and
    // named. A row whose key reads from neither is not kept (counted).
    void CopyValueByValue(qint64 rowId)
    {
        if (!FRowIdAlias)
            FInsert->BindInt64(1, rowId);
        std::vector<bool> read(size_t(FColumns.size()), false);
        for (int i = 0; i < FColumns.size(); ++i) {
            try {
                Platform::TSqlStatement st(FSource, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = :r")
                                                        .arg(Quoted(FColumns.at(i).Name), Quoted(FTable)));
                st.BindInt64(1, rowId);
                if (st.Step()) {
                    BindRead(*FInsert, FFirst + i, st, 0);
                    read[size_t(i)] = true;
                }
            } catch (const Platform::TSqlError& e) {
                if (!UnreadablePage(e))
                    throw;
            }
        }
        for (const TIndex& index : FIndexes) {
            QList<int> wanted;
            for (int i : index.Columns)
                if (!read[size_t(i)])
                    wanted << i;
            if (wanted.isEmpty())
                continue;
            QStringList names;
            for (int i : wanted)
                names << Quoted(FColumns.at(i).Name);
            try {
                Platform::TSqlStatement st(FSource, QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 WHERE rowid = :r")
                                                        .arg(names.join(QStringLiteral(", ")), Quoted(FTable),
                                                             Quoted(index.Name)));
                st.BindInt64(1, rowId);
                if (!st.Step())
                    continue;
                for (int j = 0; j < wanted.size(); ++j) {
                    BindRead(*FInsert, FFirst + wanted.at(j), st, j);
                    read[size_t(wanted.at(j))] = true;
                }
            } catch (const Platform::TSqlError&) {
                // A damaged index, or one that cannot answer for this row
                // (a partial one): the others may.
            }
        }
        bool any = false;
        bool keys = true;
        QList<TRepairLeftOut> leftOut;
        for (int i = 0; i < FColumns.size(); ++i) {
            const TColumn& column = FColumns.at(i);
            if (read[size_t(i)]) {
                any = true;
                continue;
            }
            keys = keys && !column.Key;
            BindEmpty(*FInsert, FFirst + i, column);
            leftOut.append({FTable, rowId, column.Name, {}, {}});
        }
        if (!keys || (!any && !FColumns.isEmpty())) {
            FInsert->Reset();
            ++FReport.LostRows[FTable];
            return;
        }
        try {
            FInsert->Execute();
        } catch (const Platform::TSqlError& e) {
            // Emptied, the row may clash with another (a unique value left
            // empty): then it cannot be kept.
            FInsert->Reset();
            if ((e.Code() & 0xFF) != SQLITE_CONSTRAINT)
                throw;
            ++FReport.LostRows[FTable];
            return;
        }
        FInsert->Reset();
        FReport.LeftOut += leftOut;
        FRowDone();
    }

    // The rowids the table's indexes list (read once, when first needed);
    // complete when one index read whole.
    void ReadIndexes()
    {
        if (FIndexesRead)
            return;
        FIndexesRead = true;
        for (const TIndex& index : FIndexes) {
            bool whole = true;
            try {
                Platform::TSqlStatement st(FSource, QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2")
                                                        .arg(Quoted(FTable), Quoted(index.Name)));
                while (st.Step())
                    FKnown.insert(st.ColumnInt64(0));
            } catch (const Platform::TSqlError&) {
                whole = false;
            }
            FKnownComplete = FKnownComplete || whole;
        }
    }

    // Past rows that cannot be reached from the table's tree: those the
    // indexes list are copied from the indexes as far as they hold them;
    // answers the rowid from which the scan goes on, nothing at the table's
    // end. Where no index lists the rows, the table is named.
    std::optional<qint64> Skip(qint64 from)
    {
        ReadIndexes();
        for (auto it = FKnown.lower_bound(from); it != FKnown.end(); ++it) {
            const TSeek found = Seek(*it);
            if (found.Kind == TSeek::Row)
                return found.RowId;
            if (found.Kind == TSeek::End)
                return std::nullopt;
            CopyValueByValue(*it);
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
    std::function<void()> FRowDone;
    QList<TColumn> FColumns;
    QList<TIndex> FIndexes;
    bool FRowIdAlias = false;
    // The parameter of the first column in the insert.
    int FFirst = 2;
    std::unique_ptr<Platform::TSqlStatement> FInsert;
    std::unique_ptr<Platform::TSqlStatement> FScan;
    bool FIndexesRead = false;
    bool FKnownComplete = false;
    std::set<qint64> FKnown;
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
                                   {QStringLiteral("value"), value.Value}});
    QJsonObject lost;
    for (auto it = report.LostRows.cbegin(); it != report.LostRows.cend(); ++it)
        lost.insert(it.key(), QString::number(it.value()));
    const QJsonObject object{{QStringLiteral("file"), name},
                             {QStringLiteral("keep"), keep},
                             {QStringLiteral("leftOut"), leftOut},
                             {QStringLiteral("lostRows"), lost},
                             {QStringLiteral("uncounted"), QJsonArray::fromStringList(report.UncountedTables)}};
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
                               value.value(QStringLiteral("value")).toString()});
    }
    const QJsonObject lost = object.value(QStringLiteral("lostRows")).toObject();
    for (auto it = lost.begin(); it != lost.end(); ++it)
        report.LostRows.insert(it.key(), it.value().toString().toLongLong());
    for (const QJsonValue& v : object.value(QStringLiteral("uncounted")).toArray())
        report.UncountedTables << v.toString();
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

QString TRepairReport::Text() const
{
    using namespace LanguageCtr_DataMgr;
    // Paragraphs: the repair; what was left out, a line a record; the rows
    // lost; where the damaged file is kept.
    QStringList paragraphs{FormatText(sdxRepairDone, File)};
    if (!LeftOut.isEmpty()) {
        QList<QPair<QString, QStringList>> records;
        for (int i = 0; i < LeftOut.size(); ++i) {
            const TRepairLeftOut& value = LeftOut.at(i);
            if (i == 0 || value.Table != LeftOut.at(i - 1).Table || value.RowId != LeftOut.at(i - 1).RowId)
                records.append({value.Record, {}});
            records.last().second << value.Value;
        }
        QStringList lines{LoadResString(sdxRepairLeftOutHead)};
        for (int i = 0; i < records.size() && i < NamedRecords; ++i)
            lines << FormatResString(sdxRepairLeftOutValue,
                                     {records.at(i).first, records.at(i).second.join(LoadResString(sdxRepairValueSeparator))});
        if (records.size() > NamedRecords)
            lines << FormatText(sdxRepairLeftOutMore, QString::number(records.size()));
        paragraphs << lines.join(QLatin1Char('\n'));
    }
    QStringList lost;
    for (auto it = LostRows.cbegin(); it != LostRows.cend(); ++it)
        lost << FormatResString(sdxRepairRowsLost, {it.key(), QString::number(it.value())});
    for (const QString& table : UncountedTables)
        if (!LostRows.contains(table))
            lost << FormatText(sdxRepairRowsUncounted, table);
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
        const auto rowDone = [&] {
            if (++rows % RowsPerReport != 0 || !FProgress)
                return;
            Platform::TSqlStatement pages(to, QStringLiteral("PRAGMA page_count"));
            FProgress(qMin(pages.Step() ? pages.ColumnInt64(0) : 0, sourcePages), sourcePages + sourcePages / 8);
        };
        for (const QString& table : tables) {
            QStringList indexes;
            for (const TObject& object : objects)
                if (object.Type == QLatin1String("index") && object.Table == table)
                    indexes << object.Name;
            TTableCopy copy(from, to, table, indexes, report, rowDone);
            const qsizetype named = report.LeftOut.size();
            copy.Copy();
            for (qsizetype i = named; i < report.LeftOut.size(); ++i)
                NameLeftOut(to, report.LeftOut[i], copy.Columns());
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
        for (const char* type : {"index", "view", "trigger"})
            for (const TObject& object : objects)
                if (object.Type == QLatin1String(type) && !object.Sql.isEmpty())
                    create(object);
        to.ExecScript(QStringLiteral("PRAGMA user_version = %1; PRAGMA application_id = %2; COMMIT;")
                          .arg(userVersion)
                          .arg(applicationId));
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
    if (FProgress)
        FProgress(1, 1);
    return report;
}

TRepairReport TDatabaseRepair::Repair(const QString& file, const QDateTime& now)
{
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
