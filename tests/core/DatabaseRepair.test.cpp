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
#include "core/FileTools.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "platform/Clock.h"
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
    for (const TRepairLeftOut& value : report.LeftOut)
        if (!value.Record.isEmpty() && !value.Value.isEmpty())
            EXPECT_TRUE(listText.contains(QRegularExpression(QRegularExpression::escape(value.Record) + QStringLiteral("的[^\n]*")
                                                             + QRegularExpression::escape(value.Value))))
                << listText.toStdString();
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

const QString InboxSentence = QStringLiteral("它们现在在“收集”中，没有主题：可以在那里补上主题、转换成原来的类型，或者删除。");

} // namespace

// The local account's tasks as a user keeps them, the leaf of the task
// table's tree that holds the project 搬家 damaged. Every task is kept
// under its key and rowid, the others as they were; of those on the
// damaged page the indexes give the
// place and the start, the rest is a new task's: live, an item of the inbox
// without subject, not begun. The box sums them up as tasks and says where
// they are; the ten tasks of 搬家, kept whole, are named as moved to the
// top level, with where 搬家 is now.
TEST_F(DatabaseRepairTest, TasksOfADamagedPageAreKeptAsItemsOfTheInbox)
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
    const QString summed = QStringLiteral("个任务的内容没有读出：主题、类型、项目类型、情景、旗标、状态等18项。") + InboxSentence;

    const struct {
        const char* Name;
        qint64 Page;
        QList<qint64> Rows;
        QString Text;
    } cases[] = {
        {"the leaf of 搬家", leaf, leafRows,
         done + QStringLiteral("\n\n") + QString::number(leafRows.size()) + summed
             + QStringLiteral("\n\n原来在同一个项目或文件夹中的10项现在在帐户的最上层：%1。那个项目或文件夹的主题和类型没有读出，"
                              "它现在是“收集”中没有主题的一项。")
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
            EXPECT_EQ(values.join(QLatin1Char(' ')), QStringLiteral("4 0 1 2 -1 '' %1 0").arg(Now)) << row;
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

// Rows deleted before the damage stay deleted: the leaves they emptied are
// on the free list, stale, and are not read, whether the first page tells
// the free list or it is lost with that page (its trunk pages are then told
// by their form). A third of 300 tasks deleted, then the task table's first
// page or the file's first page damaged: the rebuilt file holds exactly the
// tasks that were left, each as stored.
TEST_F(DatabaseRepairTest, RowsOfPagesOnTheFreeListAreNotTakenBack)
{
    const QString file = LocalFile(Home, "Task.db");
    MakeLocalTasks(file, 300);
    {
        Platform::TSqlDatabase db;
        db.Open(file, TDMSQLite::DatabaseKey());
        db.ExecScript(QStringLiteral("DELETE FROM Task WHERE rowid BETWEEN 101 AND 200;"));
        Platform::TSqlStatement free(db, QStringLiteral("PRAGMA freelist_count"));
        ASSERT_TRUE(free.Step());
        ASSERT_GE(free.ColumnInt64(0), 10);
    }
    const QString sound = Root.filePath(QStringLiteral("sound.db"));
    TestSupport::CopyFile(file, sound);
    const struct {
        const char* Name;
        qint64 Page;
    } cases[] = {
        {"the task table's first page", RootPage(file, QStringLiteral("Task"))},
        {"the file's first page", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TestSupport::DamagePage(file, c.Page);
        const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));
        TRepairReport report;
        ASSERT_NO_THROW(report = TDatabaseRepair().Rebuild(file, rebuilt));
        EXPECT_EQ(Dump(rebuilt), Dump(sound));
        EXPECT_EQ(report.Kept.value(QStringLiteral("Task")), 200);
        EXPECT_TRUE(report.Complete());
        QFile::remove(rebuilt);
        TestSupport::DamagePage(file, c.Page);
    }
}

// Tables of the same columns: a task's summary, a contact's remark and a
// contact's link to a category each hold a key, a key of another record, a
// text and four numbers. A leaf of one of them whose pages above are
// damaged is given to the table the file names: the one whose indexes list
// its rows (the tables' first pages damaged), else the one whose rows'
// references are keys of the file (the file's first page damaged: the
// summaries' TaskID among the tasks', the remarks' ContactID among the
// contacts', the links' ContactCategoryID among the categories'). Where
// nothing tells (the contacts' page damaged too, with the file's first
// page), the rows are put into no table: counted, and every value of
// theirs copied into the full list.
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

    const struct {
        const char* Name;
        QList<qint64> Pages;
        // The rows put into no table (those of the remarks and links, and of
        // the summaries where nothing tells theirs).
        qint64 Unplaced;
    } cases[] = {
        {"the summaries' first page", {RootPage(file, QStringLiteral("TaskSummary"))}, 0},
        {"the remarks' and the links' first pages",
         {RootPage(file, QStringLiteral("ContactRemark")), RootPage(file, QStringLiteral("ContactCategoryLink"))},
         0},
        {"the file's first page", {1}, 0},
        {"the file's first page and the contacts' page", {1, contacts}, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const qint64 page : c.Pages)
            TestSupport::DamagePage(file, page);
        const QString rebuilt = Root.filePath(QStringLiteral("rebuilt.db"));
        TRepairReport report;
        ASSERT_NO_THROW(report = TDatabaseRepair().Rebuild(file, rebuilt));
        EXPECT_EQ(Integrity(rebuilt), QStringLiteral("ok"));
        EXPECT_EQ(report.UnmatchedRows, c.Unplaced);
        EXPECT_EQ(report.Unplaced.size(), c.Unplaced);
        if (c.Unplaced == 0) {
            EXPECT_EQ(Dump(rebuilt), Dump(sound));
            EXPECT_TRUE(report.Complete());
            for (const QString& table : tables)
                EXPECT_EQ(report.Kept.value(table), 60) << table.toStdString();
        } else {
            // None of them in a table; each in the list, every value as
            // stored; the box tells how many and where.
            for (const QString& table : tables)
                EXPECT_EQ(report.Kept.value(table), 0) << table.toStdString();
            EXPECT_FALSE(report.Complete());
            EXPECT_TRUE(report.Text().contains(
                QStringLiteral("另有180条记录所在的页无法判断属于哪个表，没有放回数据库；它们的各项值照录在下面所说的完整清单中")))
                << report.Text().toStdString();
            const QString list = QString::fromUtf8(Repair::List(report, QDateTime(QDate(2026, 12, 14), QTime(10, 0))));
            EXPECT_TRUE(list.contains(QStringLiteral("以下180条记录所在的页无法判断属于哪个表，没有放回数据库。")));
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
        }
        QFile::remove(rebuilt);
        for (const qint64 page : c.Pages)
            TestSupport::DamagePage(file, page);
    }
}
