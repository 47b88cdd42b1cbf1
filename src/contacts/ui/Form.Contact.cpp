/*
 * Connects a stack of filter trees on the left to one contact grid on the right. A node selected
 * in a tree goes through LoadPane, or through tvContactCategoryChange for the category tree, to
 * the grid's handler for that kind of tree. FActivePane tells which tree a reload reads, so a
 * refresh, a closed search and an import all list again what the front pane has selected. The
 * constructor only builds and connects the widgets; LoadInitData then gives the category tree its
 * model and sees to a starting node.
 */
#include "contacts/ui/Form.Contact.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.ContactConnectListCategory.h"
#include "contacts/ui/Frame.ContactValueCategory.h"
#include "contacts/ui/Frame.ContactView.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/Utf8Text.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/ui/Form.FindForm.h"
#include "tasks/ui/ToolBarActions.h"
#include "tasks/ui/WorkspaceSkeleton.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCursor>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The menu creates and owns the action, so the button must already have a menu when this is
// called.
QAction* MenuAction(QToolButton* button, const char* name, const QString& caption)
{
    QAction* action = button->menu()->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

TContactWorkspaceHooks& ContactWorkspaceHooks()
{
    // A function-local static exists from the first call on, so the hook can be set before a
    // workspace is built.
    static TContactWorkspaceHooks hooks;
    return hooks;
}

TFmContact::TFmContact(QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmContact"));
    TWorkspaceSkeleton skeleton(this, QStringLiteral("barContactBar"));
    barContactBar = skeleton.Bar();
    brbNewContactCategory = skeleton.AddButton("brbNewContactCategory", "新建人脉分类", tiNew);
    brbNewContact = skeleton.AddButton("brbNewContact", "新建人脉", tiContact);
    brbDeleteContact = skeleton.AddButton("brbDeleteContact", "删除", tiDelete);
    brbRefresh = skeleton.AddButton("brbRefresh", "刷新", tiRefresh);
    brbSearch = skeleton.AddButton("brbSearch", "搜索", tiFind);
    barContactBar->addSeparator();
    bsiView = skeleton.AddMenu("bsiView", "视图", tiOptions);
    brbViewStar = MenuAction(bsiView, "brbViewStar", U("星级"));
    brbViewCompany = MenuAction(bsiView, "brbViewCompany", U("单位"));
    brbViewDepartment = MenuAction(bsiView, "brbViewDepartment", U("部门"));
    brbViewJobTitle = MenuAction(bsiView, "brbViewJobTitle", U("职务"));
    brbViewTag = MenuAction(bsiView, "brbViewTag", U("标签"));
    FViewGroup = new QActionGroup(this);
    // At most one view is checked, and a click on the checked one may clear it; the plain
    // exclusive policy would keep it checked.
    FViewGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const std::array<std::pair<QAction*, TContactViewType>, 5> views{
        {{brbViewStar, cntStar}, {brbViewCompany, cntCompany}, {brbViewDepartment, cntDepartment},
         {brbViewJobTitle, cntJobTitle}, {brbViewTag, cntTag}}};
    for (const auto& [action, view] : views) {
        action->setCheckable(true);
        FViewGroup->addAction(action);
        // The view is captured as a copy because the array ends with the constructor. Qt has
        // already toggled the action when this runs, so the menu is marked again from the view the
        // grid really holds.
        connect(action, &QAction::triggered, this, [this, view = view] {
            RunGuarded(this, [&] { FFamContact->SetContactView(view); });
            UpdateViewMenu();
        });
    }
    connect(bsiView->menu(), &QMenu::aboutToShow, this, [this] { UpdateViewMenu(); });
    barContactBar->addSeparator();
    brbImportContact = skeleton.AddButton("brbImportContact", "导入", tiOpen);
    // FFamContact is assigned further down. The lambda reads it through this only when a command
    // runs, so it can be handed to the skeleton before the grid exists.
    const auto listCommand = [this](TSaveAsKind AKind) { RunListCommand(*FFamContact, AKind); };
    skeleton.AddSaveAs(bsiSaveAs, brbSaveAsExcel, brbSaveAsHtml, brbSaveAsText, {"brbSaveAsHtml", "brbSaveAsText"},
                       listCommand);
    barContactBar->addSeparator();
    skeleton.AddPrint(brbPrint, brbPreview, listCommand);

    skeleton.BeginLeftPanel(splLeft, pnlLeft);
    QVBoxLayout* leftLayout = skeleton.LeftLayout();
    pnlPanes = new QStackedWidget(pnlLeft);
    pnlPanes->setObjectName(QStringLiteral("pnlPanes"));
    leftLayout->addWidget(pnlPanes, 1);
    pnlLeftBottom = new QWidget(pnlLeft);
    pnlLeftBottom->setObjectName(QStringLiteral("pnlLeftBottom"));
    auto* buttonsLayout = new QVBoxLayout(pnlLeftBottom);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(0);
    auto* buttons = new QButtonGroup(this);
    buttons->setExclusive(true);
    // Indexed by TPane, so the order must follow the enum: entry 3, for example, captions the
    // button of cpJobTitle.
    static const std::array<std::pair<const char*, const char*>, cpCount> paneButtons{{
        {"btnLinkmanType", "人脉类别"},
        {"btnLinkmanLabel", "标       签"},
        {"btnLinkmanCompany", "单       位"},
        {"btnLinkmanPosition", "职       务"},
        {"btnLinkmanStar", "星       级"},
        {"btnLinkmanAddress", "地       址"},
        {"btnLinkmanConnectList", "联系记录"},
    }};
    for (int p = 0; p < cpCount; ++p) {
        auto* button = new QToolButton(pnlLeftBottom);
        button->setObjectName(QLatin1String(paneButtons[size_t(p)].first));
        button->setText(U(paneButtons[size_t(p)].second));
        button->setCheckable(true);
        button->setFixedHeight(22);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addButton(button, p);
        buttonsLayout->addWidget(button);
        btnPanes[size_t(p)] = button;
        // Qt sends clicked for a press but not for setChecked, so checking a button from code does
        // not call ShowPane again.
        connect(button, &QToolButton::clicked, this, [this, p] { ShowPane(TPane(p)); });
    }
    btnPanes[cpCategory]->setChecked(true);
    leftLayout->addWidget(pnlLeftBottom);

    // Storing the category tree in FPanes at once keeps ShowPane from building that pane: its
    // switch has no case for cpCategory and would end in the default, the address tree.
    FFamContactCategory = new TFamContactCategory(pnlPanes);
    pnlPanes->addWidget(FFamContactCategory);
    FPanes[cpCategory] = FFamContactCategory;
    // The handler uses FFamContact, which is made just below, so the tree must not report a change
    // before that.
    FFamContactCategory->SetOnFolderChange([this] { tvContactCategoryChange(); });

    FFamContact = new TFamContact(splLeft);
    FFamContact->InitFrameState();
    if (TDataMgrCenter* center = DataMgrCenter())
        FFamContact->SetDataMgrContact(center->DataMgr<TDataMgrContact>(dmContact));

    skeleton.Finish(FFamContact);

    // "新建人脉分类": a new child of the tree's selected node.
    connect(brbNewContactCategory, &QAction::triggered, this, [this] {
        RunGuarded(this, [this] { FFamContactCategory->brbNewContactCategoryClick(); });
    });
    connect(brbNewContact, &QAction::triggered, this, [this] { FFamContact->brbNewContactClick(); });
    connect(brbDeleteContact, &QAction::triggered, this, [this] { FFamContact->brbDeleteContactClick(); });
    connect(brbRefresh, &QAction::triggered, this, [this] { brbRefreshClick(); });
    connect(brbSearch, &QAction::triggered, this, [this] { brbSearchClick(); });
    connect(brbImportContact, &QAction::triggered, this, [this] { brbImportContactClick(); });
    // The hook can also be set or taken back after this window is built, so ActivatePage works the
    // state out again.
    brbImportContact->setEnabled(bool(ContactWorkspaceHooks().ImportContact));
}

TFmContact::~TFmContact()
{
    // Both callbacks capture this. They are taken off before the box is deleted, so that its end
    // cannot call CloseFind while the workspace is being destroyed. The QPointer is null when the
    // box has already gone.
    if (FFmFind) {
        FFmFind->SetOnCloseFind({});
        FFmFind->SetOnExecuteFind({});
        delete FFmFind.data();
    }
    // The grid still exists here: Qt deletes child widgets in the base class destructor, after
    // this body.
    FFamContact->SaveFrameState();
}

// ------------------------------------------------------ workspace protocol

void TFmContact::LoadInitData()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    RunGuarded(this, [&] {
        FFamContactCategory->SetDataMgrContactCategory(center->DataMgr<TDataMgrContactCategory>(dmContactCategory));
        FFamContactCategory->GenerateTreeView();
        // Building the tree may leave a node selected. Its contacts are then loaded by a direct
        // call; otherwise a root node is chosen.
        if (FFamContactCategory->GetSelectedNodeData())
            tvContactCategoryChange();
        else
            SelectDefaultRoot();
    });
}

