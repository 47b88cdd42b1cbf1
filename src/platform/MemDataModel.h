#pragma once
// TMemDataModel: the item model of a TMemData, for grids, lists and tree
// lists. One column per field; rows in the dataset's order, or sorted by a
// column, optionally filtered, optionally arranged as a tree by a parent
// key.
//
// Design
// - The model keeps its own order of the dataset's slots (TRowOrder) and
//   follows the dataset through IMemDataObserver. Index internal ids are
//   slots, so data() reads a cell without a search. A sorted model keeps
//   each row's sort key (TMemSortKey) and gives the order its hints.
// - Sorting compares typed values (numbers as numbers, date-times as
//   date-times, text ignoring letter case by default), NULL first when
//   ascending; rows with equal values keep the order in which they were
//   created. Filtering hides rows for which the filter returns false; a
//   hidden row keeps its sorted place, so switching the filter costs one
//   pass. A row whose change moves it is announced as a move; an insert,
//   delete or edit costs O(log n) whatever the size.
// - Views keep their place: a sort, a filter switch, a bracket with many
//   changes and a reload are one layout change that carries every
//   persistent index (current row, selection, expanded nodes) to the same
//   row, or after a reload to the row with the same key (TMemData::
//   SetKeyFields). A bracket with up to RowSignalLimit changed rows is told
//   as row signals. Only Open/Close and a reload that changes the fields
//   reset the model.
// - Tree: with SetParentKeyFields the parent of a row is the row whose key
//   equals the key text of those fields of the row (for a task, the key
//   {"CloudAccount", "TaskID"} and the parent key {"CloudAccount",
//   "ParentID"}). A row whose parent key is empty, matches no row or would
//   close a cycle is a top-level row. Siblings are sorted like the rows of
//   a flat model; a filtered-out node hides its sub-tree.
// - setData edits a cell through TMemData::PostValue, so the dataset's
//   hooks run and the dataset's cursor stays where it was. It is refused
//   (false, nothing changed) while the dataset has a pending edit, for a
//   value that does not convert and for a post a hook rejects or cancels.
// - Every row may be dragged (Qt::ItemIsDragEnabled): a view that allows
//   drags starts them from its own mouse handling, which keeps the
//   selection of the rows pressed. The model takes no drops: the views
//   handle them.
// - An inactive dataset shows no rows and no columns. The model forgets a
//   dataset that is destroyed.
#include "platform/MemData.h"
#include "platform/RowOrder.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPersistentModelIndex>

#include <functional>

class TMemDataModel : public QAbstractItemModel, private IMemDataObserver {
    Q_OBJECT
public:
    static constexpr int BookmarkRole = Qt::UserRole;
    // Changes of one bracket up to this many rows come as row signals.
    static constexpr int RowSignalLimit = 64;

    // Rows for which it returns false are hidden.
    using TFilter = std::function<bool(const TMemData&, int slot)>;

    explicit TMemDataModel(TMemData* data = nullptr, QObject* parent = nullptr);
    ~TMemDataModel() override;

    // Binds another dataset (or none); the model resets.
    void SetMemData(TMemData* data);
    TMemData* MemData() const { return FData; }

    // Header text of a field's column; the field name when none is set.
    // Kept by field name, so it survives a reload with new fields.
    void SetColumnCaption(const QString& fieldName, const QString& caption);
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    bool ReadOnly() const { return FReadOnly; }

    // Sorts by a column; -1 gives the dataset's own order. Kept by field
    // name over a reload.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return FSortField; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }
    void SetSortCaseSensitivity(Qt::CaseSensitivity cs);

    // Sets (or with an empty function removes) the filter.
    void SetFilter(TFilter filter);
    // Applies the filter again after what it depends on changed.
    void InvalidateFilter();
    bool HasFilter() const { return bool(FFilter); }

    // Arranges the rows as a tree by these parent-key fields; an empty list
    // makes the model flat again.
    void SetParentKeyFields(const QStringList& fieldNames);
    bool IsTree() const { return !FParentFieldNames.isEmpty(); }

