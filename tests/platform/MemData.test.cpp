/*
 * Exercises TMemData, a table in memory with typed fields, a cursor, bookmarks, sorting, key
 * look-up, hooks, observers and reloads. A row goes through Append, Insert or Edit, then the field
 * setters, then Post; until Post the stored rows stay as they were. Hooks run around posting,
 * deleting and scrolling and can refuse a change by throwing, while observers hear the result,
 * change by change or as one batch per update bracket. Many tests start from TPeople, where column
 * 0 is the ID and column 1 the name. Each test builds its own datasets; bookmark serials alone run
 * on through the process.
 */
#include "platform/MemData.h"
#include "PeopleFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <thread>

namespace {

// Expected values are built in UTC because fields hand date-times back as UTC; with local time the
// comparisons would depend on the time zone of the machine.
QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Records what a view would hear.
struct TRecorder : IMemDataObserver {
    // Must be set before a row or reload event arrives, as those handlers read the dataset through
    // it. The reset and destroyed handlers do not use it, so the recorder can also listen to a
    // second dataset for these.
    TMemData* Data = nullptr;
    QStringList Events;
    // A slot is where a record is stored and may be reused; the row is its place in the current
    // order, and that is what the log shows.
    void RowInserted(int slot) override { Events << QStringLiteral("insert %1").arg(Data->RowOfSlot(slot)); }
    // The number logged is the value of column 0, not a row: "remove 2" means the record with ID
    // 2.
    void RowRemoved(int slot) override
    {
        // The removed row is still readable while observers are told.
        Events << QStringLiteral("remove %1").arg(Data->SlotValue(slot, 0).toInt());
    }
    void RowChanged(int slot) override { Events << QStringLiteral("change %1").arg(Data->RowOfSlot(slot)); }
    void Reordered() override { Events << "reorder"; }
    void BatchChanged(const TMemDataBatch& b) override
    {
        // "batch +1 -0 ~0 reordered" reads as one row inserted, none removed, none changed, and
        // the order of rows changed.
        Events << QStringLiteral("batch +%1 -%2 ~%3%4")
                      .arg(b.Inserted.size())
                      .arg(b.Removed.size())
                      .arg(b.Changed.size())
                      .arg(b.Reordered ? " reordered" : "");
    }
    // The count here is still that of the old rows, which shows that observers are told before the
    // rows are dropped; ReloadFinished logs the count of the new ones.
    void ReloadStarting() override { Events << QStringLiteral("reload from %1").arg(Data->RecordCount()); }
    void ReloadFinished(bool fieldsChanged) override
    {
        Events << QStringLiteral("reloaded %1%2").arg(Data->RecordCount()).arg(fieldsChanged ? " new fields" : "");
    }
    void BeginReset() override { Events << "begin reset"; }
    void EndReset() override { Events << "end reset"; }
    void MemDataDestroyed(TMemData*) override { Events << "destroyed"; }
};

} // namespace

TEST(MemData, SetValueConvertsToTheFieldType)
{
    const QVariant null;
    // Empty text stays empty text in a text field but becomes NULL in number, boolean and
    // date-time fields. A size of 3 cuts "abcdef" to "abc" in ftString and is ignored in ftMemo.
    // The integer types are stored as qlonglong, 2.6 rounds to 3 in ftInteger, and ftDate drops
    // the time of day.
    struct TCase {
        TFieldType Type;
        int Size;
        QVariant Input;
        QVariant Stored;   // invalid: NULL
    } cases[] = {
        {ftString, 0, "abc", QString("abc")},
        {ftString, 3, "abcdef", QString("abc")},
        {ftWideString, 0, QString::fromUtf8("项目"), QString::fromUtf8("项目")},
        {ftMemo, 3, "abcdef", QString("abcdef")},
        {ftString, 0, 12, QString("12")},
        {ftString, 0, 1.5, QString("1.5")},
        {ftString, 0, true, QString("True")},
        {ftString, 0, Utc(2024, 3, 1, 8, 5, 9), QString("2024-03-01 08:05:09")},
        {ftString, 0, "", QString("")},
        {ftString, 0, null, null},
        {ftSmallint, 0, "12", qlonglong(12)},
        {ftSmallint, 0, -32768, qlonglong(-32768)},
        {ftInteger, 0, " -7 ", qlonglong(-7)},
        {ftInteger, 0, true, qlonglong(1)},
        {ftInteger, 0, 2.6, qlonglong(3)},
        {ftInteger, 0, "", null},
        {ftInteger, 0, null, null},
        {ftLargeint, 0, "9000000000", qlonglong(9000000000LL)},
        {ftBoolean, 0, true, true},
        {ftBoolean, 0, 0, false},
        {ftBoolean, 0, 5, true},
        {ftBoolean, 0, "True", true},
        {ftBoolean, 0, "f", false},
        {ftBoolean, 0, "0", false},
        {ftBoolean, 0, "", null},
        {ftFloat, 0, "1.25", 1.25},
        {ftFloat, 0, 3, 3.0},
        {ftCurrency, 0, "-0.5", -0.5},
        {ftFloat, 0, null, null},
        {ftDateTime, 0, "2024-03-01 08:05:09", Utc(2024, 3, 1, 8, 5, 9)},
        {ftDateTime, 0, "2024-03-01T08:05:09", Utc(2024, 3, 1, 8, 5, 9)},
        {ftDateTime, 0, QDate(1969, 12, 31), Utc(1969, 12, 31)},
        {ftDateTime, 0, QDateTime(), null},
        {ftDateTime, 0, "", null},
        {ftDate, 0, Utc(2024, 3, 1, 8, 5, 9), Utc(2024, 3, 1)},
        {ftDate, 0, "2024-03-01", Utc(2024, 3, 1)},
        {ftBlob, 0, QByteArray("\x00\x01", 2), QByteArray("\x00\x01", 2)},
        {ftBlob, 0, QString::fromUtf8("项"), QString::fromUtf8("项").toUtf8()},
        {ftBlob, 0, null, null},
    };
    // Each case needs a new dataset, since a field can be added only while the dataset is closed
    // and can be set only after Append or Edit.
    for (const TCase& c : cases) {
        TMemData data;
        TMemField* f = data.AddField("F", c.Type, c.Size);
        data.Open();
        data.Append();
        f->SetValue(c.Input);
        data.Post();
        SCOPED_TRACE(QStringLiteral("type %1, input %2").arg(c.Type).arg(c.Input.toString()).toStdString());
        EXPECT_EQ(f->Value(), c.Stored);
        EXPECT_EQ(f->IsNull(), !c.Stored.isValid());
        if (c.Stored.isValid()) {
            // QVariant compares numbers by value, so an int 12 would equal a qlonglong 12; the
            // type has to be compared separately.
            EXPECT_EQ(f->Value().typeId(), c.Stored.typeId());
        }
    }
}

