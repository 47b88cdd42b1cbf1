#pragma once
// TFamAccountTree: a tree of the two account roots, "Cloud Account" first
// and "Local Account" second, from which the reminder workspace and the
// recycle bin choose the account whose records they show.
//
// - Each root carries a TFolderProjectData record (the account root's key,
//   kind, order index 1 or 2, the account flag, the time the tree was
//   built), owned by its node and gone with it. Both roots are always
//   built, whatever account is shown elsewhere.
// - The root of the data centre's default account is drawn bold (decided at
//   every paint, so a change of the default shows at once), the other one
//   regular, both in the window-text colour.
// - The tree sorts its nodes by order index; nodes can be dragged; a right
//   click selects; the selection stays visible when the tree loses focus.
// - The owner hears a change of the selected node through tvAccount's
//   currentItemChanged.
// Main thread only.
#include "core/FolderProjectData.h"
#include "forms/Frame.BaseFrame.h"

#include <QStyledItemDelegate>
#include <QTreeWidget>

class TAccountTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit TAccountTreeWidget(QWidget* parent = nullptr);
    using QTreeWidget::itemFromIndex;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Draws the account roots: the default account's bold, the other regular,
// both in the window-text colour; other nodes as usual.
class TAccountTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TAccountTreeDelegate(TAccountTreeWidget* tree);
    // The options a node is drawn with.
    QStyleOptionViewItem StyleOf(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TAccountTreeWidget* FTree;
};

class TFamAccountTree : public TFamBase {
    Q_OBJECT
public:
    explicit TFamAccountTree(QWidget* AOwner = nullptr);

    // Rebuilds the two roots.
    void GenerateTreeView();
    // The selected node's record; nullptr when no node is selected.
    TFolderProjectData* GetSelectedNodeData() const;
    // The selected root's account; the data centre's default account when
    // no node is selected (the cloud account while there is no data
    // centre).
    bool GetSelectedCloudAccount() const;
    QTreeWidgetItem* CloudAccountNode() const { return FCloudAccountNode; }
    QTreeWidgetItem* LocalAccountNode() const { return FLocalAccountNode; }
    // The record of a node; nullptr for none.
    static TFolderProjectData* NodeData(QTreeWidgetItem* node);
    // The account new records default to: the data centre's.
    static bool DefaultCloudAccount();

    TAccountTreeWidget* tvAccount;

private:
    QTreeWidgetItem* AddRoot(const QString& caption, const QString& key, int orderIndex, const QDateTime& built);
    QTreeWidgetItem* FCloudAccountNode = nullptr;
    QTreeWidgetItem* FLocalAccountNode = nullptr;
};
