#pragma once
// Recurring templates seeded into the task database of TTaskDb: a template
// row (kind 9) and its rule row, written with plain bound INSERTs, and
// readers of what a pass wrote.
#include "TaskStoreFixture.h"

#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/SQLite.TaskCirculate.h"

#include <QVariantMap>

namespace CirculateFixture {

using namespace TaskStoreFixture;

// Stored seconds of a wall-clock date and time.
inline qint64 Sec(const QDate& date, const QTime& time = QTime(0, 0))
{
    return DateTimeToSeconds(QDateTime(date, time, Qt::UTC));
}

class TCirculateDb : public TTaskDb {
protected:
    // The template's Task row; extra columns override the defaults.
    void SeedTemplate(const QString& taskID, const QVariantMap& columns = {}, TDMSQLite* db = nullptr)
    {
        QVariantMap values{{"TaskID", taskID},     {"Subject", "Subject " + taskID},
                           {"GTDType", 9},         {"ProjectType", 2},
                           {"Context", "Office"},  {"Flagging", 1},
                           {"Status", 3},          {"CompletedPercent", 40},
                           {"EstimatedTime", 90},  {"Quadrant", 2},
                           {"Tag", "tag"},         {"Remark", "remark"},
                           {"RemindCheck", 1},     {"InMoney", 1.5},
                           {"OutMoney", QVariant()}, {"Energy", "high"},
                           {"ParentID", QVariant()}, {"OrderIndex", 1},
                           {"ContactID", "C1"},    {"ContactName", "Zhang"},
                           {"DeleteFlag", 0},      {"CreateDT", OldStamp},
                           {"UpdateDT", OldStamp}, {"ClientModify", 0},
                           {"PreRemindMinute", 15}};
        for (auto it = columns.begin(); it != columns.end(); ++it)
            values.insert(it.key(), it.value());
        Insert(db ? *db : Db, QStringLiteral("Task"), values);
    }

    // The rule row: a daily rule with interval 1 unless columns say else.
    void SeedRule(const QString& taskID, const QVariantMap& columns, TDMSQLite* db = nullptr)
    {
        QVariantMap values{{"TaskID", taskID},          {"CirculateType", 2},      {"Day_DayInterval", 1},
                           {"Week_WeekInterval", 1},    {"Month_MonthInterval", 1}, {"Month_MonthCirType", 0},
                           {"Month_Day", 1},            {"Month_DayLunar", 0},     {"Month_WeekNum", 1},
                           {"Month_WeekDay", 1},        {"Year_MonthCirType", 0},  {"Year_Month", 1},
                           {"Year_Day", 1},             {"Year_MonthDayLunar", 0}, {"Year_WeekNum", 1},
                           {"Year_WeekDay", 1},         {"CirculateGTDType", 4},   {"DeleteFlag", 0},
                           {"CreateDT", OldStamp},      {"UpdateDT", OldStamp},    {"ClientModify", 0}};
        for (const QString& day : TaskCirculateWeekDayColumns())
            values.insert(day, 0);
        for (auto it = columns.begin(); it != columns.end(); ++it)
            values.insert(it.key(), it.value());
        Insert(db ? *db : Db, QStringLiteral("TaskCirculate"), values);
    }

    void SeedTemplateWithRule(const QString& taskID, const QVariantMap& rule, const QVariantMap& task = {},
                              TDMSQLite* db = nullptr)
    {
        SeedTemplate(taskID, task, db);
        SeedRule(taskID, rule, db);
    }

    static void Insert(TDMSQLite& db, const QString& table, const QVariantMap& values)
    {
        QStringList names;
        QStringList params;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            params << QLatin1Char(':') + it.key();
        }
        db.SQLExce(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                       QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')'),
                   values);
    }

    // One stored value of any table ("<null>" for NULL, "<none>" for no row).
    QString Stored(const QString& table, const QString& keyColumn, const QString& key, const QString& column,
                   TDMSQLite* db = nullptr)
    {
        TSQLiteQuery q;
        (db ? *db : Db)
            .SQLOpen(q, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                            QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" = :k"),
                     {{QStringLiteral("k"), key}});
        if (q.IsEmpty())
            return QStringLiteral("<none>");
        return q.Field(0)->IsNull() ? QStringLiteral("<null>") : q.Field(0)->AsString();
    }
    QString RuleValue(const QString& taskID, const QString& column)
    {
        return Stored(QStringLiteral("TaskCirculate"), QStringLiteral("TaskID"), taskID, column);
    }

    // The items of a template (by subject), as "start..end" in wall-clock
    // text, ordered by start.
    QStringList ItemTimes(const QString& templateID, TDMSQLite* db = nullptr)
    {
        QStringList items;
        (db ? *db : Db)
            .SQLStream(QStringLiteral("SELECT StartDT, EndDT FROM Task WHERE GTDType <> 9 AND Subject = :s "
                                      "ORDER BY StartDT, rowid"),
                       {{QStringLiteral("s"), QStringLiteral("Subject ") + templateID}},
                       [&items](Platform::TSqlStatement& st) {
                           const auto text = [](qint64 s) {
                               const QDateTime t = SecondsToDateTime(s);
                               return t.time() == QTime(0, 0) ? t.date().toString(Qt::ISODate)
                                                              : t.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
                           };
                           items << text(st.ColumnInt64(0)) + QStringLiteral("..") + text(st.ColumnInt64(1));
                       });
        return items;
    }

    // The start dates of a template's items.
    QStringList ItemDays(const QString& templateID, TDMSQLite* db = nullptr)
    {
        QStringList days;
        for (const QString& item : ItemTimes(templateID, db))
            days << item.left(10);
        return days;
    }

    int Count(const QString& table, const QString& where = QStringLiteral("1 = 1"), TDMSQLite* db = nullptr)
    {
        int n = 0;
        (db ? *db : Db)
            .SQLStream(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where, {},
                       [&n](Platform::TSqlStatement& st) { n = static_cast<int>(st.ColumnInt64(0)); });
        return n;
    }

    void SetToday(const QDate& day, const QTime& time = QTime(8, 0)) { FClock.Set(QDateTime(day, time, Qt::UTC)); }

    int Generate(TDMSQLite* db = nullptr, TDMSQLite* attachments = nullptr)
    {
        return TSQLiteInboxCirculate(db ? db : &Db, attachments ? attachments : &Attachments).GenerateInboxCirculate();
    }
};

} // namespace CirculateFixture
