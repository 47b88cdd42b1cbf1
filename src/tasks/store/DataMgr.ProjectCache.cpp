/*
 * Answers which folder, project or meeting lies nearest at or above a task, from records held in
 * blocks and indexed by account and key. Load rewrites the records in place; later changes come
 * through UpdateHash, which queues those that matter until EndUpdateHash names them and the tasks
 * below to the models. Resolve climbs the parents and remembers its answers until FGeneration
 * rises. Records keep their address until Clear, so the indexes, child lists and queue hold plain
 * pointers, and Load empties all of these before it reuses the records.
 */
#include "tasks/store/DataMgr.ProjectCache.h"

#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/store/TaskTableWalk.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// FIndex, FChildren and the key lists of EndUpdateHash share this order; FLoadedWalks is filled in
// the same order, local first.
int AccountIndex(bool cloudAccount)
{
    return cloudAccount ? 1 : 0;
}

// A top-level task's parent, stored blank or as its account's root, is no
// record: kept as the empty text.
QString ParentKey(const QString& parentID)
{
    return IsBlankStr(parentID) || IsAccountRootID(parentID) ? QString() : parentID;
}

} // namespace

// Only its address matters: Resolve compares pointers with it and does not read its fields.
const TDataMgrProjectCache::TRecord TDataMgrProjectCache::Walking;

// ---------------------------------------------------------------- index

void TDataMgrProjectCache::TBlockRelease::operator()(TRecord* block) const noexcept
{
    // NewRecord constructs all BlockSize records of a block at once, so all are destroyed here,
    // used or not, before the raw memory goes back.
    std::destroy_n(block, BlockSize);
    Platform::FreeLarge(block);
}

void TDataMgrProjectCache::TIndex::Reset(qsizetype expected)
{
    // At most half full: a look-up passes few entries, most of them told
    // apart by their hashes alone.
    size_t capacity = 64;
    // Capacity stays a power of two because look-ups use hash & mask as the slot. For 100 expected
    // keys, 200 slots are wanted and 256 taken.
    while (capacity < size_t(expected) * 2)
        capacity *= 2;
    // With 256 wanted, a table of 256 to 1024 slots is wiped and used again; a smaller or larger
    // one is replaced, the larger to give its memory back.
    if (FTable.size() >= capacity && FTable.size() <= capacity * 4)
        std::fill(FTable.begin(), FTable.end(), TEntry());
    else
        TTable(capacity).swap(FTable);
    FCount = 0;
}

TDataMgrProjectCache::TRecord* TDataMgrProjectCache::TIndex::Find(QStringView key, quint32 hash) const
{
    if (FTable.empty())
        return nullptr;
    const size_t mask = FTable.size() - 1;
    // Probes slot by slot and wraps at the end: with 64 slots, hash 130 starts at slot 2, then
    // tries 3. An empty slot proves the key absent, since entries are not removed singly, and the
    // half-empty table guarantees that one is met.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TEntry& e = FTable[i];
        if (!e.Record)
            return nullptr;
        if (e.Hash == hash && QStringView(e.Record->TaskID) == key)
            return e.Record;
    }
}

TDataMgrProjectCache::TRecord*& TDataMgrProjectCache::TIndex::Place(QStringView key, quint32 hash)
{
    // Must come before a slot is chosen, as Grow replaces the table and would leave the returned
    // reference dangling. With 64 slots the 33rd key gives 33 * 2 = 66 and doubles the table.
    if (size_t(FCount + 1) * 2 > FTable.size())
        Grow();
    const size_t mask = FTable.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        TEntry& e = FTable[i];
        if (!e.Record) {
            // The key is counted here while Record is still null, so the caller has to store the
            // address before any other use of the index.
            e.Hash = hash;
            ++FCount;
            return e.Record;
        }
        if (e.Hash == hash && QStringView(e.Record->TaskID) == key)
            return e.Record;
    }
}

void TDataMgrProjectCache::TIndex::Grow()
{
    TTable old(std::max<size_t>(64, FTable.size() * 2));
    old.swap(FTable);
    const size_t mask = FTable.size() - 1;
    for (const TEntry& e : old) {
        if (!e.Record)
            continue;
        // The old keys are all different, so the stored hash and a free slot suffice and no text
        // is compared; FCount stays the same.
        size_t i = e.Hash & mask;
        while (FTable[i].Record)
            i = (i + 1) & mask;
        FTable[i] = e;
    }
}

quint32 TDataMgrProjectCache::HashOf(QStringView key)
{
    // Folds the upper half of a 64-bit hash into the lower. Widening to quint64 keeps the shift by
    // 32 defined where size_t has only 32 bits.
    const size_t h = qHash(key, 0);
    return quint32(h ^ (quint64(h) >> 32));
}

