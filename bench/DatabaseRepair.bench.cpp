// The repair of a damaged database whose rows its table's tree no longer
// reaches: the local account's task database of 8,000 tasks, shaped like a
// user's (folders, projects with their tasks, inbox items, notes), with 20
// contacts with their photos and remarks and 20 task summaries, with
// either the first page of the task table's tree damaged (the root page),
// or the file's first page (its list of tables), rebuilt (TDatabaseRepair::
// Rebuild) into a new file; against a plain copy of the same file before
// the damage into a new file (the same rows, read whole from the table),
// measured in the same run. The rebuild reads every page of the file (the
// leaf scan) and takes the rows from the leaves. The SQLite under
// SQLCipher 3 has no VACUUM INTO; its equivalent there is sqlcipher_export
// into a new file attached with the same key and cipher (every table's rows
// and every index written anew), written as VACUUM INTO and the rebuild
// write theirs (no journal, no wait for the disk), which is what is
// measured:
// - rebuild_ms_per_1000_rows: the rebuild's time per 1,000 tasks;
// - rebuild_vs_copy: rebuild / copy;
// - kept_share: the rows the rebuilt file holds as stored (a task's subject,
//   kind and parent; a photo, a summary, a remark) / those rows in the
//   damaged file.
// rebuild_ms and copy_ms are the means.
#include "common/BenchSupport.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "core/recovery/DatabaseRepair.h"
#include "platform/SqlCipher.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <chrono>

namespace {

// Flips the bytes of one page (1 KiB), as a failing disk damages it; of
// the first page those after the file's salt (without which no page
// decrypts, and nothing can be read back).
void DamagePage(const QString& AFile, qint64 APage)
{
    QFile file(AFile);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open the file to damage");
    const qint64 skip = APage == 1 ? 16 : 0;
    file.seek((APage - 1) * 1024 + skip);
    QByteArray bytes = file.read(1024 - skip);
    for (char& b : bytes)
        b = char(~b);
    file.seek((APage - 1) * 1024 + skip);
    file.write(bytes);
}

qint64 RootPage(const QString& AFile, const QString& AName)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    Platform::TSqlStatement st(db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = :n"));
    st.Bind(QStringLiteral("n"), AName);
    return st.Step() ? st.ColumnInt64(0) : 0;
}

// The account's task database, upgraded as a start leaves it, with the
// tasks: two folders with a project each, ten tasks a project, and between
// them inbox items, notes and tasks of the top level.
void WriteTasks(const QString& AFile, int ATasks)
{
    {
        TDMSQLite task;
        task.Connect(AFile, false);
        UpgradeTaskDatabase(task);
    }
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    db.ExecScript(QStringLiteral("BEGIN;"));
    Platform::TSqlStatement insert(
        db, QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Context, Flagging, Status, "
                           "CompletedPercent, EstimatedTime, StartDT, Quadrant, Tag, Remark, RemindCheck, "
                           "PreRemindMinute, Energy, ParentID, OrderIndex, ContactID, ContactName, DeleteFlag, CreateDT, "
                           "UpdateDT, ClientModify, RemindID, ConnectContactID) VALUES (:k, :s, :g, 2, '', 0, 1, 0, 60, "
                           ":start, :q, '', :r, 0, 0, '', :p, :o, '', '', 0, 1765000000, 1765000100, 1, '', '')"));
    QHash<QString, int> children;
    int n = 0;
    const auto add = [&](const QString& ASubject, int AKind, const QString& AParent) {
        ++n;
        const QString key = QStringLiteral("%1-7D3A-4B2C-9E1F-%2")
                                .arg(quint32(n * 2654435761u), 8, 16, QLatin1Char('0'))
                                .arg(quint64(n) * 40503u, 12, 16, QLatin1Char('0'))
                                .toUpper();
        insert.Reset();
        insert.Bind(QStringLiteral("k"), key);
        insert.Bind(QStringLiteral("s"), ASubject);
        insert.Bind(QStringLiteral("g"), AKind);
        insert.Bind(QStringLiteral("start"), n % 2 == 0 ? QVariant(qint64(1765000000) + n * 3600) : QVariant());
        insert.Bind(QStringLiteral("q"), n % 5);
        insert.Bind(QStringLiteral("r"), n % 3 == 0 ? QStringLiteral("记下的细节：%1，这一项要在月底前处理完。").arg(ASubject) : QString());
        insert.Bind(QStringLiteral("p"), AParent.isEmpty() ? QVariant() : QVariant(AParent));
        insert.Bind(QStringLiteral("o"), ++children[AParent]);
        insert.Execute();
        return key;
    };
    QString project;
    while (n < ATasks) {
        if (n % 60 == 0) {
            const QString folder = add(QStringLiteral("文件夹%1").arg(n / 60), 1, {});
            project = add(QStringLiteral("项目%1").arg(n / 60), 2, folder);
        } else if (n % 60 < 12) {
            add(QStringLiteral("项目任务%1").arg(n), 6, project);
        } else {
            const int kind = n % 5 == 0 ? 8 : n % 2 == 0 ? 4 : 6;
            add(QStringLiteral("事项%1").arg(n), kind, {});
        }
    }
    db.ExecScript(QStringLiteral("COMMIT;"));
}

