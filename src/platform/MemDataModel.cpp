/*
 * Presents a TMemData dataset to Qt views as a flat table or, when parent key fields are set, as a
 * tree. Records are addressed by slot: the slot goes into an index's internal id, and FOrder turns
 * slots into row numbers and back, with filtered-out rows kept in the order at weight 0. The
 * dataset reports changes through the observer methods, which update the order and emit the
 * matching Qt signals. Small changes become row inserts, removes and moves; larger or structural
 * ones go through Relayout and usually Rebuild. ResolveFields has to run before Rebuild whenever
 * fields or sort settings change, and signals about rows are held back while FSilent is set.
 */
#include "platform/MemDataModel.h"

#include <algorithm>

TMemDataModel::TMemDataModel(TMemData* data, QObject* parent)
    : QAbstractItemModel(parent)
{
    SetMemData(data);
}

// Leaves the dataset's observer list, so that it does not notify a destroyed model. FData is
// already null here if the dataset went first, because MemDataDestroyed clears it.
TMemDataModel::~TMemDataModel()
{
    if (FData)
        FData->RemoveObserver(this);
}

void TMemDataModel::SetMemData(TMemData* data)
{
    if (data == FData)
        return;
    beginResetModel();
    if (FData)
        FData->RemoveObserver(this);
    FData = data;
    if (FData)
        FData->AddObserver(this);
    FReloading = false;
    FReloadFrom.clear();
    FReloadKeys.clear();
    // The column count is cached, so that views see a stable number until the model has announced
    // a change. This is why data() and FieldOfColumn() check a column against both this count and
    // the dataset's own.
    FColumnCount = FData && FData->Active() ? FData->FieldCount() : 0;
    ResolveFields();
    Rebuild();
    endResetModel();
}