TEST(MemData, SetValueRejectsWhatDoesNotConvert)
{
    // Values out of range are refused, not cut: 40000 is above the 32767 of a 16-bit field, and 1
    // << 40 does not fit in 32 bits. The text "1.5" is refused for an integer field although the
    // number 2.6 is rounded.
    struct TCase {
        TFieldType Type;
        QVariant Input;
    } cases[] = {
        {ftInteger, "12a"},
        {ftInteger, "1.5"},
        {ftInteger, qlonglong(1) << 40},
        {ftSmallint, 40000},
        {ftInteger, Utc(2024, 1, 1)},
        {ftBoolean, "maybe"},
        {ftFloat, "1,5x"},
        {ftDateTime, "yesterday"},
        {ftDateTime, 45000},
        {ftBlob, 5},
        {ftString, QVariant::fromValue(QList<int>{1})},
    };
    for (const TCase& c : cases) {
        TMemData data;
        TMemField* f = data.AddField("Amount", c.Type);
        data.Open();
        data.Append();
        SCOPED_TRACE(c.Input.toString().toStdString());
        try {
            // Reaching the next line means that the value was accepted. Only std::invalid_argument
            // is caught, so an exception of another type fails the test as well.
            f->SetValue(c.Input);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            // The message must name the field, so that a caller who sets many of them can tell
            // which one refused.
            EXPECT_TRUE(QString::fromStdString(e.what()).contains("Amount")) << e.what();
        }
    }
}

TEST(MemData, GettersConvertAndNullGivesDefaults)
{
    TMemData data;
    TMemField* text = data.AddField("Text", ftString);
    TMemField* number = data.AddField("Number", ftLargeint);
    TMemField* flag = data.AddField("Flag", ftBoolean);
    TMemField* when = data.AddField("When", ftDateTime);
    TMemField* day = data.AddField("Day", ftDate);
    TMemField* real = data.AddField("Real", ftFloat);
    data.Open();
    data.Append();
    // A NULL gives each getter's default and never raises, whatever the field's type. A value that
    // is present but does not convert raises, as shown further down.
    for (TMemField* f : data.Fields()) {
        EXPECT_TRUE(f->IsNull());
        EXPECT_EQ(f->AsString(), "");
        EXPECT_EQ(f->AsInteger(), 0);
        EXPECT_EQ(f->AsLargeInt(), 0);
        EXPECT_EQ(f->AsFloat(), 0.0);
        EXPECT_FALSE(f->AsBoolean());
        EXPECT_FALSE(f->AsDateTime().isValid());
        EXPECT_TRUE(f->AsBytes().isEmpty());
    }
    text->SetAsString("42");
    number->SetAsLargeInt(5000000000LL);
    flag->SetAsBoolean(true);
    when->SetAsDateTime(Utc(2023, 12, 31, 23, 59, 58));
    day->SetAsDateTime(Utc(2023, 12, 31, 23, 59, 58));
    real->SetAsFloat(2.5);
    data.Post();
    EXPECT_EQ(text->AsInteger(), 42);
    EXPECT_EQ(number->AsString(), "5000000000");
    // 5000000000 is above 2147483647, so reading it as a 32-bit integer raises instead of
    // returning the low bits.
    EXPECT_THROW(number->AsInteger(), std::invalid_argument);
    EXPECT_EQ(flag->AsString(), "True");
    EXPECT_EQ(flag->AsInteger(), 1);
    EXPECT_EQ(when->AsString(), "2023-12-31 23:59:58");
    EXPECT_EQ(day->AsString(), "2023-12-31");
    EXPECT_EQ(real->AsString(), "2.5");
    // The half goes up: 2.5 gives 3, where rounding to even would give 2.
    EXPECT_EQ(real->AsInteger(), 3);   // rounded
    EXPECT_THROW(when->AsInteger(), std::invalid_argument);
    // A text field takes any text; the error comes only when the text is read as a number. Cancel
    // then drops the "abc".
    data.Edit();
    text->SetAsString("abc");
    EXPECT_THROW(text->AsInteger(), std::invalid_argument);
    data.Cancel();
}

TEST(MemData, DateTimesKeepTheirWallClockTime)
{
    // 02:30 does not exist on that day in New York: a local date-time with
    // those digits is an invalid moment and must still keep its digits.
    TestSupport::ScopedEnv tz("TZ", "America/New_York");
    TMemData data;
    TMemField* f = data.AddField("StartDT", ftDateTime);
    data.Open();
    const QDate date(2024, 3, 10);
    const QTime time(2, 30, 0);   // inside a spring-forward gap in many zones
    // Three different moments with the same clock digits. The field keeps the digits and labels
    // them UTC without converting: 02:30 at UTC+8 is 18:30 UTC of the day before, yet 02:30 on the
    // same date must come back.
    const QDateTime inputs[] = {QDateTime(date, time, Qt::LocalTime),
                                QDateTime(date, time, Qt::OffsetFromUTC, 8 * 3600),
                                QDateTime(date, time, Qt::UTC)};
    for (const QDateTime& in : inputs) {
        data.Append();
        f->SetAsDateTime(in);
        data.Post();
        const QDateTime out = f->AsDateTime();
        EXPECT_EQ(out.timeSpec(), Qt::UTC);
        EXPECT_EQ(out.date(), date);
        // The hour is compared with what the input itself reports and not with 2, as Qt may move a
        // local time that falls into the gap.
        EXPECT_EQ(out.time().hour(), in.time().hour()) << in.toString().toStdString();
        EXPECT_EQ(out.time().minute(), 30);
    }
}

TEST(MemData, FieldsAreDefinedWhileClosedAndFoundIgnoringAsciiCase)
{
    TMemData data;
    TMemField* a = data.AddField("TaskID", ftString, 36);
    TMemField* b = data.AddField("Ärger", ftInteger);
    EXPECT_EQ(data.FindField("taskid"), a);
    EXPECT_EQ(data.FindField("TASKID"), a);
    EXPECT_EQ(data.FindField("ärger"), nullptr);   // ASCII folding only
    EXPECT_EQ(data.FieldByName("Ärger"), b);
    // FindField answers an unknown name with a null pointer, while FieldByName raises, so only the
    // second can be used without a check.
    EXPECT_EQ(data.FindField("Missing"), nullptr);
    EXPECT_THROW(data.FieldByName("Missing"), std::invalid_argument);
    // Names that differ only in ASCII case count as the same field; otherwise a look-up could not
    // tell the two apart.
    EXPECT_THROW(data.AddField("TASKID", ftInteger), EMemDataError);
    EXPECT_EQ(data.Fields(), (std::vector<TMemField*>{a, b}));
    EXPECT_EQ(a->Size(), 36);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_FALSE(data.Active());
    EXPECT_THROW(data.Append(), EMemDataError);
    data.Open();
    EXPECT_EQ(data.State(), dsBrowse);
    // The fields are fixed while the dataset is open; closing it makes AddField possible again.
    EXPECT_THROW(data.AddField("Later", ftInteger), EMemDataError);
    data.Close();
    EXPECT_NE(data.AddField("Later", ftInteger), nullptr);
}

