/*
 * Presents the flat rows of a TMemDataModel as a tree of nested groups, one level per grouped
 * column, with the data rows under the innermost groups. Rebuild makes the whole tree; afterwards
 * the source's signals reach InsertSlot, RemoveSlot and Reposition, which change it row by row and
 * tell the views. A source layout change goes through SaveLayout and RestoreLayout, a reset
 * through Clear and Rebuild. FLeafOf names the group that holds a slot, FOrder keeps the row order
 * inside it, and FGroups owns the groups by id.
 */
#include "platform/GroupingModel.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

// Internal ids of group rows carry this bit; data rows carry their slot.
constexpr quintptr GroupTag = quintptr(1) << (sizeof(quintptr) * 8 - 1);

// Gives -1, 0 or 1 without subtracting the values, so large integers cannot overflow.
template <class T>
int Compare3(T a, T b)
{
    return (a > b) - (a < b);
}

// Doubles in a total order: NaN after every number and equal to every NaN
// (a money column takes "nan" as typed); -0 equals 0.
int CompareReal(double a, double b)
{
    // With a NaN on one side the flags decide: NaN against 5 gives 1 - 0 = 1, and NaN against NaN
    // gives 0. Plain comparisons would call NaN equal to every number and break the sorted search.
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB)
        return int(nanA) - int(nanB);
    return Compare3(a, b);
}

} // namespace

// The value of a grouped column in one row, stored the way the dataset
// stores the column.
struct TGroupingModel::TValue {
    // While Null is true the other fields keep their defaults. Otherwise only the field that
    // matches the column's storage is filled.
    bool Null = true;
    qint64 Int = 0;
    double Real = 0;
    QString Text;
    QByteArray Bytes;
};

// FGroups owns the group at position Id; Parent and Children are plain pointers. A group has
// either Children or, at the last level, Rows. Value is fixed when the group is made and keeps its
// place among its siblings, while Shown may change its spelling later.
struct TGroupingModel::TGroup {
    int Id = 0;
    int Level = -1;                 // -1 for the root
    TGroup* Parent = nullptr;
    TValue Value;
    QVariant Shown;                 // the value as the dataset reads it
    std::vector<TGroup*> Children;  // groups of the next level, ordered
    int Rows = TRowOrder::Nil;      // data rows, in a leaf group
    int Count = 0;                  // data rows below
    int First = TRowOrder::Nil;     // the row below that comes first in the
                                    // source; Shown is its value, as a fresh
                                    // build takes it
};

// What a persistent index pointed at before a layout change.
struct TGroupingModel::TSaved {
    // A group is remembered by its Path of values, since its id does not survive Rebuild. A data
    // row is remembered by Source, Key and Slot, which RestoreLayout tries in that order.
    bool Group = false;
    int Column = 0;
    int Slot = TRowOrder::Nil;
    bool HadSource = false;
    QPersistentModelIndex Source;   // the row in the source, which follows it
    QString Key;                    // the row's key, for a reload
    std::vector<std::pair<int, TValue>> Path;   // field and value per level
};

// ---------------------------------------------------------------------------

TGroupingModel::TGroupingModel(TMemDataModel* source, QObject* parent) : QAbstractItemModel(parent)
{
    SetSourceModel(source);
}

// The links are cut here because the base destructor would do it only after the members of this
// class are gone.
TGroupingModel::~TGroupingModel()
{
    for (const QMetaObject::Connection& c : std::as_const(FConnections))
        disconnect(c);
}

void TGroupingModel::SetSourceModel(TMemDataModel* source)
{
    if (source == FSource)
        return;
    beginResetModel();
    for (const QMetaObject::Connection& c : std::as_const(FConnections))
        disconnect(c);
    FConnections.clear();
    FSource = source;
    if (FSource) {
        TMemDataModel* s = FSource;
        // Insertions are handled after the source has made them, removals before, so in both cases
        // the source can still tell which slot a row has.
        FConnections << connect(s, &QAbstractItemModel::rowsInserted, this, &TGroupingModel::OnRowsInserted)
                     << connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TGroupingModel::OnRowsAboutToBeRemoved)
                     << connect(s, &QAbstractItemModel::rowsMoved, this, &TGroupingModel::OnRowsMoved)
                     << connect(s, &QAbstractItemModel::dataChanged, this, &TGroupingModel::OnDataChanged)
                     << connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this, &TGroupingModel::OnLayoutAboutToBeChanged)
                     << connect(s, &QAbstractItemModel::layoutChanged, this, &TGroupingModel::OnLayoutChanged)
                     << connect(s, &QAbstractItemModel::modelAboutToBeReset, this, &TGroupingModel::OnAboutToBeReset)
                     << connect(s, &QAbstractItemModel::modelReset, this, &TGroupingModel::OnReset)
                     << connect(s, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged)
                     << connect(s, &QObject::destroyed, this, [this] {
                            // At this signal the source is already being destroyed down to its
                            // QObject part, so it is only forgotten and nothing is read from it.
                            beginResetModel();
                            FSource = nullptr;
                            FConnections.clear();
                            Clear();
                            FColumnCount = 0;
                            endResetModel();
                        });
    }
    Rebuild();
    endResetModel();
}

