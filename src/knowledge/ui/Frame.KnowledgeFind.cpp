/*
 * Runs a knowledge search into a cache of its own and shows the hits through the same kind of
 * model, delegate and node helpers as the knowledge tree. GenerateTreeView fills the cache,
 * rebuilds the model from it and opens the account roots. Selection changes pass through
 * SelectionChanged, which stays silent while a search fills the tree or a refused change is being
 * taken back.
 */
#include "knowledge/ui/Frame.KnowledgeFind.h"

#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"

#include <QTreeView>
#include <QVBoxLayout>

TFamKnowledgeFind::TFamKnowledgeFind(QWidget* AOwner)
    : TFamBase(AOwner), FDataMgrKnowledge(std::make_unique<TDataMgrKnowledge>())
{
    setObjectName(QStringLiteral("FamKnowledgeFind"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tvKnowledge = new QTreeView(this);
    tvKnowledge->setObjectName(QStringLiteral("tvKnowledge"));
    tvKnowledge->setHeaderHidden(true);
    tvKnowledge->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvKnowledge->setSelectionMode(QAbstractItemView::SingleSelection);
    tvKnowledge->setDragEnabled(false);
    tvKnowledge->setAcceptDrops(false);
    tvKnowledge->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(tvKnowledge);
    // With no frame given, the delegate writes no captions back.
    FDelegate = new TKnowledgeTreeDelegate(this, nullptr);
    FDelegate->SetDocumentImage(ResultImageIndex);
    tvKnowledge->setItemDelegate(FDelegate);
    // No tree states: the results open their roots only.
    FModel = new TKnowledgeTreeModel(FDataMgrKnowledge.get(), nullptr, this);
    tvKnowledge->setModel(FModel);
    // Connected after setModel, which gives the view a new selection model.
    connect(tvKnowledge->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                SelectionChanged(KnowledgeNode::FirstRow(selected), KnowledgeNode::FirstRow(deselected));
            });
}

// Left to the base class, the child objects would be deleted after the members, and so after the
// cache. Hence the deletes by hand, the view before the model it shows.
TFamKnowledgeFind::~TFamKnowledgeFind()
{
    FDelegate->Detach();
    delete tvKnowledge;
    tvKnowledge = nullptr;
    // The model reads the cache: it goes before the cache does.
    delete FModel;
    FModel = nullptr;
}

void TFamKnowledgeFind::GenerateTreeView(const QString& AText)
{
    FFilling = true;
    // Lowers the flag even when the search throws; otherwise the owner would hear no later
    // selection.
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{FFilling};
    FDataMgrKnowledge->Find(AText);
    FModel->GenerateTreeView();
    for (bool cloud : {true, false}) {
        const QModelIndex root = FModel->RootIndex(cloud);
        if (root.isValid())
            tvKnowledge->expand(root);
    }
}

QModelIndex TFamKnowledgeFind::SelectedIndex() const
{
    return KnowledgeNode::Selected(tvKnowledge);
}

bool TFamKnowledgeFind::GetSelectCloudAccount() const
{
    return KnowledgeNode::CloudAccount(SelectedIndex());
}

QString TFamKnowledgeFind::GetSelectKnowledgeID(bool& ACloudAccount) const
{
    return KnowledgeNode::KnowledgeID(SelectedIndex(), ACloudAccount);
}

QString TFamKnowledgeFind::GetSelectKnowledgeSubject() const
{
    return KnowledgeNode::Subject(SelectedIndex());
}

void TFamKnowledgeFind::SelectionChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // AllowUserChange raises FReverting through the reference, so the change that puts the old
    // node back ends here.
    if (FFilling || FReverting || !current.isValid() ||
        !KnowledgeNode::AllowUserChange(tvKnowledge, FFolderChanging, current, previous, FReverting))
        return;
    emit SelectedNodeChanged();
}
