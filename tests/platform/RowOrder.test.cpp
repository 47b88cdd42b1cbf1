/*
 * Runs the same changes on a TRowOrder and on a plain vector with a map of weights, then compares
 * the two. A sequence is a row of integer slots, each with a yes-or-no weight, and is reached
 * through a root that the caller keeps and passes to each insert and erase, which may change it.
 * One TRowOrder can hold several sequences at once, and both tests call Grow before they use a
 * slot. ExpectSame does the comparing: the first test calls it between random changes, the second
 * after building, reweighing and erasing in bulk.
 */
#include "platform/RowOrder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// A plain model of one sequence: members in order with their weights.
struct TReference {
    std::vector<int> Slots;
    // Needs an entry for each slot in Slots, since the lookups through at() throw for a missing
    // one.
    std::map<int, bool> Weights;
    // Gives the length of Slots for a slot that is not there, so callers pass members only.
    int IndexOf(int slot) const { return int(std::find(Slots.begin(), Slots.end(), slot) - Slots.begin()); }
    int Count() const
    {
        return int(std::count_if(Slots.begin(), Slots.end(), [this](int s) { return Weights.at(s); }));
    }
};

// The asserts return from this function only; after a failure the calling test carries on.
void ExpectSame(const TRowOrder& order, int root, const TReference& ref)
{
    std::vector<int> collected;
    order.Collect(root, collected);
    ASSERT_EQ(collected, ref.Slots);
    ASSERT_EQ(order.Count(root), ref.Count());
    for (int s = order.First(root), i = 0; s != TRowOrder::Nil; s = order.Next(s), ++i)
        ASSERT_EQ(s, ref.Slots[size_t(i)]);
    for (int s = order.Last(root), i = int(ref.Slots.size()) - 1; s != TRowOrder::Nil; s = order.Prev(s), --i)
        ASSERT_EQ(s, ref.Slots[size_t(i)]);
    // The reference's positions in one walk: asking it slot by slot costs
    // the square of the sequence's length, minutes for a long one under the
    // sanitizers.
    std::vector<int> weighted;
    for (const int s : ref.Slots) {
        ASSERT_TRUE(order.Contains(s));
        const bool weight = ref.Weights.at(s);
        ASSERT_EQ(order.Weight(s), weight);
        // A position is the number of weighted members before the slot, whether or not the slot
        // has weight itself. Weights 1, 0, 1 give positions 0, 1, 1.
        ASSERT_EQ(order.PositionOf(s), int(weighted.size())) << "slot " << s;
        if (weight)
            weighted.push_back(s);
    }
    const int count = int(weighted.size());
    // At counts weighted members only and gives Nil one step outside either end. For slots a, b, c
    // with weights 1, 0, 1, position 0 is a, 1 is c, and -1 and 2 are Nil.
    for (int p = -1; p <= count; ++p)
        ASSERT_EQ(order.At(root, p), p >= 0 && p < count ? weighted[size_t(p)] : TRowOrder::Nil) << "position " << p;
}

} // namespace

