/*
 * Reads uploaded SQLCipher files row by row into a sink and builds change files from a copy of a
 * template. Both go by a TTransferSchema, the tables and columns found in the template, limited to
 * the tables TransferKeyColumn knows. The reader refuses what the schema lacks, while the writer
 * leaves it out. A TChangeFileWriter does its work in one transaction, from its constructor to
 * Finish, and keeps its prepared statements between calls; they have to be gone before the file is
 * closed. SQL errors in loading a template or reading an upload reach the caller as
 * ETransferFileError.
 */
#include "server/TransferFile.h"

#include "sync/ProtocolDefine.h"

#include <QFile>
#include <QHash>

#include <sqlcipher/sqlite3.h>

using Platform::TSqlDatabase;
using Platform::TSqlError;
using Platform::TSqlStatement;

namespace {

// Makes a name usable as an SQL identifier by doubling the quotes inside it: a"b becomes "a""b".
// Names cannot be bound as parameters, so table and column names go through here before they enter
// a statement.
QString QuoteName(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Answers the columns in the order the table declares them, and adds those declared NOT NULL to
// notNull when the caller gives a list. A table that does not exist gives an empty list, not an
// error.
QStringList TableColumns(TSqlDatabase& db, const QString& table, QStringList* notNull = nullptr)
{
    QStringList columns;
    // SQLite 3.15 has no pragma functions; the name is quoted, never pasted.
    TSqlStatement st(db, QStringLiteral("PRAGMA table_info(%1)").arg(QuoteName(table)));
    while (st.Step()) {
        // In the rows of table_info, field 1 is the column's name and field 3 its NOT NULL mark.
        columns << st.ColumnText(1);
        if (notNull && st.ColumnInt64(3) != 0)
            *notNull << st.ColumnText(1);
    }
    return columns;
}

} // namespace

// Answers the column that identifies a row of ATable, or an empty string for a table that is not
// synchronised. The list decides which tables of a template Load takes up, so a new table needs an
// entry here as well as in the template. Several contact tables share ContactID, and two task
// tables share TaskID with Task.
QString TransferKeyColumn(const QString& ATable)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("Task"), QStringLiteral("TaskID")},
        {QStringLiteral("TaskCirculate"), QStringLiteral("TaskID")},
        {QStringLiteral("TaskContact"), QStringLiteral("TaskContactID")},
        {QStringLiteral("TaskSummary"), QStringLiteral("TaskID")},
        {QStringLiteral("ContactCategory"), QStringLiteral("ContactCategoryID")},
        {QStringLiteral("ContactCategoryLink"), QStringLiteral("ContactCategoryLinkID")},
        {QStringLiteral("ContactMain"), QStringLiteral("ContactID")},
        {QStringLiteral("ContactAddress"), QStringLiteral("ContactID")},
        {QStringLiteral("ContactAuxiliary"), QStringLiteral("ContactID")},
        {QStringLiteral("ContactPhone"), QStringLiteral("ContactID")},
        {QStringLiteral("ContactRemark"), QStringLiteral("ContactID")},
        {QStringLiteral("ContactUser"), QStringLiteral("ContactID")},
        {QStringLiteral("ContactImage"), QStringLiteral("ContactID")},
        {QStringLiteral("ContactCompany"), QStringLiteral("ContactID")},
        {QStringLiteral("ContactInternet"), QStringLiteral("ContactID")},
        {QStringLiteral("ContactMK66"), QStringLiteral("ContactID")},
        {QStringLiteral("Diary"), QStringLiteral("DiaryID")},
        {QStringLiteral("Dream"), QStringLiteral("DreamID")},
        {QStringLiteral("Knowledge"), QStringLiteral("KnowledgeID")},
        {QStringLiteral("Remind"), QStringLiteral("RemindID")},
        {QStringLiteral("Attachment"), QStringLiteral("AttachmentID")},
        {QStringLiteral("HTMLAttachment"), QStringLiteral("HTMLAttachmentID")},
        {QStringLiteral("ContactConfig"), QStringLiteral("ContactConfigID")},
        {QStringLiteral("ContactDisplay"), QStringLiteral("ContactDisplayID")},
        {QStringLiteral("TaskConfig"), QStringLiteral("TaskConfigID")},
        {QStringLiteral("TaskTemplate"), QStringLiteral("TaskTemplateID")},
        {QStringLiteral("ContactMK66Caption"), QStringLiteral("ContactMK66CaptionID")},
    };
    return keys.value(ATable);
}

