#pragma once
// IServerStore: what the cloud server keeps, behind one interface so that a
// second store is a second implementation under the same tests.
//
// - The directory of accounts: an id (a GUID, the "UserID" a login
//   answers), the user name as registered, the password hash (never the
//   digest a client sends), times, the disabled flag and the quota.
// - Per account (IAccountData, opened only for a connection logged in to
//   that account): the devices with the revision each fetched at its last
//   "Completed", the columns of its last upload and the id of the last
//   upload merged that named one; the rows by (table,
//   key) with the revision and device of their last change; the account's
//   revision counter.
// - Partial uploads, by account and server session id.
// - The addresses known to each account: those that logged in to it or
//   registered it, each with its last success, so that the login
//   throttles know its owner's addresses after a restart.
// - Fetch marks not yet in their account's data: a device's "Completed"
//   while a merge holds the account's data is kept here until the mark can
//   be written there, so that a mark the server answered for outlives a
//   kill of the server.
//
// Names never become file names: the store files are named by account id.
// Every method raises TServerStoreError on a storage failure (or the
// database layer's own error); one that a full disk caused says so.
#include "server/TransferRow.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class TServerStoreError : public std::runtime_error {
public:
    // ADiskFull: the disk had no room for what was written.
    explicit TServerStoreError(const std::string& AWhat, bool ADiskFull = false)
        : std::runtime_error(AWhat), FDiskFull(ADiskFull) {}
    bool DiskFull() const { return FDiskFull; }
private:
    bool FDiskFull;
};

struct TServerAccount {
    QString AccountID;
    QString UserName;
    QString PasswordHash;
    qint64 Created = 0;   // seconds since the epoch, UTC
    qint64 LastLogin = 0;
    bool Disabled = false;
    qint64 Quota = 0;     // bytes
};

// An address known to an account (as the login throttles count addresses:
// an IPv6 address by its /64) and when it last logged in to it or
// registered it.
struct TServerKnownAddress {
    QString UserName;
    QString Address;
    qint64 LastSuccess = 0;  // seconds since the epoch, UTC
};

struct TServerDevice {
    QString DeviceTag;
    qint64 FetchedRevision = 0;
    qint64 UploadRevision = 0;
    // Table name -> the columns of the device's last upload.
    QMap<QString, QStringList> UploadColumns;
    // Its last "Completed" or merge; 0 once the operator forgot it.
    qint64 LastSeen = 0;
    // Above 0: a removal it had not fetched was dropped (compact, while it
    // was away), the highest such revision. Its copy may hold rows the
    // account no longer has: its next download is full and replaces that
    // copy, and a "Completed" of one at this revision or above ends it.
    qint64 MissedRevision = 0;
    // The id its client gave the last upload merged that named one
    // (UploadIDKey); empty when none did.
    QString UploadID;
};

// The keys of dropped removals an account keeps at most (a device away for
// longer than that many removals sends the rows beyond them up again rather
// than lose a row nobody removed).
inline constexpr int DroppedRemovalsKept = 100000;

// A device's "Completed" at ARevision, at a time (seconds); Replaced: of a
// download that replaced the device's copy.
struct TServerFetchMark {
    QString AccountID;
    QString DeviceTag;
    qint64 Revision = 0;
    qint64 At = 0;
    bool Replaced = false;
};

// A merge met a row that another device stored above the revision its
// upload is based on (IAccountMerge::SetBasedOn): nothing of it is stored.
class EChangedMeanwhile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One merge into an account: rows are added one by one, nothing is visible
// to readers before Commit, and a merge left without Commit leaves the
// account as it was.
class IAccountMerge {
public:
    virtual ~IAccountMerge() = default;
    // The revision up to which the uploading device's copy holds every other
    // device's change (its client's word). From then on a row the account
    // holds with a revision above it, written by another device, refuses
    // the merge: MergeRow raises EChangedMeanwhile for it, whatever it
    // holds (the device's copy of it is older than the account's). Read in
    // the merge's own transaction. Never called: no row refuses.
    virtual void SetBasedOn(qint64 ARevision) = 0;
    // True when the row changed what the account holds.
    virtual bool MergeRow(const QString& ATable, const QString& AKey, const TTransferRow& ARow) = 0;
    // Bytes the account's data would take once committed.
    virtual qint64 SizeBytes() = 0;
    // Stores the device's upload columns and the upload's id (AUploadID,
    // when it has one) and, when a row changed, gives the merge the
    // account's next revision, all in one transaction. Answers the revision
    // (unchanged when nothing changed).
    virtual qint64 Commit(const QMap<QString, QStringList>& AUploadColumns, qint64 ANow,
                          const QString& AUploadID = {}) = 0;
};

