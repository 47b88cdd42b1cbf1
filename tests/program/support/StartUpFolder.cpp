/*
 * Builds a program folder filled with a synthetic task list, and copies such a folder. Make
 * installs the folder, upgrades its databases, then fills the cloud task database in one
 * transaction: InsertRows first, then, on request, SeedDuplicates, which rewrites some of the
 * inserted rows. The rows are computed inside SQLite by recursive counters, and every value
 * derives from a row number, the shape's counts and its day, never from the clock, so equal shapes
 * give equal rows. Keys are made twice, as SQL text by Key and in C++ by TaskKey, and the two must
 * agree.
 */
#include "StartUpFolder.h"

#include "core/AppPaths.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "core/ProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace StartUpFolder {

namespace {

// Keys of the rows, the reminders and the summaries: 36 upper-case
// characters as the program makes them, numbered.
const char TaskKeyFormat[] = "printf('D4A7E001-0000-4000-8000-%012X', ";
// Differs from the task format only in its first group, so a task and its reminder can share the
// number i and still have different keys.
const char RemindKeyFormat[] = "printf('D4A7E002-0000-4000-8000-%012X', ";
const char SummaryKeyFormat[] = "printf('D4A7E003-0000-4000-8000-%012X', ";

// Returns SQL text, not a key: the number is itself an SQL expression, such as "i - :Folders",
// evaluated for each row. Parameters it names must be among the values given to Exec.
QString Key(const char* format, const QString& number)
{
    // The format strings end inside an open printf call; the parenthesis added here closes it.
    return QLatin1String(format) + number + QLatin1Char(')');
}

// Texts the subjects and remarks are cut from.
const QString SubjectText = QStringLiteral("整理本周工作计划并与团队确认下一步安排准备客户会议材料复核季度预算");
// SQLite's substr counts characters from 1 and returns fewer when the text ends first, so the
// offsets and lengths used below may run past the end of this text.
const QString RemarkText =
    QStringLiteral("会前把上次会议纪要再读一遍，列出尚未关闭的问题，按负责人分组；需要外部确认的事项提前一天发出邮件，"
                   "并在日历上预留半小时跟进。预算部分以财务部最新的表格为准，差异超过百分之五的项目单独说明原因。"
                   "材料定稿后上传到共享目录，通知相关同事查阅并在周五前反馈意见。");

// Runs a statement with those of the values it names.
void Exec(TDMSQLite& db, const QString& sql, const QVariantMap& values = {})
{
    // Lets callers pass one shared map to statements that use different parts of it. The word
    // boundary in the pattern matters: without it, "N" would also be found in ":Nth", and a value
    // would be bound that the statement does not name.
    QVariantMap named;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QRegularExpression name(QStringLiteral(":%1\\b").arg(it.key()));
        if (sql.contains(name))
            named.insert(it.key(), it.value());
    }
    db.SQLExce(sql, named);
}

