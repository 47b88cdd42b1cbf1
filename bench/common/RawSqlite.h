#pragma once
// The raw side of the benchmarks that set the program's database layer
// against plain SQLite calls on a copy of the shipped task database: the
// copy's path, the check of a call's result and the opening with the
// program's key and cipher, as the program opens its databases. The bulk
// insert and the task tree benchmarks share it so that both raw sides open
// their databases alike.
#include "common/BenchSupport.h"

#include "core/DataMgr.DMSQLite.h"

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace BenchSupport {

// The shipped, empty task database.
inline QString ShippedTaskDb()
{
    return ShippedDir() + QStringLiteral("/Data/Local/Task.db");
}

// Throws with SQLite's message unless rc is what the call should return.
inline void Check(sqlite3* db, int rc, int expected = SQLITE_OK)
{
    if (rc != expected)
        throw std::runtime_error(sqlite3_errmsg(db));
}

inline sqlite3* OpenRaw(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
    const QByteArray key = TDMSQLite::DefaultDatabaseKey();
    Check(db, sqlite3_key(db, key.constData(), int(key.size())));
    Check(db, sqlite3_exec(db, "PRAGMA cipher = 'aes-128-cbc'; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                           nullptr));
    return db;
}

} // namespace BenchSupport
