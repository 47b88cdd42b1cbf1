// The knowledge, diary and dream caches and their edit buffers: what a
// buffer made from a cache writes, which announcements each cache takes,
// the random start-up picks, the dream table's own rules, and the cache
// load over stored values of every storage class.
#include "KnowledgeFixture.h"

#include "knowledge/store/FormMgr.DiaryEdit.h"
#include "knowledge/store/FormMgr.DreamEdit.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "knowledge/store/KnowledgeStoreRegistration.h"
#include "knowledge/store/SQLite.Diary.h"
#include "knowledge/store/SQLite.Dream.h"
#include "knowledge/store/SQLite.Knowledge.h"

#include <QRegularExpression>
#include <QSet>

#include <random>

#include <sqlcipher/sqlite3.h>

namespace {

using namespace KnowledgeTest;

class KnowledgeCaches : public KnowledgeFixture {
protected:
    // The row's columns as "column=value" for the named columns.
    QStringList Row(const QString& table, const QString& key, const QStringList& columns, bool cloud = true)
    {
        // One lookup per column, with the results in the order of the names given. Tests rely on
        // that order when they replace an expected value by its position.
        QStringList values;
        for (const QString& column : columns)
            values << column + "=" + Value(table, key, column, cloud);
        return values;
    }
    // The entry's date and both of its stamps are OldStamp and ClientModify is 0, so a save shows
    // up as a changed UpdateDT and a ClientModify of 1.
    void SeedDiary(const QString& key, int deleteFlag = 0, bool cloud = true)
    {
        Knowledge(cloud).SQLExce("INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, "
                                 "CreateDT, UpdateDT, ClientModify) VALUES (:k, :c, :k, :b, 0, :d, :c, :c, 0)",
                                 {{"k", key}, {"b", "<p>" + key + "</p>"}, {"d", deleteFlag}, {"c", OldStamp}});
    }
    // Dreams live in the task database, unlike documents and diary entries. The given time is used
    // for both CreateDT and UpdateDT, which lets a test set the order of loading.
    void SeedDream(const QString& key, int deleteFlag = 0, qint64 created = OldStamp, bool cloud = true)
    {
        Task(cloud).SQLExce("INSERT INTO Dream (DreamID, Subject, Picture, PictureFile, Status, ParentID, OrderIndex, "
                            "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :k, X'0102', 'a.png', 1, '', "
                            "0, :d, :c, :c, 0)",
                            {{"k", key}, {"d", deleteFlag}, {"c", created}});
    }
};

const QStringList KnowledgeColumns = {"Subject", "RemarkText", "ParentID", "OrderIndex", "ImageIndex", "DocType",
                                      "Encrypte", "DeleteFlag", "UpdateDT", "ClientModify"};

// The cache is loaded first and the row is then changed in the database, so the cache holds an old
// copy. An operation on that copy must write its own columns and the two change marks, and must
// not put the old values of the other columns back. Five operations against three outside changes
// give fifteen cases.
TEST_F(KnowledgeCaches, ABufferFromTheCacheWritesOnlyWhatItsOperationChanged)
{
    const struct {
        const char* Name;
        std::function<void(TDataMgrKnowledge&)> Operation;
        QStringList Changed; // column=value, besides UpdateDT and ClientModify
    } operations[] = {
        {"SaveSubject", [](TDataMgrKnowledge& c) { c.SaveSubject(true, "K", "renamed"); }, {"Subject=renamed"}},
        {"SaveImageIndex", [](TDataMgrKnowledge& c) { c.SaveImageIndex(true, "K", 7); }, {"ImageIndex=7"}},
        {"SaveEncrypte", [](TDataMgrKnowledge& c) { c.SaveEncrypte(true, "K", true); }, {"Encrypte=1"}},
        {"SaveDocType", [](TDataMgrKnowledge& c) { c.SaveDocType(true, "K", 2); }, {"DocType=2"}},
        {"SetParentIDOrderIndex", [](TDataMgrKnowledge& c) { c.SetParentIDOrderIndex(true, "K", "Q", 1); },
         {"ParentID=Q", "OrderIndex=1"}},
    };
    const struct {
        const char* Name;
        const char* Sql;
    } behindTheBack[] = {
        {"the body saved", "UPDATE Knowledge SET RemarkText = '<p>saved later</p>' WHERE KnowledgeID = 'K'"},
        {"moved to the bin", "UPDATE Knowledge SET DeleteFlag = 1 WHERE KnowledgeID = 'K'"},
        {"renamed by a synchronisation", "UPDATE Knowledge SET Subject = 'synchronised' WHERE KnowledgeID = 'K'"},
    };
    for (const auto& op : operations) {
        for (const auto& back : behindTheBack) {
            SCOPED_TRACE(testing::Message() << op.Name << " after " << back.Name);
            // Each case starts from the same three rows, so nothing is left over from the case
            // before.
            Knowledge().SQLExce("DELETE FROM Knowledge");
            Seed("P", QVariant(), 1);
            Seed("Q", QVariant(), 2);
            Seed("K", QString("P"), 4);
            SharedKnowledge().LoadKnowledge();
            Knowledge().SQLExce(back.Sql);
            // Taken after the outside change and before the operation, so the expected row already
            // contains what the operation has to leave alone.
            QStringList expected = Row("Knowledge", "K", KnowledgeColumns);
            for (const QString& change : op.Changed + QStringList{"UpdateDT=" + QString::number(NowSeconds()),
                                                                  "ClientModify=1"}) {
                const QString column = change.section('=', 0, 0);
                // The pattern covers one whole item: "Subject=synchronised" becomes
                // "Subject=renamed" when the operation renames, while the other operations leave
                // it as it is. The anchor at the start keeps a column name from matching inside
                // another item.
                expected.replaceInStrings(QRegularExpression("^" + column + "=.*$"), change);
            }
            op.Operation(SharedKnowledge());
            EXPECT_EQ(Row("Knowledge", "K", KnowledgeColumns), expected);
        }
    }

    // The same for the diary's subject.
    for (const auto& back : {"UPDATE Diary SET RemarkText = '<p>saved later</p>'", "UPDATE Diary SET DeleteFlag = 1"}) {
        SCOPED_TRACE(back);
        Knowledge().SQLExce("DELETE FROM Diary");
        SeedDiary("D");
        SharedDiary().LoadDiary();
        Knowledge().SQLExce(back);
        const QStringList columns = {"Subject", "RemarkText", "DeleteFlag", "DiaryDT", "UpdateDT", "ClientModify"};
        QStringList expected = Row("Diary", "D", columns);
        // The positions follow the list of columns above: 0 is Subject, 4 is UpdateDT and 5 is
        // ClientModify. Body, flag and date stay as they were read.
        expected[0] = "Subject=renamed";
        expected[4] = "UpdateDT=" + QString::number(NowSeconds());
        expected[5] = "ClientModify=1";
        SharedDiary().SaveSubject(true, "D", "renamed");
        EXPECT_EQ(Row("Diary", "D", columns), expected);
    }
}

// The diary cache reads the stored columns and applies the rules of
// TSQLiteDiary::PrepareCacheLoad itself (a date not above 0 is no date,
// CloudAccount that of the database): every cell equals what a plain load
// of that statement gives, for values of every storage class.
TEST_F(KnowledgeCaches, TheDiaryCacheHoldsWhatItsStatementSelects)
{
    // These are SQL literals that go into the statement as text, quotes included, so that '12' and
    // 12 or X'01' would reach SQLite as different storage classes. They sit around the limits:
    // zero, below zero, fractions and the ends of the 64-bit range.
    const QStringList dates = {"NULL", "0", "-1", "-86400", "1", "1700000000", "253402300799", "253402300800",
                               "9223372036854775807", "-9223372036854775808", "1.5", "0.5", "-0.5", "1e300",
                               "'abc'", "'2020-01-02 03:04:05'", "''", "X'01'"};
    const QStringList flags = {"NULL", "0", "1", "2", "-1", "3000000000", "'yes'", "'abc'", "0.5", "X'00'"};
    const QStringList subjects = {"NULL", "''", "'text'", "42", "1.25", "X'4142'"};
    // Zero is repeated so that enough rows count as live; the other entries test which stored
    // forms of the flag the load accepts.
    const QStringList deleteFlags = {"0", "0", "0", "1", "NULL", "'0'", "0.0", "2"};
    // Every value of the dates in each date column, the others mixed in.
    const int rows = int(dates.size()) * 3;
    for (bool cloud : {true, false}) {
        for (int n = 0; n < rows; ++n) {
            // Steps through a list with a stride, starting over at its end. For n = 1 the three
            // date columns take entries 1, 5 and 7. The strides 5 and 7 share no factor with 18,
            // so each date column meets all 18 dates, but in a different mix.
            const auto pick = [n](const QStringList& values, int stride) { return values.at((n * stride) % values.size()); };
            // Some keys are made long, such as n = 3 with "K3-" and 40 more letters, so that short
            // and long texts both pass through the load.
            const QString key = n % 7 == 3 ? QString("K%1-").arg(n) + QString(40, 'x') : QString("K%1").arg(n);
            Knowledge(cloud).SQLExce(QString("INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, "
                                             "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('%1', %2, %3, "
                                             "'<p>b</p>', %4, %5, %6, %7, %8)")
                                         .arg(key, pick(dates, 1), pick(subjects, 1), pick(flags, 1),
                                              pick(deleteFlags, 1), pick(dates, 5), pick(dates, 7), pick(flags, 3)));
        }
    }
    TDataMgrDiary& cache = SharedDiary();
    cache.LoadDiary();
    const TMemData& loaded = *cache.MemData();

    // A second dataset with the same fields is filled by the general statement load. It is the
    // yardstick for the cache's own way of reading.
    TMemData expected;
    for (const TMemField* field : loaded.Fields())
        expected.AddField(field->FieldName(), field->DataType(), field->Size());
    expected.Open();
    // Cloud first, then local: the rows are compared by position, so this has to be the order in
    // which the cache loads the accounts.
    for (bool cloud : {true, false}) {
        TSQLiteDiary diary(&Knowledge(cloud));
        Platform::TSqlStatement statement = diary.PrepareCacheLoad(cloud);
        expected.LoadFromStatement(statement);
    }

    ASSERT_EQ(loaded.RecordCount(), expected.RecordCount());
    // More than 54 of the 108 stored rows must be loaded; otherwise two nearly empty datasets
    // would agree and prove little.
    EXPECT_GT(loaded.RecordCount(), rows);
    for (int row = 0; row < loaded.RecordCount(); ++row) {
        // The slot is looked up in each dataset on its own, because the same row number need not
        // mean the same slot in both.
        const int slot = loaded.SlotAt(row), expectedSlot = expected.SlotAt(row);
        for (int field = 0; field < loaded.FieldCount(); ++field) {
            SCOPED_TRACE(testing::Message() << "row " << row << " ("
                                            << expected.SlotValue(expectedSlot, 0).toString().toStdString()
                                            << "), field " << loaded.Fields()[size_t(field)]->FieldName().toStdString());
            // Null is checked apart from the value, so an empty text or a zero cannot pass for a
            // missing value.
            EXPECT_EQ(loaded.SlotIsNull(slot, field), expected.SlotIsNull(expectedSlot, field));
            EXPECT_EQ(loaded.SlotValue(slot, field), expected.SlotValue(expectedSlot, field));
        }
    }
}

// The three caches take an announced buffer alike: a new one is added, an
// edited one updates a row held, and one not live is ignored; so is one
// the cache announced itself, and every one while the cache is not open.
TEST_F(KnowledgeCaches, TheCacheLoadReadsEveryStoredValueAsItsConvertingStatementDoes)
{
    // One awkward value per row in one column, the rest plain, in both
    // accounts: the cache must hold what the dataset's own load makes of
    // TSQLiteKnowledge::PrepareCacheRow (top-level parents as the root,
    // stamps not above 0 as NULL, other storage classes converted).
    const QStringList values = {"NULL", "0", "-1", "7", "2147483648", "1099511627776", "253402300799",
                                "253402300800", "0.5", "-0.5", "1.5", "'abc'", "'12'", "'12abc'", "''", "'   '",
                                "' x'", "'  \t'", "X''", "X'2020'", "X'3132'", "X'00'"};
    const QStringList columns = {"Subject", "ParentID", "OrderIndex", "ImageIndex", "DocType", "Encrypte",
                                 "CreateDT", "UpdateDT", "ClientModify"};
    for (bool cloud : {true, false}) {
        // Counting starts again for each account, so both hold the same keys and only the account
        // tells the rows apart.
        int n = 0;
        for (const QString& column : columns) {
            for (const QString& value : values) {
                const QString key = QString("R%1").arg(n++);
                // First a plain row, then one column of it is overwritten. A difference in the
                // dump can thus be traced to a single column and value. The parent R0 is itself
                // one of the seeded rows.
                Knowledge(cloud).SQLExce("INSERT INTO Knowledge (KnowledgeID, Subject, ParentID, OrderIndex, "
                                         "ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, "
                                         "ClientModify) VALUES (:k, 'plain', 'R0', 1, 25, 0, 0, 0, 1700000000, "
                                         "1700000000, 0)",
                                         {{"k", key}});
                // The column name and the literal are put into the text, as a name cannot be bound
                // and the literal must keep its storage class. The key is still bound.
                Knowledge(cloud).SQLExce(QString("UPDATE Knowledge SET %1 = %2 WHERE KnowledgeID = :k").arg(column, value),
                                         {{"k", key}});
            }
        }
        // The key and the subject are blobs with the bytes of "AB" and "CD", and the columns not
        // named take their defaults. This is the one extra live row in the count below.
        Knowledge(cloud).SQLExce("INSERT INTO Knowledge (KnowledgeID, Subject, DeleteFlag) VALUES (X'4142', X'4344', 0)");
        // The flag 1 keeps this row out of the load, so it is not part of the count.
        Knowledge(cloud).SQLExce("INSERT INTO Knowledge (KnowledgeID, Subject, DeleteFlag) VALUES ('GONE', 'x', 1)");
    }
    SharedKnowledge().LoadKnowledge();

    // The load serves to set up the fields as the cache has them; the rows are then thrown away
    // and read again one at a time.
    TDataMgrKnowledge reference;
    reference.LoadKnowledge();
    TMemData& data = *reference.MemData();
    data.EmptyTable();
    for (bool cloud : {true, false}) {
        TSQLiteKnowledge table(&Knowledge(cloud));
        Platform::TSqlStatement one = table.PrepareCacheRow();
        // This statement sets the order of the reference rows. As the dumps are compared as lists,
        // the cache must load in the same order: parent, position, then key.
        Platform::TSqlStatement live = Knowledge(cloud).Prepare(
            "SELECT rowid FROM Knowledge WHERE DeleteFlag = 0 ORDER BY ParentID, OrderIndex, KnowledgeID");
        while (live.Step()) {
            // The statement is used again for each row, and SQLite takes new bindings only after a
            // reset.
            one.Reset();
            one.Bind(":RowID", live.ColumnInt64(0));
            one.Bind(":RootID", AccountRootID(cloud));
            one.Bind(":CloudAccount", cloud ? 1 : 0);
            // Each row id must yield exactly one row. Zero would mean that the row statement
            // leaves out something the live list contains.
            ASSERT_EQ(data.LoadFromStatement(one), 1);
        }
    }
    const auto dump = [](const TMemData& d) {
        QStringList rows;
        for (int row = 0; row < d.RecordCount(); ++row) {
            QStringList cells;
            for (int f = 0; f < d.FieldCount(); ++f) {
                const QVariant v = d.ValueAt(row, f);
                // The type is part of the cell, so the number 12 ("int:12") and the text 12
                // ("QString:12") count as different.
                cells << (!v.isValid() ? QString("<null>") : QString("%1:%2").arg(v.typeName(), v.toString()));
            }
            rows << cells.join('|');
        }
        return rows;
    };
    // 22 values in 9 columns give 198 rows, and the blob row makes 199; for two accounts that is
    // 398.
    EXPECT_EQ(data.RecordCount(), 2 * (values.size() * columns.size() + 1));
    EXPECT_EQ(dump(*SharedKnowledge().MemData()), dump(data));
}

// One loop runs all three caches through the same 24 cases each: new or edited, three delete
// flags, sent by the cache itself or by another, cache open or closed. What differs between the
// caches is held in the table of functions, so a new cache needs an entry there and no new test.
TEST_F(KnowledgeCaches, AnnouncedBuffersReachTheCachesByTheSameRules)
{
    // Stands in for the tree and counts calls of either kind, so one wrong extra call of the other
    // kind shows as well.
    struct TTold : IKnowledgeTreeView {
        int Count = 0;
        void SyncUpdateKnowledge(TFormMgrKnowledgeEdit*) override { ++Count; }
        void SyncUpdateKnowledgeBase(TDataMgrKnowledge*) override { ++Count; }
    } tree;
    SharedKnowledge().SetKnowledgeTreeView(&tree);
    enum TResult { Ignored, Appended, Updated };
    // The functions hide which manager and which edit buffer a case uses. The two flags at the end
    // say where the caches really differ: in raising the token and in telling the tree.
    struct TKind {
        const char* Name;
        std::function<void()> Reset;            // seeds "H" and empties the cache
        std::function<void()> Open;             // loads the cache
        std::function<int()> Rows;              // rows of the cache
        std::function<QString()> HeldSubject;   // subject of the cached "H"
        std::function<void(bool isNew, int flag, bool bySelf)> Announce;
        std::function<qint32()> Token;
        bool TokenFollows;                      // an accepted announcement raises the token
        bool TellsTree;
    };
    const std::vector<TKind> kinds = {
        {"knowledge",
         [&] {
             // The row is replaced before the cache is closed, so a later Open reads a single
             // fresh "H" and a case without Open meets a closed cache.
             Knowledge().SQLExce("DELETE FROM Knowledge");
             Seed("H", QVariant());
             SharedKnowledge().MemData()->Close();
         },
         [&] { SharedKnowledge().LoadKnowledge(); }, [&] { return SharedKnowledge().MemData()->RecordCount(); },
         [&] { return SharedKnowledge().LocateKnowledge(true, "H") ? SharedKnowledge().FSubject->AsString() : QString(); },
         [&](bool isNew, int flag, bool bySelf) {
             // The change is made in the edit buffer and then saved, which is what sends the
             // announcement. The argument of the save names the sender: a cache given here must
             // ignore the message as its own, while a null pointer means that it comes from
             // elsewhere.
             TFormMgrKnowledgeEdit edit;
             if (isNew)
                 edit.NewKnowledgeEdit(true, "", 9);
             else
                 edit.GetKnowledgeEdit(true, "H");
             edit.EditCache();
             edit.FSubject->SetAsString("announced");
             edit.FDeleteFlag->SetAsInteger(flag);
             edit.PostCache();
             edit.SaveKnowledgeEdit(bySelf ? &SharedKnowledge() : nullptr);
         },
         [&] { return SharedKnowledge().ModifyToken(); }, true, true},
        {"diary",
         [&] {
             Knowledge().SQLExce("DELETE FROM Diary");
             SeedDiary("H");
             SharedDiary().MemData()->Close();
         },
         [&] { SharedDiary().LoadDiary(); }, [&] { return SharedDiary().MemData()->RecordCount(); },
         [&] { return SharedDiary().LocateDiary(true, "H") ? SharedDiary().FSubject->AsString() : QString(); },
         [&](bool isNew, int flag, bool bySelf) {
             // The same steps through the diary's buffer. A new entry needs a date and a subject,
             // and both are given before the subject is overwritten.
             TFormMgrDiaryEdit edit;
             if (isNew)
                 edit.NewDiaryEdit(true, Now, "x");
             else
                 edit.GetDiaryEdit(true, "H");
             edit.EditCache();
             edit.FSubject->SetAsString("announced");
             edit.FDeleteFlag->SetAsInteger(flag);
             edit.PostCache();
             edit.SaveDiaryEdit(bySelf ? &SharedDiary() : nullptr);
         },
         [&] { return SharedDiary().ModifyToken(); }, false, false},
        {"dream",
         [&] {
             Task().SQLExce("DELETE FROM Dream");
             SeedDream("H");
             SharedDream().MemData()->Close();
         },
         [&] { SharedDream().LoadDream(); }, [&] { return SharedDream().MemData()->RecordCount(); },
         [&] { return SharedDream().LocateDream(true, "H") ? SharedDream().FSubject->AsString() : QString(); },
         [&](bool isNew, int flag, bool bySelf) {
             // The same steps through the dream's buffer, whose new row needs only the account.
             TFormMgrDreamEdit edit;
             if (isNew)
                 edit.NewDreamEdit(true);
             else
                 edit.GetDreamEdit(true, "H");
             edit.EditCache();
             edit.FSubject->SetAsString("announced");
             edit.FDeleteFlag->SetAsInteger(flag);
             edit.PostCache();
             edit.SaveDreamEdit(bySelf ? &SharedDream() : nullptr);
         },
         [] { return 0; }, false, false},
    };
    for (const TKind& kind : kinds) {
        for (bool isNew : {true, false}) {
            for (int flag : {0, 1, 2}) {
                for (bool bySelf : {true, false}) {
                    for (bool open : {true, false}) {
                        SCOPED_TRACE(testing::Message() << kind.Name << (isNew ? " new" : " edit") << " flag " << flag
                                                        << (bySelf ? " by itself" : " by another")
                                                        << (open ? " open" : " closed"));
                        kind.Reset();
                        if (open)
                            kind.Open();
                        // Taken after the optional load and before the announcement, so the checks
                        // below measure the announcement alone.
                        const int rows = kind.Rows();
                        const qint32 token = kind.Token();
                        tree.Count = 0;
                        kind.Announce(isNew, flag, bySelf);
                        // Any one reason is enough to ignore the buffer: a closed cache, its own
                        // message or a flag other than 0. Of the 24 cases, the two that are open,
                        // sent by another and have flag 0 are taken: the new one is appended and
                        // the edit updates the row.
                        const TResult expected = !open || bySelf || flag != 0 ? Ignored : isNew ? Appended : Updated;
                        EXPECT_EQ(kind.Rows(), rows + (expected == Appended ? 1 : 0));
                        if (open) {
                            // "H" must keep its subject when a new row is appended and when an
                            // edit is ignored, even though the edit has been saved. A closed cache
                            // has no row to look up, so it is not asked.
                            EXPECT_EQ(kind.HeldSubject(), expected == Updated ? "announced" : "H");
                        }
                        // The token rises by exactly one for an accepted message, and for the
                        // knowledge cache alone. An ignored message must leave it as it was.
                        EXPECT_EQ(kind.Token(), token + (expected != Ignored && kind.TokenFollows ? 1 : 0));
                        EXPECT_EQ(tree.Count, expected != Ignored && kind.TellsTree ? 1 : 0);
                    }
                }
            }
        }
    }
    // The view is a local object of this test, so the cache has to let go of the pointer before it
    // goes out of scope.
    SharedKnowledge().SetKnowledgeTreeView(nullptr);
}

TEST_F(KnowledgeCaches, RandomPicksDrawLiveLabelledDocumentsCloudFirst)
{
    std::mt19937 engine(7);
    // The source must return a number from 0 to n - 1. The distribution includes both of its ends,
    // hence the n - 1. The engine is held by reference and must live as long as this source is in
    // use.
    SharedKnowledge().SetRandomSource([&engine](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(engine)); });
    TSuccMaximKnowledge a, b;
    // None: both cleared.
    a.KnowledgeID = b.KnowledgeID = "stale";
    // Without a candidate the old keys must be cleared, or a caller would go on showing a document
    // that was not drawn.
    SharedKnowledge().GetRandomSuccKnowledge(a, b);
    EXPECT_TRUE(a.KnowledgeID.isEmpty() && b.KnowledgeID.isEmpty() && !a.CloudAccount);
    SharedKnowledge().GetRandomMaxim(a);
    EXPECT_TRUE(a.KnowledgeID.isEmpty());

