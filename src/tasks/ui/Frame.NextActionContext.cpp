/*
 * Supplies the context-specific half of a next-actions side tree: which values an account uses,
 * and how nodes are captioned, tagged and drawn. While the base class builds the tree it calls
 * FillRootNode, then ValuesInUse, then FillValueNode for each value. The two fill methods write a
 * node's record into item data roles and NodeData later rebuilds it from the same roles, so writer
 * and reader must change together.
 */
#include "tasks/ui/Frame.NextActionContext.h"

#include "core/DataMgr.Center.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/SQLite.NextAction.h"
#include "tasks/ui/NextActionTreeRoles.h"

#include <QTreeWidget>

TFamNextActionContext::TFamNextActionContext(QWidget* AOwner) : TFamNextActionPane(AOwner)
{
    setObjectName(QStringLiteral("FamNextActionContext"));
    tvContext = FTree;
    tvContext->setObjectName(QStringLiteral("tvContext"));
}

// Both fill methods set KindRole, so an item without it counts as having no record. A root never
// gets ContextRole, and its Context therefore comes back empty.
std::optional<TContextNodeData> TFamNextActionContext::NodeData(const QTreeWidgetItem* ANode)
{
    if (!ANode || !ANode->data(0, KindRole).isValid())
        return std::nullopt;
    TContextNodeData data;
    data.ContextTreeType = TContextTreeType(ANode->data(0, KindRole).toInt());
    data.Context = ANode->data(0, ContextRole).toString();
    data.CloudAccount = ANode->data(0, AccountRole).toBool();
    return data;
}

QStringList TFamNextActionContext::ValuesInUse(bool ACloudAccount) const
{
    QStringList contexts;
    TSQLiteNextAction query(&TaskDatabase(ACloudAccount));
    query.GetDistinctContext(contexts);
    return contexts;
}

void TFamNextActionContext::FillRootNode(QTreeWidgetItem* ANode, bool ACloudAccount) const
{
    ANode->setText(0, LoadResString(ACloudAccount ? LanguageCtr_DataMgr::sdxCloudAccount
                                                  : LanguageCtr_DataMgr::sdxLocalAccount));
    ANode->setData(0, KindRole, ACloudAccount ? cttCloudAccount : cttLocalAccount);
    ANode->setData(0, AccountRole, ACloudAccount);
    if (const TDMIcon* icons = DMIcon())
        ANode->setIcon(0, icons->imgProject.Icon(ACloudAccount ? piCloudRoot : piLocalRoot));
}

void TFamNextActionContext::FillValueNode(QTreeWidgetItem* ANode, const QString& AValue, bool ACloudAccount) const
{
    // Only the caption is replaced for a blank value. ContextRole below keeps AValue unchanged, so
    // a later load still gets the text as listed.
    ANode->setText(0, TTaskSelect::IsBlankContext(AValue) ? LoadResString(LanguageCtr_Public::sdxNone) : AValue);
    ANode->setData(0, KindRole, cttContext);
    ANode->setData(0, ContextRole, AValue);
    ANode->setData(0, AccountRole, ACloudAccount);
    if (const TDMIcon* icons = DMIcon())
        ANode->setIcon(0, icons->imgProject.Icon(piFolder));
}
