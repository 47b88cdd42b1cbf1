#pragma once
// TServerHost: the cloud server on TCP. Accepts connections, refusing
// those over the connection limits at once, but when the server is full
// one connection makes room for a new one: the oldest that has not logged
// in or whose login waits out its throttle (what a guesser holds); then,
// for a newcomer from an address known to some name (TServerThrottles::
// KnownAnywhere), one whose login waits for a hash not yet begun, newest
// first; else the
// one idle longest of the account or address that holds the most beyond
// its share (the connections in all over the accounts, or the addresses,
// holding any); else a logged-in one idle for EvictIdleMs or longer. A
// connection whose password is being hashed never makes room, nor a
// logged-in one at work or in a synchronisation and active within
// EvictIdleMs (one that seems to have sent nothing has what came read
// first, since its login may be on the way), and an address that holds
// its share already makes room only among those that have not logged in.
// An address has at most the core's ThrottledPerAddress logins waiting
// out their throttle: one more closes its connection that has waited
// longest. A connection closed to make room has its replies handed to the
// system first (a registration's answer, its account made, reaches its
// client); one whose client reads nothing goes with what the system does
// not take.
// A connection from an address of the core's ProxyFrom (a tunnel) begins
// with a PROXY header, version 1 (a line of at most 107 bytes) or 2 (16
// bytes and at most 512 more), naming the client's address, which the
// connection then has; it is admitted only then, and closed without a
// valid header within ProxyHeaderMs (ProxyHeader.h). As many as the
// server has connections may wait for their header; one more closes the
// one that has waited longest, as a stranger makes room. A header from any
// other address is no role byte, and closes the connection. The system
// queues 1,024 connections for the server to accept.
// A turn of a connection that has not logged in reads once, one of a
// connection that has up to 64 times (TServerConnection::Turn).
// Moves bytes between each socket and its TServerConnection, polls every
// connection ten times a second for time-outs and late replies (and at
// once when a job ends, for the polls held for it, the passwords hashed
// and the merges waiting for it), and closes a connection once its handler
// asks and its output is written, or once its output has not moved for
// SendTimeoutMs (a client that does not read). Twice a second it asks the store about the accounts
// logged in and closes the connections of one that was disabled or
// deleted meanwhile (by "daymark-server user disable|delete" in another
// process); every second it lets the core write the log's notes of
// folded lines.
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
        // None while the PROXY header of a tunnel's connection is awaited.
        std::unique_ptr<TServerConnection> Handler;
        qint64 AcceptedAt = 0;
        // Since when output has waited without any of it moving; 0 when
        // none waits.
        qint64 StuckSince = 0;
        // The throttle's wait already seen (its start).
        qint64 ThrottleSeen = 0;
    };
    void Accept();
    // Admits a connection from AClient (making room when full) and gives
    // it its handler, under the address the rules count it by
    // (TServerCore::AddressKey); false when refused (the socket is then
    // closed).
    bool Admit(QTcpSocket* ASocket, const QString& AClient);
    // Reads the PROXY header of a tunnel's connection: the client's address
    // once whole, an empty text while more is awaited; false when the
    // header is wrong (AError says how).
    bool ReadProxyHeader(QTcpSocket* ASocket, QString& AAddress, QString& AError);
    void Pump(QTcpSocket* ASocket);
    // Hands what the connection's replies hold to the system, as much as it
    // takes without waiting.
    void Flush(QTcpSocket* ASocket);
    void Drop(QTcpSocket* ASocket);
    void PollAll();
    void PollConnections();
    // Closes a connection for one from ANewcomer (see above); false when
    // none may go.
    bool MakeRoom(const QString& ANewcomer);
    // Closes the tunnel's connection that has waited longest for its PROXY
    // header (the connections of the tunnel's address that sent none are
    // strangers too); false when none may go.
    bool MakeRoomForTunnel();
    // Closes the address's connections waiting out their throttle longest
    // beyond the core's ThrottledPerAddress; never AKeep.
    void LimitThrottled(const QString& AAddress, QTcpSocket* AKeep);
    void CloseRemovedAccounts();

    TServerCore& FCore;
    QTcpServer* FServer = nullptr;
    QTimer FPoll;
    int FTicks = 0;
    std::map<QTcpSocket*, TPeer> FConnections;
    int FAwaitingProxy = 0;
};
