#pragma once
// Prefetch: asks for the cache line of an address to be fetched while other
// work goes on, for look-ahead helpers whose only work is prefetching
// (TRowOrder's Prefetch and PrefetchBlock, which the dataset's and the item
// models' row changes call).
//
// Why not __builtin_prefetch alone: GCC gives the builtin no effect at all,
// so it takes such a helper, once it is not inlined early, for a function
// without effects and drops every call to it; clang keeps them. The empty
// volatile asm beside the prefetch is an effect GCC must keep; it emits no
// instruction and clobbers nothing.

namespace Platform {

// Write: 1 when the line is about to be written, 0 when only read.
template <int Write = 0>
inline void Prefetch(const void* address)
{
    __builtin_prefetch(address, Write);
    asm volatile("");
}

} // namespace Platform
