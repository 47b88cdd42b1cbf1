// Whole-contact saves and the purge against raw statements, measured in the
// same run on copies of the same empty database:
// - 10,000 new contacts (every table filled, Chinese texts, a 50 KiB photo
//   on one in ten) saved one by one through TSQLiteContact::SaveContactEdit
//   with the photo in the same transaction, then each edited once; against
//   a raw loop of prepared INSERT and UPDATE statements writing the same
//   rows, one transaction per contact. vs_raw = ours / raw; save_us is our
//   time per save or edit.
// - CleanContact of the 10,000 contacts at DeleteFlag 2 against raw DELETE
//   statements over a key list. purge_vs_raw = ours / raw; purge_ms ours.
// Rounds alternate which side goes first; the counters are medians. Both
// sides run with synchronous = OFF.
#include "common/BenchSupport.h"

#include "contacts/store/ContactDefine.h"
#include "contacts/store/ContactEditData.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactImage.h"
#include "core/AppPaths.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "core/SQLite.KeyList.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

namespace {

using BenchSupport::Median;
using BenchSupport::ShippedDir;

constexpr int Contacts = 10000;

struct TAccount {
    TDMSQLite Task;
    TDMSQLite Attachments;
};

// folder must end in a slash, as the file names are appended to it directly. Both files are copied
// from the shipped ones, and just Task.db goes through the upgrade.
void OpenFresh(TAccount& a, const QString& folder)
{
    // QFile::copy does not overwrite, so without this the files of the previous round, already
    // purged, would stay in use.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const char* file : {"Task.db", "Attachment.db"})
        QFile::copy(ShippedDir() + QStringLiteral("/Data/Local/") + QLatin1String(file), folder + QLatin1String(file));
    a.Task.Connect(folder + QStringLiteral("Task.db"), false);
    UpgradeTaskDatabase(a.Task);
    a.Attachments.Connect(folder + QStringLiteral("Attachment.db"), false);
    // Both sides on the same settings, without waiting for the disk at
    // each of the 40,000 commits: the figures compare the statements.
    for (TDMSQLite* db : {&a.Task, &a.Attachments})
        db->SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF;"));
}

// Builds in memory the contacts that both sides write, before either clock starts. Called anew
// each round, because the edit pass changes FullName in them.
std::vector<TContactEditData> MakeContacts()
{
    const QStringList words{QStringLiteral("王小明"), QStringLiteral("广州市天河区"), QStringLiteral("销售经理"),
                            QStringLiteral("北京科技有限公司"), QStringLiteral("13800138000")};
    std::vector<TContactEditData> contacts(Contacts);
    for (int i = 0; i < Contacts; ++i) {
        TContactEditData& d = contacts[size_t(i)];
        d.EditFormState = efsNew;
        for (int f = 0; f < cfCount; ++f) {
            const auto field = static_cast<TContactField>(f);
            switch (ContactField(field).Kind) {
            case cckText:
                // For contact 7 a text field numbered 4 takes words[1], as (7 + 4) % 5 = 1, and
                // becomes 广州市天河区7.
                d.SetText(field, words.at((i + f) % words.size()) + QString::number(i));
                break;
            case cckInteger:
                d.SetInteger(field, field == cfDeleteFlag ? 0 : (i + f) % 5);
                break;
            case cckFlag:
                d.SetFlag(field, (i + f) % 2 == 0);
                break;
            case cckSeconds:
                // One day later per contact, from 1960-01-01 to 1987-05-18 for contact 9,999, so
                // the dates lie on both sides of 1970.
                d.SetDate(field, QDateTime(QDate(1960, 1, 1).addDays(i), QTime(0, 0), Qt::UTC));
                break;
            // Key and sync columns are given no value here; the contact's key follows after the
            // loop.
            default:
                break;
            }
        }
        d.SetText(cfContactID, TSQLiteBase::NewGUIDKey());
    }
    return contacts;
}

// The raw side: prepared statements per table, values bound by position.
struct TRawWriter {
    // Numbers the parameters by column position and uses the same numbers in both statements, so
    // Write() can bind an INSERT and an UPDATE with one loop. The third column, for instance, is
    // ?3 in the VALUES list and again ?3 in the SET list.
    explicit TRawWriter(TDMSQLite& db)
    {
        for (int t = 0; t < ctCount; ++t) {
            const auto table = static_cast<TContactTable>(t);
            QStringList names;
            QStringList marks;
            QStringList sets;
            int n = 0;
            for (const TContactColumn& c : ContactTableColumns(table)) {
                names << c.Name;
                marks << QStringLiteral("?%1").arg(++n);
                // The first column must be ContactID: it is left out of SET, and its parameter ?1
                // serves the WHERE clause instead.
                if (n > 1)
                    sets << c.Name + QStringLiteral(" = ?%1").arg(n);
            }
            Inserts.push_back(db.Prepare(QStringLiteral("INSERT INTO ") + ContactTableName(table) + QStringLiteral(" (") +
                                         names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                         marks.join(QStringLiteral(", ")) + QLatin1Char(')')));
            Updates.push_back(db.Prepare(QStringLiteral("UPDATE ") + ContactTableName(table) + QStringLiteral(" SET ") +
                                         sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ContactID = ?1")));
            Columns.push_back(ContactTableColumns(table));
        }
        // ?4 stands twice, so one time value fills both CreateDT and UpdateDT.
        ImageInsert = std::make_unique<Platform::TSqlStatement>(db.Prepare(
            QStringLiteral("INSERT INTO ContactImage (ContactID, ImageFileName, ImageFileBlob, CreateDT, UpdateDT, "
                           "ClientModify) VALUES (?1, ?2, ?3, ?4, ?4, 1)")));
        ImageUpdate = std::make_unique<Platform::TSqlStatement>(db.Prepare(
            QStringLiteral("UPDATE ContactImage SET ImageFileName = ?2, ImageFileBlob = ?3, UpdateDT = ?4, "
                           "ClientModify = 1 WHERE ContactID = ?1")));
    }

    // Writes one row to each contact table, and one image row if photo is not empty. It opens no
    // transaction itself; Raw() wraps each call in one so that all rows of a contact commit
    // together.
    void Write(const TContactEditData& d, bool update, const QString& photo)
    {
        const qint64 now = TSQLiteBase::GetNowSeconds();
        for (int t = 0; t < ctCount; ++t) {
            Platform::TSqlStatement& st = update ? Updates[size_t(t)] : Inserts[size_t(t)];
            int n = 0;
            for (const TContactColumn& c : Columns[size_t(t)]) {
                ++n;
                // The order of the tests matters: the time and ClientModify columns are picked by
                // name before the field number is looked at. Of the others, a column with a
                // negative Field takes the contact's key, and the rest take the field's value in
                // stored form.
                if (c.Name == QLatin1String("UpdateDT") || c.Name == QLatin1String("CreateDT"))
                    st.BindInt64(n, now);
                else if (c.Name == QLatin1String("ClientModify"))
                    st.BindInt64(n, 1);
                else if (c.Field < 0)
                    st.Bind(n, d.ContactID());
                else
                    st.Bind(n, TContactEditData::ToStored(static_cast<TContactField>(c.Field),
                                                          d.Value(static_cast<TContactField>(c.Field))));
            }
            st.Execute();
            st.Reset();
        }
        // The photo is read from disk at every call that has one, so the raw time includes that
        // reading.
        if (!photo.isEmpty()) {
            QFile f(photo);
            f.open(QIODevice::ReadOnly);
            Platform::TSqlStatement& st = update ? *ImageUpdate : *ImageInsert;
            st.BindText(1, d.ContactID());
            st.BindText(2, QStringLiteral("photo.jpg"));
            st.BindBlob(3, f.readAll());
            st.BindInt64(4, now);
            st.Execute();
            st.Reset();
        }
    }

    // Inserts, Updates and Columns are indexed by table number and must stay in step; the
    // constructor adds one entry to each per table.
    std::vector<Platform::TSqlStatement> Inserts;
    std::vector<Platform::TSqlStatement> Updates;
    std::vector<std::vector<TContactColumn>> Columns;
    std::unique_ptr<Platform::TSqlStatement> ImageInsert;
    std::unique_ptr<Platform::TSqlStatement> ImageUpdate;
};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Saves then edits every contact; returns the seconds.
double Ours(TAccount& a, std::vector<TContactEditData>& contacts, const QString& photo)
{
    // Pass 0 inserts and pass 1 edits, which makes 20,000 transactions. Both passes are in the one
    // time returned.
    const auto start = Clock::now();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < Contacts; ++i) {
            TContactEditData& d = contacts[size_t(i)];
            d.EditFormState = pass == 0 ? efsNew : efsEdit;
            if (pass == 1)
                d.SetText(cfFullName, QStringLiteral("改名") + QString::number(i));
            TDMSQLiteTransaction transaction(a.Task);
            TSQLiteContact(&a.Task).SaveContactEdit(d);
            // Contacts 0, 10, 20 and so on: 1,000 photos in each pass.
            if (i % 10 == 0)
                TSQLiteContactImage(&a.Task).SaveContactEdit(d.ContactID(), photo);
            transaction.Commit();
        }
    }
    return Seconds(start);
}

double Raw(TAccount& a, std::vector<TContactEditData>& contacts, const QString& photo)
{
    // The clock starts before the writer exists, so preparing its statements counts as raw time,
    // but only once for all 20,000 writes.
    const auto start = Clock::now();
    TRawWriter writer(a.Task);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < Contacts; ++i) {
            TContactEditData& d = contacts[size_t(i)];
            if (pass == 1)
                d.SetText(cfFullName, QStringLiteral("改名") + QString::number(i));
            TDMSQLiteTransaction transaction(a.Task);
            writer.Write(d, pass == 1, i % 10 == 0 ? photo : QString());
            transaction.Commit();
        }
    }
    return Seconds(start);
}