void TMemDataModel::SetColumnCaption(const QString& fieldName, const QString& caption)
{
    // Stored under the lower-case name, the same form headerData() looks up. The field need not
    // exist yet: the caption waits for it.
    FCaptions.insert(fieldName.toLower(), caption);
    const int column = ColumnOfField(fieldName);
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

// ---------------------------------------------------------------------------
// Structure

void TMemDataModel::EnsureCapacity()
{
    if (!FData)
        return;
    const int capacity = FData->SlotCapacity();
    if (FOrder.Capacity() < capacity)
        FOrder.Grow(std::max(capacity, FOrder.Capacity() * 2));
    // Sort keys take memory for sorted models alone; in the dataset's order FKeys may be shorter
    // than the slot range and must not be read.
    if (FSortField >= 0 && int(FKeys.size()) < FOrder.Capacity())
        FKeys.resize(size_t(FOrder.Capacity()));
    if (IsTree() && int(FParent.size()) < FOrder.Capacity()) {
        FParent.resize(size_t(FOrder.Capacity()), Nil);
        FChildRoot.resize(size_t(FOrder.Capacity()), Nil);
    }
}

// Turns the remembered field names into field indexes. The names are what the model keeps, so a
// sort or a tree setting made while the dataset is closed, or before its fields change, takes
// effect at the next call.
void TMemDataModel::ResolveFields()
{
    // With -1 the rows follow the dataset's order; this also happens when the named sort field
    // does not exist.
    FSortField = -1;
    FParentFields.clear();
    if (!FData || !FData->Active())
        return;
    if (!FSortFieldName.isEmpty()) {
        if (const TMemField* field = FData->FindField(FSortFieldName))
            FSortField = field->Index();
    }
    for (const QString& name : std::as_const(FParentFieldNames)) {
        const TMemField* field = FData->FindField(name);
        if (!field) {
            // Without all its fields there is no parent key: every row is
            // a top-level row.
            FParentFields.clear();
            break;
        }
        FParentFields.push_back(field->Index());
    }
}

// Empties the order and the tree links but keeps the arrays' sizes. FKeys is left as it is, since
// a row's key is computed again before it is used.
void TMemDataModel::Clear()
{
    FOrder.Clear();
    FTopRoot = Nil;
    std::fill(FChildRoot.begin(), FChildRoot.end(), Nil);
    std::fill(FParent.begin(), FParent.end(), Nil);
    FOrphans.clear();
    FOrphanKey.clear();
    FCycleCuts = 0;
}

// The one ordering that insertion, neighbour tests and move targets share. Two different rows must
// not compare equal, or a row's place would be ambiguous, so ties are always settled by a second
// criterion.
bool TMemDataModel::Less(int a, int b) const
{
    if (FSortField >= 0) {
        // The cached keys decide nearly always, without touching the cells.
        int r = TMemData::CompareSortKeys(FKeys[size_t(a)], FKeys[size_t(b)]);
        // A result of 2 means the cached keys cannot decide, so the cells themselves are compared.
        if (r == 2)
            r = FData->CompareSlots(FSortField, a, b, FSortCase);
        // The direction applies to unequal values alone: ties go by ascending bookmark id in a
        // descending sort too.
        if (r != 0)
            return FSortOrder == Qt::AscendingOrder ? r < 0 : r > 0;
        // Equal values keep the order in which the rows were created.
        return FData->SlotBookmark(a).Id < FData->SlotBookmark(b).Id;
    }
    return FData->RowOfSlot(a) < FData->RowOfSlot(b);
}

// Builds the order from nothing and emits no signals, so callers wrap it in a layout change or a
// model reset. Parents, orphans and cycle cuts are worked out again, which makes it the fallback
// when a single-row update cannot tell the outcome.
void TMemDataModel::Rebuild()
{
    Clear();
    if (!Active())
        return;
    EnsureCapacity();
    // Set before anything is built. Without a sort field the hints are switched off, because
    // HintOf reads FKeys, which is not maintained then.
    FOrder.SetHints(FSortField >= 0 ? &TMemDataModel::HintOf : nullptr, this);
    std::vector<int> rows;
    rows.reserve(size_t(FData->RecordCount()));
    FData->CollectSlots(rows);
    std::vector<std::uint8_t> weights;

    if (!IsTree()) {
        // The order takes each row's hint from its key (FKeys): reading
        // them there costs less than a sorted copy of the keys.
        if (FSortField >= 0)
            FData->SortSlots(rows, FSortField, FSortOrder == Qt::AscendingOrder, FSortCase, false, &FKeys);
        weights.resize(rows.size());
        // Rejected rows go into the order too, with weight 0, so that a later filter change can
        // show them without sorting again.
        for (size_t i = 0; i < rows.size(); ++i)
            weights[i] = Accept(rows[i]) ? 1 : 0;
        FTopRoot = FOrder.Build(rows.data(), int(rows.size()), weights.data());
        return;
    }

    // Parents are resolved for all rows before any sibling list is built, because a child may come
    // before its parent in the dataset.
    for (const int slot : rows) {
        const int parent = ResolveParent(slot);
        FParent[size_t(slot)] = parent;
        if (parent == Nil)
            SetOrphan(slot, ParentKeyOf(slot));
    }
    // A row that would be its own ancestor becomes a top-level row.
    std::vector<std::uint8_t> state(FParent.size(), 0);   // 1 on the path, 2 done
    std::vector<int> path;
    for (const int slot : rows) {
        int x = slot;
        // Follows the parent links until a top-level row or a row seen before. Meeting a 1 means
        // that this same walk has come back to itself. For A under B, B under C and C under A, a
        // walk from A marks all three, meets A again and makes A top-level, leaving C under A and
        // B under C.
        while (x != Nil && state[size_t(x)] == 0) {
            state[size_t(x)] = 1;
            path.push_back(x);
            x = FParent[size_t(x)];
        }
        if (x != Nil && state[size_t(x)] == 1) {
            FParent[size_t(x)] = Nil;
            ++FCycleCuts;
        }
        // Marking the path as done lets later walks stop there, so each row is walked through once
        // however deep the tree is.
        for (const int y : path)
            state[size_t(y)] = 2;
        path.clear();
    }
    // Siblings together, in the dataset's order, then sorted.
    std::stable_sort(rows.begin(), rows.end(),
                     [this](int a, int b) { return FParent[size_t(a)] < FParent[size_t(b)]; });
    for (size_t begin = 0; begin < rows.size();) {
        const int parent = FParent[size_t(rows[begin])];
        size_t end = begin;
        while (end < rows.size() && FParent[size_t(rows[end])] == parent)
            ++end;
        if (FSortField >= 0) {
            // SortSlots works on a whole vector, so each sibling group is copied out, sorted and
            // written back to its place.
            std::vector<int> siblings(rows.begin() + qsizetype(begin), rows.begin() + qsizetype(end));
            FData->SortSlots(siblings, FSortField, FSortOrder == Qt::AscendingOrder, FSortCase, false, &FKeys);
            std::copy(siblings.begin(), siblings.end(), rows.begin() + qsizetype(begin));
        }
        weights.resize(end - begin);
        for (size_t i = begin; i < end; ++i)
            weights[i - begin] = Accept(rows[i]) ? 1 : 0;
        RootOf(parent) = FOrder.Build(rows.data() + begin, int(end - begin), weights.data());
        begin = end;
    }
}

// Recomputes the cached key and then the hint derived from it. The two must change together, since
// the order would otherwise search with a hint that contradicts the key.
void TMemDataModel::UpdateKey(int slot)
{
    if (FSortField < 0)
        return;
    FKeys[size_t(slot)] = FData->SortKeyOf(slot, FSortField, FSortCase);
    FOrder.RefreshHint(slot);
}

// The order hint of a row: its key's words, reversed when descending. NULL,
// which comes first ascending and last descending, gets the lowest or the
// highest hint.
TRowOrder::THint TMemDataModel::HintOfKey(const TMemSortKey& key) const
{
    const bool ascending = FSortOrder == Qt::AscendingOrder;
    if (key.Length < 0)
        return ascending ? TRowOrder::THint{} : TRowOrder::THint{~quint64(0), ~quint64(0)};
    // Complementing the words turns the comparison round: 9 is above 5, but ~9 is below ~5, so in
    // a descending sort the row with 9 comes first.
    return ascending ? TRowOrder::THint{key.K0, key.K1} : TRowOrder::THint{~key.K0, ~key.K1};
}

// A static function because the order takes a plain function pointer; the model comes back through
// the context given to SetHints.
TRowOrder::THint TMemDataModel::HintOf(const void* context, int slot)
{
    const auto* model = static_cast<const TMemDataModel*>(context);
    return model->HintOfKey(model->FKeys[size_t(slot)]);
}

// Puts a row that is not in the order into its parent's sibling list. The row's parent link and,
// when sorted, its key must be up to date beforehand, as both decide where it lands.
void TMemDataModel::Place(int slot, bool weight)
{
    int& root = RootOf(ParentOf(slot));
    // A tree in the dataset's order also searches with Less, since the nearest earlier row of the
    // dataset may belong to another parent.
    if (FSortField >= 0 || IsTree()) {
        const TRowOrder::THint hint = FSortField >= 0 ? HintOf(this, slot) : TRowOrder::THint{};
        FOrder.InsertSorted(root, slot, weight, [this](int a, int b) { return Less(a, b); },
                            FSortField >= 0 ? &hint : nullptr);
        return;
    }
    // The dataset's order: right after the nearest row before it.
    int prior = FData->PriorSlot(slot);
    // Rows of the dataset that the order does not hold yet, such as others of the same batch, are
    // skipped. If none is left, prior ends as Nil and the row has no predecessor.
    while (prior != Nil && !FOrder.Contains(prior))
        prior = FData->PriorSlot(prior);
    FOrder.InsertAfter(root, prior, slot, weight);
}

// Tests a row against its direct neighbours. This is enough to place it only while the rows around
// it are sorted, which BatchChanged checks separately.
bool TMemDataModel::InPlace(int slot) const
{
    if (FSortField < 0)
        return true;   // an edit does not move a row in the dataset's order
    const int prior = FOrder.Prev(slot);
    const int next = FOrder.Next(slot);
    return (prior == Nil || Less(prior, slot)) && (next == Nil || Less(slot, next));
}

// A row counts as shown if it and all its ancestors are in the order with a nonzero weight, so
// filtering out a parent hides its whole subtree. The loop ends because parent links are kept free
// of cycles.
bool TMemDataModel::Shown(int slot) const
{
    for (int x = slot; x != Nil; x = ParentOf(x)) {
        if (!FOrder.Contains(x) || !FOrder.Weight(x))
            return false;
    }
    return true;
}

QModelIndex TMemDataModel::IndexOfSlot(int slot, int column) const
{
    if (!Active() || slot < 0 || column < 0 || column >= FColumnCount || !Shown(slot))
        return {};
    // The internal id holds the slot and not the row number, so the record can still be found from
    // an index after rows have moved.
    return createIndex(FOrder.PositionOf(slot), column, quintptr(slot));
}

void TMemDataModel::EmitRowChanged(int slot)
{
    if (FSilent || !Active() || !Shown(slot))
        return;
    const int row = FOrder.PositionOf(slot);
    emit dataChanged(createIndex(row, 0, quintptr(slot)), createIndex(row, FColumnCount - 1, quintptr(slot)),
                     {Qt::DisplayRole, Qt::EditRole});
}

// ---------------------------------------------------------------------------
// Tree links

QString TMemDataModel::ParentKeyOf(int slot) const
{
    return FParentFields.empty() ? QString() : FData->FieldsKeyText(slot, FParentFields);
}

// Finds the parent by its key. Nil means top-level: the row has no parent key, no row has that
// key, or the row names itself.
int TMemDataModel::ResolveParent(int slot) const
{
    const QString key = ParentKeyOf(slot);
    if (key.isEmpty())
        return Nil;
    const int parent = FData->SlotOfKey(key);
    return parent == slot ? Nil : parent;
}

// Records which missing parent key a row waits for; an empty key just ends the wait. FOrphans
// counts the waiting rows per key and FOrphanKey remembers each row's key, so that the right count
// can be lowered later.
void TMemDataModel::SetOrphan(int slot, const QString& parentKey)
{
    const auto old = FOrphanKey.constFind(slot);
    if (old != FOrphanKey.cend()) {
        // The entry is dropped at zero, because NeedsRebuild asks whether the key exists and does
        // not look at the count. With two rows waiting for one key, the first to leave lowers it
        // to 1 and the second removes it.
        auto count = FOrphans.find(*old);
        if (count != FOrphans.end() && --*count == 0)
            FOrphans.erase(count);
        FOrphanKey.erase(old);
    }
    if (!parentKey.isEmpty()) {
        ++FOrphans[parentKey];
        FOrphanKey.insert(slot, parentKey);
    }
}

// Tells whether a change to this row can affect the parents of other rows, in which case updating
// the row alone would leave the tree wrong.
bool TMemDataModel::NeedsRebuild(int slot) const
{
    // A cut cycle may close or open with any change.
    if (FCycleCuts > 0)
        return true;
    if (!FData->HasKey())
        return false;
    const QString key = FData->SlotKey(slot);
    // Rows waiting for this key join it; with a duplicate key, which row is
    // the parent depends on the dataset's order.
    return FOrphans.contains(key) || FData->CountOfKey(key) > 1;
}

// ---------------------------------------------------------------------------
// Row changes

void TMemDataModel::InsertRow(int slot)
{
    if (FOrder.Contains(slot))
        return;
    UpdateKey(slot);
    int parent = Nil;
    if (IsTree()) {
        if (NeedsRebuild(slot)) {
            Relayout([this] { Rebuild(); }, false);
            return;
        }
        parent = ResolveParent(slot);
        // The link must be set before Place, which looks up the sibling list through it.
        FParent[size_t(slot)] = parent;
        SetOrphan(slot, parent == Nil ? ParentKeyOf(slot) : QString());
    }
    const bool accepted = Accept(slot);
    // Placed with weight 0 first: the row number is then known for beginInsertRows while the
    // visible row count is still the old one. Raising the weight between the begin and end calls
    // makes the row appear.
    Place(slot, false);
    if (!FSilent && accepted && (parent == Nil || Shown(parent))) {
        const int row = FOrder.PositionOf(slot);
        beginInsertRows(ParentIndex(parent), row, row);
        FOrder.SetWeight(slot, true);
        endInsertRows();
    } else {
        FOrder.SetWeight(slot, accepted);
    }
}

void TMemDataModel::RemoveRow(int slot)
{
    if (!FOrder.Contains(slot))
        return;
    const int parent = ParentOf(slot);
    if (IsTree()) {
        // Children have to be given new parents, and losing a row of a cut cycle can make the cut
        // unnecessary, so both cases are worked out anew.
        if (FChildRoot[size_t(slot)] != Nil || FCycleCuts > 0) {
            // Its children become top-level rows.
            Relayout([this] { Rebuild(); }, false);
            return;
        }
        SetOrphan(slot, QString());
    }
    if (!FSilent && Shown(slot)) {
        // The position has to be read before the erase, and the erase has to fall between the
        // begin and end calls.
        const int row = FOrder.PositionOf(slot);
        beginRemoveRows(ParentIndex(parent), row, row);
        FOrder.Erase(RootOf(parent), slot);
        endRemoveRows();
    } else {
        FOrder.Erase(RootOf(parent), slot);
    }
}

// Brings one edited row up to date: its parent, its place and its visibility. With keyUpdated the
// caller has already refreshed the sort key, so the old one is gone and the neighbours must be
// asked instead.
void TMemDataModel::ChangeRow(int slot, bool keyUpdated)
{
    if (!FOrder.Contains(slot))
        return;
    // Whether the row may have to move: not while its sort key is the same
    // (an edit of another column); surely when the key changed; for keys
    // that cannot tell (long texts alike in front), ask its neighbours.
    bool maybeMoved = FSortField >= 0;
    bool askNeighbours = keyUpdated;
    if (maybeMoved && !keyUpdated) {
        const TMemSortKey old = FKeys[size_t(slot)];
        UpdateKey(slot);
        const int change = TMemData::CompareSortKeys(old, FKeys[size_t(slot)]);
        maybeMoved = change != 0;
        askNeighbours = change == 2;
    }
    // Evaluated when it is needed and not in advance, since a row whose key clearly changed is
    // treated as out of place without a look at its neighbours.
    auto inPlace = [&] { return !maybeMoved || (askNeighbours && InPlace(slot)); };
    const int parent = ParentOf(slot);
    if (IsTree()) {
        // The children of a row share one parent key, so looking up the first child's parent
        // answers for all of them.
        const int firstChild = FOrder.First(FChildRoot[size_t(slot)]);
        if ((firstChild != Nil && ResolveParent(firstChild) != slot) || NeedsRebuild(slot)) {
            // Its key changed: children leave it, or waiting rows join it.
            Relayout([this] { Rebuild(); }, false);
            return;
        }
        const int newParent = ResolveParent(slot);
        // Walks up from the new parent. If B lies under A and A now names B as its parent, the
        // walk goes from B to A and meets the changed row.
        for (int x = newParent; x != Nil; x = FParent[size_t(x)]) {
            if (x == slot) {
                // It would be its own ancestor: where the cycle is cut is
                // decided as a rebuild decides it.
                Relayout([this] { Rebuild(); }, false);
                return;
            }
        }
        SetOrphan(slot, newParent == Nil ? ParentKeyOf(slot) : QString());
        if (newParent != parent) {
            const bool accepted = Accept(slot);
            const bool oldShown = !FSilent && Shown(slot);
            const bool newShown = !FSilent && accepted && (newParent == Nil || Shown(newParent));
            if (oldShown && newShown) {
                const int oldRow = FOrder.PositionOf(slot);
                // The target row must be known before beginMoveRows. It needs no correction for
                // the row's own removal, because the two parents differ.
                const int newRow = FOrder.CountBefore(RootOf(newParent), [&](int x) { return Less(x, slot); });
                beginMoveRows(ParentIndex(parent), oldRow, oldRow, ParentIndex(newParent), newRow);
                FOrder.Erase(RootOf(parent), slot);
                FParent[size_t(slot)] = newParent;
                Place(slot, true);
                endMoveRows();
                EmitRowChanged(slot);
                return;
            }
            // The row is visible on at most one side here, so it is a plain removal, a plain
            // insertion or a silent change. It goes in with weight 0 and is then revealed, as in
            // InsertRow.
            if (oldShown) {
                const int row = FOrder.PositionOf(slot);
                beginRemoveRows(ParentIndex(parent), row, row);
                FOrder.Erase(RootOf(parent), slot);
                endRemoveRows();
            } else {
                FOrder.Erase(RootOf(parent), slot);
            }
            FParent[size_t(slot)] = newParent;
            Place(slot, false);
            if (newShown) {
                const int row = FOrder.PositionOf(slot);
                beginInsertRows(ParentIndex(newParent), row, row);
                FOrder.SetWeight(slot, true);
                endInsertRows();
            } else {
                FOrder.SetWeight(slot, accepted);
            }
            return;
        }
    }

    int& root = RootOf(parent);
    const bool accepted = Accept(slot);
    const bool context = parent == Nil || Shown(parent);
    // While FSilent is set both flags are false, so the row takes the branch without signals and
    // the surrounding layout change does the telling.
    const bool oldShown = !FSilent && context && FOrder.Weight(slot);
    const bool newShown = !FSilent && context && accepted;
    auto reposition = [&](bool weight) {
        FOrder.Erase(root, slot);
        Place(slot, weight);
    };
    if (!oldShown && !newShown) {
        if (!inPlace())
            reposition(accepted);
        else
            FOrder.SetWeight(slot, accepted);
        return;
    }
    if (oldShown && !newShown) {
        const int row = FOrder.PositionOf(slot);
        beginRemoveRows(ParentIndex(parent), row, row);
        // Hidden at its old place first, so that the removal is reported for the row number views
        // know; any move afterwards is invisible.
        FOrder.SetWeight(slot, false);
        endRemoveRows();
        if (!inPlace())
            reposition(false);
        return;
    }
    if (!oldShown) {
        // The reverse order of hiding: the row moves while its weight is still 0, and is then
        // inserted at its final number.
        if (!inPlace())
            reposition(false);
        const int row = FOrder.PositionOf(slot);
        beginInsertRows(ParentIndex(parent), row, row);
        FOrder.SetWeight(slot, true);
        endInsertRows();
        return;
    }
    if (inPlace()) {
        EmitRowChanged(slot);
        return;
    }
    // Moved by its new value: tell views a move, so that they keep the row.
    const int oldRow = FOrder.PositionOf(slot);
    const TRowOrder::THint hint = HintOf(this, slot);
    // Counts the visible rows that come before the new value, leaving out the row itself, so this
    // is its number after the move.
    const int newRow = FOrder.CountBefore(root, [&](int x) { return Less(x, slot); }, slot, &hint);
    if (newRow == oldRow) {
        reposition(true);   // moved among hidden rows only
        EmitRowChanged(slot);
        return;
    }
    const QModelIndex parentIndex = ParentIndex(parent);
    // Qt expects the destination as counted before the row is taken out, so a downward move needs
    // one more. Moving row 0 of four to final row 2 gives newRow 2 and destination 3; moving row 3
    // up to row 1 passes 1 unchanged.
    beginMoveRows(parentIndex, oldRow, oldRow, parentIndex, newRow > oldRow ? newRow + 1 : newRow);
    reposition(true);
    endMoveRows();
    EmitRowChanged(slot);
}

// Runs a change inside one layout change and carries the persistent indexes over, so that
// selections and current items stay on their records. Within another Relayout it just runs the
// change, since the outer call already does the telling.
void TMemDataModel::Relayout(const std::function<void()>& change, bool byKey, QAbstractItemModel::LayoutChangeHint hint)
{
    if (FSilent) {
        change();
        return;
    }
    emit layoutAboutToBeChanged({}, hint);
    // Taken after the signal, because receivers may create persistent indexes in response to it.
    const QModelIndexList from = persistentIndexList();
    std::vector<int> rows;
    QStringList keys;
    rows.reserve(size_t(from.size()));
    for (const QModelIndex& index : from) {
        const int slot = int(index.internalId());
        rows.push_back(slot);
        // A removed row's values stay readable while views are told.
        const bool gone = FData && !FData->IsLiveSlot(slot) && slot < FData->SlotCapacity();
        // With byKey, the key of a removed row is noted before the change, so that an index can
        // pass to a row that was deleted and inserted again under the same key.
        keys << (byKey && gone && FData->HasKey() ? FData->SlotKey(slot) : QString());
    }
    FSilent = true;
    // Clears the flag even if the change throws; otherwise the model would go on without row
    // signals.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FSilent};
    change();
    FSilent = false;
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        int slot = rows[size_t(i)];
        // A live slot is still the same record. Otherwise the noted key is looked up; an index
        // whose row is gone or filtered out becomes invalid.
        if (!FData || !FData->IsLiveSlot(slot))
            slot = keys[i].isEmpty() ? Nil : FData->SlotOfKey(keys[i]);
        to << (slot == Nil ? QModelIndex() : IndexOfSlot(slot, from[i].column()));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, hint);
}

