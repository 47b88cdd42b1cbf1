// The day's birthdays under a fixed clock: the load of both accounts, the
// pop-up entries, the announced saves and deletes, reloads and midnight.
#include "ContactModelFixture.h"

#include "contacts/store/DataMgr.ContactBirthdayRemind.h"
#include "core/SQLite.Base.h"
#include "platform/LunarCalendar.h"

#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>

using namespace ContactModelFixture;

namespace {

// Midnight is taken in UTC, so turning the seconds back into a UTC date gives the same day in
// whatever time zone the test runs. Dates before 1970 come out negative.
qint64 Seconds(const QDate& date)
{
    return DateTimeToSeconds(QDateTime(date, QTime(0, 0), Qt::UTC));
}

// Puts the birthday model into the fixture's center. Tests write rows with SeedBirthday, change
// them through Edit as the edit form would, and then read the model from two sides: Held for what
// it keeps, Show for what it hands out for the pop-up.
class ContactBirthdayRemind : public TContactModelTest {
protected:
    void SetUp() override
    {
        // A locale that writes month before day, set before the base fixture starts, so a remark
        // formatted through the default locale would differ from the expected ISO dates. TearDown
        // puts the system locale back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TContactModelTest::SetUp();
    }
    void TearDown() override
    {
        TContactModelTest::TearDown();
        QLocale::setDefault(QLocale::system());
    }
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        // Model() asks the center for this same id, so the two must stay in step.
        hooks.Factories[dmContactBirthdayRemind] = &TDataMgrContactBirthdayRemind::Factory;
    }
    TDataMgrContactBirthdayRemind& Model()
    {
        return *Center->DataMgr<TDataMgrContactBirthdayRemind>(dmContactBirthdayRemind);
    }
    // The keys of the held rows, in order.
    QStringList Held()
    {
        // Keys read account first: "1-OLD" is OLD in the cloud account, "0-LOCAL" is LOCAL in the
        // local one. The same ContactID can therefore stand in both accounts without clashing.
        QStringList keys;
        for (const TContactBirthdayRow& row : Model().Rows())
            keys << TDataMgrContactBirthdayRemind::GetHashKey(row.CloudAccount, row.ContactID);
        return keys;
    }
    // The keys handed out by one call; remarks to Remarks.
    QStringList Show()
    {
        QList<bool> accounts;
        QStringList ids, subjects;
        // Remarks is a member so that a test can look at it after the call; it is cleared here
        // because it still holds the lines of the previous call.
        Remarks.clear();
        Model().GetShowBirthdayRemind(accounts, ids, subjects, Remarks);
        // The four lists are parallel, one entry per reminder. EXPECT is used because ASSERT needs
        // a function returning void.
        EXPECT_EQ(accounts.size(), ids.size());
        EXPECT_EQ(subjects.size(), ids.size());
        EXPECT_EQ(Remarks.size(), ids.size());
        QStringList keys;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(subjects[i], QStringLiteral("Birthday Remind"));
            keys << TDataMgrContactBirthdayRemind::GetHashKey(accounts[i], ids[i]);
        }
        return keys;
    }
    void SeedBirthday(const QString& key, const QDate& birthday, bool cloudAccount = true, QVariantMap more = {})
    {
        // Inserted last, so the birthday argument wins over a Birthday entry in more.
        more.insert(QStringLiteral("Birthday"), Seconds(birthday));
        SeedContact(key, more, cloudAccount);
    }
    // Runs one whole edit in the order the form data needs: load, open the cache, change fields,
    // post the cache, save. If the contact does not load, ASSERT_TRUE leaves only this helper, and
    // the calling test goes on with a failure recorded.
    void Edit(bool cloudAccount, const QString& key, const std::function<void(TFormMgrContactEdit&)>& change)
    {
        TFormMgrContactEdit edit;
        ASSERT_TRUE(edit.GetContactEdit(cloudAccount, key));
        edit.EditCache();
        change(edit);
        edit.PostCache();
        edit.SaveContactEdit(nullptr, true);
    }
    QStringList Remarks;
};

} // namespace

