/*
 * Shows a modal list of the dreams of one account and lets the user create, edit and delete them.
 * The rows are filled from the record on which the form's own TDataMgrDream currently stands, so
 * that cache must be positioned before FillItem runs. Each command changes the store first through
 * TFormMgrDreamEdit, then brings the cache into line, and touches the row last; an error on the
 * way ends the command in RunGuarded with the row as it was. FCloudAccount tells all of them which
 * account they work on.
 */
#include "knowledge/ui/Form.Dream.h"

#include "core/DataMgr.Center.h"
#include "core/DisplayFormat.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/ResString.h"
#include "forms/ColumnFit.h"
#include "forms/GuardedCommand.h"
#include "knowledge/store/DataMgr.Dream.h"
#include "knowledge/store/FormMgr.DreamEdit.h"
#include "knowledge/ui/Form.DreamEdit.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The ID is kept under a role of its own in column 0, so it travels with the row without being
// displayed.
constexpr int DreamIDRole = Qt::UserRole + 1;

QString CreateText(const QDateTime& value)
{
    return DisplayFormat::DateOrDateTimeText(value);
}

} // namespace

TFmDream::TFmDream(QWidget* AHandle) : TFmModal(AHandle), FDataMgrDream(std::make_unique<TDataMgrDream>())
{
    setObjectName(QStringLiteral("FmDream"));
    setWindowTitle(QStringLiteral("梦想板"));
    resize(560, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    barDream = NewToolBar(QStringLiteral("barDream"), this);
    brbNewDream = AddToolAction(barDream, QStringLiteral("brbNewDream"), QStringLiteral("新建梦想板"), tiNew);
    brbDeleteDream = AddToolAction(barDream, QStringLiteral("brbDeleteDream"), QStringLiteral("删除"), tiDelete);
    barDream->addSeparator();
    barDream->addWidget(new QLabel(QStringLiteral("数据账户 "), barDream));
    beiDreamAccount = new QComboBox(barDream);
    beiDreamAccount->setObjectName(QStringLiteral("beiDreamAccount"));
    beiDreamAccount->setEditable(false);
    beiDreamAccount->setMinimumWidth(120);
    barDream->addWidget(beiDreamAccount);
    layout->addWidget(barDream);

    lvDreamList = new QTreeWidget(this);
    lvDreamList->setObjectName(QStringLiteral("lvDreamList"));
    lvDreamList->setRootIsDecorated(false);
    lvDreamList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDreamList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDreamList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDreamList->setHeaderLabels({QStringLiteral("主题"), QStringLiteral("创建日期"), QStringLiteral("状态")});
    (new TColumnAutoFit(lvDreamList))->FillSection = [] { return 0; };
    lvDreamList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(lvDreamList, 1);

    bpmList = new QMenu(this);
    // The menu reuses the tool bar's actions for new and delete, so one connection below serves
    // both places. Only the edit action belongs to the menu alone.
    bpmList->addAction(brbNewDream);
    brbEditDream = bpmList->addAction(QStringLiteral("编辑"));
    brbEditDream->setObjectName(QStringLiteral("brbEditDream"));
    bpmList->addAction(brbDeleteDream);

    connect(beiDreamAccount, &QComboBox::currentIndexChanged, this, [this] { beiDreamAccountChange(); });
    connect(brbNewDream, &QAction::triggered, this, [this] { RunGuarded(this, [this] { brbNewDreamClick(); }); });
    connect(brbEditDream, &QAction::triggered, this, [this] { RunGuarded(this, [this] { brbEditDreamClick(); }); });
    connect(brbDeleteDream, &QAction::triggered, this, [this] { RunGuarded(this, [this] { brbDeleteDreamClick(); }); });
    // The handler works on the current item, which the mouse press has already set to the row
    // being double-clicked.
    connect(lvDreamList, &QTreeWidget::itemDoubleClicked, this,
            [this] { RunGuarded(this, [this] { brbEditDreamClick(); }); });
    connect(lvDreamList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        bpmListPopup();
        // For a scroll area such as the tree, Qt reports the position in viewport coordinates.
        // Mapping from the tree itself would shift the menu by the height of the header.
        bpmList->popup(lvDreamList->viewport()->mapToGlobal(pos));
    });
}

TFmDream::~TFmDream() = default;

void TFmDream::ShowForm(QWidget* AHandle)
{
    TFmDream form(AHandle);
    // An error while filling the list becomes a message, and the window still opens afterwards.
    RunGuarded(&form, [&] { form.InitAccount(); });
    form.ShowModal();
}

QString TFmDream::ItemDreamID(const QTreeWidgetItem* AItem)
{
    // A null item gives an empty ID, so callers need no check of their own before asking.
    return AItem ? AItem->data(0, DreamIDRole).toString() : QString();
}

