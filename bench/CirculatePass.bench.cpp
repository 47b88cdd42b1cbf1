// One generation pass over 1,000 recurring templates that have not been
// brought up to date for a year: a quarter daily, a quarter weekly (Monday,
// Wednesday, Friday), a quarter monthly and a quarter yearly; one template
// in five has a summary, one in five two contacts, one in twenty a file and
// an image. Every round starts from a copy of the same account; the time is
// that of the pass alone (GenerateInboxCirculate: plan, copies, item rows,
// rule updates, one transaction per rule, each committed to disk).
//
// per_item_us: microseconds of the pass per item written.
// items: items per pass.
#include "common/BenchSupport.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "platform/Clock.h"
#include "tasks/store/SQLite.InboxCirculate.h"
#include "tasks/store/SQLite.TaskCirculate.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>

namespace {

// A template account is built once, and each round copies its two databases into a folder of its
// own, connects to them and times a single call of GenerateInboxCirculate. The copies are needed
// because the pass moves the rules forward, so a second pass over the same files would find little
// left to do. A fixed clock stands in for the system time while the rounds run, which keeps the
// number of items the same on whatever day the benchmark is started.
constexpr int Rules = 1000;
// Both the fixed clock and the rules' last generation date derive from this day, so the backlog
// stays 365 days long if it is moved.
const QDate Today(2025, 3, 12);

QString ShippedDir()
{
    return BenchSupport::ShippedDir() + QStringLiteral("/Data/Local/");
}

// An existing target is removed first because QFile::copy does not overwrite; missing folders are
// created.
void Copy(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString());
}

// Reads the day and time as UTC, so the stored seconds do not depend on the machine's time zone.
qint64 Sec(const QDate& day, const QTime& time = QTime(0, 0))
{
    return DateTimeToSeconds(QDateTime(day, time, Qt::UTC));
}

// The map's keys serve as column names and, with a colon, as parameter names: TaskID and Subject
// give "(Subject, TaskID) VALUES (:Subject, :TaskID)", in the map's sorted order. Table and column
// names go into the SQL text as they are, while the values are passed separately.
void Insert(TDMSQLite& db, const QString& table, const QVariantMap& values)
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

// The account every round copies.
struct TBase {
    // Holds the base folder and also the round folders, so it has to live as long as the benchmark
    // runs.
    QTemporaryDir Dir;
    QString Folder;

