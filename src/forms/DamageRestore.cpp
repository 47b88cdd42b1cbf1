#include "forms/DamageRestore.h"

#include "core/AppPaths.h"
#include "core/recovery/BackupVerdicts.h"
#include "core/BusyGuard.h"
#include "core/CloudSyncState.h"
#include "core/recovery/DamageRecord.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/recovery/DatabaseRepair.h"
#include "core/FileTools.h"
#include "core/GeneralOptions.h"
#include "core/MainFormLogic.h"
#include "core/ProgramFolder.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/recovery/RestoreCommit.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBoxes.h"
#include "forms/OperationProgress.h"
#include "platform/Clock.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString Clean(const QString& APath)
{
    return QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
}

// The folder of an account's databases.
QString AccountFolder(bool ACloudAccount)
{
    return Clean(GetAppDir() + (ACloudAccount ? QStringLiteral("Data/Cloud") : QStringLiteral("Data/Local")));
}

// The account whose folder holds the database; none for the configuration
// and the transfer database.
std::optional<bool> AccountOf(const QString& AFile)
{
    const QString folder = QFileInfo(Clean(AFile)).absolutePath();
    for (const bool cloud : {true, false})
        if (folder == AccountFolder(cloud))
            return cloud;
    return std::nullopt;
}

QString RecordKindText(TRecordKind AKind)
{
    switch (AKind) {
    case TRecordKind::Knowledge: return LoadResString(LanguageCtr_DataMgr::sdxRecordKnowledge);
    case TRecordKind::Diary: return LoadResString(LanguageCtr_DataMgr::sdxRecordDiary);
    case TRecordKind::Contact: return LoadResString(LanguageCtr_DataMgr::sdxRecordContact);
    case TRecordKind::Dream: return LoadResString(LanguageCtr_DataMgr::sdxRecordDream);
    case TRecordKind::None: break;
    }
    return {};
}