TEST(MemData, BookmarksAreUniqueInTheProcessAndNeverReused)
{
    TPeople p;
    const TBookmark b1 = p.Add(1, "a");
    const TBookmark b2 = p.Add(2, "b");
    EXPECT_FALSE(b1.IsEmpty());
    EXPECT_NE(b1, b2);

    // Delete acts on the current row, so the cursor has to stand on the row of b2 first.
    ASSERT_TRUE(p.Data.GotoBookmark(b2));
    p.Data.Delete();
    const TBookmark b3 = p.Add(3, "c");   // may reuse b2's storage, never its bookmark
    EXPECT_NE(b3, b2);
    EXPECT_FALSE(p.Data.BookmarkValid(b2));

    // A deleted or unknown bookmark leaves the cursor where it is.
    ASSERT_TRUE(p.Data.GotoBookmark(b1));
    EXPECT_FALSE(p.Data.GotoBookmark(b2));
    EXPECT_FALSE(p.Data.GotoBookmark({99}));
    EXPECT_FALSE(p.Data.GotoBookmark({-5}));
    EXPECT_FALSE(p.Data.GotoBookmark({}));
    EXPECT_EQ(p.Data.GetBookmark(), b1);

    std::vector<TBookmark> seen{b1, b2, b3};
    // Compares a bookmark with all those collected so far and then adds it. Later calls therefore
    // also check against rows that were emptied, closed away, reloaded or held by the other
    // dataset.
    auto expectNew = [&seen](const TBookmark& b) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), b), 0) << b.Id;
        seen.push_back(b);
    };
    p.Data.EmptyTable();
    EXPECT_TRUE(p.Data.IsEmpty());
    EXPECT_FALSE(p.Data.BookmarkValid(b1));
    expectNew(p.Add(4, "d"));

    p.Data.Close();
    p.Data.Open();
    expectNew(p.Add(5, "e"));

    // A reload and another dataset count on from the same serial: a
    // bookmark remembered from before names no row of either.
    const TBookmark beforeReload = p.Data.GetBookmark();
    {
        // The reload lasts as long as the guard, so the row is added as part of it, and the old
        // bookmark is tried only after the closing brace has ended it.
        TMemDataLoadGuard reload(p.Data);
        expectNew(p.Add(5, "e"));
    }
    EXPECT_FALSE(p.Data.GotoBookmark(beforeReload));
    TPeople other;
    const TBookmark foreign = other.Add(1, "a");
    expectNew(foreign);
    // Because serials are not counted per dataset, a bookmark taken from another one cannot match
    // a row here by chance.
    EXPECT_FALSE(p.Data.BookmarkValid(foreign));
    EXPECT_FALSE(p.Data.GotoBookmark(foreign));
}

TEST(MemData, BookmarkLookupFollowsInsertsDeletesAndSorts)
{
    // Random changes, checked against a linear scan now and then.
    for (const quint32 seed : {7u, 11u, 23u}) {
        TPeople p;
        QRandomGenerator rng(seed);
        std::vector<TBookmark> all;
        for (int step = 0; step < 2000; ++step) {
            // Of ten values, 0 to 4 add a row, 5 to 8 delete one and 9 sorts in a quarter of its
            // cases, so the table slowly grows. An empty table always gets an append, since there
            // is no row to delete or to insert before.
            const int op = rng.bounded(10);
            if (op < 5 || p.Data.IsEmpty()) {
                if (!p.Data.IsEmpty() && op == 0) {
                    // Record numbers count from 1, while the rows of BookmarkAt and RowOfBookmark
                    // count from 0.
                    p.Data.SetRecNo(1 + rng.bounded(p.Data.RecordCount()));
                    p.Data.Insert();
                } else {
                    p.Data.Append();
                }
                p.Id->SetAsInteger(rng.bounded(1000));
                p.Data.Post();
                // After Post the cursor stands on the new row. Bookmarks of rows deleted later
                // stay in the list, so the look-ups below also hit missing rows, for which -1 is
                // expected.
                all.push_back(p.Data.GetBookmark());
            } else if (op < 9) {
                p.Data.SetRecNo(1 + rng.bounded(p.Data.RecordCount()));
                p.Data.Delete();
            } else if (rng.bounded(4) == 0) {
                p.Data.SortOn("ID", rng.bounded(2) == 0);
            }
            if (rng.bounded(5) != 0)
                continue;   // let some changes pile up between look-ups
            // The expected rows are collected anew by walking the table, independent of any index
            // that the dataset keeps for its look-up.
            std::map<qint64, int> expected;
            for (int row = 0; row < p.Data.RecordCount(); ++row)
                expected[p.Data.BookmarkAt(row).Id] = row;
            const TBookmark& b = all[rng.bounded(int(all.size()))];
            const auto it = expected.find(b.Id);
            ASSERT_EQ(p.Data.RowOfBookmark(b), it == expected.end() ? -1 : it->second)
                << "seed " << seed << " step " << step << " bookmark " << b.Id;
        }
    }
}

TEST(MemData, NavigationVisitsEveryRowOnce)
{
    TPeople p;
    // With no rows, the cursor is at both ends at once and the record number is 0, so a loop in
    // either direction ends before its first step.
    p.Data.First();
    EXPECT_TRUE(p.Data.Eof());
    EXPECT_TRUE(p.Data.Bof());
    EXPECT_EQ(p.Data.RecNo(), 0);
    EXPECT_TRUE(p.Id->IsNull());   // no current row reads NULL
    for (int i = 1; i <= 3; ++i)
        p.Add(i, "x");
    QList<int> seen;
    // Eof turns true only when Next is called on the last row, and the cursor stays there. So the
    // loop still visits row 3, and RecNo is 3 afterwards.
    for (p.Data.First(); !p.Data.Eof(); p.Data.Next())
        seen << p.Id->AsInteger();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    EXPECT_EQ(p.Data.RecNo(), 3);
    seen.clear();
    for (p.Data.Last(); !p.Data.Bof(); p.Data.Prior())
        seen << p.Id->AsInteger();
    EXPECT_EQ(seen, (QList<int>{3, 2, 1}));
    EXPECT_TRUE(p.Data.SetRecNo(2));
    EXPECT_EQ(p.Id->AsInteger(), 2);
    // A record number out of range returns false and leaves the cursor on row 2.
    EXPECT_FALSE(p.Data.SetRecNo(4));
    EXPECT_EQ(p.Data.RecNo(), 2);

    // Deleting while walking: the next row becomes current.
    for (p.Data.First(); !p.Data.Eof();) {
        // Next is called only for the row that is kept: a delete already makes the following row
        // current, and a second step would skip it. Row 1 goes, row 2 stays, and deleting row 3 at
        // the end must set Eof or the loop would not finish.
        if (p.Id->AsInteger() != 2)
            p.Data.Delete();
        else
            p.Data.Next();
    }
    EXPECT_EQ(p.Ids(), (QList<int>{2}));
}

TEST(MemData, EditKeepsOldValuesAndCancelRestoresThem)
{
    TPeople p;
    p.Add(1, "old");
    p.Data.Edit();
    EXPECT_EQ(p.Data.State(), dsEdit);
    p.Name->SetAsString("new");
    // During an edit the field reads the pending value and OldValue the stored one; after Post
    // both give the stored value.
    EXPECT_EQ(p.Name->AsString(), "new");
    EXPECT_EQ(p.Name->OldValue(), QVariant("old"));
    EXPECT_EQ(p.Data.ValueAt(0, 1), QVariant("old"));   // views see the stored row
    p.Data.Cancel();
    EXPECT_EQ(p.Data.State(), dsBrowse);
    EXPECT_EQ(p.Name->AsString(), "old");

    p.Data.Edit();
    p.Name->SetAsString("new");
    p.Data.Post();
    EXPECT_EQ(p.Name->AsString(), "new");
    EXPECT_EQ(p.Name->OldValue(), QVariant("new"));

    // Moving away from an edited row posts it.
    p.Add(2, "two");
    p.Data.First();
    p.Data.Edit();
    p.Name->SetAsString("moved");
    // Last posts the pending edit before it moves, so "moved" is stored without a call to Post.
    p.Data.Last();
    EXPECT_EQ(p.Data.State(), dsBrowse);
    EXPECT_EQ(p.Data.ValueAt(0, 1), QVariant("moved"));
}

