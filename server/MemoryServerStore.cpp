/*
 * Keeps accounts, their rows and devices, known addresses, fetch marks and partial uploads in maps
 * guarded by one mutex. OpenAccount hands out an object that shares the account's state and that
 * mutex with the store. BeginMerge on it gives a merge that gathers rows aside and puts them into
 * the state only at Commit, under one new revision. Compact drops old removals and notes which
 * devices missed them. The mutex is not recursive, so no method may call another locking one while
 * it holds the lock, and the store must outlive the objects it hands out.
 */
#include "server/MemoryServerStore.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <algorithm>

namespace {

class TMemoryAccountData;

// One upload of one device. Rows wait in FPending, so dropping the object without Commit leaves
// the account as it was. The shared state stays alive through FState, but the mutex is only
// referenced.
class TMemoryMerge : public IAccountMerge {
public:
    TMemoryMerge(QMutex& lock, std::shared_ptr<TMemoryServerStore::TAccountState> state, const QString& tag)
        : FLock(lock), FState(std::move(state)), FTag(tag)
    {
        QMutexLocker guard(&FLock);
        // One revision for all rows of the merge: begun at account revision 7, they are stored as
        // 8.
        FNext = FState->Revision + 1;
    }
    void SetBasedOn(qint64 ARevision) override { FBasedOn = ARevision; }
    // Lays the row over what is known of its key and keeps the result for Commit. Returns false
    // when the result equals the stored row, so that nothing is left to write for it.
    bool MergeRow(const QString& ATable, const QString& AKey, const TTransferRow& ARow) override
    {
        QMutexLocker guard(&FLock);
        const auto id = std::make_pair(ATable, AKey);
        const auto pending = FPending.find(id);
        const auto stored = FState->Rows.find(id);
        // With FBasedOn 5, a stored row of revision 6 from another device stops the upload, while
        // one from this device passes. The initial -1 turns the check off.
        if (FBasedOn >= 0 && stored != FState->Rows.end() && stored->second.Revision > FBasedOn
            && stored->second.DeviceTag != FTag)
            throw EChangedMeanwhile("Another device changed a row of the upload since the revision it is based on");
        TTransferRow merged = ARow;
        // The pending row comes first because it already contains the stored one; overlaying the
        // stored row again would lose what this upload brought earlier.
        if (pending != FPending.end())
            merged = pending->second.Overlaid(ARow);
        else if (stored != FState->Rows.end())
            merged = stored->second.Row.Overlaid(ARow);
        if (stored != FState->Rows.end() && merged.SameContent(stored->second.Row)) {
            // An earlier row of the same upload may have changed this key; the key is now back at
            // its stored content, so that pending change must go too.
            FPending.erase(id);
            return false;
        }
        FPending[id] = merged;
        return true;
    }
    qint64 SizeBytes() override { return 0; }
    // Writes the device record in any case, but raises the account's revision only when rows are
    // pending. Returns the revision the account then has.
    qint64 Commit(const QMap<QString, QStringList>& AUploadColumns, qint64 ANow, const QString& AUploadID = {}) override
    {
        QMutexLocker guard(&FLock);
        TServerDevice& device = FState->Devices[FTag];
        device.DeviceTag = FTag;
        device.UploadColumns = AUploadColumns;
        device.LastSeen = ANow;
        // An empty ID leaves the one from an earlier upload in place.
        if (!AUploadID.isEmpty())
            device.UploadID = AUploadID;
        // Without changed rows UploadRevision stays as it was too, and other devices get nothing
        // new to fetch.
        if (FPending.empty())
            return FState->Revision;
        for (auto& [id, row] : FPending)
            FState->Rows[id] = TMemoryServerStore::TStoredRow{FNext, FTag, ANow, row};
        FState->Revision = FNext;
        device.UploadRevision = FNext;
        return FNext;
    }
private:
    QMutex& FLock;
    std::shared_ptr<TMemoryServerStore::TAccountState> FState;
    QString FTag;
    qint64 FNext = 1;
    qint64 FBasedOn = -1;
    std::map<std::pair<QString, QString>, TTransferRow> FPending;
};

// A view of one account's state. It holds the state by shared pointer, so it can still be used
// after DeleteAccount has removed the account from the store, though its changes then reach no
// later OpenAccount.
class TMemoryAccountData : public IAccountData {
public:
    TMemoryAccountData(QMutex& lock, std::shared_ptr<TMemoryServerStore::TAccountState> state)
        : FLock(lock), FState(std::move(state)) {}
    qint64 Revision() override
    {
        QMutexLocker guard(&FLock);
        return FState->Revision;
    }
    bool HasRows() override
    {
        QMutexLocker guard(&FLock);
        // Removals are stored as rows, so an account with nothing but removals still has rows
        // until Compact drops them.
        return !FState->Rows.empty();
    }
    qint64 TransferBytes() override
    {
        QMutexLocker guard(&FLock);
        qint64 bytes = 0;
        for (const auto& [id, row] : FState->Rows)
            bytes += row.Row.TransferBytes(id.second.toUtf8().size());
        return bytes;
    }
    std::optional<TServerDevice> Device(const QString& ADeviceTag) override
    {
        QMutexLocker guard(&FLock);
        const auto it = FState->Devices.find(ADeviceTag);
        if (it == FState->Devices.end())
            return std::nullopt;
        return it->second;
    }
    QList<TServerDevice> Devices() override
    {
        QMutexLocker guard(&FLock);
        QList<TServerDevice> result;
        for (const auto& [tag, device] : FState->Devices)
            result << device;
        // Last seen first; devices with equal times stay in the map's order by tag.
        std::stable_sort(result.begin(), result.end(),
                         [](const TServerDevice& a, const TServerDevice& b) { return a.LastSeen > b.LastSeen; });
        return result;
    }
    bool SetFetched(const QString& ADeviceTag, qint64 ARevision, qint64 ANow, bool AReplaced) override
    {
        QMutexLocker guard(&FLock);
        WriteFetched(*FState, ADeviceTag, ARevision, ANow, AReplaced);
        return true;
    }
    bool ForgetDevice(const QString& ADeviceTag) override
    {
        QMutexLocker guard(&FLock);
        const auto it = FState->Devices.find(ADeviceTag);
        if (it == FState->Devices.end())
            return false;
        // The record stays, with its revisions. A last-seen time of 0 makes Compact, given a
        // positive ABefore, stop waiting for this device until a later fetch or upload sets the
        // time again.
        it->second.LastSeen = 0;
        return true;
    }
    bool HasChangesFromOthers(const QString& ADeviceTag, qint64 ARevision) override
    {
        QMutexLocker guard(&FLock);
        for (const auto& [id, row] : FState->Rows)
            if (row.Revision > ARevision && row.DeviceTag != ADeviceTag)
                return true;
        return false;
    }
    // Visits the rows with a revision above AAbove and up to AUpTo: 5 and 8 give 6, 7 and 8. The
    // order is by table and key, not by revision.
    void ForEachChangeAt(const QString& ADeviceTag, qint64 AAbove, qint64 AUpTo, bool AIncludeOwn,
                         const TChangeVisit& AVisit) override
    {
        // Copied under the lock and visited after it is released, so AVisit may call back into the
        // store without a deadlock and later changes do not disturb the loop.
        std::vector<std::pair<std::pair<QString, QString>, TMemoryServerStore::TStoredRow>> rows;
        {
            QMutexLocker guard(&FLock);
            for (const auto& [id, row] : FState->Rows)
                if (row.Revision > AAbove && row.Revision <= AUpTo && (AIncludeOwn || row.DeviceTag != ADeviceTag))
                    rows.emplace_back(id, row);
        }
        for (const auto& [id, row] : rows)
            AVisit(id.first, id.second, row.ChangedAt, row.Row);
    }
    std::optional<qint64> EarliestChangeFromOthers(const QString& ADeviceTag, qint64 ARevision) override
    {
        QMutexLocker guard(&FLock);
        std::optional<qint64> earliest;
        for (const auto& [id, row] : FState->Rows)
            if (row.Revision > ARevision && row.DeviceTag != ADeviceTag)
                earliest = std::min(earliest.value_or(row.ChangedAt), row.ChangedAt);
        return earliest;
    }
    std::unique_ptr<IAccountMerge> BeginMerge(const QString& ADeviceTag) override
    {
        // No lock here: the constructor takes it, and holding it already would block forever.
        return std::make_unique<TMemoryMerge>(FLock, FState, ADeviceTag);
    }
    // Drops removals changed before ABefore, unless a device seen since then still has to fetch
    // them. Devices not waited for get a MissedRevision instead. With ABefore 1000, a removal of
    // revision 7 changed at 900 is kept while another device seen at 1200 has fetched only 5; had
    // that device been seen at 800, the removal would go and the device would be marked with 7.
    TCompactCount Compact(qint64 ABefore, bool ADryRun, const QList<TServerFetchMark>& AMarks) override
    {
        QMutexLocker guard(&FLock);
        // A dry run works on a copy.
        TMemoryServerStore::TAccountState copy;
        if (ADryRun)
            copy = *FState;
        TMemoryServerStore::TAccountState& state = ADryRun ? copy : *FState;
        // The marks are applied before the rows are judged, so that fetches known only from them
        // count. WriteFetched is used because SetFetched would lock again.
        for (const TServerFetchMark& mark : AMarks)
            WriteFetched(state, mark.DeviceTag, mark.Revision, mark.At, mark.Replaced);
        TCompactCount result;
        std::map<QString, qint64> missed;
        for (auto it = state.Rows.begin(); it != state.Rows.end();) {
            const TMemoryServerStore::TStoredRow& row = it->second;
            // Ordinary rows are never dropped, however old, nor is a removal changed exactly at
            // ABefore.
            if (!row.Row.IsRemoval() || row.ChangedAt >= ABefore) {
                ++it;
                continue;
            }
            // A device that already missed a removal is not waited for, and the removal's own
            // device needs no fetch of it.
            const bool unfetched = std::any_of(state.Devices.begin(), state.Devices.end(), [&](const auto& device) {
                return device.second.LastSeen >= ABefore && device.second.MissedRevision == 0
                       && device.second.FetchedRevision < row.Revision && device.first != row.DeviceTag;
            });
            if (unfetched) {
                ++result.Kept;
                ++it;
                continue;
            }
            // Past the check above, the devices still behind this row are the ones not waited for.
            // Each remembers the highest revision it missed.
            for (const auto& [tag, device] : state.Devices)
                if ((device.LastSeen < ABefore || device.MissedRevision > 0) && device.FetchedRevision < row.Revision
                    && tag != row.DeviceTag)
                    missed[tag] = std::max(missed[tag], row.Revision);
            ++result.Dropped;
            // Must come before the erase, which ends both the iterator and the row reference.
            state.DroppedRemovals[it->first] = row.Revision;
            it = state.Rows.erase(it);
        }
        // The latest kept, by revision.
        if (state.DroppedRemovals.size() > size_t(DroppedRemovalsKept)) {
            std::vector<std::pair<qint64, std::pair<QString, QString>>> byRevision;
            for (const auto& [id, revision] : state.DroppedRemovals)
                byRevision.emplace_back(revision, id);
            // Sorted by rising revision and cut to the surplus, so the list holds what is to be
            // forgotten: with three keys too many, the three of the lowest revisions.
            std::sort(byRevision.begin(), byRevision.end());
            byRevision.resize(byRevision.size() - size_t(DroppedRemovalsKept));
            for (const auto& [revision, id] : byRevision)
                state.DroppedRemovals.erase(id);
        }
        for (const auto& [tag, revision] : missed) {
            TServerDevice& device = state.Devices[tag];
            // Counts only devices marked for the first time; one that missed something before just
            // has its revision raised.
            if (device.MissedRevision == 0)
                ++result.Devices;
            device.MissedRevision = std::max(device.MissedRevision, revision);
        }
        return result;
    }
    // Gathers the keys under the lock and visits them after it, as ForEachChangeAt does. Only the
    // newest DroppedRemovalsKept keys are there to be found.
    void ForEachDroppedRemoval(qint64 AAbove,
                               const std::function<void(const QString&, const QString&)>& AVisit) override
    {
        std::vector<std::pair<QString, QString>> keys;
        {
            QMutexLocker guard(&FLock);
            for (const auto& [id, revision] : FState->DroppedRemovals)
                if (revision > AAbove)
                    keys.push_back(id);
        }
        for (const auto& [table, key] : keys)
            AVisit(table, key);
    }
    qint64 SizeBytes() override { return 0; }
private:
    // The lock held.
    static void WriteFetched(TMemoryServerStore::TAccountState& AState, const QString& ADeviceTag, qint64 ARevision,
                             qint64 ANow, bool AReplaced)
    {
        // Makes the record when the tag is new, so a device that only fetches is known as well.
        TServerDevice& device = AState.Devices[ADeviceTag];
        device.DeviceTag = ADeviceTag;
        device.FetchedRevision = ARevision;
        device.LastSeen = ANow;
        // Only a replacing fetch that reaches the missed revision clears it: a device that missed
        // 7 is cleared by one at 9, but not by one at 6 or by an ordinary fetch.
        if (AReplaced && device.MissedRevision <= ARevision)
            device.MissedRevision = 0;
    }
    QMutex& FLock;
    std::shared_ptr<TMemoryServerStore::TAccountState> FState;
};

} // namespace

