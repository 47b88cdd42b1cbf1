#pragma once
// TFamKnowledgeFind: the knowledge workspace's search results as a tree:
// the live documents of both shown accounts whose title or body contains
// the text, under their account roots.
//
// - The frame keeps its own knowledge cache for the results and a tree
//   model over it, so a result hangs under the node of its parent when the
//   parent matched too (the same account: a key that both accounts hold
//   finds each under its own root), otherwise directly under its account
//   root. Children are ordered by OrderIndex.
// - Every result shows one picture (the knowledge icon 2); the roots are
//   drawn as in the knowledge tree and expanded one level after a search.
// - The tree is read-only: no menu, no edits, no drops.
// - The owner hears a change of the selected node through
//   SelectedNodeChanged, not while a search fills the tree; its changing
//   handler may refuse a change the user makes.
//
// Main thread only; needs the data centre.
#include "forms/Frame.BaseFrame.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"

#include <QModelIndex>

#include <functional>
#include <memory>

class QTreeView;
class TDataMgrKnowledge;
class TKnowledgeTreeDelegate;
class TKnowledgeTreeModel;

class TFamKnowledgeFind : public TFamBase {
    Q_OBJECT
public:
    using TFolderChanging = TKnowledgeFolderChanging;
    static constexpr int ResultImageIndex = 2;

    explicit TFamKnowledgeFind(QWidget* AOwner = nullptr);
    ~TFamKnowledgeFind() override;

    // Runs the search and shows its results; nothing is selected.
    void GenerateTreeView(const QString& AText);

    bool GetSelectCloudAccount() const;
    QString GetSelectKnowledgeID(bool& ACloudAccount) const;
    QString GetSelectKnowledgeSubject() const;
    QModelIndex SelectedIndex() const;

    TKnowledgeTreeModel* Model() const { return FModel; }
    TDataMgrKnowledge* DataMgrKnowledge() const { return FDataMgrKnowledge.get(); }
    void SetOnFolderChanging(TFolderChanging handler) { FFolderChanging = std::move(handler); }

    QTreeView* tvKnowledge;

signals:
    void SelectedNodeChanged();

private:
    void SelectionChanged(const QModelIndex& current, const QModelIndex& previous);

    std::unique_ptr<TDataMgrKnowledge> FDataMgrKnowledge;
    TKnowledgeTreeModel* FModel;
    TKnowledgeTreeDelegate* FDelegate;
    TFolderChanging FFolderChanging;
    bool FFilling = false;
    bool FReverting = false;
};
