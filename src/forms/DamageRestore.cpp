#include "forms/DamageRestore.h"

#include "core/AppPaths.h"
#include "core/BackupVerdicts.h"
#include "core/BusyGuard.h"
#include "core/DamageRecord.h"
#include "core/DatabaseRepair.h"
#include "core/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/MainFormLogic.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBoxes.h"
#include "forms/OperationProgress.h"
#include "platform/Clock.h"
#include "platform/SqlCipher.h"

#include <QDir>
#include <QFileInfo>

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

TDamageRestore::TDamageRestore(const QString& AAutoBakDirectory) : FAutoBakDirectory(AAutoBakDirectory)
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

QString TDamageRestore::DamageText(const Platform::TSqlError& AError, TDamageMoment AMoment) const
{
    return DamagedDatabaseText(AError, AMoment) + QStringLiteral("\n\n") + OfferFor(AError.FileName()).Text;
}

bool TDamageRestore::OfferAfterDamage(const Platform::TSqlError& AError, TDamageMoment AMoment)
{
    return Offer(DamagedDatabaseText(AError, AMoment), {}, AError.FileName(), false);
}

void TDamageRestore::TellRecordedDamage(const std::function<bool()>& AEndAsked)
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
            return;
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
            if (e.Kind == TRecordKind::None)
                heads << FormatText(LanguageCtr_DataMgr::sdxDamagedFoundLastRun, file);
            else
                heads << FormatResString(LanguageCtr_DataMgr::sdxDamagedFoundReading, {RecordKindText(e.Kind), e.Subject, file});
        }
        heads.removeDuplicates();
        const QString tail =
            FormatText(LanguageCtr_DataMgr::sdxDamagedRepairOnContinue, QFileInfo(files.first()).absolutePath());
        if (Offer(heads.join(QLatin1Char('\n')), tail, entries.first().File, true))
            continue; // restored: the account's entries are gone; the others' come next
        // A box closed by the program's end: the start ends, nothing written.
        if (AEndAsked && AEndAsked())
            return;
        Repair(files, AEndAsked);
        passed << files;
    }
}

void TDamageRestore::Repair(const QStringList& AFiles, const std::function<bool()>& AEndAsked)
{
    QStringList texts;
    QList<TRepairReport> reports;
    bool failed = false;
    for (const QString& file : AFiles) {
        // A close request of another start waits for the repair.
        TBusyGuard busy(TBusyKind::Restore);
        TOperationProgress progress(nullptr);
        TDatabaseRepair repair;
        repair.SetProgress(progress.Hook());
        try {
            reports << repair.Repair(file, Platform::Clock().Now());
            texts << reports.last().Text();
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
    request.Icon = failed ? TMsgIcon::Warning : TMsgIcon::Information;
    request.Buttons = {idOK};
    request.DefaultButton = idOK;
    request.EscapeButton = idOK;
    MessageBoxes().Show(request);
    // A box closed by the program's end (a termination signal) was not
    // seen: the next start tells the reports.
    if (AEndAsked && AEndAsked())
        return;
    for (const TRepairReport& report : reports)
        TDatabaseRepair::Seen(report);
}

bool TDamageRestore::Offer(const QString& AHead, const QString& ATail, const QString& AFile, bool ANotice)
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
        const QString decline = LoadResString(ANotice ? LanguageCtr_DataMgr::sdxDamagedContinueButton
                                                      : LanguageCtr_DataMgr::sdxDamagedExitButton);
        request.Buttons = offer.CloudAccount ? QList<int>{idYes, idNo} : QList<int>{idNo};
        request.DefaultButton = idNo;
        request.EscapeButton = idNo;
        request.ButtonTexts = {{idYes, LoadResString(LanguageCtr_DataMgr::sdxDamagedRestoreButton)}, {idNo, decline}};
        if (MessageBoxes().Show(request) != idYes || !offer.CloudAccount)
            return false;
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
            return true;
    }
}

bool TDamageRestore::Restore(bool ACloudAccount, const QString& AFolder, const QString& ABackupFile)
{
    const QString keep = TDateMgrBackupRestore::KeepFolderName(AFolder, Platform::Clock().Now());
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