// ---------------------------------------------------------------- cache

TDataMgrProjectCache::TDataMgrProjectCache()
{
    for (TIndex& index : FIndex)
        index.Reset(0);
}

TDataMgrProjectCache::~TDataMgrProjectCache() = default;

std::unique_ptr<TDataMgrBase> TDataMgrProjectCache::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrProjectCache>();
}

bool TDataMgrProjectCache::IsProjectKind(int gtdType)
{
    return gtdType == gtdFolder || gtdType == gtdProject || gtdType == gtdMeeting;
}

// ---------------------------------------------------------------- content

void TDataMgrProjectCache::Clear()
{
    for (TIndex& index : FIndex)
        index.Reset(0);
    for (TChildren& children : FChildren)
        children.clear();
    FChildrenStale = false;
    FChanged.clear();
    // Swapping with an empty vector frees the blocks and the vector's own storage; the pointers
    // into them were dropped above.
    decltype(FBlocks)().swap(FBlocks);
    FCount = 0;
    FStale = 0;
    ++FGeneration;
    FLoadedWalks = {};
}

bool TDataMgrProjectCache::Current() const
{
    TDataMgrCenter* center = DataMgrCenter();
    // A zero walk means that nothing is loaded or that an announcement came since the load.
    if (!center || !FLoadedWalks[0] || !FLoadedWalks[1])
        return false;
    return TaskTableWalk::Holding(*center->GetDMSQLite(true)) == FLoadedWalks[1] &&
           TaskTableWalk::Holding(*center->GetDMSQLite(false)) == FLoadedWalks[0];
}

void TDataMgrProjectCache::Load()
{
    TDataMgrCenter* center = DataMgrCenter();
    // Thrown before anything is touched, so the present content survives, unlike after a database
    // error.
    if (!center)
        throw std::logic_error("The project cache is loaded from the data centre's task databases");
    Load(*center->GetDMSQLite(true), *center->GetDMSQLite(false));
}

void TDataMgrProjectCache::Load(TDMSQLite& cloudTask, TDMSQLite& localTask)
{
    // A reload finds about as many records as the last load: the index
    // takes that size at once, and the new records are written over the
    // old ones, whose rest goes when the load is done.
    for (TIndex& index : FIndex)
        index.Reset(index.Size());
    for (TChildren& children : FChildren)
        children.clear();
    // While this is set Link adds nothing, so a load spends no time on child lists; BuildChildren
    // makes them when an announcement first needs them.
    FChildrenStale = true;
    FChanged.clear();
    FStale = std::max(FStale, FCount);
    FCount = 0;
    ++FGeneration;
    FLoadedWalks = {};
    try {
        for (const auto& [db, cloudAccount] : {std::pair{&cloudTask, true}, std::pair{&localTask, false}}) {
            TSQLiteTask task(db);
            task.LoadHashTask(
                [this, cloudAccount = cloudAccount](const QString& taskID, const QString& subject, int gtdType,
                                                    const QString& parentID) {
                    if (!IsBlankStr(taskID))
                        Put(cloudAccount, taskID, parentID, subject, gtdType);
                },
                GTDTypesFolderProject);
        }
    } catch (...) {
        // Half a cache would show the projects of one account only.
        Clear();
        throw;
    }
    // Frees the texts of records not written over: after 1000 records before and 900 now, slots
    // 900 to 999 are blanked. The blocks themselves stay for later use.
    for (int i = FCount; i < FStale; ++i)
        FBlocks[size_t(i) >> BlockShift][i & (BlockSize - 1)] = TRecord();
    FStale = 0;
    FChanged.clear();
    ++FGeneration;
    // Noted only after both reads succeeded, so Current cannot report a partial load as valid.
    FLoadedWalks = {TaskTableWalk::Holding(localTask), TaskTableWalk::Holding(cloudTask)};
    TDataMgrTaskBase::RefreshAllProjectSubjects();
}

TDataMgrProjectCache::TRecord* TDataMgrProjectCache::Find(bool cloudAccount, const QString& taskID) const
{
    return FIndex[size_t(AccountIndex(cloudAccount))].Find(taskID, HashOf(taskID));
}

