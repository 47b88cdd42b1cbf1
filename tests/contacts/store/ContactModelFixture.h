/*
 * Gives the contact model tests their ground: it plugs the real contact list and a logging
 * receiver into the data centre, writes starting rows straight into the databases and reads
 * results back with SQL. Seeding and reading bypass the models, so a fault in a model cannot hide
 * itself in the expected values. The path of a test is to seed, load a list, run an operation,
 * then compare cells, stored values, snapshots or the log. Seeded rows carry an old stamp and a
 * ClientModify of 0, so a row that a model has written stands out.
 */
#pragma once
// A program folder with the shipped databases and a data centre connected
// to them whose contact rowSlots hold the shared contact list and a recording
// birthday receiver, with the contact-task factory registered and a fixed
// clock. Rows are seeded with plain bound INSERTs.
#include "contacts/store/ContactDefine.h"
#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/DataMgr.ContactTask.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/ProgramFolder.h"
#include "platform/Clock.h"
#include "platform/NetworkAdapter.h"

#include "TestSupport.h"
#include "ProgramCentreFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace ContactModelFixture {

// 2026-12-11 10:00 wall-clock time.
inline const QDateTime Now(QDate(2026, 12, 11), QTime(10, 0), Qt::UTC);
// The fixed time in the form the date columns store, for comparing with a stored UpdateDT.
inline qint64 NowSeconds()
{
    return DateTimeToSeconds(Now);
}
// Stamp of seeded rows, in seconds from 1970 and far before Now, so a row still holding 1000 has
// not been written since it was seeded.
constexpr qint64 OldStamp = 1000;

// The birthday model's stand-in: writes what it hears into a log.
class TRecordingContacts : public TDataMgrBase, public IContactSyncReceiver {
public:
    // The log is borrowed, not owned, and must outlive the receiver.
    explicit TRecordingContacts(QStringList* log) : FLog(log) {}
    void SyncUpdateContact(TDataMgrBase* contactEdit) override
    {
        // Receivers get the base type, so the buffer is recovered by a cast; another sender is
        // logged as a question mark instead of crashing. A new contact K gives "update K new", an
        // edited one "update K".
        auto* edit = dynamic_cast<TFormMgrContactEdit*>(contactEdit);
        *FLog << QStringLiteral("update ") + (edit ? edit->Field(cfContactID)->AsString() : QStringLiteral("?")) +
                     (edit && edit->EditFormState() == efsNew ? QStringLiteral(" new") : QString());
    }
    // The account is not logged, so tests that care about it have to check it elsewhere.
    void SyncDeleteContact(bool, const QString& contactID) override { *FLog << QStringLiteral("delete ") + contactID; }
    void SyncUpdateContacts(bool, const QStringList& contactIDs) override
    {
        *FLog << QStringLiteral("update many ") + contactIDs.join(QLatin1Char(' '));
    }

private:
    // Points into the test fixture, so the lines stay readable from the test while the centre owns
    // the receiver.
    QStringList* FLog;
};


