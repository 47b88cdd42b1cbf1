/*
 * Binds a quadrant page to the data centre's today model and loads it for a whole account or a
 * single node.
 */
#include "tasks/ui/Frame.TodayView.h"

#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.Day.h"

TFamTodayView::TFamTodayView(QWidget* AOwner) : TFamQuadrantPage(AOwner)
{
    setObjectName(QStringLiteral("FamTodayView"));
}

TDataMgrDay* TFamTodayView::DayModel() const
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrDay>(dmToday) : nullptr;
}

void TFamTodayView::LoadDay(const TFolderProjectData& ANode)
{
    // For an account root only the account flag is passed, not the root's own ID.
    if (IsAccountRootID(ANode.TaskID))
        DayModel()->LoadTaskAndActiveTask(ANode.CloudAccount);
    else
        DayModel()->LoadTaskAndActiveTask(ANode.CloudAccount, ANode.TaskID);
}