// Midnight UTC of the day, in seconds since the epoch. UTC keeps the stored numbers the same in
// every time zone, and makes each step of 86400 in the SQL exactly one day.
qint64 Seconds(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

// Inserts the parents first, then the ordinary tasks, then the rows read back from Task: reminders
// and summaries. In every hundred ordinary tasks 3 are of kind 4, 5 of kind 8, 2 of kind 10, 5 of
// kind 5, 5 of kind 7 and 80 of kind 6. Six in ten have status 5 and 100 percent. For j = 227, c
// is 27 and s is 7, so the kind is 6; j % 200 = 27 places its start one day after the shape's day,
// at 9:00 plus 35 quarter hours, which is 17:45.
void InsertRows(TDMSQLite& db, const TShape& shape)
{
    const int n = std::max(shape.Tasks, 0);
    // The count of one level; there are two levels, so twice as many folders are inserted.
    const int folders = std::max(4, n / 2000);
    const int projects = std::max(10, n / 100);
    const int templates = 5;
    // The row numbers fall into consecutive ranges. With 10000 tasks: 0-4 are top folders, 5-9 the
    // folders below them, 10-109 projects, 110-114 templates, and ordinary tasks start at 115. The
    // parent expressions compute keys from these bounds, so a changed range must be changed in the
    // SQL too.
    const int firstProject = 2 * folders;
    const int firstTemplate = firstProject + projects;
    // The minimums give 8 folders, 10 projects and 5 templates, so at least 23 rows are written
    // even for a shape of zero tasks. Ordinary tasks are inserted only when n exceeds this number,
    // because the recursive counter emits its first row before testing any limit.
    const int rest = firstTemplate + templates;
    // Shared by both Task inserts; Exec picks out the values each one names.
    const QVariantMap values{{QStringLiteral("N"), n},
                             {QStringLiteral("Folders"), folders},
                             {QStringLiteral("Projects"), projects},
                             {QStringLiteral("FirstProject"), firstProject},
                             {QStringLiteral("FirstTemplate"), firstTemplate},
                             {QStringLiteral("Rest"), rest},
                             {QStringLiteral("Day"), Seconds(shape.Today)},
                             {QStringLiteral("Subject"), SubjectText},
                             {QStringLiteral("Remark"), RemarkText}};
    // Both inserts append a SELECT to this column list, so each must yield its values in exactly
    // this order. Among the ordinary tasks, those with c of 20 or more in the third and fourth of
    // every four hundreds take the task 100 rows earlier as parent: j = 327 lies under 227, which
    // lies under 127, which lies under a project. The parent is always an earlier row.
    const QString insert = QStringLiteral(
        "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Context, Flagging, Status, CompletedPercent, "
        "EstimatedTime, StartDT, ScheduleDT, EndDT, Quadrant, Tag, Remark, RemindCheck, RemindDT, InMoney, OutMoney, "
        "Energy, ParentID, OrderIndex, ContactID, ContactName, DeleteFlag, CreateDT, UpdateDT, ClientModify, RemindID, "
        "PreRemindMinute, ConnectContactID) ");

    // Folders, a top level and one below each; projects and meetings under
    // them (every third completed); the recurring templates under the
    // first folder.
    Exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :Rest) ") +
                   insert + QStringLiteral("SELECT ") + Key(TaskKeyFormat, QStringLiteral("i")) +
                   QStringLiteral(", CASE WHEN i < :FirstProject THEN '文件夹 ' || i "
                                  "WHEN i < :FirstTemplate THEN '项目 ' || substr(:Subject, 1 + i % 17, 4 + i % 9) "
                                  "ELSE '每日例行 ' || i END, "
                                  "CASE WHEN i < :FirstProject THEN 1 WHEN i < :FirstTemplate THEN "
                                  "CASE WHEN i % 10 = 9 THEN 3 ELSE 2 END ELSE 9 END, "
                                  "CASE WHEN i >= :FirstProject AND i < :FirstTemplate THEN 1 + i % 2 END, NULL, 0, "
                                  "CASE WHEN i >= :FirstProject AND i < :FirstTemplate AND i % 3 = 0 THEN 5 ELSE 2 END, "
                                  "0, NULL, :Day - (i % 400) * 86400, NULL, NULL, 0, NULL, NULL, 0, NULL, NULL, NULL, "
                                  "NULL, CASE WHEN i < :Folders THEN NULL WHEN i < :FirstProject THEN ") +
                   Key(TaskKeyFormat, QStringLiteral("i - :Folders")) +
                   QStringLiteral(" WHEN i < :FirstTemplate THEN ") +
                   Key(TaskKeyFormat, QStringLiteral("i % :FirstProject")) + QStringLiteral(" ELSE ") +
                   Key(TaskKeyFormat, QStringLiteral("0")) +
                   QStringLiteral(" END, i + 1, NULL, NULL, 0, :Day - 800 * 86400, :Day - (i % 400) * 86400, 0, NULL, "
                                  "NULL, NULL FROM n"),
               values);
    // One recurrence row for each template, read back from Task by its GTDType, so this has to
    // follow the insert above. CirculateGTDType alternates between 6 and 4 with the rowid.
    Exec(db, QStringLiteral("INSERT INTO TaskCirculate (TaskID, CirculateType, Day_DayInterval, Week_WeekInterval, "
                              "Week_Monday, Week_Tuesday, Week_Wednesday, Week_Thursday, Week_Friday, Week_Saturday, "
                              "Week_Sunday, Month_MonthInterval, Month_MonthCirType, Month_Day, Month_DayLunar, "
                              "Month_WeekNum, Month_WeekDay, Year_MonthCirType, Year_Month, Year_Day, "
                              "Year_MonthDayLunar, Year_WeekNum, Year_WeekDay, CirculateStartDate, CirculateEndDate, "
                              "LastCirculateDate, CirculateGTDType, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                              "SELECT TaskID, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, "
                              ":Day - 30 * 86400, NULL, :Day, CASE WHEN rowid % 2 THEN 6 ELSE 4 END, 0, "
                              ":Day - 30 * 86400, :Day - 86400, 0 FROM Task WHERE GTDType = 9"),
               {{QStringLiteral("Day"), Seconds(shape.Today)}});

    // The rest: j = i - Rest, its kind from j % 100, its state from j % 10.
    if (n > rest)
        Exec(db,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT :Rest UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :N), "
                       "r AS (SELECT i, i - :Rest AS j, (i - :Rest) % 100 AS c, (i - :Rest) % 10 AS s FROM n), "
                       "k AS (SELECT i, j, c, s, "
                       "CASE WHEN c < 3 THEN 4 WHEN c < 8 THEN 8 WHEN c < 10 THEN 10 WHEN c < 15 THEN 5 "
                       "WHEN c < 20 THEN 7 ELSE 6 END AS kind, "
                       "CASE WHEN j % 200 = 27 THEN :Day + ((j / 200) % 3) * 86400 + 9 * 3600 + (j % 48) * 900 "
                       "WHEN s = 8 AND c % 3 = 0 THEN NULL "
                       "WHEN s < 6 THEN :Day - (1 + j % 1095) * 86400 + 9 * 3600 + (j % 32) * 900 "
                       "ELSE :Day + ((j / 10) % 60 - 20) * 86400 + 8 * 3600 + (j % 40) * 900 END AS st FROM r) ") +
            insert + QStringLiteral("SELECT ") + Key(TaskKeyFormat, QStringLiteral("i")) +
            QStringLiteral(", substr(:Subject, 1 + j % 17, 6 + j % 15) || ' ' || j, kind, NULL, "
                           "CASE j % 4 WHEN 0 THEN '@办公室' WHEN 1 THEN '@电话' WHEN 2 THEN '@家里' END, "
                           "CASE WHEN j % 7 = 0 THEN 1 ELSE 0 END, "
                           "CASE WHEN s < 6 THEN 5 WHEN s = 6 THEN 2 WHEN s = 9 THEN 3 ELSE 1 END, "
                           "CASE WHEN s < 6 THEN 100 WHEN s = 6 THEN j % 100 ELSE 0 END, "
                           "CASE WHEN j % 3 = 0 THEN 30 + j % 90 END, st, "
                           "CASE WHEN j % 5 = 0 AND st IS NOT NULL THEN st + 86400 END, "
                           "CASE WHEN s < 6 AND st IS NOT NULL THEN st + (j % 3) * 86400 + 3600 "
                           "WHEN j % 4 = 0 AND st IS NOT NULL THEN st + 2 * 86400 END, j % 5, "
                           "CASE WHEN j % 6 = 0 THEN '重要' WHEN j % 6 = 1 THEN '客户' END, "
                           "CASE WHEN j % 3 = 0 THEN substr(:Remark, 1 + j % 23, 40 + j % 120) END, "
                           "CASE WHEN j % 500 = 37 THEN 1 ELSE 0 END, "
                           "CASE WHEN j % 500 = 37 THEN :Day + ((j / 500) % 5 - 2) * 86400 + 10 * 3600 END, "
                           "CASE WHEN j % 40 = 0 THEN 120.5 END, CASE WHEN j % 40 = 20 THEN 80 END, NULL, "
                           "CASE WHEN c < 3 THEN NULL WHEN c < 8 THEN ") +
            Key(TaskKeyFormat, QStringLiteral("j % :FirstProject")) +
            QStringLiteral(" WHEN c >= 20 AND (j / 100) % 4 >= 2 THEN ") + Key(TaskKeyFormat, QStringLiteral("i - 100")) +
            QStringLiteral(" ELSE ") + Key(TaskKeyFormat, QStringLiteral(":FirstProject + j % :Projects")) +
            QStringLiteral(" END, i + 1, CASE WHEN kind = 7 THEN 'C' || (j % 300) END, "
                           "CASE WHEN kind = 7 THEN '张' || (j % 300) END, "
                           "CASE WHEN j % 50 = 13 THEN 1 ELSE 0 END, IFNULL(st, :Day) - 86400, IFNULL(st, :Day), 0, "
                           "CASE WHEN j % 500 = 37 THEN ") +
            Key(RemindKeyFormat, QStringLiteral("i")) +
            QStringLiteral(" END, CASE WHEN j % 200 = 27 THEN 15 END, NULL FROM k"),
        values);

    // A reminder for every task that names one; stand-alone daily ones.
    Exec(db, QStringLiteral("INSERT INTO Remind (RemindID, Subject, Remark, RemindType, RemindWithStart, RemindHour, "
                              "RemindMinute, RemindCount, RemindInterval, IsForm, IsMusic, MusicFile, Time_RemindDT, "
                              "Time_RemindDTLunar, Day_DayInterval, Week_WeekInterval, Month_MonthInterval, "
                              "RemindStartDate, RemindEndDate, DeleteFlag, CreateDT, UpdateDT, ClientModify, "
                              "ForeignID, ForeignType) "
                              "SELECT RemindID, NULL, NULL, 1, 0, 9, rowid % 60, 1, 5, 1, 0, NULL, RemindDT, 0, 1, 1, 1, "
                              "RemindDT, NULL, 0, CreateDT, UpdateDT, 0, TaskID, 1 FROM Task WHERE RemindID IS NOT NULL"));
    // Numbering starts at :N because the reminders of tasks use the task's own number, which is
    // below N, so the keys cannot collide. There are at least three; the times vary with i, the
    // third (i = 2) being at 10:14.
    Exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :Count) "
                              "INSERT INTO Remind (RemindID, Subject, Remark, RemindType, RemindWithStart, RemindHour, "
                              "RemindMinute, RemindCount, RemindInterval, IsForm, IsMusic, MusicFile, Time_RemindDT, "
                              "Time_RemindDTLunar, Day_DayInterval, Week_WeekInterval, Month_MonthInterval, "
                              "RemindStartDate, RemindEndDate, DeleteFlag, CreateDT, UpdateDT, ClientModify, "
                              "ForeignID, ForeignType) SELECT ") +
                   Key(RemindKeyFormat, QStringLiteral(":N + i")) +
                   QStringLiteral(", '提醒 ' || i, NULL, 2, 0, 8 + i % 10, (i * 7) % 60, 1, 5, 1, 0, NULL, NULL, 0, 1, 1, "
                                  "1, :Day - 100 * 86400, NULL, 0, :Day - 100 * 86400, :Day - 100 * 86400, 0, NULL, 0 "
                                  "FROM n"),
               {{QStringLiteral("Count"), std::max(3, n / 5000)},
                {QStringLiteral("N"), n},
                {QStringLiteral("Day"), Seconds(shape.Today)}});
    // One task in fifty gets a summary. The key takes the task's rowid, which is unique, so no two
    // summaries share one.
    Exec(db, QStringLiteral("INSERT INTO TaskSummary (TaskSummaryID, TaskID, SummaryText, DeleteFlag, CreateDT, "
                              "UpdateDT, ClientModify) SELECT ") +
                   Key(SummaryKeyFormat, QStringLiteral("rowid")) +
                   QStringLiteral(", TaskID, '<p>' || substr(:Remark, 1 + rowid % 23, 60 + rowid % 80) || '</p>', 0, "
                                  "CreateDT, UpdateDT, 0 FROM Task WHERE rowid % 50 = 11"),
               {{QStringLiteral("Remark"), RemarkText}});
}

