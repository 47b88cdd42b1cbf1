#include "platform/MemDataModel.h"

TMemDataModel::TMemDataModel(TMemData* data, QObject* parent)
    : QAbstractItemModel(parent)
{
    SetMemData(data);
}

TMemDataModel::~TMemDataModel()
{
    if (FData)
        FData->RemoveObserver(this);
}

void TMemDataModel::SetMemData(TMemData* data)
{
    if (data == FData)
        return;
    beginResetModel();
    if (FData)
        FData->RemoveObserver(this);
    FData = data;
    if (FData)
        FData->AddObserver(this);
    endResetModel();
}

void TMemDataModel::SetColumnCaption(const QString& fieldName, const QString& caption)
{
    FCaptions.insert(fieldName.toLower(), caption);
    const int column = ColumnOfField(fieldName);
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

int TMemDataModel::RowOfBookmark(const TBookmark& bookmark) const
{
    return FData && FData->Active() ? FData->RowOfBookmark(bookmark) : -1;
}

TBookmark TMemDataModel::BookmarkOfRow(int row) const
{
    return FData && FData->Active() ? FData->BookmarkAt(row) : TBookmark{};
}

TMemField* TMemDataModel::FieldOfColumn(int column) const
{
    if (column < 0 || column >= columnCount())
        return nullptr;
    return FData->Fields()[column];
}

int TMemDataModel::ColumnOfField(const QString& fieldName) const
{
    const TMemField* field = FData && FData->Active() ? FData->FindField(fieldName) : nullptr;
    return field ? field->Index() : -1;
}

QModelIndex TMemDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TMemDataModel::parent(const QModelIndex&) const
{
    return {};
}

int TMemDataModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FData || !FData->Active())
        return 0;
    return FData->RecordCount();
}

int TMemDataModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FData || !FData->Active())
        return 0;
    return FData->FieldCount();
}

QVariant TMemDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FData->ValueAt(index.row(), index.column());
    case BookmarkRole:
        return FData->BookmarkAt(index.row()).Id;
    default:
        return {};
    }
}

bool TMemDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || FReadOnly || !index.isValid() || index.row() >= rowCount()
        || index.column() >= columnCount())
        return false;
    TMemData& data = *FData;
    try {
        if (!data.GotoBookmark(data.BookmarkAt(index.row())))
            return false;
        data.Edit();
        data.Fields()[index.column()]->SetValue(value);
        data.Post();
        return true;
    } catch (const std::exception&) {
        // A value that does not convert, or a post that a hook rejected.
        data.Cancel();
        return false;
    }
}

QVariant TMemDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const TMemField* field = FieldOfColumn(section);
        if (!field)
            return {};
        return FCaptions.value(field->FieldName().toLower(), field->FieldName());
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags TMemDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (!FReadOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

QHash<int, QByteArray> TMemDataModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(BookmarkRole, "bookmark");
    return names;
}

void TMemDataModel::BeginInsertRow(int row)
{
    beginInsertRows({}, row, row);
}

void TMemDataModel::EndInsertRow()
{
    endInsertRows();
}

void TMemDataModel::BeginRemoveRow(int row)
{
    beginRemoveRows({}, row, row);
}

void TMemDataModel::EndRemoveRow()
{
    endRemoveRows();
}

void TMemDataModel::RowChanged(int row)
{
    const int columns = columnCount();
    if (columns > 0)
        emit dataChanged(index(row, 0), index(row, columns - 1), {Qt::DisplayRole, Qt::EditRole});
}

void TMemDataModel::BeginReorder()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    FReorderFrom = persistentIndexList();
    FReorderIds.clear();
    FReorderIds.reserve(FReorderFrom.size());
    for (const QModelIndex& i : std::as_const(FReorderFrom))
        FReorderIds.append(FData->BookmarkAt(i.row()).Id);
}

void TMemDataModel::EndReorder()
{
    QModelIndexList to;
    to.reserve(FReorderFrom.size());
    for (int i = 0; i < FReorderFrom.size(); ++i)
        to.append(index(FData->RowOfBookmark({FReorderIds[i]}), FReorderFrom[i].column()));
    changePersistentIndexList(FReorderFrom, to);
    FReorderFrom.clear();
    FReorderIds.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TMemDataModel::BeginReset()
{
    if (!FResetting) {
        FResetting = true;
        beginResetModel();
    }
}

void TMemDataModel::EndReset()
{
    if (FResetting) {
        FResetting = false;
        endResetModel();
    }
}

void TMemDataModel::MemDataDestroyed(TMemData* dataSet)
{
    if (dataSet != FData)
        return;
    EndReset();
    beginResetModel();
    FData = nullptr;
    endResetModel();
}
