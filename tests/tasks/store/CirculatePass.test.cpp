// Whole passes over fifty varied rules: a year of daily passes is
// repeatable and makes what one catch-up pass makes, and a pass killed at
// random statements and then repeated ends where an undisturbed one ends,
// also where part of the occurrences' items came from another
// installation.
#include "CirculateFixture.h"
#include "TestSupport.h"

#include "StatementKill.h"
#include "QueryRows.h"

using namespace CirculateFixture;

namespace {

const QDate FirstDay(2024, 3, 1);

// An account's task and attachment databases in a folder of their own.
struct TAccount {
    TDMSQLite Task;
    TDMSQLite Attachments;
    QString Folder;
};

class CirculatePass : public TCirculateDb {
protected:
    std::unique_ptr<TAccount> MakeAccount(const QString& name)
    {
        auto account = std::make_unique<TAccount>();
        account->Folder = FHome.filePath(name) + QLatin1Char('/');
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Local/Task.db"),
                              account->Folder + QStringLiteral("Task.db"));
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Local/Attachment.db"),
                              account->Folder + QStringLiteral("Attachment.db"));
        Open(*account);
        UpgradeTaskDatabase(account->Task);
        SeedVariedRules(account->Task, account->Attachments, 50, 7, FirstDay);
        return account;
    }

    // A copy of an account's (closed) files under another name.
    std::unique_ptr<TAccount> CopyAccount(const TAccount& from, const QString& name)
    {
        auto account = std::make_unique<TAccount>();
        account->Folder = FHome.filePath(name) + QLatin1Char('/');
        for (const char* file : {"Task.db", "Attachment.db"})
            TestSupport::CopyFile(from.Folder + QLatin1String(file), account->Folder + QLatin1String(file));
        return account;
    }

    static void Open(TAccount& account)
    {
        account.Task.Connect(account.Folder + QStringLiteral("Task.db"), false);
        account.Attachments.Connect(account.Folder + QStringLiteral("Attachment.db"), false);
        // Hundreds of passes: the tests do not wait for the disk. A killed
        // process loses nothing the system already holds, so the kills
        // below are not affected.
        for (TDMSQLite* db : {&account.Task, &account.Attachments})
            db->SQLiteConnection().ExecScript(QStringLiteral("PRAGMA synchronous = OFF;"));
    }
    static void Close(TAccount& account)
    {
        account.Task.Disconnect();
        account.Attachments.Disconnect();
    }

    static int Pass(TAccount& account)
    {
        return TSQLiteInboxCirculate(&account.Task, &account.Attachments).GenerateInboxCirculate();
    }

    static QString Rows(TDMSQLite& db, const QString& select) { return TestSupport::QueryFieldText(db, select); }

    // Everything a pass writes; the copies without their own (random) keys.
    static QString State(TAccount& a)
    {
        return Rows(a.Task, QStringLiteral("SELECT * FROM Task ORDER BY TaskID")) + QStringLiteral("\n--\n") +
               Rows(a.Task, QStringLiteral("SELECT * FROM TaskCirculate ORDER BY TaskID")) + QStringLiteral("\n--\n") +
               Rows(a.Task, QStringLiteral("SELECT TaskID, SummaryText, DeleteFlag, CreateDT, UpdateDT, ClientModify "
                                           "FROM TaskSummary ORDER BY 1, 2")) +
               QStringLiteral("\n--\n") +
               Rows(a.Task, QStringLiteral("SELECT TaskID, ContactID, RoleSubject, DeleteFlag, CreateDT, UpdateDT, "
                                           "ClientModify FROM TaskContact ORDER BY 1, 2, 3, 4")) +
               QStringLiteral("\n--\n") +
               Rows(a.Attachments, QStringLiteral("SELECT ForeignID, ForeignType, FileName, hex(FileBlob), "
                                                  "AttachmentLink, DeleteFlag, CreateDT, UpdateDT, ClientModify FROM "
                                                  "Attachment ORDER BY 1, 2, 3, 4")) +
               QStringLiteral("\n--\n") +
               Rows(a.Attachments, QStringLiteral("SELECT ForeignID, ForeignType, FileName, hex(FileBlob), DeleteFlag, "
                                                  "CreateDT, UpdateDT, ClientModify FROM HTMLAttachment ORDER BY 1, 2, "
                                                  "3, 4"));
    }

    // The items as a user sees them, whatever their keys and stamps.
    static QString Items(TAccount& a)
    {
        return Rows(a.Task, QStringLiteral("SELECT Subject, StartDT, EndDT, GTDType, IFNULL(ParentID, '') FROM Task "
                                           "WHERE GTDType <> 9 AND TaskID <> 'FOLDER' ORDER BY 1, 2, 3"));
    }
    // The occurrences with more than one item (by template and start).
    static QString Twice(TAccount& a)
    {
        return Rows(a.Task, QStringLiteral("SELECT Subject, StartDT, COUNT(*) FROM Task WHERE GTDType <> 9 AND "
                                           "TaskID <> 'FOLDER' GROUP BY Subject, StartDT HAVING COUNT(*) > 1"));
    }

    void KilledPassesEndLikeAnUndisturbedOne(TAccount& base, const QString& name);

    static QString RulePositions(TAccount& a)
    {
        QString columns = QStringLiteral("TaskID, LastCirculateDate");
        for (const QString& mark : TaskCirculateWeekCreateColumns())
            columns += QStringLiteral(", IFNULL(") + mark + QStringLiteral(", 0)");
        return Rows(a.Task, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM TaskCirculate ORDER BY TaskID"));
    }
};