// Whether the list of the file's tables reads: the repair rebuilds from
// it, so without it the file cannot be repaired. Reads only (no data
// centre watches the files meanwhile).
bool SchemaReads(const QString& AFile)
{
    try {
        Platform::TSqlDatabase db;
        db.Open(AFile, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement schema(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
        while (schema.Step()) {
        }
        return true;
    } catch (const Platform::TSqlError& e) {
        return !e.ReportsDamage();
    }
}

// Whether another database of the program folder reads with the key: a
// first page that does not read is then damage, not a key that is not
// the files' (SQLCipher cannot tell the two apart in one file), which
// setting the file aside would turn into a loss.
bool AnotherReads(const QString& AFile)
{
    for (const QString& relative : RequiredFiles()) {
        const QString file = Clean(GetAppDir() + relative);
        if (file.endsWith(QLatin1String(".db")) && file != Clean(AFile) && QFileInfo::exists(file) && SchemaReads(file))
            return true;
    }
    return false;
}

// The kind of an account's database and what it holds, as the user knows
// them.
QString DatabaseKindText(const QString& AFile)
{
    const QString name = QFileInfo(AFile).fileName();
    if (name == QLatin1String("Task.db"))
        return LoadResString(LanguageCtr_DataMgr::sdxDatabaseKindTask);
    if (name == QLatin1String("Knowledge.db"))
        return LoadResString(LanguageCtr_DataMgr::sdxDatabaseKindKnowledge);
    return LoadResString(LanguageCtr_DataMgr::sdxDatabaseKindAttachment);
}

QString DatabaseContentText(const QString& AFile)
{
    const QString name = QFileInfo(AFile).fileName();
    if (name == QLatin1String("Task.db"))
        return LoadResString(LanguageCtr_DataMgr::sdxDatabaseContentTask);
    if (name == QLatin1String("Knowledge.db"))
        return LoadResString(LanguageCtr_DataMgr::sdxDatabaseContentKnowledge);
    return LoadResString(LanguageCtr_DataMgr::sdxDatabaseContentAttachment);
}

// Whether the cloud account has an account on the server that a full
// download brings its data back from.
bool FetchesFromServer(bool ACloudAccount)
{
    return ACloudAccount && !GeneralOptions().CloudUserName().trimmed().isEmpty();
}

// The place of the database among the files the program folder is
// installed with ("Config/Config.db"); empty for any other file. A damaged
// database that cannot be repaired can be set aside only where the shipped
// files hold an empty one of its kind.
QString ShippedName(const QString& AFile)
{
    const QString file = Clean(AFile);
    for (const QString& relative : RequiredFiles())
        if (relative.endsWith(QLatin1String(".db")) && Clean(GetAppDir() + relative) == file)
            return relative;
    return {};
}

bool IsConfigDatabase(const QString& AFile)
{
    return ShippedName(AFile) == QLatin1String("Config/Config.db");
}

// Whether the next synchronisation gives back what setting the file aside
// loses: the cloud account's databases, and the option lists of the
// configuration database, which travel with it; both only with an account
// on the server. The transfer template holds nothing to give back.
bool SetAsideFetches(const QString& AFile)
{
    const std::optional<bool> account = AccountOf(AFile);
    if (account)
        return FetchesFromServer(*account);
    return IsConfigDatabase(AFile) && FetchesFromServer(true);
}

// Sets damaged databases of one folder aside: each is replaced by the empty
// database of its kind shipped with the program (given the database key,
// as the program folder's install makes it), staged beside it so that its
// replacement is one rename; the damaged files are kept byte for byte in
// the new folder AKeepName beside them, through the commit of a setting
// aside (RestoreCommit): a process that dies on the way leaves them all
// damaged or all replaced, and the next start finishes it and tells
// AReport, the box's text, when no box showed it. The other databases are
// not touched. AFetch: the next synchronisation downloads in full. False
// with the reason (for the user) when nothing was replaced.
bool SetAsideDatabases(const QString& AFolder, const QStringList& ADamaged, const QString& AShippedFolder, bool AFetch,
                       const QString& AKeepName, const QByteArray& AReport, QString& AReason)
{
    using RestoreCommit::TKind;
    RestoreCommit::TReplacement replacement;
    replacement.Kind = TKind::SetAside;
    replacement.KeepName = AKeepName;
    replacement.Report = AReport;
    QStringList staged;
    const auto fail = [&](const QString& AWhy) {
        for (const QString& file : std::as_const(staged)) {
            QFile::remove(file);
            QFile::remove(file + QStringLiteral("-journal"));
        }
        AReason = AWhy;
        return false;
    };
    const QByteArray key = TDMSQLite::DatabaseKey();
    const QByteArray shippedKey = TDMSQLite::DefaultDatabaseKey();
    for (const QString& file : ADamaged) {
        const QString live = Clean(file);
        if (QFileInfo::exists(live) && RestoreCommit::DatabaseInUse(live))
            return fail(LoadResString(LanguageCtr_DataMgr::sdxFileInUse));
        const QString target = RestoreCommit::StagedName(live, TKind::SetAside);
        QFile::remove(target);
        staged << target;
        errno = 0;
        if (!QFile::copy(QDir(AShippedFolder).absoluteFilePath(ShippedName(live)), target))
            return fail(errno != 0 ? FileFailureReason(errno) : LoadResString(LanguageCtr_DataMgr::sdxCopyFileFailure));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (key != shippedKey) {
            try {
                Platform::TSqlDatabase db;
                db.Open(target, shippedKey);
                Platform::RekeyDatabase(db, key);
            } catch (const Platform::TSqlError& e) {
                return fail(DataBaseFailureReason(e));
            }
        }
        if (!SyncToDisk(target, false))
            return fail(FileFailureReason(errno));
        replacement.Names << QFileInfo(live).fileName();
    }
    // What the server holds is not in the new files: the next
    // synchronisation downloads in full. Set before the files are
    // replaced, so that a kill in between costs a full download at most.
    if (AFetch && !SetCloudFullDownloadMark(GetAppDir()))
        return fail(FileFailureReason(errno));
    QString failure;
    int error = 0;
    if (RestoreCommit::Replace(AFolder, replacement, {}, failure, &error) != rrSuccess) {
        TDataMgrCenter::WriteLog(QStringLiteral("Cannot set aside the damaged databases of \"%1\": %2").arg(AFolder, failure));
        AReason = error != 0 ? FileFailureReason(error) : LoadResString(LanguageCtr_DataMgr::sdxCopyFileFailure);
        return false;
    }
    for (const QString& file : ADamaged)
        DamageRecord::Forget(file);
    return true;
}

QString RestoreResultText(TRestoreResult AResult, const QString& ABackupFile, const TBackupRefusal& ARefusal)
{
    switch (AResult) {
    case rrBackupFileInvalid: return TDateMgrBackupRestore::RefusalText(ABackupFile, ARefusal);
    case rrDataBaseInUse: return LoadResString(LanguageCtr_DataMgr::sdxFileInUse);
    case rrCopyFileFailure: return LoadResString(LanguageCtr_DataMgr::sdxCopyFileFailure);
    case rrSuccess:
    case rrCancelled: break;
    }
    return FormatText(LanguageCtr_DataMgr::sdxRestoreDataError, QString::number(AResult));
}

} // namespace

struct TDamageRestore::TOffer {
    std::optional<bool> CloudAccount;
    QString BackupFolder;
    // The backup proposed: the newest that passed the check, or the newest
    // not checked yet when that comes first; empty when there is none.
    QString NewestBackup;
    bool Unchecked = false;
    QString Text;
};

TDamageRestore::TDamageRestore(const QString& AAutoBakDirectory, const QString& AShippedFolder)
    : FAutoBakDirectory(AAutoBakDirectory), FShippedFolder(AShippedFolder.isEmpty() ? ShippedFolder() : AShippedFolder)
{
}

TDamageRestore::TOffer TDamageRestore::OfferFor(const QString& AFile) const
{
    TOffer offer;
    offer.CloudAccount = AccountOf(AFile);
    if (!offer.CloudAccount) {
        offer.Text = LoadResString(LanguageCtr_DataMgr::sdxDamagedNoAccount);
        return offer;
    }
    const bool cloud = *offer.CloudAccount;
    const QString account = TDataMgrCenter::GetAccountName(cloud);
    if (!FAutoBakDirectory.trimmed().isEmpty())
        offer.BackupFolder = TDateMgrBackupRestore::AutoBackupFolder(FAutoBakDirectory, account);
    // The newest backup that a restore would take, as far as the verdicts
    // kept on them tell (nothing is checked before the box shows): the
    // newest ones first, up to the first that passed the check or the
    // first not checked yet.
    QDateTime time;
    int refused = 0;
    if (!offer.BackupFolder.isEmpty()) {
        for (const AutoBackup::TBackup& backup : AutoBackup::Backups(offer.BackupFolder)) {
            const std::optional<bool> verdict = BackupVerdicts::Known(backup.File, cloud);
            if (verdict && !*verdict) {
                ++refused;
                continue;
            }
            offer.NewestBackup = backup.File;
            offer.Unchecked = !verdict;
            time = backup.Time;
            break;
        }
    }
    if (!offer.NewestBackup.isEmpty() && refused == 0) {
        offer.Text = FormatResString(LanguageCtr_DataMgr::sdxDamagedNewestBackup,
                                     {account, time.toString(TimeFormat), offer.NewestBackup, AccountFolder(cloud)});
    } else if (!offer.NewestBackup.isEmpty()) {
        offer.Text = FormatResString(offer.Unchecked ? LanguageCtr_DataMgr::sdxDamagedNewestUncheckedBackup
                                                     : LanguageCtr_DataMgr::sdxDamagedNewestSoundBackup,
                                     {account, time.toString(TimeFormat), offer.NewestBackup, QString::number(refused),
                                      AccountFolder(cloud)});
    } else if (refused > 0) {
        offer.Text = FormatResString(LanguageCtr_DataMgr::sdxDamagedNoSoundBackup,
                                     {account, offer.BackupFolder, QString::number(refused), Clean(AFile),
                                      AccountFolder(cloud)});
    } else {
        offer.Text = FormatResString(LanguageCtr_DataMgr::sdxDamagedNoBackup,
                                     {account, offer.BackupFolder.isEmpty() ? FAutoBakDirectory : offer.BackupFolder,
                                      Clean(AFile), AccountFolder(cloud)});
    }
    return offer;
}

void TDamageRestore::CheckBackups(const TOffer& AOffer) const
{
    const bool cloud = *AOffer.CloudAccount;
    // The backups from the one proposed on that were not checked yet, up
    // to one that passed before.
    QList<AutoBackup::TBackup> unchecked;
    qint64 total = 0;
    bool reached = false;
    for (const AutoBackup::TBackup& backup : AutoBackup::Backups(AOffer.BackupFolder)) {
        reached = reached || backup.File == AOffer.NewestBackup;
        if (!reached)
            continue;
        const std::optional<bool> known = BackupVerdicts::Known(backup.File, cloud);
        if (known && *known)
            break;
        if (known)
            continue;
        unchecked << backup;
        total += qMax<qint64>(1, QFileInfo(backup.File).size());
    }
    if (unchecked.isEmpty())
        return;
    auto progress = std::make_unique<TOperationProgress>(
        nullptr, FormatResString(LanguageCtr_DataMgr::sdxProgressCheckBackups, {TDataMgrCenter::GetAccountName(cloud)}));
    TEventLoopWait wait;
    qint64 done = 0;
    QString failure;
    for (const AutoBackup::TBackup& backup : std::as_const(unchecked)) {
        const qint64 size = qMax<qint64>(1, QFileInfo(backup.File).size());
        TDateMgrBackupRestore operation;
        operation.SetWait(wait);
        operation.SetProgress([&](qint64 APosition, qint64 ATotal) {
            progress->Hook()(done + (ATotal > 0 ? APosition * size / ATotal : 0), total);
        });
        bool sound = false;
        try {
            sound = operation.CheckKeepingVerdict(cloud, backup.File);
        } catch (const std::exception& e) {
            // The check could not be made (no room to unpack the backup, a
            // disk that does not read): that says nothing of the backup,
            // which stays one not checked yet. Told; the next ones would
            // meet the same.
            TDataMgrCenter::WriteLog(QStringLiteral("Automatic backup \"%1\" could not be checked: %2")
                                         .arg(backup.File, QString::fromUtf8(e.what())));
            failure = FormatResString(LanguageCtr_DataMgr::sdxBackupCheckNotMade, {backup.File, UserErrorText(e)});
            break;
        }
        if (sound)
            return;
        done += size;
    }
    if (!failure.isEmpty()) {
        progress.reset();
        ErrorBox(nullptr, failure);
    }
}

QString TDamageRestore::DamageText(const Platform::TSqlError& AError, TDamageMoment AMoment,
                                   const QString& AUnstoredFile) const
{
    QString text = DamagedDatabaseText(AError, AMoment) + QStringLiteral("\n\n") + OfferFor(AError.FileName()).Text;
    if (const QString tail = DamageTail(AError, AUnstoredFile); !tail.isEmpty())
        text += QStringLiteral("\n\n") + tail;
    return text;
}

QString TDamageRestore::DamageTail(const Platform::TSqlError& AError, const QString& AUnstoredFile)
{
    QStringList tails;
    if (!AUnstoredFile.isEmpty())
        tails << FormatText(LanguageCtr_DataMgr::sdxDamagedUnstoredKept, AUnstoredFile);
    // The damage recorded, the next start offers 继续 (a repair, or the
    // file set aside): the way on without a backup.
    const QString damaged = Clean(AError.FileName());
    const QList<TDamageEntry> recorded = DamageRecord::Entries();
    if (std::any_of(recorded.begin(), recorded.end(), [&](const TDamageEntry& e) { return Clean(e.File) == damaged; }))
        tails << LoadResString(LanguageCtr_DataMgr::sdxDamagedContinueNextStart);
    return tails.join(QStringLiteral("\n\n"));
}

bool TDamageRestore::OfferAfterDamage(const Platform::TSqlError& AError, TDamageMoment AMoment,
                                      const QString& AUnstoredFile)
{
    return Offer(DamagedDatabaseText(AError, AMoment), DamageTail(AError, AUnstoredFile), AError.FileName(), false)
           == TAnswer::Restored;
}

bool TDamageRestore::TellRecordedDamage(const std::function<bool()>& AEndAsked)
{
    // The files gone on past in this start (repaired, or the repair failed
    // and told): the next start tells those that are still recorded.
    QStringList passed;
    for (;;) {
        QList<TDamageEntry> entries;
        for (const TDamageEntry& e : DamageRecord::Entries())
            if (!passed.contains(Clean(e.File)))
                entries << e;
        if (entries.isEmpty())
            return true;
        // One account at a time: its entries in one box.
        const std::optional<bool> account = AccountOf(entries.first().File);
        QStringList heads;
        QStringList files;
        for (const TDamageEntry& e : entries) {
            if (AccountOf(e.File) != account || (!account && e.File != entries.first().File))
                continue;
            const QString file = Clean(e.File);
            if (!files.contains(file))
                files << file;
            if (e.Kind != TRecordKind::None)
                heads << FormatResString(LanguageCtr_DataMgr::sdxDamagedFoundReading, {RecordKindText(e.Kind), e.Subject, file});
            else if (e.Met == TDamageMet::Start)
                heads << FormatText(LanguageCtr_DataMgr::sdxDamagedFoundAtStart, file);
            else if (e.Met == TDamageMet::Backup)
                heads << FormatText(LanguageCtr_DataMgr::sdxDamagedFoundByBackup, file);
            else
                heads << FormatText(LanguageCtr_DataMgr::sdxDamagedFoundLastRun, file);
        }
        heads.removeDuplicates();
        // A file whose list of tables does not read is rebuilt on the
        // tables of the program's own empty database of its name, its rows
        // read from its other pages; one whose other pages do not decrypt
        // either cannot be repaired: a file of an account is set aside
        // instead, the account's other databases used as before.
        QStringList unrepairable;
        for (const QString& file : std::as_const(files))
            if (!ShippedName(file).isEmpty() && !SchemaReads(file) && AnotherReads(file)
                && !TDatabaseRepair::PagesRead(file))
                unrepairable << file;
        QStringList toRepair;
        for (const QString& file : std::as_const(files))
            if (!unrepairable.contains(file))
                toRepair << file;
        const QString folder = QFileInfo(files.first()).absolutePath();
        QStringList tails;
        if (!toRepair.isEmpty())
            tails << FormatText(LanguageCtr_DataMgr::sdxDamagedRepairOnContinue, folder);
        const bool fetch = SetAsideFetches(files.first());
        for (const QString& file : std::as_const(unrepairable)) {
            heads << FormatText(LanguageCtr_DataMgr::sdxDamagedSchemaUnreadable, file);
            if (account && fetch)
                tails << FormatResString(LanguageCtr_DataMgr::sdxDamagedSetAsideFetch,
                                         {folder, DatabaseKindText(file), TDataMgrCenter::GetAccountName(*account)});
            else if (account)
                tails << FormatResString(LanguageCtr_DataMgr::sdxDamagedSetAsideLose,
                                         {folder, DatabaseKindText(file), TDataMgrCenter::GetAccountName(*account),
                                          DatabaseContentText(file)});
            else if (IsConfigDatabase(file) && fetch)
                tails << FormatResString(LanguageCtr_DataMgr::sdxDamagedSetAsideConfigFetch,
                                         {folder, TDataMgrCenter::GetAccountName(true)});
            else if (IsConfigDatabase(file))
                tails << FormatResString(LanguageCtr_DataMgr::sdxDamagedSetAsideConfigLose,
                                         {folder, LoadResString(LanguageCtr_DataMgr::sdxDatabaseContentConfig)});
            else
                tails << FormatText(LanguageCtr_DataMgr::sdxDamagedSetAsideTransfer, folder);
        }
        // Where going on loses what no server holds, a restore comes first
        // (the configuration and the transfer template are in no backup).
        const bool restoreFirst = account && !unrepairable.isEmpty() && !fetch;
        const TAnswer answer = Offer(heads.join(QLatin1Char('\n')), tails.join(QStringLiteral("\n\n")),
                                     entries.first().File, true, restoreFirst);
        if (answer == TAnswer::Restored)
            continue; // restored: the account's entries are gone; the others' come next
        // A box closed by the program's end, or 退出 (also the box closed):
        // the start ends, nothing written.
        if (answer == TAnswer::Exit || (AEndAsked && AEndAsked()))
            return false;
        if (!toRepair.isEmpty())
            Repair(toRepair, AEndAsked);
        if (!unrepairable.isEmpty())
            SetAside(unrepairable, AEndAsked);
        passed << files;
    }
}

void TDamageRestore::SetAside(const QStringList& AFiles, const std::function<bool()>& AEndAsked)
{
    const QString folder = QFileInfo(AFiles.first()).absolutePath();
    const bool fetch = SetAsideFetches(AFiles.first());
    const QString keep = RestoreCommit::KeepFolderName(folder, Platform::Clock().Now());
    const QString kept = QDir(folder).absoluteFilePath(keep);
    const QString files = AFiles.join(QStringLiteral("”、“"));
    // The box's text, told by the next start should the box not be seen.
    QString done = FormatResString(LanguageCtr_DataMgr::sdxSetAsideDone, {files, kept});
    if (fetch)
        done += FormatText(AccountOf(AFiles.first()) ? LanguageCtr_DataMgr::sdxSetAsideFetchNext
                                                     : LanguageCtr_DataMgr::sdxSetAsideConfigFetchNext,
                           TDataMgrCenter::GetAccountName(true));
    QString reason;
    bool setAside = false;
    {
        // A close request of another start waits for it.
        TBusyGuard busy(TBusyKind::Restore);
        try {
            setAside = SetAsideDatabases(folder, AFiles, FShippedFolder, fetch, keep, done.toUtf8(), reason);
        } catch (const std::exception& e) {
            reason = UserErrorText(e);
        }
    }
    TMessageBoxRequest request;
    if (setAside) {
        TDataMgrCenter::WriteLog(QStringLiteral("Set aside the damaged \"%1\", kept in \"%2\"%3")
                                     .arg(AFiles.join(QStringLiteral("\", \"")), kept,
                                          fetch ? QStringLiteral("; the next synchronisation downloads in full") : QString()));
        request.Caption = LoadResString(LanguageCtr_Public::sdxInformationBoxTitle);
        request.Text = done;
        request.Icon = TMsgIcon::Information;
    } else {
        TDataMgrCenter::WriteLog(QStringLiteral("Cannot set aside \"%1\": %2").arg(files, reason));
        request.Caption = LoadResString(LanguageCtr_Public::sdxErrorBoxTitle);
        request.Text = FormatResString(LanguageCtr_DataMgr::sdxSetAsideFailed, {files, reason});
        request.Icon = TMsgIcon::Warning;
    }
    request.Buttons = {idOK};
    request.DefaultButton = idOK;
    request.EscapeButton = idOK;
    MessageBoxes().Show(request);
    // A box closed by the program's end (a termination signal) was not
    // seen: the next start tells it.
    if (setAside && !(AEndAsked && AEndAsked()))
        RestoreCommit::Seen(kept);
}

void TDamageRestore::Repair(const QStringList& AFiles, const std::function<bool()>& AEndAsked)
{
    QStringList texts;
    QList<TRepairReport> reports;
    bool failed = false;
    bool stopped = false;
    for (const QString& file : AFiles) {
        // Stopped: the files after it are not repaired either; the next
        // start offers them again.
        if (stopped) {
            texts << FormatText(LanguageCtr_DataMgr::sdxRepairStopped, file);
            continue;
        }
        // A close request of another start waits for the repair.
        TBusyGuard busy(TBusyKind::Restore);
        TOperationProgress progress(nullptr, FormatText(LanguageCtr_DataMgr::sdxProgressRepair, file));
        // The window's stop button stops the repair at its next report,
        // before its commit, everything then as it was.
        progress.AllowStop(LoadResString(LanguageCtr_DataMgr::sdxRepairStopButton));
        TDatabaseRepair repair;
        repair.SetShippedFolder(FShippedFolder);
        repair.SetProgress([&progress, shown = progress.Hook()](qint64 APosition, qint64 ATotal) {
            shown(APosition, ATotal);
            if (progress.StopAsked())
                throw TRepairStopped();
        });
        // Past its last report the repair goes on to its commit, which
        // nothing stops: the button says so.
        repair.SetStepHook([&progress](const QString& AStep) {
            if (AStep == QLatin1String("rebuilt"))
                progress.EndStop(LoadResString(LanguageCtr_DataMgr::sdxRepairCannotStop));
        });
        try {
            reports << RepairedCloudRows::Repair(repair, file, Platform::Clock().Now());
            const TRepairReport& report = reports.last();
            texts << report.Text();
            if (const QString cloud = RepairedCloudRows::CloudText(report); !cloud.isEmpty())
                texts.last() += QStringLiteral("\n\n") + cloud;
        } catch (const TRepairStopped&) {
            TDataMgrCenter::WriteLog(QStringLiteral("The repair of \"%1\" was stopped; it is left as it was").arg(file));
            texts << FormatText(LanguageCtr_DataMgr::sdxRepairStopped, file);
            stopped = true;
        } catch (const TOperationCut&) {
            // The end of the program stopped it the same way.
            TDataMgrCenter::WriteLog(QStringLiteral("The repair of \"%1\" was cut by the end of the program; it is left as it was").arg(file));
            texts << FormatText(LanguageCtr_DataMgr::sdxRepairStopped, file);
            stopped = true;
        } catch (const TRepairError& e) {
            TDataMgrCenter::WriteLog(QString::fromUtf8(e.what()));
            texts << FormatResString(LanguageCtr_DataMgr::sdxRepairFailed, {file, e.Reason()});
            failed = true;
        } catch (const std::exception& e) {
            TDataMgrCenter::WriteLog(QStringLiteral("Cannot repair \"%1\": %2").arg(file, QString::fromUtf8(e.what())));
            texts << FormatResString(LanguageCtr_DataMgr::sdxRepairFailed, {file, UserErrorText(e)});
            failed = true;
        }
    }
    TMessageBoxRequest request;
    request.Caption = LoadResString(failed ? LanguageCtr_Public::sdxErrorBoxTitle : LanguageCtr_Public::sdxInformationBoxTitle);
    request.Text = texts.join(QStringLiteral("\n\n"));
    request.Icon = failed || stopped ? TMsgIcon::Warning : TMsgIcon::Information;
    request.Buttons = {idOK};
    request.DefaultButton = idOK;
    request.EscapeButton = idOK;
    // However much the repair tells, the box and its button stay on the
    // screen.
    request.Scrolls = true;
    MessageBoxes().Show(request);
    // A box closed by the program's end (a termination signal) was not
    // seen: the next start tells the reports.
    if (AEndAsked && AEndAsked())
        return;
    for (const TRepairReport& report : reports)
        TDatabaseRepair::Seen(report);
}

TDamageRestore::TAnswer TDamageRestore::Offer(const QString& AHead, const QString& ATail, const QString& AFile,
                                              bool ANotice, bool ARestoreFirst)
{
    for (;;) {
        // Read again each time: a restore that failed may have left things
        // as they were, or the user may have made a backup meanwhile.
        TOffer offer = OfferFor(AFile);
        TMessageBoxRequest request;
        request.Caption = LoadResString(ANotice ? LanguageCtr_Public::sdxInformationBoxTitle
                                                : LanguageCtr_Public::sdxErrorBoxTitle);
        request.Text = AHead + QStringLiteral("\n\n") + offer.Text;
        if (!ATail.isEmpty())
            request.Text += QStringLiteral("\n\n") + ATail;
        request.Icon = ANotice ? TMsgIcon::Warning : TMsgIcon::Error;
        request.ButtonTexts = {{idYes, LoadResString(LanguageCtr_DataMgr::sdxDamagedRestoreButton)}};
        if (ANotice) {
            // 继续 goes on (a repair, or setting the file aside), 退出 ends;
            // a box closed without a button ends as 退出 does.
            request.Buttons = offer.CloudAccount ? QList<int>{idYes, idOK, idCancel} : QList<int>{idOK, idCancel};
            request.DefaultButton = ARestoreFirst && offer.CloudAccount ? idYes : idOK;
            request.EscapeButton = idCancel;
            request.ButtonTexts.insert(idOK, LoadResString(LanguageCtr_DataMgr::sdxDamagedContinueButton));
            request.ButtonTexts.insert(idCancel, LoadResString(LanguageCtr_DataMgr::sdxDamagedExitButton));
        } else {
            request.Buttons = offer.CloudAccount ? QList<int>{idYes, idNo} : QList<int>{idNo};
            request.DefaultButton = idNo;
            request.EscapeButton = idNo;
            request.ButtonTexts.insert(idNo, LoadResString(LanguageCtr_DataMgr::sdxDamagedExitButton));
        }
        const int answer = MessageBoxes().Show(request);
        if (answer != idYes || !offer.CloudAccount)
            return ANotice && answer == idOK ? TAnswer::Continue : TAnswer::Exit;
        // The backups not checked yet are checked now, newest first, so
        // that the one proposed is one a restore takes.
        if (offer.Unchecked) {
            CheckBackups(offer);
            offer = OfferFor(AFile);
        }

        TFileDialogRequest choose;
        choose.Kind = TFileDialogRequest::OpenFile;
        choose.Caption = LoadResString(LanguageCtr_DataMgr::sdxDamagedRestoreCaption);
        choose.Directory = QFileInfo(offer.NewestBackup).absolutePath();
        if (offer.NewestBackup.isEmpty())
            choose.Directory = QDir(offer.BackupFolder).exists() ? offer.BackupFolder : QDir::homePath();
        choose.FileName = QFileInfo(offer.NewestBackup).fileName();
        choose.Filter = MainFormLogic::FileFilterToQt(MainFormLogic::BackupFileFilter());
        const QStringList chosen = FileDialogs().Run(choose);
        if (chosen.isEmpty())
            continue;
        if (Restore(*offer.CloudAccount, AccountFolder(*offer.CloudAccount), chosen.first()))
            return TAnswer::Restored;
    }
}

bool TDamageRestore::Restore(bool ACloudAccount, const QString& AFolder, const QString& ABackupFile)
{
    const QString keep = TDateMgrBackupRestore::KeepFolderName(AFolder, Platform::Clock().Now(), RestoreCommit::TKind::Restore);
    TRestoreResult result = rrSuccess;
    QString reason;
    TBackupRefusal refusal;
    QString error;
    {
        // A close request of another start waits for the restore.
        TBusyGuard busy(TBusyKind::Restore);
        TOperationProgress progress(nullptr, FormatResString(LanguageCtr_DataMgr::sdxProgressRestore,
                                                             {TDataMgrCenter::GetAccountName(ACloudAccount)}));
        TEventLoopWait wait;
        TDateMgrBackupRestore operation;
        operation.SetProgress(progress.Hook());
        operation.SetWait(wait);
        try {
            result = operation.RestoreClosedAccount(ACloudAccount, AFolder, ABackupFile, keep);
            reason = operation.FailureReason();
            refusal = operation.Refusal();
            // The box that comes back passes over an automatic backup that
            // is no backup a restore takes.
            if (result == rrBackupFileInvalid)
                BackupVerdicts::Record(ABackupFile, ACloudAccount, false);
        } catch (const std::exception& e) {
            TDataMgrCenter::WriteLog(QStringLiteral("Restore from \"%1\" into \"%2\" failed: %3")
                                         .arg(ABackupFile, AFolder, QString::fromUtf8(e.what())));
            error = UserErrorText(e);
        }
    }
    if (!error.isNull()) {
        ErrorBox(nullptr, FormatText(LanguageCtr_DataMgr::sdxRestoreDataError, error));
        return false;
    }
    if (result != rrSuccess) {
        TDataMgrCenter::WriteLog(QStringLiteral("Restore from \"%1\" into \"%2\" refused: %3").arg(ABackupFile, AFolder, reason));
        ErrorBox(nullptr, RestoreResultText(result, ABackupFile, refusal));
        return false;
    }
    const QString kept = QDir(AFolder).absoluteFilePath(keep);
    TDataMgrCenter::WriteLog(QStringLiteral("Restored \"%1\" into \"%2\"; the replaced files are kept in \"%3\"")
                                 .arg(ABackupFile, AFolder, kept));
    InfoBox(nullptr, FormatResString(LanguageCtr_DataMgr::sdxDamagedRestoreSuccess,
                                     {ABackupFile, TDataMgrCenter::GetAccountName(ACloudAccount), kept}));
    return true;
}
