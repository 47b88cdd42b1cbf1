// A device back after compact dropped a removal it had not fetched: a
// client that tells what it fetched (FetchedKey, 0 when it holds nothing)
// reads the keys of those removals and gets "Replace"; one of before, which
// tells nothing, would take "Replace" to drop every row the file lacks, so
// it gets the file of every row without it, each removal a row of its
// table. Each answer merged as the program's own synchronisation merges
// it: the removed row goes, a row the server lacks stays.
#include "ServerTestSupport.h"

#include "core/DataMgr.DMSQLite.h"
#include "sync/CloudSync.Engine.h"
#include "sync/CloudSync.Table.h"
#include "sync/ProtocolDefine.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using namespace ServerTest;

namespace {

QByteArray FileBytes(const QString& APath, const QMap<QString, QList<TRowSpec>>& ARows)
{
    MakeTransferFile(APath, ARows);
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Task rows of a database as "key:DeleteFlag:ClientModify", by key.
QString TaskRows(TDMSQLite& ADb, const QString& ATable = QStringLiteral("Task"))
{
    QStringList rows;
    Platform::TSqlStatement st(ADb.SQLiteConnection(),
                               QStringLiteral("SELECT TaskID || ':' || IFNULL(DeleteFlag, 0) || ':' ||"
                                              " IFNULL(ClientModify, 0) FROM %1 ORDER BY TaskID")
                                   .arg(ATable));
    while (st.Step())
        rows << st.ColumnText(0);
    return rows.join(QLatin1Char(' '));
}

} // namespace

TEST(ServerOlderClients, AClientThatDoesNotReadRemovedKeysIsNeverToldToReplaceItsCopy)
{
    const struct {
        const char* Name;
        QString Fetched; // FetchedKey's value, null: none sent
        bool Replace;
    } cases[] = {
        {"a program of before", QString(), false},
        {"a program that holds no revision", QStringLiteral("0"), true},
        {"a program that fetched revision 1", QStringLiteral("1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TServerOptions options = TInProcessServer::Fast();
        options.ProgressHoldMs = 0;
        TInProcessServer server(options);
        const QString account = server.AddAccount(QStringLiteral("alice"), QStringLiteral("secret"));
        const QString a = NewDeviceTag(), b = NewDeviceTag();
        TTestConnection up(server, 3, QStringLiteral("10.0.0.1"));
        TTestConnection down(server, 2, QStringLiteral("10.0.0.2"));
        ASSERT_TRUE(up.Login(QStringLiteral("alice"), QStringLiteral("secret")));
        ASSERT_TRUE(down.Login(QStringLiteral("alice"), QStringLiteral("secret")));
        const auto upload = [&](const QString& AName, const QMap<QString, QList<TRowSpec>>& ARows) {
            ASSERT_EQ(InProcessUpload(up, a, FileBytes(server.Dir.filePath(AName), ARows)), 0);
            ASSERT_EQ(up.Command({QStringLiteral("Command=Progress")}).Value(QStringLiteral("Progress")),
                      QStringLiteral("100"));
        };
        // B's download: the "Download" reply and the file's bytes; then
        // "Completed".
        const auto download = [&](const QStringList& AExtra, TReply& AReply) {
            QStringList session{QStringLiteral("Command=Session"), QStringLiteral("SessionID=") + NewSessionID(),
                                QStringLiteral("DeviceTag=") + b, QStringLiteral("FullSync=0")};
            EXPECT_EQ(down.Command(session + AExtra).Code, 0);
            EXPECT_EQ(down.Command({QStringLiteral("Command=Progress")}).Value(QStringLiteral("Progress")),
                      QStringLiteral("100"));
            QList<TReply> replies = down.Request({QStringLiteral("Command=Download"), QStringLiteral("Position=0")});
            AReply = replies.isEmpty() ? TReply{} : replies.takeFirst();
            EXPECT_EQ(AReply.Code, 0);
            const qint64 size = AReply.Value(QStringLiteral("FileSize")).toLongLong();
            QByteArray bytes;
            for (int polls = 0; polls < 1000 && bytes.size() < size; ++polls, replies = down.Replies())
                for (const TReply& data : replies)
                    bytes += data.Data;
            EXPECT_EQ(bytes.size(), size);
            EXPECT_EQ(down.Command({QStringLiteral("Command=Completed")}).Code, 0);
            return bytes;
        };

        upload(QStringLiteral("first.db"),
               {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("kept")}},
                                          {{QStringLiteral("TaskID"), QStringLiteral("gone")}}}},
                {QStringLiteral("TaskSummary"), {{{QStringLiteral("TaskSummaryID"), QStringLiteral("S")},
                                                  {QStringLiteral("TaskID"), QStringLiteral("gone")}}}}});
        TReply reply;
        download({}, reply);
        upload(QStringLiteral("removal.db"),
               {{QStringLiteral("Task"), {{{QStringLiteral("TaskID"), QStringLiteral("gone")},
                                           {QStringLiteral("DeleteFlag"), qlonglong(2)}}}},
                {QStringLiteral("TaskSummary"), {{{QStringLiteral("TaskSummaryID"), QStringLiteral("S")},
                                                  {QStringLiteral("TaskID"), QStringLiteral("gone")},
                                                  {QStringLiteral("DeleteFlag"), qlonglong(2)}}}}});
        // B stays away past compact's cut-off (its last visit on the
        // server's clock, the rows' times on the real one): the removal's
        // rows go, their keys stay, and B is due for the keys.
        {
            auto data = server.Store->OpenAccount(account);
            ASSERT_EQ(data->Compact(QDateTime::currentSecsSinceEpoch() + 10, false, server.Store->FetchMarks(account))
                          .Dropped,
                      2);
            ASSERT_GT(data->Device(b)->MissedRevision, 0);
        }

