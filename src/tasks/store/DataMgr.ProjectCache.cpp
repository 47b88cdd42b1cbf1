#include "tasks/store/DataMgr.ProjectCache.h"

#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "tasks/store/SQLite.Task.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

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

const TDataMgrProjectCache::TRecord TDataMgrProjectCache::Walking;

TDataMgrProjectCache::TDataMgrProjectCache()
{
    // The records of both accounts of a working database in a few buckets'
    // time; the index grows beyond that by itself.
    for (TIndex& index : FIndex)
        index.reserve(2048);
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
        index.clear();
    for (TChildren& children : FChildren)
        children.clear();
    FChanged.clear();
    FRecords.clear();
    ++FGeneration;
}

void TDataMgrProjectCache::Load()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("The project cache is loaded from the data centre's task databases");
    Load(*center->GetDMSQLite(true), *center->GetDMSQLite(false));
}

void TDataMgrProjectCache::Load(TDMSQLite& cloudTask, TDMSQLite& localTask)
{
    // A reload finds about as many records as the last load: the index
    // takes that size at once instead of growing through every power of two.
    std::array<qsizetype, 2> sizes{};
    for (size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = FIndex[i].size();
    Clear();
    for (size_t i = 0; i < sizes.size(); ++i)
        FIndex[i].reserve(std::max<qsizetype>(2048, sizes[i]));
    try {
        for (const auto& [db, cloudAccount] : {std::pair{&cloudTask, true}, std::pair{&localTask, false}}) {
            TSQLiteTask task(db);
            task.LoadHashTask([this, cloudAccount = cloudAccount](const QString& taskID, const QString& subject,
                                                                  int gtdType, const QString& parentID) {
                if (!IsBlankStr(taskID))
                    Put(cloudAccount, taskID, parentID, subject, gtdType);
            });
        }
    } catch (...) {
        // Half a cache would show the projects of one account only.
        Clear();
        throw;
    }
    FChanged.clear();
    ++FGeneration;
    TDataMgrTaskBase::RefreshAllProjectSubjects();
}

TDataMgrProjectCache::TRecord* TDataMgrProjectCache::Find(bool cloudAccount, const QString& taskID) const
{
    return FIndex[size_t(AccountIndex(cloudAccount))].value(taskID, nullptr);
}

void TDataMgrProjectCache::Link(TRecord* record)
{
    record->ChildIndex = -1;
    if (record->ParentID.isEmpty())
        return;
    std::vector<TRecord*>& siblings = FChildren[size_t(AccountIndex(record->CloudAccount))][record->ParentID];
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
        TRecord* last = siblings.back();
        siblings[size_t(record->ChildIndex)] = last;
        last->ChildIndex = record->ChildIndex;
        siblings.pop_back();
        if (siblings.empty())
            children.erase(it);
    }
    record->ChildIndex = -1;
}

TDataMgrProjectCache::TChange TDataMgrProjectCache::Put(bool cloudAccount, const QString& taskID,
                                                        const QString& parentID, const QString& subject,
                                                        int gtdType)
{
    const QString parent = ParentKey(parentID);
    // One look-up finds the record or makes its place in the index.
    TRecord*& indexed = FIndex[size_t(AccountIndex(cloudAccount))][taskID];
    if (TRecord* record = indexed) {
        const bool newParent = record->ParentID != parent;
        const bool newKindClass = IsProjectKind(record->GTDType) != IsProjectKind(gtdType);
        const bool newSubject = record->Subject != subject;
        if (newParent) {
            Unlink(record);
            record->ParentID = parent;
            Link(record);
        }
        record->GTDType = gtdType;
        record->Subject = subject;
        if (newParent || newKindClass) {
            ++FGeneration;
            return chStructure;
        }
        return newSubject && IsProjectKind(gtdType) ? chProjectSubject : chNone;
    }
    TRecord* record = nullptr;
    try {
        record = &FRecords.emplace_back();
    } catch (...) {
        FIndex[size_t(AccountIndex(cloudAccount))].remove(taskID);
        throw;
    }
    record->CloudAccount = cloudAccount;
    record->TaskID = taskID;
    record->ParentID = parent;
    record->Subject = subject;
    record->GTDType = gtdType;
    indexed = record;
    Link(record);
    // Walks that ended at this key, unknown until now, may go on from here.
    ++FGeneration;
    return chStructure;
}

bool TDataMgrProjectCache::GetTask(bool cloudAccount, const QString& taskID, TTaskCacheEntry& entry) const
{
    const TRecord* record = Find(cloudAccount, taskID);
    if (!record)
        return false;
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
    const quint64 pass = ++FCollectPass;
    std::array<QStringList, 2> keys;
    std::vector<TRecord*> pending;
    const auto name = [&](TRecord* record) {
        if (record->CollectedAt == pass)
            return;
        record->CollectedAt = pass;
        keys[size_t(AccountIndex(record->CloudAccount))] << record->TaskID;
    };
    const auto expand = [&](TRecord* record) {
        if (record->ExpandedAt == pass)
            return;
        record->ExpandedAt = pass;
        const TChildren& children = FChildren[size_t(AccountIndex(record->CloudAccount))];
        const auto it = children.constFind(record->TaskID);
        if (it != children.cend())
            pending.insert(pending.end(), it->begin(), it->end());
    };
    for (TRecord* record : changed) {
        // The changed task's own row shows the project above it; the rows
        // below show it or what is above it, down to the next project.
        name(record);
        expand(record);
        while (!pending.empty()) {
            TRecord* below = pending.back();
            pending.pop_back();
            name(below);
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
        record->ResolvedAt = FGeneration;
        record->Project = &Walking;
        FPath.push_back(record);
        record = record->ParentID.isEmpty() ? nullptr : Find(record->CloudAccount, record->ParentID);
    }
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
    const TRecord* project = Resolve(record);
    return project ? project->Subject : QString();
}
