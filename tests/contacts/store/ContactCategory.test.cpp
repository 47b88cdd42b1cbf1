// The category tables: sub-tree and ancestor statements over trees, deep
// chains and ParentID cycles, the recycle-bin moves, order indexes and
// memberships, each against rows written by raw SQL.
#include "ContactStoreFixture.h"

#include "contacts/store/SQLite.ContactCategory.h"
#include "contacts/store/SQLite.ContactCategoryLink.h"
#include "core/FolderProjectData.h"

#include <QElapsedTimer>

using namespace ContactStoreFixture;

namespace {

// Seeds category and link rows directly, past the classes under test, and renders the tables as
// text for comparison. Seeded rows carry an old stamp and ClientModify 0, so a row that a
// statement has touched can be told from one it left alone.
class ContactCategoryTables : public TContactDb {
public:
    // A category row with old stamps; parent "<null>" stores NULL.
    void Category(const QString& key, const QString& parent, int orderIndex = 1, int deleteFlag = 0)
    {
        // The key doubles as the Subject. A NULL parent and an empty one are kept apart here
        // because both occur as the mark of a top-level category, and the statements must treat
        // them alike.
        SeedRow(QStringLiteral("ContactCategory"),
                {{QStringLiteral("ContactCategoryID"), key},
                 {QStringLiteral("Subject"), key},
                 {QStringLiteral("ParentID"), parent == QLatin1String("<null>") ? QVariant() : QVariant(parent)},
                 {QStringLiteral("OrderIndex"), orderIndex},
                 {QStringLiteral("DeleteFlag"), deleteFlag},
                 {QStringLiteral("CreateDT"), OldStamp},
                 {QStringLiteral("UpdateDT"), OldStamp},
                 {QStringLiteral("ClientModify"), 0}});
    }
    void Link(const QString& key, const QString& contact, const QString& category, int deleteFlag = 0)
    {
        SeedRow(QStringLiteral("ContactCategoryLink"),
                {{QStringLiteral("ContactCategoryLinkID"), key},
                 {QStringLiteral("ContactID"), contact},
                 {QStringLiteral("ContactCategoryID"), category},
                 {QStringLiteral("DeleteFlag"), deleteFlag},
                 {QStringLiteral("CreateDT"), OldStamp},
                 {QStringLiteral("UpdateDT"), OldStamp},
                 {QStringLiteral("ClientModify"), 0}});
    }
    // "key:flag:order:stamped" of every category, by key.
    QString Categories()
    {
        // Rows puts a type letter before each value, a bar between columns and a line break
        // between rows. "t:A|i:1|i:1|t:s" is category A in the recycle bin with order 1, stamped.
        // The last column is 's' only when the row has both the current time and ClientModify 1;
        // one without the other shows as '-'.
        return Rows(Db, QStringLiteral("SELECT ContactCategoryID, DeleteFlag, OrderIndex, "
                                       "CASE WHEN UpdateDT = ") +
                            QString::number(NowSeconds()) +
                            QStringLiteral(" AND ClientModify = 1 THEN 's' ELSE '-' END FROM ContactCategory "
                                           "ORDER BY ContactCategoryID"));
    }
    QString Links()
    {
        // Ties are broken by rowid, so a second row for the same contact and category shows up as
        // an extra line in a fixed place.
        return Rows(Db, QStringLiteral("SELECT ContactID, ContactCategoryID, DeleteFlag, ClientModify FROM "
                                       "ContactCategoryLink ORDER BY ContactID, ContactCategoryID, rowid"));
    }
    // A path of depth levels: P0 at the top, P1 under it ...
    void Path(int levels)
    {
        // One level gives P0 alone. Path(21) ends at P20, whose chain up to P0 has 21 keys.
        Category(QStringLiteral("P0"), QStringLiteral("<null>"));
        for (int i = 1; i < levels; ++i)
            Category(QStringLiteral("P%1").arg(i), QStringLiteral("P%1").arg(i - 1));
    }
    static QStringList Sorted(QStringList keys)
    {
        keys.sort();
        return keys;
    }
};

TEST_F(ContactCategoryTables, SubTreeAndChainStatements)
{
    // Down and Up are the sizes of the sub-tree and of the ancestor chain, both counting the
    // starting key itself. A leaf at the top is therefore 1 and 1, and a key without a row 0 and
    // 0.
    struct TCase {
        const char* Name;
        std::function<void(ContactCategoryTables&)> Seed;
        QString From;
        int Down;
        int Up;
    };
    // n is captured by value because the returned function runs later, in the loop below, when the
    // argument is gone.
    const auto path = [](int n) { return [n](ContactCategoryTables& t) { t.Path(n); }; };
    const std::vector<TCase> cases{
        {"leaf", path(1), QStringLiteral("P0"), 1, 1},
        {"path 21 from top", path(21), QStringLiteral("P0"), 21, 1},
        {"path 21 from bottom", path(21), QStringLiteral("P20"), 1, 21},
        {"depth 12", path(12), QStringLiteral("P11"), 1, 12},
        {"self parent", [](ContactCategoryTables& t) { t.Category("A", "A"); }, QStringLiteral("A"), 1, 1},
        {"two-cycle",
         [](ContactCategoryTables& t) {
             // A and B are each other's parent. Going down from A finds B and then A again, which
             // must not be taken twice, so both directions end with 2 keys.
             t.Category("A", "B");
             t.Category("B", "A");
         },
         QStringLiteral("A"), 2, 2},
        {"three-cycle",
         [](ContactCategoryTables& t) {
             // The ring is A under C, C under B, B under A. From A each direction goes once round
             // it and stops after 3 keys.
             t.Category("A", "C");
             t.Category("B", "A");
             t.Category("C", "B");
         },
         QStringLiteral("A"), 3, 3},
        {"unknown parent", [](ContactCategoryTables& t) { t.Category("A", "NOWHERE"); }, QStringLiteral("A"), 1, 1},
        {"unknown key", [](ContactCategoryTables&) {}, QStringLiteral("NOWHERE"), 0, 0},
        {"top NULL and empty",
         [](ContactCategoryTables& t) {
             // B has an empty parent, so the way up ends at B itself with 1 key. The way down
             // finds B and C, and A stays out although it is at the top level too.
             t.Category("A", "<null>");
             t.Category("B", "");
             t.Category("C", "B");
         },
         QStringLiteral("B"), 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases reuse the same keys, so the table is emptied before each one.
        Db.SQLExce(QStringLiteral("DELETE FROM ContactCategory"));
        c.Seed(*this);
        TSQLiteContactCategory table(&Db);
        // The limit covers both walks together. A statement that visits rows again and again
        // before dropping the repeats would give the right keys but run out of time.
        QElapsedTimer timer;
        timer.start();
        const QStringList down = table.RecurseContactCategoryIDs(c.From);
        const QStringList up = table.UpRecurseContactCategoryIDs(c.From);
        EXPECT_LT(timer.elapsed(), 1000);
        EXPECT_EQ(down.size(), c.Down) << down.join(',').toStdString();
        EXPECT_EQ(up.size(), c.Up) << up.join(',').toStdString();
        // An unknown key gives empty lists, on which first() must not be called. Otherwise the
        // starting key leads the result in both directions.
        if (c.Down > 0) {
            EXPECT_EQ(down.first(), c.From);
            EXPECT_EQ(up.first(), c.From);
        }
    }
}

TEST_F(ContactCategoryTables, DeepChainHasNoDepthLimit)
{
    // One statement writes K0 to K10000, each under the one before it, which is 10001 rows with K0
    // at the top. Seeding them one by one through Category would be slower.
    Db.SQLExce(QStringLiteral("WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < 10000) "
                              "INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, "
                              "DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT 'K' || i, 'S', CASE WHEN i = 0 "
                              "THEN NULL ELSE 'K' || (i - 1) END, 1, 0, 1000, 1000, 0 FROM N"));
    TSQLiteContactCategory table(&Db);
    // The whole chain must come back from either end; a cap on the recursion depth would show as a
    // shorter list.
    EXPECT_EQ(table.RecurseContactCategoryIDs(QStringLiteral("K0")).size(), 10001);
    EXPECT_EQ(table.UpRecurseContactCategoryIDs(QStringLiteral("K10000")).size(), 10001);
}

TEST_F(ContactCategoryTables, DeleteOverCycleMarksItAndStamps)
{
    Category("A", "C");
    Category("B", "A");
    Category("C", "B");
    // D stands outside the ring and must keep its flag and its old stamp.
    Category("D", "<null>");
    TSQLiteContactCategory table(&Db);
    QStringList keys;
    table.DeleteContactCategory(QStringLiteral("A"), keys);
    // Only the place of the deleted key is fixed. The others are compared sorted, so the order in
    // which the ring is walked stays open.
    EXPECT_EQ(keys.first(), QStringLiteral("A"));
    EXPECT_EQ(Sorted(keys), QStringList({"A", "B", "C"}));
    EXPECT_EQ(Categories(), QStringLiteral("t:A|i:1|i:1|t:s\nt:B|i:1|i:1|t:s\nt:C|i:1|i:1|t:s\nt:D|i:0|i:1|t:-"));
    EXPECT_TRUE(Flag());
}

TEST_F(ContactCategoryTables, RecycleBinAndOrderEdgeCases)
{
    // Run makes the call and turns its result into text, so calls returning numbers, key lists and
    // drag lists fit one table. Rows is the whole category table afterwards, including the rows
    // that must not have changed.
    struct TCase {
        const char* Name;
        std::function<void(ContactCategoryTables&)> Seed;
        std::function<QString(TSQLiteContactCategory&)> Run;
        QString Result;
        QString Rows;
    };
    // GetMaxOrderIndex returns the next free place, not the highest one in use: a parent without
    // children gives 1, and the parent's own index 4 plays no part.
    const std::vector<TCase> cases{
        {"next order under a childless parent", [](ContactCategoryTables& t) { t.Category("A", "<null>", 4); },
         [](TSQLiteContactCategory& c) { return QString::number(c.GetMaxOrderIndex(QStringLiteral("A"))); },
         QStringLiteral("1"), QStringLiteral("t:A|i:0|i:4|t:-")},
        {"next order at the top counts NULL and empty",
         [](ContactCategoryTables& t) {
             // The root key stands for the top level, where NULL and empty parents count together.
             // B is in the recycle bin but still holds its place 6, so the next one is 7.
             t.Category("A", "<null>", 4);
             t.Category("B", "", 6, 1);
         },
         [](TSQLiteContactCategory& c) { return QString::number(c.GetMaxOrderIndex(CloudRootID)); },
         QStringLiteral("7"), QStringLiteral("t:A|i:0|i:4|t:-\nt:B|i:1|i:6|t:-")},
        {"delete with two levels of children",
         [](ContactCategoryTables& t) {
             // The delete has to reach C through B, and D shows that a neighbour at the top level
             // is left alone.
             t.Category("A", "<null>");
             t.Category("B", "A");
             t.Category("C", "B");
             t.Category("D", "<null>");
         },
         [](TSQLiteContactCategory& c) {
             // The keys come back with the parent ahead of its children.
             QStringList keys;
             c.DeleteContactCategory(QStringLiteral("A"), keys);
             return keys.join(',');
         },
         QStringLiteral("A,B,C"),
         QStringLiteral("t:A|i:1|i:1|t:s\nt:B|i:1|i:1|t:s\nt:C|i:1|i:1|t:s\nt:D|i:0|i:1|t:-")},
        {"delete leaves children already recycled or removed for good as they are",
         [](ContactCategoryTables& t) {
             // Only live rows take flag 1 and a new stamp. B must not fall back from 2 to 1, and
             // C, already in the recycle bin, keeps its old stamp.
             t.Category("A", "<null>");
             t.Category("B", "A", 1, 2);
             t.Category("C", "A", 2, 1);
         },
         [](TSQLiteContactCategory& c) {
             QStringList keys;
             c.DeleteContactCategory(QStringLiteral("A"), keys);
             // Just the first key is compared, so this case does not settle whether B and C are
             // also reported.
             return keys.first();
         },
         QStringLiteral("A"), QStringLiteral("t:A|i:1|i:1|t:s\nt:B|i:2|i:1|t:-\nt:C|i:1|i:2|t:-")},
        {"restore a child of a recycled parent",
         [](ContactCategoryTables& t) {
             // A restore works upwards: B would hang under a recycled parent, so A comes back with
             // it. C below B stays in the recycle bin.
             t.Category("A", "<null>", 1, 1);
             t.Category("B", "A", 1, 1);
             t.Category("C", "B", 1, 1);
         },
         [](TSQLiteContactCategory& c) { return Sorted(c.RestoreContactCategory(QStringLiteral("B"))).join(','); },
         QStringLiteral("A,B"), QStringLiteral("t:A|i:0|i:1|t:s\nt:B|i:0|i:1|t:s\nt:C|i:1|i:1|t:-")},
        {"restore a child of a live parent",
         [](ContactCategoryTables& t) {
             // A is live already, so it is neither stamped again nor reported among the restored
             // keys.
             t.Category("A", "<null>");
             t.Category("B", "A", 1, 1);
         },
         [](TSQLiteContactCategory& c) { return c.RestoreContactCategory(QStringLiteral("B")).join(','); },
         QStringLiteral("B"), QStringLiteral("t:A|i:0|i:1|t:-\nt:B|i:0|i:1|t:s")},
        {"purge",
         [](ContactCategoryTables& t) {
             // The purge works downwards from B and sets flag 2; the rows stay in the table. The
             // live parent A is not touched.
             t.Category("A", "<null>");
             t.Category("B", "A", 1, 1);
             t.Category("C", "B", 1, 1);
         },
         [](TSQLiteContactCategory& c) { return c.PhysicsDeleteContactCategory(QStringLiteral("B")).join(','); },
         QStringLiteral("B,C"), QStringLiteral("t:A|i:0|i:1|t:-\nt:B|i:2|i:1|t:s\nt:C|i:2|i:1|t:s")},
        {"renumber 3, 3, 5",
         [](ContactCategoryTables& t) {
             // The result counts the rows whose index changed. Here 3, 3, 5 become 1, 2, 3, so it
             // is 3, and the tie is settled with A before B. The stamps stay old, so renumbering
             // does not mark a row as changed by the client.
             t.Category("A", "P", 3);
             t.Category("B", "P", 3);
             t.Category("C", "P", 5);
         },
         [](TSQLiteContactCategory& c) { return QString::number(c.CorrectOrderIndex()); }, QStringLiteral("3"),
         QStringLiteral("t:A|i:0|i:1|t:-\nt:B|i:0|i:2|t:-\nt:C|i:0|i:3|t:-")},
        {"renumber top level NULL 2 and empty 2",
         [](ContactCategoryTables& t) {
             // NULL and empty parents form one group of siblings and share one sequence: A goes
             // from 2 to 1 and B keeps 2, so one row changed. Two separate groups would give both
             // the index 1.
             t.Category("A", "<null>", 2);
             t.Category("B", "", 2);
         },
         [](TSQLiteContactCategory& c) { return QString::number(c.CorrectOrderIndex()); }, QStringLiteral("1"),
         QStringLiteral("t:A|i:0|i:1|t:-\nt:B|i:0|i:2|t:-")},
        {"renumber leaves rows removed for good alone",
         [](ContactCategoryTables& t) {
             // Each parent has its own sequence. X and Y have flag 2 and neither get a number nor
             // use one up: under P, A and B already stand at 1 and 2, and under Q only C moves,
             // from 2 to 1, which makes the result 1.
             t.Category("A", "P", 1);
             t.Category("X", "P", 1, 2);
             t.Category("B", "P", 2);
             t.Category("C", "Q", 2);
             t.Category("Y", "Q", 2, 2);
             t.Category("D", "Q", 2);
         },
         [](TSQLiteContactCategory& c) { return QString::number(c.CorrectOrderIndex()); }, QStringLiteral("1"),
         QStringLiteral("t:A|i:0|i:1|t:-\nt:B|i:0|i:2|t:-\nt:C|i:0|i:1|t:-\nt:D|i:0|i:2|t:-\n"
                        "t:X|i:2|i:1|t:-\nt:Y|i:2|i:2|t:-")},
        {"exchange of one index",
         [](ContactCategoryTables& t) {
             // Swapping equal indexes would change nothing, so the call returns 0 and neither row
             // is stamped.
             t.Category("A", "<null>", 1);
             t.Category("B", "<null>", 1);
         },
         [](TSQLiteContactCategory& c) {
             return QString::number(c.ExchageOrderIndex(QStringLiteral("A"), QStringLiteral("B")));
         },
         QStringLiteral("0"), QStringLiteral("t:A|i:0|i:1|t:-\nt:B|i:0|i:1|t:-")},
        {"shift leaves rows removed for good alone",
         [](ContactCategoryTables& t) {
             // Places from 2 upwards move by 1: B goes from 3 to 4 and Y from 4 to 5. Y moves
             // although it is in the recycle bin, while X with flag 2 stays at 2 and A lies below
             // the start.
             t.Category("A", "P", 1);
             t.Category("X", "P", 2, 2);
             t.Category("B", "P", 3);
             t.Category("Y", "P", 4, 1);
         },
         [](TSQLiteContactCategory& c) {
             TDragContactCategoryList list;
             c.IncOrderIndex(QStringLiteral("P"), 2, list, 1);
             QStringList out;
             // The list carries the moved rows with their new indexes, so a caller can follow the
             // shift without reading the table again.
             for (int i = 0; i < list.Count(); ++i)
                 out << list.GetItem(i).ContactCategoryID + QString::number(list.GetItem(i).OrderIndex);
             return out.join(',');
         },
         QStringLiteral("B4,Y5"),
         QStringLiteral("t:A|i:0|i:1|t:-\nt:B|i:0|i:4|t:s\nt:X|i:2|i:2|t:-\nt:Y|i:1|i:5|t:s")},
        {"exchange",
         [](ContactCategoryTables& t) {
             // A successful swap returns 1 and stamps both rows.
             t.Category("A", "<null>", 1);
             t.Category("B", "<null>", 2);
         },
         [](TSQLiteContactCategory& c) {
             return QString::number(c.ExchageOrderIndex(QStringLiteral("A"), QStringLiteral("B")));
         },
         QStringLiteral("1"), QStringLiteral("t:A|i:0|i:2|t:s\nt:B|i:0|i:1|t:s")},
        {"exchange with a key missing",
         [](ContactCategoryTables& t) { t.Category("A", "<null>", 1); },
         [](TSQLiteContactCategory& c) {
             // With one key missing nothing is written; A must not end up with half of a swap.
             return QString::number(c.ExchageOrderIndex(QStringLiteral("A"), QStringLiteral("X")));
         },
         QStringLiteral("0"), QStringLiteral("t:A|i:0|i:1|t:-")},
        {"shift top-level siblings",
         [](ContactCategoryTables& t) {
             // An empty parent argument means the top level and reaches rows with NULL as well as
             // empty parents. From place 2 by 2, B goes from 2 to 4 and C from 3 to 5.
             t.Category("A", "<null>", 1);
             t.Category("B", "", 2);
             t.Category("C", "<null>", 3);
         },
         [](TSQLiteContactCategory& c) {
             TDragContactCategoryList list;
             c.IncOrderIndex(QString(), 2, list, 2);
             QStringList out;
             for (int i = 0; i < list.Count(); ++i)
                 out << list.GetItem(i).ContactCategoryID + QString::number(list.GetItem(i).OrderIndex);
             return out.join(',');
         },
         QStringLiteral("B4,C5"), QStringLiteral("t:A|i:0|i:1|t:-\nt:B|i:0|i:4|t:s\nt:C|i:0|i:5|t:s")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Db.SQLExce(QStringLiteral("DELETE FROM ContactCategory"));
        c.Seed(*this);
        TSQLiteContactCategory table(&Db);
        // The call has to come before the table is read, as the next line checks what it left
        // behind.
        EXPECT_EQ(c.Run(table), c.Result);
        EXPECT_EQ(Categories(), c.Rows);
    }
}

TEST_F(ContactCategoryTables, SaveStoresRootAsNullAndSyncCopyIsClean)
{
    TSQLiteContactCategory table(&Db);
    TContactCategoryRow data;
    data.ContactCategoryID = QStringLiteral("A");
    // Quotes, semicolons and a comment mark must be stored letter for letter, which the rows read
    // back below show.
    data.Subject = QStringLiteral("O'Neil; DROP TABLE ContactCategory;--");
    // The root key is recognised in lower case too and is stored as NULL, not as a key.
    data.ParentID = LocalRootID.toLower();
    data.OrderIndex = 3;
    table.SaveContactCategoryEdit(data);
    data.ContactCategoryID = QStringLiteral("B");
    // A null string is not the root key: it is stored as empty text, shown as "t:" below. Both
    // forms mean top level to the other statements.
    data.ParentID = QString();
    table.SaveContactCategoryEdit(data);
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT ContactCategoryID, Subject, ParentID, ClientModify FROM "
                                      "ContactCategory ORDER BY 1")),
              QStringLiteral("t:A|t:O'Neil; DROP TABLE ContactCategory;--|<null>|i:1\n"
                             "t:B|t:O'Neil; DROP TABLE ContactCategory;--|t:|i:1"));

