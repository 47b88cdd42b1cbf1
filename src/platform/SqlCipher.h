#pragma once
// A thin RAII layer over the SQLCipher C API: one connection keyed with the
// database key, and prepared statements whose values are always bound as
// parameters. Every failure raises TSqlError with SQLite's message.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace Platform {

class TSqlError : public std::runtime_error {
public:
    TSqlError(int code, const QString& message, const QString& sql = {});
    int Code() const { return FCode; }
    QString Message() const { return FMessage; }
    QString Sql() const { return FSql; }
private:
    int FCode;
    QString FMessage;
    QString FSql;
};

// The cipher every database of the program uses.
inline constexpr const char* DefaultCipher = "aes-128-cbc";

class TSqlDatabase {
public:
    TSqlDatabase() = default;
    ~TSqlDatabase();
    TSqlDatabase(const TSqlDatabase&) = delete;
    TSqlDatabase& operator=(const TSqlDatabase&) = delete;

    // Opens (or with create, creates) the file, keys it and selects the cipher,
    // then reads the schema so that a wrong key or a file that is not a
    // database fails here and not at the first query.
    void Open(const QString& fileName, const QByteArray& key, bool create = false);
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    QString FileName() const { return FFileName; }
    sqlite3* Handle() const { return FDb; }

    // Runs one or more statements without parameters or results (schema
    // scripts). Never use it with text that came from outside.
    void ExecScript(const QString& sql);

    // Names of the user tables and views, as stored.
    QStringList TableNames();

    qint64 LastInsertRowId() const;
    int Changes() const;

private:
    sqlite3* FDb = nullptr;
    QString FFileName;
};

// One prepared statement. Parameters are bound by 1-based position or by
// name (":name", "@name" or "$name"; the same name may appear several times,
// which recursive WITH statements use to repeat a key).
class TSqlStatement {
public:
    TSqlStatement(TSqlDatabase& db, const QString& sql);
    ~TSqlStatement();
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;

    void Bind(int index, const QVariant& value);
    void Bind(const QString& name, const QVariant& value);
    void BindAll(const QVariantMap& named);
    void BindAll(const QVariantList& positional);

    // Advances; true while a row is available.
    bool Step();
    // Runs a statement that returns no rows to its end.
    void Execute();
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int i) const;
    // NULL gives an invalid QVariant; INTEGER qlonglong; FLOAT double;
    // TEXT QString; BLOB QByteArray.
    QVariant ColumnValue(int i) const;

    // Typed reads of the current row for bulk readers, without a QVariant.
    // The storage class of column i: one of the TSqlColumnType values.
    int ColumnType(int i) const;
    bool ColumnIsNull(int i) const { return ColumnType(i) == SqlNull; }
    qint64 ColumnInt64(int i) const;
    double ColumnDouble(int i) const;
    // Text of any storage class as SQLite converts it (NULL gives "").
    QString ColumnText(int i) const;
    QByteArray ColumnBlob(int i) const;

    enum TSqlColumnType { SqlInteger = 1, SqlFloat = 2, SqlText = 3, SqlBlob = 4, SqlNull = 5 };

    QString Sql() const { return FSql; }

private:
    void Check(int rc) const;
    TSqlDatabase& FDb;
    sqlite3_stmt* FStmt = nullptr;
    QString FSql;
};

} // namespace Platform

namespace Platform {

// Re-encrypts every page of the open database under the new key, keeping
// its cipher. Raises TSqlError when SQLCipher refuses; the database then
// still opens with its old key.
void RekeyDatabase(TSqlDatabase& db, const QByteArray& newKey);

} // namespace Platform
