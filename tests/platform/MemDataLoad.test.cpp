// Bulk load of a statement's rows into the in-memory dataset.
#include "platform/MemData.h"
#include "platform/SqlCipher.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Building every expected value in UTC keeps the results independent of the machine's time zone.
// The time defaults to midnight, which is the form the tests expect from a date field.
QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Writes each notification down as a short text in the order it arrives. Tests compare the whole
// list, so one stray "row" among the events fails them just as a missing batch does.
struct TCounter : IMemDataObserver {
    QStringList Events;
    void RowInserted(int) override { Events << "row"; }
    void RowRemoved(int) override { Events << "row"; }
    void RowChanged(int) override { Events << "row"; }
    void Reordered() override { Events << "reorder"; }
    // The text carries the number of inserted rows, so "batch +6" proves both that a single
    // notification came and that it covered six rows.
    void BatchChanged(const TMemDataBatch& b) override { Events << QStringLiteral("batch +%1").arg(b.Inserted.size()); }
    void ReloadStarting() override { Events << "reload"; }
    void ReloadFinished(bool) override { Events << "reloaded"; }
    // Resets leave no trace in Events, so the expected lists say nothing about them.
    void BeginReset() override {}
    void EndReset() override {}
    void MemDataDestroyed(TMemData*) override {}
};

class MemDataLoad : public ::testing::Test {
protected:
    // A failed assertion here is fatal in SetUp, and googletest then skips the test body. Each
    // test has its own fixture object, hence its own directory and an empty table.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FDb.Open(FDir.filePath("load.db"), "test key", true);
        // T has no primary key of its own, and SQLite column types are only affinities: 42 put
        // into Name is stored as text, while "yes" put into Flag stays text because it is no
        // number. The tests use this to get odd values into columns.
        FDb.ExecScript(
            "CREATE TABLE T (ID INTEGER, Name TEXT, StartDT BIGINT, Day BIGINT, Flag INT, Amount REAL,"
            " Data BLOB, Extra TEXT, Short TEXT);");
    }
    // Takes exactly nine values in the column order of T. An invalid QVariant stands for NULL.
    void Insert(const QVariantList& values)
    {
        Platform::TSqlStatement st(FDb, "INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.BindAll(values);
        st.Execute();
    }
    // Declared before FDb because members are destroyed in reverse order: the database object goes
    // first, and only then is the directory holding its file removed.
    QTemporaryDir FDir;
    Platform::TSqlDatabase FDb;
};

} // namespace

