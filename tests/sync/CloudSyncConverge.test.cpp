// Two installations converge through the server: a table of edits made on
// both program folders to every synchronised table, each synchronised by
// the test driver (a child process), then A, B, A, B. Afterwards every
// table is equal on A and B, removed rows are purged, each change made on
// both sides is in the tables once and in a conflict file once, a further
// run transfers nothing and the server holds nothing new for either.
// Then the same with kills: the driver killed at named points and at
// seeded random moments, a normal run after each.
#include "SyncServerFixture.h"
#include "TestSupport.h"

#include "platform/SingleInstance.h"
#include "sync/ClientSocket.h"

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <map>

using namespace SyncTest;

namespace {

bool HasColumn(Platform::TSqlDatabase& db, const QString& table, const QString& column)
{
    for (const TColumn& c : Columns(db, table))
        if (c.Name == column)
            return true;
    return false;
}

// A column an edit changes: a text column that no copy rule touches, else
// such a number column.
struct TEditColumn {
    QString Name;
    bool Text = true;
    QVariant Value(int label) const { return Text ? QVariant(QStringLiteral("edit %1").arg(label)) : QVariant(qlonglong(label)); }
    QString Cell(int label) const
    {
        return Name + (Text ? QStringLiteral("=t:edit %1").arg(label) : QStringLiteral("=i:%1").arg(label));
    }
};
TEditColumn EditColumn(Platform::TSqlDatabase& db, const TCloudSyncTable& t)
{
    const auto free = [&](const QString& c) {
        return c != t.KeyColumn && c != t.RowKeyColumn && c != t.ParentColumn && c != "ParentID" &&
               !t.FileNameColumns.contains(c) && !t.ClearedColumns.contains(c) && c != "OrderIndex" &&
               !QStringList{"DeleteFlag", "CreateDT", "UpdateDT", "ClientModify"}.contains(c);
    };
    for (const TColumn& c : Columns(db, t.Table))
        if ((c.Type.contains("TEXT") || c.Type.contains("CHAR")) && free(c.Name))
            return {c.Name, true};
    for (const TColumn& c : Columns(db, t.Table))
        if (c.Type.contains("INT") && free(c.Name))
            return {c.Name, false};
    return {};
}
enum : int { ChangedOnA = 11, ChangedOnB = 22, ASide = 33, BSide = 44 };

// A random row as the table class would store it: the copy rule holds.
TRowValues ConformingRow(Platform::TSqlDatabase& db, const TCloudSyncTable& t, const QString& key, std::mt19937& random)
{
    TRowValues row = RandomRow(db, t, key, random);
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QString& c = it.key();
        QVariant& v = it.value();
        if (t.ClearedColumns.contains(c))
            v = QVariant();
        if (t.FileNameColumns.contains(c) && !v.isNull())
            v = v.toString().remove('/').remove('\\');
        for (const auto& [name, value] : t.NeverWritten)
            if (c == name)
                v = value;
    }
    return row;
}

QMap<QString, QStringList> ConflictRows(TSyncFolder& folder, const TCloudSyncTable& t, const QString& key)
{
    QMap<QString, QStringList> found;
    const QString dir = folder.Path() + "/Data/Cloud/Conflicts/";
    for (const QString& name : QDir(dir).entryList({"*.db"}, QDir::Files)) {
        Platform::TSqlDatabase db;
        db.Open(dir + name, DatabaseKey());
        const auto rows = Snapshot(db, t.Table, t.RowKeyColumn);
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (it.key().startsWith(key))
                found.insert(name + ":" + it.key(), it.value());
    }
    return found;
}

QString DeviceTag(TSyncFolder& folder)
{
    Platform::TSqlDatabase db;
    db.Open(folder.DatabaseFile(TCloudSyncDatabase::CloudTask), DatabaseKey());
    Platform::TSqlStatement st(db, "SELECT DeviceTag FROM GlobalConfig");
    return st.Step() ? st.ColumnText(0) : QString();
}

