#pragma once
// TServerCore: what every connection of the cloud server shares.
//
// - Options: the limits, with the defaults the program runs with (tests
//   lower them).
// - Admission: connections in all and per source address (always fewer
//   than in all), logins per account. Which connection makes room when the
//   server is full is the host's choice (ServerHost.h); a connection that
//   has not logged in within LoginTimeoutMs is closed whatever it sends,
//   unless its login is still waiting for its password's check.
// - Addresses: every rule per address counts an IPv6 address by its /64
//   and one mapped from IPv4 as the IPv4 address (AddressKey); the
//   transport hands each connection its address so counted.
// - Throttles of logins and registrations, and the addresses known to
//   each name (kept in the store across restarts): ServerThrottles.h.
// - The log: one line per reply, but a line like one written in the last
//   minute (the same address, command and code; for a login that succeeds
//   the same account too) is counted instead, and a note of the count
//   follows when the minute has passed; beyond LogLinesPerMinute lines in
//   a minute the rest are counted into one note. A failed merge or build
//   is folded the same way by account; an error of the store is always
//   written. A value's quotes and backslashes are escaped and its control
//   characters replaced, so that no value (a user name is whatever a client
//   sends) reads as the fields after it. The log is written from the jobs'
//   threads too (under a lock).
//   A login writes its account's last login time once a minute at most.
// - Passwords: the store keeps a salted PBKDF2 hash of the digest a client
//   sends; a digest verified in the last ten minutes is remembered only as
//   a keyed hash in memory, so that status polls do not pay the slow hash.
//   Hashes are computed on the hash runner (a small pool of its own, while
//   the network thread answers every other command at once). Hashes wait
//   in a queue per source address (a registration's per network), and the
//   runner (given no more than it has threads) takes one from each queue
//   in turn: besides those
//   running, a login waits for at most one hash of every other address,
//   however many logins one address sends, and each address has at most as
//   many waiting as it has connections. At most HashWaiting logins wait
//   for a hash not yet begun, and HashWaitingPerAddress of one address; a
//   login beyond them waits a second and asks again, unless its address
//   is known to that name (ServerThrottles.h); such a login's hash goes
//   before every one still waiting, so that guessers never keep an owner
//   waiting. StartHash answers a job that the connection polls.
// - Space: an account's stored rows (its database file), its partial
//   uploads and the change files built for it together stay within its
//   quota (a build counts for the rows it will hold while it runs).
//   Upload sessions are capped per device and per account (the oldest
//   goes), change files per account (the oldest unused goes), and the
//   device tags an account may use in a day. Parts of an earlier run of
//   the server, which no session can resume, go when the core is made.
//   The disk: pieces stop above a reserve of free space, new change files
//   above half of it, and all partial uploads share a room among the
//   accounts holding them (TServerOptions::ReserveSpace). A build counts
//   for the size its file is expected to reach from its admission on (the
//   rows' TransferBytes in a copy of the template), so builds started
//   together do not each find the same room free; a failed build's file
//   goes at once. An account's file is made at its first upload.
// - Upload sessions (which server session id belongs to which account and
//   device), download sessions (the change file built for a device, kept so
//   that a download cut off resumes the very same file on a new
//   connection), and the merge and build jobs, each on an IJobRunner of
//   its own (at most one per core; the rest queue). An account's merges
//   run one after the other from a queue of its own (MergeQueue.h), which
//   an "Eof" joins without waiting, and which a merge leaves unmerged when
//   its connection closes before it ends, or when its device's next
//   download session asks about its upload first (a device's upload,
//   named by its client, is merged at most once: SettleUpload); what a
//   device fetched is written
//   at once unless a merge holds the account's data (then after it, and
//   remembered meanwhile in memory and in the store, before "Completed" is
//   answered, so that a kill of the server loses no mark it answered for):
//   the network thread never waits for a merge's lock. A device whose copy
//   may hold rows the account no longer has (TServerDevice::MissedRevision)
//   gets a change file of every row, which replaces its copy.
// - Revisions and times: a merge based on a revision (TServerJob::BasedOn)
//   stores nothing when another device wrote one of its rows above it
//   (ChangedMeanwhile). Every revision told comes with a time on the clock
//   of the rows' change times (TServerJob::ServerTime): a build's is read
//   before its revision and is no later than the start of the account's
//   merge then running; a merge's is no later than the last change of
//   any other device's row its device had not fetched. A build for a
//   device whose account went back names the rows changed at or after the
//   time the device tells (NewerRowsTable).
//
// Everything here runs on the network thread except the jobs' bodies, which
// use only the store's account connections, the schema and the reader.
// Time comes from an IServerClock, so tests drive the throttles and
// time-outs without waiting.
#include "server/MergeQueue.h"
#include "server/ServerStore.h"
#include "server/ServerThrottles.h"
#include "server/TransferFile.h"
#include "server/UploadReader.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct TServerOptions {
    std::uint32_t MaxRequest = 1u << 20;      // N of a request packet
    int MaxPiece = 32768;                     // raw bytes of one "Data" piece, and of a download piece
    qint64 DefaultQuota = qint64(1) << 30;    // bytes per account
    int MaxPartsPerDevice = 4;
    // Upload sessions (each with its part) open at once per account,
    // whatever device tags it names.
    int MaxPartsPerAccount = 8;
    // Change files kept per account.
    int MaxChangeFilesPerAccount = 8;
    // Device tags one account may use (in "Session") within a day.
    int DeviceTagsPerDay = 20;
    qint64 PartLifetimeSecs = 24 * 3600;
    int MaxConnections = 256;
    int MaxPerAddress = 16;
    int MaxPerAccount = 8;
    // When the server is full and no account or address holds more than
    // its share, a logged-in connection idle this long makes room.
    qint64 EvictIdleMs = 60000;
    qint64 RoleTimeoutMs = 30000;
    qint64 PacketTimeoutMs = 60000;
    qint64 IdleTimeoutMs = 600000;
    qint64 ConnectionLifetimeMs = qint64(6) * 3600 * 1000;
    int LoginFailuresPerName = 5;
    int LoginFailuresPerAddress = 20;
    // Logins for one name checked within LoginWindowMs from addresses not
    // known to it (that have neither logged in to it nor registered it in
    // the last 30 days); beyond them such a login is answered at once,
    // unchecked, with TooManyLoginFailures.
    int LoginFailuresPerNameAll = 50;
    qint64 LoginWindowMs = 600000;
    int RegisterPerWindow = 10;
    int RegisterPerDay = 50;
    // Accounts one address may create per hour.
    int AccountsPerAddressHour = 5;
    // Accounts the addresses of one network (an IPv6 /48, an IPv4 /24)
    // may create per hour.
    int AccountsPerNetworkHour = 20;
    // A connection that has not logged in by then is closed.
    qint64 LoginTimeoutMs = 60000;
    // A connection whose replies have not moved towards its client for
    // this long is closed.
    qint64 SendTimeoutMs = 60000;
    // Logins of one address that may wait out their throttle at once; one
    // more closes the address's connection that waits longest.
    int ThrottledPerAddress = 4;
    // Logins that may wait for a password hash not yet begun, from all
    // addresses; one more waits a second and asks again (like a throttled
    // one), unless its address is known to that name.
    int HashWaiting = 64;
    // Keys each throttle counts for at most.
    int ThrottleKeys = 65536;
    // Lines the log gets in a minute at most, besides successful logins
    // and errors of the store.
    int LogLinesPerMinute = 3000;
    qint64 MaxWaitMs = 30000;
    bool RegistrationOpen = true;
    int MaxAccounts = 10000;
    int HashIterations = 120000;
    // Threads of the hash runner: hashes handed to it at once.
    int HashThreads = 2;
    qint64 VerifiedMemoryMs = 600000;
    // A download's packets queued at most; replies beyond it stop the
    // reading of requests until they have gone.
    qint64 OutputHighWater = 64 << 10;
    // A "Progress" asked while a job runs is answered when the job ends,
    // or after this long with the value then reached; 0 answers at once.
    qint64 ProgressHoldMs = 1000;
    // A change file built for a device is kept this long after its last
    // use, for the device to fetch the rest of it on a new connection.
    qint64 DownloadSessionMs = 600000;
    // Space on the store's disk: pieces of uploads stop where the free
    // space would fall below ReserveSpace, new change files below half of
    // it; merges may use the rest. All partial uploads together take at
    // most PartsSpace (and what is free above the reserve), one account's
    // at most its share of that: the room divided among the accounts
    // holding parts and one more.
    qint64 ReserveSpace = 0;
    qint64 PartsSpace = qint64(4) << 30;
    // Addresses (as QHostAddress writes them) whose connections begin with
    // a PROXY header (versions 1 and 2) naming the client's address; the
    // header is awaited this long.
    QStringList ProxyFrom;
    qint64 ProxyHeaderMs = 5000;
};

