/*
 * Shows the documents of a knowledge cache as a Qt item tree with a root for each shown account.
 * Build makes the whole tree from the cache's rows; after that a command writes to the cache
 * first, takes over its modify token and repeats the change on the nodes, so that no rebuild is
 * needed. A stored ParentID can name a missing row or lie on a ring, so the place of a node is
 * worked out by DesiredParent and put right by Reevaluate. A hash table per account finds nodes by
 * key, and Row has to match a node's place in its parent's list.
 */
#include "knowledge/store/KnowledgeTreeModel.h"

#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/SQLite.Base.h"
#include "core/TextTools.h"
#include "knowledge/store/DataMgr.KnowledgeTree.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/KnowledgeStoreShared.h"

#include <QSet>

#include <algorithm>
#include <functional>

// An index outside 0 to ImageCount - 1 is shown with the default icon. The node keeps the stored
// number, which StoredImageIndexRole still answers.
int TKnowledgeTreeModel::ShownImageIndex(int imageIndex)
{
    return imageIndex >= 0 && imageIndex < ImageCount ? imageIndex : DefaultImageIndex;
}

TKnowledgeTreeModel::TKnowledgeTreeModel(TDataMgrKnowledge* cache, TDataMgrKnowledgeTree* treeState,
                                         QObject* parent)
    : QAbstractItemModel(parent), FCache(cache), FTreeState(treeState)
{
}

TKnowledgeTreeModel::~TKnowledgeTreeModel()
{
    // The cache must not go on naming a destroyed model as its tree view. It also means that the
    // cache has to outlive the model.
    SetRegistered(false);
}

void TKnowledgeTreeModel::SetRegistered(bool registered)
{
    if (registered)
        FCache->SetKnowledgeTreeView(this);
    else if (FCache->KnowledgeTreeView() == this)
        FCache->SetKnowledgeTreeView(nullptr);
    FRegistered = registered;
}

// ------------------------------------------------------------------ builds

TKnowledgeTreeModel::TNode* TKnowledgeTreeModel::MakeRoot(bool cloudAccount)
{
    TNodePtr root(new TNode);
    root->Data.KnowledgeID = AccountRootID(cloudAccount);
    root->Data.KnowledgeType = cloudAccount ? kwtCloudAccount : kwtLocalAccount;
    root->Data.OrderIndex = cloudAccount ? 1 : 2;
    root->Data.CloudAccount = cloudAccount;
    root->Data.CreateDT = SecondsToDateTime(TSQLiteBase::GetNowSeconds());
    root->Text = TDataMgrCenter::GetAccountName(cloudAccount);
    root->ImageIndex = cloudAccount ? 0 : 1;
    // Read before the push below, when the size is the position this root is about to get.
    root->Row = int(FRoots.size());
    TNode* node = root.get();
    // The roots are in the look-up tables too, so a search by key can answer a root. BuildParent
    // and DataParent check for that before they take a hit as a document's parent.
    Nodes(cloudAccount).Insert(node);
    FRoots.push_back(std::move(root));
    return node;
}

bool TKnowledgeTreeModel::GenerateTreeView()
{
    // The tag is the cache's token at the last build or the last change this model repeated
    // itself. While it is still equal the nodes are up to date, and a reset, which would cost the
    // views their indexes, is left out.
    if (FBuilt && FTag == FCache->ModifyToken())
        return false;
    const TDataMgrCenter* center = DataMgrCenter();
    // Without a data centre neither account counts as hidden, so both roots are made.
    Build(!(center && center->CloudAccountHide()), !(center && center->LocalAccountHide()));
    return true;
}

// Builds one account alone and does so whatever the token says. The tag is set as well, so
// GenerateTreeView() without an argument keeps this tree until the cache changes.
void TKnowledgeTreeModel::GenerateTreeView(bool cloudAccount)
{
    Build(cloudAccount, !cloudAccount);
}

// Reads the record the cache stands on. The caller has to place it first, with LocateKnowledge or
// by having just made the row.
void TKnowledgeTreeModel::ReadRow(TNode* node) const
{
    node->Data.KnowledgeID = FCache->FKnowledgeID->AsString();
    node->Data.KnowledgeType = kwtKnowledge;
    node->Data.ParentID = FCache->FParentID->AsString();
    node->Data.OrderIndex = FCache->FOrderIndex->AsInteger();
    node->Data.CloudAccount = FCache->FCloudAccount->AsBoolean();
    node->Data.Encrypte = FCache->FEncrypte->AsBoolean();
    node->Data.DocType = FCache->FDocType->AsInteger();
    node->Data.CreateDT = FCache->FCreateDT->AsDateTime();
    node->Text = FCache->FSubject->AsString();
    node->ImageIndex = FCache->FImageIndex->AsInteger();
}

void TKnowledgeTreeModel::TNodeDeleter::operator()(TNode* node) const
{
    // A block node ends as a deleted one would, but for its memory: its
    // sub-tree goes now, so that no node in the block still holds another
    // when the block goes.
    if (node->InBlock)
        node->Children.clear();
    else
        delete node;
}

