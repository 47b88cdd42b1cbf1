/*
 * Sets up the shared task model for the next-action list and turns each context or quadrant
 * request into one select. The public loads differ only in that select: all go through Load to
 * LoadRemembered, which replaces the rows. Announced changes arrive by the two Sync methods, which
 * filter and time the work that TDataMgrTaskBase does. Edits made in the grid leave by
 * DoBeforePost.
 */
#include "tasks/store/DataMgr.NextAction.h"

#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "tasks/store/SQLite.NextAction.h"

#include <stdexcept>

using NextActionSelect = TSQLiteNextAction;

TDataMgrNextAction::TDataMgrNextAction()
{
    // The base classes read these settings, so they are in place before the first load or
    // announcement can run.
    FGTDTypeSet = GTDTypesNextAction;
    FHashProjectSubject = true;
    FLeavingRowsDropped = true;
    FDragListsWhole = true;
}

std::unique_ptr<TDataMgrBase> TDataMgrNextAction::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrNextAction>();
}

// ---------------------------------------------------------------- loads

void TDataMgrNextAction::LoadTaskByContext(bool cloudAccount, const QString& context)
{
    // The outer braces make the list and the inner ones its only pair, so the account travels with
    // the select it belongs to.
    Load({{cloudAccount, NextActionSelect::SelectTaskByContext(context)}});
}

void TDataMgrNextAction::LoadTaskByContext(bool cloudAccount, const QString& context,
                                           TProjectTaskStatusSet statusSet)
{
    Load({{cloudAccount, NextActionSelect::SelectTaskByContext(context, statusSet)}});
}

void TDataMgrNextAction::LoadTaskByContext(bool cloudAccount, const QString& context, const QDateTime& beginDT,
                                           const QDateTime& endDT)
{
    Load({{cloudAccount, NextActionSelect::SelectTaskByContext(context, beginDT, endDT)}});
}

void TDataMgrNextAction::LoadTaskByQuadrant(bool cloudAccount, int quadrant)
{
    Load({{cloudAccount, NextActionSelect::SelectTaskByQuadrant(quadrant)}});
}

void TDataMgrNextAction::LoadTaskByQuadrant(bool cloudAccount, int quadrant, TProjectTaskStatusSet statusSet)
{
    Load({{cloudAccount, NextActionSelect::SelectTaskByQuadrant(quadrant, statusSet)}});
}

void TDataMgrNextAction::LoadTaskByQuadrant(bool cloudAccount, int quadrant, const QDateTime& beginDT,
                                            const QDateTime& endDT)
{
    Load({{cloudAccount, NextActionSelect::SelectTaskByQuadrant(quadrant, beginDT, endDT)}});
}

// ---------------------------------------------------------------- reactions

void TDataMgrNextAction::SyncUpdateTask(TDataMgrBase* taskEdit)
{
    // Tested before the timer exists, so an announcement that does not concern this model logs no
    // time.
    if (!AppliesSavedTask(taskEdit))
        return;
    TReactionTimer timer("Next Action, Sync Update Task %dms");
    TDataMgrTaskBase::SyncUpdateTask(taskEdit);
}

void TDataMgrNextAction::SyncUpdateTaskBase(TDataMgrBase* taskBase)
{
    if (!FMemData->Active() || !taskBase)
        return;
    // Lives until the method is left, also by an exception, and so spans the whole base reaction.
    TReactionTimer timer("Next Action, Sync Update Task Base %dms");
    TDataMgrTaskBase::SyncUpdateTaskBase(taskBase);
}

// ---------------------------------------------------------------- write-through

void TDataMgrNextAction::DoBeforePost()
{
    TDataMgrTaskBase::DoBeforePost();
    // Refused ahead of WriteThrough, so a typed-in row is not handed on for saving.
    if (PostingNewRow())
        throw std::invalid_argument("The next-action list takes no new rows");
    WriteThrough();
}