// A cell as the tests compare it: NULL text reads as the empty text.
inline QString CellText(const QVariant& v)
{
    // Comes first, so a NULL of type date gives the empty text and not the text of an invalid
    // date.
    if (!v.isValid() || v.isNull())
        return QString();
    // A fixed format, so the expected texts do not depend on the locale of the machine.
    if (v.userType() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}

// Every row of a dataset, each as "field=value|...", sorted (the row order
// is not compared); fields named in skip are left out.
inline QStringList DataRows(const TMemData& data, const QStringList& skip = {})
{
    QStringList rows;
    // A closed dataset gives no rows, the same result as an open one without rows; tests that need
    // the difference check Active() themselves.
    if (!data.Active())
        return rows;
    std::vector<int> rowSlots;
    data.CollectSlots(rowSlots);
    for (int slot : rowSlots) {
        QStringList cells;
        // The field name is part of each cell, so two datasets with different columns or column
        // order do not compare equal by chance.
        for (const TMemField* f : data.Fields())
            if (!skip.contains(f->FieldName()))
                cells << f->FieldName() + QLatin1Char('=') + CellText(data.SlotValue(slot, f->Index()));
        rows << cells.join(QLatin1Char('|'));
    }
    // Lists filled in different ways may hold the same rows in another order, and only the content
    // counts here.
    rows.sort();
    return rows;
}

// Two sets of rows are equal; the message lists the rows only one has.
inline testing::AssertionResult SameRows(const QStringList& model, const QStringList& fresh)
{
    // Compared as whole lists, so a row that one side holds twice fails as well. Both sides have
    // to come sorted, as DataRows returns them.
    if (model == fresh)
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    for (const QString& row : model)
        if (!fresh.contains(row))
            failure << "\nonly in the model: " << row.toStdString();
    for (const QString& row : fresh)
        if (!model.contains(row))
            failure << "\nonly in a fresh load: " << row.toStdString();
    return failure;
}

// Base of the contact model tests. The centre creates its managers through the hooks below, so the
// operations under test announce to the real list and to the log.
class TContactModelTest : public TestSupport::TProgramCentreTest {
protected:
    TContactModelTest() : TProgramCentreTest(Now) {}

    void FixtureHooks(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmContact] = &TDataMgrContact::Factory;
        // The birthday manager is replaced by the recorder, which writes into the fixture's Log;
        // the real contact list is kept because it is what the tests examine.
        hooks.Factories[dmContactBirthdayRemind] = [this](TDataMgrCenter&) {
            return std::make_unique<TRecordingContacts>(&Log);
        };
        hooks.ContactTaskFactory = &TDataMgrContactTask::Factory;
    }

    // The centre's own instance: the one that announcements reach, unlike a list that a test
    // creates itself.
    TDataMgrContact& Shared() { return *Center->DataMgr<TDataMgrContact>(dmContact); }
    TDMSQLite& Db(bool cloudAccount = true) { return *Center->GetDMSQLite(cloudAccount); }

    void SeedRow(const QString& table, const QVariantMap& row, bool cloudAccount = true)
    {
        // Columns and parameters come from the same map and therefore match: a row with A and B
        // gives "(A, B) VALUES (:A, :B)", and the map itself supplies the bound values.
        QStringList names;
        QStringList params;
        for (auto it = row.begin(); it != row.end(); ++it) {
            names << it.key();
            params << QLatin1Char(':') + it.key();
        }
        Db(cloudAccount).SQLExce(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                     names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                     params.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                 row);
    }

    // A live contact category (stamps old); parent QVariant() is the top.
    void SeedCategory(const QString& key, const QVariant& parent, int order, const QString& subject,
                      bool cloud = true)
    {
        // A caller's QVariant() as parent is bound as NULL, which puts the category at the top
        // level.
        SeedRow(QStringLiteral("ContactCategory"),
                {{QStringLiteral("ContactCategoryID"), key},
                 {QStringLiteral("Subject"), subject},
                 {QStringLiteral("ParentID"), parent},
                 {QStringLiteral("OrderIndex"), order},
                 {QStringLiteral("DeleteFlag"), 0},
                 {QStringLiteral("CreateDT"), OldStamp},
                 {QStringLiteral("UpdateDT"), OldStamp},
                 {QStringLiteral("ClientModify"), 0}},
                cloud);
    }

    // A contact: ContactMain plus the detail rows that values name columns
    // of (values by column name).
    void SeedContact(const QString& key, const QVariantMap& values = {}, bool cloudAccount = true)
    {
        // One map per contact table, indexed by the table's number. The main row is always filled;
        // a detail map stays empty until a value needs it.
        std::array<QVariantMap, ctCount> rows;
        rows[ctMain] = {{QStringLiteral("ContactID"), key},
                        {QStringLiteral("FullName"), key},
                        {QStringLiteral("Star"), 3},
                        {QStringLiteral("BirthdayLunar"), 0},
                        {QStringLiteral("BirthdayRemind"), 0},
                        {QStringLiteral("DeleteFlag"), 0},
                        {QStringLiteral("CreateDT"), OldStamp},
                        {QStringLiteral("UpdateDT"), OldStamp},
                        {QStringLiteral("ClientModify"), 0}};
        for (auto it = values.begin(); it != values.end(); ++it) {
            const int f = ContactFieldByName(it.key());
            // A misspelt column fails the test and leaves this function before anything is
            // inserted; the calling test itself runs on.
            ASSERT_GE(f, 0) << it.key().toStdString();
            const TContactTable table = ContactField(static_cast<TContactField>(f)).Table;
            // The first value for a detail table starts its row with key and stamps. A contact
            // seeded with MobilePhone alone gets a main row and a phone row, and no others.
            if (table != ctMain && rows[table].isEmpty())
                rows[table] = {{QStringLiteral("ContactID"), key},
                               {QStringLiteral("CreateDT"), OldStamp},
                               {QStringLiteral("UpdateDT"), OldStamp},
                               {QStringLiteral("ClientModify"), 0}};
            // Replaces a default of the same name, which is how a test seeds a contact with
            // DeleteFlag 1 or another FullName.
            rows[table].insert(ContactField(static_cast<TContactField>(f)).Name, it.value());
        }
        for (int t = 0; t < ctCount; ++t)
            if (!rows[size_t(t)].isEmpty())
                SeedRow(ContactTableName(static_cast<TContactTable>(t)), rows[size_t(t)], cloudAccount);
    }

    // A Task row (a task of the top level, stamped long ago).
    void SeedTask(const QString& taskID, const QVariantMap& values = {}, bool cloudAccount = true)
    {
        QVariantMap row{{QStringLiteral("TaskID"), taskID},  {QStringLiteral("Subject"), taskID},
                        {QStringLiteral("GTDType"), 6},      {QStringLiteral("ProjectType"), 2},
                        {QStringLiteral("Status"), 1},       {QStringLiteral("CompletedPercent"), 0},
                        {QStringLiteral("Quadrant"), 0},     {QStringLiteral("OrderIndex"), 1},
                        {QStringLiteral("DeleteFlag"), 0},   {QStringLiteral("CreateDT"), OldStamp},
                        {QStringLiteral("UpdateDT"), OldStamp}, {QStringLiteral("ClientModify"), 0}};
        // Given values come last and so win over the defaults above.
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        SeedRow(QStringLiteral("Task"), row, cloudAccount);
    }

    void SeedLink(const QString& linkID, const QString& taskID, const QString& contactID, int deleteFlag = 0,
                  const QString& role = QString(), bool cloudAccount = true)
    {
        // Both keys are written as given, without a look at the task or the contact; seed those
        // first when the test reads the link through a model.
        SeedRow(QStringLiteral("TaskContact"),
                {{QStringLiteral("TaskContactID"), linkID},
                 {QStringLiteral("TaskID"), taskID},
                 {QStringLiteral("ContactID"), contactID},
                 {QStringLiteral("RoleSubject"), role},
                 {QStringLiteral("DeleteFlag"), deleteFlag},
                 {QStringLiteral("CreateDT"), OldStamp},
                 {QStringLiteral("UpdateDT"), OldStamp},
                 {QStringLiteral("ClientModify"), 0}},
                cloudAccount);
    }

    // One stored value ("<null>" for NULL, "<none>" for no row).
    QString Stored(const QString& sql, const QVariantMap& params = {}, bool cloudAccount = true)
    {
        // Stays as it is when the query returns no row. The callback runs per row, so with several
        // rows the last one counts; queries should select a single one.
        QString value = QStringLiteral("<none>");
        Db(cloudAccount).SQLStream(sql, params, [&value](Platform::TSqlStatement& st) {
            value = st.ColumnIsNull(0) ? QStringLiteral("<null>") : st.ColumnText(0);
        });
        return value;
    }
    QString StoredContact(const QString& key, const QString& column, bool cloudAccount = true)
    {
        const int f = ContactFieldByName(column);
        const QString table = ContactTableName(ContactField(static_cast<TContactField>(f)).Table);
        return Stored(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                          QStringLiteral(" WHERE ContactID = :k"),
                      {{QStringLiteral("k"), key}}, cloudAccount);
    }

    // Every row of the contact tables of an account.
    QString Snapshot(bool cloudAccount = true)
    {
        QStringList parts;
        // Covers the link tables besides the contact's own, so a rollback that forgot a link would
        // show as well.
        for (const char* table : {"ContactMain", "ContactPhone", "ContactInternet", "ContactCompany", "ContactAddress",
                                  "ContactAuxiliary", "ContactUser", "ContactMK66", "ContactImage",
                                  "ContactCategoryLink", "TaskContact"}) {
            QStringList lines;
            // Sorted by the first column, so two snapshots of the same content are equal whatever
            // order the rows were written in.
            Db(cloudAccount).SQLStream(QStringLiteral("SELECT * FROM ") + QLatin1String(table) +
                                           QStringLiteral(" ORDER BY 1"),
                                       {}, [&lines](Platform::TSqlStatement& st) {
                                           QStringList values;
                                           for (int i = 0; i < st.ColumnCount(); ++i)
                                               values << (st.ColumnIsNull(i) ? QStringLiteral("<null>")
                                                                             : st.ColumnText(i));
                                           lines << values.join(QLatin1Char('|'));
                                       });
            parts << QLatin1String(table) + QStringLiteral(":\n") + lines.join(QLatin1Char('\n'));
        }
        return parts.join(QLatin1Char('\n'));
    }

    // Makes every write of the table fail on the account's database.
    void FailWritesOf(const QString& table, bool cloudAccount = true)
    {
        // One trigger per event, for example FailContactUserINSERT. They are TEMP triggers, so
        // they belong to this connection and leave the stored schema alone. ABORT undoes only the
        // failing statement; earlier writes of the same save disappear only if the code under test
        // rolls its transaction back, which is what the tests check.
        for (const char* event : {"INSERT", "UPDATE"})
            Db(cloudAccount).SQLiteConnection().ExecScript(
                QStringLiteral("CREATE TEMP TRIGGER Fail%1%2 BEFORE %2 ON main.%1 BEGIN SELECT RAISE(ABORT, "
                               "'injected failure'); END;")
                    .arg(table, QLatin1String(event)));
    }

};

} // namespace ContactModelFixture