class CloudSyncConverge : public TSyncServerTest {
protected:
    std::unique_ptr<Platform::TSqlDatabase> Db(TSyncFolder& f, const TCloudSyncTable& t) { return Open(f, t.Database); }
    void SyncOk(TSyncFolder& f, QByteArray* out = nullptr)
    {
        QByteArray err, o;
        ASSERT_EQ(f.Sync({}, &o, &err), 0) << err.toStdString() << o.toStdString() << "\nserver:\n"
                                           << FServer->Log().right(4000).toStdString();
        if (out)
            *out = o;
    }
    void KillAndConverge(const QStringList& points, int kills, unsigned seed);
    void ExpectEqual(TSyncFolder& a, TSyncFolder& b)
    {
        for (const TCloudSyncTable& t : CloudSyncTables()) {
            SCOPED_TRACE(t.Table.toStdString());
            const auto x = Snapshot(*Db(a, t), t.Table, t.RowKeyColumn);
            const auto y = Snapshot(*Db(b, t), t.Table, t.RowKeyColumn);
            EXPECT_EQ(QStringList(x.keys()), QStringList(y.keys()));
            for (auto it = x.begin(); it != x.end(); ++it)
                EXPECT_EQ(it.value().join(" | "), y.value(it.key()).join(" | ")) << it.key().toStdString();
        }
    }
};

} // namespace

