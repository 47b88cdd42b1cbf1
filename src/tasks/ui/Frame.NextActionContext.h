#pragma once
// TFamNextActionContext: the context pane of the next-actions workspace
// (see TFamNextActionPane): under each account root the contexts its live
// next actions use. Every blank context (NULL, "" or blanks only) is one
// node captioned "None" that loads all of them.
#include "tasks/ui/Frame.NextActionPane.h"

enum TContextTreeType : int { cttCloudAccount = 0, cttLocalAccount = 1, cttContext = 2 };

// The record of a context-pane node.
struct TContextNodeData {
    TContextTreeType ContextTreeType = cttCloudAccount;
    QString Context;   // as stored (blank for the "None" node); context nodes only
    bool CloudAccount = false;
};

class TFamNextActionContext : public TFamNextActionPane {
    Q_OBJECT
public:
    explicit TFamNextActionContext(QWidget* AOwner = nullptr);

    // The record of a node; nullopt for none.
    static std::optional<TContextNodeData> NodeData(const QTreeWidgetItem* ANode);
    QTreeWidget* tvContext;

protected:
    QStringList ValuesInUse(bool ACloudAccount) const override;
    void FillValueNode(QTreeWidgetItem* ANode, const QString& AValue, bool ACloudAccount) const override;
    void FillRootNode(QTreeWidgetItem* ANode, bool ACloudAccount) const override;
};