class IServerClock {
public:
    virtual ~IServerClock() = default;
    virtual qint64 NowMs() = 0;     // monotonic
    virtual qint64 WallSecs() = 0;  // seconds since the epoch
};

class TSystemServerClock : public IServerClock {
public:
    qint64 NowMs() override;
    qint64 WallSecs() override;
};

class IJobRunner {
public:
    virtual ~IJobRunner() = default;
    virtual void Start(std::function<void()> AJob) = 0;
};

// Whether a failure of the store came from a full disk: SQLite's "database
// or disk is full", or a file the disk had no room for. A command that
// meets one answers ServerOutOfSpace, whatever the command.
bool IsDiskFull(const std::exception& AError);

// Runs every job at once on the calling thread.
class TInlineJobRunner : public IJobRunner {
public:
    void Start(std::function<void()> AJob) override { AJob(); }
};

// A password hash on the hash runner: a check of a digest against a stored
// hash, a new hash of a digest, or both (a new hash only after a match).
// The fields are read once Done is true. Cancelled (the connection that
// asked is gone) makes a job that has not started compute nothing.
struct TServerHashJob {
    std::atomic<bool> Done{false};
    std::atomic<bool> Cancelled{false};
    // Handed to a thread of the runner (set on the network thread).
    bool Started = false;
    bool Matches = false;
    QString NewHash;
};

