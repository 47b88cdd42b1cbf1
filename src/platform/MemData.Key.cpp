/*
 * Finds rows by key text through a hash table with linear probing that maps a key's hash to a
 * slot. The key text comes from the key fields or from FKeyFunc, and is written into a sink that
 * hashes, compares or builds it. KeyInsert and KeyRemove keep the table current unless FKeyStale
 * is set; then they do nothing, and the next look-up refills the table through KeyCatchUp.
 * Look-ups filter by hash, confirm by text, and settle duplicates by position in FOrder.
 */
#include "platform/MemData.Internal.h"

using namespace MemDataInternal;

// ---------------------------------------------------------------------------
// Key hash

template <class Sink>
void TMemData::WriteFieldsKey(int slot, const std::vector<int>& fields, Sink& sink) const
{
    // A null cell writes nothing but keeps its separator: the integer 12, a null and the text ab
    // give "12--ab".
    bool first = true;
    for (const int f : fields) {
        if (!first)
            sink.Put(u'-');
        first = false;
        PutCell(FColumns[f], slot, sink);
    }
}

template <class Sink>
void TMemData::WriteKey(int slot, Sink& sink) const
{
    if (FKeyFunc) {
        const QString text = FKeyFunc(*this, slot);
        sink.Put(QStringView(text));
    } else {
        WriteFieldsKey(slot, FKeyFields, sink);
    }
}

// Must agree with HashOfKeyText for the same text, or look-ups miss the row; both therefore choose
// the hash by the same test of FKeyText and FKeyFunc. THashSink works unit by unit, so fields fed
// in pieces hash like the joined text.
std::uint32_t TMemData::HashOfSlotKey(int slot) const
{
    // A key of one text field is that text: hashed whole, without
    // streaming it unit by unit.
    if (FKeyText >= 0)
        return HashOfKeyText(QStringView(FColumns[FKeyText].Texts[slot]));
    if (FKeyFunc)
        return HashOfKeyText(QStringView(FKeyFunc(*this, slot)));
    THashSink sink;
    WriteFieldsKey(slot, FKeyFields, sink);
    return sink.Result();
}

std::uint32_t TMemData::HashOfKeyText(QStringView key) const
{
    if (FKeyText >= 0 || FKeyFunc) {
        // Any fixed non-zero seed: Qt hashes with AES instructions then.
        const size_t h = qHash(key, size_t(0x9e3779b97f4a7c15ULL));
        // Folds the upper half into the 32 bits that are kept.
        return std::uint32_t(h ^ (quint64(h) >> 32));
    }
    THashSink sink;
    sink.Put(key);
    return sink.Result();
}

bool TMemData::SlotKeyEquals(int slot, QStringView key) const
{
    // Field keys are compared piece by piece as they are written, without building the whole text.
    TMatchSink sink{key};
    WriteKey(slot, sink);
    return sink.Matched();
}

QString TMemData::SlotKey(int slot) const
{
    CheckThread();
    if (!HasKey() || slot < 0 || slot >= FSlotCount)
        return {};
    TTextSink sink;
    WriteKey(slot, sink);
    return sink.Text;
}

QString TMemData::FieldsKeyText(int slot, const std::vector<int>& fieldIndexes) const
{
    CheckThread();
    TTextSink sink;
    WriteFieldsKey(slot, fieldIndexes, sink);
    return sink.Text;
}

// Makes room for more further entries. The size stays a power of two, as masking with size - 1
// requires, and at least twice the entry count. From an empty table, more = 100 doubles 16 up to
// 256, the first size not below 200.
void TMemData::KeyGrow(int more)
{
    size_t size = std::max<size_t>(16, FKeyTable.size() * 2);
    while (size_t(FKeyCount + more) * 2 > size)
        size *= 2;
    std::vector<TKeyEntry> old(size);
    old.swap(FKeyTable);
    const size_t mask = size - 1;
    for (const TKeyEntry& e : old) {
        if (e.Slot < 0)
            continue;
        // Entries are placed again by their stored hash, so no row is read.
        size_t i = e.Hash & mask;
        while (FKeyTable[i].Slot != -1)
            i = (i + 1) & mask;
        FKeyTable[i] = e;
    }
}

void TMemData::KeyInsert(int slot)
{
    if (FKeyStale)
        return;
    // Keeping at least half the table empty guarantees that the probe loops reach a free entry.
    // With 16 places, the ninth insert grows it to 32.
    if (size_t(FKeyCount + 1) * 2 > FKeyTable.size())
        KeyGrow(1);
    const std::uint32_t h = HashOfSlotKey(slot);
    // KeyRemove starts from this saved hash, so it finds the entry even if the row's cells have
    // changed since.
    FRecords[slot].KeyHash = h;
    const size_t mask = FKeyTable.size() - 1;
    size_t i = h & mask;
    while (FKeyTable[i].Slot != -1)
        i = (i + 1) & mask;
    FKeyTable[i] = {slot, h};
    ++FKeyCount;
}

