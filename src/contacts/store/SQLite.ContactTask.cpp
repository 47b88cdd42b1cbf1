/*
 * Holds one SQL condition for the tasks of a contact and uses it twice, to open a query directly
 * and to narrow a select over every kind, so both give the same rows.
 */
#include "contacts/store/SQLite.ContactTask.h"

#include "tasks/store/EveryKind.h"

QString TSQLiteContactTask::ContactCondition()
{
    // The outer parentheses keep the OR in one piece when LoadContactTask puts it after AND.
    return QStringLiteral("(ConnectContactID = :ContactTaskContact OR TaskID IN (SELECT TaskID FROM TaskContact "
                          "WHERE ContactID = :ContactTaskContact AND DeleteFlag = 0))");
}

void TSQLiteContactTask::LoadContactTask(const QString& contactID)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM Task WHERE DeleteFlag = 0 AND ") +
             ContactCondition(),
         {{QStringLiteral("ContactTaskContact"), contactID}});
}

TTaskSelect TSQLiteContactTask::SelectContactTask(const QString& contactID)
{
    TTaskSelect select(EveryKind);
    select.And(ContactCondition(), {{QStringLiteral("ContactTaskContact"), contactID}});
    return select;
}
