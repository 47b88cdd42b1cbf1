/*
 * Keeps an in-memory tree of folders, projects and meetings for two accounts in step with the
 * database. Writing operations raise the change token, flush deferred work, write the database and
 * then change the held rows inside a detach scope. Reactions copy the values of changes made
 * elsewhere, apply them through ReactKeepingTree and pass them on to the registered tree view.
 * Both routes share FMemData, whose hooks set FTreeDirty when a row's place may have changed, and
 * RepairTree then recomputes TreeParentID. GetProjectPath stands apart: it reads the ancestor
 * chain from the database and leaves the held rows alone.
 */
#include "tasks/store/DataMgr.FolderProject.h"

#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "tasks/store/FormMgr.TaskDrag.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/SQLite.FolderProject.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

// Narrower than FGTDTypeSet, which also admits meetings; SyncUpdateOrderIndex uses it to decide
// whether the view hears of a swap, while the rows are updated either way.
bool IsFolderOrProject(const TTaskRowValues& row)
{
    return row.GTDType() == gtdFolder || row.GTDType() == gtdProject;
}

} // namespace

TDataMgrFolderProject::TDataMgrFolderProject()
{
    FGTDTypeSet = GTDTypesFolderProject;
    FLeavingRowsDropped = true;
    FDragListsWhole = true;
    // A virtual call made while the base class is being constructed cannot reach this class's
    // CreateFields, so a new object gets the field here. It takes the column type of ParentID
    // because it holds the same kind of key.
    FTreeParentID = CreateField(QStringLiteral("TreeParentID"), TaskRules::Column(TaskRules::colParentID).Type);
    // Whatever adds or removes a row, or moves it to another parent or key,
    // may change where other rows hang.
    FMemData->AddHook(TMemDataEvent::BeforePost, [this](TMemData& data) {
        // An edit that touches other fields leaves the flag alone, so a new subject or order index
        // costs no repair. TreeParentID is deliberately not compared: RepairTree's own posts must
        // not ask for another repair.
        if (data.State() == dsInsert || FParentID->Value() != FParentID->OldValue() ||
            FTaskID->Value() != FTaskID->OldValue() || FCloudAccount->Value() != FCloudAccount->OldValue())
            FTreeDirty = true;
    });
    FMemData->AddHook(TMemDataEvent::BeforeDelete, [this](TMemData&) { FTreeDirty = true; });
}

std::unique_ptr<TDataMgrBase> TDataMgrFolderProject::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrFolderProject>();
}

QStringList TDataMgrFolderProject::TreeParentKeyFields()
{
    return {QStringLiteral("CloudAccount"), QStringLiteral("TreeParentID")};
}

void TDataMgrFolderProject::CreateFields()
{
    TDataMgrTaskBase::CreateFields();
    FTreeParentID = CreateField(QStringLiteral("TreeParentID"), TaskRules::Column(TaskRules::colParentID).Type);
}

// ---------------------------------------------------------------- tree

bool TDataMgrFolderProject::IsRootSlot(int slot) const
{
    // Both tests must hold: the kind gtdNone and a root key. RepairTree relies on this to leave
    // roots without a parent.
    return FMemData->SlotInt64(slot, FGTDType->Index()) == gtdNone &&
           IsAccountRootID(FMemData->SlotText(slot, FTaskID->Index()));
}

// ParentID and TreeParentID are not set here, so a RepairTree must follow to give the root its
// empty TreeParentID. Order index 0 for the cloud root and 1 for the local one puts the cloud
// account first in a view that sorts by it.
void TDataMgrFolderProject::AppendRoot(bool cloudAccount)
{
    FMemData->Append();
    FTaskID->SetAsString(AccountRootID(cloudAccount));
    FSubject->SetAsString(TDataMgrCenter::GetAccountName(cloudAccount));
    FGTDType->SetAsInteger(gtdNone);
    FCloudAccount->SetAsBoolean(cloudAccount);
    FOrderIndex->SetAsInteger(cloudAccount ? 0 : 1);
    FStatus->SetAsInteger(tstNone);
    PostOrCancel();
}

