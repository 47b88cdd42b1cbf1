#pragma once
// The schema upgrade of the older version's files, made on their staged
// copies (the user's files are only ever read).
//
// Files come in an earlier and a later schema; the marker is column
// OrderIndex of table UserInfo in "GTD.mdb". Without it the upgrade runs:
// time stamps and newer columns added (the time stamps filled with the
// run's start), the recurrence kind ACType of every note derived from its
// rule tables, the customer-profile answers turned from one row per answer
// (MK66: LinkmanID, MkValue, OrderIndex) into one row per contact (Mk66:
// LinkmanID, Mk1..Mk66, User1..User60), the knowledge table dropped from
// "GTD.mdb" and every table but Knowledge dropped from "Knowledge.mdb"
// (only then: a later schema keeps its tables).
//
// Beyond the old program: every column of the list that a staged table
// lacks is added with its upgrade value even when the marker is present,
// which completes files an earlier run left half-upgraded and a
// "Knowledge.mdb" kept from its upgrade by an upgraded "GTD.mdb", and so is
// every other column the importers read (legacy/LegacySchema.h); ACType is
// derived whenever it was missing, and the answers are converted whenever
// MK66 still has the earlier layout. Answers with an empty LinkmanID carry
// no contact and are skipped. Each stage is changed in one transaction.
// A "GTD.mdb" without UserInfo fails, as the probe did.
#include "legacy/LegacyStage.h"

#include <QDateTime>

#include <vector>

class TAccessCheckDataBaseStruct {
public:
    // ANow: the run's start as OLE days, written as NOW.
    TAccessCheckDataBaseStruct(TLegacyStage& ATask, TLegacyStage& AKnowledge, double ANow);

    // Probes "GTD.mdb" and upgrades both stages as the header says.
    void CheckDataBaseStruct();

    // The steps, in their order.
    void UpgradeDataBase();
    void UpdateACType();
    void CreateMK662Table();
    void ConvertMK66();
    void CleanKnowledgeDataBase();

    // The columns the statement list adds, as (file, table, column): what
    // an earlier-schema file lacks.
    struct TAdded {
        QString File;
        QString Table;
        QString Column;
    };
    static std::vector<TAdded> AddedByUpgrade();

    // A local date-time as OLE days (days since 1899-12-30 00:00).
    static double ToOleDays(const QDateTime& ADateTime);

private:
    void AddMissing(TLegacyStage& AStage, const QString& ATable, const TLegacyColumn& AColumn, const TLegacyValue& AFill);
    void AddTimeStamps(TLegacyStage& AStage, const QString& ATable);
    void CompleteImportedColumns(TLegacyStage& AStage, const QString& AFile);
    TLegacyStage& FTask;
    TLegacyStage& FKnowledge;
    TLegacyValue FNow;
    bool FACTypeAdded = false;
    // The marker was present before this run.
    bool FUpgraded = false;
};
