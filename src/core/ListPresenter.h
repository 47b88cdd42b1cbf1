#pragma once
// TListPresenter: what the list frames show of a model of the in-memory
// dataset (a TMemDataModel, or a TGroupingModel over one): the columns a
// frame declares (TListColumn) turn stored values into texts, pictures and
// check boxes; one style function gives each data row its font and
// colour; group rows read "<caption> : <value> (Record Count: n)".
//
// - It is an identity proxy: rows, order and change signals are the
//   source's, so views keep their place exactly as over the source. The
//   cell values a view edits (EditRole) and check boxes go back to the
//   source as stored values.
// - Columns are matched to fields by name when the columns are set and
//   whenever the source resets (a reload with new fields); a field without
//   a column shows its stored value as text.
// - Exports and printing read the same roles, so they show what the view
//   shows.
// Main thread only.
#include "platform/MemData.h"

#include <QColor>
#include <QIcon>
#include <QIdentityProxyModel>

#include <functional>
#include <vector>

// One column of a list frame, as its design declares it.
struct TListColumn {
    QString Name;        // component name ("colSubject"); layout files name columns by it
    QString FieldName;   // the field it shows
    QString Caption;     // header text; may be empty
    QIcon HeaderImage;   // header picture, for columns without a caption
    int Width = 80;
    bool Visible = true;
    bool Customizable = true;   // offered by the field chooser
    bool ReadOnly = false;
    bool CheckBox = false;      // a Boolean shown and edited as a check box
    bool ImageOnly = false;     // cells show the picture only (group rows still name the value)
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Text of a stored value (NULL is an invalid QVariant); empty: the
    // presenter's own text of the value.
    std::function<QString(const QVariant&)> DisplayText;
    // Picture of a stored value; empty: none.
    std::function<QIcon(const QVariant&)> Image;
};

// How a data row is drawn; the defaults leave the view's font and colour.
struct TRowStyle {
    bool Bold = false;
    bool StrikeOut = false;
    QColor Color;   // invalid: the view's text colour
};

using TRowStyleFunc = std::function<void(const TMemData& data, int slot, TRowStyle& style)>;

class TListPresenter : public QIdentityProxyModel {
    Q_OBJECT
public:
    enum TRole {
        // The display text of the preview field of a data row.
        PreviewRole = Qt::UserRole + 80,
        // Level of a group row, -1 for a data row (also over a source
        // without groups).
        LevelRole,
        // The text of a cell in exports and print: the display text, a
        // picture-only cell's text ("重要且紧急"), a check box or flag as
        // "√" or nothing.
        ExportRole,
    };

    explicit TListPresenter(QObject* parent = nullptr);

    // The dataset behind the source model, for field look-ups and styles.
    void SetMemData(TMemData* data);
    TMemData* MemData() const { return FData; }

    void SetColumns(std::vector<TListColumn> columns);
    const std::vector<TListColumn>& Columns() const { return FColumns; }
    // Aligns the cells of a declared column (the views are not told: the
    // caller repaints them).
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    // The column of a source column (field index); nullptr when none.
    const TListColumn* ColumnAt(int section) const;
    // Source column (field index) of a declared column; -1 when its field
    // does not exist.
    int SectionOf(const QString& columnName) const;

    void SetRowStyle(TRowStyleFunc style) { FRowStyle = std::move(style); }
    // The field whose text the preview line shows; empty for none.
    void SetPreviewField(const QString& fieldName);
    const QString& PreviewField() const { return FPreviewFieldName; }
    // The word before the count of a group row ("Record Count").
    void SetRecordCountText(const QString& text) { FRecordCountStr = text; }

    // The default text of a stored value: numbers as written, date-times as
    // DisplayFormat writes them (no time at exactly midnight), a Boolean as
    // a check mark or nothing.
    static QString ValueText(const QVariant& value);
    // Whether a column's value is a flag (a Boolean, or the number behind a
    // picture-only column without a text of its own): printed and exported
    // as a check mark, grouped as 是/否.
    static bool IsFlag(const TListColumn* column, const QVariant& value);
    // Text of a stored value in a section, as a cell shows it.
    QString CellText(int section, const QVariant& value) const;
    bool IsGroupRow(const QModelIndex& index) const;
    int SlotOfIndex(const QModelIndex& index) const;

    void setSourceModel(QAbstractItemModel* source) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // What data gives for each role, the row's style (the font and the
    // colour both come from it) worked out once for all of them: a delegate
    // asks for a cell's roles together, for every cell it measures.
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void Resolve();
    // The style of a data row; false when none applies.
    bool RowStyleOf(const QModelIndex& index, TRowStyle& style) const;
    // The font or the colour of a data row of that style.
    static QVariant StyleData(const TRowStyle& style, int role);
    QString GroupCaption(const QModelIndex& sourceIndex) const;

    TMemData* FData = nullptr;
    std::vector<TListColumn> FColumns;
    std::vector<int> FColumnOfSection;   // by field index; -1 = none
    TRowStyleFunc FRowStyle;
    QString FPreviewFieldName;
    int FPreviewField = -1;
    QString FRecordCountStr;
};