// Takes the root of the default account and falls back to the other one: with the cloud account as
// default but no cloud node in the tree, the local root is selected. Without either root nothing
// is selected and the list is not loaded.
void TFmContact::SelectDefaultRoot()
{
    const bool cloudDefault = TFamContactCategory::DefaultCloudAccount();
    QTreeWidgetItem* root =
        cloudDefault ? FFamContactCategory->CloudAccountNode() : FFamContactCategory->LocalAccountNode();
    if (!root)
        root = FFamContactCategory->CloudAccountNode() ? FFamContactCategory->CloudAccountNode()
                                                       : FFamContactCategory->LocalAccountNode();
    if (!root)
        return;
    FFamContactCategory->tvContactCategory->setCurrentItem(root);
    root->setSelected(true);
    // The change handler ran when the node became current; a tree that
    // already had it current is loaded here.
    if (FFamContact->MemData() == nullptr)
        tvContactCategoryChange();
}

void TFmContact::ActivatePage()
{
    brbImportContact->setEnabled(bool(ContactWorkspaceHooks().ImportContact));
    if (TDataMgrCenter* center = DataMgrCenter())
        if (auto* categories = center->DataMgr<TDataMgrContactCategory>(dmContactCategory))
            categories->SetActiveContactCategory(FFamContactCategory);
}

