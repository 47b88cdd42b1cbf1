#include "contacts/store/ContactStoreRegistration.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactCategoryTree.h"
#include "contacts/store/DataMgr.ContactTask.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactCategory.h"
#include "core/DataMgr.Center.h"

void RegisterContactStore()
{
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
    // The shared contact list and the contact-task models of the task
    // panes; after a restore the shared list runs its last load again, so
    // that no row of the replaced files is shown or written back.
    TDataMgrCenter::RegisterManagerFactory(dmContact, &TDataMgrContact::Factory);
    DataMgrCenterHooks().ContactTaskFactory = &TDataMgrContactTask::Factory;
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* contacts = center.DataMgr<TDataMgrContact>(dmContact))
            contacts->Reload();
    });
}
