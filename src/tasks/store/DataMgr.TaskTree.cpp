/*
 * Saves the rows that a bound tree list posts and carries out the creation, moving and discarding
 * of tasks. A posted row goes through DoBeforePost, which writes it to the database, and then
 * through the after-post hook. Creations and moves take another path: they flush deferred work,
 * detach the handlers, write through an edit buffer or a drag class, and only then bring the own
 * dataset up to date. FTypedRowMade links the two creation methods to DiscardTypedRow, which uses
 * up the record they leave.
 */
#include "tasks/store/DataMgr.TaskTree.h"

#include "core/ClientDataChange.h"
#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "tasks/store/FormMgr.TaskDrag.h"
#include "tasks/store/FormMgr.TaskEdit.h"

TDataMgrTaskTree::TDataMgrTaskTree()
{
    FLeavingRowsDropped = true;
    FDragListsWhole = true;
    // The hook stays registered on the dataset, so the attached flag is tested at each post; posts
    // made while the handlers are detached skip the after-post step.
    FMemData->AddHook(TMemDataEvent::AfterPost, [this](TMemData&) {
        if (BeforePostAttached())
            DoAfterPost();
    });
}

// ---------------------------------------------------------------- write-through

void TDataMgrTaskTree::DoBeforePost()
{
    // The base step puts the checked values into the row, so it has to run before WriteThrough
    // saves that row.
    TDataMgrTaskBase::DoBeforePost();
    const bool isNew = PostingNewRow();
    WriteThrough();
    // Set only once the write went through: a rejected post leaves no flag.
    FCalendarNew = isNew;
}

void TDataMgrTaskTree::DoAfterPost()
{
    // The dataset's key index has entered the row under its new key with
    // the post; only the flag is left to clear.
    FCalendarNew = false;
}

// ---------------------------------------------------------------- creation and moves

QString TDataMgrTaskTree::NewToAddChild(bool cloudAccount, const QString& parentID, TGTDType gtdType)
{
    FlushDeferred();
    const int orderIndex = TFormMgrTaskEdit::GetMaxOrderIndex(cloudAccount, parentID);
    TDetachScope detach(*this);
    TFormMgrTaskEdit edit;
    edit.NewTaskEdit(cloudAccount, gtdType, pjtParallel, parentID, orderIndex);
    // Cleared before the save, so that a save that throws leaves no record of an earlier row
    // behind.
    FTypedRowMade.reset();
    // Read before the save, so an upload that begins during or after it is not in the recorded
    // figure and can be noticed at the discard.
    const std::uint64_t uploads = UploadsBegun();
    edit.SaveTaskEdit(this);
    FTypedRowMade = TFormMgrTaskEdit::TTypedRowMade{cloudAccount, edit.FTaskID->AsString(), uploads, {}, {}};
    if (!FMemData->Active())
        CreateMemData(false);
    // The task is already stored at this point; the append only shows it, and the detached
    // handlers keep this post from writing it a second time.
    FMemData->Append();
    FillRow(TTaskRowValues::FromTaskEdit(&edit));
    PostOrCancel();
    return edit.FTaskID->AsString();
}

QString TDataMgrTaskTree::NewToInsertBefore(bool cloudAccount, const QString& destTaskID,
                                            const QString& destParentID, int destOrderIndex, TGTDType gtdType)
{
    FlushDeferred();
    TDetachScope detach(*this);
    TFormMgrTaskEdit edit;
    edit.NewTaskEdit(cloudAccount, gtdType, pjtParallel, destParentID, destOrderIndex);
    TTaskDragMoveToInsertBefore insert;
    FTypedRowMade.reset();
    // Filled as a local and moved into the member only after the insert has returned, so a failed
    // insert leaves FTypedRowMade empty. The insert itself fills Before and After, which
    // NewToAddChild leaves empty.
    TFormMgrTaskEdit::TTypedRowMade made{cloudAccount, {}, UploadsBegun(), {}, {}};
    insert.NewToInsertBefore(cloudAccount, destTaskID, destParentID, destOrderIndex, edit, this, &made.Before,
                             &made.After);
    made.TaskID = edit.FTaskID->AsString();
    FTypedRowMade = std::move(made);
    if (!FMemData->Active())
        CreateMemData(false);
    TDataMgrTaskBase::SyncUpdateNewToInsertBefore(cloudAccount, destParentID, &edit, insert.EffectTaskList());
    return edit.FTaskID->AsString();
}

void TDataMgrTaskTree::DiscardTypedRow(bool cloudAccount, const QString& taskID)
{
    FlushDeferred();
    // Takes the record and empties the member in one step, so a second discard passes a null
    // record.
    const std::optional<TFormMgrTaskEdit::TTypedRowMade> made = std::exchange(FTypedRowMade, std::nullopt);
    TFormMgrTaskEdit::DiscardTypedRow(made ? &*made : nullptr, cloudAccount, taskID);
}

void TDataMgrTaskTree::MoveToAddChild(bool cloudAccount, const QString& parentID, TDragTaskList& dragTaskList)
{
    FlushDeferred();
    TDetachScope detach(*this);
    TTaskDragMoveToAddChild move;
    // Has to come before the base's update, which reads the new parents and order indexes this
    // call puts into dragTaskList.
    move.MoveToAddChild(cloudAccount, parentID, dragTaskList, this);
    TDataMgrTaskBase::SyncUpdateMoveToAddChild(cloudAccount, parentID, dragTaskList);
}

void TDataMgrTaskTree::MoveToInsertBefore(bool cloudAccount, const QString& destTaskID, const QString& destParentID,
                                          int destOrderIndex, TDragTaskList& dragTaskList)
{
    FlushDeferred();
    TDetachScope detach(*this);
    TTaskDragMoveToInsertBefore move;
    move.MoveToInsertBefore(cloudAccount, destTaskID, destParentID, destOrderIndex, dragTaskList, this);
    TDataMgrTaskBase::SyncUpdateMoveToInsertBefore(cloudAccount, destParentID, dragTaskList,
                                                   move.EffectTaskList());
}

// ---------------------------------------------------------------- reactions

void TDataMgrTaskTree::SyncUpdateTask(TDataMgrBase* taskEdit)
{
    // Tested before the timer exists, so a save that does not concern this model writes no time to
    // the log.
    if (!AppliesSavedTask(taskEdit))
        return;
    TReactionTimer timer("Task Tree, Sync Update Task %dms");
    TDataMgrTaskBase::SyncUpdateTask(taskEdit);
}

void TDataMgrTaskTree::SyncUpdateTaskBase(TDataMgrBase* taskBase)
{
    if (!FMemData->Active() || !taskBase)
        return;
    TReactionTimer timer("Task Tree, Sync Update Task Base %dms");
    TDataMgrTaskBase::SyncUpdateTaskBase(taskBase);
}
