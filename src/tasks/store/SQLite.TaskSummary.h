#pragma once
// TSQLiteTaskSummary: the table class of TaskSummary, the rich-text summary
// (an HTML text) of a task in one account's task database: one row per
// task, keyed by TaskSummaryID and found by TaskID. The summary's images
// are HTMLAttachment rows of the account's attachment database
// (documents/SQLite.HTMLAttachment.h), ForeignID the task's key.
//
// Reading
// - Every loader opens the query on the full column list and binds one
//   field handle per column. Keys are bound; a key list goes through a
//   temporary key list (core/SQLite.KeyList.h).
// - Rows of every DeleteFlag are read. Where one task has several rows
//   (left by older synchronisations) the first in table order is its
//   summary: LoadTaskSummary by key lists it first and SaveTaskSummary
//   writes it.
//
// Writing
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the data
//   centre's local-change flag; the synchronisation copy stamps
//   ClientModify 0 and leaves the flag alone. Writes never touch the query.
// - The rows go with their task: CleanTask (tasks/store/SQLite.Task.h)
//   deletes them.
//
// The reading and writing are those of every one-text-per-owner table
// (documents/SQLite.OwnerText.h). Nothing here announces anything. Main
// thread only.
#include "documents/SQLite.OwnerText.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// One TaskSummary row as stored: NULL is an invalid QVariant.
struct TSQLiteTaskSummaryRow {
    QVariant TaskSummaryID, TaskID, SummaryText, DeleteFlag, CreateDT, UpdateDT, ClientModify;

    // The values as named statement parameters (":TaskSummaryID" ...).
    QVariantMap Params() const;
};

class TSQLiteTaskSummary : public TSQLiteOwnerText {
public:
    explicit TSQLiteTaskSummary(TDMSQLite* dmSQLite);

    // "TaskSummaryID, TaskID, SummaryText, DeleteFlag, CreateDT, UpdateDT,
    // ClientModify".
    static QString FieldList();

    // ------------------------------------------------------------ loaders
    // The task's rows in table order; true when there is one.
    bool LoadTaskSummary(const QString& taskID);
    // The rows of the listed tasks; an empty list leaves the query as it
    // was.
    void LoadTaskSummary(const QStringList& taskIDs);
    void LoadAllTaskSummary();
    void LoadSyncTaskSummary();  // ClientModify 1
    void LoadEmptyTaskSummary(); // no row, every column

    // The query's current row (NULL for a column it did not select).
    TSQLiteTaskSummaryRow CurrentRow() const;

    // -------------------------------------------------- single-row writes
    // The task's summary takes the text: its first row is updated (its key,
    // DeleteFlag and CreateDT stay), or a new row is inserted (new key,
    // DeleteFlag 0, created now); stamped, and the flag is raised. An empty
    // task key raises.
    void SaveTaskSummary(const QString& taskID, const QString& summaryText);
    // The same for many tasks in a row, inside a transaction the caller
    // holds (which undoes every save on a failure, so none takes one of
    // its own); the statements are prepared once per object, and the rows
    // are stamped with the caller's now (the run's time). knownNew: the
    // caller knows that no row of the task exists (it read the task keys of
    // the table), so the new row is inserted without looking.
    void SaveTaskSummaryInTransaction(const QString& taskID, const QString& summaryText, qint64 now,
                                      bool knownNew = false);
    // The same with the text given as its UTF-8 bytes.
    void SaveTaskSummaryUtf8InTransaction(const QString& taskID, const QByteArray& summaryText, qint64 now,
                                          bool knownNew = false);
    // Stamps the row, writes it under its key (update, or insert when the
    // key is new) and raises the local-change flag. An empty key raises.
    void PostSQLite(TSQLiteTaskSummaryRow& row);
    // The synchronisation copy of the current row of value's query. Received
    // summaries are merged by task: the first row of the received TaskID
    // takes every column, its key included (a row of another task holding
    // that key gives way); without one the row is inserted. CreateDT as
    // received, UpdateDT now, ClientModify 0.
    void AssignedValue(const TSQLiteTaskSummary& value);
    // After an upload: every row with ClientModify 1 gets 0 and UpdateDT now.
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FTaskSummaryID, FTaskID, FSummaryText, FDeleteFlag, FCreateDT, FUpdateDT, FClientModify;
};
