#include "server/ServerConnection.h"

#include "sync/ProtocolDefine.h"

#include <QRegularExpression>

#include <cstring>
#include <optional>

namespace {

// Requests a turn answers at most, of a connection that has not logged in
// and of one that has.
constexpr int StrangerTurn = 8;
constexpr int LoggedInTurn = 256;

// A client that waits for its merge asks "Progress" again and again (the
// program within a second of each answer): one silent this long beyond the
// hold of a poll is gone (its network lost, say).
constexpr qint64 MergeSilenceMs = 60000;

const QString CmdActive = QStringLiteral("Active");
const QString CmdLogin = QStringLiteral("Login");
const QString CmdCheckUserName = QStringLiteral("CheckUserName");
const QString CmdRegister = QStringLiteral("Register");
const QString CmdDataStatus = QStringLiteral("DataStatus");
const QString CmdEditPassword = QStringLiteral("EditPassword");
const QString CmdSession = QStringLiteral("Session");
const QString CmdProgress = QStringLiteral("Progress");
const QString CmdDownload = QStringLiteral("Download");
const QString CmdCompleted = QStringLiteral("Completed");
const QString CmdUpload = QStringLiteral("Upload");
const QString CmdData = QStringLiteral("Data");
const QString CmdEof = QStringLiteral("Eof");

// A reply repeats the request's command only when it is one of these.
bool IsProtocolCommand(const QString& command)
{
    for (const QString* known : {&CmdActive, &CmdLogin, &CmdCheckUserName, &CmdRegister, &CmdDataStatus,
                                 &CmdEditPassword, &CmdSession, &CmdProgress, &CmdDownload, &CmdCompleted,
                                 &CmdUpload, &CmdData, &CmdEof})
        if (command == *known)
            return true;
    return false;
}

bool IsDigest(const QString& text)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9A-F]{32}$"));
    return digest.match(text).hasMatch();
}