void TGroupingModel::SetGroupColumns(const QList<int>& columns)
{
    // Negative and repeated columns are dropped and the first occurrence keeps its place: 2, -1,
    // 0, 2 becomes 2, 0. A column beyond the current count is kept here and skipped by Rebuild, so
    // it can take effect after a later reset.
    QList<int> cleaned;
    for (const int c : columns) {
        if (c >= 0 && !cleaned.contains(c))
            cleaned << c;
    }
    if (cleaned == FGroupColumns)
        return;
    // A source reset or layout change under way ends in Rebuild, which will read the new list; a
    // second layout change must not be nested in it.
    if (FResetting || FInLayout) {
        FGroupColumns = cleaned;
        return;
    }
    FInLayout = true;
    SaveLayout();
    // The rows stay; only the groups change.
    for (TSaved& saved : FSaved) {
        // Without source index and key, RestoreLayout falls through to the slot, which still names
        // the same row because the source has not changed.
        saved.HadSource = false;
        saved.Source = QPersistentModelIndex();
        saved.Key.clear();
    }
    FGroupColumns = cleaned;
    RestoreLayout();
    FInLayout = false;
}

bool TGroupingModel::Active() const
{
    // FRoot is null between Clear and the next Rebuild, so during a reset the model answers as
    // empty instead of reading a half-made tree.
    return FSource && Data() && FRoot && FColumnCount > 0;
}

bool TGroupingModel::IsLeaf(const TGroup* group) const
{
    // Without grouping Levels() is 0 and the root, at level -1, is itself the leaf. The same code
    // then serves a flat list.
    return group->Level == Levels() - 1;
}

// ---------------------------------------------------------------------------
// Values

TGroupingModel::TValue TGroupingModel::ValueOf(int slot, int level) const
{
    const TMemColumn& c = Data()->Column(FFields[size_t(level)]);
    TValue v;
    v.Null = c.IsNull(slot);
    if (v.Null)
        return v;
    switch (c.Storage) {
    case TMemColumn::Integer: v.Int = c.Ints[size_t(slot)]; break;
    case TMemColumn::Real: v.Real = c.Reals[size_t(slot)]; break;
    case TMemColumn::Text: v.Text = c.Texts[size_t(slot)]; break;
    case TMemColumn::Blob: v.Bytes = c.Blobs[size_t(slot)]; break;
    }
    return v;
}

int TGroupingModel::Compare(const TValue& a, const TValue& b, int level) const
{
    // Null sorts before every value: null against a value gives 0 - 1 = -1, and two nulls are
    // equal and share a group.
    if (a.Null || b.Null)
        return int(b.Null) - int(a.Null);
    switch (Data()->Column(FFields[size_t(level)]).Storage) {
    case TMemColumn::Integer: return Compare3(a.Int, b.Int);
    case TMemColumn::Real: return CompareReal(a.Real, b.Real);
    case TMemColumn::Text: {
        // Texts that differ only in letter case are equal here, so "Work" and "work" fall into one
        // group. The hash in Rebuild has to agree with this.
        const int r = QString::compare(a.Text, b.Text, Qt::CaseInsensitive);
        return (r > 0) - (r < 0);
    }
    case TMemColumn::Blob: {
        const int r = a.Bytes.compare(b.Bytes);
        return (r > 0) - (r < 0);
    }
    }
    return 0;
}

int TGroupingModel::CompareSlot(int slot, const TValue& value, int level) const
{
    return Compare(ValueOf(slot, level), value, level);
}

bool TGroupingModel::Descending(int level) const
{
    // Only the level whose column the source is sorted by can run downwards; the other levels stay
    // ascending.
    return FSource->SortColumn() == FFields[size_t(level)] && FSource->SortOrder() == Qt::DescendingOrder;
}

// Returns the position of the child with the row's value, or the place where a new one belongs.
// With children A and C, a row with B gives 1 and found false; the sign makes the same search work
// on a descending level.
int TGroupingModel::FindChild(const TGroup* group, int slot, bool& found) const
{
    const int level = group->Level + 1;
    const TValue value = ValueOf(slot, level);
    const int sign = Descending(level) ? -1 : 1;
    const auto it = std::lower_bound(group->Children.begin(), group->Children.end(), value,
                                     [&](const TGroup* child, const TValue& v) { return sign * Compare(child->Value, v, level) < 0; });
    found = it != group->Children.end() && Compare((*it)->Value, value, level) == 0;
    return int(it - group->Children.begin());
}

// Finds the row by binary search on Value instead of storing it, so insertions need no
// renumbering. The group must not be the root and must still be linked in its parent's sorted
// Children.
int TGroupingModel::RowOfGroup(const TGroup* group) const
{
    const TGroup* parent = group->Parent;
    const int level = group->Level;
    const int sign = Descending(level) ? -1 : 1;
    const auto it = std::lower_bound(parent->Children.begin(), parent->Children.end(), group,
                                     [&](const TGroup* child, const TGroup* g) { return sign * Compare(child->Value, g->Value, level) < 0; });
    Q_ASSERT(it != parent->Children.end() && *it == group);
    return int(it - parent->Children.begin());
}

// The root gives the invalid index, which is how Qt names the top level. Callers can therefore
// pass the parent group without a special case.
QModelIndex TGroupingModel::IndexOfGroup(const TGroup* group, int column) const
{
    if (!group || group == FRoot || column < 0 || column >= FColumnCount)
        return {};
    return createIndex(RowOfGroup(group), column, GroupTag | quintptr(group->Id));
}

