#pragma once
// TRowOrder: ordered sequences of row slots (small non-negative integers)
// with fast look-ups in both directions: the slot at a position and the
// position of a slot. The in-memory dataset keeps its row order in one; the
// item models keep their sorted, filtered order (and the children of each
// tree node) in another.
//
// Design
// - A sequence is a chain of blocks of up to BlockSize slots, stored
//   contiguously, and a treap over its blocks weighted by their counts.
//   The block treap has n / 32 to n / 64 nodes and stays in the cache, so
//   an operation costs O(log n) steps in cached memory plus one block:
//   a few cache misses whatever n is. A block is split when full and merged
//   with its successor when they fit together in half a block.
// - One TRowOrder holds any number of disjoint sequences (a forest); each is
//   named by its root, which the caller keeps and the mutating calls update.
//   A slot is in at most one sequence at a time.
// - Every slot carries a weight, 0 or 1. Positions and counts see only the
//   slots of weight 1; slots of weight 0 keep their place in the order
//   (a filtered-out row keeps its sorted place while hidden). Changing a
//   weight is O(log n); re-weighting a whole sequence is O(n).
// - A sorted sequence may carry hints (SetHints): a compact value per slot
//   in the sequence's order, kept beside the slots in each block and for
//   each block's first slot in its header, so that sorted inserts and
//   counts compare against memory close at hand and read a row's own
//   values only where hints are equal.
#include "platform/Prefetch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TRowOrder {
public:
    static constexpr int Nil = -1;
    static constexpr int BlockSize = 64;

    // Slots 0 .. capacity-1 may be used; existing sequences stay.
    void Grow(int capacity);
    int Capacity() const { return int(FSlots.size()); }
    // Forgets every sequence.
    void Clear();

    bool Contains(int slot) const { return slot >= 0 && slot < Capacity() && FSlots[std::size_t(slot)].Block != Nil; }
    bool Weight(int slot) const { return FSlots[std::size_t(slot)].Weight != 0; }
    // Slots of weight 1 in the sequence.
    int Count(int root) const { return Cnt(root); }
    // The slot of weight 1 at a position; Nil out of range.
    int At(int root, int position) const;
    // Slots of weight 1 before the slot in its sequence (its position when
    // its own weight is 1).
    int PositionOf(int slot) const;

    // In order over every slot whatever its weight; Nil past the ends.
    int First(int root) const;
    int Last(int root) const;
    int Next(int slot) const;
    int Prev(int slot) const;

    // Inserts a slot that is in no sequence. InsertAfter with after = Nil
    // puts it first; InsertBefore with before = Nil puts it last.
    void InsertAfter(int& root, int after, int slot, bool weight);
    void InsertBefore(int& root, int before, int slot, bool weight);
    // Hints: a 128-bit value per slot that agrees with the order of a
    // sorted sequence (hint(a) < hint(b), compared as unsigned K0 then K1,
    // means a before b; equal hints tell nothing). With a hint function
    // set, each block keeps the hint of its first slot, so that the
    // descents below compare with it instead of reading the slot's values.
    struct THint {
        std::uint64_t K0 = 0;
        std::uint64_t K1 = 0;
    };
    using THintOf = THint (*)(const void* context, int slot);
    void SetHints(THintOf hintOf, const void* context);
    // A slot's hint changed while it kept its place.
    void RefreshHint(int slot);

    // Inserts after every slot s of the sequence with !less(slot, s): the
    // sequence must be sorted by less. With hints, hint is the slot's.
    template <class Less>
    void InsertSorted(int& root, int slot, bool weight, Less less, const THint* hint = nullptr);
    // Slots of weight 1 for which before(s) holds, in a sequence where they
    // all come first (where a slot sorted by before would go). A skip slot
    // is left out: the sequence need only be sorted without it (a row whose
    // value changed, still at its old place). With hints, before(s) must
    // mean "s goes before a slot whose hint is hint".
    template <class Before>
    int CountBefore(int root, Before before, int skip = Nil, const THint* hint = nullptr) const;
    void Erase(int& root, int slot);
    void SetWeight(int slot, bool weight);

    // Makes a sequence of the slots in the given order (none of them in a
    // sequence); weights null means all 1; hints, when hints are on, the
    // slots' hints in the same order (null: asked of the hint function).
    // Returns its root.
    int Build(const int* rowSlots, int count, const std::uint8_t* weights = nullptr, const THint* hints = nullptr);
    // Gives every slot the weight weightOf(slot) returns, visiting them in
    // storage order (not in sequence order), and recounts the sequence:
    // O(n). Only for a TRowOrder that holds this one sequence.
    template <class WeightOf>
    void Reweigh(int& root, WeightOf weightOf);

    // Appends the slots of a sequence in order.
    void Collect(int root, std::vector<int>& out) const;

    // Hints that a slot is about to be looked up: its entry, then (once
    // that has arrived) its block, are fetched while other work goes on.
    void Prefetch(int slot) const
    {
        if (slot >= 0 && slot < Capacity())
            Platform::Prefetch(&FSlots[std::size_t(slot)]);
    }
    void PrefetchBlock(int slot) const
    {
        if (!Contains(slot))
            return;
        const int block = FSlots[std::size_t(slot)].Block;
        const int* items = Items(block);
        for (int i = 0; i < BlockSize; i += 16)
            Platform::Prefetch(items + i);
        if (FHintOf)
            PrefetchHints(block);
    }

