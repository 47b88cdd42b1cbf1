/*
 * Lets recycle bin tests put known rows into real SQLite files, run the recycle code on them and
 * compare the results as plain text. SetUp fills a temporary folder and calls Start, which opens a
 * data centre on it; a test may then Stop, copy the folder and Start again on the copy. Seeding
 * and reading both go through Db, which picks the database for a kind and an account, so they need
 * a started centre. TableOf and KeyColumnOf turn a kind into SQL names for both directions.
 */
#pragma once
// A program folder with the shipped empty databases of both accounts, a
// connected data centre with the task, contact and knowledge stores
// registered as the program registers them, a fixed clock, and helpers
// that seed recycled rows of every kind with plain SQL and read them back.
#include "contacts/store/ContactStoreRegistration.h"
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/ProgramFolder.h"
#include "core/SQLite.Base.h"
#include "knowledge/store/KnowledgeStoreRegistration.h"
#include "platform/Clock.h"
#include "recycle/DataMgr.Recycle.h"
#include "tasks/store/TaskStoreRegistration.h"

#include "TestSupport.h"
#include "ProgramFolderFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// GoogleTest finds PrintTo through the argument's own namespace, so these overloads stand in the
// global one, beside the Qt types, and not in RecycleTest.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "\n  " << texts.join(QStringLiteral("\n  ")).toStdString() << "\n";
}

namespace RecycleTest {

inline const QDateTime Now(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);
// The UpdateDT a test expects on a row that the recycle code changed while the fixed clock was
// set.
inline qint64 NowSeconds()
{
    return DateTimeToSeconds(Now);
}
// CreateDT of seeded rows; their UpdateDT is 60 later, 1000060, so an untouched row can be told
// from one stamped with NowSeconds.
constexpr qint64 OldStamp = 1000000;

// A GUID key (36 characters, no braces) of a kind and a number.
inline QString Key(int kind, int n)
{
    // Key(3, 10) gives 00000003-0000-0000-0000-000000000010. The kind must be a single digit, or
    // the key grows past 36 characters.
    return QStringLiteral("0000000%1-0000-0000-0000-%2").arg(kind).arg(n, 12, 10, QLatin1Char('0'));
}

inline const char* TableOf(TRecycleDataType kind)
{
    // Indexed by the numeric value of the kind, so the order must follow the enum, here and in
    // KeyColumnOf. There is no range check.
    static const char* const tables[] = {"Task",        "Dream",     "Remind", "ContactCategory",
                                         "ContactMain", "Knowledge", "Diary",  "Attachment"};
    return tables[kind];
}
inline QString KeyColumnOf(TRecycleDataType kind)
{
    static const char* const keys[] = {"TaskID",    "DreamID",     "RemindID", "ContactCategoryID",
                                       "ContactID", "KnowledgeID", "DiaryID",  "AttachmentID"};
    return QLatin1String(keys[kind]);
}

class RecycleFixture : public ::testing::Test {
public:
    static void RegisterStores()
    {
        // GoogleTest makes a new fixture object for each test, while the registrations belong to
        // the process; the static initialiser runs them on the first call only.
        static const bool registered = [] {
            RegisterTaskStore();
            RegisterContactStore();
            RegisterKnowledgeStore();
            return true;
        }();
        (void)registered;
    }

    void SetUp() override
    {
        // A failed copy returns from SetUp here, before any centre exists. GoogleTest then skips
        // the test body but still calls TearDown, so Stop has to cope with an empty Center.
        ASSERT_NO_FATAL_FAILURE(TestSupport::CopyShippedProgramFiles(Home.path()));
        Platform::SetClock(&Clock);
        RegisterStores();
        Start(Home.path());
    }
    void TearDown() override
    {
        // The centre goes first, while the clock is still set. The clock pointer must then be
        // cleared because it points at a member that dies with this object.
        Stop();
        Platform::SetClock(nullptr);
    }
    // A data centre on the program folder, as at a start of the program.
    void Start(const QString& folder)
    {
        // The folder is set before the centre is made. The assignment to Center builds the new
        // centre before it destroys an old one, so call Stop first when changing folders.
        SetAppDir(folder);
        Center = std::make_unique<TDataMgrCenter>();
        TestSupport::ConnectDataCentre(*Center);
    }
    void Stop()
    {
        // The global pointer is cleared before the object is destroyed, so that it never points at
        // a dead centre. Afterwards Db must not be called until the next Start, since it
        // dereferences Center.
        SetDataMgrCenter(nullptr);
        Center.reset();
    }

