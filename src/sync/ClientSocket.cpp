/*
 * Speaks the client side of the cloud protocol: a command goes out as key and value lines, and the
 * reply's Code decides success. Run carries that exchange for all commands but the upload pieces,
 * which get no reply, and turns exceptions into false with an error text. Replies are read into
 * locals and copied out only on success, so a failed command leaves the caller's results and the
 * remembered login untouched. Reconnecting repeats that login.
 */
#include "sync/ClientSocket.h"

#include "core/CloudPassword.h"

#include <algorithm>

namespace {

const QString KeyCode = QStringLiteral("Code");

} // namespace

TClientBaseSocket::TClientBaseSocket() = default;

// Keeps what() unchanged for ErrorString and the wording of ShownErrorText for ErrorText.
// FErrorCode keeps its value.
void TClientBaseSocket::SetError(const std::exception& AError)
{
    FErrorString = QString::fromStdString(AError.what());
    FErrorText = ShownErrorText(AError);
}

QString TClientBaseSocket::MD5String(const QString& AValue)
{
    return CloudPasswordDigest(AValue);
}

// AReadValues is called only once Code is 0, and its false fails the command, which is how a
// missing required value is reported. An exception from any step, the two callbacks included, ends
// here as false with both texts set.
template <typename TLines, typename TRead>
bool TClientBaseSocket::Run(TLines ALines, TRead AReadValues)
{
    try {
        FOutgoingDataAssembler.Clear();
        FOutgoingDataAssembler.AddRequest();
        ALines(FOutgoingDataAssembler);
        SendCommand();
        if (!RecvCommand())
            return false;
        if (!CheckResponseCode())
            return false;
        return AReadValues(FIncomingDataParser);
    } catch (const std::exception& e) {
        SetError(e);
        return false;
    }
}

// No readable Code gives false with FErrorCode 0, Code 0 gives true, and any other number gives
// false with FErrorCode holding it. FErrorCode 0 alone therefore does not mean success.
bool TClientBaseSocket::CheckResponseCode()
{
    FErrorCode = 0;
    if (!FIncomingDataParser.GetValue(KeyCode, FErrorCode)) {
        FErrorCode = 0;
        return false;
    }
    if (FErrorCode == 0)
        return true;
    SetErrorString(ReplyErrorText(FErrorCode, FIncomingDataParser, FErrorStringEn));
    return false;
}

// The wait is read, in seconds, only for the login-failure number. Without a readable wait the
// general text for that number is used.
QString TClientBaseSocket::ReplyErrorText(std::uint32_t ACode, const TIncomingDataParser& AReply, bool AEnglish)
{
    std::int64_t seconds = 0;
    if (ACode == ProtocolError::TooManyLoginFailures && AReply.GetValue(QLatin1String(RetryAfterKey), seconds))
        return TooManyLoginFailuresText(seconds, AEnglish);
    return ErrorCodeText(ACode, AEnglish);
}

void TClientBaseSocket::DataPacketRefused(std::uint32_t ACode)
{
    FErrorCode = ACode;
    SetErrorString(ErrorCodeText(ACode, FErrorStringEn));
}

bool TClientBaseSocket::DoCmdActive()
{
    return Run([](TOutgoingDataAssembler& a) { a.AddCommand(QStringLiteral("Active")); },
               [](const TIncomingDataParser&) { return true; });
}

// Sends the password value exactly as given and requires a UserID in the reply. After a refused
// login FUserID still names the earlier account.
bool TClientBaseSocket::Login(const QString& AUserName, const QString& ASentPassword)
{
    QString userID;
    const bool ok = Run(
        [&](TOutgoingDataAssembler& a) {
            a.AddCommand(QStringLiteral("Login"));
            a.AddValue(QStringLiteral("UserName"), AUserName);
            a.AddValue(QStringLiteral("Password"), ASentPassword);
            a.AddValue(QStringLiteral("ZipCompress"), FZipCompress);
        },
        [&](const TIncomingDataParser& p) { return p.GetValue(QStringLiteral("UserID"), userID); });
    if (ok)
        FUserID = userID;
    return ok;
}

bool TClientBaseSocket::DoCmdLogin(const QString& AUserName, const QString& APassword)
{
    // An empty password skips MD5String, because the MD5 of empty input is a full digest, not an
    // empty value.
    if (!Login(AUserName, APassword.isEmpty() ? QString() : MD5String(APassword)))
        return false;
    // Kept undigested, since ReConnectAndLogin passes it back through this method; a stored digest
    // would be digested twice. FPassword and FLoginKind must therefore change together.
    FUserName = AUserName;
    FPassword = APassword;
    FLoginKind = TLoginKind::Plain;
    return true;
}

