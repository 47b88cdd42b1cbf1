#include "core/DataMgr.DMSQLite.h"

#include "core/FileTools.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/texts/LanguageCtr_DataMgr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>
#include <unistd.h>

static_assert(TDMSQLite::ReadOnlyFolderCode == (SQLITE_READONLY | (6 << 8)));

namespace {

QByteArray& KeySetting()
{
    static QByteArray key = TDMSQLite::DefaultDatabaseKey();
    return key;
}

// Whether this process may write the file or folder. Asks the system rather
// than reading permission bits, so that ownership, groups and a read-only
// mount all count.
bool CanWrite(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

QByteArray TDMSQLite::DefaultDatabaseKey()
{
    return QByteArrayLiteral(DAYMARK_DB_KEY_DEFAULT);
}

QByteArray TDMSQLite::DatabaseKey()
{
    return KeySetting();
}

void TDMSQLite::SetDatabaseKey(const QByteArray& key)
{
    KeySetting() = key.isEmpty() ? DefaultDatabaseKey() : key;
}

int TDMSQLite::WriteRefusal(const QString& dataBaseFileName)
{
    const QFileInfo info(dataBaseFileName);
    if (info.isDir())
        return SQLITE_CANTOPEN_ISDIR;
    if (!info.exists())
        return SQLITE_CANTOPEN;
    if (!CanWrite(dataBaseFileName))
        return SQLITE_READONLY;
    if (!CanWrite(info.absolutePath()))
        return ReadOnlyFolderCode;
    return SQLITE_OK;
}

void TDMSQLite::Connect(const QString& dataBaseFileName, bool cloudAccount)
{
    Disconnect();
    // SQLite's own messages for these cases name neither the file nor the
    // cause ("unable to open database file"), and a write-protected file
    // opens without complaint, read-only, until the first write fails.
    switch (const int refusal = WriteRefusal(dataBaseFileName)) {
    case SQLITE_OK:
        break;
    case SQLITE_CANTOPEN_ISDIR:
        throw Platform::TSqlError(refusal,
                                  QStringLiteral("Database \"%1\" is a directory, not a database file").arg(dataBaseFileName));
    case SQLITE_CANTOPEN:
        throw Platform::TSqlError(refusal,
                                  QStringLiteral("Database file \"%1\" does not exist").arg(dataBaseFileName));
    case SQLITE_READONLY:
        throw Platform::TSqlError(refusal,
                                  QStringLiteral("Database file \"%1\" cannot be written").arg(dataBaseFileName));
    default:
        throw Platform::TSqlError(refusal,
                                  QStringLiteral("The folder of database file \"%1\" cannot be written; the database "
                                                 "keeps its journal beside the file").arg(dataBaseFileName));
    }
    FDb.Open(dataBaseFileName, DatabaseKey());
    try {
        if (FDb.IsReadOnly())
            throw Platform::TSqlError(SQLITE_READONLY,
                                      QStringLiteral("Database file \"%1\" opens only for reading").arg(dataBaseFileName));
        FDataBaseFileName = dataBaseFileName;
        FCloudAccount = cloudAccount;
        GetAttachmentFilePath();
        // A file repaired by a build whose record of what the repair gave
        // did not follow the writes: it does from now on.
        try {
            RepairedCloudRows::FollowOpened(FDb);
        } catch (const Platform::TSqlError&) {
            // A file that does not read is met by its first use, as any
            // other; the next opening tries again.
        }
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TDMSQLite::Disconnect()
{
    FDb.Close();
    FDataBaseFileName.clear();
}

void TDMSQLite::SQLOpen(TSQLiteQuery& query, const QString& sql, const QVariantMap& params, TSQLiteBlobs blobs)
{
    query.Close();
    Platform::TSqlStatement st(FDb, sql);
    st.BindAll(params);
    const int columns = st.ColumnCount();
    QStringList names;
    std::vector<bool> skipBlobs(static_cast<size_t>(columns), false);
    for (int i = 0; i < columns; ++i) {
        names << st.ColumnName(i);
        skipBlobs[static_cast<size_t>(i)] =
            blobs == TSQLiteBlobs::Skip && st.ColumnDeclType(i).contains(QLatin1String("BLOB"), Qt::CaseInsensitive);
    }
    std::vector<QVector<QVariant>> rows;
    while (st.Step()) {
        QVector<QVariant> row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            if (skipBlobs[static_cast<size_t>(i)] && st.ColumnType(i) == Platform::TSqlStatement::SqlBlob)
                row << QVariant::fromValue(TSQLiteUnreadBlob{st.ColumnBytes(i)});
            else
                row << st.ColumnValue(i);
        }
        rows.push_back(std::move(row));
    }
    query.Assign(sql, names, std::move(rows));
}

int TDMSQLite::SQLExce(const QString& sql, const QVariantMap& params)
{
    Platform::TSqlStatement st(FDb, sql);
    st.BindAll(params);
    return st.Execute();
}

Platform::TSqlStatement TDMSQLite::Prepare(const QString& sql)
{
    return Platform::TSqlStatement(FDb, sql);
}

qint64 TDMSQLite::SQLStream(const QString& sql, const QVariantMap& params,
                            const std::function<void(Platform::TSqlStatement&)>& perRow)
{
    Platform::TSqlStatement st(FDb, sql);
    st.BindAll(params);
    qint64 rows = 0;
    while (st.Step()) {
        perRow(st);
        ++rows;
    }
    return rows;
}

QStringList TDMSQLite::TableNames()
{
    return FDb.TableNames();
}

void TDMSQLite::GetAttachmentFilePath()
{
    // The two names of an account's attachment folder are read directly: they
    // are names on disk and never follow the interface language.
    const QString AttachDirName = ResStringDefault(LanguageCtr_DataMgr::sdxAttachDirectoryName);
    const QString AttachDirNameZh = ResStringDefault(LanguageCtr_DataMgr::sdxAttachDirectoryNameZh);
    const QString dbFolder = QFileInfo(FDataBaseFileName).absolutePath() + QLatin1Char('/');
    if (QFileInfo(dbFolder + AttachDirName).isDir()) {
        FAttachmentFilePath = dbFolder + AttachDirName + QLatin1Char('/');
        FAttachmentDirName = AttachDirName;
        return;
    }
    FAttachmentFilePath = dbFolder + AttachDirNameZh + QLatin1Char('/');
    FAttachmentDirName = AttachDirNameZh;
    if (!MakePrivatePath(FAttachmentFilePath))
        throw Platform::TSqlError(SQLITE_CANTOPEN,
                                  QStringLiteral("Cannot make the attachment folder \"%1\" of database \"%2\"")
                                      .arg(FAttachmentFilePath, FDataBaseFileName));
}