// A merge or a build: 0..99 while it runs, 100 done, -1 failed.
struct TServerJob {
    std::atomic<int> Progress{0};
    QString File;          // the change file of a build
    // The revision a build covers, or the account's record of the
    // device's last upload that changed rows once a merge committed (read
    // after Progress is 100).
    qint64 Revision = 0;
    // A build of every row for a device that missed a removal compact
    // dropped (TServerDevice::MissedRevision): its copy is to be replaced
    // (read after Progress is 100).
    bool Replaces = false;
    // The same build for a client that does not say it reads the keys of
    // those removals (it sends no FetchedKey; a program of before takes
    // "Replace" to drop every row the file lacks): no "Replace", and each
    // removal is a row of its table instead, its key and DeleteFlag 2, so
    // that it drops those rows and keeps every other (read after Progress
    // is 100).
    bool RemovalsAsRows = false;
    // A build of every row for a device whose own mark (the revision it
    // says it fetched up to, FetchedKey) is above what the account holds of
    // it: the account was put back from an older copy (read after Progress
    // is 100).
    bool Restored = false;
    // With Revision (ServerTimeKey): seconds since the epoch on the clock the
    // rows' change times are read on, no later than the last change of any
    // row the device does not hold once it has this revision (changed after
    // the revision was read, or another device's it had not fetched). Read
    // after Progress is 100.
    qint64 ServerTime = 0;
    // Why a merge failed, when its client is to be told (a code of
    // ProtocolError; 0: the failure's own reply). Read after Progress is -1.
    std::atomic<int> FailureCode{0};
    // What a running build's file counts for against the quota and the
    // disk, whatever it has reached yet: builds started side by side must
    // not each find the same room free.
    qint64 Reserved = 0;
    // A merge's device and the id its client gave the upload (empty when
    // none), set before the merge is queued.
    QString DeviceTag, UploadID;
    // The revision the merge's upload is based on (BasedOnKey), -1 when its
    // client told none: a row another device stored above it refuses the
    // merge (FailureCode ChangedMeanwhile). Set before the merge is queued.
    qint64 BasedOn = -1;
    // A merge whose connection closed before it ended, or whose upload the
    // device's next download session asked about, is abandoned: its client
    // keeps the rows as not uploaded, so it rolls back rather than commit
    // them. The merge's thread claims its commit before it commits; the
    // first claim holds, so that a merge abandoned is never committed and
    // one committing is never told abandoned. Abandon answers whether the
    // merge is abandoned (false: it commits, or did).
    bool Abandon();
    bool ClaimCommit();
    ~TServerJob();
private:
    enum : int { MergeOpen, MergeCommitting, MergeAbandoned };
    std::atomic<int> FFate{MergeOpen};
};

