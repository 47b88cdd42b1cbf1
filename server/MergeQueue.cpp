/*
 * Keeps one current merge and a line of waiting ones for an account, and tells from a job's atomic
 * Progress alone when the next may begin. Add only appends; nothing starts until Pump runs, so
 * Pump has to be called again after an addition and after a merge ends. FMerges has no lock and
 * belongs to one thread, while the map of account mutexes has its own guard.
 */
#include "server/MergeQueue.h"

#include "server/ServerCore.h"

#include <algorithm>

// Progress 0 to 99 means at work; 100 is done, and -1 stands for a failed job as well as for none.
bool TMergeQueue::AtWork(const TAccountMerges& AMerges)
{
    const int progress = AMerges.Running ? AMerges.Running->Progress.load() : -1;
    return progress >= 0 && progress < 100;
}

bool TMergeQueue::Full(const QString& AAccountID, int AMaxWaiting) const
{
    const auto it = FMerges.constFind(AAccountID);
    // A limit of 0 or less counts as 1, so one merge can always wait.
    return it != FMerges.constEnd() && static_cast<int>(it->Waiting.size()) >= std::max(1, AMaxWaiting);
}

void TMergeQueue::Add(const QString& AAccountID, TMergeRequest ARequest)
{
    FMerges[AAccountID].Waiting.push_back(std::move(ARequest));
}

bool TMergeQueue::Running(const QString& AAccountID) const
{
    const auto it = FMerges.constFind(AAccountID);
    return it != FMerges.constEnd() && AtWork(*it);
}

std::shared_ptr<TServerJob> TMergeQueue::Find(const QString& AAccountID,
                                              const std::function<bool(const TServerJob&)>& AMatch) const
{
    const auto merges = FMerges.constFind(AAccountID);
    if (merges == FMerges.constEnd())
        return nullptr;
    if (merges->Running && AMatch(*merges->Running))
        return merges->Running;
    for (const TMergeRequest& request : merges->Waiting)
        if (AMatch(*request.Job))
            return request.Job;
    return nullptr;
}

std::optional<TMergeRequest> TMergeQueue::TakeWaiting(const QString& AAccountID,
                                                      const std::shared_ptr<TServerJob>& AJob)
{
    const auto merges = FMerges.find(AAccountID);
    if (merges == FMerges.end())
        return std::nullopt;
    std::deque<TMergeRequest>& waiting = merges->Waiting;
    const auto it = std::find_if(waiting.begin(), waiting.end(),
                                 [&](const TMergeRequest& ARequest) { return ARequest.Job == AJob; });
    if (it == waiting.end())
        return std::nullopt;
    TMergeRequest taken = std::move(*it);
    waiting.erase(it);
    return taken;
}

void TMergeQueue::Pump(const std::function<void(const QString&)>& AIdle,
                       const std::function<void(const QString&, TMergeRequest&)>& AStart)
{
    for (auto it = FMerges.begin(); it != FMerges.end();) {
        TAccountMerges& merges = *it;
        if (AtWork(merges)) {
            ++it;
            continue;
        }
        const QString account = it.key();
        merges.Running.reset();
        // Neither callback may add an account to the queue: an insertion can rehash FMerges and
        // invalidate the iterator and the reference held here.
        AIdle(account);
        if (merges.Waiting.empty()) {
            it = FMerges.erase(it);
            continue;
        }
        TMergeRequest next = std::move(merges.Waiting.front());
        merges.Waiting.pop_front();
        // Set before AStart, so that Running and Find already see the job during the call.
        merges.Running = next.Job;
        AStart(account, next);
        // A merge that failed without beginning, or that a runner ran at
        // once, has ended already: the loop comes back to the account for
        // the next.
    }
}

std::shared_ptr<QMutex> TMergeQueue::AccountLock(const QString& AAccountID)
{
    QMutexLocker guard(&FLocksGuard);
    auto& slot = FLocks[AAccountID];
    if (!slot)
        slot = std::make_shared<QMutex>();
    // The map keeps its own reference, so later callers get the same mutex.
    return slot;
}