// Works in three passes: find each row's parent slot, mark the rows that lie on a cycle, then
// write TreeParentID where it differs. It looks at the whole dataset, so it does not matter which
// row set the flag. For example, a cloud folder whose parent is a completed project that was not
// loaded finds no parent slot and gets the cloud root's key.
void TDataMgrFolderProject::RepairTree()
{
    FTreeDirty = false;
    if (!FMemData->Active())
        return;
    TMemData& data = *FMemData;
    const int capacity = data.SlotCapacity();
    const int taskField = FTaskID->Index();
    const int parentField = FParentID->Index();
    const int accountField = FCloudAccount->Index();
    const int treeField = FTreeParentID->Index();

    // Each row's parent row, by slot; NoSlot for a root or an orphan.
    std::vector<int> parentSlot(size_t(capacity), TMemData::NoSlot);
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        if (IsRootSlot(slot))
            continue;
        const bool cloudAccount = data.SlotInt64(slot, accountField) != 0;
        QString parent = data.SlotText(slot, parentField);
        // A blank ParentID means the top level, so it is looked up as the account root.
        if (IsBlankStr(parent))
            parent = AccountRootID(cloudAccount);
        // The account is part of the key, so a row can only hang below a row of its own account.
        parentSlot[size_t(slot)] = data.SlotOfKey(GetHashKey(cloudAccount, parent));
    }

    // The rows on a ParentID cycle: every row has at most one parent, so a
    // walk that meets a row of its own path has closed a cycle.
    enum : char { Unseen, OnPath, Done };
    std::vector<char> state(size_t(capacity), Unseen);
    std::vector<char> onCycle(size_t(capacity), 0);
    std::vector<int> path;
    // A row is put on a path once, while it is Unseen, so the walks together take time in
    // proportion to the number of rows. A walk that runs into a Done row stops there, since an
    // earlier walk has already settled what lies above it.
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        path.clear();
        int x = slot;
        while (x != TMemData::NoSlot && state[size_t(x)] == Unseen) {
            state[size_t(x)] = OnPath;
            path.push_back(x);
            x = parentSlot[size_t(x)];
        }
        if (x != TMemData::NoSlot && state[size_t(x)] == OnPath) {
            // Goes back along the path only as far as x, where the cycle closes. With C under A, A
            // under B and B under A, a walk from C collects C, A, B and meets A again: B and A are
            // marked, C is not. So A and B move to the account root while C stays under A. A row
            // that is its own parent is a path of one and is marked as well.
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                onCycle[size_t(*it)] = 1;
                if (*it == x)
                    break;
            }
        }
        // Rows of this path must stop being OnPath before the next walk starts, or that walk would
        // take meeting them for a cycle of its own.
        for (const int p : path)
            state[size_t(p)] = Done;
    }

    // Changes are collected first and posted afterwards, so the scan reads slots that no edit is
    // altering. Rows already in place are not posted, which spares views needless changes.
    std::vector<std::pair<int, QString>> changes;
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        QString tree;
        if (!IsRootSlot(slot)) {
            const bool cloudAccount = data.SlotInt64(slot, accountField) != 0;
            const int parent = parentSlot[size_t(slot)];
            tree = parent == TMemData::NoSlot || onCycle[size_t(slot)]
                       ? AccountRootID(cloudAccount)
                       : data.SlotText(parent, taskField);
        }
        // A null counts as different even where the wanted text is empty, so a freshly appended
        // root is written too.
        if (data.SlotIsNull(slot, treeField) || data.SlotText(slot, treeField) != tree)
            changes.emplace_back(slot, tree);
    }
    for (const auto& [slot, tree] : changes) {
        data.GotoBookmark(data.SlotBookmark(slot));
        data.Edit();
        FTreeParentID->SetAsString(tree);
        PostOrCancel();
    }
    FTreeDirty = false;
}

// The repair runs in the same React call as the body, so the tree is corrected along with the
// rows. The body is copied into the closure, and callers capture their rows and lists by value, so
// it does not depend on the sender's buffers still being there when it runs.
void TDataMgrFolderProject::ReactKeepingTree(const std::function<void()>& body)
{
    React([this, body] {
        body();
        if (FTreeDirty)
            RepairTree();
    });
}

// ---------------------------------------------------------------- loads