void TMemData::KeyRemove(int slot)
{
    if (FKeyStale || FKeyTable.empty())
        return;
    const size_t mask = FKeyTable.size() - 1;
    size_t i = FRecords[slot].KeyHash & mask;
    while (FKeyTable[i].Slot != slot) {
        // Reaching an empty entry means the slot was not indexed.
        if (FKeyTable[i].Slot == -1)
            return;
        i = (i + 1) & mask;
    }
    // Backward-shift deletion: no tombstones, so the table never needs a
    // clean-up pass; the hashes beside the slots spare reading the rows.
    size_t j = i;
    for (;;) {
        j = (j + 1) & mask;
        const TKeyEntry other = FKeyTable[j];
        if (other.Slot == -1)
            break;
        const size_t home = other.Hash & mask;
        // The entry at j may fill the hole at i only if its home is not after the hole; otherwise
        // a probe from home would miss it. The mask handles wrap-around: with 16 places, i = 15
        // and j = 1, home 14 gives 3 >= 2 and moves, while home 0 gives 1 >= 2 and stays.
        if (((j - home) & mask) >= ((j - i) & mask)) {
            FKeyTable[i] = other;
            i = j;
        }
    }
    FKeyTable[i] = TKeyEntry();
    --FKeyCount;
}

// FKeyText is the index of the sole key field when that is a text column, else -1. It selects the
// hash, so it has to be set before rows are inserted.
void TMemData::UpdateKeyText()
{
    FKeyText = !FKeyFunc && FKeyFields.size() == 1 && FColumns[size_t(FKeyFields.front())].Storage == TMemColumn::Text
        ? FKeyFields.front()
        : -1;
}

void TMemData::KeyRebuild()
{
    UpdateKeyText();
    // Swapping with a temporary releases the memory, which clear() would not do.
    std::vector<TKeyEntry>().swap(FKeyTable);
    FKeyCount = 0;
    FKeyStale = false;
    if (!HasKey())
        return;
    for (int slot = FOrder.First(FRoot); slot != TRowOrder::Nil; slot = FOrder.Next(slot))
        KeyInsert(slot);
}

void TMemData::KeyCatchUp() const
{
    if (!FKeyStale)
        return;
    // A look-up fills the index it reads (the dataset is unlocked and used
    // from one thread). Rows in storage order, into a table sized once;
    // removed rows still shown inside a bracket have no bookmark.
    TMemData& self = const_cast<TMemData&>(*this);
    // Cleared before the fill, because KeyInsert returns at once while the index is stale.
    self.FKeyStale = false;
    std::vector<TKeyEntry>().swap(self.FKeyTable);
    self.FKeyCount = 0;
    if (!HasKey())
        return;
    int live = 0;
    for (int slot = 0; slot < FSlotCount; ++slot)
        live += FRecords[slot].Bookmark != 0 ? 1 : 0;
    // FKeyCount is 0 here, so the table is sized for exactly the live rows and KeyInsert need not
    // grow it.
    self.KeyGrow(live);
    for (int slot = 0; slot < FSlotCount; ++slot) {
        if (FRecords[slot].Bookmark != 0)
            self.KeyInsert(slot);
    }
}

template <class F>
void TMemData::ForEachSlotOfKey(QStringView key, F&& f) const
{
    KeyCatchUp();
    if (FKeyTable.empty() || !HasKey())
        return;
    const std::uint32_t h = HashOfKeyText(key);
    const size_t mask = FKeyTable.size() - 1;
    // Runs on to the first empty entry rather than stopping at a match, so duplicates are all
    // passed to f. The callback must not change the table during the walk.
    for (size_t i = h & mask; FKeyTable[i].Slot != -1; i = (i + 1) & mask) {
        const TKeyEntry& e = FKeyTable[i];
        if (e.Hash == h && SlotKeyEquals(e.Slot, key))
            f(e.Slot);
    }
}

void TMemData::SetKeyFields(const QStringList& fieldNames)
{
    CheckMayChange("change the key");
    std::vector<int> fields;
    // Names are resolved before any member changes, so an unknown name throws with the old key
    // intact. While inactive only the names are kept, without indexes.
    if (Active()) {
        for (const QString& name : fieldNames) {
            const TMemField* field = FindField(name);
            if (!field)
                throw std::invalid_argument("Key field '" + name.toStdString() + "' not found");
            fields.push_back(field->Index());
        }
    }
    FKeyFieldNames = fieldNames;
    FKeyFields = std::move(fields);
    FKeyFunc = nullptr;
    KeyRebuild();
}

