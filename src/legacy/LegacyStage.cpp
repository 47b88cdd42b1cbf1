/*
 * Keeps typed tables in an encrypted SQLite file and changes their schema. SQLite's storage types
 * cannot tell a Boolean from a Currency, so a side table holds the kind and position of each
 * column, and tables are looked up there, not in SQLite's own schema. StoredTableName first turns
 * a name into the spelling it was stored with. Copying and schema changes write a table and its
 * side rows in one transaction, because a table without them could not be found again. Reading
 * takes the kinds from Columns and rebuilds the values with ReadValue.
 */
#include "legacy/LegacyStage.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Kinds of the staged columns; "!" cannot appear in a Jet name, so no table
// of an old file meets this one.
const QString MetaTable = QStringLiteral("\"Stage!Columns\"");

QString SqlType(TLegacyKind AKind)
{
    switch (AKind) {
    case TLegacyKind::Integer:
    case TLegacyKind::Boolean:
    case TLegacyKind::Currency: return QStringLiteral("INTEGER");
    case TLegacyKind::Double:
    case TLegacyKind::DateTime: return QStringLiteral("REAL");
    case TLegacyKind::Binary: return QStringLiteral("BLOB");
    default: return QStringLiteral("TEXT");
    }
}

class TStageCursor : public ILegacyCursor {
public:
    // FRow takes its size from the member FColumns, since the parameter has been moved from by
    // then. This needs FColumns to be declared before FRow.
    TStageCursor(Platform::TSqlDatabase& ADb, const QString& ASql, TLegacyColumns AColumns)
        : FStatement(ADb, ASql), FColumns(std::move(AColumns)), FRow(FColumns.size())
    {
    }
    bool Next() override
    {
        if (!FStatement.Step())
            return false;
        // Result column i must be FColumns[i]; OpenTable builds its SELECT that way. The row is
        // converted in place, so a reference obtained from Value shows the next row's value after
        // the following call.
        for (size_t i = 0; i < FColumns.size(); ++i)
            FRow[i] = TLegacyStage::ReadValue(FStatement, static_cast<int>(i), FColumns[i].Kind);
        return true;
    }
    const TLegacyValue& Value(int AColumn) const override
    {
        if (AColumn < 0 || AColumn >= static_cast<int>(FRow.size()))
            throw TLegacyError(QStringLiteral("No column %1").arg(AColumn));
        return FRow[static_cast<size_t>(AColumn)];
    }

private:
    Platform::TSqlStatement FStatement;
    TLegacyColumns FColumns;
    std::vector<TLegacyValue> FRow;
};

} // namespace

TLegacyStage::TLegacyStage(const QString& AFileName, const QByteArray& AKey) : FFileName(AFileName)
{
    const QByteArray native = QFile::encodeName(AFileName);
    // O_EXCL makes the call fail when the name is taken, even by a symbolic link, and the mode is
    // set as the file comes into being, so there is no moment when others could open it. SQLite
    // then takes the empty file for a new database.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw TLegacyError(QStringLiteral("Cannot make the staging file \"%1\"").arg(AFileName));
    ::close(fd);
    try {
        FDb.Open(AFileName, AKey, true);
        // A scratch copy: its journal may live in memory (a rollback still
        // works) and nothing needs to reach the disk before it is read.
        // Every page is encrypted with an IV and a MAC of its own, whose
        // set-up costs more than the bytes of a small page: the largest
        // pages cut that to a sixteenth.
        FDb.ExecScript(QStringLiteral("PRAGMA cipher_page_size = 65536; PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA cache_size = -32768;"));
        // The first write to the database. The page size has to be set before it, because
        // SQLCipher lays out the first page with the size in force then.
        FDb.ExecScript(QStringLiteral("CREATE TABLE %1 (TableName TEXT NOT NULL, Position INTEGER NOT NULL, "
                                      "ColumnName TEXT NOT NULL, Kind INTEGER NOT NULL)").arg(MetaTable));
    } catch (...) {
        // A constructor that throws gets no destructor call, so the file is closed and removed
        // here.
        FDb.Close();
        QFile::remove(AFileName);
        throw;
    }
}

TLegacyStage::~TLegacyStage()
{
    // The connection is closed before its file goes. The three other names are those SQLite gives
    // its side files; removing one that is not there does nothing.
    FDb.Close();
    QFile::remove(FFileName);
    QFile::remove(FFileName + QStringLiteral("-journal"));
    QFile::remove(FFileName + QStringLiteral("-wal"));
    QFile::remove(FFileName + QStringLiteral("-shm"));
}

