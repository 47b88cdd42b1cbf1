// The real daymark-server on loopback, driven by the program's own client
// classes: registration, uploads of every synchronised table, change files
// per installation, resumed uploads, downloads from a position, and uploads
// the server must refuse.
#include "ServerTestSupport.h"

#include "CloudServerProcess.h"
#include "TestSupport.h"
#include "sync/ClientSocket.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

QString ServerProgram()
{
    return QStringLiteral(DAYMARK_SERVER_BIN);
}

class ServerSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server = std::make_unique<TestSupport::CloudServerProcess>(
            ServerProgram(), Dir.path() + QStringLiteral("/server"),
            QStringList{QStringLiteral("--hash-iterations"), QStringLiteral("1000")});
        ASSERT_TRUE(Server->Start()) << Server->Log().toStdString();
        TClientUserRegisterSocket reg;
        reg.Connect(Server->Host(), Server->Port());
        ASSERT_TRUE(reg.DoCmdRegister(QStringLiteral("alice"), Digest(QStringLiteral("secret")))) << reg.ErrorString().toStdString();
        A = {QStringLiteral("alice"), Digest(QStringLiteral("secret")), NewDeviceTag()};
        B = {QStringLiteral("alice"), Digest(QStringLiteral("secret")), NewDeviceTag()};
    }
    void TearDown() override
    {
        if (Server)
            EXPECT_EQ(Server->Stop(), 0) << Server->Log().toStdString();
    }

    template <typename TSocket>
    void Open(TSocket& s, const TInstallation& who)
    {
        s.Connect(Server->Host(), Server->Port());
        ASSERT_TRUE(s.DoCmdLoginMD5(who.User, who.Digest)) << s.ErrorString().toStdString();
    }

    TServerAddress Address() const { return {Server->Host(), Server->Port()}; }
    int Upload(const TInstallation& who, const QString& file, bool* serverFull = nullptr)
    {
        return ClientUpload(Address(), who, file, serverFull);
    }
    QByteArray Download(const TInstallation& who, bool full = false) { return ClientDownload(Address(), who, full); }

    QMap<QString, QList<TTransferRow>> DownloadRows(const TInstallation& who, bool full = false)
    {
        const QString file = Dir.path() + QStringLiteral("/down-%1.db").arg(++FFiles);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Download(who, full));
        out.close();
        return ReadTransferRows(file);
    }

    bool Status(const TInstallation& who)
    {
        TClientSyncDownloadSocket s;
        Open(s, who);
        bool status = false;
        EXPECT_TRUE(s.DoCmdDataStatus(who.Tag, status)) << s.ErrorString().toStdString();
        return status;
    }

    QString File(const QString& name, const QMap<QString, QList<TRowSpec>>& rows)
    {
        const QString path = Dir.path() + QLatin1Char('/') + name;
        MakeTransferFile(path, rows);
        return path;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TestSupport::CloudServerProcess> Server;
    TInstallation A, B;
    int FFiles = 0;
};

// Two rows in every synchronised table, with values of every storage class:
// NULL, negative integers, reals, CJK text with CR LF and "=", blobs, and
// one blob of 1 MB.
QMap<QString, QList<TRowSpec>> AllTables(const QString& prefix)
{
    QMap<QString, QList<TRowSpec>> rows;
    QByteArray big(1 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131) & 0xFF);
    bool bigPlaced = false;
    for (const TTransferTable& table : Schema().Tables()) {
        const QStringList notNull = NotNullColumns(table.Name);
        for (int n = 0; n < 2; ++n) {
            TRowSpec row;
            for (int c = 0; c < table.Columns.size(); ++c) {
                const QString& column = table.Columns[c];
                if (column == table.KeyColumn) {
                    row.insert(column, QStringLiteral("%1-%2-%3").arg(prefix, table.Name).arg(n));
                    continue;
                }
                switch ((c + n) % 5) {
                case 0: row.insert(column, notNull.contains(column) ? QVariant(qlonglong(0)) : QVariant()); break;
                case 1: row.insert(column, qlonglong(-86400LL * (c + 1))); break;
                case 2: row.insert(column, 1.25 + c); break;
                case 3: row.insert(column, QStringLiteral("中文 %1\r\n键=值").arg(c)); break;
                default:
                    if (!bigPlaced) {
                        row.insert(column, big);
                        bigPlaced = true;
                    } else {
                        row.insert(column, QByteArray("\x00\x01\xff", 3));
                    }
                }
            }
            rows[table.Name] << row;
        }
    }
    return rows;
}

