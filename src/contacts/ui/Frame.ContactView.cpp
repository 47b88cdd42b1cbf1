/*
 * Shows a contact grid above a collapsible task pane and keeps the two in step. A category node
 * goes through LoadWith to the contact data manager, then Bind shows the table and focuses its
 * first row; the focused row in turn decides, through FocusedRecordChanged and LoadTaskPane, which
 * contact's tasks the pane loads. A view groups the grid by one column, while FColumnVisible
 * remembers the user's own column choices so that changing views can restore them. Loads, edits
 * and deletes do nothing while FDataMgrContact is null.
 */
#include "contacts/ui/Frame.ContactView.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/ContactColumns.h"
#include "contacts/ui/ContactOpener.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.ContactTaskView.h"
#include "core/DataMgr.Center.h"
#include "core/Form.FormDefine.h"
#include "core/ListColumnOptions.h"
#include "core/Utf8Text.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A stored number outside cntNone to cntTag falls back to cntNone, so the cast yields a view from
// that range.
TContactViewType ValidView(int AValue)
{
    return AValue >= cntNone && AValue <= cntTag ? TContactViewType(AValue) : cntNone;
}

} // namespace

TFamContact::TFamContact(QWidget* AOwner) : TFamGrid(AOwner)
{
    setObjectName(QStringLiteral("FamContact"));
    std::vector<TListColumn> columns = ContactGridColumns();
    ApplyContactOptionCaptions(columns);
    SetColumns(std::move(columns));
    FDelegate = new TContactColumnDelegate(gtvTable, DataModel());
    gtvTable->setItemDelegate(FDelegate);
    gtvTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gtvTable->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);

    // The list above, the task pane below; the pane gets its height once the
    // splitter has one.
    auto* frameLayout = static_cast<QVBoxLayout*>(layout());
    // The table has to leave the base frame's layout before the splitter takes it over. The cast
    // above relies on that layout being a QVBoxLayout.
    frameLayout->removeWidget(grdTable);
    splBottom = new QSplitter(Qt::Vertical, this);
    splBottom->setObjectName(QStringLiteral("splBottom"));
    splBottom->setHandleWidth(6);
    splBottom->addWidget(grdTable);
    pnlBottom = new QWidget(splBottom);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottomLayout = new QVBoxLayout(pnlBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    FFamContactTask = new TFamContactTask(pnlBottom);
    bottomLayout->addWidget(FFamContactTask);
    splBottom->addWidget(pnlBottom);
    // Only the task pane may be dragged shut; a height of 0 is what TaskPaneOpen reads as closed.
    splBottom->setCollapsible(0, false);
    splBottom->setCollapsible(1, true);
    // Extra height goes to the list when the frame grows.
    splBottom->setStretchFactor(0, 1);
    // The pane starts closed, so no tasks are loaded until eventFilter gives it a height.
    splBottom->setSizes({1, 0});
    frameLayout->addWidget(splBottom, 1);
    FFamContactTask->InitFrameState();

    pmContent = new QMenu(this);
    pmContent->setObjectName(QStringLiteral("pmContent"));
    brbNewContact = pmContent->addAction(U("新建人脉"));
    brbNewContact->setObjectName(QStringLiteral("brbNewContact"));
    brbEditContact = pmContent->addAction(U("编辑"));
    brbEditContact->setObjectName(QStringLiteral("brbEditContact"));
    pmContent->addSeparator();
    brbDeleteContact = pmContent->addAction(U("删除"));
    brbDeleteContact->setObjectName(QStringLiteral("brbDeleteContact"));
    SetContentMenu(pmContent);
    connect(brbNewContact, &QAction::triggered, this, [this] { brbNewContactClick(); });
    connect(brbEditContact, &QAction::triggered, this, [this] { brbEditContactClick(); });
    connect(brbDeleteContact, &QAction::triggered, this, [this] { brbDeleteContactClick(); });
    connect(gtvTable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!gtvTable->IsGroupRow(index))
            brbEditContactClick();
    });
    // The connection belongs to the selection model the view has now; giving the view another
    // model would replace that object and silence the task pane.
    connect(gtvTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { FocusedRecordChanged(); });
    connect(Presenter(), &QAbstractItemModel::rowsInserted, this, &TFamContact::ShowMadeContactLater);
    // Qt emits splitterMoved for a dragged handle but not for setSizes, so code that calls
    // setSizes calls SplitterMoved itself and leaves the stored height alone. A pane dragged shut
    // is stored as 0 and starts closed next time.
    connect(splBottom, &QSplitter::splitterMoved, this, [this] {
        // The user's height is the one the pane opens at from now on.
        if (HasUnvisibleOptions())
            UnvisibleOptions().SetContactTaskPaneHeight(splBottom->sizes().value(1));
        SplitterMoved();
    });
    splBottom->installEventFilter(this);
    // The user's show, hide and move become the visibility views return to.
    connect(Columns(), &TListColumnController::VisibilityChanged, this, [this] {
        // ApplyView and SetContactView raise FApplyingView around their own changes, which would
        // otherwise be recorded as the user's choice.
        if (!FApplyingView)
            SnapshotVisibility();
    });
    connect(Columns(), &TListColumnController::ColumnMoved, this, [this] { SnapshotVisibility(); });
    gtvTable->installEventFilter(this);
    SnapshotVisibility();
}

