#pragma once
// One encrypted database file of the program. The module keeps its
// connection open from Connect to Disconnect (keying the database costs a
// key derivation, so reopening per query is not an option) and runs every
// statement of the table classes through SQLOpen and SQLExce.
#include "core/SQLite.Query.h"
#include "platform/SqlCipher.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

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
    // the attachment folder. Raises Platform::TSqlError when the file is
    // missing or does not open with the key; the module stays disconnected.
    void Connect(const QString& dataBaseFileName, bool cloudAccount);
    void Disconnect();
    bool Connected() const { return FDb.IsOpen(); }

    // Closes the query, runs the statement with its parameters bound and
    // reads its rows into the query. Raises Platform::TSqlError on any error.
    void SQLOpen(TSQLiteQuery& query, const QString& sql, const QVariantMap& params = {});
    // Closes the query and runs a statement that returns no rows.
    void SQLExce(TSQLiteQuery& query, const QString& sql, const QVariantMap& params = {});

    // Names of the user tables and views.
    QStringList TableNames();

    // Recomputes the attachment folder beside the database file.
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