// Works in two passes: the first collects the tables that have a key column, the second reads
// their columns and checks that the key is really among them. The path is kept because
// TChangeFileWriter copies the template from it.
TTransferSchema TTransferSchema::Load(const QString& ATemplateFile, const QByteArray& ATransferKey)
{
    TTransferSchema schema;
    schema.FTemplateFile = ATemplateFile;
    try {
        TSqlDatabase db;
        db.Open(ATemplateFile, ATransferKey);
        TSqlStatement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (st.Step()) {
            TTransferTable table;
            table.Name = st.ColumnText(0);
            table.KeyColumn = TransferKeyColumn(table.Name);
            // Tables without a known key are left out quietly, so a template may hold others; an
            // upload that holds such a table is refused by ReadUploadFile.
            if (table.KeyColumn.isEmpty())
                continue;
            schema.FTables << table;
        }
        for (TTransferTable& table : schema.FTables) {
            table.Columns = TableColumns(db, table.Name, &table.NotNull);
            if (!table.Columns.contains(table.KeyColumn))
                throw ETransferFileError(QStringLiteral("Table %1 of the template %2 has no column %3")
                                             .arg(table.Name, ATemplateFile, table.KeyColumn).toStdString());
        }
    } catch (const TSqlError& e) {
        throw ETransferFileError(QStringLiteral("Cannot read the template %1: %2").arg(ATemplateFile, e.Message()).toStdString());
    }
    if (schema.FTables.isEmpty())
        throw ETransferFileError(QStringLiteral("The template %1 holds no synchronised table").arg(ATemplateFile).toStdString());
    return schema;
}

// Takes the tables as given, with none of the checks of Load, and sets no template file.
// ReadUploadFile needs only the tables; TChangeFileWriter needs a template file to copy.
TTransferSchema TTransferSchema::FromTables(const QList<TTransferTable>& ATables)
{
    TTransferSchema schema;
    schema.FTables = ATables;
    return schema;
}

// The name must match in case too. The pointer leads into the schema's own list, so it must not
// outlive the schema; nullptr means the table is not synchronised.
const TTransferTable* TTransferSchema::Table(const QString& AName) const
{
    for (const TTransferTable& table : FTables)
        if (table.Name == AName)
            return &table;
    return nullptr;
}

int TTransferSchema::MaxColumns() const
{
    qsizetype most = 0;
    for (const TTransferTable& table : FTables)
        most = std::max(most, table.Columns.size());
    return static_cast<int>(most);
}

