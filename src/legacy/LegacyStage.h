#pragma once
// The staged copy of one old data file: the tables the importers read,
// copied into an encrypted SQLite file of the run's scratch folder, where
// the schema upgrade then works (the user's own file is only ever read).
//
// - The file is made new (an existing file is refused), user-only (0600)
//   before its first byte, and keyed with the database key; it is closed and
//   deleted, with its journal, when the stage is destroyed. After a crash
//   the start-up clean-up of "Template/" removes it.
// - CopyFrom copies in one transaction: a failure leaves no table of that
//   source behind.
// - Table and column names from a file are always quoted as identifiers;
//   values are bound. The kind of every column is kept beside the tables,
//   so the stage reads back the typed values it was given (it is itself an
//   ILegacyDb).
// - Storage: Integer, Boolean and Currency (1/10,000 units) as INTEGER,
//   Double and DateTime (OLE days) as REAL, Text and Guid as TEXT, Binary as
//   BLOB.
#include "legacy/LegacyDb.h"
#include "platform/SqlCipher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class TLegacyStage : public ILegacyDb {
public:
    // Creates the stage file. Raises TLegacyError when it exists or cannot
    // be made, Platform::TSqlError when SQLite refuses it.
    TLegacyStage(const QString& AFileName, const QByteArray& AKey);
    ~TLegacyStage() override;
    TLegacyStage(const TLegacyStage&) = delete;
    TLegacyStage& operator=(const TLegacyStage&) = delete;

    // Called after each copied row with the table and the rows done.
    using TProgress = std::function<void(const QString& ATable, qint64 ADone)>;

    // Copies the named tables of the source (every user table when empty;
    // a named table the source lacks is skipped) in one transaction. Raises
    // TLegacyError for a table staged already or a table without columns,
    // and passes on the source's and SQLite's errors; nothing of this call
    // stays then.
    void CopyFrom(ILegacyDb& ASource, const QStringList& ATables = {}, const TProgress& AProgress = {});

    // Schema changes of the upgrade, keeping the kinds. They run in the
    // caller's transaction when one is open.
    void AddColumn(const QString& ATable, const TLegacyColumn& AColumn, const TLegacyValue& AFill = {});
    void CreateTable(const QString& ATable, const TLegacyColumns& AColumns);
    void DropTable(const QString& ATable);
    void RenameTable(const QString& AFrom, const QString& ATo);

    Platform::TSqlDatabase& Db() { return FDb; }
    QString FileName() const { return FFileName; }

    // A name as an SQL identifier: in double quotes, inner quotes doubled.
    static QString QuoteName(const QString& AName);
    // The stored name of a staged table (as the source spelled it), or ""
    // when none matches without regard to ASCII case.
    QString StoredTableName(const QString& ATable);

    QStringList TableNames() override;
    TLegacyColumns Columns(const QString& ATable) override;
    std::unique_ptr<ILegacyCursor> OpenTable(const QString& ATable) override;

    // Binds a value to a statement parameter in the stage's storage form.
    static void BindValue(Platform::TSqlStatement& AStatement, int AIndex, const TLegacyValue& AValue);
    // Reads a column of the current row of a statement as a value of kind.
    static TLegacyValue ReadValue(const Platform::TSqlStatement& AStatement, int AColumn, TLegacyKind AKind);

private:
    void CopyTable(ILegacyDb& ASource, const QString& ATable, const TProgress& AProgress);
    void CreateTableUnchecked(const QString& ATable, const TLegacyColumns& AColumns);
    QString FFileName;
    Platform::TSqlDatabase FDb;
};
