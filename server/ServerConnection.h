#pragma once
// TServerConnection: one connection of the cloud server, without sockets.
// The transport feeds the bytes it receives (Receive), asks for the bytes
// to send (TakeOutput), calls Poll now and then (time-outs, waits for jobs,
// late replies) and closes the socket once Closing() is true and the output
// is written.
//
// Order of a connection: the role byte (1 registration, 2 download side, 3
// upload side; any other closes), then request packets, each answered by
// one reply in order ("Data" has none; its faults are answered at "Eof").
// A packet whose framing is wrong (N below 4 or above the cap, L beyond N)
// is answered with 2 and the connection closed, since nothing after it can
// be framed.
//
// Backpressure: while a reply waits (a throttled login waiting to be
// checked, a password being hashed, a "Download" whose change file is not
// ready, an "Eof" beyond the account's queue of merges), a
// download streams or the replies not yet taken reach the core's
// OutputHighWater (a client that does not read them), no further request
// is read, and WantsInput() is false so the transport stops reading. A
// download is read from disk piece by piece as the output drains, so a
// connection holds a few hundred KiB at most whatever the file's size.
// A turn answers at most 8 requests of a connection that has not logged
// in, 256 of one that has.
//
// A reply repeats the request's "Command" only when it is a command of the
// protocol; any other text is answered with an empty one (a reply never
// carries what a peer wrote).
//
// A download "Session" that asks about the device's last upload (UploadIDKey,
// under the tag UploadTagKey names when it gives one of the same account)
// is answered whether it was merged (TServerCore::SettleUpload), once the
// merge of it that is committing, if any, has ended. An "Eof" that names its
// upload passes the id to the merge, and one that names the revision it is
// based on (BasedOnKey) that revision. A download session's FetchedAtKey
// goes to its build; every RevisionKey goes out with its ServerTimeKey.
//
// A connection that has not logged in within the core's LoginTimeoutMs is
// closed, whatever it sends, once its last login has been answered;
// CloseForAccount closes one whose account was disabled or deleted. One
// whose merge has not ended and that has asked nothing for a minute beyond
// the hold of a "Progress" is closed as gone (its client's network lost),
// and its merge with it: a merge is never merged once its client has gone
// (MergeQueue.h).
#include "server/ServerCore.h"

#include "sync/ProtocolBasic.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class TServerConnection {
public:
    // The caller has admitted the connection from AClient under the address
    // the rules count it by (TServerCore::AdmitConnection with
    // TServerCore::AddressKey of AClient); the destructor releases it.
    TServerConnection(TServerCore& ACore, const QString& AClient);
    ~TServerConnection();
    TServerConnection(const TServerConnection&) = delete;
    TServerConnection& operator=(const TServerConnection&) = delete;

    // Takes the bytes and answers a turn's requests (see Turn).
    void Receive(const char* AData, qint64 ACount);
    // Answers the requests already received, a turn's worth: a few for a
    // connection that has not logged in, more for one that has. True when
    // one was answered.
    bool Turn();
    void Poll();
    // Up to AMax bytes of output (more download pieces are read as it
    // drains).
    QByteArray TakeOutput(qint64 AMax = qint64(1) << 20);
    bool HasOutput();
    bool WantsInput() const;
    // Close once the output is written.
    bool Closing() const { return FClosing; }
    // The address every rule per address counts this connection by (an
    // IPv6 address's /64); Client is the client's own, named in the log.
    const QString& Address() const { return FAddress; }
    const QString& Client() const { return FClient; }
    // Bytes this connection holds (input, output, packet buffers).
    qint64 HeldBytes() const;
    // The account logged in on this connection; empty before a login.
    const QString& AccountID() const { return FAccountID; }
    // The name the log gives the connection: its account's, or the one its
    // waiting login or registration names.
    const QString& UserName() const { return FUserName; }
    qint64 ConnectedAt() const { return FConnectedAt; }
    // A login (or password change) waiting for its throttle or its hash.
    bool WaitingForLogin() const { return FCheckAt != 0 || FHash != nullptr; }
    // A password being hashed for a login, a registration or a password
    // change (a throttled one's wait has passed).
    bool WaitingForHash() const { return FHash != nullptr; }
    // Since when the password waits for a hash that has not begun; 0 when
    // none does.
    qint64 HashWaitingSince() const { return FHash && !FHash->Started ? std::max<qint64>(FHashAskedAt, 1) : 0; }
    // When the login or password change now waiting out its throttle, or
    // for room among the hashes, began to wait; 0 when none does.
    qint64 ThrottledSince() const { return FCheckAt != 0 ? std::max<qint64>(FThrottledSince, 1) : 0; }
    // Waiting out its throttle (not only for room among the hashes).
    bool Throttled() const { return FCheckAt != 0 && FThrottled; }
    // Not a byte came yet.
    bool ReceivedNothing() const { return FState == TState::Role && FInput.isEmpty(); }
    // A reply or download under way, or a merge or build of this
    // connection's running.
    bool Working() const;
    // When a packet last came or output last left.
    qint64 LastActiveAt() const { return std::max(FLastPacketAt, FLastOutputAt); }
    // A synchronisation under way: a download or upload session opened.
    bool InSession() const { return FDownloadSession || FUploadSession || FMergeWaiting; }
    // Closes the connection at once (its account is disabled or gone).
    void CloseForAccount();

