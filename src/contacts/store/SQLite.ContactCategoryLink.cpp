/*
 * Stores which contact belongs to which categories, one ContactCategoryLink row per pair, and
 * unlinks by setting DeleteFlag rather than removing the row. The loaders open a query whose
 * columns BindFields ties to the field members. The two Save overloads write local changes,
 * stamped ClientModify 1 and followed by MarkClientDataChange, and return the category keys they
 * could not link. LoadSyncContactCategoryLink picks out rows with that stamp, and
 * UpdateClientModifyFalse clears it. AssignedValue copies a row from another instance with
 * ClientModify 0, so the copy does not count as a local change.
 */
#include "contacts/store/SQLite.ContactCategoryLink.h"

#include "core/ClientDataChange.h"
#include "core/FolderProjectData.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

const QString CategoryLinkKeyList = QStringLiteral("CategoryLinkArgumentKeys");

// Splits on comma plus space, so FieldList must keep exactly that separator. The parameter maps of
// the inserts and of AssignedValue use the same column names, so a column added to FieldList needs
// an entry in each of them and in BindFields.
QStringList CategoryLinkColumns()
{
    return TSQLiteContactCategoryLink::FieldList().split(QStringLiteral(", "));
}

// In-memory copy of one stored link, which the list form of Save keeps in step with its own
// writes.
struct TLinkRow {
    QString Key;
    QString CategoryID;
    int DeleteFlag = 0;
};

} // namespace

QString TSQLiteContactCategoryLink::FieldList()
{
    return QStringLiteral("ContactCategoryLinkID, ContactID, ContactCategoryID, DeleteFlag, CreateDT, UpdateDT, "
                          "ClientModify");
}

void TSQLiteContactCategoryLink::BindFields()
{
    FContactCategoryLinkID = FQuery->FindField(QStringLiteral("ContactCategoryLinkID"));
    FContactID = FQuery->FindField(QStringLiteral("ContactID"));
    FContactCategoryID = FQuery->FindField(QStringLiteral("ContactCategoryID"));
    FDeleteFlag = FQuery->FindField(QStringLiteral("DeleteFlag"));
    FCreateDT = FQuery->FindField(QStringLiteral("CreateDT"));
    FUpdateDT = FQuery->FindField(QStringLiteral("UpdateDT"));
    FClientModify = FQuery->FindField(QStringLiteral("ClientModify"));
}

void TSQLiteContactCategoryLink::Load(const QString& contactID)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ContactCategoryLink WHERE ContactID = :ContactID"),
         {{QStringLiteral("ContactID"), contactID}});
}

// Applies no DeleteFlag condition, so unlinked rows come back too; Load does the same for one
// contact.
void TSQLiteContactCategoryLink::LoadAllContactCategoryLink()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ContactCategoryLink"));
}