void TDataMgrFolderProject::LoadFolderProject(bool loadCompleted)
{
    ++FModifyToken;
    // Set before the load is tried, so after a load that failed Reload tries again with the same
    // choice of completed rows.
    FLoaded = true;
    FLoadCompleted = loadCompleted;
    const TTaskSelect select = TSQLiteFolderProject::SelectFolderProject(loadCompleted);
    // Changed rows join and leave as this load would take them.
    SetScope({{true, select}, {false, select}});
    SetBeforePostAttached(false);
    {
        TDetachScope detach(*this);
        CreateMemData(false);
        try {
            // Each root goes in ahead of its account's rows: cloud root, cloud rows, local root,
            // local rows.
            for (const bool cloudAccount : {true, false}) {
                AppendRoot(cloudAccount);
                AppendSelect(cloudAccount, select);
            }
            // Called without testing FTreeDirty, because after a load TreeParentID has to be
            // filled for all the rows.
            RepairTree();
        } catch (...) {
            // A usable model: the two roots and nothing under them.
            try {
                FMemData->EmptyTable();
                AppendRoot(true);
                AppendRoot(false);
                RepairTree();
            } catch (...) {
            }
            // The throw skips the call at the end of the method, so the handler is attached again
            // here.
            SetBeforePostAttached(true);
            throw;
        }
    }
    SetBeforePostAttached(true);
}

// The token rises through LoadFolderProject, so a call before the first load leaves it unchanged.
void TDataMgrFolderProject::Reload()
{
    if (FLoaded)
        LoadFolderProject(FLoadCompleted);
}

// The token rises even when the source is inactive or has nothing new. A row whose key is already
// held is skipped, which keeps keys unique and the held values in force.
void TDataMgrFolderProject::Clone(const TDataMgrFolderProject& dataMgrTask, bool cloudAccount)
{
    ++FModifyToken;
    FlushDeferred();
    const TMemData& source = *dataMgrTask.MemData();
    if (!source.Active())
        return;
    TDetachScope detach(*this);
    if (!FMemData->Active())
        CreateMemData(false);
    const int taskField = source.FieldByName(QStringLiteral("TaskID"))->Index();
    const int accountField = source.FieldByName(QStringLiteral("CloudAccount"))->Index();
    for (int slot = source.FirstSlot(); slot != TMemData::NoSlot; slot = source.NextSlot(slot)) {
        if ((source.SlotInt64(slot, accountField) != 0) != cloudAccount)
            continue;
        if (HoldsTask(cloudAccount, source.SlotText(slot, taskField)))
            continue;
        FMemData->Append();
        FMemData->AssignRowFrom(source, source.RowOfSlot(slot));
        PostOrCancel();
    }
    // The copied rows are placed again by what this model holds, since their parents may differ
    // from those held in the source. If nothing was appended the flag stays clear and the scan is
    // skipped.
    if (FTreeDirty)
        RepairTree();
}

// ---------------------------------------------------------------- operations

QString TDataMgrFolderProject::NewFolderProject(bool cloudAccount, TGTDType gtdType, TProjectType projectType,
                                                const QString& parentID, int orderIndex)
{
    ++FModifyToken;
    // The token has already risen when this throws, but nothing has been written.
    if (!InGTDTypeSet(FGTDTypeSet, gtdType))
        throw std::invalid_argument("The folder tree creates folders, projects and meetings only");
    FlushDeferred();
    TFormMgrTaskEdit edit;
    edit.NewTaskEdit(cloudAccount, gtdType, projectType, parentID, orderIndex);
    // The database is written before the rows, so a save that throws leaves the dataset as it was.
    // The new row is then filled from the saved buffer, not from the arguments, and the key is
    // returned even when no dataset is active.
    edit.SaveTaskEdit(this);
    if (FMemData->Active()) {
        TDetachScope detach(*this);
        FMemData->Append();
        FillRow(TTaskRowValues::FromTaskEdit(&edit));
        PostOrCancel();
        RepairTree();
    }
    return edit.FTaskID->AsString();
}

// Does not ask whether the node is held: the database deletion runs regardless and answers the
// affected keys, and DeleteHeld then takes out the rows of that list. Children held here go in the
// same step because their keys are in the list too.
void TDataMgrFolderProject::DeleteFolderProject(bool cloudAccount, const QString& taskID)
{
    ++FModifyToken;
    if (IsAccountRootID(taskID))
        return;
    FlushDeferred();
    QStringList deleted;
    TFormMgrTaskEdit::DeleteTaskEdit(cloudAccount, taskID, deleted, this);
    if (!FMemData->Active())
        return;
    TDetachScope detach(*this);
    DeleteHeld(cloudAccount, deleted);
    if (FTreeDirty)
        RepairTree();
}

