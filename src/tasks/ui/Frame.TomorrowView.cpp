/*
 * Binds a quadrant page to the data centre's tomorrow model and loads it for a whole account or a
 * single node.
 */
#include "tasks/ui/Frame.TomorrowView.h"

#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.Day.h"

TFamTomorrowView::TFamTomorrowView(QWidget* AOwner) : TFamQuadrantPage(AOwner)
{
    setObjectName(QStringLiteral("FamTomorrowView"));
}

TDataMgrDay* TFamTomorrowView::DayModel() const
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrDay>(dmTomorrow) : nullptr;
}

void TFamTomorrowView::LoadDay(const TFolderProjectData& ANode)
{
    // For an account root only the account flag is passed, not the root's own ID.
    if (IsAccountRootID(ANode.TaskID))
        DayModel()->LoadTaskAndActiveTask(ANode.CloudAccount);
    else
        DayModel()->LoadTaskAndActiveTask(ANode.CloudAccount, ANode.TaskID);
}
