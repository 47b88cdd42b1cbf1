// The contact list model: the row fill from its three sources, the
// announcements the shared list and the birthday model hear, in-place saves
// of stale rows, the name index and the loads.
#include "ContactModelFixture.h"
#include "MemDataRows.h"

#include "contacts/store/DataMgr.TaskContact.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>

using namespace ContactModelFixture;

namespace {

// Runs the contact list model against real account databases: contacts are seeded with SQL,
// changed through an edit buffer, a list row or a write by key, then compared in the list's cells,
// in the stored rows and in the birthday receiver's log. Shared() is the data centre's own list
// and hears announcements; lists built inside a test stand outside the centre and change only when
// loaded, cloned into or synced directly. TakeLog() drains what the receiver heard, so tests call
// it before an operation to drop leftovers and after it to check.
class ContactList : public TContactModelTest {
protected:
    // A cell of the list's row of the contact; "<absent>" when not held.
    static QString Cell(TDataMgrContact& list, const QString& key, const QString& column, bool cloudAccount = true)
    {
        // The key hashes the account together with the contact, so the same ContactID in the cloud
        // and the local account names two different rows. Reading by slot leaves the list's
        // current row alone, which tests that check the current row afterwards rely on.
        const int slot = list.MemData()->SlotOfKey(TDataMgrContact::GetHashKey(cloudAccount, key));
        if (slot == TMemData::NoSlot)
            return QStringLiteral("<absent>");
        // An invalid value is told apart here, since CellText would turn it into the empty text
        // and a missing birthday would look like a blank one.
        const QVariant v = list.MemData()->SlotValue(slot, list.MemData()->FieldByName(column)->Index());
        return v.isValid() ? CellText(v) : QStringLiteral("<null>");
    }
};

// ---------------------------------------------------------------- row fill

struct TFillCase {
    // Shown by SCOPED_TRACE when a check in the loop fails.
    const char* Name;
    QVariantMap Stored;       // columns of the seeded contact
    const char* Column;       // the cell looked at
    QString Expected;
};

// Fills the same contact's row from a query, from an edit buffer and from another list, checks one
// cell against a fixed text, then compares whole rows so that a column no case names cannot differ
// between the paths.
TEST_F(ContactList, EveryRowFillGivesTheSameCells)
{
    // City and county are empty on purpose: the joined address must skip them without leaving
    // double spaces.
    const QVariantMap home{{"HomeCountry", "中国"}, {"HomeProvince", "广东省"}, {"HomeCity", ""},
                           {"HomeCounty", ""},      {"HomeAddress", "中山路1号"}, {"HomeZipCode", ""}};
    QVariantMap homeZip = home;
    homeZip.insert("HomeZipCode", "510000");
    // A part made only of blanks must count as empty, so the expected address equals the one with
    // no city at all.
    QVariantMap blanks = home;
    blanks.insert("HomeCity", "   ");
    // Times are stored as seconds from 1970 and may be negative: -151891200 is 1758 days before
    // 1970-01-01, which is 1965-03-10. Zero is a real date and only NULL means no birthday. An
    // address without a postcode keeps the space after its last part, so its expected text ends in
    // a blank.
    const TFillCase cases[] = {
        {"birthday before 1970", {{"Birthday", qlonglong(-151891200)}}, "Birthday", "1965-03-10 00:00:00"},
        {"no birthday", {{"Birthday", QVariant()}}, "Birthday", "<null>"},
        {"birthday at 0 seconds", {{"Birthday", 0}}, "Birthday", "1970-01-01 00:00:00"},
        {"remembered date before 1970", {{"RememberDate", qlonglong(-86400)}}, "RememberDate", "1969-12-31 00:00:00"},
        {"lunar flag 2", {{"BirthdayLunar", 2}}, "BirthdayLunar", "true"},
        {"home address, no postcode", home, "HomeDetailAddress", "中国 广东省 中山路1号 "},
        {"home address with postcode", homeZip, "HomeDetailAddress", "中国 广东省 中山路1号 510000"},
        {"a part of blanks", blanks, "HomeDetailAddress", "中国 广东省 中山路1号 "},
        {"company address", {{"CompanyProvince", "浙江"}, {"CompanyZipCode", "310000"}}, "CompanyDetailAddress",
         "浙江 310000"},
        {"text of 5,000 characters", {{"InterestLove", QString(5000, QChar(0x4e2d))}}, "InterestLove",
         QString(5000, QChar(0x4e2d))},
    };
    int n = 0;
    for (const TFillCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = QStringLiteral("C%1").arg(++n);
        // A list that lists the contact once it is stored, loaded before:
        // a contact saved new elsewhere is appended from the buffer.
        TDataMgrContact fromBuffer;
        // Must come before SeedContact. The key is not stored yet, so the list loads empty but
        // remembers that it lists this key; loaded later, it would hold a query row and the buffer
        // path would go untested.
        fromBuffer.LoadContact(true, QStringList{key});
        SeedContact(key, c.Stored);
        // A query row.
        TDataMgrContact fromQuery;
        fromQuery.LoadContact(true, QStringList{key});
        EXPECT_EQ(Cell(fromQuery, key, QLatin1String(c.Column)), c.Expected);
        // A buffer (a contact saved new elsewhere is appended from it).
        TFormMgrContactEdit read;
        // ASSERT ends the test here, as an unread buffer would make the comparisons below
        // meaningless.
        ASSERT_TRUE(read.GetContactEdit(true, key));
        TContactEditData data = read.EditData();
        // The buffer was read from a stored contact, so its state is set to new by hand; that
        // sends SyncUpdateContact down the path that appends a row.
        data.EditFormState = efsNew;
        TFormMgrContactEdit fresh;
        fresh.SetEditData(data);
        fromBuffer.SyncUpdateContact(&fresh);
        EXPECT_EQ(Cell(fromBuffer, key, QLatin1String(c.Column)), c.Expected);
        // Another list.
        TDataMgrContact fromList;
        // Loading a key that does not exist gives an open dataset with no rows, so the row checked
        // below can only come from Clone.
        fromList.LoadContact(true, QStringList{QStringLiteral("none")});
        fromList.Clone(fromQuery, true, {key});
        EXPECT_EQ(Cell(fromList, key, QLatin1String(c.Column)), c.Expected);
        // The whole rows agree.
        EXPECT_EQ(DataRows(*fromBuffer.MemData()), DataRows(*fromQuery.MemData()));
        // The query row is the reference for both other paths; comparing every field catches a
        // column that one of the fills forgets.
        EXPECT_EQ(DataRows(*fromList.MemData()), DataRows(*fromQuery.MemData()));
    }
}

// Refills the row of K from the row of OTHER: the phone must go from 1 to 2 while the ContactID
// stays K. A fill that copied the key as well would turn the row into a second row of another
// contact.
TEST_F(ContactList, ARefillKeepsTheRowsKey)
{
    SeedContact(QStringLiteral("K"), {{"MobilePhone", "1"}});
    SeedContact(QStringLiteral("OTHER"), {{"MobilePhone", "2"}});
    TDataMgrContact source;
    source.LoadContact(true);
    TDataMgrContact list; // never loaded: no in-place save
    list.Clone(source, true, {QStringLiteral("K")});
    // FillRowFrom takes the source's current row, so the source has to stand on OTHER before the
    // call.
    ASSERT_TRUE(source.LocateContact(true, QStringLiteral("OTHER")));
    list.MemData()->First();
    list.MemData()->Edit();
    // Needs the list's row in edit state, hence Edit before it and Post after it.
    list.FillRowFrom(*source.MemData());
    list.MemData()->Post();
    EXPECT_EQ(list.Field(cfContactID)->AsString(), QStringLiteral("K"));
    EXPECT_EQ(list.Field(cfMobilePhone)->AsString(), QStringLiteral("2"));
}

// ---------------------------------------------------------------- loads

TEST_F(ContactList, LoadsKeepTheDatasetAndFollowTheirSelection)
{
    // A is the only contact with a company of ACME and the only one with a tag; the later counts
    // of 2, 1 and 0 follow from that.
    SeedContact(QStringLiteral("A"), {{"Company", "ACME"}, {"Tag", "vip"}});
    SeedContact(QStringLiteral("B"), {{"Company", "Other"}});
    SeedContact(QStringLiteral("GONE"), {{"DeleteFlag", 1}});
    // Stored in the local account. Its name contains ACME, so a search over both accounts has a
    // local row to find.
    SeedContact(QStringLiteral("L"), {{"FullName", "ACME local"}}, false);
    TDataMgrContact& list = Shared();
    // Kept to prove at the end that the loads refill one dataset instead of replacing it; a
    // replaced one would leave observers and held field pointers on the old object.
    const TMemData* dataset = list.MemData();
    list.LoadContact(true);
    EXPECT_EQ(list.MemData()->RecordCount(), 2);
    list.LoadContactByCompany(true, QStringLiteral("ACME"));
    EXPECT_EQ(list.MemData()->RecordCount(), 1);
    list.LoadContactByTag(true, QString());
    EXPECT_EQ(list.MemData()->RecordCount(), 0); // B has no auxiliary row
    // The lower-case text must match A by its company and L by its name, one row from each
    // account.
    list.FindContact(QStringLiteral("acme"));
    ASSERT_EQ(list.MemData()->RecordCount(), 2);
    list.MemData()->First();
    EXPECT_TRUE(list.FCloudAccount->AsBoolean()); // cloud rows first
    list.MemData()->Last();
    EXPECT_FALSE(list.FCloudAccount->AsBoolean());
    // An empty key list is a selection of nothing, not a missing filter: the dataset is open with
    // 0 rows rather than holding the whole account.
    list.LoadContact(true, QStringList{});
    EXPECT_TRUE(list.MemData()->Active());
    EXPECT_EQ(list.MemData()->RecordCount(), 0);
    EXPECT_EQ(list.MemData(), dataset);
    // Reload runs the last load again.
    list.LoadContact(true, QStringList{QStringLiteral("A")});
    // C is stored after the load by key. Reload must repeat the selection of A alone, so the count
    // stays 1 although the account now holds more contacts.
    SeedContact(QStringLiteral("C"));
    // Written past the model, so no announcement can refresh the row and only Reload can bring the
    // new name.
    Db().SQLExce(QStringLiteral("UPDATE ContactMain SET FullName = 'renamed' WHERE ContactID = 'A'"));
    list.Reload();
    EXPECT_EQ(Cell(list, QStringLiteral("A"), QStringLiteral("FullName")), QStringLiteral("renamed"));
    EXPECT_EQ(list.MemData()->RecordCount(), 1);
}

// ---------------------------------------------------------------- announcements

TEST_F(ContactList, AnnouncementsReachTheSharedListAndTheBirthdayModel)
{
    // The phone of A is the marker of the whole sequence: the list shows 1, then 2 after the edit,
    // and 9 only after the last case.
    SeedContact(QStringLiteral("A"), {{"MobilePhone", "1"}});
    SeedContact(QStringLiteral("B"));
    SeedContact(QStringLiteral("BIN"), {{"DeleteFlag", 1}});
    TDataMgrContact& list = Shared();

    // One step: what is done, what must hold afterwards, and the exact lines the birthday receiver
    // logs.
    struct TCase {
        const char* Name;
        std::function<void()> Operation;
        std::function<void()> Check;
        QStringList Heard;
    };
    // The key is made while the first case runs, so the table cannot hold it. The lambdas capture
    // the variable by reference and the loop builds the expected log line from it.
    QString newKey;
    // The cases run in this order on the same contacts and build on each other: the value 2 that
    // later checks expect comes from the edit case, and the removal acts on the contact that the
    // restore case brought back.
    const std::vector<TCase> cases = {
        {"new contact saved in the editor",
         [&] {
             TFormMgrContactEdit edit;
             edit.NewContactEdit(true, QString());
             newKey = edit.Field(cfContactID)->AsString();
             edit.EditCache();
             edit.Field(cfFullName)->SetAsString(QStringLiteral("new one"));
             edit.PostCache();
             edit.SaveContactEdit(nullptr, true);
         },
         [&] {
             EXPECT_EQ(Cell(list, newKey, QStringLiteral("FullName")), QStringLiteral("new one"));
             // A contact saved new is appended, so it has to be the last row.
             list.MemData()->Last();
             EXPECT_EQ(list.Field(cfContactID)->AsString(), newKey);
         },
         {}},
        {"an edit",
         [&] {
             TFormMgrContactEdit edit;
             ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("A")));
             edit.EditCache();
             edit.Field(cfMobilePhone)->SetAsString(QStringLiteral("2"));
             edit.PostCache();
             edit.SaveContactEdit(nullptr, true);
         },
         [&] { EXPECT_EQ(Cell(list, QStringLiteral("A"), QStringLiteral("MobilePhone")), QStringLiteral("2")); },
         {QStringLiteral("update A")}},
        {"a buffer in the recycle bin",
         [&] {
             TFormMgrContactEdit edit;
             ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("A")));
             edit.EditCache();
             edit.Field(cfMobilePhone)->SetAsString(QStringLiteral("3"));
             // A buffer with a non-zero delete flag must leave the list's row as it is: the cell
             // stays at 2 although the buffer holds 3. The birthday receiver is told all the same.
             edit.Field(cfDeleteFlag)->SetAsInteger(1);
             edit.PostCache();
             edit.SaveContactEdit(nullptr, true);
             // Brings A back for the cases that follow. Written past the model, so nothing is
             // announced and the row the list holds does not change.
             Db().SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 0 WHERE ContactID = 'A'"));
         },
         [&] { EXPECT_EQ(Cell(list, QStringLiteral("A"), QStringLiteral("MobilePhone")), QStringLiteral("2")); },
         {QStringLiteral("update A")}},
        {"a buffer removed by the user",
         [&] {
             TFormMgrContactEdit edit;
             ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("A")));
             edit.EditCache();
             edit.Field(cfMobilePhone)->SetAsString(QStringLiteral("4"));
             // Flag 2 must be treated like flag 1: the list keeps its row with phone 2, not the
             // buffer's 4.
             edit.Field(cfDeleteFlag)->SetAsInteger(2);
             edit.PostCache();
             edit.SaveContactEdit(nullptr, true);
             Db().SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 0 WHERE ContactID = 'A'"));
         },
         [&] { EXPECT_EQ(Cell(list, QStringLiteral("A"), QStringLiteral("MobilePhone")), QStringLiteral("2")); },
         {QStringLiteral("update A")}},
        {"a delete",
         [&] {
             TFormMgrContactEdit edit;
             ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("B")));
             edit.DeleteContactEdit(nullptr);
             // The delete marks the stored contact with 1 while the buffer's own flag stays 0, so
             // a caller must not read the outcome from the buffer.
             EXPECT_EQ(edit.Field(cfDeleteFlag)->AsInteger(), 0);
         },
         [&] {
             EXPECT_EQ(Cell(list, QStringLiteral("B"), QStringLiteral("FullName")), QStringLiteral("<absent>"));
             // The row has left the list but the contact is still stored, marked as deleted; that
             // is what a later restore works on.
             EXPECT_EQ(StoredContact(QStringLiteral("B"), QStringLiteral("DeleteFlag")), QStringLiteral("1"));
         },
         {QStringLiteral("delete B")}},
        {"a restore",
         [&] { TFormMgrContactEdit().RestoreContactEdit(true, QStringLiteral("BIN")); },
         [&] {
             // Live again in the account the list shows: a reload lists it.
             EXPECT_EQ(Cell(list, QStringLiteral("BIN"), QStringLiteral("FullName")), QStringLiteral("BIN"));
             // The restore clears the stored flag, and the list takes the contact as a new row
             // although it had not held it before.
             EXPECT_EQ(StoredContact(QStringLiteral("BIN"), QStringLiteral("DeleteFlag")), QStringLiteral("0"));
         },
         {QStringLiteral("update BIN")}},
        {"a removal",
         [&] { TFormMgrContactEdit().PhysicsDeleteContactEdit(true, QStringLiteral("BIN")); },
         [&] { EXPECT_EQ(StoredContact(QStringLiteral("BIN"), QStringLiteral("DeleteFlag")), QStringLiteral("2")); },
         {QStringLiteral("update BIN")}},
        {"an in-place edit of a list that does not announce",
         [&] {
             TDataMgrContact picker;
             picker.LoadContact(true);
             // With announcing switched off the post still writes to the database, but neither the
             // shared list nor the receiver hears of it.
             picker.SetSyncUpdate(false);
             ASSERT_TRUE(picker.LocateContact(true, QStringLiteral("A")));
             picker.MemData()->Edit();
             picker.Field(cfMobilePhone)->SetAsString(QStringLiteral("9"));
             picker.MemData()->Post();
         },
         [&] {
             // Storage and the shared list now differ on purpose, 9 against 2; the next case
             // depends on that difference.
             EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("MobilePhone")), QStringLiteral("9"));
             EXPECT_EQ(Cell(list, QStringLiteral("A"), QStringLiteral("MobilePhone")), QStringLiteral("2"));
         },
         {}},
        {"an in-place edit of the shared list (the announcer skipped)",
         [&] {
             ASSERT_TRUE(list.LocateContact(true, QStringLiteral("A")));
             list.MemData()->Edit();
             // Only the company is edited while the row still shows phone 2 and storage holds 9.
             // After the post the row must show 9, so the save rereads the contact instead of
             // keeping the stale cell, and it must not write the 2 back.
             list.Field(cfCompany)->SetAsString(QStringLiteral("ACME"));
             list.MemData()->Post();
         },
         [&] {
             EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("Company")), QStringLiteral("ACME"));
             // The posted row shows the contact as stored.
             EXPECT_EQ(Cell(list, QStringLiteral("A"), QStringLiteral("MobilePhone")), QStringLiteral("9"));
         },
         {QStringLiteral("update A")}},
    };
    // The cloud pass comes first and runs the whole table; the second pass switches the same list
    // to the local account and saves one new cloud contact.
    for (bool otherView : {false, true}) {
        SCOPED_TRACE(otherView ? "list showing the local account" : "list showing the cloud account");
        if (otherView) {
            list.LoadContact(false);
            TFormMgrContactEdit edit;
            edit.NewContactEdit(true, QString());
            edit.SaveContactEdit(nullptr, true);
            // Not the account the list shows: a reload would not list it.
            EXPECT_EQ(list.MemData()->RecordCount(), 0);
            // The receiver hears of the new contact whichever account the list shows; only the
            // list filters by account.
            EXPECT_EQ(TakeLog(), QStringList{QStringLiteral("update ") + edit.Field(cfContactID)->AsString() +
                                             QStringLiteral(" new")});
            continue;
        }
        list.LoadContact(true);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // Drops what loads or earlier steps may have logged, so that the log after the
            // operation belongs to this case alone.
            TakeLog();
            c.Operation();
            c.Check();
            QStringList heard = TakeLog();
            // An empty Heard has two meanings: for the first case the line depends on newKey, for
            // the picker it means silence. The name's prefix tells them apart, so renaming the
            // first case breaks this test.
            if (c.Heard.isEmpty() && QByteArray(c.Name).startsWith("new contact"))
                EXPECT_EQ(heard, QStringList{QStringLiteral("update ") + newKey + QStringLiteral(" new")});
            else
                EXPECT_EQ(heard, c.Heard);
        }
    }
}

