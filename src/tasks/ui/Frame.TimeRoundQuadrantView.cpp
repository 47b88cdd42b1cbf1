/*
 * Picks one of six load calls on the data centre's time-range model from the page's view settings
 * and the chosen node, reading those settings afresh at each load.
 */
#include "tasks/ui/Frame.TimeRoundQuadrantView.h"

#include "core/DataMgr.Center.h"
#include "tasks/store/DataMgr.Day.h"

TFamTimeRoundQuadrant::TFamTimeRoundQuadrant(QWidget* AOwner) : TFamQuadrantPage(AOwner)
{
    setObjectName(QStringLiteral("FamTimeRoundQuadrant"));
}

TDataMgrDay* TFamTimeRoundQuadrant::DayModel() const
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrDay>(dmTimeRoundQuadrant) : nullptr;
}

void TFamTimeRoundQuadrant::LoadDay(const TFolderProjectData& ANode)
{
    auto* model = static_cast<TDataMgrTimeRoundQuadrant*>(DayModel());
    const bool cloud = ANode.CloudAccount;
    const bool root = IsAccountRootID(ANode.TaskID);
    const QString& key = ANode.TaskID;
    // A view type with a status set is loaded by status; the two range fields are used only when
    // there is no set and the type is not dvtAll. An account root loads without a key.
    if (const std::optional<TProjectTaskStatusSet> set = DataViewStatusSet(FDataViewType))
        root ? model->LoadTask(cloud, *set) : model->LoadTask(cloud, key, *set);
    else if (FDataViewType == dvtAll)
        root ? model->LoadTask(cloud) : model->LoadTask(cloud, key);
    else
        root ? model->LoadTask(cloud, FTimeRoundBegin, FTimeRoundEnd)
             : model->LoadTask(cloud, key, FTimeRoundBegin, FTimeRoundEnd);
}
