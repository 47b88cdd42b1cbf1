/*
 * Adds a start-up hook that runs TLegacyImportCommit::Finish on the two stores of the account it
 * is called for.
 */
#include "legacy/LegacyStoreRegistration.h"

#include "core/DataMgr.Center.h"
#include "legacy/LegacyImportCommit.h"

void RegisterLegacyStore()
{
    DataMgrCenterHooks().FinishInterruptedWrites.push_back([](TDataMgrCenter& center, bool cloudAccount) {
        TLegacyImportCommit::Finish(*center.GetDMSQLite(cloudAccount), *center.GetDMSQLiteAttachment(cloudAccount));
    });
}
