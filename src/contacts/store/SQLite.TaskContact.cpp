/*
 * Reads and writes the links between tasks and contacts, and reads them joined with the contact's
 * columns. A save reads the task's stored links first, matches the given list against them, writes
 * only the differences in one transaction, and then works out from the contacts linked before and
 * after who gained or lost a link. The joined reader builds its SELECT once and both its loads
 * append the task condition to it.
 */
#include "contacts/store/SQLite.TaskContact.h"

#include "contacts/store/ContactDefine.h"
#include "contacts/store/SQLite.Contact.h"
#include "core/ClientDataChange.h"
#include "core/SQLite.KeyList.h"
#include "platform/MemData.h"

#include <QHash>

namespace {

const QString TaskContactKeyList = QStringLiteral("TaskContactKeys");

} // namespace

// ---------------------------------------------------------------- the table

QString TSQLiteTaskContact::FieldList()
{
    return QStringLiteral(
        "TaskContactID, TaskID, ContactID, RoleSubject, DeleteFlag, CreateDT, UpdateDT, ClientModify");
}

void TSQLiteTaskContact::BindFields()
{
    FTaskContactID = FQuery->FieldByName(QStringLiteral("TaskContactID"));
    FTaskID = FQuery->FieldByName(QStringLiteral("TaskID"));
    FContactID = FQuery->FieldByName(QStringLiteral("ContactID"));
    FRoleSubject = FQuery->FieldByName(QStringLiteral("RoleSubject"));
    FDeleteFlag = FQuery->FieldByName(QStringLiteral("DeleteFlag"));
    FCreateDT = FQuery->FieldByName(QStringLiteral("CreateDT"));
    FUpdateDT = FQuery->FieldByName(QStringLiteral("UpdateDT"));
    FClientModify = FQuery->FieldByName(QStringLiteral("ClientModify"));
}

void TSQLiteTaskContact::OpenWhere(const QString& condition, const QVariantMap& params)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM TaskContact") + condition, params);
}

void TSQLiteTaskContact::LoadTaskContact(const QString& taskID)
{
    OpenWhere(QStringLiteral(" WHERE TaskID = :TaskID"), {{QStringLiteral("TaskID"), taskID}});
}

void TSQLiteTaskContact::LoadTaskContact(const QStringList& taskContactIDs)
{
    // The callback receives the text that belongs inside IN (...), so the query is opened in there
    // and nowhere else.
    TSQLiteKeyList::With(*FDMSQLite, TaskContactKeyList, taskContactIDs, [this](const QString& keys) {
        OpenWhere(QStringLiteral(" WHERE TaskContactID IN (") + keys + QLatin1Char(')'));
    });
}

void TSQLiteTaskContact::LoadAllTaskContact()
{
    OpenWhere({});
}

