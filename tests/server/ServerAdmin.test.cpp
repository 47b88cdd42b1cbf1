// The administration commands of daymark-server, run as the program.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

// Runs the server program on the data directory and returns what it printed; input goes to its
// standard input and the exit code to *code. Each call is a process of its own, so a test sees
// only what the earlier ones left on disk.
QByteArray Admin(const QString& data, const QStringList& args, const QByteArray& input, int* code)
{
    return TestSupport::RunProcess(QStringLiteral(DAYMARK_SERVER_BIN),
                                   QStringList{QStringLiteral("--data"), data, QStringLiteral("--hash-iterations"),
                                               QStringLiteral("1000")} + args,
                                   input, code);
}

TEST(ServerAdmin, UsersAreAddedListedDisabledAndDeleted)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/server");
    // Starts at a value that none of the checks expects, so a code that was never written cannot
    // pass for success.
    int code = -1;
    // The program reads the password twice, a line each. A mismatch must create nothing, since the
    // next command adds the same name and succeeds.
    Admin(data, {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("erin")}, "pw1\npw2\n", &code);
    EXPECT_EQ(code, 1) << "the two passwords differ";
    Admin(data, {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("erin")}, "pw1\npw1\n", &code);
    EXPECT_EQ(code, 0);
    // Both passwords agree here, so the exit code 1 can only come from the name, which is compared
    // without regard to case.
    Admin(data, {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ERIN")}, "x\nx\n", &code);
    EXPECT_EQ(code, 1) << "taken in another case";
    QByteArray list = Admin(data, {QStringLiteral("user"), QStringLiteral("list")}, {}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(list.startsWith("erin\t")) << list.toStdString();
    EXPECT_TRUE(list.contains("\tenabled"));

    {
        // The probe lends its reader, runner and clock to a core built on the directory the
        // program has just written, so the stored password is checked by the server's own code. It
        // is compared as a digest, never as plain text.
        TInProcessServer probe;
        TSqliteServerStore store(data, TransferKey());
        const auto account = store.FindAccount(QStringLiteral("erin"));
        ASSERT_TRUE(account.has_value());
        TServerCore core(store, Schema(), TransferKey(), *probe.Reader, probe.Runner, probe.Clock,
                         TInProcessServer::Fast(), dir.path() + QStringLiteral("/builds"));
        EXPECT_TRUE(core.CheckPassword(*account, Digest(QStringLiteral("pw1"))));
        EXPECT_FALSE(core.CheckPassword(*account, Digest(QStringLiteral("pw2"))));
    }

    Admin(data, {QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("erin")}, "new\nnew\n", &code);
    EXPECT_EQ(code, 0);
    Admin(data, {QStringLiteral("user"), QStringLiteral("disable"), QStringLiteral("erin")}, {}, &code);
    EXPECT_EQ(code, 0);
    list = Admin(data, {QStringLiteral("user"), QStringLiteral("list")}, {}, &code);
    EXPECT_TRUE(list.contains("\tdisabled"));
    {
        TSqliteServerStore store(data, TransferKey());
        // The id is read before the deletion, because the path of the account's file is built from
        // it and the name can no longer be looked up afterwards.
        const QString id = store.FindAccount(QStringLiteral("erin"))->AccountID;
        store.OpenAccount(id); // makes its file
        // Without this check the one after the deletion would also pass if the file had never been
        // made.
        EXPECT_TRUE(QFile::exists(data + QStringLiteral("/accounts/") + id + QStringLiteral(".db")));
        Admin(data, {QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("erin")}, {}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(QFile::exists(data + QStringLiteral("/accounts/") + id + QStringLiteral(".db")));
    }
    list = Admin(data, {QStringLiteral("user"), QStringLiteral("list")}, {}, &code);
    EXPECT_TRUE(list.isEmpty());
    // With no account left, compact has nothing to do and still ends with 0, whereas deleting an
    // unknown name below ends with 1.
    Admin(data, {QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("30")}, {}, &code);
    EXPECT_EQ(code, 0);
    Admin(data, {QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("nobody")}, {}, &code);
    EXPECT_EQ(code, 1);
}

// Accounts registered and never used (a flood of registrations, say):
// "user list" shows them never logged in to, and "compact --unused-days 30"
// removes those made 30 days ago or more that hold no synchronised data,
// logged in to or not (a script logs in for nothing); one that
// synchronised, and one made lately, stay. From a script it removes only
// with --yes: without it nothing goes, the accounts it would remove are
// listed and it ends with 2, saying to pass --yes; --dry-run lists them
// and removes nothing.
TEST(ServerAdmin, AccountsWithoutSynchronisedDataAreListedAndRemovedAfterDays)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/server");
    // Taken once, so that the ages below agree with each other. The program reads the clock
    // itself, a little later, which can only make the accounts older.
    const qint64 now = QDateTime::currentSecsSinceEpoch(), day = 86400;
    {
        TSqliteServerStore store(data, TransferKey());
        store.CreateAccount(QStringLiteral("flood1"), QStringLiteral("h"), now - 40 * day, 1 << 20);
        // Old enough by a minute: created 30 days and 60 seconds ago. Its login, 29 days ago, is
        // inside the limit and must not save it.
        const QString loggedIn =
            store.CreateAccount(QStringLiteral("flood2"), QStringLiteral("h"), now - 30 * day - 60, 1 << 20).AccountID;
        store.SetLastLogin(loggedIn, now - 29 * day);
        // Older than both flood accounts and last logged in to 200 days ago, so neither date
        // protects it. Only the merge committed below does, even though it brings no rows.
        const QString used = store.CreateAccount(QStringLiteral("used"), QStringLiteral("h"), now - 400 * day, 1 << 20).AccountID;
        store.SetLastLogin(used, now - 200 * day);
        store.OpenAccount(used)->BeginMerge(NewDeviceTag())->Commit({}, 7);
        store.CreateAccount(QStringLiteral("lately"), QStringLiteral("h"), now - 29 * day, 1 << 20);
    }
    int code = -1;
    // Maps each account's name, the text before the first tab, to its whole line. The map sorts
    // its keys, so the lists of names compared below must be in alphabetical order. Each call runs
    // the program and overwrites code.
    const auto lines = [&] {
        QMap<QString, QByteArray> byName;
        for (const QByteArray& line : Admin(data, {QStringLiteral("user"), QStringLiteral("list")}, {}, &code).split('\n'))
            if (!line.isEmpty())
                byName.insert(QString::fromUtf8(line.left(line.indexOf('\t'))), line);
        return byName;
    };
    const QMap<QString, QByteArray> before = lines();
    EXPECT_EQ(code, 0);
    // Stops the test here because looking up a missing name in the map gives an empty line, and
    // the checks for an absent "never" would then pass wrongly.
    ASSERT_EQ(before.size(), 4);
    EXPECT_TRUE(before[QStringLiteral("flood1")].contains("\tnever\t")) << before[QStringLiteral("flood1")].toStdString();
    EXPECT_TRUE(before[QStringLiteral("lately")].contains("\tnever\t"));
    EXPECT_FALSE(before[QStringLiteral("flood2")].contains("never"));
    EXPECT_FALSE(before[QStringLiteral("used")].contains("never"));
    const QStringList all{QStringLiteral("flood1"), QStringLiteral("flood2"), QStringLiteral("lately"), QStringLiteral("used")};
    const QStringList unused{QStringLiteral("--unused-days"), QStringLiteral("30")};
    const struct {
        const char* Name;
        QStringList Extra;
        int Code;
        const char* Says;
    } unconfirmed[] = {
        {"without --yes", {}, 2, "Would remove\tflood1\nWould remove\tflood2\n"},
        {"--dry-run", {QStringLiteral("--dry-run")}, 0, "Would remove\tflood1\nWould remove\tflood2\nWould remove 2 accounts"},
    };
    for (const auto& c : unconfirmed) {
        QByteArray err;
        // Started directly and not through Admin, because the hint about --yes is looked for in
        // the error output, which Admin does not hand on.
        const QByteArray out = TestSupport::RunProcess(
            QStringLiteral(DAYMARK_SERVER_BIN),
            QStringList{QStringLiteral("--data"), data, QStringLiteral("compact")} + unused + c.Extra, {}, &code, &err);
        // Must come before lines() is called below, which replaces code with the exit code of
        // "user list".
        EXPECT_EQ(code, c.Code) << c.Name;
        EXPECT_TRUE(out.contains(c.Says)) << c.Name << ": " << out.toStdString();
        // The hint belongs to the refusal only: it must be there with code 2 and absent from the
        // dry run, which ends with 0.
        EXPECT_EQ(err.contains("--yes"), c.Code != 0) << c.Name << ": " << err.toStdString();
        EXPECT_EQ(lines().keys(), all) << c.Name << ": nothing removed";
    }
    const QByteArray out = Admin(data, QStringList{QStringLiteral("compact")} + unused + QStringList{QStringLiteral("--yes")},
                                 {}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains("Removed\tflood1\nRemoved\tflood2\nRemoved 2 accounts that hold no synchronised data"))
        << out.toStdString();
    EXPECT_EQ(lines().keys(), (QStringList{QStringLiteral("lately"), QStringLiteral("used")}));
    // Neither --older-than nor --unused-days is given, so compact refuses with 2, the code for a
    // wrong command line.
    Admin(data, {QStringLiteral("compact")}, {}, &code);
    EXPECT_EQ(code, 2) << "compact names what it drops";
}

// A task row with its DeleteFlag (2: removed for good).
TTransferRow TaskRow(const QString& AKey, qint64 ADeleteFlag)
{
    // Cells stand in the order of Columns, and each cell fills the field that fits its type: Bytes
    // for the text key, Int for the flag.
    TTransferRow row;
    row.Columns = QStringList{QStringLiteral("TaskID"), QStringLiteral("DeleteFlag")};
    TTransferCell key;
    key.Type = TTransferCell::Text;
    key.Bytes = AKey.toUtf8();
    TTransferCell flag;
    flag.Type = TTransferCell::Integer;
    flag.Int = ADeleteFlag;
    row.Cells = {key, flag};
    return row;
}

// Erin's devices: A made a removal 100 days ago, B has been away for 200
// days without fetching it, C fetched it today, and D's fetch of it (while
// a merge held the file) was kept beside the file only. "device list" shows
// each, the one seen last first, D's mark as written; "device forget" takes
// a device for gone, in whatever case its tag is typed (D's mark goes into
// the file first), and refuses a tag the account does not know.
// "compact --older-than 90" then drops the removal, B and D holding nothing
// back, and lists B as due to download in full, which it was not before.
TEST(ServerAdmin, DevicesAreListedAndForgotten)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/server");
    const qint64 now = QDateTime::currentSecsSinceEpoch(), day = 86400;
    const QString a = NewDeviceTag(), b = NewDeviceTag(), c = NewDeviceTag(), d = NewDeviceTag();
    {
        TSqliteServerStore store(data, TransferKey());
        const QString id = store.CreateAccount(QStringLiteral("erin"), QStringLiteral("h"), now, 1 << 30).AccountID;
        auto account = store.OpenAccount(id);
        auto merge = account->BeginMerge(a);
        // "gone" carries DeleteFlag 2 and is the one removal compact may drop; "kept" has 0 and
        // must not be counted, which is why the program speaks of 1 removal below.
        merge->MergeRow(QStringLiteral("Task"), QStringLiteral("gone"), TaskRow(QStringLiteral("gone"), 2));
        merge->MergeRow(QStringLiteral("Task"), QStringLiteral("kept"), TaskRow(QStringLiteral("kept"), 0));
        // The marks below rest on this merge being revision 1: B at 0 has not fetched it, C and D
        // at 1 have.
        ASSERT_EQ(merge->Commit({}, now - 100 * day), 1);
        merge.reset();
        account->SetFetched(b, 0, now - 200 * day);
        account->SetFetched(c, 1, now - 60);
        store.KeepFetchMark({id, d, 1, now - 30, false});
        // The merge and the account are let go before the same file is opened directly and its
        // times are changed.
        account.reset();
        Platform::TSqlDatabase file;
        OpenServerFile(file, store.AccountFile(id), TransferKey(), false);
        // Puts the rows' change time 100 days back, beyond the 90 that compact is given. A's
        // LastSeen is set as well, which places A between C, seen a minute ago, and B, seen 200
        // days ago.
        file.ExecScript(QStringLiteral("UPDATE RowVersion SET ChangedAt = %1;").arg(now - 100 * day));
        file.ExecScript(QStringLiteral("UPDATE Device SET LastSeen = %1 WHERE DeviceTag = '%2';").arg(now - 100 * day).arg(a));
    }
    int code = -1;
    // Runs "device list" and returns its lines without the empty last one. The account is typed as
    // ERIN, so each call also shows that case does not matter. It overwrites code.
    const auto devices = [&] {
        QStringList lines = QString::fromUtf8(Admin(data, {QStringLiteral("device"), QStringLiteral("list"),
                                                           QStringLiteral("ERIN")}, {}, &code))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(code, 0);
        return lines;
    };
    QStringList lines = devices();
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    // The order follows the last sight of each device: D 30 seconds ago, C 60 seconds, A 100 days,
    // B 200 days.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lines[i].startsWith((QStringList{d, c, a, b})[i] + QLatin1Char('\t'))) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\tfetched 1 of 1"))) << "D's mark counts";
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("\tfetched 0 of 1"))) << lines[3].toStdString();

    // The tag is typed in small letters and must still find D.
    Admin(data, {QStringLiteral("device"), QStringLiteral("forget"), QStringLiteral("erin"), d.toLower()}, {}, &code);
    EXPECT_EQ(code, 0);
    Admin(data, {QStringLiteral("device"), QStringLiteral("forget"), QStringLiteral("erin"), NewDeviceTag()}, {}, &code);
    EXPECT_EQ(code, 1) << "no such device";
    Admin(data, {QStringLiteral("device"), QStringLiteral("list"), QStringLiteral("nobody")}, {}, &code);
    EXPECT_EQ(code, 1);
    // "drop" is no device command, so the code is 2; a device or account that does not exist gives
    // 1.
    Admin(data, {QStringLiteral("device"), QStringLiteral("drop"), QStringLiteral("erin")}, {}, &code);
    EXPECT_EQ(code, 2);
    lines = devices();
    ASSERT_EQ(lines.size(), 4);
    // A forgotten device stays in the list but moves behind the others, so D goes from the first
    // line to the last, with its mark still counted.
    EXPECT_TRUE(lines[3].startsWith(d + QStringLiteral("\tforgotten\tfetched 1 of 1"))) << lines[3].toStdString();
    {
        TSqliteServerStore store(data, TransferKey());
        EXPECT_TRUE(store.FetchMarks().isEmpty()) << "D's mark went into the file";
    }

    QByteArray out = Admin(data, {QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("90"),
                                  QStringLiteral("--dry-run")}, {}, &code);
    // The one device is B. A has also been unseen for more than 90 days, but it made the removal
    // itself and so misses nothing.
    EXPECT_TRUE(out.contains("Would drop 1 removals\n1 devices unseen for longer than that would miss")) << out.toStdString();
    // The dry run reports B but must not mark it: only the real run may make a device download in
    // full.
    EXPECT_FALSE(devices().join(QLatin1Char('\n')).contains(QStringLiteral("downloads in full")));
    out = Admin(data, {QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("90")}, {}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains("Dropped 1 removals\n1 devices unseen for longer than that missed")) << out.toStdString();
    lines = devices();
    ASSERT_EQ(lines.size(), 4);
    // With D forgotten the order is C, A, B, D, so B is now the third line. The loop below checks
    // that the other three, D included, are not marked.
    EXPECT_TRUE(lines[2].startsWith(b + QLatin1Char('\t'))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\tfetched 0 of 1\tdownloads in full when it comes back")))
        << lines[2].toStdString();
    for (const int i : {0, 1, 3})
        EXPECT_FALSE(lines[i].contains(QStringLiteral("downloads in full"))) << lines[i].toStdString();
}

