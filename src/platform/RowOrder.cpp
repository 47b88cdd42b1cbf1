#include "platform/RowOrder.h"

#include <stdexcept>

void TRowOrder::Grow(int capacity)
{
    if (capacity > Capacity())
        FNodes.resize(size_t(capacity));
}

void TRowOrder::Clear()
{
    std::vector<TNode>(FNodes.size()).swap(FNodes);
}

int TRowOrder::At(int root, int position) const
{
    if (position < 0)
        return Nil;
    int x = root;
    while (x != Nil) {
        const TNode& n = FNodes[x];
        const int left = Cnt(n.L);
        if (position < left) {
            x = n.L;
        } else if (position < left + n.W) {
            return x;
        } else {
            position -= left + n.W;
            x = n.R;
        }
    }
    return Nil;
}

int TRowOrder::PositionOf(int slot) const
{
    int position = Cnt(FNodes[slot].L);
    int x = slot;
    for (int p = FNodes[x].P; p != Nil; x = p, p = FNodes[p].P) {
        if (FNodes[p].R == x)
            position += Cnt(FNodes[p].L) + FNodes[p].W;
    }
    return position;
}

int TRowOrder::First(int root) const
{
    if (root == Nil)
        return Nil;
    while (FNodes[root].L != Nil)
        root = FNodes[root].L;
    return root;
}

int TRowOrder::Last(int root) const
{
    if (root == Nil)
        return Nil;
    while (FNodes[root].R != Nil)
        root = FNodes[root].R;
    return root;
}

int TRowOrder::Next(int slot) const
{
    if (FNodes[slot].R != Nil)
        return First(FNodes[slot].R);
    int x = slot;
    int p = FNodes[x].P;
    while (p != Nil && FNodes[p].R == x) {
        x = p;
        p = FNodes[p].P;
    }
    return p;
}

int TRowOrder::Prev(int slot) const
{
    if (FNodes[slot].L != Nil)
        return Last(FNodes[slot].L);
    int x = slot;
    int p = FNodes[x].P;
    while (p != Nil && FNodes[p].L == x) {
        x = p;
        p = FNodes[p].P;
    }
    return p;
}

void TRowOrder::Attach(int slot, bool weight)
{
    if (slot < 0 || slot >= Capacity())
        throw std::out_of_range("TRowOrder: slot out of range");
    if (FNodes[slot].In)
        throw std::logic_error("TRowOrder: slot is already in a sequence");
    TNode& n = FNodes[slot];
    n.L = n.R = n.P = Nil;
    n.W = weight ? 1 : 0;
    n.C = n.W;
    n.In = true;
}

void TRowOrder::AddUp(int from, int delta)
{
    for (int x = from; x != Nil; x = FNodes[x].P)
        FNodes[x].C += delta;
}

void TRowOrder::RotateUp(int slot)
{
    TNode& e = FNodes[slot];
    const int p = e.P;
    TNode& pn = FNodes[p];
    const int g = pn.P;
    if (pn.L == slot) {
        pn.L = e.R;
        if (e.R != Nil)
            FNodes[e.R].P = p;
        e.R = p;
    } else {
        pn.R = e.L;
        if (e.L != Nil)
            FNodes[e.L].P = p;
        e.L = p;
    }
    pn.P = slot;
    e.P = g;
    if (g != Nil) {
        if (FNodes[g].L == p)
            FNodes[g].L = slot;
        else
            FNodes[g].R = slot;
    }
    Recount(p);
    Recount(slot);
}

void TRowOrder::FinishInsert(int& root, int slot)
{
    AddUp(FNodes[slot].P, FNodes[slot].W);
    const std::uint32_t prio = Prio(slot);
    while (FNodes[slot].P != Nil && Prio(FNodes[slot].P) < prio)
        RotateUp(slot);
    if (FNodes[slot].P == Nil)
        root = slot;
}