TGroupingModel::TGroup* TGroupingModel::GroupOfId(quintptr id) const
{
    // A freed id gives null until NewGroup hands it out again.
    const size_t n = size_t(id & ~GroupTag);
    return n < FGroups.size() ? FGroups[n].get() : nullptr;
}

int TGroupingModel::SourceRow(int slot) const
{
    return FSource->RowOfBookmark(Data()->SlotBookmark(slot));
}

// ---------------------------------------------------------------------------
// Groups

TGroupingModel::TGroup* TGroupingModel::NewGroup(TGroup* parent, int slot)
{
    // Makes a group for the row in slot but does not link it into the parent's Children; the
    // caller does that at the right position. Freed ids are used first, which keeps FGroups from
    // growing with every group that comes and goes.
    auto group = std::make_unique<TGroup>();
    if (FFreeIds.empty()) {
        group->Id = int(FGroups.size());
        FGroups.emplace_back();
    } else {
        group->Id = FFreeIds.back();
        FFreeIds.pop_back();
    }
    group->Parent = parent;
    group->Level = parent ? parent->Level + 1 : -1;
    // The root is made without a row, so it has no value and no First.
    if (parent) {
        group->Value = ValueOf(slot, group->Level);
        group->Shown = Data()->SlotValue(slot, FFields[size_t(group->Level)]);
        group->First = slot;
    }
    TGroup* raw = group.get();
    FGroups[size_t(raw->Id)] = std::move(group);
    return raw;
}

// Frees the whole subtree, deepest groups first. The caller must already have taken the group out
// of its parent's Children, or a dangling pointer would stay there.
void TGroupingModel::FreeGroup(TGroup* group)
{
    for (TGroup* child : group->Children)
        FreeGroup(child);
    const int id = group->Id;
    FGroups[size_t(id)].reset();
    FFreeIds.push_back(id);
}

void TGroupingModel::AddCount(TGroup* group, int delta)
{
    // The root is included, so its Count is the number of all rows in the tree.
    for (TGroup* g = group; g; g = g->Parent)
        g->Count += delta;
}

// Repaints the groups from the given one upwards, leaving out stop and the root, which has no
// index.
void TGroupingModel::EmitCounts(const TGroup* from, const TGroup* stop)
{
    for (const TGroup* g = from; g && g != FRoot && g != stop; g = g->Parent)
        emit dataChanged(IndexOfGroup(g, 0), IndexOfGroup(g, FColumnCount - 1));
}

void TGroupingModel::EmitRow(int slot)
{
    const QModelIndex first = IndexOfSlot(slot, 0);
    if (first.isValid())
        emit dataChanged(first, first.siblingAtColumn(FColumnCount - 1));
}

// Brings First and Shown up to date on the way to the root after slot was added, changed or
// removed; inside tells whether it now belongs below from. Order and links must be changed
// already. If slot 4 showed "Work" and slot 7 says "work", removing slot 4 makes 7 the First and
// the group shows "work".
void TGroupingModel::FollowFirst(TGroup* from, int slot, bool inside)
{
    for (TGroup* g = from; g && g != FRoot; g = g->Parent) {
        int first = g->First;
        // The old First is the row in question or is absent, so it is searched anew. A leaf asks
        // its row order; a higher group compares the First of its children, which is why the walk
        // goes from the bottom up.
        if (first == slot || first == Nil) {
            if (IsLeaf(g)) {
                first = FOrder.Count(g->Rows) > 0 ? FOrder.First(g->Rows) : Nil;
            } else {
                first = Nil;
                for (const TGroup* child : g->Children)
                    if (child->First != Nil && (first == Nil || SourceLess(child->First, first)))
                        first = child->First;
            }
        } else if (inside && SourceLess(slot, first)) {
            first = slot;
        }
        // The row itself may now spell the value another way.
        if (first == Nil || (first == g->First && first != slot))
            continue;
        g->First = first;
        QVariant shown = Data()->SlotValue(first, FFields[size_t(g->Level)]);
        // An equal value needs no repaint, though First may have changed.
        if (shown == g->Shown)
            continue;
        g->Shown = std::move(shown);
        emit dataChanged(IndexOfGroup(g, 0), IndexOfGroup(g, FColumnCount - 1));
    }
}

// Empties the tree without telling views, so it must run inside a reset. FLeafOf keeps its size
// and loses only its entries.
void TGroupingModel::Clear()
{
    FGroups.clear();
    FFreeIds.clear();
    FRoot = nullptr;
    FOrder.Clear();
    std::fill(FLeafOf.begin(), FLeafOf.end(), nullptr);
}