class TServerCore {
public:
    // ARunner runs merges; ABuildRunner builds (without one, ARunner):
    // an account's merges never hold another's download up. AHashRunner:
    // where password hashes are computed; without one, at once on the
    // calling thread (tests).
    TServerCore(IServerStore& AStore, const TTransferSchema& ASchema, const QByteArray& ATransferKey,
                IUploadReader& AReader, IJobRunner& ARunner, IServerClock& AClock, const TServerOptions& AOptions,
                const QString& AWorkDir, IJobRunner* AHashRunner = nullptr, IJobRunner* ABuildRunner = nullptr);
    ~TServerCore();

    IServerStore& Store() { return FStore; }
    IServerClock& Clock() { return FClock; }
    const TServerOptions& Options() const { return FOptions; }
    TServerOptions& MutableOptions() { return FOptions; }

    // One line per reply: source address, account name, command and code.
    // Never a password, never row content. A line like one of the last
    // minute is counted instead (see above), unless AAlways (an error of
    // the store); a successful "Login" is always written.
    void Log(const QString& AAddress, const QString& AUserName, const QString& ACommand, int ACode,
             bool AAlways = false);
    // Writes the notes of the lines counted in a minute that has passed;
    // call it every second or so.
    void FlushLog();
    void SetLogSink(std::function<void(const QString&)> ASink) { FLogSink = std::move(ASink); }
    // Called on a job's thread when a merge or build has ended (done or
    // failed), so the transport answers polls held for it at once rather
    // than at its next round.
    void SetJobEndedSink(std::function<void()> ASink);

    // The address as every rule per address counts it: an IPv6 address by
    // its /64 ("2001:db8:1:2::/64"), one mapped from IPv4 as the IPv4
    // address, any other as it is written.
    static QString AddressKey(const QString& AAddress);

    bool AdmitConnection(const QString& AAddress);
    void ReleaseConnection(const QString& AAddress);
    // True when the address holds all the connections it may.
    bool AddressFull(const QString& AAddress) const;
    // The connections one address may hold: below the total.
    int PerAddressLimit() const;
    // The connections of one address that may wait for a password hash not
    // yet begun: half of those it may hold.
    int HashWaitingPerAddress() const { return std::max(1, PerAddressLimit() / 2); }
    int ConnectionCount() const { return FConnections; }
    bool AdmitLogin(const QString& AAccountID);
    void ReleaseLogin(const QString& AAccountID);

    TServerThrottles& Throttles() { return FThrottles; }

    // Whether a login for the name from the address may queue for its
    // hash now: fewer than HashWaiting wait in all and than
    // HashWaitingPerAddress from the address, or the address is known to
    // the name.
    bool AdmitHashWaiter(const QString& AAddress, const QString& AUserName);
    // Whether a login writes the account's login time: not when one was
    // written within the last minute. LastLoginWritten records one that
    // was; one that failed (a full disk) leaves it due at the next login.
    bool LastLoginDue(const QString& AAccountID) const;
    void LastLoginWritten(const QString& AAccountID);