void TSQLiteContactCategoryLink::LoadContactCategoryLink(const QStringList& contactCategoryLinkIDs)
{
    // An empty list returns before Open, so the previously opened query stays current.
    if (contactCategoryLinkIDs.isEmpty())
        return;
    TSQLiteKeyList::With(*FDMSQLite, CategoryLinkKeyList, contactCategoryLinkIDs, [this](const QString& keys) {
        Open(QStringLiteral("SELECT ") + FieldList() +
             QStringLiteral(" FROM ContactCategoryLink WHERE ContactCategoryLinkID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteContactCategoryLink::LoadEmptyContactCategoryLink()
{
    // The condition is false for every row, which gives an open query with the full column set and
    // no data.
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ContactCategoryLink WHERE 1=2"));
}

void TSQLiteContactCategoryLink::LoadSyncContactCategoryLink()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ContactCategoryLink WHERE ClientModify = 1"));
}

// Compares keys without regard to ASCII case and ignores DeleteFlag, so a category that is flagged
// deleted still counts as existing.
bool TSQLiteContactCategoryLink::CategoryExists(const QString& contactCategoryID)
{
    bool found = false;
    Stream(QStringLiteral("SELECT 1 FROM ContactCategory WHERE ContactCategoryID = :ID COLLATE NOCASE LIMIT 1"),
           {{QStringLiteral("ID"), contactCategoryID}}, [&found](Platform::TSqlStatement&) { found = true; });
    return found;
}

// Makes the contact's links match the list. Say rows exist for A (flag 0), B (flag 1) and C (flag
// 0), and the list is B, D, X, where X has no category row: B goes back to 0, D is inserted, A and
// C are set to 1, and X is returned.
QStringList TSQLiteContactCategoryLink::Save(const QString& contactID, const QStringList& contactCategoryIDs)
{
    if (IsBlankStr(contactID))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("A ContactCategoryLink row needs a contact key"));
    TDMSQLiteTransaction transaction(*FDMSQLite);
    std::vector<TLinkRow> rows;
    // Reads rows of every DeleteFlag so that an unlinked pair can be revived under its old key.
    // The rowid order makes the search below settle on the earliest row if a pair is stored twice,
    // the same choice Write makes.
    Stream(QStringLiteral("SELECT ContactCategoryLinkID, ContactCategoryID, DeleteFlag FROM ContactCategoryLink WHERE "
                          "ContactID = :ContactID ORDER BY rowid"),
           {{QStringLiteral("ContactID"), contactID}}, [&rows](Platform::TSqlStatement& st) {
               rows.push_back({st.ColumnText(0), st.ColumnText(1), static_cast<int>(st.ColumnInt64(2))});
           });
    const qint64 now = GetNowSeconds();
    const QString setFlag = QStringLiteral("UPDATE ContactCategoryLink SET DeleteFlag = :DeleteFlag, UpdateDT = "
                                           ":UpdateDT, ClientModify = 1 WHERE ContactCategoryLinkID = :Key");
    QStringList skipped;
    QStringList linked; // the listed keys that name a category here
    bool wrote = false;
    for (const QString& id : contactCategoryIDs) {
        // Tested before the lookup, so an account root key is passed over without being reported
        // as skipped.
        if (IsAccountRootID(id))
            continue;
        if (!CategoryExists(id)) {
            skipped << id;
            continue;
        }
        linked << id;
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&id](const TLinkRow& r) { return SameText(r.CategoryID, id); });
        if (row != rows.end()) {
            if (row->DeleteFlag != 0) {
                Exec(setFlag, {{QStringLiteral("DeleteFlag"), 0}, {QStringLiteral("UpdateDT"), now},
                               {QStringLiteral("Key"), row->Key}});
                // Keeps the copy current, so the same key later in the list finds flag 0 and is
                // not written again.
                row->DeleteFlag = 0;
                wrote = true;
            }
            continue;
        }
        const QString key = NewGUIDKey();
        Exec(InsertRowStatement(QStringLiteral("ContactCategoryLink"), CategoryLinkColumns()),
             {{QStringLiteral("ContactCategoryLinkID"), key},
              {QStringLiteral("ContactID"), contactID},
              {QStringLiteral("ContactCategoryID"), id},
              {QStringLiteral("DeleteFlag"), 0},
              {QStringLiteral("CreateDT"), now},
              {QStringLiteral("UpdateDT"), now},
              {QStringLiteral("ClientModify"), 1}});
        // A repeated key in the list now finds this row instead of inserting a second one. The
        // append may move the vector's storage, which is harmless because the iterator is looked
        // up afresh for each key.
        rows.push_back({key, id, 0});
        wrote = true;
    }
    // Compares with linked, not with the caller's list, so an existing row whose category was
    // skipped is unlinked too. With an empty list, or one holding only root keys, every row of the
    // contact ends up with flag 1.
    for (const TLinkRow& row : rows) {
        const bool listed = std::any_of(linked.cbegin(), linked.cend(),
                                        [&row](const QString& id) { return SameText(row.CategoryID, id); });
        if (listed)
            continue;
        Exec(setFlag, {{QStringLiteral("DeleteFlag"), 1}, {QStringLiteral("UpdateDT"), now},
                       {QStringLiteral("Key"), row.Key}});
        wrote = true;
    }
    transaction.Commit();
    // Raised only after the commit, and not at all when no statement was run.
    if (wrote)
        MarkClientDataChange();
    return skipped;
}

// Adds one link and leaves the contact's other links alone, unlike the list form, which unlinks
// whatever is not listed.
QStringList TSQLiteContactCategoryLink::Save(const QString& contactID, const QString& contactCategoryID)
{
    TDMSQLiteTransaction transaction(*FDMSQLite);
    const QStringList skipped = Write(contactID, contactCategoryID);
    transaction.Commit();
    return skipped;
}

// Opens no transaction of its own; Save supplies one around it. The result is empty when the pair
// is linked or the key is an account root, and holds the key itself when no such category exists.
QStringList TSQLiteContactCategoryLink::Write(const QString& contactID, const QString& contactCategoryID)
{
    if (IsBlankStr(contactID))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("A ContactCategoryLink row needs a contact key"));
    if (IsAccountRootID(contactCategoryID))
        return {};
    if (!CategoryExists(contactCategoryID))
        return {contactCategoryID};
    QString key;
    int flag = 0;
    Stream(QStringLiteral("SELECT ContactCategoryLinkID, DeleteFlag FROM ContactCategoryLink WHERE ContactID = "
                          ":ContactID AND ContactCategoryID = :ID COLLATE NOCASE ORDER BY rowid LIMIT 1"),
           {{QStringLiteral("ContactID"), contactID}, {QStringLiteral("ID"), contactCategoryID}},
           [&](Platform::TSqlStatement& st) {
               key = st.ColumnText(0);
               flag = static_cast<int>(st.ColumnInt64(1));
           });
    const qint64 now = GetNowSeconds();
    // An empty key means the query found no row for the pair. A row with flag 0 is already linked,
    // so it keeps its stamps and no change is signalled.
    if (!key.isEmpty()) {
        if (flag == 0)
            return {};
        Exec(QStringLiteral("UPDATE ContactCategoryLink SET DeleteFlag = 0, UpdateDT = :UpdateDT, ClientModify = 1 "
                            "WHERE ContactCategoryLinkID = :Key"),
             {{QStringLiteral("UpdateDT"), now}, {QStringLiteral("Key"), key}});
    } else {
        Exec(InsertRowStatement(QStringLiteral("ContactCategoryLink"), CategoryLinkColumns()),
             {{QStringLiteral("ContactCategoryLinkID"), NewGUIDKey()},
              {QStringLiteral("ContactID"), contactID},
              {QStringLiteral("ContactCategoryID"), contactCategoryID},
              {QStringLiteral("DeleteFlag"), 0},
              {QStringLiteral("CreateDT"), now},
              {QStringLiteral("UpdateDT"), now},
              {QStringLiteral("ClientModify"), 1}});
    }
    MarkClientDataChange();
    return {};
}

