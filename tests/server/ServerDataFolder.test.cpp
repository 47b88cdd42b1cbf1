// The real server's data folder: one server holds it for its life, and the
// administration commands that change the accounts' files run only while
// none does; what a server killed while it made an account's file left is
// removed at the next start, and a stop at once after the start ends it as
// any other; the options of the tests are only in the tests' build of the
// server; the upload reader's mode, started by hand, says what is wrong.
#include "ServerTestSupport.h"

#include "TestSupport.h"
#include "server/DataFolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

#include <thread>

using namespace ServerTest;

namespace {

struct TRun {
    int Code = -1;
    QByteArray Out, Err;
};

TRun RunProgram(const QString& AProgram, const QStringList& AArgs, const QByteArray& AInput = {})
{
    TRun run;
    run.Out = TestSupport::RunProcess(AProgram, AArgs, AInput, &run.Code, &run.Err);
    return run;
}

class ServerDataFolder : public TServerProcessTest {
protected:
    TRun AdminRun(const QStringList& AArgs)
    {
        return RunProgram(QStringLiteral(DAYMARK_SERVER_BIN),
                   QStringList{QStringLiteral("--data"), DataDir(), QStringLiteral("--hash-iterations"),
                               QStringLiteral("1000")}
                       + AArgs);
    }
};

QByteArray Stored(const TRun& ARun)
{
    return "code " + QByteArray::number(ARun.Code) + ": " + ARun.Out + ARun.Err;
}

} // namespace

// While the server runs, compact and user delete (which change the
// accounts' files the server holds open) change nothing: each says which
// server holds the folder, what to do instead, and ends with 1; user list,
// disable and enable (server.db alone) work beside it. A second server on
// the same folder does not start. Once the server has stopped, both
// commands work. While a command holds the folder, the server does not
// start either, and another such command says to wait for it.
TEST_F(ServerDataFolder, CommandsThatChangeAccountFilesRunOnlyWhileNoServerHoldsTheFolder)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("alice"), QStringLiteral("pw"));
    Register(QStringLiteral("bob"), QStringLiteral("pw"));
    const QString rows = FDir.filePath(QStringLiteral("rows.db"));
    MakeTransferFile(rows, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T1")}}}}});
    for (const QString& name : {QStringLiteral("alice"), QStringLiteral("bob")})
        ASSERT_EQ(ClientUpload(Address(), {name, Digest(QStringLiteral("pw")), NewDeviceTag()}, rows), 100);
    const QString server = QStringLiteral("daymark-server (process %1)").arg(FServer->Pid());
    const auto accountFiles = [&] {
        return QDir(DataDir() + QStringLiteral("/accounts")).entryList({QStringLiteral("*.db")}, QDir::Files);
    };
    ASSERT_EQ(accountFiles().size(), 2);

    const struct {
        QStringList Args;
        const char* Says;
    } refused[] = {
        {{QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("0")}, "run compact again"},
        {{QStringLiteral("compact"), QStringLiteral("--unused-days"), QStringLiteral("0"), QStringLiteral("--yes")},
         "run compact again"},
        {{QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("bob")}, "\"user disable bob\" works while"},
    };
    for (const auto& c : refused) {
        const TRun run = AdminRun(c.Args);
        const std::string name = c.Args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.Code, 1) << name << ": " << Stored(run).toStdString();
        EXPECT_TRUE(run.Err.contains(server.toUtf8())) << name << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains("nothing was changed. Stop the server")) << name << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(c.Says)) << name << ": " << run.Err.toStdString();
    }
    EXPECT_EQ(accountFiles().size(), 2);
    EXPECT_EQ(AdminRun({QStringLiteral("user"), QStringLiteral("list")}).Out.count('\n'), 2);
    for (const char* verb : {"disable", "enable"})
        EXPECT_EQ(AdminRun({QStringLiteral("user"), QLatin1String(verb), QStringLiteral("bob")}).Code, 0) << verb;
    EXPECT_EQ(ClientUpload(Address(), {QStringLiteral("bob"), Digest(QStringLiteral("pw")), NewDeviceTag()}, rows), 100);

    TestSupport::CloudServerProcess second(QStringLiteral(DAYMARK_SERVER_BIN), DataDir());
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(second.Log().contains("The data folder " + DataDir().toUtf8() + " is in use by " + server.toUtf8()))
        << second.Log().right(1000).toStdString();

    ASSERT_EQ(FServer->Stop(), 0);
    TRun run = AdminRun({QStringLiteral("compact"), QStringLiteral("--older-than"), QStringLiteral("0")});
    EXPECT_EQ(run.Code, 0) << Stored(run).toStdString();
    EXPECT_TRUE(run.Out.contains("Dropped 0 removals")) << run.Out.toStdString();
    run = AdminRun({QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("bob")});
    EXPECT_EQ(run.Code, 0) << Stored(run).toStdString();
    EXPECT_EQ(accountFiles().size(), 1);

    {
        // A command at work holds the folder.
        TDataFolderLock held;
        QString holding, error;
        ASSERT_TRUE(held.Take(DataDir(), QStringLiteral("compact"), holding, error)) << error.toStdString();
        const QString command = QStringLiteral("compact (process %1)").arg(QCoreApplication::applicationPid());
        TestSupport::CloudServerProcess blocked(QStringLiteral(DAYMARK_SERVER_BIN), DataDir());
        EXPECT_FALSE(blocked.Start());
        EXPECT_TRUE(blocked.Log().contains("is in use by " + command.toUtf8())) << blocked.Log().right(1000).toStdString();
        run = AdminRun({QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("alice")});
        EXPECT_EQ(run.Code, 1);
        EXPECT_TRUE(run.Err.contains("which " + command.toUtf8() + " holds now; nothing was changed. Run user delete "
                                                                   "again once that has ended."))
            << run.Err.toStdString();
        EXPECT_EQ(accountFiles().size(), 1);
    }
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    EXPECT_EQ(ClientUpload(Address(), {QStringLiteral("alice"), Digest(QStringLiteral("pw")), NewDeviceTag()}, rows), 100);
}