// Twenty contacts, each with a photo and a remark, and a summary for each
// of twenty tasks.
void WritePeople(const QString& AFile)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    db.ExecScript(QStringLiteral("BEGIN;"));
    QStringList tasks;
    {
        Platform::TSqlStatement st(db, QStringLiteral("SELECT TaskID FROM Task ORDER BY rowid LIMIT 20"));
        while (st.Step())
            tasks << st.ColumnText(0);
    }
    for (int n = 1; n <= 20; ++n) {
        const QString contact = QStringLiteral("C%1-5E2D-4C1B-8A9F-%2").arg(n, 7, 10, QLatin1Char('0')).arg(n * 7919, 12, 10, QLatin1Char('0'));
        QByteArray photo(12000 + 131 * n, '\0');
        quint32 x = 2463534242u + quint32(n);
        for (char& b : photo) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = char(x);
        }
        const auto exec = [&](const QString& ASql, const QVariantMap& AParams) {
            Platform::TSqlStatement st(db, ASql);
            st.BindAll(AParams);
            st.Execute();
        };
        exec(QStringLiteral("INSERT INTO ContactMain (ContactID, FullName, Star, BirthdayLunar, BirthdayRemind, DeleteFlag, "
                            "CreateDT, UpdateDT, ClientModify) VALUES (:k, :n, 1, 0, 0, 0, 1765000000, 1765000100, 0)"),
             {{"k", contact}, {"n", QStringLiteral("联系人%1").arg(n)}});
        exec(QStringLiteral("INSERT INTO ContactImage VALUES (:k, :f, :b, 1765000000, 1765000100, 0)"),
             {{"k", contact}, {"f", QStringLiteral("照片%1.jpg").arg(n)}, {"b", photo}});
        exec(QStringLiteral("INSERT INTO ContactRemark VALUES (:k, :c, :t, 0, 1765000000, 1765000100, 0)"),
             {{"k", QStringLiteral("R") + contact.mid(1)}, {"c", contact},
              {"t", QStringLiteral("<p>认识于%1年的展会，喜欢喝茶。</p>").arg(2000 + n).repeated(4)}});
        exec(QStringLiteral("INSERT INTO TaskSummary VALUES (:k, :t, :s, 0, 1765000000, 1765000100, 0)"),
             {{"k", QStringLiteral("S") + contact.mid(1)}, {"t", tasks.value(n - 1)},
              {"s", QStringLiteral("第%1项的总结：进展顺利，下周继续。").arg(n).repeated(6)}});
    }
    db.ExecScript(QStringLiteral("COMMIT;"));
}

// Each task's subject, kind and parent, each photo, remark and summary, by
// its key.
QHash<QString, QString> Tasks(const QString& AFile)
{
    QHash<QString, QString> rows;
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    Platform::TSqlStatement st(db, QStringLiteral("SELECT TaskID, Subject, GTDType, ifnull(ParentID, '-') FROM Task"));
    while (st.Step())
        rows.insert(st.ColumnText(0), st.ColumnText(1) + QLatin1Char('|') + st.ColumnText(2) + QLatin1Char('|') + st.ColumnText(3));
    for (const char* sql : {"SELECT 'photo ' || ContactID, hex(ImageFileBlob) FROM ContactImage",
                            "SELECT 'remark ' || ContactRemarkID, ContactID || '|' || RemarkText FROM ContactRemark",
                            "SELECT 'summary ' || TaskSummaryID, TaskID || '|' || SummaryText FROM TaskSummary"}) {
        Platform::TSqlStatement other(db, QLatin1String(sql));
        while (other.Step())
            rows.insert(other.ColumnText(0), other.ColumnText(1));
    }
    return rows;
}

