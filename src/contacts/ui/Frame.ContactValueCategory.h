#pragma once
// The read-only value filter trees of the contact workspace: the live
// contacts of each account grouped by one field's value, each value node
// captioned with its value ("None" for the blank group) and the number of
// contacts that selecting it lists. One frame, parametrised by its field;
// the five class names are the workspace's panes.
//
// - Account roots as in the category tree; value nodes carry the value in
//   CategorySubject (the star tree: the star as decimal text), the address
//   tree Province and City on two levels (provinces group the cities that
//   follow them, compared without regard to case; the blank row is "None").
// - Menu: Refresh (rebuild), collapse all, expand all. Every node is
//   expanded after a build; nothing is selected.
// Main thread only; needs the data centre.
#include "contacts/store/ContactCategoryData.h"
#include "forms/Frame.BaseFrame.h"

#include <QTreeWidget>

class QAction;
class QMenu;

enum class TContactValueField { Tag, Company, JobTitle, Star, Address };

class TFamContactValueCategory : public TFamBase {
    Q_OBJECT
public:
    TFamContactValueCategory(TContactValueField AField, QWidget* AOwner = nullptr);

    void GenerateTreeView();
    TContactValueField Field() const { return FField; }
    static PContactCategoryData NodeData(QTreeWidgetItem* node);
    PContactCategoryData GetSelectedNodeData() const;
    QTreeWidgetItem* CloudAccountNode() const { return FCloudAccountNode; }
    QTreeWidgetItem* LocalAccountNode() const { return FLocalAccountNode; }

    QTreeWidget* tvContactValue;
    QMenu* pmContactValue;
    QAction* brbRefresh;
    QAction* brbFullCollapse;
    QAction* brbFullExpand;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& caption, const TContactCategoryData& data);
    void AddValues(bool cloudAccount, QTreeWidgetItem* root);

    TContactValueField FField;
    QTreeWidgetItem* FCloudAccountNode = nullptr;
    QTreeWidgetItem* FLocalAccountNode = nullptr;
};

class TFamContactTagCategory : public TFamContactValueCategory {
    Q_OBJECT
public:
    explicit TFamContactTagCategory(QWidget* AOwner = nullptr)
        : TFamContactValueCategory(TContactValueField::Tag, AOwner) {}
};
class TFamContactCompanyCategory : public TFamContactValueCategory {
    Q_OBJECT
public:
    explicit TFamContactCompanyCategory(QWidget* AOwner = nullptr)
        : TFamContactValueCategory(TContactValueField::Company, AOwner) {}
};
class TFamContactJobTitleCategory : public TFamContactValueCategory {
    Q_OBJECT
public:
    explicit TFamContactJobTitleCategory(QWidget* AOwner = nullptr)
        : TFamContactValueCategory(TContactValueField::JobTitle, AOwner) {}
};
class TFamContactStarCategory : public TFamContactValueCategory {
    Q_OBJECT
public:
    explicit TFamContactStarCategory(QWidget* AOwner = nullptr)
        : TFamContactValueCategory(TContactValueField::Star, AOwner) {}
};
class TFamContactAddressCategory : public TFamContactValueCategory {
    Q_OBJECT
public:
    explicit TFamContactAddressCategory(QWidget* AOwner = nullptr)
        : TFamContactValueCategory(TContactValueField::Address, AOwner) {}
};