void TFmContact::LeftShow()
{
    ApplyLeftBarWidth(splLeft);
    if (FFmFind)
        FFmFind->show();
}

void TFmContact::Refresh()
{
    // The tree is reloaded before the list, so the list is read for the selection that remains
    // afterwards. The second call follows the front pane, which need not be the category tree.
    RunGuarded(this, [this] { FFamContactCategory->brbRefreshClick(); });
    brbRefreshClick();
}

bool TFmContact::CloseFindForm()
{
    // The box is hidden, not closed: FFmFind and FFindExecuted keep their values, so closing the
    // box later still brings the node's list back.
    if (FFmFind)
        FFmFind->hide();
    return true;
}

bool TFmContact::GetNewItemParent(QString& AParentID, bool& ACloudAccount)
{
    // The parent is left empty; only the account is taken, and it comes from the category tree
    // even when another pane is in front.
    AParentID.clear();
    ACloudAccount = FFamContactCategory->GetSelectedCloudAccount();
    return true;
}

// ------------------------------------------------------------------ panes

void TFmContact::ShowPane(TPane APane)
{
    // The value indexes FPanes and btnPanes, so cpCount and anything outside the range must stop
    // here.
    if (APane < 0 || APane >= cpCount)
        return;
    if (!FPanes[size_t(APane)]) {
        TWaitCursor wait;
        QWidget* pane = nullptr;
        RunGuarded(this, [&] {
            if (APane == cpConnectList) {
                auto* tree = new TFamContactConnectListCategory(pnlPanes);
                pane = tree;
                // The nodes are built before the signal is connected, so a selection made while
                // building does not load the list. This holds for both kinds of tree below.
                tree->GenerateTreeView();
                // SelectedNode reads the current item of this tree, and that is already the new
                // one when currentItemChanged arrives.
                connect(tree->tvContactConnectList, &QTreeWidget::currentItemChanged, this,
                        [this] { LoadPane(cpConnectList, SelectedNode(cpConnectList)); });
            } else {
                TFamContactValueCategory* tree = nullptr;
                switch (APane) {
                case cpTag: tree = new TFamContactTagCategory(pnlPanes); break;
                case cpCompany: tree = new TFamContactCompanyCategory(pnlPanes); break;
                case cpJobTitle: tree = new TFamContactJobTitleCategory(pnlPanes); break;
                case cpStar: tree = new TFamContactStarCategory(pnlPanes); break;
                // Only cpAddress gets here: the contact records took the other branch, the
                // category tree is already in FPanes and the range was checked at the top.
                default: tree = new TFamContactAddressCategory(pnlPanes); break;
                }
                pane = tree;
                tree->GenerateTreeView();
                // The selected node is read: heard once the selection
                // follows the click, which moves the current node first.
                connect(tree->tvContactValue, &QTreeWidget::itemSelectionChanged, this,
                        [this, APane] { LoadPane(APane, SelectedNode(APane)); });
            }
        });
        if (!pane)
            return;
        pnlPanes->addWidget(pane);
        FPanes[size_t(APane)] = pane;
    }
    FActivePane = APane;
    // After a click the button is checked already; this serves calls of ShowPane from code.
    btnPanes[size_t(APane)]->setChecked(true);
    pnlPanes->setCurrentWidget(FPanes[size_t(APane)]);
}

