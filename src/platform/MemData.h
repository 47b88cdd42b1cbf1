#pragma once
// TMemData: the in-memory dataset behind every data manager, with TMemField
// (one typed column) and IMemDataObserver (how views hear about changes).
//
// Design
// - Fields are defined while the dataset is closed (AddField), then Open()
//   makes it usable. Close() drops every row; fields stay.
// - Storage is by column: one typed array per field (64-bit integers for
//   integer, Boolean and date-time fields, doubles, texts, byte arrays),
//   grown in blocks of 4,096 slots so that no value ever moves. A slot's
//   NULL flags, bookmark and key hash sit together in one record. A
//   date-time is held as milliseconds of wall-clock time since 1970 and
//   becomes a QDateTime (Qt::UTC, never converted between zones) only when
//   read. Values read through QVariant have the types they always had:
//   QString, qlonglong, bool, double, QDateTime, QByteArray; NULL is an
//   invalid QVariant.
// - Rows live in slots that never move while the row exists; a deleted
//   row's slot is reused later (its old values, a text's memory included,
//   go when it is). The row order (what RecNo, First/Next, ValueAt(row)
//   see) is a separate index over the slots (TRowOrder), so append,
//   insert, edit and delete cost O(log n) and move no other row.
// - Bookmarks are unique in the process and never reused (see Bookmark.h);
//   a bookmark names its slot, so look-ups need no index.
// - A dataset may have a key (SetKeyFields or SetKeyFunction): a text per
//   row, kept in a hash that grows with the rows (the rows of a load enter
//   it at the first look-up). SlotOfKey/LocateKey find
//   rows by it, Locate on a single key field uses it, and views use it to
//   keep their place across a reload.
// - One row is current (the cursor). Field reads and writes act on it.
//   Reading from a dataset without a current row gives NULL.
// - Edit()/Append()/Insert() open an edit buffer of the fields written
//   since. Reads see the buffer, then the stored row; OldValue() sees the
//   stored row (NULL for a row being appended). Post()
//   runs the before-post hooks (one may reject by throwing: the buffer and
//   the edit state stay; one may Cancel: the post ends, nothing stored),
//   stores the buffer, notifies views, then runs the after-post hooks.
//   Moving the cursor or starting another edit while editing posts first,
//   as a data-aware dataset does.
// - Hooks: while a before/after-post or before/after-delete hook runs, the
//   dataset refuses (EMemDataError) to move, post, delete, append, insert,
//   start an edit, sort, load or close; field writes and Cancel are
//   allowed. A move made by an after-scroll hook runs no nested
//   after-scroll hooks. Views are notified outside hooks; while they are,
//   every change is refused too.
// - Update brackets (BeginUpdate/EndUpdate, DisableControls/EnableControls,
//   TMemDataUpdateGuard) collect the changes made inside and tell views
//   once, at the outermost EndUpdate, which rows were inserted, removed and
//   changed (IMemDataObserver::BatchChanged). Hooks still run inside.
// - A reload (BeginLoad ... EndLoad, or LoadFromStatement inside it) keeps
//   this object with its hooks, observers and key, and replaces the rows,
//   with BeginLoad(true) also the fields. Views hear ReloadStarting before
//   the old rows go and ReloadFinished once the new rows are in: at
//   EndLoad, or at the end of the enclosing update bracket.
// - Used from the thread that created it only, unlocked (some const
//   look-ups use scratch space); debug builds abort on a call from another
//   thread.
#include "platform/Bookmark.h"
#include "platform/RowOrder.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Platform {
class TSqlStatement;
}

class TMemData;