TMemoryServerStore::TMemoryServerStore() = default;
TMemoryServerStore::~TMemoryServerStore() = default;

// Compares folded names on both sides, so names that fold alike are the same user. CreateAccount
// relies on this to refuse a second one.
std::optional<TServerAccount> TMemoryServerStore::FindAccount(const QString& AUserName)
{
    QMutexLocker guard(&FLock);
    const QString folded = FoldUserName(AUserName);
    for (const auto& [id, account] : FAccounts)
        if (FoldUserName(account.UserName) == folded)
            return account;
    return std::nullopt;
}

std::optional<TServerAccount> TMemoryServerStore::AccountByID(const QString& AAccountID)
{
    QMutexLocker guard(&FLock);
    const auto it = FAccounts.find(AAccountID);
    if (it == FAccounts.end())
        return std::nullopt;
    return it->second;
}

TServerAccount TMemoryServerStore::CreateAccount(const QString& AUserName, const QString& APasswordHash, qint64 ANow,
                                                 qint64 AQuota)
{
    // Called before the lock is taken, since FindAccount takes the same mutex.
    if (FindAccount(AUserName))
        throw TServerStoreError("User name taken");
    QMutexLocker guard(&FLock);
    TServerAccount account;
    account.AccountID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    account.UserName = AUserName;
    account.PasswordHash = APasswordHash;
    account.Created = ANow;
    account.Quota = AQuota;
    FAccounts[account.AccountID] = account;
    // Made together with the account, even though empty: OpenAccount throws for an account without
    // it.
    FData[account.AccountID] = std::make_shared<TAccountState>();
    return account;
}

