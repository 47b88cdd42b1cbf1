// Backup and restore of an account of 100,000 tasks, as the user runs them
// (the backup checked as a restore checks it before it takes its name, the
// restored files checked before they replace the live ones), against what
// they cannot do without, measured in the same run:
// - backup_vs_copy = backup / copying the account's three database files
//   out with the kernel's file copy;
// - backup_vs_floor = backup / (that copy + the integrity_check below): the
//   check of the written backup is the physical part beyond the copy;
// - restore_vs_floor = restore / (that copy + one integrity_check of the
//   same Task.db with a cache as large as the file): the check is the
//   physical part of a verified restore, all the rest should cost almost
//   nothing;
// - vs_copy = (backup + restore) / (copy out + copy back);
// - ui_wait_ms: the longest the event loop of the thread that runs the
//   backup waits between two turns while the backup runs (as the program
//   runs it: the check on a worker, the loop going on meanwhile).
// backup_ms, restore_ms, copy_ms (one way), check_ms are the means.
//
// DamageBox: the damage box of the account's task database over its
// automatic backups, five newer ones that do not pass the check (a damaged
// page in their Knowledge.db) and the sound one, as the first start after
// the damage finds them: damage_box_ms from the damage met to the box shown;
// checks_ms, checking the backups newest first up to the sound one (what the
// box used to wait for), measured in the same run.
#include "core/AppPaths.h"
#include "core/recovery/BackupVerdicts.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/ProgramFolder.h"
#include "core/UserErrorText.h"
#include "forms/DamageRestore.h"
#include "forms/MessageBoxes.h"
#include "platform/SqlCipher.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace {

QString Key()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Tasks as users keep them: folders and projects with actions below them,
// Chinese subjects of varying length, a remark on every third task, dates,
// contexts and tags; a few hundred knowledge documents and some attached
// files.
void FillAccount(TDataMgrCenter& center, int tasks)
{
    QRandomGenerator random(42);
    const QStringList contexts = {QStringLiteral("@办公室"), QStringLiteral("@家里"), QStringLiteral("@电脑"),
                                  QStringLiteral("@电话"), QString()};
    const QStringList tags = {QStringLiteral("工作"), QStringLiteral("学习"), QStringLiteral("生活"), QString()};
    Platform::TSqlDatabase& task = center.GetDMSQLite(false)->SQLiteConnection();
    task.ExecScript(QStringLiteral("BEGIN;"));
    {
        Platform::TSqlStatement insert(task, QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Context, Flagging, Status, CompletedPercent, "
            "EstimatedTime, StartDT, ScheduleDT, EndDT, Quadrant, Tag, Remark, RemindCheck, InMoney, OutMoney, Energy, "
            "ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "VALUES (?, ?, ?, 2, ?, 0, ?, ?, 30, ?, ?, ?, ?, ?, ?, 0, 0, 0, '', ?, ?, 0, ?, ?, 1)"));
        QString parent;
        for (int i = 0; i < tasks; ++i) {
            const bool project = i % 20 == 0;
            const QString id = Key();
            const qint64 start = 1700000000LL + qint64(random.bounded(3000000));
            insert.Reset();
            insert.Bind(1, id);
            insert.Bind(2, QStringLiteral("准备第%1季度的工作报告并与团队讨论").arg(i).left(8 + int(random.bounded(24))));
            insert.Bind(3, project ? 3 : int(random.bounded(4, 9)));
            insert.Bind(4, contexts[int(random.bounded(contexts.size()))]);
            insert.Bind(5, int(random.bounded(1, 6)));
            insert.Bind(6, int(random.bounded(101)));
            insert.Bind(7, start);
            insert.Bind(8, random.bounded(2) ? QVariant(start + 86400) : QVariant());
            insert.Bind(9, random.bounded(3) ? QVariant() : QVariant(start + 7 * 86400));
            insert.Bind(10, int(random.bounded(5)));
            insert.Bind(11, tags[int(random.bounded(tags.size()))]);
            insert.Bind(12, i % 3 ? QVariant() : QVariant(QStringLiteral("会议记录：讨论了进度、风险和下一步行动。").repeated(1 + int(random.bounded(8)))));
            insert.Bind(13, project ? QVariant() : QVariant(parent));
            insert.Bind(14, i % 20);
            insert.Bind(15, start - 86400);
            insert.Bind(16, start);
            insert.Execute();
            if (project)
                parent = id;
        }
    }
    task.ExecScript(QStringLiteral("COMMIT;"));

    Platform::TSqlDatabase& knowledge = center.GetDMSQLiteKnowledge(false)->SQLiteConnection();
    knowledge.ExecScript(QStringLiteral("BEGIN;"));
    {
        Platform::TSqlStatement insert(knowledge, QStringLiteral(
            "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, OrderIndex, DocType, DeleteFlag, CreateDT, UpdateDT, "
            "ClientModify) VALUES (?, ?, ?, ?, 1, 0, 0, 0, 1)"));
        for (int i = 0; i < 300; ++i) {
            insert.Reset();
            insert.BindAll(QVariantList{Key(), QStringLiteral("笔记 %1").arg(i),
                                        QStringLiteral("<p>学习笔记的正文内容。</p>").repeated(80), i});
            insert.Execute();
        }
    }
    knowledge.ExecScript(QStringLiteral("COMMIT;"));

    Platform::TSqlDatabase& attachment = center.GetDMSQLiteAttachment(false)->SQLiteConnection();
    attachment.ExecScript(QStringLiteral("BEGIN;"));
    {
        Platform::TSqlStatement insert(attachment, QStringLiteral(
            "INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, FileBlob, AttachmentLink, DeleteFlag, "
            "CreateDT, UpdateDT, ClientModify) VALUES (?, ?, 1, ?, ?, 2, 0, 0, 0, 1)"));
        for (int i = 0; i < 50; ++i) {
            QByteArray blob(20000 + int(random.bounded(40000)), '\0');
            for (char& b : blob)
                b = char(random.bounded(256));
            insert.Reset();
            insert.BindAll(QVariantList{Key(), Key(), QStringLiteral("附件%1.pdf").arg(i), blob});
            insert.Execute();
        }
    }
    attachment.ExecScript(QStringLiteral("COMMIT;"));
}

QString ShippedFolderForBench()
{
    const QString env = qEnvironmentVariable("DAYMARK_SHIPPED_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/shipped") : env;
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "daymark_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// The longest time between two of the event loop's turns while the call
// runs (its start and end count as turns): a timer of 1 ms notes each turn.
double LongestWaitMs(const std::function<void()>& call)
{
    std::vector<std::chrono::steady_clock::time_point> turns;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&turns] { turns.push_back(std::chrono::steady_clock::now()); });
    turn.start();
    turns.push_back(std::chrono::steady_clock::now());
    call();
    turns.push_back(std::chrono::steady_clock::now());
    double longest = 0;
    for (size_t i = 1; i < turns.size(); ++i)
        longest = std::max(longest, Milliseconds(turns[i] - turns[i - 1]));
    return longest;
}

