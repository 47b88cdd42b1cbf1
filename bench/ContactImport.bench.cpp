// The contact import of 100,000 CSV rows (UTF-8, 30 mapped columns, 5 % of
// fields quoted with commas and line breaks, 10 % of names already among
// 10,000 contacts of the account) through the import core, against a bulk
// insert of the same 100,000 contacts into the eight contact tables through
// plain SQLite (prepared statements of the C API, one transaction), each
// contact under a key of the program's one key maker as the import makes
// them, into the same database in the same run; each side starts from the
// tables emptied and the file compacted.
// - vs_bulk: import / bulk insert (goal at most 2)
// - reader_mib_per_s: the reader alone over the same file
#include "contacts/store/ContactDefine.h"
#include "contacts/store/ContactImport.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"

#include "common/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int Existing = 10000;
// The 30 mapped targets (0-based): name and 29 text fields.
const int MappedTargets[30] = {0, 1, 3, 4, 5, 9, 12, 13, 14, 15, 16, 18, 19, 20, 21, 23, 24, 25, 31, 32, 33, 34, 35, 44, 45, 48, 50, 54, 57, 61};

QString Name(int i)
{
    return QStringLiteral("联系人%1").arg(i);
}

QString WriteCsv(const QString& folder)
{
    const QString name = folder + QStringLiteral("/contacts.csv");
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    const TContactImportFields fields;
    QStringList header;
    for (int t : MappedTargets)
        header << fields.Targets()[size_t(t)].Caption;
    file.write(header.join(u',').toUtf8() + "\r\n");
    QRandomGenerator random(45);
    QByteArray block;
    for (int i = 0; i < Rows; ++i) {
        // One in ten names is among the existing contacts.
        const int who = random.bounded(10) == 0 ? int(random.bounded(Existing)) : Existing + i;
        QByteArray line = Name(who).toUtf8();
        for (int c = 1; c < 30; ++c) {
            line += ',';
            if (random.bounded(20) == 0)
                line += "\"值, 第一行\r\n第二行\"";
            else
                line += "值" + QByteArray::number(c);
        }
        block += line + "\r\n";
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return name;
}

// The eight rows of one contact through statements of the C API.
class TBulk {
public:
    explicit TBulk(TDMSQLite& db) : FDb(db.SQLiteConnection().Handle())
    {
        for (int t = 0; t < ctCount; ++t) {
            const auto table = static_cast<TContactTable>(t);
            QStringList names, params;
            for (const TContactColumn& c : ContactTableColumns(table)) {
                names << c.Name;
                params << QStringLiteral("?");
            }
            FColumns.push_back(ContactTableColumns(table));
            const QByteArray sql = (QStringLiteral("INSERT INTO ") + ContactTableName(table) + QStringLiteral(" (") +
                                    names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                    params.join(QStringLiteral(", ")) + QLatin1Char(')'))
                                       .toUtf8();
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(FDb, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(FDb));
            FStatements.push_back(st);
        }
        Exec("BEGIN IMMEDIATE");
    }
    ~TBulk()
    {
        for (sqlite3_stmt* st : FStatements)
            sqlite3_finalize(st);
        if (!sqlite3_get_autocommit(FDb))
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Insert(const QString& key, const QString& name)
    {
        const QByteArray keyText = key.toUtf8();
        const QByteArray nameText = name.toUtf8();
        static const QByteArray value = QStringLiteral("值").toUtf8();
        for (size_t t = 0; t < FStatements.size(); ++t) {
            sqlite3_stmt* st = FStatements[t];
            int index = 1;
            for (const TContactColumn& c : FColumns[t]) {
                if (c.Kind == cckKey)
                    sqlite3_bind_text(st, index, keyText.constData(), int(keyText.size()), SQLITE_STATIC);
                else if (c.Name == QLatin1String("FullName"))
                    sqlite3_bind_text(st, index, nameText.constData(), int(nameText.size()), SQLITE_STATIC);
                else if (c.Kind == cckText)
                    sqlite3_bind_text(st, index, value.constData(), int(value.size()), SQLITE_STATIC);
                else
                    sqlite3_bind_int64(st, index, c.Name == QLatin1String("Star") ? 3 : 0);
                ++index;
            }
            if (sqlite3_step(st) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(FDb));
            sqlite3_reset(st);
        }
    }
    void Commit() { Exec("COMMIT"); }

private:
    void Exec(const char* sql)
    {
        if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(FDb));
    }
    sqlite3* FDb;
    std::vector<std::vector<TContactColumn>> FColumns;
    std::vector<sqlite3_stmt*> FStatements;
};

void BM_ContactImport(benchmark::State& state)
{
    QTemporaryDir home;
    BenchSupport::MakeProgramFolder(home.path());
    BenchSupport::TAdapters adapters;
    Platform::SetNetworkAdapters(&adapters);
    Platform::TFixedClock clock(QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC));
    Platform::SetClock(&clock);
    TDataMgrCenter center{TDataMgrCenterHooks()};
    SetDataMgrCenter(&center);
    center.Connect();
    TDMSQLite& db = *center.GetDMSQLite(false);
    const QString csv = WriteCsv(home.path());
    const qint64 csvSize = QFileInfo(csv).size();
    std::vector<double> ratios, readers;
    for (auto _ : state) {
        // The bulk side into empty tables, then removed again.
        QElapsedTimer timer;
        timer.start();
        {
            TBulk bulk(db);
            for (int i = 0; i < Rows; ++i)
                bulk.Insert(TSQLiteBase::NewGUIDKey(), Name(Existing + i));
            bulk.Commit();
        }
        const double bulkNs = double(timer.nsecsElapsed());
        for (int t = 0; t < ctCount; ++t)
            db.SQLExce(QStringLiteral("DELETE FROM ") + ContactTableName(static_cast<TContactTable>(t)));
        // Both sides start from a file without free pages: rows written
        // into the pages the bulk side freed would each be copied to the
        // rollback journal first, a cost the bulk side never paid.
        db.SQLExce(QStringLiteral("VACUUM"));
        // The existing contacts, then the import.
        {
            TBulk bulk(db);
            for (int i = 0; i < Existing; ++i)
                bulk.Insert(TSQLiteBase::NewGUIDKey(), Name(i));
            bulk.Commit();
        }
        timer.restart();
        TContactTextSource source(csv, TImportEncoding::Utf8);
        TContactImportRun run(db, false);
        for (int c = 0; c < 30; ++c)
            run.Mapping[size_t(MappedTargets[c])] = c;
        const TContactImportReport report = run.Run(source, u',');
        const double importNs = double(timer.nsecsElapsed());
        if (!report.Error.isEmpty() || report.Written() != Rows)
            state.SkipWithError(report.Error.isEmpty() ? "not every row written" : qPrintable(report.Error));
        for (int t = 0; t < ctCount; ++t)
            db.SQLExce(QStringLiteral("DELETE FROM ") + ContactTableName(static_cast<TContactTable>(t)));
        db.SQLExce(QStringLiteral("DELETE FROM ContactRemark"));
        db.SQLExce(QStringLiteral("VACUUM"));
        // The reader alone.
        timer.restart();
        TContactTextSource again(csv, TImportEncoding::Utf8);
        TContactCsvReader reader(again, u',');
        TContactCsvRecord record;
        qint64 records = 0;
        while (reader.Next(record))
            ++records;
        benchmark::DoNotOptimize(records);
        readers.push_back(double(csvSize) / (1024.0 * 1024.0) / (double(timer.nsecsElapsed()) / 1e9));
        ratios.push_back(importNs / bulkNs);
        state.counters["import_s"] = importNs / 1e9;
        state.counters["bulk_s"] = bulkNs / 1e9;
    }
    state.counters["vs_bulk"] = BenchSupport::Median(ratios);
    state.counters["reader_mib_per_s"] = BenchSupport::Median(readers);
    SetDataMgrCenter(nullptr);
    Platform::SetClock(nullptr);
    Platform::SetNetworkAdapters(nullptr);
}

} // namespace

BENCHMARK(BM_ContactImport)->Iterations(1)->Unit(benchmark::kSecond);