TEST(MemData, AppendAndInsertPlaceTheRowOnlyWhenPosted)
{
    TPeople p;
    p.Add(1, "a");
    p.Add(3, "c");
    p.Data.Append();
    EXPECT_EQ(p.Data.State(), dsInsert);
    // A pending row has no bookmark and is not counted; it gets both only through Post. It has no
    // stored version either, so OldValue is invalid.
    EXPECT_TRUE(p.Data.GetBookmark().IsEmpty());
    EXPECT_EQ(p.Data.RecordCount(), 2);
    p.Id->SetAsInteger(9);
    EXPECT_FALSE(p.Id->OldValue().isValid());
    p.Data.Cancel();
    EXPECT_EQ(p.Ids(), (QList<int>{1, 3}));
    EXPECT_EQ(p.Id->AsInteger(), 3);   // back on the row current before

    p.Data.Last();
    // Insert places the row before the current one: the cursor is on 3, so 2 lands between 1 and 3
    // as record 2.
    p.Data.Insert();
    p.Id->SetAsInteger(2);
    p.Data.Post();
    EXPECT_EQ(p.Ids(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(p.Data.RecNo(), 2);
    EXPECT_EQ(p.Id->AsInteger(), 2);

    // Delete while appending cancels the append.
    p.Data.Append();
    // Only the pending row is dropped, and the three stored rows stay.
    p.Data.Delete();
    EXPECT_EQ(p.Data.RecordCount(), 3);
}

TEST(MemData, StateErrorsRaise)
{
    TPeople p;
    // An empty table has no row to act on, so even Post raises. Once a row exists, Post outside an
    // edit does nothing, but setting a field still needs Edit or Append first.
    EXPECT_THROW(p.Data.Post(), EMemDataError);
    EXPECT_THROW(p.Data.Delete(), EMemDataError);
    EXPECT_THROW(p.Data.Edit(), EMemDataError);
    p.Add(1, "a");
    EXPECT_THROW(p.Name->SetAsString("x"), EMemDataError);   // browse state
    EXPECT_NO_THROW(p.Data.Post());                          // nothing to post
    p.Data.Delete();
    EXPECT_THROW(p.Data.Delete(), EMemDataError);
}

TEST(MemData, HooksSeeOldAndNewValuesInOrderAndCanBeDetached)
{
    TPeople p;
    QStringList log;
    auto& d = p.Data;
    // Runs while the values are still pending, so both sides can be read: editing "a" to "b" logs
    // "before a->b", and a new row shows nothing on the left.
    const THookId before = d.AddHook(TMemDataEvent::BeforePost, [&](TMemData& m) {
        log << QStringLiteral("before %1->%2").arg(m.FieldByName("Name")->OldValue().toString(),
                                                    m.FieldByName("Name")->AsString());
    });
    const THookId after = d.AddHook(TMemDataEvent::AfterPost, [&](TMemData& m) {
        log << QStringLiteral("after %1 %2").arg(m.FieldByName("Name")->AsString()).arg(m.RecNo());
    });
    d.AddHook(TMemDataEvent::BeforeDelete, [&](TMemData& m) { log << "before delete " + m.FieldByName("Name")->AsString(); });
    d.AddHook(TMemDataEvent::AfterDelete, [&](TMemData& m) { log << QStringLiteral("after delete %1").arg(m.RecordCount()); });
    const THookId scroll = d.AddHook(TMemDataEvent::AfterScroll, [&](TMemData& m) {
        log << "scroll " + m.FieldByName("Name")->AsString();
    });

    p.Add(1, "a");
    d.Edit();
    p.Name->SetAsString("b");
    d.Post();
    p.Add(2, "c");
    // The cursor is on record 2 after the second Add, so this call moves and scrolls; the adds
    // themselves log no scroll.
    d.First();
    d.First();   // no move, no scroll
    // One delete gives three entries in a fixed order: the row is still readable before, the count
    // is already 1 after, and then the scroll reports "c", the row that became current.
    d.Delete();
    EXPECT_EQ(log, (QStringList{"before ->a", "after a 1", "before a->b", "after b 1", "before ->c",
                                "after c 2", "scroll b", "before delete b", "after delete 1", "scroll c"}));

    log.clear();
    d.RemoveHook(before);
    d.RemoveHook(after);
    d.RemoveHook(scroll);
    d.RemoveHook(12345);   // unknown: ignored
    // The delete hooks are still attached, but nothing is deleted from here on, so the log must
    // stay empty.
    p.Add(3, "d");
    d.First();
    EXPECT_TRUE(log.isEmpty());
}

TEST(MemData, RejectingHooksKeepTheRow)
{
    TPeople p;
    p.Add(1, "a");
    const THookId reject = p.Data.AddHook(TMemDataEvent::BeforePost, [](TMemData& m) {
        if (m.FieldByName("Name")->AsString().isEmpty())
            throw std::runtime_error("Name required");
    });
    p.Data.Edit();
    p.Name->SetAsString("");
    // The hook's exception reaches the caller of Post, and the edit stays open with its values.
    // That lets the caller correct the name and post again, as the next lines do.
    EXPECT_THROW(p.Data.Post(), std::runtime_error);
    EXPECT_EQ(p.Data.State(), dsEdit);
    EXPECT_EQ(p.Name->AsString(), "");
    p.Name->SetAsString("ok");
    p.Data.Post();
    EXPECT_EQ(p.Data.ValueAt(0, 1), QVariant("ok"));

    p.Data.Append();
    // The name of the new row is NULL and reads as empty text, so the same hook refuses it. The
    // row stays pending until Cancel.
    EXPECT_THROW(p.Data.Post(), std::runtime_error);
    EXPECT_EQ(p.Data.State(), dsInsert);
    p.Data.Cancel();
    EXPECT_EQ(p.Data.RecordCount(), 1);
    p.Data.RemoveHook(reject);

    p.Data.AddHook(TMemDataEvent::BeforeDelete, [](TMemData&) { throw std::runtime_error("kept"); });
    EXPECT_THROW(p.Data.Delete(), std::runtime_error);
    EXPECT_EQ(p.Data.RecordCount(), 1);
}

TEST(MemData, LocateFindsTheFirstEqualValue)
{
    TPeople p;
    p.Add(1, "Alpha");
    p.Add(2, "beta");
    p.Add(3, "Beta");
    p.Data.Append();
    p.Data.Post();   // a row of NULLs
    // The search begins at the first row, not at the cursor, which is on row 4. Case counts by
    // default, so "beta" in row 2 is passed over; ignoring case, the next call finds that row.
    EXPECT_TRUE(p.Data.Locate("Name", "Beta"));
    EXPECT_EQ(p.Id->AsInteger(), 3);
    EXPECT_TRUE(p.Data.Locate("name", "BETA", true));
    EXPECT_EQ(p.Id->AsInteger(), 2);
    EXPECT_TRUE(p.Data.Locate("ID", "1"));   // converted to the field's type
    EXPECT_EQ(p.Name->AsString(), "Alpha");
    // An invalid QVariant looks for NULL and finds the row posted without values.
    EXPECT_TRUE(p.Data.Locate("ID", QVariant()));
    EXPECT_EQ(p.Data.RecNo(), 4);
    // A search that finds nothing leaves the cursor where it was.
    EXPECT_FALSE(p.Data.Locate("Name", "gamma", true));
    EXPECT_EQ(p.Data.RecNo(), 4);
    EXPECT_THROW(p.Data.Locate("Nope", 1), std::invalid_argument);
}

TEST(MemData, SortKeepsBookmarksAndTheCurrentRow)
{
    TPeople p;
    const TBookmark b3 = p.Add(3, "c");
    p.Add(1, "a");
    p.Data.Append();
    p.Data.Post();   // NULL ID
    p.Add(2, "b");
    ASSERT_TRUE(p.Data.GotoBookmark(b3));
    p.Data.SortOn("ID");
    // The 0 is the NULL ID read as an integer, as the next check confirms. NULL comes before every
    // value in ascending order and after every value in descending order.
    EXPECT_EQ(p.Ids(), (QList<int>{0, 1, 2, 3}));
    EXPECT_FALSE(p.Data.ValueAt(0, 0).isValid());
    // Sorting moves rows, but the bookmark and the cursor stay with their record: it goes from row
    // 0 to row 3, and to row 0 again in descending order.
    EXPECT_EQ(p.Data.GetBookmark(), b3);
    EXPECT_EQ(p.Data.RowOfBookmark(b3), 3);
    p.Data.SortOn("id", false);
    EXPECT_EQ(p.Ids(), (QList<int>{3, 2, 1, 0}));
    EXPECT_EQ(p.Data.RowOfBookmark(b3), 0);
    EXPECT_EQ(p.Id->AsInteger(), 3);
}

// SortSlots against a plain stable sort by CompareSlots: few rows and many
// (where it sorts key bytes), values whose keys tie (long common prefixes,
// letter case, letters outside the BMP, NaN, -0, NULL), rows given in a
// shuffled order, and slots reused so that creation order is not slot
// order.
TEST(MemData, SortSlotsAgreesWithComparingCells)
{
    TMemData data;
    data.AddField("Text", ftMemo);
    data.AddField("Number", ftLargeint);
    data.AddField("Real", ftFloat);
    data.AddField("When", ftDateTime);
    data.AddField("Bytes", ftBlob);
    data.Open();
    QRandomGenerator rng(11);
    // The two letters given as UTF-32 are the capital and small form of one letter, each taking
    // two UTF-16 units.
    const QStringList pieces = {"a", "A", "b", "B", QString::fromUtf8("ä"), QString::fromUtf8("Ä"),
                                QString::fromUtf8("会议"), QString::fromUtf8("报告"),
                                QString::fromUcs4(U"\U00010400"), QString::fromUcs4(U"\U00010428"), "zz", ""};
    const double reals[] = {std::numeric_limits<double>::quiet_NaN(), 0.0, -0.0, 1.5, -1.5, 1e300,
                            -std::numeric_limits<double>::infinity(), 7};
    auto append = [&] {
        data.Append();
        // Leaves about one cell in ten NULL by not setting it.
        auto maybe = [&](int field, const QVariant& value) {
            if (rng.bounded(10) != 0)
                data.Fields()[size_t(field)]->SetValue(value);
        };
        // About half of the texts begin with the same four characters, so a key that holds only
        // the first part of a text often cannot decide.
        QString text = rng.bounded(2) ? QString::fromUtf8("项目计划") : QString();
        for (int i = rng.bounded(6); i > 0; --i)
            text += pieces[rng.bounded(int(pieces.size()))];
        maybe(0, text);
        // Either a small number from 0 to 39 or a negative multiple of 10^12, which gives many
        // ties as well as values far beyond 32 bits.
        maybe(1, qlonglong(rng.bounded(40)) * (rng.bounded(2) ? 1 : -1000000000000LL));
        maybe(2, reals[rng.bounded(int(std::size(reals)))]);
        maybe(3, QDateTime(QDate(1960 + rng.bounded(80), 1, 1), QTime(rng.bounded(3), 0), Qt::UTC));
        QByteArray bytes(16, 'x');
        // Up to five bytes of value 0 to 2 follow 16 equal ones, so these blobs differ only behind
        // a long prefix. The other half of the blobs are at most three bytes long, some of them
        // empty.
        for (int i = rng.bounded(6); i > 0; --i)
            bytes += char(rng.bounded(3));
        maybe(4, rng.bounded(2) ? bytes : bytes.right(rng.bounded(4)));
        data.Post();
    };
    for (int i = 0; i < 20000; ++i)
        append();
    for (int i = 0; i < 3000; ++i) {
        data.SetRecNo(1 + rng.bounded(data.RecordCount()));
        data.Delete();
    }
    // Added after the deletes so that freed slots are taken again. 20000 - 3000 + 2000 leaves
    // 19000 live rows.
    for (int i = 0; i < 2000; ++i)
        append();
    std::vector<int> live;
    data.CollectSlots(live);
    std::shuffle(live.begin(), live.end(), std::mt19937(5));

    for (int field = 0; field < data.FieldCount(); ++field) {
        for (const bool ascending : {true, false}) {
            for (const bool stable : {true, false}) {
                for (const Qt::CaseSensitivity cs : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
                    // Case matters only for the text in field 0; the other fields would repeat the
                    // same run.
                    if (field != 0 && cs == Qt::CaseSensitive)
                        continue;
                    for (const size_t count : {size_t(40), size_t(3000), live.size()}) {
                        const std::vector<int> given(live.begin(), live.begin() + qsizetype(count));
                        std::vector<int> expected = given;
                        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                            // Ties decide the rest. A stable sort leaves equal cells in the order
                            // given; otherwise they go by bookmark serial, ascending even when the
                            // sort is descending, so equal rows with serials 5 and 9 come as 5, 9
                            // both ways.
                            const int r = data.CompareSlots(field, a, b, cs);
                            if (r != 0)
                                return ascending ? r < 0 : r > 0;
                            return !stable && data.SlotBookmark(a).Id < data.SlotBookmark(b).Id;
                        });
                        std::vector<int> sorted = given;
                        std::vector<TMemSortKey> keys;
                        data.SortSlots(sorted, field, ascending, cs, stable, &keys);
                        ASSERT_EQ(sorted, expected) << "field " << field << (ascending ? " ascending" : " descending")
                                                    << (stable ? " stable" : "") << " of " << count;
                        // The keys returned by the sort are indexed by slot, not by position in
                        // the sorted list. Each must match the key computed for that slot alone.
                        for (const int slot : given) {
                            const TMemSortKey key = data.SortKeyOf(slot, field, cs);
                            // A complete key equals its copy and gives 0. An incomplete one gives
                            // 2 even against its own copy, because equal bytes then do not prove
                            // equal cells.
                            ASSERT_EQ(TMemData::CompareSortKeys(keys[size_t(slot)], key), key.Complete ? 0 : 2);
                            ASSERT_EQ(keys[size_t(slot)].Length, key.Length);
                        }
                    }
                }
            }
        }
    }
}