// Follows the same steps as DeleteFolderProject; only the buffer class's call differs, and it
// returns the list of removed keys.
void TDataMgrFolderProject::DiscardFolderProject(bool cloudAccount, const QString& taskID)
{
    ++FModifyToken;
    if (IsAccountRootID(taskID))
        return;
    FlushDeferred();
    const QStringList removed = TFormMgrTaskEdit::DiscardTaskEdit(cloudAccount, taskID, this);
    if (!FMemData->Active())
        return;
    TDetachScope detach(*this);
    DeleteHeld(cloudAccount, removed);
    if (FTreeDirty)
        RepairTree();
}

void TDataMgrFolderProject::SaveSubject(bool cloudAccount, const QString& taskID, const QString& subject)
{
    ++FModifyToken;
    if (IsAccountRootID(taskID))
        return;
    FlushDeferred();
    std::unique_ptr<TFormMgrTaskEdit> edit;
    if (!GetTaskEdit(cloudAccount, taskID, edit))
        return;
    edit->EditCache();
    edit->FSubject->SetAsString(subject);
    edit->PostCache();
    edit->SaveTaskEdit(this);
    TDetachScope detach(*this);
    // The row is looked up afresh after the save. If it is gone the method ends here, with the
    // database already written.
    if (!LocateTask(cloudAccount, taskID))
        return;
    // No repair follows, because a subject has no effect on where rows hang.
    FMemData->Edit();
    FSubject->SetAsString(subject);
    PostOrCancel();
}

int TDataMgrFolderProject::GetMaxOrderIndex(bool cloudAccount, const QString& parentID)
{
    return TFormMgrTaskEdit::GetMaxOrderIndex(cloudAccount, parentID);
}

void TDataMgrFolderProject::ExchageOrderIndex(bool cloudAccount, const QString& taskID1, const QString& taskID2)
{
    ++FModifyToken;
    if (IsAccountRootID(taskID1) || IsAccountRootID(taskID2))
        return;
    FlushDeferred();
    std::unique_ptr<TFormMgrTaskEdit> edit1;
    std::unique_ptr<TFormMgrTaskEdit> edit2;
    // Both buffers must be there before anything is swapped, so one missing row leaves the other
    // untouched.
    if (!GetTaskEdit(cloudAccount, taskID1, edit1) || !GetTaskEdit(cloudAccount, taskID2, edit2))
        return;
    TFormMgrTaskEdit::ExchageOrderIndex(*edit1, *edit2, this);
    // Each buffer now carries its row's order index as stored: swapped, or
    // as it was when the table swapped nothing.
    TDetachScope detach(*this);
    for (const auto& [key, edit] : {std::pair{taskID1, edit1.get()}, std::pair{taskID2, edit2.get()}}) {
        if (!LocateTask(cloudAccount, key))
            continue;
        FMemData->Edit();
        FOrderIndex->SetAsInteger(edit->FOrderIndex->AsInteger());
        PostOrCancel();
    }
}

void TDataMgrFolderProject::CheckNotBelowItself(bool cloudAccount, const QString& taskID, const QString& parentID)
{
    // A move to the top level cannot close a cycle, so the database is not asked.
    if (IsBlankStr(parentID) || IsAccountRootID(parentID))
        return;
    // The list starts with the node itself, so a move below itself is caught too. Descendants come
    // from the database and not from the held rows: with A over B over C, where B is completed and
    // not loaded, moving A under C is still refused.
    QStringList subTree{taskID};
    TSQLiteTask(&TaskDatabase(cloudAccount)).GetRecurseTaskID(taskID, subTree);
    for (const QString& key : subTree) {
        if (SameKeyText(key, parentID))
            throw std::invalid_argument("A folder cannot be moved below itself or its own sub-folders");
    }
}