    // The last argument is the label: 2 makes a document a candidate for the pair, 1 for the
    // maxim. These two have the label but carry delete flags 1 and 2, so they must not be drawn.
    Seed("BIN", QVariant(), 1, 1, true, "bin", 2);
    Seed("GONE", QVariant(), 1, 2, false, "gone", 2);
    Seed("S1", QVariant(), 1, 0, false, "one", 2);
    SharedKnowledge().GetRandomSuccKnowledge(a, b);
    // With a single candidate both results are that document; neither is left empty.
    EXPECT_EQ(a.KnowledgeID + b.KnowledgeID, "S1S1") << "one candidate twice";
    EXPECT_FALSE(a.CloudAccount);
    Seed("S2", QVariant(), 1, 0, true, "two", 2);
    // A draw that did not exclude the first pick would give equal keys about every second time, so
    // twenty rounds would show it.
    for (int i = 0; i < 20; ++i) {
        SharedKnowledge().GetRandomSuccKnowledge(a, b);
        EXPECT_NE(a.KnowledgeID, b.KnowledgeID) << "two candidates: two documents";
    }
    Seed("S3", QVariant(), 2, 0, true, "three", 2);
    QSet<QString> drawn;
    // Sixty pairs from three candidates are enough for each to turn up, and the fixed seed makes
    // the result the same in each run.
    for (int i = 0; i < 60; ++i) {
        SharedKnowledge().GetRandomSuccKnowledge(a, b);
        EXPECT_NE(a.KnowledgeID, b.KnowledgeID);
        drawn << a.KnowledgeID << b.KnowledgeID;
    }
    EXPECT_EQ(drawn, QSet<QString>({"S1", "S2", "S3"}));
    // Cloud candidates first: the first draw of a source that always says 0.
    SharedKnowledge().SetRandomSource([](int) { return 0; });
    SharedKnowledge().GetRandomSuccKnowledge(a, b);
    // S1 is local and was stored first, yet index 0 gives a cloud document, so the candidates are
    // ordered by account and not by age.
    EXPECT_TRUE(a.CloudAccount);
    EXPECT_TRUE(a.KnowledgeID == "S2" || a.KnowledgeID == "S3");
    Seed("M", QVariant(), 3, 0, false, "maxim", 1);
    SharedKnowledge().GetRandomMaxim(a);
    // The maxim is drawn by its own label: the three documents labelled 2 do not come into
    // question.
    EXPECT_EQ(a.KnowledgeID, "M");
    // Hidden accounts are still drawn from.
    Center->SetLocalAccountHide(true);
    SharedKnowledge().GetRandomMaxim(a);
    EXPECT_EQ(a.KnowledgeID, "M");
}

