#include "core/DataMgr.DMSQLite.h"

#include "core/texts/LanguageCtr_DataMgr.h"

#include <QDir>
#include <QFileInfo>

namespace {

QByteArray& KeySetting()
{
    static QByteArray key = TDMSQLite::DefaultDatabaseKey();
    return key;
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

void TDMSQLite::Connect(const QString& dataBaseFileName, bool cloudAccount)
{
    Disconnect();
    if (!QFileInfo(dataBaseFileName).isFile())
        throw Platform::TSqlError(14 /* SQLITE_CANTOPEN */,
                                  QStringLiteral("Database file \"%1\" does not exist").arg(dataBaseFileName));
    FDb.Open(dataBaseFileName, DatabaseKey());
    FDataBaseFileName = dataBaseFileName;
    FCloudAccount = cloudAccount;
    GetAttachmentFilePath();
}

void TDMSQLite::Disconnect()
{
    FDb.Close();
    FDataBaseFileName.clear();
}

void TDMSQLite::SQLOpen(TSQLiteQuery& query, const QString& sql, const QVariantMap& params)
{
    query.Close();
    Platform::TSqlStatement st(FDb, sql);
    st.BindAll(params);
    QStringList names;
    for (int i = 0; i < st.ColumnCount(); ++i)
        names << st.ColumnName(i);
    std::vector<QVector<QVariant>> rows;
    while (st.Step()) {
        QVector<QVariant> row;
        row.reserve(names.size());
        for (int i = 0; i < names.size(); ++i)
            row << st.ColumnValue(i);
        rows.push_back(std::move(row));
    }
    query.Assign(sql, names, std::move(rows));
}

void TDMSQLite::SQLExce(TSQLiteQuery& query, const QString& sql, const QVariantMap& params)
{
    query.Close();
    Platform::TSqlStatement st(FDb, sql);
    st.BindAll(params);
    st.Execute();
    query.AssignExecuted(sql);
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
    QDir().mkpath(FAttachmentFilePath);
}
