/*
 * Keeps typed rows as columns indexed by slot, with one current row, an edit buffer and a list of
 * observers. Field writes are converted into the buffer, and Post moves them to the slot, mends
 * the row order and key index and then reports the slot. Inside an update bracket such reports
 * gather in a batch that goes out once at the end. While a reload is pending they are dropped,
 * since views hear of the reload as a whole. A removed slot that views may still show is released
 * only after they were told.
 */
#include "platform/MemData.Internal.h"

#include <optional>

using namespace MemDataInternal;

namespace {

// Field names compare without regard to ASCII letter case only.
QString NameKey(const QString& name)
{
    QString key = name;
    for (QChar& c : key) {
        // "ID" and "id" give the same key, while letters outside A to Z, such as an accented
        // capital, are left as they are and stay distinct.
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return key;
}

} // namespace

// ---------------------------------------------------------------------------
// TMemField

TMemField::TMemField(TMemData* dataSet, const QString& name, TFieldType type, int size, int index)
    : FDataSet(dataSet), FName(name), FType(type), FSize(size), FIndex(index)
{
}

bool TMemField::IsTextField() const { return IsTextType(FType); }

QVariant TMemField::Value() const { return FDataSet->CurrentValue(FIndex); }

// Passes by the edit buffer, so during an edit it still gives the value from before, and during an
// insert it gives none.
QVariant TMemField::OldValue() const { return FDataSet->StoredValue(FIndex); }

bool TMemField::IsNull() const
{
    const TMemData& d = *FDataSet;
    // In browse state the buffer holds nothing that counts, so the flag can be read from the
    // column without building a QVariant. In the other states the buffered value decides.
    if (d.FState == dsBrowse && d.FCurrent != TRowOrder::Nil) {
        d.CheckThread();
        return d.FColumns[FIndex].IsNull(d.FCurrent);
    }
    return !Value().isValid();
}

void TMemField::SetValue(const QVariant& value)
{
    // Conversion comes first, so a value that cannot be converted throws before the buffer is
    // touched.
    FDataSet->WriteValue(FIndex, Convert(value));
}

QVariant TMemField::Convert(const QVariant& value) const
{
    return ConvertValue(FName, FType, FSize, value);
}

QString TMemField::AsString() const
{
    const TMemData& d = *FDataSet;
    // The short cut is for browse state with a current row; in an edit the text may be in the
    // buffer, which Value looks at.
    if (IsTextType(FType) && d.FState == dsBrowse && d.FCurrent != TRowOrder::Nil) {
        d.CheckThread();
        return d.FColumns[FIndex].Texts[d.FCurrent];
    }
    const QVariant v = Value();
    if (!v.isValid())
        return {};
    if (FType == ftDate)
        return v.toDateTime().toString(DateFormat);
    // Converted as a memo of size 0, so the field's own size does not cut the text.
    return ConvertValue(FName, ftMemo, 0, v).toString();
}

int TMemField::AsInteger() const
{
    return int(ConvertValue(FName, ftInteger, 0, Value()).toLongLong());
}

qint64 TMemField::AsLargeInt() const
{
    const TMemData& d = *FDataSet;
    if (IsIntegerType(FType) && d.FState == dsBrowse && d.FCurrent != TRowOrder::Nil) {
        d.CheckThread();
        return d.FColumns[FIndex].Ints[d.FCurrent];
    }
    return ConvertValue(FName, ftLargeint, 0, Value()).toLongLong();
}

double TMemField::AsFloat() const
{
    return ConvertValue(FName, ftFloat, 0, Value()).toDouble();
}

bool TMemField::AsBoolean() const
{
    const TMemData& d = *FDataSet;
    if (FType == ftBoolean && d.FState == dsBrowse && d.FCurrent != TRowOrder::Nil) {
        d.CheckThread();
        return d.FColumns[FIndex].Ints[d.FCurrent] != 0;
    }
    return ConvertValue(FName, ftBoolean, 0, Value()).toBool();
}

QDateTime TMemField::AsDateTime() const
{
    return ConvertValue(FName, ftDateTime, 0, Value()).toDateTime();
}

QByteArray TMemField::AsBytes() const
{
    const QVariant v = Value();
    // Bytes are handed out unchanged; any other value goes through its text form as UTF-8.
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return AsString().toUtf8();
}

// ---------------------------------------------------------------------------
// TMemData: fields, open and close

template <class F>
void TMemData::Notify(F&& f)
{
    // While this count is up, CheckMayChange refuses changes, so an observer cannot alter the
    // dataset in the middle of a notice.
    TScope busy(FNotifying);
    // Iterates over a copy, because an observer may add or remove observers while it is being
    // told. One added now first hears the next notice.
    const auto observers = FObservers;
    for (IMemDataObserver* o : observers) {
        // An observer removed by an earlier one is not told.
        if (std::find(FObservers.begin(), FObservers.end(), o) != FObservers.end())
            f(o);
    }
}

TMemData::TMemData() : FOwner(std::this_thread::get_id())
{
}

TMemData::~TMemData()
{
    CheckThread();
    // Copied since an observer may remove itself from the list when told.
    const auto observers = FObservers;
    for (IMemDataObserver* o : observers)
        o->MemDataDestroyed(this);
}

void TMemData::CheckThread() const
{
#ifndef NDEBUG
    // Checked in debug builds only; with NDEBUG defined the method does nothing.
    if (std::this_thread::get_id() != FOwner)
        qFatal("TMemData used from a thread other than the one that created it");
#endif
}

void TMemData::CheckActive() const
{
    if (!Active())
        throw EMemDataError("Dataset is not open");
}

void TMemData::CheckMayChange(const char* what) const
{
    CheckThread();
    // Hooks and observers run in the middle of an operation that relies on the current row, the
    // buffer and the order staying put, so changes from inside them are refused.
    if (FHookDepth > 0)
        throw EMemDataError(std::string("Cannot ") + what + " inside a post or delete hook");
    if (FNotifying > 0)
        throw EMemDataError(std::string("Cannot ") + what + " while views are being told of a change");
}

TMemField* TMemData::AddField(const QString& name, TFieldType type, int size)
{
    CheckThread();
    if (Active())
        throw EMemDataError("Cannot add field '" + name.toStdString() + "' to an open dataset");
    if (name.isEmpty())
        throw EMemDataError("A field needs a name");
    const QString key = NameKey(name);
    if (FFieldIndex.contains(key))
        throw EMemDataError("Duplicate field name '" + name.toStdString() + "'");
    const int index = FieldCount();
    std::unique_ptr<TMemField> field;
    // A field cleared earlier is taken back if name, type and size are the same at the same place.
    // It is the same object, so pointers that callers hold to it stay good across a redefinition.
    if (index < int(FRetiredFields.size()) && FRetiredFields[index]) {
        const TMemField& old = *FRetiredFields[index];
        if (old.FName == name && old.FType == type && old.FSize == size)
            field = std::move(FRetiredFields[index]);
    }
    if (!field)
        field.reset(new TMemField(this, name, type, size, index));
    FFields.push_back(std::move(field));
    FFieldList.push_back(FFields.back().get());
    FFieldIndex.insert(key, index);
    TMemColumn column;
    column.Type = type;
    column.Storage = StorageOf(type);
    // Fields 0..63 keep their NULL flags in the slot's record; more fields
    // (not used by the program) in masks of their own.
    column.Records = &FRecords;
    // The extra masks come in groups of 64 fields: fields 64 to 127 share the first, at index 0,
    // and field 128 needs a second, at index 1.
    if (index >= 64) {
        while (FExtraMasks.size() < size_t(index / 64))
            FExtraMasks.push_back(std::make_unique<TMemBlocks<quint64>>());
        column.ExtraMasks = FExtraMasks[size_t(index / 64) - 1].get();
    }
    // Counted within the group, so fields 1 and 65 have the same bit in different masks.
    column.NullBit = quint64(1) << (index % 64);
    // Takes over the blocks of the old column at this place if the type matches, which saves a
    // reload from allocating them again. EndLoad compares the count of adopted columns to decide
    // whether the kept blocks may stay.
    if (size_t(index) < FRetiredColumns.size() && FRetiredColumns[size_t(index)].Type == type) {
        TMemColumn& old = FRetiredColumns[size_t(index)];
        column.Ints = std::move(old.Ints);
        column.Reals = std::move(old.Reals);
        column.Texts = std::move(old.Texts);
        column.Blobs = std::move(old.Blobs);
        ++FAdoptedColumns;
    }
    FColumns.push_back(std::move(column));
    return FFieldList.back();
}

TMemField* TMemData::FindField(const QString& name) const
{
    CheckThread();
    const auto it = FFieldIndex.constFind(NameKey(name));
    // Gives null for an unknown name; FieldByName throws instead.
    return it == FFieldIndex.cend() ? nullptr : FFieldList[*it];
}

TMemField* TMemData::FieldByName(const QString& name) const
{
    TMemField* field = FindField(name);
    if (!field)
        throw std::invalid_argument("Field '" + name.toStdString() + "' not found");
    return field;
}

void TMemData::ClearFields()
{
    CheckThread();
    if (Active())
        throw EMemDataError("Cannot clear the fields of an open dataset");
    // Never shrinks the list: after clearing five fields and then two, places 2 to 4 still hold
    // the older ones. Open and EndLoad destroy what has not been taken back, and pointers to those
    // fields end there.
    FRetiredFields.resize(std::max(FRetiredFields.size(), FFields.size()));
    for (size_t i = 0; i < FFields.size(); ++i)
        FRetiredFields[i] = std::move(FFields[i]);
    FFields.clear();
    FFieldList.clear();
    FFieldIndex.clear();
    FColumns.clear();
    FExtraMasks.clear();
    // The indices mean nothing without the fields. The key's names are kept apart in
    // FKeyFieldNames, from which ResolveKey finds the new indices.
    FKeyFields.clear();
    UpdateKeyText();
}

void TMemData::ResolveKey()
{
    // A missing name throws with the list filled in part, so Open and EndLoad clear it when they
    // catch that.
    FKeyFields.clear();
    for (const QString& name : std::as_const(FKeyFieldNames)) {
        const TMemField* field = FindField(name);
        if (!field)
            throw std::invalid_argument("Key field '" + name.toStdString() + "' not found");
        FKeyFields.push_back(field->Index());
    }
    UpdateKeyText();
}

void TMemData::Open()
{
    CheckThread();
    if (Active())
        return;
    // Comes after the test for an open dataset, so opening it again does nothing even where
    // changes are refused.
    CheckMayChange("open");
    if (FLoadDepth > 0)
        throw EMemDataError("Cannot open a dataset while it is being loaded");
    FRetiredFields.clear();
    Notify([](IMemDataObserver* o) { o->BeginReset(); });
    FState = dsBrowse;
    FCurrent = TRowOrder::Nil;
    FEof = FBof = true;
    // The error of a missing key field is held back until EndReset has gone out. Otherwise
    // observers would be left between the two halves of the reset.
    bool keyOk = true;
    try {
        ResolveKey();
    } catch (const std::invalid_argument&) {
        keyOk = false;
        FKeyFields.clear();
        UpdateKeyText();
    }
    Notify([](IMemDataObserver* o) { o->EndReset(); });
    if (!keyOk)
        ResolveKey();   // raises, naming the missing field; the dataset is open
}

void TMemData::Close()
{
    CheckThread();
    if (!Active())
        return;
    CheckMayChange("close");
    if (FLoadDepth > 0)
        throw EMemDataError("Cannot close a dataset while it is being loaded");
    // A load that ended inside an open bracket has not been reported as finished yet. Observers
    // get that notice before the reset begins.
    if (FReloadPending)
        FinishReload();
    Cancel();
    DiscardBatch();
    Notify([](IMemDataObserver* o) { o->BeginReset(); });
    ResetStorage();
    FState = dsInactive;
    Notify([](IMemDataObserver* o) { o->EndReset(); });
}

// Drops all rows and returns the dataset to its first block. The fields and column definitions
// stay.
void TMemData::ResetStorage()
{
    for (TMemColumn& c : FColumns) {
        c.Ints.Clear();
        c.Reals.Clear();
        c.Texts.Clear();
        c.Blobs.Clear();
    }
    for (auto& masks : FExtraMasks)
        masks->Clear();
    FSlotCount = 0;
    FBlockCapacity = 0;
    FRetainedSlots = 0;
    FRecords.Clear();
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<int>().swap(FFreeSlots);
    std::vector<int>().swap(FPendingFree);
    FOrder = TRowOrder();
    FRoot = TRowOrder::Nil;
    std::vector<TKeyEntry>().swap(FKeyTable);
    FKeyCount = 0;
    FKeyStale = false;
    FBatch = TMemDataBatch();
    FCurrent = TRowOrder::Nil;
    FEof = FBof = true;
}

void TMemData::RetainStorage()
{
    // Allocating, zeroing and later freeing the blocks of every column
    // cost a reload of a large view more than the rows' own values; the
    // replaced rows' values go one slot at a time as new rows take the
    // slots (WipeSlot), the rest at the end of the load.
    FRetainedSlots = std::max(FRetainedSlots, FSlotCount);
    FSlotCount = 0;
    std::vector<int>().swap(FFreeSlots);
    std::vector<int>().swap(FPendingFree);
    FOrder = TRowOrder();
    // The column blocks stay at their capacity, so the new order is grown to cover the same slots.
    FOrder.Grow(FBlockCapacity);
    FRoot = TRowOrder::Nil;
    std::vector<TKeyEntry>().swap(FKeyTable);
    FKeyCount = 0;
    FKeyStale = false;
    FBatch = TMemDataBatch();
    FCurrent = TRowOrder::Nil;
    FEof = FBof = true;
}

void TMemData::WipeRetainedTail()
{
    // If a reload replaces 1000 rows with 300, slots 0 to 299 were taken again and this clears 300
    // to 999, whose old values would otherwise stay in memory.
    for (int slot = FSlotCount; slot < FRetainedSlots; ++slot)
        WipeSlot(slot);
    FRetainedSlots = 0;
}

// ---------------------------------------------------------------------------
// Reload

void TMemData::BeginLoad(bool redefineFields)
{
    CheckMayChange("start a load");
    if (FLoadDepth > 0)
        throw EMemDataError("A load is already running");
    // Redefining the fields may start from a closed dataset, while a plain reload needs the open
    // one with its fields.
    if (!redefineFields)
        CheckActive();
    Cancel();
    ++FLoadDepth;
    // Has to come before the storage goes, because observers read the keys of the rows they show
    // in ReloadStarting.
    StartReload();
    FDefsBeforeLoad.clear();
    if (Active()) {
        for (const TMemField* f : FFieldList)
            FDefsBeforeLoad.push_back({f->FName, f->FType, f->FSize});
    } else {
        FFieldsChanged = true;   // the views had no columns
    }
    // Rows of fields beyond the 64th keep NULL flags outside the slot
    // records; such datasets start from new blocks.
    const bool retain = Active() && FieldCount() <= 64;
    if (retain)
        RetainStorage();
    else
        ResetStorage();
    if (redefineFields) {
        FRedefining = true;
        // AddField and ClearFields refuse an open dataset, so it counts as closed while fields are
        // defined. For the same reason rows can be loaded only after EndLoad has opened it again.
        FState = dsInactive;
        FRetiredColumns.clear();
        FAdoptedColumns = 0;
        // The columns are put aside before ClearFields empties the list, so that AddField can take
        // over their blocks.
        if (retain)
            FRetiredColumns.swap(FColumns);
        ClearFields();
    }
}

void TMemData::EndLoad()
{
    CheckThread();
    if (FLoadDepth == 0)
        return;
    --FLoadDepth;
    // After a redefinition the kept slots still wait for the new rows; LinkLoadedRows wipes those
    // that stay unused.
    if (!FRedefining)
        WipeRetainedTail();
    bool keyOk = true;
    if (FRedefining) {
        FRedefining = false;
        FRetiredFields.clear();
        std::vector<TFieldDef> defs;
        for (const TMemField* f : FFieldList)
            defs.push_back({f->FName, f->FType, f->FSize});
        // Order counts as well as name, type and size, so two fields that changed places make
        // views rebuild their columns.
        if (defs != FDefsBeforeLoad)
            FFieldsChanged = true;
        // The kept blocks stay only when every new field took those of the
        // field before it at its place; otherwise the rows start afresh.
        const bool kept = !FRetiredColumns.empty() && FAdoptedColumns == FRetiredColumns.size() &&
                          FColumns.size() == FRetiredColumns.size();
        // With three old columns and a new type for one of them, only two are adopted, and the
        // storage is reset. The flag is taken before the list is cleared, since with no retired
        // columns there is nothing to reset.
        const bool hadRetired = !FRetiredColumns.empty();
        FRetiredColumns.clear();
        FAdoptedColumns = 0;
        if (hadRetired && !kept)
            ResetStorage();
        FState = dsBrowse;
        FCurrent = TRowOrder::Nil;
        FEof = FBof = true;
        try {
            ResolveKey();
        } catch (const std::invalid_argument&) {
            keyOk = false;
            FKeyFields.clear();
        }
    }
    // Within an open bracket the notice waits, and FinishUpdate sends it when the outermost
    // bracket ends.
    if (FUpdateCount == 0)
        FinishReload();
    if (!keyOk)
        ResolveKey();   // raises, naming the missing field; the dataset is open
}

void TMemData::StartReload()
{
    // Several loads in one bracket count as one reload: ReloadStarting goes out for the first, and
    // FFieldsChanged gathers over all of them.
    if (!FReloadPending) {
        // Views read the keys of the rows they show, rows removed in an open
        // bracket included, before any of them goes.
        Notify([](IMemDataObserver* o) { o->ReloadStarting(); });
        FReloadPending = true;
        FFieldsChanged = false;
    }
    // Views will read everything again, so the gathered changes no longer matter, and the removed
    // slots can be released.
    DiscardBatch();
}

void TMemData::FinishReload()
{
    // Both flags are reset before the notice goes out, with the field flag copied first, so the
    // next reload starts clean even if an observer throws.
    FReloadPending = false;
    const bool fieldsChanged = FFieldsChanged;
    FFieldsChanged = false;
    Notify([fieldsChanged](IMemDataObserver* o) { o->ReloadFinished(fieldsChanged); });
}

// ---------------------------------------------------------------------------
// Editing

QVariant TMemData::CurrentValue(int fieldIndex) const
{
    // A field not written since the edit began reads from the stored row.
    if ((FState == dsEdit || FState == dsInsert) && FBufferSet[size_t(fieldIndex)]) {
        CheckThread();
        return FBuffer[size_t(fieldIndex)];
    }
    return StoredValue(fieldIndex);
}

QVariant TMemData::StoredValue(int fieldIndex) const
{
    CheckThread();
    // During an insert FCurrent still points to the row that was current before, whose values must
    // not show through as those of the new row.
    if (FState == dsInsert || FCurrent == TRowOrder::Nil || FState == dsInactive)
        return {};
    return SlotValue(FCurrent, fieldIndex);
}

void TMemData::WriteValue(int fieldIndex, const QVariant& converted)
{
    CheckThread();
    if (FState != dsEdit && FState != dsInsert)
        throw EMemDataError("Field '" + FFieldList[fieldIndex]->FieldName().toStdString()
                            + "' cannot be modified: the dataset is not in edit or insert state");
    FBuffer[size_t(fieldIndex)] = converted;
    // The flag is kept apart from the value because an invalid QVariant is a legitimate write: it
    // sets the field to NULL, whereas an unwritten field keeps its stored value.
    FBufferSet[size_t(fieldIndex)] = 1;
    // Post will replace this cell (and free an old text): fetch it now.
    if (FState == dsEdit && FCurrent != TRowOrder::Nil) {
        const TMemColumn& c = FColumns[size_t(fieldIndex)];
        if (c.Storage == TMemColumn::Text) {
            __builtin_prefetch(&c.Texts[FCurrent]);
        } else if (c.Storage == TMemColumn::Integer) {
            __builtin_prefetch(&c.Ints[FCurrent]);
        }
    }
}

// The edit buffer holds only the fields written since Edit/Append/Insert;
// the others read from the stored row (NULL for a new one).
void TMemData::ResetBuffer()
{
    const size_t count = size_t(FieldCount());
    // The sizes differ when fields were added or removed since the last edit; otherwise just the
    // written entries are cleared, which keeps the cost low for wide rows.
    if (FBuffer.size() != count) {
        FBuffer.assign(count, QVariant());
        FBufferSet.assign(count, 0);
        return;
    }
    for (size_t f = 0; f < count; ++f) {
        if (FBufferSet[f]) {
            FBuffer[f] = QVariant();
            FBufferSet[f] = 0;
        }
    }
}

void TMemData::Edit()
{
    CheckThread();
    CheckActive();
    // A second call during an edit or insert keeps what was already written.
    if (FState == dsEdit || FState == dsInsert)
        return;
    CheckMayChange("edit");
    if (FCurrent == TRowOrder::Nil)
        throw EMemDataError("Cannot edit: the dataset has no current row");
    ResetBuffer();
    FState = dsEdit;
}

void TMemData::Append()
{
    CheckMayChange("append");
    CheckBrowseMode();
    ResetBuffer();
    FInsertAtEnd = true;
    // FCurrent stays where it is until Post, so Cancel brings the earlier row back without further
    // work.
    FInsertBefore = TRowOrder::Nil;
    FState = dsInsert;
}

void TMemData::Insert()
{
    CheckMayChange("insert");
    CheckBrowseMode();
    ResetBuffer();
    FInsertAtEnd = false;
    // Remembers the row to insert in front of; it is Nil when there is no current row, a case Post
    // treats apart.
    FInsertBefore = FCurrent;
    FState = dsInsert;
}

void TMemData::Post()
{
    CheckThread();
    CheckActive();
    CheckMayChange("post");
    if (FState == dsBrowse) {
        if (FCurrent == TRowOrder::Nil)
            throw EMemDataError("Cannot post: the dataset has no current row");
        return;
    }
    // Lets PostValue tell a stored edit from one that a before-post hook cancelled, as Post
    // returns normally in both cases.
    FPostStored = false;
    RunHooks(TMemDataEvent::BeforePost);
    if (FState == dsBrowse)
        return;   // a before-post hook cancelled: nothing to store
    FPostStored = true;
    if (FState == dsEdit) {
        const int slot = FCurrent;
        // Post touches memory in many places for one row, so it is all requested ahead of the
        // first write.
        PrefetchRow(slot);
        for (int f = 0; f < FieldCount(); ++f) {
            // The old text that the post frees.
            if (FBufferSet[size_t(f)] && FColumns[size_t(f)].Storage == TMemColumn::Text)
                __builtin_prefetch(FColumns[size_t(f)].Texts[slot].constData());
        }
        // A key function may depend on any field, so with one set every post enters the row in the
        // index again. Otherwise only a key field that StoreCell reports as changed does so.
        bool keyChanged = bool(FKeyFunc);
        for (int f = 0; f < FieldCount(); ++f) {
            if (!FBufferSet[size_t(f)])
                continue;
            const bool keyField = std::find(FKeyFields.begin(), FKeyFields.end(), f) != FKeyFields.end();
            if (StoreCell(slot, f, FBuffer[size_t(f)], keyField) && keyField)
                keyChanged = true;
        }
        ResetBuffer();
        // The state changes before observers are told, so their reads come from the stored row and
        // not from the buffer.
        FState = dsBrowse;
        if (keyChanged && HasKey()) {
            // The cells already hold the new key at this point, so KeyRemove must find the old
            // entry without reading them.
            KeyRemove(slot);
            KeyInsert(slot);
        }
        NotifyChanged(slot);
    } else {
        const int slot = AllocateSlot();
        // Unwritten fields are cleared explicitly, as the slot may have belonged to another row.
        for (int f = 0; f < FieldCount(); ++f) {
            if (FBufferSet[size_t(f)])
                StoreCell(slot, f, FBuffer[size_t(f)]);
            else
                ClearCell(slot, f);
        }
        ResetBuffer();
        FRecords[slot].Bookmark = NewBookmark(slot);
        // The slot is linked after its cells are filled and before it becomes current or is
        // reported, so nobody meets a half-made row in the order.
        if (FInsertAtEnd)
            FOrder.InsertBefore(FRoot, TRowOrder::Nil, slot, true);
        else if (FInsertBefore != TRowOrder::Nil)
            FOrder.InsertBefore(FRoot, FInsertBefore, slot, true);
        else
            FOrder.InsertAfter(FRoot, TRowOrder::Nil, slot, true);
        if (HasKey())
            KeyInsert(slot);
        FState = dsBrowse;
        FCurrent = slot;
        FBof = FEof = false;
        NotifyInserted(slot);
    }
    RunHooks(TMemDataEvent::AfterPost);
}

void TMemData::Cancel()
{
    CheckThread();
    // Does nothing in browse or closed state, so callers use it without looking at the state
    // first.
    if (FState != dsEdit && FState != dsInsert)
        return;
    ResetBuffer();
    FInsertBefore = TRowOrder::Nil;
    FState = dsBrowse;
}

// Takes the slot out of the order and the index before NotifyRemoved, which may release it for
// reuse at once. The callers move FCurrent; this method does not.
void TMemData::RemoveRow(int slot)
{
    FOrder.Erase(FRoot, slot);
    if (HasKey())
        KeyRemove(slot);
    FRecords[slot].Bookmark = 0;
    NotifyRemoved(slot);
}

void TMemData::Delete()
{
    CheckThread();
    CheckActive();
    CheckMayChange("delete");
    // The new row has no slot yet, so dropping the buffer is all there is to delete, and no hooks
    // run.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FCurrent == TRowOrder::Nil)
        throw EMemDataError("Cannot delete: the dataset has no current row");
    Cancel();
    PrefetchRow(FCurrent);
    RunHooks(TMemDataEvent::BeforeDelete);
    const int slot = FCurrent;
    // The next row becomes current, or the new last one after the last row.
    const int next = FOrder.Next(slot);
    // Both neighbours are looked up before RemoveRow takes the slot out of the order.
    const int prior = FOrder.Prev(slot);
    // With rows A, B and C, deleting B makes C current. Deleting C makes B current and sets FEof,
    // and deleting the only row leaves no current row.
    FCurrent = next != TRowOrder::Nil ? next : prior;
    FEof = next == TRowOrder::Nil;
    RemoveRow(slot);
    FBof = RecordCount() == 0;
    RunHooks(TMemDataEvent::AfterDelete);
    if (FCurrent != TRowOrder::Nil)
        RunScrollHooks();
}

void TMemData::EmptyTable()
{
    CheckMayChange("empty the table");
    CheckActive();
    Cancel();
    // Views get the removals as one batch instead of one notice for each row.
    TMemDataUpdateGuard bracket(*this);
    while (FRoot != TRowOrder::Nil)
        RemoveRow(FOrder.First(FRoot));
    // RemoveRow leaves FCurrent alone, so until here it may name a slot that is already gone.
    FCurrent = TRowOrder::Nil;
    FEof = FBof = true;
}

void TMemData::AssignRowFrom(const TMemData& source, int sourceRow)
{
    CheckThread();
    if (FState != dsEdit && FState != dsInsert)
        throw EMemDataError("Cannot assign a row: the dataset is not in edit or insert state");
    if (sourceRow < 0 || sourceRow >= source.RecordCount())
        throw EMemDataError("Cannot assign a row: no such row in the source");
    const int sourceSlot = source.SlotAt(sourceRow);
    for (const TMemField* from : source.Fields()) {
        // Fields are matched by name and converted to this dataset's types; those without a match
        // are skipped. Values go to the edit buffer, so nothing is stored before Post.
        if (TMemField* to = FindField(from->FieldName()))
            to->SetValue(source.SlotValue(sourceSlot, from->Index()));
    }
}

bool TMemData::PostValue(const TBookmark& row, int fieldIndex, const QVariant& value)
{
    CheckMayChange("edit");
    CheckActive();
    if (FState != dsBrowse)
        throw EMemDataError("Cannot edit another row while the dataset has a pending edit");
    const int slot = SlotOfBookmark(row);
    // A bookmark whose row is gone is an expected case and gives false, unlike a wrong field
    // index, which throws.
    if (slot == TRowOrder::Nil)
        return false;
    if (fieldIndex < 0 || fieldIndex >= FieldCount())
        throw std::invalid_argument("No field at index " + std::to_string(fieldIndex));
    // Converted before the current row is moved, so a bad value throws with nothing to undo.
    const QVariant converted = FFieldList[size_t(fieldIndex)]->Convert(value);
    const int savedCurrent = FCurrent;
    const bool savedEof = FEof;
    const bool savedBof = FBof;
    // Puts the position back on every way out, including an exception from a hook. An edit left
    // open is cancelled first, and the old row becomes current again only if its slot is still
    // live.
    struct TRestore {
        TMemData& D;
        int Current;
        bool Eof, Bof;
        ~TRestore()
        {
            D.Cancel();
            if (Current == TRowOrder::Nil || D.IsLiveSlot(Current))
                D.FCurrent = Current;
            D.FEof = Eof;
            D.FBof = Bof;
        }
    } restore{*this, savedCurrent, savedEof, savedBof};
    // Set directly, so no scroll hooks run for this short visit to another row.
    FCurrent = slot;
    Edit();
    WriteValue(fieldIndex, converted);
    Post();
    // False when a before-post hook cancelled: the row is as it was.
    return FPostStored;
}

void TMemData::SortOn(const QString& fieldName, bool ascending)
{
    CheckMayChange("sort");
    CheckBrowseMode();
    const int f = FieldByName(fieldName)->Index();
    std::vector<int> rows;
    rows.reserve(size_t(RecordCount()));
    // The slots are collected in their present order before Clear empties it. Sorting moves no
    // cell and renumbers no slot, so FCurrent and the key index stay valid.
    FOrder.Collect(FRoot, rows);
    SortSlots(rows, f, ascending, Qt::CaseInsensitive, true);
    FOrder.Clear();
    FRoot = FOrder.Build(rows.data(), int(rows.size()));
    NotifyReordered();
}


// ---------------------------------------------------------------------------
// Observers and brackets

void TMemData::AddObserver(IMemDataObserver* observer)
{
    CheckThread();
    // Null and repeated observers are ignored, so each is told once and a single RemoveObserver is
    // enough.
    if (observer && std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TMemData::RemoveObserver(IMemDataObserver* observer)
{
    CheckThread();
    FObservers.erase(std::remove(FObservers.begin(), FObservers.end(), observer), FObservers.end());
}

void TMemData::NotifyInserted(int slot)
{
    if (FReloadPending)
        return;
    if (FUpdateCount > 0) {
        // The mark on the slot tells its net state within the bracket, while the lists in FBatch
        // may hold entries that no longer apply.
        FRecords[slot].BatchMark = bmInserted;
        FBatch.Inserted.push_back(slot);
        return;
    }
    Notify([slot](IMemDataObserver* o) { o->RowInserted(slot); });
}

void TMemData::NotifyChanged(int slot)
{
    if (FReloadPending)
        return;
    if (FUpdateCount > 0) {
        // A row inserted in this bracket stays marked as inserted when it changes, and a second
        // change to a row is not listed again.
        if (FRecords[slot].BatchMark == bmNone) {
            FRecords[slot].BatchMark = bmChanged;
            FBatch.Changed.push_back(slot);
        }
        return;
    }
    Notify([slot](IMemDataObserver* o) { o->RowChanged(slot); });
}

void TMemData::NotifyRemoved(int slot)
{
    // Views were told that the reload is starting and need no old values, so the slot is free at
    // once.
    if (FReloadPending) {
        ReleaseSlot(slot);
        return;
    }
    if (FUpdateCount > 0) {
        if (FRecords[slot].BatchMark == bmInserted) {
            // Views never saw this row.
            FRecords[slot].BatchMark = bmNone;
            ReleaseSlot(slot);
        } else {
            // Views still show it until the bracket ends: keep its values
            // and do not reuse the slot before then.
            FRecords[slot].BatchMark = bmRemoved;
            FBatch.Removed.push_back(slot);
            FPendingFree.push_back(slot);
        }
        return;
    }
    // Told before the release, so observers can still read the removed row's values.
    Notify([slot](IMemDataObserver* o) { o->RowRemoved(slot); });
    ReleaseSlot(slot);
}

void TMemData::NotifyReordered()
{
    if (FReloadPending)
        return;
    if (FUpdateCount > 0) {
        FBatch.Reordered = true;
        return;
    }
    Notify([](IMemDataObserver* o) { o->Reordered(); });
}

void TMemData::PrefetchRow(int slot)
{
    if (slot == TRowOrder::Nil)
        return;
    // Every entry of the slot first, then what they lead to (the key's
    // bucket, the order blocks), so that no fetch waits for another.
    const bool tell = FUpdateCount == 0 && !FReloadPending;
    __builtin_prefetch(&FRecords[slot]);
    FOrder.Prefetch(slot);
    if (tell) {
        for (IMemDataObserver* o : FObservers)
            o->RowWillChange(slot, false);
    }
    if (HasKey() && !FKeyStale && !FKeyTable.empty())
        __builtin_prefetch(&FKeyTable[FRecords[slot].KeyHash & (FKeyTable.size() - 1)]);
    FOrder.PrefetchBlock(slot);
    if (tell) {
        for (IMemDataObserver* o : FObservers)
            o->RowWillChange(slot, true);
    }
}

// Marks are cleared before the pending slots are released, so a slot does not carry an old mark
// into its next row.
void TMemData::DiscardBatch()
{
    for (const auto* list : {&FBatch.Inserted, &FBatch.Changed, &FBatch.Removed}) {
        for (const int slot : *list)
            FRecords[slot].BatchMark = bmNone;
    }
    FBatch = TMemDataBatch();
    for (const int slot : FPendingFree)
        ReleaseSlot(slot);
    FPendingFree.clear();
}

void TMemData::BeginUpdate()
{
    CheckThread();
    ++FUpdateCount;
}

void TMemData::EndUpdate()
{
    CheckThread();
    if (FUpdateCount == 0)
        return;
    // Brackets nest, and only the end of the outermost one sends the batch.
    if (--FUpdateCount == 0)
        FinishUpdate();
}

void TMemData::FinishUpdate()
{
    if (FReloadPending) {
        // If a load is still running, its EndLoad sends the finish notice.
        if (FLoadDepth == 0)
            FinishReload();
        return;
    }
    if (FBatch.Size() == 0 && !FBatch.Reordered)
        return;
    TMemDataBatch batch;
    batch.Reordered = FBatch.Reordered;
    // The marks decide, not the lists. A row changed and then removed is in both lists, but its
    // mark is bmRemoved, so it is reported as removed only.
    auto take = [this](const std::vector<int>& from, std::vector<int>& to, TBatchMark mark) {
        for (const int slot : from) {
            // A slot can be listed twice (a row inserted, removed and its
            // slot reused inside the bracket): take it once.
            if (FRecords[slot].BatchMark == mark) {
                to.push_back(slot);
                FRecords[slot].BatchMark = bmNone;
            }
        }
    };
    take(FBatch.Inserted, batch.Inserted, bmInserted);
    take(FBatch.Changed, batch.Changed, bmChanged);
    take(FBatch.Removed, batch.Removed, bmRemoved);
    std::vector<int> pending;
    // Moved aside before the notice, so the slots stay unavailable for reuse until every observer
    // has seen the batch.
    pending.swap(FPendingFree);
    for (const auto* list : {&FBatch.Inserted, &FBatch.Changed, &FBatch.Removed}) {
        for (const int slot : *list)
            FRecords[slot].BatchMark = bmNone;
    }
    FBatch = TMemDataBatch();
    // The batch can be empty here, for instance when a row was inserted and removed in the same
    // bracket; then nobody is told.
    if (batch.Size() > 0 || batch.Reordered)
        Notify([&batch](IMemDataObserver* o) { o->BatchChanged(batch); });
    for (const int slot : pending)
        ReleaseSlot(slot);
}
