#pragma once
// The 27 synchronised tables, each described once: where it lives, the
// column its rows are matched by, whether the merge reads the whole local
// table, its transfer counter and progress steps, and the copy rule of its
// table class (which columns the synchronisation copy clears, rewrites or
// never writes). The engine (CloudSync.Engine.h) does the work for every
// table from this description alone.
//
// Copy rule, applied to every row copied by the synchronisation (into the
// upload file and out of a downloaded file alike), so that a row that has
// been through it is unchanged by a second pass. It changes only values
// that mean "none" or belong to this installation alone; every other value
// goes up and comes down as it is stored (a time of day on the empty date
// and a birthday before 1970 are negative seconds, NULL alone is no date):
// - the parent column: an account root ID (any letter case) becomes NULL,
//   as every save stores a top-level row;
// - ClearedColumns (bookkeeping of this installation) go up as NULL and are
//   never written into a row this installation holds (a new row takes
//   NULL, as the table class starts one);
// - FileNameColumns keep the file-name part of a path ("/" or "\");
// - NeverWritten columns keep the local value of an existing row and take
//   the given value in a new one;
// - LaterColumns hold a date that only moves on (a rule's last generated
//   day): where the server's value and this installation's both changed
//   since they agreed, the later one holds, without a conflict;
// - UpdateDT gets the time of the copy and ClientModify 0.
// Values keep their storage class; every other column is copied as it is.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

enum class TCloudSyncDatabase { CloudTask, CloudKnowledge, CloudAttachment, Config };

// The eight transfer counters of the synchronisation dialog; sgNone counts
// in no group.
enum TCloudSyncGroup : int {
    sgTask,
    sgContactCategory,
    sgContact,
    sgDiary,
    sgDream,
    sgKnowledge,
    sgRemind,
    sgAttachment,
    sgGroupCount,
    sgNone = sgGroupCount
};

struct TCloudSyncTable {
    QString ClassName;          // "TCloudSyncTask"
    QString Table;              // "Task"
    TCloudSyncDatabase Database = TCloudSyncDatabase::CloudTask;
    QString KeyColumn;          // the column rows are matched by
    QString RowKeyColumn;       // the table's own key
    bool WholeTable = false;    // the merge reads the whole local table
    TCloudSyncGroup Group = sgNone;
    int MergeStep = 0;          // step progress before the table in the merge
    int UploadStep = 0;         // ... in the making of the upload file
    int ResetStep = 0;          // ... in the reset of ClientModify
    // Copy rule (see the header note).
    QString ParentColumn;
    QStringList ClearedColumns;
    QStringList FileNameColumns;
    QStringList LaterColumns;
    QList<QPair<QString, QVariant>> NeverWritten;
    // The received key replaces the local row's own key (tables matched by
    // another column than their key).
    bool TakesRowKey() const { return KeyColumn != RowKeyColumn; }
};

// The 27 tables in the order of the run.
const std::vector<TCloudSyncTable>& CloudSyncTables();
// The table of a class or table name; raises std::out_of_range.
const TCloudSyncTable& CloudSyncTable(const QString& AClassOrTable);
// The log text of a group, an interface text ("事务", "人脉类别" ...).
QString CloudSyncGroupText(TCloudSyncGroup AGroup);
// The local file of a database, below the program folder (with "/").
QString CloudSyncDatabaseFile(const QString& AAppDir, TCloudSyncDatabase ADatabase);
