/*
 * Implements ordered slot sequences as small arrays of slots chained by a treap of blocks. An
 * insertion finds a block and an index, Place checks the slot, and PutInBlock shifts the items,
 * splitting a full block. Look-ups go from FSlots to the block and then climb or descend the treap
 * by the sub-tree weights in C. Each change must keep the slot entries, the items, the block's
 * Size, Weight and First, and C in its ancestors in agreement. Blocks are numbers shared by
 * FBlocks, FItems and, with hints on, FHints; NewBlock may reallocate these arrays, so take
 * references only after it.
 */
#include "platform/RowOrder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Only ever enlarges. New entries start with Block Nil, so they belong to no sequence, and
// existing roots stay valid because they are block numbers, not slots.
void TRowOrder::Grow(int capacity)
{
    if (capacity > Capacity())
        FSlots.resize(size_t(capacity));
}

// Every root a caller still holds is meaningless afterwards and must be reset to Nil. The capacity
// and the hint function stay as they were.
void TRowOrder::Clear()
{
    // Swapping with an empty temporary releases the memory, which clear() would keep.
    std::vector<TBlock>().swap(FBlocks);
    std::vector<TItems>().swap(FItems);
    std::vector<THints>().swap(FHints);
    // The free numbers index the arrays just emptied; handing one out later would reach past their
    // end.
    FFreeBlocks.clear();
    std::fill(FSlots.begin(), FSlots.end(), TSlot());
}

void TRowOrder::SetHints(THintOf hintOf, const void* context)
{
    FHintOf = hintOf;
    FHintContext = context;
    if (!FHintOf) {
        std::vector<THints>().swap(FHints);
        return;
    }
    // Covers freed blocks too, so that a block number is a valid index into FHints as it is into
    // FBlocks. Freed blocks have Size 0, so no hint is asked for them.
    FHints.resize(FBlocks.size());
    for (std::size_t block = 0; block < FBlocks.size(); ++block) {
        for (int i = 0; i < FBlocks[block].Size; ++i)
            Hints(int(block))[i] = FHintOf(FHintContext, Items(int(block))[i]);
        // Must follow the loop above, since SetFirst copies the block's hint at index 0 into the
        // header.
        if (FBlocks[block].Size > 0)
            SetFirst(int(block));
    }
}

void TRowOrder::RefreshHint(int slot)
{
    if (!FHintOf || !Contains(slot))
        return;
    const int block = FSlots[size_t(slot)].Block;
    Hints(block)[IndexIn(block, slot)] = FHintOf(FHintContext, slot);
    // The header holds a copy of the first item's hint, and the sorted descents compare with that
    // copy, so it has to follow.
    if (FBlocks[size_t(block)].First == slot)
        SetFirst(block);
}

// Refreshes the header's copy of the first item and its hint. Needed after any change at index 0,
// and only once Size, the items and the hints are up to date.
void TRowOrder::SetFirst(int block)
{
    TBlock& b = FBlocks[size_t(block)];
    b.First = b.Size > 0 ? Items(block)[0] : Nil;
    if (FHintOf && b.First != Nil)
        b.FirstHint = Hints(block)[0];
}

// ---------------------------------------------------------------------------
// Within a block

int TRowOrder::IndexIn(int block, int slot) const
{
    // A linear scan of at most BlockSize integers; items hold no index of their own, so shifting
    // them in a block needs no update of their slot entries.
    const int* items = Items(block);
    const int size = FBlocks[size_t(block)].Size;
    for (int i = 0; i < size; ++i) {
        if (items[i] == slot)
            return i;
    }
    throw std::logic_error("TRowOrder: slot missing from its block");
}

int TRowOrder::WeightBefore(int block, int index) const
{
    const TBlock& b = FBlocks[size_t(block)];
    // Weights are 0 or 1, so a Weight equal to Size means nothing is hidden and the index is
    // itself the answer, without reading any slot entry.
    if (b.Weight == b.Size)
        return index;
    const int* items = Items(block);
    int weight = 0;
    for (int i = 0; i < index; ++i)
        weight += FSlots[size_t(items[i])].Weight;
    return weight;
}

// ---------------------------------------------------------------------------
// The treap of blocks

