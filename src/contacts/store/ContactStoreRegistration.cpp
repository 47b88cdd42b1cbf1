#include "contacts/store/ContactStoreRegistration.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/DataMgr.ContactCategoryTree.h"
#include "contacts/store/DataMgr.ContactTask.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactCategory.h"
#include "core/CloudSyncClean.h"
#include "core/DataMgr.Center.h"

void RegisterContactStore()
{
    RegisterCloudSyncClean(csCleanContact, [](TCloudSyncCleanDatabases& d) {
        TSQLiteContact(&d.Task).CleanContact(&d.Attachment, /*uploadedOnly=*/true);
    });
    DataMgrCenterHooks().ContactDistinctValues = [](TDMSQLite& taskDatabase, TContactPickList list) {
        const TContactPickColumn column = ContactPickColumn(list);
        QStringList values;
        TSQLiteContact(&taskDatabase)
            .GetDistinctValues(QLatin1String(column.Column), QLatin1String(column.Table), values);
        return values;
    };
    DataMgrCenterHooks().CorrectContactCategoryOrderIndex = [](TDMSQLite& taskDatabase) {
        TSQLiteContactCategory(&taskDatabase).CorrectOrderIndex();
    };
    TDataMgrCenter::RegisterManagerFactory(dmContactCategory, &TDataMgrContactCategory::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmContactCategoryTree, &TDataMgrContactCategoryTree::Factory);
    // After a restore the shared category model reads its rows again and
    // the shared contact list runs its last load again, so that no row of
    // the replaced files is shown or written back (the category tree
    // rebuilds itself on the new token).
    TDataMgrCenter::RegisterManagerFactory(dmContact, &TDataMgrContact::Factory);
    DataMgrCenterHooks().ContactTaskFactory = &TDataMgrContactTask::Factory;
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* categories = center.DataMgr<TDataMgrContactCategory>(dmContactCategory);
            categories && categories->Loaded())
            categories->Load();
        if (auto* contacts = center.DataMgr<TDataMgrContact>(dmContact))
            contacts->Reload();
    });
}