bool IsDeviceTag(const QString& text)
{
    static const QRegularExpression tag(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return tag.match(text).hasMatch();
}

bool IsSessionID(const QString& text)
{
    static const QRegularExpression id(
        QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return id.match(text).hasMatch();
}

// 1 to 64 characters, no control character, no space at either end.
bool IsUserName(const QString& name)
{
    const auto characters = name.toUcs4();
    if (characters.isEmpty() || characters.size() > 64)
        return false;
    for (const char32_t ch : characters)
        if (ch < 32 || (ch >= 0x7F && ch < 0xA0) || ch == 0x2028 || ch == 0x2029)
            return false;
    return !name.front().isSpace() && !name.back().isSpace();
}

bool ReadFlag(const TIncomingDataParser& parser, const QString& key, bool& value)
{
    QString text;
    parser.GetValue(key, text);
    if (text != QLatin1String("0") && text != QLatin1String("1"))
        return false;
    value = text == QLatin1String("1");
    return true;
}

bool ReadCount(const TIncomingDataParser& parser, const QString& key, qint64& value)
{
    std::int64_t v = 0;
    if (!parser.GetValue(key, v) || v < 0)
        return false;
    value = v;
    return true;
}

QString FirstLine(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
        ++end;
    return text.left(end);
}

std::uint32_t PeekLE32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

} // namespace

TServerConnection::TServerConnection(TServerCore& ACore, const QString& AClient)
    : FCore(ACore), FAddress(TServerCore::AddressKey(AClient)), FClient(AClient)
{
    FConnectedAt = FLastPacketAt = FCore.Clock().NowMs();
}

TServerConnection::~TServerConnection()
{
    // A hash still queued for this connection would be work for nobody.
    if (FHash)
        FHash->Cancelled = true;
    // An upload whose "Eof" is still held (the account's queue of merges is
    // full) would hold its part for nothing. One whose merge has not ended
    // is not merged either: its client has not read that it went up, keeps
    // its rows as not uploaded and sends them again (MergeQueue.h).
    if (FMergeWaiting)
        FCore.DropUploadPart(FAccountID, FUploadSessionID);
    else
        LeaveMerge(QStringLiteral("closed before its merge ended: the upload is not merged"));
    if (!FAccountID.isEmpty())
        FCore.ReleaseLogin(FAccountID);
    FCore.ReleaseConnection(FAddress);
}

qint64 TServerConnection::HeldBytes() const
{
    return FInput.capacity() + FOutput.capacity() + FDelayedReply.capacity() + FWork.capacity() + FPiece.capacity();
}

bool TServerConnection::Busy() const
{
    return !FDelayedReply.isEmpty() || FWaitingDownload || FProgressHeldUntil || FDownloadFile || FHash || FCheckAt
           || FMergeWaiting || FSettling;
}

bool TServerConnection::Working() const
{
    if (Busy())
        return true;
    const int progress = FJob ? FJob->Progress.load() : 100;
    return progress >= 0 && progress < 100;
}

bool TServerConnection::WantsInput() const
{
    return !FClosing && !Busy() && FInput.size() - FInputAt < 65536
           && FOutput.size() < FCore.Options().OutputHighWater;
}

void TServerConnection::CloseForAccount()
{
    FCore.Log(FClient, FUserName, QStringLiteral("closed: the account is disabled or deleted"), -1);
    // Nothing more of the account goes out.
    FOutput.clear();
    FDelayedReply.clear();
    FDownloadFile.reset();
    FWaitingDownload = false;
    FProgressHeldUntil = 0;
    Close();
}

void TServerConnection::Receive(const char* AData, qint64 ACount)
{
    if (FClosing || ACount <= 0)
        return;
    FInput.append(AData, static_cast<qsizetype>(ACount));
    Process();
}

bool TServerConnection::Turn()
{
    return !FClosing && FInput.size() > FInputAt && Process() > 0;
}

int TServerConnection::Process()
{
    const qint64 now = FCore.Clock().NowMs();
    // A turn answers a few requests of a connection that has not logged in,
    // more of one that has: strangers' floods of small requests cost a
    // user little.
    const int budget = FAccountID.isEmpty() ? StrangerTurn : LoggedInTurn;
    int turn = budget;
    // Replies that the client does not take hold up its requests.
    while (!FClosing && !Busy() && FOutput.size() < FCore.Options().OutputHighWater && turn > 0) {
        const qint64 available = FInput.size() - FInputAt;
        if (available <= 0)
            break;
        if (FState == TState::Role) {
            FRole = static_cast<unsigned char>(FInput[FInputAt++]);
            if (FRole < sfUserRegister || FRole > sfSyncUpload) {
                FCore.Log(FClient, {}, QStringLiteral("role %1").arg(FRole), -1);
                Close();
                break;
            }
            FState = TState::Requests;
            FLastPacketAt = now;
            continue;
        }
        if (FPacketBegunAt == 0)
            FPacketBegunAt = now;
        if (!FPacketBegun) {
            if (available < 4)
                break;
            const std::uint32_t n = PeekLE32(FInput.constData() + FInputAt);
            if (n < ProtocolLimits::MinPacket || n > std::min(FCore.Options().MaxRequest, ProtocolLimits::MaxRequestPacket)) {
                FCommand.clear();
                FCommandGiven = false;
                Fail(ProtocolError::PacketLengthError);
                Close();
                break;
            }
            FPacketBegun = true;
        }
        TPacket packet;
        bool complete = false;
        try {
            FInputAt += static_cast<qint64>(FReader.Append(FInput.constData() + FInputAt, static_cast<size_t>(available)));
            complete = FReader.Next(packet);
        } catch (const EProtocolError& e) {
            FCommand.clear();
            FCommandGiven = false;
            FPacketBegun = false;
            FPacketBegunAt = 0;
            Fail(e.Code());
            if (e.Code() == ProtocolError::PacketLengthError) {
                Close();
                break;
            }
            FLastPacketAt = now;
            continue;
        }
        if (!complete)
            break;
        FPacketBegun = false;
        FPacketBegunAt = 0;
        FLastPacketAt = now;
        --turn;
        HandlePacket(packet);
    }
    if (FInputAt > 0) {
        FInput.remove(0, static_cast<qsizetype>(FInputAt));
        FInputAt = 0;
        if (FInput.isEmpty() && FInput.capacity() > 65536)
            FInput.squeeze();
    }
    return budget - turn;
}

void TServerConnection::HandlePacket(const TPacket& APacket)
{
    FCommand.clear();
    FCommandGiven = false;
    TIncomingDataParser parser;
    parser.DecodeCommandText(APacket.CommandText);
    if (FirstLine(APacket.CommandText) != QLatin1String("Request")) {
        Fail(ProtocolError::PacketFormatError);
        return;
    }
    QString command;
    if (!parser.GetValue(QStringLiteral("Command"), command)) {
        Fail(ProtocolError::PacketFormatError);
        return;
    }
    FCommandGiven = true;
    FCommand = IsProtocolCommand(command) ? command : QString();
    Dispatch(command, parser, APacket);
}

bool TServerConnection::RoleAllows(const QString& ACommand) const
{
    if (ACommand == CmdActive || ACommand == CmdLogin)
        return true;
    switch (FRole) {
    case sfUserRegister:
        return ACommand == CmdCheckUserName || ACommand == CmdRegister;
    case sfSyncDownload:
        return ACommand == CmdDataStatus || ACommand == CmdEditPassword || ACommand == CmdSession
               || ACommand == CmdProgress || ACommand == CmdDownload || ACommand == CmdCompleted;
    case sfSyncUpload:
        return ACommand == CmdSession || ACommand == CmdUpload || ACommand == CmdData || ACommand == CmdEof
               || ACommand == CmdProgress;
    default:
        return false;
    }
}

void TServerConnection::Dispatch(const QString& ACommand, const TIncomingDataParser& AParser, const TPacket& APacket)
{
    if (!RoleAllows(ACommand)) {
        Fail(ProtocolError::NotExistsCommand);
        return;
    }
    const bool open = ACommand == CmdActive || ACommand == CmdLogin || ACommand == CmdCheckUserName
                      || ACommand == CmdRegister;
    if (!open && FAccountID.isEmpty()) {
        // "Data" has no reply; the "Eof" after it answers 8.
        if (ACommand != CmdData)
            Fail(ProtocolError::NotLogin);
        return;
    }
    try {
        if (ACommand == CmdActive)
            Reply(0);
        else if (ACommand == CmdLogin)
            DoLogin(AParser);
        else if (ACommand == CmdCheckUserName)
            DoCheckUserName(AParser, false);
        else if (ACommand == CmdRegister)
            DoCheckUserName(AParser, true);
        else if (ACommand == CmdDataStatus)
            DoDataStatus(AParser);
        else if (ACommand == CmdEditPassword)
            DoEditPassword(AParser);
        else if (ACommand == CmdSession && FRole == sfSyncDownload)
            DoDownloadSession(AParser);
        else if (ACommand == CmdSession)
            DoUploadSession(AParser);
        else if (ACommand == CmdProgress)
            DoProgress();
        else if (ACommand == CmdDownload)
            DoDownload(AParser);
        else if (ACommand == CmdCompleted)
            DoCompleted();
        else if (ACommand == CmdUpload)
            DoUpload();
        else if (ACommand == CmdData)
            DoData(APacket);
        else if (ACommand == CmdEof)
            DoEof(AParser);
    } catch (const std::exception& e) {
        const int code = FCore.StoreFailureCode(e);
        FCore.Log(FClient, FUserName, ACommand + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()).left(200), code, true);
        if (ACommand != CmdData)
            Fail(code);
    }
}

