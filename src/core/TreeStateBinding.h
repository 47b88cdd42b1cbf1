#pragma once
// TTreeStateBinding: keeps the expanded nodes of a tree view and a
// tree-state manager in step, without knowing the view. The frame that owns
// the view connects the view's expanded and collapsed signals to
// NodeExpanded and NodeCollapsed (each records and stores the node's state)
// and gives the binding a function that expands a node in the view. The
// binding expands every node whose stored state is expanded: all of them
// at Restore, and from then on each node the model adds (with the nodes
// below it) and every node after a reset or a layout change of the model.
//
// - A node's state key comes from the key function (empty: the node has no
//   state and is left alone). Nodes are expanded, never collapsed: a node
//   shown collapsed may be collapsed by the user alone.
// - Expansions the binding asks for are not recorded again (the view
//   echoes them through its expanded signal).
// - A node removed from the model keeps its stored state: when a node with
//   the same key comes back (a move that removes and inserts it, a
//   reload), it is expanded again.
//
// - A tree whose model finds a node by its state key (SetLocator) is
//   restored from the expanded states held, not by a walk over every node:
//   a reset then costs in the number of expanded states, not of nodes.
//
// Make the binding after the view got the model, so that the view knows of
// an inserted row before the binding expands it. Main thread only. The
// model and the manager must outlive the binding.
#include "core/DataMgr.TreeState.h"

#include <QAbstractItemModel>
#include <QObject>

#include <functional>

class TTreeStateBinding : public QObject {
    Q_OBJECT
public:
    using TKeyFunc = std::function<QString(const QModelIndex&)>;
    using TExpandFunc = std::function<void(const QModelIndex&)>;
    // The node of a state key; invalid when the model holds none.
    using TLocateFunc = std::function<QModelIndex(const QString& key)>;

    TTreeStateBinding(QAbstractItemModel* model, TDataMgrTreeState* states, TKeyFunc keyOf, TExpandFunc expand,
                      QObject* parent = nullptr);

    // Expands every node of the model whose state is expanded.
    void Restore();
    void SetLocator(TLocateFunc locate) { FLocate = std::move(locate); }
    void NodeExpanded(const QModelIndex& index);
    void NodeCollapsed(const QModelIndex& index);

private:
    // Expands the node when its state says so, then does the same below it.
    void RestoreBelow(const QModelIndex& parent, int first, int last);
    void Record(const QModelIndex& index, bool expanded);

    QAbstractItemModel* FModel;
    TDataMgrTreeState* FStates;
    TKeyFunc FKeyOf;
    TExpandFunc FExpand;
    TLocateFunc FLocate;
    bool FRestoring = false;
};
