/*
 * Prepares recurring templates, runs the generating pass over them at a chosen date and reads back
 * the tasks it made. A test seeds a template with its rule, or a whole random set, sets the day,
 * calls Generate and then compares item times, single values or row counts. Template and items are
 * tied by their subject, "Subject " plus the template's key, which the seeding writes and the
 * readers search for. Dates are handled as UTC throughout, for seeding, for the clock and for
 * reading. Helpers that take an optional database use the fixture's own when given none.
 */
#pragma once
// Recurring templates seeded into the task database of TTaskDb: a template
// row (kind 9) and its rule row, written with plain bound INSERTs, and
// readers of what a pass wrote.
#include "TaskStoreFixture.h"

#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/SQLite.TaskCirculate.h"

#include <QRandomGenerator>
#include <QVariantMap>

namespace CirculateFixture {

using namespace TaskStoreFixture;

// Stored seconds of a wall-clock date and time.
inline qint64 Sec(const QDate& date, const QTime& time = QTime(0, 0))
{
    // Taking the wall-clock time as UTC keeps the stored number independent of the machine's time
    // zone and of daylight saving. SetToday builds the clock's time the same way, so the two can
    // be compared.
    return DateTimeToSeconds(QDateTime(date, time, Qt::UTC));
}

// Inserts a row of plain values into a table.
inline void InsertRow(TDMSQLite& db, const QString& table, const QVariantMap& values)
{
    // Each map key serves as column name and as parameter name: {A, B} becomes "(A, B) VALUES (:A,
    // :B)", with the map itself as the bindings. Table and column names go into the SQL as they
    // are, so they must be plain identifiers, and the map needs at least one entry, as an empty
    // column list is a syntax error.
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

// count templates "V00", "V01", ... of every kind of rule, standing between
// a year and a few days before firstDay, some with start and end dates,
// times of day, a parent, a summary (some with images), contacts and
// attachments (live and recycled). The same seed gives the same rows.
inline void SeedVariedRules(TDMSQLite& task, TDMSQLite& attachments, int count, quint32 seed, const QDate& firstDay)
{
    // Every random value comes from this one generator. Adding, removing or moving a draw changes
    // the rows that follow for the same seed, and with them the results of tests that rely on a
    // seed.
    QRandomGenerator random(seed);
    TDMSQLiteTransaction taskTransaction(task);
    TDMSQLiteTransaction attachmentTransaction(attachments);
    // The folder that about a third of the templates name as parent. It takes OrderIndex 1, which
    // is why the templates count from n + 2.
    InsertRow(task, QStringLiteral("Task"),
              {{"TaskID", "FOLDER"}, {"Subject", "folder"}, {"GTDType", 1}, {"ParentID", QVariant()},
               {"OrderIndex", 1}, {"DeleteFlag", 0}, {"ClientModify", 0}});
    // Gives a random minute on a day from firstDay + from up to firstDay + from + spread - 1.
    // day(-400, 380) thus lies 400 to 21 days before firstDay, so the last pass is in the past for
    // each rule. The spread must be positive.
    const auto day = [&](int from, int spread) {
        return Sec(firstDay.addDays(from + random.bounded(spread)), QTime(random.bounded(24), random.bounded(60)));
    };
    for (int n = 0; n < count; ++n) {
        // The number is padded to two digits, so 7 gives "V07"; from 100 on the key simply grows
        // longer and stays unique.
        const QString id = QStringLiteral("V%1").arg(n, 2, 10, QLatin1Char('0'));
        // Cycles through the kinds 2, 3, 4, 5, so four templates in a row cover each kind once.
        const int kind = 2 + n % 4;
        // Columns of all kinds are filled whatever the rule's own kind. The upper bound of
        // bounded() is excluded: bounded(1, 32) gives days 1 to 31 and bounded(1, 13) months 1 to
        // 12. Day and month are drawn separately, so a yearly rule may name day 31 of a month that
        // has no such day.
        QVariantMap rule{{"TaskID", id},
                         {"CirculateType", kind},
                         {"Day_DayInterval", random.bounded(0, 4)},
                         {"Week_WeekInterval", random.bounded(1, 3)},
                         {"Month_MonthInterval", random.bounded(1, 3)},
                         {"Month_MonthCirType", random.bounded(3)},
                         {"Month_Day", random.bounded(1, 32)},
                         {"Month_DayLunar", random.bounded(6) == 0 ? 1 : 0},
                         {"Month_WeekNum", random.bounded(1, 6)},
                         {"Month_WeekDay", random.bounded(1, 8)},
                         {"Year_MonthCirType", random.bounded(3)},
                         {"Year_Month", random.bounded(1, 13)},
                         {"Year_Day", random.bounded(1, 32)},
                         {"Year_MonthDayLunar", random.bounded(6) == 0 ? 1 : 0},
                         {"Year_WeekNum", random.bounded(1, 6)},
                         {"Year_WeekDay", random.bounded(1, 8)},
                         {"LastCirculateDate", day(-400, 380)},
                         {"CirculateStartDate", random.bounded(4) == 0 ? QVariant(day(-100, 300)) : QVariant()},
                         {"CirculateEndDate", random.bounded(5) == 0 ? QVariant(day(0, 300)) : QVariant()},
                         {"CirculateGTDType", QVariantList{4, 4, 6, 2, 11}.at(random.bounded(5))},
                         {"DeleteFlag", 0},
                         {"CreateDT", OldStamp},
                         {"UpdateDT", OldStamp},
                         {"ClientModify", 0}};
        // Each weekday is set with a chance of one in three, so a rule can have several days or
        // none. The column list must hold at least seven names.
        for (int d = 0; d < 7; ++d)
            rule.insert(TaskCirculateWeekDayColumns()[d], random.bounded(3) == 0 ? 1 : 0);
        InsertRow(task, QStringLiteral("TaskCirculate"), rule);
        // Start and end are drawn independently from the same ten days, 900 to 891 days before
        // firstDay. Either may be missing, and an end may lie before its start.
        InsertRow(task, QStringLiteral("Task"),
                  {{"TaskID", id},
                   {"Subject", "Subject " + id},
                   {"GTDType", 9},
                   {"ProjectType", 2},
                   {"Status", 1},
                   {"Quadrant", random.bounded(6)},
                   {"StartDT", random.bounded(2) ? QVariant(day(-900, 10)) : QVariant()},
                   {"EndDT", random.bounded(2) ? QVariant(day(-900, 10)) : QVariant()},
                   {"ParentID", random.bounded(3) == 0 ? QVariant("FOLDER") : QVariant()},
                   {"OrderIndex", n + 2},
                   {"DeleteFlag", 0},
                   {"CreateDT", OldStamp},
                   {"UpdateDT", OldStamp},
                   {"ClientModify", 0}});
        // A bit mask from 0 to 7: 1 adds a summary, 2 contacts, 4 attachments. A draw of 5 gives a
        // summary and attachments but no contacts, and 0 gives a bare template.
        const int extras = random.bounded(8);
        if (extras & 1)
            InsertRow(task, QStringLiteral("TaskSummary"),
                      {{"TaskSummaryID", "S" + id}, {"TaskID", id}, {"SummaryText", "<p>summary " + id + "</p>"},
                       {"DeleteFlag", 0}});
        if (extras & 2) {
            // The loop counter doubles as the delete flag: contact C0 is live, C1 is recycled.
            for (int c = 0; c < 2; ++c)
                InsertRow(task, QStringLiteral("TaskContact"),
                          {{"TaskContactID", QStringLiteral("TC%1%2").arg(id).arg(c)}, {"TaskID", id},
                           {"ContactID", QStringLiteral("C%1").arg(c)}, {"RoleSubject", "role"}, {"DeleteFlag", c}});
        }
        if (extras & 4) {
            // These rows go to the separate attachment database and point back by ForeignID. The
            // content is one repeated letter chosen by n % 26, so a copied blob can be told from a
            // neighbour's: template 1 has 'b' here and 'B' in its image.
            InsertRow(attachments, QStringLiteral("Attachment"),
                      {{"AttachmentID", "A" + id}, {"ForeignID", id}, {"ForeignType", 1}, {"FileName", "file.txt"},
                       {"FileBlob", QByteArray(64, char('a' + n % 26))}, {"AttachmentLink", 2}, {"DeleteFlag", 0}});
            InsertRow(attachments, QStringLiteral("HTMLAttachment"),
                      {{"HTMLAttachmentID", "H" + id}, {"ForeignID", id}, {"ForeignType", 1}, {"FileName", "img.png"},
                       {"FileBlob", QByteArray(32, char('A' + n % 26))}, {"DeleteFlag", 0}});
        }
    }
    // Nothing is committed before the last row is written. The attachments go first, so a failure
    // between the two commits cannot leave committed templates whose attachments are absent.
    attachmentTransaction.Commit();
    taskTransaction.Commit();
}

// Test fixture with the task and attachment databases and a settable clock. Its seeding helpers
// start from complete default rows, so a test states just the columns it is about.
class TCirculateDb : public TTaskDb {
protected:
    void SetUp() override
    {
        // The base set-up must come first, as the loop needs both databases open. SQLite keeps the
        // synchronous setting per connection, so a further database that a test hands to the
        // helpers retains its own.
        TTaskDb::SetUp();
        // Many passes, each with its commits: the tests do not wait for the
        // disk (what they check does not depend on it).
        for (TDMSQLite* db : {&Db, &Attachments})
            db->SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF;"));
    }

    // The template's Task row; extra columns override the defaults.
    void SeedTemplate(const QString& taskID, const QVariantMap& columns = {}, TDMSQLite* db = nullptr)
    {
        // Nearly every column gets a value so that a test can check what an item takes over from
        // its template. StartDT and EndDT are left out and have to be passed in when wanted.
        // Overriding Subject hides the items from ItemTimes and ItemDays, which search for this
        // text.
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
        // Inserting under an existing key replaces the value, so an override never names a column
        // twice; a new key adds a column. A null QVariant stores NULL.
        for (auto it = columns.begin(); it != columns.end(); ++it)
            values.insert(it.key(), it.value());
        Insert(db ? *db : Db, QStringLiteral("Task"), values);
    }

    // The rule row: a daily rule with interval 1 unless columns say else.
    void SeedRule(const QString& taskID, const QVariantMap& columns, TDMSQLite* db = nullptr)
    {
        // LastCirculateDate and the rule's start and end dates are not among the defaults, so a
        // test that depends on them must pass them.
        QVariantMap values{{"TaskID", taskID},          {"CirculateType", 2},      {"Day_DayInterval", 1},
                           {"Week_WeekInterval", 1},    {"Month_MonthInterval", 1}, {"Month_MonthCirType", 0},
                           {"Month_Day", 1},            {"Month_DayLunar", 0},     {"Month_WeekNum", 1},
                           {"Month_WeekDay", 1},        {"Year_MonthCirType", 0},  {"Year_Month", 1},
                           {"Year_Day", 1},             {"Year_MonthDayLunar", 0}, {"Year_WeekNum", 1},
                           {"Year_WeekDay", 1},         {"CirculateGTDType", 4},   {"DeleteFlag", 0},
                           {"CreateDT", OldStamp},      {"UpdateDT", OldStamp},    {"ClientModify", 0}};
        // The weekdays are cleared before the overrides are applied; the other way round, the days
        // a caller asks for would be lost.
        for (const QString& day : TaskCirculateWeekDayColumns())
            values.insert(day, 0);
        for (auto it = columns.begin(); it != columns.end(); ++it)
            values.insert(it.key(), it.value());
        Insert(db ? *db : Db, QStringLiteral("TaskCirculate"), values);
    }

    // The rule's columns come before the task's. Both maps have the same type, so swapping them
    // compiles and fails only when the INSERT meets an unknown column.
    void SeedTemplateWithRule(const QString& taskID, const QVariantMap& rule, const QVariantMap& task = {},
                              TDMSQLite* db = nullptr)
    {
        SeedTemplate(taskID, task, db);
        SeedRule(taskID, rule, db);
    }

    static void Insert(TDMSQLite& db, const QString& table, const QVariantMap& values)
    {
        InsertRow(db, table, values);
    }

    // One stored value of any table ("<null>" for NULL, "<none>" for no row).
    QString Stored(const QString& table, const QString& keyColumn, const QString& key, const QString& column,
                   TDMSQLite* db = nullptr)
    {
        // The key is bound, while table and column names are pasted into the statement. If several
        // rows match, the first one answers.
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
        // The template carries the same subject as its items, so GTDType <> 9 is what keeps it
        // out. Recycled items are listed too, as DeleteFlag is not tested. Items with equal starts
        // are ordered by rowid, which keeps the list stable for comparison.
        QStringList items;
        (db ? *db : Db)
            .SQLStream(QStringLiteral("SELECT StartDT, EndDT FROM Task WHERE GTDType <> 9 AND Subject = :s "
                                      "ORDER BY StartDT, rowid"),
                       {{QStringLiteral("s"), QStringLiteral("Subject ") + templateID}},
                       [&items](Platform::TSqlStatement& st) {
                           // Midnight is shown as a bare date: an item from 00:00 to 09:30 on 5
                           // March 2024 reads "2024-03-05..2024-03-05 09:30".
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
        // The first ten characters are the ISO date of the start, with or without a time behind
        // it. Two items on one day give that day twice, so duplicates show up in a comparison.
        for (const QString& item : ItemTimes(templateID, db))
            days << item.left(10);
        return days;
    }

    // The condition is pasted in as SQL with nothing bound, so text values need their own quotes.
    // Without a condition recycled rows count as well.
    int Count(const QString& table, const QString& where = QStringLiteral("1 = 1"), TDMSQLite* db = nullptr)
    {
        int n = 0;
        (db ? *db : Db)
            .SQLStream(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where, {},
                       [&n](Platform::TSqlStatement& st) { n = static_cast<int>(st.ColumnInt64(0)); });
        return n;
    }

    // Generate is given no date, so the day of a pass has to be set here beforehand; moving it on
    // between calls plays through successive days.
    void SetToday(const QDate& day, const QTime& time = QTime(8, 0)) { FClock.Set(QDateTime(day, time, Qt::UTC)); }

    int Generate(TDMSQLite* db = nullptr, TDMSQLite* attachments = nullptr)
    {
        // Each call runs one pass with a fresh object, so nothing but the databases carries over
        // to the next. The two defaults apply separately: passing db alone still pairs it with the
        // fixture's attachments.
        return TSQLiteInboxCirculate(db ? db : &Db, attachments ? attachments : &Attachments).GenerateInboxCirculate();
    }
};

} // namespace CirculateFixture