int TRowOrder::NewBlock()
{
    int block;
    if (!FFreeBlocks.empty()) {
        block = FFreeBlocks.back();
        FFreeBlocks.pop_back();
        // Only the header is reset. Old items and hints stay in the arrays, but Size 0 keeps them
        // from being read.
        FBlocks[size_t(block)] = TBlock();
    } else {
        block = int(FBlocks.size());
        FBlocks.emplace_back();
        FItems.emplace_back();
        if (FHintOf)
            FHints.emplace_back();
    }
    return block;
}

// The block must already be out of its treap and its slots moved or released, as nothing here
// unlinks it.
void TRowOrder::FreeBlock(int block)
{
    FBlocks[size_t(block)] = TBlock();
    FFreeBlocks.push_back(block);
}

// Takes C from the children's counts, so these must be right first; with several blocks to
// recount, go from the bottom up.
void TRowOrder::Recount(int block)
{
    TBlock& b = FBlocks[size_t(block)];
    b.C = Cnt(b.L) + Cnt(b.R) + b.Weight;
}

// Adds delta to the block itself and to every ancestor, as each one's C includes the block's
// weight. The block's own Weight is left to the caller.
void TRowOrder::AddUp(int block, int delta)
{
    for (int x = block; x != Nil; x = FBlocks[size_t(x)].P)
        FBlocks[size_t(x)].C += delta;
}

// Swaps the block with its parent, which must exist, keeping the in-order sequence: the block's
// inner sub-tree passes to the old parent. The root variable is not touched, so a caller must
// update it when the block ends with no parent.
void TRowOrder::RotateUp(int block)
{
    TBlock& e = FBlocks[size_t(block)];
    const int p = e.P;
    TBlock& pb = FBlocks[size_t(p)];
    const int g = pb.P;
    if (pb.L == block) {
        pb.L = e.R;
        if (e.R != Nil)
            FBlocks[size_t(e.R)].P = p;
        e.R = p;
    } else {
        pb.R = e.L;
        if (e.L != Nil)
            FBlocks[size_t(e.L)].P = p;
        e.L = p;
    }
    pb.P = block;
    e.P = g;
    if (g != Nil) {
        if (FBlocks[size_t(g)].L == p)
            FBlocks[size_t(g)].L = block;
        else
            FBlocks[size_t(g)].R = block;
    }
    // The old parent is now a child of the block, so it is recounted first. Blocks further up need
    // nothing: the sub-tree below them holds the same weight as before.
    Recount(p);
    Recount(block);
}

// Restores the heap order, in which a parent has a higher Prio than its children, after a block
// was linked as a leaf.
void TRowOrder::RaiseBlock(int& root, int block)
{
    const std::uint32_t prio = Prio(block);
    while (FBlocks[size_t(block)].P != Nil && Prio(FBlocks[size_t(block)].P) < prio)
        RotateUp(block);
    if (FBlocks[size_t(block)].P == Nil)
        root = block;
}

// Links a block as a leaf directly after another in sequence order, or first when after is Nil.
// The block's Weight must be set beforehand, since its C and the ancestors' counts are taken from
// it.
void TRowOrder::InsertBlockAfter(int& root, int after, int block)
{
    TBlock& n = FBlocks[size_t(block)];
    n.L = n.R = n.P = Nil;
    n.C = n.Weight;
    if (root == Nil) {
        root = block;
        return;
    }
    int parent;
    if (after == Nil) {
        parent = FirstBlock(root);
        FBlocks[size_t(parent)].L = block;
    } else if (FBlocks[size_t(after)].R == Nil) {
        parent = after;
        FBlocks[size_t(parent)].R = block;
    } else {
        // With a right sub-tree present, the successor's place is the left link of that sub-tree's
        // first block, which is free by definition.
        parent = FirstBlock(FBlocks[size_t(after)].R);
        FBlocks[size_t(parent)].L = block;
    }
    FBlocks[size_t(block)].P = parent;
    // Comes before the rotations, which recount only the two blocks they turn; ancestors above
    // them would otherwise miss the new weight.
    AddUp(parent, FBlocks[size_t(block)].Weight);
    RaiseBlock(root, block);
}