TEST_F(CloudSyncConverge, TwoInstallationsConvergeAfterEditsOnBoth)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    std::mt19937 random(8104);
    const QString localBefore = [&] {
        Platform::TSqlDatabase db;
        db.Open(a.Path() + "/Data/Local/Task.db", DatabaseKey());
        return QStringList(Snapshot(db, "Task", "TaskID").keys()).join(",") +
               QString::number(CountRows(db, "SELECT COUNT(*) FROM Task"));
    }();
    const QString tagA = DeviceTag(a);

    // The rows both start from.
    for (const TCloudSyncTable& t : CloudSyncTables()) {
        auto db = Db(a, t);
        const bool flagged = HasColumn(*db, t.Table, "DeleteFlag");
        for (int i = 0; i <= 6; ++i) {
            TRowValues row = ConformingRow(*db, t, QStringLiteral("%1-R%2").arg(t.Table).arg(i), random);
            if (flagged && i == 4)
                row["DeleteFlag"] = qlonglong(1);
            StampWrite(*db, t, row);
        }
    }
    ASSERT_NO_FATAL_FAILURE(SyncOk(a));
    ASSERT_NO_FATAL_FAILURE(SyncOk(b));

    // The table of edits, on every table.
    for (const TCloudSyncTable& t : CloudSyncTables()) {
        SCOPED_TRACE(t.Table.toStdString());
        auto da = Db(a, t);
        auto db = Db(b, t);
        const bool flagged = HasColumn(*da, t.Table, "DeleteFlag");
        const TEditColumn column = EditColumn(*da, t);
        ASSERT_FALSE(column.Name.isEmpty());
        const auto key = [&](int i) { return QStringLiteral("%1-R%2").arg(t.Table).arg(i); };
        const auto edit = [&](Platform::TSqlDatabase& d, const QString& k, const QVariant& v, const char* col = nullptr) {
            TRowValues row{{t.RowKeyColumn, k}, {col ? QString(col) : column.Name, v}};
            if (t.TakesRowKey())
                row.insert(t.KeyColumn, k);
            StampWrite(d, t, row);
        };
        StampWrite(*da, t, ConformingRow(*da, t, t.Table + "-NA", random));
        StampWrite(*db, t, ConformingRow(*db, t, t.Table + "-NB", random));
        edit(*da, key(1), column.Value(ChangedOnA));
        edit(*db, key(2), column.Value(ChangedOnB));
        edit(*da, key(6), column.Value(ASide));
        edit(*db, key(6), column.Value(BSide));
        edit(*db, key(0), column.Value(ChangedOnB));
        if (flagged) {
            edit(*da, key(3), qlonglong(1), "DeleteFlag");
            edit(*db, key(4), qlonglong(0), "DeleteFlag");
            edit(*da, key(5), qlonglong(2), "DeleteFlag");
            edit(*da, key(0), qlonglong(2), "DeleteFlag");
        } else {
            edit(*da, key(0), column.Value(ChangedOnA));
        }
    }
    for (TSyncFolder* f : {&a, &b, &a, &b})
        ASSERT_NO_FATAL_FAILURE(SyncOk(*f));
    ExpectEqual(a, b);

    static const QStringList purged = {"Task", "ContactMain", "Diary", "Knowledge", "Attachment", "HTMLAttachment"};
    for (const TCloudSyncTable& t : CloudSyncTables()) {
        SCOPED_TRACE(t.Table.toStdString());
        auto da = Db(a, t);
        const bool flagged = HasColumn(*da, t.Table, "DeleteFlag");
        const TEditColumn column = EditColumn(*da, t);
        const auto rows = Snapshot(*da, t.Table, t.RowKeyColumn);
        const auto key = [&](int i) { return QStringLiteral("%1-R%2").arg(t.Table).arg(i); };
        EXPECT_TRUE(rows.contains(t.Table + "-NA"));
        EXPECT_TRUE(rows.contains(t.Table + "-NB"));
        EXPECT_TRUE(rows[key(1)].contains(column.Cell(ChangedOnA)));
        EXPECT_TRUE(rows[key(2)].contains(column.Cell(ChangedOnB)));
        // A change on both sides: the later run's side is in the table,
        // the other side once in a conflict file.
        EXPECT_TRUE(rows[key(6)].contains(column.Cell(BSide)));
        auto kept = ConflictRows(a, t, key(6));
        kept.insert(ConflictRows(b, t, key(6)));
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(kept.first().contains(column.Cell(ASide)));
        EXPECT_TRUE(rows[key(0)].contains(column.Cell(ChangedOnB)));
        if (flagged) {
            EXPECT_TRUE(rows[key(3)].contains("DeleteFlag=i:1"));
            EXPECT_TRUE(rows[key(4)].contains("DeleteFlag=i:0"));
            EXPECT_TRUE(rows[key(0)].contains("DeleteFlag=i:0"));
            EXPECT_EQ(rows.contains(key(5)), !purged.contains(t.Table));
            auto removal = ConflictRows(a, t, key(0));
            removal.insert(ConflictRows(b, t, key(0)));
            ASSERT_EQ(removal.size(), 1);
            EXPECT_TRUE(removal.first().contains("DeleteFlag=i:2"));
        }
    }

    // A further run on each transfers no row; the server holds nothing new.
    for (TSyncFolder* f : {&a, &b}) {
        QByteArray out;
        ASSERT_NO_FATAL_FAILURE(SyncOk(*f, &out));
        EXPECT_TRUE(out.contains("merged 0\n")) << out.toStdString();
        const QByteArray upload = out.mid(out.indexOf("Generating upload data"));
        EXPECT_EQ(upload.count("synchronization count 0"), 8) << upload.toStdString();
    }
    for (TSyncFolder* f : {&a, &b}) {
        TClientSyncDownloadSocket s;
        s.Connect(FServer->Host(), FServer->Port());
        ASSERT_TRUE(s.DoCmdLoginMD5(FUser, FDigest));
        bool status = true;
        ASSERT_TRUE(s.DoCmdDataStatus(DeviceTag(*f), status));
        EXPECT_FALSE(status);
    }
    // What never leaves the machine is as it was.
    EXPECT_EQ(DeviceTag(a), tagA);
    Platform::TSqlDatabase local;
    local.Open(a.Path() + "/Data/Local/Task.db", DatabaseKey());
    EXPECT_EQ(QStringList(Snapshot(local, "Task", "TaskID").keys()).join(",") +
                  QString::number(CountRows(local, "SELECT COUNT(*) FROM Task")),
              localBefore);
}

