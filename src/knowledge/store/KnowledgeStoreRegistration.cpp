/*
 * Hands the data centre and the cloud clean-up the functions and factories through which they
 * reach the knowledge store, and builds the two loading steps for the program. Registration itself
 * opens no database and loads no cache: the lambdas get their databases or the centre as an
 * argument when they are called.
 */
#include "knowledge/store/KnowledgeStoreRegistration.h"

#include "core/CloudSyncClean.h"
#include "core/DataMgr.Center.h"
#include "knowledge/store/DataMgr.Diary.h"
#include "knowledge/store/DataMgr.Dream.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/DataMgr.KnowledgeTree.h"
#include "knowledge/store/InboxKnowledgeDocuments.h"
#include "knowledge/store/SQLite.Diary.h"
#include "knowledge/store/SQLite.Knowledge.h"

void RegisterKnowledgeStore()
{
    TDataMgrCenterHooks& hooks = DataMgrCenterHooks();
    // Both cleans ask for uploaded rows alone and narrow them to the candidates listed under the
    // table's name, which has to be the name the table class cleans.
    RegisterCloudSyncClean(csCleanDiary, [](TCloudSyncCleanDatabases& d) {
        TSQLiteDiary(&d.Knowledge).CleanDiary(&d.Attachment, /*uploadedOnly=*/true, d.CandidatesOf(QStringLiteral("Diary")));
    });
    RegisterCloudSyncClean(csCleanKnowledge, [](TCloudSyncCleanDatabases& d) {
        TSQLiteKnowledge(&d.Knowledge)
            .CleanKnowledge(&d.Attachment, /*uploadedOnly=*/true, d.CandidatesOf(QStringLiteral("Knowledge")));
    });
    hooks.CorrectKnowledgeOrderIndex = [](TDMSQLite& knowledgeDatabase) {
        TSQLiteKnowledge(&knowledgeDatabase).CorrectOrderIndex();
    };
    // The inbox's items become documents through this store's table.
    RegisterInboxKnowledgeDocuments();
    TDataMgrCenter::RegisterManagerFactory(dmKnowledge, &TDataMgrKnowledge::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmDiary, &TDataMgrDiary::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmDream, &TDataMgrDream::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmKnowledgeTree, &TDataMgrKnowledgeTree::Factory);
    // After a restore each cache that was loaded reads its rows again, so
    // that no row of the replaced files is shown or written back (a
    // knowledge tree rebuilds itself on the new token).
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        // The Loaded test keeps a restore from filling a cache that was not loaded before it.
        if (auto* knowledge = center.DataMgr<TDataMgrKnowledge>(dmKnowledge); knowledge && knowledge->Loaded())
            knowledge->LoadKnowledge();
    });
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* diary = center.DataMgr<TDataMgrDiary>(dmDiary); diary && diary->Loaded())
            diary->LoadDiary();
    });
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* dream = center.DataMgr<TDataMgrDream>(dmDream); dream && dream->Loaded())
            dream->LoadDream();
    });
}

TKnowledgeLoadSteps KnowledgeLoadSteps()
{
    // Each step looks up the centre when it runs, not when it is made, so the steps can be handed
    // out early; the centre and the manager of the slot must exist by the time one is called.
    TKnowledgeLoadSteps steps;
    steps.LoadDream = [] { DataMgrCenter()->DataMgr<TDataMgrDream>(dmDream)->LoadDream(); };
    steps.LoadKnowledgeTree = [] { DataMgrCenter()->DataMgr<TDataMgrKnowledgeTree>(dmKnowledgeTree)->Load(); };
    return steps;
}