// ---------------------------------------------------------------------------
// Dataset notifications

void TMemDataModel::RowInserted(int slot)
{
    if (!Active() || FReloading)
        return;
    EnsureCapacity();
    InsertRow(slot);
}

void TMemDataModel::RowRemoved(int slot)
{
    if (!Active() || FReloading)
        return;
    RemoveRow(slot);
}

void TMemDataModel::RowChanged(int slot)
{
    if (!Active() || FReloading)
        return;
    ChangeRow(slot);
}

// A flat sorted model does not depend on the dataset's row order, since its ties go by bookmark
// id, so there is nothing to do for it.
void TMemDataModel::Reordered()
{
    // A tree depends on the dataset's order through duplicate keys.
    if (!Active() || FReloading || (FSortField >= 0 && !IsTree()))
        return;
    Relayout([this] { Rebuild(); }, false);
}

// Applies a bracket of changes in one of two ways: row by row with exact signals for a small
// batch, or as a single layout change. The dataset already holds the final state, while FOrder
// still shows the state before the batch.
void TMemDataModel::BatchChanged(const TMemDataBatch& batch)
{
    if (!Active() || FReloading)
        return;
    EnsureCapacity();
    const bool datasetOrder = FSortField < 0;
    std::vector<int> inserted;
    auto takeInserted = [&] {
        inserted = batch.Inserted;
        if (datasetOrder && !IsTree()) {
            // Each goes right after its predecessor, so take them in order.
            std::sort(inserted.begin(), inserted.end(),
                      [this](int a, int b) { return FData->RowOfSlot(a) < FData->RowOfSlot(b); });
        }
    };
    const bool reorder = batch.Reordered && (datasetOrder || IsTree());
    // In a tree a row of the batch may hang under another row of it, which
    // each row told on its own would not find yet: only a single row there.
    bool rowSignals = !reorder && batch.Size() <= (IsTree() ? 1 : RowSignalLimit);
    // All keys are refreshed before the first comparison, because a row may be compared with a
    // neighbour that changed in the same batch.
    for (const int slot : batch.Changed) {
        if (FOrder.Contains(slot))
            UpdateKey(slot);
    }
    int misplaced = Nil;
    if (rowSignals && !IsTree()) {
        // The order was sorted before the bracket; pairs of unchanged rows
        // still are. Changed rows that compare wrongly with a neighbour must
        // move. One can move on its own when the rows around it are in order
        // (then everything else is sorted); else each would be placed among
        // misplaced ones, and one layout change places them all.
        for (const int slot : batch.Changed) {
            if (!FOrder.Contains(slot) || InPlace(slot))
                continue;
            if (misplaced != Nil) {
                rowSignals = false;
                break;
            }
            misplaced = slot;
        }
        if (rowSignals && misplaced != Nil) {
            const int prior = FOrder.Prev(misplaced);
            const int next = FOrder.Next(misplaced);
            // One failing row is not proof that the rest is sorted. If 10, 20, 30 become 35, 40,
            // 30, only the 40 fails its own test, yet 35 before 30 is wrong too, so moving the 40
            // alone would not do.
            if (prior != Nil && next != Nil && !Less(prior, next))
                rowSignals = false;
        }
    }
    if (rowSignals) {
        takeInserted();
        for (const int slot : batch.Removed)
            RemoveRow(slot);
        // The misplaced row goes first, so that the other changed rows and the inserted ones meet
        // a sorted order.
        if (misplaced != Nil)
            ChangeRow(misplaced, true);
        for (const int slot : batch.Changed) {
            if (slot != misplaced)
                ChangeRow(slot, true);
        }
        for (const int slot : inserted)
            InsertRow(slot);
        return;
    }
    // One layout change. Patching the order costs O(k log n); past an
    // eighth of the rows (or for a tree) building it anew is cheaper.
    const bool rebuild = reorder || IsTree() || qint64(batch.Size()) * 8 > FData->RecordCount();
    Relayout([&] {
        if (rebuild) {
            Rebuild();
            return;
        }
        for (const int slot : batch.Removed)
            RemoveRow(slot);
        // Every changed row out first, so that each goes back into a sorted
        // order.
        std::vector<int> changed;
        for (const int slot : batch.Changed) {
            if (!FOrder.Contains(slot))
                continue;
            if (datasetOrder) {
                // In the dataset's order an edit cannot move a row, so its filter result is all
                // that has to be updated.
                FOrder.SetWeight(slot, Accept(slot));
            } else {
                // Using the top root is enough, because trees take the rebuild branch.
                FOrder.Erase(FTopRoot, slot);
                changed.push_back(slot);
            }
        }
        for (const int slot : changed)
            Place(slot, Accept(slot));
        takeInserted();
        for (const int slot : inserted)
            InsertRow(slot);
    }, true);
}

