/*
 * Shows the reminders of one account in a read-only grid, grouped by type, and opens or deletes
 * the focused one. The rows belong to the data centre's reminder list: tvRemindChange makes that
 * list load an account and binds the grid to its table, and the commands fetch the same list
 * through RemindList(). Menu, double click and the Delete key end in EditRemind or DeleteRemind,
 * which take account and key from FocusedRemind and do nothing when it finds no usable row.
 */
#include "tasks/ui/Frame.Remind.h"

#include "core/DataMgr.Center.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Frame.AccountTreeView.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"
#include "tasks/store/DataMgr.Remind.h"
#include "tasks/ui/RecordEditors.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace {

std::vector<TListColumn> RemindColumns()
{
    const auto column = [](const char* name, const char* field, const char* caption, int width, bool visible) {
        TListColumn c;
        c.Name = QLatin1String(name);
        c.FieldName = QLatin1String(field);
        c.Caption = U(caption);
        c.Width = width;
        c.Visible = visible;
        c.ReadOnly = true;
        return c;
    };
    std::vector<TListColumn> columns;
    columns.push_back(column("colSubject", "Subject", "主题", 200, true));
    columns.push_back(column("colRemark", "Remark", "备注", 400, true));
    columns.push_back(column("colDescription", "Description", "提醒时间", 400, true));
    TListColumn isForm = column("colIsForm", "IsForm", "弹出窗口", 80, true);
    isForm.CheckBox = true;
    isForm.Alignment = Qt::AlignCenter;
    columns.push_back(isForm);
    TListColumn isMusic = column("colIsMusic", "IsMusic", "播放音乐", 80, true);
    isMusic.CheckBox = true;
    isMusic.Alignment = Qt::AlignCenter;
    columns.push_back(isMusic);
    // Hidden as a column, yet the constructor groups by it; DisplayText turns the stored number
    // into the name of the type.
    TListColumn remindType = column("colRemindType", "RemindType", "提醒类型", 80, false);
    remindType.DisplayText = [](const QVariant& value) {
        return TLanguageCtrDataDefine::GetRemindTypeStr(TRemindType(value.toInt()));
    };
    columns.push_back(remindType);
    TListColumn remindID = column("colRemindID", "RemindID", "", 80, false);
    // The key and the account are kept out of customizing. FocusedRemind reads these two fields
    // from the table itself, not through the columns.
    remindID.Customizable = false;
    columns.push_back(remindID);
    TListColumn cloudAccount = column("colCloudAccount", "CloudAccount", "", 80, false);
    cloudAccount.Customizable = false;
    columns.push_back(cloudAccount);
    return columns;
}

} // namespace

TFamRemind::TFamRemind(QWidget* AOwner) : TFamGrid(AOwner)
{
    setObjectName(QStringLiteral("FamRemind"));
    // The columns come first, since the grouping below names one of them.
    SetColumns(RemindColumns());
    // The reminders are grouped by their kind.
    SetGroupIndex(QStringLiteral("colRemindType"), 0);

    pmRemind = new QMenu(this);
    pmRemind->setObjectName(QStringLiteral("pmRemind"));
    brbEditRemind = pmRemind->addAction(U("编辑"));
    brbEditRemind->setObjectName(QStringLiteral("brbEditRemind"));
    brbDeleteRemind = pmRemind->addAction(U("删除"));
    brbDeleteRemind->setObjectName(QStringLiteral("brbDeleteRemind"));
    SetContentMenu(pmRemind);
    connect(brbEditRemind, &QAction::triggered, this, [this] { EditRemind(); });
    connect(brbDeleteRemind, &QAction::triggered, this, [this] { DeleteRemind(); });
    connect(gtvTable, &QAbstractItemView::doubleClicked, this, &TFamRemind::gtvTableDblClick);
    // A group that appears with a saved reminder opens, as the groups of a
    // load do, so the reminder just saved is in sight.
    connect(gtvTable->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& AParent, int AFirst, int ALast) {
                const QAbstractItemModel* model = gtvTable->model();
                // ALast is included, so a single new row arrives with AFirst equal to ALast. Data
                // rows are passed over.
                for (int row = AFirst; row <= ALast; ++row) {
                    const QModelIndex index = model->index(row, 0, AParent);
                    if (gtvTable->IsGroupRow(index))
                        gtvTable->expandRecursively(index);
                }
            });
    gtvTable->installEventFilter(this);
}

TDataMgrRemind* TFamRemind::RemindList()
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrRemind>(dmRemind) : nullptr;
}

void TFamRemind::tvRemindChange(QTreeWidgetItem* ANode)
{
    const TFolderProjectData* data = ANode ? TFamAccountTree::NodeData(ANode) : nullptr;
    TDataMgrRemind* list = RemindList();
    if (!data || !list)
        return;
    TWaitCursor wait;
    RunGuarded(this, [&] {
        list->LoadRemind(data->CloudAccount);
        // Loading another account fills the list's own table again, so the grid is bound only when
        // it does not show that table yet.
        if (MemData() != list->MemData())
            SetMemData(list->MemData());
        FullExpand();
        FocusFirstRow();
    });
}

bool TFamRemind::FocusedRemind(bool& ACloudAccount, QString& ARemindID) const
{
    const TMemData* data = MemData();
    const int slot = FocusedSlot();
    if (!data || slot == TMemData::NoSlot)
        return false;
    const int account = data->FieldByName(QStringLiteral("CloudAccount"))->Index();
    // Tested before the value is read, so that a null account is not taken for false. The outputs
    // are still untouched here.
    if (data->SlotIsNull(slot, account))
        return false;
    ACloudAccount = data->SlotInt64(slot, account) != 0;
    // The key may be empty and the result is true all the same; DeleteRemind tests for that
    // itself.
    ARemindID = data->SlotText(slot, data->FieldByName(QStringLiteral("RemindID"))->Index());
    return true;
}

void TFamRemind::EditRemind()
{
    bool cloudAccount = false;
    QString remindID;
    TDataMgrRemind* list = RemindList();
    if (!list || !FocusedRemind(cloudAccount, remindID))
        return;
    RunGuarded(this, [&] { RecordEditors().OpenRemind(*list, cloudAccount, remindID); });
}

void TFamRemind::DeleteRemind()
{
    bool cloudAccount = false;
    QString remindID;
    TDataMgrRemind* list = RemindList();
    if (!list || !FocusedRemind(cloudAccount, remindID))
        return;
    // Tested before any row is removed: an empty key names no reminder, and one whose editor is
    // open must not be deleted beneath it.
    if (remindID.isEmpty() || TEditFormMgrCenter::ExistsShow(remindID))
        return;
    TWaitCursor wait;
    // Account and key were copied into locals above, so the deletion does not depend on the focus,
    // which may move while rows go.
    gtvTable->RemoveSelectedRows([&] {
        RunGuarded(this, [&] {
            std::unique_ptr<TFormMgrRemindEdit> edit;
            // The pointer is used only after GetRemindEdit returned true; it starts as null.
            if (list->GetRemindEdit(cloudAccount, remindID, edit))
                edit->DeleteRemindEdit(nullptr);
        });
    });
}

void TFamRemind::gtvTableDblClick(const QModelIndex& AIndex)
{
    // A group row only opens and closes.
    if (gtvTable->IsGroupRow(AIndex))
        return;
    EditRemind();
}

bool TFamRemind::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == gtvTable && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Only the plain key counts; Shift+Delete, for example, goes on to the base class.
        // Returning true ends the event, so the table does not handle the key as well.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            DeleteRemind();
            return true;
        }
    }
    return TFamGrid::eventFilter(AWatched, AEvent);
}
