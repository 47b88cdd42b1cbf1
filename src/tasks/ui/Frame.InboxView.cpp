/*
 * Shows the inbox items of an account or of one folder node and converts selected rows into other
 * kinds of record. tvFolderChange stores the node and Refresh loads from it, so Refresh does
 * nothing before a first node has come. Most conversions share Convert, which checks the selection
 * and calls one TDataMgrInbox method per account. The conversion to knowledge has its own loop,
 * because it must ask for a target for each account.
 */
#include "tasks/ui/Frame.InboxView.h"

#include "core/DataMgr.Center.h"
#include "core/ListColumnOptions.h"
#include "core/Utf8Text.h"
#include "tasks/store/DataMgr.Inbox.h"
#include "tasks/ui/KnowledgePicker.h"
#include "tasks/ui/RecordEditors.h"

#include <QAction>
#include <QMenu>

TFamInbox::TFamInbox(QWidget* AOwner) : TFamTaskTreeList(AOwner, false)
{
    setObjectName(QStringLiteral("FamInbox"));
    // Without a data centre no manager is set here, which is why the methods below test Inbox()
    // for null.
    if (TDataMgrCenter* center = DataMgrCenter())
        SetDataMgr(center->DataMgr<TDataMgrInbox>(dmInbox));

    pmContent = new QMenu(this);
    pmContent->setObjectName(QStringLiteral("pmContent"));
    // The inner lambda copies the handler pointer, since it runs long after this helper has
    // returned.
    const auto add = [this](const char* name, const char* caption, void (TFamInbox::*handler)()) {
        QAction* action = pmContent->addAction(U(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    brbNewInbox = add("brbNewInbox", "新建工作篮", &TFamInbox::brbNewInboxClick);
    brbEdit = add("brbEdit", "编辑", &TFamInbox::brbEditClick);
    brbDelete = add("brbDelete", "删除", &TFamInbox::brbDeleteClick);
    pmContent->addSeparator();
    brbInboxToTask = add("brbInboxToTask", "转为工作任务", &TFamInbox::brbInboxToTaskClick);
    brbInboxToDelegation = add("brbInboxToDelegation", "转为委托任务", &TFamInbox::brbInboxToDelegationClick);
    brbInboxToProject = add("brbInboxToProject", "转为项目", &TFamInbox::brbInboxToProjectClick);
    brbInboxToMeeting = add("brbInboxToMeeting", "转为会议", &TFamInbox::brbInboxToMeetingClick);
    brbInboxToNotandum = add("brbInboxToNotandum", "转为备忘", &TFamInbox::brbInboxToNotandumClick);
    brbInboxToKnowledge = add("brbInboxToKnowledge", "转为知识", &TFamInbox::brbInboxToKnowledgeClick);
    pmContent->addSeparator();
    brbOptions = add("brbOptions", "选项", &TFamInbox::ShowTaskOptions);
    // The commands are updated before exec, which blocks until the menu closes, so their state
    // fits the selection at that moment. exec expects a global position.
    connect(lstGrid, &TListView::RowMenuRequested, this, [this](const QModelIndex&, const QPoint& pos) {
        UpdateCommands();
        pmContent->exec(pos);
    });
    UpdateCommands();
}

TDataMgrInbox* TFamInbox::Inbox() const
{
    // The cast is unchecked and relies on the constructor setting a TDataMgrInbox; setting another
    // kind of manager on this frame would break it.
    return static_cast<TDataMgrInbox*>(DataMgr());
}

void TFamInbox::InitFrameState()
{
    if (HasColumnOptions())
        LoadColumnLayout(InboxColumnOptions());
}

void TFamInbox::SaveFrameState()
{
    if (!HasColumnOptions() || !ColumnPositionChange())
        return;
    StoreColumnLayout(InboxColumnOptions());
}

void TFamInbox::tvFolderChange(const std::optional<TFolderProjectData>& ANode)
{
    // Without a node the former node and its rows stay as they are.
    if (!ANode)
        return;
    FFolderProjectData = ANode;
    Refresh();
}

void TFamInbox::Refresh()
{
    TDataMgrInbox* inbox = Inbox();
    if (!inbox || !FFolderProjectData)
        return;
    // Works on a copy, so account and ID stay a matching pair even if the stored node changes
    // during the load.
    const TFolderProjectData node = *FFolderProjectData;
    Guarded([&] {
        // An account root loads the whole account; another node loads what lies under it,
        // recursively.
        if (IsAccountRootID(node.TaskID))
            inbox->LoadInbox(node.CloudAccount);
        else
            inbox->LoadRecurseInbox(node.CloudAccount, node.TaskID);
        // Binding follows the load, and expanding and focusing follow the binding, as both act on
        // the rows shown.
        BindModel();
        lstGrid->expandAll();
        FocusFirstRow();
    });
}

bool TFamInbox::GetSelectedCloudAccount() const
{
    const std::optional<TTaskRowRef> row = FocusedRow();
    return row ? row->CloudAccount : DefaultCloudAccount();
}

TGTDType TFamInbox::NewRowKind(std::optional<int>) const
{
    return gtdInbox;
}

TGTDTypeSet TFamInbox::OpenedKinds() const
{
    // Each mask clears one bit of the full set, so kinds added to AllGTDTypes later are included
    // without a change here.
    return AllGTDTypes & ~GTDTypeBit(gtdFolder) & ~GTDTypeBit(gtdConnectList);
}

// AConversion selects the manager method to call. Without ANode each account of the selection gets
// its own call with an empty target ID. With a cloud node and two cloud rows and one local row
// selected, one call is made with the two cloud rows and the local row stays untouched.
void TFamInbox::Convert(TConversion AConversion, const std::optional<TFolderProjectData>& ANode)
{
    const QList<TTaskRowRef> rows = SelectedRows();
    TDataMgrInbox* inbox = Inbox();
    if (!inbox || rows.isEmpty())
        return;
    Guarded([&] {
        // Asked once for the whole selection before the first conversion, so a refusal leaves
        // every row unconverted.
        if (!TTaskListGuard::Allow(rows, TTaskCommandReach::SubTrees))
            return;
        for (const auto& [cloudAccount, taskIDs] : TTaskListGuard::ByAccount(rows)) {
            // A node takes only the rows of its own account.
            if (ANode && ANode->CloudAccount != cloudAccount)
                continue;
            (inbox->*AConversion)(cloudAccount, ANode ? ANode->TaskID : QString(), taskIDs);
        }
    });
}

void TFamInbox::brbInboxToTaskClick()
{
    Convert(&TDataMgrInbox::InboxToTask);
}

void TFamInbox::brbInboxToDelegationClick()
{
    Convert(&TDataMgrInbox::InboxToDelegation);
}

void TFamInbox::brbInboxToProjectClick()
{
    Convert(&TDataMgrInbox::InboxToProject);
}

void TFamInbox::brbInboxToMeetingClick()
{
    Convert(&TDataMgrInbox::InboxToMeeting);
}

void TFamInbox::brbInboxToNotandumClick()
{
    Convert(&TDataMgrInbox::InboxToNotandum);
}

void TFamInbox::InboxToTask(const TFolderProjectData& AFolderData)
{
    Convert(&TDataMgrInbox::InboxToTask, AFolderData);
}

bool TFamInbox::KnowledgeAvailable()
{
    // Tests whether a picker function is set, without calling it.
    return bool(KnowledgePicker());
}

void TFamInbox::brbInboxToKnowledgeClick()
{
    const QList<TTaskRowRef> rows = SelectedRows();
    TDataMgrInbox* inbox = Inbox();
    if (!inbox || rows.isEmpty() || !KnowledgeAvailable())
        return;
    if (!TTaskListGuard::Allow(rows, TTaskCommandReach::SubTrees))
        return;
    // One picker per account of the selection: a node takes the documents
    // of its own account only.
    for (const auto& group : TTaskListGuard::ByAccount(rows)) {
        const bool cloudAccount = group.first;
        TKnowledgePick pick;
        pick.CloudAccount = cloudAccount;
        // A declined pick, or one that ends in another account, skips this account's rows and goes
        // on to the next account.
        if (!KnowledgePicker()(cloudAccount, this, pick) || pick.CloudAccount != cloudAccount)
            continue;
        // An account root is passed on as an empty ID, the same form Convert uses for no target
        // node.
        QString knowledgeID = pick.KnowledgeID;
        if (IsAccountRootID(knowledgeID))
            knowledgeID.clear();
        // Guarded separately for each account, so a failure absorbed for one does not keep the
        // next from being offered.
        Guarded([&] { inbox->InboxToKnowledge(cloudAccount, knowledgeID, group.second); });
    }
}

void TFamInbox::UpdateCommands()
{
    const bool selected = !SelectedRows().isEmpty();
    for (QAction* action : {brbEdit, brbDelete, brbInboxToTask, brbInboxToProject, brbInboxToMeeting})
        action->setEnabled(selected);
    // Depends on the picker alone; brbInboxToKnowledgeClick itself returns on an empty selection.
    brbInboxToKnowledge->setEnabled(KnowledgeAvailable());
}