// An unknown account is passed over silently, as in SetLastLogin and SetDisabled.
void TMemoryServerStore::SetPasswordHash(const QString& AAccountID, const QString& APasswordHash)
{
    QMutexLocker guard(&FLock);
    const auto it = FAccounts.find(AAccountID);
    if (it != FAccounts.end())
        it->second.PasswordHash = APasswordHash;
}

void TMemoryServerStore::SetLastLogin(const QString& AAccountID, qint64 ANow)
{
    QMutexLocker guard(&FLock);
    const auto it = FAccounts.find(AAccountID);
    if (it != FAccounts.end())
        it->second.LastLogin = ANow;
}

void TMemoryServerStore::SetDisabled(const QString& AAccountID, bool ADisabled)
{
    QMutexLocker guard(&FLock);
    const auto it = FAccounts.find(AAccountID);
    if (it != FAccounts.end())
        it->second.Disabled = ADisabled;
}

// Removes the account from every map that is keyed by it; a new map of that kind has to be added
// here and in DeleteUnusedAccount.
void TMemoryServerStore::DeleteAccount(const QString& AAccountID)
{
    QMutexLocker guard(&FLock);
    FAccounts.erase(AAccountID);
    FData.erase(AAccountID);
    FKnownAddresses.erase(AAccountID);
    std::erase_if(FFetchMarks, [&](const auto& mark) { return mark.first.first == AAccountID; });
    // The key is (account, session). erase returns the next element, since the erased iterator can
    // no longer be advanced.
    for (auto it = FParts.begin(); it != FParts.end();)
        it = it->first.first == AAccountID ? FParts.erase(it) : std::next(it);
}

