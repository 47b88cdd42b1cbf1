#pragma once
// Shared pieces of the server tests: a clock the test sets, an in-process
// server (store in a temporary folder, jobs run at once, uploads read in
// this process) with connections fed packet by packet, and transfer
// databases made from the shipped template.
#include "server/ServerConnection.h"
#include "server/SqliteServerStore.h"

#include <QMap>
#include <QTemporaryDir>

#include <memory>

namespace ServerTest {

class TTestClock : public IServerClock {
public:
    qint64 NowMs() override { return Ms; }
    qint64 WallSecs() override { return 1700000000 + Ms / 1000; }
    qint64 Ms = 1000;
};

QString TemplateFile();
QByteArray TransferKey();
const TTransferSchema& Schema();

// A digest as clients send it.
QString Digest(const QString& APassword);
// A device tag (GUID without braces) and a client session id (with braces).
QString NewDeviceTag();
QString NewSessionID();

// Request bytes: "Request", the lines, the data part as given.
QByteArray RequestPacket(const QStringList& ALines, const QByteArray& ADataPart = {});
// A data part as a compressed connection sends it.
QByteArray CompressedPart(const QByteArray& ARaw);

struct TReply {
    int Code = -1;               // -1: no reply
    QMap<QString, QString> Values;
    QByteArray Data;             // the raw data of a data packet
    QString Value(const QString& AKey) const { return Values.value(AKey.toLower()); }
};

class TInProcessServer {
public:
    explicit TInProcessServer(const TServerOptions& AOptions = Fast());
    static TServerOptions Fast(); // few hash iterations

    TTestClock Clock;
    QTemporaryDir Dir;
    std::unique_ptr<TSqliteServerStore> Store;
    std::unique_ptr<TDirectUploadReader> Reader;
    TInlineJobRunner Runner;
    std::unique_ptr<TServerCore> Core;
    QStringList LogLines;

    // Registers an account directly; answers its id.
    QString AddAccount(const QString& AName, const QString& APassword);
};

// One connection to a TInProcessServer.
class TTestConnection {
public:
    TTestConnection(TInProcessServer& AServer, int ARole, const QString& AAddress = QStringLiteral("10.0.0.1"));
    bool Admitted() const { return FConnection != nullptr; }
    void SendBytes(const QByteArray& ABytes);
    // Sends a request and answers every packet that came back.
    QList<TReply> Request(const QStringList& ALines, const QByteArray& ADataPart = {});
    // Exactly one reply expected.
    TReply Command(const QStringList& ALines, const QByteArray& ADataPart = {});
    QList<TReply> Replies();
    bool Closing() const { return FConnection && FConnection->Closing(); }
    TServerConnection& Connection() { return *FConnection; }
    bool Login(const QString& AName, const QString& APassword, bool AZip = true);
private:
    TInProcessServer& FServer;
    std::unique_ptr<TServerConnection> FConnection;
    QByteArray FPending;
};

// A transfer database made from the template with the given rows; answers
// the path. Each row is column -> value (QVariant: null, qlonglong, double,
// QString, QByteArray).
using TRowSpec = QMap<QString, QVariant>;
void MakeTransferFile(const QString& APath, const QMap<QString, QList<TRowSpec>>& ARows);
// Columns of a template table that refuse NULL.
QStringList NotNullColumns(const QString& ATable);
// Every row of a transfer database, per table, sorted by key.
QMap<QString, QList<TTransferRow>> ReadTransferRows(const QString& APath);

} // namespace ServerTest