void TServerConnection::DoLogin(const TIncomingDataParser& AParser)
{
    QString name, digest;
    bool zip = true;
    if (!AParser.GetValue(QStringLiteral("UserName"), name) || !AParser.GetValue(QStringLiteral("Password"), digest)
        || !AParser.CheckKeyWord(QStringLiteral("ZipCompress")))
        return Fail(ProtocolError::CommandNoCompleted);
    if (!IsUserName(name) || !IsDigest(digest) || !ReadFlag(AParser, QStringLiteral("ZipCompress"), zip))
        return Fail(ProtocolError::ParameterError);
    FHashPrevName = FUserName;
    FUserName = name;
    FHashName = name;
    FHashDigest = digest;
    FHashZip = zip;
    FHashFor = THashFor::Login;
    FQueueWait = false;
    FNameCheckCounted = TServerThrottles::TCheck::None;
    // The name had all the checks its window allows from addresses unknown
    // to it: this one, from such an address, is not checked at all.
    if (const qint64 held = FCore.Throttles().LoginHeldMs(FAddress, name))
        return RefuseHeldLogin(held);
    // Throttled: the password is checked after the wait. The wait slows a
    // guesser; refusing the right password would only lock its owner out.
    const qint64 delay = FCore.Throttles().LoginDelayMs(FAddress, name);
    FThrottled = delay > 0;
    if (FThrottled) {
        FThrottledSince = FCore.Clock().NowMs();
        FCheckAt = FThrottledSince + delay;
        return;
    }
    CheckLogin();
}

void TServerConnection::RefuseHeldLogin(qint64 AHeldMs)
{
    // Told when it is checked only when it keeps a place: without one its
    // turn depends on others, and any time told would be untrue.
    if (AHeldMs == TServerThrottles::NoPlace)
        Reply(ProtocolError::TooManyLoginFailures);
    else
        Reply(ProtocolError::TooManyLoginFailures,
              {{QLatin1String(RetryAfterKey), QString::number((AHeldMs + 999) / 1000)}});
    FUserName = FHashPrevName;
}

void TServerConnection::CheckLogin()
{
    // Held since it came (after a wait, say): nothing of the password is
    // looked at, not even against one verified lately.
    if (const qint64 held = FCore.Throttles().LoginHeldMs(FAddress, FHashName))
        return RefuseHeldLogin(held);
    const auto account = FCore.Store().FindAccount(FHashName);
    // Names are unique without regard to case, but a login names its
    // account exactly as registered. Refused without a hash, such a login
    // is no check of the name: a guesser's logins for "ALICE" take none of
    // alice's places.
    if (!account || account->UserName != FHashName || account->Disabled) {
        FCore.Throttles().LoginNotChecked(FAddress, FHashName);
        FinishLogin(false);
        return;
    }
    FHashAccount = *account;
    if (FCore.KnownPassword(*account, FHashDigest)) {
        FinishLogin(true);
        return;
    }
    // Too many wait for their hash: this one waits a second and asks again,
    // as a throttled one (which may be closed to make room).
    if (!FCore.AdmitHashWaiter(FAddress, FHashName)) {
        const qint64 now = FCore.Clock().NowMs();
        if (!FThrottled && !FQueueWait)
            FThrottledSince = now;
        FQueueWait = true;
        FCheckAt = now + 1000;
        return;
    }
    FQueueWait = false;
    // Counted when it is handed over, so that checks already waiting for
    // their hash keep any more from being handed over.
    FNameCheckCounted = FCore.Throttles().CountNameCheck(FAddress, FHashName);
    FHashAskedAt = FCore.Clock().NowMs();
    FHash = FCore.StartHash(FAddress, account->PasswordHash, FHashDigest, QString(),
                            FCore.Throttles().KnownAddress(FAddress, FHashName));
    if (FHash->Done)
        FinishHash();
}

void TServerConnection::FinishHash()
{
    const std::shared_ptr<TServerHashJob> job = std::move(FHash);
    FHash.reset();
    try {
        switch (FHashFor) {
        case THashFor::Login:
            if (job->Matches)
                FCore.RememberPassword(FHashAccount, FHashDigest);
            FinishLogin(job->Matches);
            break;
        case THashFor::Register: {
            IServerStore& store = FCore.Store();
            // Others may have registered meanwhile.
            if (!FCore.Options().RegistrationOpen || store.AccountCount() >= FCore.Options().MaxAccounts) {
                FCore.Throttles().AccountNotCreated(FAddress);
                Reply(FCore.Options().RegistrationOpen ? ProtocolError::AccountLimitReached
                                                       : ProtocolError::RegistrationClosed);
            } else {
                std::optional<TServerAccount> made;
                try {
                    made = store.CreateAccount(FHashName, job->NewHash, FCore.Clock().WallSecs(),
                                               FCore.Options().DefaultQuota);
                } catch (const std::exception& e) {
                    // No account made: it counts for none.
                    FCore.Throttles().AccountNotCreated(FAddress);
                    const auto* storeError = dynamic_cast<const TServerStoreError*>(&e);
                    if (!storeError || storeError->DiskFull())
                        throw;
                    Reply(ProtocolError::UserHaveExists);
                }
                if (made) {
                    // Its owner logs in from here next: never held back
                    // by guessers of the name.
                    RememberAddress(made->AccountID, made->UserName);
                    Reply(0);
                }
            }
            if (FAccountID.isEmpty())
                FUserName = FHashPrevName;
            break;
        }
        case THashFor::EditPassword: {
            const auto current = FCore.Store().AccountByID(FAccountID);
            if (!job->Matches || !current) {
                if (!FThrottled)
                    FCore.Throttles().LoginFailed(FAddress, FUserName);
                Reply(ProtocolError::UserNotExistsOrPasswordError);
            } else if (current->PasswordHash != FHashAccount.PasswordHash) {
                // Changed meanwhile: the old password checked is no longer it.
                Reply(ProtocolError::UserNotExistsOrPasswordError);
            } else {
                FCore.Throttles().LoginSucceeded(FAddress, FUserName);
                FCore.Store().SetPasswordHash(FAccountID, job->NewHash);
                Reply(0);
            }
            break;
        }
        }
    } catch (const std::exception& e) {
        const int code = FCore.StoreFailureCode(e);
        FCore.Log(FClient, FUserName, FCommand + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()).left(200), code, true);
        Reply(code);
    }
}