// Opens a layout change that stays open until ReloadFinished. Slots may stand for other records
// after the reload, so the persistent indexes are remembered by record key; without a key they
// cannot be restored.
void TMemDataModel::ReloadStarting()
{
    if (!FData)
        return;
    FReloading = true;
    emit layoutAboutToBeChanged();
    FReloadFrom = persistentIndexList();
    FReloadKeys.clear();
    for (const QModelIndex& index : std::as_const(FReloadFrom)) {
        const int slot = int(index.internalId());
        FReloadKeys << (FData->HasKey() && slot < FData->SlotCapacity() ? FData->SlotKey(slot) : QString());
    }
    // Cleared at once, so that the order does not lead to old slots while the dataset reloads.
    Clear();
}

// Closes what ReloadStarting opened. If no reload is open, the model is simply reset.
void TMemDataModel::ReloadFinished(bool fieldsChanged)
{
    if (!FReloading) {
        beginResetModel();
        FColumnCount = FData && FData->Active() ? FData->FieldCount() : 0;
        ResolveFields();
        Rebuild();
        endResetModel();
        return;
    }
    FReloading = false;
    const QModelIndexList from = FReloadFrom;
    const QStringList keys = FReloadKeys;
    FReloadFrom.clear();
    FReloadKeys.clear();
    const int columns = FData && FData->Active() ? FData->FieldCount() : 0;
    if (fieldsChanged || columns != FColumnCount) {
        // A layout change cannot announce different columns. The open one is therefore ended
        // first, with all remembered indexes made invalid, and a full reset follows.
        changePersistentIndexList(from, QModelIndexList(from.size()));
        emit layoutChanged();
        beginResetModel();
        FColumnCount = columns;
        ResolveFields();
        Rebuild();
        endResetModel();
        return;
    }
    ResolveFields();
    Rebuild();
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const int slot = keys[i].isEmpty() ? Nil : FData->SlotOfKey(keys[i]);
        to << (slot == Nil ? QModelIndex() : IndexOfSlot(slot, from[i].column()));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

// Starts a reset that lasts until EndReset. Calls do not nest: a second begin is ignored, and the
// first end closes the reset.
void TMemDataModel::BeginReset()
{
    if (FResetting)
        return;
    FResetting = true;
    beginResetModel();
    FReloading = false;
    FReloadFrom.clear();
    FReloadKeys.clear();
    Clear();
}

void TMemDataModel::EndReset()
{
    if (!FResetting)
        return;
    FResetting = false;
    FColumnCount = FData && FData->Active() ? FData->FieldCount() : 0;
    ResolveFields();
    Rebuild();
    endResetModel();
}

// Asks the processor to load memory that the coming change will use. It is a matter of speed, and
// the prefetch of the key changes no data.
void TMemDataModel::RowWillChange(int slot, bool deep)
{
    // The slot may be newer than the order's arrays, which grow when the insertion is reported, so
    // it is checked against the capacity.
    if (!Active() || FReloading || slot >= FOrder.Capacity())
        return;
    if (deep) {
        FOrder.PrefetchBlock(slot);
        return;
    }
    FOrder.Prefetch(slot);
    if (FSortField >= 0 && size_t(slot) < FKeys.size())
        __builtin_prefetch(&FKeys[size_t(slot)]);
}

// Lets go of a dataset that is being destroyed, and ends whatever was in progress, because each
// begin signal needs its matching end.
void TMemDataModel::MemDataDestroyed(TMemData* dataSet)
{
    if (dataSet != FData)
        return;
    if (FReloading) {
        FReloading = false;
        changePersistentIndexList(FReloadFrom, QModelIndexList(FReloadFrom.size()));
        FReloadFrom.clear();
        FReloadKeys.clear();
        emit layoutChanged();
    }
    // If BeginReset has already opened a reset, that one is used and closed below.
    if (!FResetting)
        beginResetModel();
    FResetting = false;
    // Cleared before the reset ends, since views query the model from that signal and must then
    // find it empty.
    FData = nullptr;
    FColumnCount = 0;
    Clear();
    endResetModel();
}

// ---------------------------------------------------------------------------
// Sorting, filtering, tree

void TMemDataModel::sort(int column, Qt::SortOrder order)
{
    const TMemField* field = FieldOfColumn(column);
    const QString name = field ? field->FieldName() : QString();
    auto change = [&] {
        FSortFieldName = name;
        FSortOrder = order;
        ResolveFields();
        Rebuild();
    };
    if (!Active() || FReloading) {
        FSortFieldName = name;
        FSortOrder = order;
        ResolveFields();
        return;
    }
    Relayout(change, false, QAbstractItemModel::VerticalSortHint);
}

void TMemDataModel::SetSortCaseSensitivity(Qt::CaseSensitivity cs)
{
    if (cs == FSortCase)
        return;
    // With no sort field the setting has no effect on the order, so it is stored without
    // disturbing the views.
    if (!Active() || FReloading || FSortField < 0) {
        FSortCase = cs;
        return;
    }
    Relayout([&] {
        FSortCase = cs;
        Rebuild();
    }, false, QAbstractItemModel::VerticalSortHint);
}

// Replaces the filter. In a flat model the rows keep their order and just their weights are
// recomputed, which avoids a new sort.
void TMemDataModel::SetFilter(TFilter filter)
{
    if (!Active() || FReloading) {
        FFilter = std::move(filter);
        return;
    }
    Relayout([&] {
        FFilter = std::move(filter);
        if (IsTree())
            Rebuild();
        else
            FOrder.Reweigh(FTopRoot, [this](int slot) { return Accept(slot); });
    }, false);
}

// Runs the current filter again, for when something it depends on has changed. The filter is
// passed by value, so moving it back into FFilter is harmless.
void TMemDataModel::InvalidateFilter()
{
    SetFilter(FFilter);
}

// Uses a reset and not a layout change, because switching between table and tree changes which
// parents exist.
void TMemDataModel::SetParentKeyFields(const QStringList& fieldNames)
{
    if (fieldNames == FParentFieldNames)
        return;
    beginResetModel();
    FParentFieldNames = fieldNames;
    // The old links are dropped; Rebuild allocates them again through EnsureCapacity if the model
    // is still a tree.
    FParent.clear();
    FChildRoot.clear();
    ResolveFields();
    if (!FReloading)
        Rebuild();
    endResetModel();
}

// ---------------------------------------------------------------------------
// Look-ups

int TMemDataModel::RowOfBookmark(const TBookmark& bookmark) const
{
    if (!Active() || FReloading)
        return -1;
    const int slot = FData->SlotOfBookmark(bookmark);
    return slot != Nil && Shown(slot) ? FOrder.PositionOf(slot) : -1;
}

QModelIndex TMemDataModel::IndexOfBookmark(const TBookmark& bookmark, int column) const
{
    if (!Active() || FReloading)
        return {};
    const int slot = FData->SlotOfBookmark(bookmark);
    return slot == Nil ? QModelIndex() : IndexOfSlot(slot, column);
}

TBookmark TMemDataModel::BookmarkOfIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || !FData)
        return {};
    return FData->SlotBookmark(int(index.internalId()));
}

