// The repair of a damaged database (TDatabaseRepair) on an account's files
// as a start leaves them, a page damaged as a failing disk damages it: the
// rebuilt file holds every value that reads, from the table or from an
// index, under the same rowids, with the same schema text, user_version and
// page size; what reads from nowhere is left empty and named by its record;
// rows the table's tree no longer reaches are found again. In place, the
// damaged file is kept byte for byte in a new "Damaged_<time>" folder and
// its damage record goes; a repair that cannot be made changes nothing.
#include "core/recovery/DatabaseRepair.h"

#include "core/recovery/DamageRecord.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/FieldChanges.h"
#include "core/FileTools.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "platform/Clock.h"
#include "platform/SqlCipherPages.h"
#include "RepairFixture.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace RepairFixture;

namespace {

// The folder with the records, made once per test program.
struct TSharedHome {
    std::unique_ptr<QTemporaryDir> Folder;
    QString Home;
    QList<TLargeValue> Values;
};

class DatabaseRepairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FAppDir = GetAppDir();
        const TSharedHome& shared = Shared();
        Home = Root.filePath(QStringLiteral("home"));
        ASSERT_TRUE(CopyFileOrFolder(shared.Home, Home, false));
        SetAppDir(Home);
        SetChineseTexts();
        Platform::SetClock(&Clock);
    }
    void TearDown() override
    {
        Platform::SetClock(nullptr);
        cxClearResourceStrings();
        SetAppDir(FAppDir);
    }

    static const TSharedHome& Shared()
    {
        static TSharedHome home;
        if (!home.Folder) {
            home.Folder = std::make_unique<QTemporaryDir>();
            home.Home = home.Folder->filePath(QStringLiteral("home"));
            const QString before = GetAppDir();
            SetAppDir(home.Home);
            MakeHome(home.Home, home.Values);
            SetAppDir(before);
        }
        return home;
    }

    // A large value of the records, in this test's folder.
    TLargeValue Value(const QString& ATable, const QString& AKey) const
    {
        for (TLargeValue value : Shared().Values)
            if (value.Table == ATable && value.Key == AKey) {
                value.File = Home + QDir(Shared().Home).relativeFilePath(value.File).prepend(QLatin1Char('/'));
                return value;
            }
        ADD_FAILURE() << "no value " << ATable.toStdString() << ' ' << AKey.toStdString();
        return {};
    }

    QString Path(const QString& ARelative) const { return Home + QLatin1Char('/') + ARelative; }

    QTemporaryDir Root;
    QString Home;
    // The time of the repairs: a new record's stamps (stored seconds).
    Platform::TFixedClock Clock{QDateTime(QDate(2026, 12, 14), QTime(10, 0))};
    static constexpr qint64 Now = 1797242400;

private:
    QString FAppDir;
};

// Damages the start of an encrypted database file, its salt (the first 16
// bytes, inverted), from which the key of every page is made: no page of
// it decrypts any more. Done twice, the file is as it was.
void DamageSalt(const QString& AFile)
{
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << AFile.toStdString();
    QByteArray bytes = f.read(16);
    ASSERT_EQ(bytes.size(), 16) << AFile.toStdString();
    for (char& b : bytes)
        b = char(~b);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), 16);
}

QString Describe(const QList<TRepairLeftOut>& AValues)
{
    QStringList lines;
    for (const TRepairLeftOut& v : AValues)
        lines << v.Table + QLatin1Char('.') + v.Column;
    return lines.join(QLatin1Char(' '));
}

// A table that no index lists, its rows on pages of their own: the pages
// each new leaf took (its first rowid).
QList<std::pair<qint64, qint64>> WriteNotes(const QString& AFile)
{
    DatabaseFixture::CreateDatabase(AFile, QStringLiteral("CREATE TABLE Note (Subject TEXT NOT NULL, Body TEXT);"));
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    db.ExecScript(QStringLiteral("PRAGMA user_version = 7; BEGIN;"));
    const auto pages = [&] {
        Platform::TSqlStatement st(db, QStringLiteral("PRAGMA page_count"));
        return st.Step() ? st.ColumnInt64(0) : 0;
    };
    QList<std::pair<qint64, qint64>> leaves; // page, first rowid
    Platform::TSqlStatement insert(db, QStringLiteral("INSERT INTO Note (Subject, Body) VALUES (?, ?)"));
    for (int n = 1; n <= 60; ++n) {
        const qint64 before = pages();
        insert.BindText(1, QStringLiteral("便条%1").arg(n));
        insert.BindText(2, QStringLiteral("内容").repeated(60 + n % 7));
        insert.Execute();
        insert.Reset();
        // Once the root is a page of pointers, a row that overflows the
        // last leaf starts a new one at the end of the file.
        if (pages() == before + 1 && before > 3)
            leaves.append({before + 1, db.LastInsertRowId()});
    }
    db.ExecScript(QStringLiteral("COMMIT;"));
    return leaves;
}

} // namespace

