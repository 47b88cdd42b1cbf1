#include "contacts/store/SQLite.ConnectList.h"

#include "contacts/store/SQLite.Contact.h"
#include "core/DataMgr.DMSQLite.h"

qint64 TSQLiteConnectList::LoadContactCount(TContactConnectListNodeType nodeType)
{
    const TContactSelect select = TSQLiteContact::SelectByConnectList(nodeType);
    if (!select.Valid)
        return 0;
    qint64 count = 0;
    FDMSQLite->SQLStream(QStringLiteral("SELECT COUNT(*) FROM ContactMain T1") + select.Condition, select.Params,
                         [&count](Platform::TSqlStatement& st) { count = st.ColumnInt64(0); });
    return count;
}

qint64 TSQLiteConnectList::LoadUnConnectContactCount()
{
    return LoadContactCount(lctLCNoRecord);
}
