#pragma once
// TKnowledgeTreeModel: the knowledge documents of a knowledge cache as a
// tree under the two account roots, with the structural commands a tree
// frame offers (new document as child, before or after a node, rename,
// icon, lock, labels, delete, move up and down, drop, refresh) and the
// enabling of its menu. QtCore only: the frame puts a view over it and
// asks its questions (delete? the lock's password) itself.
//
// Nodes
// - Two roots, the cloud one first ("Cloud Account", "Local Account"; an
//   account the data centre hides is left out of the full build), keyed by
//   their root keys; one node per cached document, keyed by account and
//   key ("1-" + key, "0-" + key).
// - A document hangs under the node of its ParentID when that document is
//   held in the same account and following parents from it never comes
//   back to the document; otherwise under its account's root. So the rows
//   of a ParentID ring each show once under the root (a document below a
//   ring member still hangs under it), and so do rows whose parent is
//   missing, in the recycle bin, or in the other account.
// - Children are ordered by OrderIndex (then by key, so that equal
//   positions have one order).
// - A node's image is the document's ImageIndex when it is one of the 74
//   knowledge icons (0..73), else the default document icon 25; the stored
//   index is kept in the node (StoredImageIndexRole).
//
// Keeping current
// - GenerateTreeView builds the tree from the cache (a reset), and does
//   nothing while the cache's token is the one it was built from.
// - The commands change the cache (which writes the database) and then
//   the nodes; changes saved elsewhere reach the model through the cache
//   (IKnowledgeTreeView, registered with SetRegistered). Both are applied
//   node by node with row signals (insert, remove, move, data changed),
//   never a reset, and the tree after each equals a fresh build.
//
// Main thread only; needs the data centre.
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/NodeArena.h"
#include "knowledge/store/NodeKeyTable.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDataMgrKnowledgeTree;

enum TKnowledgeType : int { kwtCloudAccount = 0, kwtLocalAccount = 1, kwtKnowledge = 2 };
enum TDocLabelType : int { dltNone = 0, dltMaxim = 1, dltSuccKnowledge = 2 };

// What a node carries.
struct TKnowledgeData {
    QString KnowledgeID;
    QString ParentID;
    QDateTime CreateDT;
    TKnowledgeType KnowledgeType = kwtKnowledge;
    int OrderIndex = 0;
    int DocType = dltNone;
    bool CloudAccount = false;
    bool Encrypte = false;
};

// Which commands the pop-up menu offers for the selected node.
struct TKnowledgeMenuState {
    bool Rename = false, Delete = false, SetIcon = false;
    bool MoveUp = false, MoveDown = false;
    bool NewBefore = false, NewAfter = false, NewChild = false;
    bool Encrypt = false, EncryptPressed = false;
    bool Labels = false, MaximPressed = false, SuccKnowledgePressed = false;
};

class TKnowledgeTreeModel : public QAbstractItemModel, public IKnowledgeTreeView {
public:
    enum TRole {
        ImageIndexRole = Qt::UserRole + 1, // the icon shown
        StoredImageIndexRole,             // the document's ImageIndex as stored
        KnowledgeIDRole,
        CloudAccountRole,
        KnowledgeTypeRole,
        OrderIndexRole,
        EncrypteRole,
        DocTypeRole,
        ParentIDRole,
    };
    static constexpr int ImageCount = 74;
    static constexpr int DefaultImageIndex = 25;
    static int ShownImageIndex(int imageIndex);

    // treeState may be null (no expanded states kept).
    TKnowledgeTreeModel(TDataMgrKnowledge* cache, TDataMgrKnowledgeTree* treeState, QObject* parent = nullptr);
    ~TKnowledgeTreeModel() override;

    TDataMgrKnowledge* Cache() const { return FCache; }
    // Registers the model as the cache's tree (or takes it back).
    void SetRegistered(bool registered);

    // Full build of both accounts; false when skipped (token unchanged).
    bool GenerateTreeView();
    // Build of one account only (its root whatever the hide flags).
    void GenerateTreeView(bool cloudAccount);
    qint32 Tag() const { return FTag; }

    QModelIndex IndexOf(bool cloudAccount, const QString& knowledgeID) const;
    QModelIndex RootIndex(bool cloudAccount) const;
    // Nullptr for an invalid index.
    const TKnowledgeData* NodeData(const QModelIndex& index) const;
    bool IsDocument(const QModelIndex& index) const;

    // ---- commands (an invalid or root node where a document is needed
    // does nothing and answers false or an invalid index)
    QModelIndex NewChild(const QModelIndex& node); // invalid: the first node of the tree
    QModelIndex NewAfter(const QModelIndex& node);
    QModelIndex NewBefore(const QModelIndex& node);
    bool Rename(const QModelIndex& node, const QString& text);
    bool SetIcon(const QModelIndex& node, int imageIndex);
    bool SetLocked(const QModelIndex& node, bool locked);
    bool ToggleMaxim(const QModelIndex& node);
    bool ToggleSuccKnowledge(const QModelIndex& node);
    // Moves the document and its sub-tree to the recycle bin.
    bool Delete(const QModelIndex& node);
    // A document made to be named and left without a name (blank caption,
    // no document below it) goes for good, not to the recycle bin; false
    // (nothing done) for any other node.
    bool DiscardUnnamed(const QModelIndex& node);
    bool MoveUp(const QModelIndex& node);
    bool MoveDown(const QModelIndex& node);
    bool CanDrop(const QModelIndex& source, const QModelIndex& target) const;
    bool Drop(const QModelIndex& source, const QModelIndex& target);
    // Reads the cache again and rebuilds.
    void Refresh();
    TKnowledgeMenuState MenuState(const QModelIndex& node) const;