// Rotates the block down until it has at most one child, then puts that child in its place. The
// header is not released; FreeBlock does that.
void TRowOrder::EraseBlock(int& root, int block)
{
    for (;;) {
        const TBlock& n = FBlocks[size_t(block)];
        if (n.L == Nil || n.R == Nil)
            break;
        // The child of higher priority goes up, because it becomes the parent of the other one and
        // heap order must hold between them.
        const int child = Prio(n.L) > Prio(n.R) ? n.L : n.R;
        RotateUp(child);
        if (FBlocks[size_t(child)].P == Nil)
            root = child;
    }
    TBlock& n = FBlocks[size_t(block)];
    const int child = n.L != Nil ? n.L : n.R;
    const int p = n.P;
    if (child != Nil)
        FBlocks[size_t(child)].P = p;
    if (p == Nil) {
        // Nil when this was the last block, which is how the caller's root comes to name an empty
        // sequence.
        root = child;
    } else {
        if (FBlocks[size_t(p)].L == block)
            FBlocks[size_t(p)].L = child;
        else
            FBlocks[size_t(p)].R = child;
        AddUp(p, -n.Weight);
    }
    n.L = n.R = n.P = Nil;
}

int TRowOrder::FirstBlock(int root) const
{
    if (root == Nil)
        return Nil;
    while (FBlocks[size_t(root)].L != Nil)
        root = FBlocks[size_t(root)].L;
    return root;
}

int TRowOrder::LastBlock(int root) const
{
    if (root == Nil)
        return Nil;
    while (FBlocks[size_t(root)].R != Nil)
        root = FBlocks[size_t(root)].R;
    return root;
}

// The successor is the first block of the right sub-tree or, without one, the nearest ancestor
// reached from its left side. Climbing out of the last block ends at Nil.
int TRowOrder::NextBlock(int block) const
{
    if (FBlocks[size_t(block)].R != Nil)
        return FirstBlock(FBlocks[size_t(block)].R);
    int x = block;
    int p = FBlocks[size_t(x)].P;
    while (p != Nil && FBlocks[size_t(p)].R == x) {
        x = p;
        p = FBlocks[size_t(p)].P;
    }
    return p;
}

int TRowOrder::PrevBlock(int block) const
{
    if (FBlocks[size_t(block)].L != Nil)
        return LastBlock(FBlocks[size_t(block)].L);
    int x = block;
    int p = FBlocks[size_t(x)].P;
    while (p != Nil && FBlocks[size_t(p)].L == x) {
        x = p;
        p = FBlocks[size_t(p)].P;
    }
    return p;
}

// Starts with the weight to the left and climbs. Each time the path comes up from a right link,
// the parent and its left sub-tree lie before the block and are added.
int TRowOrder::BlockPosition(int block) const
{
    int position = Cnt(FBlocks[size_t(block)].L);
    int x = block;
    for (int p = FBlocks[size_t(x)].P; p != Nil; x = p, p = FBlocks[size_t(p)].P) {
        if (FBlocks[size_t(p)].R == x)
            position += Cnt(FBlocks[size_t(p)].L) + FBlocks[size_t(p)].Weight;
    }
    return position;
}

// ---------------------------------------------------------------------------
// Slots

int TRowOrder::At(int root, int position) const
{
    if (position < 0)
        return Nil;
    int x = root;
    while (x != Nil) {
        const TBlock& b = FBlocks[size_t(x)];
        const int left = Cnt(b.L);
        if (position < left) {
            x = b.L;
            continue;
        }
        // From here position counts within this block. With 10 to the left and a block weight of
        // 5, position 12 becomes 2; position 17 becomes 7, then 2 in the right sub-tree.
        position -= left;
        if (position < b.Weight) {
            const int* items = Items(x);
            if (b.Weight == b.Size)
                return items[position];
            for (int i = 0; i < b.Size; ++i) {
                // The weight is tested first, so position drops only at slots of weight 1 and
                // hidden ones are passed over.
                if (FSlots[size_t(items[i])].Weight && position-- == 0)
                    return items[i];
            }
        }
        position -= b.Weight;
        x = b.R;
    }
    return Nil;
}