// A damaged page of a value, of a table's tree, of an index; each rebuilt:
// the file is sound, of the same schema, user_version and page size, every
// row under its own rowid with every value as stored but those named.
TEST_F(DatabaseRepairTest, EveryValueThatReadsIsKeptAndTheOthersAreNamed)
{
    const QString knowledge = CloudFile(Home, "Knowledge.db");
    const QString task = CloudFile(Home, "Task.db");
    const QString config = Path(QStringLiteral("Config/Config.db"));
    const QString notes = Path(QStringLiteral("Notes.db"));
    const QList<std::pair<qint64, qint64>> leaves = WriteNotes(notes);
    ASSERT_GE(leaves.size(), 6);
    const std::pair<qint64, qint64> leaf = leaves.at(leaves.size() / 2);
    const std::pair<qint64, qint64> nextLeaf = leaves.at(leaves.size() / 2 + 1);

    const struct {
        const char* Name;
        QString File;
        // Damages the file.
        std::function<void()> Damage;
        // The values left out (table.column ...), what the report says of
        // them, and what else it says.
        QString LeftOut;
        QStringList Told;
        QMap<QString, qint64> Lost;
        QStringList Uncounted;
        // Rows expected missing: table|rowid.
        QStringList Missing;
    } cases[] = {
        {"a document's body, three columns from the end of its tree", knowledge,
         [&] { TestSupport::DamagePage(knowledge, Value(QStringLiteral("Knowledge"), QStringLiteral("K1-1")).Page); },
         QStringLiteral("Knowledge.RemarkText"), {QStringLiteral("知识“文档K1-1”的正文")}, {}, {}, {}},
        {"a diary entry's body", knowledge,
         [&] { TestSupport::DamagePage(knowledge, Value(QStringLiteral("Diary"), QStringLiteral("D2")).Page); },
         QStringLiteral("Diary.RemarkText"), {QStringLiteral("日记“日记D2”的正文")}, {}, {}, {}},
        {"a dream's picture", task,
         [&] { TestSupport::DamagePage(task, Value(QStringLiteral("Dream"), QStringLiteral("DR1")).Page); },
         QStringLiteral("Dream.Picture"), {QStringLiteral("梦想“梦想1”的图片")}, {}, {}, {}},
        // No index holds what a remark's row stores after the remark (a 0
        // or 1 is stored in the row's header and reads).
        {"a contact's remark", task,
         [&] { TestSupport::DamagePage(task, Value(QStringLiteral("ContactRemark"), QStringLiteral("R-C2")).Page); },
         QStringLiteral("ContactRemark.RemarkText ContactRemark.CreateDT ContactRemark.UpdateDT"),
         {QStringLiteral("联系人“联系人C2”的备注")}, {}, {}, {}},
        // A photo's row stores its times after the photo: they are a new
        // record's (now), and not told (the user never sees them).
        {"a contact's photo", task,
         [&] { TestSupport::DamagePage(task, Value(QStringLiteral("ContactImage"), QStringLiteral("C1")).Page); },
         QStringLiteral("ContactImage.ImageFileBlob ContactImage.CreateDT ContactImage.UpdateDT"),
         {QStringLiteral("联系人“联系人C1”的照片")}, {}, {}, {}},
        {"a task's summary", task,
         [&] { TestSupport::DamagePage(task, Value(QStringLiteral("TaskSummary"), QStringLiteral("S-T1")).Page); },
         QStringLiteral("TaskSummary.SummaryText TaskSummary.CreateDT TaskSummary.UpdateDT"),
         {QStringLiteral("工作任务“任务T1”的总结")}, {}, {}, {}},
        // The table's tree reaches no row: each comes back whole from the
        // leaf that holds it, its body from its own pages.
        {"the first page of the documents' tree", knowledge,
         [&] { TestSupport::DamagePage(knowledge, RootPage(knowledge, QStringLiteral("Knowledge"))); },
         {}, {QStringLiteral("现在其中有2个日记、4个知识。其中4个所在的页已因损坏与所属的表断开，已从这些页中完整读回。"),
              QStringLiteral("其中的记录都完整读出，没有遗漏。")}, {}, {}, {}},
        // Neither the task table's tree (one page, which holds the task)
        // nor its key's index reads: the task is not kept, and told as a
        // task.
        {"the first page of the task table and of its key's index", task,
         [&] {
             TestSupport::DamagePage(task, RootPage(task, QStringLiteral("Task")));
             TestSupport::DamagePage(task, RootPage(task, QStringLiteral("sqlite_autoindex_Task_1")));
         },
         {}, {QStringLiteral("1个任务完全无法读出，没有保留。")}, {{QStringLiteral("Task"), 1}}, {},
         {QStringLiteral("Task|%1").arg(RowId(task, QStringLiteral("Task"), QStringLiteral("TaskID"), QStringLiteral("T1")))}},
        // The configuration database belongs to no account; its repair is
        // the same.
        {"the configuration database's index page", config,
         [&] { TestSupport::DamagePage(config, RootPage(config, QStringLiteral("sqlite_autoindex_TaskConfig_1"))); },
         {}, {QStringLiteral("其中的记录都完整读出，没有遗漏。")}, {}, {}, {}},
        {"an index's page", knowledge,
         [&] { TestSupport::DamagePage(knowledge, RootPage(knowledge, QStringLiteral("IX_Knowledge_ParentID"))); },
         {}, {QStringLiteral("其中的记录都完整读出，没有遗漏。")}, {}, {}, {}},
        // No index lists the rows of a damaged leaf: they are lost, the
        // table is named, and the rows after them are found again.
        {"a leaf of a table without indexes", notes, [&] { TestSupport::DamagePage(notes, leaf.first); }, {},
         {QStringLiteral("表“Note”中有些记录完全无法读出，没有保留。")}, {}, {QStringLiteral("Note")},
         [&] {
             QStringList rows;
             for (qint64 r = leaf.second; r < nextLeaf.second; ++r)
                 rows << QStringLiteral("Note|%1").arg(r);
             return rows;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString sound = Root.filePath(QStringLiteral("sound.db"));
        QFile::remove(sound);
        TestSupport::CopyFile(c.File, sound);
        c.Damage();
        const QByteArray damaged = FileHash(c.File);
        const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));

        TDatabaseRepair repair;
        TRepairReport report;
        ASSERT_NO_THROW(report = repair.Rebuild(c.File, rebuilt));
        EXPECT_EQ(FileHash(c.File), damaged) << "the source was written";
        EXPECT_EQ(Describe(report.LeftOut), c.LeftOut);
        EXPECT_EQ(report.LostRows, c.Lost);
        EXPECT_EQ(report.UncountedTables, c.Uncounted);
        EXPECT_EQ(Integrity(rebuilt), QStringLiteral("ok"));
        QStringList told = report.Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(told.size(), 2);
        EXPECT_EQ(told.takeFirst(), QStringLiteral("数据库“%1”已修复：程序用其中所有能完整读出的记录重建了它，从现在起照常使用。").arg(c.File));
        if (!c.LeftOut.isEmpty()) {
            EXPECT_EQ(told.takeFirst(), QStringLiteral("以下内容无法读出，修复后为空："));
        }
        EXPECT_EQ(told.join(QLatin1Char('\n')).toStdString(), c.Told.join(QLatin1Char('\n')).toStdString());

        // Every value as stored, but those left out, which are empty.
        QSet<QString> skip;
        for (const TRepairLeftOut& v : report.LeftOut)
            skip << QStringLiteral("%1|%2|%3").arg(v.Table).arg(v.RowId).arg(v.Column);
        QStringList expected = Dump(sound, skip);
        for (const QString& row : c.Missing)
            expected.removeIf([&](const QString& line) { return line.startsWith(row + QLatin1Char('|')); });
        EXPECT_EQ(Dump(rebuilt, skip), expected);
        Platform::TSqlDatabase db;
        db.Open(rebuilt, TDMSQLite::DatabaseKey());
        // A new record's times (the repair's), else empty: NULL where the
        // column allows it.
        for (const TRepairLeftOut& v : report.LeftOut) {
            Platform::TSqlStatement st(db, QStringLiteral("SELECT quote(%1) FROM %2 WHERE rowid = :r").arg(v.Column, v.Table));
            st.Bind(QStringLiteral("r"), v.RowId);
            ASSERT_TRUE(st.Step());
            EXPECT_EQ(st.ColumnText(0), v.Column.endsWith(QLatin1String("DT")) ? QString::number(Now) : QStringLiteral("NULL"))
                << v.Column.toStdString();
        }
        db.Close();
        QFile::remove(rebuilt);
        QFile::remove(c.File);
        TestSupport::CopyFile(sound, c.File);
    }
}

