/*
 * Keeps an in-memory list of the contacts whose birthday reminder is due and hands each one out as
 * a line of text. A load streams both accounts into FRows, with FIndex mapping the account-and-key
 * string to a row's position; the two must change together. Announced saves and deletes then
 * adjust single rows, tested against FLoadedDay, the day the list was built for.
 * GetShowBirthdayRemind reads the list again when the day has changed, then marks what it hands
 * out both in the row and in FShownToday, so that a second load on the same day restores the
 * marks.
 */
#include "contacts/store/DataMgr.ContactBirthdayRemind.h"

#include "contacts/store/ContactBirthday.h"
#include "contacts/store/ContactEditData.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactMain.h"
#include "core/DisplayFormat.h"
#include "core/SQLite.Base.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "platform/Clock.h"


#include <stdexcept>

namespace {

// The load and the hand-out both take the day from here, so their comparisons with FLoadedDay rest
// on the same clock.
QDate Today()
{
    return WallClock(Platform::Clock().Now()).date();
}

// The date of stored wall-clock seconds, as SecondsToDateTime(seconds).date()
// gives it (invalid outside the years 1 to 9999).
QDate StoredSecondsDate(qint64 seconds)
{
    constexpr qint64 EpochJulianDay = 2440588; // 1970-01-01
    constexpr qint64 First = -62135596800LL;   // 0001-01-01 00:00:00
    constexpr qint64 Last = 253402300799LL;    // 9999-12-31 23:59:59
    // Must come before the division: within this range negating the seconds below cannot overflow.
    if (seconds < First || seconds > Last)
        return QDate();
    // Rounds down for negative values too, where plain integer division would round towards zero
    // and put times before 1970 on the following day. For -1 this gives -((1 + 86399) / 86400) =
    // -1, which is 1969-12-31; -86400 also gives -1, and -86401 gives -2.
    const qint64 day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    return QDate::fromJulianDay(EpochJulianDay + day);
}

// Without a data centre no account counts as hidden, so a caller may pass the pointer unchecked.
bool AccountHidden(const TDataMgrCenter* center, bool cloudAccount)
{
    return center && (cloudAccount ? center->CloudAccountHide() : center->LocalAccountHide());
}

} // namespace

std::unique_ptr<TDataMgrBase> TDataMgrContactBirthdayRemind::Factory(TDataMgrCenter&)
{
    return std::make_unique<TDataMgrContactBirthdayRemind>();
}

QString TDataMgrContactBirthdayRemind::GetHashKey(bool cloudAccount, const QString& contactID)
{
    // The prefix keeps a cloud and a local contact with the same key apart in FIndex and
    // FShownToday.
    return (cloudAccount ? QStringLiteral("1-") : QStringLiteral("0-")) + contactID;
}

// Gathers the due rows of both accounts in a local vector and replaces the list only at the end.
// When reading throws, FRows, FIndex and FLoadedDay still describe the previous load.
void TDataMgrContactBirthdayRemind::LoadContactBirthday()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("The birthday reminders need the data centre to reach the task databases");
    const QDate today = Today();
    // Marks of an earlier day must not silence today's reminders. Before the first load FLoadedDay
    // is a null date, so this branch is taken then as well, on an empty set.
    if (today != FLoadedDay)
        FShownToday.clear();
    std::vector<TContactBirthdayRow> rows;
    // Built once for the day and shared by both accounts.
    TBirthdayDayPlan plan(today);
    for (bool cloudAccount : {true, false}) {
        if (AccountHidden(center, cloudAccount))
            continue;
        // Streamed: only a due contact's texts are read.
        TSQLiteContactMain main(center->GetDMSQLite(cloudAccount));
        // Positions are looked up once per account, before streaming, so that the row callback
        // reads by number and does no name lookup per contact.
        const auto column = [&main](const char* name) { return main.ColumnIndex(QLatin1String(name)); };
        const int contactID = column("ContactID"), firstName = column("FirstName"), lastName = column("LastName"),
                  fullName = column("FullName"), company = column("Company"), department = column("Department"),
                  jobTitle = column("JobTitle"), displayName = column("DisplayName"), star = column("Star"),
                  birthday = column("Birthday"), lunar = column("BirthdayLunar"), remind = column("BirthdayRemind"),
                  preDays = column("PreDaysBirthdayRemind"), deleteFlag = column("DeleteFlag"),
                  createDT = column("CreateDT"), updateDT = column("UpdateDT");
        const auto text = [](const Platform::TSqlStatement& st, int i) {
            return st.ColumnIsNull(i) ? QString() : st.ColumnText(i);
        };
        const auto stamp = [](const Platform::TSqlStatement& st, int i) {
            return st.ColumnIsNull(i) ? QDateTime() : StoredSecondsToDateTimeAfterEpoch(st.ColumnInt64(i));
        };
        main.LoadContactMain([&](const Platform::TSqlStatement& st) {
            // A contact without a birthday can never be due; leaving here also keeps a NULL from
            // being read as a number.
            if (st.ColumnIsNull(birthday))
                return;
            // The date straight from the seconds: a QDateTime per contact
            // would cost more than the due test; only a due row gets one.
            const qint64 seconds = st.ColumnInt64(birthday);
            const QDate birthdayDate = StoredSecondsDate(seconds);
            const bool isLunar = st.ColumnInt64(lunar) != 0, isRemind = st.ColumnInt64(remind) != 0;
            const qint64 days = st.ColumnInt64(preDays);
            // An empty result means not due, which differs from 0, the birthday itself; test the
            // optional, not the number.
            const std::optional<int> left = plan.DaysLeft(birthdayDate, isLunar, isRemind, days);
            if (!left)
                return;
            const QDateTime date = SecondsToDateTime(seconds);
            TContactBirthdayRow row;
            row.ContactID = text(st, contactID);
            row.FirstName = text(st, firstName);
            row.LastName = text(st, lastName);
            row.FullName = text(st, fullName);
            row.Company = text(st, company);
            row.Department = text(st, department);
            row.JobTitle = text(st, jobTitle);
            row.DisplayName = text(st, displayName);
            row.Star = st.ColumnInt64(star);
            row.Birthday = date;
            row.BirthdayLunar = isLunar;
            row.BirthdayRemind = isRemind;
            row.PreDaysBirthdayRemind = days;
            row.DeleteFlag = st.ColumnInt64(deleteFlag);
            row.CreateDT = stamp(st, createDT);
            row.UpdateDT = stamp(st, updateDT);
            row.CloudAccount = cloudAccount;
            // A fresh row takes its mark from the set, since the row that carried it before is
            // about to be discarded.
            row.HavedRemind = FShownToday.contains(GetHashKey(cloudAccount, row.ContactID));
            row.DaysLeft = *left;
            rows.push_back(std::move(row));
        });
    }
    FRows.clear();
    FIndex.clear();
    // Filled in reading order, cloud rows before local ones, which is also the order of the
    // hand-out.
    for (TContactBirthdayRow& row : rows)
        AppendRow(std::move(row));
    // Set last: GetShowBirthdayRemind compares this day with the current one and so tries again
    // after a failed load.
    FLoadedDay = today;
    FLoaded = true;
}

