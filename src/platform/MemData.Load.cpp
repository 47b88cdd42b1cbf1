/*
 * Copies the rows of a stepped SQL statement into dataset columns, one new slot per row. A load
 * either plans each result column once and reads rows by that plan, or hands every row to a
 * caller's fill function. Filled slots gather in a TLoadTarget and stay outside the row order
 * until LinkLoadedRows joins them, marks the key index stale and reports them. This linking also
 * runs when a load throws, so the rows already taken are kept. Cells start NULL and a load only
 * clears NULL flags, which is why the masks are combined with a bitwise AND.
 */
#include "platform/MemData.Internal.h"

#include "platform/SqlCipher.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace MemDataInternal;

namespace {

// Stored seconds that a date can hold: the years 1 to 9999, as SQLite's own
// date functions.
constexpr qint64 MinStoredSeconds = -62135596800LL;   // 0001-01-01 00:00:00
// Both limits times 1000 fit easily in 64 bits, so a value checked against them can be turned into
// milliseconds without overflow.
constexpr qint64 MaxStoredSeconds = 253402300799LL;   // 9999-12-31 23:59:59
constexpr qint64 MsPerDay = 86400000LL;


// Rounds down to midnight for times before 1970 too. C++ gives a negative remainder for a negative
// ms, so -1 has rest -1, raised to 86399999, and the result is -86400000, the start of the day
// before the epoch.
qint64 FloorToDay(qint64 ms)
{
    qint64 rest = ms % MsPerDay;
    if (rest < 0)
        rest += MsPerDay;
    return ms - rest;
}

} // namespace

// ---------------------------------------------------------------------------
// Bulk load

void TMemData::SetLoadedText(int slot, int fieldIndex, const QString& text)
{
    CheckMayChange("set a loaded value");
    CheckActive();
    if (!IsLiveSlot(slot))
        throw EMemDataError("No row at that slot");
    const TMemField* field = Fields().at(size_t(fieldIndex));
    TMemColumn& column = FColumns[size_t(fieldIndex)];
    // The text is stored as given, with no conversion or truncation, so a field with a size limit
    // is refused.
    if (column.Storage != TMemColumn::Text || field->FSize > 0)
        throw EMemDataError("A loaded value can be set in unsized text fields only");
    // The key index is not updated here. A key function may read any field, so with one set every
    // field is refused.
    if (FKeyFunc || std::find(FKeyFields.begin(), FKeyFields.end(), fieldIndex) != FKeyFields.end())
        throw EMemDataError("A field of the key cannot be set in place");
    column.Texts[slot] = text;
    // Only a null QString makes the cell NULL; an empty one that is not null stays a value.
    SetNull(slot, fieldIndex, text.isNull());
}

// What a load does with each column that has a field, decided once, and
// the rows it has added so far.
struct TMemData::TLoadColumn {
    // Integer is the full 64-bit kind and has no range check, while Int32 and Int16 leave a value
    // beyond their range NULL.
    enum TKind { Text, SizedText, Integer, Int32, Int16, Boolean, DateTime, Date, Real, Blob };
    // Column counts in the statement's result and Field in the dataset; the two differ as soon as
    // a column is skipped or the order is not the same.
    int Column;
    int Field;
    TKind Kind;
    int Size;
    // Points into FColumns, so it holds only while no field is added or cleared. Both are refused
    // on an open dataset, and a load needs an open one.
    TMemColumn* Col;
};

struct TMemData::TLoadTarget {
    std::vector<TLoadColumn> Plan;
    // Slots in the order the rows arrived, which becomes their order in the dataset.
    std::vector<int> Loaded;
    bool WasEmpty = false;
};

void TMemData::StartLoadRows(Platform::TSqlStatement& statement, TLoadTarget& target, bool planColumns)
{
    CheckMayChange("load");
    CheckActive();
    // A pending edit or insert is dropped, not posted.
    Cancel();
    if (planColumns)
        PlanLoad(statement, target);
    // Noted before any row is read, since LinkLoadedRows may build the order in one go only if no
    // row stood there before.
    target.WasEmpty = FRoot == TRowOrder::Nil;
}

