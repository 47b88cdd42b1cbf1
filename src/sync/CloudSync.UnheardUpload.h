#pragma once
// TCloudUnheardUpload: what a run makes of an upload that a run before it
// sent without reading the end of its merge (the upload mark it left,
// CloudSync.UploadMark.h), from the download session's question to the
// end of the merge. Every rule about such an upload is here:
// - the question: the download session asks the server about the upload
//   the mark names, under the device tag the mark names (a moved program
//   folder has a new tag of its own); a mark that does not read asks
//   nothing;
// - Settle, on the server's answer, before anything of the others is
//   merged: merged, the rows this installation did not change since (told
//   by their local change numbers, never by their content) are reset as the
//   run that sent them would have reset them, and those whose changes since
//   cannot be told are in doubt; not merged, the rows stay marked and go up
//   with this run; no answer, every row of the mark is in doubt; a mark that
//   does not read (cut short, zeroed, of another version), every marked row
//   of every table is in doubt;
// - the doubt rule (InDoubt, the merge's CloudSync.Engine.h): a row in
//   doubt never goes over the server's differing row, which the merge takes,
//   keeping the local row in the conflict file;
// - the mark goes once nothing is in doubt, or else once the merge that met
//   the rows in doubt is committed (MergeCommitted); a mark that stays is
//   asked about again, with the same answer.
//
// No widget; the run's thread.
#include "sync/ClientSocket.h"
#include "sync/CloudSync.Engine.h"
#include "sync/CloudSync.UploadMark.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

class TCloudUnheardUpload {
public:
    explicit TCloudUnheardUpload(const QString& AAppDir) : FAppDir(AAppDir) {}

    // Reads the mark a run before left, if any.
    void ReadMark();
    // A mark is left, whether it reads or not.
    bool Left() const { return FLeft; }
    // What the download session asks about: the upload's id and the device
    // tag it was sent under (both empty: nothing to ask).
    QString UploadID() const { return FRead ? FMark.UploadID : QString(); }
    QString DeviceTag() const { return FRead ? FMark.DeviceTag : QString(); }

    // Acts on the server's answer about a mark that is left (ALocal: the
    // run's connection to a database; AContext: an engine context for a
    // table); removes the mark unless rows are in doubt, after telling
    // ASettled (a test seam) that the rows are settled.
    void Settle(TUploadAnswer AAnswer, const std::function<TDMSQLite&(TCloudSyncDatabase)>& ALocal,
                const std::function<TCloudSyncContext(const QString&)>& AContext,
                const std::function<void()>& ASettled = {});
    // The doubt rule for the merge of a table; unset when none of its rows
    // is in doubt.
    std::function<bool(qint64 rowId)> InDoubt(const QString& ATable) const;
    // The merge that met the rows in doubt is committed: the mark goes.
    void MergeCommitted();

private:
    const QString FAppDir;
    bool FLeft = false;
    bool FRead = false;
    TCloudUploadMark FMark;
    // The marked rows (per table, their rowids) in doubt, or every marked
    // row.
    QHash<QString, QSet<qint64>> FInDoubt;
    bool FAllInDoubt = false;
    bool FMarkAfterMerge = false;
};
