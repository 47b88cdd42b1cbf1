// The Remind table class: loaders (the recycle bin with rows older than
// ForeignType), the buffer save and its stamp, the synchronisation copy,
// the recycle-bin move and the upload stamp.
#include "RemindFixture.h"
#include "TaskStoreFixture.h"

#include "tasks/store/SQLite.Remind.h"

#include <functional>

using namespace TaskStoreFixture;
using RemindFixture::SeedRemind;
using RemindFixture::TSeedRemind;

namespace {

// Adds to the TTaskDb fixture the seeding and reading shared by the tests below. Rows are seeded
// past the class under test, so a loader is checked against data that its own save did not write.
class RemindTable : public TTaskDb {
protected:
    // The defaults give a live row with ForeignType 0. The last parameter is a QVariant so that a
    // test can pass QVariant() and store NULL, which an int could not express.
    void Seed(const QString& key, int deleteFlag = 0, const QVariant& foreignType = 0)
    {
        TSeedRemind r;
        r.RemindID = key;
        r.DeleteFlag = deleteFlag;
        r.ForeignType = foreignType;
        SeedRemind(Db, r);
    }

    // Walks the current query to its end and leaves it there, so a test that wants a field value
    // afterwards has to position or load again.
    static QStringList Keys(TSQLiteRemind& remind)
    {
        QStringList keys;
        for (remind.Query().First(); !remind.Query().Eof(); remind.Query().Next())
            keys << remind.Field(rcRemindID)->AsString();
        // Sorting makes the result independent of the order in which a loader returns its rows.
        // Expected lists must therefore be written in sorted order too.
        keys.sort();
        return keys;
    }

