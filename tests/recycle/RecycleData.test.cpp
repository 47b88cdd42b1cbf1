// The recycle list of one account and the restore and purge of each kind,
// against the stored rows; a random run over both accounts against fresh
// loads.
#include "MemDataRows.h"
#include "RecycleFixture.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "knowledge/store/DataMgr.Diary.h"
#include "knowledge/store/DataMgr.Dream.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/DataMgr.KnowledgeTree.h"
#include "knowledge/store/DiaryTreeModel.h"
#include "knowledge/store/FormMgr.DreamEdit.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "tasks/store/DataMgr.FolderProject.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <numeric>

using namespace RecycleTest;

namespace {

class RecycleData : public RecycleFixture {};

TEST_F(RecycleData, ListsEachKindOfOneAccountInKindOrder)
{
    SeedEveryKind(true);
    SeedEveryKind(false, 2);
    // Live and purged rows, and a task's reminder in the bin: never listed.
    Seed(cdtTask, true, Key(0, 7), 0, QStringLiteral("live"));
    Seed(cdtDiary, true, Key(6, 7), 2, QStringLiteral("purged"));
    Seed(cdtRemind, true, Key(2, 8), 1, QStringLiteral("of a task"),
         {{QStringLiteral("ForeignType"), 1}, {QStringLiteral("ForeignID"), Key(0, 1)}});
    // An older reminder row without ForeignType is a stand-alone one.
    Seed(cdtRemind, true, Key(2, 9), 1, QStringLiteral("old reminder"), {{QStringLiteral("ForeignType"), QVariant()}});
    Seed(cdtKnowledge, true, Key(5, 9), 1, QStringLiteral("no stamps"),
         {{QStringLiteral("CreateDT"), QVariant()}, {QStringLiteral("UpdateDT"), 0}});

    const QString created = SecondsToDateTime(OldStamp).toString(Qt::ISODate);
    const QString updated = SecondsToDateTime(OldStamp + 60).toString(Qt::ISODate);
    const auto row = [&](int kind, const QString& key, const QString& subject, int gtdType = 0) {
        return QStringList{key, subject, QString::number(kind), QString::number(gtdType), QStringLiteral("1"),
                           created, updated, QStringLiteral("false")}
            .join(QLatin1Char('|'));
    };
    const QStringList expected{
        row(0, Key(0, 1), QStringLiteral("Task cloud 1"), 3),
        row(1, Key(1, 1), QStringLiteral("Dream cloud 1")),
        row(2, Key(2, 1), QStringLiteral("Remind cloud 1")),
        row(2, Key(2, 9), QStringLiteral("old reminder")),
        row(3, Key(3, 1), QStringLiteral("ContactCategory cloud 1")),
        row(4, Key(4, 1), QStringLiteral("ContactMain cloud 1")),
        row(5, Key(5, 1), QStringLiteral("Knowledge cloud 1")),
        QStringList{Key(5, 9), QStringLiteral("no stamps"), QStringLiteral("5"), QStringLiteral("0"),
                    QStringLiteral("1"), QStringLiteral("<null>"), QStringLiteral("<null>"), QStringLiteral("false")}
            .join(QLatin1Char('|')),
        row(6, Key(6, 1), QStringLiteral("Diary cloud 1")),
        row(7, Key(7, 1), QStringLiteral("Attachment cloud 1")),
    };
    EXPECT_EQ(Fresh(true), expected);
    EXPECT_EQ(Fresh(false).size(), 8);
    EXPECT_TRUE(Fresh(false).first().startsWith(Key(0, 2)));
}

TEST_F(RecycleData, AnEmptyAccountListsNothing)
{
    SeedEveryKind(true);
    EXPECT_TRUE(Fresh(false).isEmpty());
}

// kind x (restore, purge): the flag, the stamp, the row gone from the
// list; the other account's row of the same key untouched.
TEST_F(RecycleData, RestoreAndPurgeEachKindInItsAccountOnly)
{
    for (bool restore : {true, false}) {
        for (int k = cdtTask; k <= cdtAttachment; ++k) {
            const auto kind = TRecycleDataType(k);
            const QString key = Key(k, restore ? 3 : 4);
            SCOPED_TRACE(testing::Message() << TableOf(kind) << (restore ? " restore" : " purge"));
            Seed(kind, true, key, 1, QStringLiteral("cloud"));
            Seed(kind, false, key, 1, QStringLiteral("local"));
            const TRecycleRow row{kind, key};
            EXPECT_TRUE(restore ? TDataMgrRecycle::RestoreRecycle(true, row)
                                : TDataMgrRecycle::PhysicsDeleteRecycle(true, row));
            EXPECT_EQ(Flag(kind, true, key), restore ? QStringLiteral("0") : QStringLiteral("2"));
            EXPECT_EQ(Value(kind, true, key, QStringLiteral("UpdateDT")), QString::number(NowSeconds()));
            EXPECT_EQ(Value(kind, true, key, QStringLiteral("ClientModify")), QStringLiteral("1"));
            EXPECT_EQ(Flag(kind, false, key), QStringLiteral("1"));
            EXPECT_EQ(Value(kind, false, key, QStringLiteral("UpdateDT")), QString::number(OldStamp + 60));
            EXPECT_FALSE(Fresh(true).join(QLatin1Char('\n')).contains(key));
            EXPECT_TRUE(Fresh(false).join(QLatin1Char('\n')).contains(key));
        }
    }
}

TEST_F(RecycleData, ARestoredTaskBringsItsParentWhoseOwnRowThenFindsNothingToDo)
{
    Seed(cdtTask, true, Key(0, 1), 1, QStringLiteral("folder"), {{QStringLiteral("GTDType"), 0}});
    Seed(cdtTask, true, Key(0, 2), 1, QStringLiteral("child"), {{QStringLiteral("ParentID"), Key(0, 1)}});
    ASSERT_TRUE(TDataMgrRecycle::RestoreRecycle(true, {cdtTask, Key(0, 2)}));
    EXPECT_EQ(Flag(cdtTask, true, Key(0, 1)), QStringLiteral("0"));
    EXPECT_EQ(Value(cdtTask, true, Key(0, 2), QStringLiteral("ParentID")), Key(0, 1));
    EXPECT_TRUE(Fresh(true).isEmpty());
    EXPECT_TRUE(TDataMgrRecycle::RestoreRecycle(true, {cdtTask, Key(0, 1)}));
    EXPECT_EQ(Flag(cdtTask, true, Key(0, 1)), QStringLiteral("0"));
    EXPECT_EQ(Flag(cdtTask, true, Key(0, 2)), QStringLiteral("0"));
}

TEST_F(RecycleData, APurgedTaskTakesItsSubtreeAndItsChildsRowIsPurgedAgainWithoutHarm)
{
    Seed(cdtTask, true, Key(0, 1), 1, QStringLiteral("project"));
    Seed(cdtTask, true, Key(0, 2), 1, QStringLiteral("child"), {{QStringLiteral("ParentID"), Key(0, 1)}});
    ASSERT_TRUE(TDataMgrRecycle::PhysicsDeleteRecycle(true, {cdtTask, Key(0, 1)}));
    EXPECT_EQ(Flag(cdtTask, true, Key(0, 2)), QStringLiteral("2"));
    EXPECT_TRUE(TDataMgrRecycle::PhysicsDeleteRecycle(true, {cdtTask, Key(0, 2)}));
    EXPECT_EQ(Flag(cdtTask, true, Key(0, 2)), QStringLiteral("2"));
}

TEST_F(RecycleData, ARowWhoseKeyIsNotAGuidTextIsLeftListed)
{
    for (const QString& key : {QStringLiteral("NOT-A-GUID"), QStringLiteral("{") + Key(1, 1) + QStringLiteral("}"),
                               QString()}) {
        Seed(cdtDream, true, key, 1, QStringLiteral("odd"));
        EXPECT_FALSE(TDataMgrRecycle::RestoreRecycle(true, {cdtDream, key}));
        EXPECT_FALSE(TDataMgrRecycle::PhysicsDeleteRecycle(true, {cdtDream, key}));
        EXPECT_EQ(Flag(cdtDream, true, key), QStringLiteral("1"));
    }
    EXPECT_EQ(Fresh(true).size(), 3);
}

// A batch hands back the rows it left alone, in their order, and does the
// others as ever.
TEST_F(RecycleData, ABatchAnswersTheRowsWhoseKeysItCannotRead)
{
    Seed(cdtTask, true, Key(cdtTask, 1), 1, QStringLiteral("good"));
    Seed(cdtTask, true, QStringLiteral("NOT-A-GUID"), 1, QStringLiteral("odd"));
    Seed(cdtContact, true, Key(cdtContact, 1), 1, QStringLiteral("good"));
    Seed(cdtContact, true, QString(), 1, QStringLiteral("nameless key"));
    for (TRecycleAction action : {TRecycleAction::Restore, TRecycleAction::Purge}) {
        SCOPED_TRACE(action == TRecycleAction::Restore ? "restore" : "purge");
        const QList<TRecycleRow> rows = ListedRows(true);
        ASSERT_EQ(rows.size(), 4);
        const QList<TRecycleRow> left = TDataMgrRecycle::RunRecycleBatch(true, action, rows);
        ASSERT_EQ(left.size(), 2);
        EXPECT_EQ(left[0].Kind, cdtTask);
        EXPECT_EQ(left[0].GtdID, QStringLiteral("NOT-A-GUID"));
        EXPECT_EQ(left[1].Kind, cdtContact);
        EXPECT_EQ(left[1].GtdID, QString());
        const QString done = action == TRecycleAction::Restore ? QStringLiteral("0") : QStringLiteral("2");
        EXPECT_EQ(Flag(cdtTask, true, Key(cdtTask, 1)), done);
        EXPECT_EQ(Flag(cdtContact, true, Key(cdtContact, 1)), done);
        EXPECT_EQ(Flag(cdtTask, true, QStringLiteral("NOT-A-GUID")), QStringLiteral("1"));
        EXPECT_EQ(Flag(cdtContact, true, QString()), QStringLiteral("1"));
        // Purged next: the good rows go back to the bin first.
        if (action == TRecycleAction::Restore)
            for (TRecycleDataType kind : {cdtTask, cdtContact})
                Db(kind, true).SQLExce(QStringLiteral("UPDATE %1 SET DeleteFlag = 1 WHERE %2 = :k")
                                           .arg(QLatin1String(TableOf(kind)), KeyColumnOf(kind)),
                                       {{QStringLiteral("k"), Key(kind, 1)}});
    }
    EXPECT_EQ(Flag(cdtTask, true, Key(cdtTask, 1)), QStringLiteral("2"));
    EXPECT_EQ(Fresh(true).size(), 2);
}

// A batch of several chunks ends where the same rows done one by one end,
// every column of every row alike: the order is kept (a child restored
// before its parent's own row, orphans placed in turn), and the progress
// hears of every row, chunk by chunk.
TEST_F(RecycleData, ABatchInChunksEndsWhereRowByRowEnds)
{
    constexpr int ChunkRows = 16;
    for (int n = 1; n <= 6; ++n)
        SeedEveryKind(true, n);
    // A child listed before its parent, a tree of categories, documents
    // whose parent is gone for good (placed again at the top, in turn).
    Seed(cdtTask, true, Key(0, 901), 1, QStringLiteral("child"), {{QStringLiteral("ParentID"), Key(0, 900)}});
    Seed(cdtTask, true, Key(0, 900), 1, QStringLiteral("folder"), {{QStringLiteral("GTDType"), int(gtdFolder)}});
    Seed(cdtTask, true, Key(0, 902), 2, QStringLiteral("gone"));
    for (int n = 903; n < 906; ++n)
        Seed(cdtTask, true, Key(0, n), 1, QStringLiteral("orphan"), {{QStringLiteral("ParentID"), Key(0, 902)}});
    Seed(cdtContactCategory, true, Key(3, 901), 1, QStringLiteral("sub"), {{QStringLiteral("ParentID"), Key(3, 900)}});
    Seed(cdtContactCategory, true, Key(3, 900), 1, QStringLiteral("top"));
    Seed(cdtKnowledge, true, Key(5, 901), 1, QStringLiteral("chapter"), {{QStringLiteral("ParentID"), Key(5, 900)}});
    Seed(cdtKnowledge, true, Key(5, 900), 1, QStringLiteral("book"));
    const QList<TRecycleRow> rows = ListedRows(true);
    ASSERT_GT(rows.size(), 3 * ChunkRows);
    Stop();
    const QString base = Home.path();
    for (TRecycleAction action : {TRecycleAction::Restore, TRecycleAction::Purge}) {
        SCOPED_TRACE(action == TRecycleAction::Restore ? "restore" : "purge");
        Start(CopyOf(base, QStringLiteral("by row")));
        for (const TRecycleRow& row : rows) {
            if (action == TRecycleAction::Restore)
                TDataMgrRecycle::RestoreRecycle(true, row);
            else
                TDataMgrRecycle::PhysicsDeleteRecycle(true, row);
        }
        const QStringList byRow = Snapshot(true);
        Stop();

        Start(CopyOf(base, QStringLiteral("in chunks")));
        auto& folders = *Center->DataMgr<TDataMgrFolderProject>(dmFolderProject);
        folders.LoadFolderProject(true);
        QList<int> chunks;
        TDataMgrRecycle::RunRecycleBatch(true, action, rows, [&chunks](int handled) { chunks << handled; },
                                         ChunkRows);
        EXPECT_EQ(Snapshot(true), byRow);
        EXPECT_TRUE(Fresh(true).isEmpty());
        EXPECT_EQ(std::accumulate(chunks.begin(), chunks.end(), 0), rows.size());
        EXPECT_EQ(chunks.size(), (rows.size() + ChunkRows - 1) / ChunkRows);
        // The restored folder reached the views.
        EXPECT_EQ(folders.LocateTask(true, Key(0, 900)), action == TRecycleAction::Restore);
        Stop();
    }
    Start(base);
}

// A clock that goes on by a step each time it is read.
class TSteppingClock : public Platform::IClock {
public:
    QDateTime Now() const override { return FNow = FNow.addMSecs(StepMs); }
    static constexpr int StepMs = 30;
private:
    mutable QDateTime FNow = RecycleTest::Now;
};

// A chunk ends once ChunkMs went by on the program's clock, whatever its
// rows.
TEST_F(RecycleData, AChunkEndsWhenItsTimeIsUp)
{
    for (int n = 1; n <= 20; ++n)
        Seed(cdtAttachment, true, Key(cdtAttachment, n), 1, QStringLiteral("file %1").arg(n));
    TSteppingClock clock;
    Platform::SetClock(&clock);
    struct TBack {
        Platform::IClock* Clock;
        ~TBack() { Platform::SetClock(Clock); }
    } back{&Clock};
    QList<int> chunks;
    TDataMgrRecycle::RunRecycleBatch(true, TRecycleAction::Purge, ListedRows(true),
                                     [&chunks](int handled) { chunks << handled; });
    EXPECT_EQ(std::accumulate(chunks.begin(), chunks.end(), 0), 20);
    EXPECT_GT(chunks.size(), 1);
    for (int handled : chunks)
        EXPECT_LE(handled, TDataMgrRecycle::ChunkMs / TSteppingClock::StepMs + 1);
    EXPECT_TRUE(Fresh(true).isEmpty());
}

// An error at a row in the middle of a chunk, of a store (no such record)
// or of SQLite (a trigger that refuses): the rows before it stay done,
// survive a restart and are told; that row and those after it are
// untouched and untold; the error reaches the caller.
TEST_F(RecycleData, AnErrorInMidChunkKeepsTheRowsBeforeDoneAndTold)
{
    struct TCase {
        const char* Name;
        TRecycleRow Failing;
        QString Trigger; // made on the failing row's database
        const char* Message;
    };
    const TCase cases[] = {
        {"a contact that is gone", {cdtContact, Key(4, 99)}, QString(), "No contact to restore"},
        {"a refusing trigger",
         {cdtDiary, Key(6, 1)},
         QStringLiteral("CREATE TEMP TRIGGER Refuse BEFORE UPDATE ON Diary WHEN OLD.DiaryID = '") + Key(6, 1) +
             QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'disk full'); END"),
         "disk full"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Stop();
        QDir(Home.path()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(TestSupport::CopyShippedProgramFiles(Home.path()));
        Start(Home.path());
        for (int n : {1, 2})
            for (int k : {cdtTask, cdtKnowledge, cdtDiary, cdtDream})
                Seed(TRecycleDataType(k), true, Key(k, n), 1, QStringLiteral("row %1").arg(n),
                     k == cdtTask ? QVariantMap{{QStringLiteral("GTDType"), int(gtdFolder)}} : QVariantMap{});
        Seed(cdtDiary, true, Key(6, 3), 1, QStringLiteral("row 3"));
        if (!c.Trigger.isEmpty())
            Db(c.Failing.Kind, true).SQLExce(c.Trigger);
        auto& folders = *Center->DataMgr<TDataMgrFolderProject>(dmFolderProject);
        folders.LoadFolderProject(true);
        const QList<TRecycleRow> before{{cdtTask, Key(0, 1)}, {cdtKnowledge, Key(5, 1)}, {cdtDream, Key(1, 1)},
                                        {cdtDiary, Key(6, 3)}};
        const QList<TRecycleRow> after{{cdtTask, Key(0, 2)}, {cdtKnowledge, Key(5, 2)}, {cdtDream, Key(1, 2)},
                                       {cdtDiary, Key(6, 2)}};
        QString error;
        try {
            TDataMgrRecycle::RunRecycleBatch(true, TRecycleAction::Restore, before + QList{c.Failing} + after);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.contains(QLatin1String(c.Message))) << error.toStdString();
        EXPECT_TRUE(folders.LocateTask(true, Key(0, 1)));
        EXPECT_FALSE(folders.LocateTask(true, Key(0, 2)));
        Stop();
        Start(Home.path());
        for (const TRecycleRow& row : before)
            EXPECT_EQ(Flag(row.Kind, true, row.GtdID), QStringLiteral("0")) << TableOf(row.Kind);
        for (const TRecycleRow& row : after + QList{c.Failing})
            EXPECT_NE(Flag(row.Kind, true, row.GtdID), QStringLiteral("0")) << TableOf(row.Kind);
    }
}

// A chunk whose commit fails (a deferred constraint of a test table, met
// at the commit) tells nothing of its rows in that database, which stay in
// the bin; the rows of the other databases are done. A run once the cause
// is gone finishes.
TEST_F(RecycleData, AChunkWhoseCommitFailsTellsNothingOfItsRows)
{
    for (int n : {1, 2, 3})
        Seed(cdtTask, true, Key(0, n), 1, QStringLiteral("folder %1").arg(n),
             {{QStringLiteral("GTDType"), int(gtdFolder)}});
    Seed(cdtDiary, true, Key(6, 1), 1, QStringLiteral("entry"));
    TDMSQLite& tasks = Db(cdtTask, true);
    tasks.SQLiteConnection().ExecScript(QStringLiteral(
        "PRAGMA foreign_keys = ON;"
        "CREATE TEMP TABLE Held (ID TEXT PRIMARY KEY);"
        "CREATE TEMP TABLE Guard (HeldID TEXT REFERENCES Held (ID) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TEMP TRIGGER Guarded AFTER UPDATE ON main.Task WHEN NEW.TaskID = '") + Key(0, 2) +
                                        QStringLiteral("' BEGIN INSERT INTO Guard VALUES ('none'); END;"));
    auto& folders = *Center->DataMgr<TDataMgrFolderProject>(dmFolderProject);
    folders.LoadFolderProject(true);
    const QList<TRecycleRow> rows = ListedRows(true);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_THROW(TDataMgrRecycle::RunRecycleBatch(true, TRecycleAction::Restore, rows), Platform::TSqlError);
    for (int n : {1, 2, 3}) {
        EXPECT_FALSE(folders.LocateTask(true, Key(0, n))) << n;
        EXPECT_EQ(Flag(cdtTask, true, Key(0, n)), QStringLiteral("1")) << n;
    }
    EXPECT_EQ(Flag(cdtDiary, true, Key(6, 1)), QStringLiteral("0"));
    tasks.SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER Guarded; PRAGMA foreign_keys = OFF;"));
    TDataMgrRecycle::RunRecycleBatch(true, TRecycleAction::Restore, ListedRows(true));
    for (int n : {1, 2, 3})
        EXPECT_TRUE(folders.LocateTask(true, Key(0, n))) << n;
    EXPECT_TRUE(Fresh(true).isEmpty());
}

// Random seeds, restores and purges on both accounts: after each step the
// list kept loaded and reloaded equals a fresh load, which equals the
// expected rows.
TEST_F(RecycleData, RandomStepsOnBothAccountsMatchFreshLoads)
{
    QRandomGenerator random(51);
    QSet<QString> expected[2]; // "kind-key" per account (0 local, 1 cloud)
    TDataMgrRecycle lists[2];
    int next = 10;
    for (int step = 0; step < 120; ++step) {
        const bool cloud = random.bounded(2) == 1;
        TDataMgrRecycle& list = lists[cloud ? 1 : 0];
        list.LoadRecycleData(cloud);
        const int action = random.bounded(3);
        if (action == 0 || list.MemData()->IsEmpty()) {
            const auto kind = TRecycleDataType(random.bounded(8));
            const QString key = Key(kind, ++next);
            Seed(kind, cloud, key, 1, QStringLiteral("row %1").arg(next));
            expected[cloud ? 1 : 0].insert(QString::number(kind) + QLatin1Char('-') + key);
        } else {
            const TRecycleRow row = list.RowAt(list.MemData()->SlotAt(random.bounded(list.MemData()->RecordCount())));
            if (action == 1)
                TDataMgrRecycle::RestoreRecycle(cloud, row);
            else
                TDataMgrRecycle::PhysicsDeleteRecycle(cloud, row);
            expected[cloud ? 1 : 0].remove(QString::number(row.Kind) + QLatin1Char('-') + row.GtdID);
        }
        for (bool account : {true, false}) {
            TDataMgrRecycle& own = lists[account ? 1 : 0];
            own.LoadRecycleData(account);
            const QStringList fresh = Fresh(account);
            ASSERT_EQ(Listed(own), fresh) << "step " << step;
            QSet<QString> listed;
            for (const QString& line : fresh) {
                const QStringList parts = line.split(QLatin1Char('|'));
                listed.insert(parts[2] + QLatin1Char('-') + parts[0]);
            }
            ASSERT_EQ(listed, expected[account ? 1 : 0]) << "step " << step;
        }
    }
}

// Every row of a dataset as "field=value|...", sorted (the row order is not
// compared).
QStringList DataRows(const TMemData& data)
{
    QStringList rows;
    std::vector<int> rowSlots;
    data.CollectSlots(rowSlots);
    for (int slot : rowSlots) {
        QStringList cells;
        for (const TMemField* f : data.Fields()) {
            const QVariant v = data.SlotValue(slot, f->Index());
            cells << f->FieldName() + QLatin1Char('=') +
                         (v.userType() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODate) : v.toString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// Every node of a knowledge tree in order, as its path of keys with its
// caption, position and parent.
QStringList Nodes(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex(),
                  const QString& prefix = QString())
{
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString path = prefix + QLatin1Char('>') + index.data(TKnowledgeTreeModel::KnowledgeIDRole).toString();
        out << path + QStringLiteral(" [%1|%2|%3]")
                          .arg(index.data().toString())
                          .arg(index.data(TKnowledgeTreeModel::OrderIndexRole).toInt())
                          .arg(index.data(TKnowledgeTreeModel::ParentIDRole).toString());
        out << Nodes(model, index, path);
    }
    return out;
}


// Every entry of a diary tree in order, as the path of captions and keys
// to it (a month a deletion left empty stays until the next build: not
// compared).
QStringList DiaryNodes(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex(),
                       const QString& prefix = QString())
{
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString path = prefix + QLatin1Char('>') + index.data(TDiaryTreeModel::DiaryIDRole).toString() +
                             QLatin1Char(':') + index.data().toString();
        if (index.data(TDiaryTreeModel::DiaryTypeRole).toInt() == dytDiary)
            out << path;
        out << DiaryNodes(model, index, path);
    }
    return out;
}

// The contacts, dreams, diary entries and restored documents of a chunk
// reach the lists holding them as one change each, not one per row, and
// the diary tree registered with its cache builds once a chunk; a purge
// of rows no list holds changes none.
TEST_F(RecycleData, AChunksContactsDocumentsDiariesAndDreamsReachTheirListsAsOneChange)
{
    for (int n = 0; n < 4; ++n)
        Seed(cdtDream, true, Key(cdtDream, n), 1, QStringLiteral("梦想 %1").arg(n));
    for (int n = 0; n < 10; ++n)
        SeedContact(true, Key(cdtContact, n), 1, QStringLiteral("联系人 %1").arg(n));
    for (int n = 0; n < 6; ++n)
        Seed(cdtKnowledge, true, Key(cdtKnowledge, n), 1, QStringLiteral("文档 %1").arg(n));
    for (int n = 0; n < 5; ++n)
        Seed(cdtDiary, true, Key(cdtDiary, n), 1, QStringLiteral("日记 %1").arg(n),
             {{QStringLiteral("DiaryDT"), OldStamp + n * 86400 * 40}});
    auto& contacts = *Center->DataMgr<TDataMgrContact>(dmContact);
    contacts.LoadContact(true);
    auto& documents = *Center->DataMgr<TDataMgrKnowledge>(dmKnowledge);
    documents.LoadKnowledge();
    auto& dreams = *Center->DataMgr<TDataMgrDream>(dmDream);
    dreams.LoadDream();
    auto& diaries = *Center->DataMgr<TDataMgrDiary>(dmDiary);
    diaries.LoadDiary();
    TDiaryTreeModel diaryTree(&diaries);
    QAbstractItemModelTester tester(&diaryTree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    diaryTree.SetRegistered(true);
    diaryTree.GenerateTreeView();
    QSignalSpy diaryTreeResets(&diaryTree, &QAbstractItemModel::modelReset);
    TestSupport::TViewLog contactViews, documentViews, dreamViews, diaryViews;
    const auto watch = [&](bool on) {
        const std::pair<TDataMgrBase*, TestSupport::TViewLog*> pairs[] = {
            {&contacts, &contactViews}, {&documents, &documentViews}, {&dreams, &dreamViews}, {&diaries, &diaryViews}};
        for (const auto& [cache, log] : pairs)
            on ? cache->MemData()->AddObserver(log) : cache->MemData()->RemoveObserver(log);
    };
    watch(true);
    // In list order: the four dreams, the ten contacts, the six documents,
    // the five diary entries; chunks of four rows.
    TDataMgrRecycle::RunRecycleBatch(true, TRecycleAction::Restore, ListedRows(true), {}, 4);
    watch(false);
    EXPECT_EQ(contactViews.Events, QStringList(3, QStringLiteral("batch")));
    EXPECT_EQ(documentViews.Events, QStringList(2, QStringLiteral("batch")));
    EXPECT_EQ(dreamViews.Events, QStringList(1, QStringLiteral("reload")));
    EXPECT_EQ(diaryViews.Events, QStringList(2, QStringLiteral("reload")));
    EXPECT_EQ(diaryTreeResets.size(), 2);
    EXPECT_EQ(contacts.MemData()->RecordCount(), 10);
    EXPECT_EQ(documents.MemData()->RecordCount(), 6);
    EXPECT_EQ(dreams.MemData()->RecordCount(), 4);
    EXPECT_EQ(diaries.MemData()->RecordCount(), 5);
    TDataMgrDiary freshDiaries;
    freshDiaries.LoadDiary();
    TDiaryTreeModel freshTree(&freshDiaries);
    freshTree.GenerateTreeView();
    EXPECT_EQ(DiaryNodes(diaryTree), DiaryNodes(freshTree));

    // Back to the bin through their windows' own deletes, then purged: the
    // lists dropped them already and hear nothing of the purge.
    for (int n = 0; n < 4; ++n)
        TFormMgrDreamEdit::DeleteDreamEdit(true, Key(cdtDream, n), nullptr);
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE(diaryTree.Delete(diaryTree.IndexOf(true, Key(cdtDiary, n))));
    diaryTreeResets.clear();
    dreamViews.Events.clear();
    diaryViews.Events.clear();
    watch(true);
    TDataMgrRecycle::RunRecycleBatch(true, TRecycleAction::Purge, ListedRows(true), {}, 4);
    watch(false);
    EXPECT_EQ(dreamViews.Events, QStringList());
    EXPECT_EQ(diaryViews.Events, QStringList());
    EXPECT_EQ(diaryTreeResets.size(), 0);
    EXPECT_EQ(Flag(cdtDream, true, Key(cdtDream, 2)), QStringLiteral("2"));
    EXPECT_EQ(Flag(cdtDiary, true, Key(cdtDiary, 2)), QStringLiteral("2"));
    EXPECT_EQ(dreams.MemData()->RecordCount(), 0);
    EXPECT_EQ(diaries.MemData()->RecordCount(), 0);
}

// Random deletes and random batches of restores and purges (in chunks of
// a few rows) on both accounts, with the contact list, the knowledge tree,
// the dreams and the diary tree loaded as their workspaces hold them:
// after every step the recycle list and each of them equal fresh loads.
TEST_F(RecycleData, RandomBatchesKeepTheWorkspacesListsAndTreesAsFreshLoadsShowThem)
{
    QRandomGenerator random(90);
    for (bool cloud : {true, false}) {
        for (int n = 0; n < 12; ++n)
            SeedContact(cloud, Key(cdtContact, n), n % 3 == 0 ? 1 : 0, QStringLiteral("联系人 %1").arg(n));
        // Documents two deep, some in the bin with their parent.
        for (int n = 0; n < 12; ++n)
            Seed(cdtKnowledge, cloud, Key(cdtKnowledge, n), n % 4 == 1 ? 1 : 0, QStringLiteral("文档 %1").arg(n),
                 {{QStringLiteral("ParentID"), n >= 4 ? QVariant(Key(cdtKnowledge, n % 4)) : QVariant()},
                  {QStringLiteral("OrderIndex"), n % 3}});
        for (int n = 0; n < 8; ++n)
            Seed(cdtDream, cloud, Key(cdtDream, n), n % 3 == 0 ? 1 : 0, QStringLiteral("梦想 %1").arg(n));
        // Entries over three years, some in the bin.
        for (int n = 0; n < 10; ++n)
            Seed(cdtDiary, cloud, Key(cdtDiary, n), n % 3 == 1 ? 1 : 0, QStringLiteral("日记 %1").arg(n),
                 {{QStringLiteral("DiaryDT"), OldStamp + qint64(n) * 86400 * 100}});
    }
    auto& contacts = *Center->DataMgr<TDataMgrContact>(dmContact);
    using TLoad = std::function<void(TDataMgrContact&)>;
    const std::vector<TLoad> loads{
        [](TDataMgrContact& l) { l.LoadContact(true); },
        [](TDataMgrContact& l) { l.LoadContact(false); },
        [](TDataMgrContact& l) { l.LoadContact(true, QStringLiteral("CATEGORY")); },
    };
    size_t shown = 0;
    loads[shown](contacts);
    auto& documents = *Center->DataMgr<TDataMgrKnowledge>(dmKnowledge);
    documents.LoadKnowledge();
    TKnowledgeTreeModel tree(&documents, Center->DataMgr<TDataMgrKnowledgeTree>(dmKnowledgeTree));
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    tree.SetRegistered(true);
    tree.GenerateTreeView();
    auto& dreams = *Center->DataMgr<TDataMgrDream>(dmDream);
    dreams.LoadDream();
    // The diary workspace holds both accounts, or one.
    using TDiaryLoad = std::function<void(TDataMgrDiary&)>;
    const std::vector<TDiaryLoad> diaryLoads{
        [](TDataMgrDiary& l) { l.LoadDiary(); },
        [](TDataMgrDiary& l) { l.LoadDiary(true); },
        [](TDataMgrDiary& l) { l.LoadDiary(false); },
    };
    size_t diaryShown = 0;
    auto& diaries = *Center->DataMgr<TDataMgrDiary>(dmDiary);
    diaryLoads[diaryShown](diaries);
    TDiaryTreeModel diaryTree(&diaries);
    QAbstractItemModelTester diaryTester(&diaryTree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    diaryTree.SetRegistered(true);
    diaryTree.GenerateTreeView();
    const auto live = [this](TRecycleDataType kind, bool cloud) {
        QStringList keys;
        Db(kind, cloud).SQLStream(QStringLiteral("SELECT ") + KeyColumnOf(kind) + QStringLiteral(" FROM ") +
                                      QLatin1String(TableOf(kind)) + QStringLiteral(" WHERE DeleteFlag = 0 ORDER BY 1"),
                                  {}, [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
        return keys;
    };
    for (int step = 0; step < 100; ++step) {
        Clock.Set(Now.addSecs(step));
        const bool cloud = random.bounded(2) == 1;
        const int op = random.bounded(10);
        SCOPED_TRACE(testing::Message() << "step " << step << " operation " << op);
        switch (op) {
        case 0: { // contacts deleted in the contact workspace
            const QStringList keys = live(cdtContact, cloud);
            QStringList deleted;
            for (int n = random.bounded(1, 4); n > 0 && !keys.isEmpty(); --n)
                deleted << keys[random.bounded(int(keys.size()))];
            deleted.removeDuplicates();
            TFormMgrContactEdit::DeleteContactEdits(cloud, deleted, nullptr);
            break;
        }
        case 1: { // a document deleted in the knowledge tree
            const QStringList keys = live(cdtKnowledge, cloud);
            if (!keys.isEmpty())
                tree.Delete(tree.IndexOf(cloud, keys[random.bounded(int(keys.size()))]));
            break;
        }
        case 2: // the user shows other contacts, or other diaries
            if (random.bounded(2) == 0) {
                shown = size_t(random.bounded(int(loads.size())));
                loads[shown](contacts);
            } else {
                diaryShown = size_t(random.bounded(int(diaryLoads.size())));
                diaryLoads[diaryShown](diaries);
                diaryTree.GenerateTreeView();
            }
            break;
        case 3: { // a dream deleted in the dream list
            const QStringList keys = live(cdtDream, cloud);
            if (!keys.isEmpty())
                TFormMgrDreamEdit::DeleteDreamEdit(cloud, keys[random.bounded(int(keys.size()))], nullptr);
            break;
        }
        case 4: { // an entry deleted in the diary tree (when it shows it)
            const QStringList keys = live(cdtDiary, cloud);
            const QModelIndex index = keys.isEmpty() ? QModelIndex()
                                                     : diaryTree.IndexOf(cloud, keys[random.bounded(int(keys.size()))]);
            if (index.isValid()) {
                ASSERT_TRUE(diaryTree.Delete(index));
            }
            break;
        }
        default: { // a batch of some listed rows, restored or purged
            QList<TRecycleRow> rows;
            const bool all = random.bounded(4) == 0;
            for (const TRecycleRow& row : ListedRows(cloud))
                if (all || random.bounded(3) > 0)
                    rows << row;
            TDataMgrRecycle::RunRecycleBatch(cloud, op >= 8 ? TRecycleAction::Purge : TRecycleAction::Restore, rows,
                                             {}, 1 + random.bounded(4));
        }
        }
        for (bool account : {true, false}) {
            TDataMgrRecycle list;
            list.LoadRecycleData(account);
            ASSERT_EQ(Listed(list), Fresh(account));
        }
        TDataMgrContact freshContacts;
        loads[shown](freshContacts);
        ASSERT_EQ(DataRows(*contacts.MemData()), DataRows(*freshContacts.MemData()));
        TDataMgrKnowledge freshDocuments;
        freshDocuments.LoadKnowledge();
        TKnowledgeTreeModel freshTree(&freshDocuments, nullptr);
        freshTree.GenerateTreeView();
        ASSERT_EQ(Nodes(tree), Nodes(freshTree));
        TDataMgrDream freshDreams;
        freshDreams.LoadDream();
        ASSERT_EQ(DataRows(*dreams.MemData()), DataRows(*freshDreams.MemData()));
        TDataMgrDiary freshDiaries;
        diaryLoads[diaryShown](freshDiaries);
        ASSERT_EQ(DataRows(*diaries.MemData()), DataRows(*freshDiaries.MemData()));
        TDiaryTreeModel freshDiaryTree(&freshDiaries);
        freshDiaryTree.GenerateTreeView();
        ASSERT_EQ(DiaryNodes(diaryTree), DiaryNodes(freshDiaryTree));
    }
}

} // namespace

namespace {

// A restored folder reaches the task views through the fan-out, a restored
// diary entry or dream its cache at once.
TEST_F(RecycleData, RestoredTasksDiaryEntriesAndDreamsReachTheirViewsAtOnce)
{
    Seed(cdtTask, true, Key(0, 1), 1, QStringLiteral("folder"), {{QStringLiteral("GTDType"), int(gtdFolder)}});
    Seed(cdtDiary, true, Key(6, 1), 1, QStringLiteral("entry"));
    Seed(cdtDream, true, Key(1, 1), 1, QStringLiteral("dream"));
    auto& folders = *Center->DataMgr<TDataMgrFolderProject>(dmFolderProject);
    folders.LoadFolderProject(true);
    auto& diary = *Center->DataMgr<TDataMgrDiary>(dmDiary);
    diary.LoadDiary();
    auto& dream = *Center->DataMgr<TDataMgrDream>(dmDream);
    dream.LoadDream();
    ASSERT_FALSE(folders.LocateTask(true, Key(0, 1)));
    for (int k : {cdtTask, cdtDiary, cdtDream})
        ASSERT_TRUE(TDataMgrRecycle::RestoreRecycle(true, {TRecycleDataType(k), Key(k, 1)}));
    EXPECT_TRUE(folders.LocateTask(true, Key(0, 1)));
    EXPECT_TRUE(diary.LocateDiary(true, Key(6, 1)));
    EXPECT_TRUE(dream.LocateDream(true, Key(1, 1)));
}

} // namespace