void ExpectSameRows(const QMap<QString, QList<TTransferRow>>& expected, const QMap<QString, QList<TTransferRow>>& actual)
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QList<TTransferRow> got = actual.value(it.key());
        ASSERT_EQ(got.size(), it.value().size()) << it.key().toStdString();
        for (qsizetype i = 0; i < got.size(); ++i) {
            const TTransferRow& want = it.value()[i];
            for (qsizetype c = 0; c < want.Columns.size(); ++c) {
                const TTransferCell* cell = got[i].Cell(want.Columns[c]);
                ASSERT_TRUE(cell) << it.key().toStdString() << "." << want.Columns[c].toStdString();
                EXPECT_EQ(cell->Type, want.Cells[static_cast<size_t>(c)].Type)
                    << it.key().toStdString() << "." << want.Columns[c].toStdString();
                EXPECT_TRUE(*cell == want.Cells[static_cast<size_t>(c)])
                    << it.key().toStdString() << "." << want.Columns[c].toStdString();
            }
        }
    }
}

TEST_F(ServerSync, RowsTravelBetweenInstallationsValueForValue)
{
    const QString upA = File(QStringLiteral("a1.db"), AllTables(QStringLiteral("A")));
    bool full = false;
    ASSERT_EQ(Upload(A, upA, &full), 100) << Server->Log().toStdString();
    EXPECT_TRUE(full) << "an empty account asks for everything";
    EXPECT_FALSE(Status(A)) << "its own upload is nothing new to A";
    EXPECT_TRUE(Status(B)) << "a new installation has rows to fetch";

    const auto sent = ReadTransferRows(upA);
    const auto atB = DownloadRows(B);
    EXPECT_EQ(RowCount(atB), RowCount(sent));
    EXPECT_EQ(atB.size(), Schema().Tables().size());
    ExpectSameRows(sent, atB);
    EXPECT_FALSE(Status(B));

    // B changes two rows; A's next change file holds only those.
    TRowSpec task = {{QStringLiteral("TaskID"), QStringLiteral("A-Task-0")}, {QStringLiteral("Subject"), QStringLiteral("改了")}};
    TRowSpec contact = {{QStringLiteral("ContactID"), QStringLiteral("A-ContactMain-1")},
                        {QStringLiteral("FullName"), QStringLiteral("李四")}};
    const QString upB = File(QStringLiteral("b1.db"), {{QStringLiteral("Task"), {task}}, {QStringLiteral("ContactMain"), {contact}}});
    ASSERT_EQ(Upload(B, upB, &full), 100);
    EXPECT_FALSE(full);
    EXPECT_TRUE(Status(A));
    const auto atA = DownloadRows(A);
    ASSERT_EQ(RowCount(atA), 2);
    ASSERT_EQ(atA.value(QStringLiteral("Task")).size(), 1);
    const TTransferRow changed = atA.value(QStringLiteral("Task")).first();
    EXPECT_EQ(QString::fromUtf8(changed.Cell(QStringLiteral("Subject"))->Bytes), QStringLiteral("改了"));
    // An uploaded row is whole (its file holds every column): A gets B's
    // row value for value, the columns B left at their defaults included.
    const TTransferRow uploaded = ReadTransferRows(upB).value(QStringLiteral("Task")).first();
    for (qsizetype c = 0; c < uploaded.Columns.size(); ++c)
        if (uploaded.Columns[c] != QLatin1String("UpdateDT") && uploaded.Columns[c] != QLatin1String("ClientModify")) {
            const TTransferCell* cell = changed.Cell(uploaded.Columns[c]);
            ASSERT_TRUE(cell) << uploaded.Columns[c].toStdString();
            EXPECT_TRUE(*cell == uploaded.Cells[static_cast<size_t>(c)]) << uploaded.Columns[c].toStdString();
        }
    EXPECT_FALSE(Status(A));

    // The same upload again changes nothing: nobody has to download.
    ASSERT_EQ(Upload(B, upB), 100);
    EXPECT_FALSE(Status(A));

    // A full download gives A its own rows too.
    EXPECT_EQ(RowCount(DownloadRows(A, true)), RowCount(sent));
}