// An empty name means that the view has no grouping column; ApplyView then leaves the grid
// ungrouped.
QString TFamContact::ViewColumn(TContactViewType AView)
{
    switch (AView) {
    case cntStar: return QStringLiteral("colStar");
    case cntCompany: return QStringLiteral("colCompany");
    case cntDepartment: return QStringLiteral("colDepartment");
    case cntJobTitle: return QStringLiteral("colJobTitle");
    case cntTag: return QStringLiteral("colTag");
    default: return {};
    }
}

// Records which columns the user wants shown. In the company view colCompany is hidden by the
// grouping, so its entry is skipped and keeps its earlier value, say true, which brings the column
// back when the view is left. The star view keeps its column visible, so there no column is
// skipped.
void TFamContact::SnapshotVisibility()
{
    FColumnVisible.resize(size_t(Columns()->Count()), true);
    // The column a view hides while grouped keeps the user's choice.
    const int hidden = FContactView == cntStar ? -1 : ColumnIndex(ViewColumn(FContactView));
    for (int c = 0; c < Columns()->Count(); ++c)
        if (c != hidden)
            FColumnVisible[size_t(c)] = Columns()->Visible(c);
}

void TFamContact::InitFrameState()
{
    if (HasColumnOptions())
        LoadColumnLayout(ContactColumnOptions());
    // The key columns are never shown, whatever the file says.
    for (const char* key : {"colContactID", "colCloudAccount"})
        if (const int c = ColumnIndex(QLatin1String(key)); c >= 0)
            Columns()->SetVisible(c, false);
    // Loading the layout and hiding the key columns must not count as a change that SaveFrameState
    // would store.
    Columns()->ClearChanged();
    // With no view set, the snapshot takes in every column, including the one the chosen view is
    // about to hide.
    FContactView = cntNone;
    SnapshotVisibility();
    const int view = HasUnvisibleOptions() ? int(UnvisibleOptions().ContactView()) : int(cntStar);
    BeginUpdate();
    // Set before ApplyView, because SnapshotVisibility uses it to tell which column is hidden by
    // the view and not by the user.
    FContactView = ValidView(view);
    ApplyView(FContactView);
    EndUpdate();
    FullExpand();
}

void TFamContact::SaveFrameState()
{
    // Writes only when the layout has changed; clearing the mark afterwards keeps the next call
    // from storing the same layout again.
    if (!HasColumnOptions() || !ColumnPositionChange())
        return;
    StoreColumnLayout(ContactColumnOptions());
    Columns()->ClearChanged();
}

// Groups by the view's column at the outermost level. It neither removes an earlier grouping nor
// restores hidden columns, so SetContactView does both first.
void TFamContact::ApplyView(TContactViewType AView)
{
    const QString column = ViewColumn(AView);
    if (column.isEmpty())
        return;
    FApplyingView = true;
    SetGroupIndex(column, 0);
    if (AView != cntStar) {
        Columns()->SetVisible(ColumnIndex(column), false);
    } else {
        Columns()->SetVisible(ColumnIndex(column), true);
    }
    FApplyingView = false;
}

