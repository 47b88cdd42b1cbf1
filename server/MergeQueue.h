#pragma once
// TMergeQueue: each account's merges, one after the other. An "Eof" adds
// its merge to its account's queue without waiting for the merge that runs;
// the one at the head runs while the rest wait (their Progress 0), at most
// a given number of them per account (the caller holds an "Eof" beyond
// them until one has begun).
//
// A merge belongs to the connection whose "Eof" asked for it: its client
// polls "Progress" on that connection and takes its rows as uploaded only
// once it reads 100. When the connection closes first (the run stopped,
// lost its network, gave up waiting, or was killed) the client keeps those
// rows marked as not uploaded and sends them again at its next run, after
// merging what the server then has. Merged meanwhile, that copy would reach
// the other devices and be taken for the newer one whenever the client
// sends it again, over whatever another device edited in between. So a
// merge whose connection closes before its turn leaves the queue at once
// (the caller drops its part), and one that runs then is marked abandoned
// by the caller, and rolls back instead of committing. The same holds for a
// merge whose upload the device's next run asks about (the server answers
// it "not merged"), unless it is committing already: then the answer waits
// for its end.
//
// Used on the network thread only, except AccountLock (the merges' threads)
// and the jobs' atomics.
#include <QHash>
#include <QMutex>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct TServerJob;

// A merge asked for: its job (answered to the connection), the device and
// upload session whose part it merges, and the account's quota then.
struct TMergeRequest {
    std::shared_ptr<TServerJob> Job;
    QString DeviceTag, SessionID;
    qint64 Quota = 0;
};

class TMergeQueue {
public:
    // True when AMaxWaiting merges (at least one) wait behind the account's
    // running one.
    bool Full(const QString& AAccountID, int AMaxWaiting) const;
    void Add(const QString& AAccountID, TMergeRequest ARequest);
    // Whether the account's current merge is at work (neither done nor
    // failed).
    bool Running(const QString& AAccountID) const;
    // The account's merge, running or waiting, that AMatch picks; null when
    // none.
    std::shared_ptr<TServerJob> Find(const QString& AAccountID,
                                     const std::function<bool(const TServerJob& AJob)>& AMatch) const;
    // Takes the merge out of the account's queue while it waits there (its
    // connection closed before its turn); nothing when it is not waiting.
    std::optional<TMergeRequest> TakeWaiting(const QString& AAccountID, const std::shared_ptr<TServerJob>& AJob);
    // For every account whose current merge has ended (or that has none):
    // AIdle(account), then the next waiting merge is handed to AStart,
    // which begins it (it counts as running from then on) or fails it (its
    // Progress -1, and the one after it is handed over). An account with
    // nothing left waiting leaves the queue.
    void Pump(const std::function<void(const QString& AAccountID)>& AIdle,
              const std::function<void(const QString& AAccountID, TMergeRequest& ARequest)>& AStart);

    // The lock a merge of the account holds while it runs (any thread):
    // two merges of one account never write at once.
    std::shared_ptr<QMutex> AccountLock(const QString& AAccountID);

private:
    struct TAccountMerges {
        std::shared_ptr<TServerJob> Running;
        std::deque<TMergeRequest> Waiting;
    };
    static bool AtWork(const TAccountMerges& AMerges);
    QHash<QString, TAccountMerges> FMerges;
    QMutex FLocksGuard;
    std::map<QString, std::shared_ptr<QMutex>> FLocks;
};