void TDataMgrContactBirthdayRemind::Reload()
{
    if (FLoaded)
        LoadContactBirthday();
}

// The pointer goes into FRows, so a later load, append or removal can leave it dangling or
// pointing at another contact. Use it at once and don't keep it.
const TContactBirthdayRow* TDataMgrContactBirthdayRemind::LocateContact(bool cloudAccount,
                                                                        const QString& contactID) const
{
    const auto it = FIndex.constFind(GetHashKey(cloudAccount, contactID));
    return it == FIndex.cend() ? nullptr : &FRows[*it];
}

// Expects a key that is not yet indexed: a duplicate would redirect the index to the new row and
// leave the old one in FRows unreachable by key.
void TDataMgrContactBirthdayRemind::AppendRow(TContactBirthdayRow row)
{
    const QString key = GetHashKey(row.CloudAccount, row.ContactID);
    // The size before the push is the position the new row will get, so this has to precede
    // push_back.
    FIndex.insert(key, FRows.size());
    FRows.push_back(std::move(row));
}

void TDataMgrContactBirthdayRemind::RemoveRow(const QString& key)
{
    const auto it = FIndex.find(key);
    if (it == FIndex.end())
        return;
    // Copied out because erasing the entry invalidates the iterator.
    const size_t at = *it;
    FIndex.erase(it);
    FRows.erase(FRows.begin() + qsizetype(at));
    // Rows behind the removed one have moved up by one, and their positions must follow. Removing
    // position 1 of four rows turns 2 and 3 into 1 and 2, while 0 stays. The pass visits the whole
    // index, so a removal costs time in proportion to the list.
    for (auto& index : FIndex)
        if (index > at)
            --index;
}

void TDataMgrContactBirthdayRemind::SyncUpdateContact(TDataMgrBase* contactEdit)
{
    // The cast yields null for a null pointer or another kind of data manager, and both are
    // ignored.
    auto* edit = dynamic_cast<TFormMgrContactEdit*>(contactEdit);
    if (!FLoaded || !edit || !edit->HasRecord())
        return;
    UpdateFromEdit(edit->EditData());
}