// Today is 2026-12-11 (the fixture's clock).
TEST_F(ContactBirthdayRemind, FollowsTheDayThroughSavesDeletesReloadsAndMidnight)
{
    // The LUNAR row below is built from today's lunar month and day and has no place for a leap
    // month, so the clock must stand in an ordinary one.
    const std::optional<Platform::TLunarDate> lunarToday = Platform::LunarCalendar::SolarToLunar(Now.date());
    ASSERT_TRUE(lunarToday && !lunarToday->IsLeapMonth);
    SeedBirthday(QStringLiteral("OLD"), QDate(1965, 12, 11)); // before 1970: negative seconds
    // The first day of the lead: 14 December less 3 days is 11 December, today.
    SeedBirthday(QStringLiteral("LEAD"), QDate(1980, 12, 14), true,
                 {{"BirthdayRemind", 1}, {"PreDaysBirthdayRemind", 3}});
    // Inside its lead: the day three before went by before it was entered.
    SeedBirthday(QStringLiteral("INSIDE"), QDate(1984, 12, 13), true,
                 {{"BirthdayRemind", 1}, {"PreDaysBirthdayRemind", 3}});
    // A lunar birthday keeps its lunar month and day in the ordinary date column. The 3rd day of
    // the 11th month is stored as 1980-11-03, and BirthdayLunar tells how to read it.
    SeedBirthday(QStringLiteral("LUNAR"), QDate(1980, lunarToday->Month, lunarToday->Day), true,
                 {{"BirthdayLunar", 1}});
    // LATER and NEXT fall tomorrow without a lead, BIN falls today but lies in the recycle bin,
    // and NONE has no birthday; the load must leave out these four.
    SeedBirthday(QStringLiteral("LATER"), QDate(1980, 12, 12));
    SeedBirthday(QStringLiteral("NEXT"), QDate(1975, 12, 12));
    SeedBirthday(QStringLiteral("BIN"), QDate(1981, 12, 11), true, {{"DeleteFlag", 1}});
    SeedContact(QStringLiteral("NONE"));
    SeedBirthday(QStringLiteral("LOCAL"), QDate(1990, 12, 11), false);

    // Nothing before the load.
    EXPECT_TRUE(Show().isEmpty());
    Model().LoadContactBirthday();
    // The load puts the cloud rows before the local ones.
    EXPECT_EQ(Held(), (QStringList{"1-OLD", "1-LEAD", "1-INSIDE", "1-LUNAR", "0-LOCAL"}));
    ASSERT_NE(Model().LocateContact(true, QStringLiteral("OLD")), nullptr);
    EXPECT_EQ(Model().LocateContact(true, QStringLiteral("OLD"))->Birthday.date(), QDate(1965, 12, 11));
    EXPECT_EQ(Model().LocateContact(false, QStringLiteral("OLD")), nullptr);

    // The dates as every list writes them whatever the locale (American
    // English here); a lunar birthday by its lunar month and day (today is
    // the 3rd day of the 11th lunar month); then the days left.
    EXPECT_EQ(Show(), (QStringList{"1-OLD", "1-LEAD", "1-INSIDE", "1-LUNAR", "0-LOCAL"}));
    EXPECT_EQ(Remarks[0], QStringLiteral("OLD Birthday 1965-12-11 Today"));
    EXPECT_EQ(Remarks[1], QStringLiteral("LEAD Birthday 1980-12-14 3 days left"));
    EXPECT_EQ(Remarks[2], QStringLiteral("INSIDE Birthday 1984-12-13 2 days left"));
    EXPECT_EQ(Remarks[3], QStringLiteral("LUNAR Birthday Lunar Calendar 十一月初三 Today"));

    // Shown lists only what Show hands out anew after the operation, while HeldAfter is the full
    // set of rows the model then keeps.
    struct TStep {
        const char* Name;
        std::function<void()> Operation;
        QStringList Shown;
        QStringList HeldAfter;
    };
    // The steps share one model and one database, and each starts from what the one before left
    // behind. Moving or inserting a step changes the expectations of those after it.
    const std::vector<TStep> steps = {
        {"a second call", [] {}, {}, {"1-OLD", "1-LEAD", "1-INSIDE", "1-LUNAR", "0-LOCAL"}},
        {"a due contact saved again",
         [&] { Edit(true, "OLD", [](TFormMgrContactEdit& e) { e.Field(cfMobilePhone)->SetAsString("9"); }); },
         {},
         {"1-OLD", "1-LEAD", "1-INSIDE", "1-LUNAR", "0-LOCAL"}},
        {"a birthday edited to today",
         [&] {
             // LATER moves from 12 to 11 December, so it enters the model and is shown once.
             Edit(true, "LATER", [](TFormMgrContactEdit& e) {
                 e.Field(cfBirthday)->SetAsDateTime(QDateTime(QDate(2001, 12, 11), QTime(0, 0), Qt::UTC));
             });
         },
         {"1-LATER"},
         {"1-OLD", "1-LEAD", "1-INSIDE", "1-LUNAR", "0-LOCAL", "1-LATER"}},
        {"a birthday edited away",
         [&] {
             // Without the lunar flag the stored 1980-11-03 is read as 3 November, which is not
             // due on 11 December, so the row leaves.
             Edit(true, "LUNAR", [](TFormMgrContactEdit& e) { e.Field(cfBirthdayLunar)->SetAsBoolean(false); });
         },
         {},
         {"1-OLD", "1-LEAD", "1-INSIDE", "0-LOCAL", "1-LATER"}},
        {"a delete",
         [&] {
             TFormMgrContactEdit edit;
             ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("LEAD")));
             edit.DeleteContactEdit(nullptr);
         },
         {},
         {"1-OLD", "1-INSIDE", "0-LOCAL", "1-LATER"}},
        {"a restore", [] { TFormMgrContactEdit().RestoreContactEdit(true, QStringLiteral("BIN")); }, {"1-BIN"},
         {"1-OLD", "1-INSIDE", "0-LOCAL", "1-LATER", "1-BIN"}},
        {"a removal", [] { TFormMgrContactEdit().PhysicsDeleteContactEdit(true, QStringLiteral("NONE")); }, {},
         {"1-OLD", "1-INSIDE", "0-LOCAL", "1-LATER", "1-BIN"}},
        {"a reload on the same day", [&] { Model().Reload(); }, {}, {"1-OLD", "1-INSIDE", "1-LATER", "1-BIN", "0-LOCAL"}},
        {"a minute before midnight", [&] { Clock.Set(QDateTime(Now.date(), QTime(23, 59, 59), Qt::UTC)); }, {},
         {"1-OLD", "1-INSIDE", "1-LATER", "1-BIN", "0-LOCAL"}},
        {"past midnight", [&] { Clock.Set(QDateTime(Now.date().addDays(1), QTime(0, 0, 1), Qt::UTC)); },
         // Once more the next day, one day nearer.
         {"1-INSIDE", "1-NEXT"},
         {"1-INSIDE", "1-NEXT"}},
        {"a reload on the new day", [&] { Model().Reload(); }, {}, {"1-INSIDE", "1-NEXT"}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Operation();
        // Show runs before Held, so after the clock has moved Held reads the rows as they stand
        // after a call on the new day.
        EXPECT_EQ(Show(), step.Shown);
        QStringList held = Held();
        QStringList expected = step.HeldAfter;
        // Order is left out of the comparison: an edited contact is appended at the end, while a
        // reload puts it back among the cloud rows.
        held.sort();
        expected.sort();
        EXPECT_EQ(held, expected);
    }
}

