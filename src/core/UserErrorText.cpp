/*
 * Turns exceptions into the sentences the user reads. UserErrorText sorts them by type: a file
 * error that has a name gets its reason from the errno value, a database error from its SQLite
 * code, and other exceptions give their own what() text. LoggedErrorText does the same after
 * writing the technical text of file and database errors to the log. Database damage is recognised
 * by DamagedDatabaseError and worded apart. TDamageWatch objects form a chain of open scopes, and
 * Take stores the first damage error in the innermost one.
 */
#include "core/UserErrorText.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FileError.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "platform/SqlCipher.h"

#include <sqlcipher/sqlite3.h>

#include <cerrno>

const Platform::TSqlError* DamagedDatabaseError(const std::exception& error)
{
    // The result points at the caller's own exception, so it may be used only while that object
    // lives, for example inside the catch block.
    const auto* sql = dynamic_cast<const Platform::TSqlError*>(&error);
    return sql && sql->ReportsDamage() ? sql : nullptr;
}

QString DamagedDatabaseText(const Platform::TSqlError& error, TDamageMoment moment)
{
    const TResStringRec& text = moment == TDamageMoment::Start ? LanguageCtr_DataMgr::sdxDataBaseDamagedStart
                                : moment == TDamageMoment::End ? LanguageCtr_DataMgr::sdxDataBaseDamagedEnd
                                                               : LanguageCtr_DataMgr::sdxDataBaseDamaged;
    // What SQLite said goes to the log with the statement; the user reads
    // what happened in the box's own words.
    return FormatResString(text, {error.FileName()});
}

QString DataBaseFailureReason(const Platform::TSqlError& error)
{
    // Extended codes carry the primary one in their low byte.
    switch (error.Code() & 0xff) {
    case SQLITE_FULL:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureDiskFull);
    case SQLITE_READONLY:
        // Compares the whole code, not the masked one: the folder case shares its low byte with
        // SQLITE_READONLY and would otherwise look the same as a read-only file.
        return LoadResString(error.Code() == TDMSQLite::ReadOnlyFolderCode
                                 ? LanguageCtr_DataMgr::sdxFailureReadOnlyFolder
                                 : LanguageCtr_DataMgr::sdxFailureReadOnlyFile);
    case SQLITE_CANTOPEN:
        // This extended code already names the cause, so the file need not be examined again.
        if (error.Code() == SQLITE_CANTOPEN_ISDIR)
            return LoadResString(LanguageCtr_DataMgr::sdxFailureIsFolder);
        // SQLite says no more than that a file would not open; after the
        // start that is mostly its journal beside the database, in a folder
        // that has become read-only since. What the start would find now
        // names the cause.
        switch (error.FileName().isEmpty() ? SQLITE_OK : TDMSQLite::WriteRefusal(error.FileName())) {
        // The labels are whole codes here, without the mask, so that folder and file stay apart.
        // An error without a file name enters as SQLITE_OK and ends in the default.
        case TDMSQLite::ReadOnlyFolderCode:
            return LoadResString(LanguageCtr_DataMgr::sdxFailureReadOnlyFolder);
        case SQLITE_READONLY:
            return LoadResString(LanguageCtr_DataMgr::sdxFailureReadOnlyFile);
        case SQLITE_CANTOPEN_ISDIR:
            return LoadResString(LanguageCtr_DataMgr::sdxFailureIsFolder);
        default:
            return LoadResString(LanguageCtr_DataMgr::sdxFailureCannotOpen);
        }
    // Extended codes arrive here too: SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10, which is
    // SQLITE_IOERR.
    case SQLITE_IOERR:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureDiskError);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureInUse);
    default:
        // Codes without a wording of their own show the message the error carries.
        return error.Message();
    }
}

