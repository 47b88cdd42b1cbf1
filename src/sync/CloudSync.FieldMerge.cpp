#include "sync/CloudSync.FieldMerge.h"

#include "core/FieldChanges.h"

#include <algorithm>

using namespace CloudSyncCells;
using Platform::TSqlStatement;

const TFieldEntry* TFieldEntries::Find(int column) const
{
    for (const TFieldEntry& e : Fields)
        if (e.Column == column)
            return &e;
    return nullptr;
}

namespace {

constexpr int User = int(FieldChanges::TOrigin::User);
constexpr int Program = int(FieldChanges::TOrigin::Program);

bool IsFlag(const TCell& c, qint64 value)
{
    return c.Type == TSqlStatement::SqlInteger && c.I == value;
}

// a after b: a number above b's, any number after none.
bool Later(const TCell& a, const TCell& b)
{
    const auto number = [](const TCell& c, double& v) {
        if (c.Type == TSqlStatement::SqlInteger)
            v = double(c.I);
        else if (c.Type == TSqlStatement::SqlFloat)
            v = c.D;
        else
            return false;
        return true;
    };
    double x = 0, y = 0;
    if (!number(a, x))
        return false;
    return !number(b, y) || x > y;
}

// The columns the download writes into a row held here.
bool Merged(const TLayout& l, int i)
{
    const TRule rule = l.Rules[size_t(i)];
    return !KeepsLocal(rule) && rule != TRule::UpdateDT && rule != TRule::ClientModify;
}

} // namespace

TFieldMergeResult MergeFields(const TLayout& l, const TRow& local, const TRow& server, bool marked,
                              const TFieldEntries& entries, TServerAge age)
{
    TFieldMergeResult r;
    r.Out = local;
    const int columns = int(l.Columns.size());
    const auto equal = [&](int i, const TCell& a, const TCell& b) { return Compared(l, i, a) == Compared(l, i, b); };
    const auto keepUser = [&](int i, const TCell& base) { r.Entries.push_back({i, User, true, base}); };

    if (marked && (entries.Unrecorded || entries.WholeRow)) {
        // Which fields changed here is not known: the local row stays whole.
        for (int i = 0; i < columns; ++i) {
            if (!Merged(l, i) || equal(i, local[size_t(i)], server[size_t(i)]))
                continue;
            r.Conflicts.push_back({i, local[size_t(i)], server[size_t(i)]});
            keepUser(i, server[size_t(i)]);
        }
        r.RecordChanges = entries.WholeRow;
        r.Marked = !r.Entries.empty();
        return r;
    }

    // A row made here whose key the server holds too: every field of it is
    // this installation's user's (a row the program made gives way).
    const bool madeHere = entries.NewRow == User;
    bool changedElsewhere = false;
    bool userKept = false;
    for (int i = 0; i < columns; ++i) {
        if (!Merged(l, i)) {
            // UpdateDT: the time of the copy, as any row written.
            if (l.Rules[size_t(i)] == TRule::UpdateDT)
                r.Out[size_t(i)] = server[size_t(i)];
            continue;
        }
        const TCell& mine = local[size_t(i)];
        const TCell& theirs = server[size_t(i)];
        const TFieldEntry* e = entries.Find(i);
        if (l.Rules[size_t(i)] == TRule::Later && e && !equal(i, mine, theirs) &&
            !(e->HasBase && equal(i, theirs, e->Base))) {
            // Moved on on both sides: the later one holds, and goes up where
            // it is this installation's.
            if (Later(mine, theirs)) {
                r.Entries.push_back({i, e->Origin, true, theirs});
            } else {
                r.Out[size_t(i)] = theirs;
            }
            continue;
        }
        const bool user = (e && e->Origin == User) || (!e && madeHere);
        if (user) {
            if (equal(i, mine, theirs))
                continue; // the same on both sides: nothing left to send
            userKept = true;
            if (e && e->HasBase && equal(i, theirs, e->Base)) {
                keepUser(i, e->Base); // changed here only
                continue;
            }
            // Changed on both sides.
            r.Conflicts.push_back({i, mine, theirs});
            keepUser(i, theirs);
            continue;
        }
        if (e && e->Origin == Program) {
            if (e->HasBase && equal(i, theirs, e->Base) && !equal(i, mine, theirs)) {
                r.Entries.push_back(*e);
                continue;
            }
            r.Out[size_t(i)] = theirs;
            continue;
        }
        if (equal(i, mine, theirs)) {
            r.Out[size_t(i)] = theirs;
            continue;
        }
        if (age == TServerAge::OlderThanCopy) {
            // The account's copy lost what this one holds: it goes up again,
            // and gives way to a change the server meets first.
            r.Entries.push_back({i, Program, true, theirs});
            ++r.Resent;
            continue;
        }
        r.Out[size_t(i)] = theirs;
        if (i != l.DeleteFlag)
            changedElsewhere = true;
    }

    if (l.DeleteFlag >= 0) {
        const int d = l.DeleteFlag;
        const TFieldEntry* kept = nullptr;
        for (const TFieldEntry& e : r.Entries)
            if (e.Column == d)
                kept = &e;
        const bool removedHere = kept && kept->Origin == User && IsFlag(r.Out[size_t(d)], 2);
        const bool removedThere = !kept && IsFlag(r.Out[size_t(d)], 2) && !IsFlag(local[size_t(d)], 2);
        if (removedHere && changedElsewhere) {
            // What the other side changed is not removed unseen: the record
            // stays, as the other side holds it.
            std::erase_if(r.Entries, [d](const TFieldEntry& e) { return e.Column == d; });
            r.Out[size_t(d)] = server[size_t(d)];
            r.Conflicts.push_back({d, r.Out[size_t(d)], local[size_t(d)]});
        } else if (removedThere && userKept) {
            // ... nor what this side changed: the record stays, and its
            // removal is undone everywhere.
            r.Out[size_t(d)] = local[size_t(d)];
            keepUser(d, server[size_t(d)]);
            r.Conflicts.push_back({d, r.Out[size_t(d)], server[size_t(d)]});
        }
    }

    for (int i = 0; i < columns; ++i)
        if (Merged(l, i) && !(r.Out[size_t(i)] == local[size_t(i)]))
            r.Changes = true;
    r.Marked = !r.Entries.empty();
    // The record is written again only where it changes.
    const auto same = [](const TFieldEntry& a, const TFieldEntry& b) {
        return a.Column == b.Column && a.Origin == b.Origin && a.HasBase == b.HasBase && (!a.HasBase || a.Base == b.Base);
    };
    r.RecordChanges = entries.NewRow != 0 || entries.WholeRow || r.Entries.size() != entries.Fields.size() ||
                      !std::all_of(r.Entries.begin(), r.Entries.end(), [&](const TFieldEntry& e) {
                          return std::any_of(entries.Fields.begin(), entries.Fields.end(),
                                             [&](const TFieldEntry& f) { return same(e, f); });
                      });
    return r;
}