private:
    enum class TState { Role, Requests };
    int Process();
    void HandlePacket(const TPacket& APacket);
    void Dispatch(const QString& ACommand, const TIncomingDataParser& AParser, const TPacket& APacket);
    bool RoleAllows(const QString& ACommand) const;

    void DoLogin(const TIncomingDataParser& AParser);
    // Answers a login that its name's checks from addresses unknown to it
    // hold back, at once and unchecked, with the seconds until it is
    // checked.
    void RefuseHeldLogin(qint64 AHeldMs);
    // The checks that a throttled login or password change waited for.
    void CheckLogin();
    void CheckEditPassword();
    void FinishLogin(bool AMatches);
    // Makes the connection's address known to the account (the store's
    // failure only logged).
    void RememberAddress(const QString& AAccountID, const QString& AUserName);
    void DoCheckUserName(const TIncomingDataParser& AParser, bool ARegister);
    void FinishHash();
    bool Busy() const;
    void DoDataStatus(const TIncomingDataParser& AParser);
    void DoEditPassword(const TIncomingDataParser& AParser);
    void DoDownloadSession(const TIncomingDataParser& AParser);
    // The download session's reply, with whether the upload asked about was
    // merged (-1: none was asked about).
    void AnswerDownloadSession(int AUploaded);
    // Reads the optional UploadIDKey of a request into AUploadID (empty when
    // absent); false when it is there but no id.
    static bool ReadUploadID(const TIncomingDataParser& AParser, QString& AUploadID);
    void DoUploadSession(const TIncomingDataParser& AParser);
    void DoProgress();
    void DoDownload(const TIncomingDataParser& AParser);
    void StartDownload();
    // The "Progress" reply for AProgress (a merge's refusal with its code).
    void ReplyProgress(int AProgress);
    void AnswerHeldProgress(qint64 ANow);
    void DoCompleted();
    void DoUpload();
    void DoData(const TPacket& APacket);
    void DoEof(const TIncomingDataParser& AParser);
    // Starts the merge an "Eof" waits for once the account has none.
    void StartWaitingMerge();
    // The client has gone before its merge ended: the merge is not merged
    // (TServerCore::AbandonMerge), and the log says why once.
    void LeaveMerge(const QString& AWhy);

    void Reply(int ACode, const QList<QPair<QString, QString>>& AValues = {}, qint64 ADelayMs = 0);
    void Fail(int ACode) { Reply(ACode); }
    void SendPacket(const QString& AText, const char* AData = nullptr, int ACount = 0);
    void FillDownload();
    void Close() { FClosing = true; }
    std::unique_ptr<IAccountData>& Account();

    TServerCore& FCore;
    QString FAddress;
    QString FClient;
    TState FState = TState::Role;
    int FRole = 0;
    QByteArray FInput;
    qint64 FInputAt = 0;  // bytes of FInput already consumed
    TPacketReader FReader{TPacketKind::Request};
    bool FPacketBegun = false;
    QByteArray FOutput;
    bool FClosing = false;
    qint64 FConnectedAt = 0, FLastPacketAt = 0, FPacketBegunAt = 0, FLastOutputAt = 0;

    // The command being answered (a protocol command, or empty), whether
    // the request named one, and the reply held back until a time.
    QString FCommand;
    bool FCommandGiven = false;
    QByteArray FDelayedReply;
    qint64 FReplyAt = 0;

    // A password being hashed for the command being answered, or a login
    // or password change waiting out its throttle until FCheckAt: the
    // command's values wait here. A throttled one's failure counts as none.
    enum class THashFor { Login, Register, EditPassword };
    std::shared_ptr<TServerHashJob> FHash;
    THashFor FHashFor = THashFor::Login;
    qint64 FCheckAt = 0, FThrottledSince = 0, FHashAskedAt = 0;
    bool FThrottled = false;
    // The login waits for room in the queue of hashes.
    bool FQueueWait = false;
    // The login's check counted among its name's from addresses unknown to
    // it (a success takes it back).
    TServerThrottles::TCheck FNameCheckCounted = TServerThrottles::TCheck::None;
    QString FHashPrevName;
    TServerAccount FHashAccount;
    QString FHashName, FHashDigest, FHashNewDigest;
    bool FHashZip = true;

    // Login.
    bool FZipCompress = true;
    QString FAccountID, FUserName;
    qint64 FQuota = 0;
    std::unique_ptr<IAccountData> FAccount;

    // Download side.
    QString FDeviceTag;
    QString FDownloadSessionID;
    std::shared_ptr<TServerJob> FJob;
    bool FDownloadSession = false;
    bool FWaitingDownload = false;
    qint64 FProgressHeldUntil = 0;  // a "Progress" answered at the job's end or then
    qint64 FDownloadPosition = 0;
    std::unique_ptr<QFile> FDownloadFile;
    qint64 FDownloadLeft = 0;
    // The merge of the upload the download session asked about, committing:
    // the session is answered once it has ended.
    std::shared_ptr<TServerJob> FSettling;
    // The tag of that upload when the session named another one
    // (UploadTagKey): repeated in the answer.
    QString FSettlingTag;

    // Upload side.
    QString FUploadSessionID;
    bool FUploadSession = false;
    bool FUploadStarted = false;
    int FDataFault = 0;
    // The id the client gave the upload in its "Eof", and the revision it
    // is based on (BasedOnKey; -1: none told).
    QString FUploadID;
    qint64 FBasedOn = -1;
    // An "Eof" held while the account's queue of merges is full.
    bool FMergeWaiting = false;
    QByteArray FWork, FPiece;
};