// Each inserted row aims at certain conversions, and its expected cells stand at the same position
// in the table below. Field names differ in case from the columns on purpose, and the column Extra
// has no field, so its text is dropped.
TEST_F(MemDataLoad, MapsColumnsToFieldsByNameAndConvertsEachValue)
{
    const QVariant null;
    // Four UTF-8 bytes make one character but two UTF-16 units in a QString. After "ab" it fills
    // units 3 and 4, so a cut at length 3 would fall in the middle of it.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The blob needs its explicit length, since it starts with a zero byte. 1709290000 is 10:46:40
    // on 1 March 2024, and the date field must drop that time.
    Insert({1, QString::fromUtf8("任务一"), qint64(1709280000), qint64(1709290000), 1, 2.5,
            QByteArray("\x00\x01\x02", 3), "ignored", "ab" + face});
    Insert({2, null, null, null, null, null, null, null, null});
    // -1 is one second before the epoch, so the day must round down to 31 December 1969 and not
    // towards zero to 1 January 1970. The empty name and empty blob must stay apart from NULL.
    Insert({3, "", qint64(-1), qint64(-1), 0, 7, QByteArray(), null, "abc"});
    // 0 is a real time, the epoch, and not NULL. 86399 is the last second of the same day, so the
    // date is still 1 January 1970. A flag of 5 counts as true.
    Insert({4, 42, qint64(0), qint64(86399), 5, "1.5", "text blob", null, "abcdef"});
    // The first number lies far beyond the year 9999, and the second is one second before the year
    // 1 begins. Both must load as NULL.
    Insert({5, "far", qint64(1000000000000000LL), qint64(-62135596801LL), "yes", "x", null, null, face});
    // Numbers and dates given as text: "1700000000" is read as seconds, and the written date loses
    // its 10:00 in a date field. As flags, "yes" is true but "abc" is NULL.
    Insert({"6", "text id", "1700000000", "2024-03-01 10:00:00", "abc", null, null, null, null});

    TMemData data;
    data.AddField("id", ftInteger);
    data.AddField("NAME", ftString, 20);
    data.AddField("StartDT", ftDateTime);
    data.AddField("Day", ftDate);
    data.AddField("Flag", ftBoolean);
    data.AddField("Amount", ftFloat);
    data.AddField("Data", ftBlob);
    data.AddField("Short", ftString, 3);
    data.AddField("Missing", ftInteger);   // no such column: stays NULL
    // The key names the field added as "id", so field names match here without regard to case too.
    data.SetKeyFields({"ID"});
    data.Open();
    TCounter counter;
    data.AddObserver(&counter);

    // Without a primary key, rowid follows the order of insertion, so row n of the dataset is the
    // nth Insert above.
    Platform::TSqlStatement st(FDb, "SELECT * FROM T ORDER BY rowid");
    EXPECT_EQ(data.LoadFromStatement(st), 6);
    EXPECT_EQ(counter.Events, (QStringList{"batch +6"})) << "one notification for the whole load";
    EXPECT_EQ(data.RecNo(), 1) << "the first row becomes current";

    // Cells follow the order of the AddField calls, not the columns of T. "ab" in the first row
    // shows that the cut drops a split character whole, where the last unit would otherwise be
    // half of a pair.
    const QVariant rows[][9] = {
        {qlonglong(1), QString::fromUtf8("任务一"), Utc(2024, 3, 1, 8), Utc(2024, 3, 1), true, 2.5,
         QByteArray("\x00\x01\x02", 3), QString("ab"), null},
        {qlonglong(2), null, null, null, null, null, null, null, null},
        {qlonglong(3), QString(""), Utc(1969, 12, 31, 23, 59, 59), Utc(1969, 12, 31), false, 7.0,
         QByteArray(), QString("abc"), null},
        {qlonglong(4), QString("42"), Utc(1970, 1, 1), Utc(1970, 1, 1), true, 1.5,
         QByteArray("text blob"), QString("abc"), null},
        // Seconds outside the years 1 to 9999 are no date; text that is
        // not a number in a number field is NULL.
        {qlonglong(5), QString("far"), null, null, true, null, null, face, null},
        {qlonglong(6), QString("text id"), Utc(2023, 11, 14, 22, 13, 20), Utc(2024, 3, 1), null, null, null, null,
         null},
    };
    for (int row = 0; row < 6; ++row) {
        for (int field = 0; field < 9; ++field) {
            const QVariant expected = rows[row][field];
            const QVariant actual = data.ValueAt(row, field);
            EXPECT_EQ(actual, expected) << "row " << row << " field " << field << ": "
                                        << actual.toString().toStdString();
            // QVariant can call numbers of different types equal, such as an int 1 and a qlonglong
            // 1, so the type is compared separately. For NULL, equality with an invalid variant is
            // enough.
            if (expected.isValid()) {
                EXPECT_EQ(actual.typeId(), expected.typeId()) << "row " << row << " field " << field;
            }
        }
    }
    // Keys are looked up as text, and BookmarkAt counts from 0, so key "4" belongs to row 3.
    EXPECT_EQ(data.BookmarkOfKey("4"), data.BookmarkAt(3)) << "the key covers loaded rows";
    // QString treats a null and an empty string as equal, so the comparison above cannot tell them
    // apart.
    EXPECT_EQ(data.ValueAt(2, 1).toString().isNull(), false) << "an empty text is not NULL";

    // A second load appends; a load inside a reload is told as the reload.
    Platform::TSqlStatement again(FDb, "SELECT ID, Name FROM T WHERE ID = 1");
    EXPECT_EQ(data.LoadFromStatement(again), 1);
    EXPECT_EQ(data.RecordCount(), 7);
    // Appending by a load leaves the current record where it was.
    EXPECT_EQ(data.RecNo(), 1);
    counter.Events.clear();
    {
        // The guard empties the dataset and reports "reload" at its start and "reloaded" at the
        // end of its scope. The load inside adds no batch event of its own.
        TMemDataLoadGuard reload(data);
        Platform::TSqlStatement some(FDb, "SELECT ID FROM T WHERE ID > :min");
        some.Bind(":min", 3);
        // IDs 4, 5 and 6 pass the filter. They replace the seven earlier rows, so both copies of
        // ID 1 are gone afterwards.
        EXPECT_EQ(data.LoadFromStatement(some), 3);
    }
    EXPECT_EQ(counter.Events, (QStringList{"reload", "reloaded"}));
    EXPECT_EQ(data.RecordCount(), 3);
    EXPECT_TRUE(data.BookmarkOfKey("1").IsEmpty());
    // The counter is declared after the dataset and so destroyed before it. Removing it keeps the
    // dataset from holding a dangling pointer.
    data.RemoveObserver(&counter);
}