TEST(MemData, ObserversHearRowChangesOrOneBatchPerBracket)
{
    struct TCase {
        const char* Name;
        int Brackets;
        QStringList Expected;
    } cases[] = {
        {"no bracket", 0, {"insert 0", "insert 1", "change 0", "reorder", "remove 2"}},
        // The first row was appended and deleted inside: views never hear of it.
        {"one bracket", 1, {"batch +1 -0 ~0 reordered"}},
        {"nested brackets", 3, {"batch +1 -0 ~0 reordered"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPeople p;
        TRecorder r;
        r.Data = &p.Data;
        p.Data.AddObserver(&r);
        for (int i = 0; i < c.Brackets; ++i)
            p.Data.BeginUpdate();
        // IDs 2 and 1 go to rows 0 and 1, and the edit changes row 0. The sort puts ID 2 last,
        // where Last finds it and Delete removes it. A bracket leaves only ID 1 to report, as
        // inserted.
        p.Add(2, "a");
        p.Add(1, "b");
        p.Data.First();
        p.Data.Edit();
        p.Name->SetAsString("x");
        p.Data.Post();
        p.Data.SortOn("ID");
        p.Data.Last();
        p.Data.Delete();
        // Only the outermost EndUpdate reports; with three brackets the log must still be empty
        // after the first two.
        for (int i = 0; i < c.Brackets; ++i) {
            EXPECT_TRUE(r.Events.isEmpty());
            p.Data.EndUpdate();
        }
        EXPECT_EQ(r.Events, c.Expected);
        // The recorder is declared after the dataset and is destroyed first; if it stayed
        // registered, the dataset would call a dead object from its own destructor.
        p.Data.RemoveObserver(&r);
    }

    // Rows that were there before the bracket: one removed, one changed
    // twice (told once); a row appended and then edited inside is only new.
    {
        TPeople p;
        TRecorder r;
        r.Data = &p.Data;
        for (int i = 0; i < 4; ++i)
            p.Add(i, "x");
        // Added after the four rows, so that their inserts are not in the log.
        p.Data.AddObserver(&r);
        {
            TMemDataUpdateGuard bracket(p.Data);
            p.Data.First();
            // Deletes the row with ID 0; the next row becomes current and takes both edits. It
            // counts once as changed, and the row added afterwards counts only as inserted, which
            // gives +1 -1 ~1.
            p.Data.Delete();
            p.Data.Edit();
            p.Name->SetAsString("changed");
            p.Data.Post();
            p.Data.Edit();
            p.Name->SetAsString("changed twice");
            p.Data.Post();
            p.Add(9, "new");
            p.Data.Last();
            p.Data.Edit();
            p.Name->SetAsString("new, edited");
            p.Data.Post();
        }
        EXPECT_EQ(r.Events, (QStringList{"batch +1 -1 ~1"}));
        p.Data.RemoveObserver(&r);
    }

    TRecorder r;   // outlives p, which tells it about its destruction
    TPeople p;
    r.Data = &p.Data;
    p.Data.AddObserver(&r);
    {
        TMemDataUpdateGuard guard(p.Data);   // a bracket without changes says nothing
        p.Data.First();
    }
    // Works as a bracket too: the table is already empty, so emptying it changes nothing and
    // EnableControls has nothing to tell.
    p.Data.DisableControls();
    EXPECT_TRUE(p.Data.ControlsDisabled());
    p.Data.EmptyTable();
    p.Data.EnableControls();
    p.Data.EndUpdate();   // unbalanced: ignored
    EXPECT_TRUE(r.Events.isEmpty());
    // Close and Open each tell observers one pair of reset events.
    p.Data.Close();
    p.Data.Open();
    EXPECT_EQ(r.Events, (QStringList{"begin reset", "end reset", "begin reset", "end reset"}));
    {
        auto* owned = new TMemData;
        owned->AddObserver(&r);
        owned->Open();
        // This bracket is still open when the dataset is deleted. Observers must then hear of the
        // destruction alone and get no late batch for rows they can no longer read.
        owned->BeginUpdate();
        owned->EmptyTable();
        r.Events.clear();
        delete owned;
    }
    EXPECT_EQ(r.Events, (QStringList{"destroyed"}));
}

TEST(MemData, AssignRowFromCopiesFieldsOfTheSameName)
{
    TPeople source;
    source.Add(7, "seven");
    TMemData copy;
    TMemField* name = copy.AddField("NAME", ftMemo);
    TMemField* id = copy.AddField("Id", ftString);
    TMemField* extra = copy.AddField("Extra", ftInteger);
    copy.Open();
    copy.Append();
    extra->SetAsInteger(1);
    // Names match without regard to ASCII case, so "Name" fills "NAME" and "ID" fills "Id". Values
    // take the type of the target, 7 becoming "7", and a field without a counterpart keeps its
    // pending value, here the 1 in Extra.
    copy.AssignRowFrom(source.Data, 0);
    copy.Post();
    EXPECT_EQ(name->AsString(), "seven");
    EXPECT_EQ(id->Value(), QVariant(QString("7")));
    EXPECT_EQ(extra->AsInteger(), 1);
    EXPECT_THROW(copy.AssignRowFrom(source.Data, 0), EMemDataError);   // browse state
    copy.Edit();
    // Source rows count from 0, so row 1 does not exist in a table of one row and raises.
    EXPECT_THROW(copy.AssignRowFrom(source.Data, 1), EMemDataError);
}

TEST(MemData, SizedTextNeverSplitsASurrogatePair)
{
    // Sizes count UTF-16 units, not characters. "ab" with this face is four units long; cutting it
    // at three would leave half a pair, so the text is shortened to two units instead.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");   // two UTF-16 units
    struct TCase {
        TFieldType Type;
        int Size;
        QString Input;
        QString Stored;
    } cases[] = {
        {ftString, 3, "ab" + face, "ab"},            // would end on the high half
        {ftString, 4, "ab" + face, "ab" + face},     // fits
        {ftWideString, 3, "a" + face + "b", "a" + face},
        {ftWideString, 1, face, ""},
        {ftString, 2, face + face, face},
        {ftMemo, 1, face, face},                     // no size limit
    };
    for (const TCase& c : cases) {
        TMemData data;
        TMemField* f = data.AddField("Text", c.Type, c.Size);
        data.Open();
        data.Append();
        f->SetAsString(c.Input);
        data.Post();
        EXPECT_EQ(f->AsString(), c.Stored) << c.Size << " " << c.Input.toStdString();
    }
}

TEST(MemData, HooksMayCancelAndSetFieldsButNotMoveOrRestructure)
{
    enum TAction { Cancel, First, Delete, Post, Append, Edit, Stamp };
    // A hook that raises before the change keeps it from happening: the new row stays pending, or
    // the row is not deleted. One that raises after it comes too late, so the IDs show the change
    // although the caller gets the exception. Cancel ends a post, but it does not stop a delete,
    // as there is no pending row to cancel.
    struct TCase {
        TMemDataEvent Event;
        TAction Action;
        bool Raises;
        QList<int> IdsAfter;
        TDataSetState StateAfter;
    } cases[] = {
        // A before-post hook that cancels ends the post: no row, no phantom.
        {TMemDataEvent::BeforePost, Cancel, false, {1, 2, 3}, dsBrowse},
        {TMemDataEvent::BeforePost, First, true, {1, 2, 3}, dsInsert},
        {TMemDataEvent::BeforePost, Delete, true, {1, 2, 3}, dsInsert},
        {TMemDataEvent::BeforePost, Post, true, {1, 2, 3}, dsInsert},
        {TMemDataEvent::BeforePost, Append, true, {1, 2, 3}, dsInsert},
        {TMemDataEvent::BeforePost, Stamp, false, {1, 2, 3, 4}, dsBrowse},
        {TMemDataEvent::AfterPost, Cancel, false, {1, 2, 3, 4}, dsBrowse},
        {TMemDataEvent::AfterPost, First, true, {1, 2, 3, 4}, dsBrowse},
        {TMemDataEvent::AfterPost, Delete, true, {1, 2, 3, 4}, dsBrowse},
        {TMemDataEvent::AfterPost, Post, true, {1, 2, 3, 4}, dsBrowse},
        {TMemDataEvent::AfterPost, Append, true, {1, 2, 3, 4}, dsBrowse},
        {TMemDataEvent::AfterPost, Edit, true, {1, 2, 3, 4}, dsBrowse},
        {TMemDataEvent::BeforeDelete, Cancel, false, {1, 2}, dsBrowse},
        {TMemDataEvent::BeforeDelete, First, true, {1, 2, 3}, dsBrowse},
        {TMemDataEvent::BeforeDelete, Delete, true, {1, 2, 3}, dsBrowse},
        {TMemDataEvent::BeforeDelete, Post, true, {1, 2, 3}, dsBrowse},
        {TMemDataEvent::BeforeDelete, Append, true, {1, 2, 3}, dsBrowse},
        {TMemDataEvent::AfterDelete, Cancel, false, {1, 2}, dsBrowse},
        {TMemDataEvent::AfterDelete, First, true, {1, 2}, dsBrowse},
        {TMemDataEvent::AfterDelete, Delete, true, {1, 2}, dsBrowse},
        {TMemDataEvent::AfterDelete, Post, true, {1, 2}, dsBrowse},
        {TMemDataEvent::AfterDelete, Append, true, {1, 2}, dsBrowse},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("event %1, action %2").arg(int(c.Event)).arg(c.Action).toStdString());
        TPeople p;
        for (int id = 1; id <= 3; ++id)
            p.Add(id, "x");
        p.Data.AddHook(c.Event, [&c](TMemData& d) {
            switch (c.Action) {
            case Cancel: d.Cancel(); break;
            case First: d.First(); break;
            case Delete: d.Delete(); break;
            case Post: d.Post(); break;
            case Append: d.Append(); break;
            case Edit: d.Edit(); break;
            case Stamp: d.FieldByName("Name")->SetAsString("stamped"); break;
            }
        });
        const bool posting = c.Event == TMemDataEvent::BeforePost || c.Event == TMemDataEvent::AfterPost;
        // Posting cases add ID 4, the others delete ID 3, the last row. The expected IDs follow
        // from that.
        auto operation = [&] {
            if (posting) {
                p.Data.Append();
                p.Id->SetAsInteger(4);
                p.Data.Post();
            } else {
                p.Data.Last();
                p.Data.Delete();
            }
        };
        if (c.Raises) {
            EXPECT_THROW(operation(), EMemDataError);
        } else {
            EXPECT_NO_THROW(operation());
        }
        EXPECT_EQ(p.Data.State(), c.StateAfter);
        EXPECT_EQ(p.Ids(), c.IdsAfter);
        for (int row = 0; row < p.Data.RecordCount(); ++row)
            EXPECT_TRUE(p.Data.ValueAt(row, 0).isValid()) << "no phantom row of NULLs";
        if (c.Action == Stamp) {
            EXPECT_EQ(p.Data.ValueAt(3, 1), QVariant("stamped"));
        }
        // Where a hook raised before the post, the insert is still pending and is dropped here; in
        // browse state this does nothing.
        p.Data.Cancel();
    }
}

TEST(MemData, AfterScrollHooksMayMoveWithoutRecursing)
{
    TPeople p;
    for (int id = 1; id <= 3; ++id)
        p.Add(id, "x");
    int calls = 0;
    p.Data.AddHook(TMemDataEvent::AfterScroll, [&](TMemData& d) {
        ++calls;
        d.Last();   // moves again: runs no nested after-scroll hook
    });
    // The cursor is on row 3 after the adds. First moves to row 1 and runs the hook, whose Last
    // goes back to row 3 without calling it again, so one call is counted.
    p.Data.First();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.Id->AsInteger(), 3);
}

