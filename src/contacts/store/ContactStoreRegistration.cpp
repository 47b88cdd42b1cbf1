#include "contacts/store/ContactStoreRegistration.h"

#include "contacts/store/DataMgr.ContactCategoryTree.h"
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
    TDataMgrCenter::RegisterManagerFactory(dmContactCategoryTree, &TDataMgrContactCategoryTree::Factory);
}
