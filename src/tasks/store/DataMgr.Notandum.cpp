/*
 * Sets up the common task model for notes and gives each load one remembered select, for an
 * account or for a node in it. A posted row passes the base's step first, then is refused if new,
 * and only otherwise reaches WriteThrough.
 */
#include "tasks/store/DataMgr.Notandum.h"

#include "core/TextTools.h"
#include "tasks/store/SQLite.Notandum.h"

#include <stdexcept>

TDataMgrNotandum::TDataMgrNotandum()
{
    FGTDTypeSet = GTDTypesNotandum;
    FLeavingRowsDropped = true;
    FDragListsWhole = true;
}

std::unique_ptr<TDataMgrBase> TDataMgrNotandum::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrNotandum>();
}

void TDataMgrNotandum::LoadTask(bool cloudAccount)
{
    LoadRemembered({{cloudAccount, TSQLiteNotandum::SelectNotandum()}});
}

void TDataMgrNotandum::LoadTask(bool cloudAccount, const QString& taskID)
{
    LoadRemembered({{cloudAccount, TSQLiteNotandum::SelectNotandum(taskID)}});
}

void TDataMgrNotandum::DoBeforePost()
{
    TDataMgrTaskBase::DoBeforePost();
    if (PostingNewRow())
        throw std::invalid_argument("The notes list takes no new rows");
    WriteThrough();
}