// Data types, after the field types of the original platform.
enum TFieldType {
    ftString,      // text of at most Size UTF-16 units (longer text is cut)
    ftWideString,  // the same; kept for the names used by the data managers
    ftMemo,        // text without size limit
    ftWideMemo,    // the same
    ftSmallint,    // 16-bit signed integer
    ftInteger,     // 32-bit signed integer
    ftLargeint,    // 64-bit signed integer
    ftBoolean,
    ftFloat,       // double
    ftCurrency,    // double, shown as money
    ftDateTime,    // QDateTime, Qt::UTC = naive local wall-clock time
    ftDate,        // QDateTime at 00:00:00, Qt::UTC
    ftBlob         // QByteArray
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A state error of the dataset (posting without a current row, adding a field
// to an open dataset, writing a field outside edit state, moving the cursor
// from a post hook...).
class EMemDataError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// One column of a TMemData. Owned by the dataset; reads and writes act on the
// dataset's current row. Setters convert to the field's type and raise
// std::invalid_argument (naming the field) when that is impossible; they
// raise EMemDataError when the dataset is not in edit or insert state.
// Getters convert NULL to "", 0, false, 0.0, an invalid QDateTime or empty
// bytes, and raise std::invalid_argument for a value that does not convert.
// Setting an empty text on a field that is not a text field stores NULL.
class TMemField {
public:
    TMemField(const TMemField&) = delete;
    TMemField& operator=(const TMemField&) = delete;

    const QString& FieldName() const { return FName; }
    TFieldType DataType() const { return FType; }
    int Size() const { return FSize; }
    int Index() const { return FIndex; }   // position in TMemData::Fields()
    TMemData* DataSet() const { return FDataSet; }
    bool IsTextField() const;

    // The current value (of the edit buffer while editing); NULL = invalid.
    QVariant Value() const;
    void SetValue(const QVariant& value);
    // The stored value of the current row while it is being edited; NULL for
    // a row being appended or inserted. Outside edit state equal to Value().
    QVariant OldValue() const;

    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;

    void SetAsString(const QString& v) { SetValue(v); }
    void SetAsInteger(int v) { SetValue(QVariant(qlonglong(v))); }
    void SetAsLargeInt(qint64 v) { SetValue(QVariant(qlonglong(v))); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsBoolean(bool v) { SetValue(v); }
    void SetAsDateTime(const QDateTime& v) { SetValue(v); }
    void SetAsBytes(const QByteArray& v) { SetValue(v); }

    // Converts a value to the stored form of this field (what SetValue
    // stores); raises std::invalid_argument like SetValue.
    QVariant Convert(const QVariant& value) const;

private:
    friend class TMemData;
    TMemField(TMemData* dataSet, const QString& name, TFieldType type, int size, int index);

    TMemData* FDataSet;
    QString FName;
    TFieldType FType;
    int FSize;
    int FIndex;
};

// Values by slot in blocks of BlockSize slots, so that growing never moves
// a stored value and a new block is the only allocation for 4,096 rows.
template <class T>
class TMemBlocks {
public:
    static constexpr int BlockShift = 12;
    static constexpr int BlockSize = 1 << BlockShift;
    T& operator[](int slot) { return FBlocks[size_t(slot) >> BlockShift][slot & (BlockSize - 1)]; }
    const T& operator[](int slot) const { return FBlocks[size_t(slot) >> BlockShift][slot & (BlockSize - 1)]; }
    void AddBlock() { FBlocks.emplace_back(new T[BlockSize]()); }
    void AddBlock(const T& fill)
    {
        AddBlock();
        std::fill(FBlocks.back().get(), FBlocks.back().get() + BlockSize, fill);
    }
    void Clear() { std::vector<std::unique_ptr<T[]>>().swap(FBlocks); }
private:
    std::vector<std::unique_ptr<T[]>> FBlocks;
};

// The bookkeeping of one slot, kept together so that an operation on a
// row touches one cache line for it.
struct TMemSlotRecord {
    qint64 Bookmark = 0;          // 0: no live row in the slot
    quint64 NullMask = ~quint64(0);   // NULL flags of fields 0..63
    quint32 KeyHash = 0;
    quint8 BatchMark = 0;
};

// The stored values of one field, by slot. Read-only for callers: models
// and bulk readers compare and read typed values here without a QVariant.
// Integers, Booleans (0/1) and date-times (milliseconds since 1970,
// wall-clock) are in Ints; ftFloat/ftCurrency in Reals; texts in Texts;
// blobs in Blobs. A NULL cell holds 0, 0.0 or an empty value.
struct TMemColumn {
    enum TStorage { Integer, Real, Text, Blob };
    TFieldType Type = ftInteger;
    TStorage Storage = Integer;
    TMemBlocks<qint64> Ints;
    TMemBlocks<double> Reals;
    TMemBlocks<QString> Texts;
    TMemBlocks<QByteArray> Blobs;
    // NULL flags are kept by row: a slot's record holds those of the first
    // 64 fields; this column's flag is NullBit there (or in ExtraMasks for
    // a field past the 64th).
    const TMemBlocks<TMemSlotRecord>* Records = nullptr;
    const TMemBlocks<quint64>* ExtraMasks = nullptr;
    quint64 NullBit = 0;

    bool IsNull(int slot) const
    {
        return ((ExtraMasks ? (*ExtraMasks)[slot] : (*Records)[slot].NullMask) & NullBit) != 0;
    }
};

// A compact key of one cell for sorting: numbers whole, the first 8 UTF-16
// units of a text (folded when letter case is ignored) or 16 bytes of a
// blob. Keys in order mean cells in order; equal keys mean equal cells only
// when both are Complete and of one Length.
struct TMemSortKey {
    quint64 K0 = 0;
    quint64 K1 = 0;
    int Length = 0;          // -1 for NULL; a text's or blob's length, capped
    bool Complete = false;   // the whole value is in the key
};

// What an update bracket changed, told once at its end. Slots of rows that
// were there before the bracket and are gone (their values stay readable
// during the call), of new rows, and of rows whose stored values changed;
// Reordered when SortOn ran.
struct TMemDataBatch {
    std::vector<int> Inserted;
    std::vector<int> Removed;
    std::vector<int> Changed;
    bool Reordered = false;
    int Size() const { return int(Inserted.size() + Removed.size() + Changed.size()); }
};

// What a view hears from a dataset. Rows are named by slot; the dataset's
// own position of a slot is RowOfSlot. Calls come after the change; a
// removed row's values stay readable during RowRemoved. Inside an update
// bracket or a reload no row calls come: BatchChanged or ReloadFinished
// tells the whole change at its end.
class IMemDataObserver {
public:
    virtual ~IMemDataObserver() = default;
    virtual void RowInserted(int slot) = 0;
    virtual void RowRemoved(int slot) = 0;
    virtual void RowChanged(int slot) = 0;
    // The dataset's own order changed (SortOn); rows and values stay.
    virtual void Reordered() = 0;
    virtual void BatchChanged(const TMemDataBatch& batch) = 0;
    // Rows are about to be replaced; the old rows and their keys are still
    // readable. ReloadFinished follows once the new rows are in.
    virtual void ReloadStarting() = 0;
    virtual void ReloadFinished(bool fieldsChanged) = 0;
    // Open/Close: fields and rows may all change.
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
    // The dataset is being destroyed; the observer must forget it.
    virtual void MemDataDestroyed(TMemData* dataSet) = 0;
    // A hint that the row is about to be changed or removed (an observer
    // may fetch what it keeps of it); nothing changed yet. Told twice:
    // first (deep false) to start fetching the row's own entries without
    // reading them, then (deep true) to fetch what those entries point to,
    // so that the misses of the dataset and of every view overlap.
    virtual void RowWillChange(int slot, bool deep) {}
};

// Events that hooks can be attached to.
enum class TMemDataEvent { BeforePost, AfterPost, BeforeDelete, AfterDelete, AfterScroll };

using TMemDataHook = std::function<void(TMemData&)>;
using THookId = int;
// Key text of the row in a slot.
using TMemDataKeyFunc = std::function<QString(const TMemData&, int slot)>;

class TMemData {
public:
    static constexpr int NoSlot = TRowOrder::Nil;

    TMemData();
    ~TMemData();
    TMemData(const TMemData&) = delete;
    TMemData& operator=(const TMemData&) = delete;

    // --- Fields (defined while closed) ---------------------------------
    // Adds a field; raises EMemDataError when open or when the name is taken
    // (names compare without regard to ASCII letter case).
    TMemField* AddField(const QString& name, TFieldType type, int size = 0);
    TMemField* FindField(const QString& name) const;    // nullptr when absent
    // Raises std::invalid_argument when absent.
    TMemField* FieldByName(const QString& name) const;
    const std::vector<TMemField*>& Fields() const { return FFieldList; }
    int FieldCount() const { return int(FFieldList.size()); }
    // Removes every field (closed only). A field added again later with the
    // same name, type and size at the same place is the same TMemField.
    void ClearFields();

    // --- Open / close ----------------------------------------------------
    void Open();
    void Close();                     // drops every row (edits are cancelled)
    bool Active() const { return FState != dsInactive; }
    TDataSetState State() const { return FState; }

    // --- Reload ------------------------------------------------------------
    // Starts replacing every row: cancels an edit and drops the rows. With
    // redefineFields the dataset is also closed and its fields cleared, so
    // that the caller adds them again; EndLoad opens it. Hooks, observers
    // and the key stay. Not nestable.
    void BeginLoad(bool redefineFields = false);
    void EndLoad();
    bool Loading() const { return FLoadDepth > 0; }
    // Appends every remaining row of the statement, stepping it to its end.
    // Columns map to fields by name (ASCII letter case ignored); columns
    // without a field are not read, fields without a column stay NULL.
    // A text field takes SQLite's text of the value (cut to its size); an
    // integer or Boolean field SQLite's integer of it, and when that is 0
    // (as NULL reads too) its storage class decides: NULL stays NULL, a
    // text such as "yes" converts as SetValue would. Other values convert
    // like SetValue. A value that does not convert or fit is stored as
    // NULL. A number read into a date-time field is stored seconds, and
    // seconds outside the years 1 to 9999 read as no date. No hooks run; views hear one change for the whole load. The
    // cursor stays, or goes to the first row when there was none. Returns
    // the number of rows read.
    int LoadFromStatement(Platform::TSqlStatement& statement);
    // One statement's rows into several open datasets at once (one
    // statement where each would need its own): each row goes, as
    // LoadFromStatement would load it, to the dataset at the index route
    // gives for it (-1: none), which reads the row's columns of the
    // statement stepped to it. Every dataset is told once. Returns the rows
    // each took. A dataset named twice raises EMemDataError.
    static std::vector<int> LoadFromStatement(Platform::TSqlStatement& statement,
                                              const std::vector<TMemData*>& targets,
                                              const std::function<int(Platform::TSqlStatement&)>& route);
    // A load whose rows the caller writes itself (columns computed in
    // memory from the statement's stored ones): for each row, fill gets
    // the statement stepped to it and the new row, whose cells are NULL
    // until it sets them. Otherwise as LoadFromStatement above: no hooks,
    // views hear one change, the cursor as there.
    class TLoadRow;
    using TLoadRowFunc = std::function<void(Platform::TSqlStatement&, TLoadRow&)>;
    int LoadFromStatement(Platform::TSqlStatement& statement, const TLoadRowFunc& fill);
    // The same into several datasets, as the routed load above; each row
    // goes to the dataset route gives and is written by fill.
    static std::vector<int> LoadFromStatement(Platform::TSqlStatement& statement,
                                              const std::vector<TMemData*>& targets,
                                              const std::function<int(Platform::TSqlStatement&)>& route,
                                              const TLoadRowFunc& fill);
    // For a loader that completes the rows it just loaded (a column computed
    // in memory rather than in the statement), inside the same update
    // bracket: sets a text field of a live row in place, without hooks or
    // edit state; views hear of it with the load. A null text stores NULL.
    // Raises EMemDataError for a field that is not unsized text or that the
    // key is made from.
    void SetLoadedText(int slot, int fieldIndex, const QString& text);

    // --- Key -----------------------------------------------------------------
    // The key of a row is the key text of these fields joined by "-": a text
    // as it is, an integer, a Boolean (1/0) or a date-time (milliseconds)
    // in decimal, a float as QString::number(v, 'g', 15), NULL as nothing.
    // {"CloudAccount", "TaskID"} thus gives "1-" + key for a cloud row.
    // Raises std::invalid_argument for a field that does not exist (when
    // open; fields of a closed dataset are checked at Open).
    void SetKeyFields(const QStringList& fieldNames);
    void SetKeyFunction(TMemDataKeyFunc keyFunction);
    void ClearKey();
    bool HasKey() const { return !FKeyFields.empty() || bool(FKeyFunc); }
    QString SlotKey(int slot) const;
    // Key text of any fields of a row, in the key's format (tree models make
    // the parent key of a row this way).
    QString FieldsKeyText(int slot, const std::vector<int>& fieldIndexes) const;
    // The first row (in the dataset's order) with that key; NoSlot/empty/
    // false when none or when the dataset has no key.
    int SlotOfKey(const QString& key) const;
    int CountOfKey(const QString& key) const;       // rows with that key
    TBookmark BookmarkOfKey(const QString& key) const;
    bool LocateKey(const QString& key);

    // --- Rows and cursor -------------------------------------------------
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    // 1-based number of the current row; 0 without a current row.
    int RecNo() const;
    // Makes the row with this 1-based number current; false when out of range.
    bool SetRecNo(int recNo);
    void First();
    void Last();
    void Next();      // on the last row sets Eof and stays
    void Prior();     // on the first row sets Bof and stays
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }

    // Bookmark of the current row; empty without one (also while a new row
    // is being appended: it gets its bookmark when posted).
    TBookmark GetBookmark() const;
    // Makes that row current; false (cursor unchanged) for a deleted or
    // unknown bookmark.
    bool GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;

    // Moves to the first row whose field equals value (converted to the
    // field's type); false (cursor unchanged) when none does. A look-up of
    // the single key field (letter case counting) goes through the key hash.
    bool Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive = false);

    // --- Editing -----------------------------------------------------------
    void Edit();      // raises without a current row
    void Append();    // a new row after the last one
    void Insert();    // a new row before the current one
    void Post();      // raises without a current row (browse state, empty)
    void Cancel();    // nothing happens in browse state
    void Delete();    // deletes the current row; raises without one
    // Deletes every row; bookmarks handed out stay unused.
    void EmptyTable();
    // Copies into the row being edited or appended the values of a row of
    // another dataset, field by field where the names match (converted like
    // SetValue); fields without a match keep their value.
    void AssignRowFrom(const TMemData& source, int sourceRow);
    // Edits one field of another row as one Edit/Post (the hooks run and see
    // that row as the current one), then puts the cursor back where it was
    // without after-scroll hooks. For grids: raises EMemDataError unless the
    // dataset is in browse state (a pending edit of the manager is never
    // posted or dropped by it); false for an unknown bookmark; conversion
    // and hook errors propagate with the row unchanged.
    bool PostValue(const TBookmark& row, int fieldIndex, const QVariant& value);

    // Stable sort of the rows by one field (NULL first when ascending, text
    // ignoring letter case); bookmarks and the current row stay.
    void SortOn(const QString& fieldName, bool ascending = true);

    // --- Cursor-free access (for views and bulk readers) ------------------
    // Stored value of a row (0-based position) and field; NULL out of range.
    QVariant ValueAt(int row, int fieldIndex) const;
    TBookmark BookmarkAt(int row) const;            // empty out of range
    int RowOfBookmark(const TBookmark& bookmark) const;  // -1 when absent
    int CurrentRow() const;                         // 0-based, -1 when none

    // Slots: where a row is stored, stable while it exists.
    // Slots handed out so far: every slot is below this.
    int SlotCapacity() const { return FSlotCount; }
    bool IsLiveSlot(int slot) const;
    int SlotAt(int row) const;                      // NoSlot out of range
    int RowOfSlot(int slot) const;                  // -1 for no live row
    int FirstSlot() const { return FOrder.First(FRoot); }
    // Every live slot in the dataset's order (faster than a walk).
    void CollectSlots(std::vector<int>& out) const { FOrder.Collect(FRoot, out); }
    int NextSlot(int slot) const { return FOrder.Next(slot); }
    int PriorSlot(int slot) const { return FOrder.Prev(slot); }
    int CurrentSlot() const { return FCurrent; }
    int SlotOfBookmark(const TBookmark& bookmark) const;   // NoSlot when gone
    TBookmark SlotBookmark(int slot) const;
    // Stored values by slot (no range checks beyond the slot count).
    QVariant SlotValue(int slot, int fieldIndex) const;
    bool SlotIsNull(int slot, int fieldIndex) const { return FColumns[fieldIndex].IsNull(slot); }
    qint64 SlotInt64(int slot, int fieldIndex) const { return FColumns[fieldIndex].Ints[slot]; }
    double SlotDouble(int slot, int fieldIndex) const { return FColumns[fieldIndex].Reals[slot]; }
    const QString& SlotText(int slot, int fieldIndex) const { return FColumns[fieldIndex].Texts[slot]; }
    const TMemColumn& Column(int fieldIndex) const { return FColumns[fieldIndex]; }
    // Order of two rows by one field: numbers as numbers (NaN after every
    // number), date-times as date-times, NULL first; -1, 0 or 1.
    int CompareSlots(int fieldIndex, int slotA, int slotB, Qt::CaseSensitivity cs) const;
    // A compact key of a cell in the order of CompareSlots (see
    // TMemSortKey), and the order of two keys: -1, 0 or 1, or 2 when only
    // the values can tell.
    TMemSortKey SortKeyOf(int slot, int fieldIndex, Qt::CaseSensitivity cs) const;
    static int CompareSortKeys(const TMemSortKey& a, const TMemSortKey& b);
    // Sorts the slots in rows by one field in the order of CompareSlots
    // (reversed when descending, which puts NULL last). Rows with equal
    // values keep their order in the list when stable, else go by bookmark
    // (creation order). Compares the keys and looks at the values only
    // where keys tie; with keys, stores each row's key at its slot.
    void SortSlots(std::vector<int>& rows, int fieldIndex, bool ascending, Qt::CaseSensitivity cs,
                   bool stable, std::vector<TMemSortKey>* keys = nullptr) const;

    // --- Hooks -------------------------------------------------------------
    // Attaches a hook; hooks of one event run in the order attached.
    THookId AddHook(TMemDataEvent event, TMemDataHook hook);
    void RemoveHook(THookId id);      // unknown ids are ignored
    bool InHook() const { return FHookDepth > 0; }

    // --- View notifications ------------------------------------------------
    void AddObserver(IMemDataObserver* observer);
    void RemoveObserver(IMemDataObserver* observer);

    // Update brackets, nestable; see the design note above.
    void BeginUpdate();
    void EndUpdate();
    bool InUpdate() const { return FUpdateCount > 0; }
    void DisableControls() { BeginUpdate(); }
    void EnableControls() { EndUpdate(); }
    bool ControlsDisabled() const { return InUpdate(); }

private:
    friend class TMemField;
    struct THook {
        THookId Id;
        TMemDataEvent Event;
        TMemDataHook Fn;
    };
    struct TFieldDef {
        QString Name;
        TFieldType Type;
        int Size;
        friend bool operator==(const TFieldDef&, const TFieldDef&) = default;
    };
    enum TBatchMark : std::uint8_t { bmNone, bmInserted, bmChanged, bmRemoved };
    class TScope;

    void CheckThread() const;
    void CheckActive() const;
    // Raises unless the dataset may change now (not inside a post or delete
    // hook, not while views are being told).
    void CheckMayChange(const char* what) const;
    void CheckBrowseMode();          // posts a pending edit
    void SetCurrent(int slot, bool scrolled);
    void RunHooks(TMemDataEvent event);
    void RunScrollHooks();

    QVariant CurrentValue(int fieldIndex) const;
    QVariant StoredValue(int fieldIndex) const;
    void WriteValue(int fieldIndex, const QVariant& converted);
    // Stores a converted value (or NULL) into a cell; true when it differed.
    // tellChange false: a changed text or blob need not be reported.
    bool StoreCell(int slot, int fieldIndex, const QVariant& converted, bool tellChange = true);
    void SetNull(int slot, int fieldIndex, bool null);
    void ClearCell(int slot, int fieldIndex);
    void ResetBuffer();

    int AllocateSlot();
    void AddBlock();
    void ReleaseSlot(int slot);
    void DropAllRows();
    void ResetStorage();
    // A reload with the same fields: the rows go, the column blocks stay
    // for the new rows (slots below FRetainedSlots are wiped when handed
    // out again, the rest at EndLoad).
    void RetainStorage();
    void WipeSlot(int slot);
    void WipeRetainedTail();
    void RemoveRow(int slot);

    // Loads (MemData.Load.cpp).
    struct TLoadColumn;
    struct TLoadTarget;
    void StartLoadRows(Platform::TSqlStatement& statement, TLoadTarget& target, bool planColumns);
    // Which statement columns go to which fields, and how they are read.
    void PlanLoad(Platform::TSqlStatement& statement, TLoadTarget& target) const;
    void LoadRow(Platform::TSqlStatement& statement, TLoadTarget& target);
    // The cells of a row from the statement's columns, by the plan;
    // returns the row's NULL mask of fields 0..63 (ones where a cell stays
    // NULL; fields past the 63rd are set directly).
    quint64 LoadCells(Platform::TSqlStatement& statement, const std::vector<TLoadColumn>& plan, int slot);
    void LoadUnusualCell(Platform::TSqlStatement& statement, const TLoadColumn& p, int slot, int storage);
    // Starts fetching the cells of a slot that a load is about to fill.
    void PrefetchLoadCells(const std::vector<TLoadColumn>& plan, int slot) const;
    // A new row's slot for a load, its bookmark set, counted in target.
    int LoadSlot(TLoadTarget& target);
    void LoadWrittenRow(Platform::TSqlStatement& statement, TLoadTarget& target, const TLoadRowFunc& fill);
    void LinkLoadedRows(TLoadTarget& target);

    // Key hash: open addressing over slots, keyed by the key text's hash.
    void ResolveKey();
    template <class Sink> void WriteKey(int slot, Sink& sink) const;
    template <class Sink> void WriteFieldsKey(int slot, const std::vector<int>& fields, Sink& sink) const;
    std::uint32_t HashOfSlotKey(int slot) const;
    std::uint32_t HashOfKeyText(QStringView key) const;
    bool SlotKeyEquals(int slot, QStringView key) const;
    void KeyInsert(int slot);
    void KeyRemove(int slot);
    void KeyRebuild();
    // Builds the key index of a load when it is still pending.
    void KeyCatchUp() const;
    void UpdateKeyText();
    void KeyGrow(int more);
    template <class F> void ForEachSlotOfKey(QStringView key, F&& f) const;

    // Notification.
    bool Collecting() const { return FUpdateCount > 0 || FReloadPending; }
    void NotifyInserted(int slot);
    void NotifyRemoved(int slot);
    void NotifyChanged(int slot);
    void NotifyReordered();
    // Starts fetching what a change of the row will touch, here and in the
    // views, so that those cache misses overlap.
    void PrefetchRow(int slot);
    void FinishUpdate();
    void StartReload();
    void FinishReload();
    void DiscardBatch();
    template <class F> void Notify(F&& f);

    std::thread::id FOwner;

    std::vector<std::unique_ptr<TMemField>> FFields;
    std::vector<TMemField*> FFieldList;
    std::vector<std::unique_ptr<TMemField>> FRetiredFields;
    QHash<QString, int> FFieldIndex;     // ASCII-lower-cased name -> index
    std::vector<TMemColumn> FColumns;
    // NULL masks of fields 64 and up, one per 64 fields; held by pointer so
    // that the columns' pointers to them stay valid.
    std::vector<std::unique_ptr<TMemBlocks<quint64>>> FExtraMasks;

    // Slots and order.
    int FSlotCount = 0;
    int FBlockCapacity = 0;              // slots the column blocks hold
    int FRetainedSlots = 0;              // slots from FSlotCount on still holding replaced rows
    // A reload that defines the fields again: the columns before it, whose
    // blocks the same fields take over (AddField), and how many did.
    std::vector<TMemColumn> FRetiredColumns;
    size_t FAdoptedColumns = 0;
    TMemBlocks<TMemSlotRecord> FRecords;   // per slot
    std::vector<int> FFreeSlots;
    std::vector<int> FPendingFree;       // removed inside a bracket
    TRowOrder FOrder;
    int FRoot = TRowOrder::Nil;

    // Key.
    QStringList FKeyFieldNames;
    std::vector<int> FKeyFields;
    TMemDataKeyFunc FKeyFunc;
    struct TKeyEntry {
        int Slot = -1;                   // -1: empty
        std::uint32_t Hash = 0;
    };
    std::vector<TKeyEntry> FKeyTable;
    int FKeyText = -1;                   // the key's only field, when a text field
    int FKeyCount = 0;
    // The rows of a load enter the key index at its first look-up, in one
    // pass over the slots: until then FKeyTable is not kept.
    bool FKeyStale = false;

    // Cursor and edit buffer.
    TDataSetState FState = dsInactive;
    int FCurrent = TRowOrder::Nil;
    bool FEof = true;
    bool FBof = true;
    std::vector<QVariant> FBuffer;       // edit buffer in dsEdit/dsInsert
    std::vector<std::uint8_t> FBufferSet; // fields written since the edit began
    int FInsertBefore = TRowOrder::Nil;  // slot a row being inserted goes before
    bool FInsertAtEnd = true;

    std::vector<THook> FHooks;
    THookId FNextHookId = 1;
    int FHookDepth = 0;                  // post and delete hooks running
    bool FPostStored = false;            // the last Post stored its row
    bool FInScrollHooks = false;

    std::vector<IMemDataObserver*> FObservers;
    int FNotifying = 0;
    int FUpdateCount = 0;
    // Changes collected inside a bracket.
    TMemDataBatch FBatch;
    // Reload.
    int FLoadDepth = 0;
    bool FReloadPending = false;
    bool FRedefining = false;
    bool FFieldsChanged = false;
    std::vector<TFieldDef> FDefsBeforeLoad;
};

// The row a load with a row function is writing (see LoadFromStatement):
// typed cells straight into the dataset's columns, NULL until set. No
// conversion and no checks: the writer gives each field the value of its
// storage (TMemColumn) itself.
class TMemData::TLoadRow {
public:
    int Slot() const { return FSlot; }
    // Integer, Boolean (0/1) and date-time (milliseconds of wall-clock
    // time) fields.
    void SetInt(int fieldIndex, qint64 value)
    {
        FData.FColumns[size_t(fieldIndex)].Ints[FSlot] = value;
        MarkSet(fieldIndex);
    }
    // Float and currency fields.
    void SetReal(int fieldIndex, double value)
    {
        FData.FColumns[size_t(fieldIndex)].Reals[FSlot] = value;
        MarkSet(fieldIndex);
    }
    // Text fields; a sized field keeps what fits. A null text stays NULL.
    // Taken by value: a text made for the cell moves in.
    void SetText(int fieldIndex, QString text);
    // Reads the row's cells from the current row of another statement, as
    // a load from it would (columns mapped by name; fields without a
    // column keep what they have).
    void ReadColumns(Platform::TSqlStatement& statement);

private:
    friend class TMemData;
    TLoadRow(TMemData& data, int slot) : FData(data), FSlot(slot) {}
    void MarkSet(int fieldIndex)
    {
        if (fieldIndex < 64)
            FMask &= ~(quint64(1) << fieldIndex);
        else
            MarkSetBeyond64(fieldIndex);
    }
    void MarkSetBeyond64(int fieldIndex);

