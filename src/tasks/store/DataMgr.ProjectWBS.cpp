/*
 * Sets the task kinds this tree model holds and builds it on demand.
 */
#include "tasks/store/DataMgr.ProjectWBS.h"

TDataMgrProjectWBS::TDataMgrProjectWBS()
{
    FGTDTypeSet = GTDTypesProjectWBS;
}

std::unique_ptr<TDataMgrBase> TDataMgrProjectWBS::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrProjectWBS>();
}
