#pragma once
// Counts for the server's throttles in memory that does not grow with what
// is counted, and in constant work per event.
//
// TWindowCount: the events of the last window (its length is given with
// every call), counted in 20 slices of it: an event leaves the count once
// its slice has passed, between 19/20 of the window and the whole window
// after it came. A slice holds 65,535 events at most (more are not
// counted).
//
// TThrottleTable: such counts by key (an address; an address and a name)
// for a fixed number of keys at most. Looking a key up counts as its use;
// a new key beyond the limit drops the one used least lately.
#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <list>

class TWindowCount {
public:
    static constexpr int Slices = 20;

    int Total(qint64 ANowMs, qint64 AWindowMs);
    void Add(qint64 ANowMs, qint64 AWindowMs);
    // Takes AOther's events away, slice by slice (both count the same
    // window).
    void Subtract(TWindowCount& AOther, qint64 ANowMs, qint64 AWindowMs);
    // Takes away the event counted last.
    void RemoveLatest(qint64 ANowMs, qint64 AWindowMs);
    // Milliseconds until fewer than ALimit events are counted (as the
    // oldest slices leave); 0 when they are already.
    qint64 MsUntilBelow(qint64 ANowMs, qint64 AWindowMs, int ALimit);

private:
    static qint64 SliceOf(qint64 ANowMs, qint64 AWindowMs)
    {
        return ANowMs / std::max<qint64>(1, AWindowMs / Slices);
    }
    void Advance(qint64 ASlice);

    qint64 FSlice = 0;  // the newest slice counted
    std::array<std::uint16_t, Slices> FCounts{};
};

template <typename TValue>
class TThrottleTable {
public:
    explicit TThrottleTable(int ACapacity) : FCapacity(std::max(1, ACapacity)) {}

    // The key's counts, or nullptr when it has none.
    TValue* Find(const QString& AKey)
    {
        const auto it = FIndex.find(AKey);
        if (it == FIndex.end())
            return nullptr;
        FEntries.splice(FEntries.end(), FEntries, *it);
        return &(*it)->Value;
    }
    // The key's counts, new ones when it has none.
    TValue& Get(const QString& AKey)
    {
        if (TValue* value = Find(AKey))
            return *value;
        if (static_cast<int>(FEntries.size()) >= FCapacity) {
            FIndex.remove(FEntries.front().Key);
            FEntries.pop_front();
        }
        FEntries.push_back(TEntry{AKey, TValue{}});
        FIndex.insert(AKey, std::prev(FEntries.end()));
        return FEntries.back().Value;
    }
    void Remove(const QString& AKey)
    {
        const auto it = FIndex.find(AKey);
        if (it == FIndex.end())
            return;
        FEntries.erase(*it);
        FIndex.erase(it);
    }
    // Drops every key whose counts ADrop answers true for.
    template <typename TDrop>
    void RemoveIf(TDrop ADrop)
    {
        for (auto it = FEntries.begin(); it != FEntries.end();) {
            if (ADrop(it->Value)) {
                FIndex.remove(it->Key);
                it = FEntries.erase(it);
            } else {
                ++it;
            }
        }
    }
    int Size() const { return static_cast<int>(FEntries.size()); }

private:
    struct TEntry {
        QString Key;
        TValue Value;
    };
    int FCapacity;
    std::list<TEntry> FEntries;  // used least lately first
    QHash<QString, typename std::list<TEntry>::iterator> FIndex;
};