TEST(MemData, ReloadKeepsTheObjectItsHooksObserversAndKey)
{
    TPeople p;
    // The key is set once and has to go on working through the reloads below, with the new rows in
    // place of the old ones.
    p.Data.SetKeyFields({"ID"});
    TRecorder r;
    r.Data = &p.Data;
    p.Data.AddObserver(&r);
    int posted = 0;
    p.Data.AddHook(TMemDataEvent::AfterPost, [&](TMemData&) { ++posted; });
    p.Add(1, "a");
    p.Add(2, "b");
    r.Events.clear();

    // Same fields: views keep their columns.
    {
        // The guard drops the old rows at once, which is why the table is empty right after it and
        // row 2 can be added again.
        TMemDataLoadGuard reload(p.Data);
        EXPECT_TRUE(p.Data.IsEmpty());
        p.Add(2, "b");
        p.Add(3, "c");
        EXPECT_TRUE(r.Events.size() == 1) << "rows of a reload are told once, at its end";
    }
    EXPECT_EQ(r.Events, (QStringList{"reload from 2", "reloaded 2"}));
    // Hooks still run for rows posted during a reload: two posts before it and two within it. Only
    // observers are spared the single rows.
    EXPECT_EQ(posted, 4);
    // The key look-up now covers the new rows alone: "3" is the second of them, and "1" went with
    // the old ones.
    EXPECT_EQ(p.Data.SlotOfKey("3"), p.Data.SlotAt(1));
    EXPECT_EQ(p.Data.SlotOfKey("1"), TMemData::NoSlot);

    // New fields, inside a bracket: told at the end of the bracket. A field
    // defined as before is the same object.
    r.Events.clear();
    TMemField* const oldId = p.Id;
    p.Data.BeginUpdate();
    {
        // With true the fields go as well as the rows, and the dataset counts as closed until the
        // guard ends, which is what allows AddField here.
        TMemDataLoadGuard reload(p.Data, true);
        EXPECT_FALSE(p.Data.Active());
        EXPECT_EQ(p.Data.FieldCount(), 0);
        EXPECT_EQ(p.Data.AddField("ID", ftInteger), oldId);
        p.Data.AddField("Name", ftMemo);   // was ftString of 20
    }
    // The name field was defined with another type and need not be the same object, so the
    // fixture's pointers are looked up again before they are used.
    p.Id = p.Data.FieldByName("ID");
    p.Name = p.Data.FieldByName("Name");
    p.Add(7, "seven");
    // The start of the reload is told at once, but its end waits for the bracket. The row added in
    // between is then part of the count in "reloaded 1" and gets no event of its own.
    EXPECT_EQ(r.Events, (QStringList{"reload from 2"}));
    p.Data.EndUpdate();
    EXPECT_EQ(r.Events, (QStringList{"reload from 2", "reloaded 1 new fields"}));
    EXPECT_EQ(p.Data.FieldByName("Name")->DataType(), ftMemo);
    EXPECT_EQ(p.Data.BookmarkOfKey("7"), p.Data.GetBookmark());

    // A key field that the new fields lack: the load still ends, then raises.
    EXPECT_THROW(([&] {
                     // The key still names ID, which the new fields lack. The error comes when the
                     // guard leaves its scope and ends the load, so the lambda is there to put
                     // that moment inside the check.
                     TMemDataLoadGuard reload(p.Data, true);
                     p.Data.AddField("Other", ftInteger);
                 }()),
                 std::invalid_argument);
    EXPECT_TRUE(p.Data.Active());
    EXPECT_FALSE(p.Data.Loading());
    p.Data.RemoveObserver(&r);
}