// range(0): the tasks; range(1): 0 the task table's root page damaged, 1
// the file's first page.
void BM_DatabaseRepair(benchmark::State& state)
{
    BenchSupport::TFixedMachine machine;
    QTemporaryDir home;
    const int tasks = int(state.range(0));
    const bool firstPage = state.range(1) == 1;
    const QString sound = home.filePath(QStringLiteral("Task.db"));
    // Where the program keeps the local account's tasks: the name tells the
    // repair which of its own empty databases gives the tables.
    const QString damaged = home.filePath(QStringLiteral("damaged/Data/Local/Task.db"));
    QHash<QString, QString> stored;
    try {
        BenchSupport::MakeProgramFolder(home.path());
        QFile::copy(home.filePath(QStringLiteral("Data/Local/Task.db")), sound);
        WriteTasks(sound, tasks);
        WritePeople(sound);
        stored = Tasks(sound);
        QDir().mkpath(QFileInfo(damaged).absolutePath());
        QFile::copy(sound, damaged);
        DamagePage(damaged, firstPage ? 1 : RootPage(damaged, QStringLiteral("Task")));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const QString rebuilt = home.filePath(QStringLiteral("Rebuilt.db"));
    const QString copied = home.filePath(QStringLiteral("Copied.db"));
    double rebuildMs = 0;
    double copyMs = 0;
    double keptShare = 0;
    for (auto _ : state) {
        QFile::remove(rebuilt);
        QFile::remove(copied);
        const auto t0 = std::chrono::steady_clock::now();
        TRepairReport report;
        try {
            TDatabaseRepair repair;
            repair.SetShippedFolder(BenchSupport::ShippedDir());
            report = repair.Rebuild(damaged, rebuilt);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        const auto t1 = std::chrono::steady_clock::now();
        try {
            // (An empty file: the connection attaches, it does not create.)
            QFile(copied).open(QIODevice::WriteOnly);
            Platform::TSqlDatabase db;
            db.Open(sound, TDMSQLite::DatabaseKey());
            Platform::TSqlStatement attach(db, QStringLiteral("ATTACH DATABASE :f AS copy KEY :k"));
            attach.Bind(QStringLiteral("f"), copied);
            attach.Bind(QStringLiteral("k"), QString::fromUtf8(TDMSQLite::DatabaseKey()));
            attach.Execute();
            // Written as VACUUM INTO writes its new file, and as the rebuild
            // writes its own: no journal, no wait for the disk.
            db.ExecScript(QStringLiteral("PRAGMA copy.cipher = 'aes-128-cbc'; PRAGMA copy.cipher_page_size = 1024; "
                                         "PRAGMA copy.journal_mode = OFF; PRAGMA copy.synchronous = OFF; "
                                         "SELECT sqlcipher_export('copy'); DETACH DATABASE copy;"));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        const auto t2 = std::chrono::steady_clock::now();
        qint64 copiedRows = 0;
        try {
            Platform::TSqlDatabase db;
            db.Open(copied, TDMSQLite::DatabaseKey());
            Platform::TSqlStatement count(db, QStringLiteral("SELECT count(*) FROM Task"));
            copiedRows = count.Step() ? count.ColumnInt64(0) : 0;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        if (copiedRows != tasks) {
            state.SkipWithError("the copy does not hold the rows");
            return;
        }
        if (report.FromPages.value(QStringLiteral("Task")) == 0 || report.SchemaRebuilt != firstPage) {
            state.SkipWithError("the rows did not come from the pages");
            return;
        }
        try {
            const QHash<QString, QString> kept = Tasks(rebuilt);
            qint64 whole = 0;
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                whole += kept.value(it.key()) == it.value() ? 1 : 0;
            keptShare = double(whole) / double(stored.size());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        rebuildMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        copyMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = double(state.iterations());
    state.counters["rebuild_ms_per_1000_rows"] = rebuildMs / n / (tasks / 1000.0);
    state.counters["rebuild_vs_copy"] = rebuildMs / copyMs;
    state.counters["rebuild_ms"] = rebuildMs / n;
    state.counters["copy_ms"] = copyMs / n;
    state.counters["kept_share"] = keptShare;
}
BENCHMARK(BM_DatabaseRepair)
    ->Name("DatabaseRepair")
    ->ArgNames({"tasks", "first_page"})
    ->Args({8000, 0})
    ->Args({8000, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
