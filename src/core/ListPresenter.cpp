/*
 * Translates between the stored values of the source model and what a view draws, edits or
 * exports. Resolve links the declared columns to field indexes, and the other methods look a
 * column up through ColumnAt, so the map must be rebuilt whenever the columns, the dataset or the
 * source changes. Reads go through data, which first separates group rows from data rows and then
 * picks text, picture, check state or style from the raw EditRole value. Writes go through
 * setData, which lets through only what the column permits. Row styles need the dataset as well as
 * the source model, because the style function works on dataset slots.
 */
#include "core/ListPresenter.h"

#include "core/DisplayFormat.h"
#include "core/texts/Language.DevChinese.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "platform/GroupingModel.h"
#include "platform/MemDataModel.h"

#include <QDateTime>
#include <QFont>

TListPresenter::TListPresenter(QObject* parent) : QIdentityProxyModel(parent)
{
    FRecordCountStr = LoadResString(LanguageCtr_Form::sdxFormRecordCount);
    // A reset of the source reaches this object as its own modelReset. Connecting in the
    // constructor puts Resolve ahead of views attached later, so they read through a fresh map.
    connect(this, &QAbstractItemModel::modelReset, this, &TListPresenter::Resolve);
}

void TListPresenter::SetMemData(TMemData* data)
{
    FData = data;
    Resolve();
}

void TListPresenter::setSourceModel(QAbstractItemModel* source)
{
    QIdentityProxyModel::setSourceModel(source);
    Resolve();
}

// The map is rebuilt before the header signal, since views answer that signal by asking headerData
// for the new captions. The signal covers the headers only, not the cells.
void TListPresenter::SetColumns(std::vector<TListColumn> columns)
{
    FColumns = std::move(columns);
    Resolve();
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// Here column is an index into the declared columns, not a section; an index out of range is
// ignored.
void TListPresenter::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    if (column < 0 || size_t(column) >= FColumns.size() || FColumns[size_t(column)].Alignment == alignment)
        return;
    FColumns[size_t(column)].Alignment = alignment;
}

void TListPresenter::SetPreviewField(const QString& fieldName)
{
    FPreviewFieldName = fieldName;
    Resolve();
}

// Rebuilds both lookups from nothing. Without an active dataset they stay empty, so ColumnAt finds
// no column and cells fall back to the plain text of their value.
void TListPresenter::Resolve()
{
    FColumnOfSection.clear();
    FPreviewField = -1;
    if (!FData || !FData->Active())
        return;
    FColumnOfSection.assign(size_t(FData->FieldCount()), -1);
    for (size_t i = 0; i < FColumns.size(); ++i) {
        const TMemField* field = FData->FindField(FColumns[i].FieldName);
        // When two columns name the same field, the one declared first keeps it and the later one
        // is never shown.
        if (field && FColumnOfSection[size_t(field->Index())] < 0)
            FColumnOfSection[size_t(field->Index())] = int(i);
    }
    if (const TMemField* field = FPreviewFieldName.isEmpty() ? nullptr : FData->FindField(FPreviewFieldName))
        FPreviewField = field->Index();
}

// The pointer leads into FColumns and is good only until the next SetColumns.
const TListColumn* TListPresenter::ColumnAt(int section) const
{
    if (section < 0 || size_t(section) >= FColumnOfSection.size() || FColumnOfSection[size_t(section)] < 0)
        return nullptr;
    return &FColumns[size_t(FColumnOfSection[size_t(section)])];
}

// Searches the resolved map, so a column that lost its field to an earlier one also gives -1, as
// does any name while the dataset is inactive.
int TListPresenter::SectionOf(const QString& columnName) const
{
    for (size_t section = 0; section < FColumnOfSection.size(); ++section) {
        const int c = FColumnOfSection[section];
        if (c >= 0 && FColumns[size_t(c)].Name.compare(columnName, Qt::CaseInsensitive) == 0)
            return int(section);
    }
    return -1;
}

QString TListPresenter::ValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime: return DisplayFormat::DateOrDateTimeText(value.toDateTime());
    case QMetaType::QDate: return DisplayFormat::DateText(value.toDate());
    case QMetaType::Bool: return DisplayFormat::FlagText(value.toBool());
    // Fifteen significant digits hide binary rounding: the sum of 0.1 and 0.2 reads "0.3" and not
    // "0.30000000000000004".
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 15);
    default: return value.toString();
    }
}

