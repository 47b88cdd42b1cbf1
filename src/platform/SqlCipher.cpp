#include "platform/SqlCipher.h"

#include <sqlcipher/sqlite3.h>

namespace Platform {

TSqlError::TSqlError(int code, const QString& message, const QString& sql)
    : std::runtime_error((message + (sql.isEmpty() ? QString() : QStringLiteral(" [") + sql + QLatin1Char(']'))).toStdString()),
      FCode(code), FMessage(message), FSql(sql)
{
}

TSqlDatabase::~TSqlDatabase()
{
    Close();
}

void TSqlDatabase::Open(const QString& fileName, const QByteArray& key, bool create)
{
    Close();
    const QByteArray path = fileName.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw TSqlError(rc, QStringLiteral("Cannot open database \"%1\": %2").arg(fileName, msg));
    }
    FDb = db;
    FFileName = fileName;
    sqlite3_busy_timeout(FDb, 5000);
    try {
        rc = sqlite3_key(FDb, key.constData(), static_cast<int>(key.size()));
        if (rc != SQLITE_OK)
            throw TSqlError(rc, QString::fromUtf8(sqlite3_errmsg(FDb)));
        // The cipher has to be chosen before the first page is read.
        ExecScript(QStringLiteral("PRAGMA cipher = '%1';").arg(QLatin1String(DefaultCipher)));
        // Reading the schema proves the key: a wrong key or a file that is
        // not a database fails with SQLITE_NOTADB here.
        ExecScript(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
    } catch (const TSqlError& e) {
        Close();
        throw TSqlError(e.Code(), QStringLiteral("Cannot open database \"%1\": %2").arg(fileName, e.Message()));
    }
}

void TSqlDatabase::Close()
{
    if (FDb) {
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
    FFileName.clear();
}

void TSqlDatabase::ExecScript(const QString& sql)
{
    if (!FDb)
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Database is not open"), sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(FDb, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw TSqlError(rc, msg, sql);
    }
}

QStringList TSqlDatabase::TableNames()
{
    QStringList names;
    TSqlStatement st(*this, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    while (st.Step())
        names << st.ColumnValue(0).toString();
    return names;
}

qint64 TSqlDatabase::LastInsertRowId() const
{
    return FDb ? sqlite3_last_insert_rowid(FDb) : 0;
}

int TSqlDatabase::Changes() const
{
    return FDb ? sqlite3_changes(FDb) : 0;
}

TSqlStatement::TSqlStatement(TSqlDatabase& db, const QString& sql)
    : FDb(db), FSql(sql)
{
    if (!db.IsOpen())
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Database is not open"), sql);
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db.Handle(), text.constData(), static_cast<int>(text.size()), &FStmt, &tail);
    if (rc != SQLITE_OK)
        throw TSqlError(rc, QString::fromUtf8(sqlite3_errmsg(db.Handle())), sql);
    if (!FStmt)
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Empty statement"), sql);
    if (tail && !QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";") {
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Only one statement may be prepared at a time"), sql);
    }
}

TSqlStatement::~TSqlStatement()
{
    sqlite3_finalize(FStmt);
}

void TSqlStatement::Check(int rc) const
{
    if (rc != SQLITE_OK)
        throw TSqlError(rc, QString::fromUtf8(sqlite3_errmsg(FDb.Handle())), FSql);
}

void TSqlStatement::Bind(int index, const QVariant& value)
{
    if (index < 1 || index > sqlite3_bind_parameter_count(FStmt))
        throw TSqlError(SQLITE_RANGE, QStringLiteral("No parameter %1").arg(index), FSql);
    if (!value.isValid() || value.isNull()) {
        Check(sqlite3_bind_null(FStmt, index));
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        Check(sqlite3_bind_int(FStmt, index, value.toBool() ? 1 : 0));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        Check(sqlite3_bind_int64(FStmt, index, value.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        Check(sqlite3_bind_double(FStmt, index, value.toDouble()));
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        Check(sqlite3_bind_blob64(FStmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT));
        break;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        Check(sqlite3_bind_text64(FStmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
        break;
    }
    }
}

void TSqlStatement::Bind(const QString& name, const QVariant& value)
{
    // Accept the name with or without its prefix character.
    QByteArray key = name.toUtf8();
    int index = 0;
    if (!key.isEmpty() && (key[0] == ':' || key[0] == '@' || key[0] == '$')) {
        index = sqlite3_bind_parameter_index(FStmt, key.constData());
    } else {
        for (const char prefix : {':', '@', '$'}) {
            index = sqlite3_bind_parameter_index(FStmt, (QByteArray(1, prefix) + key).constData());
            if (index > 0)
                break;
        }
    }
    if (index <= 0)
        throw TSqlError(SQLITE_RANGE, QStringLiteral("No parameter named %1").arg(name), FSql);
    Bind(index, value);
}

void TSqlStatement::BindAll(const QVariantMap& named)
{
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        Bind(it.key(), it.value());
}

void TSqlStatement::BindAll(const QVariantList& positional)
{
    for (int i = 0; i < positional.size(); ++i)
        Bind(i + 1, positional.at(i));
}

bool TSqlStatement::Step()
{
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(FDb.Handle()));
    sqlite3_reset(FStmt);
    throw TSqlError(rc, msg, FSql);
}

void TSqlStatement::Execute()
{
    while (Step()) {
    }
}

void TSqlStatement::Reset()
{
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
}

int TSqlStatement::ColumnCount() const
{
    return sqlite3_column_count(FStmt);
}

QString TSqlStatement::ColumnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(FStmt, i));
}

QVariant TSqlStatement::ColumnValue(int i) const
{
    switch (sqlite3_column_type(FStmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(FStmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(FStmt, i));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(FStmt, i)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, i));
        return QVariant(QByteArray(data, sqlite3_column_bytes(FStmt, i)));
    }
    default:
        return QVariant();
    }
}

int TSqlStatement::ColumnType(int i) const
{
    return sqlite3_column_type(FStmt, i);
}

qint64 TSqlStatement::ColumnInt64(int i) const
{
    return sqlite3_column_int64(FStmt, i);
}

double TSqlStatement::ColumnDouble(int i) const
{
    return sqlite3_column_double(FStmt, i);
}

QString TSqlStatement::ColumnText(int i) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(FStmt, i)) : QString();
}

QByteArray TSqlStatement::ColumnBlob(int i) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, i));
    return data ? QByteArray(data, sqlite3_column_bytes(FStmt, i)) : QByteArray();
}

} // namespace Platform

namespace Platform {

void RekeyDatabase(TSqlDatabase& db, const QByteArray& newKey)
{
    if (!db.IsOpen())
        throw TSqlError(SQLITE_MISUSE, QStringLiteral("Database is not open"));
    const int rc = sqlite3_rekey(db.Handle(), newKey.constData(), static_cast<int>(newKey.size()));
    if (rc != SQLITE_OK)
        throw TSqlError(rc, QStringLiteral("Cannot change the key of database \"%1\": %2")
                                .arg(db.FileName(), QString::fromUtf8(sqlite3_errmsg(db.Handle()))));
}

} // namespace Platform
