// The column table, the whole-contact save and what it reads back: every
// column round-trips, dates before 1970 stay dates, the life of a contact
// (save, delete, restore, remove, purge) and a save that fails half-way.
#include "ContactStoreFixture.h"

#include "contacts/store/SQLite.ContactAddress.h"
#include "contacts/store/SQLite.ContactAuxiliary.h"
#include "contacts/store/SQLite.ContactCompany.h"
#include "contacts/store/SQLite.ContactInternet.h"
#include "contacts/store/SQLite.ContactMK66.h"
#include "contacts/store/SQLite.ContactMain.h"
#include "contacts/store/SQLite.ContactPhone.h"
#include "contacts/store/SQLite.ContactUser.h"

#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/SQLite.ContactImage.h"
#include "contacts/store/SQLite.ContactRemark.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

using namespace ContactStoreFixture;

namespace {

// Needs no database: it checks the column table and the SQL built from it.
TEST(ContactColumns, TablesJoinedViewAndSearchFollowOneList)
{
    // Column counts in the order of TContactTable, key and stamps included. ContactUser's 10, for
    // one, are the key, six texts and three stamps. A column added to a table must be counted here
    // too.
    const int sizes[ctCount] = {17, 20, 12, 11, 16, 22, 10, 70};
    for (int t = 0; t < ctCount; ++t)
        EXPECT_EQ(int(ContactTableColumns(static_cast<TContactTable>(t)).size()), sizes[t]) << t;
    EXPECT_EQ(ContactFieldList(ctUser),
              QStringLiteral("ContactID, User1, User2, User3, User4, User5, User6, CreateDT, UpdateDT, ClientModify"));
    EXPECT_EQ(ContactSearchedFields().size(), 138);
    EXPECT_EQ(ContactSearchedFields().first(), QStringLiteral("T1.FirstName"));
    EXPECT_EQ(ContactSearchedFields().last(), QStringLiteral("T8.MK66"));
    EXPECT_FALSE(ContactSearchedFields().contains(QStringLiteral("T6.Sex")));
    EXPECT_FALSE(ContactSearchedFields().contains(QStringLiteral("T6.RememberDate")));
    const QString join = TSQLiteContact::JoinSQL();
    EXPECT_TRUE(join.startsWith(QStringLiteral("SELECT T1.ContactID, T1.FirstName, ")));
    // T1's last column is followed directly by the first T2 column after the key, so the joined
    // view carries ContactID once, from ContactMain.
    EXPECT_TRUE(join.contains(QStringLiteral("T1.ClientModify, T2.MobilePhone, ")));
    EXPECT_TRUE(join.endsWith(QStringLiteral("LEFT JOIN ContactMK66 T8 ON T1.ContactID = T8.ContactID ")));
    // ContactMain leads and the other seven tables are left-joined to it, so a contact with lost
    // detail rows still loads.
    EXPECT_EQ(join.count(QStringLiteral("LEFT JOIN")), 7);
    // The look-up by name ignores case.
    EXPECT_EQ(ContactFieldByName(QStringLiteral("mk66")), int(cfMK66));
    EXPECT_EQ(ContactField(cfRememberDate).Kind, cckSeconds);
    EXPECT_EQ(ContactField(cfSex).Table, ctAuxiliary);
}

class ContactSave : public TContactDb {
protected:
    // A value of the field's kind for a new contact; texts cycle through
    // the hostile samples.
    static QVariant Sample(int field, int salt)
    {
        // One MiB of text, built once and given to a single field, so that a contact has one very
        // large value without every column growing.
        static const QString big(1 << 20, QLatin1Char('x'));
        const QStringList texts{QStringLiteral("张三"), QStringLiteral("O'Neil 50%_off"),
                                QString::fromUtf8("\xF0\x9F\x98\x80 beyond the plane"), QString(QLatin1String(""))};
        const TContactColumn& c = ContactField(static_cast<TContactField>(field));
        switch (c.Kind) {
        case cckText:
            if (field == cfMK33)
                return big;
            // Neighbouring fields get different texts, and another salt shifts them: field 5 takes
            // the second text with salt 0 and the fourth with salt 2. A value written to the wrong
            // column is then likely to show.
            return texts.at((field + salt) % texts.size());
        case cckInteger:
            // Differs for each field and is negative for low ones: with salt 0, field 5 gives -5
            // and field 6 gives 2. DeleteFlag stays 0 so that the contact is live.
            return field == cfDeleteFlag ? QVariant(qlonglong(0)) : QVariant(qlonglong(field * 7 + salt - 40));
        case cckFlag:
            return (field + salt) % 2 == 0;
        case cckSeconds:
            // Lies a few days or months after 10 March 1965 and thus before the epoch, so the
            // stored seconds are negative.
            return QDateTime(QDate(1965, 3, 10).addDays(field + salt), QTime(0, 0), Qt::UTC);
        default:
            return {};
        }
    }

