// The contact-record windows on five fixed days: begin and end of every
// kind, and which of four records at the edges (a second before the
// begin, the begin, the end, a second after it) the list and both forms
// of the counts take.
#include "ContactModelFixture.h"

#include "contacts/store/SQLite.ConnectList.h"
#include "contacts/store/SQLite.Contact.h"
#include "core/Common.PublicFunc.h"
#include "core/SQLite.Base.h"

#include <QRandomGenerator>

#include <set>

using namespace ContactModelFixture;

namespace {

// Tests the time windows of the contact-record lists in three ways: against a hand-written table,
// with a few records of special shape, and with random records. S and E build the two ends of a
// UTC day, and Days holds the expected windows, indexed by kind. The table test sets the clock to
// a day, compares the window of a kind, then replaces the Task rows with records at its edges and
// checks the list and both counts. The other two tests hold the one-statement counts against the
// per-kind counts, and the random one also against the number of rows listed.
QDateTime S(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// The 999 milliseconds matter where the table is compared directly with the computed begin and
// end. The records are seeded in whole seconds, so for them an edge is one second wide.
QDateTime E(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(23, 59, 59, 999), Qt::UTC);
}

// Both bounds belong to the window: a record exactly on Begin or on End is expected in the list.
struct TWindow {
    QDateTime Begin;
    QDateTime End;
};

// One clock day with its expected windows.
struct TDay {
    QDate Today;
    // Kinds 0 to 22 index this array directly, and the table test reads it up to lctOCPastYear. A
    // new kind needs a larger array and a new entry in every row, at the position of its number.
    TWindow Windows[23]; // by kind; the heads and "No Record" stay zero
};

// Kinds 1-6 (next), 8-15 (last), 18-22 (earlier), one row per day.
std::vector<TDay> Days()
{
    // Zero is compared like any other value, so a kind without a window must report zero for both
    // ends. Kind 15 has a zero begin as well but is a real window: a record one second before zero
    // must stay out of it.
    const TWindow zero{ZeroDateTime(), ZeroDateTime()};
    // The first row shows the pattern. From 30 November, kind 3 runs from midnight on 1 December
    // to midnight on 3 December, so of the third day only its first second counts. Kind 8 reaches
    // six days back and one day ahead. Kinds 9 to 14 begin with an E, the last moment of a day,
    // and share it with the next older kind: 15 November ends kind 10 and begins kind 9, so a
    // record in that second belongs to both.
    std::vector<TDay> days = {
        // Monday 30 November 2026: the month's last day.
        {QDate(2026, 11, 30),
         {zero,
          {S(2026, 11, 30), E(2026, 11, 30)},
          {S(2026, 12, 1), E(2026, 12, 1)},
          {S(2026, 12, 1), S(2026, 12, 3)},
          {S(2026, 12, 1), S(2026, 12, 7)},
          {S(2026, 11, 30), E(2026, 11, 30)},
          {S(2026, 12, 1), E(2026, 12, 31)},
          zero,
          {S(2026, 11, 24), E(2026, 12, 1)},
          {E(2026, 11, 15), E(2026, 11, 23)},
          {E(2026, 10, 30), E(2026, 11, 15)},
          {E(2026, 9, 30), E(2026, 10, 30)},
          {E(2026, 8, 30), E(2026, 9, 30)},
          {E(2026, 5, 30), E(2026, 8, 30)},
          {E(2025, 11, 30), E(2026, 5, 30)},
          {ZeroDateTime(), E(2025, 11, 30)},
          zero,
          zero,
          {S(2026, 11, 23), E(2026, 11, 29)},
          {S(2026, 10, 1), E(2026, 10, 31)},
          {S(2026, 8, 1), E(2026, 10, 31)},
          {S(2026, 5, 1), E(2026, 10, 31)},
          {S(2025, 1, 1), E(2025, 12, 31)}}},
        // Friday 11 December 2026: next month in the next year.
        {QDate(2026, 12, 11),
         {zero,
          {S(2026, 12, 11), E(2026, 12, 11)},
          {S(2026, 12, 12), E(2026, 12, 12)},
          {S(2026, 12, 12), S(2026, 12, 14)},
          {S(2026, 12, 12), S(2026, 12, 18)},
          {S(2026, 12, 11), E(2026, 12, 31)},
          {S(2027, 1, 1), E(2027, 1, 31)},
          zero,
          {S(2026, 12, 5), E(2026, 12, 12)},
          {E(2026, 11, 26), E(2026, 12, 4)},
          {E(2026, 11, 11), E(2026, 11, 26)},
          {E(2026, 10, 11), E(2026, 11, 11)},
          {E(2026, 9, 11), E(2026, 10, 11)},
          {E(2026, 6, 11), E(2026, 9, 11)},
          {E(2025, 12, 11), E(2026, 6, 11)},
          {ZeroDateTime(), E(2025, 12, 11)},
          zero,
          zero,
          {S(2026, 11, 30), E(2026, 12, 6)},
          {S(2026, 11, 1), E(2026, 11, 30)},
          {S(2026, 9, 1), E(2026, 11, 30)},
          {S(2026, 6, 1), E(2026, 11, 30)},
          {S(2025, 1, 1), E(2025, 12, 31)}}},
        // Wednesday 31 March 2027: a month back ends on 28 February.
        {QDate(2027, 3, 31),
         {zero,
          {S(2027, 3, 31), E(2027, 3, 31)},
          {S(2027, 4, 1), E(2027, 4, 1)},
          {S(2027, 4, 1), S(2027, 4, 3)},
          {S(2027, 4, 1), S(2027, 4, 7)},
          {S(2027, 3, 31), E(2027, 3, 31)},
          {S(2027, 4, 1), E(2027, 4, 30)},
          zero,
          {S(2027, 3, 25), E(2027, 4, 1)},
          {E(2027, 3, 16), E(2027, 3, 24)},
          {E(2027, 2, 28), E(2027, 3, 16)},
          {E(2027, 1, 31), E(2027, 2, 28)},
          {E(2026, 12, 31), E(2027, 1, 31)},
          {E(2026, 9, 30), E(2026, 12, 31)},
          {E(2026, 3, 31), E(2026, 9, 30)},
          {ZeroDateTime(), E(2026, 3, 31)},
          zero,
          zero,
          {S(2027, 3, 22), E(2027, 3, 28)},
          {S(2027, 2, 1), E(2027, 2, 28)},
          {S(2026, 12, 1), E(2027, 2, 28)},
          {S(2026, 9, 1), E(2027, 2, 28)},
          {S(2026, 1, 1), E(2026, 12, 31)}}},
        // Tuesday 29 February 2028: a year back ends on 28 February 2027.
        {QDate(2028, 2, 29),
         {zero,
          {S(2028, 2, 29), E(2028, 2, 29)},
          {S(2028, 3, 1), E(2028, 3, 1)},
          {S(2028, 3, 1), S(2028, 3, 3)},
          {S(2028, 3, 1), S(2028, 3, 7)},
          {S(2028, 2, 29), E(2028, 2, 29)},
          {S(2028, 3, 1), E(2028, 3, 31)},
          zero,
          {S(2028, 2, 23), E(2028, 3, 1)},
          {E(2028, 2, 14), E(2028, 2, 22)},
          {E(2028, 1, 29), E(2028, 2, 14)},
          {E(2027, 12, 29), E(2028, 1, 29)},
          {E(2027, 11, 29), E(2027, 12, 29)},
          {E(2027, 8, 29), E(2027, 11, 29)},
          {E(2027, 2, 28), E(2027, 8, 29)},
          {ZeroDateTime(), E(2027, 2, 28)},
          zero,
          zero,
          {S(2028, 2, 21), E(2028, 2, 27)},
          {S(2028, 1, 1), E(2028, 1, 31)},
          {S(2027, 11, 1), E(2028, 1, 31)},
          {S(2027, 8, 1), E(2028, 1, 31)},
          {S(2027, 1, 1), E(2027, 12, 31)}}},
        // Friday 1 January 2027: every backward window in the last year.
        {QDate(2027, 1, 1),
         {zero,
          {S(2027, 1, 1), E(2027, 1, 1)},
          {S(2027, 1, 2), E(2027, 1, 2)},
          {S(2027, 1, 2), S(2027, 1, 4)},
          {S(2027, 1, 2), S(2027, 1, 8)},
          {S(2027, 1, 1), E(2027, 1, 31)},
          {S(2027, 2, 1), E(2027, 2, 28)},
          zero,
          {S(2026, 12, 26), E(2027, 1, 2)},
          {E(2026, 12, 17), E(2026, 12, 25)},
          {E(2026, 12, 1), E(2026, 12, 17)},
          {E(2026, 11, 1), E(2026, 12, 1)},
          {E(2026, 10, 1), E(2026, 11, 1)},
          {E(2026, 7, 1), E(2026, 10, 1)},
          {E(2026, 1, 1), E(2026, 7, 1)},
          {ZeroDateTime(), E(2026, 1, 1)},
          zero,
          zero,
          {S(2026, 12, 21), E(2026, 12, 27)},
          {S(2026, 12, 1), E(2026, 12, 31)},
          {S(2026, 10, 1), E(2026, 12, 31)},
          {S(2026, 7, 1), E(2026, 12, 31)},
          {S(2026, 1, 1), E(2026, 12, 31)}}},
    };
    return days;
}

// Adds the seeding of a single point record to the shared contact fixture.
class ContactConnectListWindows : public TContactModelTest {
protected:
    // A point record of the contact at the second.
    void Record(const QString& key, const QString& contact, qint64 at, bool cloud)
    {
        // Equal start and end make the record a point, so it touches a window at one second only
        // and shows exactly which side of an edge is taken. No schedule is given, as a schedule
        // can also bring a record into a window.
        SeedTask(key, {{QStringLiteral("GTDType"), 10},
                       {QStringLiteral("ConnectContactID"), contact},
                       {QStringLiteral("StartDT"), at},
                       {QStringLiteral("EndDT"), at}},
                 cloud);
    }
};

// Goes through the kinds of a day one at a time, with the Task table emptied before each, so that
// no record meant for one window can turn up in another. The contacts stay throughout, and each is
// named after the edge its record stands on, so a failing set tells which edge went wrong.
TEST_F(ContactConnectListWindows, FiveDaysEveryKindAndItsEdges)
{
    // The seeding, the transaction and the readers must all be given the same flag, or they would
    // work on different databases.
    const bool cloud = false;
    // before, begin, end, after; N has no record at all.
    for (const char* key : {"before", "begin", "end", "after", "N"})
        SeedContact(QString::fromLatin1(key), {}, cloud);
    for (const TDay& day : Days()) {
        // The time of day must not matter: late in the evening.
        Clock.Set(QDateTime(day.Today, QTime(23, 59, 59), Qt::UTC));
        const std::string on = day.Today.toString(Qt::ISODate).toStdString();
        // Starts at 1, so kind 0 is not covered here; the two tests below begin at 0.
        for (int kind = 1; kind <= lctOCPastYear; ++kind) {
            const auto type = TContactConnectListNodeType(kind);
            const TWindow& want = day.Windows[kind];
            QDateTime begin, end;
            TPublicFunc::GetConnectListNodeTypeTimeRound(type, begin, end);
            EXPECT_EQ(begin, want.Begin) << on << " kind " << kind;
            EXPECT_EQ(end, want.End) << on << " kind " << kind;
            // The two heads and "No Record" have no time range, so they get no edge records and
            // the expected contacts are worked out differently.
            const bool window = !(type == lctLC || type == lctOC || type == lctLCNoRecord);
            // "No Record" has no window but is still a list that can be selected; the two heads
            // are not.
            EXPECT_EQ(TSQLiteContact::SelectByConnectList(type).Valid, type != lctLC && type != lctOC);
            // Deleting the old records and adding the new ones form one unit, which lets the keys
            // 1 to 4 be used again for every kind. The commit has to come before the list and the
            // counts are read.
            TDMSQLiteTransaction transaction(Db(cloud));
            Db(cloud).SQLExce(QStringLiteral("DELETE FROM Task"));
            // For kind 3 on 30 November 2026, b is 1 December 00:00:00 and e is 3 December
            // 00:00:00. The four records then stand at 30 November 23:59:59, at b, at e and at 3
            // December 00:00:01, and only the middle two may be listed.
            const qint64 b = DateTimeToSeconds(want.Begin);
            const qint64 e = DateTimeToSeconds(want.End);
            if (window) {
                Record(QStringLiteral("1"), QStringLiteral("before"), b - 1, cloud);
                Record(QStringLiteral("2"), QStringLiteral("begin"), b, cloud);
                Record(QStringLiteral("3"), QStringLiteral("end"), e, cloud);
                Record(QStringLiteral("4"), QStringLiteral("after"), e + 1, cloud);
            } else {
                // One contact with a record is enough here, since its mere existence takes "begin"
                // out of "No Record". The time is the fixture's fixed Now, not the day under test.
                Record(QStringLiteral("1"), QStringLiteral("begin"), DateTimeToSeconds(Now), cloud);
            }
            transaction.Commit();
            // A set makes the comparison independent of the order in which the rows arrive. It
            // would also hide a contact listed twice; the random test counts rows instead.
            std::set<QString> listed;
            TSQLiteContact contacts(&Db(cloud));
            contacts.Stream(TSQLiteContact::SelectByConnectList(type),
                            [&](const TSQLiteContactCursor& row) { listed.insert(row.Text(cfContactID)); });
            // Stays empty for the two heads, so their list must yield no row and both of their
            // counts must be 0.
            std::set<QString> expected;
            if (window)
                expected = {QStringLiteral("begin"), QStringLiteral("end")};
            else if (type == lctLCNoRecord)
                expected = {QStringLiteral("before"), QStringLiteral("end"), QStringLiteral("after"),
                            QStringLiteral("N")};
            EXPECT_EQ(listed, expected) << on << " kind " << kind;
            TSQLiteConnectList counts(&Db(cloud));
            EXPECT_EQ(counts.LoadContactCount(type), qint64(expected.size())) << on << " kind " << kind;
            // The one-statement form returns the counts of all kinds together, indexed by the
            // kind's number.
            EXPECT_EQ(counts.LoadContactCounts()[size_t(kind)], qint64(expected.size())) << on << " kind " << kind;
        }
    }
}

// The one-statement counts equal the per-kind counts over records that
// span, repeat, lack a contact or belong to a recycled one.
TEST_F(ContactConnectListWindows, OneStatementCountsEqualTheCountsPerKind)
{
    // Midnight of the fixture's day, so the day offsets below land on whole days whatever time Now
    // has.
    const QDateTime today(Now.date(), QTime(0, 0), Qt::UTC);
    const bool cloud = true;
    for (const char* key : {"A", "B", "C", "D"})
        SeedContact(QString::fromLatin1(key), {}, cloud);
    SeedContact(QStringLiteral("R"), {{QStringLiteral("DeleteFlag"), 1}}, cloud);
    // Contact and schedule are variants so that a record can be stored with a null in either
    // column.
    const auto record = [&](const char* key, const QVariant& contact, const QDateTime& start, const QDateTime& end,
                            const QVariant& scheduled, int deleteFlag) {
        SeedTask(QString::fromLatin1(key),
                 {{QStringLiteral("GTDType"), 10},
                  {QStringLiteral("ConnectContactID"), contact},
                  {QStringLiteral("StartDT"), DateTimeToSeconds(start)},
                  {QStringLiteral("EndDT"), DateTimeToSeconds(end)},
                  {QStringLiteral("ScheduleDT"), scheduled},
                  {QStringLiteral("DeleteFlag"), deleteFlag}},
                 cloud);
    };
    record("1", QStringLiteral("A"), Now, Now, QVariant(), 0);
    // A second record of the same contact: A must still count once, as the expected 3 for today
    // shows.
    record("2", QStringLiteral("A"), Now.addSecs(60), Now.addSecs(60), QVariant(), 0);
    // Neither end lies in today's window, so B is counted only if a record is matched by the span
    // it covers and not by its start or end alone.
    record("3", QStringLiteral("B"), today.addDays(-400), today.addDays(40), QVariant(), 0);
    record("4", QStringLiteral("C"), today.addDays(-6), today.addDays(-6), QVariant(), 1);
    // The missing contact matters for "No Record": in SQL, a NOT IN over values that include a
    // null is never true, so a query written that way without leaving nulls out would find nobody.
    record("5", QVariant(), today.addDays(-10), today.addDays(-10), QVariant(), 0);
    // R is itself recycled, so this record must not raise any count; today's 3 is made up of A, B
    // and D.
    record("6", QStringLiteral("R"), Now, Now, QVariant(), 0);
    record("7", QStringLiteral("D"), today.addDays(-90), today.addDays(-90), DateTimeToSeconds(today.addDays(2)), 0);
    TSQLiteConnectList list(&Db(cloud));
    const TSQLiteConnectList::TCounts counts = list.LoadContactCounts();
    // Includes kind 0 and the heads, for which the two forms must agree as well.
    for (int kind = 0; kind <= lctOCPastYear; ++kind)
        EXPECT_EQ(counts[size_t(kind)], list.LoadContactCount(TContactConnectListNodeType(kind))) << "kind " << kind;
    EXPECT_EQ(counts[lctNCToday], 3);     // A; B spanning; D started before, scheduled after
    EXPECT_EQ(counts[lctLCNoRecord], 1);  // C: its only record is recycled
}

// Random records around the clock, some without a start, an end or a
// schedule, some with only a schedule, on live, recycled and missing
// contacts, records of other kinds among them: every one-statement count
// equals the per-kind count and the list it labels.
TEST_F(ContactConnectListWindows, RandomRecordsCountWhatTheListsList)
{
    const bool cloud = false;
    // The fixed seed gives the same records on every run, so a failure can be repeated. Adding or
    // reordering a draw changes all the records after it.
    QRandomGenerator random(44);
    const qint64 now = DateTimeToSeconds(Now);
    // Yields a null about once in six draws, otherwise a time in seconds.
    const auto at = [&]() -> QVariant {
        if (random.bounded(6) == 0)
            return QVariant();
        // From two years before to three months after, often on a day's
        // edge.
        const qint64 day = now / 86400 * 86400 + qint64(random.bounded(820) - 730) * 86400;
        // Half of the draws fall on an edge: midnight itself or the last second of the day before,
        // where a wrong comparison would show. The rest fall anywhere within the day.
        switch (random.bounded(4)) {
        case 0:
            return day;
        case 1:
            return day - 1;
        default:
            return day + qint64(random.bounded(86400));
        }
    };
    for (int round = 0; round < 4; ++round) {
        TDMSQLiteTransaction transaction(Db(cloud));
        Db(cloud).SQLExce(QStringLiteral("DELETE FROM Task"));
        // The contacts go as well, because each round seeds C0 to C39 again under the same keys.
        Db(cloud).SQLExce(QStringLiteral("DELETE FROM ContactMain"));
        // C0, C7, C14, C21, C28 and C35 are recycled, which leaves 34 live contacts.
        for (int c = 0; c < 40; ++c)
            SeedContact(QStringLiteral("C%1").arg(c), {{QStringLiteral("DeleteFlag"), c % 7 == 0 ? 1 : 0}}, cloud);
        for (int r = 0; r < 200; ++r) {
            // bounded(45) also yields C40 to C44, which have no contact row; their records must
            // not be counted for anyone.
            const QVariant contact = random.bounded(15) == 0
                                         ? QVariant()
                                         : QVariant(QStringLiteral("C%1").arg(random.bounded(45)));
            // Start and end are drawn separately, so a record may end before it starts or have
            // only one of the two. Type 6 marks records that are not contact records. A schedule
            // is present in about 5 of 18 records, since the draw for it can give a null too.
            SeedTask(QStringLiteral("R%1").arg(r),
                     {{QStringLiteral("GTDType"), random.bounded(8) == 0 ? 6 : 10},
                      {QStringLiteral("ConnectContactID"), contact},
                      {QStringLiteral("StartDT"), at()},
                      {QStringLiteral("EndDT"), at()},
                      {QStringLiteral("ScheduleDT"), random.bounded(3) == 0 ? at() : QVariant()},
                      {QStringLiteral("DeleteFlag"), random.bounded(10) == 0 ? 1 : 0}},
                     cloud);
        }
        transaction.Commit();
        TSQLiteConnectList list(&Db(cloud));
        const TSQLiteConnectList::TCounts counts = list.LoadContactCounts();
        TSQLiteContact contacts(&Db(cloud));
        for (int kind = 0; kind <= lctOCPastYear; ++kind) {
            const auto type = TContactConnectListNodeType(kind);
            EXPECT_EQ(counts[size_t(kind)], list.LoadContactCount(type)) << "round " << round << " kind " << kind;
            // Stays 0 for a kind that has no list to select, so its count must be 0 too. Each row
            // adds one, so a contact listed twice would break the match with the count.
            qint64 listed = 0;
            if (TSQLiteContact::SelectByConnectList(type).Valid)
                contacts.Stream(TSQLiteContact::SelectByConnectList(type),
                                [&listed](const TSQLiteContactCursor&) { ++listed; });
            EXPECT_EQ(counts[size_t(kind)], listed) << "round " << round << " kind " << kind;
        }
    }
}

} // namespace