    // A row as an edit buffer hands it over.
    static TSQLiteRemindRow BufferRow(const QString& key)
    {
        TSQLiteRemindRow row;
        // Each column first gets its own index as value, column 5 the number 5, so two columns
        // swapped on the way to or from the table show up as wrong numbers.
        for (int i = 0; i < RemindColumnCount; ++i)
            row.Values[static_cast<size_t>(i)] = qlonglong(i);
        row[rcRemindID] = key;
        // The quote would end the string if the text were pasted into a statement. It comes back
        // unchanged only when it is passed as a value.
        row[rcSubject] = QStringLiteral("Subject ' ; DROP TABLE Remind; --");
        row[rcRemark] = QStringLiteral("备注");
        row[rcMusicFile] = QStringLiteral("/music/a.wav");
        row[rcForeignID] = QString();
        row[rcTime_RemindDT] = QVariant();
        row[rcRemindStartDate] = qlonglong(-86400); // a real date before 1970
        row[rcCreateDT] = qlonglong(500);
        return row;
    }
};

// Seven rows differ in delete flag, ForeignType and change mark, so that the loaders pick
// different subsets. All cases run on one object, so each load also has to replace the result of
// the one before.
TEST_F(RemindTable, LoadersSelectTheirRows)
{
    Seed(QStringLiteral("LIVE"));
    Seed(QStringLiteral("TASKREMIND"), 0, 1);
    Seed(QStringLiteral("BIN"), 1);
    Seed(QStringLiteral("BINOLD"), 1, QVariant());
    // Has the same delete flag as BIN but ForeignType 1, which keeps it out of the recycle bin. Of
    // the binned rows only those with ForeignType 0 or NULL are expected there.
    Seed(QStringLiteral("BINTASK"), 1, 1);
    Seed(QStringLiteral("GONE"), 2);
    Seed(QStringLiteral("O'K"));
    Db.SQLExce(QStringLiteral("UPDATE Remind SET ClientModify = 1 WHERE RemindID IN ('BIN', 'LIVE')"));

    TSQLiteRemind remind(&Db);
    // The list case mixes an unknown and a repeated key: GONE, NOPE, O'K, O'K must give GONE and
    // O'K once each. GONE has delete flag 2, so loading by key does not filter on that flag.
    const struct {
        const char* Name;
        std::function<void()> Load;
        QStringList Keys;
    } cases[] = {
        {"live", [&] { remind.Load(); }, {"LIVE", "O'K", "TASKREMIND"}},
        {"all", [&] { remind.LoadAllRemind(); },
         {"BIN", "BINOLD", "BINTASK", "GONE", "LIVE", "O'K", "TASKREMIND"}},
        {"empty", [&] { remind.LoadEmptyRemind(); }, {}},
        {"sync", [&] { remind.LoadSyncRemind(); }, {"BIN", "LIVE"}},
        // Rows written before ForeignType existed are stand-alone reminders
        // and belong in the recycle bin too.
        {"recycle", [&] { remind.LoadRecycleRemind(); }, {"BIN", "BINOLD"}},
        {"list", [&] { remind.LoadRemind(QStringList{"GONE", "NOPE", "O'K", "O'K"}); }, {"GONE", "O'K"}},
        {"key", [&] { EXPECT_TRUE(remind.LoadRemind(QStringLiteral("O'K"))); }, {"O'K"}},
        {"key compares exactly", [&] { EXPECT_FALSE(remind.LoadRemind(QStringLiteral("live"))); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        EXPECT_EQ(Keys(remind), c.Keys);
        // Tests the field pointers and not their values, so it also holds for the cases whose
        // result has no rows.
        EXPECT_TRUE(remind.Field(rcForeignType) && remind.Field(rcRemindStartDate)) << "every column is bound";
    }
    // An empty key list leaves the query as it was.
    remind.LoadRemind(QStringLiteral("LIVE"));
    remind.LoadRemind(QStringList{});
    EXPECT_EQ(Keys(remind), QStringList{"LIVE"});

    // The streamed live rows are the rows of Load, each with every column.
    QStringList streamed;
    // This overload passes the rows to the callback and returns how many there were. Seed sets no
    // music file, so the name checked in the callback is the one the fixture's seeding supplies.
    const qint64 count = remind.Load([&](const TSQLiteRemindRow& row) {
        streamed << row[rcRemindID].toString();
        EXPECT_EQ(row[rcMusicFile].toString(), QStringLiteral("ding.wav"));
    });
    streamed.sort();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(streamed, (QStringList{"LIVE", "O'K", "TASKREMIND"}));
}

// Follows one buffer through insert, refused second insert, update and re-insert. The steps build
// on each other: the row stored by the first save is what the second one collides with.
TEST_F(RemindTable, SavingABufferWritesItsRowAndStampsIt)
{
    TSQLiteRemind remind(&Db);
    TSQLiteRemindRow row = BufferRow(QStringLiteral("NEW"));
    remind.SaveRemindEdit(row, efsNew);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(row[rcUpdateDT].toLongLong(), NowSeconds()) << "the caller's row is stamped too";
    ASSERT_TRUE(remind.LoadRemind(QStringLiteral("NEW")));
    remind.Query().First();
    const TSQLiteRemindRow stored = remind.CurrentRow();
    // Two columns do not come from the buffer: the save itself sets UpdateDT to the current time
    // and ClientModify to 1, although BufferRow had put the column index there. The others must
    // return as handed over.
    for (int i = 0; i < RemindColumnCount; ++i) {
        SCOPED_TRACE(RemindColumnInfo(i).Name);
        if (i == rcUpdateDT)
            EXPECT_EQ(stored.Values[size_t(i)].toLongLong(), NowSeconds());
        else if (i == rcClientModify)
            EXPECT_EQ(stored.Values[size_t(i)].toLongLong(), 1);
        else
            EXPECT_EQ(stored.Values[size_t(i)], row.Values[size_t(i)]);
    }
    EXPECT_EQ(Keys(remind), QStringList{"NEW"}) << "a write leaves the caller's query as it was";

    // efsNew of a key that exists fails on the key and changes nothing.
    const QString before = Snapshot(Db, QStringLiteral("Remind"));
    ResetFlag();
    EXPECT_THROW(remind.SaveRemindEdit(row, efsNew), Platform::TSqlError);
    EXPECT_EQ(Snapshot(Db, QStringLiteral("Remind")), before);

    // efsEdit updates the row of its key...
    row[rcSubject] = QStringLiteral("changed");
    remind.SaveRemindEdit(row, efsEdit);
    // Reads the query opened before this save without a reload. The new subject is then fetched by
    // loading the key again.
    EXPECT_EQ(Keys(remind), QStringList{"NEW"});
    remind.LoadRemind(QStringLiteral("NEW"));
    EXPECT_EQ(remind.Field(rcSubject)->AsString(), QStringLiteral("changed"));
    // ... and puts back a row that has disappeared.
    Db.SQLExce(QStringLiteral("DELETE FROM Remind"));
    remind.SaveRemindEdit(row, efsEdit);
    EXPECT_TRUE(remind.LoadRemind(QStringLiteral("NEW")));

    // A row without a key is refused.
    for (const QVariant& key : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("  "))}) {
        // An invalid variant, a null string and blanks all count as no key, and both ways of
        // writing must refuse each of them.
        TSQLiteRemindRow keyless = BufferRow(QString());
        keyless[rcRemindID] = key;
        EXPECT_THROW(remind.SaveRemindEdit(keyless, efsNew), Platform::TSqlError);
        EXPECT_THROW(remind.PostSQLite(keyless), Platform::TSqlError);
    }
    // SQLExce returns the number of rows affected, so 0 means that no row was stored under another
    // key value, such as the blanks.
    EXPECT_EQ(Db.SQLExce(QStringLiteral("DELETE FROM Remind WHERE RemindID <> 'NEW'")), 0);
}

TEST_F(RemindTable, PostSQLiteStampsAndWritesUnderTheKey)
{
    TSQLiteRemind remind(&Db);
    TSQLiteRemindRow row = BufferRow(QStringLiteral("IMPORTED"));
    // The buffer says 0 but the stored row must say 1: PostSQLite sets the mark itself and does
    // not take it from the caller.
    row[rcClientModify] = 0;
    remind.PostSQLite(row);
    EXPECT_TRUE(Flag());
    remind.LoadRemind(QStringLiteral("IMPORTED"));
    EXPECT_EQ(remind.Field(rcClientModify)->AsInteger(), 1);
    EXPECT_EQ(remind.Field(rcUpdateDT)->AsLargeInt(), NowSeconds());
    row[rcRemark] = QStringLiteral("again");
    remind.PostSQLite(row);
    // Looks at the whole table, so a count of 1 shows that the second post updated the row of its
    // key instead of appending another.
    remind.LoadAllRemind();
    EXPECT_EQ(remind.Query().RecordCount(), 1);
    EXPECT_EQ(remind.Field(rcRemark)->AsString(), QStringLiteral("again"));
}

TEST_F(RemindTable, TheSynchronisationCopy)
{
    // The row as the server sent it, read through a query of its own.
    TSeedRemind received;
    received.RemindID = QStringLiteral("SRV");
    received.Subject = QStringLiteral("from the server");
    // Three forms of a date that is not set: -1, 0 and NULL. The copy must store NULL for each of
    // them, whereas the CreateDT of -100 set below is kept as it is.
    received.Time_RemindDT = qlonglong(-1);
    received.RemindStartDate = qlonglong(0);
    received.RemindEndDate = QVariant();
    received.ForeignType = QVariant();
    SeedRemind(Db, received);
    Db.SQLExce(QStringLiteral("UPDATE Remind SET CreateDT = -100, IsForm = 7, ClientModify = 1"));
    TSQLiteRemind source(&Db);
    // Loaded before the table is changed, so source keeps the received values while the row
    // underneath turns local. The 99 written to the dates next makes sure that a NULL found later
    // was put there by the copy.
    ASSERT_TRUE(source.LoadRemind(QStringLiteral("SRV")));
    // The local row differs: an end date, a start date, another text.
    Db.SQLExce(QStringLiteral("UPDATE Remind SET Subject = 'local', RemindStartDate = 99, RemindEndDate = 99, "
                              "Time_RemindDT = 99"));

    TSQLiteRemind target(&Db);
    target.AssignedValue(source);
    EXPECT_FALSE(Flag()) << "a received row is not a local change";
    // Same order as the column names in the loop below. IsForm keeps its 7, while ClientModify
    // goes from 1 to 0 so that the row is not uploaded again.
    const QStringList expected = {"from the server", "<null>", "<null>", "<null>", "-100", "7", "0", "<null>"};
    QStringList got;
    for (const char* column : {"Subject", "Time_RemindDT", "RemindStartDate", "RemindEndDate", "CreateDT", "IsForm",
                               "ClientModify", "ForeignType"}) {
        TSQLiteQuery q;
        Db.SQLOpen(q, QStringLiteral("SELECT %1 FROM Remind").arg(QLatin1String(column)));
        got << (q.Field(0)->IsNull() ? QStringLiteral("<null>") : q.Field(0)->AsString());
    }
    EXPECT_EQ(got, expected);
    TSQLiteQuery q;
    Db.SQLOpen(q, QStringLiteral("SELECT UpdateDT FROM Remind"));
    EXPECT_EQ(q.Field(0)->AsLargeInt(), NowSeconds());

    // A key new here is inserted.
    Db.SQLExce(QStringLiteral("DELETE FROM Remind"));
    // The table is empty now, but source still holds the row it loaded earlier, so the copy has
    // something to insert.
    target.AssignedValue(source);
    EXPECT_TRUE(target.LoadRemind(QStringLiteral("SRV")));
    EXPECT_EQ(target.Field(rcClientModify)->AsInteger(), 0);
}

TEST_F(RemindTable, RecycleBinAndUploadStamps)
{
    Seed(QStringLiteral("A"));
    Seed(QStringLiteral("B"));
    TSQLiteRemind remind(&Db);
    // Moving to the bin keeps the row and sets its delete flag to 1. The return value is the
    // number of rows changed, hence 0 for the lower-case key further down.
    EXPECT_EQ(remind.DeleteRemind(QStringLiteral("A")), 1);
    EXPECT_TRUE(Flag());
    remind.LoadRemind(QStringLiteral("A"));
    EXPECT_EQ(remind.Field(rcDeleteFlag)->AsInteger(), 1);
    EXPECT_EQ(remind.Field(rcClientModify)->AsInteger(), 1);
    EXPECT_EQ(remind.Field(rcUpdateDT)->AsLargeInt(), NowSeconds());
    EXPECT_EQ(remind.DeleteRemind(QStringLiteral("a")), 0) << "keys compare exactly";

    ResetFlag();
    // Moves the clock on by a minute so that the stamp of the upload can be told from the one
    // DeleteRemind has just written.
    FClock.Set(Now.addSecs(60));
    // Only A carries the mark, so one row is cleared and stamped. The flag stays down, because
    // clearing marks is not a change to upload.
    EXPECT_EQ(remind.UpdateClientModifyFalse(), 1);
    EXPECT_FALSE(Flag());
    remind.LoadSyncRemind();
    EXPECT_TRUE(remind.Query().IsEmpty());
    remind.LoadRemind(QStringLiteral("A"));
    EXPECT_EQ(remind.Field(rcUpdateDT)->AsLargeInt(), NowSeconds() + 60);
    remind.LoadRemind(QStringLiteral("B"));
    EXPECT_EQ(remind.Field(rcUpdateDT)->AsLargeInt(), OldStamp) << "rows not changed keep their stamp";
}

} // namespace