void TKnowledgeTreeModel::Build(bool cloud, bool local)
{
    beginResetModel();
    FHashTreeNode[0].Clear();
    FHashTreeNode[1].Clear();
    // The roots go before the block: dropping them runs TNodeDeleter down through the block nodes,
    // which must still exist for it to read InBlock and empty Children.
    FRoots.clear();
    FBlock.Clear();
    if (cloud)
        MakeRoot(true);
    if (local)
        MakeRoot(false);
    // The document nodes in one block, in the cache's order (node i at
    // nodes[0] + i); a key met again in an account is left out. What only
    // the build needs is kept by node number beside the nodes: up[i] the
    // number of the node's data parent (-1 none), later of the node it
    // hangs under (roots after the documents).
    std::vector<TNode*> nodes;
    std::vector<int> up;
    // Numbers of the nodes whose parent had no node yet when they were made; they are looked up
    // once more after the last row.
    std::vector<int> unresolved;
    const TMemData* data = FCache->MemData();
    if (data && data->Active()) {
        std::vector<int> rowSlots;
        data->CollectSlots(rowSlots);
        // The loop reads the rows by slot and column number, so it does not need to step the
        // cache's current record as ReadRow would.
        const int id = FCache->FKnowledgeID->Index(), subject = FCache->FSubject->Index(),
                  parentID = FCache->FParentID->Index(), order = FCache->FOrderIndex->Index(),
                  image = FCache->FImageIndex->Index(), docType = FCache->FDocType->Index(),
                  encrypte = FCache->FEncrypte->Index(), created = FCache->FCreateDT->Index(),
                  account = FCache->FCloudAccount->Index();
        qsizetype counts[2] = {0, 0};
        for (int slot : rowSlots)
            ++counts[data->SlotInt64(slot, account) != 0 ? 1 : 0];
        // Room for the account's rows and its root, so that the tables need not grow between the
        // prefetch of a batch and its look-ups.
        for (bool cloudAccount : {true, false})
            Nodes(cloudAccount).Reserve(size_t(counts[cloudAccount ? 1 : 0]) + 1);
        // Sized for all rows at once, hidden and repeated ones included, because BuildParent turns
        // a node's address into its number by the distance from nodes[0].
        FBlock.Reserve(rowSlots.size());
        nodes.reserve(rowSlots.size());
        up.reserve(rowSlots.size() + FRoots.size());
        // Rows in batches: the hashes of a batch's keys and parents first,
        // their table entries asked into the cache, then the nodes (the
        // look-ups go to random places of tables larger than the cache).
        constexpr size_t Batch = 32;
        struct THashes {
            std::uint32_t Key = 0, Parent = 0;
            bool HasParent = false;
        };
        THashes hashes[Batch];
        for (size_t from = 0; from < rowSlots.size(); from += Batch) {
            // The last batch may be short: 70 rows give batches starting at 0, 32 and 64, and the
            // third ends at 70.
            const size_t to = std::min(rowSlots.size(), from + Batch);
            for (size_t r = from; r < to; ++r) {
                const int slot = rowSlots[r];
                const bool cloudAccount = data->SlotInt64(slot, account) != 0;
                if (cloudAccount ? !cloud : !local)
                    continue;
                const TNodeTable& table = Nodes(cloudAccount);
                THashes& h = hashes[r - from];
                h.Key = TNodeTable::HashOf(data->SlotText(slot, id));
                table.Prefetch(h.Key);
                const QString& parent = data->SlotText(slot, parentID);
                h.HasParent = IsDataParentID(parent);
                // Without a parent, Parent may still hold the hash of a row from an earlier batch,
                // so it is read only where HasParent is set.
                if (h.HasParent) {
                    h.Parent = TNodeTable::HashOf(parent);
                    table.Prefetch(h.Parent);
                }
            }
            // The same rows with the same account test as in the first loop, so the hashes found
            // at r - from belong to this row.
            for (size_t r = from; r < to; ++r) {
                const int slot = rowSlots[r];
                const bool cloudAccount = data->SlotInt64(slot, account) != 0;
                if (cloudAccount ? !cloud : !local)
                    continue;
                const THashes& h = hashes[r - from];
                const QString& key = data->SlotText(slot, id);
                // A reference to the key's place in the table, filled before anything else is
                // inserted there. If it is taken already, by an earlier row or by the root, the
                // first holder stays.
                TNode*& entry = Nodes(cloudAccount).Entry(key, h.Key);
                if (entry)
                    continue;
                TNode* node = FBlock.Make();
                entry = node;
                nodes.push_back(node);
                node->InBlock = true;
                node->Data.KnowledgeID = key;
                node->Data.ParentID = data->SlotText(slot, parentID);
                node->Data.OrderIndex = int(data->SlotInt64(slot, order));
                node->Data.CloudAccount = cloudAccount;
                node->Data.Encrypte = data->SlotInt64(slot, encrypte) != 0;
                node->Data.DocType = int(data->SlotInt64(slot, docType));
                // The slot holds milliseconds since the epoch in UTC. For a NULL the date stays as
                // the new node had it, instead of becoming 1970.
                if (!data->SlotIsNull(slot, created))
                    node->Data.CreateDT = QDateTime::fromMSecsSinceEpoch(data->SlotInt64(slot, created), Qt::UTC);
                node->Text = data->SlotText(slot, subject);
                node->ImageIndex = int(data->SlotInt64(slot, image));
                // The data parent when its node is made already (a key's
                // node never changes once made), else after the last node.
                const int parent = h.HasParent ? BuildParent(nodes, node, h.Parent) : -1;
                // A child read ahead of its parent ends here. If node 3 names a parent that later
                // becomes node 8, 3 is noted now and the second look-up sets up[3] to 8.
                if (parent == UnresolvedParent)
                    unresolved.push_back(int(nodes.size()) - 1);
                up.push_back(parent);
            }
        }
    }
    const int count = int(nodes.size());
    for (int i : unresolved) {
        const int parent = BuildParent(nodes, nodes[size_t(i)]);
        // Still not found with all rows read: the parent is not in this account's part of the
        // cache. The -1 sends the node to its root further down.
        up[size_t(i)] = parent == UnresolvedParent ? -1 : parent;
    }
    // Rows on a ring of parents hang under the root: walk each node's
    // parent chain once (mark 1 on the current path, 2 done, 3 on a ring).
    std::vector<quint8> mark(size_t(count), 0);
    std::vector<int> path;
    for (int start = 0; start < count; ++start) {
        int u = start;
        path.clear();
        // The walk ends above a node without a parent or at a node that has a mark. Marks 2 and 3
        // come from earlier walks, so each node is stepped on once in all and the time grows with
        // the number of nodes.
        while (u >= 0 && mark[size_t(u)] == 0) {
            mark[size_t(u)] = 1;
            path.push_back(u);
            u = up[size_t(u)];
        }
        // A mark of 1 means that the walk met its own path. With up = {1, 2, 1}, the walk from 0
        // takes 0, 1, 2 and comes to 1 again; going back from the end, 2 and 1 get mark 3. Node 0
        // merely leads into the ring, stays at 2 and keeps its place below 1.
        const bool ring = u >= 0 && mark[size_t(u)] == 1;
        for (int p : path)
            mark[size_t(p)] = 2;
        if (ring) {
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                mark[size_t(*it)] = 3;
                if (*it == u)
                    break;
            }
        }
    }
    // Each node's parent (a root by its number after the documents), then
    // the children of each parent counted so that every list is made at
    // its size.
    const auto rootNumber = [&](bool cloudAccount) {
        for (size_t r = 0; r < FRoots.size(); ++r) {
            if (FRoots[r]->Data.CloudAccount == cloudAccount)
                return count + int(r);
        }
        return -1;
    };
    // Indexed by account, 0 local and 1 cloud. With 5 documents and both roots, the cloud one made
    // first, it is {6, 5}. A hidden account has -1, which no node picks up because its rows were
    // skipped.
    const int rootOf[2] = {rootNumber(false), rootNumber(true)};
    for (int i = 0; i < count; ++i) {
        // After this loop up[i] is a usable number for each node, which the counting and linking
        // below index with unchecked.
        if (mark[size_t(i)] == 3 || up[size_t(i)] < 0)
            up[size_t(i)] = rootOf[nodes[size_t(i)]->Data.CloudAccount ? 1 : 0];
    }
    const auto nodeAt = [&](int number) {
        return number < count ? nodes[size_t(number)] : FRoots[size_t(number - count)].get();
    };
    std::vector<int> children(size_t(count) + FRoots.size(), 0);
    for (int i = 0; i < count; ++i)
        ++children[size_t(up[size_t(i)])];
    for (size_t r = 0; r < FRoots.size(); ++r)
        FRoots[r]->Children.reserve(size_t(children[size_t(count) + r]));
    for (int i = 0; i < count; ++i) {
        if (children[size_t(i)] > 0)
            nodes[size_t(i)]->Children.reserve(size_t(children[size_t(i)]));
    }
    // Each list in the cache's order, which mostly is the right one: a
    // parent is sorted afterwards only when a child came before the one
    // added ahead of it (the last child's number kept per parent).
    std::vector<int>& last = children;
    // The counts have been used for the reserves, so their array is taken over for the last
    // children.
    std::fill(last.begin(), last.end(), -1);
    std::vector<int> unsorted;
    for (int i = 0; i < count; ++i) {
        TNode* node = nodes[size_t(i)];
        const int p = up[size_t(i)];
        TNode* parent = nodeAt(p);
        // -1 stands for no child yet, -2 for a parent already listed as unsorted. With order
        // indexes 10, 30, 20, 40, the 20 sorts before the 30, so the parent is listed and set to
        // -2; the 40 then changes nothing, and the parent is listed just once.
        const int previous = last[size_t(p)];
        if (previous >= 0 && Before(node, nodes[size_t(previous)])) {
            unsorted.push_back(p);
            last[size_t(p)] = -2;
        } else if (previous != -2) {
            last[size_t(p)] = i;
        }
        node->Parent = parent;
        node->Row = int(parent->Children.size());
        // From here the parent's list owns the node, and through the lists the roots own the whole
        // tree.
        parent->Children.emplace_back(node);
    }
    const auto before = [](const TNodePtr& a, const TNodePtr& b) { return Before(a.get(), b.get()); };
    for (int p : unsorted) {
        TNode* parent = nodeAt(p);
        std::sort(parent->Children.begin(), parent->Children.end(), before);
        Renumber(parent);
    }
    FTag = FCache->ModifyToken();
    FBuilt = true;
    endResetModel();
}