// ---------------------------------------------------------------- stale rows

TEST_F(ContactList, InPlaceSavesOfStaleRowsWriteOnlyWhatChanged)
{
    // One in-place edit of a row that was loaded before the contact changed elsewhere.
    struct TCase {
        const char* Name;
        bool TaskContactModel;
        const char* Column; // edited in place
        const char* Value;
        // Columns left out are not checked, for example the company in the cases that edit the
        // phone.
        QMap<QString, QString> Expected; // stored afterwards
    };
    // Each contact starts with phone 111 and gets 222 from another save while the list still shows
    // 111. Editing the company must leave 222 stored, since writing the whole row would bring 111
    // back. Editing the phone itself wins with 333. MK5 is touched by neither save and must
    // survive both.
    const TCase cases[] = {
        {"picker list, another column", false, "Company", "ACME",
         {{"MobilePhone", "222"}, {"Company", "ACME"}, {"MK5", "answer"}}},
        {"picker list, the same column", false, "MobilePhone", "333", {{"MobilePhone", "333"}, {"MK5", "answer"}}},
        {"task-contact model, another column", true, "Company", "ACME",
         {{"MobilePhone", "222"}, {"Company", "ACME"}, {"MK5", "answer"}}},
        {"task-contact model, the same column", true, "MobilePhone", "333",
         {{"MobilePhone", "333"}, {"MK5", "answer"}}},
        {"task-contact model, the role only", true, "RoleSubject", "owner",
         {{"MobilePhone", "222"}, {"Company", "Old"}, {"MK5", "answer"}}},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case gets its own contact, task and link, so the saves of one case cannot show up
        // in the checks of the next.
        const QString key = QStringLiteral("S%1").arg(++n);
        const QString task = QStringLiteral("T%1").arg(n);
        SeedContact(key, {{"MobilePhone", "111"}, {"Company", "Old"}, {"MK5", "answer"}});
        SeedTask(task);
        SeedLink(QStringLiteral("L%1").arg(n), task, key);
        // The task-contact model derives from the contact list, so both kinds are held through the
        // base type and share the steps below.
        std::unique_ptr<TDataMgrContact> stale;
        if (c.TaskContactModel) {
            auto model = std::make_unique<TDataMgrTaskContact>();
            model->LoadTaskContact(true, task);
            stale = std::move(model);
        } else {
            stale = std::make_unique<TDataMgrContact>();
            stale->LoadContact(true);
        }
        // The phone changes elsewhere; this list does not hear of it.
        TFormMgrContactEdit edit;
        ASSERT_TRUE(edit.GetContactEdit(true, key));
        edit.EditCache();
        edit.Field(cfMobilePhone)->SetAsString(QStringLiteral("222"));
        edit.PostCache();
        edit.SaveContactEdit(nullptr, true);
        // The clock moves on by a minute per case between the two saves. The other save carries
        // the previous case's time and the in-place save this one's, so the stored UpdateDT tells
        // which of them wrote last.
        Clock.Set(Now.addSecs(60 * n));
        ASSERT_TRUE(stale->LocateContact(true, key));
        stale->MemData()->Edit();
        stale->MemData()->FieldByName(QLatin1String(c.Column))->SetAsString(QLatin1String(c.Value));
        stale->MemData()->Post();
        for (auto it = c.Expected.begin(); it != c.Expected.end(); ++it)
            EXPECT_EQ(StoredContact(key, it.key()), it.value()) << it.key().toStdString();
        // A role is no contact column: the contact's rows stay as the
        // other save left them.
        const bool written = QLatin1String(c.Column) != QLatin1String("RoleSubject");
        // In the first case the other save is stamped Now and the in-place save Now + 60, so 60 is
        // expected. The role case is the fifth and writes no contact row, so the stamp stays at
        // the 240 seconds of the other save.
        EXPECT_EQ(StoredContact(key, QStringLiteral("UpdateDT")), QString::number(NowSeconds() + 60 * (written ? n : n - 1)));
        // Seeded as 0, so a 1 proves that a save marked the contact as changed by this client.
        EXPECT_EQ(StoredContact(key, QStringLiteral("ClientModify")), QStringLiteral("1"));
        // The posted row shows the contact as stored.
        EXPECT_EQ(stale->Field(cfMobilePhone)->AsString(), c.Expected.value(QStringLiteral("MobilePhone")));
    }
}