bool TMemoryServerStore::DeleteUnusedAccount(const QString& AAccountID)
{
    QMutexLocker guard(&FLock);
    const auto it = FAccounts.find(AAccountID);
    if (it == FAccounts.end())
        return false;
    // Its data is made with it here: data that a device merged or fetched
    // into keeps it.
    const auto data = FData.find(AAccountID);
    // A device record alone is enough: a device that fetched at revision 0 keeps the account.
    // Partial uploads do not count and are dropped with it.
    if (data != FData.end() && (data->second->Revision > 0 || !data->second->Devices.empty()))
        return false;
    FAccounts.erase(it);
    FData.erase(AAccountID);
    FKnownAddresses.erase(AAccountID);
    std::erase_if(FFetchMarks, [&](const auto& mark) { return mark.first.first == AAccountID; });
    for (auto part = FParts.begin(); part != FParts.end();)
        part = part->first.first == AAccountID ? FParts.erase(part) : std::next(part);
    return true;
}

// Notes a success from AAddress, forgets addresses last used before AForgetBefore, then drops the
// oldest until AKeep are left. With AKeep 2 and times 10, 20 and a new 30, the one of 10 goes.
void TMemoryServerStore::SetKnownAddress(const QString& AAccountID, const QString& AAddress, qint64 ANow, int AKeep,
                                         qint64 AForgetBefore)
{
    QMutexLocker guard(&FLock);
    std::map<QString, qint64>& known = FKnownAddresses[AAccountID];
    known[AAddress] = ANow;
    std::erase_if(known, [&](const auto& address) { return address.second < AForgetBefore; });
    // A negative AKeep counts as 0; otherwise the loop would go on with an empty map and erase its
    // end. With 0 the address just noted goes too.
    while (static_cast<int>(known.size()) > std::max(0, AKeep))
        known.erase(std::min_element(known.begin(), known.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; }));
}