void TMemData::SetKeyFunction(TMemDataKeyFunc keyFunction)
{
    CheckMayChange("change the key");
    FKeyFieldNames.clear();
    FKeyFields.clear();
    FKeyFunc = std::move(keyFunction);
    KeyRebuild();
}

void TMemData::ClearKey()
{
    // A null function also drops the field names and indexes, so neither kind of key remains.
    SetKeyFunction(nullptr);
}

int TMemData::SlotOfKey(const QString& key) const
{
    CheckThread();
    int best = TRowOrder::Nil;
    // Worked out only when a second match turns up, so a unique key costs no position look-up.
    int bestRow = -1;
    ForEachSlotOfKey(key, [&](int slot) {
        if (best == TRowOrder::Nil) {
            best = slot;
            return;
        }
        // Duplicate keys: the first in the dataset's order wins.
        if (bestRow < 0)
            bestRow = FOrder.PositionOf(best);
        const int row = FOrder.PositionOf(slot);
        if (row < bestRow) {
            best = slot;
            bestRow = row;
        }
    });
    return best;
}

int TMemData::CountOfKey(const QString& key) const
{
    CheckThread();
    int count = 0;
    ForEachSlotOfKey(key, [&count](int) { ++count; });
    return count;
}

TBookmark TMemData::BookmarkOfKey(const QString& key) const
{
    const int slot = SlotOfKey(key);
    return slot == TRowOrder::Nil ? TBookmark{} : TBookmark{FRecords[slot].Bookmark};
}

bool TMemData::LocateKey(const QString& key)
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int slot = SlotOfKey(key);
    if (slot == TRowOrder::Nil)
        return false;
    FBof = FEof = false;
    SetCurrent(slot, true);
    return true;
}

bool TMemData::Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive)
{
    CheckMayChange("move");
    CheckBrowseMode();
    const TMemField* field = FieldByName(fieldName);
    // The wanted value is brought into the field's stored form, so it can be compared directly
    // with the column's cells.
    const QVariant wanted = field->Convert(value);
    const int f = field->Index();
    const TMemColumn& c = FColumns[f];
    const bool text = c.Storage == TMemColumn::Text;
    const qint64 wantedInt = c.Storage == TMemColumn::Integer && wanted.isValid() ? IntOf(c.Type, wanted) : 0;
    const QString wantedText = text ? wanted.toString() : QString();
    auto equal = [&](int slot) {
        // An invalid wanted value stands for null and matches only null cells.
        if (!wanted.isValid())
            return c.IsNull(slot);
        if (c.IsNull(slot))
            return false;
        switch (c.Storage) {
        case TMemColumn::Integer: return c.Ints[slot] == wantedInt;
        case TMemColumn::Real: return c.Reals[slot] == wanted.toDouble();
        case TMemColumn::Text:
            return QString::compare(c.Texts[slot], wantedText,
                                    caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        case TMemColumn::Blob: return c.Blobs[slot] == wanted.toByteArray();
        }
        return false;
    };

    int found = TRowOrder::Nil;
    // The index serves only exact matches on a sole key field. Real values are scanned because
    // their key text has just 15 significant digits, and ignoring case would not fit the hash.
    const bool byKey = !FKeyFunc && FKeyFields.size() == 1 && FKeyFields.front() == f
        && wanted.isValid() && (c.Storage == TMemColumn::Integer || (text && !caseInsensitive));
    if (byKey) {
        TTextSink key;
        if (text)
            key.Put(QStringView(wantedText));
        else
            PutDecimal(wantedInt, key);
        int foundRow = -1;
        ForEachSlotOfKey(key.Text, [&](int slot) {
            // A null cell and an empty text share the same key text, so the cell itself is checked
            // again.
            if (!equal(slot))
                return;
            const int row = FOrder.PositionOf(slot);
            // The lowest position wins, which gives the same row as the ordered scan below.
            if (found == TRowOrder::Nil || row < foundRow) {
                found = slot;
                foundRow = row;
            }
        });
    } else {
        for (int slot = FOrder.First(FRoot); slot != TRowOrder::Nil; slot = FOrder.Next(slot)) {
            if (equal(slot)) {
                found = slot;
                break;
            }
        }
    }
    if (found == TRowOrder::Nil)
        return false;
    FBof = FEof = false;
    SetCurrent(found, true);
    return true;
}