TEST_F(ServerSync, NothingToSendIsAFileWithEmptyTables)
{
    const auto rows = DownloadRows(A);
    EXPECT_EQ(rows.size(), Schema().Tables().size());
    EXPECT_EQ(RowCount(rows), 0);
}

TEST_F(ServerSync, AnUploadCutShortResumesOnANewConnection)
{
    TRowSpec row = {{QStringLiteral("TaskID"), QStringLiteral("T1")}, {QStringLiteral("Subject"), QString(200000, QLatin1Char('x'))}};
    const QString file = File(QStringLiteral("cut.db"), {{QStringLiteral("Task"), {row}}});
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    ASSERT_GT(bytes.size(), 65536);
    QString session;
    {
        TClientSyncUploadSocket s;
        Open(s, A);
        bool full = false;
        ASSERT_TRUE(s.DoCmdSession(NewSessionID(), A.Tag, session, full));
        std::int64_t position = -1;
        ASSERT_TRUE(s.DoCmdUpload(position));
        EXPECT_EQ(position, 0);
        ASSERT_TRUE(s.DoCmdData(bytes.constData(), 32768));
        ASSERT_TRUE(s.DoCmdActive()); // the piece is stored before the next reply
    }
    TClientSyncUploadSocket s;
    Open(s, A);
    QString again;
    bool full = false;
    ASSERT_TRUE(s.DoCmdSession(session, A.Tag, again, full));
    EXPECT_EQ(again, session);
    std::int64_t position = -1;
    ASSERT_TRUE(s.DoCmdUpload(position));
    ASSERT_EQ(position, 32768);
    for (qsizetype at = position; at < bytes.size(); at += 32768)
        ASSERT_TRUE(s.DoCmdData(bytes.constData() + at, static_cast<int>(std::min<qsizetype>(32768, bytes.size() - at))));
    ASSERT_TRUE(s.DoCmdEof(bytes.size())) << s.ErrorString().toStdString();
    ASSERT_EQ(WaitProgress(s), 100);
    const auto rows = DownloadRows(B);
    ASSERT_EQ(rows.value(QStringLiteral("Task")).size(), 1);
    EXPECT_EQ(rows.value(QStringLiteral("Task")).first().Cell(QStringLiteral("Subject"))->Bytes.size(), 200000);

    // A session id quoted by another device starts a new session.
    TClientSyncUploadSocket other;
    Open(other, B);
    ASSERT_TRUE(other.DoCmdSession(session, B.Tag, again, full));
    EXPECT_NE(again, session);
}

TEST_F(ServerSync, DownloadFromAPosition)
{
    ASSERT_EQ(Upload(A, File(QStringLiteral("a.db"), AllTables(QStringLiteral("A")))), 100);
    TClientSyncDownloadSocket s;
    Open(s, B);
    QString session;
    ASSERT_TRUE(s.DoCmdSession(NewSessionID(), B.Tag, session, false));
    ASSERT_EQ(WaitProgress(s), 100);
    const auto receive = [&](std::int64_t count) { return ReceiveData(s, count); };
    std::int64_t size = 0;
    ASSERT_TRUE(s.DoCmdDownload(0, size));
    const QByteArray whole = receive(size);
    ASSERT_GT(whole.size(), 100000);
    const std::int64_t k = 70000;
    ASSERT_TRUE(s.DoCmdDownload(k, size));
    ASSERT_EQ(size, whole.size());
    EXPECT_TRUE(receive(size - k) == whole.mid(k));
    // Equal to the size: the answer and no data packet; the next command
    // is answered next.
    ASSERT_TRUE(s.DoCmdDownload(size, size));
    int progress = 0;
    ASSERT_TRUE(s.DoCmdProgress(progress));
    EXPECT_EQ(progress, 100);
    // Beyond the size.
    EXPECT_FALSE(s.DoCmdDownload(size + 1, size));
    EXPECT_EQ(s.ErrorCode(), 131080u);
    EXPECT_TRUE(s.DoCmdCompleted());
}