    // Synchronous forms (administration, tests).
    QString HashDigest(const QString& ADigest) const;
    bool CheckPassword(const TServerAccount& AAccount, const QString& ADigest);
    // A digest verified in the last minutes (no hash computed).
    bool KnownPassword(const TServerAccount& AAccount, const QString& ADigest);
    void RememberPassword(const TServerAccount& AAccount, const QString& ADigest);
    // On the hash runner, in AAddress's turn (a login's address; a
    // registration's network, NetworkKey): checks ACheckDigest against
    // AStoredHash when one is given, then, when ANewDigest is given (and a
    // check matched), hashes it. The job's end reaches the transport like a
    // merge's.
    // AFirst: a login from an address known to its name, which goes before
    // every hash still waiting (its owner is not kept waiting by guessers).
    std::shared_ptr<TServerHashJob> StartHash(const QString& AAddress, const QString& AStoredHash,
                                              const QString& ACheckDigest, const QString& ANewDigest,
                                              bool AFirst = false);
    // Hands waiting hashes to the runner as its threads come free; the
    // connections call it when they poll.
    void PumpHashes();
    int HashesWaiting() const;
    // Password hashes computed so far (a throttled attempt computes none).
    int HashesComputed() const { return FHashesComputed.load(); }

    // Whether the account may use the device tag in a "Session": a tag it
    // used within the last day, or a new one within DeviceTagsPerDay.
    bool AdmitDeviceTag(const QString& AAccountID, const QString& ADeviceTag);

    // Stores a piece of the session's part and answers 0, or drops the
    // part and answers why not: FileSizeError beyond the account's quota,
    // ServerOutOfSpace where the disk or the room of all parts has none
    // left for it (see TServerOptions::ReserveSpace), MustFirstUpload when
    // the session is gone. A part of the account most beyond its share
    // (the one used least lately) makes room for a piece within its own
    // share. A failed write raises TServerStoreError, the part dropped.
    int AppendPiece(const QString& AAccountID, const QString& ASessionID, qint64 AQuota, const char* AData,
                    int ACount);
    // Drops the session's part (the session stays).
    void DropUploadPart(const QString& AAccountID, const QString& ASessionID);
    // Bytes of all partial uploads the sessions hold.
    qint64 PartBytesHeld() const { return FPartBytesAll; }
    // The code a command answers for a failure of the store:
    // ServerOutOfSpace when a full disk caused it (IsDiskFull), or when the
    // disk has no room left at all now (SQLite may then fail to open a file
    // as "not a database"); else UnknowError. On the network thread.
    int StoreFailureCode(const std::exception& AError);
    // Whether the disk has room for a new change file expected to take
    // AExpected bytes: what is free, less what the running builds are still
    // expected to write, stays at half the reserve or above.
    bool RoomForBuild(qint64 AExpected);
    // The bytes a change file of all the account's rows is expected to take
    // (IAccountData::TransferBytes in a copy of the template).
    qint64 ExpectedChangeFileBytes(const QString& AAccountID);

    // Bytes the account holds: its database file, its partial uploads
    // (but AExceptSession's) and its change files.
    qint64 AccountUsage(const QString& AAccountID, const QString& AExceptSession = {});
    // Drops the account's change files that no connection uses; answers
    // the bytes freed.
    qint64 DropUnusedChangeFiles(const QString& AAccountID);

    // Upload sessions: a new one for the account and device (dropping the
    // oldest of the device, and of the account, beyond the limits), or the
    // quoted one when it belongs to both.
    QString OpenUploadSession(const QString& AAccountID, const QString& ADeviceTag, const QString& AQuoted);
    bool HasUploadSession(const QString& ASessionID) const;
    void TouchUploadSession(const QString& ASessionID);
    void CloseUploadSession(const QString& AAccountID, const QString& ASessionID);