    TBase()
    {
        Folder = Dir.path() + QStringLiteral("/base/");
        Copy(ShippedDir() + QStringLiteral("Task.db"), Folder + QStringLiteral("Task.db"));
        Copy(ShippedDir() + QStringLiteral("Attachment.db"), Folder + QStringLiteral("Attachment.db"));
        TDMSQLite task;
        TDMSQLite attachments;
        task.Connect(Folder + QStringLiteral("Task.db"), false);
        attachments.Connect(Folder + QStringLiteral("Attachment.db"), false);
        // Upgrading here means every round's copy is already upgraded and no round has to do it.
        UpgradeTaskDatabase(task);
        // One transaction per database spans the whole fill, so thousands of inserts cost two
        // commits.
        TDMSQLiteTransaction t1(task);
        TDMSQLiteTransaction t2(attachments);
        const qint64 last = Sec(Today.addDays(-365));
        for (int n = 0; n < Rules; ++n) {
            const QString id = QStringLiteral("TEMPLATE-%1").arg(n, 4, 10, QLatin1Char('0'));
            // Cycles through 2, 3, 4 and 5, giving 250 templates of each kind.
            const int kind = 2 + n % 4;
            // The settings of all kinds are filled in whatever the kind is. Days stay within 1 to
            // 28 so that they exist in every month: n = 30 gives day 3 and, for the yearly rule,
            // month 7.
            QVariantMap rule{{"TaskID", id},
                             {"CirculateType", kind},
                             {"Day_DayInterval", 1},
                             {"Week_WeekInterval", 1},
                             {"Month_MonthInterval", 1},
                             {"Month_MonthCirType", 0},
                             {"Month_Day", 1 + n % 28},
                             {"Year_MonthCirType", 0},
                             {"Year_Month", 1 + n % 12},
                             {"Year_Day", 1 + n % 28},
                             {"LastCirculateDate", last},
                             {"CirculateGTDType", 4},
                             {"DeleteFlag", 0},
                             {"ClientModify", 0}};
            for (int d = 0; d < 7; ++d)
                rule.insert(TaskCirculateWeekDayColumns()[d], d == 0 || d == 2 || d == 4 ? 1 : 0);
            Insert(task, QStringLiteral("TaskCirculate"), rule);
            // The task carries the same key as its rule, and the summary, contact and file rows
            // below refer to that key too.
            Insert(task, QStringLiteral("Task"),
                   {{"TaskID", id}, {"Subject", "Recurring " + id}, {"GTDType", 9}, {"ProjectType", 2},
                    {"Context", "Office"}, {"Status", 1}, {"Quadrant", 2}, {"Remark", "remark"},
                    {"StartDT", Sec(QDate(2024, 1, 1), QTime(9, 30))}, {"EndDT", Sec(QDate(2024, 1, 1), QTime(11, 0))},
                    {"OrderIndex", n + 1}, {"DeleteFlag", 0}, {"ClientModify", 0}});
            if (n % 5 == 1)
                Insert(task, QStringLiteral("TaskSummary"),
                       {{"TaskSummaryID", "S" + id}, {"TaskID", id}, {"SummaryText", "<p>What to do each time</p>"},
                        {"DeleteFlag", 0}});
            if (n % 5 == 2)
                for (int c = 0; c < 2; ++c)
                    Insert(task, QStringLiteral("TaskContact"),
                           {{"TaskContactID", QStringLiteral("C%1%2").arg(c).arg(id)}, {"TaskID", id},
                            {"ContactID", QStringLiteral("CONTACT-%1").arg(c)}, {"RoleSubject", "owner"},
                            {"DeleteFlag", 0}});
            // n % 20 == 1 implies n % 5 == 1, so the 50 templates with files are all among the 200
            // that have a summary.
            if (n % 20 == 1) {
                Insert(attachments, QStringLiteral("Attachment"),
                       {{"AttachmentID", "A" + id}, {"ForeignID", id}, {"ForeignType", 1}, {"FileName", "notes.txt"},
                        {"FileBlob", QByteArray(2048, 'x')}, {"AttachmentLink", 2}, {"DeleteFlag", 0}});
                Insert(attachments, QStringLiteral("HTMLAttachment"),
                       {{"HTMLAttachmentID", "H" + id}, {"ForeignID", id}, {"ForeignType", 1},
                        {"FileName", "image.png"}, {"FileBlob", QByteArray(4096, 'p')}, {"DeleteFlag", 0}});
            }
        }
        t2.Commit();
        t1.Commit();
    }
};

void CirculatePass(benchmark::State& state)
{
    // Static, so the costly fill runs once even if the harness calls this function again.
    static TBase base;
    Platform::TFixedClock clock(QDateTime(Today, QTime(8, 0), Qt::UTC));
    Platform::SetClock(&clock);
    double seconds = 0;
    qint64 items = 0;
    int round = 0;
    for (auto _ : state) {
        // The increment here makes round the number of rounds once the loop ends, which the items
        // counter divides by.
        const QString folder = base.Dir.path() + QStringLiteral("/round%1/").arg(round++);
        for (const char* file : {"Task.db", "Attachment.db"})
            Copy(base.Folder + QLatin1String(file), folder + QLatin1String(file));
        TDMSQLite task;
        TDMSQLite attachments;
        task.Connect(folder + QStringLiteral("Task.db"), false);
        attachments.Connect(folder + QStringLiteral("Attachment.db"), false);

        // The clock starts after copying and connecting, so neither counts towards the pass.
        const auto start = std::chrono::steady_clock::now();
        const int made = TSQLiteInboxCirculate(&task, &attachments).GenerateInboxCirculate();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        // Guards against timing a pass that did little. A year of 250 daily templates is about
        // 91,000 items and of 250 weekly ones with three days about 39,000, so neither group alone
        // reaches the floor of 100,000.
        if (made < Rules * 100)
            throw std::runtime_error("the pass made too few items");
        seconds += s;
        items += made;
        // Both files are closed before the folder is removed, since some platforms refuse to
        // delete open files.
        task.Disconnect();
        attachments.Disconnect();
        QDir(folder).removeRecursively();
    }
    // The clock is a local object, so the global pointer to it must be cleared before this
    // function returns.
    Platform::SetClock(nullptr);
    // Total time over total items, so each item weighs the same whichever round made it.
    state.counters["per_item_us"] = seconds * 1e6 / double(items);
    state.counters["items"] = double(items) / round;
}
BENCHMARK(CirculatePass)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