// Runs on A and B killed at each of the named points, then at kills
// seeded random moments, each followed by a normal run; afterwards the two
// converge and no change made on either is lost.
void CloudSyncConverge::KillAndConverge(const QStringList& points, int kills, unsigned seed)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    const TCloudSyncTable& task = CloudSyncTable("Task");
    QMap<QString, QString> expected; // key -> subject last written
    int serial = 0;
    const auto stampBatch = [&](TSyncFolder& f, int count, const QString& prefix) {
        auto db = Open(f, TCloudSyncDatabase::CloudTask);
        Platform::TSqlTransaction tx(*db);
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("%1-%2").arg(prefix).arg(i);
            const QString subject = QStringLiteral("第%1版\r\n").arg(++serial);
            StampWrite(*db, task, {{"TaskID", key}, {"Subject", subject}, {"CreateDT", qlonglong(serial)}});
            expected[key] = subject;
        }
        tx.Commit();
    };
    // Under the sanitizers every row costs several times more: fewer rows
    // still make uploads of many pieces and merges of many rows.
#if defined(DAYMARK_SANITIZED)
    constexpr int BaseRows = 5000;
#else
    constexpr int BaseRows = 20000;
#endif
    stampBatch(a, BaseRows, "A");
    stampBatch(b, 500, "B");

    // Kills at the named points, each on fresh work, each followed by a
    // normal run.
    int round = 0;
    for (const QString& point : points) {
        SCOPED_TRACE(point.toStdString());
        stampBatch(b, 1000, QStringLiteral("B%1").arg(round));
        ASSERT_NO_FATAL_FAILURE(SyncOk(b));
        stampBatch(a, 3000, QStringLiteral("A%1").arg(round++));
        QByteArray out, err;
        EXPECT_EQ(a.Sync({"--kill-at", point}, &out, &err), -1) << out.toStdString() << err.toStdString();
        ASSERT_NO_FATAL_FAILURE(SyncOk(a));
    }

    // Kills at seeded random moments.
    std::mt19937 random(seed);
    for (int k = 0; k < kills; ++k) {
        TSyncFolder& f = k % 2 ? b : a;
        stampBatch(f, 300, QStringLiteral("K%1").arg(k));
        stampBatch(k % 2 ? a : b, 100, QStringLiteral("L%1").arg(k));
        const int delay = 100 + int(random() % 1500);
        f.Sync({}, nullptr, nullptr, delay);
        ASSERT_NO_FATAL_FAILURE(SyncOk(f));
    }
    for (TSyncFolder* f : {&a, &b, &a, &b})
        ASSERT_NO_FATAL_FAILURE(SyncOk(*f));
    ExpectEqual(a, b);

    for (TSyncFolder* f : {&a, &b}) {
        for (TCloudSyncDatabase d : {TCloudSyncDatabase::CloudTask, TCloudSyncDatabase::CloudKnowledge,
                                     TCloudSyncDatabase::CloudAttachment, TCloudSyncDatabase::Config}) {
            auto db = Open(*f, d);
            Platform::TSqlStatement st(*db, "PRAGMA integrity_check");
            ASSERT_TRUE(st.Step());
            EXPECT_EQ(st.ColumnText(0), "ok");
        }
        auto db = Open(*f, TCloudSyncDatabase::CloudTask);
        const auto rows = Snapshot(*db, "Task", "TaskID");
        int lost = 0;
        for (auto it = expected.begin(); it != expected.end(); ++it)
            if (!rows.value(it.key()).contains("Subject=t:" + it.value()))
                ++lost;
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(CountRows(*db, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 0);
    }
}

// Each named point in a test of its own, so that each part of the test
// program stays short; under the sanitizers three of them: one in the
// upload, one in the merge, one in the purge.
class CloudSyncConvergeAtPoint : public CloudSyncConverge, public testing::WithParamInterface<const char*> {};

TEST_P(CloudSyncConvergeAtPoint, KilledAtNamedPointsRunsConvergeAndLoseNoLocalChange)
{
    KillAndConverge({QString::fromLatin1(GetParam())}, 0, 57);
}

