#include "core/recovery/BackupCheck.h"

#include "core/AppPaths.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "core/FieldChanges.h"
#include "core/FileTools.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.GlobalConfig.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <future>
#include <memory>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <sqlcipher/sqlite3.h>

namespace {

// A database write refused for want of room is the disk's, not the data's.
bool DiskFull(const std::exception& e)
{
    const auto* sql = dynamic_cast<const Platform::TSqlError*>(&e);
    return sql && (sql->Code() & 0xFF) == SQLITE_FULL;
}

// What PRAGMA integrity_check finds wrong in an open database; empty when
// nothing is. The check reads every page; with a cache as large as the file
// it reads each page once.
QString IntegrityProblem(Platform::TSqlDatabase& db, qint64 fileBytes)
{
    try {
        db.ExecScript(QStringLiteral("PRAGMA cache_size = -%1;").arg(fileBytes / 1024 + 256));
        Platform::TSqlStatement check(db, QStringLiteral("PRAGMA integrity_check"));
        QStringList findings;
        while (check.Step() && findings.size() < 5)
            findings << check.ColumnText(0);
        if (findings == QStringList{QStringLiteral("ok")})
            return {};
        return findings.join(QStringLiteral("; "));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// What is wrong with a database of a backup; nothing when Text is empty.
struct TDatabaseProblem {
    QString Text;
    // It does not open as a database with the key: another key, or its
    // first page damaged.
    bool NotADatabase = false;
    // Sound, but it did not take the schema upgrade.
    bool NoUpgrade = false;
    // The disk had no room for the upgrade's pages.
    bool DiskFull = false;
};

TDatabaseProblem ProblemOf(const std::exception& e, bool upgrading)
{
    const auto* sql = dynamic_cast<const Platform::TSqlError*>(&e);
    return {QString::fromUtf8(e.what()), !upgrading && sql && (sql->Code() & 0xFF) == SQLITE_NOTADB, upgrading,
            DiskFull(e)};
}

// The pages of a database file must be whole; an empty file is an empty
// database. A sound file then takes its schema upgrade, so that it is as
// the next start would make it the moment it is in place. Runs on any
// thread (the connection is its own).
TDatabaseProblem DatabaseProblem(const QString& path, bool cloudAccount, void (*upgrade)(TDMSQLite&))
{
    const qint64 bytes = QFileInfo(path).size();
    if (bytes == 0)
        return {};
    bool upgrading = false;
    try {
        TDMSQLite db;
        db.Connect(path, cloudAccount);
        const QString problem = IntegrityProblem(db.SQLiteConnection(), bytes);
        if (!problem.isEmpty() || !upgrade)
            return {problem};
        // The copy reaches the disk when it is staged; until then a
        // journal on disk would only cost time.
        db.SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;"));
        upgrading = true;
        // The record of what changes here is there before the upgrade
        // marks rows to go up, as at every start (DataMgr.Center.h).
        if (cloudAccount)
            FieldChanges::Ensure(db);
        upgrade(db);
        if (cloudAccount)
            FieldChanges::Ensure(db);
        return {};
    } catch (const std::exception& e) {
        return ProblemOf(e, upgrading);
    }
}

// A backup may carry an empty knowledge or attachment section (the reader
// allows it). An empty file there would make the next start's self-check
// refuse to start, so the shipped empty database of that kind takes its
// place, keyed with the database key as the install keys its copies.
void PutShippedDatabase(const QString& target, bool cloudAccount, const QString& name)
{
    const QString shipped = QDir(ShippedFolder())
                                .absoluteFilePath((cloudAccount ? QStringLiteral("Data/Cloud/") : QStringLiteral("Data/Local/")) + name);
    if (QFileInfo(shipped).size() <= 0)
        throw TBackupFileError(QStringLiteral("The shipped empty database \"%1\" is missing").arg(shipped));
    QFile::remove(target);
    if (!QFile::copy(shipped, target))
        throw TBackupFileError(QStringLiteral("Cannot copy the shipped empty database \"%1\" to \"%2\"").arg(shipped, target));
    // The shipped files may be read-only; the copy becomes a live database.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray key = TDMSQLite::DatabaseKey();
    if (key == TDMSQLite::DefaultDatabaseKey())
        return;
    try {
        Platform::TSqlDatabase db;
        db.Open(target, TDMSQLite::DefaultDatabaseKey());
        Platform::RekeyDatabase(db, key);
    } catch (const Platform::TSqlError& e) {
        throw TBackupFileError(QStringLiteral("Cannot set the database key of \"%1\": %2").arg(target, e.Message()));
    }
}

// The unpacked database files, user-only, each a device named for the
// messages as the job says.
class TUnpackedFiles {
public:
    TUnpackedFiles(const QString& folder, const QString& writeErrorName)
    {
        for (size_t i = 0; i < FFds.size(); ++i) {
            const QString path = folder + TBackupFormat::DatabaseNames()[i];
            FFds[i] = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (FFds[i] < 0)
                throw TBackupFileError(TFileError::foWrite, QStringLiteral("Cannot create"),
                                       writeErrorName.isEmpty() ? path : writeErrorName, errno);
            FOutputs[i] = std::make_unique<TBackupOutput>(FFds[i], writeErrorName.isEmpty() ? path : writeErrorName);
        }
    }
    ~TUnpackedFiles()
    {
        for (std::unique_ptr<TBackupOutput>& output : FOutputs)
            output.reset();
        for (const int fd : FFds)
            if (fd >= 0)
                ::close(fd);
    }
    TUnpackedFiles(const TUnpackedFiles&) = delete;
    TUnpackedFiles& operator=(const TUnpackedFiles&) = delete;

    std::array<QIODevice*, 3> Targets() const { return {FOutputs[0].get(), FOutputs[1].get(), FOutputs[2].get()}; }

private:
    std::array<int, 3> FFds{-1, -1, -1};
    std::array<std::unique_ptr<TBackupOutput>, 3> FOutputs;
};

} // namespace

// Weak: a test program's own definition takes its place (BackupCheck.h).
__attribute__((weak)) IBackupChecker& BackupChecker()
{
    static TBackupChecker production;
    return production;
}

TBackupVerdict TBackupChecker::Check(const TBackupCheckJob& job, TBackupCheckState& state)
{
    TBackupVerdict verdict;
    const auto refuse = [&](const TBackupRefusal& refusal, const QString& reason) {
        verdict.Result = rrBackupFileInvalid;
        verdict.Refusal = refusal;
        verdict.Reason = reason;
        return verdict;
    };
    const auto step = [&](const QString& name) {
        if (job.Step)
            job.Step(name);
    };
    const auto stopped = [&] {
        if (state.Stop.load())
            throw TBackupFileError(QStringLiteral("The check of \"%1\" was stopped").arg(job.ShownName));
    };
    // A pipe or a device would block or never end.
    const QFileInfo backupInfo(job.Path);
    if (backupInfo.exists() && !backupInfo.isFile())
        return refuse({TBackupRefusal::NotABackup, {}, {}},
                      QStringLiteral("Backup file \"%1\" is not a regular file").arg(job.ShownName));
    QFile in(job.Path);
    if (!in.open(QIODevice::ReadOnly))
        throw TBackupFileError(QStringLiteral("Cannot open the backup file \"%1\": %2").arg(job.ShownName, in.errorString()));
    const qint64 backupSize = in.size();
    const QString extracted = QDir(job.Folder).absolutePath() + QLatin1Char('/');
    const auto diskFull = [&] {
        return TBackupFileError(TFileError::foWrite, QStringLiteral("No room to check"),
                                job.WriteErrorName.isEmpty() ? extracted : job.WriteErrorName, ENOSPC);
    };

    QString version;
    std::array<bool, 3> fromBackup{};
    {
        TUnpackedFiles outputs(extracted, job.WriteErrorName);
        const TRestoreResult read = TBackupFormat::ExtractBackupFile(
            in, job.ShownName, outputs.Targets(), &verdict.Reason,
            [&](qint64 position, qint64) {
                state.Position.store(position);
                stopped();
            },
            &verdict.Refusal, &version, &verdict.Account);
        if (read != rrSuccess) {
            verdict.Result = read;
            return verdict;
        }
    }
    in.close();
    for (size_t i = 0; i < TBackupFormat::DatabaseNames().size(); ++i) {
        fromBackup[i] = QFileInfo(extracted + TBackupFormat::DatabaseNames()[i]).size() > 0;
        if (i > 0 && !fromBackup[i])
            PutShippedDatabase(extracted + TBackupFormat::DatabaseNames()[i], job.CloudAccount,
                               TBackupFormat::DatabaseNames()[i]);
    }
    // Restored files must be on disk before they replace the live ones;
    // they get there while they are checked, not after (through SQLite's
    // file layer, which drops none of the checking connections' locks).
    std::future<void> written;
    if (job.Restore)
        written = std::async(std::launch::async, [extracted] {
            ::pthread_setname_np(::pthread_self(), "RestoreSync");
            for (const QString& name : TBackupFormat::DatabaseNames())
                Platform::TDatabaseFileReader(extracted + name).Sync();
        });
    step(QStringLiteral("extracted"));
    stopped();

    // The knowledge and attachment databases are checked and upgraded
    // beside the task database, each on a connection of its own thread; the
    // task database's one connection then takes the schema upgrade and the
    // device tag, so that the account is complete the moment its files are
    // in place.
    std::array<TDatabaseProblem, 3> problems;
    {
        std::array<std::future<TDatabaseProblem>, 2> others;
        void (*const upgrades[2])(TDMSQLite&) = {&UpgradeKnowledgeDatabase, &UpgradeAttachmentDatabase};
        for (size_t i = 1; i < TBackupFormat::DatabaseNames().size(); ++i)
            others[i - 1] = std::async(std::launch::async, [path = extracted + TBackupFormat::DatabaseNames()[i],
                                                            cloudAccount = job.CloudAccount, upgrade = upgrades[i - 1]] {
                ::pthread_setname_np(::pthread_self(), "RestoreCheck");
                return DatabaseProblem(path, cloudAccount, upgrade);
            });
        TDMSQLite task;
        try {
            task.Connect(extracted + TBackupFormat::DatabaseNames()[0], job.CloudAccount);
            problems[0].Text = IntegrityProblem(task.SQLiteConnection(),
                                                QFileInfo(extracted + TBackupFormat::DatabaseNames()[0]).size());
        } catch (const std::exception& e) {
            problems[0] = ProblemOf(e, false);
        }
        for (size_t i = 1; i < problems.size(); ++i)
            problems[i] = others[i - 1].get();
        if (problems[0].Text.isEmpty()) {
            try {
                // The copy reaches the disk when it is staged; until then a
                // journal on disk would only cost time.
                task.SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;"));
                if (job.CloudAccount)
                    FieldChanges::Ensure(task);
                UpgradeTaskDatabase(task);
                if (job.CloudAccount)
                    FieldChanges::Ensure(task);
                if (!job.DeviceTag.isEmpty())
                    TSQLiteGlobalConfig(&task).SaveDeviceTag(job.DeviceTag, job.MacAddress);
            } catch (const std::exception& e) {
                problems[0] = ProblemOf(e, true);
            }
        }
    }
    state.Position.store(backupSize + qint64(0.9 * double(backupSize)));
    stopped();
    for (const TDatabaseProblem& problem : problems)
        if (problem.DiskFull)
            throw diskFull();

    // Not one of the databases that came from the backup opens with the
    // key: they were made with another one. One that does not among others
    // that do has a damaged first page.
    int fromFile = 0;
    int notDatabases = 0;
    for (size_t i = 0; i < problems.size(); ++i) {
        fromFile += fromBackup[i] ? 1 : 0;
        notDatabases += fromBackup[i] && problems[i].NotADatabase ? 1 : 0;
    }
    const QString ownVersion = GetVersionInfoValue(GetModulePath(), QStringLiteral("FileVersion"));
    for (size_t i = 0; i < problems.size(); ++i) {
        const TDatabaseProblem& problem = problems[i];
        if (problem.Text.isEmpty())
            continue;
        const QString& name = TBackupFormat::DatabaseNames()[i];
        if (fromFile >= 2 && notDatabases == fromFile)
            return refuse({TBackupRefusal::OtherKey, {}, {}},
                          QStringLiteral("Backup file \"%1\": no database in it opens with the database key: %2")
                              .arg(job.ShownName, problem.Text));
        // Sound, and made by another version, whose schema this one cannot
        // take: a version text of its own says so.
        if (problem.NoUpgrade && !version.isEmpty() && version != ownVersion)
            return refuse({TBackupRefusal::OtherVersion, {}, version},
                          QStringLiteral("Backup file \"%1\" of version %2: %3 does not take the schema of version %4: %5")
                              .arg(job.ShownName, version, name, ownVersion, problem.Text));
        return refuse({TBackupRefusal::Damaged, name, {}},
                      problem.NoUpgrade
                          ? QStringLiteral("Backup file \"%1\": %2 is not a %3 database of this version: %4")
                                .arg(job.ShownName, name, i == 0 ? QStringLiteral("task") : QStringLiteral("sound"),
                                     problem.Text)
                          : QStringLiteral("Backup file \"%1\": %2 is damaged: %3").arg(job.ShownName, name, problem.Text));
    }
    step(QStringLiteral("verified"));
    return verdict;
}