// A save that fails halfway must leave nothing behind: the tables are as before, the row is still
// being edited and no receiver hears of a change that was not stored.
TEST_F(ContactList, AFailingInPlaceSaveRejectsThePost)
{
    SeedContact(QStringLiteral("A"), {{"MobilePhone", "1"}, {"User1", "u"}});
    TDataMgrContact& list = Shared();
    list.LoadContact(true);
    // Taken before the post, so it shows whether the phone row that had already been written was
    // rolled back with the rest.
    const QString before = Snapshot();
    FailWritesOf(QStringLiteral("ContactUser"));
    ASSERT_TRUE(list.LocateContact(true, QStringLiteral("A")));
    list.MemData()->Edit();
    // The phone row is written before the user row fails.
    list.Field(cfMobilePhone)->SetAsString(QStringLiteral("2"));
    list.Field(cfUser1)->SetAsString(QStringLiteral("v"));
    EXPECT_ANY_THROW(list.MemData()->Post());
    // The row stays in edit state with the typed values, so the caller can correct them and post
    // again or cancel.
    EXPECT_EQ(list.MemData()->State(), dsEdit);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(TakeLog().isEmpty());
    // Leaves the edit state that the rejected post kept open.
    list.MemData()->Cancel();
}

// While A is being edited, a change of B arrives. Applying it at once would disturb the open row,
// so the list keeps it back until the post is done.
TEST_F(ContactList, AChangeHeardWhileARowIsEditedWaitsForThePost)
{
    SeedContact(QStringLiteral("A"));
    SeedContact(QStringLiteral("B"));
    TDataMgrContact& list = Shared();
    list.LoadContact(true);
    ASSERT_TRUE(list.LocateContact(true, QStringLiteral("A")));
    list.MemData()->Edit();
    list.Field(cfCompany)->SetAsString(QStringLiteral("typed"));
    TFormMgrContactEdit edit;
    ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("B")));
    edit.EditCache();
    edit.Field(cfMobilePhone)->SetAsString(QStringLiteral("555"));
    edit.PostCache();
    edit.SaveContactEdit(nullptr, true);
    EXPECT_EQ(list.MemData()->State(), dsEdit); // the pending edit is untouched
    list.MemData()->Post();
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("Company")), QStringLiteral("typed"));
    // The held-back change is applied from the event loop, not inside Post, so the test has to run
    // the loop before it looks at B.
    QCoreApplication::processEvents();
    EXPECT_EQ(Cell(list, QStringLiteral("B"), QStringLiteral("MobilePhone")), QStringLiteral("555"));
    // Refreshing B must not move the list away from the row the user was on.
    EXPECT_EQ(list.Field(cfContactID)->AsString(), QStringLiteral("A"));
}