// Matches columns to fields by name, as FindField does. A column without a field is skipped, and a
// field without a column stays NULL. If two columns name one field, both are read in turn, and a
// NULL in the later one does not erase the value of the earlier.
void TMemData::PlanLoad(Platform::TSqlStatement& statement, TLoadTarget& target) const
{
    using K = TLoadColumn;
    for (int i = 0; i < statement.ColumnCount(); ++i) {
        const TMemField* field = FindField(statement.ColumnName(i));
        if (!field)
            continue;
        K::TKind kind = K::Integer;
        switch (field->FType) {
        case ftString:
        case ftWideString: kind = field->FSize > 0 ? K::SizedText : K::Text; break;
        // Memo fields take text of any length, so their size is not looked at.
        case ftMemo:
        case ftWideMemo: kind = K::Text; break;
        case ftSmallint: kind = K::Int16; break;
        case ftInteger: kind = K::Int32; break;
        case ftLargeint: kind = K::Integer; break;
        case ftBoolean: kind = K::Boolean; break;
        case ftDateTime: kind = K::DateTime; break;
        case ftDate: kind = K::Date; break;
        case ftFloat:
        case ftCurrency: kind = K::Real; break;
        case ftBlob: kind = K::Blob; break;
        }
        target.Plan.push_back({i, field->Index(), kind, field->FSize,
                               const_cast<TMemColumn*>(&FColumns[size_t(field->Index())])});
    }
}

// A value of an unusual storage class: converted as SetValue would, a
// number into a date-time field as stored seconds; what does not convert
// stays NULL.
void TMemData::LoadUnusualCell(Platform::TSqlStatement& statement, const TLoadColumn& p, int slot,
                               int storage)
{
    using K = TLoadColumn;
    // Reached for text, blobs and fractions that the direct paths of LoadCells do not take.
    const QVariant raw = statement.ColumnValue(p.Column);
    if ((p.Kind == K::DateTime || p.Kind == K::Date) && storage != Platform::TSqlStatement::SqlBlob) {
        bool isNumber = false;
        const double seconds = raw.toString().trimmed().toDouble(&isNumber);
        if (isNumber) {
            // Written as a negated test so that NaN, which fails every comparison, is left NULL
            // together with values out of range.
            if (!(seconds >= double(MinStoredSeconds) && seconds <= double(MaxStoredSeconds)))
                return;
            // The fraction is cut towards zero: 1.9 gives 1000 ms and -1.9 gives -1000 ms.
            const qint64 ms = qint64(std::trunc(seconds)) * 1000;
            p.Col->Ints[slot] = p.Kind == K::Date ? FloorToDay(ms) : ms;
            SetNull(slot, p.Field, false);
            return;
        }
    }
    try {
        // Only a failed conversion is swallowed. Any other exception ends the load, which still
        // links the rows taken so far.
        StoreCell(slot, p.Field, FFieldList[size_t(p.Field)]->Convert(raw));
    } catch (const std::invalid_argument&) {
    }
}

int TMemData::LoadSlot(TLoadTarget& target)
{
    // Must be read before AllocateSlot, which may take the last free slot. A reused slot can still
    // hold an earlier row's values, and loading only clears NULL flags, so its cells are set back
    // to NULL first.
    const bool reuse = !FFreeSlots.empty();
    const int slot = AllocateSlot();
    if (reuse) {
        for (int f = 0; f < FieldCount(); ++f)
            ClearCell(slot, f);
    }
    // Listed before its cells are read, so a slot whose reading throws is still linked and not
    // lost.
    target.Loaded.push_back(slot);
    FRecords[slot].Bookmark = NewBookmark(slot);
    return slot;
}