// Both purges call this before they start their clock, so the time for marking the contacts is
// left out.
void Remove(TAccount& a)
{
    a.Task.SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 2"));
}

double PurgeOurs(TAccount& a)
{
    Remove(a);
    const auto start = Clock::now();
    TSQLiteContact(&a.Task).CleanContact(&a.Attachments);
    return Seconds(start);
}

double PurgeRaw(TAccount& a)
{
    Remove(a);
    const auto start = Clock::now();
    // The keys are collected before anything is deleted, because ContactMain, which they come
    // from, is itself emptied below. Reading them is part of the timed work.
    QStringList keys;
    a.Task.SQLStream(QStringLiteral("SELECT ContactID FROM ContactMain WHERE DeleteFlag = 2"), {},
                     [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
    // Each database gets its own key list, as the two files have separate connections; select is
    // the query text that the DELETE statements put into IN (...).
    TSQLiteKeyList::With(a.Attachments, QStringLiteral("RawKeys"), keys, [&a](const QString& select) {
        a.Attachments.SQLExce(QStringLiteral("DELETE FROM Attachment WHERE ForeignID IN (") + select + QLatin1Char(')'));
        a.Attachments.SQLExce(QStringLiteral("DELETE FROM HTMLAttachment WHERE ForeignID IN (") + select + QLatin1Char(')'));
    });
    TSQLiteKeyList::With(a.Task, QStringLiteral("RawKeys"), keys, [&a](const QString& select) {
        // ContactMain can stand in the middle of the list, as the deletes go by the collected keys
        // and not by DeleteFlag.
        for (const char* table : {"ContactAddress", "ContactAuxiliary", "ContactCompany", "ContactConnect",
                                  "ContactInternet", "ContactMain", "ContactPhone", "ContactRemark", "ContactUser",
                                  "ContactMK66", "ContactImage"})
            a.Task.SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(table) + QStringLiteral(" WHERE ContactID IN (") +
                           select + QLatin1Char(')'));
        // Remind refers to the contact through ForeignID, so it cannot share the loop above.
        a.Task.SQLExce(QStringLiteral("DELETE FROM Remind WHERE ForeignID IN (") + select + QLatin1Char(')'));
    });
    return Seconds(start);
}

void BM_ContactSave(benchmark::State& state)
{
    QTemporaryDir home;
    SetAppDir(home.path());
    const QString photo = home.filePath(QStringLiteral("photo.jpg"));
    {
        // The block closes the file, and so writes out its 51,200 bytes, before a save reads it.
        QFile f(photo);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(50 * 1024, 'p'));
    }
    std::vector<double> ratios, saves, purgeRatios, purges;
    int round = 0;
    for (auto _ : state) {
        std::vector<TContactEditData> contacts = MakeContacts();
        // Declared inside the loop, so a round's databases are destroyed before the next
        // OpenFresh() removes their folders.
        TAccount ours;
        TAccount raw;
        OpenFresh(ours, home.filePath(QStringLiteral("ours/")));
        OpenFresh(raw, home.filePath(QStringLiteral("raw/")));
        double o = 0;
        double r = 0;
        double po = 0;
        double pr = 0;
        // A purge has to follow the save of the same side, since it deletes what that save wrote.
        // Rounds 0 and 2 start with ours, round 1 with raw.
        if (round % 2 == 0) {
            o = Ours(ours, contacts, photo);
            r = Raw(raw, contacts, photo);
            po = PurgeOurs(ours);
            pr = PurgeRaw(raw);
        } else {
            r = Raw(raw, contacts, photo);
            o = Ours(ours, contacts, photo);
            pr = PurgeRaw(raw);
            po = PurgeOurs(ours);
        }
        ++round;
        ratios.push_back(o / r);
        // Two passes over 10,000 contacts are 20,000 saves: 1.5 s in all would give 75
        // microseconds each.
        saves.push_back(o * 1e6 / (2.0 * Contacts));
        purgeRatios.push_back(po / pr);
        purges.push_back(po * 1e3);
    }
    state.counters["vs_raw"] = Median(ratios);
    state.counters["save_us"] = Median(saves);
    state.counters["purge_vs_raw"] = Median(purgeRatios);
    state.counters["purge_ms"] = Median(purges);
}
BENCHMARK(BM_ContactSave)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