// Checks the list of objects in the whole file first, then takes each table in turn: its columns
// are checked, the sink is told of the table, and its rows follow. A later table can still fail
// after earlier rows have reached the sink, so an exception means that what the sink took in is
// incomplete.
void ReadUploadFile(const QString& AFile, const QByteArray& ATransferKey, const TTransferSchema& ASchema,
                    ITransferRowSink& ASink)
{
    try {
        TSqlDatabase db;
        db.Open(AFile, ATransferKey);
        // Set before the upload's tables are read: SQLite then refuses a value or row longer than
        // MaxTransferValue instead of loading it, and a statement or table with more than 2,000
        // columns.
        sqlite3_limit(db.Handle(), SQLITE_LIMIT_LENGTH, MaxTransferValue);
        sqlite3_limit(db.Handle(), SQLITE_LIMIT_COLUMN, 2000);
        // From here on SQLite refuses any statement on this connection that would change the file.
        db.ExecScript(QStringLiteral("PRAGMA query_only = 1;"));
        QStringList tables;
        {
            TSqlStatement st(db, QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master"));
            while (st.Step()) {
                const QString type = st.ColumnText(0), name = st.ColumnText(1), owner = st.ColumnText(2);
                // Only known tables and the indexes on them pass. A view, a trigger or an unknown
                // table ends the reading, even when it is empty.
                if (type == QLatin1String("table") && ASchema.Table(name))
                    tables << name;
                else if (type == QLatin1String("index") && ASchema.Table(owner))
                    continue;
                else
                    throw ETransferFileError(QStringLiteral("The upload holds %1 %2, which the transfer database has not")
                                                 .arg(type, name).toStdString());
            }
        }
        for (const QString& name : tables) {
            const TTransferTable& table = *ASchema.Table(name);
            const QStringList columns = TableColumns(db, name);
            // An upload's table may have fewer columns than the template's, but no others, and the
            // key must be among them. With TaskID and Title in the template, TaskID alone passes,
            // while Title alone or an added Colour does not.
            for (const QString& column : columns)
                if (!table.Columns.contains(column))
                    throw ETransferFileError(QStringLiteral("The upload's table %1 has a column %2 the transfer database has not")
                                                 .arg(name, column).toStdString());
            if (!columns.contains(table.KeyColumn))
                throw ETransferFileError(QStringLiteral("The upload's table %1 has no column %2").arg(name, table.KeyColumn).toStdString());
            ASink.Table(name, columns);
            QStringList quoted;
            for (const QString& column : columns)
                quoted << QuoteName(column);
            // The columns are named in the order just given to the sink, so cell i belongs to
            // columns[i]. A * would leave that order to the file.
            TSqlStatement st(db, QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(QStringLiteral(", ")), QuoteName(name)));
            // One row object serves the whole table and is overwritten at each step; a sink that
            // keeps a row must copy it.
            TTransferRow row;
            row.Columns = columns;
            row.Cells.resize(static_cast<size_t>(columns.size()));
            while (st.Step()) {
                for (int i = 0; i < columns.size(); ++i) {
                    TTransferCell& cell = row.Cells[static_cast<size_t>(i)];
                    // Int and Double may still hold an earlier row's value, so only Type tells
                    // which member counts. Bytes is emptied so that a number or NULL does not
                    // carry old text along.
                    cell.Bytes.clear();
                    // The type is that of the stored value, not the one the column declares, since
                    // SQLite lets them differ from row to row.
                    switch (st.ColumnType(i)) {
                    case TSqlStatement::SqlInteger:
                        cell.Type = TTransferCell::Integer;
                        cell.Int = st.ColumnInt64(i);
                        break;
                    case TSqlStatement::SqlFloat:
                        cell.Type = TTransferCell::Real;
                        cell.Double = st.ColumnDouble(i);
                        break;
                    case TSqlStatement::SqlText:
                        cell.Type = TTransferCell::Text;
                        cell.Bytes = st.ColumnTextBytes(i);
                        break;
                    case TSqlStatement::SqlBlob:
                        cell.Type = TTransferCell::Blob;
                        cell.Bytes = st.ColumnBlob(i);
                        break;
                    default:
                        cell.Type = TTransferCell::Null;
                        break;
                    }
                }
                ASink.Row(row);
            }
        }
    } catch (const TSqlError& e) {
        throw ETransferFileError(QStringLiteral("The upload cannot be read: %1").arg(e.Message()).toStdString());
    }
}