// Builds the tree from the source without sending row signals; callers enclose it in a reset or a
// layout change. Column values A, B, a in slots 0, 1, 2 give a group shown as "A" with slots 0 and
// 2, and a group "B" with slot 1, with a root Count of 3.
void TGroupingModel::Rebuild()
{
    Clear();
    TMemData* data = Data();
    // A missing or inactive dataset gives 0 columns, which makes Active() false.
    FColumnCount = FSource && data && data->Active() ? FSource->columnCount() : 0;
    FFields.clear();
    for (const int c : std::as_const(FGroupColumns)) {
        if (c < FColumnCount)
            FFields.push_back(c);
    }
    if (FColumnCount == 0)
        return;
    const int capacity = data->SlotCapacity();
    FOrder.Grow(capacity);
    // FLeafOf must cover every slot that FOrder can hold, since InsertSlot grows the two only
    // together.
    FLeafOf.assign(size_t(std::max(capacity, FOrder.Capacity())), nullptr);
    FRoot = NewGroup(nullptr, Nil);

    const int n = FSource->rowCount();
    std::vector<int> sourceRows(static_cast<size_t>(n));
    // The internal id of a source index is the row's slot, which stays usable when row numbers
    // shift.
    for (int r = 0; r < n; ++r)
        sourceRows[size_t(r)] = int(FSource->index(r, 0).internalId());
    FRoot->Count = n;
    if (Levels() == 0) {
        FRoot->Rows = FOrder.Build(sourceRows.data(), n);
        for (const int slot : sourceRows)
            FLeafOf[size_t(slot)] = FRoot;
        return;
    }

    // Each row walks down its path; a hash of (parent, value) finds the
    // groups without sorting the rows.
    struct TKey {
        const TGroup* Parent;
        const TValue* Value;
        size_t Hash;
    };
    // Values that Compare calls equal must hash alike, or one group would appear twice. The parent
    // is mixed in because the same value under two parents means two groups.
    auto hashOf = [this](const TGroup* parent, const TValue& v) -> size_t {
        size_t h = qHash(quintptr(parent));
        if (v.Null)
            return h ^ 0x9e3779b97f4a7c15ULL;
        switch (Data()->Column(FFields[size_t(parent->Level + 1)]).Storage) {
        case TMemColumn::Integer: return h ^ qHash(v.Int, 1);
        case TMemColumn::Real: {
            // -0 groups with 0, every NaN with every other.
            const double d = std::isnan(v.Real) ? std::numeric_limits<double>::quiet_NaN() : v.Real == 0 ? 0.0 : v.Real;
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            return h ^ qHash(bits, 2);
        }
        case TMemColumn::Text: {
            // Folded as QString::compare folds: whole code points (a letter
            // beyond the Basic Multilingual Plane is two UTF-16 units), without a copy.
            size_t t = 3;
            const QChar* p = v.Text.constData();
            const QChar* end = p + v.Text.size();
            while (p < end) {
                char32_t c = p->unicode();
                if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
                    c = QChar::surrogateToUcs4(*p, p[1]);
                    ++p;
                }
                ++p;
                // Each folded code point is mixed into the running hash, so the order of the
                // letters counts as well.
                t = t * 1099511628211ULL ^ QChar::toCaseFolded(c);
            }
            return h ^ t;
        }
        case TMemColumn::Blob: return h ^ qHash(v.Bytes, 4);
        }
        return h;
    };
    auto hash = [](const TKey& k) -> size_t { return k.Hash; };
    auto equal = [this](const TKey& a, const TKey& b) {
        return a.Parent == b.Parent && Compare(*a.Value, *b.Value, a.Parent->Level + 1) == 0;
    };
    std::unordered_map<TKey, TGroup*, decltype(hash), decltype(equal)> groups(64, hash, equal);
    std::vector<std::vector<int>> members;   // by group id, leaves only
    std::vector<TGroup*> made;
    for (const int slot : sourceRows) {
        TGroup* g = FRoot;
        for (int level = 0; level < Levels(); ++level) {
            const TValue v = ValueOf(slot, level);
            const size_t h = hashOf(g, v);
            const auto it = groups.find(TKey{g, &v, h});
            TGroup* child;
            if (it == groups.end()) {
                // Rows are visited in source order, so the row that creates a group is also its
                // First.
                child = NewGroup(g, slot);
                g->Children.push_back(child);
                made.push_back(child);
                // The stored key points to the child's own Value, which stays in place on the
                // heap. The local v used for the search ends with this pass of the loop.
                groups.emplace(TKey{g, &child->Value, h}, child);
            } else {
                child = it->second;
            }
            ++child->Count;
            g = child;
        }
        if (members.size() <= size_t(g->Id))
            members.resize(size_t(g->Id) + 1);
        members[size_t(g->Id)].push_back(slot);
        FLeafOf[size_t(slot)] = g;
    }
    // The root joins the list because its Children need sorting too.
    made.push_back(FRoot);
    for (TGroup* g : made) {
        if (IsLeaf(g)) {
            // The members were collected in source order, so the row order is built from them
            // without a sort.
            std::vector<int>& rows = members[size_t(g->Id)];
            g->Rows = FOrder.Build(rows.data(), int(rows.size()));
            continue;
        }
        const int level = g->Level + 1;
        const int sign = Descending(level) ? -1 : 1;
        // Siblings never compare equal, since equal values were merged above, so an unstable sort
        // still gives one definite order.
        std::sort(g->Children.begin(), g->Children.end(),
                  [&](const TGroup* a, const TGroup* b) { return sign * Compare(a->Value, b->Value, level) < 0; });
    }
}