bool TListPresenter::IsFlag(const TListColumn* column, const QVariant& value)
{
    // A Boolean, or the number behind a flag picture that has no text of
    // its own (stored flags are 0 and 1).
    if (column && column->DisplayText)
        return false;
    if (value.typeId() == QMetaType::Bool)
        return true;
    // Numbers count as flags only in picture-only columns; elsewhere a stored 1 is shown as the
    // number.
    return column && column->ImageOnly && (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int);
}

QString TListPresenter::CellText(int section, const QVariant& value) const
{
    const TListColumn* column = ColumnAt(section);
    if (column && column->DisplayText)
        return column->DisplayText(value);
    return ValueText(value);
}

bool TListPresenter::IsGroupRow(const QModelIndex& index) const
{
    return data(index, LevelRole).toInt() >= 0;
}

// Goes by the bookmark and not by the row number, because a grouped source has rows that are not
// records. An index without a bookmark gives NoSlot.
int TListPresenter::SlotOfIndex(const QModelIndex& index) const
{
    if (!FData || !index.isValid())
        return TMemData::NoSlot;
    const QVariant id = mapToSource(index).data(TMemDataModel::BookmarkRole);
    return id.isValid() ? FData->SlotOfBookmark(TBookmark{id.toLongLong()}) : TMemData::NoSlot;
}

// With the default count text, caption "Status", value "Open" and three records give "Status :
// Open (Record Count: 3)"; without a caption the part before "Open" is dropped.
QString TListPresenter::GroupCaption(const QModelIndex& sourceIndex) const
{
    const int section = sourceIndex.data(TGroupingModel::GroupColumnRole).toInt();
    const QVariant groupValue = sourceIndex.data(TGroupingModel::GroupValueRole);
    const TListColumn* column = ColumnAt(section);
    // A group of unset flags needs a word: the empty text of a cell would
    // leave the caption blank.
    const QString value = IsFlag(column, groupValue)
                              ? LoadResString(groupValue.toBool() ? Language_DevChinese::secxYes
                                                                  : Language_DevChinese::secxNo)
                              : CellText(section, groupValue);
    const QString caption = column ? column->Caption : QString();
    const QString count = FRecordCountStr + QStringLiteral(": ")
                          + QString::number(sourceIndex.data(TGroupingModel::GroupCountRole).toInt());
    if (caption.isEmpty())
        return QStringLiteral("%1 (%2)").arg(value, count);
    // The texts are passed in one arg call, so a "%1" inside a caption or value is not taken for a
    // place to fill.
    return QStringLiteral("%1 : %2 (%3)").arg(caption, value, count);
}

// Group rows are settled first, as the column rules apply to data rows only. Roles not handled
// here go to the source unchanged, EditRole among them, so editors receive the stored value.
QVariant TListPresenter::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QModelIndex source = mapToSource(index);
    const QVariant level = source.data(TGroupingModel::GroupLevelRole);
    // A source that knows no groups returns an invalid level, which has to be told apart from
    // level 0, the outermost group.
    const bool group = level.isValid() && level.toInt() >= 0;
    if (role == LevelRole)
        return group ? level.toInt() : -1;
    if (group) {
        switch (role) {
        case Qt::DisplayRole:
        // The caption is given for column 0 alone; the other cells of a group row stay empty
        // instead of repeating it.
        case ExportRole: return index.column() == 0 ? QVariant(GroupCaption(source)) : QVariant();
        case Qt::FontRole: {
            QFont font;
            font.setBold(true);
            return font;
        }
        default: return source.data(role);
        }
    }
    const TListColumn* column = ColumnAt(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        // The picture or check box stands for the value, so no text may be drawn beside it.
        // ExportRole still supplies one.
        if (column && (column->ImageOnly || column->CheckBox))
            return {};
        return CellText(index.column(), source.data(Qt::EditRole));
    }
    case Qt::DecorationRole:
        if (column && column->Image)
            return column->Image(source.data(Qt::EditRole));
        return {};
    case Qt::CheckStateRole:
        if (column && column->CheckBox)
            return source.data(Qt::EditRole).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (column)
            return int(column->Alignment);
        return {};
    case Qt::FontRole:
    case Qt::ForegroundRole: {
        TRowStyle style;
        return RowStyleOf(index, style) ? StyleData(style, role) : QVariant();
    }
    case ExportRole: {
        const QVariant value = source.data(Qt::EditRole);
        // CheckBox is tested separately because IsFlag says no for a column with its own
        // DisplayText, and for a number in a column that is not picture-only.
        if (column && (column->CheckBox || IsFlag(column, value)))
            return DisplayFormat::FlagText(value.toBool());
        return CellText(index.column(), source.data(Qt::EditRole));
    }
    case PreviewRole: {
        if (FPreviewField < 0)
            return {};
        // Reads the preview field in the same row, so the answer does not depend on which column
        // was asked.
        return CellText(FPreviewField, source.siblingAtColumn(FPreviewField).data(Qt::EditRole));
    }
    default:
        return source.data(role);
    }
}