TEST_F(KnowledgeCaches, Dreams)
{
    // The picture's file name of either system's path.
    for (const auto& [path, name] : {std::pair<QString, QString>{"C:\\pics\\a.jpg", "a.jpg"}, {"/home/u/a.png", "a.png"}}) {
        // Only the file name may be stored, whichever separator the path uses. The Windows path
        // must be cut correctly on other systems too, where a backslash is an ordinary character
        // in a name.
        TFormMgrDreamEdit edit;
        edit.NewDreamEdit(true);
        edit.EditCache();
        edit.FPictureFile->SetAsString(path);
        edit.PostCache();
        edit.SaveDreamEdit(nullptr);
        EXPECT_EQ(Value("Dream", edit.FDreamID->AsString(), "PictureFile"), name);
    }
    // A purged dream is never loaded; newest first.
    Task().SQLExce("DELETE FROM Dream");
    // The third argument is the creation time, so NEW (200) has to come before OLD (100). PURGED
    // and BINNED are newer still and would lead the list if their flags were not respected.
    SeedDream("OLD", 0, 100);
    SeedDream("NEW", 0, 200);
    SeedDream("PURGED", 2, 300);
    SeedDream("BINNED", 1, 400);
    SharedDream().LoadDream();
    // Two of the four rows are live; flag 1 keeps a dream out of the load just as flag 2 does.
    ASSERT_EQ(SharedDream().MemData()->RecordCount(), 2);
    SharedDream().MemData()->First();
    EXPECT_EQ(SharedDream().FDreamID->AsString(), "NEW");
    EXPECT_FALSE(SharedDream().LocateDream(true, "PURGED"));
    EXPECT_TRUE(TFormMgrDreamEdit::RestoreDreamEdit(true, "BINNED"));
    EXPECT_TRUE(SharedDream().LocateDream(true, "BINNED")) << "a restored dream is read into the cache at once";
    EXPECT_TRUE(TFormMgrDreamEdit::PhysicsDeleteDreamEdit(true, "NEW"));
    // Purging marks the row with flag 2 and leaves it in the table, where the next check still
    // finds it.
    EXPECT_EQ(Value("Dream", "NEW", "DeleteFlag"), "2");
    EXPECT_FALSE(SharedDream().LocateDream(true, "NEW")) << "a purged dream leaves the cache";
    // A plain delete would set the flag back from 2 to 1 and make the dream look restorable, so it
    // must report failure and write nothing.
    EXPECT_FALSE(TFormMgrDreamEdit::DeleteDreamEdit(true, "NEW", nullptr)) << "a purged dream stays purged";
    EXPECT_EQ(Value("Dream", "NEW", "DeleteFlag"), "2");

    // AssignedValue keeps an existing key and writes no parent or order.
    Task(false).SQLExce("INSERT INTO Dream (DreamID, Subject, PictureFile, Status, ParentID, OrderIndex, DeleteFlag, "
                        "CreateDT, UpdateDT, ClientModify) VALUES ('OLD', 'received', 'C:\\x\\b.gif', 5, 'P', 9, 0, "
                        "50, 50, 1)");
    // The local database plays the sending side and holds a row with the key that the cloud
    // database already has.
    TSQLiteDream source(&Task(false));
    source.LoadAllDream();
    TSQLiteDream(&Task()).AssignedValue(source);
    // Subject, status and picture name come from the source, the name cut from 'C:\x\b.gif' to
    // "b.gif". The source's parent 'P' and position 9 are not taken over. Its UpdateDT of 50 and
    // its ClientModify of 1 are not either: the row gets the current time and counts as
    // unmodified.
    EXPECT_EQ(Row("Dream", "OLD", {"DreamID", "Subject", "PictureFile", "Status", "ParentID", "OrderIndex",
                                   "ClientModify", "UpdateDT"}),
              QStringList({"DreamID=OLD", "Subject=received", "PictureFile=b.gif", "Status=5", "ParentID=",
                           "OrderIndex=0", "ClientModify=0", "UpdateDT=" + QString::number(NowSeconds())}));
    // The two rows are the restored BINNED and the purged NEW, which were changed here. OLD was
    // just written as unmodified, and PURGED was seeded so.
    EXPECT_EQ(TSQLiteDream(&Task()).UpdateClientModifyFalse(), 2);

    // A picture file larger than the bound is refused.
    TFormMgrDreamEdit edit;
    edit.NewDreamEdit(true);
    EXPECT_THROW(edit.LoadPictureFile(Home.filePath("missing.png")), std::runtime_error);
}