// Hooks belong to edits made through Post. A load bypasses them, and a load started from within
// one is refused with an exception.
TEST_F(MemDataLoad, RunsNoHooksAndIsRefusedInsideOne)
{
    const QVariant null;
    Insert({1, "a", null, null, null, null, null, null, null});
    TMemData data;
    data.AddField("ID", ftInteger);
    data.Open();
    int hooks = 0;
    data.AddHook(TMemDataEvent::BeforePost, [&](TMemData&) { ++hooks; });
    data.AddHook(TMemDataEvent::AfterPost, [&](TMemData& d) {
        ++hooks;
        // The table holds a row, so a load that was let through here would show up as a third
        // record in the final count.
        Platform::TSqlStatement inner(FDb, "SELECT ID FROM T");
        EXPECT_THROW(d.LoadFromStatement(inner), EMemDataError);
    });
    Platform::TSqlStatement st(FDb, "SELECT ID FROM T");
    EXPECT_EQ(data.LoadFromStatement(st), 1);
    EXPECT_EQ(hooks, 0);
    // The same two hooks do run for a posted row, once each, which proves that the zero above was
    // not due to hooks that never fire.
    data.Append();
    data.Post();
    EXPECT_EQ(hooks, 2);
    EXPECT_EQ(data.RecordCount(), 2);
}

// A loader completes the rows it loaded: a text set in place, shared with
// the caller's string, NULL for a null text; views hear it with the load;
// key fields, sized texts and other types refuse it.
TEST_F(MemDataLoad, ALoaderSetsATextOfTheLoadedRowsInPlace)
{
    const QVariant null;
    Insert({1, "a", null, null, null, null, null, null, null});
    Insert({2, "b", null, null, null, null, null, null, null});
    TMemData data;
    data.AddField("ID", ftInteger);
    data.AddField("Name", ftWideMemo);
    data.AddField("Short", ftString, 3);
    data.AddField("Extra", ftWideMemo);
    // Keying on Name gives each refused field below its own reason: Name is a key, Short has a
    // size limit and ID is not a text.
    data.SetKeyFields({"Name"});
    data.Open();
    TCounter counter;
    data.AddObserver(&counter);
    int hooks = 0;
    data.AddHook(TMemDataEvent::BeforePost, [&](TMemData&) { ++hooks; });
    const int extra = data.FieldByName("Extra")->Index();
    const QString shared = QString::fromLatin1("project");
    // Holds back the notification until EndUpdate, so that observers hear of the rows only once
    // their texts are complete.
    data.BeginUpdate();
    Platform::TSqlStatement st(FDb, "SELECT ID, Name, Short FROM T ORDER BY ID");
    ASSERT_EQ(data.LoadFromStatement(st), 2);
    // Cells are addressed by slot, where a row is stored, and not by its position in the dataset.
    const int first = data.SlotAt(0);
    const int second = data.SlotAt(1);
    data.SetLoadedText(first, extra, shared);
    data.SetLoadedText(second, extra, QString());
    EXPECT_THROW(data.SetLoadedText(first, data.FieldByName("Name")->Index(), "x"), EMemDataError);
    EXPECT_THROW(data.SetLoadedText(first, data.FieldByName("Short")->Index(), "x"), EMemDataError);
    EXPECT_THROW(data.SetLoadedText(first, data.FieldByName("ID")->Index(), "x"), EMemDataError);
    data.EndUpdate();
    EXPECT_EQ(data.SlotText(first, extra), shared);
    // Equal text is not enough: the cell must use the same buffer as the caller's string, so one
    // text set in many rows is stored once.
    EXPECT_TRUE(data.SlotText(first, extra).isSharedWith(shared));
    EXPECT_TRUE(data.SlotIsNull(second, extra));
    EXPECT_FALSE(data.SlotIsNull(first, extra));
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(counter.Events.join(' ').toStdString(), "batch +2");
    EXPECT_EQ(data.SlotOfKey("b"), second) << "the key is untouched";
    data.RemoveObserver(&counter);
}