// In place: the rebuilt file takes the damaged one's name, the damaged
// file is kept byte for byte in a new folder named after the time, which a
// second repair of the same second does not reuse, and the damage record
// forgets the file (not the others). Nothing of the repair is left beside.
TEST_F(DatabaseRepairTest, InPlaceTheDamagedFileIsKeptAndItsRecordGoes)
{
    const QString knowledge = CloudFile(Home, "Knowledge.db");
    const QString folder = QFileInfo(knowledge).absolutePath();
    const QString sound = Root.filePath(QStringLiteral("sound.db"));
    TestSupport::CopyFile(knowledge, sound);
    TestSupport::DamagePage(knowledge, Value(QStringLiteral("Knowledge"), QStringLiteral("K2")).Page);
    const QByteArray damaged = FileHash(knowledge);
    ASSERT_TRUE(DamageRecord::Add(DamageEntry(knowledge, QStringLiteral("K2"))));
    const TDamageEntry other = DamageEntry(CloudFile(Home, "Task.db"));
    ASSERT_TRUE(DamageRecord::Add(other));

    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0, 5));
    QStringList steps;
    TDatabaseRepair repair;
    repair.SetStepHook([&](const QString& AStep) {
        if (!AStep.startsWith(QLatin1String("read index ")))
            steps << AStep;
    });
    qint64 reported = 0;
    repair.SetProgress([&](qint64 APosition, qint64 ATotal) {
        EXPECT_LE(APosition, ATotal);
        reported = APosition == ATotal ? ATotal : reported;
    });
    TRepairReport report;
    ASSERT_NO_THROW(report = repair.Repair(knowledge, now));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("rebuilt"), QStringLiteral("deciding"), QStringLiteral("committed"),
                                  QStringLiteral("replacing Knowledge.db"),
                                  QStringLiteral("replaced Knowledge.db"), QStringLiteral("kept"), QStringLiteral("forgotten"),
                                  QStringLiteral("finished")}));
    EXPECT_GT(reported, 0);
    const QString kept = folder + QStringLiteral("/Damaged_2026_12_14_10_00_05/Knowledge.db");
    EXPECT_EQ(report.KeptFile, kept);
    EXPECT_EQ(FileHash(kept), damaged);
    EXPECT_EQ(QFileInfo(kept).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(Integrity(knowledge), QStringLiteral("ok"));
    const qint64 row = RowId(sound, QStringLiteral("Knowledge"), QStringLiteral("KnowledgeID"), QStringLiteral("K2"));
    const QSet<QString> skip{QStringLiteral("Knowledge|%1|RemarkText").arg(row)};
    EXPECT_EQ(Dump(knowledge, skip), Dump(sound, skip));
    EXPECT_EQ(QFileInfo(knowledge).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_TRUE(report.Text().endsWith(QStringLiteral("已损坏的原文件保存为“%1”。").arg(kept))) << report.Text().toStdString();
    // Everything left out is listed in a text file beside the kept one,
    // which the box names.
    const QString list = QFileInfo(kept).absolutePath() + QStringLiteral("/Repair_report.txt");
    EXPECT_EQ(report.ListFile, list);
    EXPECT_TRUE(report.Text().contains(QStringLiteral("读不出的内容全部列在“%1”中。").arg(list))) << report.Text().toStdString();
    QFile listed(list);
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
    const QString listText = QString::fromUtf8(listed.readAll());
    ASSERT_FALSE(report.LeftOut.isEmpty());
    for (const TRepairLeftOut& value : report.LeftOut) {
        if (!value.Record.isEmpty() && !value.Value.isEmpty()) {
            EXPECT_TRUE(listText.contains(QRegularExpression(QRegularExpression::escape(value.Record) + QStringLiteral("的[^\n]*")
                                                             + QRegularExpression::escape(value.Value))))
                << listText.toStdString();
        }
    }
    ASSERT_EQ(DamageRecord::Entries().size(), 1);
    EXPECT_EQ(DamageRecord::Entries().at(0).File, other.File);
    EXPECT_FALSE(DamageRecord::Contains(TRecordKind::Knowledge, true, QStringLiteral("K2")));
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{QStringLiteral("Attachment.db"), QStringLiteral("Knowledge.db"), QStringLiteral("Task.db")}));
    EXPECT_EQ(TDatabaseRepair::FinishInterrupted(folder), std::nullopt);
    // Its report is told by every start until its box was seen.
    for (int start = 0; start < 2; ++start) {
        const QList<TRepairReport> unseen = TDatabaseRepair::UnseenReports(folder);
        ASSERT_EQ(unseen.size(), 1);
        EXPECT_EQ(unseen.first().Text(), report.Text());
    }
    TDatabaseRepair::Seen(report);
    EXPECT_TRUE(TDatabaseRepair::UnseenReports(folder).isEmpty());
    EXPECT_EQ(QDir(QFileInfo(kept).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Knowledge.db"), QStringLiteral("Repair_report.txt")}));

    // The same second again: a folder of its own.
    ASSERT_NO_THROW(report = TDatabaseRepair().Repair(knowledge, now));
    EXPECT_EQ(report.KeptFile, folder + QStringLiteral("/Damaged_2026_12_14_10_00_05_2/Knowledge.db"));
    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(FileHash(kept), damaged);
}

// A repair that cannot be made (the start of the file damaged, its salt,
// so that neither its list of tables nor any other page reads; a folder
// the user may not write) is told by its reason and leaves the file, its
// record and the folder as they were.
TEST_F(DatabaseRepairTest, ARepairThatCannotBeMadeChangesNothing)
{
    const QString knowledge = CloudFile(Home, "Knowledge.db");
    const QString folder = QFileInfo(knowledge).absolutePath();
    ASSERT_TRUE(DamageRecord::Add(DamageEntry(knowledge)));
    const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));

    // The file's salt: no page decrypts.
    {
        DamageSalt(knowledge);
        EXPECT_FALSE(TDatabaseRepair::PagesRead(knowledge));
        const QByteArray damaged = FileHash(knowledge);
        try {
            TDatabaseRepair().Repair(knowledge, now);
            ADD_FAILURE() << "repaired";
        } catch (const TRepairError& e) {
            EXPECT_EQ(e.Reason(), QStringLiteral("其中记载表结构的部分已无法读出"));
        }
        EXPECT_EQ(FileHash(knowledge), damaged);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
        EXPECT_EQ(DamageRecord::Entries().size(), 1);
        DamageSalt(knowledge);
        ASSERT_EQ(Integrity(knowledge), QStringLiteral("ok"));
    }

    // A folder the user may not write (root may write any).
    TestSupport::DamagePage(knowledge, Value(QStringLiteral("Knowledge"), QStringLiteral("K2")).Page);
    const QByteArray damaged = FileHash(knowledge);
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    QStringList owned{Root.path()};
    for (QDirIterator it(Root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        owned << it.next();
    for (const QString& path : owned)
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), user, user), 0) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(Root.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const auto giveBack = qScopeGuard([&] {
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        for (const QString& path : owned)
            ::lchown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid());
    });
    const QString told = TestSupport::RunAsUser([&] {
        try {
            TDatabaseRepair().Repair(knowledge, now);
            return QStringLiteral("repaired");
        } catch (const TRepairError& e) {
            return e.Reason();
        }
    });
    EXPECT_EQ(told, QStringLiteral("文件所在的文件夹是只读的")) << told.toStdString();
    EXPECT_EQ(FileHash(knowledge), damaged);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    EXPECT_EQ(DamageRecord::Entries().size(), 1);
}

namespace {

// The columns of the task table that no index holds: a task taken from
// the indexes has its key, its place among its siblings, its start and its
// pre-start reminder, and a new task's values in these.
const QStringList TaskColumnsNoIndexHolds = {
    QStringLiteral("Subject"),     QStringLiteral("GTDType"),  QStringLiteral("ProjectType"),
    QStringLiteral("Context"),     QStringLiteral("Flagging"), QStringLiteral("Status"),
    QStringLiteral("CompletedPercent"), QStringLiteral("EstimatedTime"), QStringLiteral("ScheduleDT"),
    QStringLiteral("EndDT"),       QStringLiteral("Quadrant"), QStringLiteral("Tag"),
    QStringLiteral("Remark"),      QStringLiteral("RemindCheck"), QStringLiteral("RemindDT"),
    QStringLiteral("InMoney"),     QStringLiteral("OutMoney"), QStringLiteral("Energy"),
    QStringLiteral("ContactID"),   QStringLiteral("ContactName"), QStringLiteral("DeleteFlag"),
    QStringLiteral("CreateDT"),    QStringLiteral("UpdateDT"), QStringLiteral("ClientModify"),
    QStringLiteral("RemindID")};

const QString RecycleBinSentence =
    QStringLiteral("它们是否删除过也无法读出，现在都在回收站中，是没有主题的“收集”：还要的可以从回收站还原，再补上主题、转换成原来的类型。");

} // namespace