bool TKnowledgeTreeModel::IsDataParentID(const QString& parentID)
{
    return !IsBlankStr(parentID) && !IsAccountRootID(parentID);
}

int TKnowledgeTreeModel::BuildParent(const std::vector<TNode*>& nodes, const TNode* node) const
{
    const QString& parentID = node->Data.ParentID;
    return IsDataParentID(parentID) ? BuildParent(nodes, node, TNodeTable::HashOf(parentID)) : -1;
}

// Answers the parent's number, -1 when the key belongs to something other than a document, or
// UnresolvedParent when it has no node so far. The search stays in the node's own account. nodes
// must not be empty, since its first and last entries bound the block.
int TKnowledgeTreeModel::BuildParent(const std::vector<TNode*>& nodes, const TNode* node,
                                     std::uint32_t parentHash) const
{
    const TNode* parent = Nodes(node->Data.CloudAccount).Find(node->Data.ParentID, parentHash);
    if (!parent)
        return UnresolvedParent;
    // Every document node of the build lies in one block after nodes[0];
    // anything else (a root) is no data parent.
    const TNode* first = nodes.front();
    const TNode* lastNode = nodes.back();
    // A root lies outside the block, and the plain operators give no reliable order for pointers
    // into different objects; std::less_equal does.
    const std::less_equal<const TNode*> atMost;
    return atMost(first, parent) && atMost(parent, lastNode) ? int(parent - first) : -1;
}

// ------------------------------------------------------------- look-ups

TKnowledgeTreeModel::TNode* TKnowledgeTreeModel::Node(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : nullptr;
}

// The row comes from the node itself, so an index is right only while Row matches the list. That
// is why each change to a list of children is followed by Renumber.
QModelIndex TKnowledgeTreeModel::IndexOfNode(const TNode* node) const
{
    return node ? createIndex(node->Row, 0, const_cast<TNode*>(node)) : QModelIndex();
}

