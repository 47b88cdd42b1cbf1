// A seeded run of random category operations on both accounts, mixed with
// raw rewrites of ParentID that make cycles: after every step the sub-tree
// and ancestor statements give what a walk over a fresh read of the rows
// gives, the recycle-bin moves marked exactly those rows (a move to the bin
// none removed for good), and a renumbering leaves no colliding siblings
// and, as a shift, the rows removed for good as they were.
#include "ContactStoreFixture.h"

#include "contacts/store/SQLite.ContactCategory.h"

#include <QSet>

#include <map>
#include <random>

using namespace ContactStoreFixture;

namespace {

struct TRow {
    QString Parent;
    int OrderIndex = 0;
    int DeleteFlag = 0;
};

std::map<QString, TRow> Read(TDMSQLite& db)
{
    std::map<QString, TRow> rows;
    db.SQLStream(QStringLiteral("SELECT ContactCategoryID, ParentID, OrderIndex, DeleteFlag FROM ContactCategory"), {},
                 [&rows](Platform::TSqlStatement& st) {
                     rows[st.ColumnText(0)] = {st.ColumnText(1), int(st.ColumnInt64(2)), int(st.ColumnInt64(3))};
                 });
    return rows;
}

QSet<QString> SubTree(const std::map<QString, TRow>& rows, const QString& key)
{
    QSet<QString> found;
    if (!rows.count(key))
        return found;
    QStringList queue{key};
    found.insert(key);
    while (!queue.isEmpty()) {
        const QString at = queue.takeFirst();
        for (const auto& [child, row] : rows)
            if (row.Parent == at && !found.contains(child)) {
                found.insert(child);
                queue << child;
            }
    }
    return found;
}

QSet<QString> Chain(const std::map<QString, TRow>& rows, const QString& key)
{
    QSet<QString> found;
    QString at = key;
    while (rows.count(at) && !found.contains(at)) {
        found.insert(at);
        at = rows.at(at).Parent;
    }
    return found;
}

QSet<QString> AsSet(const QStringList& keys)
{
    return QSet<QString>(keys.cbegin(), keys.cend());
}

class ContactCategoryProperty : public TContactDb {};

TEST_F(ContactCategoryProperty, RandomOperationsOnBothAccounts)
{
    const QString cloudFile = FHome.filePath(QStringLiteral("Data/Cloud/Task.db"));
    TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Task.db"), cloudFile);
    TDMSQLite cloud;
    cloud.Connect(cloudFile, true);
    UpgradeTaskDatabase(cloud);
    TDMSQLite* accounts[] = {&Db, &cloud};

    std::mt19937 random(41);
    const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    int next = 0;
    const int steps = 1000;
    for (int step = 0; step < steps; ++step) {
        TDMSQLite& db = *accounts[pick(2)];
        std::map<QString, TRow> rows = Read(db);
        std::vector<QString> keys;
        for (const auto& [key, row] : rows)
            keys.push_back(key);
        const QString any = keys.empty() ? QStringLiteral("NONE") : keys[size_t(pick(int(keys.size())))];
        const int op = keys.size() < 5 ? 0 : pick(7);
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " on " << any.toStdString());
        TSQLiteContactCategory table(&db);
        switch (op) {
        case 0: { // a new category, at the top or under any row
            const QString key = QStringLiteral("K%1").arg(next++);
            const QString parent = keys.empty() || pick(3) == 0 ? QString() : any;
            db.SQLExce(QStringLiteral("INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, "
                                      "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, 'S', :p, :o, 0, "
                                      "1000, 1000, 0)"),
                       {{QStringLiteral("k"), key},
                        {QStringLiteral("p"), parent.isEmpty() && pick(2) ? QVariant() : QVariant(parent)},
                        {QStringLiteral("o"), pick(4)}});
            break;
        }
        case 1: { // a synchronised rewrite of a parent, cycles included
            const QString parent = keys[size_t(pick(int(keys.size())))];
            db.SQLExce(QStringLiteral("UPDATE ContactCategory SET ParentID = :p WHERE ContactCategoryID = :k"),
                       {{QStringLiteral("p"), parent}, {QStringLiteral("k"), any}});
            break;
        }
        case 2: {
            QStringList deleted;
            table.DeleteContactCategory(any, deleted);
            EXPECT_EQ(AsSet(deleted), SubTree(rows, any));
            EXPECT_EQ(deleted.first(), any);
            break;
        }
        case 3: {
            QSet<QString> expected;
            for (const QString& key : Chain(rows, any))
                if (rows.at(key).DeleteFlag == 1)
                    expected.insert(key);
            EXPECT_EQ(AsSet(table.RestoreContactCategory(any)), expected);
            break;
        }
        case 4:
            EXPECT_EQ(AsSet(table.PhysicsDeleteContactCategory(any)), SubTree(rows, any));
            break;
        case 5: {
            table.CorrectOrderIndex();
            int collisions = 0;
            // Rows removed for good are in no tree and are not counted.
            db.SQLStream(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM ContactCategory WHERE "
                                        "IFNULL(DeleteFlag, 0) <> 2 GROUP BY UPPER(COALESCE(ParentID, '')), "
                                        "OrderIndex HAVING COUNT(*) > 1)"),
                         {}, [&collisions](Platform::TSqlStatement& st) { collisions = int(st.ColumnInt64(0)); });
            EXPECT_EQ(collisions, 0);
            break;
        }
        default: {
            TDragContactCategoryList list;
            table.IncOrderIndex(rows.at(any).Parent, pick(4), list, 1 + pick(2));
            break;
        }
        }
        // The statements against a walk over a fresh read.
        const std::map<QString, TRow> after = Read(db);
        if (op == 2 || op == 4) {
            // A move to the recycle bin leaves the rows removed for good
            // removed for good.
            for (const QString& key : SubTree(rows, any))
                EXPECT_EQ(after.at(key).DeleteFlag, op == 2 && rows.at(key).DeleteFlag != 2 ? 1 : 2) << key.toStdString();
        }
        // A renumbering or a shift leaves the rows removed for good alone.
        if (op >= 5) {
            for (const auto& [key, row] : rows)
                if (row.DeleteFlag == 2)
                    EXPECT_EQ(after.at(key).OrderIndex, row.OrderIndex) << key.toStdString();
        }
        for (int probe = 0; probe < 3 && !keys.empty(); ++probe) {
            const QString key = keys[size_t(pick(int(keys.size())))];
            EXPECT_EQ(AsSet(table.RecurseContactCategoryIDs(key)), SubTree(after, key));
            EXPECT_EQ(AsSet(table.UpRecurseContactCategoryIDs(key)), Chain(after, key));
        }
        if (HasFailure())
            break;
    }
    cloud.Disconnect();
}

} // namespace