private:
    // A block's header: kept apart from its items in a small array, so that
    // the walks over the block treap stay in the cache.
    struct TBlock {
        int Size = 0;
        int Weight = 0;   // of the items
        int First = Nil;  // Items[0], for the descents
        THint FirstHint;  // its hint, when hints are on
        // Treap of the blocks of a sequence.
        int L = Nil;
        int R = Nil;
        int P = Nil;
        int C = 0;        // weight of the sub-tree
    };
    struct TItems {
        int Items[BlockSize];
    };
    struct THints {
        THint Hints[BlockSize];
    };
    static std::uint32_t Prio(int block)
    {
        // A bijection of 32-bit integers (the finaliser of MurmurHash3).
        std::uint32_t h = std::uint32_t(block) ^ 0x9e3779b9u;
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        h ^= h >> 16;
        return h;
    }
    int Cnt(int block) const { return block == Nil ? 0 : FBlocks[std::size_t(block)].C; }
    int* Items(int block) { return FItems[std::size_t(block)].Items; }
    const int* Items(int block) const { return FItems[std::size_t(block)].Items; }
    // The hints of a block's items, kept when hints are on.
    THint* Hints(int block) { return FHints[std::size_t(block)].Hints; }
    const THint* Hints(int block) const { return FHints[std::size_t(block)].Hints; }
    void PrefetchHints(int block) const
    {
        const char* p = reinterpret_cast<const char*>(Hints(block));
        for (std::size_t i = 0; i < sizeof(THints); i += 64)
            Platform::Prefetch(p + i);
    }
    int IndexIn(int block, int slot) const;
    int WeightBefore(int block, int index) const;

    // The block treap.
    int NewBlock();
    void FreeBlock(int block);
    void Recount(int block);
    void AddUp(int block, int delta);
    void RotateUp(int block);
    void RaiseBlock(int& root, int block);
    void InsertBlockAfter(int& root, int after, int block);
    void EraseBlock(int& root, int block);
    int FirstBlock(int root) const;
    int LastBlock(int root) const;
    int NextBlock(int block) const;
    int PrevBlock(int block) const;
    int BlockPosition(int block) const;   // weight of the blocks before it

    // Puts a slot at an index of a block, splitting a full block.
    void PutInBlock(int& root, int block, int index, int slot, bool weight);
    void Place(int& root, int slot, bool weight, int block, int index);
    template <class Less>
    int UpperIndex(int block, int slot, Less less, const THint* hint) const;

    // -1: hint a before hint b; 1: after; 0: equal (tells nothing).
    static int CompareHints(const THint& a, const THint& b)
    {
        if (a.K0 != b.K0)
            return a.K0 < b.K0 ? -1 : 1;
        if (a.K1 != b.K1)
            return a.K1 < b.K1 ? -1 : 1;
        return 0;
    }
    void SetFirst(int block);

    std::vector<TBlock> FBlocks;
    std::vector<TItems> FItems;
    std::vector<THints> FHints;         // beside FItems while hints are on
    THintOf FHintOf = nullptr;
    const void* FHintContext = nullptr;
    std::vector<int> FFreeBlocks;
    // Per slot: its block (Nil = in no sequence) and weight, side by side
    // so that a look-up touches one line.
    struct TSlot {
        int Block = Nil;
        int Weight = 0;
    };
    std::vector<TSlot> FSlots;
    mutable std::vector<int> FPath;     // scratch of CountBefore
};