bool TClientBaseSocket::DoCmdLoginMD5(const QString& AUserName, const QString& APassword)
{
    if (!Login(AUserName, APassword))
        return false;
    FUserName = AUserName;
    FPassword = APassword;
    FLoginKind = TLoginKind::MD5;
    return true;
}

bool TClientBaseSocket::DoCmdDataStatus(const QString& ADeviceTag, bool& ADataStatus, std::int64_t AFetched)
{
    bool status = false;
    const bool ok = Run(
        [&](TOutgoingDataAssembler& a) {
            a.AddCommand(QStringLiteral("DataStatus"));
            a.AddValue(QStringLiteral("DeviceTag"), ADeviceTag);
            // Revision 0 is sent; only a negative value, such as the default -1, leaves the key
            // out.
            if (AFetched >= 0)
                a.AddValue(QLatin1String(FetchedKey), AFetched);
        },
        [&](const TIncomingDataParser& p) { return p.GetValue(QStringLiteral("DataStatus"), status); });
    if (ok)
        ADataStatus = status;
    return ok;
}

bool TClientBaseSocket::DoCmdEditPassword(const QString& APassword, const QString& ANewPassword)
{
    return Run(
        [&](TOutgoingDataAssembler& a) {
            a.AddCommand(QStringLiteral("EditPassword"));
            a.AddValue(QStringLiteral("Password"), APassword);
            a.AddValue(QStringLiteral("NewPassword"), ANewPassword);
        },
        [](const TIncomingDataParser&) { return true; });
}

// Connected() alone is not enough: the connection counts as alive only if Active is answered with
// Code 0. No login is made here, so a new connection starts without one.
bool TClientBaseSocket::ReConnect()
{
    if (Connected() && DoCmdActive())
        return true;
    try {
        Disconnect();
        Connect(Host(), Port());
        return true;
    } catch (const std::exception& e) {
        SetError(e);
        return false;
    }
}

// A connection that answers Active is kept without a new login. Otherwise ReConnect makes its own
// probe first, and the login follows on whichever connection it leaves.
bool TClientBaseSocket::ReConnectAndLogin()
{
    if (Connected() && DoCmdActive())
        return true;
    if (!ReConnect())
        return false;
    // The last successful login, repeated as it was made.
    if (FLoginKind == TLoginKind::MD5)
        return DoCmdLoginMD5(FUserName, FPassword);
    // A socket that never logged in also comes here: FLoginKind is then None, and the initially
    // empty name and password are sent.
    return DoCmdLogin(FUserName, FPassword);
}

// ---------------------------------------------------------------- roles

TClientUserRegisterSocket::TClientUserRegisterSocket()
{
    FSocketFlag = sfUserRegister;
    FZipCompress = true;
}

// The whole answer lies in Code: true means 0, and a refusal arrives as an error number with its
// text.
bool TClientUserRegisterSocket::DoCmdCheckUserName(const QString& AUserName)
{
    if (!ReConnectAndLogin())
        return false;
    return Run(
        [&](TOutgoingDataAssembler& a) {
            a.AddValue(QStringLiteral("UserName"), AUserName);
            a.AddCommand(QStringLiteral("CheckUserName"));
        },
        [](const TIncomingDataParser&) { return true; });
}

bool TClientUserRegisterSocket::DoCmdRegister(const QString& AUserName, const QString& APassword)
{
    if (!ReConnectAndLogin())
        return false;
    return Run(
        [&](TOutgoingDataAssembler& a) {
            a.AddValue(QStringLiteral("UserName"), AUserName);
            // Sent with empty values instead of being left out. APassword below goes out as
            // passed, with no digest made here.
            a.AddValue(QStringLiteral("MobilePhone"), QString());
            a.AddValue(QStringLiteral("Email"), QString());
            a.AddValue(QStringLiteral("Password"), APassword);
            a.AddCommand(QStringLiteral("Register"));
        },
        [](const TIncomingDataParser&) { return true; });
}

TClientSyncDownloadSocket::TClientSyncDownloadSocket()
{
    FSocketFlag = sfSyncDownload;
    FZipCompress = true;
}

