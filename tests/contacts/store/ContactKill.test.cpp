// A whole-contact save (with a new photo, in one caller transaction) and a
// purge, each killed at every one of its statements in a child process:
// both files stay sound, the contact is entirely old or entirely new, and
// one more purge leaves nothing behind.
#include "ContactStoreFixture.h"
#include "TestSupport.h"

#include "contacts/store/SQLite.ContactImage.h"
#include "contacts/store/SQLite.ContactRemark.h"

#include <QFile>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace ContactStoreFixture;

namespace {

// Sets up a closed pair of databases, runs a save or a purge on copies of it in child processes
// that die at a chosen statement, and inspects what the files hold afterwards. An account is the
// two databases with the folder they lie in; Copy and MakeBase create it and Open connects it. A
// first run without a kill counts the statements and so supplies the points to kill at. After each
// kill the parent opens the files itself, checks them and runs another purge.
struct TAccount {
    TDMSQLite Task;
    TDMSQLite Attachments;
    QString Folder;
};

// Both connections share one counter, so a statement number runs across the two files in the order
// they are used. Passing nullptr ends the counting.
void Trace(TAccount& account, TStatementCounter* counter)
{
    for (TDMSQLite* db : {&account.Task, &account.Attachments})
        TraceStatements(*db, counter);
}

class ContactKill : public TContactDb {
protected:
    // Folder must end with a slash, since the file names are appended directly.
    void Open(TAccount& a)
    {
        a.Task.Connect(a.Folder + QStringLiteral("Task.db"), true);
        a.Attachments.Connect(a.Folder + QStringLiteral("Attachment.db"), true);
    }
    static void Close(TAccount& a)
    {
        a.Task.Disconnect();
        a.Attachments.Disconnect();
    }
    // Only the two database files are copied, so the source has to be closed first. The copy is
    // returned unopened.
    std::unique_ptr<TAccount> Copy(const TAccount& from, const QString& name)
    {
        auto a = std::make_unique<TAccount>();
        a->Folder = FHome.filePath(name) + QLatin1Char('/');
        // A killed run can leave a journal beside its database, and SQLite would apply it to the
        // fresh copy of the same name.
        QDir(a->Folder).removeRecursively();
        for (const char* file : {"Task.db", "Attachment.db"})
            TestSupport::CopyFile(from.Folder + QLatin1String(file), a->Folder + QLatin1String(file));
        return a;
    }