TEST(MemData, KeyFindsRowsThroughAHashThatGrowsWithThem)
{
    TMemData data;
    TMemField* cloud = data.AddField("CloudAccount", ftBoolean);
    TMemField* id = data.AddField("TaskID", ftString, 36);
    TMemField* order = data.AddField("OrderIndex", ftInteger);
    // The key text joins the fields in this order with a dash, a boolean as 1 or 0: account true
    // with task "K10" gives "1-K10".
    data.SetKeyFields({"CloudAccount", "TaskID"});
    data.Open();
    auto add = [&](bool c, const QString& key, int index) {
        data.Append();
        cloud->SetAsBoolean(c);
        id->SetAsString(key);
        order->SetAsInteger(index);
        data.Post();
        return data.GetBookmark();
    };
    const int rows = 5000;   // far past any fixed bucket count
    std::vector<TBookmark> marks;
    for (int i = 0; i < rows; ++i)
        marks.push_back(add(i % 2 == 0, QStringLiteral("K%1").arg(i), i));
    // The step is odd, so the samples alternate between even and odd rows and cover both accounts.
    for (int i = 0; i < rows; i += 97) {
        const QString key = (i % 2 == 0 ? "1-K" : "0-K") + QString::number(i);
        EXPECT_EQ(data.BookmarkOfKey(key), marks[size_t(i)]) << key.toStdString();
        EXPECT_EQ(data.SlotKey(data.SlotOfBookmark(marks[size_t(i)])), key);
    }
    EXPECT_TRUE(data.BookmarkOfKey("0-K0").IsEmpty()) << "the account is part of the key";
    EXPECT_TRUE(data.BookmarkOfKey("1-K").IsEmpty());
    EXPECT_TRUE(data.BookmarkOfKey("").IsEmpty());

    // Edits of a key field, deletes, duplicates (the first in order wins).
    ASSERT_TRUE(data.LocateKey("1-K10"));
    data.Edit();
    id->SetAsString("Renamed");
    data.Post();
    EXPECT_TRUE(data.BookmarkOfKey("1-K10").IsEmpty());
    // The bookmark belongs to the record, not to its key, so it is still the one noted for row 10
    // after the rename.
    EXPECT_EQ(data.BookmarkOfKey("1-Renamed"), marks[10]);
    ASSERT_TRUE(data.LocateKey("0-K11"));
    data.Delete();
    EXPECT_TRUE(data.BookmarkOfKey("0-K11").IsEmpty());
    data.First();
    // Puts a second "0-K13" before the first row. The look-up must now return this row, the first
    // in order, and not the one that was added earlier.
    data.Insert();
    cloud->SetAsBoolean(false);
    id->SetAsString("K13");
    data.Post();
    EXPECT_EQ(data.BookmarkOfKey("0-K13"), data.GetBookmark());
    EXPECT_EQ(data.RecNo(), 1);

    // Locate on a single key field goes through the key; on other fields it
    // scans; both find the first row in order.
    data.SetKeyFields({"TaskID"});
    // With the key reduced to the task alone, "K13" still names two rows, and the inserted one at
    // record 1 is found.
    EXPECT_TRUE(data.Locate("TaskID", "K13"));
    EXPECT_EQ(data.RecNo(), 1);
    EXPECT_TRUE(data.Locate("taskid", "k20", true));
    EXPECT_EQ(order->AsInteger(), 20);
    EXPECT_FALSE(data.Locate("TaskID", "k20"));
    EXPECT_TRUE(data.Locate("OrderIndex", "4999"));
    EXPECT_EQ(id->AsString(), "K4999");

    // A computed key.
    data.SetKeyFunction([](const TMemData& d, int slot) {
        // The function gets a slot and reads column 2, the order index, straight from it. It does
        // not depend on where the cursor is.
        return QStringLiteral("#%1").arg(d.SlotInt64(slot, 2));
    });
    EXPECT_EQ(data.BookmarkOfKey("#42"), marks[42]);
    EXPECT_THROW(data.SetKeyFields({"Missing"}), std::invalid_argument);
    EXPECT_EQ(data.BookmarkOfKey("#42"), marks[42]) << "a refused key leaves the key as it was";
    data.ClearKey();
    EXPECT_FALSE(data.HasKey());
    // Without a key the look-up finds nothing and does not raise.
    EXPECT_TRUE(data.BookmarkOfKey("#42").IsEmpty());
}

