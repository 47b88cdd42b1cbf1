// An import killed at random moments in a child process: the database stays
// sound, the contacts written are whole and come in whole batches, and
// importing the file again afterwards gives every contact once.
#include "ContactStoreFixture.h"
#include "TestSupport.h"

#include "contacts/store/ContactImport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace ContactStoreFixture;

namespace {

constexpr int Lines = 2500;

// Builds one CSV in the temporary home, which Import can load into any database file, so the test
// process and its forked children run the same import.
class ContactImportKill : public TContactDb {
protected:
    void SetUp() override
    {
        TContactDb::SetUp();
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Config/HTMLTemplate.html"),
                              FHome.filePath(QStringLiteral("Config/HTMLTemplate.html")));
        // With this connection closed, the test can copy the database file and fork without an
        // open SQLite handle, which must not be carried into a child.
        Db.Disconnect();
        QByteArray csv = "Name,Mobile,Company,Comment\r\n";
        // Row 7 reads 人7, 13800000007, "公司, 7" and a two-line comment. The quoted line break means
        // that a record is not one line of the file, and the names differ from row to row.
        for (int i = 0; i < Lines; ++i)
            csv += QStringLiteral("人%1,138%2,\"公司, %1\",\"备注\r\n第二行 %1\"\r\n").arg(i).arg(i, 8, 10, QLatin1Char('0')).toUtf8();
        FCsv = FHome.filePath(QStringLiteral("contacts.csv"));
        QFile file(FCsv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv);
    }
    void Import(const QString& database)
    {
        TDMSQLite db;
        db.Connect(database, false);
        TContactTextSource source(FCsv);
        TContactImportRun run(db, false);
        // The values 0 to 3 are the four CSV columns in header order.
        run.Mapping[0] = 0;
        run.Mapping[57] = 1;
        run.Mapping[31] = 2;
        run.Mapping[30] = 3;
        const TContactImportReport report = run.Run(source, u',');
        if (!report.Error.isEmpty())
            throw std::runtime_error(report.Error.toStdString());
        db.Disconnect();
    }
    QString FCsv;
};

} // namespace

TEST_F(ContactImportKill, KilledAnywhereLeavesWholeBatches)
{
    const QString base = FHome.filePath(QStringLiteral("Data/Local/Task.db"));
    const QString timed = FHome.filePath(QStringLiteral("timed.db"));
    TestSupport::CopyFile(base, timed);
    QElapsedTimer timer;
    timer.start();
    Import(timed);
    // The full run's length sets the range for the kill: it comes at a random point up to 1.1
    // times that, so some children may finish first.
    const qint64 runUs = timer.nsecsElapsed() / 1000;
    QRandomGenerator random(4511);
    const int rounds = TestSupport::KillRounds(12, 2);
    QSet<qint64> counts;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QString file = FHome.filePath(QStringLiteral("round%1.db").arg(round));
        TestSupport::CopyFile(base, file);
        const pid_t pid = ForkChild([&] { Import(file); });
        // kill() with -1 would signal every process this user may signal, so a failed fork must
        // end the test here.
        ASSERT_GT(pid, 0);
        ::usleep(useconds_t(random.bounded(quint32(std::max<qint64>(runUs * 11 / 10, 1000)))));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

        TDMSQLite db;
        db.Connect(file, false);
        EXPECT_EQ(Rows(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("t:ok"));
        const qint64 contacts = Count(QStringLiteral("ContactMain"), QStringLiteral("1 = 1"), &db);
        counts.insert(contacts);
        // Zero contacts also pass, for a kill before the first batch was committed; Lines is let
        // through because the last batch may be short.
        EXPECT_EQ(contacts % TContactImportRun::LinesPerTransaction == 0 || contacts == Lines, true) << contacts;
        // Every contact whole: its detail rows and its remark.
        for (const char* table : {"ContactPhone", "ContactInternet", "ContactCompany", "ContactRemark"})
            EXPECT_EQ(Count(QLatin1String(table), QStringLiteral("1 = 1"), &db), contacts) << table;
        db.Disconnect();
        // Run again after the kill: every line once.
        Import(file);
        db.Connect(file, false);
        EXPECT_EQ(Count(QStringLiteral("ContactMain"), QStringLiteral("1 = 1"), &db), Lines);
        // The total alone could hide one contact doubled and another lost; as many distinct names
        // as rows rules that out.
        EXPECT_EQ(Rows(db, QStringLiteral("SELECT COUNT(DISTINCT FullName) FROM ContactMain")), QStringLiteral("i:") + QString::number(Lines));
        db.Disconnect();
        QFile::remove(file);
    }
    RecordProperty("contact_counts_seen", int(counts.size()));
}
