#include "contacts/store/SQLite.ContactRemark.h"

#include "core/ClientDataChange.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

namespace {

const char* const Columns[] = {"ContactRemarkID", "ContactID", "RemarkText", "DeleteFlag",
                               "CreateDT",        "UpdateDT",  "ClientModify"};
const QString RemarkKeyList = QStringLiteral("ContactRemarkArgumentKeys");

QStringList ColumnList()
{
    QStringList names;
    for (const char* c : Columns)
        names << QLatin1String(c);
    return names;
}

void CheckRemarkKey(const QVariant& key, const char* what, const TDMSQLite* db)
{
    if (StoredIsNull(key) || IsBlankStr(StoredAsString(key)))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("A contact remark needs %1 (database \"%2\")")
                                                         .arg(QLatin1String(what), db->DataBaseFileName()));
}

const QString FirstRowOfContact =
    QStringLiteral("(SELECT rowid FROM ContactRemark WHERE ContactID = :ContactID ORDER BY rowid LIMIT 1)");

} // namespace

QVariantMap TSQLiteContactRemarkRow::Params() const
{
    const QVariant* values[] = {&ContactRemarkID, &ContactID, &RemarkText, &DeleteFlag,
                                &CreateDT,        &UpdateDT,  &ClientModify};
    QVariantMap params;
    for (size_t i = 0; i < std::size(Columns); ++i)
        params.insert(QLatin1String(Columns[i]), *values[i]);
    return params;
}

TSQLiteContactRemark::TSQLiteContactRemark(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite)
{
}

QString TSQLiteContactRemark::FieldList()
{
    static const QString list = ColumnList().join(QStringLiteral(", "));
    return list;
}

void TSQLiteContactRemark::BindFields()
{
    TSQLiteFieldPtr* fields[] = {&FContactRemarkID, &FContactID, &FRemarkText, &FDeleteFlag,
                                 &FCreateDT,        &FUpdateDT,  &FClientModify};
    for (size_t i = 0; i < std::size(Columns); ++i)
        *fields[i] = FQuery->FindField(QLatin1String(Columns[i]));
}

TSQLiteContactRemarkRow TSQLiteContactRemark::CurrentRow() const
{
    const auto value = [](const TSQLiteFieldPtr& f) { return f ? f->Value() : QVariant(); };
    TSQLiteContactRemarkRow row;
    row.ContactRemarkID = value(FContactRemarkID);
    row.ContactID = value(FContactID);
    row.RemarkText = value(FRemarkText);
    row.DeleteFlag = value(FDeleteFlag);
    row.CreateDT = value(FCreateDT);
    row.UpdateDT = value(FUpdateDT);
    row.ClientModify = value(FClientModify);
    return row;
}

void TSQLiteContactRemark::OpenWhere(const QString& condition, const QVariantMap& params)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ContactRemark") + condition, params);
}

bool TSQLiteContactRemark::LoadContactRemark(const QString& contactID)
{
    OpenWhere(QStringLiteral(" WHERE ContactID = :ContactID ORDER BY rowid"), {{QStringLiteral("ContactID"), contactID}});
    return !FQuery->IsEmpty();
}

void TSQLiteContactRemark::LoadContactRemark(const QStringList& contactIDs)
{
    TSQLiteKeyList::With(*FDMSQLite, RemarkKeyList, contactIDs, [this](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE ContactID IN (") + keys + QStringLiteral(") ORDER BY rowid"));
    });
}

void TSQLiteContactRemark::LoadAllContactRemark()
{
    OpenWhere({});
}

void TSQLiteContactRemark::LoadEmptyContactRemark()
{
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteContactRemark::LoadSyncContactRemark()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

void TSQLiteContactRemark::SaveContactRemark(const QString& contactID, const QString& remarkText)
{
    CheckRemarkKey(contactID, "a contact key", FDMSQLite);
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteContactRemark(contactID, remarkText);
    transaction.Commit();
}

void TSQLiteContactRemark::WriteContactRemark(const QString& contactID, const QString& remarkText)
{
    CheckRemarkKey(contactID, "a contact key", FDMSQLite);
    const qint64 now = GetNowSeconds();
    const int changed = Exec(QStringLiteral("UPDATE ContactRemark SET RemarkText = :RemarkText, UpdateDT = :Now, "
                                            "ClientModify = 1 WHERE rowid = ") +
                                 FirstRowOfContact,
                             {{QStringLiteral("RemarkText"), remarkText},
                              {QStringLiteral("Now"), QVariant(now)},
                              {QStringLiteral("ContactID"), contactID}});
    if (changed == 0) {
        TSQLiteContactRemarkRow row;
        row.ContactRemarkID = NewGUIDKey();
        row.ContactID = contactID;
        row.RemarkText = remarkText;
        row.DeleteFlag = QVariant(qlonglong(0));
        row.CreateDT = QVariant(now);
        row.UpdateDT = QVariant(now);
        row.ClientModify = QVariant(qlonglong(1));
        static const QString insert = InsertRowStatement(QStringLiteral("ContactRemark"), ColumnList());
        Exec(insert, row.Params());
    }
    MarkClientDataChange();
}

void TSQLiteContactRemark::PostSQLite(TSQLiteContactRemarkRow& row)
{
    CheckRemarkKey(row.ContactRemarkID, "a key", FDMSQLite);
    row.UpdateDT = QVariant(GetNowSeconds());
    row.ClientModify = QVariant(qlonglong(1));
    static const QString update = UpdateRowStatement(QStringLiteral("ContactRemark"), ColumnList());
    static const QString insert = InsertRowStatement(QStringLiteral("ContactRemark"), ColumnList());
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const QVariantMap params = row.Params();
    if (Exec(update, params) == 0)
        Exec(insert, params);
    transaction.Commit();
    MarkClientDataChange();
}

void TSQLiteContactRemark::AssignedValue(const TSQLiteContactRemark& value)
{
    TSQLiteContactRemarkRow row = value.CurrentRow();
    CheckRemarkKey(row.ContactRemarkID, "a key", FDMSQLite);
    row.UpdateDT = QVariant(GetNowSeconds());
    row.ClientModify = QVariant(qlonglong(0));
    QStringList sets;
    for (const QString& c : ColumnList())
        sets << c + QStringLiteral(" = :") + c;
    // OR REPLACE: the received key is the remark's key from now on; a row
    // of another contact holding it is a stale copy.
    const QString update = QStringLiteral("UPDATE OR REPLACE ContactRemark SET ") + sets.join(QStringLiteral(", ")) +
                           QStringLiteral(" WHERE rowid = ") + FirstRowOfContact;
    const QString insert = InsertRowStatement(QStringLiteral("ContactRemark"), ColumnList())
                               .replace(QStringLiteral("INSERT INTO"), QStringLiteral("INSERT OR REPLACE INTO"));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const QVariantMap params = row.Params();
    if (Exec(update, params) == 0)
        Exec(insert, params);
    transaction.Commit();
}

int TSQLiteContactRemark::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE ContactRemark SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())}});
}
