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
