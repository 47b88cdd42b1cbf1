/*
 * Supplies the quadrant-specific half of a next-actions side tree. The base class asks ValuesInUse
 * for an account's quadrants as text, and FillValueNode turns each one into a caption, a picture
 * and item data; FillRootNode tags the account roots in the same way. NodeData reads those roles
 * back into a record, which is how a chosen node is told apart as a root or a quadrant.
 */
#include "tasks/ui/Frame.NextActionQuadrant.h"

#include "core/DataMgr.Center.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "tasks/store/DataMgr.TaskBase.h"
#include "tasks/store/SQLite.NextAction.h"
#include "tasks/ui/NextActionTreeRoles.h"

#include <QTreeWidget>

TFamNextActionQuadrant::TFamNextActionQuadrant(QWidget* AOwner) : TFamNextActionPane(AOwner)
{
    setObjectName(QStringLiteral("FamNextActionQuadrant"));
    tvQuadrant = FTree;
    tvQuadrant->setObjectName(QStringLiteral("tvQuadrant"));
}

// KindRole marks an item as filled; without it there is no record. Roots carry no QuadrantRole,
// and an invalid variant converts to 0, so their Quadrant is 0 and NodeKind has to be checked
// first.
std::optional<TQuadrantNodeData> TFamNextActionQuadrant::NodeData(const QTreeWidgetItem* ANode)
{
    if (!ANode || !ANode->data(0, KindRole).isValid())
        return std::nullopt;
    TQuadrantNodeData data;
    data.NodeKind = TQuadrantNodeData::TKind(ANode->data(0, KindRole).toInt());
    data.Quadrant = ANode->data(0, QuadrantRole).toInt();
    data.CloudAccount = ANode->data(0, AccountRole).toBool();
    return data;
}

QStringList TFamNextActionQuadrant::ValuesInUse(bool ACloudAccount) const
{
    QStringList quadrants;
    TSQLiteNextAction query(&TaskDatabase(ACloudAccount));
    query.GetDistinctQuadrant(quadrants);
    return quadrants;
}

void TFamNextActionQuadrant::FillRootNode(QTreeWidgetItem* ANode, bool ACloudAccount) const
{
    ANode->setText(0, LoadResString(ACloudAccount ? LanguageCtr_DataMgr::sdxCloudAccount
                                                  : LanguageCtr_DataMgr::sdxLocalAccount));
    ANode->setData(0, KindRole, ACloudAccount ? TQuadrantNodeData::CloudAccountRoot
                                              : TQuadrantNodeData::LocalAccountRoot);
    ANode->setData(0, AccountRole, ACloudAccount);
    if (const TDMIcon* icons = DMIcon())
        ANode->setIcon(0, icons->imgCalendar.Icon(ACloudAccount ? ciCloudRoot : ciLocalRoot));
}

void TFamNextActionQuadrant::FillValueNode(QTreeWidgetItem* ANode, const QString& AValue, bool ACloudAccount) const
{
    // The list gives every quadrant as a number, a missing one as 0.
    const int quadrant = AValue.toInt();
    const QString caption = TLanguageCtrDataDefine::GetQuadrantStr(TQuadrant(quadrant));
    // A number whose caption is empty or only blanks still gets a readable node.
    ANode->setText(0, caption.trimmed().isEmpty() ? LoadResString(LanguageCtr_Public::sdxNone) : caption);
    ANode->setData(0, KindRole, TQuadrantNodeData::QuadrantNode);
    ANode->setData(0, QuadrantRole, quadrant);
    ANode->setData(0, AccountRole, ACloudAccount);
    const TDMIcon* icons = DMIcon();
    // The four pictures are taken as consecutive from ciQuadrant1, so quadrant 3 uses ciQuadrant1
    // + 2. The range check keeps 0 and unexpected numbers from picking some other picture.
    if (icons && quadrant >= 1 && quadrant <= 4)
        ANode->setIcon(0, icons->imgCalendar.Icon(ciQuadrant1 + quadrant - 1));
}