QString TLegacyStage::QuoteName(const QString& AName)
{
    // Doubling comes before the outer quotes are added, or those would be doubled too: a"b becomes
    // "a""b".
    QString quoted = AName;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void TLegacyStage::BindValue(Platform::TSqlStatement& AStatement, int AIndex, const TLegacyValue& AValue)
{
    // The value's own kind decides the storage form, not the column's. AIndex counts from 1, as
    // SQLite's parameters do, while the column number of ReadValue counts from 0.
    switch (AValue.Kind) {
    case TLegacyKind::Null: AStatement.BindNull(AIndex); break;
    case TLegacyKind::Integer:
    case TLegacyKind::Boolean:
    case TLegacyKind::Currency: AStatement.BindInt64(AIndex, AValue.Int); break;
    case TLegacyKind::Double:
    case TLegacyKind::DateTime: AStatement.BindDouble(AIndex, AValue.Real); break;
    case TLegacyKind::Text:
    case TLegacyKind::Guid: AStatement.BindText(AIndex, AValue.Str); break;
    case TLegacyKind::Binary: AStatement.BindBlob(AIndex, AValue.Bytes); break;
    }
}

TLegacyValue TLegacyStage::ReadValue(const Platform::TSqlStatement& AStatement, int AColumn, TLegacyKind AKind)
{
    // Tested before the kind, because SQLite reads NULL as 0 or as empty text, and a missing
    // number would come back as a real 0.
    if (AStatement.ColumnIsNull(AColumn))
        return {};
    switch (AKind) {
    case TLegacyKind::Null: return {};
    case TLegacyKind::Integer: return TLegacyValue::MakeInteger(AStatement.ColumnInt64(AColumn));
    case TLegacyKind::Boolean: return TLegacyValue::MakeBoolean(AStatement.ColumnInt64(AColumn) != 0);
    case TLegacyKind::Currency: return TLegacyValue::MakeCurrency(AStatement.ColumnInt64(AColumn));
    case TLegacyKind::Double: return TLegacyValue::MakeDouble(AStatement.ColumnDouble(AColumn));
    case TLegacyKind::DateTime: return TLegacyValue::MakeDateTime(AStatement.ColumnDouble(AColumn));
    case TLegacyKind::Text: return TLegacyValue::MakeText(AStatement.ColumnText(AColumn));
    case TLegacyKind::Guid: return TLegacyValue::MakeGuid(AStatement.ColumnText(AColumn));
    case TLegacyKind::Binary: return TLegacyValue::MakeBinary(AStatement.ColumnBlob(AColumn));
    }
    // Reached only by a number that is no TLegacyKind, which is possible because Columns casts the
    // kind from a stored integer.
    return {};
}

QString TLegacyStage::StoredTableName(const QString& ATable)
{
    // Asks the side table on each call, so a table created, renamed or dropped a moment ago is
    // seen correctly. Callers take the empty string as "not staged".
    for (const QString& name : TableNames())
        if (LegacyNameEquals(name, ATable))
            return name;
    return {};
}

QStringList TLegacyStage::TableNames()
{
    // The lowest rowid of a table's side rows gives the order in which the tables were staged. If
    // A has rows 1 to 3 and B rows 4 and 5, a column added to A later gets row 6, but A still
    // sorts by 1 and stays first.
    Platform::TSqlStatement st(FDb, QStringLiteral("SELECT TableName FROM %1 GROUP BY TableName ORDER BY MIN(rowid)").arg(MetaTable));
    QStringList names;
    while (st.Step())
        names << st.ColumnText(0);
    return names;
}

TLegacyColumns TLegacyStage::Columns(const QString& ATable)
{
    const QString stored = StoredTableName(ATable);
    if (stored.isEmpty())
        throw TLegacyError(QStringLiteral("Table \"%1\" does not exist").arg(ATable));
    Platform::TSqlStatement st(FDb, QStringLiteral("SELECT ColumnName, Kind FROM %1 WHERE TableName = ?1 ORDER BY Position").arg(MetaTable));
    st.BindText(1, stored);
    TLegacyColumns columns;
    while (st.Step())
        columns.push_back({st.ColumnText(0), static_cast<TLegacyKind>(st.ColumnInt64(1))});
    return columns;
}

std::unique_ptr<ILegacyCursor> TLegacyStage::OpenTable(const QString& ATable)
{
    // Throws for an unknown table, so the second lookup of the stored name below finds one.
    TLegacyColumns columns = Columns(ATable);
    QStringList names;
    for (const TLegacyColumn& c : columns)
        names << QuoteName(c.Name);
    // The columns are named in the order of their positions, which the cursor relies on, and rowid
    // order returns the rows as they were inserted. The text must be complete before the columns
    // are moved into the cursor.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(names.join(QStringLiteral(", ")), QuoteName(StoredTableName(ATable)));
    return std::make_unique<TStageCursor>(FDb, sql, std::move(columns));
}

// Neither checks that the name is free nor opens a transaction: both are the caller's part.
// Without a transaction, a failure halfway would leave a table whose side rows are missing or
// incomplete.
void TLegacyStage::CreateTableUnchecked(const QString& ATable, const TLegacyColumns& AColumns)
{
    if (AColumns.empty())
        throw TLegacyError(QStringLiteral("Table \"%1\" has no column").arg(ATable));
    QStringList defs;
    for (const TLegacyColumn& c : AColumns)
        defs << QuoteName(c.Name) + QLatin1Char(' ') + SqlType(c.Kind);
    Platform::TSqlStatement(FDb, QStringLiteral("CREATE TABLE %1 (%2)").arg(QuoteName(ATable), defs.join(QStringLiteral(", ")))).Execute();
    Platform::TSqlStatement meta(FDb, QStringLiteral("INSERT INTO %1 (TableName, Position, ColumnName, Kind) VALUES (?1, ?2, ?3, ?4)").arg(MetaTable));
    for (size_t i = 0; i < AColumns.size(); ++i) {
        meta.BindText(1, ATable);
        // Positions run from 0 without gaps; AddColumn counts on it when it numbers a new column.
        meta.BindInt64(2, static_cast<qint64>(i));
        meta.BindText(3, AColumns[i].Name);
        meta.BindInt64(4, static_cast<qint64>(AColumns[i].Kind));
        meta.Execute();
        // SQLite takes no new parameters for a statement that has run until it is reset.
        meta.Reset();
    }
}

void TLegacyStage::CreateTable(const QString& ATable, const TLegacyColumns& AColumns)
{
    if (!StoredTableName(ATable).isEmpty())
        throw TLegacyError(QStringLiteral("Table \"%1\" is staged already").arg(ATable));
    Platform::TSqlTransaction transaction(FDb);
    CreateTableUnchecked(ATable, AColumns);
    transaction.Commit();
}

void TLegacyStage::CopyFrom(ILegacyDb& ASource, const QStringList& ATables, const TProgress& AProgress)
{
    QStringList tables;
    const QStringList available = ASource.TableNames();
    if (ATables.isEmpty()) {
        tables = available;
    } else {
        // The result has the caller's order and the source's spelling. A source that gives its
        // tables once and in a fixed order, as a stream does, must be asked in that order. A name
        // given twice is listed twice, and its second copy fails as staged already.
        for (const QString& wanted : ATables)
            for (const QString& name : available)
                if (LegacyNameEquals(name, wanted)) {
                    tables << name;
                    break;
                }
    }
    Platform::TSqlTransaction transaction(FDb);
    for (const QString& table : tables)
        CopyTable(ASource, table, AProgress);
    transaction.Commit();
}

void TLegacyStage::CopyTable(ILegacyDb& ASource, const QString& ATable, const TProgress& AProgress)
{
    // Runs inside the transaction of CopyFrom, which also undoes the tables copied before this one
    // when it throws.
    if (!StoredTableName(ATable).isEmpty())
        throw TLegacyError(QStringLiteral("Table \"%1\" is staged already").arg(ATable));
    const TLegacyColumns columns = ASource.Columns(ATable);
    CreateTableUnchecked(ATable, columns);
    // The INSERT names no columns, so parameter i + 1 must belong to column i of the table just
    // created. Three columns give "?1, ?2, ?3".
    QStringList params;
    for (size_t i = 0; i < columns.size(); ++i)
        params << QStringLiteral("?%1").arg(i + 1);
    Platform::TSqlStatement insert(FDb, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QuoteName(ATable), params.join(QStringLiteral(", "))));
    std::unique_ptr<ILegacyCursor> cursor = ASource.OpenTable(ATable);
    qint64 done = 0;
    const int count = static_cast<int>(columns.size());
    // Every bind and run takes the connection's mutex otherwise; the stage
    // is this run's own.
    const Platform::TSqlConnectionLock lock(insert);
    while (cursor->Next()) {
        for (int i = 0; i < count; ++i) {
            // Null fits a column of any kind. Another mismatch has to be caught here, because
            // SQLite would store the value all the same and ReadValue would later turn it into
            // something else.
            const TLegacyKind kind = cursor->KindOf(i);
            if (kind != TLegacyKind::Null && kind != columns[static_cast<size_t>(i)].Kind)
                throw TLegacyError(QStringLiteral("Column \"%1\" of table \"%2\" holds a value of kind %3, not %4")
                                       .arg(columns[static_cast<size_t>(i)].Name, ATable, LegacyKindName(kind),
                                            LegacyKindName(columns[static_cast<size_t>(i)].Kind)));
            // Text the source holds as UTF-8 is stored as it is, without a
            // copy: the bytes stay until the cursor moves on, after the
            // run, and every parameter is bound for each row.
            if (const std::optional<QByteArrayView> utf8 = cursor->Utf8(i)) {
                insert.BindTextBytesNoCopy(i + 1, *utf8);
                continue;
            }
            BindValue(insert, i + 1, cursor->Value(i));
        }
        insert.Execute();
        insert.Reset();
        ++done;
        // Called with the connection locked and the transaction still open, so the rows it counts
        // can yet be rolled back.
        if (AProgress)
            AProgress(ATable, done);
    }
}

