#pragma once
// The links of tasks to contacts (table TaskContact of an account's task
// database), each with the contact's role in the task.
//
// - TSQLiteTaskContact: the table itself. Link rows are never deleted
//   here: a link taken off its task keeps its row at DeleteFlag 1 and is
//   revived by a later save that names it again. SaveTaskContact makes the
//   task's live links those of an array in one transaction: a failure
//   leaves every link of the task as it was.
// - TSQLiteTaskContactLink: the live links of one task whose contact is
//   live, joined with the contact's columns up to User6 (no questionnaire
//   answers).
//
// Values are bound. Local writes stamp UpdateDT now and ClientModify 1 and
// raise the local-change flag; AssignedValue stamps ClientModify 0.
// Main thread only.
#include "core/SQLite.Base.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class TMemData;

struct TTaskContact {
    QString TaskContactID;
    QString ContactID;
    QString RoleSubject;
};
using TDynTaskContact = std::vector<TTaskContact>;

// The contacts whose live link to the task a save made and ended.
struct TTaskContactChange {
    QSet<QString> Gained;
    QSet<QString> Lost;
    // A listed link key -> the stored link row of the same contact that the
    // save took instead (a contact unlinked and linked again).
    QHash<QString, QString> Rekeyed;
};

class TSQLiteTaskContact : public TSQLiteBase {
public:
    explicit TSQLiteTaskContact(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite) {}

    // "TaskContactID, TaskID, ContactID, RoleSubject, DeleteFlag, CreateDT,
    // UpdateDT, ClientModify".
    static QString FieldList();

    // Every link row of the task, whatever its DeleteFlag.
    void LoadTaskContact(const QString& taskID);
    // The rows of the listed link keys; an empty list leaves the query as
    // it was.
    void LoadTaskContact(const QStringList& taskContactIDs);
    void LoadAllTaskContact();
    void LoadEmptyTaskContact();
    void LoadSyncTaskContact();

    // Each element revives or updates its row (by TaskContactID; the stored
    // TaskID and ContactID stay) with its role, or is appended (CreateDT
    // now); every live stored link of the task that no element names is
    // marked removed. Only rows whose role or presence changes are written
    // and stamped. One transaction. Returns which contacts gained and lost
    // a live link.
    TTaskContactChange SaveTaskContact(const QString& taskID, const TDynTaskContact& taskContacts);
    // The synchronisation copy of value's current row under its key, every
    // column as stored, UpdateDT now, ClientModify 0; the flag untouched.
    void AssignedValue(const TSQLiteTaskContact& value);
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FTaskContactID, FTaskID, FContactID, FRoleSubject, FDeleteFlag, FCreateDT, FUpdateDT,
        FClientModify;

protected:
    void BindFields() override;

private:
    void OpenWhere(const QString& condition, const QVariantMap& params = {});
};

class TSQLiteTaskContactLink : public TSQLiteBase {
public:
    explicit TSQLiteTaskContactLink(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite) {}

    // "SELECT T.TaskContactID, T.TaskID, T.RoleSubject, T1.ContactID, ...,
    // T7.User6 FROM TaskContact T INNER JOIN ContactMain T1 ... WHERE
    // T.DeleteFlag = 0 AND T1.DeleteFlag = 0".
    static QString JoinSQL();

    // The live links of the task with a live contact.
    void LoadTaskContact(const QString& taskID);
    // The same appended to an open dataset (columns to fields by name),
    // each row with CloudAccount the module's account; returns the rows.
    int LoadInto(const QString& taskID, TMemData& data);

    // The handle of a column of the open query; nullptr when none.
    TSQLiteFieldPtr Field(const QString& name) const;
};