    // Fills every field except the key, which NewContact sets, and the sync fields, which the save
    // writes. Two calls with different salts give contacts that differ.
    TContactEditData Full(const QString& key, int salt = 0)
    {
        TContactEditData data = NewContact(key);
        for (int f = 0; f < cfCount; ++f)
            if (f != cfContactID && ContactField(static_cast<TContactField>(f)).Kind != cckSync)
                data.Values[size_t(f)] = Sample(f, salt);
        return data;
    }

    // Compares the stored values (type and value) with what the save
    // should write; names the first differing field.
    static void ExpectStored(const TContactEditData& data, const std::function<QVariant(int field)>& stored,
                             const char* where)
    {
        for (int f = 0; f < cfCount; ++f) {
            const TContactColumn& c = ContactField(static_cast<TContactField>(f));
            if (c.Kind == cckSync)
                continue;
            // Both sides are compared in stored form, as the buffer holds a date where the table
            // holds seconds.
            const QVariant expected = TContactEditData::ToStored(static_cast<TContactField>(f), data.Values[size_t(f)]);
            const QVariant actual = stored(f);
            EXPECT_EQ(actual.isValid(), expected.isValid()) << where << ' ' << c.Name.toStdString();
            // QVariant compares numbers of different types by value, so a wrong integer type would
            // pass the equality check alone.
            EXPECT_EQ(actual.typeId(), expected.typeId()) << where << ' ' << c.Name.toStdString();
            EXPECT_TRUE(actual == expected) << where << ' ' << c.Name.toStdString();
        }
    }
};

// Saves a full and a nearly empty contact and reads both back through the load by key, the edit
// buffer, the load of all, the stream and each table's own class. All of them must agree with what
// was saved.
TEST_F(ContactSave, EveryColumnRoundTripsThroughEveryLoad)
{
    const TContactEditData full = Full(QStringLiteral("FULL"));
    const TContactEditData empty = NewContact(QStringLiteral("EMPTY"));
    TSQLiteContact contact(&Db);
    contact.SaveContactEdit(full);
    // Both are stored before the first load, so the loads of all contacts have to keep two rows
    // apart.
    contact.SaveContactEdit(empty);

    for (const TContactEditData* data : {&full, &empty}) {
        SCOPED_TRACE(data->ContactID().toStdString());
        contact.LoadByContactID(data->ContactID());
        ASSERT_EQ(contact.Query().RecordCount(), 1);
        ExpectStored(*data, [&](int f) { return contact.Field(static_cast<TContactField>(f))->Value(); },
                     "LoadByContactID");
        // Read back into the buffer's form, the values are the input's.
        const TContactEditData back = contact.CurrentEditData();
        // The buffer's own values may differ in form from the input, so both go through ToStored
        // before they are compared.
        for (int f = 0; f < cfCount; ++f) {
            const auto field = static_cast<TContactField>(f);
            if (ContactField(field).Kind == cckSync)
                continue;
            EXPECT_TRUE(TContactEditData::ToStored(field, back.Value(field)) ==
                        TContactEditData::ToStored(field, data->Value(field)))
                << ContactFieldName(field).toStdString();
        }

        contact.LoadAllContact();
        for (contact.Query().First(); !contact.Query().Eof(); contact.Query().Next()) {
            if (contact.Field(cfContactID)->AsString() == data->ContactID())
                ExpectStored(*data, [&](int f) { return contact.Field(static_cast<TContactField>(f))->Value(); },
                             "LoadAllContact");
        }
        contact.Stream(TSQLiteContact::SelectAllContact(), [&](const TSQLiteContactCursor& row) {
            if (row.Text(cfContactID) == data->ContactID())
                ExpectStored(*data, [&](int f) { return row.Value(static_cast<TContactField>(f)); }, "stream");
        });

        for (int t = 0; t < ctCount; ++t) {
            // Each table is also read through its own class, which does not depend on the join.
            auto table = TableClass(static_cast<TContactTable>(t), &Db);
            table->LoadKeys({data->ContactID()});
            ASSERT_EQ(table->Query().RecordCount(), 1) << table->TableName().toStdString();
            const TContactRow row = table->CurrentRow();
            ExpectStored(*data, [&](int f) {
                // The row is addressed by the table's own column order, not by the field number,
                // so the name is looked up first; -1 means the table has no such column.
                const int i = table->ColumnIndex(ContactFieldName(static_cast<TContactField>(f)));
                const TContactColumn& c = ContactField(static_cast<TContactField>(f));
                // Fields of other tables compare with themselves.
                if (c.Table != table->Table() || i < 0)
                    return TContactEditData::ToStored(static_cast<TContactField>(f), data->Values[size_t(f)]);
                return row.at(i);
            }, "own load");
            // The key field belongs to ContactMain in the column table, so the comparison above
            // skips it for the seven detail tables and it is checked here.
            EXPECT_EQ(row.at(0).toString(), data->ContactID());
        }
    }
}

TEST_F(ContactSave, DatesBefore1970AreDates)
{
    struct TCase {
        QDateTime Input;
        QVariant Stored;
        QDateTime Read;
    };
    const auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC); };
    // 10 March 1965 is 1758 days before the epoch, and 1758 times 86,400 gives 151,891,200 seconds
    // with a minus sign. The epoch itself is stored as 0 and must read back as a date; only an
    // invalid date becomes NULL.
    const TCase cases[] = {
        {at(1965, 3, 10), QVariant(qlonglong(-151891200)), at(1965, 3, 10)},
        {at(1970, 1, 1), QVariant(qlonglong(0)), at(1970, 1, 1)},
        {at(1899, 12, 31), QVariant(qlonglong(-2209075200)), at(1899, 12, 31)},
        {QDateTime(), QVariant(), QDateTime()},
    };
    TSQLiteContact contact(&Db);
    int n = 0;
    for (const TCase& c : cases) {
        for (TContactField field : {cfBirthday, cfRememberDate}) {
            // Four dates in two fields give eight contacts, D0 to D7, so no case reads what
            // another one saved.
            const QString key = QStringLiteral("D%1").arg(n++);
            SCOPED_TRACE(key.toStdString());
            TContactEditData data = NewContact(key);
            data.SetDate(field, c.Input);
            contact.SaveContactEdit(data);
            // The first round checks the save of the input, the second the save of what the first
            // one read back.
            for (int round = 0; round < 2; ++round) {
                const QString table = field == cfBirthday ? QStringLiteral("ContactMain") : QStringLiteral("ContactAuxiliary");
                // Looks at the column itself, past the load. The expected text carries a mark for
                // integers, so a date stored as text would not match.
                EXPECT_EQ(Rows(Db, QStringLiteral("SELECT ") + ContactFieldName(field) + QStringLiteral(" FROM ") +
                                       table + QStringLiteral(" WHERE ContactID = '") + key + QLatin1Char('\'')),
                          c.Stored.isValid() ? QStringLiteral("i:") + c.Stored.toString() : QStringLiteral("<null>"));
                contact.LoadByContactID(key);
                TContactEditData back = contact.CurrentEditData();
                EXPECT_EQ(back.Date(field), c.Read);
                // A second save of what was read stores the same.
                contact.SaveContactEdit(back);
            }
        }
    }
    // A stored year 10000 and INT64_MIN read as no date, without an error.
    contact.SaveContactEdit(NewContact(QStringLiteral("FAR")));
    // An edit buffer takes dates, not raw seconds, so these values are put into the tables with
    // SQL.
    for (const qint64 stored : {qint64(253402300800), std::numeric_limits<qint64>::min()}) {
        Db.SQLExce(QStringLiteral("UPDATE ContactMain SET Birthday = :b WHERE ContactID = 'FAR'"),
                   {{QStringLiteral("b"), QVariant(stored)}});
        Db.SQLExce(QStringLiteral("UPDATE ContactAuxiliary SET RememberDate = :b WHERE ContactID = 'FAR'"),
                   {{QStringLiteral("b"), QVariant(stored)}});
        contact.LoadByContactID(QStringLiteral("FAR"));
        const TContactEditData back = contact.CurrentEditData();
        EXPECT_FALSE(back.Date(cfBirthday).isValid());
        EXPECT_FALSE(back.Date(cfRememberDate).isValid());
    }
}

