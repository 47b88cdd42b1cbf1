/*
 * Takes a start from its arguments to a program folder that is chosen, installed and checked, and
 * then settles what an earlier run left unfinished in the database folders. The order matters:
 * SetAppDir has to come before the self-check and the clearing up, because both build their paths
 * on GetAppDir(). A gate that fails hands a TStartUpFailure to ReportStartUpFailure and answers
 * with false or an empty folder, so its caller only has to stop. ConnectFailure stands apart: it
 * turns an exception into such a record and leaves the reporting to its caller.
 */
#include "core/StartUp.h"

#include "core/AppPaths.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/recovery/DatabaseRepair.h"
#include "core/ProgramFolder.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/recovery/RestoreCommit.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "platform/SqlCipher.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// Detail and Log stay empty here; a caller that has something for the log sets it on the returned
// record.
TStartUpFailure ErrorFailure(const QString& text)
{
    return {LoadResString(LanguageCtr_Public::sdxErrorBoxTitle), text, {}, false, {}};
}

// The required files that the self-check misses, for standard error.
QString MissingFiles()
{
    QStringList missing;
    for (const QString& file : RequiredFiles()) {
        // The name is appended as it is, so GetAppDir() has to end with a separator.
        const QFileInfo info(GetAppDir() + file);
        // A folder of that name and a file of zero bytes both count as missing; a link is judged
        // by its target.
        if (!info.isFile() || info.size() <= 0)
            missing << info.filePath();
    }
    // The self-check can fail with every file in place; the detail is then empty and the report
    // leaves out its brackets.
    return missing.isEmpty() ? QString() : QStringLiteral("missing or empty: ") + missing.join(QStringLiteral(", "));
}

} // namespace

void LoadDatabaseKeySetting()
{
    // An unset variable and one set to nothing both read as empty, and the key setting then stays
    // as it was.
    const QByteArray key = qgetenv("DAYMARK_DB_KEY");
    if (!key.isEmpty())
        TDMSQLite::SetDatabaseKey(key);
}

void ReportStartUpFailure(const TStartUpFailure& failure, const TShowStartUpFailure& show)
{
    QString line = QStringLiteral("daymark: ") + failure.Text;
    if (!failure.Detail.isEmpty())
        line += QStringLiteral(" (") + failure.Detail + QLatin1Char(')');
    // Done after the detail is appended, so line breaks in either part go: the text "A", line
    // break, "B" with the detail "C" is written as "daymark: A B (C)".
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    // Flushed before the failure is shown, because show may wait for the user and the line should
    // be out by then.
    std::fflush(stderr);
    if (!failure.Log.isEmpty())
        TDataMgrCenter::WriteLog(failure.Log);
    // An empty function is allowed and means that nothing is shown; calling it would throw.
    if (show)
        show(failure);
}

std::optional<QString> ResolveStartUpFolder(const QStringList& arguments, const TShowStartUpFailure& show)
{
    QString error;
    std::optional<QString> folder = ResolveProgramFolder(arguments, &error);
    if (!folder)
        ReportStartUpFailure(ErrorFailure(FormatResString(LanguageCtr_DataMgr::sdxStartUpError, {error})), show);
    return folder;
}

bool InstallStartUpFolder(const QString& folder, const QString& shippedFolder, const TShowStartUpFailure& show)
{
    QString error;
    if (!InstallProgramFolder(folder, shippedFolder, &error)) {
        ReportStartUpFailure(ErrorFailure(FormatResString(LanguageCtr_DataMgr::sdxInstallProgramFolderError, {folder, error})),
                             show);
        return false;
    }
    // Only an installed folder becomes the program folder. After a failed installation GetAppDir()
    // still gives what it gave before.
    SetAppDir(folder);
    return true;
}

bool RunSelfCheck(const TShowStartUpFailure& show)
{
    if (!TDataMgrCenter::SelfCheck()) {
        // MissingFiles() runs only once the check has failed, and its list goes to the detail, not
        // to the text of the box.
        ReportStartUpFailure({LoadResString(LanguageCtr_Public::sdxInformationBoxTitle),
                              LoadResString(LanguageCtr_DataMgr::sdxSelfCheckFailure), MissingFiles(), true, {}},
                             show);
        return false;
    }
    return true;
}

bool PrepareProgramFolder(const QStringList& arguments, const QString& shippedFolder, const TShowStartUpFailure& show)
{
    const std::optional<QString> folder = ResolveStartUpFolder(arguments, show);
    // The order is kept by the short circuit: a step runs only when the one before it succeeded.
    // Each step has reported its own failure, so nothing is reported here.
    return folder && InstallStartUpFolder(*folder, shippedFolder, show) && RunSelfCheck(show);
}