class IAccountData {
public:
    virtual ~IAccountData() = default;
    virtual qint64 Revision() = 0;
    virtual bool HasRows() = 0;
    // About the bytes a change file of every row takes beside the empty
    // transfer database: TTransferRow::TransferBytes of the rows, summed
    // (kept as the rows change, so that telling it reads none of them).
    virtual qint64 TransferBytes() = 0;
    virtual std::optional<TServerDevice> Device(const QString& ADeviceTag) = 0;
    // Every device of the account, the one seen last first.
    virtual QList<TServerDevice> Devices() = 0;
    // Does not wait for another writer of the account's data (a merge):
    // false, with nothing written, while one holds it. AReplaced: the
    // download replaced the device's copy, which ends its MissedRevision
    // when ARevision reaches it.
    virtual bool SetFetched(const QString& ADeviceTag, qint64 ARevision, qint64 ANow, bool AReplaced = false) = 0;
    // The operator's word that the device is gone: it is taken as unseen
    // since ever (its LastSeen 0), so that it holds no removal back; should
    // it come back after compact dropped one it had not fetched, it
    // downloads in full. False when the account has no such device.
    virtual bool ForgetDevice(const QString& ADeviceTag) = 0;
    // True while a row above ARevision exists that another device uploaded.
    virtual bool HasChangesFromOthers(const QString& ADeviceTag, qint64 ARevision) = 0;
    // Rows with a revision in (AAbove, AUpTo], in no particular order;
    // another device's only unless AIncludeOwn.
    void ForEachChange(const QString& ADeviceTag, qint64 AAbove, qint64 AUpTo, bool AIncludeOwn,
                       const std::function<void(const QString& ATable, const TTransferRow& ARow)>& AVisit)
    {
        ForEachChangeAt(ADeviceTag, AAbove, AUpTo, AIncludeOwn,
                        [&](const QString& ATable, const QString&, qint64, const TTransferRow& ARow) {
                            AVisit(ATable, ARow);
                        });
    }
    // The same rows, each with its key and when it last changed (seconds
    // since the epoch on the server's clock, read as its merge wrote it),
    // all read at once.
    using TChangeVisit =
        std::function<void(const QString& ATable, const QString& AKey, qint64 AChangedAt, const TTransferRow& ARow)>;
    virtual void ForEachChangeAt(const QString& ADeviceTag, qint64 AAbove, qint64 AUpTo, bool AIncludeOwn,
                                 const TChangeVisit& AVisit) = 0;
    // When the earliest of the rows above ARevision that another device
    // wrote was last changed (as ForEachChangeAt tells it); none when there
    // is no such row.
    virtual std::optional<qint64> EarliestChangeFromOthers(const QString& ADeviceTag, qint64 ARevision) = 0;
    virtual std::unique_ptr<IAccountMerge> BeginMerge(const QString& ADeviceTag) = 0;
    // Drops the removals (DeleteFlag 2) changed before ABefore that every
    // device of the account seen since ABefore has fetched (all but the
    // device that made the removal, which holds it already), but for a
    // device already due to download in full. A device unseen since ABefore
    // (one away, lost, or forgotten by the operator) holds nothing back: one
    // that had not fetched a removal dropped gets its MissedRevision, so that
    // when it comes back its copy, which may still hold the row, is
    // replaced rather than merged (a merge would keep the row, and its next
    // edit would bring it back). AMarks: the account's fetch marks not yet
    // in its data, written first. With ADryRun it only counts. Kept: the
    // removals changed before ABefore that a device has not fetched yet;
    // Devices: the devices that now download in full when they come back.
    struct TCompactCount {
        int Dropped = 0;
        int Kept = 0;
        int Devices = 0;
    };
    virtual TCompactCount Compact(qint64 ABefore, bool ADryRun = false, const QList<TServerFetchMark>& AMarks = {}) = 0;
    // The keys of the removals Compact dropped (their rows gone, the keys
    // kept: the latest DroppedRemovalsKept by revision), those above
    // AAbove: what a device that fetched up to AAbove and missed them is to
    // remove, and nothing else.
    virtual void ForEachDroppedRemoval(qint64 AAbove,
                                       const std::function<void(const QString& ATable, const QString& AKey)>& AVisit) = 0;
    virtual qint64 SizeBytes() = 0;
    // A merge leaves its rows in the store's log; this moves them into the
    // main file (the merge job calls it once its client has the answer).
    // A store without such a log does nothing.
    virtual void Checkpoint() {}
};

