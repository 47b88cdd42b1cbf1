/*
 * Shows the tasks of one quadrant in a task grid without header or indicator column, and starts
 * the commands on them. The constructor sets columns, row style and menu; the model comes later
 * through SetDataMgrQuadrant, and until then TaskModel() returns null. New tasks take their
 * account and parent from the active folder tree and their quadrant from FQuadrant, which the
 * owner sets. The Entered signal lets the owner follow which grid was used last.
 */
#include "tasks/ui/Frame.QuadrantGrid.h"

#include "core/DataMgr.Center.h"
#include "core/Utf8Text.h"
#include "tasks/store/DataMgr.Quadrant.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/store/TaskRowStyle.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/RecordEditors.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>

namespace {

std::vector<TListColumn> QuadrantColumns()
{
    std::vector<TListColumn> columns = TFamTaskGrid::TaskColumns(
        {QStringLiteral("colTaskID"), QStringLiteral("colCompleted"), QStringLiteral("colSubject"),
         QStringLiteral("colQuadrant"), QStringLiteral("colFlagging"), QStringLiteral("colGTDType"),
         QStringLiteral("colStatus"), QStringLiteral("colStartDT"), QStringLiteral("colScheduleDT"),
         QStringLiteral("colEndDT"), QStringLiteral("colCloudAccount")});
    // The two mark columns shrink to 26 and colCompleted keeps the width it came with. Columns not
    // named here stay in the set, but hidden and barred from customizing.
    for (TListColumn& c : columns) {
        if (c.Name == QLatin1String("colSubject"))
            c.Width = 650;
        else if (c.Name == QLatin1String("colQuadrant") || c.Name == QLatin1String("colFlagging"))
            c.Width = 26;
        else if (c.Name != QLatin1String("colCompleted")) {
            c.Visible = false;
            c.Customizable = false;
        }
    }
    return columns;
}

} // namespace

TFamQuadrantGrid::TFamQuadrantGrid(QWidget* AOwner) : TFamTaskGrid(AOwner)
{
    SetColumns(QuadrantColumns());
    SetRowStyle(TTaskRowStyle(TTaskRowStyleRules::NextActionList()).RowStyleFunc());
    gtvTable->header()->hide();
    FListBox->SetIndicatorShown(false);

    pmContent = new QMenu(this);
    pmContent->setObjectName(QStringLiteral("pmContent"));
    const auto add = [this](const char* name, const char* caption) {
        QAction* action = pmContent->addAction(U(caption));
        action->setObjectName(QLatin1String(name));
        return action;
    };
    brbNewTask = add("brbNewTask", "新建工作任务");
    brbNewDelegation = add("brbNewDelegation", "新建委托任务");
    brbEdit = add("brbEdit", "编辑");
    brbDelete = add("brbDelete", "删除");
    SetContentMenu(pmContent);
    connect(brbNewTask, &QAction::triggered, this, [this] { brbNewTaskClick(); });
    connect(brbNewDelegation, &QAction::triggered, this, [this] { brbNewDelegationClick(); });
    connect(brbEdit, &QAction::triggered, this, [this] { brbEditClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
}

TDataMgrTaskBase* TFamQuadrantGrid::TaskModel() const
{
    return FDataMgrQuadrant;
}

void TFamQuadrantGrid::SetDataMgrQuadrant(TDataMgrQuadrant* AValue)
{
    // Set before ShowLoaded, so that TaskModel() already returns the new model while the rows are
    // shown. The grid only keeps the pointer.
    FDataMgrQuadrant = AValue;
    ShowLoaded();
}

void TFamQuadrantGrid::NewTask(TGTDType AKind)
{
    const TDataMgrCenter* center = DataMgrCenter();
    // Without a data centre the cloud account is assumed. An active folder tree overrides either
    // default with its own selection; without one parentID stays empty.
    bool cloudAccount = center ? center->CloudAccountDefault() : true;
    QString parentID;
    if (const TFamFolderTreeView* tree = TFamFolderTreeView::ActiveFolderTreeView()) {
        cloudAccount = tree->GetSelectedCloudAccount();
        parentID = tree->GetSelectedTaskID();
    }
    Guarded([&] {
        // The unique_ptr owns the edit until it is moved into OpenTaskEdit, so an exception from
        // NewTaskEdit or GetMaxOrderIndex destroys it and no editor opens.
        auto edit = std::make_unique<TFormMgrTaskEdit>();
        edit->NewTaskEdit(cloudAccount, AKind, pjtParallel, parentID,
                          TFormMgrTaskEdit::GetMaxOrderIndex(cloudAccount, parentID), TQuadrant(FQuadrant));
        RecordEditors().OpenTaskEdit(std::move(edit));
    });
}

bool TFamQuadrantGrid::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == gtvTable && AEvent->type() == QEvent::FocusIn)
        emit Entered();
    return TFamTaskGrid::eventFilter(AWatched, AEvent);
}
