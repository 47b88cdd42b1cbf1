#pragma once
// TFamContactConnectListCategory: the contact-record filter tree: under
// each account root the three groups (next contact, last contact,
// contacted over a period) with their windows, each window captioned with
// the number of live contacts that selecting it lists (TSQLiteConnectList
// counts with the list's own condition). CategorySubject holds the window
// kind as decimal text. Read-only; Refresh rebuilds; every node expanded.
// Main thread only; needs the data centre.
#include "contacts/store/ContactCategoryData.h"
#include "core/Form.FormDefine.h"
#include "forms/Frame.BaseFrame.h"

#include <QTreeWidget>

class QAction;
class QMenu;

class TFamContactConnectListCategory : public TFamBase {
    Q_OBJECT
public:
    explicit TFamContactConnectListCategory(QWidget* AOwner = nullptr);

    void GenerateTreeView();
    static PContactCategoryData NodeData(QTreeWidgetItem* node);
    QTreeWidgetItem* CloudAccountNode() const { return FCloudAccountNode; }
    QTreeWidgetItem* LocalAccountNode() const { return FLocalAccountNode; }
    // The interface text of a window kind.
    static QString KindCaption(TContactConnectListNodeType AKind);

    QTreeWidget* tvContactConnectList;
    QMenu* bpmConnectList;
    QAction* brbRefresh;
    QAction* brbFullCollapse;
    QAction* brbFullExpand;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& caption, const TContactCategoryData& data);
    QTreeWidgetItem* FCloudAccountNode = nullptr;
    QTreeWidgetItem* FLocalAccountNode = nullptr;
};