// AFill should be of the column's kind or Null: it is stored by its own kind but read back by the
// column's.
void TLegacyStage::AddColumn(const QString& ATable, const TLegacyColumn& AColumn, const TLegacyValue& AFill)
{
    const QString stored = StoredTableName(ATable);
    if (stored.isEmpty())
        throw TLegacyError(QStringLiteral("Table \"%1\" does not exist").arg(ATable));
    const TLegacyColumns columns = Columns(stored);
    if (LegacyColumnIndex(columns, AColumn.Name) >= 0)
        throw TLegacyError(QStringLiteral("Column \"%1\" of table \"%2\" exists already").arg(AColumn.Name, stored));
    Platform::TSqlTransaction transaction(FDb);
    Platform::TSqlStatement(FDb, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(QuoteName(stored), QuoteName(AColumn.Name), SqlType(AColumn.Kind))).Execute();
    Platform::TSqlStatement meta(FDb, QStringLiteral("INSERT INTO %1 (TableName, Position, ColumnName, Kind) VALUES (?1, ?2, ?3, ?4)").arg(MetaTable));
    meta.BindText(1, stored);
    // SQLite appends a new column after the others, and the recorded position follows: a table
    // with columns 0 to 4 gets number 5.
    meta.BindInt64(2, static_cast<qint64>(columns.size()));
    meta.BindText(3, AColumn.Name);
    meta.BindInt64(4, static_cast<qint64>(AColumn.Kind));
    meta.Execute();
    // The rows already there hold NULL in a new column, so a Null fill needs no update.
    if (!AFill.IsNull()) {
        Platform::TSqlStatement fill(FDb, QStringLiteral("UPDATE %1 SET %2 = ?1").arg(QuoteName(stored), QuoteName(AColumn.Name)));
        BindValue(fill, 1, AFill);
        fill.Execute();
    }
    transaction.Commit();
}

