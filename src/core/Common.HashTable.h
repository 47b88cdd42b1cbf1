#pragma once
// String-keyed hash containers with a fixed number of buckets. Keys compare
// exactly (case-sensitive). Add never looks for an existing key: a key added
// twice is stored twice and look-ups find the earlier pair first.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct THashItem {
    QString Key;
    void* Value = nullptr;
};

class THashTable {
public:
    explicit THashTable(int size);
    virtual ~THashTable();
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    void Add(const QString& key, void* value);
    // Replaces the value of the first pair with the key; false when absent.
    bool Modify(const QString& key, void* value);
    // Deletes the first pair with the key; nothing happens when absent.
    void Remove(const QString& key);
    // The value of the first pair with the key; nullptr when absent.
    void* ValueOf(const QString& key) const;
    void Clear();

    int BucketCount() const { return static_cast<int>(FBuckets.size()); }
    // h := (h rotated left by 2) xor c over the UTF-16 code units.
    virtual std::uint32_t HashOf(const QString& key) const;
    int BucketOf(const QString& key) const;

private:
    std::vector<std::vector<THashItem>> FBuckets;
};

// Key to a value held in a cell of its own. ValueOf gives a copy of the
// cell, or an empty value when the key is absent; Remove drops the key only,
// and its cell is freed at the next Clear.
template <typename T>
class THashCells {
public:
    explicit THashCells(int size) : FHashTable(size) {}
    ~THashCells() { Clear(); }
    THashCells(const THashCells&) = delete;
    THashCells& operator=(const THashCells&) = delete;

    void Add(const QString& keyId, const T& value)
    {
        FPointerList.push_back(std::make_unique<T>(value));
        FHashTable.Add(keyId, FPointerList.back().get());
    }
    T ValueOf(const QString& keyId) const
    {
        const auto* cell = static_cast<const T*>(FHashTable.ValueOf(keyId));
        return cell ? *cell : T();
    }
    void Remove(const QString& keyId) { FHashTable.Remove(keyId); }
    void Clear()
    {
        FHashTable.Clear();
        FPointerList.clear();
    }

private:
    THashTable FHashTable;
    std::vector<std::unique_ptr<T>> FPointerList;
};

// Key to text.
class THashString : public THashCells<QString> {
public:
    using THashCells<QString>::THashCells;
};