// Works on the rows InsertRows has just written, over the same connection and before the commit.
// Rows are picked by rowid, so the same shape changes the same rows. The caller passes only a
// positive everyNth; in SQLite a modulo by zero is NULL and would select no project.
void SeedDuplicates(TDMSQLite& db, int everyNth)
{
    // Three in seven children of every n-th project share order index 1.
    Exec(db, QStringLiteral("UPDATE Task SET OrderIndex = 1 WHERE rowid % 7 < 3 AND ParentID IN "
                              "(SELECT TaskID FROM Task WHERE GTDType IN (2, 3) AND rowid % :Nth = 0)"),
               {{QStringLiteral("Nth"), everyNth}});
    // Under the second folder: two notes share an order index, a third
    // shares it under the folder's key in lower case.
    const auto notes = [&db](const QString& parent) {
        // The rowids are collected into a list before any update, so the changes below cannot
        // disturb the reading.
        TSQLiteQuery q;
        db.SQLOpen(q, QStringLiteral("SELECT rowid FROM Task WHERE GTDType = 8 AND ParentID = :P ORDER BY rowid LIMIT 4"),
                   {{QStringLiteral("P"), parent}});
        QList<qint64> rows;
        for (q.First(); !q.Eof(); q.Next())
            rows << q.Field(0)->AsLargeInt();
        return rows;
    };
    const QList<qint64> folderNotes = notes(TaskKey(1));
    // With fewer than four notes this step is skipped without an error. While there are eight
    // folders, the notes inserted under folder 1 are j = 105, 305, 505 and 705, so a shape needs
    // at least 729 tasks to reach it.
    if (folderNotes.size() == 4) {
        Exec(db, QStringLiteral("UPDATE Task SET OrderIndex = 5 WHERE rowid IN (:A, :B, :C)"),
                   {{QStringLiteral("A"), folderNotes[0]}, {QStringLiteral("B"), folderNotes[1]},
                    {QStringLiteral("C"), folderNotes[2]}});
        // The third and fourth notes move to the lower-case key. After the next statement all four
        // have order index 5, two under each spelling of the parent.
        Exec(db, QStringLiteral("UPDATE Task SET ParentID = lower(ParentID) WHERE rowid IN (:C, :D)"),
                   {{QStringLiteral("C"), folderNotes[2]}, {QStringLiteral("D"), folderNotes[3]}});
        Exec(db, QStringLiteral("UPDATE Task SET OrderIndex = 5 WHERE rowid = :D"),
                   {{QStringLiteral("D"), folderNotes[3]}});
    }
    // Top-level inbox items: two with a NULL parent share an order index,
    // two with an empty-text parent another.
    TSQLiteQuery q;
    // Only kind 4 is inserted without a parent among the ordinary tasks; the first four are j = 0,
    // 1, 2 and 100, so a small shape may not have them all.
    db.SQLOpen(q, QStringLiteral("SELECT rowid FROM Task WHERE GTDType = 4 AND ParentID IS NULL ORDER BY rowid LIMIT 4"));
    QList<qint64> inbox;
    for (q.First(); !q.Eof(); q.Next())
        inbox << q.Field(0)->AsLargeInt();
    if (inbox.size() == 4) {
        Exec(db, QStringLiteral("UPDATE Task SET OrderIndex = 3 WHERE rowid IN (:A, :B)"),
                   {{QStringLiteral("A"), inbox[0]}, {QStringLiteral("B"), inbox[1]}});
        Exec(db, QStringLiteral("UPDATE Task SET ParentID = '', OrderIndex = 4 WHERE rowid IN (:C, :D)"),
                   {{QStringLiteral("C"), inbox[2]}, {QStringLiteral("D"), inbox[3]}});
    }
}

} // namespace

