#pragma once
// TServerHost: the cloud server on TCP. Accepts connections, refusing
// those over the connection limits at once, but when the server is full
// one connection makes room for a new one: the oldest that has not logged
// in; else the one idle longest of the account or address that holds the
// most beyond its share (the connections in all over the accounts, or the
// addresses, holding any); else a logged-in one idle for EvictIdleMs or
// longer. A connection whose login waits for its throttle or its hash
// never makes room (one that seems to have sent nothing has what came
// read first, since its login may be on the way), and an address that
// holds its share already makes room only among those that have not
// logged in. Moves
// bytes between each socket and its TServerConnection, polls every
// connection ten times a second for time-outs and late replies (and at
// once when a job ends, for the polls held for it and the passwords
// hashed), and closes a connection once its handler asks and its output is
// written. Twice a second it asks the store about the accounts logged in
// and closes the connections of one that was disabled or deleted
// meanwhile (by "daymark-server user disable|delete" in another process).
//
// Stop() stops accepting and closes every connection; running jobs are the
// job runner's to wait for.
#include "server/ServerConnection.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

class TServerHost : public QObject {
public:
    explicit TServerHost(TServerCore& ACore, QObject* AParent = nullptr);
    ~TServerHost() override;

    bool Listen(const QHostAddress& AAddress, quint16 APort, QString& AError);
    quint16 Port() const;
    void Stop();
    int ConnectionCount() const { return static_cast<int>(FConnections.size()); }

private:
    struct TPeer {
        QTcpSocket* Socket = nullptr;
        std::unique_ptr<TServerConnection> Handler;
    };
    void Accept();
    void Pump(QTcpSocket* ASocket);
    void Drop(QTcpSocket* ASocket);
    void PollAll();
    void PollConnections();
    // Closes a connection for one from ANewcomer (see above); false when
    // none may go.
    bool MakeRoom(const QString& ANewcomer);
    void CloseRemovedAccounts();

    TServerCore& FCore;
    QTcpServer* FServer = nullptr;
    QTimer FPoll;
    int FTicks = 0;
    std::map<QTcpSocket*, TPeer> FConnections;
};
