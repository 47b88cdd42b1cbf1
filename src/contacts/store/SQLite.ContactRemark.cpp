/*
 * Fits a contact's remark to the general one-text-per-owner table class. The table description
 * names the columns, the base class does the loading and writing, and the methods here translate
 * between named row members and the base's list of values by position. Column order is thus the
 * contract between all of them.
 */
#include "contacts/store/SQLite.ContactRemark.h"

#include "core/ClientDataChange.h"

namespace {

const TOwnerTextTable& ContactRemarkTable()
{
    // Built on first use and then shared by each object of the class and by the static FieldList.
    static const TOwnerTextTable table(QStringLiteral("ContactRemark"), {"ContactRemarkID", "ContactID", "RemarkText"},
                                       QStringLiteral("ContactRemarkArgumentKeys"),
                                       QStringLiteral("A contact remark"), "a contact key");
    return table;
}

// The order must match the field list given to the constructor and the reading in CurrentRow: key,
// owner, text, then the four bookkeeping columns.
TOwnerTextValues ContactRemarkValues(const TSQLiteContactRemarkRow& row)
{
    return {row.ContactRemarkID, row.ContactID, row.RemarkText, row.DeleteFlag,
            row.CreateDT,        row.UpdateDT,  row.ClientModify};
}

} // namespace

QVariantMap TSQLiteContactRemarkRow::Params() const
{
    return ContactRemarkTable().Params(ContactRemarkValues(*this));
}

TSQLiteContactRemark::TSQLiteContactRemark(TDMSQLite* dmSQLite)
    : TSQLiteOwnerText(dmSQLite, ContactRemarkTable(),
                       {&FContactRemarkID, &FContactID, &FRemarkText, &FDeleteFlag, &FCreateDT, &FUpdateDT,
                        &FClientModify})
{
}

QString TSQLiteContactRemark::FieldList()
{
    return ContactRemarkTable().FieldList();
}

TSQLiteContactRemarkRow TSQLiteContactRemark::CurrentRow() const
{
    const TOwnerTextValues v = CurrentValues();
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

bool TSQLiteContactRemark::LoadContactRemark(const QString& contactID)
{
    return LoadOwner(contactID);
}

void TSQLiteContactRemark::LoadContactRemark(const QStringList& contactIDs)
{
    LoadOwners(contactIDs);
}

void TSQLiteContactRemark::LoadAllContactRemark()
{
    LoadAll();
}

void TSQLiteContactRemark::LoadEmptyContactRemark()
{
    LoadEmpty();
}

void TSQLiteContactRemark::LoadSyncContactRemark()
{
    LoadSync();
}

// The key is checked before the transaction opens. If the write raises, Commit is not reached.
void TSQLiteContactRemark::SaveContactRemark(const QString& contactID, const QString& remarkText)
{
    CheckKey(contactID, "a contact key");
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteContactRemark(contactID, remarkText);
    transaction.Commit();
}

void TSQLiteContactRemark::WriteContactRemark(const QString& contactID, const QString& remarkText)
{
    // The text is handed over as UTF-8 bytes, not as a QString.
    WriteOwnerText(contactID, remarkText.toUtf8(), GetNowSeconds());
    MarkClientDataChange();
}

void TSQLiteContactRemark::PostSQLite(TSQLiteContactRemarkRow& row)
{
    // PostValues works on a copy, so the two stamps are carried back into the caller's row:
    // position 5 is UpdateDT and 6 is ClientModify.
    TOwnerTextValues values = ContactRemarkValues(row);
    PostValues(values);
    row.UpdateDT = values[5];
    row.ClientModify = values[6];
}

void TSQLiteContactRemark::AssignedValue(const TSQLiteContactRemark& value)
{
    AssignValues(value.CurrentValues());
}

int TSQLiteContactRemark::UpdateClientModifyFalse()
{
    return ClearClientModify();
}