#if defined(DAYMARK_SANITIZED)
INSTANTIATE_TEST_SUITE_P(Points, CloudSyncConvergeAtPoint, testing::Values("upload-piece:3", "merge-row:200", "purge:1"));
#else
INSTANTIATE_TEST_SUITE_P(Points, CloudSyncConvergeAtPoint,
                         testing::Values("upload-piece:3", "merge-row:200", "upload-mark:1", "server-done:1", "reset-row:300",
                                         "purge:1"));
#endif

// The random kills in three runs of their own, so that each part of the
// test program stays short: ten kills each (three in one run under the
// sanitizers); DAYMARK_SYNC_KILLS sets the kills of each.
class CloudSyncConvergeKill : public CloudSyncConverge, public testing::WithParamInterface<int> {};

TEST_P(CloudSyncConvergeKill, KilledAtRandomMomentsRunsConvergeAndLoseNoLocalChange)
{
    KillAndConverge({}, TestSupport::KillRounds(10, 3, "DAYMARK_SYNC_KILLS"), 57 + unsigned(GetParam()));
}

#if defined(DAYMARK_SANITIZED)
INSTANTIATE_TEST_SUITE_P(Seeds, CloudSyncConvergeKill, testing::Range(0, 1));
#else
INSTANTIATE_TEST_SUITE_P(Seeds, CloudSyncConvergeKill, testing::Range(0, 3));
#endif

