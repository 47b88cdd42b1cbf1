#pragma once
// The header-menu commands that change which columns a list shows and how
// their cells are aligned, shared by the grid and tree-list frames.
//
// - TFmGridCustomization (the field chooser): a tool window listing the
//   list's hidden columns that the user may customise, in design order; a
//   double click (or Enter) shows one again. The list follows every change
//   of the columns' visibility.
// - TListColumnMenu: the column the menu was opened over (-1: none; the
//   commands then do nothing), "remove this column" (refused for the last
//   shown column: its action is disabled then), the field chooser, and
//   the horizontal and vertical alignment submenus, whose checked item is
//   the column's current alignment. Every change is the user's: the
//   column controller marks the layout changed, so it is stored.
// Main thread only.
#include <QDialog>
#include <QObject>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class TListColumnController;

class TFmGridCustomization : public QDialog {
    Q_OBJECT
public:
    TFmGridCustomization(QWidget* owner, TListColumnController* columns);
    void Refresh();
    QLabel* lblColumns;
    QListWidget* lstColumns;

private:
    TListColumnController* FColumns;
};

class TListColumnMenu : public QObject {
    Q_OBJECT
public:
    TListColumnMenu(QWidget* owner, TListColumnController* columns);

    // The column the commands act on; also sets the enabled and checked
    // states of the actions.
    void SetColumn(int column);
    int Column() const { return FColumn; }

    // Adds the two alignment submenus to a header menu.
    void AddAlignmentMenus(QMenu* menu);
    void ApplyLanguage();

    // Hides the column; false when refused (no column, the last shown one).
    bool RemoveColumn();
    // Opens the field chooser (nothing without a column).
    void ShowFieldChooser();
    TFmGridCustomization* FieldChooser() const { return FFieldChooser; }
    // Aligns the column's cells in one direction (nothing without a column).
    void AlignColumn(Qt::Alignment alignment);

    QMenu* mnuHorzAlign;
    QMenu* mnuVertAlign;
    QAction* btnAlignLeft;
    QAction* btnAlignCenter;
    QAction* btnAlignRight;
    QAction* btnAlignTop;
    QAction* btnAlignVCenter;
    QAction* btnAlignBottom;

private:
    QWidget* FOwner;
    TListColumnController* FColumns;
    TFmGridCustomization* FFieldChooser = nullptr;
    int FColumn = -1;
};