// Follows one contact through all its states and checks at each step which rows are written, how
// they are stamped and whether the flag goes up. The steps build on each other and must stay in
// this order.
TEST_F(ContactSave, LifeOfAContact)
{
    TSQLiteContact contact(&Db);
    // A new contact: one row per table, its key, ClientModify 1, now.
    contact.SaveContactEdit(Full(QStringLiteral("C1")));
    EXPECT_TRUE(Flag());
    for (const QString& table : ContactTables()) {
        EXPECT_EQ(Count(table), 1) << table.toStdString();
        // One argument replaces both places of %1, so creation and update time must equal the same
        // second.
        EXPECT_EQ(Count(table, QStringLiteral("ContactID = 'C1' AND ClientModify = 1 AND UpdateDT = %1 AND CreateDT = %1")
                                   .arg(NowSeconds())),
                  1)
            << table.toStdString();
    }

    // An edit of a contact without ContactUser and ContactMK66 rows inserts
    // them and updates the other six (which keep their creation time).
    SeedMain(QStringLiteral("OLD"), {{QStringLiteral("FullName"), QStringLiteral("old")}});
    for (const char* table : {"ContactPhone", "ContactInternet", "ContactCompany", "ContactAddress", "ContactAuxiliary"})
        SeedDetail(QLatin1String(table), QStringLiteral("OLD"));
    // Loads a contact whose ContactUser row is missing, so User1 below is set on a buffer that had
    // nothing to read it from.
    contact.LoadByContactID(QStringLiteral("OLD"));
    TContactEditData old = contact.CurrentEditData();
    old.SetText(cfFullName, QStringLiteral("new"));
    old.SetText(cfUser1, QStringLiteral("u1"));
    contact.SaveContactEdit(old);
    for (const QString& table : ContactTables())
        EXPECT_EQ(Count(table, QStringLiteral("ContactID = 'OLD' AND ClientModify = 1 AND UpdateDT = %1").arg(NowSeconds())), 1)
            << table.toStdString();
    // ContactPhone was seeded with the old stamp. Had the save deleted and inserted the row again,
    // its creation time would be new.
    EXPECT_EQ(Count(QStringLiteral("ContactPhone"), QStringLiteral("ContactID = 'OLD' AND CreateDT = %1").arg(OldStamp)), 1);
    EXPECT_EQ(Count(QStringLiteral("ContactUser"), QStringLiteral("ContactID = 'OLD' AND User1 = 'u1'")), 1);

    // Delete: only ContactMain changes; the flag is raised even for an
    // unknown key.
    Db.SQLExce(QStringLiteral("UPDATE ContactPhone SET ClientModify = 0"));
    // The saves above raised the flag, so it is lowered to see that the delete raises it by
    // itself.
    ResetFlag();
    // One minute later, so the time written by the delete can be told from that of the save.
    FClock.Set(Now.addSecs(60));
    contact.DeleteContact(QStringLiteral("C1"));
    EXPECT_TRUE(Flag());
    EXPECT_EQ(Count(QStringLiteral("ContactMain"), QStringLiteral("ContactID = 'C1' AND DeleteFlag = 1 AND ClientModify = 1 AND UpdateDT = %1").arg(NowSeconds() + 60)), 1);
    // The mark cleared above is still 0, which shows that the delete did not write to
    // ContactPhone.
    EXPECT_EQ(Count(QStringLiteral("ContactPhone"), QStringLiteral("ContactID = 'C1' AND ClientModify = 0")), 1);
    ResetFlag();
    const QString before = ContactSnapshot(Db);
    contact.DeleteContact(QStringLiteral("NOBODY"));
    EXPECT_TRUE(Flag());
    // For an unknown key the flag goes up although no row changed.
    EXPECT_EQ(ContactSnapshot(Db), before);

    // Restore and remove rewrite all eight rows.
    for (const int flag : {0, 2}) {
        // Cleared before each round, so the 1 found afterwards must come from this save.
        Db.SQLExce(QStringLiteral("UPDATE ContactPhone SET ClientModify = 0"));
        contact.LoadByContactID(QStringLiteral("C1"));
        TContactEditData data = contact.CurrentEditData();
        data.SetInteger(cfDeleteFlag, flag);
        contact.SaveContactEdit(data);
        for (const QString& table : ContactTables())
            EXPECT_EQ(Count(table, QStringLiteral("ContactID = 'C1' AND ClientModify = 1")), 1) << table.toStdString();
        EXPECT_EQ(Count(QStringLiteral("ContactMain"), QStringLiteral("ContactID = 'C1' AND DeleteFlag = %1").arg(flag)), 1);
    }
}