QString FileFailureReason(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    // A used-up quota is reported as a full disk, since either way there is no room left to write.
    case EDQUOT:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureDiskFull);
    case EFBIG:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureFileTooLarge);
    case EROFS:
    // This wording fits a refused write. For reads, FileReadFailureReason takes EACCES and EPERM
    // out before they get here.
    case EACCES:
    case EPERM:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureReadOnly);
    case ENOENT:
    case ENOTDIR:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureMissing);
    case EISDIR:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureIsFolder);
    case EEXIST:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureExists);
    case EIO:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureDiskError);
    case EBUSY:
    case ETXTBSY:
        return LoadResString(LanguageCtr_DataMgr::sdxFailureInUse);
    default:
        // The number stays in the text so that an errno value not listed above can still be
        // identified.
        return FormatResString(LanguageCtr_DataMgr::sdxFailureSystemError, {QString::number(systemError)});
    }
}

QString FileReadFailureReason(int systemError)
{
    if (systemError == EACCES || systemError == EPERM)
        return LoadResString(LanguageCtr_DataMgr::sdxFailureNoReadAccess);
    return FileFailureReason(systemError);
}

QString UserErrorText(const std::exception& error)
{
    // The sentences below need a file name. A file error without one falls through to the later
    // tests.
    if (const auto* file = dynamic_cast<const TFileError*>(&error); file && !file->FileName().isEmpty()) {
        if (file->Operation() == TFileError::foRead)
            return FormatResString(LanguageCtr_DataMgr::sdxFileReadError,
                                   {file->FileName(), FileReadFailureReason(file->SystemError())});
        // With no system error there is no reason to give, so the sentence names the file alone;
        // FileFailureReason would report a system error 0.
        if (file->SystemError() == 0)
            return FormatResString(LanguageCtr_DataMgr::sdxFileWriteFailed, {file->FileName()});
        return FormatResString(LanguageCtr_DataMgr::sdxFileWriteError,
                               {file->FileName(), FileFailureReason(file->SystemError())});
    }
    const auto* sql = dynamic_cast<const Platform::TSqlError*>(&error);
    if (!sql)
        return QString::fromUtf8(error.what());
    // Must come before the general sentences, because DataBaseFailureReason has no wording for
    // damage.
    if (sql->ReportsDamage())
        return DamagedDatabaseText(*sql, TDamageMoment::Running);
    if (sql->FileName().isEmpty())
        return FormatResString(LanguageCtr_DataMgr::sdxDataBaseError, {DataBaseFailureReason(*sql)});
    return FormatResString(LanguageCtr_DataMgr::sdxDataBaseFileError, {sql->FileName(), DataBaseFailureReason(*sql)});
}

QString LoggedErrorText(const std::exception& error)
{
    // The log gets what() and, when known, the database name, while the caller gets the user's
    // sentence. Exceptions of other types are not logged here, so a caller who wants them in the
    // log must write them itself.
    if (const auto* sql = dynamic_cast<const Platform::TSqlError*>(&error))
        TDataMgrCenter::WriteLog(QString::fromUtf8(sql->what()) +
                                 (sql->FileName().isEmpty() ? QString()
                                                            : QStringLiteral(" (database \"%1\")").arg(sql->FileName())));
    else if (dynamic_cast<const TFileError*>(&error))
        TDataMgrCenter::WriteLog(QString::fromUtf8(error.what()));
    return UserErrorText(error);
}

namespace {

TDamageWatch* OpenWatch = nullptr;

} // namespace

// Watches nest: if B opens inside A, Take reports to B until B closes and A is current again. They
// must close in reverse order of opening, as local objects do, or OpenWatch would be left pointing
// at a destroyed watch.
TDamageWatch::TDamageWatch() : FOuter(OpenWatch)
{
    OpenWatch = this;
}

TDamageWatch::~TDamageWatch()
{
    OpenWatch = FOuter;
}

bool TDamageWatch::Take(const std::exception& error)
{
    // False means that no watch is open or the error is not damage, and the caller still has to
    // deal with it.
    if (!OpenWatch || !DamagedDatabaseError(error))
        return false;
    // Only the first damage is kept; later ones are dropped but still count as taken.
    // current_exception gives the exception being handled, not the parameter, so Take must be
    // called inside the catch block that caught this error.
    if (!OpenWatch->FDamage)
        OpenWatch->FDamage = std::current_exception();
    return true;
}