// Leaves a copy of the template open within a transaction, ready for Add. ATransferKey must be the
// key the template is encrypted with, as the copy keeps its encryption.
TChangeFileWriter::TChangeFileWriter(const QString& AFile, const TTransferSchema& ASchema, const QByteArray& ATransferKey)
    : FSchema(ASchema)
{
    // QFile::copy does not overwrite, so a file left from an earlier build has to go first.
    QFile::remove(AFile);
    if (!QFile::copy(ASchema.TemplateFile(), AFile))
        throw ETransferFileError(QStringLiteral("Cannot copy the template to %1").arg(AFile).toStdString());
    QFile::setPermissions(AFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    FDb.Open(AFile, ATransferKey);
    // A file built from nothing, and thrown away when the build fails or
    // the server stops: no journal on disk, no waiting for the disk.
    FDb.ExecScript(QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;"));
    FTx = std::make_unique<Platform::TSqlTransaction>(FDb);
}

// For a writer dropped before Finish: the statements go before the transaction and the connection
// they were prepared on. After Finish there is nothing left to release here.
TChangeFileWriter::~TChangeFileWriter()
{
    FRemoval.reset();
    FNewer.reset();
    FInserts.clear();
    FTx.reset();
}

// Writes the row with the columns the template has and answers true; answers false, with nothing
// written, when the table or all of its columns are unknown. ARow must have a cell for each of its
// columns.
bool TChangeFileWriter::Add(const QString& ATable, const TTransferRow& ARow)
{
    // Rows of one table and shape come in runs, sharing their column list.
    if (!FLast || ATable != FLastTable || ARow.Columns != FLastColumns) {
        // The pointer leads into FInserts, where a new entry may move the others. It stays good
        // because Insert is called only here and its answer replaces the pointer at once.
        FLast = &Insert(ATable, ARow.Columns);
        FLastTable = ATable;
        FLastColumns = ARow.Columns;
    }
    const TInsert& insert = *FLast;
    if (!insert.Statement)
        return false;
    TSqlStatement& st = *insert.Statement;
    // SQLite takes new bindings only on a statement that has been reset since its last run.
    st.Reset();
    for (size_t i = 0; i < insert.Cells.size(); ++i) {
        // Cells holds the places of the columns that are written. For a row of TaskID, Extra and
        // Title, with Extra not in the template, it is 0 and 2: parameter 1 gets cell 0 and
        // parameter 2 gets cell 2.
        const TTransferCell& cell = ARow.Cells[static_cast<size_t>(insert.Cells[i])];
        const int at = static_cast<int>(i) + 1;
        switch (cell.Type) {
        case TTransferCell::Integer:
            st.BindInt64(at, cell.Int);
            break;
        case TTransferCell::Real:
            st.BindDouble(at, cell.Double);
            break;
        case TTransferCell::Text:
            st.BindTextBytes(at, cell.Bytes);
            break;
        case TTransferCell::Blob:
            st.BindBlob(at, cell.Bytes);
            break;
        default:
            st.BindNull(at);
            break;
        }
    }
    st.Execute();
    return true;
}

// Finds or prepares the INSERT for a table and an exact list of columns; the same columns in
// another order get a statement of their own. An entry without a statement is kept as well, so the
// lookup in the schema is not repeated for rows that cannot be written.
TChangeFileWriter::TInsert& TChangeFileWriter::Insert(const QString& ATable, const QStringList& AColumns)
{
    const QString id = ATable + QLatin1Char('\n') + AColumns.join(QLatin1Char('\n'));
    auto it = FInserts.find(id);
    if (it == FInserts.end()) {
        TInsert insert;
        const TTransferTable* table = FSchema.Table(ATable);
        QStringList quoted, marks;
        for (qsizetype i = 0; table && i < AColumns.size(); ++i)
            if (table->Columns.contains(AColumns[i])) {
                quoted << QuoteName(AColumns[i]);
                marks << QStringLiteral("?");
                insert.Cells.push_back(static_cast<int>(i));
            }
        // Rows of tables or columns the template lacks are skipped.
        if (!insert.Cells.empty())
            insert.Statement = std::make_shared<TSqlStatement>(
                FDb, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(QuoteName(ATable), quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        it = FInserts.insert(id, insert);
    }
    return *it;
}

// Notes a removed row by table and key in RemovedKeysTable. The table is made at the first
// removal, so a file without removals noted this way does not get it from here.
void TChangeFileWriter::AddRemoval(const QString& ATable, const QString& AKey)
{
    if (!FRemoval) {
        FDb.ExecScript(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TableName TEXT NOT NULL, RowKey TEXT NOT NULL);")
                           .arg(QuoteName(QLatin1String(RemovedKeysTable))));
        FRemoval = std::make_unique<TSqlStatement>(
            FDb, QStringLiteral("INSERT INTO %1 (TableName, RowKey) VALUES (?, ?)")
                     .arg(QuoteName(QLatin1String(RemovedKeysTable))));
    }
    FRemoval->Reset();
    FRemoval->BindText(1, ATable);
    FRemoval->BindText(2, AKey);
    FRemoval->Execute();
}

// Makes NewerRowsTable at once, so the file has the table even when no row follows. It must be
// called before AddNewer, which uses the statement prepared here; calling it again does nothing.
void TChangeFileWriter::StartNewerRows()
{
    if (FNewer)
        return;
    FDb.ExecScript(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TableName TEXT NOT NULL, RowKey TEXT NOT NULL);")
                       .arg(QuoteName(QLatin1String(NewerRowsTable))));
    FNewer = std::make_unique<TSqlStatement>(
        FDb, QStringLiteral("INSERT INTO %1 (TableName, RowKey) VALUES (?, ?)").arg(QuoteName(QLatin1String(NewerRowsTable))));
}

void TChangeFileWriter::AddNewer(const QString& ATable, const QString& AKey)
{
    FNewer->Reset();
    FNewer->BindText(1, ATable);
    FNewer->BindText(2, AKey);
    FNewer->Execute();
}

// Writes a removal as a row of the table itself, holding just the key and DeleteFlag = 2. Answers
// false when the table has no DeleteFlag, or when a column other than the key is NOT NULL, since
// the short row might then be refused; the caller has to note the removal in another way.
bool TChangeFileWriter::AddRemovalRow(const QString& ATable, const QString& AKey)
{
    const TTransferTable* table = FSchema.Table(ATable);
    const QString flag = QStringLiteral("DeleteFlag");
    if (!table || !table->Columns.contains(flag))
        return false;
    for (const QString& column : table->NotNull)
        if (column != table->KeyColumn)
            return false;
    TTransferRow row;
    row.Columns = {table->KeyColumn, flag};
    row.Cells.resize(2);
    row.Cells[0].Type = TTransferCell::Text;
    row.Cells[0].Bytes = AKey.toUtf8();
    row.Cells[1].Type = TTransferCell::Integer;
    row.Cells[1].Int = 2;
    return Add(ATable, row);
}

// Counts the pages written so far, before the commit too, so a caller can watch the size while it
// adds rows: 300 pages of 1,024 bytes give 307,200.
qint64 TChangeFileWriter::SizeBytes()
{
    TSqlStatement pages(FDb, QStringLiteral("PRAGMA page_count"));
    pages.Step();
    TSqlStatement size(FDb, QStringLiteral("PRAGMA page_size"));
    size.Step();
    return pages.ColumnInt64(0) * size.ColumnInt64(0);
}

// Commits the rows and closes the file, which is complete only after this call. The writer takes
// no more rows afterwards.
void TChangeFileWriter::Finish()
{
    FRemoval.reset();
    FNewer.reset();
    // No statement may still be running at the commit, so each is reset first; those for removals
    // and newer rows are already gone.
    for (auto& insert : FInserts)
        if (insert.Statement)
            insert.Statement->Reset();
    FTx->Commit();
    // Cleared before the entries it points into. The statements themselves must go before Close,
    // as SQLite does not fully close a connection that still has prepared ones.
    FLast = nullptr;
    FInserts.clear();
    FTx.reset();
    FDb.Close();
}