TKnowledgeTreeModel::TNode* TKnowledgeTreeModel::FindNode(bool cloudAccount, const QString& knowledgeID) const
{
    return Nodes(cloudAccount).Find(knowledgeID);
}

TKnowledgeTreeModel::TNode* TKnowledgeTreeModel::Root(bool cloudAccount) const
{
    for (const auto& root : FRoots) {
        if (root->Data.CloudAccount == cloudAccount)
            return root.get();
    }
    return nullptr;
}

QModelIndex TKnowledgeTreeModel::IndexOf(bool cloudAccount, const QString& knowledgeID) const
{
    return IndexOfNode(FindNode(cloudAccount, knowledgeID));
}

QModelIndex TKnowledgeTreeModel::RootIndex(bool cloudAccount) const
{
    return IndexOfNode(Root(cloudAccount));
}

const TKnowledgeData* TKnowledgeTreeModel::NodeData(const QModelIndex& index) const
{
    const TNode* node = Node(index);
    return node ? &node->Data : nullptr;
}

bool TKnowledgeTreeModel::IsDocument(const QModelIndex& index) const
{
    const TNode* node = Node(index);
    return node && node->Data.KnowledgeType == kwtKnowledge;
}

// The document that the stored ParentID names, which can differ from Parent, the node it hangs
// under at the moment. Null for a blank id, an account root's id, or a key without a document node
// in the same account.
TKnowledgeTreeModel::TNode* TKnowledgeTreeModel::DataParent(const TNode* node) const
{
    if (node->Data.KnowledgeType != kwtKnowledge || IsBlankStr(node->Data.ParentID) ||
        IsAccountRootID(node->Data.ParentID))
        return nullptr;
    TNode* parent = FindNode(node->Data.CloudAccount, node->Data.ParentID);
    return parent && parent->Data.KnowledgeType == kwtKnowledge ? parent : nullptr;
}

// Applies the rule of Build to a single node. If A names B and B names A, the walk from either one
// comes back to it and both belong under the root. If C names A, the walk sees A, B and then A
// again without meeting C, so C stays below A.
TKnowledgeTreeModel::TNode* TKnowledgeTreeModel::DesiredParent(TNode* node) const
{
    TNode* root = Root(node->Data.CloudAccount);
    TNode* parent = DataParent(node);
    if (!parent)
        return root;
    QSet<const TNode*> seen;
    for (TNode* u = parent; u; u = DataParent(u)) {
        if (u == node)
            return root;
        if (seen.contains(u))
            break;
        seen.insert(u);
    }
    return parent;
}

// Adds from and the documents above it by stored parent, stopping at the first one met twice.
// Callers gather it before and after a ParentID changes, because opening or closing a ring changes
// the place of the other nodes on it.
void TKnowledgeTreeModel::CollectChain(TNode* from, std::vector<TNode*>& out) const
{
    QSet<const TNode*> seen;
    for (TNode* u = from; u && u->Data.KnowledgeType == kwtKnowledge && !seen.contains(u); u = DataParent(u)) {
        seen.insert(u);
        out.push_back(u);
    }
}

// Follows the tree as shown, not the stored parents, and counts top itself as part of its
// sub-tree.
bool TKnowledgeTreeModel::IsInSubTree(const TNode* node, const TNode* top) const
{
    for (const TNode* u = node; u; u = u->Parent) {
        if (u == top)
            return true;
    }
    return false;
}

bool TKnowledgeTreeModel::Before(const TNode* a, const TNode* b)
{
    // Equal order indexes are decided by the key, so the order of siblings is firm and does not
    // depend on the order of the rows.
    if (a->Data.OrderIndex != b->Data.OrderIndex)
        return a->Data.OrderIndex < b->Data.OrderIndex;
    return a->Data.KnowledgeID < b->Data.KnowledgeID;
}

// Counts the children that sort before the node and leaves the node itself out, so it serves a
// node that is already in the list as well as one about to join it.
int TKnowledgeTreeModel::SortedRow(const TNode* parent, const TNode* node) const
{
    int row = 0;
    for (const auto& child : parent->Children) {
        if (child.get() != node && Before(child.get(), node))
            ++row;
    }
    return row;
}

void TKnowledgeTreeModel::Renumber(TNode* parent)
{
    for (size_t i = 0; i < parent->Children.size(); ++i)
        parent->Children[i]->Row = int(i);
}

// The neighbour in the shown order, offset rows away. Null past either end, and for the roots,
// which have no Parent.
TKnowledgeTreeModel::TNode* TKnowledgeTreeModel::Sibling(const TNode* node, int offset) const
{
    if (!node || !node->Parent)
        return nullptr;
    const int row = node->Row + offset;
    if (row < 0 || row >= int(node->Parent->Children.size()))
        return nullptr;
    return node->Parent->Children[size_t(row)].get();
}

// Finds the documents that name this node as their parent but hang under the root, where they were
// put while it was missing. Searching the root's direct children is enough for that.
std::vector<TKnowledgeTreeModel::TNode*> TKnowledgeTreeModel::StrayChildren(const TNode* node) const
{
    std::vector<TNode*> stray;
    const TNode* root = Root(node->Data.CloudAccount);
    if (!root)
        return stray;
    for (const auto& child : root->Children) {
        if (child.get() != node && child->Data.ParentID == node->Data.KnowledgeID)
            stray.push_back(child.get());
    }
    return stray;
}

// ------------------------------------------------------- node changes

void TKnowledgeTreeModel::NodeChanged(TNode* node)
{
    const QModelIndex index = IndexOfNode(node);
    emit dataChanged(index, index);
}

void TKnowledgeTreeModel::InsertNode(TNode* parent, TNodePtr node)
{
    const int row = SortedRow(parent, node.get());
    beginInsertRows(IndexOfNode(parent), row, row);
    node->Parent = parent;
    // Has to come before the move below, which leaves node empty.
    Nodes(node->Data.CloudAccount).Insert(node.get());
    parent->Children.insert(parent->Children.begin() + row, std::move(node));
    Renumber(parent);
    endInsertRows();
}