TEST_F(ContactBirthdayRemind, AHiddenAccountIsLeftOut)
{
    SeedBirthday(QStringLiteral("CLOUD"), QDate(1980, 12, 11));
    SeedBirthday(QStringLiteral("LOCAL"), QDate(1980, 12, 11), false);
    // One day off and without a lead, so it is not due yet; the edit below moves it to today, and
    // then only the hidden account keeps it out.
    SeedBirthday(QStringLiteral("LATER"), QDate(1980, 12, 12), false);
    Center->SetLocalAccountHide(true);
    Model().LoadContactBirthday();
    EXPECT_EQ(Held(), QStringList{"1-CLOUD"});
    // An announced save of the hidden account adds nothing either.
    Edit(false, "LATER", [](TFormMgrContactEdit& e) {
        e.Field(cfBirthday)->SetAsDateTime(QDateTime(QDate(1980, 12, 11), QTime(0, 0), Qt::UTC));
    });
    EXPECT_EQ(Held(), QStringList{"1-CLOUD"});
    EXPECT_EQ(Show(), QStringList{"1-CLOUD"});
}

// Random saves, deletes, restores, batches of the recycle bin and new
// contacts on both accounts: after each step the model holds what a fresh
// load finds.
TEST_F(ContactBirthdayRemind, FollowsRandomOperationsAsAFreshLoadFindsThem)
{
    // A fixed seed makes a failing step repeatable. Adding or moving a draw changes the sequence
    // for the steps after it.
    QRandomGenerator random(4311);
    const QDate today = Now.date();
    // One draw in five gives an invalid date, which stands for no birthday. The others fall within
    // three days of today, from 8 to 14 December, so that many land on the edge of a lead. The day
    // is capped at 28 so that it exists in each month of each year.
    const auto randomBirthday = [&random, today]() -> QDateTime {
        if (random.bounded(5) == 0)
            return {};
        const QDate near = today.addDays(random.bounded(-3, 4));
        return QDateTime(QDate(1930 + random.bounded(80), near.month(), std::min(near.day(), 28)), QTime(0, 0),
                         Qt::UTC);
    };
    QList<QPair<bool, QString>> keys;
    for (int i = 0; i < 12; ++i) {
        const bool cloud = i % 2 == 0;
        const QString key = QStringLiteral("C%1").arg(i);
        // Birthdays run from 9 to 13 December. For i = 3 the row is local, falls on 12 December
        // and has a 3-day lead, so it is due with one day left.
        SeedBirthday(key, QDate(1980, 12, 9 + i % 5), cloud, {{"BirthdayRemind", i % 3 == 0 ? 1 : 0},
                                                             {"PreDaysBirthdayRemind", i % 4}});
        keys << qMakePair(cloud, key);
    }
    Model().LoadContactBirthday();
    // One line per row with the fields a reminder depends on, sorted, so two models compare equal
    // whatever the order of their rows.
    const auto snapshot = [](const TDataMgrContactBirthdayRemind& model) {
        QStringList rows;
        for (const TContactBirthdayRow& r : model.Rows())
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                        .arg(TDataMgrContactBirthdayRemind::GetHashKey(r.CloudAccount, r.ContactID))
                        .arg(r.Birthday.date().toString(Qt::ISODate))
                        .arg(r.BirthdayLunar)
                        .arg(r.BirthdayRemind)
                        .arg(r.PreDaysBirthdayRemind)
                        .arg(r.FullName)
                        .arg(r.DaysLeft);
        rows.sort();
        return rows;
    };
    for (int step = 0; step < 100; ++step) {
        // A copy and not a reference, because the last branch appends to keys and may move its
        // elements.
        const auto [cloud, key] = keys[random.bounded(int(keys.size()))];
        const int op = random.bounded(5);
        SCOPED_TRACE(QStringLiteral("step %1 op %2 %3").arg(step).arg(op).arg(key).toStdString());
        if (op == 0) {
            TFormMgrContactEdit edit;
            if (edit.GetContactEdit(cloud, key)) {
                edit.EditCache();
                edit.Field(cfBirthday)->SetAsDateTime(randomBirthday());
                edit.Field(cfBirthdayRemind)->SetAsBoolean(random.bounded(2) == 1);
                // Draws -1 to 3, so a lead below zero is covered too.
                edit.Field(cfPreDaysBirthdayRemind)->SetAsInteger(random.bounded(-1, 4));
                edit.Field(cfFullName)->SetAsString(QStringLiteral("name %1").arg(step));
                edit.PostCache();
                edit.SaveContactEdit(nullptr, true);
            }
        } else if (op == 1) {
            TFormMgrContactEdit edit;
            if (edit.GetContactEdit(cloud, key))
                edit.DeleteContactEdit(nullptr);
        } else if (op == 2) {
            TFormMgrContactEdit().RestoreContactEdit(cloud, key);
        } else if (op == 4) {
            // A batch of the recycle bin: restores and removals by key,
            // announced together.
            QStringList account, written;
            for (const auto& [keyCloud, accountKey] : keys)
                if (keyCloud == cloud)
                    account << accountKey;
            // One to four draws; a key drawn twice is written once, so a batch can be smaller than
            // its count.
            for (int n = 1 + random.bounded(4); n > 0; --n) {
                const QString batchKey = account[random.bounded(int(account.size()))];
                if (written.contains(batchKey))
                    continue;
                // One in three gets flag 2, removed for good, and the others flag 0, restored.
                TFormMgrContactEdit::WriteDeleteFlag(cloud, batchKey, random.bounded(3) == 0 ? 2 : 0);
                written << batchKey;
            }
            TFormMgrContactEdit::AnnounceContacts(nullptr, cloud, written);
        } else {
            const bool newCloud = random.bounded(2) == 1;
            TFormMgrContactEdit edit;
            edit.NewContactEdit(newCloud, QString());
            const QString newKey = edit.Field(cfContactID)->AsString();
            edit.EditCache();
            edit.Field(cfFullName)->SetAsString(QStringLiteral("new %1").arg(step));
            edit.Field(cfBirthday)->SetAsDateTime(randomBirthday());
            edit.PostCache();
            edit.SaveContactEdit(nullptr, true);
            // Later steps can pick the new contact as well.
            keys << qMakePair(newCloud, newKey);
        }
        // Built outside the center and loaded from the same database, it serves as the reference.
        // ASSERT stops at the first difference, since the steps after it would start from a model
        // already out of line.
        TDataMgrContactBirthdayRemind fresh;
        fresh.LoadContactBirthday();
        ASSERT_EQ(snapshot(Model()), snapshot(fresh));
    }
}
