#include "core/TreeStateBinding.h"

TTreeStateBinding::TTreeStateBinding(QAbstractItemModel* model, TDataMgrTreeState* states, TKeyFunc keyOf,
                                     TExpandFunc expand, QObject* parent)
    : QObject(parent), FModel(model), FStates(states), FKeyOf(std::move(keyOf)), FExpand(std::move(expand))
{
    connect(FModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) { RestoreBelow(parent, first, last); });
    connect(FModel, &QAbstractItemModel::modelReset, this, &TTreeStateBinding::Restore);
    connect(FModel, &QAbstractItemModel::layoutChanged, this, &TTreeStateBinding::Restore);
    // A node moved under another parent may come to rest under a node the
    // view never expanded, or bring its sub-tree into view.
    // Its new row among the destination's children depends on where it came
    // from: the whole destination is walked.
    connect(FModel, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int, int, const QModelIndex& destination, int) {
                const int rows = FModel->rowCount(destination);
                if (rows > 0)
                    RestoreBelow(destination, 0, rows - 1);
            });
}

namespace {

// Marks the binding's own expansions for the scope (the outermost scope
// clears the mark, also when an expansion raises).
class TRestoring {
public:
    explicit TRestoring(bool& flag) : FFlag(flag), FOuter(!flag) { FFlag = true; }
    ~TRestoring()
    {
        if (FOuter)
            FFlag = false;
    }
    TRestoring(const TRestoring&) = delete;
    TRestoring& operator=(const TRestoring&) = delete;

private:
    bool& FFlag;
    bool FOuter;
};

} // namespace

void TTreeStateBinding::Restore()
{
    if (FLocate) {
        TRestoring restoring(FRestoring);
        for (const QString& key : FStates->ExpandedKeys()) {
            const QModelIndex index = FLocate(key);
            if (index.isValid())
                FExpand(index);
        }
        return;
    }
    const int rows = FModel->rowCount();
    if (rows > 0)
        RestoreBelow(QModelIndex(), 0, rows - 1);
}

void TTreeStateBinding::RestoreBelow(const QModelIndex& parent, int first, int last)
{
    TRestoring restoring(FRestoring);
    // An explicit stack: a deep tree must not run the call stack out.
    std::vector<QModelIndex> pending;
    for (int row = first; row <= last && row < FModel->rowCount(parent); ++row)
        pending.push_back(FModel->index(row, 0, parent));
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        if (!index.isValid())
            continue;
        const QString key = FKeyOf(index);
        if (!key.isEmpty() && FStates->GetExpandedKey(key))
            FExpand(index);
        const int children = FModel->rowCount(index);
        for (int row = 0; row < children; ++row)
            pending.push_back(FModel->index(row, 0, index));
    }
}

void TTreeStateBinding::Record(const QModelIndex& index, bool expanded)
{
    if (FRestoring || !index.isValid())
        return;
    const QString key = FKeyOf(index);
    if (!key.isEmpty())
        FStates->SetExpandedKey(key, expanded);
}

void TTreeStateBinding::NodeExpanded(const QModelIndex& index)
{
    Record(index, true);
}

void TTreeStateBinding::NodeCollapsed(const QModelIndex& index)
{
    Record(index, false);
}