void TFmDream::InitAccount()
{
    // Adding the first item to an empty combo box changes its index and would start a load while
    // FDynAccount is still incomplete. With signals blocked, the list is loaded exactly once, by
    // the call at the end.
    const QSignalBlocker block(beiDreamAccount);
    beiDreamAccount->clear();
    FDynAccount.clear();
    const TDataMgrCenter* center = DataMgrCenter();
    // FDynAccount runs parallel to the combo box: entry i says whether item i is the cloud
    // account. With both accounts visible it holds true, false; with the cloud account hidden it
    // holds just false, so index 0 then means the local account. Without a data centre both are
    // offered.
    if (!center || !center->CloudAccountHide()) {
        beiDreamAccount->addItem(LoadResString(LanguageCtr_DataMgr::sdxCloudAccount));
        FDynAccount.push_back(true);
    }
    if (!center || !center->LocalAccountHide()) {
        beiDreamAccount->addItem(LoadResString(LanguageCtr_DataMgr::sdxLocalAccount));
        FDynAccount.push_back(false);
    }
    // With both accounts hidden there is nothing to select, and no list is loaded.
    if (FDynAccount.empty())
        return;
    FCloudAccount = FDynAccount[0];
    beiDreamAccount->setCurrentIndex(0);
    LoadDreamList(FCloudAccount);
}

void TFmDream::FillItem(QTreeWidgetItem* AItem)
{
    // Reads the cache's current record and takes no ID, so the caller must have moved the cache
    // there by LocateDream or by stepping through the records.
    AItem->setText(0, FDataMgrDream->FSubject->AsString());
    AItem->setText(1, CreateText(FDataMgrDream->FCreateDT->AsDateTime()));
    AItem->setText(2, TLanguageCtrDataDefine::GetDreamStatusStr(FDataMgrDream->FStatus->AsInteger()));
    AItem->setData(0, DreamIDRole, FDataMgrDream->FDreamID->AsString());
}

void TFmDream::LoadDreamList(bool ACloudAccount)
{
    FCloudAccount = ACloudAccount;
    // Loading comes before clearing, so the old rows are not removed until the new records are
    // there.
    FDataMgrDream->LoadDream(ACloudAccount);
    lvDreamList->clear();
    TMemData& data = *FDataMgrDream->MemData();
    // Each step moves the cache to the next record, and FillItem copies that record into a row
    // which its constructor appends to the list.
    for (data.First(); !data.Eof() && !data.IsEmpty(); data.Next())
        FillItem(new QTreeWidgetItem(lvDreamList));
    if (lvDreamList->topLevelItemCount() > 0)
        lvDreamList->setCurrentItem(lvDreamList->topLevelItem(0));
}

void TFmDream::beiDreamAccountChange()
{
    const int index = beiDreamAccount->findText(beiDreamAccount->currentText());
    // findText answers -1 when nothing matches, for instance in an empty combo box. The check also
    // keeps the index within FDynAccount before it is used.
    if (index < 0 || index >= int(FDynAccount.size()))
        return;
    RunGuarded(this, [&] { LoadDreamList(FDynAccount[size_t(index)]); });
}

void TFmDream::brbNewDreamClick()
{
    TFormMgrDreamEdit edit;
    edit.NewDreamEdit(FCloudAccount);
    // Leaving the dialog without confirming ends here, before anything is stored.
    if (!TFmDreamEdit::ShowForm(&edit, FCloudAccount, this))
        return;
    edit.SaveDreamEdit(nullptr);
    FDataMgrDream->SyncUpdateDream(&edit);
    // FillItem needs the cache to stand on the new record. If the record is not found there, no
    // row is added.
    if (!FDataMgrDream->LocateDream(FCloudAccount, edit.FDreamID->AsString()))
        return;
    auto* item = new QTreeWidgetItem(lvDreamList);
    FillItem(item);
    lvDreamList->setCurrentItem(item);
}

void TFmDream::brbEditDreamClick()
{
    QTreeWidgetItem* item = lvDreamList->currentItem();
    if (!item)
        return;
    TFormMgrDreamEdit edit;
    // A dream that can't be read for editing ends the command before the dialog opens.
    if (!edit.GetDreamEdit(FCloudAccount, ItemDreamID(item)))
        return;
    if (!TFmDreamEdit::ShowForm(&edit, FCloudAccount, this))
        return;
    edit.SaveDreamEdit(nullptr);
    FDataMgrDream->SyncUpdateDream(&edit);
    // The row keeps its place and ID; only its texts are refreshed from the updated record.
    if (FDataMgrDream->LocateDream(FCloudAccount, ItemDreamID(item)))
        FillItem(item);
}

void TFmDream::brbDeleteDreamClick()
{
    QTreeWidgetItem* item = lvDreamList->currentItem();
    if (!item)
        return;
    // The ID is copied out of the row because both the store and the cache need it before the row
    // goes.
    const QString dreamID = ItemDreamID(item);
    TFormMgrDreamEdit::DeleteDreamEdit(FCloudAccount, dreamID, nullptr);
    FDataMgrDream->SyncDeleteDream(FCloudAccount, dreamID);
    // Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
    delete item;
}

void TFmDream::bpmListPopup()
{
    // Called just before the menu appears, so its entries match the selection at that moment. The
    // click handlers check for a current item themselves and don't depend on this state.
    const bool selected = lvDreamList->currentItem() != nullptr;
    brbEditDream->setEnabled(selected);
    brbDeleteDream->setEnabled(selected);
}