    // Expanded states, kept in the tree-state store.
    void SetExpanded(const QModelIndex& node, bool expanded);
    bool IsExpanded(const QModelIndex& node) const;

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // ---- IKnowledgeTreeView
    void SyncUpdateKnowledge(TFormMgrKnowledgeEdit* knowledgeEdit) override;
    void SyncUpdateKnowledgeBase(TDataMgrKnowledge* dataMgrKnowledge) override;

private:
    struct TNode;
    // Deletes a node made on its own; a node of a build's block drops its
    // sub-tree and leaves its memory to the block (which goes with the next
    // build or with the model, after the roots).
    struct TNodeDeleter {
        void operator()(TNode* node) const;
    };
    using TNodePtr = std::unique_ptr<TNode, TNodeDeleter>;
    // Kept small: a full build makes one per document.
    struct TNode {
        TKnowledgeData Data;
        QString Text;
        TNode* Parent = nullptr;
        std::vector<TNodePtr> Children;
        int ImageIndex = 0;
        int Row = 0;
        bool InBlock = false; // made by a build, in its block
    };

    void Build(bool cloud, bool local);
    // For the build: the number of the node's data parent among the
    // build's nodes, -1 when it has none, UnresolvedParent when its key has
    // no node yet.
    static constexpr int UnresolvedParent = -3;
    int BuildParent(const std::vector<TNode*>& nodes, const TNode* node) const;
    // The same for a node whose ParentID names a data parent (see
    // IsDataParentID), by the hash of that key.
    int BuildParent(const std::vector<TNode*>& nodes, const TNode* node, std::uint32_t parentHash) const;
    // Whether a ParentID can name a document (not blank, no root key).
    static bool IsDataParentID(const QString& parentID);
    TNode* MakeRoot(bool cloudAccount);
    TNode* Node(const QModelIndex& index) const;
    QModelIndex IndexOfNode(const TNode* node) const;
    TNode* FindNode(bool cloudAccount, const QString& knowledgeID) const;
    TNode* Root(bool cloudAccount) const;
    // The node of the document's ParentID in its account; null when none.
    TNode* DataParent(const TNode* node) const;
    // Where the node belongs by the rule above.
    TNode* DesiredParent(TNode* node) const;
    // The node and the chain of data parents from parentID (each once).
    void CollectChain(TNode* from, std::vector<TNode*>& out) const;
    // Moves every listed node to where it belongs.
    void Reevaluate(std::vector<TNode*> nodes);
    bool IsInSubTree(const TNode* node, const TNode* top) const;
    static bool Before(const TNode* a, const TNode* b);
    int SortedRow(const TNode* parent, const TNode* node) const;
    static void Renumber(TNode* parent);

    // Reads the cache's current row into the node.
    void ReadRow(TNode* node) const;
    // A new node of the cache's current row, under where it belongs; with
    // affected, the nodes it moves are added there for the caller's
    // Reevaluate instead.
    TNode* InsertFromCache(std::vector<TNode*>* affected = nullptr);
    // A new document at that position among the node's siblings (the
    // followers shift).
    QModelIndex NewSibling(TNode* node, int position);
    void InsertNode(TNode* parent, TNodePtr node);
    void MoveNode(TNode* node, TNode* parent);
    void Reposition(TNode* node);
    void RemoveNode(TNode* node);
    void Unregister(TNode* node);
    void NodeChanged(TNode* node);
    // The documents whose parent is the node and that hang under a root.
    std::vector<TNode*> StrayChildren(const TNode* node) const;
    TNode* Sibling(const TNode* node, int offset) const;

    TDataMgrKnowledge* FCache;
    TDataMgrKnowledgeTree* FTreeState;
    bool FRegistered = false;
    bool FBuilt = false;
    qint32 FTag = 0;
    // The document nodes of the last build; declared before the roots so
    // that it outlives every node that points into it.
    TNodeArena<TNode> FBlock;
    std::vector<TNodePtr> FRoots;
    // The node table, one per account (0 local, 1 cloud), keyed by the
    // document's key (a root by its root key).
    struct TNodeKey {
        QStringView operator()(const TNode* node) const { return node->Data.KnowledgeID; }
    };
    using TNodeTable = TNodeKeyTable<TNode, TNodeKey>;
    TNodeTable FHashTreeNode[2];
    TNodeTable& Nodes(bool cloudAccount) { return FHashTreeNode[cloudAccount ? 1 : 0]; }
    const TNodeTable& Nodes(bool cloudAccount) const { return FHashTreeNode[cloudAccount ? 1 : 0]; }
};
