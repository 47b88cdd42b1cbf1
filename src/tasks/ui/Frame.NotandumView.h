#pragma once
// TFamNotandum: the notes grid of the notes workspace. It shows the shared
// notes model (TDataMgrNotandum, dmNotandum): the live notes of one
// account, or of one folder's or project's sub-tree.
//
// - Grouping by view type (TFamTaskGrid): 2 type, 3 quadrant, 5 context,
//   6 tag; any other value groups nothing. It starts from the next-action
//   list's stored view type (NextActionViewType) and never stores its own.
// - Loads (tvFolderChange): an account root loads its account, a folder,
//   project or meeting the notes of its sub-tree; nothing without a node.
// - New note: under the node selected in the workspace's folder tree (a
//   root: top level), in its account (the default account without a
//   tree or selection), in the note editor; nothing is stored until it
//   saves. Edit and delete as TFamTaskGrid's.
// - Cells are drawn in the regular style: notes get no status colours.
//
// Main thread only; needs the data centre.
#include "tasks/ui/Frame.TaskGrid.h"

class QAction;
class QMenu;
class TDataMgrNotandum;
class TFamFolderTreeView;

class TFamNotandum : public TFamTaskGrid {
    Q_OBJECT
public:
    explicit TFamNotandum(QWidget* AOwner = nullptr);

    static TDataMgrNotandum* NotandumModel();
    TDataMgrTaskBase* TaskModel() const override;
    QString ViewTypeColumn(TViewType AValue) const override;

    void InitFrameState();
    void SaveFrameState();
    void tvFolderChange(const std::optional<TFolderProjectData>& ANode);

    // The workspace's folder tree, whose node takes new notes (not owned).
    TFamFolderTreeView* FFamFolderTreeView = nullptr;

    void brbNewNotandumClick();
    void brbEditClick() { EditFocused(); }
    void brbDeleteClick() { DeleteSelected(); }
    void brbOptionsClick();

    QMenu* pmContent;
    QAction* brbNewNotandum;
    QAction* brbEdit;
    QAction* brbDelete;
    QAction* brbOptions;
};