// The local account's tasks as a user keeps them, the leaf of the task
// table's tree that holds the project 搬家 damaged. Every task is kept
// under its key and rowid, the others as they were; of those on the
// damaged page the indexes give the place and the start, the rest is a new
// task's: an item of the inbox without subject, not begun, and, as whether
// it had been deleted did not read, in the recycle bin, marked as a change
// of this machine. The box sums them up as tasks and says where they are;
// the ten tasks of 搬家, kept whole, are named as moved to the top level,
// with where 搬家 is now.
TEST_F(DatabaseRepairTest, TasksOfADamagedPageAreKeptAsItemsOfTheInboxInTheRecycleBin)
{
    const QString file = LocalFile(Home, "Task.db");
    const DamagedRows::TTaskTree tree = MakeLocalTasks(file, 264);
    const QString sound = Root.filePath(QStringLiteral("sound.db"));
    TestSupport::CopyFile(file, sound);
    QList<qint64> leafRows;
    const qint64 leaf = DamagedRows::LeafPage(file, QStringLiteral("Task"), tree.ProjectRow, &leafRows);
    ASSERT_GT(leaf, 0);
    ASSERT_TRUE(leafRows.contains(tree.ProjectRow));
    ASSERT_LE(leafRows.size(), 6);
    QStringList named;
    for (const QString& subject : tree.ProjectTasks)
        named << QStringLiteral("工作任务“%1”").arg(subject);
    const QString done = QStringLiteral("数据库“%1”已修复：程序用其中所有能完整读出的记录重建了它，从现在起照常使用。").arg(file);
    const QString summed = QStringLiteral("个任务的内容没有读出：主题、类型、项目类型、情景、旗标、状态等18项。") + RecycleBinSentence;

    const struct {
        const char* Name;
        qint64 Page;
        QList<qint64> Rows;
        QString Text;
    } cases[] = {
        {"the leaf of 搬家", leaf, leafRows,
         done + QStringLiteral("\n\n") + QString::number(leafRows.size()) + summed
             + QStringLiteral("\n\n原来在同一个项目或文件夹中的10项现在在帐户的最上层：%1。那个项目或文件夹的主题和类型没有读出，"
                              "是否删除过也无法读出，它现在在回收站中，是没有主题的一项。")
                   .arg(named.join(QStringLiteral("、")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TestSupport::DamagePage(file, c.Page);
        const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));
        TRepairReport report;
        ASSERT_NO_THROW(report = TDatabaseRepair().Rebuild(file, rebuilt));
        EXPECT_EQ(report.Text(), c.Text);
        EXPECT_TRUE(report.LostRows.isEmpty());
        EXPECT_TRUE(report.UncountedTables.isEmpty());

        // One entry a value not read, of the rows of the damaged page only.
        QStringList expected;
        for (const qint64 row : c.Rows)
            for (const QString& column : TaskColumnsNoIndexHolds)
                expected << QStringLiteral("Task|%1|%2|rebuilt").arg(row).arg(column);
        QStringList leftOut;
        QSet<QString> skip;
        for (const TRepairLeftOut& v : report.LeftOut) {
            leftOut << QStringLiteral("%1|%2|%3|%4").arg(v.Table).arg(v.RowId).arg(v.Column, v.Rebuilt ? "rebuilt" : "read");
            skip << QStringLiteral("%1|%2|%3").arg(v.Table).arg(v.RowId).arg(v.Column);
        }
        EXPECT_EQ(leftOut, expected);
        // Every row kept; every value as stored but those.
        EXPECT_EQ(Dump(rebuilt, skip), Dump(sound, skip));
        EXPECT_EQ(Integrity(rebuilt), QStringLiteral("ok"));
        Platform::TSqlDatabase db;
        db.Open(rebuilt, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement given(db, QStringLiteral("SELECT GTDType, DeleteFlag, Status, ProjectType, EstimatedTime, "
                                                         "quote(Subject), CreateDT, ClientModify FROM Task WHERE rowid = :r"));
        for (const qint64 row : c.Rows) {
            given.Reset();
            given.BindInt64(1, row);
            ASSERT_TRUE(given.Step());
            QStringList values;
            for (int i = 0; i < 8; ++i)
                values << given.ColumnText(i);
            EXPECT_EQ(values.join(QLatin1Char(' ')), QStringLiteral("4 1 1 2 -1 '' %1 1").arg(Now)) << row;
        }
        given.Reset();
        db.Close();
        QFile::remove(rebuilt);
        TestSupport::DamagePage(file, c.Page);
    }
}

// The work of a rebuild from the indexes grows with the rows: however many
// rows are taken from them, each index of the table is read whole a fixed
// number of times (1,000 and 4,000 tasks, the table's first page damaged).
TEST_F(DatabaseRepairTest, EachIndexIsReadWholeAFixedNumberOfTimesWhateverTheRows)
{
    QMap<int, QStringList> reads;
    for (const int rows : {1000, 4000}) {
        const QString file = Root.filePath(QStringLiteral("tasks-%1.db").arg(rows));
        TestSupport::CopyFile(LocalFile(Home, "Task.db"), file);
        MakeLocalTasks(file, rows);
        TestSupport::DamagePage(file, RootPage(file, QStringLiteral("Task")));
        TDatabaseRepair repair;
        repair.SetStepHook([&](const QString& AStep) {
            if (AStep.startsWith(QLatin1String("read index ")))
                reads[rows] << AStep;
        });
        const QString rebuilt = file + QStringLiteral(".rebuilt");
        TRepairReport report;
        ASSERT_NO_THROW(report = repair.Rebuild(file, rebuilt));
        Platform::TSqlDatabase db;
        db.Open(rebuilt, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement count(db, QStringLiteral("SELECT count(*) FROM Task"));
        ASSERT_TRUE(count.Step());
        EXPECT_EQ(count.ColumnInt64(0), rows);
    }
    // The task table's five indexes: the rows they list, then their values.
    EXPECT_LE(reads.value(1000).size(), 10) << reads.value(1000).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(reads.value(4000), reads.value(1000));
}

// A repair stopped through its progress hook (TRepairStopped), at any of
// its reports: it ends before its commit with the stop, the damaged file,
// its damage record and the folder as they were; once not stopped it
// repairs.
TEST_F(DatabaseRepairTest, ARepairStoppedBeforeItsCommitChangesNothing)
{
    const QString file = LocalFile(Home, "Task.db");
    MakeLocalTasks(file, 264);
    TestSupport::DamagePage(file, RootPage(file, QStringLiteral("Task")));
    ASSERT_TRUE(DamageRecord::Add(DamageEntry(file)));
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray damaged = FileHash(file);
    const QStringList listing = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QByteArray recorded = FileHash(Path(QStringLiteral("Config/Damage.ini")));
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));

    // The reports of an undisturbed rebuild.
    int reports = 0;
    {
        TDatabaseRepair count;
        count.SetProgress([&](qint64, qint64) { ++reports; });
        count.Rebuild(file, Root.filePath(QStringLiteral("counted.db")));
    }
    ASSERT_GE(reports, 10);
    for (const int at : {1, reports / 3, reports * 2 / 3, reports}) {
        SCOPED_TRACE(testing::Message() << "stopped at report " << at << " of " << reports);
        int report = 0;
        TDatabaseRepair repair;
        repair.SetProgress([&](qint64, qint64) {
            if (++report == at)
                throw TRepairStopped();
        });
        EXPECT_THROW(repair.Repair(file, now), TRepairStopped);
        EXPECT_EQ(report, at);
        EXPECT_EQ(FileHash(file), damaged);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), listing);
        EXPECT_EQ(FileHash(Path(QStringLiteral("Config/Damage.ini"))), recorded);
        EXPECT_EQ(TDatabaseRepair::FinishInterrupted(folder), std::nullopt);
    }
    TRepairReport report;
    ASSERT_NO_THROW(report = TDatabaseRepair().Repair(file, now));
    EXPECT_EQ(Integrity(file), QStringLiteral("ok"));
    EXPECT_TRUE(DamageRecord::Entries().isEmpty());
}

