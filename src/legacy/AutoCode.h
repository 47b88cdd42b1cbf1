#pragma once
// The table code generator, a developer's tool: for one table of one of the
// program's databases (TAutoCode) or of an older version's Access file
// (TAccessAutoCode) it prints five blocks of source text built from the
// table's column names, in the table's column order: field declarations,
// field definitions, field look-ups in FMemData, property declarations and
// a SELECT statement of every column. Lines and blocks end with CR LF.
//
// - The typed name must be one of the database's tables (sqlite_master, or
//   the Access file's table list; letter case ignored): any other name
//   raises TAutoCodeError and nothing is read. The name goes into the query
//   quoted as an identifier; the SELECT line repeats it as typed.
// - Column names come out as the database reports them.
// - Nothing is written anywhere; an Access file is read by the reader
//   process into a stage in a temporary folder, removed afterwards.
#include <QString>
#include <QStringList>

#include <stdexcept>

class TDMSQLite;
class TDataMgrCenter;
namespace Platform {
class TSqlDatabase;
}

class TAutoCodeError : public std::runtime_error {
public:
    explicit TAutoCodeError(const QString& AMessage) : std::runtime_error(AMessage.toStdString()), FMessage(AMessage) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// The five blocks for the columns and the table name as typed.
QString AutoCodeText(const QStringList& AColumns, const QString& ATableName);

class TAutoCode {
public:
    QString GenerateCode(TDMSQLite& ADMSQLite, const QString& ATableName);
    QString GenerateCode(Platform::TSqlDatabase& ADb, const QString& ATableName);

    // The entries of the database list, in order: the local and the cloud
    // account's task, knowledge and attachment databases, then "Config".
    static QStringList DataBaseEntries();
    // The module of an entry (0 to 6), hidden accounts included; null for
    // any other position.
    static TDMSQLite* DataBase(TDataMgrCenter& ACenter, int AEntry);
    // The file of an entry under the program folder ("Data/Local/Task.db",
    // ..., "Config/Config.db"); "" for any other position.
    static QString DataBaseFile(int AEntry);
};

class TAccessAutoCode {
public:
    // Reads the table's columns from the Access file through the reader
    // process (its errors are TLegacyError).
    QString GenerateCode(const QString& AFileName, const QString& ATableName);
};
