#pragma once
// The purge steps of the synchronisation run: after a complete run the rows
// removed for good (DeleteFlag 2) whose removal reached the server are
// deleted physically from the cloud account, each kind by its owner's
// purge, which also takes the rows that hang on it (details, links,
// attachments and document images).
//
// - The owners (task store, contact store, knowledge base) fill their steps
//   when they register, before the program runs; a step that is not filled
//   is skipped. The run calls the filled steps in the order of the enum.
// - Each step gets the run's own connections of the three cloud databases
//   (a worker thread's); it may not reach the data centre.
// - The attachment steps delete the rows of their table only and are
//   filled here, until the attachment store brings purges of its own.
// - A step given candidates looks at those rows only, so a run that
//   handled a few rows reads a few rows (CloudSyncPurgeableKeys).
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class TDMSQLite;

enum TCloudSyncCleanStep : int {
    csCleanTask,
    csCleanContact,
    csCleanDiary,
    csCleanKnowledge,
    csCleanAttachment,
    csCleanHTMLAttachment,
    csCleanStepCount
};

struct TCloudSyncCleanDatabases {
    TDMSQLite& Task;
    TDMSQLite& Knowledge;
    TDMSQLite& Attachment;
    // Null: any row of a kind may be due. Otherwise, per table, the keys of
    // the only rows that may be due (those the run uploaded or merged as
    // removed for good; the run knows that earlier runs purged the rest).
    const QHash<QString, QStringList>* Candidates = nullptr;
    // Null when any row may be due, else the table's candidates.
    const QStringList* CandidatesOf(const QString& table) const;
};

// The keys of table's rows removed for good whose removal reached the
// server (DeleteFlag 2, ClientModify 0 or NULL): of every row when
// candidates is null, else of these keys only (looked up by keyColumn).
QStringList CloudSyncPurgeableKeys(TDMSQLite& db, const QString& table, const QString& keyColumn,
                                   const QStringList* candidates);

using TCloudSyncCleanFunc = std::function<void(TCloudSyncCleanDatabases& databases)>;

void RegisterCloudSyncClean(TCloudSyncCleanStep step, TCloudSyncCleanFunc clean);
// The step's purge; empty when nobody filled it.
const TCloudSyncCleanFunc& CloudSyncClean(TCloudSyncCleanStep step);