// One pass over a statement deals its rows out to several datasets. Each must end up the same as a
// dataset that ran its own filtered query.
TEST_F(MemDataLoad, ASplitLoadFillsEachDatasetAsItsOwnLoadWould)
{
    for (int id = 1; id <= 30; ++id) {
        // Day is NULL for every fourth ID, so NULL cells are routed as well as filled ones.
        Insert({id, QStringLiteral("row %1").arg(id), qint64(1709280000 + id), id % 4 ? QVariant(qint64(86400 * id)) : QVariant(),
                id % 2, id * 0.5, QVariant(), "x", "abcdef"});
    }
    const auto make = [](TMemData& data) {
        data.AddField("ID", ftInteger);
        data.AddField("Name", ftWideMemo);
        data.AddField("Day", ftDate);
        data.AddField("Flag", ftBoolean);
        data.AddField("Short", ftString, 3);
        data.SetKeyFields({"ID"});
        data.Open();
    };
    TMemData parts[3];
    TMemData own[3];
    std::vector<TMemData*> targets;
    for (int i = 0; i < 3; ++i) {
        make(parts[i]);
        make(own[i]);
        targets.push_back(&parts[i]);
    }
    TCounter counter;
    parts[1].AddObserver(&counter);
    // Rows whose ID ends in 0 go nowhere; the others by ID modulo 3.
    Platform::TSqlStatement st(FDb, "SELECT * FROM T ORDER BY ID");
    // The function is called with the statement on the current row and returns an index into
    // targets, or -1 to drop the row. ID 7 goes to dataset 1 and ID 10 nowhere. The result holds
    // the rows loaded per target.
    const std::vector<int> counts = TMemData::LoadFromStatement(st, targets, [](Platform::TSqlStatement& s) {
        const qint64 id = s.ColumnInt64(0);
        return id % 10 == 0 ? -1 : int(id % 3);
    });
    // IDs 1, 4, 7 and so on up to 28 are ten rows, and 10 is dropped, which leaves nine.
    EXPECT_EQ(counter.Events, (QStringList{"batch +9"}));
    parts[1].RemoveObserver(&counter);
    for (int i = 0; i < 3; ++i) {
        // The filter repeats the routing rule in SQL, and the same ordering makes the rows
        // comparable one by one.
        Platform::TSqlStatement mine(FDb, "SELECT * FROM T WHERE ID % 10 <> 0 AND ID % 3 = :i ORDER BY ID");
        mine.Bind(":i", i);
        EXPECT_EQ(counts[size_t(i)], own[i].LoadFromStatement(mine));
        ASSERT_EQ(parts[i].RecordCount(), own[i].RecordCount());
        for (int row = 0; row < own[i].RecordCount(); ++row) {
            for (int field = 0; field < own[i].FieldCount(); ++field)
                EXPECT_EQ(parts[i].ValueAt(row, field), own[i].ValueAt(row, field)) << i << " " << row << " " << field;
        }
        EXPECT_EQ(parts[i].RecNo(), 1);
    }
    // Naming a dataset twice among the targets is refused.
    EXPECT_THROW(TMemData::LoadFromStatement(st, {&parts[0], &parts[0]}, [](Platform::TSqlStatement&) { return 0; }),
                 EMemDataError);
}