// Brings one contact's row in line with the given data: removed, refreshed in place or appended.
// Shared by the single and the bulk announcement, so both apply the same test.
void TDataMgrContactBirthdayRemind::UpdateFromEdit(const TContactEditData& edit)
{
    if (edit.Value(cfDeleteFlag).toLongLong() != 0)
        return;
    const QString key = GetHashKey(edit.CloudAccount, edit.ContactID());
    const QDateTime birthday = edit.Date(cfBirthday);
    // Tested against the loaded day rather than the clock, so that DaysLeft counts from the same
    // day in every row. A contact of a hidden account is treated as not due, which also drops a
    // row held from before it was hidden.
    const std::optional<int> left =
        AccountHidden(DataMgrCenter(), edit.CloudAccount)
            ? std::nullopt
            : BirthdayDaysLeft(birthday.date(), edit.Flag(cfBirthdayLunar), edit.Flag(cfBirthdayRemind),
                               edit.Value(cfPreDaysBirthdayRemind).toLongLong(), FLoadedDay);
    if (!left) {
        if (edit.EditFormState == efsEdit)
            RemoveRow(key);
        return;
    }
    TContactBirthdayRow row;
    const auto it = FIndex.constFind(key);
    // Starting from the held row preserves HavedRemind, the one field not assigned below. A field
    // added to the row type needs its own assignment here, or it would keep the old value.
    if (it != FIndex.cend())
        row = FRows[*it];
    row.ContactID = edit.ContactID();
    row.FirstName = edit.Text(cfFirstName);
    row.LastName = edit.Text(cfLastName);
    row.FullName = edit.Text(cfFullName);
    row.Company = edit.Text(cfCompany);
    row.Department = edit.Text(cfDepartment);
    row.JobTitle = edit.Text(cfJobTitle);
    row.DisplayName = edit.Text(cfDisplayName);
    row.Star = edit.Value(cfStar).toLongLong();
    row.Birthday = birthday;
    row.BirthdayLunar = edit.Flag(cfBirthdayLunar);
    row.BirthdayRemind = edit.Flag(cfBirthdayRemind);
    row.PreDaysBirthdayRemind = edit.Value(cfPreDaysBirthdayRemind).toLongLong();
    row.DeleteFlag = 0;
    row.CreateDT = edit.Date(cfCreateDT);
    row.UpdateDT = edit.Date(cfUpdateDT);
    row.CloudAccount = edit.CloudAccount;
    row.DaysLeft = *left;
    if (it != FIndex.cend())
        FRows[*it] = std::move(row);
    else
        AppendRow(std::move(row));
}

void TDataMgrContactBirthdayRemind::SyncDeleteContact(bool cloudAccount, const QString& contactID)
{
    if (FLoaded)
        RemoveRow(GetHashKey(cloudAccount, contactID));
}

void TDataMgrContactBirthdayRemind::SyncUpdateContacts(bool cloudAccount, const QStringList& contactIDs)
{
    if (!FLoaded || contactIDs.isEmpty())
        return;
    // Collects the keys the query returned; the requested keys missing from it are removed
    // afterwards.
    QSet<QString> live;
    TSQLiteContact(DataMgrCenter()->GetDMSQLite(cloudAccount))
        .Stream(TSQLiteContact::SelectByContactIDs(contactIDs), [&](const TSQLiteContactCursor& contact) {
            const TContactEditData edit = contact.EditData(cloudAccount);
            live.insert(edit.ContactID());
            UpdateFromEdit(edit);
        });
    for (const QString& contactID : contactIDs)
        if (!live.contains(contactID))
            RemoveRow(GetHashKey(cloudAccount, contactID));
}

void TDataMgrContactBirthdayRemind::GetShowBirthdayRemind(QList<bool>& dynAccount, QStringList& contactIDs,
                                                          QStringList& subjects, QStringList& remarks)
{
    if (!FLoaded)
        return;
    // Must run before the loop, as the load replaces the rows being walked. The first call after
    // midnight therefore works on the new day's list with the old marks cleared.
    if (Today() != FLoadedDay)
        LoadContactBirthday();
    for (TContactBirthdayRow& row : FRows) {
        if (row.HavedRemind)
            continue;
        QString remark = ContactDisplayName(row.FullName, row.DisplayName, row.FirstName, row.LastName) + u' ' +
                         LoadResString(LanguageCtr_Form::sdxFormBirthday) + u' ';
        // A lunar birthday keeps its lunar month and day as the stored date's
        // month and day: a solar month's name would misread it.
        if (row.BirthdayLunar)
            remark += LoadResString(LanguageCtr_Form::sdxFormLunarCalendar) + u' '
                      + DisplayFormat::LunarMonthDayText(row.Birthday.date().month(), row.Birthday.date().day());
        else
            remark += DisplayFormat::DateText(row.Birthday.date());
        remark += u' ';
        remark += row.DaysLeft == 0 ? LoadResString(LanguageCtr_Public::sdxToday)
                                    : FormatResString(LanguageCtr_Form::sdxFormBirthdayDaysLeft,
                                                      {QString::number(row.DaysLeft)});
        // The four lists grow in step, so an entry has the same offset from the end in each. They
        // are not cleared first; what the caller passed in stays in front.
        dynAccount.append(row.CloudAccount);
        contactIDs << row.ContactID;
        subjects << LoadResString(LanguageCtr_Form::sdxFormBirthdayRemind);
        remarks << remark;
        // The row's flag stops a repeat while this list lives; the set carries the mark over to a
        // reload on the same day.
        row.HavedRemind = true;
        FShownToday.insert(GetHashKey(row.CloudAccount, row.ContactID));
    }
}
