#pragma once
// The data centre: the one object through which the program reaches its
// data. It owns the seven database modules, connects them with their schema
// upgrades, hands out the module of an account and checks the required
// files at start.
#include "core/DataMgr.DMSQLite.h"

class TDataMgrCenter {
public:
    TDataMgrCenter() = default;
    ~TDataMgrCenter();
    TDataMgrCenter(const TDataMgrCenter&) = delete;
    TDataMgrCenter& operator=(const TDataMgrCenter&) = delete;

    // True when each required file exists and is longer than 0 bytes.
    static bool SelfCheck();

    // Connects the seven databases in order: local task (upgraded), local
    // knowledge and attachments, cloud task (upgraded), cloud knowledge and
    // attachments, configuration (upgraded). Errors propagate.
    void Connect();
    void Disconnect();

    TDMSQLite* GetDMSQLite(bool cloudAccount) { return cloudAccount ? &FCloudTask : &FLocalTask; }
    TDMSQLite* GetDMSQLiteKnowledge(bool cloudAccount) { return cloudAccount ? &FCloudKnowledge : &FLocalKnowledge; }
    TDMSQLite* GetDMSQLiteAttachment(bool cloudAccount) { return cloudAccount ? &FCloudAttachment : &FLocalAttachment; }
    TDMSQLite* LocalConfig() { return &FLocalConfig; }

    // Local data changed since the last complete synchronisation: set by
    // every write that stamps the synchronisation columns, cleared by the
    // synchronisation run, read by the cloud-sync timer.
    bool ClientDataChange() const { return FClientDataChange; }
    void SetClientDataChange(bool value) { FClientDataChange = value; }

private:
    TDMSQLite FLocalTask;
    TDMSQLite FLocalKnowledge;
    TDMSQLite FLocalAttachment;
    TDMSQLite FCloudTask;
    TDMSQLite FCloudKnowledge;
    TDMSQLite FCloudAttachment;
    TDMSQLite FLocalConfig;
    bool FClientDataChange = false;
};

// The program's one data centre, from just after start-up until after the
// message loop; nullptr outside that time (and in tests that make none).
TDataMgrCenter* DataMgrCenter();
void SetDataMgrCenter(TDataMgrCenter* center);

// Marks local data as changed on the data centre, when there is one.
void MarkClientDataChange();