TEST(MemData, ChangesFromViewsOrHooksOfOtherDatasetsFollowTheRules)
{
    // A hook of one dataset may change another one.
    TPeople log;
    TPeople p;
    // The rule against moving or appending inside a hook applies to the dataset that is running
    // it; the other one is free to take a new row.
    p.Data.AddHook(TMemDataEvent::AfterPost, [&](TMemData& d) { log.Add(d.FieldByName("ID")->AsInteger(), "posted"); });
    p.Add(5, "five");
    EXPECT_EQ(log.Ids(), (QList<int>{5}));

    // PostValue edits another row and leaves the cursor, Eof included.
    p.Add(6, "six");
    p.Data.First();
    // On the first row Prior moves nothing but sets Bof. PostValue must leave this flag as it is,
    // not only the record number.
    p.Data.Prior();
    ASSERT_TRUE(p.Data.Bof());
    int scrolls = 0;
    p.Data.AddHook(TMemDataEvent::AfterScroll, [&](TMemData&) { ++scrolls; });
    QStringList seen;
    p.Data.AddHook(TMemDataEvent::BeforePost, [&](TMemData& d) { seen << d.FieldByName("Name")->AsString(); });
    // Changes column 1 of the second row. The before-post hook sees that row and its new value,
    // while the cursor stays on the first row and no scroll is reported.
    EXPECT_TRUE(p.Data.PostValue(p.Data.BookmarkAt(1), 1, "SIX"));
    EXPECT_EQ(seen, (QStringList{"SIX"}));
    EXPECT_EQ(p.Data.RecNo(), 1);
    EXPECT_TRUE(p.Data.Bof());
    EXPECT_EQ(scrolls, 0);
    // An unknown bookmark returns false. A value that does not convert raises, and so does a call
    // while an edit is pending, which then stays open.
    EXPECT_FALSE(p.Data.PostValue(TBookmark{12345}, 1, "x"));
    EXPECT_THROW(p.Data.PostValue(p.Data.BookmarkAt(1), 0, "not a number"), std::invalid_argument);
    p.Data.Edit();
    EXPECT_THROW(p.Data.PostValue(p.Data.BookmarkAt(1), 1, "x"), EMemDataError);
    EXPECT_EQ(p.Data.State(), dsEdit);
    p.Data.Cancel();
}

#ifndef NDEBUG
// Built only without NDEBUG: the abort on use from a second thread is expected in such builds
// alone.
TEST(MemDataDeathTest, UseFromAnotherThreadAborts)
{
    // This style runs the test program anew for the death check instead of only forking, which
    // matters for a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TPeople p;
    p.Add(1, "a");
    // The statement runs in a child process, so the abort does not end this one. The child must
    // die and its error output must contain "thread".
    EXPECT_DEATH(
        {
            std::thread other([&p] { p.Data.First(); });
            other.join();
        },
        "thread");
}
#endif