void TServerConnection::FinishLogin(bool AMatches)
{
    // The account as it is now: it may have been disabled, deleted or given
    // another password while its password was being checked.
    std::optional<TServerAccount> account;
    if (AMatches)
        account = FCore.Store().AccountByID(FHashAccount.AccountID);
    if (!account || account->Disabled || account->PasswordHash != FHashAccount.PasswordHash) {
        if (!FThrottled)
            FCore.Throttles().LoginFailed(FAddress, FUserName);
        Reply(ProtocolError::UserNotExistsOrPasswordError);
        FUserName = FHashPrevName;
        return;
    }
    FCore.Throttles().LoginSucceeded(FAddress, FUserName, FNameCheckCounted);
    FNameCheckCounted = TServerThrottles::TCheck::None;
    RememberAddress(account->AccountID, account->UserName);
    const QString logName = FHashPrevName;
    const bool zip = FHashZip;
    if (FAccountID != account->AccountID) {
        if (!FCore.AdmitLogin(account->AccountID)) {
            Reply(ProtocolError::UnknowError);
            FUserName = logName;
            return;
        }
        if (!FAccountID.isEmpty())
            FCore.ReleaseLogin(FAccountID);
        // Nothing of another account's session survives a new login.
        FAccount.reset();
        FJob.reset();
        FDownloadSession = FUploadSession = FUploadStarted = false;
        FDataFault = 0;
        FAccountID = account->AccountID;
    }
    FUserName = account->UserName;
    FQuota = account->Quota;
    FZipCompress = zip;
    // A client that logs in again and again writes its time once a minute.
    // The time is not worth the login: a disk too full for it lets the
    // user in all the same, and the next login writes it.
    if (FCore.LastLoginDue(FAccountID)) {
        try {
            FCore.Store().SetLastLogin(FAccountID, FCore.Clock().WallSecs());
            FCore.LastLoginWritten(FAccountID);
        } catch (const std::exception& e) {
            if (FCore.StoreFailureCode(e) != ProtocolError::ServerOutOfSpace)
                throw;
            FCore.Log(FClient, FUserName, QStringLiteral("Login time not written: ") + QString::fromUtf8(e.what()).left(200),
                      ProtocolError::ServerOutOfSpace, true);
        }
    }
    Reply(0, {{QStringLiteral("UserID"), FAccountID}});
}

void TServerConnection::RememberAddress(const QString& AAccountID, const QString& AUserName)
{
    // Not worth the login or the account: a store that cannot write it
    // leaves the address known until the server stops.
    try {
        FCore.Throttles().AddressKnown(FAddress, AAccountID, AUserName);
    } catch (const std::exception& e) {
        FCore.Log(FClient, AUserName, QStringLiteral("Known address not written: ") + QString::fromUtf8(e.what()).left(200),
                  FCore.StoreFailureCode(e), true);
    }
}

void TServerConnection::DoCheckUserName(const TIncomingDataParser& AParser, bool ARegister)
{
    QString name, digest;
    if (!AParser.GetValue(QStringLiteral("UserName"), name)
        || (ARegister && !AParser.GetValue(QStringLiteral("Password"), digest)))
        return Fail(ProtocolError::CommandNoCompleted);
    if (!IsUserName(name) || (ARegister && !IsDigest(digest)))
        return Fail(ProtocolError::ParameterError);
    const QString logName = FUserName;
    if (FAccountID.isEmpty())
        FUserName = name;
    const auto restore = [&] { FUserName = FAccountID.isEmpty() ? logName : FUserName; };
    IServerStore& store = FCore.Store();
    if (!ARegister) {
        const qint64 delay = FCore.Throttles().CheckUserNameDelayMs(FAddress);
        Reply(store.FindAccount(name) ? ProtocolError::UserHaveExists : 0, {}, delay);
        restore();
        return;
    }
    // The throttle first: a refused "Register" tells nothing of the name
    // either.
    if (const int throttled = FCore.Throttles().AdmitRegistration(FAddress)) {
        Reply(throttled);
        restore();
        return;
    }
    // A server closed to registration or full says so, before it looks
    // at the name.
    int refused = 0;
    if (!FCore.Options().RegistrationOpen)
        refused = ProtocolError::RegistrationClosed;
    else if (store.AccountCount() >= FCore.Options().MaxAccounts)
        refused = ProtocolError::AccountLimitReached;
    else if (store.FindAccount(name))
        refused = ProtocolError::UserHaveExists;
    if (refused) {
        FCore.Throttles().AccountNotCreated(FAddress);
        Reply(refused);
        restore();
        return;
    }
    FHashPrevName = logName;
    FHashName = name;
    FHashFor = THashFor::Register;
    FHashAskedAt = FCore.Clock().NowMs();
    // In its network's turn: the registrations of a network's many
    // addresses wait one behind the other, not each beside every other
    // network's.
    FHash = FCore.StartHash(TServerThrottles::NetworkKey(FAddress), QString(), QString(), digest);
    if (FHash->Done)
        FinishHash();
}

std::unique_ptr<IAccountData>& TServerConnection::Account()
{
    if (!FAccount)
        FAccount = FCore.Store().OpenAccount(FAccountID);
    return FAccount;
}