bool TClientSyncDownloadSocket::DoCmdSession(const QString& ASessionID, const QString& ADeviceTag,
                                             QString& ANewSessionID, bool AFullSync, const QString& AUploadID,
                                             TUploadAnswer* AUploaded, const QString& AUploadTag)
{
    // With ADeviceTag A and AUploadTag B, the request carries UploadTagKey and the reply must
    // repeat B before its answer counts. With AUploadTag empty or A, neither is needed.
    const bool otherTag = !AUploadID.isEmpty() && !AUploadTag.isEmpty() && AUploadTag != ADeviceTag;
    QString session;
    TUploadAnswer uploaded = TUploadAnswer::Unknown;
    const bool ok = Run(
        [&](TOutgoingDataAssembler& a) {
            a.AddCommand(QStringLiteral("Session"));
            a.AddValue(QStringLiteral("SessionID"), ASessionID);
            a.AddValue(QStringLiteral("DeviceTag"), ADeviceTag);
            a.AddValue(QStringLiteral("FullSync"), AFullSync);
            if (!AUploadID.isEmpty())
                a.AddValue(QLatin1String(UploadIDKey), AUploadID);
            if (otherTag)
                a.AddValue(QLatin1String(UploadTagKey), AUploadTag);
            // Always, 0 when it knows none: it also says that this program
            // reads the keys of a replacing download's removals.
            a.AddValue(QLatin1String(FetchedKey), std::max<std::int64_t>(FFetched, 0));
            // The time belongs to the revision in FFetched, so it is left out when no revision is
            // known, even if a time was set.
            if (FFetched >= 0 && FFetchedAt >= 0)
                a.AddValue(QLatin1String(FetchedAtKey), FFetchedAt);
        },
        [&](const TIncomingDataParser& p) {
            if (!p.GetValue(QStringLiteral("SessionID"), session))
                return false;
            // Only an answer to a question, and only 0 or 1: anything else
            // tells nothing. About an upload under another tag, only an
            // answer that names that tag.
            QString answer, tag;
            const bool aboutIt = !otherTag || (p.GetValue(QLatin1String(UploadTagKey), tag) &&
                                               tag.compare(AUploadTag, Qt::CaseInsensitive) == 0);
            if (!AUploadID.isEmpty() && aboutIt && p.GetValue(QLatin1String(UploadedKey), answer)) {
                if (answer == QLatin1String("1"))
                    uploaded = TUploadAnswer::Merged;
                else if (answer == QLatin1String("0"))
                    uploaded = TUploadAnswer::NotMerged;
            }
            return true;
        });
    if (ok) {
        ANewSessionID = session;
        if (AUploaded)
            *AUploaded = uploaded;
    }
    return ok;
}

// Only the Progress value is required; a bad revision or time does not fail the command. A
// successful reply replaces both, so one without them resets them to -1, while a failed command
// keeps the old values.
bool TClientBaseSocket::Progress(int& AProgress)
{
    std::int32_t progress = 0;
    std::int64_t revision = -1, time = -1;
    const bool ok = Run([](TOutgoingDataAssembler& a) { a.AddCommand(QStringLiteral("Progress")); },
                        [&](const TIncomingDataParser& p) {
                            // Optional: a server of before sends none; one
                            // that does not read tells none.
                            if (p.CheckKeyWord(QLatin1String(RevisionKey))
                                && (!p.GetValue(QLatin1String(RevisionKey), revision) || revision < 0))
                                revision = -1;
                            // Read after the revision, because it depends on one. Revision 7 with
                            // time -3 keeps the 7 and turns the time into -1.
                            if (revision >= 0 && p.CheckKeyWord(QLatin1String(ServerTimeKey))
                                && (!p.GetValue(QLatin1String(ServerTimeKey), time) || time < 0))
                                time = -1;
                            return p.GetValue(QStringLiteral("Progress"), progress);
                        });
    if (ok) {
        AProgress = progress;
        FProgressRevision = revision;
        FProgressServerTime = revision >= 0 ? time : -1;
    }
    return ok;
}

bool TClientSyncDownloadSocket::DoCmdProgress(int& AProgress)
{
    return Progress(AProgress);
}

// The full answer is read and checked as in the overload below, so an unreadable Revision fails
// this call too, but only Replace is handed on.
bool TClientSyncDownloadSocket::DoCmdDownload(std::int64_t APosition, std::int64_t& AFileSize, bool* AReplace)
{
    TDownloadAnswer answer;
    const bool ok = DoCmdDownload(APosition, AFileSize, answer);
    if (ok && AReplace)
        *AReplace = answer.Replace;
    return ok;
}