void TGroupingModel::InsertSlot(int slot)
{
    if (slot < 0)
        return;
    if (FOrder.Capacity() <= slot) {
        // Doubling keeps repeated growth rare, and slot + 1 covers a jump: from capacity 8, slot 8
        // gives 16 and slot 20 gives 21.
        FOrder.Grow(std::max(slot + 1, FOrder.Capacity() * 2));
        FLeafOf.resize(size_t(FOrder.Capacity()), nullptr);
    }
    // The row is already in the tree, and a second insertion would count it twice.
    if (FLeafOf[size_t(slot)])
        return;
    auto less = [this](int a, int b) { return SourceLess(a, b); };
    TGroup* g = FRoot;
    for (int level = 0; level < Levels(); ++level) {
        bool found = false;
        const int pos = FindChild(g, slot, found);
        if (found) {
            g = g->Children[size_t(pos)];
            continue;
        }
        // A new group, told as one inserted row that already holds the row.
        beginInsertRows(IndexOfGroup(g), pos, pos);
        // The whole chain, the row and the counts are set before endInsertRows, so a view that
        // reads the new group at once finds it complete. Only the topmost new group is announced;
        // what lies below it is part of that row.
        TGroup* leaf = NewGroupChain(g, pos, slot);
        FOrder.InsertAfter(leaf->Rows, Nil, slot, true);
        FLeafOf[size_t(slot)] = leaf;
        AddCount(leaf, 1);
        endInsertRows();
        // Starts at the existing parent, because NewGroup has already set First and Shown in the
        // new groups.
        FollowFirst(g, slot, true);
        EmitCounts(g);
        return;
    }
    // The row number is the count of rows in this group that come before the new one in the
    // source.
    const int row = FOrder.CountBefore(g->Rows, [&](int x) { return SourceLess(x, slot); });
    beginInsertRows(IndexOfGroup(g), row, row);
    FOrder.InsertSorted(g->Rows, slot, true, less);
    FLeafOf[size_t(slot)] = g;
    AddCount(g, 1);
    endInsertRows();
    FollowFirst(g, slot, true);
    EmitCounts(g);
}

void TGroupingModel::RemoveSlot(int slot)
{
    if (slot < 0 || size_t(slot) >= FLeafOf.size())
        return;
    // No leaf means the slot is not in the tree, and there is nothing to tell.
    TGroup* leaf = FLeafOf[size_t(slot)];
    if (!leaf)
        return;
    // The root stays even when its last row goes, so an ungrouped list takes the ordinary path
    // below.
    if (leaf != FRoot && leaf->Count == 1) {
        // The row's groups that hold nothing else go with it.
        TGroup* top = leaf;
        // Climbs while the parent holds just this one row. If Work holds 1 row in Urgent, Work is
        // removed; if Work holds 3, only Urgent is.
        while (top->Parent != FRoot && top->Parent->Count == 1)
            top = top->Parent;
        TGroup* parent = top->Parent;
        const int row = RowOfGroup(top);
        beginRemoveRows(IndexOfGroup(parent), row, row);
        // The row leaves the order while its leaf still exists, because FreeGroup destroys the
        // leaf and its Rows.
        FOrder.Erase(leaf->Rows, slot);
        FLeafOf[size_t(slot)] = nullptr;
        parent->Children.erase(parent->Children.begin() + row);
        AddCount(parent, -1);
        FreeGroup(top);
        endRemoveRows();
        // The walk starts at the parent, as the groups below it are freed by now.
        FollowFirst(parent, slot, false);
        EmitCounts(parent);
        return;
    }
    const int row = FOrder.PositionOf(slot);
    beginRemoveRows(IndexOfGroup(leaf), row, row);
    FOrder.Erase(leaf->Rows, slot);
    FLeafOf[size_t(slot)] = nullptr;
    AddCount(leaf, -1);
    endRemoveRows();
    FollowFirst(leaf, slot, false);
    EmitCounts(leaf);
}

// Links a new group at pos and gives it one child per remaining level, then returns the innermost.
// It sends no signals and sets no counts, so callers place it between beginInsertRows and
// endInsertRows and add the row themselves.
TGroupingModel::TGroup* TGroupingModel::NewGroupChain(TGroup* parent, int pos, int slot)
{
    TGroup* top = NewGroup(parent, slot);
    parent->Children.insert(parent->Children.begin() + pos, top);
    TGroup* leaf = top;
    while (!IsLeaf(leaf)) {
        TGroup* child = NewGroup(leaf, slot);
        leaf->Children.push_back(child);
        leaf = child;
    }
    return leaf;
}

// Returns the leaf for the row's present values and creates missing groups. A created leaf is
// empty with Count 0 until the caller moves the row in.
TGroupingModel::TGroup* TGroupingModel::EnsureLeaf(int slot)
{
    TGroup* g = FRoot;
    for (int level = 0; level < Levels(); ++level) {
        bool found = false;
        const int pos = FindChild(g, slot, found);
        if (found) {
            g = g->Children[size_t(pos)];
            continue;
        }
        beginInsertRows(IndexOfGroup(g), pos, pos);
        TGroup* leaf = NewGroupChain(g, pos, slot);
        endInsertRows();
        return leaf;
    }
    return g;
}

// Removes the leaf together with the parents that became empty with it. Counts need no change,
// since the row's departure has already been subtracted.
void TGroupingModel::RemoveIfEmpty(TGroup* leaf)
{
    if (leaf == FRoot || leaf->Count != 0)
        return;
    TGroup* top = leaf;
    while (top->Parent != FRoot && top->Parent->Count == 0)
        top = top->Parent;
    TGroup* parent = top->Parent;
    const int row = RowOfGroup(top);
    beginRemoveRows(IndexOfGroup(parent), row, row);
    parent->Children.erase(parent->Children.begin() + row);
    FreeGroup(top);
    endRemoveRows();
}