        const QByteArray bytes =
            download(c.Fetched.isNull() ? QStringList() : QStringList{QStringLiteral("Fetched=") + c.Fetched}, reply);
        EXPECT_EQ(reply.Values.contains(QStringLiteral("replace")), c.Replace);
        EXPECT_EQ(server.Store->OpenAccount(account)->Device(b)->MissedRevision, 0) << "the device has the removals";
        const QString file = server.Dir.filePath(QStringLiteral("change.db"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        TDMSQLite change;
        change.Connect(file, false);
        EXPECT_EQ(TaskRows(change).toStdString(), c.Replace ? "kept:0:0" : "gone:2:0 kept:0:0");
        EXPECT_EQ(TaskRows(change, QStringLiteral("TaskSummary")).toStdString(), "")
            << "a summary's row the key alone cannot make is not sent";
        QStringList removed;
        if (c.Replace) {
            Platform::TSqlStatement st(change.SQLiteConnection(),
                                       QStringLiteral("SELECT TableName || ':' || RowKey FROM %1 ORDER BY 1")
                                           .arg(QLatin1String(RemovedKeysTable)));
            while (st.Step())
                removed << st.ColumnText(0);
        }
        EXPECT_EQ(removed.join(QLatin1Char(' ')).toStdString(), c.Replace ? "Task:gone TaskSummary:gone" : "");

        // B's copy holds a row the server lacks (nobody removed it): it
        // stays, whichever answer B got.
        const QString localFile = server.Dir.filePath(QStringLiteral("local.db"));
        MakeTransferFile(localFile,
                         {{QStringLiteral("Task"),
                           {{{QStringLiteral("TaskID"), QStringLiteral("kept")}, {QStringLiteral("ClientModify"), qlonglong(0)}},
                            {{QStringLiteral("TaskID"), QStringLiteral("gone")}, {QStringLiteral("ClientModify"), qlonglong(0)}},
                            {{QStringLiteral("TaskID"), QStringLiteral("mine")}, {QStringLiteral("ClientModify"), qlonglong(0)}}}},
                          {QStringLiteral("TaskSummary"), {{{QStringLiteral("TaskSummaryID"), QStringLiteral("S")},
                                                            {QStringLiteral("TaskID"), QStringLiteral("gone")},
                                                            {QStringLiteral("ClientModify"), qlonglong(0)}}}}});
        TDMSQLite local;
        local.Connect(localFile, false);
        TCloudSyncContext context;
        context.Now = server.Clock.WallSecs();
        for (const char* table : {"Task", "TaskSummary"}) {
            TCloudSyncEngine engine(CloudSyncTable(QLatin1String(table)), context);
            engine.SaveDownloadData(change, local);
            if (c.Replace)
                engine.SettleRowsNotHeld(change, local, true);
        }
        // "mine" goes up again where the program reads the keys; a program
        // of before keeps it as it is.
        EXPECT_EQ(TaskRows(local).toStdString(), c.Replace ? "gone:2:0 kept:0:0 mine:0:1" : "gone:2:0 kept:0:0 mine:0:0");
        EXPECT_EQ(TaskRows(local, QStringLiteral("TaskSummary")).toStdString(), c.Replace ? "gone:2:0" : "gone:0:0");
    }
}
