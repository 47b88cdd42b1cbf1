/*
 * Plays the peer of a client under test over a loopback TCP socket. One background thread accepts
 * a client, reads its role byte, sends any pending opening bytes, then reads length-prefixed
 * packets and uses up one script step for each. The test's thread fills the script and reads back
 * what arrived, so the script, the opening bytes and the records are shared under FLock, while
 * FStop ends the thread's waits. A step has to be pushed before the packet it answers arrives,
 * because an empty script closes the connection.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace {

void PutLE32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Polls in slices of 20 ms so that a stop flag set by another thread is soon noticed. True also
// covers a hang-up or socket error, which the caller's next recv or accept then reports.
bool WaitReadable(int fd, const std::atomic<bool>& stop)
{
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 20);
        if (r > 0)
            return true;
        if (r < 0)
            return false;
    }
    return false;
}

void SendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a client that has gone into an error return; without it
        // SIGPIPE would end the whole test process. A send may take only part of the bytes, hence
        // the loop.
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace

TScriptedServer::TScriptedServer()
{
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (FListener < 0)
        throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(FListener, 8) != 0)
        throw std::runtime_error("bind/listen");
    // bind was given port 0, so the kernel chose one; getsockname writes it back into address, in
    // network byte order.
    socklen_t length = sizeof address;
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    // Starts only once the socket listens. Clients that connect before the thread reaches accept
    // wait in the listen backlog.
    FThread = std::thread([this] { Run(); });
    ::pthread_setname_np(FThread.native_handle(), "ScriptedServer");
}

TScriptedServer::~TScriptedServer()
{
    // The order matters: the flag makes the thread leave its waits, join waits until it has, and
    // only then is the listener closed, so the thread never polls a closed descriptor.
    FStop = true;
    FThread.join();
    ::close(FListener);
}

void TScriptedServer::Push(const TStep& AStep)
{
    const std::lock_guard<std::mutex> guard(FLock);
    FScript.push_back(AStep);
}

void TScriptedServer::SendOnConnect(const QByteArray& ABytes)
{
    const std::lock_guard<std::mutex> guard(FLock);
    FOnConnect = ABytes;
}

QList<TScriptedServer::TConnection> TScriptedServer::Connections() const
{
    // Hands out a copy, so callers can walk it without the lock while the server thread goes on
    // appending.
    const std::lock_guard<std::mutex> guard(FLock);
    return FConnections;
}

bool TScriptedServer::WaitForPackets(int ACount, int AMs) const
{
    // Counts its own 5 ms sleeps instead of reading a clock, so AMs is a lower bound. With AMs 0
    // it still checks once.
    for (int waited = 0; waited <= AMs; waited += 5) {
        int count = 0;
        for (const TConnection& c : Connections())
            count += static_cast<int>(c.Packets.size());
        if (count >= ACount)
            return true;
        ::usleep(5000);
    }
    return false;
}

QStringList TScriptedServer::Commands() const
{
    QStringList texts;
    for (const TConnection& c : Connections())
        for (const QByteArray& packet : c.Packets) {
            // L sits in bytes 4 to 7, behind N, and the text starts at byte 8. The top byte is
            // cast to quint32 before the shift, since 0x80 or more shifted by 24 would not fit an
            // int.
            const quint32 l = static_cast<quint8>(packet[4]) | static_cast<quint8>(packet[5]) << 8
                              | static_cast<quint8>(packet[6]) << 16 | static_cast<quint32>(static_cast<quint8>(packet[7])) << 24;
            texts << QString::fromUtf8(packet.mid(8, l));
        }
    return texts;
}

QByteArray TScriptedServer::Packet(const QByteArray& AText, const QByteArray& AData)
{
    QByteArray out;
    // N counts what follows it: the 4 bytes of L, the text and the data. The text "Response\r\n"
    // without data gives L = 10 and N = 14, 18 bytes in all.
    PutLE32(out, static_cast<quint32>(4 + AText.size() + AData.size()));
    PutLE32(out, static_cast<quint32>(AText.size()));
    return out + AText + AData;
}

QByteArray TScriptedServer::ReplyPacket(const QStringList& ALines, const QByteArray& AData)
{
    QByteArray text = "Response\r\n";
    for (const QString& line : ALines)
        text += line.toUtf8() + "\r\n";
    return Packet(text, AData);
}

QByteArray TScriptedServer::LE32(quint32 AValue)
{
    QByteArray out;
    PutLE32(out, AValue);
    return out;
}

QByteArray TScriptedServer::Deflate(const QByteArray& ABytes)
{
    // compressBound gives the largest size the result can need; compress2 replaces it with the
    // real length, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(ABytes.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(ABytes.constData()),
              static_cast<uLong>(ABytes.size()), Z_DEFAULT_COMPRESSION);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// Collects short reads until ACount bytes are there. False means a stop, a closed connection or an
// error; a count of 0 succeeds at once, as for a packet with N = 0.
bool TScriptedServer::ReadExactly(int AClient, char* AData, size_t ACount)
{
    size_t have = 0;
    while (have < ACount) {
        if (!WaitReadable(AClient, FStop))
            return false;
        const ssize_t n = ::recv(AClient, AData + have, ACount - have, 0);
        if (n <= 0)
            return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

void TScriptedServer::Run()
{
    while (!FStop) {
        if (!WaitReadable(FListener, FStop))
            break;
        const int client = ::accept(FListener, nullptr, nullptr);
        if (client < 0)
            continue;
        // Serves one client to its end before the next accept, which is why Serve can take the
        // last entry of FConnections as its own.
        Serve(client);
        ::close(client);
    }
}

void TScriptedServer::Serve(int AClient)
{
    char role = 0;
    if (!ReadExactly(AClient, &role, 1))
        return;
    QByteArray onConnect;
    {
        // Taking and clearing the bytes under one lock gives them to a single connection. They are
        // sent after the lock is released, so a slow send doesn't hold up the test's thread.
        const std::lock_guard<std::mutex> guard(FLock);
        FConnections.append(TConnection{static_cast<quint8>(role), {}});
        onConnect = FOnConnect;
        FOnConnect.clear();
    }
    if (!onConnect.isEmpty())
        SendAll(AClient, onConnect);
    for (;;) {
        char header[4];
        if (!ReadExactly(AClient, header, 4))
            return;
        const quint32 n = static_cast<quint8>(header[0]) | static_cast<quint8>(header[1]) << 8
                          | static_cast<quint8>(header[2]) << 16 | static_cast<quint32>(static_cast<quint8>(header[3])) << 24;
        // Above 100 MiB (104857600) the connection ends before memory is taken; the packet is not
        // recorded and no step is used.
        if (n > (100u << 20))
            return;
        QByteArray packet(header, 4);
        packet.resize(4 + static_cast<qsizetype>(n));
        if (!ReadExactly(AClient, packet.data() + 4, n))
            return;
        // The step that applies when the script is empty.
        TStep step{TAction::Close, {}};
        {
            // The packet is recorded before its answer goes out, so a client that has its reply
            // can count on finding the packet in Connections().
            const std::lock_guard<std::mutex> guard(FLock);
            FConnections.back().Packets.append(packet);
            if (!FScript.empty()) {
                step = FScript.front();
                FScript.pop_front();
            }
        }
        switch (step.Action) {
        case TAction::Send:
            SendAll(AClient, step.Bytes);
            break;
        case TAction::SendAndClose:
            SendAll(AClient, step.Bytes);
            return;
        case TAction::Close:
            return;
        case TAction::Stall:
            while (!FStop) {
                // Keep silent until the client goes away or the test ends.
                char byte;
                // MSG_PEEK leaves the byte queued, so unread data keeps the socket readable; the
                // sleep below keeps the loop from spinning then. A result of 0 or less means the
                // client has gone.
                if (WaitReadable(AClient, FStop) && ::recv(AClient, &byte, 1, MSG_PEEK) <= 0)
                    return;
                ::usleep(10000);
            }
            return;
        }
    }
}