void TRowOrder::InsertAfter(int& root, int after, int slot, bool weight)
{
    Attach(slot, weight);
    if (root == Nil) {
        root = slot;
        return;
    }
    if (after == Nil) {
        const int first = First(root);
        FNodes[first].L = slot;
        FNodes[slot].P = first;
    } else if (FNodes[after].R == Nil) {
        FNodes[after].R = slot;
        FNodes[slot].P = after;
    } else {
        const int next = First(FNodes[after].R);
        FNodes[next].L = slot;
        FNodes[slot].P = next;
    }
    FinishInsert(root, slot);
}

void TRowOrder::InsertBefore(int& root, int before, int slot, bool weight)
{
    if (before == Nil) {
        InsertAfter(root, Last(root), slot, weight);
        return;
    }
    const int prev = Prev(before);
    if (prev != Nil) {
        InsertAfter(root, prev, slot, weight);
        return;
    }
    // before is the first slot: its left link is free.
    Attach(slot, weight);
    FNodes[before].L = slot;
    FNodes[slot].P = before;
    FinishInsert(root, slot);
}

void TRowOrder::Erase(int& root, int slot)
{
    if (!Contains(slot))
        throw std::logic_error("TRowOrder: slot is in no sequence");
    // Rotate the slot down until it has at most one child.
    for (;;) {
        const TNode& n = FNodes[slot];
        if (n.L == Nil || n.R == Nil)
            break;
        const int child = Prio(n.L) > Prio(n.R) ? n.L : n.R;
        RotateUp(child);
        if (FNodes[child].P == Nil)
            root = child;
    }
    TNode& n = FNodes[slot];
    const int child = n.L != Nil ? n.L : n.R;
    const int p = n.P;
    if (child != Nil)
        FNodes[child].P = p;
    if (p == Nil) {
        root = child;
    } else {
        if (FNodes[p].L == slot)
            FNodes[p].L = child;
        else
            FNodes[p].R = child;
        AddUp(p, -n.W);
    }
    n = TNode();
}

void TRowOrder::SetWeight(int slot, bool weight)
{
    TNode& n = FNodes[slot];
    const int w = weight ? 1 : 0;
    if (n.W == w)
        return;
    const int delta = w - n.W;
    n.W = std::uint8_t(w);
    AddUp(slot, delta);
}

int TRowOrder::Build(const int* slots, int count, const std::uint8_t* weights)
{
    // Cartesian tree by priority over the given order; a node's subtree is
    // complete when it leaves the stack, so its count is final then.
    std::vector<int> stack;
    stack.reserve(64);
    for (int i = 0; i < count; ++i) {
        const int slot = slots[i];
        Attach(slot, weights ? weights[i] != 0 : true);
        const std::uint32_t prio = Prio(slot);
        int last = Nil;
        while (!stack.empty() && Prio(stack.back()) < prio) {
            last = stack.back();
            stack.pop_back();
            Recount(last);
        }
        FNodes[slot].L = last;
        if (last != Nil)
            FNodes[last].P = slot;
        if (!stack.empty()) {
            FNodes[stack.back()].R = slot;
            FNodes[slot].P = stack.back();
        }
        stack.push_back(slot);
    }
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        Recount(*it);
    return stack.empty() ? Nil : stack.front();
}

void TRowOrder::RecountAll(int root)
{
    if (root == Nil)
        return;
    // Post-order walk along the parent links, without a stack.
    auto deepest = [this](int x) {
        for (;;) {
            if (FNodes[x].L != Nil)
                x = FNodes[x].L;
            else if (FNodes[x].R != Nil)
                x = FNodes[x].R;
            else
                return x;
        }
    };
    int x = deepest(root);
    for (;;) {
        Recount(x);
        if (x == root)
            break;
        const int p = FNodes[x].P;
        if (FNodes[p].L == x && FNodes[p].R != Nil)
            x = deepest(FNodes[p].R);
        else
            x = p;
    }
}

void TRowOrder::Collect(int root, std::vector<int>& out) const
{
    for (int x = First(root); x != Nil; x = Next(x))
        out.push_back(x);
}