// The local account's 300 tasks in folders and projects, a page above all
// of its rows damaged: the task table's first page, or the file's first
// page (its list of tables: the tables are then made as the program's own
// empty task database has them). The rows are whole on their leaves, which
// the repair reads wherever the pages above them are: at least 99 % of the
// tasks (here every one) keep their subject, kind and parent, every value
// as stored; the box counts what the rebuilt file holds, says where it came
// from, and that nothing was left out.
TEST_F(DatabaseRepairTest, RowsWholeOnTheirPagesAreKeptWhateverPageAboveThemIsDamaged)
{
    const QString file = LocalFile(Home, "Task.db");
    MakeLocalTasks(file, 300);
    const QString sound = Root.filePath(QStringLiteral("sound.db"));
    TestSupport::CopyFile(file, sound);
    // Each task's subject, kind and parent, by its key.
    const auto tasks = [](const QString& AFile) {
        QHash<QString, QString> rows;
        Platform::TSqlDatabase db;
        db.Open(AFile, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement st(db, QStringLiteral("SELECT TaskID, Subject, GTDType, ifnull(ParentID, '-') FROM Task"));
        while (st.Step())
            rows.insert(st.ColumnText(0), QStringList{st.ColumnText(1), st.ColumnText(2), st.ColumnText(3)}.join(QLatin1Char('|')));
        return rows;
    };
    const QHash<QString, QString> stored = tasks(sound);
    ASSERT_EQ(stored.size(), 300);
    const QString done = QStringLiteral("数据库“%1”已修复：程序用其中所有能完整读出的记录重建了它，从现在起照常使用。").arg(file);
    const QString schema = QStringLiteral("文件的第一页（记着其中有哪些表）已无法读出：各表按程序自带的同名空数据库重建，记录从文件的其余各页读回。");
    const QString kept = QStringLiteral("现在其中有300个任务。其中300个所在的页已因损坏与所属的表断开，已从这些页中完整读回。");
    const QString nothingLeftOut = QStringLiteral("其中的记录都完整读出，没有遗漏。");

    const struct {
        const char* Name;
        qint64 Page;
        bool SchemaRebuilt;
        QString Text;
    } cases[] = {
        {"the task table's first page", RootPage(file, QStringLiteral("Task")), false,
         QStringList{done, kept, nothingLeftOut}.join(QStringLiteral("\n\n"))},
        {"the file's first page", 1, true, QStringList{done, schema, kept, nothingLeftOut}.join(QStringLiteral("\n\n"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TestSupport::DamagePage(file, c.Page);
        EXPECT_TRUE(TDatabaseRepair::PagesRead(file));
        const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));
        TRepairReport report;
        ASSERT_NO_THROW(report = TDatabaseRepair().Rebuild(file, rebuilt));
        const QHash<QString, QString> found = tasks(rebuilt);
        qsizetype same = 0;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            same += found.value(it.key()) == it.value() ? 1 : 0;
        EXPECT_GE(same * 100, stored.size() * 99) << same << " of " << stored.size();
        EXPECT_EQ(Dump(rebuilt), Dump(sound));
        EXPECT_EQ(Integrity(rebuilt), QStringLiteral("ok"));
        // The box's counts are what the file holds.
        EXPECT_EQ(report.SchemaRebuilt, c.SchemaRebuilt);
        EXPECT_EQ(report.Kept.value(QStringLiteral("Task")), found.size());
        EXPECT_EQ(report.FromPages.value(QStringLiteral("Task")), found.size());
        EXPECT_TRUE(report.Complete());
        EXPECT_EQ(report.Text(), c.Text);
        EXPECT_FALSE(report.Text().contains(QStringLiteral("全部不见")));
        QFile::remove(rebuilt);
        TestSupport::DamagePage(file, c.Page);
    }
}

// Rows deleted before the damage stay deleted. The file is written as
// another program (or an older build) may have written it, its freed pages
// not zeroed: the leaves the deleted rows emptied are on the free list and
// still hold them. They are not read, whether the first page tells the
// free list or it is lost with that page (its trunk pages are then told by
// their form). Where a trunk page of the free list is damaged too, the
// pages it listed cannot be told from live ones: only the rows an index
// read whole lists, or a table's complete tree reaches, go back, and the
// box calls the repair partial. A third of 300 tasks deleted, then the
// task table's first page or the file's first page damaged: the rebuilt
// file holds exactly the tasks that were left, each as stored. With the
// task table's first page, the first page of the index of its keys and the
// trunk page damaged, no index read whole lists a row and no tree reaches
// one: no task goes back (the deleted ones among them would), every one is
// in the full list.
TEST_F(DatabaseRepairTest, RowsOfPagesOnTheFreeListAreNotTakenBack)
{
    const QString file = LocalFile(Home, "Task.db");
    const DamagedRows::TTaskTree tree = MakeLocalTasks(file, 300);
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        db.ExecScript(QStringLiteral("PRAGMA secure_delete = OFF; DELETE FROM Task WHERE rowid BETWEEN 101 AND 200;"));
        Platform::TSqlStatement free(db, QStringLiteral("PRAGMA freelist_count"));
        ASSERT_TRUE(free.Step());
        ASSERT_GE(free.ColumnInt64(0), 10);
    }
    const QStringList deleted = tree.Keys.mid(100, 100);
    // The pages that hold a deleted task's key, and the free list's first
    // trunk page.
    const auto holdingDeleted = [&deleted](const QString& AFile) {
        Platform::TCipherPages pages(AFile, TDMSQLite::DatabaseKey());
        QSet<QString> found;
        for (qint64 page = 1; page <= pages.PageCount(); ++page)
            if (const std::optional<QByteArray> bytes = pages.Page(page))
                for (const QString& key : deleted)
                    if (bytes->contains(key.toUtf8()))
                        found << key;
        return found;
    };
    ASSERT_GE(holdingDeleted(file).size(), 50) << "the freed pages hold the deleted rows";
    qint64 trunk = 0;
    {
        Platform::TCipherPages pages(file, TDMSQLite::DatabaseKey());
        const std::optional<QByteArray> first = pages.Page(1);
        ASSERT_TRUE(first.has_value());
        const auto* b = reinterpret_cast<const unsigned char*>(first->constData()) + 32;
        trunk = (qint64(b[0]) << 24) | (qint64(b[1]) << 16) | (qint64(b[2]) << 8) | qint64(b[3]);
    }
    ASSERT_GT(trunk, 1);
    const QString sound = Root.filePath(QStringLiteral("sound.db"));
    TestSupport::CopyFile(file, sound);
    const qint64 root = RootPage(file, QStringLiteral("Task"));
    const qint64 keys = RootPage(file, QStringLiteral("sqlite_autoindex_Task_1"));
    const QString partial = QStringLiteral("文件中记着哪些页已经空出的部分没有完整读出，删除的记录可能还留在那样的页上，所以这次修复不完整：")
                            + QStringLiteral("不在任何表中、又无法确认仍在使用的记录，都没有放回数据库。");
    const struct {
        const char* Name;
        QList<qint64> Pages;
        bool Partial;
        qint64 Kept;
    } cases[] = {
        {"the task table's first page", {root}, false, 200},
        {"the file's first page", {1}, false, 200},
        {"the task table's first page and the free list's trunk page", {root, trunk}, true, 200},
        {"the file's first page and the free list's trunk page", {1, trunk}, true, 200},
        {"the task table's first page, its keys' index's first page and the free list's trunk page", {root, keys, trunk},
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const qint64 page : c.Pages)
            TestSupport::DamagePage(file, page);
        const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));
        TRepairReport report;
        ASSERT_NO_THROW(report = TDatabaseRepair().Rebuild(file, rebuilt));
        QStringList back;
        {
            Platform::TSqlDatabase db;
            db.Open(rebuilt, TDMSQLite::DatabaseKey());
            Platform::TSqlStatement st(db, QStringLiteral("SELECT TaskID FROM Task"));
            while (st.Step())
                if (deleted.contains(st.ColumnText(0)))
                    back << st.ColumnText(0);
        }
        EXPECT_EQ(back.size(), 0) << "deleted tasks back: " << back.join(QLatin1Char(' ')).toStdString();
        if (c.Kept > 0)
            EXPECT_EQ(Dump(rebuilt), Dump(sound));
        EXPECT_EQ(report.Kept.value(QStringLiteral("Task")), c.Kept);
        EXPECT_EQ(report.FreeListPartial, c.Partial);
        if (c.Partial) {
            // The deleted rows the damaged trunk page hid are kept apart,
            // not put back.
            EXPECT_FALSE(report.Complete());
            EXPECT_GE(report.UnmatchedRows, 200 - c.Kept + 1);
            EXPECT_TRUE(report.Text().contains(partial)) << report.Text().toStdString();
            if (c.Kept > 0)
                for (const TRepairUnplaced& row : report.Unplaced)
                    EXPECT_TRUE(row.MayBelong.isEmpty()) << row.Values.join(QLatin1Char(' ')).toStdString();
        } else {
            EXPECT_TRUE(report.Complete());
        }
        QFile::remove(rebuilt);
        for (const qint64 page : c.Pages)
            TestSupport::DamagePage(file, page);
    }
}