TEST_F(KnowledgeCaches, DiarySynchronisationSet)
{
    // The local account's database stands in for the transfer database.
    Knowledge(false).SQLExce("INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, "
                             "UpdateDT, ClientModify) VALUES ('N', -5, 'received', '<p>r</p>', 1, 0, 7, 7, 1), "
                             "('E', 99, 'edited', '<p>e</p>', 0, 0, 8, 8, 1)");
    // E exists in the target and N does not, so one pass covers both an update and an insert.
    SeedDiary("E");
    TSQLiteDiary source(&Knowledge(false));
    TSQLiteDiary target(&Knowledge());
    source.LoadAllDiary();
    // AssignedValue copies the record on which the source's query stands, so the loop has to move
    // that query along.
    for (source.Query().First(); !source.Query().Eof(); source.Query().Next())
        target.AssignedValue(source);
    // The date of -5 is not above 0 and is stored as NULL. The creation time 7 is kept, while
    // UpdateDT becomes the time of the transfer and ClientModify is 0.
    EXPECT_EQ(Row("Diary", "N", {"DiaryDT", "Subject", "Encrypt", "CreateDT", "UpdateDT", "ClientModify"}),
              QStringList({"DiaryDT=<null>", "Subject=received", "Encrypt=1", "CreateDT=7",
                           "UpdateDT=" + QString::number(NowSeconds()), "ClientModify=0"}));
    EXPECT_EQ(Row("Diary", "E", {"DiaryDT", "RemarkText", "ClientModify"}),
              QStringList({"DiaryDT=99", "RemarkText=<p>e</p>", "ClientModify=0"}));
    // Rows that were received must not be reported as local changes, or the transfer would start
    // the next upload by itself.
    EXPECT_FALSE(Center->ClientDataChange());
    Knowledge().SQLExce("UPDATE Diary SET ClientModify = 1 WHERE DiaryID = 'N'");
    // The result is the number of rows reset. N was just marked by hand, and E came out of the
    // transfer with 0.
    EXPECT_EQ(target.UpdateClientModifyFalse(), 1);

    // CleanDiary: only purged entries and their images and files.
    EXPECT_EQ(target.CleanDiary(&Attachment()), 0);
    // One image and one file for each entry, so the later count shows whether the clean-up keeps
    // to the purged entry.
    Attachment().SQLExce("INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID) VALUES ('H1', 'N'), ('H2', 'E')");
    Attachment().SQLExce("INSERT INTO Attachment (AttachmentID, ForeignID) VALUES ('A1', 'N'), ('A2', 'E')");
    EXPECT_TRUE(TFormMgrDiaryEdit::PhysicsDeleteDiaryEdit(true, "N"));
    // The purge has to count as a local change, so that the other side learns of it before the row
    // is removed.
    EXPECT_EQ(Value("Diary", "N", "ClientModify"), "1") << "a purge is uploaded";
    // N alone carries the purge mark, so one entry is removed for good, this time from the table
    // too.
    EXPECT_EQ(target.CleanDiary(&Attachment()), 1);
    EXPECT_EQ(Value("Diary", "N", "DiaryID"), "<none>");
    // Four attachment rows were stored. Two left over means that N's image and file went with it
    // while nothing else was removed.
    EXPECT_EQ(Dump(Attachment(), "HTMLAttachment").size() + Dump(Attachment(), "Attachment").size(), 2);
    EXPECT_EQ(Value("Diary", "E", "DiaryID"), "E");
}