// The slot must be in a sequence, as its Block is used as an index. No root is needed: the climb
// finds the top by itself.
int TRowOrder::PositionOf(int slot) const
{
    const int block = FSlots[size_t(slot)].Block;
    return BlockPosition(block) + WeightBefore(block, IndexIn(block, slot));
}

int TRowOrder::First(int root) const
{
    const int block = FirstBlock(root);
    return block == Nil ? Nil : FBlocks[size_t(block)].First;
}

int TRowOrder::Last(int root) const
{
    const int block = LastBlock(root);
    // Size - 1 is a valid index because a block in a treap is never empty: Erase removes it with
    // its last item.
    return block == Nil ? Nil : Items(block)[FBlocks[size_t(block)].Size - 1];
}

int TRowOrder::Next(int slot) const
{
    const int block = FSlots[size_t(slot)].Block;
    const int i = IndexIn(block, slot);
    if (i + 1 < FBlocks[size_t(block)].Size)
        return Items(block)[i + 1];
    const int next = NextBlock(block);
    return next == Nil ? Nil : FBlocks[size_t(next)].First;
}

int TRowOrder::Prev(int slot) const
{
    const int block = FSlots[size_t(slot)].Block;
    const int i = IndexIn(block, slot);
    if (i > 0)
        return Items(block)[i - 1];
    const int prior = PrevBlock(block);
    return prior == Nil ? Nil : Items(prior)[FBlocks[size_t(prior)].Size - 1];
}

// Index may run from 0 to the block's Size, the latter appending. Slot checks are done in Place.
void TRowOrder::PutInBlock(int& root, int block, int index, int slot, bool weight)
{
    if (FBlocks[size_t(block)].Size == BlockSize) {
        // Split: the upper half goes to a new block right after.
        const int upper = NewBlock();
        TBlock& b = FBlocks[size_t(block)];
        TBlock& u = FBlocks[size_t(upper)];
        int* items = Items(block);
        int* upperItems = Items(upper);
        const int half = BlockSize / 2;
        u.Size = BlockSize - half;
        std::memcpy(upperItems, items + half, sizeof(int) * size_t(u.Size));
        if (FHintOf)
            std::memcpy(Hints(upper), Hints(block) + half, sizeof(THint) * size_t(u.Size));
        int moved = 0;
        for (int i = 0; i < u.Size; ++i) {
            // Look-ups start from the slot's entry, so each moved slot must name its new block.
            FSlots[size_t(upperItems[i])].Block = upper;
            moved += FSlots[size_t(upperItems[i])].Weight;
        }
        u.Weight = moved;
        SetFirst(upper);
        b.Size = half;
        b.Weight -= moved;
        // Takes the moved weight off the old block and its ancestors; InsertBlockAfter then adds
        // it back along the new block's path, so the total is unchanged.
        AddUp(block, -moved);
        InsertBlockAfter(root, block, upper);
        // Index 40 becomes index 8 of the upper block. Index 32 stays and appends to the lower
        // half, so the upper block's first item and its cached hint need no change.
        if (index > half) {
            block = upper;
            index -= half;
        }
    }
    TBlock& b = FBlocks[size_t(block)];
    int* items = Items(block);
    std::memmove(items + index + 1, items + index, sizeof(int) * size_t(b.Size - index));
    items[index] = slot;
    if (FHintOf) {
        THint* hints = Hints(block);
        std::memmove(hints + index + 1, hints + index, sizeof(THint) * size_t(b.Size - index));
        hints[index] = FHintOf(FHintContext, slot);
    }
    ++b.Size;
    FSlots[size_t(slot)].Block = block;
    FSlots[size_t(slot)].Weight = weight ? 1 : 0;
    if (index == 0)
        SetFirst(block);
    if (weight) {
        ++b.Weight;
        AddUp(block, 1);
    }
}

