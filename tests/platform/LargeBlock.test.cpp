// Large blocks: any size is memory the caller may fill, aligned for any
// object; a block of a huge page or more starts on one, and where the
// system grants huge pages on request, its pages are eligible.
#include "platform/LargeBlock.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Whether the system gives huge pages to memory that asks for them.
bool HugePagesOnRequest()
{
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mode = f.readAll();
    return mode.contains("[always]") || mode.contains("[madvise]");
}

// The "THPeligible" line of the mapping that holds the address.
QByteArray Eligible(const void* address)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.startsWith("THP")) {
            bool ok1 = false, ok2 = false;
            const std::uintptr_t from = line.left(dash).toULongLong(&ok1, 16);
            const std::uintptr_t to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            if (ok1 && ok2) {
                inside = from <= at && at < to;
                continue;
            }
        }
        if (inside && line.startsWith("THPeligible:"))
            return line.mid(12).trimmed();
    }
    return {};
}

} // namespace

TEST(LargeBlock, EverySizeIsMemoryToFillAndLargeOnesSitOnHugePages)
{
    const std::size_t sizes[] = {0, 1, 4096, Platform::LargeBlockBytes - 1, Platform::LargeBlockBytes,
                                 Platform::LargeBlockBytes + 1, 3 * Platform::LargeBlockBytes + 17};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(Platform::AllocateLarge(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
        std::memset(block, 0xa5, size);
        if (size > 0) {
            EXPECT_EQ(block[size - 1], 0xa5);
        }
        if (size >= Platform::LargeBlockBytes) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % Platform::LargeBlockBytes, 0u);
            if (HugePagesOnRequest()) {
                EXPECT_EQ(Eligible(block), QByteArray("1"));
            }
        }
        Platform::FreeLarge(block);
    }
    Platform::FreeLarge(nullptr);

    // As a container's allocator, through its growth.
    std::vector<std::uint64_t, Platform::TLargeAllocator<std::uint64_t>> table;
    for (std::uint64_t i = 0; i < 600000; ++i)
        table.push_back(i * 3);
    EXPECT_EQ(table[599999], 599999u * 3);
    EXPECT_EQ(table.size(), 600000u);
}