void TDataMgrFolderProject::SetParentIDOrderIndex(bool cloudAccount, const QString& taskID, const QString& parentID,
                                                  int orderIndex)
{
    ++FModifyToken;
    if (IsAccountRootID(taskID))
        return;
    FlushDeferred();
    std::unique_ptr<TFormMgrTaskEdit> edit;
    if (!GetTaskEdit(cloudAccount, taskID, edit))
        return;
    // Has to stand before the buffer is edited: its exception then leaves database, rows and
    // buffer unchanged.
    CheckNotBelowItself(cloudAccount, taskID, parentID);
    edit->EditCache();
    edit->FParentID->SetAsString(parentID);
    edit->FOrderIndex->SetAsInteger(orderIndex);
    edit->PostCache();
    edit->SaveTaskEdit(this);
    TDetachScope detach(*this);
    if (!LocateTask(cloudAccount, taskID))
        return;
    FMemData->Edit();
    // The held row gets the root's key for a blank parent, in line with the rule that top-level
    // rows carry the account root as ParentID.
    FParentID->SetAsString(IsBlankStr(parentID) ? AccountRootID(cloudAccount) : parentID);
    FOrderIndex->SetAsInteger(orderIndex);
    PostOrCancel();
    if (FTreeDirty)
        RepairTree();
}

void TDataMgrFolderProject::IncOrderIndex(bool cloudAccount, const QString& parentID, int orderIndex, int count,
                                          TDragTaskList& effectTaskList)
{
    ++FModifyToken;
    FlushDeferred();
    // Unlike the move classes, this call is not given the model as announcer, so the method tells
    // the data centre itself below. That happens after the model's own rows are changed, and also
    // when no dataset is active. The null stands for the row still to be created;
    // SyncUpdateNewToInsertBefore accepts it.
    TFormMgrTaskEdit::IncOrderIndex(cloudAccount, parentID, orderIndex, count, effectTaskList);
    if (FMemData->Active()) {
        TDetachScope detach(*this);
        ApplyDragList(cloudAccount, effectTaskList);
        if (FTreeDirty)
            RepairTree();
    }
    if (TDataMgrCenter* center = DataMgrCenter())
        center->NotifySyncUpdateNewToInsertBefore(this, cloudAccount, parentID, nullptr, effectTaskList);
}

void TDataMgrFolderProject::MoveToAddChild(bool cloudAccount, const QString& parentID, TDragTaskList& dragTaskList)
{
    ++FModifyToken;
    FlushDeferred();
    TTaskDragMoveToAddChild move;
    // The move class writes the database and works on dragTaskList, so the list is applied to the
    // rows only after the call.
    move.MoveToAddChild(cloudAccount, parentID, dragTaskList, this);
    if (!FMemData->Active())
        return;
    TDetachScope detach(*this);
    ApplyDragList(cloudAccount, dragTaskList);
    if (FTreeDirty)
        RepairTree();
}

void TDataMgrFolderProject::MoveToInsertBefore(bool cloudAccount, const QString& destTaskID,
                                               const QString& destParentID, int destOrderIndex,
                                               TDragTaskList& dragTaskList)
{
    ++FModifyToken;
    FlushDeferred();
    TTaskDragMoveToInsertBefore move;
    move.MoveToInsertBefore(cloudAccount, destTaskID, destParentID, destOrderIndex, dragTaskList, this);
    if (!FMemData->Active())
        return;
    TDetachScope detach(*this);
    // The shifted neighbours come first, so a row that is in both lists ends with its values from
    // the drag list.
    ApplyDragList(cloudAccount, move.EffectTaskList());
    ApplyDragList(cloudAccount, dragTaskList);
    if (FTreeDirty)
        RepairTree();
}

// ---------------------------------------------------------------- folder path