QList<TServerKnownAddress> TMemoryServerStore::KnownAddresses(qint64 ASince)
{
    QMutexLocker guard(&FLock);
    QList<TServerKnownAddress> result;
    for (const auto& [id, known] : FKnownAddresses) {
        const auto account = FAccounts.find(id);
        // SetKnownAddress does not check the account, so an entry may have no user name to show.
        if (account == FAccounts.end())
            continue;
        for (const auto& [address, at] : known)
            if (at >= ASince)
                result << TServerKnownAddress{account->second.UserName, address, at};
    }
    std::stable_sort(result.begin(), result.end(), [](const TServerKnownAddress& a, const TServerKnownAddress& b) {
        return a.LastSuccess > b.LastSuccess;
    });
    return result;
}

void TMemoryServerStore::KeepFetchMark(const TServerFetchMark& AMark)
{
    QMutexLocker guard(&FLock);
    // One mark for each account and device: a later one replaces the earlier.
    FFetchMarks[{AMark.AccountID, AMark.DeviceTag}] = AMark;
}

QList<TServerFetchMark> TMemoryServerStore::FetchMarks(const QString& AAccountID)
{
    QMutexLocker guard(&FLock);
    QList<TServerFetchMark> result;
    for (const auto& [key, mark] : FFetchMarks)
        if (AAccountID.isEmpty() || key.first == AAccountID)
            result << mark;
    return result;
}