// Both checks run before anything changes, so a rejected slot leaves the sequence as it was. With
// an empty root, block and index are ignored and a first block is made.
void TRowOrder::Place(int& root, int slot, bool weight, int block, int index)
{
    if (slot < 0 || slot >= Capacity())
        throw std::out_of_range("TRowOrder: slot out of range");
    if (FSlots[size_t(slot)].Block != Nil)
        throw std::logic_error("TRowOrder: slot is already in a sequence");
    if (root == Nil) {
        const int first = NewBlock();
        TBlock& b = FBlocks[size_t(first)];
        Items(first)[0] = slot;
        if (FHintOf)
            Hints(first)[0] = FHintOf(FHintContext, slot);
        b.Size = 1;
        b.Weight = b.C = weight ? 1 : 0;
        FSlots[size_t(slot)].Block = first;
        FSlots[size_t(slot)].Weight = weight ? 1 : 0;
        SetFirst(first);
        root = first;
        return;
    }
    PutInBlock(root, block, index, slot, weight);
}

// The after slot must belong to the sequence of this root, since its block is taken from its own
// entry and not checked against root.
void TRowOrder::InsertAfter(int& root, int after, int slot, bool weight)
{
    if (root == Nil || after == Nil) {
        Place(root, slot, weight, FirstBlock(root), 0);
        return;
    }
    const int block = FSlots[size_t(after)].Block;
    Place(root, slot, weight, block, IndexIn(block, after) + 1);
}

void TRowOrder::InsertBefore(int& root, int before, int slot, bool weight)
{
    if (root == Nil) {
        Place(root, slot, weight, Nil, 0);
        return;
    }
    if (before == Nil) {
        const int block = LastBlock(root);
        Place(root, slot, weight, block, FBlocks[size_t(block)].Size);
        return;
    }
    const int block = FSlots[size_t(before)].Block;
    Place(root, slot, weight, block, IndexIn(block, before));
}

// Also restores the slot to the state Place demands, so that it can be inserted again, here or in
// another sequence.
void TRowOrder::Erase(int& root, int slot)
{
    if (!Contains(slot))
        throw std::logic_error("TRowOrder: slot is in no sequence");
    const int block = FSlots[size_t(slot)].Block;
    {
        TBlock& b = FBlocks[size_t(block)];
        int* items = Items(block);
        const int index = IndexIn(block, slot);
        std::memmove(items + index, items + index + 1, sizeof(int) * size_t(b.Size - index - 1));
        if (FHintOf) {
            THint* hints = Hints(block);
            std::memmove(hints + index, hints + index + 1, sizeof(THint) * size_t(b.Size - index - 1));
        }
        --b.Size;
        if (index == 0)
            SetFirst(block);
        const int weight = FSlots[size_t(slot)].Weight;
        if (weight) {
            --b.Weight;
            AddUp(block, -1);
        }
    }
    FSlots[size_t(slot)].Block = Nil;
    FSlots[size_t(slot)].Weight = 0;
    if (FBlocks[size_t(block)].Size == 0) {
        // The weight was already taken off above, so the block leaves with Weight 0 and the
        // ancestors' counts do not change again.
        EraseBlock(root, block);
        FreeBlock(block);
        return;
    }
    // Keep blocks at least a quarter full on average: a block that fits
    // with its successor in half a block takes its items.
    const int next = NextBlock(block);
    // Sizes 20 and 12 merge into 32; 20 and 13 stay apart. Merging only up to half leaves room, so
    // the next insertion does not split the block again.
    if (next == Nil || FBlocks[size_t(block)].Size + FBlocks[size_t(next)].Size > BlockSize / 2)
        return;
    TBlock& b = FBlocks[size_t(block)];
    TBlock& n = FBlocks[size_t(next)];
    const int* nextItems = Items(next);
    // Appending leaves the first item in place, so First and FirstHint stay right without
    // SetFirst.
    std::memcpy(Items(block) + b.Size, nextItems, sizeof(int) * size_t(n.Size));
    if (FHintOf)
        std::memcpy(Hints(block) + b.Size, Hints(next), sizeof(THint) * size_t(n.Size));
    for (int i = 0; i < n.Size; ++i)
        FSlots[size_t(nextItems[i])].Block = block;
    b.Size += n.Size;
    const int moved = n.Weight;
    b.Weight += moved;
    n.Weight = 0;
    n.Size = 0;
    // Either block may be an ancestor of the other, so both paths are corrected in full before
    // EraseBlock, whose rotations recount from Weight and the children.
    AddUp(next, -moved);
    AddUp(block, moved);
    EraseBlock(root, next);
    FreeBlock(next);
}