QString TDataMgrFolderProject::GetProjectPath(bool cloudAccount, const QString& taskID) const
{
    if (IsBlankStr(taskID) || IsAccountRootID(taskID))
        return {};
    // A subject as one folder name inside the attachment directory: a name
    // of dots only would climb out of it or stay in place, a control
    // character has no place in a path, and Linux takes no name of more
    // than 255 bytes.
    const auto folderName = [](const QString& subject) {
        // Cleaning comes first, so the byte count below is taken on the text that is really used.
        QString name = CleanFileName(subject);
        for (QChar& c : name) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = u'_';
        }
        qsizetype bytes = 0;
        qsizetype end = 0;
        while (end < name.size()) {
            // A surrogate pair is measured and kept as one character, so the cut cannot leave half
            // of it. With 64 characters of 4 bytes each, the 64th would bring the count to 256:
            // the loop stops with end at 126 units, which is 63 characters and 252 bytes.
            const bool pair = name[end].isHighSurrogate() && end + 1 < name.size() && name[end + 1].isLowSurrogate();
            const qsizetype units = pair ? 2 : 1;
            bytes += QStringView(name).mid(end, units).toUtf8().size();
            if (bytes > 255)
                break;
            end += units;
        }
        name.truncate(end);
        // Tested after the cut, since cutting can itself leave a name of dots only. The dots
        // become as many underscores, so ".." turns into "__" and the byte count stays the same.
        if (!name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'.'; }))
            name.fill(u'_');
        return name;
    };
    struct TNode {
        QString ParentID;
        QString Subject;
        bool Named = false;
    };
    QHash<QString, TNode> chain;
    TSQLiteFolderProject task(&TaskDatabase(cloudAccount));
    task.LoadParentChain(taskID);
    TSQLiteQuery& query = task.Query();
    for (query.First(); !query.Eof(); query.Next()) {
        const int kind = task.FGTDType->AsInteger();
        // Deleted rows and rows of other kinds are stored as well, with Named false: they add no
        // folder name, but their ParentID is needed to get further up.
        chain.insert(task.FTaskID->AsString(),
                     {task.FParentID->AsString(), task.FSubject->AsString(),
                      task.FDeleteFlag->AsInteger() == 0 && (kind == gtdFolder || kind == gtdProject ||
                                                             kind == gtdMeeting)});
    }
    QString path;
    QSet<QString> visited;
    QString key = taskID;
    // Climbs from the task and puts each name in front of the path. A task in project "Plan"
    // inside folder "Home" gives "Plan/" first and then "Home/Plan/". A blank parent, a key with
    // no row in the chain or a key already visited ends the climb, and the names found so far are
    // kept.
    while (!IsBlankStr(key) && !visited.contains(key)) {
        const auto it = chain.constFind(key);
        if (it == chain.cend())
            break;
        visited.insert(key);
        if (it->Named) {
            const QString name = folderName(it->Subject);
            if (!IsBlankStr(name))
                path.prepend(name + QLatin1Char('/'));
        }
        key = it->ParentID;
    }
    return path;
}

// ---------------------------------------------------------------- reactions

void TDataMgrFolderProject::SyncUpdateTask(TDataMgrBase* taskEdit)
{
    if (!FMemData->Active() || !taskEdit)
        return;
    // The values are copied out of the buffer first, because the reaction works on this copy and
    // not on taskEdit.
    const TTaskRowValues row = TTaskRowValues::FromTaskEdit(taskEdit);
    if (row.DeleteFlag() == 0 && InGTDTypeSet(FGTDTypeSet, row.GTDType())) {
        ++FModifyToken;
        ReactKeepingTree([this, row] { UpdateFrom(row); });
        if (FActiveFolderTreeView)
            FActiveFolderTreeView->SyncUpdateTask(taskEdit);
        return;
    }
    // No longer a folder, project or meeting, or deleted: the node leaves
    // the tree with its sub-tree; the token stays.
    const bool cloudAccount = row.CloudAccount();
    const QString taskID = row.TaskID();
    // A row of another kind that was never in the tree ends here, without a database query or a
    // call to the view.
    if (!HoldsTask(cloudAccount, taskID))
        return;
    QStringList subTree;
    TSQLiteTask(&TaskDatabase(cloudAccount)).GetRecurseTaskID(taskID, subTree);
    // Only the node's own row is deleted, while the view below gets the keys of the whole
    // sub-tree. The delete hook sets FTreeDirty, so held children are moved to the account root in
    // the same reaction.
    ReactKeepingTree([this, cloudAccount, taskID] { DeleteHeld(cloudAccount, {taskID}); });
    if (FActiveFolderTreeView)
        FActiveFolderTreeView->SyncDeleteTask(cloudAccount, taskID, subTree);
}

