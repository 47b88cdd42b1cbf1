#include "contacts/store/ContactStoreRegistration.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/DataMgr.ContactCategoryTree.h"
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
    TDataMgrCenter::RegisterManagerFactory(dmContactCategory, &TDataMgrContactCategory::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmContactCategoryTree, &TDataMgrContactCategoryTree::Factory);
    // After a restore the shared category model reads its rows again, so
    // that no category of the replaced files is shown or written back (the
    // category tree rebuilds itself on the new token).
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* categories = center.DataMgr<TDataMgrContactCategory>(dmContactCategory);
            categories && categories->Loaded())
            categories->Load();
    });
}