void TServerConnection::DoDataStatus(const TIncomingDataParser& AParser)
{
    QString tag;
    if (!AParser.GetValue(QStringLiteral("DeviceTag"), tag))
        return Fail(ProtocolError::CommandNoCompleted);
    // What the device says it fetched up to: above the account's record of
    // it, the account went back to an older copy, and the device has what
    // it lacks to send (its download tells it so).
    qint64 told = -1;
    if (!IsDeviceTag(tag)
        || (AParser.CheckKeyWord(QLatin1String(FetchedKey)) && !ReadCount(AParser, QLatin1String(FetchedKey), told)))
        return Fail(ProtocolError::ParameterError);
    // An account that never uploaded has nothing for anybody, and gets no
    // file for being asked.
    if (!FAccount && !FCore.Store().HasAccountData(FAccountID))
        return Reply(0, {{QStringLiteral("DataStatus"), FCore.WentBack(FAccountID, tag, nullptr, told)
                                                            ? QStringLiteral("1") : QStringLiteral("0")}});
    auto& account = Account();
    const auto device = account->Device(tag);
    const qint64 fetched = FCore.RememberedFetch(FAccountID, tag).value_or(device ? device->FetchedRevision : 0);
    // A device that missed a removal dropped since has that much to fetch,
    // whatever else is new.
    const bool status = (device && device->MissedRevision > 0) || account->HasChangesFromOthers(tag, fetched)
                        || FCore.WentBack(FAccountID, tag, account.get(), told);
    Reply(0, {{QStringLiteral("DataStatus"), status ? QStringLiteral("1") : QStringLiteral("0")}});
}

void TServerConnection::DoEditPassword(const TIncomingDataParser& AParser)
{
    QString oldDigest, newDigest;
    if (!AParser.GetValue(QStringLiteral("Password"), oldDigest)
        || !AParser.GetValue(QStringLiteral("NewPassword"), newDigest))
        return Fail(ProtocolError::CommandNoCompleted);
    if (!IsDigest(oldDigest) || !IsDigest(newDigest))
        return Fail(ProtocolError::ParameterError);
    FHashDigest = oldDigest;
    FHashNewDigest = newDigest;
    FHashFor = THashFor::EditPassword;
    // The old password is guessed like a login's, and throttled the same way.
    const qint64 delay = FCore.Throttles().LoginDelayMs(FAddress, FUserName);
    FThrottled = delay > 0;
    if (FThrottled) {
        FThrottledSince = FCore.Clock().NowMs();
        FCheckAt = FThrottledSince + delay;
        return;
    }
    CheckEditPassword();
}

void TServerConnection::CheckEditPassword()
{
    const auto account = FCore.Store().AccountByID(FAccountID);
    if (!account) {
        if (!FThrottled)
            FCore.Throttles().LoginFailed(FAddress, FUserName);
        return Reply(ProtocolError::UserNotExistsOrPasswordError);
    }
    FHashAccount = *account;
    // A digest verified lately needs no check, only the new hash.
    FHashAskedAt = FCore.Clock().NowMs();
    FHash = FCore.StartHash(FAddress, FCore.KnownPassword(*account, FHashDigest) ? QString() : account->PasswordHash,
                            FHashDigest, FHashNewDigest);
    if (FHash->Done)
        FinishHash();
}

bool TServerConnection::ReadUploadID(const TIncomingDataParser& AParser, QString& AUploadID)
{
    AUploadID.clear();
    const QString key = QLatin1String(UploadIDKey);
    if (!AParser.CheckKeyWord(key))
        return true;
    AParser.GetValue(key, AUploadID);
    AUploadID = AUploadID.toUpper();
    return IsSessionID(AUploadID);
}

void TServerConnection::DoDownloadSession(const TIncomingDataParser& AParser)
{
    QString session, tag, uploadID, uploadTag;
    bool full = false;
    if (!AParser.GetValue(QStringLiteral("SessionID"), session) || !AParser.GetValue(QStringLiteral("DeviceTag"), tag)
        || !AParser.CheckKeyWord(QStringLiteral("FullSync")))
        return Fail(ProtocolError::CommandNoCompleted);
    if (!IsSessionID(session) || !IsDeviceTag(tag) || !ReadFlag(AParser, QStringLiteral("FullSync"), full)
        || !ReadUploadID(AParser, uploadID))
        return Fail(ProtocolError::ParameterError);
    // The tag an earlier upload was sent under, when not this session's.
    if (AParser.CheckKeyWord(QLatin1String(UploadTagKey))) {
        AParser.GetValue(QLatin1String(UploadTagKey), uploadTag);
        if (!IsDeviceTag(uploadTag) || uploadID.isEmpty())
            return Fail(ProtocolError::ParameterError);
    }
    FSettlingTag = uploadTag;
    // What the device says it fetched up to: above the account's record of
    // it, the account went back to an older copy.
    qint64 fetched = -1;
    if (AParser.CheckKeyWord(QLatin1String(FetchedKey)) && !ReadCount(AParser, QLatin1String(FetchedKey), fetched))
        return Fail(ProtocolError::ParameterError);
    // When it fetched that (ServerTimeKey of that reply): should the account
    // have gone back, the file names the rows changed since.
    qint64 fetchedAt = -1;
    if (AParser.CheckKeyWord(QLatin1String(FetchedAtKey)) && !ReadCount(AParser, QLatin1String(FetchedAtKey), fetchedAt))
        return Fail(ProtocolError::ParameterError);
    FDownloadSession = false;
    FJob.reset();
    if (!FCore.AdmitDeviceTag(FAccountID, tag))
        return Fail(ProtocolError::ParameterError);
    FDeviceTag = tag;
    // A client cut off mid-download quotes the session it had, and resumes
    // the very file it began; a new file needs room on the disk.
    bool outOfSpace = false;
    FJob = FCore.OpenDownloadSession(FAccountID, tag, session.toUpper(), full, FQuota, FDownloadSessionID, &outOfSpace,
                                     fetched, fetchedAt);
    if (!FJob)
        return Fail(outOfSpace ? ProtocolError::ServerOutOfSpace : ProtocolError::FileSizeError);
    FDownloadSession = true;
    if (uploadID.isEmpty())
        return AnswerDownloadSession(-1);
    // Settled before anything of the others goes to the device: its client
    // resets its rows' marks when the upload was merged, and merges what
    // the others made of them since.
    IAccountData* data = FAccount || FCore.Store().HasAccountData(FAccountID) ? Account().get() : nullptr;
    switch (FCore.SettleUpload(FAccountID, uploadTag.isEmpty() ? tag : uploadTag, uploadID, data, &FSettling)) {
    case TServerCore::TUploadFate::Merged: return AnswerDownloadSession(1);
    case TServerCore::TUploadFate::NotMerged: return AnswerDownloadSession(0);
    case TServerCore::TUploadFate::Committing: return; // answered by Poll once the merge has ended
    }
}

