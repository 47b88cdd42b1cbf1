#pragma once
// Memory for large tables that live long and are filled at once (an index
// of every task, a store of their records). Such a table is asked to be
// backed by huge pages where the system allows it (transparent huge pages
// on request, as most distributions set them): filling it then costs a few
// page faults instead of one for every 4 KiB, which on a virtual machine is
// a good part of the time a start spends loading. Smaller requests, and
// systems that decline, get ordinary memory; the contents are the same.
#include <cstddef>
#include <new>

namespace Platform {

// The size from which a block is worth the request (one huge page).
constexpr std::size_t LargeBlockBytes = std::size_t(2) << 20;

// Memory for bytes, aligned for any object; throws std::bad_alloc.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block) noexcept;

// An allocator for standard containers over AllocateLarge.
template <class T>
struct TLargeAllocator {
    using value_type = T;
    TLargeAllocator() noexcept = default;
    template <class U>
    TLargeAllocator(const TLargeAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { FreeLarge(p); }
    template <class U>
    bool operator==(const TLargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace Platform