// A load whose rows a function writes: typed cells straight in, NULL
// where it writes nothing, a sized text cut, a row read from another
// statement as that statement's own load would read it; the key, the
// views and a routed load as for a load by column names.
TEST_F(MemDataLoad, ARowFunctionWritesTheCellsOfEachRow)
{
    Insert({1, "one", qint64(1709280000), QVariant(), 1, 2.5, QVariant(), "x", "abcdef"});
    Insert({2, QVariant(), QVariant(), QVariant(), 0, QVariant(), QVariant(), "y", "ab"});
    Insert({3, "three", qint64(1709290000), qint64(86399), 1, "1.5", QByteArray("b"), "z", "abcd"});
    const auto make = [](TMemData& data) {
        data.AddField("ID", ftInteger);
        data.AddField("Name", ftWideMemo);
        data.AddField("StartDT", ftDateTime);
        data.AddField("Amount", ftFloat);
        data.AddField("Short", ftString, 3);
        data.SetKeyFields({"ID"});
        data.Open();
    };
    TMemData written;
    TMemData byName;
    make(written);
    make(byName);
    // Row 3 is read through a statement of its own, the others written.
    Platform::TSqlStatement other(FDb, "SELECT * FROM T WHERE ID = 3");
    // The setters take field indexes in the order of the AddField calls, while the statement is
    // read by column of T. The two differ: field 4, Short, is column 8. A cell that is not written
    // stays NULL.
    const auto fill = [&other](Platform::TSqlStatement& st, TMemData::TLoadRow& row) {
        const qint64 id = st.ColumnInt64(0);
        if (id == 3) {
            // The function runs for ID 3 in both loads below, so the second statement must start
            // again from its first row each time.
            other.Reset();
            ASSERT_TRUE(other.Step());
            row.ReadColumns(other);
            other.Reset();
            return;
        }
        row.SetInt(0, id);
        row.SetText(1, st.ColumnText(1));
        // Date and time cells take milliseconds, so the stored seconds are multiplied by 1000. The
        // check leaves the cell unwritten for a NULL, where writing a number would make it a real
        // time.
        if (!st.ColumnIsNull(2))
            row.SetInt(2, st.ColumnInt64(2) * 1000);
        if (!st.ColumnIsNull(5))
            row.SetReal(3, st.ColumnDouble(5));
        // The full text is passed, and the field's size of 3 does the cutting: "abcdef" becomes
        // "abc".
        row.SetText(4, st.ColumnText(8));
    };
    TCounter counter;
    written.AddObserver(&counter);
    Platform::TSqlStatement st(FDb, "SELECT * FROM T ORDER BY ID");
    EXPECT_EQ(written.LoadFromStatement(st, fill), 3);
    written.RemoveObserver(&counter);
    EXPECT_EQ(counter.Events, (QStringList{"batch +3"}));
    Platform::TSqlStatement all(FDb, "SELECT * FROM T ORDER BY ID");
    ASSERT_EQ(byName.LoadFromStatement(all), 3);
    for (int row = 0; row < 3; ++row) {
        for (int field = 0; field < byName.FieldCount(); ++field) {
            EXPECT_EQ(written.ValueAt(row, field), byName.ValueAt(row, field)) << row << " " << field;
            EXPECT_EQ(written.ValueAt(row, field).isValid(), byName.ValueAt(row, field).isValid()) << row << " " << field;
        }
    }
    EXPECT_EQ(written.ValueAt(0, 4), QVariant(QStringLiteral("abc")));
    EXPECT_FALSE(written.ValueAt(1, 1).isValid()) << "a null text stays NULL";
    // The lookup also makes the found row current, as the record number on the next line shows.
    EXPECT_TRUE(written.LocateKey(QStringLiteral("2")));
    EXPECT_EQ(written.RecNo(), 2);

    // Routed: even IDs to the first dataset, odd ones to the second.
    TMemData parts[2];
    make(parts[0]);
    make(parts[1]);
    Platform::TSqlStatement routed(FDb, "SELECT * FROM T ORDER BY ID");
    // The first function picks the dataset and the second writes the row into it. ID 2 goes to the
    // first dataset, IDs 1 and 3 to the second.
    const std::vector<int> counts = TMemData::LoadFromStatement(
        routed, {&parts[0], &parts[1]}, [](Platform::TSqlStatement& s) { return int(s.ColumnInt64(0) % 2); }, fill);
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    // This is ID 3, so a row read through the other statement also arrives in a routed load.
    EXPECT_EQ(parts[1].ValueAt(1, 1), QVariant(QStringLiteral("three")));
    EXPECT_EQ(parts[0].ValueAt(0, 3), byName.ValueAt(1, 3));
}