    // The base: a contact with all eight rows and a photo, and three removed
    // contacts with photos, remarks, reminders, images and attachments.
    std::unique_ptr<TAccount> MakeBase()
    {
        auto a = std::make_unique<TAccount>();
        a->Folder = FHome.filePath(QStringLiteral("base/"));
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Task.db"),
                              a->Folder + QStringLiteral("Task.db"));
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Cloud/Attachment.db"),
                              a->Folder + QStringLiteral("Attachment.db"));
        Open(*a);
        // The upgrade is done once in the base, so the copies start with the current tables and
        // its statements are not among those counted.
        UpgradeTaskDatabase(a->Task);
        TSQLiteContact contact(&a->Task);
        // EDIT is the contact the save changes, P1 to P3 are to be purged, and KEEP shows that a
        // purge spares the others.
        for (const char* key : {"EDIT", "P1", "P2", "P3", "KEEP"}) {
            TContactEditData data = NewContact(QLatin1String(key));
            data.SetText(cfFullName, QStringLiteral("name ") + QLatin1String(key));
            data.SetText(cfMK66, QStringLiteral("answer"));
            data.SetDate(cfBirthday, QDateTime(QDate(1960, 5, 1), QTime(0, 0), Qt::UTC));
            contact.SaveContactEdit(data);
            TSQLiteContactImage(&a->Task).SaveContactEdit(QLatin1String(key), OldPhoto);
            if (QByteArray(key).startsWith('P')) {
                TSQLiteContactRemark(&a->Task).SaveContactRemark(QLatin1String(key), QStringLiteral("remark"));
                SeedRow(QStringLiteral("Remind"), {{"RemindID", QStringLiteral("R") + QLatin1String(key)},
                                                   {"ForeignID", QLatin1String(key)}}, &a->Task);
                SeedRow(QStringLiteral("HTMLAttachment"),
                        {{"HTMLAttachmentID", QStringLiteral("H") + QLatin1String(key)}, {"ForeignID", QLatin1String(key)},
                         {"ForeignType", 3}, {"FileName", "x.png"}, {"DeleteFlag", 0}},
                        &a->Attachments);
                SeedRow(QStringLiteral("Attachment"),
                        {{"AttachmentID", QStringLiteral("A") + QLatin1String(key)}, {"ForeignID", QLatin1String(key)},
                         {"ForeignType", 2}, {"FileName", "doc.txt"}, {"DeleteFlag", 0}},
                        &a->Attachments);
                // DeleteFlag 2 marks the contact for the purge. It is set last, when all dependent
                // rows in both files exist.
                a->Task.SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 2 WHERE ContactID = :k"),
                                {{QStringLiteral("k"), QLatin1String(key)}});
            }
        }
        // Copy reads the files from disk, so the connections must be closed before the base is
        // handed out.
        Close(*a);
        return a;
    }

    // The edit of scenario (a): new values in all eight rows and a new
    // photo, in one transaction of the caller.
    void EditWithPhoto(TAccount& a)
    {
        // Without the outer transaction a kill between the two saves could leave the new texts
        // with the old photo, which matches neither permitted state.
        TDMSQLiteTransaction transaction(a.Task);
        TSQLiteContact contact(&a.Task);
        contact.LoadByContactID(QStringLiteral("EDIT"));
        // Starts from the stored values, so fields that are not text, such as the key and the
        // birthday, keep theirs.
        TContactEditData data = contact.CurrentEditData();
        for (int f = 0; f < cfCount; ++f)
            if (ContactField(static_cast<TContactField>(f)).Kind == cckText)
                data.Values[size_t(f)] = QStringLiteral("new ") + ContactFieldName(static_cast<TContactField>(f));
        contact.SaveContactEdit(data);
        TSQLiteContactImage(&a.Task).SaveContactEdit(QStringLiteral("EDIT"), NewPhoto);
        transaction.Commit();
    }

    // Joins whole rows of every contact table and of the image table into one text, so a change in
    // any of them makes the state differ.
    static QString EditState(TAccount& a)
    {
        QStringList parts;
        for (const QString& table : ContactTables())
            parts << Rows(a.Task, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ContactID = 'EDIT'"));
        parts << Rows(a.Task, QStringLiteral("SELECT * FROM ContactImage WHERE ContactID = 'EDIT'"));
        return parts.join(QLatin1Char('\n'));
    }

    static QString Integrity(TDMSQLite& db)
    {
        return Rows(db, QStringLiteral("PRAGMA integrity_check"));
    }

    // After one more purge nothing of a removed contact is left.
    void ExpectClean(TAccount& a)
    {
        // The purge comes first: it has to finish what a killed one left half done, and the checks
        // then look for leftovers in both files.
        TSQLiteContact(&a.Task).CleanContact(&a.Attachments);
        EXPECT_EQ(Count(QStringLiteral("ContactMain"), QStringLiteral("DeleteFlag = 2"), &a.Task), 0);
        const QString orphan = QStringLiteral("ContactID NOT IN (SELECT ContactID FROM ContactMain)");
        for (const QString& table : ContactTables() + QStringList{QStringLiteral("ContactImage"), QStringLiteral("ContactRemark")})
            EXPECT_EQ(Count(table, orphan, &a.Task), 0) << table.toStdString();
        EXPECT_EQ(Count(QStringLiteral("Remind"), QStringLiteral("ForeignID IN ('P1', 'P2', 'P3')"), &a.Task), 0);
        for (const char* table : {"Attachment", "HTMLAttachment"})
            EXPECT_EQ(Count(QLatin1String(table), QStringLiteral("ForeignID IN ('P1', 'P2', 'P3')"), &a.Attachments), 0);
        // EDIT and KEEP were not removed and must still be there, so a purge that deletes too much
        // fails as well.
        EXPECT_EQ(Count(QStringLiteral("ContactMain"), QStringLiteral("ContactID IN ('EDIT', 'KEEP')"), &a.Task), 2);
    }

    // Runs the scenario in a child killed at statement k, for every k of an
    // undisturbed run (a sample under the sanitizers); checks each result.
    void KillEverywhere(const TAccount& base, const std::function<void(TAccount&)>& scenario,
                        const std::function<void(TAccount&)>& check)
    {
        auto reference = Copy(base, QStringLiteral("reference"));
        Open(*reference);
        TStatementCounter total;
        Trace(*reference, &total);
        scenario(*reference);
        Trace(*reference, nullptr);
        Close(*reference);
        // A scenario with hardly any statements, or a counter that saw none, would make the kills
        // below meaningless.
        ASSERT_GT(total.Count, 5);
        const QList<qint64> points = TestSupport::KillStatements(total.Count, 4);
        int kills = 0;
        for (qint64 k : points) {
            SCOPED_TRACE(testing::Message() << "killed at statement " << k << " of " << total.Count);
            // Every kill starts from a fresh copy, so no result depends on an earlier one.
            auto killed = Copy(base, QStringLiteral("killed"));
            // The databases are opened inside the child, because an SQLite connection must not be
            // carried into another process. Counting starts after Open, as in the reference run,
            // so k means the same statement in both.
            const int status = RunChild([&] {
                Open(*killed);
                TStatementCounter counter;
                counter.KillAt = k;
                Trace(*killed, &counter);
                scenario(*killed);
            });
            ASSERT_NE(status, TestSupport::NoChildStatus);
            // A child that ended normally or by another signal was not stopped at statement k, and
            // its files would prove nothing.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
            ++kills;
            // Opening in the parent lets SQLite roll back a transaction the kill cut off; the
            // checks see the recovered state.
            Open(*killed);
            EXPECT_EQ(Integrity(killed->Task), QStringLiteral("t:ok"));
            EXPECT_EQ(Integrity(killed->Attachments), QStringLiteral("t:ok"));
            // Must run before ExpectClean, whose purge changes the files the check is meant to
            // judge.
            check(*killed);
            ExpectClean(*killed);
            Close(*killed);
        }
        EXPECT_EQ(kills, points.size());
    }

    void SetUp() override
    {
        TContactDb::SetUp();
        OldPhoto = FHome.filePath(QStringLiteral("old.jpg"));
        NewPhoto = FHome.filePath(QStringLiteral("new.jpg"));
        // The two photos differ in length and content, so old and new can be told apart.
        for (const auto& [file, bytes] : {std::pair{OldPhoto, QByteArray(5000, 'o')}, std::pair{NewPhoto, QByteArray(7000, 'n')}}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
    }

    QString OldPhoto;
    QString NewPhoto;
};

TEST_F(ContactKill, ASaveKilledAnywhereIsAllOrNothing)
{
    auto base = MakeBase();
    // The old state is read from a copy, which leaves the base files closed and unchanged for the
    // kills.
    auto before = Copy(*base, QStringLiteral("before"));
    Open(*before);
    const QString old = EditState(*before);
    Close(*before);
    auto after = Copy(*base, QStringLiteral("after"));
    Open(*after);
    EditWithPhoto(*after);
    const QString saved = EditState(*after);
    Close(*after);
    // If the edit changed nothing, the either-or check below would pass without proving anything.
    ASSERT_NE(old, saved);
    KillEverywhere(*base, [this](TAccount& a) { EditWithPhoto(a); }, [&](TAccount& a) {
        const QString state = EditState(a);
        EXPECT_TRUE(state == old || state == saved) << state.left(400).toStdString();
    });
}

TEST_F(ContactKill, APurgeKilledAnywhereIsFinishedByTheNext)
{
    auto base = MakeBase();
    // No check of its own: a kill may leave some rows of the removed contacts behind, and
    // ExpectClean requires that one further purge clears them.
    KillEverywhere(*base, [](TAccount& a) { TSQLiteContact(&a.Task).CleanContact(&a.Attachments); },
                   [](TAccount&) {});
}

} // namespace