void TServerConnection::AnswerDownloadSession(int AUploaded)
{
    QList<QPair<QString, QString>> values{{QStringLiteral("SessionID"), FDownloadSessionID}};
    if (AUploaded >= 0) {
        values.append({QLatin1String(UploadedKey), QString::number(AUploaded)});
        if (!FSettlingTag.isEmpty())
            values.append({QLatin1String(UploadTagKey), FSettlingTag});
    }
    Reply(0, values);
}

void TServerConnection::DoUploadSession(const TIncomingDataParser& AParser)
{
    QString session, tag;
    if (!AParser.GetValue(QStringLiteral("SessionID"), session) || !AParser.GetValue(QStringLiteral("DeviceTag"), tag))
        return Fail(ProtocolError::CommandNoCompleted);
    if (!IsSessionID(session) || !IsDeviceTag(tag) || !FCore.AdmitDeviceTag(FAccountID, tag))
        return Fail(ProtocolError::ParameterError);
    // Without a file the account has no rows: everything comes up.
    bool full = true;
    if (FAccount || FCore.Store().HasAccountData(FAccountID)) {
        auto& account = Account();
        const auto device = account->Device(tag);
        const qint64 fetched = FCore.RememberedFetch(FAccountID, tag).value_or(device ? device->FetchedRevision : 0);
        full = !account->HasRows() || fetched > account->Revision();
    }
    FDeviceTag = tag;
    FUploadSessionID = FCore.OpenUploadSession(FAccountID, tag, session.toUpper());
    FUploadSession = true;
    FUploadStarted = false;
    FDataFault = 0;
    FJob.reset();
    Reply(0, {{QStringLiteral("SessionID"), FUploadSessionID}, {QStringLiteral("FullSync"), full ? QStringLiteral("1") : QStringLiteral("0")}});
}

void TServerConnection::DoProgress()
{
    if (FRole == sfSyncDownload ? !FDownloadSession : !FUploadSession)
        return Fail(ProtocolError::CommandNoCompleted);
    const int progress = FJob ? FJob->Progress.load() : 0;
    // A client polls while the job runs; holding the answer until the job
    // ends spares it the wait between the end and its next poll. The
    // answer is the same packet, only later.
    if (FJob && progress >= 0 && progress < 100 && FCore.Options().ProgressHoldMs > 0) {
        FProgressHeldUntil = FCore.Clock().NowMs() + FCore.Options().ProgressHoldMs;
        return;
    }
    ReplyProgress(progress);
}

void TServerConnection::ReplyProgress(int AProgress)
{
    // A merge refused for a reason its client is to tell (a row without
    // its key) answers that reason.
    if (AProgress < 0 && FJob && FJob->FailureCode.load() != 0)
        return Reply(FJob->FailureCode.load(), {{QStringLiteral("Progress"), QString::number(AProgress)}});
    // A merge done: the account's revision that holds the device's upload,
    // which it tells as held in its next download session (FetchedKey),
    // and the time it keeps with it (FetchedAtKey).
    if (AProgress >= 100 && FJob && FRole == sfSyncUpload)
        return Reply(0, {{QStringLiteral("Progress"), QString::number(AProgress)},
                         {QLatin1String(RevisionKey), QString::number(FJob->Revision)},
                         {QLatin1String(ServerTimeKey), QString::number(FJob->ServerTime)}});
    Reply(0, {{QStringLiteral("Progress"), QString::number(AProgress)}});
}

void TServerConnection::AnswerHeldProgress(qint64 ANow)
{
    const int progress = FJob->Progress.load();
    if (progress >= 0 && progress < 100 && ANow < FProgressHeldUntil)
        return;
    FProgressHeldUntil = 0;
    ReplyProgress(progress);
}

void TServerConnection::DoDownload(const TIncomingDataParser& AParser)
{
    if (!FDownloadSession)
        return Fail(ProtocolError::CommandNoCompleted);
    if (!AParser.CheckKeyWord(QStringLiteral("Position")))
        return Fail(ProtocolError::CommandNoCompleted);
    if (!ReadCount(AParser, QStringLiteral("Position"), FDownloadPosition))
        return Fail(ProtocolError::ParameterError);
    const int progress = FJob->Progress.load();
    if (progress >= 0 && progress < 100) {
        FWaitingDownload = true;
        return;
    }
    StartDownload();
}