    TMemData& FData;
    int FSlot;
    quint64 FMask = ~quint64(0);
};

// Update bracket for a scope.
class TMemDataUpdateGuard {
public:
    explicit TMemDataUpdateGuard(TMemData& data) : FData(data) { FData.BeginUpdate(); }
    ~TMemDataUpdateGuard() { FData.EndUpdate(); }
    TMemDataUpdateGuard(const TMemDataUpdateGuard&) = delete;
    TMemDataUpdateGuard& operator=(const TMemDataUpdateGuard&) = delete;
private:
    TMemData& FData;
};

// Reload for a scope (BeginLoad/EndLoad).
class TMemDataLoadGuard {
public:
    explicit TMemDataLoadGuard(TMemData& data, bool redefineFields = false)
        : FData(data), FUncaught(std::uncaught_exceptions())
    {
        FData.BeginLoad(redefineFields);
    }
    // EndLoad raises for a key field that the new fields lack; that error is
    // dropped only while another one is already on its way out.
    ~TMemDataLoadGuard() noexcept(false)
    {
        if (std::uncaught_exceptions() > FUncaught) {
            try {
                FData.EndLoad();
            } catch (...) {
            }
        } else {
            FData.EndLoad();
        }
    }
    TMemDataLoadGuard(const TMemDataLoadGuard&) = delete;
    TMemDataLoadGuard& operator=(const TMemDataLoadGuard&) = delete;
private:
    TMemData& FData;
    int FUncaught;
};