TEST_F(CirculatePass, AYearOfDailyPassesIsRepeatableAndEqualsOneCatchUp)
{
    auto first = MakeAccount(QStringLiteral("first"));
    auto second = MakeAccount(QStringLiteral("second"));
    auto once = MakeAccount(QStringLiteral("once"));
    const QDate lastDay = FirstDay.addDays(364);
    int made = 0;
    for (TAccount* account : {first.get(), second.get()}) {
        made = 0;
        for (QDate today = FirstDay; today <= lastDay; today = today.addDays(1)) {
            SetToday(today, QTime(7, 30));
            made += Pass(*account);
        }
    }
    EXPECT_EQ(State(*first), State(*second));
    EXPECT_GT(made, 2000);

    SetToday(lastDay, QTime(7, 30));
    EXPECT_EQ(Pass(*once), made);
    EXPECT_EQ(Items(*once), Items(*first));
    EXPECT_EQ(RulePositions(*once), RulePositions(*first));
    // Every kind of rule took part.
    for (int kind = 2; kind <= 5; ++kind) {
        EXPECT_GT(Count(QStringLiteral("Task"),
                        QStringLiteral("GTDType <> 9 AND Subject IN (SELECT 'Subject ' || TaskID FROM TaskCirculate "
                                       "WHERE CirculateType = %1)")
                            .arg(kind),
                        &first->Task),
                  0)
            << kind;
    }
}

using TestSupport::TStatementCounter;

// Counts the statements of both connections and ends the process at the
// chosen one, as a power cut or a kill would.
void Trace(TAccount& account, TStatementCounter* counter)
{
    for (TDMSQLite* db : {&account.Task, &account.Attachments})
        TestSupport::TraceStatements(*db, counter);
}

// Episodes from the closed account base: children killed at random
// statements one after the other, each resuming where the last one's
// committed work ends, until one gets through; then a pass of this
// process. Each ends as an undisturbed pass from base ends, and makes no
// occurrence twice.
void CirculatePass::KilledPassesEndLikeAnUndisturbedOne(TAccount& base, const QString& name)
{
    auto reference = CopyAccount(base, name + QStringLiteral("reference"));
    Open(*reference);
    SetToday(QDate(2025, 3, 1), QTime(6, 0));

    TStatementCounter total;
    Trace(*reference, &total);
    const int items = Pass(*reference);
    Trace(*reference, nullptr);
    ASSERT_GT(items, 500);
    ASSERT_GT(total.Count, items);
    const QString expected = State(*reference);
    ASSERT_EQ(Twice(*reference), QString());

    QRandomGenerator random(424242);
    const int wanted = TestSupport::KillRounds(30, 6);
    int kills = 0;
    for (int episode = 0; episode < 10 && kills < wanted; ++episode) {
        SCOPED_TRACE(testing::Message() << "episode " << episode);
        auto killed = CopyAccount(base, name + QStringLiteral("killed%1").arg(episode));
        for (int child = 0; child < 12; ++child) {
            TStatementCounter counter;
            counter.KillAt = random.bounded(qint64(1), std::max<qint64>(2, total.Count / 3));
            const int status = RunChild([&] {
                Open(*killed);
                Trace(*killed, &counter);
                Pass(*killed);
            });
            ASSERT_NE(status, TestSupport::NoChildStatus);
            if (!WIFSIGNALED(status)) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
                break;
            }
            ASSERT_EQ(WTERMSIG(status), SIGKILL);
            ++kills;
        }
        Open(*killed);
        Pass(*killed);
        EXPECT_EQ(State(*killed), expected);
        // And once more: nothing left to do.
        EXPECT_EQ(Pass(*killed), 0);
        EXPECT_EQ(State(*killed), expected);
        Close(*killed);
    }
    EXPECT_GE(kills, wanted);
}

TEST_F(CirculatePass, KilledPassesThenRepeatedEndLikeAnUndisturbedOne)
{
    auto base = MakeAccount(QStringLiteral("base"));
    Close(*base);
    KilledPassesEndLikeAnUndisturbedOne(*base, QString());
}

// Another installation made the occurrences up to the middle of January,
// and the synchronisation brought every other item of them here, some of
// them put into the recycle bin since; the rules here still stand where
// they stood. The killed and repeated passes make the rest, once.
TEST_F(CirculatePass, KilledPassesBesideItemsFromAnotherInstallation)
{
    auto base = MakeAccount(QStringLiteral("base"));
    Close(*base);
    auto other = CopyAccount(*base, QStringLiteral("other"));
    Open(*other);
    SetToday(QDate(2025, 1, 15), QTime(6, 0));
    ASSERT_GT(Pass(*other), 500);
    Open(*base);
    int brought = 0;
    {
        TDMSQLiteTransaction transaction(base->Task);
        other->Task.SQLStream(QStringLiteral("SELECT * FROM Task WHERE GTDType <> 9 AND TaskID <> 'FOLDER' AND "
                                             "rowid % 2 = 0"),
                              {}, [&](Platform::TSqlStatement& st) {
                                  QVariantMap values;
                                  for (int i = 0; i < st.ColumnCount(); ++i)
                                      values.insert(st.ColumnName(i), st.ColumnValue(i));
                                  values.insert(QStringLiteral("ClientModify"), 0);
                                  if (++brought % 4 == 0)
                                      values.insert(QStringLiteral("DeleteFlag"), 1);
                                  InsertRow(base->Task, QStringLiteral("Task"), values);
                              });
        transaction.Commit();
    }
    ASSERT_GT(brought, 200);
    Close(*other);
    Close(*base);
    KilledPassesEndLikeAnUndisturbedOne(*base, QStringLiteral("beside-"));
}

} // namespace