TEST_F(ContactSave, AFailedWriteLeavesAllEightTablesAsTheyWere)
{
    TSQLiteContact contact(&Db);
    contact.SaveContactEdit(Full(QStringLiteral("EDIT")));
    contact.SaveContactEdit(Full(QStringLiteral("OTHER"), 1));
    // The triggers are temporary: they belong to this connection and are not stored in the file.
    // ABORT takes back only the failing statement, so rows already written to other tables vanish
    // only if the save rolls them back itself.
    Db.SQLiteConnection().ExecScript(QStringLiteral(
        "CREATE TEMP TRIGGER FailInsert BEFORE INSERT ON main.ContactUser BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"
        "CREATE TEMP TRIGGER FailUpdate BEFORE UPDATE ON main.ContactUser BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"));
    const QString before = ContactSnapshot(Db);

    // A caller walks a query while the writes fail.
    TSQLiteContact reader(&Db);
    // This query stays open over both failed saves, and its rows must still be readable after the
    // rollbacks.
    reader.LoadAllContact();
    reader.Query().First();

    TContactEditData edit = Full(QStringLiteral("EDIT"), 2);
    // As an edit of a stored contact this runs into the update trigger, while NEW runs into the
    // insert trigger. Salt 2 makes its values differ from the stored ones, so a partial write
    // would show in the snapshot.
    edit.EditFormState = efsEdit;
    for (const TContactEditData& data : {Full(QStringLiteral("NEW")), edit}) {
        try {
            contact.SaveContactEdit(data);
            ADD_FAILURE() << "the save did not raise";
        } catch (const Platform::TSqlError& e) {
            // The message of the database reaches the caller, so the test can tell the injected
            // failure from any other.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("injected failure"))) << e.Message().toStdString();
        }
        EXPECT_EQ(ContactSnapshot(Db), before);
    }
    EXPECT_EQ(reader.Query().RecordCount(), 2);
    EXPECT_FALSE(reader.Field(cfFullName)->AsString().isNull());

    // Inside a caller's transaction the save is a savepoint: the caller's
    // own work stays.
    TDMSQLiteTransaction outer(Db);
    // The triggers watch ContactUser only, so this update goes through.
    Db.SQLExce(QStringLiteral("UPDATE ContactMain SET FullName = 'kept' WHERE ContactID = 'OTHER'"));
    EXPECT_THROW(contact.SaveContactEdit(Full(QStringLiteral("NEW2"))), Platform::TSqlError);
    // The commit must still work after the failed save: it keeps the update of OTHER and nothing
    // of NEW2.
    outer.Commit();
    EXPECT_EQ(Count(QStringLiteral("ContactMain"), QStringLiteral("FullName = 'kept'")), 1);
    EXPECT_EQ(Count(QStringLiteral("ContactMain"), QStringLiteral("ContactID = 'NEW2'")), 0);
}