// The caller makes sure that parent does not lie below node: Qt refuses such a move, and the
// branch would end up owning itself, cut off from the root.
void TKnowledgeTreeModel::MoveNode(TNode* node, TNode* parent)
{
    TNode* from = node->Parent;
    if (from == parent) {
        Reposition(node);
        return;
    }
    const int source = node->Row;
    // Counted in the new parent's list. The two lists differ here, so taking the node out of the
    // old one does not shift this row.
    const int destination = SortedRow(parent, node);
    beginMoveRows(IndexOfNode(from), source, source, IndexOfNode(parent), destination);
    TNodePtr owned = std::move(from->Children[size_t(source)]);
    from->Children.erase(from->Children.begin() + source);
    Renumber(from);
    owned->Parent = parent;
    parent->Children.insert(parent->Children.begin() + destination, std::move(owned));
    Renumber(parent);
    endMoveRows();
}

void TKnowledgeTreeModel::Reposition(TNode* node)
{
    // The whole level into order, each misplaced node moved once to its
    // place (usually the one node that changed).
    TNode* parent = node->Parent;
    auto& children = parent->Children;
    std::vector<TNode*> order;
    order.reserve(children.size());
    for (const auto& child : children)
        order.push_back(child.get());
    std::stable_sort(order.begin(), order.end(), [](const TNode* a, const TNode* b) { return Before(a, b); });
    const QModelIndex parentIndex = IndexOfNode(parent);
    // The places before i are settled, so the wanted node is further down and each move goes
    // upward, with i as a valid destination for Qt. From a, b, c to c, a, b takes one move, from
    // row 2 to row 0. Renumber in each round keeps Row current for the next.
    for (size_t i = 0; i < order.size(); ++i) {
        if (children[i].get() == order[i])
            continue;
        const int from = order[i]->Row;
        beginMoveRows(parentIndex, from, from, parentIndex, int(i));
        TNodePtr owned = std::move(children[size_t(from)]);
        children.erase(children.begin() + from);
        children.insert(children.begin() + qsizetype(i), std::move(owned));
        Renumber(parent);
        endMoveRows();
    }
}

// Takes the whole sub-tree out of the look-up table, because erasing the top node ends all nodes
// below it and the table would keep pointers to them.
void TKnowledgeTreeModel::Unregister(TNode* node)
{
    Nodes(node->Data.CloudAccount).Remove(node);
    for (auto& child : node->Children)
        Unregister(child.get());
}

// Removes the node with everything below it; what is to stay must be moved out first, as Delete
// does. The node must have a Parent, so no root may be passed, and it must not be used afterwards.
void TKnowledgeTreeModel::RemoveNode(TNode* node)
{
    TNode* parent = node->Parent;
    const int row = node->Row;
    beginRemoveRows(IndexOfNode(parent), row, row);
    Unregister(node);
    parent->Children.erase(parent->Children.begin() + row);
    Renumber(parent);
    endRemoveRows();
}

void TKnowledgeTreeModel::Reevaluate(std::vector<TNode*> nodes)
{
    // Each once, documents only.
    QSet<TNode*> seen;
    std::vector<TNode*> pending;
    for (TNode* node : nodes) {
        if (node && node->Data.KnowledgeType == kwtKnowledge && !seen.contains(node)) {
            seen.insert(node);
            pending.push_back(node);
        }
    }
    // Moves that could put a node below itself wait until the nodes above
    // them have moved; what still cannot move goes under its root. A level
    // put into order stays so (moves in and out keep their places), so each
    // is ordered once however many of its nodes changed.
    QSet<const TNode*> orderedLevels;
    // A round with progress leaves at least one node fewer in pending, so the loop ends.
    bool progress = true;
    while (!pending.empty() && progress) {
        progress = false;
        std::vector<TNode*> later;
        for (TNode* node : pending) {
            TNode* target = DesiredParent(node);
            if (target == node->Parent) {
                if (!orderedLevels.contains(target)) {
                    Reposition(node);
                    orderedLevels.insert(target);
                }
                progress = true;
            } else if (!IsInSubTree(target, node)) {
                MoveNode(node, target);
                progress = true;
            } else {
                later.push_back(node);
            }
        }
        pending.swap(later);
    }
    for (TNode* node : pending)
        MoveNode(node, Root(node->Data.CloudAccount));
}

// Makes a node from the cache's current record, and answers null when its account is not shown.
// The nodes that waited for this parent and the chain above it may need new places: they are
// settled at once, or added to affected when the caller has more rows to bring.
TKnowledgeTreeModel::TNode* TKnowledgeTreeModel::InsertFromCache(std::vector<TNode*>* affected)
{
    TNodePtr owned(new TNode);
    ReadRow(owned.get());
    TNode* root = Root(owned->Data.CloudAccount);
    if (!root)
        return nullptr;
    TNode* node = owned.get();
    TNode* parent = DataParent(node);
    InsertNode(parent ? parent : root, std::move(owned));
    std::vector<TNode*> moved = StrayChildren(node);
    CollectChain(node, moved);
    if (affected)
        affected->insert(affected->end(), moved.begin(), moved.end());
    else
        Reevaluate(moved);
    return node;
}

// ---------------------------------------------------------------- commands

QModelIndex TKnowledgeTreeModel::NewChild(const QModelIndex& index)
{
    TNode* node = Node(index);
    // Without a valid index the new document goes to the first root; an empty parent id stands for
    // the top level.
    if (!node)
        node = FRoots.empty() ? nullptr : FRoots.front().get();
    if (!node)
        return {};
    const bool cloudAccount = node->Data.CloudAccount;
    const QString parentID = node->Data.KnowledgeType == kwtKnowledge ? node->Data.KnowledgeID : QString();
    const int orderIndex = TDataMgrKnowledge::GetMaxOrderIndex(cloudAccount, parentID);
    FCache->NewKnowledge(cloudAccount, parentID, orderIndex);
    FTag = FCache->ModifyToken();
    return IndexOfNode(InsertFromCache());
}

