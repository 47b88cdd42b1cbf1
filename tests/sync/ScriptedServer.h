#pragma once
// A cloud server for tests: a listener on 127.0.0.1 (a free port) in a
// thread of its own, which answers each packet it receives with the next
// step of a script. It reads packets by their N without checking them
// (test code, fed by the client under test) and records every connection's
// role byte and packets.
//
// Steps: send bytes (a reply, or anything), send nothing (for "Data"),
// send and close, close, or stall (keep the connection open and silent).
// A connection can also start with bytes nobody asked for. When the script
// runs out the connection is closed.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

class TScriptedServer {
public:
    enum class TAction { Send, SendAndClose, Close, Stall };
    struct TStep {
        TAction Action = TAction::Send;
        QByteArray Bytes;
    };
    struct TConnection {
        int Role = -1;
        QList<QByteArray> Packets; // whole packets as received, N included
    };

    TScriptedServer();
    ~TScriptedServer();
    TScriptedServer(const TScriptedServer&) = delete;
    TScriptedServer& operator=(const TScriptedServer&) = delete;

    int Port() const { return FPort; }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }

    void Reply(const QByteArray& ABytes) { Push({TAction::Send, ABytes}); }
    void Push(const TStep& AStep);
    // Sent right after the role byte of the next connection.
    void SendOnConnect(const QByteArray& ABytes);

    QList<TConnection> Connections() const;
    // Waits until that many packets arrived in all; false after AMs.
    bool WaitForPackets(int ACount, int AMs = 5000) const;
    // The command texts of every packet received, in order.
    QStringList Commands() const;

    // A packet as a peer writes it: N, L, the text, the data part.
    static QByteArray Packet(const QByteArray& AText, const QByteArray& AData = {});
    // A reply: "Response", then the lines, each ending in CR LF.
    static QByteArray ReplyPacket(const QStringList& ALines, const QByteArray& AData = {});
    // A number as the protocol writes it: four bytes, little-endian.
    static QByteArray LE32(quint32 AValue);
    // A zlib stream of the bytes (zlib itself, not the code under test).
    static QByteArray Deflate(const QByteArray& ABytes);

private:
    void Run();
    void Serve(int AClient);
    bool ReadExactly(int AClient, char* AData, size_t ACount);

    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::deque<TStep> FScript;
    QByteArray FOnConnect;
    QList<TConnection> FConnections;
    std::thread FThread;
};