// A program folder in root, the program's from now on; empty (the
// benchmark skipped) when it cannot be installed.
QString InstalledHome(benchmark::State& state, const QTemporaryDir& root)
{
    EnsureApplication();
    const QString home = root.filePath(QStringLiteral("home"));
    QString error;
    if (!InstallProgramFolder(home, ShippedFolderForBench(), &error)) {
        state.SkipWithError(error.toUtf8().constData());
        return {};
    }
    SetAppDir(home);
    return home;
}

void BM_BackupRestore(benchmark::State& state)
{
    QTemporaryDir root;
    const QString home = InstalledHome(state, root);
    if (home.isEmpty())
        return;
    TDataMgrCenter center;
    center.Connect();
    FillAccount(center, int(state.range(0)));
    const QString backupFile = root.filePath(QStringLiteral("account.bak"));
    const QString copies = root.filePath(QStringLiteral("copies"));
    QDir().mkpath(copies);
    std::array<std::filesystem::path, 3> live;
    std::array<std::filesystem::path, 3> copied;
    for (size_t i = 0; i < live.size(); ++i) {
        live[i] = QFile::encodeName(QDir(home).filePath(QStringLiteral("Data/Local/") + TDateMgrBackupRestore::DatabaseNames()[i])).toStdString();
        copied[i] = QFile::encodeName(QDir(copies).filePath(TDateMgrBackupRestore::DatabaseNames()[i])).toStdString();
    }

    double backupMs = 0;
    double restoreMs = 0;
    double copyMs = 0;
    double copyOutMs = 0;
    double checkMs = 0;
    double uiWaitMs = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        TEventLoopWait wait;
        TDateMgrBackupRestore operation(center);
        operation.SetWait(wait);
        const auto t0 = std::chrono::steady_clock::now();
        uiWaitMs = std::max(uiWaitMs, LongestWaitMs([&] { operation.BackupDataBase(false, backupFile); }));
        const auto t1 = std::chrono::steady_clock::now();
        if (operation.RestoreDataBase(false, backupFile) != rrSuccess) {
            state.SkipWithError(operation.FailureReason().toUtf8().constData());
            return;
        }
        const auto t2 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());

        center.Disconnect();
        const auto c0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < live.size(); ++i)
            std::filesystem::copy_file(live[i], copied[i], std::filesystem::copy_options::overwrite_existing);
        const auto cOut = std::chrono::steady_clock::now();
        for (size_t i = 0; i < live.size(); ++i)
            std::filesystem::copy_file(copied[i], live[i], std::filesystem::copy_options::overwrite_existing);
        const auto c1 = std::chrono::steady_clock::now();
        {
            Platform::TSqlDatabase db;
            db.Open(QFile::decodeName(copied[0].c_str()), TDMSQLite::DatabaseKey());
            const auto k0 = std::chrono::steady_clock::now();
            db.ExecScript(QStringLiteral("PRAGMA cache_size = -%1;").arg(std::filesystem::file_size(copied[0]) / 1024 + 256));
            Platform::TSqlStatement check(db, QStringLiteral("PRAGMA integrity_check"));
            while (check.Step()) {
            }
            checkMs += Milliseconds(std::chrono::steady_clock::now() - k0);
        }
        center.Connect();

        backupMs += Milliseconds(t1 - t0);
        restoreMs += Milliseconds(t2 - t1);
        copyMs += Milliseconds(c1 - c0);
        copyOutMs += Milliseconds(cOut - c0);
        bytes = 0;
        for (const auto& file : live)
            bytes += qint64(std::filesystem::file_size(file));
    }
    const double n = double(state.iterations());
    state.counters["backup_vs_copy"] = backupMs / copyOutMs;
    state.counters["backup_vs_floor"] = backupMs / (copyOutMs + checkMs);
    state.counters["restore_vs_floor"] = restoreMs / (copyOutMs + checkMs);
    state.counters["vs_copy"] = (backupMs + restoreMs) / copyMs;
    state.counters["backup_ms"] = backupMs / n;
    state.counters["restore_ms"] = restoreMs / n;
    state.counters["copy_ms"] = copyOutMs / n;
    state.counters["check_ms"] = checkMs / n;
    state.counters["ui_wait_ms"] = uiWaitMs;
    state.counters["account_mb"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BackupRestore)->Name("BackupRestore")->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The box's answer: 退出, noting when it showed.