void TMemData::PrefetchLoadCells(const std::vector<TLoadColumn>& plan, int slot) const
{
    // The caller passes a guess, the slot after the current one. Past the capacity there is no
    // cell whose address could be taken; a wrong guess within it merely wastes a fetch.
    if (slot >= FBlockCapacity)
        return;
    __builtin_prefetch(&FRecords[slot], 1);
    for (const TLoadColumn& p : plan) {
        const TMemColumn& c = *p.Col;
        switch (c.Storage) {
        case TMemColumn::Integer: __builtin_prefetch(&c.Ints[slot], 1); break;
        case TMemColumn::Real: __builtin_prefetch(&c.Reals[slot], 1); break;
        case TMemColumn::Text: __builtin_prefetch(&c.Texts[slot], 1); break;
        case TMemColumn::Blob: __builtin_prefetch(&c.Blobs[slot], 1); break;
        }
    }
}

// Reads one row by the plan. The compound assignment evaluates its right side first, so flags that
// LoadCells clears in the record itself are already there when its mask is applied.
void TMemData::LoadRow(Platform::TSqlStatement& statement, TLoadTarget& target)
{
    const int slot = LoadSlot(target);
    // The next row's cells are fetched while this one is read: a load
    // fills some thirty column blocks side by side, more streams than the
    // processor follows by itself, and each row's stepping leaves ample
    // time.
    PrefetchLoadCells(target.Plan, slot + 1);
    // LoadUnusualCell may have stored a value through StoreCell, which
    // keeps the mask itself: keep its cleared bits.
    FRecords[slot].NullMask &= LoadCells(statement, target.Plan, slot);
}

// The fill function notes the fields it sets in the row's mask, which is written to the record
// once at the end. If it throws, that write does not happen.
void TMemData::LoadWrittenRow(Platform::TSqlStatement& statement, TLoadTarget& target, const TLoadRowFunc& fill)
{
    TLoadRow row(*this, LoadSlot(target));
    fill(statement, row);
    FRecords[row.FSlot].NullMask &= row.FMask;
}

void TMemData::TLoadRow::SetText(int fieldIndex, QString text)
{
    // The slot starts out NULL, so a null text needs no work; it does not clear a value set
    // earlier in the same row.
    if (text.isNull())
        return;
    const int size = FData.FFieldList[size_t(fieldIndex)]->FSize;
    if (size > 0)
        Truncate(text, size);
    FData.FColumns[size_t(fieldIndex)].Texts[FSlot] = std::move(text);
    MarkSet(fieldIndex);
}

// FMask has room for fields 0 to 63, so a field from 64 on has its flag cleared directly.
void TMemData::TLoadRow::MarkSetBeyond64(int fieldIndex)
{
    FData.SetNull(FSlot, fieldIndex, false);
}

// Lets a fill function read the columns that match fields by name and handle the rest itself. The
// plan is made anew on each call, so every row pays for the name look-ups. The lock is taken
// inside the one LoadFromStatement already holds, so it has to nest.
void TMemData::TLoadRow::ReadColumns(Platform::TSqlStatement& statement)
{
    const Platform::TSqlConnectionLock lock(statement);
    TLoadTarget plan;
    FData.PlanLoad(statement, plan);
    FMask &= FData.LoadCells(statement, plan.Plan, FSlot);
}