// Removes the mark only if it is still the one given. If a mark of revision 5 was read and one of
// 8 kept since, dropping the first leaves the second in place.
void TMemoryServerStore::DropFetchMark(const TServerFetchMark& AMark)
{
    QMutexLocker guard(&FLock);
    const auto it = FFetchMarks.find({AMark.AccountID, AMark.DeviceTag});
    if (it != FFetchMarks.end() && it->second.Revision == AMark.Revision && it->second.At == AMark.At
        && it->second.Replaced == AMark.Replaced)
        FFetchMarks.erase(it);
}

QList<TServerAccount> TMemoryServerStore::Accounts()
{
    QMutexLocker guard(&FLock);
    QList<TServerAccount> result;
    for (const auto& [id, account] : FAccounts)
        result << account;
    return result;
}

int TMemoryServerStore::AccountCount()
{
    QMutexLocker guard(&FLock);
    return static_cast<int>(FAccounts.size());
}

// The result shares the state with every other object opened for this account, so a commit through
// one is seen by all.
std::unique_ptr<IAccountData> TMemoryServerStore::OpenAccount(const QString& AAccountID)
{
    QMutexLocker guard(&FLock);
    const auto it = FData.find(AAccountID);
    if (it == FData.end())
        throw TServerStoreError("No such account");
    return std::make_unique<TMemoryAccountData>(FLock, it->second);
}

qint64 TMemoryServerStore::PartSize(const QString& AAccountID, const QString& ASessionID)
{
    QMutexLocker guard(&FLock);
    const auto it = FParts.find({AAccountID, ASessionID});
    return it == FParts.end() ? 0 : it->second.first.size();
}

// Sums the encoded rows without their keys, so the figure differs from TransferBytes. An unknown
// account gives 0.
qint64 TMemoryServerStore::AccountBytes(const QString& AAccountID)
{
    QMutexLocker guard(&FLock);
    const auto it = FData.find(AAccountID);
    if (it == FData.end())
        return 0;
    qint64 bytes = 0;
    for (const auto& [key, stored] : it->second->Rows)
        bytes += stored.Row.Encode().size();
    return bytes;
}

bool TMemoryServerStore::HasAccountData(const QString& AAccountID)
{
    QMutexLocker guard(&FLock);
    return FData.find(AAccountID) != FData.end();
}

qint64 TMemoryServerStore::PartBytes(const QString& AAccountID)
{
    QMutexLocker guard(&FLock);
    qint64 bytes = 0;
    for (const auto& [key, part] : FParts)
        if (key.first == AAccountID)
            bytes += part.first.size();
    return bytes;
}

// The first piece creates the part. Each piece renews its time, so DropPartsOlderThan measures
// from the last write, in seconds since the epoch.
void TMemoryServerStore::AppendPart(const QString& AAccountID, const QString& ASessionID, const char* AData, int ACount)
{
    QMutexLocker guard(&FLock);
    auto& part = FParts[{AAccountID, ASessionID}];
    part.first.append(AData, ACount);
    part.second = QDateTime::currentSecsSinceEpoch();
}

void TMemoryServerStore::DropPart(const QString& AAccountID, const QString& ASessionID)
{
    QMutexLocker guard(&FLock);
    FParts.erase({AAccountID, ASessionID});
}

// Writes the bytes received so far to a file and returns its path. Later pieces do not reach the
// file until this is called again, which writes it anew.
QString TMemoryServerStore::PartFile(const QString& AAccountID, const QString& ASessionID)
{
    QMutexLocker guard(&FLock);
    const QString path = FFiles.path() + QLatin1Char('/') + QString::number(qHash(AAccountID + ASessionID), 16)
                         + QStringLiteral(".part");
    QFile file(path);
    const auto it = FParts.find({AAccountID, ASessionID});
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && it != FParts.end())
        file.write(it->second.first);
    return path;
}

// ABefore is in seconds since the epoch, as AppendPart stores them. A part last written exactly
// then stays.
int TMemoryServerStore::DropPartsOlderThan(qint64 ABefore)
{
    QMutexLocker guard(&FLock);
    int dropped = 0;
    for (auto it = FParts.begin(); it != FParts.end();) {
        if (it->second.second < ABefore) {
            it = FParts.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}
