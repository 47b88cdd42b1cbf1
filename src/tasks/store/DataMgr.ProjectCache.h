#pragma once
// TDataMgrProjectCache: the in-memory index of every task of both accounts
// (also deleted ones, and every kind): its kind and parent by key, and the
// subject of the folders, projects and meetings (the only subjects a row
// shows of another; the rest are read from their rows when asked, which
// spares the start a copy of every task's subject).
// It lets every task model show, for each row, the subject of the nearest
// folder, project or meeting at or above the row's parent without a query
// (IProjectSubjectSource), and the change fan-out keeps it current
// (IProjectCacheReceiver).
//
// - Load (at start before the folders, so that its walk of each task
//   table is the start's only one (TaskTableWalk); again after a restore)
//   replaces the whole content with the rows of both task databases. The
//   fan-out then calls UpdateHash for every saved, moved, inserted or
//   batch-announced task: a task's record takes its new kind, parent and
//   subject, or is added. Records are never removed; a deleted task keeps
//   its record until the next Load.
// - Keys compare exactly; the two accounts are apart, so a local and a
//   cloud task with the same key are two records. A blank parent, an
//   account root or an unknown key has the empty project subject.
// - A walk up the parents visits each record at most once, so a cycle of
//   ParentID (possible in synchronised data) ends with the empty subject
//   instead of running on. What a walk found is remembered until the next
//   change of a parent or of a kind, so a load of many rows costs one step
//   per record, not one per ancestor of each row.
// - When an announcement changes what some tasks show as their project (a
//   folder, project or meeting renamed, a task moved, a kind changed, a
//   parent arriving after its children), the cache tells the open task
//   models once at the end of the announcement (EndUpdateHash), naming the
//   task and every task below it down to the next folder, project or
//   meeting (TDataMgrTaskBase::RefreshProjectSubjects). A Load tells them
//   to recompute every row.
//
// The data centre owns one (slot dmProjectCache). Main thread only.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.SyncReceiver.h"
#include "platform/LargeBlock.h"
#include "tasks/store/DataMgr.TaskBase.h"

#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class TDataMgrCenter;
class TDMSQLite;

class TDataMgrProjectCache : public TDataMgrBase, public IProjectCacheReceiver, public IProjectSubjectSource {
public:
    TDataMgrProjectCache();
    ~TDataMgrProjectCache() override;

    // The factory of the data centre's slot dmProjectCache.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    // Replaces the content with every row of the cloud, then the local task
    // database of the data centre, then has every open task model recompute
    // its project subjects. Database errors propagate; the cache is then
    // left empty.
    void Load();
    // The same from the two modules given.
    void Load(TDMSQLite& cloudTask, TDMSQLite& localTask);
    void Clear();
    // The number of records.
    int Count() const { return FCount; }
    // Whether the content is what a Load would read now: loaded from walks
    // of both task databases that still hold (TaskTableWalk), and nothing
    // announced since.
    bool Current() const;

    // ---- IProjectCacheReceiver
    void UpdateHash(bool cloudAccount, const QString& taskID, const QString& parentID, const QString& subject,
                    TGTDType gtdType) override;
    // Tells the open task models of the tasks whose project changed since
    // the last call.
    void EndUpdateHash() override;

    // ---- IProjectSubjectSource
    QString GetProjectSubject(bool cloudAccount, const QString& parentID) const override;

    // The record of a task; false when the cache has none. Its subject is
    // the empty text but for a folder, project or meeting.
    bool GetTask(bool cloudAccount, const QString& taskID, TTaskCacheEntry& entry) const;

private:
    struct TRecord {
        bool CloudAccount = false;
        // The hash of TaskID, kept to spare the key's text on look-ups.
        quint32 Hash = 0;
        QString TaskID;
        QString ParentID; // empty for a top-level task
        QString Subject;  // empty but for a folder, project or meeting
        int GTDType = 0;
        // Where the record sits in its parent's list of children.
        int ChildIndex = -1;
        // The nearest folder, project or meeting at or above the record, as
        // found at generation ResolvedAt (null: none).
        mutable const TRecord* Project = nullptr;
        mutable quint64 ResolvedAt = 0;
        // The refresh pass that last named the record, and that last
        // looked at its children.
        quint64 CollectedAt = 0;
        quint64 ExpandedAt = 0;
    };
    // The records of one account by key: open addressing over the keys'
    // hashes, which sit beside the records' addresses.
    class TIndex {
    public:
        void Reset(qsizetype expected);
        qsizetype Size() const { return FCount; }
        TRecord* Find(QStringView key, quint32 hash) const;
        // The place of the key's record; null when none yet, to be filled
        // by the caller at once.
        TRecord*& Place(QStringView key, quint32 hash);
    private:
        struct TEntry {
            quint32 Hash = 0;
            TRecord* Record = nullptr;
        };
        void Grow();
        using TTable = std::vector<TEntry, Platform::TLargeAllocator<TEntry>>;
        TTable FTable;
        qsizetype FCount = 0;
    };
    using TChildren = QHash<QString, std::vector<TRecord*>>;

    static quint32 HashOf(QStringView key);
    static bool IsProjectKind(int gtdType);
    TRecord* Find(bool cloudAccount, const QString& taskID) const;
    // What a Put changed: nothing any row shows, the subject of a folder,
    // project or meeting, or where some task's nearest project lies (a new
    // record, a new parent, a kind entering or leaving those three).
    enum TChange { chNone, chProjectSubject, chStructure };
    // Adds the task or overwrites its record.
    TChange Put(bool cloudAccount, const QString& taskID, const QString& parentID, const QString& subject,
                int gtdType);
    // A record for a new key: the next one of the storage.
    TRecord& NewRecord();
    void Link(TRecord* record);
    void Unlink(TRecord* record);
    // The lists of children, built at their first use after a load.
    void BuildChildren();
    const TRecord* Resolve(const TRecord* record) const;
    void MarkChanged(TRecord* record);

    std::array<TIndex, 2> FIndex;       // by account (0 local, 1 cloud), then key
    std::array<TChildren, 2> FChildren; // by account, then parent key
    // Whether FChildren lags behind the records (after a load).
    bool FChildrenStale = false;
    // Records stay where they are until Clear (the index and the lists of
    // children point at them); kept in large blocks, not one allocation
    // each (a block is a few megabytes: see Platform::AllocateLarge). A
    // load writes over the records of the last one and drops the rest
    // when it ends.
    static constexpr int BlockShift = 15;
    static constexpr int BlockSize = 1 << BlockShift;
    struct TBlockRelease {
        void operator()(TRecord* block) const noexcept;
    };
    std::vector<std::unique_ptr<TRecord[], TBlockRelease>> FBlocks;
    int FCount = 0;
    // Records of the last load past FCount, still holding their values.
    int FStale = 0;
    // Raised by every change that can move a task's nearest project.
    quint64 FGeneration = 1;
    // Records whose own row or whose descendants' rows may show another
    // project since the last EndUpdateHash.
    std::vector<TRecord*> FChanged;
    quint64 FCollectPass = 0;
    // The records a walk is passing (kept to spare an allocation per walk).
    mutable std::vector<const TRecord*> FPath;
    // The sentinel a walk leaves on the records it is passing.
    static const TRecord Walking;
    // The walks of the tables the last load read (0 local, 1 cloud); zero
    // once anything changed the content.
    std::array<quint64, 2> FLoadedWalks{};
};
