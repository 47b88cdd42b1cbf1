#pragma once
// The conflicts a synchronisation kept, field by field, for the user to
// see and settle: a field that this installation's user changed and
// another installation changed too, to another value, since they last
// agreed. The merge keeps the user's value here (it goes up) and notes the
// other one; a removal for good here and a change elsewhere (or the other
// way round) keeps the record with the change, and is noted too.
//
// The notes are a table of the database of the row ("CloudSyncConflict"),
// written in the merge's own transaction, so that they are there exactly
// when the merge is and travel with every backup. One note per field of a
// row: a later conflict of the same field replaces it. Taking the other
// value writes it into the row as the user's change (it goes up at the
// next synchronisation); keeping one's own only drops the note.
//
// No widget; the thread of the connection it is given.
#include "sync/CloudSync.Cells.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace Platform {
class TSqlDatabase;
}

namespace CloudSyncConflicts {

inline constexpr char ConflictTable[] = "CloudSyncConflict";

struct TConflict {
    qint64 Id = 0;
    QString Table;
    // The row's own key (the table's primary key), as text.
    QString RowKey;
    QString Column;
    // The value kept here and the other installation's, as stored.
    QVariant Kept;
    QVariant Other;
    // When the synchronisation met it (seconds of local time).
    qint64 At = 0;
};

// Notes a conflict (inside the merge's transaction).
void Add(Platform::TSqlDatabase& db, const QString& table, const QByteArray& rowKey, const QString& column,
         const CloudSyncCells::TCell& kept, const CloudSyncCells::TCell& other, qint64 at);

// The notes of a file, the newest first (none where it has no table).
QList<TConflict> List(Platform::TSqlDatabase& db);
int Count(Platform::TSqlDatabase& db);

// The user keeps the value held here: the note goes.
void Keep(Platform::TSqlDatabase& db, qint64 id);
// The user takes the other installation's value: it is written into the
// row as the user's own change (marked to go up), and the note goes.
// False when the row is no longer there (the note goes all the same).
bool TakeOther(Platform::TSqlDatabase& db, qint64 id, qint64 now);

} // namespace CloudSyncConflicts