// Dave's devices uploaded 500 rows, but no login time of his was written
// (the disk was full at each login), so "user list" shows "never": compact
// --unused-days keeps his account and file all the same, and says why.
class ServerAdminOfARunningServer : public TServerProcessTest {};

TEST_F(ServerAdminOfARunningServer, AnAccountThatHoldsDataIsNeverRemovedAsUnused)
{
    // The server runs only for the upload and again for the download at the end. In between it is
    // stopped, while the test edits its directory file and runs the administration commands.
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("dave"), QStringLiteral("pw"));
    const QString rows = FDir.filePath(QStringLiteral("rows.db"));
    QList<TRowSpec> specs;
    for (int i = 0; i < 500; ++i)
        specs << TRowSpec{{QStringLiteral("TaskID"), QStringLiteral("T%1").arg(i)}, {QStringLiteral("Subject"), QStringLiteral("task")}};
    MakeTransferFile(rows, {{QStringLiteral("Task"), specs}});
    // 100 is the finished progress, so the rows are merged before the server is stopped.
    ASSERT_EQ(ClientUpload(Address(), {QStringLiteral("dave"), Digest(QStringLiteral("pw")), NewDeviceTag()}, rows), 100);
    ASSERT_EQ(FServer->Stop(), 0);
    QString file;
    {
        TSqliteServerStore store(DataDir(), TransferKey());
        const TServerAccount dave = *store.FindAccount(QStringLiteral("dave"));
        file = store.AccountFile(dave.AccountID);
        Platform::TSqlDatabase directory;
        OpenServerFile(directory, DataDir() + QStringLiteral("/server.db"), TransferKey(), false);
        // LastLogin 0 is what "user list" shows as "never", and a creation 100 days ago is beyond
        // the 30 given to compact. By its dates alone the account would be removed.
        Platform::TSqlStatement st(directory, QStringLiteral("UPDATE Account SET LastLogin = 0, Created = ? WHERE AccountID = ?"));
        st.BindInt64(1, QDateTime::currentSecsSinceEpoch() - 100 * 86400);
        st.BindText(2, dave.AccountID);
        st.Execute();
    }
    EXPECT_TRUE(Admin({QStringLiteral("user"), QStringLiteral("list")}).contains("\tnever\t"));
    const QByteArray out = Admin({QStringLiteral("compact"), QStringLiteral("--unused-days"), QStringLiteral("30"),
                                  QStringLiteral("--yes")});
    // The account is named together with the reason it stays, and the count is 0 even with --yes,
    // so confirming does not override the data check.
    EXPECT_TRUE(out.contains("Kept\tdave\tnever logged in to, but holds synchronised data")) << out.toStdString();
    EXPECT_TRUE(out.contains("Removed 0 accounts")) << out.toStdString();
    EXPECT_TRUE(Admin({QStringLiteral("user"), QStringLiteral("list")}).startsWith("dave\t"));
    EXPECT_TRUE(QFile::exists(file));
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    // A new device tag stands for a device that has fetched nothing yet, so the download has to
    // bring the account's whole content.
    const QByteArray bytes = ClientDownload(Address(), {QStringLiteral("dave"), Digest(QStringLiteral("pw")), NewDeviceTag()});
    const QString got = FDir.filePath(QStringLiteral("got.db"));
    QFile gotFile(got);
    ASSERT_TRUE(gotFile.open(QIODevice::WriteOnly));
    gotFile.write(bytes);
    // Closed before it is read by path, so that the bytes still buffered are in the file.
    gotFile.close();
    // All 500 rows come back, so compact left the content alone and not just the account's entry
    // and file name.
    EXPECT_EQ(RowCount(ReadTransferRows(got)), 500);
}

} // namespace