void TServerConnection::StartDownload()
{
    FWaitingDownload = false;
    if (FJob->Progress.load() < 0)
        return Fail(ProtocolError::UnknowError);
    auto file = std::make_unique<QFile>(FJob->File);
    if (!file->open(QIODevice::ReadOnly))
        return Fail(ProtocolError::FileNotExists);
    const qint64 size = file->size();
    if (FDownloadPosition > size)
        return Fail(ProtocolError::FileSizeError);
    // A file that holds every row for a device that missed a removal
    // compact has dropped since, and may hold its row still: "Replace"
    // tells it to drop those rows, whose keys are in the file
    // (RemovedKeysTable); a row it lacks whose key is not among them is
    // kept. A client that sent no FetchedKey reads no such keys, and would
    // drop every row the file lacks: it gets no "Replace", the removals
    // being rows of the file (TServerJob::RemovalsAsRows). "Restored": the
    // account went back to an older copy, which lacks what the device
    // holds. RevisionKey: what the device tells as fetched next time;
    // ServerTimeKey: the time it keeps with it (FetchedAtKey), by which the
    // rows changed since are told apart should the account go back.
    QList<QPair<QString, QString>> values{{QStringLiteral("FileSize"), QString::number(size)},
                                          {QLatin1String(RevisionKey), QString::number(FJob->Revision)},
                                          {QLatin1String(ServerTimeKey), QString::number(FJob->ServerTime)}};
    if (FJob->Replaces)
        values.append(qMakePair(QStringLiteral("Replace"), QStringLiteral("1")));
    if (FJob->Restored)
        values.append(qMakePair(QString(QLatin1String(RestoredKey)), QStringLiteral("1")));
    Reply(0, values);
    if (FDownloadPosition < size && file->seek(FDownloadPosition)) {
        FDownloadLeft = size - FDownloadPosition;
        FDownloadFile = std::move(file);
        FillDownload();
    }
}

void TServerConnection::FillDownload()
{
    static const QString text = QStringLiteral("Response\r\nCommand=Download\r\nCode=0\r\n");
    while (FDownloadFile && FOutput.size() < FCore.Options().OutputHighWater) {
        const qint64 want = std::min<qint64>(FDownloadLeft, FCore.Options().MaxPiece);
        FPiece.resize(static_cast<qsizetype>(want));
        const qint64 got = FDownloadFile->read(FPiece.data(), want);
        if (got <= 0) {
            // The file shrank under us: the client sees the connection end.
            FDownloadFile.reset();
            Close();
            break;
        }
        const char* data = nullptr;
        int count = 0;
        EncodeDataPart(FPiece.constData(), static_cast<int>(got), FZipCompress, FWork, data, count);
        SendPacket(text, data, count);
        FDownloadLeft -= got;
        // Requests that came meanwhile are read at the next Poll.
        if (FDownloadLeft <= 0)
            FDownloadFile.reset();
    }
}

void TServerConnection::DoCompleted()
{
    if (!FDownloadSession || !FJob)
        return Fail(ProtocolError::CommandNoCompleted);
    const int progress = FJob->Progress.load();
    if (progress < 0)
        return Fail(ProtocolError::UnknowError);
    if (progress < 100)
        return Fail(ProtocolError::CommandNoCompleted);
    // Nothing fetched from an account without a file: none is made for it.
    if (FJob->Revision > 0 || FAccount || FCore.Store().HasAccountData(FAccountID))
        FCore.MarkFetched(FAccountID, *Account(), FDeviceTag, FJob->Revision, FJob->Replaces || FJob->RemovalsAsRows);
    FCore.CloseDownloadSession(FAccountID, FDownloadSessionID);
    Reply(0);
}

void TServerConnection::DoUpload()
{
    if (!FUploadSession)
        return Fail(ProtocolError::CommandNoCompleted);
    // Dropped meanwhile for a newer one of the device or the account: the
    // client asks for a new session.
    if (!FCore.HasUploadSession(FUploadSessionID))
        return Fail(ProtocolError::MustFirstUpload);
    FUploadStarted = true;
    FDataFault = 0;
    FCore.TouchUploadSession(FUploadSessionID);
    Reply(0, {{QStringLiteral("Position"), QString::number(FCore.Store().PartSize(FAccountID, FUploadSessionID))}});
}

void TServerConnection::DoData(const TPacket& APacket)
{
    if (FDataFault != 0)
        return;
    if (!FUploadStarted) {
        FDataFault = ProtocolError::MustFirstUpload;
        return;
    }
    const char* data = nullptr;
    int count = 0;
    try {
        DecodeDataPart(APacket.DataPart, FZipCompress, static_cast<std::uint32_t>(FCore.Options().MaxPiece), FWork, data,
                       count);
    } catch (const EProtocolError& e) {
        FDataFault = e.Code();
        return;
    } catch (const EZDecompressionError&) {
        FDataFault = ProtocolError::PacketFormatError;
        return;
    }
    if (count > FCore.Options().MaxPiece) {
        FDataFault = ProtocolError::PacketLengthError;
        return;
    }
    // Beyond the quota or the room on the disk the upload fails at its
    // "Eof", its part dropped.
    try {
        FDataFault = FCore.AppendPiece(FAccountID, FUploadSessionID, FQuota, data, count);
    } catch (const TServerStoreError& e) {
        // The disk is full, say. The upload fails at its "Eof", and what it
        // held is given back to the others at once.
        FDataFault = FCore.StoreFailureCode(e);
        FCore.Log(FClient, FUserName, QStringLiteral("Data failed: ") + QString::fromUtf8(e.what()).left(200), FDataFault, true);
    }
}

