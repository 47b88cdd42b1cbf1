#pragma once
// How the download's merge joins the server's row and the local row of one
// key, field by field, from the record of what changed here since the two
// last agreed (core/FieldChanges.h): one pure function, so that every rule
// is read in one place and tested as a table.
//
// For each column the download writes:
// - changed here by the user: the local value stays (it goes up). Where
//   the server's value is neither the one the row had when it last agreed
//   (the base) nor the local one, the field changed on both sides: a
//   conflict, noted; the base becomes the server's value, so the same
//   server row is not a conflict twice;
// - changed here by the program's upkeep: the local value stays only while
//   the server still holds the base; any other server value is taken;
// - not changed here: the server's value, but for a download from an
//   account put back from an older copy whose row is not newer than what
//   this copy held: then the local value stays and goes up (the copy lost
//   it), without a conflict.
// A date that only moves on (LaterColumns), changed here and on the server:
// the later one holds, without a conflict. A field that ends equal on both
// sides needs nothing more; the row stays marked while anything of it
// still has to go up.
//
// A removal meets a change: a row removed for good on one side and changed
// on the other stays, with the change, on every installation (the removal
// is undone), noted as a conflict of its DeleteFlag; a row put in the
// recycle bin on one side is there with the other side's change.
//
// A row changed here before fields were recorded (WholeRow), or of a file
// without the record, is kept whole wherever it differs, each differing
// field a conflict (as before fields were recorded).
#include "sync/CloudSync.Cells.h"

#include <QString>

#include <optional>
#include <vector>

struct TFieldEntry {
    int Column = -1; // in the layout
    int Origin = 1;  // FieldChanges::TOrigin
    bool HasBase = false;
    CloudSyncCells::TCell Base;
};

// What the record holds of one local row.
struct TFieldEntries {
    // The file keeps no record: whatever is marked is changed whole.
    bool Unrecorded = false;
    bool WholeRow = false;
    // Made here (the origin), or 0.
    int NewRow = 0;
    std::vector<TFieldEntry> Fields;

    const TFieldEntry* Find(int column) const;
};

enum class TServerAge { Usual, OlderThanCopy };

struct TFieldMergeResult {
    CloudSyncCells::TRow Out;
    // Columns (layout) whose values differ from the local row's.
    bool Changes = false;
    // What the record holds afterwards: each column's entry, with its
    // origin and base (an entry that goes is not listed).
    std::vector<TFieldEntry> Entries;
    // The record is rewritten (entries dropped, rebased or added).
    bool RecordChanges = false;
    // Conflicts: the column, the value kept here (as in Out) and the other
    // one.
    struct TConflict {
        int Column;
        CloudSyncCells::TCell Kept, Other;
    };
    std::vector<TConflict> Conflicts;
    // Columns kept here because the server's copy is older (restored).
    int Resent = 0;
    // The row still has something to go up.
    bool Marked = false;
};

// local and server in the layout's order (server as the copy rule makes it
// for a row held here); marked: the local row's ClientModify is 1.
TFieldMergeResult MergeFields(const CloudSyncCells::TLayout& l, const CloudSyncCells::TRow& local,
                              const CloudSyncCells::TRow& server, bool marked, const TFieldEntries& entries,
                              TServerAge age);