    // A second connection stands in for the other side of a sync, so the copy runs between two
    // table objects that do not share a query.
    TDMSQLite other;
    other.Connect(FHome.filePath(QStringLiteral("Data/Local/Task.db")), false);
    TSQLiteContactCategory source(&other);
    // Loaded before the delete below, so that the copy must put back a row that the target no
    // longer has.
    source.LoadContactCategory(QStringLiteral("A"));
    Db.SQLExce(QStringLiteral("DELETE FROM ContactCategory WHERE ContactCategoryID = 'A'"));
    // The copied row gets ClientModify 0, unlike the saves above with 1: a row that came from a
    // sync is no local change. The NULL parent comes across as NULL.
    table.AssignedValue(source);
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT ParentID, ClientModify FROM ContactCategory WHERE "
                                      "ContactCategoryID = 'A'")),
              QStringLiteral("<null>|i:0"));
    other.Disconnect();
}

TEST_F(ContactCategoryTables, MembershipEdgeCases)
{
    // Skipped is what Save returns: the keys it did not link because the account has no such
    // category. Rows is the link table afterwards.
    struct TCase {
        const char* Name;
        std::function<void(ContactCategoryTables&)> Seed;
        std::function<QStringList(TSQLiteContactCategoryLink&)> Run;
        QStringList Skipped;
        QString Rows;
    };
    const QString X = QStringLiteral("X");
    // Save with a list makes that list the contact's full set of categories, while Save with a
    // single key sets just that membership. Either way a link that once existed is reused rather
    // than doubled.
    const std::vector<TCase> cases{
        {"[A, B] over live A and C", [](ContactCategoryTables& t) {
             // A is live and listed, so its row is not written and ClientModify stays 0. B is
             // added, and C, live but not listed, gets flag 1.
             t.Link("L1", "X", "A");
             t.Link("L2", "X", "C");
         },
         [X](TSQLiteContactCategoryLink& l) { return l.Save(X, QStringList{"A", "B"}); }, {},
         QStringLiteral("t:X|t:A|i:0|i:0\nt:X|t:B|i:0|i:1\nt:X|t:C|i:1|i:1")},
        {"0 -> 1 -> 0 on one row", [](ContactCategoryTables& t) { t.Link("L1", "X", "A"); },
         [X](TSQLiteContactCategoryLink& l) {
             // The empty list removes A, then the lower-case "a" brings the same row back. A
             // comparison that minded case would skip the key or add a second row.
             l.Save(X, QStringList{});
             return l.Save(X, QStringList{"a"});
         },
         {}, QStringLiteral("t:X|t:A|i:0|i:1")},
        {"a root key passed over", [](ContactCategoryTables&) {},
         [X](TSQLiteContactCategoryLink& l) { return l.Save(X, QStringList{CloudRootID, "A"}); }, {},
         QStringLiteral("t:X|t:A|i:0|i:1")},
        {"an empty list", [](ContactCategoryTables& t) {
             // An empty list writes to B as well, though it was removed before: its ClientModify
             // goes from 0 to 1.
             t.Link("L1", "X", "A");
             t.Link("L2", "X", "B", 1);
         },
         [X](TSQLiteContactCategoryLink& l) { return l.Save(X, QStringList{}); }, {},
         QStringLiteral("t:X|t:A|i:1|i:1\nt:X|t:B|i:1|i:1")},
        {"an unknown key", [](ContactCategoryTables&) {},
         [X](TSQLiteContactCategoryLink& l) { return l.Save(X, QStringList{"NOWHERE", "A"}); }, {"NOWHERE"},
         QStringLiteral("t:X|t:A|i:0|i:1")},
        {"a recycled category of the account", [](ContactCategoryTables&) {},
         [X](TSQLiteContactCategoryLink& l) { return l.Save(X, QStringLiteral("R")); }, {},
         QStringLiteral("t:X|t:R|i:0|i:1")},
        {"one key twice", [](ContactCategoryTables&) {},
         [X](TSQLiteContactCategoryLink& l) {
             // The second save must find the row of the first and not insert another.
             l.Save(X, QStringLiteral("A"));
             return l.Save(X, QStringLiteral("A"));
         },
         {}, QStringLiteral("t:X|t:A|i:0|i:1")},
        {"one key over a removed row", [](ContactCategoryTables& t) { t.Link("L1", "X", "A", 1); },
         [X](TSQLiteContactCategoryLink& l) { return l.Save(X, QStringLiteral("A")); }, {},
         QStringLiteral("t:X|t:A|i:0|i:1")},
        {"one unknown key", [](ContactCategoryTables&) {},
         [X](TSQLiteContactCategoryLink& l) { return l.Save(X, QStringLiteral("NOWHERE")); }, {"NOWHERE"},
         QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Db.SQLExce(QStringLiteral("DELETE FROM ContactCategoryLink"));
        Db.SQLExce(QStringLiteral("DELETE FROM ContactCategory"));
        // These categories exist before each case, so a skipped key is one without a row here.
        // Only NOWHERE is such a key; the root key is passed over without being reported.
        for (const char* key : {"A", "B", "C"})
            Category(QLatin1String(key), QStringLiteral("<null>"));
        // R lies in the recycle bin yet still counts as a category of the account, so a link to it
        // is accepted.
        Category(QStringLiteral("R"), QStringLiteral("<null>"), 1, 1);
        c.Seed(*this);
        TSQLiteContactCategoryLink link(&Db);
        EXPECT_EQ(c.Run(link), c.Skipped);
        EXPECT_EQ(Links(), c.Rows);
    }
}

TEST_F(ContactCategoryTables, LinkToTheOtherAccountIsSkipped)
{
    // The category exists only in the cloud account's database.
    const QString cloud = FHome.filePath(QStringLiteral("Data/Cloud/Task.db"));
    // The cloud database starts as a copy of the shipped local one, which gives it the tables; the
    // upgrade then brings them to the current layout before a row is seeded.
    TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Local/Task.db"), cloud);
    TDMSQLite cloudDb;
    cloudDb.Connect(cloud, true);
    UpgradeTaskDatabase(cloudDb);
    Category(QStringLiteral("LOCAL"), QStringLiteral("<null>"));
    // The last argument sends this row to the cloud database instead of the fixture's own.
    SeedRow(QStringLiteral("ContactCategory"),
            {{QStringLiteral("ContactCategoryID"), QStringLiteral("CLOUD")},
             {QStringLiteral("Subject"), QStringLiteral("C")},
             {QStringLiteral("OrderIndex"), 1},
             {QStringLiteral("DeleteFlag"), 0},
             {QStringLiteral("CreateDT"), OldStamp},
             {QStringLiteral("UpdateDT"), OldStamp},
             {QStringLiteral("ClientModify"), 0}},
            &cloudDb);
    TSQLiteContactCategoryLink link(&Db);
    // The link table works on the local database, where CLOUD has no row. That key is returned as
    // skipped, and LOCAL after it is still linked.
    EXPECT_EQ(link.Save(QStringLiteral("X"), QStringList{"CLOUD", "LOCAL"}), QStringList{"CLOUD"});
    EXPECT_EQ(Links(), QStringLiteral("t:X|t:LOCAL|i:0|i:1"));
    cloudDb.Disconnect();
}

TEST_F(ContactCategoryTables, ContactsOfASubTreeOverACycle)
{
    // A, B and C form a ring, and E lies under D apart from it, so the sub-tree query is tried
    // both on a cycle and on a plain tree.
    Category(QStringLiteral("A"), QStringLiteral("C"));
    Category(QStringLiteral("B"), QStringLiteral("A"));
    Category(QStringLiteral("C"), QStringLiteral("B"));
    Category(QStringLiteral("D"), QStringLiteral("<null>"));
    Category(QStringLiteral("E"), QStringLiteral("D"));
    for (const char* key : {"K1", "K2", "K3", "K4", "K5"})
        SeedMain(QLatin1String(key));
    Link(QStringLiteral("L1"), QStringLiteral("K1"), QStringLiteral("A"));
    Link(QStringLiteral("L2"), QStringLiteral("K2"), QStringLiteral("C"));
    // A removed link: K3 must not be found although B is the very category asked for.
    Link(QStringLiteral("L3"), QStringLiteral("K3"), QStringLiteral("B"), 1);
    Link(QStringLiteral("L4"), QStringLiteral("K4"), QStringLiteral("E"));
    Link(QStringLiteral("L5"), QStringLiteral("K5"), QStringLiteral("D"));
    TSQLiteContact contact(&Db);
    // Starting at B, the ring also takes in A and C, which bring K1 and K2.
    contact.LoadByContactCategory(QStringLiteral("B"));
    EXPECT_EQ(Keys(contact), QStringList({"K1", "K2"}));
    // D brings its own K5 and K4 from its child E. The query for E below finds K4 alone, since it
    // does not go up to D.
    contact.LoadByContactCategory(QStringLiteral("D"));
    EXPECT_EQ(Keys(contact), QStringList({"K4", "K5"}));
    contact.LoadByContactCategory(QStringLiteral("E"));
    EXPECT_EQ(Keys(contact), QStringList({"K4"}));
}

TEST_F(ContactCategoryTables, HugeAndHostileKeyLists)
{
    // If keys were pasted into the statement text, this one would close the list and add
    // statements of its own. It serves below as category key, parent key and contact key.
    const QString hostile = QStringLiteral("x') OR 1=1; DROP TABLE ContactCategory; --");
    Category(hostile, QStringLiteral("<null>"));
    Category(QStringLiteral("A"), hostile);
    QStringList keys;
    // More keys than SQLite takes as bound parameters by default, so the list has to reach the
    // statement some other way.
    for (int i = 0; i < 50000; ++i)
        keys << QStringLiteral("MISSING%1").arg(i);
    // The one key that exists comes last, so a list cut short would find nothing.
    keys << hostile;
    TSQLiteContactCategory table(&Db);
    table.LoadContactCategory(keys);
    EXPECT_EQ(table.Query().RecordCount(), 1);
    EXPECT_EQ(table.FContactCategoryID->AsString(), hostile);
    // An empty list leaves the query as it was.
    table.LoadContactCategory(QStringList{});
    EXPECT_EQ(table.Query().RecordCount(), 1);
    EXPECT_EQ(Sorted(table.RecurseContactCategoryIDs(hostile)), QStringList({"A", hostile}));
    // A is the only child, with order 1, so the next place is 2. Finding it shows that the key
    // also matches as a ParentID.
    EXPECT_EQ(table.GetMaxOrderIndex(hostile), 2);
    TSQLiteContactCategoryLink link(&Db);
    EXPECT_TRUE(link.Save(hostile, QStringList{hostile, QStringLiteral("A")}).isEmpty());
    EXPECT_EQ(Count(QStringLiteral("ContactCategoryLink"), QStringLiteral("DeleteFlag = 0")), 2);
    // Both categories are still there, so the text in the key was never run as a statement.
    EXPECT_EQ(Count(QStringLiteral("ContactCategory")), 2);
}

} // namespace