// ---------------------------------------------------------------- contacts announced by key


// Contacts written by key (the recycle bin's batches) and announced
// together: a loaded list then equals a fresh load of what it shows, its
// views hearing one change; a list of another account, or a picker's
// (not loaded by a select), takes no new contact.
TEST_F(ContactList, ContactsWrittenByKeyReachTheListsInOneChange)
{
    SeedCategory(QStringLiteral("G"), QVariant(), 1, QStringLiteral("客户"));
    for (const char* key : {"A", "B"})
        SeedContact(QString::fromLatin1(key), {{"MobilePhone", "1"}});
    for (const char* key : {"BIN1", "BIN2", "BIN3"})
        SeedContact(QString::fromLatin1(key), {{"DeleteFlag", 1}, {"HomeCity", "广州"}, {"Company", "ACME"}});
    // B and BIN2 are in the category and BIN1 is not, so restoring both bin contacts may add only
    // BIN2 to a list that shows the category.
    TFormMgrContactEdit::SaveContactCategoryLink(true, QStringLiteral("B"), QStringLiteral("G"));
    TFormMgrContactEdit::SaveContactCategoryLink(true, QStringLiteral("BIN2"), QStringLiteral("G"));
    // The same key exists in both accounts. The last case restores the local one, which must not
    // make the cloud list take its own BIN1.
    SeedContact(QStringLiteral("BIN1"), {{"DeleteFlag", 1}}, false);

    using TLoad = std::function<void(TDataMgrContact&)>;
    // How the list was loaded, which keys are restored or removed in which account, and what the
    // list and its views show afterwards.
    struct TCase {
        const char* Name;
        TLoad Load;
        QStringList Restored, Removed;
        bool CloudAccount;
        QStringList Listed; // keys held afterwards
        bool Heard;         // the views heard one change
    };
    const TLoad all = [](TDataMgrContact& l) { l.LoadContact(true); };
    // The name of a seeded contact is its key, so the search for BIN matches the three bin
    // contacts; BIN2 is not restored in that case and stays out. In the removal case BIN3 was
    // never listed, and A has to go, which leaves B.
    const TCase cases[] = {
        {"the account", all, {"BIN1", "BIN2"}, {}, true, {"A", "B", "BIN1", "BIN2"}, true},
        {"a category", [](TDataMgrContact& l) { l.LoadContact(true, QStringLiteral("G")); }, {"BIN1", "BIN2"}, {},
         true, {"B", "BIN2"}, true},
        {"a search", [](TDataMgrContact& l) { l.FindContact(QStringLiteral("BIN")); }, {"BIN1", "BIN3"}, {}, true,
         {"BIN1", "BIN3"}, true},
        {"the other account", [](TDataMgrContact& l) { l.LoadContact(false); }, {"BIN1", "BIN2"}, {}, true, {},
         false},
        {"a removal of contacts held", all, {}, {"A", "BIN3"}, true, {"B"}, true},
        {"keys of the other account", all, {"BIN1"}, {}, false, {"A", "B"}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Puts the starting state back for each case, since the cases before it have left restored
        // contacts and contacts with flag 2.
        Db(true).SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = CASE WHEN ContactID LIKE 'BIN%' "
                                        "THEN 1 ELSE 0 END"));
        Db(false).SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 1"));
        TDataMgrContact& list = Shared();
        c.Load(list);
        TestSupport::TViewLog views;
        // Attached after the load, so the events counted are those of the announcement alone.
        list.MemData()->AddObserver(&views);
        TakeLog();
        QStringList written;
        for (const QString& key : c.Restored)
            TFormMgrContactEdit::WriteDeleteFlag(c.CloudAccount, key, 0);
        for (const QString& key : c.Removed)
            TFormMgrContactEdit::WriteDeleteFlag(c.CloudAccount, key, 2);
        // One call carries all keys, after all flags are written: the list reads the contacts from
        // storage when it hears the keys.
        TFormMgrContactEdit::AnnounceContacts(nullptr, c.CloudAccount, c.Restored + c.Removed);
        // The log is a local object; it must be detached before it goes out of scope, or the
        // dataset would keep a dangling observer.
        list.MemData()->RemoveObserver(&views);
        QStringList held;
        for (const QString& key : QStringList{"A", "B", "BIN1", "BIN2", "BIN3"})
            if (list.ExistsContact(true, key))
                held << key;
        EXPECT_EQ(held, c.Listed);
        // The reference is a new list loaded the same way after the writes, so the synced list
        // must equal what a reload would give, cell by cell.
        TDataMgrContact fresh;
        c.Load(fresh);
        EXPECT_TRUE(SameRows(DataRows(*list.MemData()), DataRows(*fresh.MemData())));
        // Two restored contacts make one batch event, not two row events; a list that is not
        // affected sends its views nothing.
        EXPECT_EQ(views.Events, c.Heard ? QStringList{QStringLiteral("batch")} : QStringList());
        // The birthday model heard the same keys.
        EXPECT_EQ(TakeLog(), QStringList{QStringLiteral("update many ") + (c.Restored + c.Removed).join(' ')});
    }

    // A list filled otherwise (a picker's copy) refreshes the rows it holds
    // and takes no new one.
    Db(true).SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = CASE WHEN ContactID LIKE 'BIN%' THEN 1 "
                                    "ELSE 0 END"));
    Shared().LoadContact(true);
    // Filled by Clone and never by a select, so it has no selection by which to judge whether a
    // new contact belongs to it.
    TDataMgrContact copy;
    copy.CreateMemData(false);
    copy.Clone(Shared(), true, {QStringLiteral("A")});
    // The flag of A is already 0 and is written as 0 again; only the later UpdateDT can show that
    // its row was reread.
    Clock.Set(Now.addSecs(60));
    TFormMgrContactEdit::WriteDeleteFlag(true, QStringLiteral("A"), 0);
    TFormMgrContactEdit::WriteDeleteFlag(true, QStringLiteral("BIN1"), 0);
    copy.SyncUpdateContacts(true, {QStringLiteral("A"), QStringLiteral("BIN1")});
    EXPECT_EQ(Cell(copy, QStringLiteral("A"), QStringLiteral("UpdateDT")),
              Now.addSecs(60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(Cell(copy, QStringLiteral("BIN1"), QStringLiteral("FullName")), QStringLiteral("<absent>"));

    // Heard while a row is edited: applied once the post is through.
    TDataMgrContact& list = Shared();
    ASSERT_TRUE(list.LocateContact(true, QStringLiteral("A")));
    list.MemData()->Edit();
    list.Field(cfCompany)->SetAsString(QStringLiteral("typed"));
    TFormMgrContactEdit::WriteDeleteFlag(true, QStringLiteral("BIN2"), 0);
    TFormMgrContactEdit::AnnounceContacts(nullptr, true, {QStringLiteral("BIN2")});
    EXPECT_EQ(list.MemData()->State(), dsEdit);
    // The key has been announced but the row must not appear while A is open for editing.
    EXPECT_FALSE(list.ExistsContact(true, QStringLiteral("BIN2")));
    list.MemData()->Post();
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.ExistsContact(true, QStringLiteral("BIN2")));
    // The typed company is stored, so the waiting announcement did not cost the user the edit.
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("Company")), QStringLiteral("typed"));
}

