#pragma once
// TNodeKeyTable: the nodes of a tree model by their key text (exact,
// letter case counting), for models that put many nodes in at once. Open
// addressing with linear probing over entries that keep the key's hash and
// the node; a key's text is read from the node (KeyOf()(node) gives a
// QStringView that lives as long as the node's key), never copied, and is
// compared only where the hashes agree; a node's key text must stay the
// same while the node is held. At most half the entries are used,
// so that a probe for a key that is not held ends soon.
#include <QHashFunctions>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T, class KeyOf>
class TNodeKeyTable {
public:
    static std::uint32_t HashOf(QStringView key) { return std::uint32_t(qHash(key, 0)); }

    void Clear()
    {
        std::vector<TEntry>().swap(FEntries);
        FCount = 0;
        FMask = 0;
    }
    // Room for count keys without growing.
    void Reserve(std::size_t count)
    {
        std::size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        if (size > FEntries.size())
            Rehash(size);
    }
    std::size_t Count() const { return FCount; }

    T* Find(QStringView key) const { return Find(key, HashOf(key)); }
    T* Find(QStringView key, std::uint32_t hash) const
    {
        if (FEntries.empty())
            return nullptr;
        const std::size_t mask = FEntries.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const TEntry& entry = FEntries[at];
            if (!entry.Node)
                return nullptr;
            if (entry.Hash == hash && KeyOf()(entry.Node) == key)
                return entry.Node;
        }
    }
    // Asks for the entry where a look-up of the hash starts to be brought
    // into the cache, for a caller that knows its next keys (a build).
    void Prefetch(std::uint32_t hash) const
    {
        // By the kept mask: GCC drops a prefetch whose address it computes
        // from the vector's size.
        if (FMask != 0)
            __builtin_prefetch(FEntries.data() + (hash & FMask));
    }
    // The entry of the key: its node, or a new entry whose node is null
    // and must be set (non-null, a node with that key) before the table is
    // used again.
    T*& Entry(QStringView key) { return Entry(key, HashOf(key)); }
    T*& Entry(QStringView key, std::uint32_t hash)
    {
        if (2 * (FCount + 1) > FEntries.size())
            Rehash(FEntries.empty() ? 16 : 2 * FEntries.size());
        const std::size_t mask = FEntries.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            TEntry& entry = FEntries[at];
            if (!entry.Node) {
                entry.Hash = hash;
                ++FCount;
                return entry.Node;
            }
            if (entry.Hash == hash && KeyOf()(entry.Node) == key)
                return entry.Node;
        }
    }
    // Puts the node under its key (in place of the node held there).
    void Insert(T* node) { Entry(KeyOf()(node)) = node; }
    // Takes out the node's key when that node is the one held under it.
    void Remove(const T* node)
    {
        if (FEntries.empty())
            return;
        const QStringView key = KeyOf()(node);
        const std::uint32_t hash = HashOf(key);
        const std::size_t mask = FEntries.size() - 1;
        std::size_t at = hash & mask;
        for (;; at = (at + 1) & mask) {
            if (!FEntries[at].Node)
                return;
            if (FEntries[at].Node == node)
                break;
            if (FEntries[at].Hash == hash && KeyOf()(FEntries[at].Node) == key)
                return; // another node holds the key
        }
        // Close the gap: move back each later entry of the run whose home
        // is not between the gap and itself.
        std::size_t gap = at;
        for (std::size_t next = (gap + 1) & mask; FEntries[next].Node; next = (next + 1) & mask) {
            const std::size_t home = FEntries[next].Hash & mask;
            const bool stays = gap <= next ? (gap < home && home <= next) : (gap < home || home <= next);
            if (!stays) {
                FEntries[gap] = FEntries[next];
                gap = next;
            }
        }
        FEntries[gap] = TEntry();
        --FCount;
    }

private:
    struct TEntry {
        std::uint32_t Hash = 0;
        T* Node = nullptr; // null: free
    };
    void Rehash(std::size_t size)
    {
        std::vector<TEntry> old(size);
        old.swap(FEntries);
        const std::size_t mask = size - 1;
        FMask = mask;
        for (const TEntry& entry : old) {
            if (!entry.Node)
                continue;
            std::size_t at = entry.Hash & mask;
            while (FEntries[at].Node)
                at = (at + 1) & mask;
            FEntries[at] = entry;
        }
    }

    std::vector<TEntry> FEntries; // a power of two in size, or empty
    std::size_t FCount = 0;
    std::size_t FMask = 0; // FEntries.size() - 1, or 0 while empty
};