// Puts a row where its present values and source place require, after the source has changed
// either. It ends in one of three ways: a repaint in place, a move within the group, or a move to
// another group.
void TGroupingModel::Reposition(int slot)
{
    if (slot < 0 || size_t(slot) >= FLeafOf.size())
        return;
    TGroup* leaf = FLeafOf[size_t(slot)];
    if (!leaf)
        return;
    auto less = [this](int a, int b) { return SourceLess(a, b); };
    bool sameGroup = true;
    // The values of all levels are checked, because a change in an outer column moves the row even
    // when the inner ones match.
    for (const TGroup* g = leaf; g != FRoot; g = g->Parent) {
        if (CompareSlot(slot, g->Value, g->Level) != 0) {
            sameGroup = false;
            break;
        }
    }
    if (sameGroup) {
        const int prior = FOrder.Prev(slot);
        const int next = FOrder.Next(slot);
        // Still between its two neighbours, so the position holds and a repaint is enough.
        if ((prior == Nil || SourceLess(prior, slot)) && (next == Nil || SourceLess(slot, next))) {
            EmitRow(slot);
            // Its value may be spelled another way now (letter case).
            FollowFirst(leaf, slot, true);
            return;
        }
        const int oldRow = FOrder.PositionOf(slot);
        // The row is taken out before counting, because its changed place would disturb the sorted
        // order that is being searched.
        FOrder.Erase(leaf->Rows, slot);
        const int newRow = FOrder.CountBefore(leaf->Rows, [&](int x) { return SourceLess(x, slot); });
        FOrder.InsertAfter(leaf->Rows, prior, slot, true);   // the old place while views are told
        if (newRow != oldRow) {
            const QModelIndex parent = IndexOfGroup(leaf);
            // Qt counts the destination before the row has left. Moving row 0 behind row 2 gives
            // newRow 2 and destination 3; moving row 3 up to 1 gives destination 1.
            beginMoveRows(parent, oldRow, oldRow, parent, newRow > oldRow ? newRow + 1 : newRow);
            FOrder.Erase(leaf->Rows, slot);
            FOrder.InsertSorted(leaf->Rows, slot, true, less);
            endMoveRows();
        }
        EmitRow(slot);
        FollowFirst(leaf, slot, true);
        return;
    }
    // Into another group: the new group first, then the move, then the old
    // group goes if it is left empty.
    TGroup* newLeaf = EnsureLeaf(slot);
    const int oldRow = FOrder.PositionOf(slot);
    const int newRow = FOrder.CountBefore(newLeaf->Rows, [&](int x) { return SourceLess(x, slot); });
    // The parents differ here, so the destination needs no correction by one.
    beginMoveRows(IndexOfGroup(leaf), oldRow, oldRow, IndexOfGroup(newLeaf), newRow);
    FOrder.Erase(leaf->Rows, slot);
    FOrder.InsertSorted(newLeaf->Rows, slot, true, less);
    FLeafOf[size_t(slot)] = newLeaf;
    AddCount(leaf, -1);
    AddCount(newLeaf, 1);
    endMoveRows();
    EmitRow(slot);
    // Groups on both paths up to the shared one changed their counts.
    const TGroup* shared = leaf;
    // Looks for the nearest group that contains both leaves. For a move from Work/Urgent to
    // Work/Later it is Work, whose Count is unchanged, so the two calls below stop there.
    for (; shared; shared = shared->Parent) {
        const TGroup* g = newLeaf;
        while (g && g != shared)
            g = g->Parent;
        if (g)
            break;
    }
    EmitCounts(newLeaf, shared);
    EmitCounts(leaf, shared);
    FollowFirst(newLeaf, slot, true);
    // The nearest group that keeps rows is found while the old path still exists, since
    // RemoveIfEmpty may free it. First is updated only after that removal, so that an empty child
    // is not consulted.
    TGroup* survivor = leaf;
    while (survivor != FRoot && survivor->Count == 0)
        survivor = survivor->Parent;
    RemoveIfEmpty(leaf);
    FollowFirst(survivor, slot, false);
}

// ---------------------------------------------------------------------------
// Layout changes

void TGroupingModel::SaveLayout()
{
    emit layoutAboutToBeChanged();
    // Read after the signal, because receivers may create persistent indexes in answer to it.
    FSavedFrom = persistentIndexList();
    FSaved.clear();
    FSaved.reserve(size_t(FSavedFrom.size()));
    TMemData* data = Data();
    for (const QModelIndex& index : std::as_const(FSavedFrom)) {
        TSaved saved;
        saved.Column = index.column();
        if (index.internalId() & GroupTag) {
            saved.Group = true;
            // Walking upwards and inserting in front gives a path that starts at the outermost
            // level.
            for (const TGroup* g = GroupOfId(index.internalId()); g && g != FRoot; g = g->Parent)
                saved.Path.insert(saved.Path.begin(), {FFields[size_t(g->Level)], g->Value});
        } else if (data) {
            saved.Slot = int(index.internalId());
            const QModelIndex source = FSource->IndexOfBookmark(data->SlotBookmark(saved.Slot), saved.Column);
            if (source.isValid()) {
                saved.HadSource = true;
                // The persistent index lets the source carry the row through its own reordering.
                saved.Source = source;
            }
            if (data->HasKey() && saved.Slot < data->SlotCapacity())
                saved.Key = data->SlotKey(saved.Slot);
        }
        FSaved.push_back(std::move(saved));
    }
}