TEST(RowOrder, AgreesWithAPlainListUnderRandomChanges)
{
    // Fixed seeds make a failure repeatable, and the trace names the seed.
    for (const quint32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        QRandomGenerator rng(seed);
        const int capacity = 3000;
        TRowOrder order;
        order.Grow(capacity);
        // Two sequences side by side: every change of one must leave the
        // other alone.
        int roots[2] = {TRowOrder::Nil, TRowOrder::Nil};
        TReference refs[2];
        std::vector<int> value(capacity);   // the sort key of a slot
        std::vector<int> free;
        // Pushed from the highest down, so slot 0 is handed out first. An erased slot goes on top
        // and is the next to be reused.
        for (int s = capacity - 1; s >= 0; --s)
            free.push_back(s);
        // Reads value by reference, so a new key counts from the moment it is stored.
        auto less = [&value](int a, int b) { return value[size_t(a)] < value[size_t(b)]; };
        // The first sequence takes inserts at chosen places, the second is kept in key order by
        // InsertSorted.
        const bool sorted[2] = {false, true};
        for (int step = 0; step < 6000; ++step) {
            const int which = rng.bounded(2);
            int& root = roots[which];
            TReference& ref = refs[which];
            const int op = rng.bounded(10);
            // Ops 0 to 4 insert, 5 to 7 erase, 8 flips a weight and 9 changes a key in the sorted
            // sequence. An empty sequence inserts whatever the op, and with no free slot left ops
            // 0 to 4 fall through to the erase.
            if ((op < 5 && !free.empty()) || ref.Slots.empty()) {
                // Reached only when this sequence is empty and the other one holds all the slots.
                if (free.empty())
                    continue;
                const int slot = free.back();
                free.pop_back();
                const bool weight = rng.bounded(4) != 0;
                ref.Weights[slot] = weight;
                // Stored before the insert because less reads it. With only 200 different keys,
                // equal ones turn up often.
                value[size_t(slot)] = rng.bounded(200);
                if (sorted[which]) {
                    order.InsertSorted(root, slot, weight, less);
                    // A new slot goes behind its equals: key 7 put into 5, 7, 7, 9 lands at index
                    // 3.
                    const auto at = std::upper_bound(ref.Slots.begin(), ref.Slots.end(), slot, less);
                    ref.Slots.insert(at, slot);
                } else if (op % 2 == 0) {
                    // Nil as the neighbour means the front here, and the end for InsertBefore
                    // below.
                    const int after = ref.Slots.empty() || rng.bounded(8) == 0
                        ? TRowOrder::Nil : ref.Slots[size_t(rng.bounded(int(ref.Slots.size())))];
                    order.InsertAfter(root, after, slot, weight);
                    ref.Slots.insert(after == TRowOrder::Nil ? ref.Slots.begin()
                                                             : ref.Slots.begin() + ref.IndexOf(after) + 1, slot);
                } else {
                    const int before = ref.Slots.empty() || rng.bounded(8) == 0
                        ? TRowOrder::Nil : ref.Slots[size_t(rng.bounded(int(ref.Slots.size())))];
                    order.InsertBefore(root, before, slot, weight);
                    ref.Slots.insert(before == TRowOrder::Nil ? ref.Slots.end()
                                                              : ref.Slots.begin() + ref.IndexOf(before), slot);
                }
            } else if (op < 8) {
                const int slot = ref.Slots[size_t(rng.bounded(int(ref.Slots.size())))];
                order.Erase(root, slot);
                ref.Slots.erase(ref.Slots.begin() + ref.IndexOf(slot));
                ref.Weights.erase(slot);
                ASSERT_FALSE(order.Contains(slot));
                free.push_back(slot);
            } else if (op == 8) {
                const int slot = ref.Slots[size_t(rng.bounded(int(ref.Slots.size())))];
                const bool weight = !ref.Weights[slot];
                order.SetWeight(slot, weight);
                ref.Weights[slot] = weight;
            } else if (sorted[which]) {
                // A changed value, still at its old place: where would it go?
                const int slot = ref.Slots[size_t(rng.bounded(int(ref.Slots.size())))];
                // Until the slot is erased and inserted again the sequence may be out of order at
                // this one place, so CountBefore is told which slot to leave out. With weighted
                // keys 10, 20, 30 and the 10 changed to 25, the answer is 1, for the 20.
                value[size_t(slot)] = rng.bounded(200);
                TReference without = ref;
                without.Slots.erase(without.Slots.begin() + without.IndexOf(slot));
                int expected = 0;
                for (const int s : without.Slots)
                    expected += less(s, slot) && without.Weights.at(s) ? 1 : 0;
                ASSERT_EQ(order.CountBefore(root, [&](int x) { return less(x, slot); }, slot), expected);
                order.Erase(root, slot);
                order.InsertSorted(root, slot, ref.Weights[slot], less);
                ref.Slots = without.Slots;
                ref.Slots.insert(std::upper_bound(ref.Slots.begin(), ref.Slots.end(), slot, less), slot);
            }
            // A full comparison is slow, so it runs every 97 steps, and also whenever the changed
            // sequence has fewer than five members, where emptying and refilling happen.
            if (step % 97 == 0 || ref.Slots.size() < 5) {
                ExpectSame(order, roots[0], refs[0]);
                ExpectSame(order, roots[1], refs[1]);
            }
        }
        ExpectSame(order, roots[0], refs[0]);
        ExpectSame(order, roots[1], refs[1]);
    }
}

TEST(RowOrder, BuildsAndReweighsWholeSequences)
{
    for (const int size : {0, 1, 63, 64, 65, 1000, 5000}) {
        SCOPED_TRACE(size);
        TRowOrder order;
        order.Grow(size);
        std::vector<int> members(static_cast<size_t>(size));
        // Bytes and not bool, because Build takes a pointer to the weights and std::vector<bool>
        // has no data().
        std::vector<std::uint8_t> weights(static_cast<size_t>(size));
        TReference ref;
        for (int i = 0; i < size; ++i) {
            // Slots run backwards, 4, 3, 2, 1, 0 for size 5, so a mix-up of slot and position
            // shows.
            members[size_t(i)] = size - 1 - i;
            weights[size_t(i)] = i % 3 != 0;
            ref.Weights[size - 1 - i] = i % 3 != 0;
        }
        ref.Slots = members;
        int root = order.Build(members.data(), size, weights.data());
        ExpectSame(order, root, ref);
        // The new weight depends on the slot number and the order stays as built.
        order.Reweigh(root, [](int slot) { return slot % 2 == 0; });
        for (auto& [slot, weight] : ref.Weights)
            weight = slot % 2 == 0;
        ExpectSame(order, root, ref);
        // members keeps the original order while the reference shrinks, so i still means the
        // position at building time. Size 1 ends up empty here.
        for (int i = 0; i < size; i += 7) {
            order.Erase(root, members[size_t(i)]);
            ref.Slots.erase(ref.Slots.begin() + ref.IndexOf(members[size_t(i)]));
        }
        ExpectSame(order, root, ref);
        order.Clear();
        // Index 1 is not a multiple of 7, so this slot was still present before Clear. The size
        // test comes first to keep the lookup inside the vector.
        EXPECT_FALSE(size > 1 && order.Contains(members[1]));
    }
}
