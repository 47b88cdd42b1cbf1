#include "tasks/store/SQLite.PreRemindMinute.h"

void TSQLitePreRemindMinute::LoadTask(const QDate& day, const QDateTime& owedSince)
{
    const QDateTime dayStart(day, QTime(0, 0), Qt::UTC);
    const QDateTime from = owedSince.isValid() && owedSince < dayStart ? owedSince : dayStart;
    Open(QStringLiteral("SELECT ") + FieldList() +
             QStringLiteral(" FROM Task WHERE DeleteFlag = 0 AND GTDType IN (2,3,4,5,6,7)"
                            " AND (Status = 1 OR Status = 2 OR Status = 3 OR Status = 4)"
                            " AND PreRemindMinute > 0 AND StartDT >= :From"
                            " AND StartDT - PreRemindMinute * 60 <= :NextDayStart"),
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