void TGroupingModel::RestoreLayout()
{
    Rebuild();
    TMemData* data = Data();
    QModelIndexList to;
    to.reserve(FSavedFrom.size());
    for (const TSaved& saved : FSaved) {
        if (saved.Group) {
            const TGroup* g = FRoot;
            for (size_t level = 0; g && level < saved.Path.size(); ++level) {
                // A path holds only while the columns agree level by level. Going from grouping by
                // columns 2, 0 to 2 alone keeps the indexes of the outer groups and drops the
                // inner ones.
                if (level >= FFields.size() || FFields[level] != saved.Path[level].first) {
                    g = nullptr;
                    break;
                }
                const TValue& value = saved.Path[level].second;
                const int sign = Descending(int(level)) ? -1 : 1;
                const auto it = std::lower_bound(g->Children.begin(), g->Children.end(), value, [&](const TGroup* child, const TValue& v) {
                    return sign * Compare(child->Value, v, int(level)) < 0;
                });
                g = it != g->Children.end() && Compare((*it)->Value, value, int(level)) == 0 ? *it : nullptr;
            }
            to << (g && g != FRoot ? IndexOfGroup(g, saved.Column) : QModelIndex());
            continue;
        }
        int slot = Nil;
        if (saved.HadSource) {
            // A row that had a source index and lost it is gone, so the key is not tried.
            if (saved.Source.isValid())
                slot = int(saved.Source.internalId());
        } else if (!saved.Key.isEmpty()) {
            slot = data ? data->SlotOfKey(saved.Key) : Nil;
        } else if (data && data->IsLiveSlot(saved.Slot)) {
            slot = saved.Slot;
        }
        to << (slot == Nil ? QModelIndex() : IndexOfSlot(slot, saved.Column));
    }
    // Both lists have one entry per saved index in the same order; an invalid entry drops the
    // index.
    changePersistentIndexList(FSavedFrom, to);
    FSaved.clear();
    FSavedFrom.clear();
    emit layoutChanged();
}

// ---------------------------------------------------------------------------
// Source notifications

void TGroupingModel::OnRowsInserted(const QModelIndex& parent, int first, int last)
{
    // Inside a layout change these signals are ignored, as RestoreLayout rebuilds the tree from
    // the source anyway.
    if (parent.isValid() || !Active() || FInLayout)
        return;
    for (int r = first; r <= last; ++r)
        InsertSlot(int(FSource->index(r, 0).internalId()));
}

void TGroupingModel::OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid() || !Active() || FInLayout)
        return;
    // The source still holds the rows at this point, so the row numbers stay valid through the
    // loop.
    for (int r = last; r >= first; --r)
        RemoveSlot(int(FSource->index(r, 0).internalId()));
}

void TGroupingModel::OnRowsMoved(const QModelIndex& parent, int start, int end, const QModelIndex& destination, int row)
{
    if (parent.isValid() || destination.isValid() || !Active() || FInLayout)
        return;
    const int count = end - start + 1;
    // The target row is counted before the move. Rows 1 to 2 moved to 5 now start at 5 - 2 = 3;
    // moved to 0 they start at 0.
    const int first = row > end ? row - count : row;
    for (int r = first; r < first + count; ++r)
        Reposition(int(FSource->index(r, 0).internalId()));
}

void TGroupingModel::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&)
{
    if (!topLeft.isValid() || topLeft.parent().isValid() || !Active() || FInLayout)
        return;
    // Each changed row is tested on its own, because any edit may alter a grouped value or the
    // sort place.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
        Reposition(int(FSource->index(r, 0).internalId()));
}

void TGroupingModel::OnLayoutAboutToBeChanged()
{
    if (FInLayout || FResetting)
        return;
    // The flag stays set until OnLayoutChanged, which keeps the row handlers away from a tree that
    // no longer matches the source.
    FInLayout = true;
    SaveLayout();
}

void TGroupingModel::OnLayoutChanged()
{
    if (!FInLayout || FResetting)
        return;
    RestoreLayout();
    FInLayout = false;
}

void TGroupingModel::OnAboutToBeReset()
{
    if (FResetting)
        return;
    if (FInLayout) {
        // A reset inside a layout change: the saved places are void.
        changePersistentIndexList(FSavedFrom, QModelIndexList(FSavedFrom.size()));
        FSaved.clear();
        FSavedFrom.clear();
        FInLayout = false;
        // Closes the layout change that SaveLayout announced, before the reset begins.
        emit layoutChanged();
    }
    FResetting = true;
    beginResetModel();
    Clear();
}

void TGroupingModel::OnReset()
{
    // A reset that was not announced is begun here, so that endResetModel has its partner.
    if (!FResetting)
        beginResetModel();
    FResetting = false;
    Rebuild();
    endResetModel();
}

// ---------------------------------------------------------------------------
// Look-ups

bool TGroupingModel::IsGroupRow(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && (index.internalId() & GroupTag);
}

int TGroupingModel::GroupRowCount(const QModelIndex& index) const
{
    if (!IsGroupRow(index))
        return 0;
    const TGroup* g = GroupOfId(index.internalId());
    return g ? g->Count : 0;
}