    // Each account spreads the eight kinds over three databases: knowledge and diary share one,
    // attachments have their own, and the other five kinds are in the main one.
    TDMSQLite& Db(TRecycleDataType kind, bool cloud)
    {
        if (kind == cdtKnowledge || kind == cdtDiary)
            return *Center->GetDMSQLiteKnowledge(cloud);
        if (kind == cdtAttachment)
            return *Center->GetDMSQLiteAttachment(cloud);
        return *Center->GetDMSQLite(cloud);
    }

    static void Insert(TDMSQLite& db, const QString& table, const QVariantMap& values)
    {
        // Names and placeholders are collected in the same pass, so they stay paired: a map of
        // DeleteFlag and TaskID gives (DeleteFlag, TaskID) VALUES (:DeleteFlag, :TaskID). Values
        // are bound, but table and column names go into the SQL as they are. The map needs at
        // least one column, as SQLite rejects an empty list.
        QStringList names, params;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            params << QLatin1Char(':') + it.key();
        }
        db.SQLExce(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                       QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')'),
                   values);
    }

    // One row of a kind with old stamps; extra columns override.
    void Seed(TRecycleDataType kind, bool cloud, const QString& key, int deleteFlag, const QString& subject,
              QVariantMap extra = {})
    {
        QVariantMap values{{KeyColumnOf(kind), key},
                           {QStringLiteral("DeleteFlag"), deleteFlag},
                           {QStringLiteral("CreateDT"), OldStamp},
                           {QStringLiteral("UpdateDT"), OldStamp + 60},
                           {QStringLiteral("ClientModify"), 0}};
        // The subject goes to the column that names a row of that kind: FullName for a contact,
        // FileName for an attachment, Subject for the rest.
        switch (kind) {
        case cdtTask:
            values[QStringLiteral("Subject")] = subject;
            values[QStringLiteral("GTDType")] = 3;
            values[QStringLiteral("OrderIndex")] = 1;
            break;
        case cdtRemind:
            values[QStringLiteral("Subject")] = subject;
            values[QStringLiteral("ForeignType")] = 0;
            values[QStringLiteral("RemindType")] = 0;
            break;
        case cdtContact: values[QStringLiteral("FullName")] = subject; break;
        case cdtAttachment:
            values[QStringLiteral("FileName")] = subject;
            values[QStringLiteral("ForeignID")] = QStringLiteral("OWNER");
            values[QStringLiteral("ForeignType")] = 1;
            break;
        case cdtDiary:
            values[QStringLiteral("Subject")] = subject;
            values[QStringLiteral("DiaryDT")] = OldStamp;
            break;
        default: values[QStringLiteral("Subject")] = subject; break;
        }
        // Applied last, so that it wins over the defaults: a task seeded with GTDType 0 in extra
        // loses the 3 set above, and a ParentID is simply added.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            values[it.key()] = it.value();
        Insert(Db(kind, cloud), QLatin1String(TableOf(kind)), values);
    }

    // A contact with what an imported one carries: two phone numbers, a
    // home address, a company, a remark and a category link (the category
    // CATEGORY, made once); old stamps.
    void SeedContact(bool cloud, const QString& key, int deleteFlag, const QString& name)
    {
        Seed(cdtContact, cloud, key, deleteFlag, name,
             {{QStringLiteral("FirstName"), name.left(1)}, {QStringLiteral("Company"), QStringLiteral("ACME")}});
        TDMSQLite& db = Db(cdtContact, cloud);
        const QVariantMap stamps{{QStringLiteral("ContactID"), key},
                                 {QStringLiteral("CreateDT"), OldStamp},
                                 {QStringLiteral("UpdateDT"), OldStamp + 60},
                                 {QStringLiteral("ClientModify"), 0}};
        // Works on its own copy of the values and adds the contact's key and stamps. Unlike extra
        // in Seed, the stamps win here if a column is given twice.
        const auto with = [&stamps](QVariantMap values) {
            for (auto it = stamps.begin(); it != stamps.end(); ++it)
                values.insert(it.key(), it.value());
            return values;
        };
        Insert(db, QStringLiteral("ContactPhone"),
               with({{QStringLiteral("MobilePhone"), QStringLiteral("13800138000")},
                     {QStringLiteral("HomePhone"), QStringLiteral("010-66668888")}}));
        Insert(db, QStringLiteral("ContactAddress"),
               with({{QStringLiteral("HomeProvince"), QStringLiteral("北京")},
                     {QStringLiteral("HomeCity"), QStringLiteral("北京")},
                     {QStringLiteral("HomeAddress"), QStringLiteral("朝阳区建国路1号")}}));
        Insert(db, QStringLiteral("ContactCompany"),
               with({{QStringLiteral("CompanyWEB"), QStringLiteral("www.acme.cn")}}));
        // The remark and the category link have keys of their own, derived from the contact's key
        // to stay unique. Their DeleteFlag is 0 even when the contact itself is seeded as deleted.
        Insert(db, QStringLiteral("ContactRemark"),
               with({{QStringLiteral("ContactRemarkID"), QStringLiteral("R-") + key},
                     {QStringLiteral("RemarkText"), QStringLiteral("<p>备注</p>")},
                     {QStringLiteral("DeleteFlag"), 0}}));
        // OR IGNORE lets every later contact of the account pass over the existing category row.
        // Both of its dates take the one :Old value, so its UpdateDT is 1000000 and not 1000060.
        db.SQLExce(QStringLiteral("INSERT OR IGNORE INTO ContactCategory (ContactCategoryID, Subject, OrderIndex, "
                                  "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('CATEGORY', '客户', 1, 0, "
                                  ":Old, :Old, 0)"),
                   {{QStringLiteral("Old"), OldStamp}});
        Insert(db, QStringLiteral("ContactCategoryLink"),
               with({{QStringLiteral("ContactCategoryLinkID"), QStringLiteral("L-") + key},
                     {QStringLiteral("ContactCategoryID"), QStringLiteral("CATEGORY")},
                     {QStringLiteral("DeleteFlag"), 0}}));
    }

    // One deleted row of each kind (key Key(kind, n)), subjects naming
    // kind and account.
    void SeedEveryKind(bool cloud, int n = 1)
    {
        // Relies on the kinds being consecutive from cdtTask to cdtAttachment. The key does not
        // depend on the account, so seeding both gives twin rows under equal keys, told apart by
        // subjects such as "Task cloud 2" and "Task local 2".
        for (int k = cdtTask; k <= cdtAttachment; ++k)
            Seed(TRecycleDataType(k), cloud, Key(k, n), 1,
                 QStringLiteral("%1 %2 %3").arg(QLatin1String(TableOf(TRecycleDataType(k))))
                     .arg(cloud ? QStringLiteral("cloud") : QStringLiteral("local"))
                     .arg(n));
    }

    // A column of a row as text: "<null>" for NULL, "<none>" without row.
    QString Value(TRecycleDataType kind, bool cloud, const QString& key, const QString& column)
    {
        // Stays as it is when the query yields no row, because the callback is then never called.
        QString value = QStringLiteral("<none>");
        Db(kind, cloud).SQLStream(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") +
                                      QLatin1String(TableOf(kind)) + QStringLiteral(" WHERE ") + KeyColumnOf(kind) +
                                      QStringLiteral(" = :k"),
                                  {{QStringLiteral("k"), key}}, [&value](Platform::TSqlStatement& st) {
                                      value = st.ColumnIsNull(0) ? QStringLiteral("<null>") : st.ColumnText(0);
                                  });
        return value;
    }
    QString Flag(TRecycleDataType kind, bool cloud, const QString& key)
    {
        return Value(kind, cloud, key, QStringLiteral("DeleteFlag"));
    }

    // Every column of every row of the eight tables of one account, one
    // line per row, in key order.
    QStringList Snapshot(bool cloud)
    {
        // The fixed order of kinds and the ORDER BY make two snapshots of equal data equal as
        // lists. NULL is written out so that it differs from an empty text.
        QStringList lines;
        for (int k = cdtTask; k <= cdtAttachment; ++k) {
            const auto kind = TRecycleDataType(k);
            Db(kind, cloud).SQLStream(QStringLiteral("SELECT * FROM ") + QLatin1String(TableOf(kind)) +
                                          QStringLiteral(" ORDER BY ") + KeyColumnOf(kind),
                                      {}, [&](Platform::TSqlStatement& st) {
                                          QStringList cells{QLatin1String(TableOf(kind))};
                                          for (int c = 0; c < st.ColumnCount(); ++c)
                                              cells << (st.ColumnIsNull(c) ? QStringLiteral("<null>")
                                                                           : st.ColumnText(c));
                                          lines << cells.join(QLatin1Char('|'));
                                      });
        }
        return lines;
    }

    // The listed rows of one account, in the list's order.
    static QList<TRecycleRow> ListedRows(bool cloud)
    {
        TDataMgrRecycle list;
        list.LoadRecycleData(cloud);
        QList<TRecycleRow> rows;
        // SlotAt turns a position in the list into the storage slot that RowAt expects; the two
        // numbers need not agree.
        for (int row = 0; row < list.MemData()->RecordCount(); ++row)
            rows << list.RowAt(list.MemData()->SlotAt(row));
        return rows;
    }

    // A program folder holding a copy of another's files.
    QString CopyOf(const QString& base, const QString& name)
    {
        const QString folder = Home.filePath(name);
        // Only the required files are copied, so a journal left by a killed run in a folder of the
        // same name would otherwise lie beside the new databases, and SQLite could apply it to
        // them. Stop the centre on the base folder before copying.
        QDir(folder).removeRecursively();
        for (const QString& file : RequiredFiles())
            TestSupport::CopyFile(base + QLatin1Char('/') + file, folder + QLatin1Char('/') + file);
        return folder;
    }

    // The rows of a recycle list: "kind|key|subject|GTDType|created|updated".
    static QStringList Listed(const TDataMgrRecycle& list)
    {
        QStringList rows;
        const TMemData* data = list.MemData();
        for (int row = 0; row < data->RecordCount(); ++row) {
            const int slot = data->SlotAt(row);
            QStringList values;
            for (const TMemField* field : data->Fields()) {
                // Null is tested before the type, as a null date would otherwise turn into an
                // empty text.
                if (data->SlotIsNull(slot, field->Index()))
                    values << QStringLiteral("<null>");
                else if (field->DataType() == ftDateTime)
                    values << data->SlotValue(slot, field->Index()).toDateTime().toString(Qt::ISODate);
                else
                    values << data->SlotValue(slot, field->Index()).toString();
            }
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    // Loads a new list on each call, so the result shows what the database holds now and not what
    // an older list object still carries.
    static QStringList Fresh(bool cloud)
    {
        TDataMgrRecycle list;
        list.LoadRecycleData(cloud);
        return Listed(list);
    }

    // Deletes the folder, with the copies made inside it, when the fixture is destroyed. Members
    // die in reverse order, so Center, declared last, would go before the files it has open.
    QTemporaryDir Home;
    Platform::TFixedClock Clock{Now};
    std::unique_ptr<TDataMgrCenter> Center;
};

} // namespace RecycleTest