quint64 TMemData::LoadCells(Platform::TSqlStatement& statement, const std::vector<TLoadColumn>& plan, int slot)
{
    using Platform::TSqlStatement;
    using K = TLoadColumn;
    // The row's NULL mask is returned, to be written once; fields of a
    // second group of 64 (rare) through SetNull. Each column is read as a
    // cell: the connection's mutex is taken once per cell, not once per
    // look at it.
    quint64 mask = ~quint64(0);
    for (const TLoadColumn& p : plan) {
        // NullBit repeats every 64 fields: field 64 has the same bit as field 0. A zero bit keeps
        // it from clearing field 0's flag in the mask and sends it through SetNull below.
        const quint64 bit = p.Field < 64 ? p.Col->NullBit : 0;
        TMemColumn& c = *p.Col;
        const Platform::TSqlCell cell = statement.Cell(p.Column);
        if (p.Kind == K::Text || p.Kind == K::SizedText) {
            // SQLite's text of the value; a null QString only for
            // NULL, so no separate look at the storage class.
            QString text = cell.Text();
            if (text.isNull())
                continue;
            if (p.Kind == K::SizedText)
                Truncate(text, p.Size);
            c.Texts[slot] = std::move(text);
            mask &= ~bit;
            if (!bit)
                SetNull(slot, p.Field, false);
            continue;
        }
        if (p.Kind == K::Integer || p.Kind == K::Int32 || p.Kind == K::Int16 || p.Kind == K::Boolean) {
            // SQLite's integer of the value. NULL reads as 0 too, so
            // only a 0 needs the storage class.
            qint64 v = cell.Int64();
            // A 0 falls through to the storage class: it may be a stored 0, a NULL, or a value
            // such as 0.5 whose integer part is 0. Other values are settled here; 70000 for an
            // Int16 field is out of range and stays NULL.
            if (v != 0) {
                if (p.Kind == K::Boolean)
                    v = 1;
                else if ((p.Kind == K::Int16 && (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max()))
                         || (p.Kind == K::Int32 && (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())))
                    continue;
                c.Ints[slot] = v;
                mask &= ~bit;
                if (!bit)
                    SetNull(slot, p.Field, false);
                continue;
            }
        }
        const int storage = cell.Type();
        if (storage == TSqlStatement::SqlNull)
            continue;
        if (p.Kind == K::Blob) {
            c.Blobs[slot] = cell.Blob();
            mask &= ~bit;
            if (!bit)
                SetNull(slot, p.Field, false);
            continue;
        }
        if (p.Kind == K::Real && (storage == TSqlStatement::SqlFloat || storage == TSqlStatement::SqlInteger)) {
            c.Reals[slot] = cell.Double();
            mask &= ~bit;
            if (!bit)
                SetNull(slot, p.Field, false);
            continue;
        }
        // What passes this test is a stored integer, either seconds for a date field or a 0 for
        // one of the integer kinds.
        if (storage != TSqlStatement::SqlInteger || p.Kind == K::Real) {
            LoadUnusualCell(statement, p, slot, storage);
            continue;
        }
        qint64 v = cell.Int64();
        switch (p.Kind) {
        case K::DateTime:
        case K::Date:
            // Stored seconds of wall-clock time.
            if (v < MinStoredSeconds || v > MaxStoredSeconds)
                continue;
            // For a Date field 90000 seconds become 90000000 ms and then 86400000, midnight of 2
            // January 1970.
            v *= 1000;
            if (p.Kind == K::Date)
                v = FloorToDay(v);
            break;
        case K::Boolean: v = v != 0; break;
        case K::Int16:
            if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
                continue;
            break;
        case K::Int32:
            if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                continue;
            break;
        default: break;
        }
        c.Ints[slot] = v;
        mask &= ~bit;
        if (!bit)
            SetNull(slot, p.Field, false);
    }
    return mask;
}

// Joins the slots of a finished or failed load to the row order and reports them. It has to run
// even when no row came, because it also wipes the slots a reload kept and did not use.
void TMemData::LinkLoadedRows(TLoadTarget& target)
{
    WipeRetainedTail();
    std::vector<int>& loaded = target.Loaded;
    // The rows enter the key index at its first look-up: a view that
    // never looks a row up by key never pays for it.
    if (HasKey() && !loaded.empty())
        FKeyStale = true;
    // The order is looked at again here, because Build replaces the root and would lose rows
    // linked since the load began.
    if (target.WasEmpty && FRoot == TRowOrder::Nil) {
        FRoot = FOrder.Build(loaded.data(), int(loaded.size()));
    } else {
        for (const int slot : loaded)
            FOrder.InsertBefore(FRoot, TRowOrder::Nil, slot, true);
    }
    // Reported only after every slot is in the order, so an observer that looks at the dataset
    // finds the whole load.
    for (const int slot : loaded)
        NotifyInserted(slot);
    // A dataset that already had a current row keeps it.
    if (FCurrent == TRowOrder::Nil && FRoot != TRowOrder::Nil) {
        FCurrent = FOrder.First(FRoot);
        FBof = true;
        FEof = false;
    }
}