// Must give the same results as data; only the font and colour of data rows take the shortcut.
// Group rows go through data, which supplies their bold font.
void TListPresenter::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    const QVariant level = index.isValid() ? mapToSource(index).data(TGroupingModel::GroupLevelRole) : QVariant();
    const bool dataRow = index.isValid() && !(level.isValid() && level.toInt() >= 0);
    bool styled = false;
    bool hasStyle = false;
    TRowStyle style;
    for (QModelRoleData& roleData : roleDataSpan) {
        const int role = roleData.role();
        if (dataRow && (role == Qt::FontRole || role == Qt::ForegroundRole)) {
            // The style function runs at the first role that needs it, and not at all when neither
            // font nor colour is asked for.
            if (!styled) {
                hasStyle = RowStyleOf(index, style);
                styled = true;
            }
            roleData.setData(hasStyle ? StyleData(style, role) : QVariant());
        } else {
            roleData.setData(data(index, role));
        }
    }
}

// The style function only changes what it wants to differ, so callers pass a default-built style.
// False means that no function or dataset is set, or that the row has no slot.
bool TListPresenter::RowStyleOf(const QModelIndex& index, TRowStyle& style) const
{
    if (!FRowStyle || !FData)
        return false;
    const int slot = SlotOfIndex(index);
    if (slot == TMemData::NoSlot)
        return false;
    FRowStyle(*FData, slot, style);
    return true;
}

QVariant TListPresenter::StyleData(const TRowStyle& style, int role)
{
    if (role == Qt::ForegroundRole)
        return style.Color.isValid() ? QVariant(style.Color) : QVariant();
    if (!style.Bold && !style.StrikeOut)
        return {};
    // Only bold and strike-out are set on the new font; Qt's standard delegate fills in the family
    // and size from the view's font.
    QFont font;
    if (style.Bold)
        font.setBold(true);
    if (style.StrikeOut)
        font.setStrikeOut(true);
    return font;
}

// A check box column is written through CheckStateRole and the others through EditRole. Read-only
// columns and group rows refuse both, while a field without a declared column is left to the
// source.
bool TListPresenter::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role == Qt::CheckStateRole) {
        const TListColumn* column = ColumnAt(index.column());
        if (!column || !column->CheckBox || column->ReadOnly || IsGroupRow(index))
            return false;
        // The field receives a Boolean, not the Qt state number (2 for checked); a partially
        // checked state is stored as false.
        const bool checked = value.toInt() == Qt::Checked;
        return sourceModel()->setData(mapToSource(index), checked, Qt::EditRole);
    }
    if (role != Qt::EditRole || IsGroupRow(index))
        return false;
    const TListColumn* column = ColumnAt(index.column());
    if (column && (column->ReadOnly || column->CheckBox))
        return false;
    return QIdentityProxyModel::setData(index, value, role);
}

QVariant TListPresenter::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (const TListColumn* column = ColumnAt(section)) {
            switch (role) {
            // An empty caption is returned as it is and does not fall through, so the source's own
            // header text does not appear beside a header picture.
            case Qt::DisplayRole: return column->Caption;
            case Qt::DecorationRole: return column->HeaderImage.isNull() ? QVariant() : QVariant(column->HeaderImage);
            case Qt::ToolTipRole: return column->Caption.isEmpty() ? QVariant() : QVariant(column->Caption);
            default: break;
            }
        }
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// Flags are only narrowed, except that a check box column trades editable for checkable, which
// keeps a text editor from opening on it.
Qt::ItemFlags TListPresenter::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    if (!index.isValid() || IsGroupRow(index))
        return f;
    if (const TListColumn* column = ColumnAt(index.column())) {
        if (column->ReadOnly)
            f &= ~Qt::ItemIsEditable;
        if (column->CheckBox) {
            f &= ~Qt::ItemIsEditable;
            // The source flags are asked again because the editable bit has just been cleared from
            // f. A cell the source will not let be edited cannot be ticked either.
            if (!column->ReadOnly && (QIdentityProxyModel::flags(index) & Qt::ItemIsEditable))
                f |= Qt::ItemIsUserCheckable;
        }
    }
    return f;
}