QModelIndex TKnowledgeTreeModel::NewSibling(TNode* node, int position)
{
    const bool cloudAccount = node->Data.CloudAccount;
    // A top-level document can carry the root's id as ParentID, as Drop sets it, while the cache
    // is given an empty id for that level.
    const QString parentID = IsAccountRootID(node->Data.ParentID) ? QString() : node->Data.ParentID;
    TDragKnowledgeList shifted;
    FCache->IncOrderIndex(cloudAccount, parentID, position, 1, shifted);
    // Reposition orders a whole level, so one node for each level is enough, and it runs after the
    // loop, when all indexes are the new ones. Documents with the same stored parent can stand on
    // different levels, as one on a ring hangs under the root.
    QSet<TNode*> levels;
    std::vector<TNode*> moved;
    for (const TDragKnowledge& item : shifted) {
        if (TNode* sibling = FindNode(cloudAccount, item.KnowledgeID)) {
            sibling->Data.OrderIndex = item.OrderIndex;
            NodeChanged(sibling);
            if (!levels.contains(sibling->Parent)) {
                levels.insert(sibling->Parent);
                moved.push_back(sibling);
            }
        }
    }
    for (TNode* sibling : moved)
        Reposition(sibling);
    // Made after the others were shifted, so that position is free for it.
    FCache->NewKnowledge(cloudAccount, parentID, position);
    FTag = FCache->ModifyToken();
    return IndexOfNode(InsertFromCache());
}

QModelIndex TKnowledgeTreeModel::NewAfter(const QModelIndex& index)
{
    TNode* node = Node(index);
    if (!node)
        return {};
    if (node->Data.KnowledgeType != kwtKnowledge)
        return NewChild(index);
    const TNode* next = Sibling(node, 1);
    // Uses the next sibling's own index where there is one: after 4 with a next sibling at 9, the
    // new document is placed at 9 and the cache is asked to make room there. At the end of the
    // level it takes 5.
    return NewSibling(node, next ? next->Data.OrderIndex : node->Data.OrderIndex + 1);
}

QModelIndex TKnowledgeTreeModel::NewBefore(const QModelIndex& index)
{
    TNode* node = Node(index);
    if (!node || node->Data.KnowledgeType != kwtKnowledge)
        return {};
    return NewSibling(node, node->Data.OrderIndex);
}

// The other commands that set a single value work in the same way: the cache saves it, the tag
// takes the token that follows from the save, and the node copies the value. A token read before
// the save would be out of date and cause a full rebuild at the next GenerateTreeView.
bool TKnowledgeTreeModel::Rename(const QModelIndex& index, const QString& text)
{
    TNode* node = Node(index);
    if (!node || node->Data.KnowledgeType != kwtKnowledge)
        return false;
    FCache->SaveSubject(node->Data.CloudAccount, node->Data.KnowledgeID, text);
    FTag = FCache->ModifyToken();
    node->Text = text;
    NodeChanged(node);
    return true;
}

bool TKnowledgeTreeModel::SetIcon(const QModelIndex& index, int imageIndex)
{
    TNode* node = Node(index);
    if (!node || node->Data.KnowledgeType != kwtKnowledge)
        return false;
    // Passed on without a range check; ShownImageIndex sees to that when the icon is shown.
    FCache->SaveImageIndex(node->Data.CloudAccount, node->Data.KnowledgeID, imageIndex);
    FTag = FCache->ModifyToken();
    node->ImageIndex = imageIndex;
    NodeChanged(node);
    return true;
}

bool TKnowledgeTreeModel::SetLocked(const QModelIndex& index, bool locked)
{
    TNode* node = Node(index);
    if (!node || node->Data.KnowledgeType != kwtKnowledge)
        return false;
    FCache->SaveEncrypte(node->Data.CloudAccount, node->Data.KnowledgeID, locked);
    FTag = FCache->ModifyToken();
    node->Data.Encrypte = locked;
    NodeChanged(node);
    return true;
}

bool TKnowledgeTreeModel::ToggleMaxim(const QModelIndex& index)
{
    TNode* node = Node(index);
    if (!node || node->Data.KnowledgeType != kwtKnowledge)
        return false;
    // DocType holds one label at a time, so setting this one replaces the other, and switching it
    // off leaves none.
    const int docType = node->Data.DocType == dltMaxim ? dltNone : dltMaxim;
    FCache->SaveDocType(node->Data.CloudAccount, node->Data.KnowledgeID, docType);
    FTag = FCache->ModifyToken();
    node->Data.DocType = docType;
    NodeChanged(node);
    return true;
}

bool TKnowledgeTreeModel::ToggleSuccKnowledge(const QModelIndex& index)
{
    TNode* node = Node(index);
    if (!node || node->Data.KnowledgeType != kwtKnowledge)
        return false;
    const int docType = node->Data.DocType == dltSuccKnowledge ? dltNone : dltSuccKnowledge;
    FCache->SaveDocType(node->Data.CloudAccount, node->Data.KnowledgeID, docType);
    FTag = FCache->ModifyToken();
    node->Data.DocType = docType;
    NodeChanged(node);
    return true;
}