TBookmark TMemDataModel::BookmarkOfRow(int row, const QModelIndex& parent) const
{
    return BookmarkOfIndex(index(row, 0, parent));
}

TMemField* TMemDataModel::FieldOfColumn(int column) const
{
    if (!FData || column < 0 || column >= FColumnCount || column >= FData->FieldCount())
        return nullptr;
    return FData->Fields()[size_t(column)];
}

int TMemDataModel::ColumnOfField(const QString& fieldName) const
{
    const TMemField* field = FData && FData->Active() ? FData->FindField(fieldName) : nullptr;
    return field && field->Index() < FColumnCount ? field->Index() : -1;
}

// ---------------------------------------------------------------------------
// QAbstractItemModel

QModelIndex TMemDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!Active() || row < 0 || column < 0 || column >= FColumnCount)
        return {};
    int parentSlot = Nil;
    if (parent.isValid()) {
        if (!IsTree() || parent.column() != 0 || parent.model() != this)
            return {};
        parentSlot = int(parent.internalId());
        if (!FOrder.Contains(parentSlot))
            return {};
    }
    const int slot = FOrder.At(RootOf(parentSlot), row);
    if (slot == Nil)
        return {};
    return createIndex(row, column, quintptr(slot));
}

QModelIndex TMemDataModel::parent(const QModelIndex& child) const
{
    if (!IsTree() || !child.isValid() || !Active())
        return {};
    const int slot = int(child.internalId());
    // The id may come from an index made before the links were rebuilt, so it is checked against
    // the array's size.
    if (slot < 0 || size_t(slot) >= FParent.size())
        return {};
    const int parentSlot = FParent[size_t(slot)];
    return parentSlot == Nil ? QModelIndex() : IndexOfSlot(parentSlot, 0);
}