void TServerConnection::DoEof(const TIncomingDataParser& AParser)
{
    if (!FUploadSession || (!FUploadStarted && FDataFault == 0))
        return Fail(ProtocolError::MustFirstUpload);
    if (FDataFault != 0) {
        const int fault = FDataFault;
        FDataFault = 0;
        return Fail(fault);
    }
    if (!AParser.CheckKeyWord(QStringLiteral("FileSize")))
        return Fail(ProtocolError::CommandNoCompleted);
    qint64 size = 0;
    // The revision the device's copy holds every other device's change up
    // to: a row changed by another above it refuses the upload.
    FBasedOn = -1;
    if (!ReadCount(AParser, QStringLiteral("FileSize"), size) || !ReadUploadID(AParser, FUploadID)
        || (AParser.CheckKeyWord(QLatin1String(BasedOnKey)) && !ReadCount(AParser, QLatin1String(BasedOnKey), FBasedOn)))
        return Fail(ProtocolError::ParameterError);
    FUploadStarted = false;
    if (size != FCore.Store().PartSize(FAccountID, FUploadSessionID)) {
        FCore.DropUploadPart(FAccountID, FUploadSessionID);
        return Fail(ProtocolError::FileSizeError);
    }
    FCore.CloseUploadSession(FAccountID, FUploadSessionID);
    FJob.reset();
    // The merge queues behind the account's running one and this "Eof" is
    // answered at once: the client polls "Progress" (0 while it waits) as
    // for any merge. Only beyond the account's queue is it held.
    FMergeWaiting = true;
    StartWaitingMerge();
}

void TServerConnection::StartWaitingMerge()
{
    if (!FMergeWaiting || FCore.MergeQueueFull(FAccountID))
        return;
    FMergeWaiting = false;
    FJob = FCore.StartMerge(FAccountID, FDeviceTag, FUploadSessionID, FQuota, FUploadID, FBasedOn);
    Reply(0);
}

void TServerConnection::LeaveMerge(const QString& AWhy)
{
    if (FJob && FRole == sfSyncUpload && FCore.AbandonMerge(FAccountID, FJob))
        FCore.Log(FClient, FUserName, AWhy, -1);
    if (FRole == sfSyncUpload)
        FJob.reset();
}

void TServerConnection::Reply(int ACode, const QList<QPair<QString, QString>>& AValues, qint64 ADelayMs)
{
    TOutgoingDataAssembler assembler;
    assembler.AddResponse();
    if (FCommandGiven)
        assembler.AddCommand(FCommand);
    if (ACode == 0)
        assembler.AddSuccess();
    else
        assembler.AddFailure(ACode, ErrorCodeText(ACode, true));
    for (const auto& [key, value] : AValues)
        assembler.AddValue(key, value);
    FCore.Log(FClient, FUserName, FCommand.isEmpty() ? QStringLiteral("-") : FCommand, ACode);
    TDynamicBufferManager packet;
    AssemblePacket(assembler.GetCommandText(), nullptr, 0, packet);
    if (ADelayMs > 0) {
        FDelayedReply = QByteArray(packet.Data(), packet.Count());
        FReplyAt = FCore.Clock().NowMs() + ADelayMs;
    } else {
        FOutput.append(packet.Data(), packet.Count());
    }
}

void TServerConnection::SendPacket(const QString& AText, const char* AData, int ACount)
{
    TDynamicBufferManager packet;
    AssemblePacket(AText, AData, ACount, packet);
    FOutput.append(packet.Data(), packet.Count());
}

void TServerConnection::Poll()
{
    if (FClosing)
        return;
    const qint64 now = FCore.Clock().NowMs();
    const TServerOptions& options = FCore.Options();
    FCore.PumpHashes();
    if (!FDelayedReply.isEmpty() && now >= FReplyAt) {
        FOutput.append(FDelayedReply);
        FDelayedReply.clear();
    }
    if (FCheckAt != 0 && now >= FCheckAt) {
        FCheckAt = 0;
        try {
            if (FHashFor == THashFor::EditPassword)
                CheckEditPassword();
            else
                CheckLogin();
        } catch (const std::exception& e) {
            const int code = FCore.StoreFailureCode(e);
            FCore.Log(FClient, FUserName, FCommand + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()).left(200), code, true);
            Reply(code);
            if (FHashFor == THashFor::Login)
                FUserName = FHashPrevName;
        }
    }
    if (FHash && FHash->Done)
        FinishHash();
    StartWaitingMerge();
    if (FSettling && (FSettling->Progress.load() >= 100 || FSettling->Progress.load() < 0)) {
        const bool merged = FSettling->Progress.load() >= 100;
        FSettling.reset();
        AnswerDownloadSession(merged ? 1 : 0);
    }
    if (FWaitingDownload && (FJob->Progress.load() >= 100 || FJob->Progress.load() < 0))
        StartDownload();
    if (FProgressHeldUntil)
        AnswerHeldProgress(now);
    const bool busy = Busy();
    if (FRole == sfSyncUpload && FJob && FJob->Progress.load() >= 0 && FJob->Progress.load() < 100
        && now - FLastPacketAt >= options.ProgressHoldMs + MergeSilenceMs) {
        LeaveMerge(QStringLiteral("time-out: no poll of its merge, the upload is not merged"));
        Close();
        return;
    }
    // A login still waiting for its check is answered first: a long queue
    // of hashes must not cost the right password its connection.
    if ((FState == TState::Role && now - FConnectedAt >= options.RoleTimeoutMs)
        || (FAccountID.isEmpty() && now - FConnectedAt >= options.LoginTimeoutMs && !WaitingForLogin())
        || (FPacketBegunAt != 0 && now - FPacketBegunAt >= options.PacketTimeoutMs)
        || (!busy && now - FLastPacketAt >= options.IdleTimeoutMs)
        || now - FConnectedAt >= options.ConnectionLifetimeMs) {
        FCore.Log(FClient, FUserName, QStringLiteral("time-out"), -1);
        Close();
        return;
    }
    FillDownload();
    Process();
}

bool TServerConnection::HasOutput()
{
    FillDownload();
    return !FOutput.isEmpty();
}

QByteArray TServerConnection::TakeOutput(qint64 AMax)
{
    FillDownload();
    QByteArray out;
    if (FOutput.size() <= AMax) {
        out.swap(FOutput);
    } else {
        out = FOutput.left(static_cast<qsizetype>(AMax));
        FOutput.remove(0, static_cast<qsizetype>(AMax));
    }
    if (!out.isEmpty())
        FLastOutputAt = FCore.Clock().NowMs();
    return out;
}
