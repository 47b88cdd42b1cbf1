#pragma once
// TNodeArena: the nodes of a tree model made one after another in blocks
// that never move, all ending together (Clear, or with the arena). A
// block's memory is taken at once but written only as nodes are made in
// it, so a build of many nodes passes over their memory once.
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

template <class T>
class TNodeArena {
public:
    TNodeArena() = default;
    ~TNodeArena() { Clear(); }
    TNodeArena(const TNodeArena&) = delete;
    TNodeArena& operator=(const TNodeArena&) = delete;

    // A new node (default-made), in the current block or a new one; blocks
    // grow from 64 nodes to BlockMax.
    T* Make()
    {
        if (FBlocks.empty() || FBlocks.back().Used == FBlocks.back().Size)
            AddBlock(FBlocks.empty() ? 64 : std::min(FBlocks.back().Size * 2, BlockMax));
        TBlock& block = FBlocks.back();
        T* node = new (block.Data + block.Used) T();
        ++block.Used;
        return node;
    }
    // Room for count more nodes in one block (a build that knows its size).
    void Reserve(std::size_t count)
    {
        if (count > 0 && (FBlocks.empty() || FBlocks.back().Size - FBlocks.back().Used < count))
            AddBlock(count);
    }
    // Ends every node, last made first.
    void Clear()
    {
        while (!FBlocks.empty()) {
            TBlock& block = FBlocks.back();
            while (block.Used > 0)
                block.Data[--block.Used].~T();
            ::operator delete(static_cast<void*>(block.Data), std::align_val_t(alignof(T)));
            FBlocks.pop_back();
        }
    }

    static constexpr std::size_t BlockMax = 4096;

private:
    struct TBlock {
        T* Data;
        std::size_t Size;
        std::size_t Used;
    };
    void AddBlock(std::size_t size)
    {
        FBlocks.reserve(FBlocks.size() + 1);
        FBlocks.push_back({static_cast<T*>(::operator new(size * sizeof(T), std::align_val_t(alignof(T)))), size, 0});
    }
    std::vector<TBlock> FBlocks;
};
