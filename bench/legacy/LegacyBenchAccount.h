#pragma once
// The account the legacy benchmarks import into, and the floor they compare
// with.
// - TBenchAccount: the task, knowledge and attachment databases of a fresh
//   account folder (copies of the shipped ones), opened as the program's
//   data centre opens them: upgraded.
// - InsertFloorSeconds: the rows an import left in an account, inserted
//   again into a fresh account of the same kind through plain SQLite (one
//   prepared INSERT per table, every value bound as read, one transaction
//   per database): the least any import of those rows costs with the same
//   schema and settings. The rows are read into memory before the clock
//   runs.
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <vector>

struct TBenchAccount {
    explicit TBenchAccount(const QString& AFolder)
    {
        QDir().mkpath(AFolder);
        for (const char* file : {"Task.db", "Attachment.db", "Knowledge.db"}) {
            QFile::remove(AFolder + QLatin1String(file));
            QFile::copy(QStringLiteral(DAYMARK_SHIPPED_DIR "/Data/Local/") + QLatin1String(file),
                        AFolder + QLatin1String(file));
            QFile::setPermissions(AFolder + QLatin1String(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        Task.Connect(AFolder + QStringLiteral("Task.db"), false);
        UpgradeTaskDatabase(Task);
        Knowledge.Connect(AFolder + QStringLiteral("Knowledge.db"), false);
        UpgradeKnowledgeDatabase(Knowledge);
        Attachment.Connect(AFolder + QStringLiteral("Attachment.db"), false);
        UpgradeAttachmentDatabase(Attachment);
    }
    TDMSQLite Task, Knowledge, Attachment;
};

namespace LegacyBench {

// Every row of the tables of one database that an import writes (the
// installation record is the account's own), as SQLite values.
struct TTableRows {
    QString Table;
    int Columns = 0;
    std::vector<std::vector<sqlite3_value*>> Rows;
    TTableRows() = default;
    TTableRows(TTableRows&&) = default;
    ~TTableRows()
    {
        for (auto& row : Rows)
            for (sqlite3_value* v : row)
                sqlite3_value_free(v);
    }
};

inline void Check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

inline std::vector<TTableRows> ReadRows(sqlite3* db)
{
    std::vector<TTableRows> tables;
    QStringList names;
    sqlite3_stmt* list = nullptr;
    Check(db, sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                     "AND name <> 'GlobalConfig' ORDER BY name", -1, &list, nullptr));
    while (sqlite3_step(list) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const QString& name : names) {
        TTableRows t;
        t.Table = name;
        sqlite3_stmt* st = nullptr;
        Check(db, sqlite3_prepare_v2(db, ("SELECT * FROM \"" + name + "\" ORDER BY rowid").toUtf8().constData(), -1,
                                     &st, nullptr));
        t.Columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            row.reserve(size_t(t.Columns));
            for (int c = 0; c < t.Columns; ++c)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(st, c)));
            t.Rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        if (!t.Rows.empty())
            tables.push_back(std::move(t));
    }
    return tables;
}

inline void InsertRows(sqlite3* db, const std::vector<TTableRows>& tables)
{
    if (tables.empty())
        return;
    Check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    for (const TTableRows& t : tables) {
        QStringList marks;
        for (int c = 0; c < t.Columns; ++c)
            marks << QStringLiteral("?");
        sqlite3_stmt* st = nullptr;
        Check(db, sqlite3_prepare_v2(db, ("INSERT INTO \"" + t.Table + "\" VALUES (" + marks.join(',') + ")").toUtf8().constData(),
                                     -1, &st, nullptr));
        for (const auto& row : t.Rows) {
            for (int c = 0; c < t.Columns; ++c)
                sqlite3_bind_value(st, c + 1, row[size_t(c)]);
            Check(db, sqlite3_step(st));
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// The floor of an import into imported: its rows inserted again into a new
// account in floorFolder. Answers seconds.
inline double InsertFloorSeconds(TBenchAccount& imported, const QString& floorFolder)
{
    std::vector<std::vector<TTableRows>> rows;
    for (TDMSQLite* db : {&imported.Task, &imported.Knowledge, &imported.Attachment})
        rows.push_back(ReadRows(db->SQLiteConnection().Handle()));
    TBenchAccount floor(floorFolder);
    const auto start = std::chrono::steady_clock::now();
    TDMSQLite* targets[] = {&floor.Task, &floor.Knowledge, &floor.Attachment};
    for (size_t i = 0; i < rows.size(); ++i)
        InsertRows(targets[i]->SQLiteConnection().Handle(), rows[i]);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace LegacyBench