// A server killed while it made an account's file left it under its name
// of making, with its journal and log; the next start removes them (and
// says so), and leaves the account files and everything else as they are.
TEST_F(ServerDataFolder, WhatAFileBeingMadeLeftGoesAtTheNextStart)
{
    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    Register(QStringLiteral("alice"), QStringLiteral("pw"));
    const QString rows = FDir.filePath(QStringLiteral("rows.db"));
    MakeTransferFile(rows, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T1")}}}}});
    ASSERT_EQ(ClientUpload(Address(), {QStringLiteral("alice"), Digest(QStringLiteral("pw")), NewDeviceTag()}, rows), 100);
    ASSERT_EQ(FServer->Stop(), 0);

    const QDir accounts(DataDir() + QStringLiteral("/accounts"));
    const QStringList kept = accounts.entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString made = accounts.filePath(id + QStringLiteral(".db.new-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    {
        Platform::TSqlDatabase half;
        OpenServerFile(half, made, TransferKey(), true);
        half.ExecScript(QStringLiteral("CREATE TABLE AccountState (Revision INTEGER NOT NULL);"));
    }
    for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile file(made + suffix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(512, 'j'));
    }
    const QString other = accounts.filePath(QStringLiteral("notes.txt"));
    QFile(other).open(QIODevice::WriteOnly);

    Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
    EXPECT_TRUE(FServer->Log().contains("Removed 4 unfinished account files an earlier run left"))
        << FServer->Log().right(2000).toStdString();
    EXPECT_TRUE(accounts.entryList({QStringLiteral("*.new-*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(accounts.entryList({QStringLiteral("*.db"), QStringLiteral("*.txt")}, QDir::Files),
              kept + QStringList{QStringLiteral("notes.txt")});
    const QByteArray bytes = ClientDownload(Address(), {QStringLiteral("alice"), Digest(QStringLiteral("pw")), NewDeviceTag()});
    const QString got = FDir.filePath(QStringLiteral("got.db"));
    QFile gotFile(got);
    ASSERT_TRUE(gotFile.open(QIODevice::WriteOnly));
    gotFile.write(bytes);
    gotFile.close();
    EXPECT_EQ(RowCount(ReadTransferRows(got)), 1);
}

// A stop asked for the moment the server says "LISTENING" (as a script or a
// test that restarts it may) ends it as any other stop: it logs "Stopping"
// and ends with 0, ten times over. (The signals were taken only after that
// line: such a SIGTERM killed it unended.)
TEST_F(ServerDataFolder, AStopAtOnceAfterTheStartEndsTheServerAsAnyOther)
{
    for (int i = 0; i < 10; ++i) {
        Start({QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
        ASSERT_EQ(FServer->Stop(), 0) << i;
    }
    EXPECT_EQ(FServer->Log().count("\nStopping\n"), 10) << FServer->Log().right(2000).toStdString();
}

// The options of the tests (--max-seconds, --test-disk-size, which walks
// the data folder for every upload piece) are unknown to daymark-server,
// which neither takes nor lists them; the tests' build takes them.
TEST(ServerTestOptions, OnlyTheTestsBuildOfTheServerTakesThem)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    for (const char* option : {"--max-seconds", "--test-disk-size"}) {
        // (Taken, it would have served for a second.)
        const TRun shipped = RunProgram(QStringLiteral(DAYMARK_SERVER_BIN),
                                        {QStringLiteral("--data"), data, QStringLiteral("--listen"),
                                         QStringLiteral("127.0.0.1:0"), QLatin1String(option), QStringLiteral("100000000"),
                                         QStringLiteral("--max-seconds"), QStringLiteral("1")});
        EXPECT_EQ(shipped.Code, 2) << option;
        EXPECT_TRUE(shipped.Err.startsWith("Unknown option " + QByteArray(option))) << shipped.Err.left(200).toStdString();
        const TRun help = RunProgram(QStringLiteral(DAYMARK_SERVER_BIN), {QStringLiteral("--help")});
        EXPECT_FALSE(help.Err.contains(option)) << option;
        EXPECT_TRUE(RunProgram(QStringLiteral(DAYMARK_SERVER_TEST_BIN), {QStringLiteral("--help")}).Err.contains(option)) << option;
    }
    QElapsedTimer clock;
    clock.start();
    const TRun test = RunProgram(QStringLiteral(DAYMARK_SERVER_TEST_BIN),
                          {QStringLiteral("--data"), data, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                           QStringLiteral("--max-seconds"), QStringLiteral("1"), QStringLiteral("--test-disk-size"),
                           QStringLiteral("100000000")});
    EXPECT_EQ(test.Code, 0) << Stored(test).toStdString();
    EXPECT_TRUE(test.Err.contains("--max-seconds reached; stopping")) << test.Err.toStdString();
    EXPECT_LT(clock.elapsed(), 60000);
}

// An operator's service file written for an older server, which counted the
// accounts of all networks together, still starts this one, which says at
// start (in its log, its standard error) that the count no longer applies
// and what does: an operator's 0, which closed registration, closes
// nothing now, and the log says so.
TEST(ServerTestOptions, TheOlderCountOfAllAccountsStillStartsAndSaysItNoLongerApplies)
{
    const struct {
        QStringList Args;
        const char* Says;
    } cases[] = {
        {{QStringLiteral("--accounts-per-hour"), QStringLiteral("60")},
         "--accounts-per-hour 60 no longer applies and is ignored: no count of the accounts of all networks together "
         "is kept; registration is open (--registration closed closes it); each network (an IPv4 /24, an IPv6 /48) "
         "makes at most 20 accounts an hour (--accounts-per-network N) and each address 5 (--accounts-per-address N)"},
        {{QStringLiteral("--accounts-per-hour"), QStringLiteral("0"), QStringLiteral("--accounts-per-network"),
          QStringLiteral("3")},
         "registration is OPEN: --accounts-per-hour 0 no longer closes it, --registration closed does; each network "
         "(an IPv4 /24, an IPv6 /48) makes at most 3 accounts an hour"},
        {{QStringLiteral("--registration"), QStringLiteral("closed"), QStringLiteral("--accounts-per-hour"),
          QStringLiteral("0")},
         "registration is closed (--registration closed)"},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        QTemporaryDir dir;
        const TRun run = RunProgram(QStringLiteral(DAYMARK_SERVER_TEST_BIN),
                                    QStringList{QStringLiteral("--data"), dir.filePath(QStringLiteral("data")),
                                                QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                QStringLiteral("--max-seconds"), QStringLiteral("1")}
                                        + c.Args);
        EXPECT_EQ(run.Code, 0) << Stored(run).toStdString();
        EXPECT_TRUE(run.Out.contains("LISTENING")) << "it started";
        if (c.Says) {
            EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
        } else {
            EXPECT_FALSE(run.Err.contains("accounts-per-hour")) << run.Err.toStdString();
        }
    }
}

// The mode the server starts its upload reader in, started by hand, ends
// at once with 2 and says what is wrong (it said "not an error").
TEST(ServerReadUploadMode, StartedByHandItSaysWhatIsWrong)
{
    QTemporaryDir dir;
    const QString upload = dir.filePath(QStringLiteral("upload.db"));
    MakeTransferFile(upload, {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T1")}}}}});
    const struct {
        QString File;
        QByteArray Input;
        const char* Says;
    } cases[] = {
        {QStringLiteral("/nonexistent"), {}, "--read-upload: /nonexistent does not exist"},
        {dir.path(), {}, "is not a file"},
        {upload, {}, "no transfer key (in hex) on standard input"},
        {upload, "\n", "no transfer key (in hex) on standard input"},
        {upload, "00ff\n", "file is encrypted or is not a database"},
    };
    for (const auto& c : cases) {
        const TRun run = RunProgram(QStringLiteral(DAYMARK_SERVER_BIN), {QStringLiteral("--read-upload"), c.File}, c.Input);
        EXPECT_EQ(run.Code, 2) << c.Says;
        EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
        EXPECT_FALSE(run.Err.contains("not an error")) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << c.Says;
    }
    const TRun read = RunProgram(QStringLiteral(DAYMARK_SERVER_BIN), {QStringLiteral("--read-upload"), upload},
                          TransferKey().toHex() + '\n');
    EXPECT_EQ(read.Code, 0) << read.Err.toStdString();
    EXPECT_FALSE(read.Out.isEmpty());
}
