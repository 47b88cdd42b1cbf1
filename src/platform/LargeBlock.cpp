#include "platform/LargeBlock.h"

#include <cstdlib>

#include <sys/mman.h>

namespace Platform {

void* AllocateLarge(std::size_t bytes)
{
    if (bytes < LargeBlockBytes) {
        void* block = std::malloc(bytes ? bytes : 1);
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    // Whole huge pages, aligned to them: only those can be backed by one.
    const std::size_t rounded = (bytes + LargeBlockBytes - 1) / LargeBlockBytes * LargeBlockBytes;
    void* block = std::aligned_alloc(LargeBlockBytes, rounded);
    if (!block)
        throw std::bad_alloc();
    // A request only: where it is declined the pages come as they would.
    ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void FreeLarge(void* block) noexcept
{
    std::free(block);
}

} // namespace Platform
