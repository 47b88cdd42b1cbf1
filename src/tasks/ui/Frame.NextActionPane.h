#pragma once
// TFamNextActionPane: the base of the two small trees the next-actions
// workspace can show in its left panel instead of the folder tree: under
// each account root (hidden accounts left out) the values that the
// account's live next actions use, once each, in ascending order, with
// every value in use whatever the statuses or dates of its rows
// (TFamNextActionContext: contexts, TFamNextActionQuadrant: quadrants).
//
// - GenerateTreeView keeps the data view and range it is given (for the
//   owner and the refresh command) and builds: the nodes are replaced in
//   one update, then the whole tree opens. No node gets selected.
// - The pop-up menu: 刷新 (build again with the kept values), 全部折叠,
//   全部展开.
// - The owner connects to the tree's currentItemChanged and reads the
//   node's record from the frame.
//
// Main thread only; needs the data centre.
#include "forms/Frame.BaseFrame.h"
#include "tasks/store/TimeRound.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class TFamNextActionPane : public TFamBase {
    Q_OBJECT
public:
    explicit TFamNextActionPane(QWidget* AOwner = nullptr);

    void GenerateTreeView(TDataViewType ADataViewType, const QDateTime& ABeginDT, const QDateTime& AEndDT);
    TDataViewType DataViewType() const { return FDataViewType; }
    const QDateTime& BeginDT() const { return FBeginDT; }
    const QDateTime& EndDT() const { return FEndDT; }

    QTreeWidgetItem* CloudAccountNode() const { return FCloudAccountNode; }
    QTreeWidgetItem* LocalAccountNode() const { return FLocalAccountNode; }
    // The tree as text, for tests and logs: each node's caption, its
    // children in brackets.
    QString TreeText() const;

    void brbRefreshClick();
    void brbFullCollapseClick();
    void brbFullExpandClick();

    QTreeWidget* Tree() const { return FTree; }
    QMenu* pmTree;
    QAction* brbRefresh;
    QAction* brbFullCollapse;
    QAction* brbFullExpand;

protected:
    // The values in use in an account's task database.
    virtual QStringList ValuesInUse(bool ACloudAccount) const = 0;
    // Fills a child node of a root for a listed value.
    virtual void FillValueNode(QTreeWidgetItem* ANode, const QString& AValue, bool ACloudAccount) const = 0;
    // Fills a root node.
    virtual void FillRootNode(QTreeWidgetItem* ANode, bool ACloudAccount) const = 0;

    QTreeWidget* FTree;

private:
    QTreeWidgetItem* AddRoot(bool ACloudAccount);

    QTreeWidgetItem* FCloudAccountNode = nullptr;
    QTreeWidgetItem* FLocalAccountNode = nullptr;
    TDataViewType FDataViewType = dvtActive;
    QDateTime FBeginDT;
    QDateTime FEndDT;
};