// Every cell of a dataset, typed, row by row in its order.
QStringList DumpRows(const TMemData& data)
{
    QStringList rows;
    for (int row = 0; row < data.RecordCount(); ++row) {
        QStringList cells;
        for (int f = 0; f < data.FieldCount(); ++f) {
            const QVariant v = data.ValueAt(row, f);
            // A value without a type is written as <null>, and the others carry their type name,
            // so an empty text, a zero and a null stay distinct in the comparison.
            cells << (!v.isValid() ? QString("<null>") : QString("%1:%2").arg(v.typeName(), v.toString()));
        }
        rows << cells.join('|');
    }
    return rows;
}

// The caches read their rows from indexes made for them. What they load
// must be what they loaded from the tables alone: the same rows with the
// same cells in the same order, for stored values of every storage class
// in every column the loads read or order by.
TEST_F(KnowledgeCaches, CacheLoadsFromTheirIndexesEqualTheLoadsFromTheTables)
{
    const QStringList values = {"NULL", "0", "-1", "7", "2147483648", "253402300800", "0.5", "-0.5", "1.5",
                                "'abc'", "'12'", "''", "'   '", "X''", "X'3132'"};
    for (bool cloud : {true, false}) {
        TDMSQLite& knowledge = Knowledge(cloud);
        TDMSQLite& task = Task(cloud);
        // The inserts of each database run in one transaction. Without it SQLite would commit
        // after every single statement, which is far slower for hundreds of rows.
        TDMSQLiteTransaction knowledgeWrites(knowledge);
        TDMSQLiteTransaction taskWrites(task);
        int n = 0;
        const auto each = [&](const QStringList& columns, const std::function<void(const QString&, const QString&,
                                                                                   const QString&)>& insert) {
            // The key is made before the insert runs, so n is already one higher inside it: R000
            // gets P1 and position 1. Padding to three digits makes the text order of the keys the
            // same as their number order. Counting goes on across the three tables up to R389, so
            // three digits are enough.
            for (const QString& column : columns)
                for (const QString& value : values)
                    insert(QString("R%1").arg(n++, 3, 10, QChar('0')), column, value);
        };
        // Two rows per parent and position, so that the later order columns decide too.
        each({"Subject", "ParentID", "OrderIndex", "ImageIndex", "DocType", "Encrypte", "DeleteFlag", "CreateDT",
              "UpdateDT", "ClientModify"},
             [&](const QString& key, const QString& column, const QString& value) {
                 // Parents repeat every three rows and positions every two, so the same pair comes
                 // back after six rows and the key has to decide. One column is then overwritten
                 // with the awkward value, which may also be the parent, the position or the
                 // delete flag.
                 knowledge.SQLExce("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, "
                                   "ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                                   "VALUES (:k, 'plain', '<p>body</p>', :p, :o, 25, 0, 0, 0, 1700000000, "
                                   "1700000000, 0)",
                                   {{"k", key}, {"p", QString("P%1").arg(n % 3)}, {"o", n % 2}});
                 knowledge.SQLExce(QString("UPDATE Knowledge SET %1 = %2 WHERE KnowledgeID = :k").arg(column, value),
                                   {{"k", key}});
             });
        each({"DiaryDT", "Subject", "Encrypt", "DeleteFlag", "CreateDT", "UpdateDT", "ClientModify"},
             [&](const QString& key, const QString& column, const QString& value) {
                 // The entries share two dates between them, which leaves many ties for the later
                 // order columns to settle.
                 knowledge.SQLExce("INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, "
                                   "CreateDT, UpdateDT, ClientModify) VALUES (:k, :d, 'plain', '<p>body</p>', 0, 0, "
                                   "1700000000, 1700000000, 0)",
                                   {{"k", key}, {"d", 1700000000 + n % 2}});
                 knowledge.SQLExce(QString("UPDATE Diary SET %1 = %2 WHERE DiaryID = :k").arg(column, value),
                                   {{"k", key}});
             });
        each({"Subject", "PictureFile", "Status", "ParentID", "OrderIndex", "DeleteFlag", "CreateDT", "UpdateDT",
              "ClientModify"},
             [&](const QString& key, const QString& column, const QString& value) {
                 // The creation times alternate between two seconds for the same reason: the order
                 // by time alone would leave most rows tied.
                 task.SQLExce("INSERT INTO Dream (DreamID, Subject, Picture, PictureFile, Status, ParentID, OrderIndex, "
                              "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, 'plain', X'0102', 'a.png', "
                              "1, '', 0, 0, :c, 1700000000, 0)",
                              {{"k", key}, {"c", 1700000000 + n % 2}});
                 task.SQLExce(QString("UPDATE Dream SET %1 = %2 WHERE DreamID = :k").arg(column, value), {{"k", key}});
             });
        knowledgeWrites.Commit();
        taskWrites.Commit();
    }
    // New managers are made for each call, so the second round cannot return rows held from the
    // first. The result keeps a fixed order: knowledge, diary, dream; the index in a failure
    // message refers to it.
    const auto loads = [] {
        TDataMgrKnowledge knowledge;
        knowledge.LoadKnowledge();
        TDataMgrDiary diary;
        diary.LoadDiary();
        TDataMgrDream dream;
        dream.LoadDream();
        return std::vector<QStringList>{DumpRows(*knowledge.MemData()), DumpRows(*diary.MemData()),
                                        DumpRows(*dream.MemData())};
    };
    // Has to run before the indexes are dropped, or both rounds would read the tables.
    const std::vector<QStringList> fromIndexes = loads();
    for (bool cloud : {true, false}) {
        // The loads still have to work with the index gone, so their statements may profit from it
        // but must not require it.
        Knowledge(cloud).SQLExce("DROP INDEX IX_Knowledge_Cache");
        Knowledge(cloud).SQLExce("DROP INDEX IX_Diary_Cache");
        Task(cloud).SQLExce("DROP INDEX IX_Dream_Cache");
    }
    const std::vector<QStringList> fromTables = loads();
    ASSERT_EQ(fromIndexes.size(), fromTables.size());
    for (size_t i = 0; i < fromIndexes.size(); ++i) {
        SCOPED_TRACE(i);
        // More than 75 rows per cache, so that two loads which both came back nearly empty cannot
        // pass as equal.
        EXPECT_GT(fromIndexes[i].size(), values.size() * 5);
        EXPECT_EQ(fromIndexes[i], fromTables[i]);
    }
}

// A cache load reads the short columns of every live row and never a
// body: with bodies far larger than the pages of the whole load, loading
// the three caches from a cold page cache reads fewer pages than one body
// has.
TEST_F(KnowledgeCaches, CacheLoadsReadNoBody)
{
    // Each text is a little over 200 KB, far more than one page holds, so SQLite puts most of it
    // on overflow pages. A load that does not touch the text has no need to read those.
    const QString body = "<p>" + QString(200 * 1024, 'x') + "</p>";
    const QByteArray picture(200 * 1024, 'p');
    constexpr int Rows = 20;
    for (int i = 0; i < Rows; ++i) {
        const QString key = QString("K%1").arg(i);
        Knowledge().SQLExce("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                            "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :k, :b, "
                            "NULL, :o, 25, 0, 0, 0, 1700000000, 1700000000, 0)",
                            {{"k", key}, {"b", body}, {"o", i}});
        Knowledge().SQLExce("INSERT INTO Diary (DiaryID, DiaryDT, Subject, RemarkText, Encrypt, DeleteFlag, CreateDT, "
                            "UpdateDT, ClientModify) VALUES (:k, 1700000000, :k, :b, 0, 0, 1700000000, 1700000000, 0)",
                            {{"k", key}, {"b", body}});
        Task().SQLExce("INSERT INTO Dream (DreamID, Subject, Picture, PictureFile, Status, ParentID, OrderIndex, "
                       "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :k, :p, 'a.png', 1, '', 0, 0, "
                       "1700000000, 1700000000, 0)",
                       {{"k", key}, {"p", picture}});
    }
    int pageSize = 0;
    // The page size is asked of the database instead of assumed, because the limit below depends
    // on it.
    Knowledge().SQLStream("PRAGMA page_size", {}, [&](Platform::TSqlStatement& st) { pageSize = int(st.ColumnInt64(0)); });
    ASSERT_GT(pageSize, 0);
    // With pages of 4096 bytes, for example, 204807 / 4096 gives a limit of 50 pages. Twenty
    // bodies are stored, so a load that read them would exceed it many times over.
    const int bodyPages = body.size() / pageSize;
    const auto pagesRead = [](TDMSQLite& db, const std::function<void()>& load) {
        sqlite3* handle = db.SQLiteConnection().Handle();
        // Gives back the pages the connection holds in memory. Otherwise the inserts above would
        // have left them in the cache, and the load would count no misses.
        sqlite3_db_release_memory(handle);
        int current = 0, highest = 0;
        // The last argument 1 sets the counter back to zero, so the second call returns the misses
        // of the load alone.
        sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
        load();
        sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
        return current;
    };
    TDataMgrKnowledge knowledge;
    EXPECT_LT(pagesRead(Knowledge(), [&] { knowledge.LoadKnowledge(); }), bodyPages);
    // The number of rows shows that the load took place; one that read nothing would also stay
    // below the limit.
    EXPECT_EQ(knowledge.MemData()->RecordCount(), Rows);
    TDataMgrDiary diary;
    EXPECT_LT(pagesRead(Knowledge(), [&] { diary.LoadDiary(); }), bodyPages);
    EXPECT_EQ(diary.MemData()->RecordCount(), Rows);
    TDataMgrDream dream;
    // Dreams are measured on the task database, where the large column is the picture and not a
    // text.
    EXPECT_LT(pagesRead(Task(), [&] { dream.LoadDream(); }), bodyPages);
    EXPECT_EQ(dream.MemData()->RecordCount(), Rows);
}

} // namespace