template <class Less>
int TRowOrder::UpperIndex(int block, int slot, Less less, const THint* hint) const
{
    // The first index whose item slot goes before: by the items' hints
    // where they differ from the slot's.
    const int* items = Items(block);
    const THint* hints = hint && FHintOf ? Hints(block) : nullptr;
    if (hints)
        PrefetchHints(block);
    int low = 0;
    int high = FBlocks[std::size_t(block)].Size;
    while (low < high) {
        const int mid = (low + high) / 2;
        const int byHint = hints ? CompareHints(*hint, hints[mid]) : 0;
        if (byHint < 0 || (byHint == 0 && less(slot, items[mid])))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

template <class Less>
void TRowOrder::InsertSorted(int& root, int slot, bool weight, Less less, const THint* hint)
{
    // The last block whose first item does not come after the slot holds
    // its place; one comparison a level, against the cached hint first.
    const bool hinted = hint && FHintOf;
    int candidate = Nil;
    for (int x = root; x != Nil;) {
        const TBlock& b = FBlocks[std::size_t(x)];
        const int byHint = hinted ? CompareHints(*hint, b.FirstHint) : 0;
        if (byHint < 0 || (byHint == 0 && less(slot, b.First))) {
            x = b.L;
        } else {
            candidate = x;
            x = b.R;
        }
    }
    if (candidate == Nil)
        Place(root, slot, weight, FirstBlock(root), 0);
    else
        Place(root, slot, weight, candidate, UpperIndex(candidate, slot, less, hinted ? hint : nullptr));
}

template <class Before>
int TRowOrder::CountBefore(int root, Before before, int skip, const THint* hint) const
{
    const bool hinted = hint && FHintOf;
    // before() over the sequence without skip is true on a prefix: find the
    // last block whose first item (other than skip) is before, then the
    // turn inside it.
    const bool skipping = skip != Nil && Contains(skip);
    const int skipBlock = skipping ? FSlots[std::size_t(skip)].Block : Nil;
    const int skipWeight = skipping ? FSlots[std::size_t(skip)].Weight : 0;
    // The path from the root to skip's block, to tell whether a left
    // sub-tree counted whole holds skip.
    FPath.clear();
    for (int x = skipBlock; x != Nil; x = FBlocks[std::size_t(x)].P)
        FPath.push_back(x);
    std::size_t onPath = FPath.size();   // FPath[onPath - 1] is the current node while on the path
    auto leftSide = [&](int x, const TBlock& b) {
        const bool skipLeft = onPath >= 2 && FPath[onPath - 1] == x && FPath[onPath - 2] == b.L;
        return Cnt(b.L) - (skipLeft ? skipWeight : 0);
    };
    auto down = [&](int x, int child) {
        if (onPath >= 2 && FPath[onPath - 1] == x && FPath[onPath - 2] == child)
            --onPath;
        else
            onPath = 0;
    };
    int acc = 0;
    int candidate = Nil;
    int candidateBase = 0;
    for (int x = root; x != Nil;) {
        const TBlock& b = FBlocks[std::size_t(x)];
        const int first = b.First != skip ? b.First : b.Size > 1 ? Items(x)[1] : Nil;
        bool right;
        if (first == Nil) {
            // A block of skip alone: the sub-trees beside it tell the side.
            right = b.L != Nil ? before(Last(b.L)) : b.R != Nil && before(First(b.R));
            if (right)
                acc += leftSide(x, b);
        } else {
            // first is before the probe when its hint is lower; the cached
            // hint is the block's first item's, so only when that is first.
            const int byHint = hinted && first == b.First ? CompareHints(b.FirstHint, *hint) : 0;
            right = byHint < 0 || (byHint == 0 && before(first));
            if (right) {
                candidate = x;
                candidateBase = acc + leftSide(x, b);
                acc = candidateBase + b.Weight - (x == skipBlock ? skipWeight : 0);
            }
        }
        const int child = right ? b.R : b.L;
        down(x, child);
        x = child;
    }
    if (candidate == Nil)
        return 0;
    const TBlock& b = FBlocks[std::size_t(candidate)];
    const int* items = Items(candidate);
    const THint* hints = hinted ? Hints(candidate) : nullptr;
    if (hints)
        PrefetchHints(candidate);
    // Binary search over the items without skip.
    const int skipIndex = candidate == skipBlock ? IndexIn(candidate, skip) : -1;
    const int size = b.Size - (skipIndex >= 0 ? 1 : 0);
    auto index = [&](int i) { return skipIndex >= 0 && i >= skipIndex ? i + 1 : i; };
    int low = 0;
    int high = size;
    while (low < high) {
        const int mid = (low + high) / 2;
        const int at = index(mid);
        const int byHint = hints ? CompareHints(hints[at], *hint) : 0;
        if (byHint < 0 || (byHint == 0 && before(items[at])))
            low = mid + 1;
        else
            high = mid;
    }
    // Items 0 .. low-1 (skip left out) are before.
    const int end = skipIndex >= 0 && low > skipIndex ? low + 1 : low;
    int within = WeightBefore(candidate, end);
    if (skipIndex >= 0 && skipIndex < end)
        within -= skipWeight;
    return candidateBase + within;
}

template <class WeightOf>
void TRowOrder::Reweigh(int& root, WeightOf weightOf)
{
    // One pass in storage order; a block's count follows its items'.
    const int size = Capacity();
    for (int slot = 0; slot < size; ++slot) {
        TSlot& entry = FSlots[std::size_t(slot)];
        if (entry.Block == Nil)
            continue;
        const int weight = weightOf(slot) ? 1 : 0;
        if (weight != entry.Weight) {
            FBlocks[std::size_t(entry.Block)].Weight += weight - entry.Weight;
            entry.Weight = weight;
        }
    }
    // Post-order over the block treap.
    std::vector<int> stack;
    std::vector<int> order;
    if (root != Nil)
        stack.push_back(root);
    while (!stack.empty()) {
        const int x = stack.back();
        stack.pop_back();
        order.push_back(x);
        if (FBlocks[std::size_t(x)].L != Nil)
            stack.push_back(FBlocks[std::size_t(x)].L);
        if (FBlocks[std::size_t(x)].R != Nil)
            stack.push_back(FBlocks[std::size_t(x)].R);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        Recount(*it);
}
