#pragma once
// TNavigationBar: the main window's navigation bar: one group ("主页")
// holding the eleven items as links, each a large picture above its
// caption. The user reorders the links by dragging them; the bar reports
// every new order. A click on a link reports the item; the bar highlights
// what the main window selects, not what was clicked, so a refused switch
// leaves the highlight where it was.
#include "core/UnvisibleOptions.h"

#include <QList>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QModelIndex;

class TNavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit TNavigationBar(QWidget* parent = nullptr);

    // The caption of an item ("收集" ...).
    static QString Caption(TNavigationItem AItem);

    QList<TNavigationItem> Order() const;
    // Shows the links in this order (which must hold every item once).
    void SetOrder(const QList<TNavigationItem>& AOrder);
    // Moves the link at AFrom to the position ATo, as a drag does.
    void MoveLink(int AFrom, int ATo);

    int IndexOf(TNavigationItem AItem) const;
    void SelectItem(TNavigationItem AItem);
    // The highlighted item; nviCount when none.
    TNavigationItem SelectedItem() const { return FSelected; }
    int SelectedIndex() const { return IndexOf(FSelected); }

    // The link of an item (for the tests' clicks).
    QRect LinkRect(TNavigationItem AItem) const;

    QLabel* lblGroup;
    QListWidget* lstLinks;

signals:
    void LinkClicked(TNavigationItem AItem);
    void OrderChanged();

private:
    void LinkActivated(const QModelIndex& AIndex);
    void RowsMoved();
    QListWidgetItem* ItemOf(TNavigationItem AItem) const;

    TNavigationItem FSelected = nviCount;
    QList<TNavigationItem> FOrder;
};