TEST_F(ServerSync, HostileUploadsAreRefused)
{
    const QString good = File(QStringLiteral("good.db"), {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("T")}}}}});
    ASSERT_EQ(Upload(A, good), 100);

    const auto variant = [&](const QString& name, const std::function<void(Platform::TSqlDatabase&)>& change) {
        const QString path = File(name, {});
        Platform::TSqlDatabase db;
        db.Open(path, TransferKey());
        change(db);
        db.Close();
        return path;
    };
    QString notSqlite = Dir.path() + QStringLiteral("/noise.db");
    {
        QFile f(notSqlite);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(70000, 'n'));
    }
    QString otherKey = Dir.path() + QStringLiteral("/otherkey.db");
    {
        Platform::TSqlDatabase db;
        db.Open(otherKey, "another key", true);
        db.ExecScript(QStringLiteral("CREATE TABLE Task (TaskID TEXT); INSERT INTO Task VALUES ('X');"));
    }
    QString wide = variant(QStringLiteral("wide.db"), [](Platform::TSqlDatabase& db) {
        QStringList columns;
        for (int i = 0; i < 1990; ++i)
            columns << QStringLiteral("c%1 INTEGER").arg(i);
        db.ExecScript(QStringLiteral("DROP TABLE Dream; CREATE TABLE Dream (DreamID TEXT, %1);").arg(columns.join(QLatin1Char(','))));
    });
    const QString uploads[] = {
        notSqlite,
        otherKey,
        variant(QStringLiteral("extra.db"), [](auto& db) { db.ExecScript(QStringLiteral("CREATE TABLE Extra (x);")); }),
        variant(QStringLiteral("trigger.db"), [](auto& db) {
            db.ExecScript(QStringLiteral("CREATE TRIGGER t AFTER INSERT ON Task BEGIN DELETE FROM Dream; END;"));
        }),
        variant(QStringLiteral("view.db"), [](auto& db) { db.ExecScript(QStringLiteral("CREATE VIEW v AS SELECT 1;")); }),
        variant(QStringLiteral("column.db"), [](auto& db) { db.ExecScript(QStringLiteral("ALTER TABLE Task ADD Smuggled TEXT;")); }),
        wide,
    };
    for (const QString& upload : uploads) {
        EXPECT_EQ(Upload(B, upload), -1) << upload.toStdString();
        EXPECT_TRUE(Server->Running());
    }
    // The account is as it was: B still fetches the one good row only.
    const auto rows = DownloadRows(B);
    EXPECT_EQ(RowCount(rows), 1);
}

TEST_F(ServerSync, OneAccountNeverSeesAnother)
{
    ASSERT_EQ(Upload(A, File(QStringLiteral("a.db"), AllTables(QStringLiteral("A")))), 100);
    TClientUserRegisterSocket reg;
    reg.Connect(Server->Host(), Server->Port());
    ASSERT_TRUE(reg.DoCmdRegister(QStringLiteral("mallory"), Digest(QStringLiteral("m"))));
    TInstallation m{QStringLiteral("mallory"), Digest(QStringLiteral("m")), A.Tag};
    EXPECT_FALSE(Status(m));
    EXPECT_EQ(RowCount(DownloadRows(m, true)), 0);
}

TEST_F(ServerSync, StopsOnSigtermAndKeepsItsData)
{
    ASSERT_EQ(Upload(A, File(QStringLiteral("a.db"), AllTables(QStringLiteral("A")))), 100);
    EXPECT_EQ(Server->Stop(), 0) << Server->Log().right(4000).toStdString();
    ASSERT_TRUE(Server->Start());
    EXPECT_TRUE(Status(B));
    const QString dataDir = Dir.path() + QStringLiteral("/server");
    EXPECT_EQ(QFile::permissions(dataDir) & 0x0077, 0);
    for (const QString& name : QDir(dataDir + QStringLiteral("/accounts")).entryList(QDir::Files))
        EXPECT_EQ(QFile::permissions(dataDir + QStringLiteral("/accounts/") + name) & 0x0077, 0) << name.toStdString();
    EXPECT_FALSE(Server->Log().contains(A.Digest.toLatin1()));
}

} // namespace
