#include "contacts/store/ContactStoreRegistration.h"

#include "contacts/store/ContactOptions.h"
#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactBirthdayRemind.h"
#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/store/DataMgr.ContactCategoryTree.h"
#include "contacts/store/DataMgr.ContactTask.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactCategory.h"
#include "core/CloudSyncClean.h"
#include "core/DataMgr.Center.h"
#include "tasks/store/Remind.ModuleLogic.h"

void RegisterContactStore()
{
    RegisterCloudSyncClean(csCleanContact, [](TCloudSyncCleanDatabases& d) {
        TSQLiteContact(&d.Task).CleanContact(&d.Attachment, /*uploadedOnly=*/true,
                                              d.CandidatesOf(QStringLiteral("ContactMain")));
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
    // The contact options of both accounts, while the databases are
    // connected; their tag list is the contact-tag pick list.
    DataMgrCenterHooks().ConnectContactOptions = [](TDataMgrCenter& center) {
        ConnectContactOptions(center.LocalConfig());
    };
    DataMgrCenterHooks().DisconnectContactOptions = [] { DisconnectContactOptions(); };
    DataMgrCenterHooks().ContactTags = []() -> const QStringList* {
        return gContactOptions ? &gContactOptions->OptionsTags : nullptr;
    };
    TDataMgrCenter::RegisterManagerFactory(dmContactCategory, &TDataMgrContactCategory::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmContactCategoryTree, &TDataMgrContactCategoryTree::Factory);
    TDataMgrCenter::RegisterManagerFactory(dmContact, &TDataMgrContact::Factory);
    DataMgrCenterHooks().ContactTaskFactory = &TDataMgrContactTask::Factory;
    // The day's birthdays for the reminder module's silent pop-ups.
    TDataMgrCenter::RegisterManagerFactory(dmContactBirthdayRemind, &TDataMgrContactBirthdayRemind::Factory);
    RemindModuleHooks().GetShowBirthdayRemind = [](TBooleanDynArray& dynAccount, QStringList& contactIDs,
                                                   QStringList& subjects, QStringList& remarks) {
        if (TDataMgrCenter* center = DataMgrCenter())
            if (auto* birthdays = center->DataMgr<TDataMgrContactBirthdayRemind>(dmContactBirthdayRemind))
                birthdays->GetShowBirthdayRemind(dynAccount, contactIDs, subjects, remarks);
    };
    // After a restore the birthdays are read again (nothing handed out that
    // day is handed out twice), the shared category model reads its rows
    // again and the shared contact list runs its last load again, so that
    // no row of the replaced files is shown or written back (the category
    // tree rebuilds itself on the new token).
    TDataMgrCenter::RegisterReload([](TDataMgrCenter& center) {
        if (auto* birthdays = center.DataMgr<TDataMgrContactBirthdayRemind>(dmContactBirthdayRemind))
            birthdays->Reload();
        if (auto* categories = center.DataMgr<TDataMgrContactCategory>(dmContactCategory);
            categories && categories->Loaded())
            categories->Load();
        if (auto* contacts = center.DataMgr<TDataMgrContact>(dmContact))
            contacts->Reload();
    });
}