int TGroupingModel::SlotOfIndex(const QModelIndex& index) const
{
    // Group rows, invalid indexes and indexes of other models all give NoSlot.
    if (!index.isValid() || index.model() != this || (index.internalId() & GroupTag))
        return TMemData::NoSlot;
    return int(index.internalId());
}

QModelIndex TGroupingModel::IndexOfSlot(int slot, int column) const
{
    if (!Active() || slot < 0 || size_t(slot) >= FLeafOf.size() || !FLeafOf[size_t(slot)] || column < 0
        || column >= FColumnCount)
        return {};
    // The row number is the position inside the leaf, not in the whole list.
    return createIndex(FOrder.PositionOf(slot), column, quintptr(slot));
}

QModelIndex TGroupingModel::mapToSource(const QModelIndex& index) const
{
    const int slot = SlotOfIndex(index);
    if (slot == TMemData::NoSlot || !Active())
        return {};
    return FSource->IndexOfBookmark(Data()->SlotBookmark(slot), index.column());
}

QModelIndex TGroupingModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != FSource)
        return {};
    // The slot is the internal id in both models, so no search is needed in this direction.
    return IndexOfSlot(int(sourceIndex.internalId()), sourceIndex.column());
}

QModelIndexList TGroupingModel::GroupIndexes() const
{
    QModelIndexList list;
    if (!Active() || Levels() == 0)
        return list;
    std::vector<const TGroup*> stack{FRoot};
    while (!stack.empty()) {
        const TGroup* g = stack.back();
        stack.pop_back();
        if (g != FRoot)
            list << IndexOfGroup(g);
        // Children are pushed in reverse, so they come off the stack in display order and each
        // group precedes its subgroups.
        for (auto it = g->Children.rbegin(); it != g->Children.rend(); ++it)
            stack.push_back(*it);
    }
    return list;
}

// ---------------------------------------------------------------------------
// QAbstractItemModel

QModelIndex TGroupingModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!Active() || row < 0 || column < 0 || column >= FColumnCount)
        return {};
    const TGroup* g = FRoot;
    if (parent.isValid()) {
        // Only a group row in column 0 has children; data rows end the tree.
        if (parent.model() != this || parent.column() != 0 || !(parent.internalId() & GroupTag))
            return {};
        g = GroupOfId(parent.internalId());
        if (!g)
            return {};
    }
    if (IsLeaf(g)) {
        const int slot = FOrder.At(g->Rows, row);
        return slot == Nil ? QModelIndex() : createIndex(row, column, quintptr(slot));
    }
    if (size_t(row) >= g->Children.size())
        return {};
    return createIndex(row, column, GroupTag | quintptr(g->Children[size_t(row)]->Id));
}

QModelIndex TGroupingModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.model() != this || !Active())
        return {};
    if (child.internalId() & GroupTag) {
        const TGroup* g = GroupOfId(child.internalId());
        // A top-level group has the root as parent, which comes out as the invalid index.
        return g ? IndexOfGroup(g->Parent) : QModelIndex();
    }
    const size_t slot = size_t(child.internalId());
    return slot < FLeafOf.size() ? IndexOfGroup(FLeafOf[slot]) : QModelIndex();
}

int TGroupingModel::rowCount(const QModelIndex& parent) const
{
    if (!Active())
        return 0;
    const TGroup* g = FRoot;
    if (parent.isValid()) {
        if (parent.column() != 0 || !(parent.internalId() & GroupTag))
            return 0;
        g = GroupOfId(parent.internalId());
        if (!g)
            return 0;
    }
    return IsLeaf(g) ? FOrder.Count(g->Rows) : int(g->Children.size());
}

int TGroupingModel::columnCount(const QModelIndex&) const
{
    return Active() ? FColumnCount : 0;
}

bool TGroupingModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TGroupingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || !Active())
        return {};
    if (index.internalId() & GroupTag) {
        const TGroup* g = GroupOfId(index.internalId());
        if (!g)
            return {};
        switch (role) {
        // The caption appears in column 0 alone; the other group roles answer in every column.
        case Qt::DisplayRole: return index.column() == 0 ? QVariant(g->Shown.toString()) : QVariant();
        case GroupLevelRole: return g->Level;
        case GroupColumnRole: return FFields[size_t(g->Level)];
        case GroupCountRole: return g->Count;
        case GroupValueRole: return g->Shown;
        default: return {};
        }
    }
    if (role == GroupLevelRole)
        return -1;
    return FSource->data(mapToSource(index), role);
}

bool TGroupingModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // A group row has no source index, so editing it returns false. An edit of a data row reaches
    // this tree through the source's dataChanged.
    const QModelIndex source = mapToSource(index);
    return source.isValid() && FSource->setData(source, value, role);
}

QVariant TGroupingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return FSource ? FSource->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags TGroupingModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !Active())
        return Qt::NoItemFlags;
    if (index.internalId() & GroupTag)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The extra flag tells views that a data row never opens.
    return FSource->flags(mapToSource(index)) | Qt::ItemNeverHasChildren;
}

void TGroupingModel::sort(int column, Qt::SortOrder order)
{
    // The source does the sorting and its layout signals rebuild the tree, where Descending reads
    // the new direction.
    if (FSource)
        FSource->sort(column, order);
}