bool FinishInterruptedRestores(const TShowStartUpFailure& show, const std::function<bool()>& endAsked)
{
    // The first account that cannot be finished ends the loop, so a failure in Data/Cloud leaves
    // Data/Local untouched in this run.
    for (const char* account : {"Data/Cloud", "Data/Local"}) {
        const QString folder = GetAppDir() + QLatin1String(account);
        if (!TDateMgrBackupRestore::FinishInterruptedRestore(folder)) {
            ReportStartUpFailure(ErrorFailure(FormatResString(LanguageCtr_DataMgr::sdxRestoreUnfinished, {folder})), show);
            return false;
        }
    }
    // A repair of a damaged database that was decided when the run ended:
    // completed (the record of what it gave is in the file it rebuilt). Its
    // report, and every other one whose box the
    // run did not show or see answered, is told as it would have been.
    for (const char* name : {"Data/Cloud", "Data/Local", "Config"}) {
        const QString folder = GetAppDir() + QLatin1String(name);
        // Comes before the reports are read, so that a repair completed just now can have its
        // report told in this same start.
        TDatabaseRepair::FinishInterrupted(folder);
        for (const TRepairReport& report : TDatabaseRepair::UnseenReports(folder)) {
            // The end being asked for is no failure, hence true. The reports not yet told stay
            // unseen, and the setting aside below waits for the next start too. Without an
            // endAsked function the loop runs through.
            if (endAsked && endAsked())
                return true;
            QString text = report.Text();
            if (const QString cloud = RepairedCloudRows::CloudText(report); !cloud.isEmpty())
                text += QStringLiteral("\n\n") + cloud;
            // Nothing failed here: the failure path is used for its box and its line on standard
            // error, with the information flag set, and the start goes on.
            ReportStartUpFailure({LoadResString(LanguageCtr_Public::sdxInformationBoxTitle), text, {}, true, {}}, show);
            // A box closed by the program's end was not seen.
            if (!endAsked || !endAsked())
                TDatabaseRepair::Seen(report);
        }
    }
    // A damaged file set aside (replaced by the shipped empty database of
    // its kind) that a killed run left decided: completed, or else undone,
    // the damaged file then offered again. Its box, and every other whose
    // run did not see it answered, is told now: the report is its text.
    for (const char* name : {"Data/Cloud", "Data/Local", "Config"}) {
        const QString folder = GetAppDir() + QLatin1String(name);
        const RestoreCommit::TFinished finished = RestoreCommit::FinishInterrupted(folder, RestoreCommit::TKind::SetAside);
        // Unlike an unfinished restore, a setting aside that cannot be completed is only logged
        // and does not stop the start. The outer quotes stand in the pattern and the inner ones in
        // the join, so files a and b are written as "a", "b". When it is neither failed nor
        // completed, nothing is logged.
        if (!finished.Ok)
            TDataMgrCenter::WriteLog(QStringLiteral("Setting aside \"%1\", left by an earlier run, could not be completed")
                                         .arg(finished.Files.join(QStringLiteral("\", \""))));
        else if (finished.Completed)
            TDataMgrCenter::WriteLog(QStringLiteral("Setting aside \"%1\", left by an earlier run, was completed")
                                         .arg(finished.Files.join(QStringLiteral("\", \""))));
        for (const RestoreCommit::TUnseenReport& report :
             RestoreCommit::UnseenReports(folder, RestoreCommit::TKind::SetAside)) {
            if (endAsked && endAsked())
                return true;
            // The kept report is UTF-8 text and is shown as it was stored, not composed again.
            ReportStartUpFailure(
                {LoadResString(LanguageCtr_Public::sdxInformationBoxTitle), QString::fromUtf8(report.Report), {}, true, {}}, show);
            if (!endAsked || !endAsked())
                RestoreCommit::Seen(report.KeepFolder);
        }
        // A replacement whose marker did not read: nothing of it was
        // removed, and where it is kept is told.
        for (const RestoreCommit::TUnseenReport& notice : RestoreCommit::UnseenNotices(folder)) {
            if (endAsked && endAsked())
                return true;
            ReportStartUpFailure(
                {LoadResString(LanguageCtr_Public::sdxInformationBoxTitle), QString::fromUtf8(notice.Report), {}, true, {}}, show);
            if (!endAsked || !endAsked())
                RestoreCommit::Seen(notice.KeepFolder);
        }
    }
    return true;
}

void RemoveAutoBackupLeftovers(const QString& autoBakDirectory)
{
    // Without a directory set there are no automatic backups to look for, and no folder may be
    // built from a blank base.
    if (autoBakDirectory.trimmed().isEmpty())
        return;
    for (const bool cloudAccount : {true, false})
        TDateMgrBackupRestore::RemoveBackupLeftovers(
            TDateMgrBackupRestore::AutoBackupFolder(autoBakDirectory, TDataMgrCenter::GetAccountName(cloudAccount)));
}

TStartUpFailure ConnectFailure(const std::exception& error, TDamageMoment moment)
{
    // The pointer form of the cast gives null for another kind of exception instead of throwing.
    const auto* sql = dynamic_cast<const Platform::TSqlError*>(&error);
    if (!sql)
        return ErrorFailure(FormatResString(LanguageCtr_DataMgr::sdxStartUpError, {QString::fromUtf8(error.what())}));
    TStartUpFailure failure;
    // Tested before the connect error, because a database that fails to connect may also be a
    // damaged one, and the damage text is then the one to show.
    if (sql->ReportsDamage()) {
        failure = ErrorFailure(DamagedDatabaseText(*sql, moment));
    } else if (const auto* failed = dynamic_cast<const TDataMgrConnectError*>(sql)) {
        // Only csUpgrade gives the upgrade text; a failure at any other stage reads as a database
        // that did not open.
        const TResStringRec& text = failed->Stage() == TDataMgrConnectError::csUpgrade
                                        ? LanguageCtr_DataMgr::sdxUpgradeDataBaseError
                                        : LanguageCtr_DataMgr::sdxOpenDataBaseError;
        failure = ErrorFailure(FormatResString(text, {failed->FileName(), DataBaseFailureReason(*failed)}));
    } else {
        failure = ErrorFailure(FormatResString(LanguageCtr_DataMgr::sdxStartUpError, {UserErrorText(*sql)}));
    }
    // Set after the branches, since each of them assigns the whole record and would clear it. The
    // log gets the error's own what() text, whatever wording the user sees, and the file only when
    // the error names one.
    failure.Log = (moment == TDamageMoment::Start ? QStringLiteral("Start-up refused: ") : QStringLiteral("Ended: ")) +
                  QString::fromUtf8(sql->what()) +
                  (sql->FileName().isEmpty() ? QString() : QStringLiteral(" (database \"%1\")").arg(sql->FileName()));
    return failure;
}
