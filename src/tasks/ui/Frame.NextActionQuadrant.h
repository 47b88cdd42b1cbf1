#pragma once
// TFamNextActionQuadrant: the quadrant pane of the next-actions workspace
// (see TFamNextActionPane): under each account root the quadrants its live
// next actions use. A row without a quadrant counts as quadrant 0, the
// node captioned "None" without a picture.
#include "tasks/ui/Frame.NextActionPane.h"

// The record of a quadrant-pane node.
struct TQuadrantNodeData {
    enum TKind : quint8 { CloudAccountRoot = 0, LocalAccountRoot = 1, QuadrantNode = 2 };
    TKind NodeKind = CloudAccountRoot;
    int Quadrant = 0;   // quadrant nodes only
    bool CloudAccount = false;
};

class TFamNextActionQuadrant : public TFamNextActionPane {
    Q_OBJECT
public:
    explicit TFamNextActionQuadrant(QWidget* AOwner = nullptr);

    // The record of a node; nullopt for none.
    static std::optional<TQuadrantNodeData> NodeData(const QTreeWidgetItem* ANode);
    QTreeWidget* tvQuadrant;

protected:
    QStringList ValuesInUse(bool ACloudAccount) const override;
    void FillValueNode(QTreeWidgetItem* ANode, const QString& AValue, bool ACloudAccount) const override;
    void FillRootNode(QTreeWidgetItem* ANode, bool ACloudAccount) const override;
};