// Tables of the same columns: a task's summary, a contact's remark and a
// contact's link to a category each hold a key, a key of another record, a
// text and four numbers. A leaf of one of them whose pages above are
// damaged is given to the table the file names: the one whose indexes list
// its rows (the tables' first pages damaged); the file's first page lost,
// the one whose tree's root the schema's rows (on the pages below the
// first) name (PageScan.test.cpp: else by the rows' references). The
// contacts' only page damaged too, the contacts are named as missing.
// Where the schema's pages are damaged with the first page, nothing tells
// the tables nor whether a page was freed: every row is put into no table,
// counted, and every value of it copied into the full list with the tables
// it may be a row of. The task table's first page damaged with the file's,
// its leaves are found all the same, every task its index lists: nothing
// is missing.
TEST_F(DatabaseRepairTest, RowsOfAPageThatFitsTablesAlikeGoToTheTableTheFileNames)
{
    const QString file = LocalFile(Home, "Task.db");
    const DamagedRows::TTaskTree tree = MakeLocalTasks(file, 120);
    const auto key = [](const char* APrefix, int AN) {
        return QStringLiteral("%1%2-1F2E-4D3C-8B4A-%3")
            .arg(QLatin1String(APrefix))
            .arg(quint32(AN * 2246822519u) % 0xFFFFFFu, 6, 16, QLatin1Char('0'))
            .arg(quint64(AN) * 977u, 12, 16, QLatin1Char('0'))
            .toUpper();
    };
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        db.ExecScript(QStringLiteral("BEGIN;"));
        const auto exec = [&](const QString& ASql, const QVariantMap& AParams) {
            Platform::TSqlStatement st(db, ASql);
            st.BindAll(AParams);
            st.Execute();
        };
        // Few contacts: their table is one page.
        for (int c = 1; c <= 6; ++c)
            exec(QStringLiteral("INSERT INTO ContactMain (ContactID, DeleteFlag) VALUES (:k, 0)"), {{"k", key("C", c)}});
        for (int g = 1; g <= 3; ++g)
            exec(QStringLiteral("INSERT INTO ContactCategory VALUES (:k, :s, NULL, :o, 0, 1765000000, 1765000100, 1)"),
                 {{"k", key("G", g)}, {"s", QStringLiteral("类别%1").arg(g)}, {"o", g}});
        const QString row = QStringLiteral("INSERT INTO %1 VALUES (:k, :ref, :text, 0, 1765000000, 1765000100, 1)");
        for (int n = 1; n <= 60; ++n) {
            exec(row.arg(QLatin1String("TaskSummary")),
                 {{"k", key("S", n)}, {"ref", tree.Keys.at(n)}, {"text", QStringLiteral("第%1项的小结：进展顺利，下周继续。").arg(n).repeated(4)}});
            exec(row.arg(QLatin1String("ContactRemark")),
                 {{"k", key("R", n)}, {"ref", key("C", n % 6 + 1)}, {"text", QStringLiteral("<p>联系人备注%1</p>").arg(n).repeated(6)}});
            exec(row.arg(QLatin1String("ContactCategoryLink")), {{"k", key("L", n)}, {"ref", key("C", n % 6 + 1)}, {"text", key("G", n % 3 + 1)}});
        }
        db.ExecScript(QStringLiteral("COMMIT;"));
    }
    const QString sound = Root.filePath(QStringLiteral("sound.db"));
    TestSupport::CopyFile(file, sound);
    const QStringList tables{QStringLiteral("TaskSummary"), QStringLiteral("ContactRemark"), QStringLiteral("ContactCategoryLink")};
    const qint64 contacts = RootPage(file, QStringLiteral("ContactMain"));
    const QList<qint64> schema = SchemaPages(file);
    ASSERT_GE(schema.size(), 3);
    qint64 rows = 0;
    {
        Platform::TSqlDatabase db;
        db.Open(sound, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement names(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (names.Step()) {
            Platform::TSqlStatement count(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(names.ColumnText(0)));
            rows += count.Step() ? count.ColumnInt64(0) : 0;
        }
    }

    const struct {
        const char* Name;
        QList<qint64> Pages;
        // The contacts are lost.
        bool ContactsLost;
        // Every row is put into no table.
        bool AllApart;
    } cases[] = {
        {"the summaries' first page", {RootPage(file, QStringLiteral("TaskSummary"))}, false, false},
        {"the remarks' and the links' first pages",
         {RootPage(file, QStringLiteral("ContactRemark")), RootPage(file, QStringLiteral("ContactCategoryLink"))}, false, false},
        {"the file's first page", {1}, false, false},
        {"the file's first page and the task table's first page", {1, RootPage(file, QStringLiteral("Task"))}, false, false},
        {"the file's first page and the contacts' page", {1, contacts}, true, false},
        {"the file's first page and the schema's pages", QList<qint64>{1} + schema, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const qint64 page : c.Pages)
            TestSupport::DamagePage(file, page);
        const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));
        TRepairReport report;
        ASSERT_NO_THROW(report = TDatabaseRepair().Rebuild(file, rebuilt));
        EXPECT_EQ(Integrity(rebuilt), QStringLiteral("ok"));
        EXPECT_EQ(report.UnmatchedRows, c.AllApart ? rows : 0);
        EXPECT_EQ(report.Unplaced.size(), c.AllApart ? rows : 0);
        EXPECT_EQ(report.FreeListPartial, c.AllApart);
        if (!c.AllApart) {
            // Every row in its own table; the contacts, whose only page is
            // damaged, named as missing.
            QStringList expected = Dump(sound);
            if (c.ContactsLost)
                expected.removeIf([](const QString& line) { return line.startsWith(QLatin1String("ContactMain|")); });
            EXPECT_EQ(Dump(rebuilt), expected);
            EXPECT_EQ(report.Complete(), !c.ContactsLost);
            EXPECT_EQ(report.UncountedTables, c.ContactsLost ? QStringList{QStringLiteral("ContactMain")} : QStringList{});
            for (const QString& table : tables)
                EXPECT_EQ(report.Kept.value(table), 60) << table.toStdString();
        } else {
            // None of them in a table; each in the list, every value as
            // stored; the box tells how many and where.
            EXPECT_TRUE(report.Kept.isEmpty());
            EXPECT_FALSE(report.Complete());
            EXPECT_TRUE(report.Text().contains(QStringLiteral("另有%1条记录所在的页无法判断属于哪个表，没有放回数据库；"
                                                              "它们的各项值照录在下面所说的完整清单中")
                                                   .arg(rows)))
                << report.Text().toStdString();
            const QString list = QString::fromUtf8(Repair::List(report, QDateTime(QDate(2026, 12, 14), QTime(10, 0))));
            EXPECT_TRUE(list.contains(QStringLiteral("以下%1条记录所在的页无法判断属于哪个表，没有放回数据库。").arg(rows)));
            for (int n = 1; n <= 60; ++n) {
                EXPECT_TRUE(list.contains(QStringLiteral("TaskSummaryID/ContactCategoryLinkID/ContactRemarkID=\"%1\"").arg(key("S", n))
                                          + QStringLiteral("、TaskID/ContactID=\"%1\"").arg(tree.Keys.at(n))
                                          + QStringLiteral("、SummaryText/ContactCategoryID/RemarkText=\"%1\"")
                                                .arg(QStringLiteral("第%1项的小结：进展顺利，下周继续。").arg(n).repeated(4))
                                          + QStringLiteral("、DeleteFlag=0、CreateDT=1765000000、UpdateDT=1765000100、ClientModify=1")))
                    << n;
                EXPECT_TRUE(list.contains(QStringLiteral("=\"%1\"").arg(key("L", n)))) << n;
                EXPECT_TRUE(list.contains(QStringLiteral("=\"%1\"").arg(key("R", n)))) << n;
            }
            EXPECT_TRUE(list.contains(QStringLiteral("表“TaskSummary”或“ContactCategoryLink”或“ContactRemark”的第1行：")));
            // The tables whose rows they may be: those the synchronisation
            // fetches again.
            for (const QString& table : tables + QStringList{QStringLiteral("Task"), QStringLiteral("ContactMain")})
                EXPECT_TRUE(report.UnplacedTables.contains(table)) << table.toStdString();
        }
        QFile::remove(rebuilt);
        for (const qint64 page : c.Pages)
            TestSupport::DamagePage(file, page);
    }
}

namespace {

// The rows of a dump by "table|rowid", each with its lines.
QMap<QString, QStringList> RowsOf(const QStringList& ADump)
{
    QMap<QString, QStringList> rows;
    for (const QString& line : ADump) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() >= 4 && parts.at(0) != QLatin1String("schema") && parts.at(0) != QLatin1String("pragma"))
            rows[parts.at(0) + QLatin1Char('|') + parts.at(1)] << line;
    }
    return rows;
}

} // namespace