// A contact written by key holds what the buffer's restore and removal
// write, row for row (values of every table, odd stored types, detail
// rows it lacked); a failing write leaves all eight rows as they were.
TEST_F(ContactList, AWriteByKeyWritesWhatTheBuffersRestoreWrites)
{
    // The odd types are deliberate: a number as phone, the star as text, a birthday 400 days
    // before 1970 and a text of 3,000 characters. A write by key that converted one of them would
    // differ from the buffer's result.
    const QVariantMap values{{"FullName", "王小明"},          {"MobilePhone", "13800138000"},
                             {"HomePhone", QVariant(12345)},
                             {"Company", "ACME"},           {"CompanyWEB", "www.acme.cn"},
                             {"HomeCity", "广州"},           {"Birthday", QVariant(qlonglong(-86400 * 400))},
                             {"Star", "4"},                  {"Tag", "老客户"},
                             {"MK7", QString(3000, QChar(0x4e2d))}, {"DeleteFlag", 1}};
    // Four identical contacts, one pair for the restore and one for the removal, each written once
    // through the buffer and once by key.
    const QStringList keys{"BYBUFFER", "BYKEY", "BYBUFFER2", "BYKEY2"};
    for (const QString& key : keys)
        SeedContact(key, values);
    // Seeded with columns of the main table only, so both ways have to create the other seven
    // rows.
    SeedContact(QStringLiteral("BARE"), {{"DeleteFlag", 1}, {"FullName", "bare"}});
    SeedContact(QStringLiteral("BAREKEY"), {{"DeleteFlag", 1}, {"FullName", "bare"}});
    // Set once before all the writes, so both ways stamp the same time and the rows can be
    // compared with their UpdateDT.
    Clock.Set(Now.addSecs(30));
    TFormMgrContactEdit().RestoreContactEdit(true, QStringLiteral("BYBUFFER"));
    TFormMgrContactEdit().PhysicsDeleteContactEdit(true, QStringLiteral("BYBUFFER2"));
    TFormMgrContactEdit().RestoreContactEdit(true, QStringLiteral("BARE"));
    TFormMgrContactEdit::WriteDeleteFlag(true, QStringLiteral("BYKEY"), 0);
    TFormMgrContactEdit::WriteDeleteFlag(true, QStringLiteral("BYKEY2"), 2);
    TFormMgrContactEdit::WriteDeleteFlag(true, QStringLiteral("BAREKEY"), 0);
    // The contact's eight rows without their key, each value with its
    // storage class.
    const auto rows = [this](const QString& key) {
        QStringList lines;
        for (int t = 0; t < ctCount; ++t)
            Db().SQLStream(QStringLiteral("SELECT * FROM ") + ContactTableName(static_cast<TContactTable>(t)) +
                               QStringLiteral(" WHERE ContactID = :k"),
                           {{QStringLiteral("k"), key}}, [&](Platform::TSqlStatement& st) {
                               QStringList cells;
                               // Starts at 1 because column 0 is the ContactID, which differs
                               // within a pair. The storage class is added because the number 4
                               // and the text 4 would read the same as text.
                               for (int i = 1; i < st.ColumnCount(); ++i)
                                   cells << (st.ColumnIsNull(i) ? QStringLiteral("<null>")
                                                                : st.ColumnText(i) + QLatin1Char(':') +
                                                                      QString::number(int(st.ColumnType(i))));
                               lines << cells.join(QLatin1Char('|'));
                           });
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    for (const auto& [buffer, byKey] : {std::pair{"BYBUFFER", "BYKEY"}, std::pair{"BYBUFFER2", "BYKEY2"},
                                        std::pair{"BARE", "BAREKEY"}}) {
        SCOPED_TRACE(byKey);
        const std::string written = rows(QString::fromLatin1(byKey));
        EXPECT_EQ(written, rows(QString::fromLatin1(buffer)));
        // Eight rows joined by line breaks hold seven breaks, so a missing detail row fails here
        // even if both ways lack it.
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), ctCount - 1);
    }
    EXPECT_EQ(StoredContact(QStringLiteral("BYKEY"), QStringLiteral("DeleteFlag")), QStringLiteral("0"));
    EXPECT_EQ(StoredContact(QStringLiteral("BYKEY2"), QStringLiteral("DeleteFlag")), QStringLiteral("2"));

    // An unknown key is refused with an exception instead of creating a contact or passing
    // silently.
    EXPECT_THROW(TFormMgrContactEdit::WriteDeleteFlag(true, QStringLiteral("NONE"), 0), std::invalid_argument);
    SeedContact(QStringLiteral("FAIL"), values);
    const QString before = Snapshot();
    // The failure hits one of the detail tables, so rows written before it have to be rolled back
    // for the snapshots to match.
    FailWritesOf(QStringLiteral("ContactMK66"));
    EXPECT_THROW(TFormMgrContactEdit::WriteDeleteFlag(true, QStringLiteral("FAIL"), 0), Platform::TSqlError);
    EXPECT_EQ(Snapshot(), before);
}