// No key is looked up between the load and the edits, so the first look-up has to see the changed
// rows and not the loaded ones.
TEST_F(MemDataLoad, TheKeyIndexFollowsChangesMadeBeforeItsFirstLookUp)
{
    for (int id = 1; id <= 200; ++id)
        Insert({id, QStringLiteral("row %1").arg(id), QVariant(), QVariant(), 0, 0.0, QVariant(), QVariant(), "a"});
    TMemData data;
    data.AddField("ID", ftInteger);
    data.AddField("Name", ftWideMemo);
    data.SetKeyFields({"ID"});
    data.Open();
    Platform::TSqlStatement st(FDb, "SELECT ID, Name FROM T ORDER BY ID");
    ASSERT_EQ(data.LoadFromStatement(st), 200);
    // Before any look-up: a key edited, a row deleted, a row appended.
    ASSERT_TRUE(data.SetRecNo(5));
    // Record numbers count from 1, so record 5 holds ID 5. Changing its key does not move it, and
    // record 7 below is therefore still ID 7.
    data.Edit();
    data.Fields()[0]->SetAsInteger(1005);
    data.Post();
    ASSERT_TRUE(data.SetRecNo(7));
    data.Delete();
    data.Append();
    data.Fields()[0]->SetAsInteger(2000);
    data.Post();
    EXPECT_EQ(data.SlotOfKey("5"), TMemData::NoSlot);
    // Goes from key to slot to row to name: the new key must lead to the very row that was edited.
    EXPECT_EQ(data.ValueAt(data.RowOfSlot(data.SlotOfKey("1005")), 1).toString(), "row 5");
    EXPECT_EQ(data.SlotOfKey("7"), TMemData::NoSlot);
    EXPECT_EQ(data.CountOfKey("2000"), 1);
    // Locate makes the row with ID 200 current, and the Delete below relies on that.
    EXPECT_TRUE(data.Locate("ID", 200));
    EXPECT_EQ(data.CountOfKey("200"), 1);
    // After the first look-up the index is kept row by row again.
    data.Delete();
    EXPECT_EQ(data.CountOfKey("200"), 0);
    // Checks the untouched keys too, since a delete must not disturb the entries of other rows. 5
    // and 7 are left out because they were changed and deleted before.
    for (int id = 1; id <= 199; ++id) {
        if (id != 5 && id != 7)
            EXPECT_EQ(data.CountOfKey(QString::number(id)), 1) << id;
    }
}