    // A build whose change file may take ALimit bytes (it fails beyond)
    // and counts for AReserved bytes while it runs.
    // AClientFetched: the revision the device says it fetched up to
    // (FetchedKey), -1 when it says none: a client of before, which does
    // not read RemovedKeysTable and is never sent "Replace". AFetchedAt:
    // when it fetched that (FetchedAtKey), -1 when it says nothing; a
    // build for a device whose account was put back from an older copy
    // (Restored) names in its file the rows changed since then
    // (NewerRowsTable).
    std::shared_ptr<TServerJob> StartBuild(const QString& AAccountID, const QString& ADeviceTag, bool AFull,
                                           qint64 ALimit = std::numeric_limits<qint64>::max(), qint64 AReserved = 0,
                                           qint64 AClientFetched = -1, qint64 AFetchedAt = -1);
    // The build of the quoted download session when it belongs to the
    // account and device, asked the same way and has not failed; otherwise a
    // new build under a new session (the device's oldest beyond two and
    // the account's oldest unused beyond its limit dropped), with what is
    // left of AQuota for its file. ASessionID receives the session's id;
    // nullptr when the account has no room left for a change file, or the
    // disk none for a new one (AOutOfSpace then set).
    std::shared_ptr<TServerJob> OpenDownloadSession(const QString& AAccountID, const QString& ADeviceTag,
                                                    const QString& AQuoted, bool AFull, qint64 AQuota,
                                                    QString& ASessionID, bool* AOutOfSpace = nullptr,
                                                    qint64 AClientFetched = -1, qint64 AFetchedAt = -1);
    void CloseDownloadSession(const QString& AAccountID, const QString& ASessionID);
    // A merge of the session's part: the account's data may grow to what
    // AQuota leaves, when it begins, beside its other parts and its change
    // files. An account's merges run one after the other: one asked while
    // another runs waits in the account's queue (its Progress 0) and begins
    // when the one before it has ended; its part stays until then. At most
    // MaxPartsPerAccount wait: the caller asks MergeQueueFull first and
    // holds its request while it is true. A merge of an account deleted
    // meanwhile fails (-1) without beginning.
    // AUploadID: the id the client gave the upload (UploadIDKey), or none.
    // An upload of the device merged already is not merged again (its
    // Progress goes to 100 at once), and one whose id the device's download
    // session asked about (SettleUpload) is never merged (-1). ABasedOn: the
    // revision the upload is based on (BasedOnKey), -1 when none was told;
    // an upload holding a row another device stored above it stores nothing
    // (-1, FailureCode ChangedMeanwhile).
    bool MergeQueueFull(const QString& AAccountID) const;
    std::shared_ptr<TServerJob> StartMerge(const QString& AAccountID, const QString& ADeviceTag,
                                           const QString& ASessionID, qint64 AQuota, const QString& AUploadID = {},
                                           qint64 ABasedOn = -1);
    // The connection of the merge closed before the merge ended (see
    // MergeQueue.h): one still waiting leaves the queue with its part (its
    // Progress -1), one running rolls back at its commit. False when the
    // merge had ended already, or is committing.
    bool AbandonMerge(const QString& AAccountID, const std::shared_ptr<TServerJob>& AJob);
    // What became of the device's upload AUploadID, asked by the device's
    // next download session: merged (its id is in the device's row), or not
    // merged and never to be (a merge of it still waiting or running is
    // abandoned, and one that an "Eof" asks for later is refused), or, while
    // its merge commits, not known yet: ACommitting then receives that merge,
    // whose end (100: merged) tells.
    enum class TUploadFate { Merged, NotMerged, Committing };
    // AData: the account's data when the caller holds it open (else it is
    // opened when it exists).
    TUploadFate SettleUpload(const QString& AAccountID, const QString& ADeviceTag, const QString& AUploadID,
                             IAccountData* AData, std::shared_ptr<TServerJob>* ACommitting);
    // Begins the merges whose turn has come and writes the fetched marks
    // remembered for an account whose merge has just ended; the host calls
    // it when it polls its connections (Tick does too).
    void PumpMerges();
    // Marks that the device fetched the account's rows up to ARevision
    // (AReplaced: with a download that replaced its copy): written into
    // AData at once unless a merge (or another process) holds the account's
    // data, else kept in the store (IServerStore::KeepFetchMark, which
    // raises when it cannot) and remembered, written once that merge has
    // ended (PumpMerges) or at a later Tick, and told by RememberedFetch
    // meanwhile. The network thread never waits for a merge's lock. Marks
    // the store kept from an earlier run are remembered when the core is
    // made.
    void MarkFetched(const QString& AAccountID, IAccountData& AData, const QString& ADeviceTag, qint64 ARevision,
                     bool AReplaced = false);
    // A fetched mark not yet written (any thread).
    std::optional<qint64> RememberedFetch(const QString& AAccountID, const QString& ADeviceTag) const;
    // The device tells it fetched AClientFetched (FetchedKey; 0 or less:
    // nothing told), more than the account holds of it (fetched or merged)
    // or than it holds at all: the account's file was put back from an
    // older copy, and the device holds rows that the copy lacks. AData null:
    // the account has no data (a copy from before its first upload).
    bool WentBack(const QString& AAccountID, const QString& ADeviceTag, IAccountData* AData, qint64 AClientFetched) const;
    // Test seam: called on a merge's thread once its rows are in and before
    // they are committed, the account's write lock held (the tests' build of
    // the server, daymark-server-test, wires DAYMARK_SERVER_TEST_HOLD_MERGE
    // to it; daymark-server sets none).
    void SetMergeHold(std::function<void(const QString& AAccountID)> AHold) { FMergeHold = std::move(AHold); }