TDataMgrProjectCache::TRecord& TDataMgrProjectCache::NewRecord()
{
    // A new block is needed only when every slot is taken; a reload starts again at slot 0 and
    // fills the existing blocks first.
    if (size_t(FCount) == FBlocks.size() * BlockSize) {
        auto* block = static_cast<TRecord*>(Platform::AllocateLarge(sizeof(TRecord) * BlockSize));
        std::uninitialized_value_construct_n(block, BlockSize);
        FBlocks.emplace_back(block);
    }
    // The high bits choose the block and the low 15 the place in it: record 40000 is in block 1 at
    // 40000 - 32768 = 7232.
    TRecord& record = FBlocks[size_t(FCount) >> BlockShift][FCount & (BlockSize - 1)];
    ++FCount;
    // A record of the last load keeps its texts until they are written
    // over; the rest starts afresh.
    record.ChildIndex = -1;
    record.Project = nullptr;
    record.ResolvedAt = 0;
    record.CollectedAt = 0;
    record.ExpandedAt = 0;
    return record;
}

void TDataMgrProjectCache::Link(TRecord* record)
{
    record->ChildIndex = -1;
    if (record->ParentID.isEmpty() || FChildrenStale)
        return;
    std::vector<TRecord*>& siblings = FChildren[size_t(AccountIndex(record->CloudAccount))][record->ParentID];
    // The position is kept so that Unlink can take the record out without searching its siblings.
    record->ChildIndex = int(siblings.size());
    siblings.push_back(record);
}

void TDataMgrProjectCache::Unlink(TRecord* record)
{
    if (record->ChildIndex < 0)
        return;
    TChildren& children = FChildren[size_t(AccountIndex(record->CloudAccount))];
    const auto it = children.find(record->ParentID);
    if (it != children.end()) {
        std::vector<TRecord*>& siblings = it.value();
        // The last sibling fills the gap, so removal costs the same for any list length: taking a
        // out of a, b, c leaves c, b. The order of children is therefore not kept. For the last
        // record itself this is a harmless self-assignment.
        TRecord* last = siblings.back();
        siblings[size_t(record->ChildIndex)] = last;
        last->ChildIndex = record->ChildIndex;
        siblings.pop_back();
        if (siblings.empty())
            children.erase(it);
    }
    record->ChildIndex = -1;
}

void TDataMgrProjectCache::BuildChildren()
{
    if (!FChildrenStale)
        return;
    // Cleared before the loop, because Link returns early while the flag is set.
    FChildrenStale = false;
    for (TChildren& children : FChildren)
        children.clear();
    for (int i = 0; i < FCount; ++i)
        Link(&FBlocks[size_t(i) >> BlockShift][i & (BlockSize - 1)]);
}

TDataMgrProjectCache::TChange TDataMgrProjectCache::Put(bool cloudAccount, const QString& taskID,
                                                        const QString& parentID, const QString& subject,
                                                        int gtdType)
{
    const QString parent = ParentKey(parentID);
    // Only a folder's, project's or meeting's subject is ever shown.
    const QString kept = IsProjectKind(gtdType) ? subject : QString();
    const quint32 hash = HashOf(taskID);
    TIndex& index = FIndex[size_t(AccountIndex(cloudAccount))];
    if (TRecord* record = index.Find(taskID, hash)) {
        // The comparisons come before the record is overwritten. A folder turned into a project
        // stays in the same class; a plain task turned into a project does not, and counts as a
        // change of structure.
        const bool newParent = record->ParentID != parent;
        const bool newKindClass = IsProjectKind(record->GTDType) != IsProjectKind(gtdType);
        const bool newSubject = record->Subject != kept;
        if (newParent) {
            // Unlink finds the list by the old ParentID, so it has to run before the new one is
            // stored, and Link after.
            Unlink(record);
            record->ParentID = parent;
            Link(record);
        }
        record->GTDType = gtdType;
        record->Subject = kept;
        if (newParent || newKindClass) {
            ++FGeneration;
            return chStructure;
        }
        // A rename leaves FGeneration alone: remembered walks point at the project's record, not
        // at its text, and so show the new subject. A plain task's new subject yields chNone.
        return newSubject && IsProjectKind(gtdType) ? chProjectSubject : chNone;
    }
    // The record is made whole before the index points at it.
    TRecord& record = NewRecord();
    record.CloudAccount = cloudAccount;
    record.Hash = hash;
    record.TaskID = taskID;
    record.ParentID = parent;
    record.Subject = kept;
    record.GTDType = gtdType;
    index.Place(taskID, hash) = &record;
    Link(&record);
    // Walks that ended at this key, unknown until now, may go on from here.
    ++FGeneration;
    return chStructure;
}

