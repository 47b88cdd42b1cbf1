/*
 * Selects contacts by DeleteFlag and moves a contact to the recycle bin by setting that flag,
 * leaving the row in place.
 */
#include "contacts/store/SQLite.ContactMain.h"

#include "core/ClientDataChange.h"
#include "core/FieldChanges.h"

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

// The row update and the record of the changed field share one transaction, so neither is stored
// without the other. The local change is marked only after the commit, so a failure before that
// raises nothing. The count is taken from the update alone and is 0 for an unknown key.
int TSQLiteContactMain::DeleteContact(const QString& contactID)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const int changed =
        Exec(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 1, UpdateDT = :UpdateDT, ClientModify = 1 "
                            "WHERE ContactID = :ContactID"),
             {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}, {QStringLiteral("ContactID"), contactID}});
    // The user's removal, whatever the flag held.
    FieldChanges::RecordKeyed(FDMSQLite->SQLiteConnection(), QStringLiteral("ContactMain"), QStringLiteral("ContactID"),
                              contactID, {QStringLiteral("DeleteFlag")});
    transaction.Commit();
    MarkClientDataChange();
    return changed;
}
