// Two installations that change one item, against the real server: what
// each changed is kept field by field, the same field changed on both is a
// conflict kept here and noted, a removal for good never takes the other
// side's change with it, and the program's own upkeep never goes up as a
// change over another installation's.
#include "SyncServerFixture.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/FieldChanges.h"
#include "sync/CloudSync.Conflicts.h"
#include "tasks/store/SQLite.Task.h"

#include <QDateTime>

#include <array>

using namespace SyncTest;

namespace {

// A kind of item (every one of them has DeleteFlag), and two fields of it
// the user can change.
struct TKind {
    const char* Name;
    const char* Table;
    TCloudSyncDatabase Database;
    const char* First;
    QVariant FirstA, FirstB;
    const char* Second;
    QVariant SecondB;
};

const TKind Kinds[] = {
    {"task", "Task", TCloudSyncDatabase::CloudTask, "Subject", QStringLiteral("A 的主题"), QStringLiteral("B 的主题"),
     "EndDT", qlonglong(1798000000)},
    {"contact", "ContactMain", TCloudSyncDatabase::CloudTask, "FullName", QStringLiteral("张三"),
     QStringLiteral("张叁"), "Birthday", qlonglong(-315648000)},
    {"document body", "HTMLAttachment", TCloudSyncDatabase::CloudAttachment, "FileBlob",
     QByteArray("<p>A 写的正文</p>"), QByteArray("<p>B 写的正文</p>"), "FileName", QStringLiteral("正文.html")},
    {"category", "ContactCategory", TCloudSyncDatabase::CloudTask, "Subject", QStringLiteral("客户"),
     QStringLiteral("老客户"), "OrderIndex", qlonglong(7)},
    {"attachment", "Attachment", TCloudSyncDatabase::CloudAttachment, "FileName", QStringLiteral("a.txt"),
     QStringLiteral("b.txt"), "FileBlob", QByteArray("B's bytes")},
};

enum class TEdit { DifferentFields, SameField, RemovedOnA, RemovedOnB };

QVariant Value(Platform::TSqlDatabase& db, const TKind& kind, const char* column, const QString& key)
{
    const TCloudSyncTable& t = CloudSyncTable(QLatin1String(kind.Table));
    Platform::TSqlStatement st(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(QLatin1String(column), t.Table,
                                                                                        t.RowKeyColumn));
    st.BindText(1, key);
    if (!st.Step())
        return QStringLiteral("<none>");
    return st.ColumnValue(0);
}

QList<CloudSyncConflicts::TConflict> Conflicts(Platform::TSqlDatabase& db)
{
    return CloudSyncConflicts::List(db);
}

} // namespace

class CloudSyncFields : public TSyncServerTest,
                        public ::testing::WithParamInterface<std::tuple<int, TEdit, bool>> {
protected:
    void Sync(TSyncFolder& f)
    {
        const TCloudSyncResult r = RunIn(f, Settings(f));
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        FConflicts += r.Conflicts;
    }
    int FConflicts = 0;
};