// ---------------------------------------------------------------- the import's rows

TEST_F(ContactList, RowsACallerAppendsAreFoundByKeyAndName)
{
    SeedContact(QStringLiteral("A"), {{"FullName", "张三"}});
    TDataMgrContact list;
    list.LoadContact(true);
    // The appended rows are still saved by their posts but not announced, which is why the log is
    // empty at the end.
    list.SetSyncUpdate(false);
    TDataMgrContactNameExists names;
    // Indexes the names of the rows the list holds at this moment; rows added later have to be
    // entered with AddBookmark.
    names.LoadBookmark(list);
    EXPECT_FALSE(names.GetBookmark(QStringLiteral("张三")).IsEmpty());
    // Names match exactly: a trailing blank makes another name, so a caller that wants them equal
    // has to trim first.
    EXPECT_TRUE(names.GetBookmark(QStringLiteral("张三 ")).IsEmpty());
    // A file naming one new person twice makes one contact.
    for (int line = 0; line < 2; ++line) {
        // On the first pass the name is unknown and a row is appended with phone 0. On the second
        // the index finds that row and edits it to phone 1, so one contact with phone 1 is stored.
        const TBookmark found = names.GetBookmark(QStringLiteral("李四"));
        if (found.IsEmpty()) {
            list.MemData()->Append();
            // Gives the appended row its starting values for the cloud account; the ContactID that
            // is read back after the post comes from here.
            list.AssignedInitialValue(true);
        } else {
            ASSERT_TRUE(list.MemData()->GotoBookmark(found));
            list.MemData()->Edit();
        }
        list.Field(cfFullName)->SetAsString(QStringLiteral("李四"));
        list.Field(cfMobilePhone)->SetAsString(QString::number(line));
        list.MemData()->Post();
        // Must follow the post, when the list stands on the finished row. Without it the second
        // pass would not find the name and would store a second contact.
        names.AddBookmark(list);
        EXPECT_TRUE(list.LocateContact(true, list.Field(cfContactID)->AsString()));
    }
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE FullName = '李四'")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT MobilePhone FROM ContactPhone P JOIN ContactMain M USING (ContactID) "
                                    "WHERE M.FullName = '李四'")),
              QStringLiteral("1"));
    EXPECT_TRUE(TakeLog().isEmpty());
}

} // namespace