// Counts by weight, so rows rejected by the filter are left out.
int TMemDataModel::rowCount(const QModelIndex& parent) const
{
    if (!Active())
        return 0;
    if (!parent.isValid())
        return FOrder.Count(FTopRoot);
    if (!IsTree() || parent.column() != 0)
        return 0;
    const int slot = int(parent.internalId());
    return FOrder.Contains(slot) ? FOrder.Count(FChildRoot[size_t(slot)]) : 0;
}

int TMemDataModel::columnCount(const QModelIndex& parent) const
{
    if (!Active() || (parent.isValid() && !IsTree()))
        return 0;
    return FColumnCount;
}

// Asks for visible children, so a row whose children are all filtered out shows no expander.
bool TMemDataModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TMemDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || !FData)
        return {};
    const int slot = int(index.internalId());
    const int column = index.column();
    // Reads the stored cell even of a row removed in an update bracket that
    // views have not yet been told of.
    if (slot < 0 || slot >= FData->SlotCapacity() || column >= FColumnCount || column >= FData->FieldCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FData->SlotValue(slot, column);
    case BookmarkRole:
        return FData->SlotBookmark(slot).Id;
    default:
        return {};
    }
}

// Posts the value to the record and leaves the signal to the dataset's notification, which also
// moves or hides the row if the new value requires it. False tells the view that the edit was not
// taken.
bool TMemDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || FReadOnly || !index.isValid() || index.model() != this || !Active()
        || index.column() >= FColumnCount)
        return false;
    const TBookmark row = FData->SlotBookmark(int(index.internalId()));
    try {
        return FData->PostValue(row, index.column(), value);
    } catch (const std::exception&) {
        // A pending edit of the dataset, a value that does not convert, or a
        // post that a hook rejected.
        return false;
    }
}

QVariant TMemDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const TMemField* field = FieldOfColumn(section);
        if (!field)
            return {};
        // Without a caption of its own, the column shows the field name.
        return FCaptions.value(field->FieldName().toLower(), field->FieldName());
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags TMemDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every row may be dragged; a view that allows drags starts them from
    // its own mouse handling (the model takes no drops itself).
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (!IsTree())
        f |= Qt::ItemNeverHasChildren;
    if (!FReadOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

QHash<int, QByteArray> TMemDataModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    // Makes the bookmark id available to QML delegates by name.
    names.insert(BookmarkRole, "bookmark");
    return names;
}
