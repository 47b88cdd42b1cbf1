/*
 * Shows note records in a task grid and wires the grid's pop-up menu. The constructor fixes the
 * columns and the menu; InitFrameState then applies the stored column state and the grouping, and
 * SaveFrameState writes the columns back. Choosing a folder-tree node makes the shared notes model
 * load that node's rows, after which the base grid shows them. The model is looked up in the data
 * centre at each use and not kept, so callers test it for null.
 */
#include "tasks/ui/Frame.NotandumView.h"

#include "core/DataMgr.Center.h"
#include "core/ListColumnOptions.h"
#include "core/Utf8Text.h"
#include "tasks/store/DataMgr.Notandum.h"
#include "tasks/ui/Frame.FolderTreeView.h"

#include <QAction>
#include <QMenu>

namespace {

const QStringList NotandumColumnNames = {
    QStringLiteral("colSubject"),     QStringLiteral("colGTDType"),  QStringLiteral("colContext"),
    QStringLiteral("colFlagging"),    QStringLiteral("colQuadrant"), QStringLiteral("colTag"),
    QStringLiteral("colRemark"),      QStringLiteral("colInMoney"),  QStringLiteral("colOutMoney"),
    QStringLiteral("colEnergy"),      QStringLiteral("colContactName"), QStringLiteral("colTaskID"),
    QStringLiteral("colOrderIndex"),  QStringLiteral("colCloudAccount"), QStringLiteral("colParentID"),
};

} // namespace

TFamNotandum::TFamNotandum(QWidget* AOwner) : TFamTaskGrid(AOwner)
{
    setObjectName(QStringLiteral("FamNotandum"));
    SetColumns(TaskColumns(NotandumColumnNames));

    pmContent = new QMenu(this);
    pmContent->setObjectName(QStringLiteral("pmContent"));
    const auto add = [this](const char* name, const char* caption) {
        QAction* action = pmContent->addAction(U(caption));
        action->setObjectName(QLatin1String(name));
        return action;
    };
    brbNewNotandum = add("brbNewNotandum", "新建备忘");
    brbEdit = add("brbEdit", "编辑");
    brbDelete = add("brbDelete", "删除");
    pmContent->addSeparator();
    brbOptions = add("brbOptions", "选项");
    SetContentMenu(pmContent);
    connect(brbNewNotandum, &QAction::triggered, this, [this] { brbNewNotandumClick(); });
    connect(brbEdit, &QAction::triggered, this, [this] { brbEditClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbOptions, &QAction::triggered, this, [this] { brbOptionsClick(); });
}

TDataMgrNotandum* TFamNotandum::NotandumModel()
{
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->DataMgr<TDataMgrNotandum>(dmNotandum) : nullptr;
}

TDataMgrTaskBase* TFamNotandum::TaskModel() const
{
    return NotandumModel();
}

QString TFamNotandum::ViewTypeColumn(TViewType AValue) const
{
    // The stored view type is shared with the next-action list, so values without a column here do
    // arrive: 4 (status) falls to the default and yields an empty name.
    switch (AValue) {
    case vtType: return QStringLiteral("colGTDType");
    case vtQuadrant: return QStringLiteral("colQuadrant");
    case vtContext: return QStringLiteral("colContext");
    case vtTag: return QStringLiteral("colTag");
    default: return {};
    }
}

void TFamNotandum::InitFrameState()
{
    // Without hidden options the list groups by context.
    const TViewType viewType = HasUnvisibleOptions() ? UnvisibleOptions().NextActionViewType() : vtContext;
    InitColumnState(HasColumnOptions() ? &NotandumColumnOptions() : nullptr, viewType);
}

void TFamNotandum::SaveFrameState()
{
    SaveColumnState(HasColumnOptions() ? &NotandumColumnOptions() : nullptr);
}

void TFamNotandum::tvFolderChange(const std::optional<TFolderProjectData>& ANode)
{
    TDataMgrNotandum* model = NotandumModel();
    if (!ANode || !model)
        return;
    // The copy keeps the node's values fixed while the load runs, whatever happens to the caller's
    // optional meanwhile.
    const TFolderProjectData node = *ANode;
    Guarded([&] {
        // An account root is no record, so its ID must not reach the sub-tree overload. If either
        // load throws, ShowLoaded is skipped.
        if (IsAccountRootID(node.TaskID))
            model->LoadTask(node.CloudAccount);
        else
            model->LoadTask(node.CloudAccount, node.TaskID);
        ShowLoaded();
    });
}

void TFamNotandum::brbNewNotandumClick()
{
    const TDataMgrCenter* center = DataMgrCenter();
    // Without a data centre the account falls back to the cloud one. A folder tree, when set,
    // overrides both the account and the empty parent, which stands for the top level.
    bool cloudAccount = center ? center->CloudAccountDefault() : true;
    QString parentID;
    if (FFamFolderTreeView) {
        cloudAccount = FFamFolderTreeView->GetSelectedCloudAccount();
        parentID = FFamFolderTreeView->GetSelectedTaskID();
    }
    NewRecord(gtdNotandum, cloudAccount, parentID);
}

void TFamNotandum::brbOptionsClick()
{
    // The hook is optional; while it is unset the command does nothing.
    if (FolderTreeHooks().ShowTaskOptions)
        FolderTreeHooks().ShowTaskOptions(this);
}