void TLegacyStage::DropTable(const QString& ATable)
{
    const QString stored = StoredTableName(ATable);
    if (stored.isEmpty())
        throw TLegacyError(QStringLiteral("Table \"%1\" does not exist").arg(ATable));
    Platform::TSqlTransaction transaction(FDb);
    Platform::TSqlStatement(FDb, QStringLiteral("DROP TABLE %1").arg(QuoteName(stored))).Execute();
    Platform::TSqlStatement meta(FDb, QStringLiteral("DELETE FROM %1 WHERE TableName = ?1").arg(MetaTable));
    // The comparison in SQL tells upper from lower case, so the stored spelling is bound and not
    // the caller's.
    meta.BindText(1, stored);
    meta.Execute();
    transaction.Commit();
}

void TLegacyStage::RenameTable(const QString& AFrom, const QString& ATo)
{
    const QString stored = StoredTableName(AFrom);
    if (stored.isEmpty())
        throw TLegacyError(QStringLiteral("Table \"%1\" does not exist").arg(AFrom));
    if (!StoredTableName(ATo).isEmpty() && !LegacyNameEquals(stored, ATo))
        throw TLegacyError(QStringLiteral("Table \"%1\" is staged already").arg(ATo));
    Platform::TSqlTransaction transaction(FDb);
    Platform::TSqlStatement(FDb, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteName(stored), QuoteName(ATo))).Execute();
    // The side rows are updated in place and keep their rowids, so the table keeps its place in
    // TableNames.
    Platform::TSqlStatement meta(FDb, QStringLiteral("UPDATE %1 SET TableName = ?2 WHERE TableName = ?1").arg(MetaTable));
    meta.BindText(1, stored);
    meta.BindText(2, ATo);
    meta.Execute();
    transaction.Commit();
}
