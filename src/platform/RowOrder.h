#pragma once
// TRowOrder: ordered sequences of row slots (small non-negative integers)
// with O(log n) look-ups in both directions: the slot at a position and the
// position of a slot. The in-memory dataset keeps its row order in one; the
// item models keep their sorted, filtered order (and the children of each
// tree node) in another.
//
// Design
// - A treap over implicit positions. The nodes are the slots themselves, so
//   one TRowOrder holds any number of disjoint sequences (a forest); each
//   sequence is named by its root, which the caller keeps and the mutating
//   calls update. A slot is in at most one sequence at a time.
// - Priorities are a fixed bijective hash of the slot: no random state, and
//   a sequence built from a vector is a Cartesian tree made in O(n).
// - Every slot carries a weight, 0 or 1. Positions and counts see only the
//   slots of weight 1; slots of weight 0 keep their place in the order
//   (a filtered-out row keeps its sorted place while hidden). Changing a
//   weight is O(log n); re-weighting a whole sequence is O(n).
// - Insert, erase, re-weight, position and look-up by position are
//   O(log n) expected; Next/Prev are amortised O(1) along a walk.
#include <cstdint>
#include <vector>

class TRowOrder {
public:
    static constexpr int Nil = -1;

    // Slots 0 .. capacity-1 may be used; existing sequences stay.
    void Grow(int capacity);
    int Capacity() const { return int(FNodes.size()); }
    // Forgets every sequence.
    void Clear();

    bool Contains(int slot) const { return slot >= 0 && slot < Capacity() && FNodes[slot].In; }
    bool Weight(int slot) const { return FNodes[slot].W != 0; }
    // Slots of weight 1 in the sequence.
    int Count(int root) const { return root == Nil ? 0 : FNodes[root].C; }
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
    // Inserts after every slot s of the sequence with !less(slot, s): the
    // sequence must be sorted by less.
    template <class Less>
    void InsertSorted(int& root, int slot, bool weight, Less less);
    // Slots of weight 1 for which before(s) holds, in a sequence where they
    // all come first (where a slot sorted by before would go).
    template <class Before>
    int CountBefore(int root, Before before) const;
    void Erase(int& root, int slot);
    void SetWeight(int slot, bool weight);

    // Makes a sequence of the slots in the given order (none of them in a
    // sequence); weights null means all 1. Returns its root.
    int Build(const int* slots, int count, const std::uint8_t* weights = nullptr);
    // Gives every slot the weight weightOf(slot) returns, visiting them in
    // storage order (not in sequence order), and recounts the sequence:
    // O(n). Only for a TRowOrder that holds this one sequence.
    template <class WeightOf>
    void Reweigh(int& root, WeightOf weightOf);

    // Appends the slots of a sequence in order.
    void Collect(int root, std::vector<int>& out) const;

private:
    struct TNode {
        int L = Nil;
        int R = Nil;
        int P = Nil;
        int C = 0;              // weight of the subtree
        std::uint8_t W = 0;
        bool In = false;
    };
    static std::uint32_t Prio(int slot)
    {
        // A bijection of 32-bit integers (the finaliser of MurmurHash3).
        std::uint32_t h = std::uint32_t(slot) ^ 0x9e3779b9u;
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        h ^= h >> 16;
        return h;
    }
    int Cnt(int slot) const { return slot == Nil ? 0 : FNodes[slot].C; }
    void Recount(int slot)
    {
        TNode& n = FNodes[slot];
        n.C = Cnt(n.L) + Cnt(n.R) + n.W;
    }
    void Attach(int slot, bool weight);
    void RotateUp(int slot);
    void AddUp(int from, int delta);
    void FinishInsert(int& root, int slot);
    void RecountAll(int root);

    std::vector<TNode> FNodes;
};

template <class Less>
void TRowOrder::InsertSorted(int& root, int slot, bool weight, Less less)
{
    Attach(slot, weight);
    if (root == Nil) {
        root = slot;
        return;
    }
    int x = root;
    for (;;) {
        TNode& n = FNodes[x];
        if (less(slot, x)) {
            if (n.L == Nil) {
                n.L = slot;
                break;
            }
            x = n.L;
        } else {
            if (n.R == Nil) {
                n.R = slot;
                break;
            }
            x = n.R;
        }
    }
    FNodes[slot].P = x;
    FinishInsert(root, slot);
}

template <class Before>
int TRowOrder::CountBefore(int root, Before before) const
{
    int count = 0;
    for (int x = root; x != Nil;) {
        const TNode& n = FNodes[x];
        if (before(x)) {
            count += Cnt(n.L) + n.W;
            x = n.R;
        } else {
            x = n.L;
        }
    }
    return count;
}

template <class WeightOf>
void TRowOrder::Reweigh(int& root, WeightOf weightOf)
{
    const int size = Capacity();
    for (int slot = 0; slot < size; ++slot) {
        if (FNodes[slot].In)
            FNodes[slot].W = weightOf(slot) ? 1 : 0;
    }
    RecountAll(root);
}