bool TDataMgrProjectCache::GetTask(bool cloudAccount, const QString& taskID, TTaskCacheEntry& entry) const
{
    const TRecord* record = Find(cloudAccount, taskID);
    if (!record)
        return false;
    // The values are copied, so the entry outlives a later Load; it is left untouched when the key
    // is unknown.
    entry.CloudAccount = record->CloudAccount;
    entry.TaskID = record->TaskID;
    entry.ParentID = record->ParentID;
    entry.Subject = record->Subject;
    entry.GTDType = static_cast<TGTDType>(record->GTDType);
    return true;
}

// ---------------------------------------------------------------- fan-out

void TDataMgrProjectCache::UpdateHash(bool cloudAccount, const QString& taskID, const QString& parentID,
                                      const QString& subject, TGTDType gtdType)
{
    if (IsBlankStr(taskID))
        return;
    // Dropped even if Put finds nothing changed, so after any announcement with a key Current is
    // false until the next Load.
    FLoadedWalks = {};
    if (Put(cloudAccount, taskID, parentID, subject, gtdType) != chNone)
        FChanged.push_back(Find(cloudAccount, taskID));
}

void TDataMgrProjectCache::EndUpdateHash()
{
    if (FChanged.empty())
        return;
    // A model's refresh may announce again and come back here: it finds
    // only what changed since.
    std::vector<TRecord*> changed;
    changed.swap(FChanged);
    // A new pass number outdates the marks of earlier passes without a sweep over the records.
    const quint64 pass = ++FCollectPass;
    std::array<QStringList, 2> keys;
    std::vector<TRecord*> pending;
    // Named and expanded are marked apart: a project met below a changed task is named but not
    // expanded, and must still be expanded if it is itself in the changed list.
    const auto name = [&](TRecord* record) {
        if (record->CollectedAt == pass)
            return;
        record->CollectedAt = pass;
        keys[size_t(AccountIndex(record->CloudAccount))] << record->TaskID;
    };
    const auto expand = [&](TRecord* record) {
        // Also ends the descent when the parents form a cycle.
        if (record->ExpandedAt == pass)
            return;
        record->ExpandedAt = pass;
        const TChildren& children = FChildren[size_t(AccountIndex(record->CloudAccount))];
        const auto it = children.constFind(record->TaskID);
        if (it != children.cend())
            pending.insert(pending.end(), it->begin(), it->end());
    };
    // Has to precede expand, which would find no children after a load.
    BuildChildren();
    for (TRecord* record : changed) {
        // The changed task's own row shows the project above it; the rows
        // below show it or what is above it, down to the next project.
        name(record);
        expand(record);
        while (!pending.empty()) {
            TRecord* below = pending.back();
            pending.pop_back();
            name(below);
            // Rows below a nested project show that project, so the descent stops there. With
            // folder F over task A over project P over task B, renaming F names F, A and P but not
            // B.
            if (!IsProjectKind(below->GTDType))
                expand(below);
        }
    }
    // Both accounts are told; the first failure is raised afterwards.
    std::exception_ptr first;
    for (const bool cloudAccount : {true, false}) {
        try {
            TDataMgrTaskBase::RefreshProjectSubjects(cloudAccount, keys[size_t(AccountIndex(cloudAccount))]);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// ---------------------------------------------------------------- walk

const TDataMgrProjectCache::TRecord* TDataMgrProjectCache::Resolve(const TRecord* start) const
{
    // The path is a shared member, so one walk must finish before the next begins.
    FPath.clear();
    const TRecord* found = nullptr;
    for (const TRecord* record = start; record;) {
        if (IsProjectKind(record->GTDType)) {
            found = record;
            break;
        }
        if (record->ResolvedAt == FGeneration) {
            // Known since the last change, or met a second time in this
            // walk (a cycle of parents): then there is no project.
            found = record->Project == &Walking ? nullptr : record->Project;
            break;
        }
        // The mark is set before climbing on, so a cycle A, B, A meets Walking at the second A and
        // ends with no project.
        record->ResolvedAt = FGeneration;
        record->Project = &Walking;
        FPath.push_back(record);
        record = record->ParentID.isEmpty() ? nullptr : Find(record->CloudAccount, record->ParentID);
    }
    // Gives every record passed the same answer: from C under B under project P, both C and B
    // remember P, and a later walk from B ends after one step. A missing project is remembered as
    // null too.
    for (const TRecord* passed : FPath)
        passed->Project = found;
    return found;
}

QString TDataMgrProjectCache::GetProjectSubject(bool cloudAccount, const QString& parentID) const
{
    if (IsBlankStr(parentID))
        return {};
    const TRecord* record = Find(cloudAccount, parentID);
    if (!record)
        return {};
    // The walk begins at the parent itself, so a project given as parentID is its own answer.
    const TRecord* project = Resolve(record);
    return project ? project->Subject : QString();
}