int TMemData::LoadFromStatement(Platform::TSqlStatement& statement)
{
    return LoadFromStatement(statement, TLoadRowFunc());
}

int TMemData::LoadFromStatement(Platform::TSqlStatement& statement, const TLoadRowFunc& fill)
{
    TLoadTarget target;
    // With a fill function no plan is made, since that function chooses what it reads.
    StartLoadRows(statement, target, !fill);
    // Opened outside the try block so that it ends after LinkLoadedRows on both paths, and views
    // hear of the load as one change.
    TMemDataUpdateGuard bracket(*this);
    try {
        // Held across all steps but released before the rows are linked, on the failing path too,
        // as unwinding ends the try block before its handler runs.
        const Platform::TSqlConnectionLock lock(statement);
        if (fill) {
            while (statement.Step())
                LoadWrittenRow(statement, target, fill);
        } else {
            while (statement.Step())
                LoadRow(statement, target);
        }
    } catch (...) {
        LinkLoadedRows(target);
        throw;
    }
    LinkLoadedRows(target);
    return int(target.Loaded.size());
}

std::vector<int> TMemData::LoadFromStatement(Platform::TSqlStatement& statement,
                                             const std::vector<TMemData*>& targets,
                                             const std::function<int(Platform::TSqlStatement&)>& route)
{
    return LoadFromStatement(statement, targets, route, TLoadRowFunc());
}

std::vector<int> TMemData::LoadFromStatement(Platform::TSqlStatement& statement,
                                             const std::vector<TMemData*>& targets,
                                             const std::function<int(Platform::TSqlStatement&)>& route,
                                             const TLoadRowFunc& fill)
{
    std::vector<TLoadTarget> plans(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        // Each target needs a plan of its own with its own rows and its own note of having been
        // empty. With targets a, b, a the third is refused; a and b have lost any pending edit by
        // then, but no row has been read.
        if (std::find(targets.begin(), targets.begin() + qsizetype(i), targets[i]) != targets.begin() + qsizetype(i))
            throw EMemDataError("A dataset is named twice as the target of one load");
        targets[i]->StartLoadRows(statement, plans[i], !fill);
    }
    std::vector<std::unique_ptr<TMemDataUpdateGuard>> brackets;
    for (TMemData* target : targets)
        brackets.push_back(std::make_unique<TMemDataUpdateGuard>(*target));
    // Links every target, those that got no row included. It runs before the brackets end, as they
    // are declared further out.
    const auto link = [&] {
        for (size_t i = 0; i < targets.size(); ++i)
            targets[i]->LinkLoadedRows(plans[i]);
    };
    try {
        const Platform::TSqlConnectionLock lock(statement);
        while (statement.Step()) {
            // Route picks the target by its position. With two targets 0 and 1 take the row, while
            // -1 or 2 drops it and the load goes on.
            const int to = route(statement);
            if (to < 0 || size_t(to) >= targets.size())
                continue;
            if (fill)
                targets[size_t(to)]->LoadWrittenRow(statement, plans[size_t(to)], fill);
            else
                targets[size_t(to)]->LoadRow(statement, plans[size_t(to)]);
        }
    } catch (...) {
        link();
        throw;
    }
    link();
    std::vector<int> counts;
    // One count for each target, in the order of the targets; dropped rows are in none of them.
    for (const TLoadTarget& plan : plans)
        counts.push_back(int(plan.Loaded.size()));
    return counts;
}
