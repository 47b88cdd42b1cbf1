#pragma once
// One encrypted database file of the program. The module keeps its
// connection open from Connect to Disconnect (keying the database costs a
// key derivation, so reopening per query is not an option) and runs every
// statement of the table classes. Which entry point serves what is written
// down in core/SQLite.Base.h.
#include "core/SQLite.Query.h"
#include "platform/SqlCipher.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

class TDMSQLite {
public:
    TDMSQLite() = default;
    ~TDMSQLite() = default;
    TDMSQLite(const TDMSQLite&) = delete;
    TDMSQLite& operator=(const TDMSQLite&) = delete;

    // The key every database is opened with: the database-key setting,
    // read before any database is opened.
    static QByteArray DatabaseKey();
    static void SetDatabaseKey(const QByteArray& key);
    static QByteArray DefaultDatabaseKey();

    // Opens the file with the database key and records the account flag and
    // the attachment folder. Raises Platform::TSqlError, with a message
    // naming the file, when the file is missing (SQLITE_CANTOPEN) or is a
    // directory (SQLITE_CANTOPEN_ISDIR), when it (SQLITE_READONLY) or its
    // folder (ReadOnlyFolderCode) cannot be written (SQLite writes its
    // journal beside the file), when it does not open with the key, or when
    // the attachment folder cannot be made; the module then stays
    // disconnected.
    void Connect(const QString& dataBaseFileName, bool cloudAccount);
    // The code of a database whose folder cannot be written (the extended
    // SQLITE_READONLY_DIRECTORY of later SQLite versions).
    static constexpr int ReadOnlyFolderCode = 8 | (6 << 8);
    // What keeps this process from writing the database file now, as
    // Connect tells it: SQLITE_CANTOPEN_ISDIR, SQLITE_CANTOPEN (missing),
    // SQLITE_READONLY (the file), ReadOnlyFolderCode (its folder);
    // SQLITE_OK when nothing does. Asked again when a write fails later
    // (UserErrorText), since the file or its folder may have changed since.
    static int WriteRefusal(const QString& dataBaseFileName);
    void Disconnect();
    bool Connected() const { return FDb.IsOpen(); }

    // Closes the query, runs the statement with its parameters bound and
    // reads its rows into the query; blob bytes only with
    // TSQLiteBlobs::Read. Raises Platform::TSqlError on any error.
    void SQLOpen(TSQLiteQuery& query, const QString& sql, const QVariantMap& params = {},
                 TSQLiteBlobs blobs = TSQLiteBlobs::Skip);
    // Runs a statement that returns no rows on a statement of its own (no
    // query is touched) and returns the number of rows it changed.
    int SQLExce(const QString& sql, const QVariantMap& params = {});

    // A prepared statement for many runs: bulk writes bind and Execute it
    // once per row inside one TDMSQLiteTransaction; large loads Step it and
    // read the columns of each row straight into their own storage.
    Platform::TSqlStatement Prepare(const QString& sql);
    // Runs a reading statement and hands each row to perRow, positioned on
    // that row (read it through the typed Column* accessors); returns the
    // number of rows.
    qint64 SQLStream(const QString& sql, const QVariantMap& params,
                     const std::function<void(Platform::TSqlStatement&)>& perRow);

    // Names of the user tables and views.
    QStringList TableNames();

    // Recomputes the attachment folder beside the database file and makes
    // it when missing; raises, naming the folder, when it cannot be made.
    void GetAttachmentFilePath();

    QString DataBaseFileName() const { return FDataBaseFileName; }
    bool CloudAccount() const { return FCloudAccount; }
    QString AttachmentFilePath() const { return FAttachmentFilePath; }
    QString AttachmentDirName() const { return FAttachmentDirName; }
    Platform::TSqlDatabase& SQLiteConnection() { return FDb; }

private:
    Platform::TSqlDatabase FDb;
    QString FDataBaseFileName;
    bool FCloudAccount = false;
    QString FAttachmentFilePath;
    QString FAttachmentDirName;
};

// A transaction of one module: BEGIN IMMEDIATE at construction, Commit() to
// keep the work, rolled back when left any other way (an exception). Every
// write of more than one row and every schema upgrade runs inside one.
// Nested inside another it is a savepoint (see platform/SqlCipher.h).
class TDMSQLiteTransaction : public Platform::TSqlTransaction {
public:
    explicit TDMSQLiteTransaction(TDMSQLite& db) : Platform::TSqlTransaction(db.SQLiteConnection()) {}
};