// An absent optional key keeps its default from TDownloadAnswer. A present but unreadable Replace,
// Restored or Revision fails the command, which is stricter than Progress.
bool TClientSyncDownloadSocket::DoCmdDownload(std::int64_t APosition, std::int64_t& AFileSize, TDownloadAnswer& AAnswer)
{
    std::int64_t size = 0;
    TDownloadAnswer answer;
    const bool ok = Run(
        [&](TOutgoingDataAssembler& a) {
            a.AddCommand(QStringLiteral("Download"));
            a.AddValue(QStringLiteral("Position"), APosition);
        },
        [&](const TIncomingDataParser& p) {
            // Optional: a server that never asks for them does not send them.
            if (p.CheckKeyWord(QStringLiteral("Replace")) && !p.GetValue(QStringLiteral("Replace"), answer.Replace))
                return false;
            if (p.CheckKeyWord(QLatin1String(RestoredKey)) && !p.GetValue(QLatin1String(RestoredKey), answer.Restored))
                return false;
            if (p.CheckKeyWord(QLatin1String(RevisionKey))
                && (!p.GetValue(QLatin1String(RevisionKey), answer.Revision) || answer.Revision < 0))
                return false;
            // A bad time only counts as not told: -5 becomes -1 and the command goes on, whereas a
            // Revision of -5 ends it with false.
            if (p.CheckKeyWord(QLatin1String(ServerTimeKey))
                && (!p.GetValue(QLatin1String(ServerTimeKey), answer.ServerTime) || answer.ServerTime < 0))
                answer.ServerTime = -1;
            return p.GetValue(QStringLiteral("FileSize"), size);
        });
    if (ok) {
        AFileSize = size;
        AAnswer = answer;
    }
    return ok;
}

bool TClientSyncDownloadSocket::DoCmdCompleted()
{
    return Run([](TOutgoingDataAssembler& a) { a.AddCommand(QStringLiteral("Completed")); },
               [](const TIncomingDataParser&) { return true; });
}

TClientSyncUploadSocket::TClientSyncUploadSocket()
{
    FSocketFlag = sfSyncUpload;
    FZipCompress = true;
}

// Both values are required: a reply with SessionID but no FullSync fails, and neither output
// changes.
bool TClientSyncUploadSocket::DoCmdSession(const QString& ASessionID, const QString& ADeviceTag,
                                           QString& ANewSessionID, bool& AFullSync)
{
    QString session;
    bool fullSync = false;
    const bool ok = Run(
        [&](TOutgoingDataAssembler& a) {
            a.AddCommand(QStringLiteral("Session"));
            a.AddValue(QStringLiteral("SessionID"), ASessionID);
            a.AddValue(QStringLiteral("DeviceTag"), ADeviceTag);
        },
        [&](const TIncomingDataParser& p) {
            return p.GetValue(QStringLiteral("SessionID"), session) && p.GetValue(QStringLiteral("FullSync"), fullSync);
        });
    if (ok) {
        ANewSessionID = session;
        AFullSync = fullSync;
    }
    return ok;
}

bool TClientSyncUploadSocket::DoCmdUpload(std::int64_t& APosition)
{
    std::int64_t position = 0;
    const bool ok = Run([](TOutgoingDataAssembler& a) { a.AddCommand(QStringLiteral("Upload")); },
                        [&](const TIncomingDataParser& p) { return p.GetValue(QStringLiteral("Position"), position); });
    if (ok)
        APosition = position;
    return ok;
}

// Bypasses Run because no reply is read: true means the piece was sent without an exception, not
// that the server accepted it.
bool TClientSyncUploadSocket::DoCmdData(const char* ABuffer, int ACount)
{
    try {
        // Thrown inside the try, so a bad count ends as false with a text and nothing is sent. A
        // count of 0 passes, and so does exactly MaxUploadPiece.
        if (ACount < 0 || ACount > ProtocolLimits::MaxUploadPiece)
            throw EProtocolError(ProtocolError::PacketLengthError, ErrorCodeText(ProtocolError::PacketLengthError, true));
        FOutgoingDataAssembler.Clear();
        FOutgoingDataAssembler.AddRequest();
        FOutgoingDataAssembler.AddCommand(QStringLiteral("Data"));
        SendCommand(ABuffer, ACount);
        return true;
    } catch (const std::exception& e) {
        SetError(e);
        return false;
    }
}

// An empty AUploadID or a negative ABasedOn leaves its key out, while ABasedOn 0 is sent as a real
// revision.
bool TClientSyncUploadSocket::DoCmdEof(std::int64_t AFileSize, const QString& AUploadID, std::int64_t ABasedOn)
{
    return Run(
        [&](TOutgoingDataAssembler& a) {
            a.AddCommand(QStringLiteral("Eof"));
            a.AddValue(QStringLiteral("FileSize"), AFileSize);
            if (!AUploadID.isEmpty())
                a.AddValue(QLatin1String(UploadIDKey), AUploadID);
            if (ABasedOn >= 0)
                a.AddValue(QLatin1String(BasedOnKey), ABasedOn);
        },
        [](const TIncomingDataParser&) { return true; });
}

bool TClientSyncUploadSocket::DoCmdProgress(int& AProgress)
{
    return Progress(AProgress);
}
