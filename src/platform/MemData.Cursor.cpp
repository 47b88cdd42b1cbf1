/*
 * Keeps the dataset's current row as a slot in FCurrent and uses FOrder to turn slots into
 * positions and back. A move first checks that changes are allowed, then posts a pending edit,
 * sets FBof and FEof, and last calls SetCurrent, which may run the after-scroll hooks; these hooks
 * therefore already see the new row and flags. Reads by row or bookmark leave the cursor alone.
 * The hook list that moves and other events run through is kept here too.
 */
#include "platform/MemData.Internal.h"

#include <optional>

using namespace MemDataInternal;

// ---------------------------------------------------------------------------
// Cursor

int TMemData::RecordCount() const
{
    CheckThread();
    return FOrder.Count(FRoot);
}

int TMemData::CurrentRow() const
{
    CheckThread();
    // Positions count from 0, and -1 means there is no current row, which RecNo turns into 0.
    return FCurrent == TRowOrder::Nil ? -1 : FOrder.PositionOf(FCurrent);
}

int TMemData::RecNo() const
{
    return CurrentRow() + 1;
}

void TMemData::CheckBrowseMode()
{
    CheckActive();
    // An exception leaving Post also leaves the calling move, before it has touched the flags or
    // FCurrent.
    if (FState == dsEdit || FState == dsInsert)
        Post();
}

void TMemData::RunScrollHooks()
{
    // A move made by an after-scroll hook runs no nested after-scroll hooks,
    // so a hook that moves cannot recurse.
    if (FInScrollHooks)
        return;
    FInScrollHooks = true;
    // The destructor clears the flag even when a hook throws; otherwise no later move would run
    // after-scroll hooks.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FInScrollHooks};
    RunHooks(TMemDataEvent::AfterScroll);
}

void TMemData::SetCurrent(int slot, bool scrolled)
{
    const int old = FCurrent;
    FCurrent = slot;
    // Landing on the slot that was already current is not a scroll, so First on the first row runs
    // no hooks.
    if (scrolled && old != slot)
        RunScrollHooks();
}

bool TMemData::SetRecNo(int recNo)
{
    CheckMayChange("move");
    CheckBrowseMode();
    // Tested after CheckBrowseMode, so the range is the row count left by any post. recNo counts
    // from 1: record 3 is position 2.
    if (recNo < 1 || recNo > RecordCount())
        return false;
    FEof = FBof = false;
    SetCurrent(FOrder.At(FRoot, recNo - 1), true);
    return true;
}

void TMemData::First()
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int first = FOrder.First(FRoot);
    FBof = true;
    // With no rows both flags end up true and FCurrent becomes Nil.
    FEof = first == TRowOrder::Nil;
    SetCurrent(first, true);
}

void TMemData::Last()
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int last = FOrder.Last(FRoot);
    FEof = true;
    FBof = last == TRowOrder::Nil;
    SetCurrent(last, true);
}

void TMemData::Next()
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int next = FCurrent == TRowOrder::Nil ? TRowOrder::Nil : FOrder.Next(FCurrent);
    if (next != TRowOrder::Nil) {
        FBof = FEof = false;
        SetCurrent(next, true);
    } else {
        // At the last row, or without a current row, the cursor stays put and no hooks run. FBof
        // is kept, so First and then Next on a single row leaves both flags true.
        FEof = true;
    }
}

void TMemData::Prior()
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int prior = FCurrent == TRowOrder::Nil ? TRowOrder::Nil : FOrder.Prev(FCurrent);
    if (prior != TRowOrder::Nil) {
        FBof = FEof = false;
        SetCurrent(prior, true);
    } else {
        FBof = true;
    }
}

TBookmark TMemData::GetBookmark() const
{
    CheckThread();
    // While inserting, the result is an empty bookmark even if FCurrent still names a row.
    if (FState == dsInsert || FCurrent == TRowOrder::Nil)
        return {};
    return {FRecords[FCurrent].Bookmark};
}

bool TMemData::BookmarkValid(const TBookmark& bookmark) const
{
    return SlotOfBookmark(bookmark) != TRowOrder::Nil;
}

bool TMemData::GotoBookmark(const TBookmark& bookmark)
{
    CheckMayChange("move");
    CheckBrowseMode();
    const int slot = SlotOfBookmark(bookmark);
    if (slot == TRowOrder::Nil)
        return false;
    // A row found by bookmark is usually about to be edited or deleted.
    PrefetchRow(slot);
    FBof = FEof = false;
    SetCurrent(slot, true);
    return true;
}

// ---------------------------------------------------------------------------
// Cursor-free access

QVariant TMemData::ValueAt(int row, int fieldIndex) const
{
    CheckThread();
    if (fieldIndex < 0 || fieldIndex >= FieldCount())
        return {};
    const int slot = FOrder.At(FRoot, row);
    if (slot == TRowOrder::Nil)
        return {};
    return SlotValue(slot, fieldIndex);
}

TBookmark TMemData::BookmarkAt(int row) const
{
    CheckThread();
    const int slot = FOrder.At(FRoot, row);
    if (slot == TRowOrder::Nil)
        return {};
    return {FRecords[slot].Bookmark};
}

int TMemData::RowOfBookmark(const TBookmark& bookmark) const
{
    const int slot = SlotOfBookmark(bookmark);
    return slot == TRowOrder::Nil ? -1 : FOrder.PositionOf(slot);
}

// ---------------------------------------------------------------------------
// Hooks

THookId TMemData::AddHook(TMemDataEvent event, TMemDataHook hook)
{
    CheckThread();
    // Ids come from a rising counter, so removing a hook does not free its id for a later one.
    const THookId id = FNextHookId++;
    FHooks.push_back({id, event, std::move(hook)});
    return id;
}

void TMemData::RemoveHook(THookId id)
{
    CheckThread();
    FHooks.erase(std::remove_if(FHooks.begin(), FHooks.end(),
                                [id](const THook& h) { return h.Id == id; }),
                 FHooks.end());
}

void TMemData::RunHooks(TMemDataEvent event)
{
    // A hook may attach or detach hooks; those detached meanwhile do not run.
    std::vector<THookId> ids;
    for (const THook& h : FHooks) {
        if (h.Event == event)
            ids.push_back(h.Id);
    }
    if (ids.empty())
        return;
    // After-scroll hooks may move the cursor, so they run without raising FHookDepth; hooks of
    // other events hold it raised until the scope ends.
    const bool guarded = event != TMemDataEvent::AfterScroll;
    std::optional<TScope> scope;
    if (guarded)
        scope.emplace(FHookDepth);
    const TDataSetState state = FState;
    for (THookId id : ids) {
        if (event == TMemDataEvent::BeforePost && FState != state)
            break;   // cancelled by an earlier hook
        // Looked up afresh for each id, because an earlier hook may have changed FHooks. Hooks
        // added during the run are not in ids and wait for the next event.
        const auto it = std::find_if(FHooks.begin(), FHooks.end(),
                                     [id](const THook& h) { return h.Id == id; });
        if (it != FHooks.end()) {
            // The copy keeps the callable alive if the hook removes itself or adds another, which
            // may move the vector's elements.
            const TMemDataHook fn = it->Fn;
            fn(*this);
        }
    }
}