// Contacts travel with their detail rows. Each round A changes every one
// of its contacts in all ten contact tables and synchronises; then B's run
// is killed: once at a row in the middle of the merge, then at random
// moments. After each kill B holds every contact the same way in all ten
// tables: all as before the round or all as A wrote them (never a contact
// without its rows, never a phone of another round than its contact). At
// the end a normal run converges. What each kill left goes to the output.
TEST_F(CloudSyncConverge, KilledRunsLeaveEveryContactWithItsDetails)
{
#if defined(DAYMARK_SANITIZED)
    constexpr int Contacts = 100;
#else
    constexpr int Contacts = 1000;
#endif
    const int kills = TestSupport::KillRounds(10, 1, "DAYMARK_SYNC_KILLS");
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    std::vector<const TCloudSyncTable*> tables;
    for (const TCloudSyncTable& t : CloudSyncTables())
        if (t.Group == sgContact)
            tables.push_back(&t);
    ASSERT_EQ(tables.size(), 10u);
    std::mt19937 random(5103);
    const auto key = [](int i) { return QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')); };
    // Round r: every row's edit column holds "r<r> <contact>".
    const auto write = [&](int round) {
        auto db = Open(a, TCloudSyncDatabase::CloudTask);
        Platform::TSqlTransaction tx(*db);
        for (const TCloudSyncTable* t : tables) {
            const TEditColumn column = EditColumn(*db, *t);
            for (int i = 0; i < Contacts; ++i) {
                TRowValues row = round == 0 ? ConformingRow(*db, *t, key(i), random) : TRowValues{};
                row[t->RowKeyColumn] = key(i);
                row[t->KeyColumn] = key(i);
                row[column.Name] = QStringLiteral("r%1 %2").arg(round).arg(key(i));
                StampWrite(*db, *t, row);
            }
        }
        tx.Commit();
    };
    // Each contact's round in each table ("-": no row), as a set.
    const auto states = [&](TSyncFolder& f) {
        QMap<QString, int> seen;
        auto db = Open(f, TCloudSyncDatabase::CloudTask);
        for (const TCloudSyncTable* t : tables) {
            const TEditColumn column = EditColumn(*db, *t);
            QMap<QString, QString> values;
            Platform::TSqlStatement st(*db, QStringLiteral("SELECT %1, %2 FROM %3").arg(t->KeyColumn, column.Name, t->Table));
            while (st.Step())
                values.insert(st.ColumnText(0), st.ColumnText(1).section(u' ', 0, 0));
            for (int i = 0; i < Contacts; ++i)
                ++seen[values.value(key(i), QStringLiteral("-"))];
        }
        return seen;
    };
    const auto describe = [](const QMap<QString, int>& seen) {
        QStringList parts;
        for (auto it = seen.begin(); it != seen.end(); ++it)
            parts << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", "));
    };
    const auto lastLog = [](const QByteArray& out) {
        const QList<QByteArray> lines = out.split('\n');
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->startsWith("log "))
                return QString::fromUtf8(it->mid(4)).trimmed();
        return QStringLiteral("(nothing logged)");
    };

    write(0);
    ASSERT_NO_FATAL_FAILURE(SyncOk(a));
    QElapsedTimer timed;
    timed.start();
    ASSERT_NO_FATAL_FAILURE(SyncOk(b));
    const int runMs = int(std::max<qint64>(timed.elapsed(), 200));
    ASSERT_EQ(describe(states(b)), QStringLiteral("r0 x%1").arg(Contacts * 10));

    std::map<QString, int> left;
    for (int k = 0; k <= kills; ++k) {
        const int round = k + 1;
        write(round);
        ASSERT_NO_FATAL_FAILURE(SyncOk(a));
        QByteArray out, err;
        QString how;
        if (k == 0) {
            // Half-way through the second contact table's rows.
            how = QStringLiteral("at merge-row:%1").arg(Contacts + Contacts / 2);
            EXPECT_EQ(b.Sync({"--kill-at", QStringLiteral("merge-row:%1").arg(Contacts + Contacts / 2)}, &out, &err), -1)
                << err.toStdString();
        } else {
            const int delay = int(random() % unsigned(runMs + runMs / 4));
            how = QStringLiteral("after %1 ms").arg(delay);
            b.Sync({}, &out, nullptr, delay);
        }
        const QMap<QString, int> seen = states(b);
        const bool whole = seen.size() == 1;
        const QString state = !whole ? QStringLiteral("MIXED") : seen.firstKey() == QStringLiteral("r%1").arg(round)
                                                                    ? QStringLiteral("after")
                                                                    : QStringLiteral("before");
        ++left[state];
        std::printf("[ kill %3d ] %s, last logged \"%s\": %s (%s)\n", k, qPrintable(how), qPrintable(lastLog(out)),
                    qPrintable(state), qPrintable(describe(seen)));
        std::fflush(stdout);
        EXPECT_TRUE(whole) << how.toStdString() << ": " << describe(seen).toStdString();
        const auto db = Open(b, TCloudSyncDatabase::CloudTask);
        Platform::TSqlStatement check(*db, "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.ColumnText(0), "ok");
    }
    std::printf("[ kills    ] %d: %d left the contacts as before, %d as after, %d mixed\n", kills + 1, left["before"],
                left["after"], left["MIXED"]);
    ASSERT_NO_FATAL_FAILURE(SyncOk(b));
    EXPECT_EQ(describe(states(b)), QStringLiteral("r%1 x%2").arg(kills + 1).arg(Contacts * 10));
    for (const TCloudSyncTable* t : tables) {
        SCOPED_TRACE(t->Table.toStdString());
        const auto x = Snapshot(*Open(a, t->Database), t->Table, t->RowKeyColumn);
        const auto y = Snapshot(*Open(b, t->Database), t->Table, t->RowKeyColumn);
        EXPECT_EQ(QStringList(x.keys()), QStringList(y.keys()));
        for (auto it = x.begin(); it != x.end(); ++it)
            EXPECT_EQ(it.value().join(" | "), y.value(it.key()).join(" | ")) << it.key().toStdString();
    }
}

TEST_F(CloudSyncConverge, TheDriverRefusesAFolderAnInstanceRunsOn)
{
    TSyncFolder& a = Folder("A");
    TSingleInstance instance(a.Path() + "/");
    ASSERT_EQ(instance.Start(), TSingleInstance::siFirst);
    QByteArray out, err;
    EXPECT_EQ(a.Sync({}, &out, &err), 4) << err.toStdString();
}