void TSQLiteTaskContact::LoadEmptyTaskContact()
{
    OpenWhere(QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteTaskContact::LoadSyncTaskContact()
{
    OpenWhere(QStringLiteral(" WHERE ClientModify = 1"));
}

// Works in four steps: read the stored links, note which of them the list names by key, update or
// insert each listed link, then mark the live rows left over as removed.
TTaskContactChange TSQLiteTaskContact::SaveTaskContact(const QString& taskID, const TDynTaskContact& taskContacts)
{
    // Read once, so every row written by this save carries the same stamp.
    const qint64 now = GetNowSeconds();
    TTaskContactChange change;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // The stored links: key -> contact, role and whether it is live, and the
    // contacts linked live now.
    struct TStored {
        QString ContactID;
        QVariant RoleSubject;
        // 0: live; NULL counts as neither live nor taken off.
        QVariant DeleteFlag;
    };
    // Holds every link of the task, removed ones too, because a removed row can be revived.
    QHash<QString, TStored> stored;
    // A contact unlinked and linked again keeps its stored link row: the
    // first stored link of each contact, taken by a new row of it.
    QHash<QString, QString> linkOfContact;
    // Stored keys already spoken for, either named in the list or taken over by a new element.
    QSet<QString> used;
    QSet<QString> before;
    // SQLite sorts NULL first, then 0, then 1. With K1 removed and K2 live for one contact, K2
    // comes first and is the row a new element takes over.
    Stream(QStringLiteral("SELECT TaskContactID, ContactID, DeleteFlag, RoleSubject FROM TaskContact "
                          "WHERE TaskID = :TaskID ORDER BY DeleteFlag, TaskContactID"),
           {{QStringLiteral("TaskID"), taskID}}, [&](Platform::TSqlStatement& st) {
               // The select gives DeleteFlag before RoleSubject, while the struct wants the role
               // first, hence column 3 before column 2.
               stored.insert(st.ColumnText(0), {st.ColumnText(1), st.ColumnValue(3), st.ColumnValue(2)});
               // The upper-case key lets a contact ID match whatever its letter case; only the
               // first row of each contact is kept.
               if (!linkOfContact.contains(st.ColumnText(1).toUpper()))
                   linkOfContact.insert(st.ColumnText(1).toUpper(), st.ColumnText(0));
               // The NULL test is needed because a NULL column reads as integer 0, which would
               // count as live.
               if (st.ColumnInt64(2) == 0 && !st.ColumnIsNull(2))
                   before.insert(st.ColumnText(1));
           });
    // This pass must finish before any row is taken over. With K1 stored for contact C and the
    // list N1 for C, K1 for C, K1 is reserved here, so N1 is inserted as a new row instead of
    // taking K1 from the later element.
    for (const TTaskContact& listed : taskContacts)
        if (stored.contains(listed.TaskContactID))
            used.insert(listed.TaskContactID);
    // Only the rows whose role or presence changes are written: a list saved
    // as it was leaves the table as it was, and a link taken off before (or
    // removed for good) stays as it is.
    int written = 0;
    QSet<QString> kept;
    QSet<QString> after;
    for (const TTaskContact& listed : taskContacts) {
        TTaskContact link = listed;
        if (!stored.contains(link.TaskContactID)) {
            const QString earlier = linkOfContact.value(link.ContactID.toUpper());
            if (!earlier.isEmpty() && !used.contains(earlier)) {
                // Reserved at once, so two new elements of one contact cannot share a row: the
                // first takes it, the second is inserted.
                used.insert(earlier);
                change.Rekeyed.insert(listed.TaskContactID, earlier);
                link.TaskContactID = earlier;
            }
        }
        const auto found = stored.constFind(link.TaskContactID);
        if (found != stored.cend()) {
            kept.insert(link.TaskContactID);
            // The stored contact counts, not the listed one, because the UPDATE leaves ContactID
            // alone.
            after.insert(found->ContactID);
            const bool live = !found->DeleteFlag.isNull() && found->DeleteFlag.toLongLong() == 0;
            // A NULL role reads as an empty text, so it equals an empty listed role and causes no
            // write.
            if (live && found->RoleSubject.toString() == link.RoleSubject)
                continue;
            Exec(QStringLiteral("UPDATE TaskContact SET RoleSubject = :RoleSubject, DeleteFlag = 0, UpdateDT = :Now, "
                                "ClientModify = 1 WHERE TaskContactID = :TaskContactID"),
                 {{QStringLiteral("RoleSubject"), link.RoleSubject},
                  {QStringLiteral("Now"), QVariant(now)},
                  {QStringLiteral("TaskContactID"), link.TaskContactID}});
            ++written;
            continue;
        }
        // A key of a link of another task is not taken over: the row stays
        // that task's, and the insert fails on the key.
        Exec(QStringLiteral("INSERT INTO TaskContact (") + FieldList() +
                 QStringLiteral(") VALUES (:TaskContactID, :TaskID, :ContactID, :RoleSubject, 0, :Now, :Now, 1)"),
             {{QStringLiteral("TaskContactID"), link.TaskContactID},
              {QStringLiteral("TaskID"), taskID},
              {QStringLiteral("ContactID"), link.ContactID},
              {QStringLiteral("RoleSubject"), link.RoleSubject},
              {QStringLiteral("Now"), QVariant(now)}});
        // The new row joins the stored ones, so a later element with the same key takes the update
        // path above instead of failing on a second insert. Having flag 0, it also counts as live
        // there.
        stored.insert(link.TaskContactID, {link.ContactID, link.RoleSubject, qlonglong(0)});
        kept.insert(link.TaskContactID);
        after.insert(link.ContactID);
        ++written;
    }
    // Rows the list did not keep are marked removed. A row whose DeleteFlag is NULL is marked as
    // well, but its contact was not in the set of live ones, so that row does not make it count as
    // lost.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (kept.contains(it.key()) || (!it->DeleteFlag.isNull() && it->DeleteFlag.toLongLong() != 0))
            continue;
        Exec(QStringLiteral("UPDATE TaskContact SET DeleteFlag = 1, UpdateDT = :Now, ClientModify = 1 "
                            "WHERE TaskContactID = :TaskContactID"),
             {{QStringLiteral("Now"), QVariant(now)}, {QStringLiteral("TaskContactID"), it.key()}});
        ++written;
    }
    transaction.Commit();
    // Raised after the commit, and not at all when every row was left as it was.
    if (written > 0)
        MarkClientDataChange();
    // The sets hold contacts, not links: a contact with two live links that loses one is in both
    // sets and so is neither gained nor lost.
    change.Gained = after - before;
    change.Lost = before - after;
    return change;
}

void TSQLiteTaskContact::AssignedValue(const TSQLiteTaskContact& value)
{
    // A column without a handle is written as NULL.
    const auto v = [](const TSQLiteFieldPtr& f) { return f ? f->Value() : QVariant(); };
    const QVariantMap row{{QStringLiteral("TaskContactID"), v(value.FTaskContactID)},
                          {QStringLiteral("TaskID"), v(value.FTaskID)},
                          {QStringLiteral("ContactID"), v(value.FContactID)},
                          {QStringLiteral("RoleSubject"), v(value.FRoleSubject)},
                          {QStringLiteral("DeleteFlag"), v(value.FDeleteFlag)},
                          {QStringLiteral("CreateDT"), v(value.FCreateDT)},
                          {QStringLiteral("UpdateDT"), QVariant(GetNowSeconds())},
                          {QStringLiteral("ClientModify"), QVariant(qlonglong(0))}};
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // Exec gives the number of rows changed, so 0 means the key is not in the table yet. The split
    // relies on FieldList separating its names with exactly a comma and one space.
    if (Exec(UpdateRowStatement(QStringLiteral("TaskContact"), FieldList().split(QStringLiteral(", "))), row) == 0)
        Exec(InsertRowStatement(QStringLiteral("TaskContact"), FieldList().split(QStringLiteral(", "))), row);
    transaction.Commit();
}

int TSQLiteTaskContact::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE TaskContact SET UpdateDT = :Now, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("Now"), QVariant(GetNowSeconds())}});
}