// The first page of each database of the cloud account lost (its list of
// tables), and of the configuration database: the contacts' photos, the
// dreams' pictures and the attachments' files (blobs), the contacts' phones
// (texts), the recurrences (numbers), and the rows of tables alike (a
// task's summary, a contact's remark, a category link; the task and
// contact options; the expanded nodes of the trees). Every row is back in
// its own table as stored, for the schema's rows on the pages below the
// first name each table's root. Where those pages are damaged too nothing
// tells the tables, nor which pages were freed: each row is in the full
// list instead, and the tables it may be a row of are noted in the record,
// so that the next synchronisation fetches what the server holds of them.
// Either way no row is in a table not its own.
TEST_F(DatabaseRepairTest, EveryRowOfAFileWithoutItsFirstPageIsInItsTableOrFetched)
{
    const QString task = CloudFile(Home, "Task.db");
    const QString knowledge = CloudFile(Home, "Knowledge.db");
    const QString attachment = CloudFile(Home, "Attachment.db");
    const QString config = Path(QStringLiteral("Config/Config.db"));
    WritePeople(task);
    {
        DatabaseFixture::TFakeAdapters adapters;
        TDMSQLite attachments;
        attachments.Connect(attachment, true);
        UpgradeAttachmentDatabase(attachments);
        TDMSQLite configuration;
        configuration.Connect(config, false);
        UpgradeConfigDatabase(configuration);
    }
    {
        Platform::TSqlDatabase db;
        db.Open(attachment, TDMSQLite::DatabaseKey());
        db.ExecScript(QStringLiteral("BEGIN;"));
        for (int n = 1; n <= 12; ++n) {
            Platform::TSqlStatement file(db, QStringLiteral("INSERT INTO Attachment VALUES (:k, :f, 1, :n, :b, 2, 0, 1765000000, "
                                                            "1765000100, 0)"));
            file.BindAll({{"k", Key("A", n)}, {"f", Key("T", n)}, {"n", QStringLiteral("报价单%1.xlsx").arg(n)},
                          {"b", Bytes(300 + n, 2500 + 40 * n)}});
            file.Execute();
            Platform::TSqlStatement image(db, QStringLiteral("INSERT INTO HTMLAttachment VALUES (:k, :f, 2, :n, :b, 0, 1765000000, "
                                                             "1765000100, 0)"));
            image.BindAll({{"k", Key("H", n)}, {"f", Key("S", n)}, {"n", QStringLiteral("截图%1.png").arg(n)},
                           {"b", Bytes(400 + n, 1800 + 30 * n)}});
            image.Execute();
        }
        db.ExecScript(QStringLiteral("COMMIT;"));
    }
    {
        Platform::TSqlDatabase db;
        db.Open(config, TDMSQLite::DatabaseKey());
        db.ExecScript(QStringLiteral("BEGIN;"));
        for (int n = 1; n <= 15; ++n) {
            for (const char* table : {"TaskConfig", "ContactConfig"}) {
                Platform::TSqlStatement option(db, QStringLiteral("INSERT INTO %1 VALUES (:k, :t, :v, :o, 0, 1765000000, 1765000100, 0)")
                                                       .arg(QLatin1String(table)));
                option.BindAll({{"k", Key(table[0] == 'T' ? "E" : "P", n)}, {"t", n % 3},
                                {"v", QStringLiteral("%1选项%2").arg(QLatin1String(table[0] == 'T' ? "任务" : "人脉")).arg(n)},
                                {"o", n}});
                option.Execute();
            }
            for (const char* tree : {"FolderProjectTree", "KnowledgeTree"}) {
                Platform::TSqlStatement node(db, QStringLiteral("INSERT INTO %1 VALUES (:k, :e)").arg(QLatin1String(tree)));
                node.BindAll({{"k", Key(tree[0] == 'F' ? "T" : "K", n)}, {"e", n % 2}});
                node.Execute();
            }
        }
        db.ExecScript(QStringLiteral("COMMIT;"));
    }

    for (const QString& file : {task, knowledge, attachment, config}) {
        const QString sound = Root.filePath(QStringLiteral("sound.db"));
        QFile::remove(sound);
        TestSupport::CopyFile(file, sound);
        const QMap<QString, QStringList> stored = RowsOf(Dump(sound));
        const QList<qint64> schema = SchemaPages(file);
        struct TCase {
            QString Name;
            QList<qint64> Pages;
        };
        QList<TCase> cases{{QStringLiteral("the first page"), {1}}};
        if (!schema.isEmpty())
            cases.append({QStringLiteral("the first page and the schema's pages"), QList<qint64>{1} + schema});
        for (const TCase& c : cases) {
            SCOPED_TRACE((QFileInfo(file).fileName() + QStringLiteral(", ") + c.Name).toStdString());
            for (const qint64 page : c.Pages)
                TestSupport::DamagePage(file, page);
            const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));
            TRepairReport report;
            TDatabaseRepair repair;
            repair.SetKeepRecord(true);
            ASSERT_NO_THROW(report = repair.Rebuild(file, rebuilt));
            EXPECT_EQ(Integrity(rebuilt), QStringLiteral("ok"));
            QMap<QString, QStringList> kept = RowsOf(Dump(rebuilt));
            kept.removeIf([](const auto& row) { return row.key().startsWith(QLatin1String("RepairedValue|")); });
            const RepairedCloudRows::TRecord record = RepairedCloudRows::Read(rebuilt);
            QSet<QString> apart;
            for (const TRepairUnplaced& row : report.Unplaced)
                for (const QString& table : row.Tables)
                    apart << table + QLatin1Char('|') + QString::number(row.RowId);
            qint64 inTables = 0;
            qint64 inList = 0;
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                const QString table = it.key().section(QLatin1Char('|'), 0, 0);
                if (kept.contains(it.key())) {
                    EXPECT_EQ(kept.value(it.key()), it.value());
                    ++inTables;
                    continue;
                }
                EXPECT_TRUE(apart.contains(it.key())) << it.key().toStdString() << " is nowhere";
                ++inList;
                // Fetched again, but the program's own upkeep.
                if (Repair::ProgramTable(table) == Repair::TProgramTable::None) {
                    EXPECT_TRUE(record.LostTables.contains(table)) << it.key().toStdString() << " is not fetched";
                }
            }
            // Nothing in a table but its own rows.
            EXPECT_EQ(inTables, kept.size());
            EXPECT_EQ(inList, report.UnmatchedRows);
            if (c.Pages.size() == 1) {
                EXPECT_EQ(inList, 0);
                EXPECT_TRUE(report.Complete()) << report.Text().toStdString();
            } else {
                EXPECT_EQ(inTables, 0);
                EXPECT_TRUE(report.FreeListPartial);
            }
            QFile::remove(rebuilt);
            for (const qint64 page : c.Pages)
                TestSupport::DamagePage(file, page);
        }
    }
}

// Tasks the user had put into the recycle bin, and tasks removed for good
// (not synchronised yet: still in the file, marked removed), on the leaf
// that is damaged, in the local and in the cloud account: none of them
// comes back live. Whether a rebuilt task had been deleted does not read
// (no index holds it): every rebuilt task is in the recycle bin, where the
// user sees it and decides, and the box says so. On the cloud account it
// is marked as a change of this machine (a removal not synchronised yet
// still goes up), and the record lists that mark but not the deletion
// state, which the synchronisation leaves as it is here.
TEST_F(DatabaseRepairTest, DeletedTasksOfADamagedLeafNeverComeBackLive)
{
    for (const bool cloud : {false, true}) {
        SCOPED_TRACE(cloud ? "the cloud account" : "the local account");
        const QString file = cloud ? CloudFile(Home, "Task.db") : LocalFile(Home, "Task.db");
        MakeLocalTasks(file, 150);
        QList<qint64> leafRows;
        const qint64 middle = RowId(file, QStringLiteral("Task"), QStringLiteral("Subject"), QStringLiteral("报告事项21"));
        ASSERT_GT(middle, 0);
        ASSERT_GT(DamagedRows::LeafPage(file, QStringLiteral("Task"), middle, &leafRows), 0);
        ASSERT_GE(leafRows.size(), 4);
        {
            Platform::TSqlDatabase db;
            db.Open(file, TDMSQLite::DatabaseKey());
            Platform::TSqlStatement mark(db, QStringLiteral("UPDATE Task SET DeleteFlag = :d, ClientModify = 1 WHERE rowid = :r"));
            for (int i = 0; i < 4; ++i) {
                mark.Reset();
                mark.BindAll({{"d", i < 2 ? 1 : 2}, {"r", leafRows.at(i)}});
                mark.Execute();
            }
        }
        QList<qint64> rows;
        const qint64 leaf = DamagedRows::LeafPage(file, QStringLiteral("Task"), leafRows.first(), &rows);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(rows.contains(leafRows.at(i)));
        TestSupport::DamagePage(file, leaf);
        const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));
        QFile::remove(rebuilt);
        TRepairReport report;
        TDatabaseRepair repair;
        repair.SetKeepRecord(cloud);
        ASSERT_NO_THROW(report = repair.Rebuild(file, rebuilt));
        EXPECT_TRUE(report.Text().contains(QString::number(rows.size()) + QStringLiteral("个任务的内容没有读出："))
                    && report.Text().contains(RecycleBinSentence))
            << report.Text().toStdString();
        EXPECT_EQ(report.Recycled.size(), rows.size());
        Platform::TSqlDatabase db;
        db.Open(rebuilt, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement st(db, QStringLiteral("SELECT DeleteFlag, ClientModify, TaskID FROM Task WHERE rowid = :r"));
        QStringList keys;
        for (const qint64 row : rows) {
            st.Reset();
            st.BindInt64(1, row);
            ASSERT_TRUE(st.Step()) << row;
            EXPECT_EQ(st.ColumnInt64(0), 1) << row;
            EXPECT_EQ(st.ColumnInt64(1), 1) << row;
            keys << st.ColumnText(2);
        }
        st.Reset();
        db.Close();
        if (cloud) {
            const RepairedCloudRows::TRecord record = RepairedCloudRows::Read(rebuilt);
            for (const RepairedCloudRows::TRow& row : record.Rows) {
                if (row.Table != QLatin1String("Task") || !keys.contains(row.Key))
                    continue;
                EXPECT_FALSE(row.Columns().contains(QLatin1String("DeleteFlag"))) << row.Key.toStdString();
                ASSERT_TRUE(row.Columns().contains(QLatin1String("ClientModify"))) << row.Key.toStdString();
                for (const RepairedCloudRows::TGiven& v : row.Values) {
                    if (v.Column == QLatin1String("ClientModify")) {
                        EXPECT_EQ(v.Value.toLongLong(), 1);
                    }
                }
                keys.removeAll(row.Key);
            }
            EXPECT_TRUE(keys.isEmpty()) << keys.join(QLatin1Char(' ')).toStdString();
        }
        QFile::remove(rebuilt);
    }
}