void TDataMgrFolderProject::SyncUpdateTaskBase(TDataMgrBase* taskBase)
{
    if (!FMemData->Active() || !taskBase)
        return;
    ++FModifyToken;
    // BatchRows runs while the capture is being built, so the rows are taken from taskBase before
    // React is entered.
    ReactKeepingTree([this, rows = BatchRows(taskBase)] { ApplyBatch(rows); });
    if (FActiveFolderTreeView)
        FActiveFolderTreeView->SyncUpdateTaskBase(taskBase);
}

void TDataMgrFolderProject::SyncUpdateOrderIndex(TDataMgrBase* taskEdit1, TDataMgrBase* taskEdit2)
{
    if (!FMemData->Active() || !taskEdit1 || !taskEdit2)
        return;
    ++FModifyToken;
    const TTaskRowValues row1 = TTaskRowValues::FromTaskEdit(taskEdit1);
    const TTaskRowValues row2 = TTaskRowValues::FromTaskEdit(taskEdit2);
    // Both rows are updated in one reaction, so the two order indexes change together.
    ReactKeepingTree([this, row1, row2] {
        UpdateFrom(row1);
        UpdateFrom(row2);
    });
    // The tree sorts folders and projects by order index; meetings keep
    // their place.
    if (FActiveFolderTreeView && IsFolderOrProject(row1) && IsFolderOrProject(row2))
        FActiveFolderTreeView->SyncUpdateOrderIndex(taskEdit1, taskEdit2);
}

void TDataMgrFolderProject::SyncUpdateMoveToAddChild(bool cloudAccount, const QString& parentID,
                                                     const TDragTaskList& dragTaskList)
{
    if (!FMemData->Active())
        return;
    ++FModifyToken;
    ReactKeepingTree([this, cloudAccount, list = dragTaskList] { ApplyDragList(cloudAccount, list); });
    if (FActiveFolderTreeView)
        FActiveFolderTreeView->SyncUpdateMoveToAddChild(cloudAccount, parentID, dragTaskList);
}

void TDataMgrFolderProject::SyncUpdateMoveToInsertBefore(bool cloudAccount, const QString& destParentID,
                                                         const TDragTaskList& dragTaskList,
                                                         const TDragTaskList& effectTaskList)
{
    if (!FMemData->Active())
        return;
    ++FModifyToken;
    ReactKeepingTree([this, cloudAccount, drag = dragTaskList, effect = effectTaskList] {
        ApplyDragList(cloudAccount, effect);
        // The dragged rows carry their final places: applied last.
        ApplyDragList(cloudAccount, drag);
    });
    if (FActiveFolderTreeView)
        FActiveFolderTreeView->SyncUpdateMoveToInsertBefore(cloudAccount, destParentID, dragTaskList,
                                                            effectTaskList);
}

void TDataMgrFolderProject::SyncUpdateNewToInsertBefore(bool cloudAccount, const QString& destParentID,
                                                        TDataMgrBase* taskEdit, const TDragTaskList& effectTaskList)
{
    if (!FMemData->Active())
        return;
    ++FModifyToken;
    // Stays empty when only a gap was opened, as IncOrderIndex announces it. The new row, if there
    // is one, is applied after the shifted rows, so its own values are the ones that stay.
    std::optional<TTaskRowValues> row;
    if (taskEdit)
        row = TTaskRowValues::FromTaskEdit(taskEdit);
    ReactKeepingTree([this, cloudAccount, row, effect = effectTaskList] {
        ApplyDragList(cloudAccount, effect);
        if (row)
            UpdateFrom(*row);
    });
    // The view gets taskEdit as it came, so it must be able to take a null.
    if (FActiveFolderTreeView)
        FActiveFolderTreeView->SyncUpdateNewToInsertBefore(cloudAccount, destParentID, taskEdit, effectTaskList);
}

void TDataMgrFolderProject::SyncDeleteTask(bool cloudAccount, const QString& taskID, const QStringList& taskIDs)
{
    if (!FMemData->Active())
        return;
    ++FModifyToken;
    // Rows are removed by taskIDs alone; taskID is only passed on to the view. The node's own row
    // therefore leaves only if its key is in the list as well.
    ReactKeepingTree([this, cloudAccount, taskIDs] { DeleteHeld(cloudAccount, taskIDs); });
    if (FActiveFolderTreeView)
        FActiveFolderTreeView->SyncDeleteTask(cloudAccount, taskID, taskIDs);
}
