#pragma once
// TMemDataModel: a flat table model over a TMemData, for grids and lists.
// One model row per dataset row (in the dataset's order), one column per
// field. DisplayRole and EditRole give the stored value (NULL = invalid
// QVariant), BookmarkRole the row's bookmark id. setData writes through
// Edit/Post of that row, so the dataset's hooks run; a value that does not
// convert or a post a hook rejects is cancelled and setData returns false.
// An inactive dataset shows no rows and no columns. The model follows the
// dataset's changes through IMemDataObserver and forgets a dataset that is
// destroyed.
#include "platform/MemData.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPersistentModelIndex>

class TMemDataModel : public QAbstractItemModel, private IMemDataObserver {
    Q_OBJECT
public:
    static constexpr int BookmarkRole = Qt::UserRole;

    explicit TMemDataModel(TMemData* data = nullptr, QObject* parent = nullptr);
    ~TMemDataModel() override;

    // Binds another dataset (or none); the model resets.
    void SetMemData(TMemData* data);
    TMemData* MemData() const { return FData; }

    // Header text of a field's column; the field name when none is set.
    // Kept by field name, so it survives a rebuilt dataset.
    void SetColumnCaption(const QString& fieldName, const QString& caption);
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    bool ReadOnly() const { return FReadOnly; }

    int RowOfBookmark(const TBookmark& bookmark) const;   // -1 when absent
    TBookmark BookmarkOfRow(int row) const;               // empty out of range
    TMemField* FieldOfColumn(int column) const;           // nullptr out of range
    int ColumnOfField(const QString& fieldName) const;    // -1 when absent

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void BeginInsertRow(int row) override;
    void EndInsertRow() override;
    void BeginRemoveRow(int row) override;
    void EndRemoveRow() override;
    void RowChanged(int row) override;
    void BeginReorder() override;
    void EndReorder() override;
    void BeginReset() override;
    void EndReset() override;
    void MemDataDestroyed(TMemData* dataSet) override;

    TMemData* FData = nullptr;
    QHash<QString, QString> FCaptions;    // lower-cased field name -> caption
    bool FReadOnly = false;
    bool FResetting = false;
    // Persistent indexes and the bookmarks of their rows, kept over a sort.
    QModelIndexList FReorderFrom;
    QList<qint64> FReorderIds;
};