void TFamContact::SetContactView(TContactViewType AValue)
{
    AValue = ValidView(AValue);
    if (AValue == FContactView)
        return;
    BeginUpdate();
    FApplyingView = true;
    // Works on a copy of the names, since ungrouping alters the grouping, and goes from the
    // innermost level outwards so the levels still to be removed keep their places.
    const QStringList grouped = GroupedColumns();
    for (auto it = grouped.crbegin(); it != grouped.crend(); ++it)
        SetGroupIndex(*it, -1);
    // Brings back the user's choices, including the column hidden by the old view, before the new
    // view hides its own. Columns that are not customizable are left as they are.
    for (int c = 0; c < Columns()->Count() && size_t(c) < FColumnVisible.size(); ++c)
        if (Columns()->Column(c).Customizable)
            Columns()->SetVisible(c, FColumnVisible[size_t(c)]);
    FApplyingView = false;
    FContactView = AValue;
    ApplyView(AValue);
    EndUpdate();
    FullExpand();
}

// ------------------------------------------------------------------ loads

void TFamContact::Bind()
{
    // The table is attached only when it is not the one already shown.
    if (MemData() != FDataMgrContact->MemData())
        SetMemData(FDataMgrContact->MemData());
    FullExpand();
    FocusFirstRow();
    // Called outright, because focusing a row that is already current emits no currentChanged
    // although its contact may be a different one after the load.
    FocusedRecordChanged();
}

// Shared path of the category handlers. A null node keeps the present list; a root loads the whole
// account without asking ALoad. ALoad returns false when the node stands for no list, and then
// Bind is skipped, as it is when a load throws, so focus and task pane stay put.
template <class TLoad>
void TFamContact::LoadWith(const TContactCategoryData* ANode, TLoad ALoad)
{
    if (!ANode || !FDataMgrContact)
        return;
    TWaitCursor wait;
    RunGuarded(this, [&] {
        if (ANode->IsRoot())
            FDataMgrContact->LoadContact(ANode->CloudAccount);
        else if (!ALoad(*FDataMgrContact, *ANode))
            return;
        Bind();
    });
}

void TFamContact::tvContactCategoryChange(const TContactCategoryData* ANode)
{
    LoadWith(ANode, [](TDataMgrContact& list, const TContactCategoryData& node) {
        list.LoadContact(node.CloudAccount, node.ContactCategoryID);
        return true;
    });
}

void TFamContact::tvContactTagCategoryChange(const TContactCategoryData* ANode)
{
    LoadWith(ANode, [](TDataMgrContact& list, const TContactCategoryData& node) {
        list.LoadContactByTag(node.CloudAccount, node.CategorySubject);
        return true;
    });
}

void TFamContact::tvContactCompanyCategoryChange(const TContactCategoryData* ANode)
{
    LoadWith(ANode, [](TDataMgrContact& list, const TContactCategoryData& node) {
        list.LoadContactByCompany(node.CloudAccount, node.CategorySubject);
        return true;
    });
}

void TFamContact::tvContactJobTitleCategoryChange(const TContactCategoryData* ANode)
{
    LoadWith(ANode, [](TDataMgrContact& list, const TContactCategoryData& node) {
        list.LoadContactByJobTitle(node.CloudAccount, node.CategorySubject);
        return true;
    });
}

void TFamContact::tvContactStarCategoryChange(const TContactCategoryData* ANode)
{
    // The star tree stores the star as decimal text, so "4" becomes TStarType(4) and "0" asks for
    // the contacts captioned None there.
    LoadWith(ANode, [](TDataMgrContact& list, const TContactCategoryData& node) {
        list.LoadContactByStar(node.CloudAccount, TStarType(node.CategorySubject.toInt()));
        return true;
    });
}

void TFamContact::tvContactAddressCategoryChange(const TContactCategoryData* ANode)
{
    // A province node has an empty City; a city node fills both.
    LoadWith(ANode, [](TDataMgrContact& list, const TContactCategoryData& node) {
        list.LoadContactByAddress(node.CloudAccount, node.Province, node.City);
        return true;
    });
}