// ---------------------------------------------------------------- the joined links

QString TSQLiteTaskContactLink::JoinSQL()
{
    // Built on the first call and reused, since the text depends on no argument.
    static const QString sql = [] {
        QStringList fields{QStringLiteral("T.TaskContactID"), QStringLiteral("T.TaskID"),
                           QStringLiteral("T.RoleSubject")};
        for (int f = 0; f < cfCount; ++f) {
            const TContactColumn& c = ContactField(static_cast<TContactField>(f));
            // This must leave out the same table as the join loop below, or the select would name
            // an alias that is never joined.
            if (c.Table != ctMK66)
                fields << ContactTableAlias(c.Table) + QLatin1Char('.') + c.Name;
        }
        QString text = QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM TaskContact T INNER JOIN ContactMain T1 ON T.ContactID = T1.ContactID");
        // Starts after ContactMain, which is already joined as T1. The LEFT JOINs keep a contact
        // that has no row in one of these tables and give NULL for its columns.
        for (int t = ctPhone; t < ctMK66; ++t) {
            const auto table = static_cast<TContactTable>(t);
            const QString alias = ContactTableAlias(table);
            text += QStringLiteral(" LEFT JOIN ") + ContactTableName(table) + QLatin1Char(' ') + alias +
                    QStringLiteral(" ON T1.ContactID = ") + alias + QStringLiteral(".ContactID");
        }
        // Ends inside a WHERE clause, so callers narrow it by appending AND.
        return text + QStringLiteral(" WHERE T.DeleteFlag = 0 AND T1.DeleteFlag = 0");
    }();
    return sql;
}

void TSQLiteTaskContactLink::LoadTaskContact(const QString& taskID)
{
    Open(JoinSQL() + QStringLiteral(" AND T.TaskID = :TaskID"), {{QStringLiteral("TaskID"), taskID}});
}

int TSQLiteTaskContactLink::LoadInto(const QString& taskID, TMemData& data)
{
    // The account column is added to the bare join first and the task condition is appended after
    // it.
    const QString sql = TSQLiteContact::WithAccountColumn(JoinSQL(), FDMSQLite->CloudAccount()) +
                        QStringLiteral(" AND T.TaskID = :TaskID");
    Platform::TSqlStatement statement = FDMSQLite->Prepare(sql);
    // Binding on a statement takes the name with its colon, unlike the parameter maps given to
    // Open and Exec.
    statement.Bind(QStringLiteral(":TaskID"), taskID);
    return data.LoadFromStatement(statement);
}

TSQLiteFieldPtr TSQLiteTaskContactLink::Field(const QString& name) const
{
    return FQuery->FieldByName(name);
}