    // Drops expired partial uploads and throttle entries; call now and then.
    void Tick();

private:
    struct THashRequest {
        std::shared_ptr<TServerHashJob> Job;
        QString StoredHash, CheckDigest, NewDigest;
    };
    // The requests of a queue whose connection is still open.
    static int LiveHashes(const std::deque<THashRequest>& AWaiting);
    struct TUploadSession {
        QString AccountID, DeviceTag;
        qint64 LastUsedMs = 0;
        qint64 Bytes = 0;  // of its part
    };
    using TUploadSessions = std::map<QString, TUploadSession>;
    // Drops the session's part and forgets the session.
    TUploadSessions::iterator EraseUploadSession(TUploadSessions::iterator AIt);
    void ForgetPartBytes(TUploadSession& ASession);
    bool RoomForPiece(const QString& AAccountID, int ACount);
    // Whether a line like this one was written in the last minute (it is
    // then counted); else it is remembered.
    bool Folded(const QString& AKey, const QString& AAddress, const QString& AUser, const QString& ACommand, int ACode);
    void LogJobFailure(const QString& AAccountID, const QString& AWhat, const QString& AReason);
    void WriteLog(const QString& ALine, bool AAlways);
    void EndLogMinute(qint64 ANow);
    void RunHash(THashRequest ARequest);
    QByteArray VerifiedKey(const TServerAccount& AAccount, const QString& ADigest) const;
    void RunMerge(TServerJob& AJob, const QString& AAccountID, const QString& ADeviceTag, const QString& ASessionID,
                  qint64 AQuota);
    // Whether a download session of the device asked about the upload (it is
    // never merged then).
    bool UploadSettled(const QString& AAccountID, const QString& ADeviceTag, const QString& AUploadID) const;
    void RunBuild(TServerJob& AJob, const QString& AAccountID, const QString& ADeviceTag, bool AFull, qint64 ALimit,
                  qint64 AClientFetched, qint64 AFetchedAt);
    // The time (on the clock of the rows' change times) before which no row
    // changed that a reader of the account's revision now would not see:
    // now, or when the account's running merge began. Read before the
    // revision. Any thread.
    qint64 ReadTime(const QString& AAccountID) const;
    qint64 ChangeFileBytes(const QString& AAccountID);
    // Bytes the running builds are still expected to write.
    qint64 BuildsOutstanding();
    void JobEnded();

