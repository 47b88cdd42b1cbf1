#pragma once
// The transfer database on the server's side: the template's tables and
// their key columns, reading an uploaded file into rows, and writing a
// device's change file.
//
// - TTransferSchema is read once from the template (the build's
//   Config/CloudSync.db): its tables, their columns and the column every
//   table's rows are matched by.
// - ReadUploadFile opens an uploaded file with the transfer key and hands
//   its rows, table by table, to a sink. It refuses a file that is not a
//   database of that key, holds anything but tables of the template (a
//   view, a trigger, another table) or a column the template lacks, and a
//   value above 64 MiB. Uploaded files are outside input: the server runs
//   this in a child process (UploadReader.h), never in its own.
// - TChangeFileWriter copies the template and fills its tables.
#include "server/TransferRow.h"

#include "platform/SqlCipher.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class ETransferFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TTransferTable {
    QString Name;
    QStringList Columns;
    QString KeyColumn;
    // The template's columns that refuse NULL.
    QStringList NotNull;
};

class TTransferSchema {
public:
    // Raises ETransferFileError when the template cannot be read or a table
    // lacks its key column.
    static TTransferSchema Load(const QString& ATemplateFile, const QByteArray& ATransferKey);
    // A schema without a template file (change files cannot be built from
    // it), for fuzzing the layers above.
    static TTransferSchema FromTables(const QList<TTransferTable>& ATables);

    const QString& TemplateFile() const { return FTemplateFile; }
    const QList<TTransferTable>& Tables() const { return FTables; }
    const TTransferTable* Table(const QString& AName) const;
    int MaxColumns() const;

private:
    QString FTemplateFile;
    QList<TTransferTable> FTables;
};

// The column by which rows of a synchronised table are matched; empty for a
// table that is not synchronised.
QString TransferKeyColumn(const QString& ATable);

// Biggest single value an upload may carry.
inline constexpr int MaxTransferValue = 64 << 20;

class ITransferRowSink {
public:
    virtual ~ITransferRowSink() = default;
    virtual void Table(const QString& ATable, const QStringList& AColumns) = 0;
    virtual void Row(const TTransferRow& ARow) = 0;
};

void ReadUploadFile(const QString& AFile, const QByteArray& ATransferKey, const TTransferSchema& ASchema,
                    ITransferRowSink& ASink);

class TChangeFileWriter {
public:
    // Copies the template to AFile (replacing it) and opens it.
    TChangeFileWriter(const QString& AFile, const TTransferSchema& ASchema, const QByteArray& ATransferKey);
    ~TChangeFileWriter();
    // Rows of tables or columns the template lacks are skipped (false).
    bool Add(const QString& ATable, const TTransferRow& ARow);
    // The key of a row removed for good whose row the file does not hold
    // (RemovedKeysTable, made at the first).
    void AddRemoval(const QString& ATable, const QString& AKey);
    // Makes NewerRowsTable (TableName, RowKey), empty: the file then tells
    // which of its rows were changed since the device's last fetch, none or
    // some.
    void StartNewerRows();
    // Names a row of the file in NewerRowsTable (made by StartNewerRows).
    void AddNewer(const QString& ATable, const QString& AKey);
    // The same removal as a row of its table, as a program that does not
    // read RemovedKeysTable merges it: its key and DeleteFlag 2, no other
    // value. False (nothing written) for a table without DeleteFlag, or one
    // with another column that refuses NULL (whose row the key alone cannot
    // make).
    bool AddRemovalRow(const QString& ATable, const QString& AKey);
    // Bytes the file takes with the rows added so far.
    qint64 SizeBytes();
    void Finish();

private:
    const TTransferSchema& FSchema;
    Platform::TSqlDatabase FDb;
    std::unique_ptr<Platform::TSqlTransaction> FTx;
    struct TInsert {
        std::shared_ptr<Platform::TSqlStatement> Statement;
        std::vector<int> Cells; // which cells of the row, in the statement's order
    };
    TInsert& Insert(const QString& ATable, const QStringList& AColumns);
    // By table and the row's columns; the last one used.
    QHash<QString, TInsert> FInserts;
    TInsert* FLast = nullptr;
    std::unique_ptr<Platform::TSqlStatement> FRemoval, FNewer;
    QString FLastTable;
    QStringList FLastColumns;
};
