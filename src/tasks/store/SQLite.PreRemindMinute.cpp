#include "tasks/store/SQLite.PreRemindMinute.h"

void TSQLitePreRemindMinute::LoadTask(const QDate& day, const QDateTime& owedSince)
{
    const QDateTime dayStart(day, QTime(0, 0), Qt::UTC);
    const QDateTime from = owedSince.isValid() && owedSince < dayStart ? owedSince : dayStart;
    // The tasks with a lead time that start from :From on are found in the
    // index of lead times and start dates alone (IX_Task_PreRemind); only
    // their rows are read, in table order.
    Open(QStringLiteral("SELECT ") + FieldList() +
             QStringLiteral(" FROM Task WHERE rowid IN (SELECT rowid FROM Task WHERE PreRemindMinute > 0"
                            " AND StartDT >= :From AND StartDT - PreRemindMinute * 60 <= :NextDayStart)"
                            " AND DeleteFlag = 0 AND GTDType IN (2,3,4,5,6,7)"
                            " AND (Status = 1 OR Status = 2 OR Status = 3 OR Status = 4) ORDER BY rowid"),
         {{QStringLiteral("From"), DateTimeToSeconds(from)},
          {QStringLiteral("NextDayStart"), DateTimeToSeconds(dayStart.addDays(1))}});
}

std::vector<TPreRemindTask> TSQLitePreRemindMinute::LoadPreRemindTasks(const QDate& day, const QDateTime& owedSince)
{
    LoadTask(day, owedSince);
    std::vector<TPreRemindTask> tasks;
    const bool cloudAccount = FDMSQLite->CloudAccount();
    for (FQuery->First(); !FQuery->Eof(); FQuery->Next()) {
        TPreRemindTask task;
        task.CloudAccount = cloudAccount;
        task.TaskID = FTaskID->AsString();
        task.Subject = FSubject->AsString();
        task.StartDT = StoredSecondsToDateTimeAfterEpoch(FStartDT->Value());
        task.PreRemindMinute = FPreRemindMinute->AsInteger();
        tasks.push_back(task);
    }
    FQuery->First();
    return tasks;
}
