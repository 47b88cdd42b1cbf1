#include "contacts/store/SQLite.ContactMain.h"

#include "core/ClientDataChange.h"

void TSQLiteContactMain::LoadContactMain()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 0"));
}

qint64 TSQLiteContactMain::LoadContactMain(const std::function<void(const Platform::TSqlStatement&)>& perRow)
{
    return Stream(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ContactMain WHERE DeleteFlag = 0"), {},
                  [&perRow](Platform::TSqlStatement& st) { perRow(st); });
}

void TSQLiteContactMain::LoadRecycleContactMain()
{
    OpenWhere(QStringLiteral(" WHERE DeleteFlag = 1"));
}

int TSQLiteContactMain::DeleteContact(const QString& contactID)
{
    const int changed =
        Exec(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 1, UpdateDT = :UpdateDT, ClientModify = 1 "
                            "WHERE ContactID = :ContactID"),
             {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}, {QStringLiteral("ContactID"), contactID}});
    MarkClientDataChange();
    return changed;
}