bool TKnowledgeTreeModel::Delete(const QModelIndex& index)
{
    TNode* node = Node(index);
    if (!node || node->Data.KnowledgeType != kwtKnowledge)
        return false;
    const bool cloudAccount = node->Data.CloudAccount;
    const QStringList deleted = FCache->DeleteKnowledge(cloudAccount, node->Data.KnowledgeID);
    FTag = FCache->ModifyToken();
    QStringList keys = deleted;
    // The document's own key comes first. Its removal takes the sub-tree out of the table, so the
    // keys of nodes that went with it find nothing afterwards; a deleted row shown elsewhere is
    // still found by its key and removed.
    keys.prepend(node->Data.KnowledgeID);
    for (const QString& key : keys) {
        TNode* gone = FindNode(cloudAccount, key);
        if (!gone)
            continue;
        // Nodes below it that the cache kept (an older cache than the
        // database) show under the root.
        std::vector<TNode*> kept;
        std::vector<TNode*> stack{gone};
        while (!stack.empty()) {
            TNode* u = stack.back();
            stack.pop_back();
            for (auto& child : u->Children) {
                // A kept node is not searched further, as it moves with everything below it. A
                // deleted one in its branch is met under its own key in a later round.
                if (FCache->LocateKnowledge(cloudAccount, child->Data.KnowledgeID) &&
                    !keys.contains(child->Data.KnowledgeID))
                    kept.push_back(child.get());
                else
                    stack.push_back(child.get());
            }
        }
        // Moved only after the search, because MoveNode changes the lists of children the search
        // goes through.
        for (TNode* u : kept)
            MoveNode(u, Root(cloudAccount));
        RemoveNode(gone);
    }
    return true;
}

bool TKnowledgeTreeModel::DiscardUnnamed(const QModelIndex& index)
{
    TNode* node = Node(index);
    // A document with children stays even without a name, since RemoveNode would take its sub-tree
    // along.
    if (!node || node->Data.KnowledgeType != kwtKnowledge || !node->Children.empty() || !IsBlankStr(node->Text))
        return false;
    FCache->DiscardKnowledge(node->Data.CloudAccount, node->Data.KnowledgeID);
    FTag = FCache->ModifyToken();
    RemoveNode(node);
    return true;
}

bool TKnowledgeTreeModel::MoveUp(const QModelIndex& index)
{
    TNode* node = Node(index);
    TNode* previous = node && node->Data.KnowledgeType == kwtKnowledge ? Sibling(node, -1) : nullptr;
    if (!previous)
        return false;
    if (!FCache->ExchageOrderIndex(node->Data.CloudAccount, previous->Data.KnowledgeID, node->Data.KnowledgeID))
        return false;
    FTag = FCache->ModifyToken();
    // The nodes repeat the cache's exchange: with the previous one at 3 and this one at 5 they
    // become 5 and 3, and Reposition then puts the rows into that order.
    std::swap(previous->Data.OrderIndex, node->Data.OrderIndex);
    NodeChanged(previous);
    NodeChanged(node);
    Reposition(node);
    Reposition(previous);
    return true;
}

bool TKnowledgeTreeModel::MoveDown(const QModelIndex& index)
{
    TNode* node = Node(index);
    TNode* next = node && node->Data.KnowledgeType == kwtKnowledge ? Sibling(node, 1) : nullptr;
    if (!next)
        return false;
    // Moving a document down is the same exchange as moving its next sibling up.
    return MoveUp(IndexOfNode(next));
}

bool TKnowledgeTreeModel::CanDrop(const QModelIndex& sourceIndex, const QModelIndex& targetIndex) const
{
    const TNode* source = Node(sourceIndex);
    const TNode* target = Node(targetIndex);
    if (!source || !target || source->Data.KnowledgeType != kwtKnowledge)
        return false;
    // Parent is the node it is shown under, so a drop there would change nothing visible. Moves
    // between accounts are refused too.
    if (source->Data.CloudAccount != target->Data.CloudAccount || source == target || source->Parent == target)
        return false;
    return !IsInSubTree(target, source);
}

bool TKnowledgeTreeModel::Drop(const QModelIndex& sourceIndex, const QModelIndex& targetIndex)
{
    if (!CanDrop(sourceIndex, targetIndex))
        return false;
    TNode* source = Node(sourceIndex);
    TNode* target = Node(targetIndex);
    const bool cloudAccount = source->Data.CloudAccount;
    const QString parentID = target->Data.KnowledgeType == kwtKnowledge ? target->Data.KnowledgeID : QString();
    const int orderIndex = TDataMgrKnowledge::GetMaxOrderIndex(cloudAccount, parentID);
    std::vector<TNode*> affected;
    // Gathered while ParentID still names the old parent: if the document was on a ring, taking it
    // away opens the ring, and the others on it can go back below their stored parents. The new
    // chain is added after the change.
    CollectChain(DataParent(source), affected);
    FCache->SetParentIDOrderIndex(cloudAccount, source->Data.KnowledgeID, parentID, orderIndex);
    FTag = FCache->ModifyToken();
    source->Data.ParentID = parentID.isEmpty() ? AccountRootID(cloudAccount) : parentID;
    source->Data.OrderIndex = orderIndex;
    NodeChanged(source);
    affected.push_back(source);
    CollectChain(DataParent(source), affected);
    Reevaluate(affected);
    return true;
}

void TKnowledgeTreeModel::Refresh()
{
    FCache->LoadKnowledge();
    // Rebuilds only if the token differs from the tag after the reload.
    GenerateTreeView();
}

TKnowledgeMenuState TKnowledgeTreeModel::MenuState(const QModelIndex& index) const
{
    TKnowledgeMenuState state;
    const TNode* node = Node(index);
    if (!node)
        return state;
    const bool document = node->Data.KnowledgeType == kwtKnowledge;
    state.Rename = state.Delete = state.SetIcon = document;
    // Off when there is no neighbour on that side, the same test by which MoveUp and MoveDown
    // refuse.
    state.MoveUp = document && Sibling(node, -1);
    state.MoveDown = document && Sibling(node, 1);
    state.NewBefore = state.NewAfter = document;
    state.NewChild = true;
    state.Encrypt = true;
    state.EncryptPressed = node->Data.Encrypte;
    state.Labels = document;
    state.MaximPressed = node->Data.DocType == dltMaxim;
    state.SuccKnowledgePressed = node->Data.DocType == dltSuccKnowledge;
    return state;
}