    IServerStore& FStore;
    const TTransferSchema& FSchema;
    QByteArray FTransferKey;
    IUploadReader& FReader;
    IJobRunner& FRunner;
    IJobRunner& FBuildRunner;
    TInlineJobRunner FInlineHashRunner;
    IJobRunner& FHashRunner;
    std::atomic<int> FHashesComputed{0};
    // Waiting hashes by address, and the addresses in the order of their
    // turns.
    QHash<QString, std::deque<THashRequest>> FHashWaiting;
    std::deque<QString> FHashTurns;
    // The hashes of logins from known addresses, before all turns.
    std::deque<THashRequest> FHashFirst;
    std::atomic<int> FHashesRunning{0};
    IServerClock& FClock;
    TServerOptions FOptions;
    TServerThrottles FThrottles;
    QString FWorkDir;
    std::function<void(const QString&)> FLogSink;
    QMutex FJobEndedGuard;
    std::function<void()> FJobEndedSink;

    int FConnections = 0;
    QHash<QString, int> FPerAddress;
    QHash<QString, int> FPerAccount;
    // When each account's login time was last written.
    QHash<QString, qint64> FLastLoginWritten;
    // Lines of the last minute by address, command and code, oldest first,
    // with the like ones counted since; the lines written in this minute
    // of the log and those counted beyond LogLinesPerMinute.
    struct TLogFold {
        QString Key, Address, User, Command;
        int Code = 0;
        qint64 Since = 0;
        qint64 More = 0;
    };
    // The log is written from jobs' threads too.
    QMutex FLogGuard;
    std::list<TLogFold> FLogFolds;
    QHash<QString, std::list<TLogFold>::iterator> FLogFoldIndex;
    qint64 FLogMinuteStart = 0;
    int FLogWritten = 0;
    qint64 FLogOverflow = 0;
    QByteArray FVerifiedSecret;
    QHash<QByteArray, qint64> FVerified;                        // keyed hash -> expiry
    TUploadSessions FUploadSessions;
    // Bytes of the sessions' parts, in all and by account (only accounts
    // that hold some).
    qint64 FPartBytesAll = 0;
    QHash<QString, qint64> FPartBytesByAccount;
    // Each account's merge that runs and those that wait for it.
    TMergeQueue FMergeQueue;
    // The uploads each account's download sessions asked about (by device
    // tag and id, with when), kept while a connection that sent one may
    // still send its "Eof": none is merged after the answer.
    QHash<QString, std::deque<std::pair<QString, qint64>>> FSettledUploads;
    // Fetched marks not yet written, by account and device tag; read by
    // the builds' threads too.
    struct TFetched {
        qint64 Revision = 0;
        qint64 At = 0;
        bool Replaced = false;
    };
    mutable QMutex FFetchedGuard;
    QHash<QString, QHash<QString, TFetched>> FFetched;
    void WriteRememberedFetches(const QString& AAccountID);
    std::function<void(const QString&)> FMergeHold;
    // When each account's running merge began, on the clock of the rows'
    // change times (its rows change at that time or later): a build that
    // reads the revision meanwhile tells no later time (ReadTime).
    mutable QMutex FMergingGuard;
    QHash<QString, qint64> FMergingSince;
    struct TDownloadSession {
        QString AccountID, DeviceTag;
        bool Full = false;
        // Its client sent FetchedKey (it reads RemovedKeysTable).
        bool KnowsRemovals = false;
        // FetchedAtKey, -1 when none was sent.
        qint64 FetchedAt = -1;
        std::shared_ptr<TServerJob> Job;
        qint64 LastUsedMs = 0;
    };
    std::map<QString, TDownloadSession> FDownloadSessions;
    // Every build's job by account, also once its session is gone while a
    // connection still sends its file: the files an account holds.
    QHash<QString, std::vector<std::weak_ptr<TServerJob>>> FBuilds;
    // Device tags by account, with when each was last used.
    QHash<QString, QHash<QString, qint64>> FDeviceTags;
};