namespace {
// Called by SQLite as a statement starts to run. The context points to the test's counter, and the
// result is 0 as SQLite asks of this callback.
int CountStatement(unsigned, void* context, void*, void*)
{
    ++*static_cast<int*>(context);
    return 0;
}
} // namespace

TEST_F(ContactSave, PurgeRemovesWhatHangsOnRemovedContactsOnly)
{
    TSQLiteContact contact(&Db);
    // Nothing at 2: the look-up is the only statement, on neither file a
    // write or a transaction.
    contact.SaveContactEdit(Full(QStringLiteral("LIVE")));
    int statements = 0;
    // Both connections add to the same counter, so a BEGIN on either file would be counted as
    // well.
    for (TDMSQLite* db : {&Db, &Attachments})
        sqlite3_trace_v2(db->SQLiteConnection().Handle(), SQLITE_TRACE_STMT, CountStatement, &statements);
    EXPECT_TRUE(contact.CleanContact(&Attachments).isEmpty());
    // Tracing is switched off before anything else runs, since the callback holds a pointer to a
    // local variable.
    for (TDMSQLite* db : {&Db, &Attachments})
        sqlite3_trace_v2(db->SQLiteConnection().Handle(), SQLITE_TRACE_STMT, nullptr, nullptr);
    EXPECT_EQ(statements, 1);

    const QString photo = FHome.filePath(QStringLiteral("p.jpg"));
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    for (const char* key : {"GONE", "LIVE"}) {
        const QString k = QLatin1String(key);
        // LIVE was saved at the start; only GONE is new here. From here on both contacts get the
        // same extra rows.
        if (k == QStringLiteral("GONE"))
            contact.SaveContactEdit(Full(k));
        // The image is read from a file, which is why the photo is written first.
        TSQLiteContactImage(&Db).SaveContactEdit(k, photo);
        TSQLiteContactRemark(&Db).SaveContactRemark(k, QStringLiteral("remark"));
        // The letter before the key keeps the identifiers of the two contacts apart. Reminders and
        // attachments refer to a contact by ForeignID, the other tables by ContactID.
        SeedRow(QStringLiteral("Remind"), {{"RemindID", QStringLiteral("R") + k}, {"ForeignID", k}});
        SeedRow(QStringLiteral("ContactConnect"), {{"ContactConnectID", QStringLiteral("C") + k}, {"ContactID", k}});
        SeedRow(QStringLiteral("ContactCategoryLink"), {{"ContactCategoryLinkID", QStringLiteral("L") + k}, {"ContactID", k}});
        SeedRow(QStringLiteral("TaskContact"), {{"TaskContactID", QStringLiteral("T") + k}, {"ContactID", k}});
        SeedRow(QStringLiteral("HTMLAttachment"), {{"HTMLAttachmentID", QStringLiteral("H") + k}, {"ForeignID", k}}, &Attachments);
        SeedRow(QStringLiteral("Attachment"), {{"AttachmentID", QStringLiteral("A") + k}, {"ForeignID", k}}, &Attachments);
    }
    contact.LoadByContactID(QStringLiteral("GONE"));
    TContactEditData gone = contact.CurrentEditData();
    // Only contacts at 2 are purged; one at 1 is in the bin and stays.
    gone.SetInteger(cfDeleteFlag, 2);
    contact.SaveContactEdit(gone);
    // Taken after GONE was saved, with the stamps, to show later that the purge did not touch
    // LIVE's row at all.
    const QString live = Rows(Db, QStringLiteral("SELECT * FROM ContactMain WHERE ContactID = 'LIVE'"));
    ResetFlag();

    EXPECT_EQ(contact.CleanContact(&Attachments), QStringList{QStringLiteral("GONE")});
    // The flag was lowered just before, so the purge itself does not raise it, unlike a save or a
    // delete.
    EXPECT_FALSE(Flag());
    // The eight contact tables and three more that hang on the contact by key. LIVE's rows are
    // counted too, so a purge that emptied a table would fail.
    for (const char* table : {"ContactMain", "ContactPhone", "ContactInternet", "ContactCompany", "ContactAddress",
                              "ContactAuxiliary", "ContactUser", "ContactMK66", "ContactImage", "ContactRemark",
                              "ContactConnect"}) {
        EXPECT_EQ(Count(QLatin1String(table), QStringLiteral("ContactID = 'GONE'")), 0) << table;
        EXPECT_EQ(Count(QLatin1String(table), QStringLiteral("ContactID = 'LIVE'")), 1) << table;
    }
    EXPECT_EQ(Count(QStringLiteral("Remind"), QStringLiteral("ForeignID = 'GONE'")), 0);
    EXPECT_EQ(Count(QStringLiteral("Remind"), QStringLiteral("ForeignID = 'LIVE'")), 1);
    for (const char* table : {"Attachment", "HTMLAttachment"}) {
        EXPECT_EQ(Count(QLatin1String(table), QStringLiteral("ForeignID = 'GONE'"), &Attachments), 0) << table;
        EXPECT_EQ(Count(QLatin1String(table), QStringLiteral("ForeignID = 'LIVE'"), &Attachments), 1) << table;
    }
    // Category and task links stay; the joined loads no longer see it.
    EXPECT_EQ(Count(QStringLiteral("ContactCategoryLink"), QStringLiteral("ContactID = 'GONE'")), 1);
    EXPECT_EQ(Count(QStringLiteral("TaskContact"), QStringLiteral("ContactID = 'GONE'")), 1);
    contact.LoadAllContact();
    EXPECT_EQ(Keys(contact), QStringList{QStringLiteral("LIVE")});
    EXPECT_EQ(Rows(Db, QStringLiteral("SELECT * FROM ContactMain WHERE ContactID = 'LIVE'")), live);
    // Without the attachment module nothing runs.
    EXPECT_THROW(contact.CleanContact(&Db), Platform::TSqlError);
}