const TContactCategoryData* TFmContact::SelectedNode(TPane APane) const
{
    QWidget* pane = FPanes[size_t(APane)];
    if (!pane)
        return nullptr;
    if (APane == cpCategory)
        return FFamContactCategory->GetSelectedNodeData();
    if (APane == cpConnectList) {
        // The casts rely on ShowPane having stored the matching class for each kind. A new pane
        // needs its place in ShowPane, here and in LoadPane.
        auto* tree = static_cast<TFamContactConnectListCategory*>(pane);
        return TFamContactConnectListCategory::NodeData(tree->tvContactConnectList->currentItem());
    }
    return static_cast<TFamContactValueCategory*>(pane)->GetSelectedNodeData();
}

// Passes the node on as it is, null included. The category case does not write the general
// options; tvContactCategoryChange does, which is why brbRefreshClick calls that one for the
// category tree.
void TFmContact::LoadPane(TPane APane, const TContactCategoryData* ANode)
{
    switch (APane) {
    case cpCategory: FFamContact->tvContactCategoryChange(ANode); break;
    case cpTag: FFamContact->tvContactTagCategoryChange(ANode); break;
    case cpCompany: FFamContact->tvContactCompanyCategoryChange(ANode); break;
    case cpJobTitle: FFamContact->tvContactJobTitleCategoryChange(ANode); break;
    case cpStar: FFamContact->tvContactStarCategoryChange(ANode); break;
    case cpAddress: FFamContact->tvContactAddressCategoryChange(ANode); break;
    case cpConnectList: FFamContact->tvContactConnectListCategoryChange(ANode); break;
    default: break;
    }
}

void TFmContact::tvContactCategoryChange()
{
    // Without a selected node both the remembered category and the list stay as they are.
    const TContactCategoryData* node = FFamContactCategory->GetSelectedNodeData();
    if (!node)
        return;
    if (HasGeneralOptions()) {
        // Account and key are remembered together, since the tree holds categories of both
        // accounts.
        GeneralOptions().SetSelectedContactCategoryCloudAccount(node->CloudAccount);
        GeneralOptions().SetSelectedContactCategoryID(node->ContactCategoryID);
    }
    FFamContact->tvContactCategoryChange(node);
}

void TFmContact::brbRefreshClick()
{
    TWaitCursor wait;
    if (FActivePane == cpCategory)
        tvContactCategoryChange();
    else
        LoadPane(FActivePane, SelectedNode(FActivePane));
}

void TFmContact::UpdateViewMenu()
{
    const TContactViewType view = FFamContact->ContactView();
    // Clearing the marks first leaves none set when the grid's view has no entry in the menu.
    // setChecked does not send triggered, so marking a view does not set it again.
    for (QAction* action : FViewGroup->actions())
        action->setChecked(false);
    switch (view) {
    case cntStar: brbViewStar->setChecked(true); break;
    case cntCompany: brbViewCompany->setChecked(true); break;
    case cntDepartment: brbViewDepartment->setChecked(true); break;
    case cntJobTitle: brbViewJobTitle->setChecked(true); break;
    case cntTag: brbViewTag->setChecked(true); break;
    default: break;
    }
}

// ------------------------------------------------------------------ search

void TFmContact::brbSearchClick()
{
    // An open or hidden box is used again and only gets its callbacks anew; a new one opens at the
    // mouse pointer.
    if (!FFmFind) {
        const QPoint pos = QCursor::pos();
        FFmFind = TFmFind::ShowForm(pos.x(), pos.y(), this);
    }
    FFmFind->SetOnExecuteFind([this](QObject*, const QString& text, bool& executed) { ExecuteFind(text, executed); });
    FFmFind->SetOnCloseFind([this](QObject*, bool& canClose) { CloseFind(canClose); });
}

void TFmContact::ExecuteFind(const QString& AText, bool& AExecuted)
{
    TWaitCursor wait;
    FFamContact->Find(AText);
    // Notes that the grid now shows matches instead of the node's contacts; CloseFind reads this
    // to decide on a reload.
    FFindExecuted = true;
    AExecuted = true;
}

void TFmContact::CloseFind(bool&)
{
    // Forgetting the box first lets the next search make a new one. If no search was run, the grid
    // still shows the node's list and nothing is reloaded.
    FFmFind = nullptr;
    if (!FFindExecuted)
        return;
    FFindExecuted = false;
    TWaitCursor wait;
    brbRefreshClick();
}

// ------------------------------------------------------------------ import

void TFmContact::brbImportContactClick()
{
    if (!ContactWorkspaceHooks().ImportContact)
        return;
    // Stays false when the wizard fails inside RunGuarded, so the list is reloaded only after an
    // answer of true.
    bool imported = false;
    RunGuarded(this, [&] { imported = ContactWorkspaceHooks().ImportContact(this); });
    // The imported contacts show at once.
    if (imported)
        brbRefreshClick();
}