void TFamContact::tvContactConnectListCategoryChange(const TContactCategoryData* ANode)
{
    LoadWith(ANode, [](TDataMgrContact& list, const TContactCategoryData& node) {
        // toInt gives 0 for text that is no number, so ok is needed to tell that from a real 0.
        // The range check comes before the cast to the enum.
        bool ok = false;
        const int kind = node.CategorySubject.toInt(&ok);
        // The three headings keep the list.
        if (!ok || kind < lctNC || kind > lctOCPastYear || kind == lctNC || kind == lctLC || kind == lctOC)
            return false;
        list.LoadContactByConnectList(node.CloudAccount, TContactConnectListNodeType(kind));
        return true;
    });
}

void TFamContact::Find(const QString& AText)
{
    if (!FDataMgrContact)
        return;
    TWaitCursor wait;
    // The search gets the text alone, with no account or category from the tree.
    RunGuarded(this, [&] {
        FDataMgrContact->FindContact(AText);
        Bind();
    });
}

// ------------------------------------------------------------------ commands

void TFamContact::brbNewContactClick()
{
    // Starts from the default account and its root category. A selected node replaces both, but
    // only if the active pane is the category tree; for another kind of pane the cast gives null
    // and the defaults stand.
    bool cloudAccount = TFamContactCategory::DefaultCloudAccount();
    QString categoryID = AccountRootID(cloudAccount);
    if (TDataMgrCenter* center = DataMgrCenter())
        if (auto* categories = center->DataMgr<TDataMgrContactCategory>(dmContactCategory))
            if (auto* tree = dynamic_cast<TFamContactCategory*>(categories->ActiveContactCategory());
                tree && tree->GetSelectedNodeData()) {
                cloudAccount = tree->GetSelectedCloudAccount();
                categoryID = tree->GetSelectedContactCategoryID();
            }
    RunGuarded(this, [&] {
        QString contactID;
        ContactOpener().NewContact(cloudAccount, categoryID, &contactID);
        // Remembered so that ShowMadeContactLater can focus the row once it turns up. An empty id
        // switches that off and also ends the wait for an earlier contact.
        FMadeCloudAccount = cloudAccount;
        FMadeContactID = contactID;
    });
}

void TFamContact::ShowMadeContactLater()
{
    // Three insertions within one event queue a single call, as the pending flag holds back the
    // other two.
    if (FMadeContactID.isEmpty() || FShowMadePending)
        return;
    // Once the event that brought the row is over: its group holds it by
    // then.
    FShowMadePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset first, so that an insertion after this point can queue another try.
            FShowMadePending = false;
            const TMemData* data = MemData();
            if (FMadeContactID.isEmpty() || !data || !data->Active())
                return;
            const int slot = data->SlotOfKey(TDataMgrContact::GetHashKey(FMadeCloudAccount, FMadeContactID));
            // The id is forgotten only once the row has the focus; if the row is not there yet,
            // the next insertion tries again.
            if (slot != TMemData::NoSlot && FocusSlot(slot))
                FMadeContactID.clear();
        },
        Qt::QueuedConnection);
}

void TFamContact::brbEditContactClick()
{
    const TMemData* data = MemData();
    const int slot = FocusedSlot();
    if (!FDataMgrContact || !data || slot == TMemData::NoSlot)
        return;
    const int account = FDataMgrContact->FCloudAccount->Index();
    // A row without an account value is not treated as a contact, so there is nothing to edit.
    if (data->SlotIsNull(slot, account))
        return;
    const bool cloudAccount = data->SlotInt64(slot, account) != 0;
    const QString contactID = data->SlotText(slot, FDataMgrContact->Field(cfContactID)->Index());
    RunGuarded(this, [&] { ContactOpener().EditContact(*FDataMgrContact, cloudAccount, contactID); });
}

void TFamContact::brbDeleteContactClick()
{
    const TMemData* data = MemData();
    if (!FDataMgrContact || !data)
        return;
    const int account = FDataMgrContact->FCloudAccount->Index();
    const int key = FDataMgrContact->Field(cfContactID)->Index();
    // The account and id of each selected contact are copied before anything is deleted, because
    // slots and selection may change during the deletion.
    QList<TContactRef> contacts;
    for (int slot : SelectedSlots())
        if (!data->SlotIsNull(slot, account))
            contacts << TContactRef{data->SlotInt64(slot, account) != 0, data->SlotText(slot, key)};
    if (contacts.isEmpty())
        return;
    gtvTable->RemoveSelectedRows(
        [&] { RunGuarded(this, [&] { ContactOpener().DeleteContacts(this, *FDataMgrContact, contacts); }); });
}