class TTimedBoxes : public IMessageBoxes {
public:
    int Show(const TMessageBoxRequest&) override
    {
        Shown = std::chrono::steady_clock::now();
        return idNo;
    }
    std::chrono::steady_clock::time_point Shown;
};

void WriteBackup(const QString& target, const std::array<QString, 3>& files)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the backup");
    TBackupFormat::WriteBackupFile(out, 1796000000, {}, files, {}, false);
}

void BM_DamageBox(benchmark::State& state)
{
    QTemporaryDir root;
    const QString home = InstalledHome(state, root);
    if (home.isEmpty())
        return;
    {
        TDataMgrCenter center;
        center.Connect();
        FillAccount(center, int(state.range(0)));
    }
    const QString data = QDir(home).filePath(QStringLiteral("Data/Local/"));
    const std::array<QString, 3> files = {data + QStringLiteral("Task.db"), data + QStringLiteral("Knowledge.db"),
                                          data + QStringLiteral("Attachment.db")};
    const QString backupDirectory = QDir(home).filePath(QStringLiteral("AutoBakDirectory"));
    const QString folder = TDateMgrBackupRestore::AutoBackupFolder(backupDirectory, TDataMgrCenter::GetAccountName(false));
    QDir().mkpath(folder);
    WriteBackup(folder + QStringLiteral("/Bak_2026_12_13_09_00_00.bak"), files);
    // A page in the middle of the knowledge database that no longer
    // decrypts: its check reads everything and fails.
    const QString damaged = root.filePath(QStringLiteral("Knowledge.db"));
    QFile::copy(files[1], damaged);
    {
        QFile file(damaged);
        file.open(QIODevice::ReadWrite);
        file.seek(file.size() / 2 / 1024 * 1024);
        file.write(QByteArray(1024, '\x5a'));
    }
    for (int hour = 10; hour < 15; ++hour)
        WriteBackup(folder + QStringLiteral("/Bak_2026_12_13_%1_00_00.bak").arg(hour), {files[0], damaged, files[2]});
    const Platform::TSqlError damage(SQLITE_CORRUPT, QStringLiteral("database disk image is malformed"), {}, files[0]);

    TTimedBoxes boxes;
    SetMessageBoxes(&boxes);
    double boxMs = 0;
    for (auto _ : state) {
        // The first start after the damage: no verdict kept yet.
        QFile::remove(BackupVerdicts::FileName());
        const auto t0 = std::chrono::steady_clock::now();
        TDamageRestore(backupDirectory).OfferAfterDamage(damage, TDamageMoment::Start);
        boxMs += Milliseconds(boxes.Shown - t0);
        state.SetIterationTime(std::chrono::duration<double>(boxes.Shown - t0).count());
    }
    SetMessageBoxes(nullptr);
    QFile::remove(BackupVerdicts::FileName());
    int refused = 0;
    const auto c0 = std::chrono::steady_clock::now();
    const QString sound = TDateMgrBackupRestore::NewestSoundAutoBackup(folder, false, nullptr, &refused);
    const double checksMs = Milliseconds(std::chrono::steady_clock::now() - c0);
    if (refused != 5 || sound.isEmpty()) {
        state.SkipWithError("the backups did not check as they should");
        return;
    }
    state.counters["damage_box_ms"] = boxMs / double(state.iterations());
    state.counters["checks_ms"] = checksMs;
}
BENCHMARK(BM_DamageBox)->Name("DamageBox")->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