// A second repair of a cloud account's file that hits the program's own
// bookkeeping: the record of what the first repair gave (its table's page,
// then its index's as well), the numbers of the local changes, the record
// of what changed here field by field and the notes of the
// synchronisation's conflicts. What the user would miss is told in the
// user's words, nothing else is, and none of it is promised from the
// server; a record of the changes not read whole keeps every marked row as
// changed whole, and the user's writes are recorded again.
TEST_F(DatabaseRepairTest, ASecondRepairOfTheProgramsOwnRecordsIsToldInTheUsersWords)
{
    const QString file = CloudFile(Home, "Task.db");
    TestSupport::DamagePage(file, RootPage(file, QStringLiteral("Task")));
    TestSupport::DamagePage(file, Value(QStringLiteral("TaskSummary"), QStringLiteral("S-T1")).Page);
    ASSERT_NO_THROW(RepairedCloudRows::Repair(*std::make_unique<TDatabaseRepair>(), file,
                                              QDateTime(QDate(2026, 12, 14), QTime(10, 0))));
    const RepairedCloudRows::TRecord first = RepairedCloudRows::Read(file);
    qint64 entries = 0;
    for (const RepairedCloudRows::TRow& row : first.Rows)
        entries += row.Values.size();
    ASSERT_GE(entries, 13);
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        db.ExecScript(QStringLiteral("BEGIN; CREATE TABLE CloudSyncLocalChange (TableName TEXT NOT NULL, RowNo INTEGER NOT NULL, "
                                     "Number INTEGER NOT NULL, PRIMARY KEY (TableName, RowNo)); "
                                     "INSERT INTO CloudSyncLocalChange SELECT 'Task', rowid, rowid FROM Task; "
                                     "INSERT INTO CloudSyncLocalChange VALUES ('', 0, 99), ('', 1, 12345); COMMIT;"));
        FieldChanges::Ensure(db);
        // Five tasks changed by the user, three conflicts noted; and a
        // writer's row no write leaves behind (as pages might bring back).
        db.ExecScript(QStringLiteral(
            "BEGIN; UPDATE Task SET Subject = 'changed ' || rowid, ClientModify = 1 WHERE rowid IN (SELECT rowid FROM Task "
            "ORDER BY rowid LIMIT 5); "
            "CREATE TABLE IF NOT EXISTS CloudSyncConflict (ConflictID INTEGER PRIMARY KEY, TableName TEXT NOT NULL, "
            "RowKey TEXT NOT NULL, ColumnName TEXT NOT NULL, Kept, Other, At INTEGER NOT NULL, "
            "UNIQUE (TableName, RowKey, ColumnName)); "
            "INSERT INTO CloudSyncConflict (TableName, RowKey, ColumnName, Kept, Other, At) VALUES "
            "('Task', 'T1', 'Subject', 'a', 'b', 1), ('Task', 'T2', 'Subject', 'a', 'b', 1), "
            "('Task', 'T3', 'Subject', 'a', 'b', 1); "
            "INSERT INTO CloudSyncWriter (Origin) VALUES (3); COMMIT;"));
        Platform::TSqlStatement recorded(db, QStringLiteral("SELECT count(*) FROM CloudSyncField WHERE TableName = 'Task' "
                                                            "AND ColumnName = 'Subject'"));
        ASSERT_TRUE(recorded.Step());
        ASSERT_GE(recorded.ColumnInt64(0), 1);
    }
    // What the record holds now (the user's writes above settled some of
    // the first repair's entries), and the rows recorded whole already.
    const RepairedCloudRows::TRecord kept = RepairedCloudRows::Read(file);
    qint64 wholeBefore = 0;
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement st(db, QStringLiteral("SELECT count(*) FROM CloudSyncField WHERE TableName = 'Task' AND "
                                                      "ColumnName = '*'"));
        ASSERT_TRUE(st.Step());
        wholeBefore = st.ColumnInt64(0);
    }
    const QString sound = Root.filePath(QStringLiteral("sound.db"));
    TestSupport::CopyFile(file, sound);
    const QString done = QStringLiteral("数据库“%1”已修复：程序用其中所有能完整读出的记录重建了它，从现在起照常使用。").arg(file);
    const QString whole = QStringLiteral("其中的记录都完整读出，没有遗漏。");

    const struct {
        const char* Name;
        QStringList Pages;
        QString Text;
        // The record still lists every value of the first repair.
        bool RecordKept;
    } cases[] = {
        {"the record's page", {QStringLiteral("RepairedValue")}, done + QStringLiteral("\n\n") + whole, true},
        {"the record's page and its index's", {QStringLiteral("RepairedValue"), QStringLiteral("sqlite_autoindex_RepairedValue_1")},
         done + QStringLiteral("\n\n上次修复时记下的“哪些内容是修复补上的”有些已无法读出：那些内容从此分辨不出是补上的，不会再从服务器取回。"),
         false},
        {"the numbers of the local changes", {QStringLiteral("CloudSyncLocalChange"), QStringLiteral("sqlite_autoindex_CloudSyncLocalChange_1")},
         done + QStringLiteral("\n\n") + whole, true},
        {"the record of what changed here", {QStringLiteral("CloudSyncField"), QStringLiteral("sqlite_autoindex_CloudSyncField_1")},
         done + QStringLiteral("\n\n") + whole, true},
        {"the notes of the conflicts", {QStringLiteral("CloudSyncConflict")}, done + QStringLiteral("\n\n") + whole, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QList<qint64> pages;
        for (const QString& name : c.Pages)
            pages << RootPage(file, name);
        for (const qint64 page : pages)
            TestSupport::DamagePage(file, page);
        const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));
        QFile::remove(rebuilt);
        TRepairReport report;
        TDatabaseRepair repair;
        repair.SetKeepRecord(true);
        ASSERT_NO_THROW(report = repair.Rebuild(file, rebuilt));
        EXPECT_EQ(report.Text().toStdString(), c.Text.toStdString());
        EXPECT_EQ(RepairedCloudRows::CloudText(report).toStdString(), "");
        const QString list = QString::fromUtf8(Repair::List(report, QDateTime(QDate(2026, 12, 14), QTime(10, 0))));
        for (const char* own : {"RepairedValue", "CloudSyncLocalChange", "CloudSyncField", "CloudSyncConflict", "CloudSyncWriter"}) {
            EXPECT_FALSE(list.contains(QLatin1String(own))) << list.toStdString();
        }
        const RepairedCloudRows::TRecord record = RepairedCloudRows::Read(rebuilt);
        EXPECT_TRUE(record.LostTables.isEmpty()) << record.LostTables.join(QLatin1Char(' ')).toStdString();
        if (c.RecordKept) {
            ASSERT_EQ(record.Rows.size(), kept.Rows.size());
            for (qsizetype i = 0; i < record.Rows.size(); ++i)
                EXPECT_EQ(record.Rows.at(i).Columns(), kept.Rows.at(i).Columns());
        }
        EXPECT_EQ(Integrity(rebuilt), QStringLiteral("ok"));
        {
            Platform::TSqlDatabase db;
            db.Open(rebuilt, TDMSQLite::DatabaseKey());
            const auto count = [&db](const char* sql) {
                Platform::TSqlStatement st(db, QString::fromLatin1(sql));
                return st.Step() ? st.ColumnInt64(0) : -1;
            };
            EXPECT_EQ(count("SELECT count(*) FROM CloudSyncWriter"), 0);
            // Each task the user changed keeps its change, by field where
            // the record read, else whole.
            EXPECT_EQ(count("SELECT count(*) FROM Task WHERE ClientModify = 1 AND rowid NOT IN (SELECT RowNo FROM "
                            "CloudSyncField WHERE TableName = 'Task' AND ColumnName IN ('Subject', '*'))"),
                      0);
            EXPECT_EQ(count("SELECT count(*) FROM CloudSyncField WHERE TableName = 'Task' AND ColumnName = '*'"),
                      c.Pages.contains(QStringLiteral("CloudSyncField")) ? count("SELECT count(*) FROM Task WHERE ClientModify = 1")
                                                                         : wholeBefore);
            // The user's next write is recorded.
            db.ExecScript(QStringLiteral("UPDATE Task SET Subject = 'later', ClientModify = 1 WHERE rowid = (SELECT "
                                         "MAX(rowid) FROM Task)"));
            EXPECT_EQ(count("SELECT count(*) FROM CloudSyncField WHERE TableName = 'Task' AND ColumnName = 'Subject' AND "
                            "RowNo = (SELECT MAX(rowid) FROM Task)"),
                      1);
        }
        QFile::remove(rebuilt);
        for (const qint64 page : pages)
            TestSupport::DamagePage(file, page);
    }
}
