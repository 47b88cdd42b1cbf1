/*
 * Spreads pairs of key and pointer over buckets whose number is fixed at construction; a look-up
 * hashes the key to one bucket and scans it in insertion order. The table does not own the values
 * it points to.
 */
#include "core/Common.HashTable.h"

#include <algorithm>
#include <stdexcept>

THashTable::THashTable(int size)
{
    // Without a bucket the modulo in BucketOf would divide by zero.
    if (size <= 0)
        throw std::invalid_argument("THashTable needs at least one bucket");
    FBuckets.resize(static_cast<size_t>(size));
}

THashTable::~THashTable() = default;

std::uint32_t THashTable::HashOf(const QString& key) const
{
    std::uint32_t h = 0;
    // For "AB" this gives 0x41, then 0x104 xor 0x42 = 0x146; with 100 buckets that is 326 % 100 =
    // 26.
    for (const QChar c : key)
        h = ((h << 2) | (h >> 30)) ^ c.unicode();
    return h;
}

int THashTable::BucketOf(const QString& key) const
{
    return static_cast<int>(HashOf(key) % static_cast<std::uint32_t>(FBuckets.size()));
}

void THashTable::Add(const QString& key, void* value)
{
    FBuckets[static_cast<size_t>(BucketOf(key))].push_back({key, value});
}

bool THashTable::Modify(const QString& key, void* value)
{
    auto& bucket = FBuckets[static_cast<size_t>(BucketOf(key))];
    const auto it = std::find_if(bucket.begin(), bucket.end(), [&](const THashItem& i) { return i.Key == key; });
    if (it == bucket.end())
        return false;
    it->Value = value;
    return true;
}

void THashTable::Remove(const QString& key)
{
    auto& bucket = FBuckets[static_cast<size_t>(BucketOf(key))];
    const auto it = std::find_if(bucket.begin(), bucket.end(), [&](const THashItem& i) { return i.Key == key; });
    // The order of the rest is kept, so a later pair with the same key is found from now on.
    if (it != bucket.end())
        bucket.erase(it);
}

void* THashTable::ValueOf(const QString& key) const
{
    const auto& bucket = FBuckets[static_cast<size_t>(BucketOf(key))];
    const auto it = std::find_if(bucket.begin(), bucket.end(), [&](const THashItem& i) { return i.Key == key; });
    // A stored null pointer looks the same as an absent key.
    return it == bucket.end() ? nullptr : it->Value;
}

void THashTable::Clear()
{
    for (auto& bucket : FBuckets)
        bucket.clear();
}