class IServerStore {
public:
    virtual ~IServerStore() = default;

    // By the name case-folded.
    virtual std::optional<TServerAccount> FindAccount(const QString& AUserName) = 0;
    virtual std::optional<TServerAccount> AccountByID(const QString& AAccountID) = 0;
    // Raises TServerStoreError when the folded name is taken.
    virtual TServerAccount CreateAccount(const QString& AUserName, const QString& APasswordHash, qint64 ANow,
                                         qint64 AQuota) = 0;
    virtual void SetPasswordHash(const QString& AAccountID, const QString& APasswordHash) = 0;
    virtual void SetLastLogin(const QString& AAccountID, qint64 ANow) = 0;
    virtual void SetDisabled(const QString& AAccountID, bool ADisabled) = 0;
    // Removes the account, its data and its partial uploads.
    virtual void DeleteAccount(const QString& AAccountID) = 0;
    // Removes the account as DeleteAccount does, but only while it holds no
    // synchronised data (HasAccountData: whatever its login time says, an
    // account that uploaded is used, and only such a one); answers whether
    // it went.
    virtual bool DeleteUnusedAccount(const QString& AAccountID) = 0;
    virtual QList<TServerAccount> Accounts() = 0;
    virtual int AccountCount() = 0;

    // Remembers that AAddress logged in to, or registered, the account at
    // ANow (seconds); the account keeps its AKeep latest addresses, none
    // from before AForgetBefore. Deleting the account forgets them.
    virtual void SetKnownAddress(const QString& AAccountID, const QString& AAddress, qint64 ANow, int AKeep,
                                 qint64 AForgetBefore) = 0;
    // The addresses known to the accounts there are, from ASince on, the
    // latest first.
    virtual QList<TServerKnownAddress> KnownAddresses(qint64 ASince) = 0;

    // Fetch marks not yet in their account's data: one per account and
    // device (a newer one replaces it), durable when the call returns.
    // Deleting the account forgets them.
    virtual void KeepFetchMark(const TServerFetchMark& AMark) = 0;
    // The account's, or every account's when AAccountID is empty.
    virtual QList<TServerFetchMark> FetchMarks(const QString& AAccountID = {}) = 0;
    // Drops the mark of the account and device while it is still this one.
    virtual void DropFetchMark(const TServerFetchMark& AMark) = 0;

    // A connection of its own to the account's data; safe to use on the
    // thread that opened it while others use their own. Opening writes
    // nothing (but once, to bring data of an older schema up to date), and
    // what it reads is the last committed state, whatever a merge holds.
    virtual std::unique_ptr<IAccountData> OpenAccount(const QString& AAccountID) = 0;

    // Bytes the account's data takes in the store, 0 when it has none yet.
    virtual qint64 AccountBytes(const QString& AAccountID) = 0;
    // Whether the account's data exists yet (OpenAccount makes it): an
    // account is given its file at its first upload, not at its first
    // question.
    virtual bool HasAccountData(const QString& AAccountID) = 0;
    // Bytes free for the store on its disk; -1 when unknown (no disk).
    // Called on the network thread.
    virtual qint64 FreeBytes() { return -1; }

    // Partial uploads. Bytes held for the session, 0 when none.
    virtual qint64 PartSize(const QString& AAccountID, const QString& ASessionID) = 0;
    // Bytes of all the account's parts.
    virtual qint64 PartBytes(const QString& AAccountID) = 0;
    virtual void AppendPart(const QString& AAccountID, const QString& ASessionID, const char* AData, int ACount) = 0;
    virtual void DropPart(const QString& AAccountID, const QString& ASessionID) = 0;
    // A file that holds the part's bytes (for the upload reader).
    virtual QString PartFile(const QString& AAccountID, const QString& ASessionID) = 0;
    // Parts whose last byte is older than ABefore (seconds), dropped.
    virtual int DropPartsOlderThan(qint64 ABefore) = 0;
};

// The folded form of a user name under which it is unique.
QString FoldUserName(const QString& AUserName);
