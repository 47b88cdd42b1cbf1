#pragma once
// TDataMgrContactBirthdayRemind: the contacts of both accounts due for a
// birthday pop-up today (contacts/store/ContactBirthday.h: every day from
// the lead time before the birthday through the birthday), each handed out
// once a day to the reminder module's silent pop-ups (slot
// dmContactBirthdayRemind).
//
// - LoadContactBirthday reads the live contacts of each account that is not
//   hidden (cloud first) and keeps the due ones, with one lunar conversion
//   per distinct lead time. Every stored birthday is a date (those before
//   1970 included).
// - A new day brings its birthdays: the first GetShowBirthdayRemind after
//   midnight reads the day's list again. A reload on the same day (after a
//   restore) hands out nothing that was handed out that day.
// - Announced saves re-test the contact (a buffer with DeleteFlag not 0
//   changes nothing; a contact of a hidden account is not added); a
//   refilled row keeps its handed-out mark, so a contact saved again while
//   due is not shown twice. Deletes drop the row.
// - Before the first load nothing is kept and nothing handed out.
// Rows are plain values: nothing shows them.
//
// Database errors of the load propagate. Main thread only.
#include "core/DataMgr.Base.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.SyncReceiver.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

struct TContactEditData;

struct TContactBirthdayRow {
    QString ContactID;
    QString FirstName, LastName, FullName, Company, Department, JobTitle, DisplayName;
    qint64 Star = 0;
    QDateTime Birthday;
    bool BirthdayLunar = false;
    bool BirthdayRemind = false;
    qint64 PreDaysBirthdayRemind = 0;
    qint64 DeleteFlag = 0;
    QDateTime CreateDT, UpdateDT;
    bool CloudAccount = false;
    bool HavedRemind = false;
    // Days from the day of the test to the birthday (0: the birthday).
    int DaysLeft = 0;
};

class TDataMgrContactBirthdayRemind : public TDataMgrBase, public IContactSyncReceiver {
public:
    TDataMgrContactBirthdayRemind() = default;

    // The factory of the data centre's slot dmContactBirthdayRemind.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    void LoadContactBirthday();
    bool Loaded() const { return FLoaded; }
    // Reads the list again when it was loaded (after a restore).
    void Reload();

    static QString GetHashKey(bool cloudAccount, const QString& contactID);
    // The row of the contact, nullptr when it is not due.
    const TContactBirthdayRow* LocateContact(bool cloudAccount, const QString& contactID) const;
    const std::vector<TContactBirthdayRow>& Rows() const { return FRows; }

    void SyncUpdateContact(TDataMgrBase* contactEdit) override;
    void SyncDeleteContact(bool cloudAccount, const QString& contactID) override;
    // Re-tests each contact as stored now (one that is not live leaves).
    void SyncUpdateContacts(bool cloudAccount, const QStringList& contactIDs) override;

    // Appends one entry per due contact not yet handed out (in row order)
    // and marks it handed out: its account, key, "Birthday Remind" and the
    // remark (display name, "Birthday", for a lunar birthday "Lunar
    // Calendar", the birthday in the locale's short date format, and the
    // days left: "今天" on the birthday, else "还有N天").
    void GetShowBirthdayRemind(QList<bool>& dynAccount, QStringList& contactIDs, QStringList& subjects,
                               QStringList& remarks);

private:
    void AppendRow(TContactBirthdayRow row);
    void RemoveRow(const QString& key);
    void UpdateFromEdit(const TContactEditData& edit);

    std::vector<TContactBirthdayRow> FRows;
    QHash<QString, size_t> FIndex;
    bool FLoaded = false;
    QDate FLoadedDay;
    // Keys handed out on FLoadedDay, kept across reloads of that day.
    QSet<QString> FShownToday;
};
