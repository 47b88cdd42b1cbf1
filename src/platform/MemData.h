#pragma once
// TMemData: the in-memory dataset behind every data manager, with TMemField
// (one typed column) and IMemDataObserver (how views hear about changes).
//
// Design
// - Fields are defined while the dataset is closed (AddField), then Open()
//   makes it usable. Close() drops every row; fields stay.
// - Rows live in a vector in display order. Each row carries its bookmark id,
//   handed out from 1 upwards and never reused (not after Delete, not after
//   EmptyTable or Close; only a new TMemData starts at 1 again).
// - Bookmark -> row index goes through a hash, kept up lazily. An entry is
//   a hint: a look-up checks the row's id and, since a delete does not touch
//   the entries of the rows behind it, scans back at most "slack" rows
//   (the number of deletions since the last full re-index). Rows that were
//   inserted or moved by an insert or a sort lie at or above a mark; the
//   next look-up that misses re-indexes from the mark on. Past
//   MaxDeleteSlack deletions the next look-up re-indexes everything.
//   Appending at the end thus re-indexes just the new row; a look-up is O(1)
//   apart from these amortised re-indexes.
// - One row is current (the cursor). Field reads and writes act on it.
//   Reading from a dataset without a current row gives NULL.
// - Edit()/Append()/Insert() open an edit buffer. Reads see the buffer,
//   OldValue() sees the stored row (NULL for a row being appended). Post()
//   runs the before-post hooks (one may reject by throwing: the buffer and
//   the edit state stay), stores the buffer, notifies views, then runs the
//   after-post hooks. Cancel() drops the buffer (an appended row vanishes).
//   Moving the cursor or starting another edit while editing posts first,
//   as a data-aware dataset does.
// - Values are held as QVariant already converted to the field's type:
//   text fields QString, integer fields qlonglong, ftBoolean bool, ftFloat
//   and ftCurrency double, ftDateTime/ftDate QDateTime with the Qt::UTC time zone setting
//   (naive local wall-clock time, never converted between zones), ftBlob
//   QByteArray. NULL is an invalid QVariant.
// - Update brackets (BeginUpdate/EndUpdate, also DisableControls/
//   EnableControls and TMemDataUpdateGuard) batch view notifications: the
//   first change inside the outermost bracket tells observers BeginReset,
//   the outermost EndUpdate tells them EndReset. Hooks still run inside.
//
// Used on the main thread only.
#include "platform/Bookmark.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class TMemData;

// Data types, after the field types of the original platform.
enum TFieldType {
    ftString,      // text of at most Size characters (longer text is cut)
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
// to an open dataset, writing a field outside edit state...).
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

    bool IsNull() const { return !Value().isValid(); }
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

// What a view hears from a dataset. Row numbers are 0-based positions in the
// dataset's order. Every Begin... is followed by its End... with the change
// made in between. Inside an update bracket only BeginReset/EndReset come.
class IMemDataObserver {
public:
    virtual ~IMemDataObserver() = default;
    virtual void BeginInsertRow(int row) = 0;
    virtual void EndInsertRow() = 0;
    virtual void BeginRemoveRow(int row) = 0;
    virtual void EndRemoveRow() = 0;
    virtual void RowChanged(int row) = 0;
    // The order of the rows changes (sorting); bookmarks stay valid.
    virtual void BeginReorder() = 0;
    virtual void EndReorder() = 0;
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
    // The dataset is being destroyed; the observer must forget it.
    virtual void MemDataDestroyed(TMemData* dataSet) = 0;
};

// Events that hooks can be attached to.
enum class TMemDataEvent { BeforePost, AfterPost, BeforeDelete, AfterDelete, AfterScroll };

using TMemDataHook = std::function<void(TMemData&)>;
using THookId = int;

class TMemData {
public:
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

    // --- Open / close ----------------------------------------------------
    void Open();
    void Close();                     // drops every row (edits are cancelled)
    bool Active() const { return FState != dsInactive; }
    TDataSetState State() const { return FState; }

    // --- Rows and cursor -------------------------------------------------
    int RecordCount() const { return int(FRows.size()); }
    bool IsEmpty() const { return FRows.empty(); }
    // 1-based number of the current row; 0 without a current row.
    int RecNo() const { return FCurrent + 1; }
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
    // field's type); false (cursor unchanged) when none does.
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

    // Stable sort of the rows by one field (NULL first when ascending);
    // bookmarks and the current row stay.
    void SortOn(const QString& fieldName, bool ascending = true);

    // --- Cursor-free access (for views and bulk readers) ------------------
    // Stored value of a row (0-based position) and field; NULL out of range.
    QVariant ValueAt(int row, int fieldIndex) const;
    TBookmark BookmarkAt(int row) const;            // empty out of range
    int RowOfBookmark(const TBookmark& bookmark) const;  // -1 when absent
    int CurrentRow() const { return FCurrent; }     // 0-based, -1 when none

    // --- Hooks -------------------------------------------------------------
    // Attaches a hook; hooks of one event run in the order attached.
    THookId AddHook(TMemDataEvent event, TMemDataHook hook);
    void RemoveHook(THookId id);      // unknown ids are ignored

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
    struct TRow {
        qint64 Id = 0;
        QList<QVariant> Values;
    };
    struct THook {
        THookId Id;
        TMemDataEvent Event;
        TMemDataHook Fn;
    };

    QVariant CurrentValue(int fieldIndex) const;
    QVariant StoredValue(int fieldIndex) const;
    void WriteValue(int fieldIndex, const QVariant& converted);
    void CheckActive() const;
    // Cancels an edit, drops every row (bookmarks stay used) and leaves the
    // dataset in the given state; views hear one reset.
    void DropRows(TDataSetState stateAfter);
    void CheckBrowseMode();          // posts a pending edit
    void SetCurrent(int row, bool scrolled);
    void RunHooks(TMemDataEvent event);
    // Rows from row on were inserted or moved up.
    void ReindexFrom(int row) { FCleanUpTo = std::min(FCleanUpTo, row); }
    int FindRow(qint64 id) const;    // -1 when the entry is missing or too far
    void Reindex(int from) const;
    void ForgetRow(qint64 id, int row);
    void NotifyReset(bool begin);
    template <class F> void Notify(F&& f);
    bool BeginChange();              // true when observers get row detail

    std::vector<std::unique_ptr<TMemField>> FFields;
    std::vector<TMemField*> FFieldList;
    QHash<QString, int> FFieldIndex;     // ASCII-lower-cased name -> index

    std::vector<TRow> FRows;
    mutable QHash<qint64, int> FRowOfId;
    // Every row below FCleanUpTo has an entry at most FDeleteSlack places
    // after its position.
    mutable int FCleanUpTo = 0;
    mutable int FDeleteSlack = 0;
    static constexpr int MaxDeleteSlack = 64;
    qint64 FNextId = 1;

    TDataSetState FState = dsInactive;
    int FCurrent = -1;
    bool FEof = true;
    bool FBof = true;
    QList<QVariant> FBuffer;             // edit buffer in dsEdit/dsInsert
    int FInsertAt = -1;                  // position of a row being inserted
    int FCurrentBeforeInsert = -1;

    std::vector<THook> FHooks;
    THookId FNextHookId = 1;

    std::vector<IMemDataObserver*> FObservers;
    int FUpdateCount = 0;
    bool FResetPending = false;          // BeginReset sent in this bracket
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