// Each kind × each pair of edits, in both orders of the two runs: after
// both synchronise twice they hold the same row, each change of a field
// only one of them changed is kept, the same field changed on both is kept
// as the later run's installation's value with the other's noted there,
// and a removal for good on one side keeps the other side's change.
TEST_P(CloudSyncFields, BothChangesAreKeptFieldByField)
{
    const TKind& kind = Kinds[std::get<0>(GetParam())];
    const TEdit edit = std::get<1>(GetParam());
    const bool aFirst = std::get<2>(GetParam());
    const TCloudSyncTable& t = CloudSyncTable(QLatin1String(kind.Table));
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    auto da = Open(a, kind.Database);
    auto db = Open(b, kind.Database);
    const QString key = QStringLiteral("ROW-1");
    TRowValues row{{t.RowKeyColumn, key}, {QLatin1String(kind.First), kind.FirstA}, {"CreateDT", qlonglong(1700000000)}};
    if (t.TakesRowKey())
        row.insert(t.KeyColumn, key);
    row.insert("DeleteFlag", qlonglong(0));
    StampWrite(*da, t, row);
    ASSERT_NO_FATAL_FAILURE(Sync(a));
    ASSERT_NO_FATAL_FAILURE(Sync(b));
    ASSERT_EQ(Value(*db, kind, kind.First, key), kind.FirstA);

    const auto write = [&](Platform::TSqlDatabase& d, const char* column, const QVariant& value) {
        TRowValues change{{t.RowKeyColumn, key}, {QLatin1String(column), value}};
        StampWrite(d, t, change);
    };
    switch (edit) {
    case TEdit::DifferentFields:
        write(*da, kind.First, kind.FirstB);
        write(*db, kind.Second, kind.SecondB);
        break;
    case TEdit::SameField:
        write(*da, kind.First, kind.FirstB);
        write(*db, kind.First, kind.FirstA.typeId() == QMetaType::QByteArray ? QVariant(QByteArray("B-only"))
                                                                               : QVariant(QStringLiteral("B-only")));
        break;
    case TEdit::RemovedOnA:
        write(*da, "DeleteFlag", qlonglong(2));
        write(*db, kind.Second, kind.SecondB);
        break;
    case TEdit::RemovedOnB:
        write(*db, "DeleteFlag", qlonglong(2));
        write(*da, kind.First, kind.FirstB);
        break;
    }
    const std::array<TSyncFolder*, 2> order = aFirst ? std::array<TSyncFolder*, 2>{&a, &b}
                                                     : std::array<TSyncFolder*, 2>{&b, &a};
    for (int round = 0; round < 2; ++round)
        for (TSyncFolder* f : order)
            ASSERT_NO_FATAL_FAILURE(Sync(*f));

    const QStringList ignored{"UpdateDT", "ClientModify"};
    EXPECT_EQ(Snapshot(*da, t.Table, t.RowKeyColumn, ignored), Snapshot(*db, t.Table, t.RowKeyColumn, ignored));
    const QList<CloudSyncConflicts::TConflict> noted = Conflicts(*da) + Conflicts(*db);
    switch (edit) {
    case TEdit::DifferentFields:
        EXPECT_EQ(Value(*da, kind, kind.First, key), kind.FirstB);
        EXPECT_EQ(Value(*da, kind, kind.Second, key), kind.SecondB);
        EXPECT_EQ(FConflicts, 0);
        EXPECT_TRUE(noted.isEmpty());
        break;
    case TEdit::SameField: {
        // The installation that ran second kept its own and noted the other.
        const QVariant bs = Value(*db, kind, kind.First, key);
        const bool aKept = !aFirst;
        EXPECT_EQ(Value(*da, kind, kind.First, key), aKept ? kind.FirstB : bs);
        ASSERT_EQ(noted.size(), 1);
        EXPECT_EQ(noted.first().Column, QLatin1String(kind.First));
        EXPECT_EQ(Conflicts(aKept ? *da : *db).size(), 1) << "noted where the value was kept";
        EXPECT_GE(FConflicts, 1);
        break;
    }
    case TEdit::RemovedOnA:
    case TEdit::RemovedOnB: {
        // The change is kept, and the record with it.
        const bool onA = edit == TEdit::RemovedOnA;
        EXPECT_EQ(Value(*da, kind, "DeleteFlag", key), QVariant(qlonglong(0)));
        if (onA)
            EXPECT_EQ(Value(*da, kind, kind.Second, key), kind.SecondB);
        else
            EXPECT_EQ(Value(*da, kind, kind.First, key), kind.FirstB);
        ASSERT_EQ(noted.size(), 1);
        EXPECT_EQ(noted.first().Column, QStringLiteral("DeleteFlag"));
        break;
    }
    }
}