// A reload puts its rows into the blocks of the rows it replaces: every cell
// reads as a fresh load's, whether the fields stay, are defined again alike
// or change; bookmarks of replaced rows name no row.
TEST_F(MemDataLoad, AReloadOverTheReplacedRowsReadsAsAFreshLoad)
{
    const QVariant null;
    // One transaction around the inserts spares SQLite a commit for each of the thousand rows.
    FDb.ExecScript("BEGIN;");
    for (int id = 1; id <= 1000; ++id)
        Insert({id, QStringLiteral("name %1").arg(id), qint64(1709280000 + id), null, id % 2, id * 0.5,
                QByteArray("b"), QStringLiteral("extra %1").arg(id), null});
    // A row of NULLs with the highest ID. It passes each filter used below and comes first in the
    // descending order, so every load has NULL cells to check.
    Insert({9000, null, null, null, null, null, null, null, null});
    FDb.ExecScript("COMMIT;");
    const auto define = [](TMemData& data, TFieldType amountType) {
        data.AddField("ID", ftInteger);
        data.AddField("Name", ftWideMemo);
        data.AddField("StartDT", ftDateTime);
        data.AddField("Flag", ftBoolean);
        data.AddField("Amount", amountType);
        data.AddField("Data", ftBlob);
        data.AddField("Extra", ftWideString, 40);
    };
    const auto load = [this](TMemData& data, const char* where) {
        Platform::TSqlStatement st(FDb, QStringLiteral("SELECT * FROM T WHERE %1 ORDER BY ID DESC")
                                            .arg(QLatin1String(where)));
        return data.LoadFromStatement(st);
    };
    // Loads the same rows into a dataset that has never been reloaded and compares cell by cell. A
    // failed ASSERT leaves only this lambda, so the test goes on with its next step.
    const auto sameAsFresh = [&](TMemData& data, const char* where, TFieldType amountType) {
        TMemData fresh;
        define(fresh, amountType);
        fresh.Open();
        load(fresh, where);
        ASSERT_EQ(data.RecordCount(), fresh.RecordCount()) << where;
        for (int row = 0; row < fresh.RecordCount(); ++row) {
            for (int field = 0; field < fresh.FieldCount(); ++field) {
                // The two datasets may keep the same row in different slots, so each is asked for
                // its own.
                const int slot = data.SlotAt(row);
                ASSERT_EQ(data.ValueAt(row, field), fresh.ValueAt(row, field)) << where << " row " << row;
                ASSERT_EQ(data.SlotIsNull(slot, field), fresh.SlotIsNull(fresh.SlotAt(row), field));
                // A NULL cell holds 0, 0.0 or the null text, as in a new block.
                if (data.SlotIsNull(slot, field)) {
                    // Maps the field index to the kind of storage, following the order in define.
                    // Amount is read as a double only while it is defined as a float.
                    const TMemColumn::TStorage storage = field == 1 || field == 6 ? TMemColumn::Text
                                                         : field == 4               ? TMemColumn::Real
                                                         : field == 5               ? TMemColumn::Blob
                                                                                    : TMemColumn::Integer;
                    if (storage == TMemColumn::Integer)
                        ASSERT_EQ(data.SlotInt64(slot, field), 0);
                    else if (storage == TMemColumn::Text)
                        ASSERT_TRUE(data.SlotText(slot, field).isNull());
                    else if (storage == TMemColumn::Real && amountType == ftFloat)
                        ASSERT_EQ(data.SlotDouble(slot, field), 0.0);
                }
            }
        }
    };

    TMemData data;
    define(data, ftFloat);
    data.Open();
    ASSERT_EQ(load(data, "1"), 1001);
    // Marks the row with ID 9000. The next load brings that ID back, yet the old bookmark must
    // find nothing: it names the replaced row, not its key.
    const TBookmark first = data.BookmarkAt(0);
    // The same fields: fewer rows, NULLs where texts and numbers were.
    {
        TMemDataLoadGuard reload(data);
        load(data, "ID >= 9000 OR ID % 7 = 0");
    }
    sameAsFresh(data, "ID >= 9000 OR ID % 7 = 0", ftFloat);
    EXPECT_EQ(data.SlotOfBookmark(first), TMemData::NoSlot);
    // The fields defined again alike (as the data managers reload): more rows
    // than the last load, fewer than the first.
    for (const char* where : {"ID % 2 = 0", "ID > 990", "1"}) {
        {
            // The fields are added again inside the guard and the rows come after it has ended.
            // The filters give 501, 11 and 1001 rows, so the dataset both shrinks and grows over
            // earlier data.
            TMemDataLoadGuard reload(data, true);
            define(data, ftFloat);
        }
        load(data, where);
        sameAsFresh(data, where, ftFloat);
    }
    // A field of another type: new blocks for every column.
    {
        TMemDataLoadGuard reload(data, true);
        define(data, ftInteger);
    }
    load(data, "ID % 3 = 0");
    sameAsFresh(data, "ID % 3 = 0", ftInteger);
    // Rows appended one by one after a reload take wiped slots too.
    {
        // No load follows this reload, so the appended row is the first to be stored after it.
        TMemDataLoadGuard reload(data, true);
        define(data, ftInteger);
    }
    data.Append();
    data.Fields()[0]->SetAsInteger(1);
    data.Post();
    EXPECT_EQ(data.RecordCount(), 1);
    EXPECT_TRUE(data.Fields()[1]->IsNull());
    // Only ID was set, so Extra and StartDT must read as the null text and 0, with nothing left
    // over from the rows loaded before.
    EXPECT_TRUE(data.SlotText(data.CurrentSlot(), 6).isNull());
    EXPECT_EQ(data.SlotInt64(data.CurrentSlot(), 2), 0);
}