TEST_F(ContactSave, PickListsOfTheDataCentreComeFromTheLiveContacts)
{
    // Puts the contact store's function into the hook that the data centre calls for its pick
    // lists.
    RegisterContactStore();
    TContactEditData a = NewContact(QStringLiteral("A"));
    a.SetText(cfCompany, QStringLiteral("Zeta"));
    a.SetText(cfCompanyKind, QStringLiteral("私营"));
    TContactEditData b = NewContact(QStringLiteral("B"));
    b.SetText(cfCompany, QStringLiteral("Alpha"));
    TContactEditData c = NewContact(QStringLiteral("C"));
    c.SetText(cfCompany, QStringLiteral("Hidden"));
    // Saved in the bin, so its company must not be offered.
    c.SetInteger(cfDeleteFlag, 1);
    for (const TContactEditData& data : {a, b, c})
        TSQLiteContact(&Db).SaveContactEdit(data);
    const auto& hook = DataMgrCenterHooks().ContactDistinctValues;
    ASSERT_TRUE(bool(hook));
    // The list comes sorted: Zeta was saved first and still stands second.
    EXPECT_EQ(hook(Db, pklCompany), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zeta")}));
    EXPECT_EQ(hook(Db, pklCompanyKind), QStringList{QStringLiteral("私营")});
    EXPECT_TRUE(hook(Db, pklFolk).isEmpty());
    // The hooks outlive this test, so the function is taken out again for the tests after it.
    DataMgrCenterHooks().ContactDistinctValues = nullptr;
}

TEST_F(ContactSave, SavesRunOnAfterTheirConnectionWasClosedAndOpenedAgain)
{
    // Kept so that the same file can be opened again after each Disconnect.
    const QString file = Db.DataBaseFileName();
    TSQLiteContact(&Db).SaveContactEdit(Full(QStringLiteral("FIRST")));
    for (int round = 0; round < 2; ++round) {
        Db.Disconnect();
        // A save on a closed connection must raise, and the last check makes sure that nothing of
        // it turns up later.
        EXPECT_THROW(TSQLiteContact(&Db).SaveContactEdit(Full(QStringLiteral("CLOSED"))), Platform::TSqlError);
        Db.Connect(file, false);
        TContactEditData data = Full(QStringLiteral("AGAIN%1").arg(round));
        TSQLiteContact(&Db).SaveContactEdit(data);
        // The second save takes the update path, so both the insert and the update statements are
        // used again on the reopened connection.
        data.EditFormState = efsEdit;
        data.SetText(cfMK66, QStringLiteral("edited"));
        TSQLiteContact(&Db).SaveContactEdit(data);
    }
    // FIRST and one contact from each of the two rounds; only the latter two were edited.
    EXPECT_EQ(Count(QStringLiteral("ContactMK66")), 3);
    EXPECT_EQ(Count(QStringLiteral("ContactMK66"), QStringLiteral("MK66 = 'edited'")), 2);
    EXPECT_EQ(Count(QStringLiteral("ContactMain"), QStringLiteral("ContactID = 'CLOSED'")), 0);
}

// The kept statements follow the connection's database: after a switch to
// another file (on the same connection object, and on a second object)
// every table's row lands in the database now open, never in the one the
// statements were first prepared on.
TEST_F(ContactSave, SavesAfterADatabaseSwitchLandInTheNewDatabase)
{
    const QString first = Db.DataBaseFileName();
    const QString second = QFileInfo(first).absolutePath() + QStringLiteral("/Second.db");
    // The copy is made before IN_FIRST is saved, so finding that key in the second file would mean
    // a write went to the wrong one.
    ASSERT_TRUE(QFile::copy(first, second));
    TSQLiteContact(&Db).SaveContactEdit(Full(QStringLiteral("IN_FIRST")));
    Db.Disconnect();
    Db.Connect(second, false);
    TContactEditData data = Full(QStringLiteral("IN_SECOND"));
    TSQLiteContact(&Db).SaveContactEdit(data);
    // Insert and update statements are kept apart, so the edit shows that the update follows the
    // switch too.
    data.EditFormState = efsEdit;
    data.SetText(cfMK66, QStringLiteral("edited"));
    TSQLiteContact(&Db).SaveContactEdit(data);
    // Counts on the connection it is given, as the same check is needed on Db and on the second
    // object.
    const auto rows = [](TDMSQLite& db, const QString& table, const QString& key) {
        int n = 0;
        db.SQLStream(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ContactID = :K"),
                     {{QStringLiteral("K"), key}}, [&n](Platform::TSqlStatement& st) { n = int(st.ColumnInt64(0)); });
        return n;
    };
    for (int t = 0; t < ctCount; ++t) {
        const QString table = ContactTableName(static_cast<TContactTable>(t));
        EXPECT_EQ(rows(Db, table, QStringLiteral("IN_SECOND")), 1) << table.toStdString();
        EXPECT_EQ(rows(Db, table, QStringLiteral("IN_FIRST")), 0) << table.toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("ContactMK66"), QStringLiteral("MK66 = 'edited'")), 1);
    {
        // A second connection object on the first file, while this one
        // stays on the second.
        TDMSQLite other;
        other.Connect(first, false);
        TSQLiteContact(&other).SaveContactEdit(Full(QStringLiteral("OTHER")));
        for (int t = 0; t < ctCount; ++t) {
            const QString table = ContactTableName(static_cast<TContactTable>(t));
            EXPECT_EQ(rows(other, table, QStringLiteral("OTHER")), 1) << table.toStdString();
            // IN_FIRST is there as well, which proves that this object really has the first file
            // open.
            EXPECT_EQ(rows(other, table, QStringLiteral("IN_FIRST")), 1) << table.toStdString();
            EXPECT_EQ(rows(Db, table, QStringLiteral("OTHER")), 0) << table.toStdString();
        }
        // Closed before Db returns to the same file below.
        other.Disconnect();
    }
    // Back on the first file.
    Db.Disconnect();
    Db.Connect(first, false);
    TSQLiteContact(&Db).SaveContactEdit(Full(QStringLiteral("BACK")));
    // BACK must be in the first file, and IN_SECOND must have stayed out of it through all the
    // switches.
    EXPECT_EQ(rows(Db, QStringLiteral("ContactMK66"), QStringLiteral("BACK")), 1);
    EXPECT_EQ(rows(Db, QStringLiteral("ContactMain"), QStringLiteral("IN_SECOND")), 0);
}

} // namespace