namespace {

using TFieldsParam = std::tuple<int, TEdit, bool>;

std::string FieldsCaseName(const ::testing::TestParamInfo<TFieldsParam>& info)
{
    static const char* edits[] = {"DifferentFields", "SameField", "RemovedOnA", "RemovedOnB"};
    QString name = QString::fromLatin1(Kinds[std::get<0>(info.param)].Name);
    name.replace(QLatin1Char(' '), QString());
    return (name + QLatin1Char('_') + QLatin1String(edits[int(std::get<1>(info.param))]) +
            (std::get<2>(info.param) ? QStringLiteral("_AFirst") : QStringLiteral("_BFirst")))
        .toStdString();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, CloudSyncFields,
                         ::testing::Combine(::testing::Range(0, int(std::size(Kinds))),
                                            ::testing::Values(TEdit::DifferentFields, TEdit::SameField,
                                                              TEdit::RemovedOnA, TEdit::RemovedOnB),
                                            ::testing::Bool()),
                         FieldsCaseName);

namespace {

void StampTask(Platform::TSqlDatabase& db, const QString& key, const QString& subject, const QString& parent,
               qlonglong order)
{
    StampWrite(db, CloudSyncTable("Task"),
               {{"TaskID", key}, {"Subject", subject}, {"ParentID", parent}, {"OrderIndex", order},
                {"GTDType", qlonglong(6)}, {"DeleteFlag", qlonglong(0)}, {"CreateDT", qlonglong(1700000000)}});
}

// Subject and place of every child of a parent, by key.
QMap<QString, QString> Children(Platform::TSqlDatabase& db, const QString& parent)
{
    QMap<QString, QString> children;
    Platform::TSqlStatement st(db, QStringLiteral("SELECT TaskID, Subject, OrderIndex FROM Task WHERE ParentID = ?"));
    st.BindText(1, parent);
    while (st.Step())
        children.insert(st.ColumnText(0), st.ColumnText(1) + QLatin1Char('@') + st.ColumnText(2));
    return children;
}

// The start's renumbering of siblings that share a place.
void Start(TSyncFolder& folder)
{
    TDMSQLite task;
    task.Connect(folder.DatabaseFile(TCloudSyncDatabase::CloudTask), true);
    TSQLiteTask(&task).CorrectOrderIndex();
}

} // namespace

// Two installations each add an item at the end of the same project; B's
// user then edits B's item, and A starts (renumbering the places the two
// items share) before its next synchronisation. Nothing of B's edit is
// lost anywhere, the places go up from nowhere, and every installation
// places the items alike. (Before, A's renumbering marked every sibling as
// A's change and its synchronisation sent A's copies over B's edit.)
TEST_F(TSyncServerTest, PlacesRenumberedAtAStartLoseNoEditOfAnotherInstallation)
{
    TSyncFolder& a = Folder("A");
    TSyncFolder& b = Folder("B");
    TSyncFolder& c = Folder("C");
    auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
    auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
    StampWrite(*aTask, CloudSyncTable("Task"),
               {{"TaskID", "P"}, {"Subject", "项目"}, {"GTDType", qlonglong(2)}, {"DeleteFlag", qlonglong(0)},
                {"CreateDT", qlonglong(1700000000)}});
    StampTask(*aTask, "P-1", "第一步", "P", 1);
    StampTask(*aTask, "P-2", "第二步", "P", 2);
    for (TSyncFolder* f : {&a, &b})
        ASSERT_TRUE(RunIn(*f, Settings(*f)).Completed);
    StampTask(*aTask, "P-A", "A 加的", "P", 3);
    StampTask(*bTask, "P-B", "B 加的", "P", 3);
    for (TSyncFolder* f : {&a, &b, &a})
        ASSERT_TRUE(RunIn(*f, Settings(*f)).Completed);
    ASSERT_EQ(Children(*aTask, "P").size(), 4);

    StampWrite(*bTask, CloudSyncTable("Task"), {{"TaskID", "P-B"}, {"Subject", "B 改过的"}});
    ASSERT_TRUE(RunIn(b, Settings(b)).Completed);
    Start(a);
    EXPECT_EQ(CountRows(*aTask, "SELECT COUNT(*) FROM Task WHERE ClientModify = 1"), 0) << "renumbering sends nothing";
    int conflicts = 0;
    for (TSyncFolder* f : {&a, &b, &c, &a, &b}) {
        const TCloudSyncResult r = RunIn(*f, Settings(*f));
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        conflicts += r.Conflicts;
    }
    EXPECT_EQ(conflicts, 0);
    auto cTask = Open(c, TCloudSyncDatabase::CloudTask);
    for (auto* db : {aTask.get(), bTask.get(), cTask.get()})
        EXPECT_TRUE(Children(*db, "P").value("P-B").startsWith("B 改过的@")) << Children(*db, "P").value("P-B").toStdString();
    // Every installation's start places the four alike.
    for (TSyncFolder* f : {&a, &b, &c})
        Start(*f);
    EXPECT_EQ(Children(*aTask, "P"), Children(*bTask, "P"));
    EXPECT_EQ(Children(*aTask, "P"), Children(*cTask, "P"));
    QStringList places;
    for (const QString& child : Children(*aTask, "P"))
        places << child.section(QLatin1Char('@'), 1);
    places.sort();
    EXPECT_EQ(places, (QStringList{"1", "2", "3", "4"}));
}

// Random edits of random fields on two installations, with random
// synchronisations between them: after a final pair of synchronisations
// both hold the same rows, and every field holds its last edit (in the
// order they were made), or that edit is in a conflict note of the field.
TEST_F(TSyncServerTest, RandomFieldEditsOnTwoInstallationsKeepEveryLastEditOrNoteIt)
{
    for (const unsigned seed : {20261218u, 7u}) {
        SCOPED_TRACE(seed);
        FFolders.clear();
        const QString suffix = QString::number(seed);
        TSyncFolder& a = Folder("A" + suffix);
        TSyncFolder& b = Folder("B" + suffix);
        auto aTask = Open(a, TCloudSyncDatabase::CloudTask);
        auto bTask = Open(b, TCloudSyncDatabase::CloudTask);
        const QStringList keys{"R1-" + suffix, "R2-" + suffix, "R3-" + suffix};
        const char* fields[] = {"Subject", "Remark", "EndDT", "Quadrant"};
        for (const QString& key : keys)
            StampWrite(*aTask, CloudSyncTable("Task"),
                       {{"TaskID", key}, {"Subject", "起初"}, {"GTDType", qlonglong(6)}, {"DeleteFlag", qlonglong(0)},
                        {"CreateDT", qlonglong(1700000000)}});
        ASSERT_TRUE(RunIn(a, Settings(a)).Completed);
        ASSERT_TRUE(RunIn(b, Settings(b)).Completed);

        std::mt19937 random(seed);
        // (key, field) -> the last value written, by whom.
        QMap<QPair<QString, QString>, QVariant> last;
        for (int step = 0; step < 30; ++step) {
            const int what = int(random() % 5);
            if (what >= 3) {
                TSyncFolder& f = what == 3 ? a : b;
                const TCloudSyncResult r = RunIn(f, Settings(f));
                ASSERT_TRUE(r.Completed) << r.Error.toStdString();
                continue;
            }
            const bool onA = what < 2;
            const QString key = keys[int(random() % keys.size())];
            const QString field = QLatin1String(fields[random() % std::size(fields)]);
            const QVariant value = field == "EndDT" || field == "Quadrant"
                                       ? QVariant(qlonglong(1000 + step * 2 + (onA ? 0 : 1)))
                                       : QVariant(QStringLiteral("%1 第%2步").arg(onA ? "A" : "B").arg(step));
            StampWrite(onA ? *aTask : *bTask, CloudSyncTable("Task"), {{"TaskID", key}, {field, value}});
            last[{key, field}] = value;
        }
        for (TSyncFolder* f : {&a, &b, &a, &b})
            ASSERT_TRUE(RunIn(*f, Settings(*f)).Completed);

        const QStringList ignored{"UpdateDT", "ClientModify"};
        EXPECT_EQ(Snapshot(*aTask, "Task", "TaskID", ignored), Snapshot(*bTask, "Task", "TaskID", ignored));
        const QList<CloudSyncConflicts::TConflict> noted = Conflicts(*aTask) + Conflicts(*bTask);
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            Platform::TSqlStatement st(*aTask, QStringLiteral("SELECT %1 FROM Task WHERE TaskID = ?").arg(it.key().second));
            st.BindText(1, it.key().first);
            ASSERT_TRUE(st.Step());
            const QVariant held = st.ColumnValue(0);
            if (held == it.value())
                continue;
            const bool inNote = std::any_of(noted.begin(), noted.end(), [&](const CloudSyncConflicts::TConflict& c) {
                return c.RowKey == it.key().first && c.Column == it.key().second &&
                       (c.Kept == it.value() || c.Other == it.value());
            });
            EXPECT_TRUE(inNote) << it.key().first.toStdString() << " " << it.key().second.toStdString() << ": "
                                << held.toString().toStdString() << " instead of the last edit "
                                << it.value().toString().toStdString();
        }
    }
}
