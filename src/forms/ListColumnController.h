#pragma once
// TListColumnController: the columns of a list frame as the user arranged
// them (visibility, width, order), kept by the frame and laid onto the
// view's header, and the column layout files (TListColumnOptions).
//
// - The frame declares its columns (TListColumn); their state lives here,
//   so a layout can be applied before the frame shows any data and
//   survives a reload that redefines the fields. Whenever the model's
//   columns change the state is laid onto the header again: declared
//   columns in their order, fields without a column hidden at the end.
// - A "position" is a column's place among the frame's columns.
// - Moves and resizes the user makes with the mouse in the header (or a
//   best fit from the menu) update the state and set Changed; the frame's
//   own changes (applying a layout, the view resizing a stretched last
//   section) do not.
// - At least one column stays shown: hiding the last shown column is
//   refused.
// - The user's hiding, showing and aligning of a column (from the header
//   menu and the field chooser) count as a change of the layout, like
//   moves and resizes.
// - LoadLayout applies a layout file's records in their order: a record
//   whose name matches no column (ASCII letter case ignored) is skipped; a
//   matched column takes the record's visibility, its width (kept between
//   the header's minimum and 4000 pixels), its position (kept in range)
//   and its alignment when the record has one. A hidden column keeps the
//   width and place it had, for when it is shown again. A layout that
//   would hide every column leaves the first designed one shown.
//   StoreLayout writes every column in order: name, visibility, position,
//   width, and the alignment when it differs from the design; a layout
//   file that cannot be written is reported as a warning and the list
//   goes on (the layout is then lost at the end of the run).
// - Until a layout with a record of this list is loaded or the user sizes
//   a column, the shown columns are fitted to their header and content
//   when the list is first shown (ColumnFit.h), the subject column (the one
//   showing the field "Subject") taking the width left; a fit is not the
//   user's change and is not stored.
#include "core/ListPresenter.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QHeaderView;
class QTreeView;
class TColumnAutoFit;
class TListColumnOptions;

class TListColumnController : public QObject {
    Q_OBJECT
public:
    TListColumnController(QTreeView* view, TListPresenter* presenter, QObject* parent = nullptr);

    void SetColumns(std::vector<TListColumn> columns);
    int Count() const { return int(FVisible.size()); }
    const TListColumn& Column(int column) const { return FPresenter->Columns()[size_t(column)]; }
    // Index of the column with that name (ASCII letter case ignored); -1.
    int IndexOf(const QString& name) const;
    // The header section showing a column; -1 while its field is missing.
    int SectionOf(int column) const;
    // The column a header section shows; -1 for none.
    int ColumnOfSection(int section) const;

    bool Visible(int column) const { return FVisible[size_t(column)]; }
    // False when refused: a column out of range, or hiding the last shown
    // column. byUser marks the layout changed.
    bool SetVisible(int column, bool visible, bool byUser = false);
    // Whether the column may be hidden (another column stays shown).
    bool CanHide(int column) const;
    Qt::Alignment Alignment(int column) const { return FAlign[size_t(column)]; }
    void SetAlignment(int column, Qt::Alignment alignment, bool byUser = false);
    int Width(int column) const { return FWidth[size_t(column)]; }
    void SetWidth(int column, int width);
    int Position(int column) const;
    void SetPosition(int column, int position);
    // Columns in view order.
    const std::vector<int>& Order() const { return FOrder; }

    // Sizes a column to its widest content (and caption); counts as the
    // user's resize.
    void BestFit(int column);

    void LoadLayout(const TListColumnOptions& options);
    // False when the file could not be written.
    bool StoreLayout(TListColumnOptions& options) const;

    // Whether the columns are still fitted to their content (no layout
    // loaded, nothing sized by the user).
    bool AutoFit() const;
    // The section that takes the width left when fitting; -1 for none.
    int FillSection() const;

    bool Changed() const { return FChanged; }
    void ClearChanged() { FChanged = false; }

    // Lays the state onto the header.
    void Apply();

signals:
    void ColumnMoved();
    void ColumnResized();
    void VisibilityChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSectionMoved(int section, int oldVisual, int newVisual);
    void OnSectionResized(int section, int oldSize, int newSize);
    QHeaderView* Header() const;
    void UpdateTreePosition();
    int ClampWidth(int width) const;

    QPointer<QTreeView> FView;
    QObject* FHeaderViewport = nullptr;   // compared only, never called
    TListPresenter* FPresenter;
    TColumnAutoFit* FAutoFit;
    std::vector<bool> FVisible;
    std::vector<int> FWidth;
    std::vector<Qt::Alignment> FAlign;
    std::vector<Qt::Alignment> FDesignAlign;
    std::vector<int> FOrder;
    bool FApplying = false;
    bool FMouseDown = false;
    bool FChanged = false;
};