// The slot keeps its place and must be in a sequence. Only its block's Weight and the counts up to
// the root change.
void TRowOrder::SetWeight(int slot, bool weight)
{
    const int w = weight ? 1 : 0;
    if (FSlots[size_t(slot)].Weight == w)
        return;
    const int delta = w - FSlots[size_t(slot)].Weight;
    FSlots[size_t(slot)].Weight = std::uint8_t(w);
    const int block = FSlots[size_t(slot)].Block;
    FBlocks[size_t(block)].Weight += delta;
    AddUp(block, delta);
}

// Cuts the slots into blocks of 48, so 100 slots give 48, 48 and 4. The stack holds the right
// spine of the treap so far, priorities falling from bottom to top.
int TRowOrder::Build(const int* rowSlots, int count, const std::uint8_t* weights, const THint* hints)
{
    // Blocks three quarters full leave room to insert; the block treap is a
    // Cartesian tree by priority over them, a block's count final when it
    // leaves the stack.
    constexpr int fill = BlockSize * 3 / 4;
    // Room for every new block at once: grown block by block, the arrays
    // would be copied (and fresh memory touched) at each doubling. A tree
    // builds one sequence per parent, each call asking for a little more:
    // room grows at least twofold, or every parent would copy the arrays
    // of all the sequences before it.
    const size_t blocks = FBlocks.size() + size_t((count + fill - 1) / fill);
    const auto makeRoom = [blocks](auto& array) {
        if (blocks > array.capacity())
            array.reserve(std::max(blocks, array.capacity() * 2));
    };
    makeRoom(FBlocks);
    makeRoom(FItems);
    if (FHintOf)
        makeRoom(FHints);
    std::vector<int> stack;
    for (int start = 0; start < count; start += fill) {
        const int block = NewBlock();
        TBlock& b = FBlocks[size_t(block)];
        int* items = Items(block);
        b.Size = std::min(fill, count - start);
        for (int i = 0; i < b.Size; ++i) {
            const int slot = rowSlots[start + i];
            // As Block is set while the loop runs, this also catches a slot that appears twice in
            // rowSlots.
            if (slot < 0 || slot >= Capacity() || FSlots[size_t(slot)].Block != Nil)
                throw std::logic_error("TRowOrder: slot out of range or already in a sequence");
            const int w = weights ? (weights[start + i] != 0) : 1;
            items[i] = slot;
            if (FHintOf)
                Hints(block)[i] = hints ? hints[start + i] : FHintOf(FHintContext, slot);
            FSlots[size_t(slot)].Block = block;
            FSlots[size_t(slot)].Weight = std::uint8_t(w);
            b.Weight += w;
        }
        SetFirst(block);
        const std::uint32_t prio = Prio(block);
        int last = Nil;
        // Blocks of lower priority must go below the new one. They come before it in order, so the
        // last one popped, the top of that part, becomes its left child.
        while (!stack.empty() && Prio(stack.back()) < prio) {
            last = stack.back();
            stack.pop_back();
            Recount(last);
        }
        FBlocks[size_t(block)].L = last;
        if (last != Nil)
            FBlocks[size_t(last)].P = block;
        if (!stack.empty()) {
            // Replaces the link to whatever was just popped. With priorities 9, 5, 7 the second
            // block is first the right child of the first, then the left child of the third, which
            // takes its place.
            FBlocks[size_t(stack.back())].R = block;
            FBlocks[size_t(block)].P = stack.back();
        }
        stack.push_back(block);
    }
    // The blocks left are the right spine, each the right child of the one below it in the stack,
    // so counting from the top of the stack has every child ready.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        Recount(*it);
    return stack.empty() ? Nil : stack.front();
}

// Includes slots of weight 0, so the number appended can exceed Count(root). What out already
// holds is kept.
void TRowOrder::Collect(int root, std::vector<int>& out) const
{
    for (int block = FirstBlock(root); block != Nil; block = NextBlock(block))
        out.insert(out.end(), Items(block), Items(block) + FBlocks[size_t(block)].Size);
}
