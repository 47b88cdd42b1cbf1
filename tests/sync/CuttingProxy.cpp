/*
 * Relays TCP connections between a program on this machine and a server, and breaks them off or
 * freezes them where a rule says so. One thread accepts; each accepted connection gets a thread
 * that reads the role byte, picks its rules, connects to the server and then pumps bytes both
 * ways. The rules, counts and socket list are shared under one lock. A rule has to be added before
 * the role byte of its connection arrives, since the rules are copied at that moment.
 */
#include "CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

#include <cstring>

namespace SyncTest {

TCuttingProxy::TCuttingProxy(const QString& ATargetHost, int ATargetPort) : FHost(ATargetHost), FTargetPort(ATargetPort)
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below finds out which, for Port().
    a.sin_port = 0;
    ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FListen, 64);
    socklen_t len = sizeof a;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FAcceptThread = std::thread([this] { Accept(); });
    ::pthread_setname_np(FAcceptThread.native_handle(), "ProxyAccept");
}

TCuttingProxy::~TCuttingProxy()
{
    // The order matters. The flag comes first so that loops leave at their next turn, then
    // shutdown wakes threads blocked in accept, recv or send. The accept thread is joined before
    // FThreads is walked, because it adds to that list.
    FClosing = true;
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    {
        const std::lock_guard<std::mutex> guard(FLock);
        for (int s : FSockets)
            ::shutdown(s, SHUT_RDWR);
    }
    if (FAcceptThread.joinable())
        FAcceptThread.join();
    for (std::thread& t : FThreads)
        t.join();
    // Descriptors are closed only here, after the joins, so a number in FSockets cannot have been
    // reused for something else while a thread still works with it.
    for (int s : FSockets)
        ::close(s);
}

void TCuttingProxy::AddRule(const TRule& ARule)
{
    const std::lock_guard<std::mutex> guard(FLock);
    FRules.push_back(ARule);
}

int TCuttingProxy::Connections(int ARole) const
{
    const std::lock_guard<std::mutex> guard(FLock);
    return FCounts[size_t(ARole & 0xFF)];
}

void TCuttingProxy::Accept()
{
    while (!FClosing) {
        const int client = ::accept(FListen, nullptr, nullptr);
        if (client < 0)
            return;
        // Held while the thread is started and named, so the new thread waits at this lock before
        // it can take its rules.
        const std::lock_guard<std::mutex> guard(FLock);
        FSockets.push_back(client);
        FThreads.emplace_back([this, client] { Serve(client); });
        ::pthread_setname_np(FThreads.back().native_handle(), "ProxyServe");
    }
}

void TCuttingProxy::Serve(int AClient)
{
    unsigned char role = 0;
    // The role byte decides the rules.
    for (;;) {
        // Waits in slices of 50 ms so that a client which sends nothing cannot hold up the
        // destructor.
        pollfd p{AClient, POLLIN, 0};
        if (FClosing || ::poll(&p, 1, 50) < 0)
            return;
        if (p.revents) {
            if (::recv(AClient, &role, 1, 0) != 1)
                return;
            break;
        }
    }
    std::vector<TRule> rules;
    {
        const std::lock_guard<std::mutex> guard(FLock);
        // The number is taken and raised under the lock, so two connections of one role cannot get
        // the same one.
        const int index = FCounts[role]++;
        for (const TRule& r : FRules)
            if ((r.Role < 0 || r.Role == role) && (r.Index < 0 || r.Index == index))
                rules.push_back(r);
    }
    // Looked at once per connection, after counting it. Bytes are then read and dropped until the
    // client closes or the proxy ends.
    if (FBlackHole) {
        while (!FClosing) {
            pollfd p{AClient, POLLIN, 0};
            ::poll(&p, 1, 50);
            char sink[4096];
            if (p.revents && ::recv(AClient, sink, sizeof sink, 0) <= 0)
                return;
        }
        return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    {
        const std::lock_guard<std::mutex> guard(FLock);
        FSockets.push_back(server);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(FTargetPort));
    ::inet_pton(AF_INET, FHost.toLatin1().constData(), &a.sin_addr);
    // The role byte was taken from the stream above, so it has to be sent on before the rest.
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::send(server, &role, 1, MSG_NOSIGNAL) != 1) {
        ::shutdown(AClient, SHUT_RDWR);
        return;
    }
    // The role byte is not counted: AfterBytes from the client starts with the byte after it.
    qint64 passed[2] = {0, 0}; // 0: from the client, 1: from the server
    bool stalled = false;
    char buffer[65536];
    while (!FClosing) {
        pollfd p[2] = {{AClient, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 50) < 0)
            break;
        // A stalled connection stays open but is no longer read, in either direction.
        if (stalled)
            continue;
        bool closed = false;
        for (int side = 0; side < 2 && !closed; ++side) {
            if (!p[side].revents)
                continue;
            const int from = side == 0 ? AClient : server;
            const int to = side == 0 ? server : AClient;
            qint64 n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed = true;
                break;
            }
            for (const TRule& r : rules) {
                if (r.FromServer != (side == 1))
                    continue;
                // How many of these n bytes may still pass. With AfterBytes = 100, 60 passed and n
                // = 50, room is 40: 40 go on and the rule acts. With room equal to n all pass, and
                // the rule acts at the next bytes.
                const qint64 room = r.AtText.isEmpty() ? r.AfterBytes - passed[side]
                                    : QByteArrayView(buffer, n).contains(r.AtText) ? 0
                                                                                   : n;
                if (room < n) {
                    if (room > 0)
                        ::send(to, buffer, size_t(room), MSG_NOSIGNAL);
                    passed[side] += std::max<qint64>(room, 0);
                    if (r.Action == Cut) {
                        closed = true;
                    } else {
                        stalled = true;
                    }
                    // Marks the bytes as dealt with, so the plain forwarding below does not send
                    // them again.
                    n = 0;
                    break;
                }
            }
            if (n > 0) {
                ::send(to, buffer, size_t(n), MSG_NOSIGNAL);
                passed[side] += n;
            }
        }
        if (closed)
            break;
    }
    ::shutdown(AClient, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
}

} // namespace SyncTest