// The state is kept outside the model by account and key, so it lasts through a rebuild, which
// replaces all nodes. Without a tree state nothing is noted and IsExpanded answers false.
void TKnowledgeTreeModel::SetExpanded(const QModelIndex& index, bool expanded)
{
    const TNode* node = Node(index);
    if (node && FTreeState)
        FTreeState->SetExpanded(node->Data.CloudAccount, node->Data.KnowledgeID, expanded);
}

bool TKnowledgeTreeModel::IsExpanded(const QModelIndex& index) const
{
    const TNode* node = Node(index);
    return node && FTreeState && FTreeState->GetExpanded(node->Data.CloudAccount, node->Data.KnowledgeID);
}

// ----------------------------------------------------- QAbstractItemModel

QModelIndex TKnowledgeTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(FRoots.size()) ? createIndex(row, 0, FRoots[size_t(row)].get()) : QModelIndex();
    const TNode* node = Node(parent);
    if (!node || row >= int(node->Children.size()))
        return {};
    // The index carries the node's address. Moves hand over the owning pointer and leave the node
    // where it is, so the address holds until the node is removed or the tree is rebuilt.
    return createIndex(row, 0, node->Children[size_t(row)].get());
}

QModelIndex TKnowledgeTreeModel::parent(const QModelIndex& child) const
{
    const TNode* node = Node(child);
    // A root has no Parent, which gives the invalid index that Qt expects for the top level.
    return node ? IndexOfNode(node->Parent) : QModelIndex();
}

int TKnowledgeTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(FRoots.size());
    // By Qt's convention only the first column has children.
    if (parent.column() != 0)
        return 0;
    const TNode* node = Node(parent);
    return node ? int(node->Children.size()) : 0;
}

int TKnowledgeTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TKnowledgeTreeModel::data(const QModelIndex& index, int role) const
{
    const TNode* node = Node(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->Text;
    case ImageIndexRole:
        // The roots carry 0 or 1 from MakeRoot and are answered as they are; the range check is
        // for documents.
        return node->Data.KnowledgeType == kwtKnowledge ? ShownImageIndex(node->ImageIndex) : node->ImageIndex;
    case StoredImageIndexRole:
        return node->ImageIndex;
    case KnowledgeIDRole:
        return node->Data.KnowledgeID;
    case CloudAccountRole:
        return node->Data.CloudAccount;
    case KnowledgeTypeRole:
        return int(node->Data.KnowledgeType);
    case OrderIndexRole:
        return node->Data.OrderIndex;
    case EncrypteRole:
        return node->Data.Encrypte;
    case DocTypeRole:
        return node->Data.DocType;
    case ParentIDRole:
        return node->Data.ParentID;
    default:
        return {};
    }
}

Qt::ItemFlags TKnowledgeTreeModel::flags(const QModelIndex& index) const
{
    const TNode* node = Node(index);
    if (!node)
        return Qt::NoItemFlags;
    // The roots can be selected and dropped on, but not renamed or dragged, in line with Rename
    // and CanDrop.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (node->Data.KnowledgeType == kwtKnowledge)
        flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return flags;
}

// ---------------------------------------------------------- saved elsewhere

void TKnowledgeTreeModel::SyncUpdateKnowledge(TFormMgrKnowledgeEdit* knowledgeEdit)
{
    if (!FBuilt)
        return;
    const bool cloudAccount = knowledgeEdit->FCloudAccount->AsBoolean();
    const QString key = knowledgeEdit->FKnowledgeID->AsString();
    // More than a test: LocateKnowledge also places the cache on the record that ReadRow and
    // InsertFromCache read below.
    if (!Root(cloudAccount) || !FCache->LocateKnowledge(cloudAccount, key))
        return;
    TNode* node = FindNode(cloudAccount, key);
    if (!node) {
        if (knowledgeEdit->EditFormState() == efsNew)
            InsertFromCache();
        FTag = FCache->ModifyToken();
        return;
    }
    std::vector<TNode*> affected;
    // The chain above the old parent first, then the one above the new parent after ReadRow, so
    // that a ring opened or closed by the change is settled as well.
    CollectChain(DataParent(node), affected);
    ReadRow(node);
    NodeChanged(node);
    affected.push_back(node);
    CollectChain(DataParent(node), affected);
    Reevaluate(affected);
    FTag = FCache->ModifyToken();
}

void TKnowledgeTreeModel::SyncUpdateKnowledgeBase(TDataMgrKnowledge* dataMgrKnowledge)
{
    if (!FBuilt)
        return;
    const TMemData& rows = *dataMgrKnowledge->MemData();
    std::vector<TNode*> affected;
    // The given rows supply just the keys. The values are read from this model's own cache, which
    // must have taken in the change already; a row it does not have is passed over.
    for (int row = 0; row < rows.RecordCount(); ++row) {
        const bool cloudAccount = rows.ValueAt(row, dataMgrKnowledge->FCloudAccount->Index()).toBool();
        const QString key = rows.ValueAt(row, dataMgrKnowledge->FKnowledgeID->Index()).toString();
        if (!Root(cloudAccount) || !FCache->LocateKnowledge(cloudAccount, key))
            continue;
        TNode* node = FindNode(cloudAccount, key);
        if (!node) {
            // It adds the node, its chain and the nodes waiting for it.
            InsertFromCache(&affected);
            continue;
        }
        CollectChain(DataParent(node), affected);
        ReadRow(node);
        NodeChanged(node);
        affected.push_back(node);
        CollectChain(DataParent(node), affected);
        for (TNode* stray : StrayChildren(node))
            affected.push_back(stray);
    }
    // Done once after all rows, since a document may come ahead of its parent in the batch. A node
    // gathered several times is looked at once.
    Reevaluate(affected);
    FTag = FCache->ModifyToken();
}