// Must give the same text as TaskKeyFormat for the same number: twelve hexadecimal digits,
// zero-filled. QString::arg writes lower-case digits, hence toUpper; 255 ends in 0000000000FF.
QString TaskKey(int n)
{
    return QStringLiteral("D4A7E001-0000-4000-8000-%1").arg(n, 12, 16, QLatin1Char('0')).toUpper();
}

QString CloudTaskDb(const QString& home)
{
    return QDir(home).filePath(QStringLiteral("Data/Cloud/Task.db"));
}

// Throws on failure, and a failure after the installation leaves the files written so far in the
// folder. The application folder is changed for the duration of the work and put back on both ways
// out.
void Make(const QString& home, const QString& shippedFolder, const TShape& shape)
{
    // Checked before anything is written, since every date in the rows is counted from this day.
    if (!shape.Today.isValid())
        throw std::runtime_error("a start-up folder needs its day");
    QString error;
    if (!InstallProgramFolder(home, shippedFolder, &error))
        throw std::runtime_error(error.toStdString());
    // Every database upgraded, as a folder the program has started in
    // before: a start then upgrades nothing. The upgrade records the folder
    // the program runs in; a start there keeps the installation's tag.
    const QString previousAppDir = GetAppDir();
    SetAppDir(shape.StartFolder.isEmpty() ? home : shape.StartFolder);
    try {
        // Pairs each file with the upgrade for its schema. The cloud task database is left out
        // because it is handled below, where its connection is kept for the inserts.
        const struct {
            const char* File;
            void (*Upgrade)(TDMSQLite&);
        } databases[] = {
            {"Data/Local/Task.db", &UpgradeTaskDatabase},         {"Data/Local/Knowledge.db", &UpgradeKnowledgeDatabase},
            {"Data/Local/Attachment.db", &UpgradeAttachmentDatabase}, {"Data/Cloud/Knowledge.db", &UpgradeKnowledgeDatabase},
            {"Data/Cloud/Attachment.db", &UpgradeAttachmentDatabase}, {"Config/Config.db", &UpgradeConfigDatabase},
        };
        for (const auto& database : databases) {
            TDMSQLite db;
            db.Connect(QDir(home).filePath(QLatin1String(database.File)), false);
            database.Upgrade(db);
        }
        TDMSQLite db;
        db.Connect(CloudTaskDb(home), true);
        UpgradeTaskDatabase(db);
        // Holds all the rows in one transaction; otherwise SQLite would commit each statement by
        // itself. Commit comes only after the duplicates, so a throw before it never reaches the
        // commit.
        TDMSQLiteTransaction transaction(db);
        InsertRows(db, shape);
        if (shape.DuplicateParents > 0)
            SeedDuplicates(db, shape.DuplicateParents);
        transaction.Commit();
        db.Disconnect();
    } catch (...) {
        // The setting has to be restored here too, or later code in the same process would keep
        // working with this folder. The exception then passes on unchanged.
        SetAppDir(previousAppDir);
        throw;
    }
    SetAppDir(previousAppDir);
}

// Copies the whole tree into a folder that must not exist yet, so no older files can mix with the
// copy. A file that cannot be copied ends the work with an exception, leaving the part already
// copied.
void Copy(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target))
        throw std::runtime_error("the copy's folder exists: " + target.toStdString());
    const QDir from(source);
    // Hidden entries must be asked for, or the iterator passes over them. Folders are listed as
    // well, so that empty ones reach the copy.
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // Done before the loop so that an empty source still yields a target folder.
    QDir().mkpath(target);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString to = QDir(target).filePath(from.relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            QDir().mkpath(to);
            continue;
        }
        // QFile::copy does not create missing folders, so the parent is made first, whatever order
        // the iterator delivers. mkpath also succeeds when the folder is already there.
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!QFile::copy(path, to))
            throw std::runtime_error("cannot copy " + path.toStdString());
    }
}

} // namespace StartUpFolder
