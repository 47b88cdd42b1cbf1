#pragma once
// TGroupingModel: the rows of a flat TMemDataModel arranged under group
// rows, one level per grouped column, as the grid frames show them.
//
// Design
// - A group row stands for one value of its column (typed: numbers as
//   numbers, NaN after them all and -0 as 0, date-times as date-times, text
//   ignoring letter case code point by code point, NULL as a value of its
//   own) among the rows of its parent group. Its label is the value as the
//   group's row that comes first in the source spells it (after edits as
//   well, so a label never names a value no row holds). Groups are
//   ordered by that value, ascending, or descending while the source model
//   is sorted descending by that very column; the data rows of a group keep
//   the source model's order (its sort, else the dataset's order). Rows the
//   source model filters out are not shown. Without grouped columns the
//   model is the source model's rows, flat.
// - Data rows and columns are the source model's: data() and setData() of a
//   data row go to the source (so a view edits through the dataset's
//   hooks); a group row answers its value, level, column and row count in
//   the roles below, and its value's text in column 0.
// - Changes come row by row, as the source tells them: a new row goes into
//   its group (a group appearing is one inserted row holding it), a
//   removed row leaves (a group left empty is removed), an edit that moves
//   a row to another group is told as a move, after the new group appeared
//   and before the emptied one goes. Only the groups on the row's path are
//   re-counted, so one edit costs O(levels + log n) whatever the size.
//   The count of a group is told as a change of its row.
// - A sort, filter switch, reload or large batch of the source (a layout
//   change there) and a change of the grouped columns rebuild the groups in
//   O(n) hashing plus the sort of each group's children, inside one layout
//   change that carries every persistent index: data rows to the same row
//   (after a reload, to the row with the same key), group rows to the group
//   with the same values. So views keep their expanded groups, current row
//   and selection.
// - sort() sorts the source model. Internal ids: a data row's is its
//   dataset slot; a group row's has the top bit set.
// Main thread only, like the dataset.
#include "platform/MemDataModel.h"
#include "platform/RowOrder.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

class TGroupingModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TRole {
        // Level of a group row (0 = outermost); -1 for a data row.
        GroupLevelRole = Qt::UserRole + 64,
        // The grouped column (field index) of a group row.
        GroupColumnRole,
        // Number of data rows below a group row.
        GroupCountRole,
        // The value a group row stands for (as the dataset reads it).
        GroupValueRole,
    };

    explicit TGroupingModel(TMemDataModel* source = nullptr, QObject* parent = nullptr);
    ~TGroupingModel() override;

    // The source must be a flat model (no parent-key fields).
    void SetSourceModel(TMemDataModel* source);
    TMemDataModel* SourceModel() const { return FSource; }

    // The grouped columns (source columns, i.e. field indexes), outermost
    // first. Columns out of range and repeats are dropped.
    void SetGroupColumns(const QList<int>& columns);
    const QList<int>& GroupColumns() const { return FGroupColumns; }
    // Place of a column among the grouped ones; -1 when it is not grouped.
    int GroupIndexOf(int column) const { return int(FGroupColumns.indexOf(column)); }

    bool IsGroupRow(const QModelIndex& index) const;
    // Rows below a group row (every level); 0 for a data row.
    int GroupRowCount(const QModelIndex& index) const;
    // Dataset slot of a data row; TMemData::NoSlot for a group row.
    int SlotOfIndex(const QModelIndex& index) const;
    QModelIndex IndexOfSlot(int slot, int column = 0) const;
    QModelIndex mapToSource(const QModelIndex& index) const;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const;
    // Every group row (column 0), parents before their children.
    QModelIndexList GroupIndexes() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct TValue;
    struct TGroup;
    struct TGroupKey;
    struct TSaved;
    static constexpr int Nil = TRowOrder::Nil;

    TMemData* Data() const { return FSource ? FSource->MemData() : nullptr; }
    bool Active() const;
    int Levels() const { return int(FFields.size()); }
    bool IsLeaf(const TGroup* group) const;

    TValue ValueOf(int slot, int level) const;
    int Compare(const TValue& a, const TValue& b, int level) const;
    int CompareSlot(int slot, const TValue& value, int level) const;
    bool Descending(int level) const;
    // Position of a child with the value in a group's children, and whether
    // it is there.
    int FindChild(const TGroup* group, int slot, bool& found) const;
    int RowOfGroup(const TGroup* group) const;
    QModelIndex IndexOfGroup(const TGroup* group, int column = 0) const;
    TGroup* GroupOfId(quintptr id) const;

    // Source order of two live rows.
    int SourceRow(int slot) const;
    bool SourceLess(int a, int b) const { return SourceRow(a) < SourceRow(b); }

    TGroup* NewGroup(TGroup* parent, int slot);
    // A new group at pos under parent with its sub-groups down to a leaf,
    // all made from slot's values; returns the leaf. The caller tells the
    // views of the insertion.
    TGroup* NewGroupChain(TGroup* parent, int pos, int slot);
    void FreeGroup(TGroup* group);
    void AddCount(TGroup* group, int delta);
    void EmitCounts(const TGroup* from, const TGroup* stop = nullptr);
    void EmitRow(int slot);
    // After a row came into (inside), left or moved among the groups from
    // `from` up: each group takes its label from the row below it that
    // comes first in the source, as a fresh build does, and the views are
    // told of every label that changed.
    void FollowFirst(TGroup* from, int slot, bool inside);

    void Clear();
    void Rebuild();
    void InsertSlot(int slot);
    void RemoveSlot(int slot);
    void Reposition(int slot);
    // The leaf for a row's values, made (and told as inserted) when missing.
    TGroup* EnsureLeaf(int slot);
    void RemoveIfEmpty(TGroup* leaf);

    // Layout change around a rebuild; persistent indexes carried.
    void SaveLayout();
    void RestoreLayout();

    // Source notifications.
    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void OnRowsMoved(const QModelIndex& parent, int start, int end, const QModelIndex& destination, int row);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void OnLayoutAboutToBeChanged();
    void OnLayoutChanged();
    void OnAboutToBeReset();
    void OnReset();

    QPointer<TMemDataModel> FSource;
    QList<QMetaObject::Connection> FConnections;
    QList<int> FGroupColumns;
    std::vector<int> FFields;              // resolved grouped fields
    int FColumnCount = 0;

    std::vector<std::unique_ptr<TGroup>> FGroups;   // by id; null = free
    std::vector<int> FFreeIds;
    TGroup* FRoot = nullptr;
    TRowOrder FOrder;                      // data rows of each leaf group
    std::vector<TGroup*> FLeafOf;          // per slot; null = not shown

    bool FInLayout = false;
    bool FResetting = false;
    std::vector<TSaved> FSaved;
    QModelIndexList FSavedFrom;
};