// Reads the current row of value, which must therefore have been loaded first. The key, DeleteFlag
// and CreateDT are carried over, while UpdateDT becomes the time of the copy.
void TSQLiteContactCategoryLink::AssignedValue(const TSQLiteContactCategoryLink& value)
{
    const QString key = value.FContactCategoryLinkID->AsString();
    if (IsBlankStr(key))
        throw Platform::TSqlError(SQLITE_CONSTRAINT, QStringLiteral("A ContactCategoryLink row needs a key"));
    const QVariantMap params{{QStringLiteral("ContactCategoryLinkID"), key},
                             {QStringLiteral("ContactID"), value.FContactID->Value()},
                             {QStringLiteral("ContactCategoryID"), value.FContactCategoryID->Value()},
                             {QStringLiteral("DeleteFlag"), value.FDeleteFlag->Value()},
                             {QStringLiteral("CreateDT"), value.FCreateDT->Value()},
                             {QStringLiteral("UpdateDT"), GetNowSeconds()},
                             {QStringLiteral("ClientModify"), 0}};
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // Exec returns the number of rows changed; zero means the key is not stored here yet, so the
    // same parameters go into an insert. The transaction holds both steps together.
    if (Exec(UpdateRowStatement(QStringLiteral("ContactCategoryLink"), CategoryLinkColumns()), params) == 0)
        Exec(InsertRowStatement(QStringLiteral("ContactCategoryLink"), CategoryLinkColumns()), params);
    transaction.Commit();
}

// Takes no key list: whichever rows carry ClientModify 1 at the time of the call are cleared, and
// their number is returned. UpdateDT moves forward as well, and MarkClientDataChange is not
// called.
int TSQLiteContactCategoryLink::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE ContactCategoryLink SET UpdateDT = :UpdateDT, ClientModify = 0 WHERE "
                               "ClientModify = 1"),
                {{QStringLiteral("UpdateDT"), GetNowSeconds()}});
}