namespace {

using namespace KnowledgeTest;

// The program's registration: the four managers, the order-index repair
// and a reload of each cache that was loaded, after a restore.
TEST_F(KnowledgeCaches, TheRegistrationFillsTheSlotsAndHooks)
{
    RegisterKnowledgeStore();
    TDataMgrCenterHooks& hooks = DataMgrCenterHooks();
    // Checked with ASSERT because the slots are called below, and calling an empty std::function
    // throws.
    ASSERT_TRUE(hooks.Factories[dmKnowledge] && hooks.Factories[dmDiary] && hooks.Factories[dmDream] &&
                hooks.Factories[dmKnowledgeTree] && hooks.CorrectKnowledgeOrderIndex);
    // A center without any hooks of its own. The factories must make their managers for the center
    // they are given and not depend on the shared one.
    TDataMgrCenter other{TDataMgrCenterHooks{}};
    // The cast shows that each slot makes the right type; two factories in swapped slots would
    // both be set and still fail here.
    EXPECT_TRUE(dynamic_cast<TDataMgrKnowledge*>(hooks.Factories[dmKnowledge](other).get()));
    EXPECT_TRUE(dynamic_cast<TDataMgrDiary*>(hooks.Factories[dmDiary](other).get()));
    EXPECT_TRUE(dynamic_cast<TDataMgrDream*>(hooks.Factories[dmDream](other).get()));
    EXPECT_TRUE(dynamic_cast<TDataMgrKnowledgeTree*>(hooks.Factories[dmKnowledgeTree](other).get()));

    // Both documents are at the top level, one with a NULL parent and one with an empty one, and
    // both have position 3. The repair must treat them as siblings and number them 1 and 2, which
    // reads "12" when joined.
    Seed("A", QVariant(), 3);
    Seed("B", QString(""), 3);
    hooks.CorrectKnowledgeOrderIndex(Knowledge());
    EXPECT_EQ(K("A", "OrderIndex") + K("B", "OrderIndex"), "12");

    // The reloads: a loaded cache reads the replaced rows, one never loaded
    // stays closed.
    SharedKnowledge().LoadKnowledge();
    // The dream and the document C are stored after the knowledge cache was loaded. C can
    // therefore be found only if a reload took place, and the dream gives the unloaded cache
    // something it could wrongly pick up.
    SeedDream("D");
    Seed("C", QVariant(), 9);
    // All reloads run on the shared center, as after a restore; each decides for itself whether
    // its cache was loaded.
    for (const auto& reload : hooks.Reloads)
        reload(*Center);
    EXPECT_TRUE(SharedKnowledge().LocateKnowledge(true, "C"));
    EXPECT_FALSE(SharedDream().Loaded());
    EXPECT_FALSE(SharedDiary().Loaded());
}

} // namespace