    // Row of a bookmark (within its parent in a tree); -1 when absent or
    // hidden.
    int RowOfBookmark(const TBookmark& bookmark) const;
    TBookmark BookmarkOfRow(int row, const QModelIndex& parent = {}) const;   // empty out of range
    QModelIndex IndexOfBookmark(const TBookmark& bookmark, int column = 0) const;
    TBookmark BookmarkOfIndex(const QModelIndex& index) const;
    TMemField* FieldOfColumn(int column) const;           // nullptr out of range
    int ColumnOfField(const QString& fieldName) const;    // -1 when absent

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    static constexpr int Nil = TRowOrder::Nil;

    // IMemDataObserver
    void RowInserted(int slot) override;
    void RowRemoved(int slot) override;
    void RowChanged(int slot) override;
    void Reordered() override;
    void BatchChanged(const TMemDataBatch& batch) override;
    void ReloadStarting() override;
    void ReloadFinished(bool fieldsChanged) override;
    void BeginReset() override;
    void EndReset() override;
    void MemDataDestroyed(TMemData* dataSet) override;
    void RowWillChange(int slot, bool deep) override;

    bool Active() const { return FData && FData->Active() && FColumnCount > 0; }
    void EnsureCapacity();
    void ResolveFields();
    void Clear();
    // Builds the whole order from the dataset.
    void Rebuild();
    bool Accept(int slot) const { return !FFilter || FFilter(*FData, slot); }
    // The model's order: sorted, else the dataset's.
    bool Less(int a, int b) const;
    int& RootOf(int parentSlot) { return parentSlot < 0 ? FTopRoot : FChildRoot[size_t(parentSlot)]; }
    int RootOf(int parentSlot) const { return parentSlot < 0 ? FTopRoot : FChildRoot[size_t(parentSlot)]; }
    int ParentOf(int slot) const { return IsTree() ? FParent[size_t(slot)] : Nil; }
    void UpdateKey(int slot);
    TRowOrder::THint HintOfKey(const TMemSortKey& key) const;
    static TRowOrder::THint HintOf(const void* context, int slot);
    // Puts a slot into its parent's order at its place.
    void Place(int slot, bool weight);
    bool InPlace(int slot) const;
    // In the model and not hidden, nor any of its ancestors.
    bool Shown(int slot) const;
    QModelIndex IndexOfSlot(int slot, int column) const;
    QModelIndex ParentIndex(int parentSlot) const { return parentSlot < 0 ? QModelIndex() : IndexOfSlot(parentSlot, 0); }
    void EmitRowChanged(int slot);

    // Row handlers; with FSilent no signals (inside a layout change).
    void InsertRow(int slot);
    void RemoveRow(int slot);
    // keyUpdated: the row's sort key was already brought up to date.
    void ChangeRow(int slot, bool keyUpdated = false);
    // Tree links.
    QString ParentKeyOf(int slot) const;
    int ResolveParent(int slot) const;
    void SetOrphan(int slot, const QString& parentKey);
    bool NeedsRebuild(int slot) const;

    // One layout change around a rebuild (or apply), carrying persistent
    // indexes by slot, else (byKey) by the key their row had.
    void Relayout(const std::function<void()>& change, bool byKey, QAbstractItemModel::LayoutChangeHint hint = QAbstractItemModel::NoLayoutChangeHint);

    TMemData* FData = nullptr;
    QHash<QString, QString> FCaptions;    // lower-cased field name -> caption
    bool FReadOnly = false;
    int FColumnCount = 0;

    TRowOrder FOrder;
    int FTopRoot = Nil;
    std::vector<int> FChildRoot;          // per slot, tree only
    std::vector<int> FParent;             // per slot, tree only; Nil = top
    // Rows whose parent key matches no row yet: how many wait for a key,
    // and the key each waits for.
    QHash<QString, int> FOrphans;
    QHash<int, QString> FOrphanKey;
    int FCycleCuts = 0;                   // rows made top-level to cut a cycle

    std::vector<TMemSortKey> FKeys;       // per slot, sort key while sorted
    QString FSortFieldName;
    int FSortField = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    Qt::CaseSensitivity FSortCase = Qt::CaseInsensitive;
    TFilter FFilter;
    QStringList FParentFieldNames;
    std::vector<int> FParentFields;

    bool FSilent = false;
    bool FResetting = false;
    // Between ReloadStarting and ReloadFinished.
    bool FReloading = false;
    QModelIndexList FReloadFrom;
    QStringList FReloadKeys;
};