// ------------------------------------------------------------------ task pane

bool TFamContact::TaskPaneOpen() const
{
    // The splitter's sizes are the only record of whether the pane is open; there is no separate
    // flag to keep in step.
    const QList<int> sizes = splBottom->sizes();
    return sizes.size() == 2 && sizes[1] > 0;
}

void TFamContact::SetTaskPaneOpen(bool AOpen)
{
    if (AOpen == TaskPaneOpen())
        return;
    // Opening gives the list three fifths: a height of 501 splits into 300 and 201, and taking the
    // remainder loses no pixel to rounding. The minimum of 2 gives the pane 1 even while the
    // splitter has no height, so it still counts as open.
    const int total = std::max(2, splBottom->height());
    splBottom->setSizes(AOpen ? QList<int>{total * 3 / 5, total - total * 3 / 5} : QList<int>{total, 0});
    SplitterMoved();
}

void TFamContact::SplitterMoved()
{
    // Loads only if the pane is stale. Closing and reopening on the same row keeps its tasks; a
    // focus change while closed clears FLoadContactTask, so reopening loads the new contact.
    if (TaskPaneOpen() && !FLoadContactTask)
        FocusedRecordChanged();
}

void TFamContact::FocusedRecordChanged()
{
    bool registered = false;
    if (TDataMgrCenter* center = DataMgrCenter())
        if (auto* categories = center->DataMgr<TDataMgrContactCategory>(dmContactCategory))
            registered = categories->ActiveContactCategory() != nullptr;
    // The pane is filled only when it is open, a category pane is active and a row is current.
    // Otherwise it is marked stale and its old content stays until a later load.
    if (!TaskPaneOpen() || !registered || !MemData() || !gtvTable->currentIndex().isValid()) {
        FLoadContactTask = false;
        return;
    }
    // The flag is raised after the load, because LoadTaskPane reads it to decide whether the
    // pane's content still holds; raised earlier, a stale pane with the same contact would be
    // skipped.
    LoadTaskPane();
    FLoadContactTask = true;
}

void TFamContact::LoadTaskPane()
{
    // A group row carries no contact: the pane shows nothing.
    const TMemData* data = MemData();
    const int slot = FocusedSlot();
    bool cloudAccount = false;
    QString contactID;
    if (FDataMgrContact && data && slot != TMemData::NoSlot) {
        const int account = FDataMgrContact->FCloudAccount->Index();
        cloudAccount = !data->SlotIsNull(slot, account) && data->SlotInt64(slot, account) != 0;
        contactID = data->SlotText(slot, FDataMgrContact->Field(cfContactID)->Index());
    }
    // Bind can report the same row twice, through the focus change and directly; the second report
    // ends here.
    if (FLoadContactTask && FFamContactTask->CloudAccount() == cloudAccount && FFamContactTask->ContactID() == contactID)
        return;
    FFamContactTask->LoadContactTask(cloudAccount, contactID);
}

bool TFamContact::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Runs once, at the first resize that leaves the splitter with a height; later resizes keep
    // the proportions in the splitter's hands.
    if (AWatched == splBottom && AEvent->type() == QEvent::Resize && !FPaneSized && splBottom->height() > 0) {
        // Sizes mean nothing before the splitter has a height of its own.
        FPaneSized = true;
        const int total = splBottom->height();
        const int stored = HasUnvisibleOptions() ? UnvisibleOptions().ContactTaskPaneHeight() : -1;
        // A negative stored height stands for none. At a height of 600 that gives the pane 200 and
        // the list 400; a stored 550 is cut to 480, so the list keeps 120.
        const int pane = stored < 0 ? total / 3 : std::min(stored, total * 4 / 5);
        splBottom->setSizes({total - pane, pane});
        SplitterMoved();
    }
    if (AWatched == gtvTable && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Only a plain Delete removes contacts. While a cell is being edited the key passes on to
        // the base class, so it cannot delete the contact whose text is being changed.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && !gtvTable->Editing()) {
            brbDeleteContactClick();
            return true;
        }
    }
    return TFamGrid::eventFilter(AWatched, AEvent);
}
