#include "server/ServerHost.h"

#include "server/ProxyHeader.h"

#include <QTcpServer>
#include <QHash>
#include <QTcpSocket>

#include <algorithm>
#include <tuple>

#include <sys/socket.h>

namespace {
// What one turn of a connection reads: a flood of small requests gets no
// more answered before the other connections' turns (a connection that has
// not logged in reads once a turn, one that has up to 64 times).
constexpr qint64 ReadChunk = 16384;
// Output handed to the socket at most; the rest waits in the handler.
constexpr qint64 WriteHighWater = 64 << 10;
// Connections the system queues for the server to accept: a flood of
// connections must not overflow the queue, which would lose a connection's
// first bytes (the program sends its role byte alone) for a second or more.
constexpr int ListenBacklog = 1024;
} // namespace

TServerHost::TServerHost(TServerCore& ACore, QObject* AParent) : QObject(AParent), FCore(ACore)
{
    FServer = new QTcpServer(this);
    FServer->setMaxPendingConnections(64);
    FServer->setListenBacklogSize(ListenBacklog);
    connect(FServer, &QTcpServer::newConnection, this, &TServerHost::Accept);
    FPoll.setInterval(100);
    connect(&FPoll, &QTimer::timeout, this, &TServerHost::PollAll);
    // A job's end is passed to this thread; a host gone by then drops it.
    FCore.SetJobEndedSink([this] {
        QMetaObject::invokeMethod(this, [this] { PollConnections(); }, Qt::QueuedConnection);
    });
}

TServerHost::~TServerHost()
{
    FCore.SetJobEndedSink({});
    Stop();
}

bool TServerHost::Listen(const QHostAddress& AAddress, quint16 APort, QString& AError)
{
    if (!FServer->listen(AAddress, APort)) {
        AError = FServer->errorString();
        return false;
    }
    FPoll.start();
    return true;
}

quint16 TServerHost::Port() const
{
    return FServer->serverPort();
}

void TServerHost::Stop()
{
    FServer->close();
    FPoll.stop();
    while (!FConnections.empty())
        Drop(FConnections.begin()->first);
}

void TServerHost::Accept()
{
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        const QString address = ServerAddressText(socket->peerAddress());
        // Qt stops reading from the system once this much waits, so a
        // client that sends while its reply waits fills only its own
        // window.
        socket->setReadBufferSize(ReadChunk);
        if (FCore.Options().ProxyFrom.contains(address)) {
            // A tunnel's connection: the client's address comes first. They
            // wait for it no longer than ProxyHeaderMs, and no more of them
            // than the server has connections: the oldest makes room.
            if (FAwaitingProxy >= FCore.Options().MaxConnections && !MakeRoomForTunnel()) {
                FCore.Log(address, {}, QStringLiteral("refused: too many connections await their PROXY header"), -1);
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++FAwaitingProxy;
            TPeer& peer = FConnections[socket];
            peer.Socket = socket;
            peer.AcceptedAt = FCore.Clock().NowMs();
        } else if (!Admit(socket, address)) {
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Pump(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            const auto it = FConnections.find(socket);
            if (it != FConnections.end() && it->second.StuckSince != 0)
                it->second.StuckSince = FCore.Clock().NowMs();
            Pump(socket);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
        Pump(socket);
    }
}

bool TServerHost::Admit(QTcpSocket* ASocket, const QString& AClient)
{
    // Every rule per address counts an IPv6 address by its /64; the log
    // names the client's own address.
    const QString address = TServerCore::AddressKey(AClient);
    // Connections that never log in, or a few accounts' idle ones, must
    // not keep a client out.
    if (!FCore.AdmitConnection(address)
        && !(!FCore.AddressFull(address) && MakeRoom(address) && FCore.AdmitConnection(address))) {
        FCore.Log(AClient, {}, QStringLiteral("refused: too many connections"), -1);
        FConnections.erase(ASocket);
        ASocket->disconnect(this);
        ASocket->abort();
        ASocket->deleteLater();
        return false;
    }
    TPeer& peer = FConnections[ASocket];
    peer.Socket = ASocket;
    peer.AcceptedAt = FCore.Clock().NowMs();
    peer.Handler = std::make_unique<TServerConnection>(FCore, AClient);
    return true;
}

bool TServerHost::ReadProxyHeader(QTcpSocket* ASocket, QString& AAddress, QString& AError)
{
    AAddress.clear();
    const TProxyHeader header = ::ReadProxyHeader(ASocket->peek(ProxyHeaderMax));
    switch (header.State) {
    case TProxyHeader::TState::More:
        return true;
    case TProxyHeader::TState::Wrong:
        AError = header.Error;
        return false;
    case TProxyHeader::TState::Done:
        break;
    }
    ASocket->read(header.Length);
    AAddress = header.Source.isEmpty() ? ServerAddressText(ASocket->peerAddress()) : header.Source;
    return true;
}

void TServerHost::Pump(QTcpSocket* ASocket)
{
    auto it = FConnections.find(ASocket);
    if (it == FConnections.end())
        return;
    if (!it->second.Handler) {
        QString address, error;
        if (!ReadProxyHeader(ASocket, address, error)) {
            FCore.Log(ServerAddressText(ASocket->peerAddress()), {}, QStringLiteral("refused: ") + error, -1);
            Drop(ASocket);
            return;
        }
        if (address.isEmpty())
            return;
        --FAwaitingProxy;
        FConnections.erase(it);
        if (!Admit(ASocket, address))
            return;
        it = FConnections.find(ASocket);
    }
    TServerConnection& handler = *it->second.Handler;
    QByteArray chunk;
    // A connection that has not logged in gets one round, one that has up
    // to 64: the requests already received first, then what has come.
    const int rounds = handler.AccountID().isEmpty() ? 1 : 64;
    for (int round = 0; round < rounds; ++round) {
        bool moved = handler.Turn();
        if (handler.WantsInput() && ASocket->bytesAvailable() > 0) {
            chunk = ASocket->read(ReadChunk);
            handler.Receive(chunk.constData(), chunk.size());
            moved = true;
        }
        if (!moved)
            break;
    }
    while (ASocket->bytesToWrite() < WriteHighWater && handler.HasOutput()) {
        const QByteArray out = handler.TakeOutput(WriteHighWater);
        ASocket->write(out);
    }
    TPeer& peer = it->second;
    if (ASocket->bytesToWrite() == 0 && !handler.HasOutput())
        peer.StuckSince = 0;
    else if (peer.StuckSince == 0)
        peer.StuckSince = FCore.Clock().NowMs();
    const qint64 throttled = handler.Throttled() ? handler.ThrottledSince() : 0;
    if (throttled != 0 && throttled != peer.ThrottleSeen)
        LimitThrottled(handler.Address(), ASocket);
    peer.ThrottleSeen = throttled;
    if (handler.Closing() && !handler.HasOutput()) {
        if (ASocket->bytesToWrite() == 0) {
            Drop(ASocket);
        } else {
            ASocket->disconnectFromHost();
        }
    }
}

void TServerHost::Drop(QTcpSocket* ASocket)
{
    const auto it = FConnections.find(ASocket);
    if (it == FConnections.end())
        return;
    auto handler = std::move(it->second.Handler);
    if (!handler)
        --FAwaitingProxy;
    FConnections.erase(it);
    ASocket->disconnect(this);
    ASocket->abort();
    ASocket->deleteLater();
}

void TServerHost::PollAll()
{
    PollConnections();
    ++FTicks;
    if (FTicks % 5 == 0)
        CloseRemovedAccounts();
    if (FTicks % 10 == 0)
        FCore.FlushLog();
    if (FTicks % 600 == 0)
        FCore.Tick();
}

bool TServerHost::MakeRoomForTunnel()
{
    // Like a stranger, the connection waiting longest goes; one whose
    // header has come meanwhile is read first (and leaves the wait, or is
    // closed for a wrong one).
    std::vector<std::pair<qint64, QTcpSocket*>> waiting;
    for (const auto& [socket, peer] : FConnections)
        if (!peer.Handler)
            waiting.emplace_back(peer.AcceptedAt, socket);
    std::sort(waiting.begin(), waiting.end());
    for (const auto& [since, socket] : waiting) {
        if (FAwaitingProxy < FCore.Options().MaxConnections)
            return true;
        if (FConnections.count(socket) == 0)
            continue;
        socket->waitForReadyRead(0);
        const auto it = FConnections.find(socket);
        if (it == FConnections.end() || it->second.Handler)
            continue;
        FCore.Log(ServerAddressText(socket->peerAddress()), {}, QStringLiteral("closed: room for a new connection"), -1);
        Drop(socket);
    }
    return FAwaitingProxy < FCore.Options().MaxConnections;
}

bool TServerHost::MakeRoom(const QString& ANewcomer)
{
    const qint64 now = FCore.Clock().NowMs();
    QHash<QString, int> byAddress, byAccount;
    for (const auto& [socket, peer] : FConnections) {
        if (!peer.Handler)
            continue;
        ++byAddress[peer.Handler->Address()];
        if (!peer.Handler->AccountID().isEmpty())
            ++byAccount[peer.Handler->AccountID()];
    }
    const int capacity = FCore.Options().MaxConnections;
    const int addressShare =
        std::max(1, capacity / static_cast<int>(byAddress.size() + (byAddress.contains(ANewcomer) ? 0 : 1)));
    const int accountShare = std::max(1, capacity / static_cast<int>(byAccount.size() + 1));
    // Strangers oldest first; those waiting for a hash not yet begun after
    // them, newest first (the one whose turn is furthest away).
    std::vector<std::pair<qint64, QTcpSocket*>> strangers;
    // (newest login first, then the newest connection among those of one
    // millisecond)
    std::vector<std::tuple<qint64, qint64, QTcpSocket*>> hashWaiters;
    QTcpSocket *hog = nullptr, *idle = nullptr;
    qint64 hogSince = 0, idleSince = 0;
    int hogExcess = 0;
    // A password being hashed is not given up, nor a logged-in connection's
    // waiting one; a stranger's that has not begun is.
    const auto keeps = [](const TServerConnection& c) {
        return c.WaitingForHash() && (c.HashWaitingSince() == 0 || !c.AccountID().isEmpty());
    };
    for (const auto& [socket, peer] : FConnections) {
        if (!peer.Handler)
            continue;
        const TServerConnection& c = *peer.Handler;
        if (keeps(c))
            continue;
        if (c.HashWaitingSince() != 0) {
            hashWaiters.emplace_back(-c.HashWaitingSince(), -c.ConnectedAt(), socket);
            continue;
        }
        if (c.AccountID().isEmpty() || c.ThrottledSince() != 0) {
            strangers.emplace_back(c.ConnectedAt(), socket);
            continue;
        }
        // A logged-in connection at work, or in a synchronisation and active
        // lately, never makes room.
        const qint64 since = c.LastActiveAt();
        if (c.Working() || (c.InSession() && now - since < FCore.Options().EvictIdleMs))
            continue;
        const int excess = std::max(byAddress.value(c.Address()) - addressShare,
                                    byAccount.value(c.AccountID()) - accountShare);
        if (excess > 0 && (excess > hogExcess || (excess == hogExcess && since < hogSince))) {
            hog = socket;
            hogExcess = excess;
            hogSince = since;
        }
        if (now - since >= FCore.Options().EvictIdleMs && (!idle || since < idleSince)) {
            idle = socket;
            idleSince = since;
        }
    }
    QTcpSocket* victim = nullptr;
    std::sort(strangers.begin(), strangers.end());
    for (const auto& [since, socket] : strangers) {
        auto it = FConnections.find(socket);
        if (it == FConnections.end())
            return true;
        // Connections come faster than their bytes are read: one that seems
        // to have sent nothing may have its login on the way. What came is
        // read first (a connection that closes meanwhile makes the room); a
        // login now waiting for its hash takes its place among those.
        if (it->second.Handler->ReceivedNothing()) {
            socket->waitForReadyRead(0);
            it = FConnections.find(socket);
            if (it == FConnections.end())
                return true;
            const TServerConnection& c = *it->second.Handler;
            if (keeps(c) || (!c.AccountID().isEmpty() && c.ThrottledSince() == 0))
                continue;
            if (c.HashWaitingSince() != 0) {
                hashWaiters.emplace_back(-c.HashWaitingSince(), -c.ConnectedAt(), socket);
                continue;
            }
        }
        victim = socket;
        break;
    }
    // Logins waiting for their hash make room only for a newcomer from an
    // address that logged in to, or registered, a name lately (its owner's
    // device, say): a stranger's newcomer, whose login would wait behind
    // them all, does not push out the logins that came before it.
    if (!victim && FCore.Throttles().KnownAnywhere(ANewcomer)) {
        std::sort(hashWaiters.begin(), hashWaiters.end());
        for (const auto& [since, connected, socket] : hashWaiters) {
            const auto it = FConnections.find(socket);
            if (it == FConnections.end())
                return true;
            if (keeps(*it->second.Handler))
                continue;
            victim = socket;
            break;
        }
    }
    if (!victim && byAddress.value(ANewcomer) < addressShare)
        victim = hog && FConnections.count(hog) ? hog : idle && FConnections.count(idle) ? idle : nullptr;
    if (!victim)
        return false;
    const TServerConnection& closed = *FConnections[victim].Handler;
    FCore.Log(closed.Client(), closed.UserName(), QStringLiteral("closed: room for a new connection"), -1);
    // What it was answered goes to the system before the connection closes
    // (a registration answered a moment ago, whose account is made, is told
    // so): the socket's own buffer is written on its next turn, which the
    // closing would drop.
    Flush(victim);
    Drop(victim);
    return true;
}

void TServerHost::Flush(QTcpSocket* ASocket)
{
    const auto it = FConnections.find(ASocket);
    if (it == FConnections.end() || !it->second.Handler)
        return;
    TServerConnection& handler = *it->second.Handler;
    while (ASocket->bytesToWrite() < WriteHighWater && handler.HasOutput())
        ASocket->write(handler.TakeOutput(WriteHighWater));
    ASocket->flush();
}

void TServerHost::LimitThrottled(const QString& AAddress, QTcpSocket* AKeep)
{
    std::vector<std::pair<qint64, QTcpSocket*>> waiting;
    for (const auto& [socket, peer] : FConnections)
        if (peer.Handler && peer.Handler->Throttled() && peer.Handler->Address() == AAddress && socket != AKeep)
            waiting.emplace_back(peer.Handler->ThrottledSince(), socket);
    const auto beyond = static_cast<qsizetype>(waiting.size()) + 1 - std::max(1, FCore.Options().ThrottledPerAddress);
    if (beyond <= 0)
        return;
    std::sort(waiting.begin(), waiting.end());
    for (qsizetype i = 0; i < beyond; ++i) {
        QTcpSocket* socket = waiting[static_cast<size_t>(i)].second;
        const TServerConnection& closed = *FConnections[socket].Handler;
        FCore.Log(closed.Client(), closed.UserName(), QStringLiteral("closed: too many logins waiting"), -1);
        Drop(socket);
    }
}

void TServerHost::CloseRemovedAccounts()
{
    QHash<QString, bool> live;
    std::vector<QTcpSocket*> closing;
    try {
        for (const auto& [socket, peer] : FConnections) {
            if (!peer.Handler)
                continue;
            const QString& account = peer.Handler->AccountID();
            if (account.isEmpty())
                continue;
            auto known = live.find(account);
            if (known == live.end()) {
                const auto stored = FCore.Store().AccountByID(account);
                known = live.insert(account, stored && !stored->Disabled);
            }
            if (!*known)
                closing.push_back(socket);
        }
    } catch (const std::exception& e) {
        // The directory is busy or gone for a moment: asked again soon.
        FCore.Log(QStringLiteral("-"), {}, QStringLiteral("account check failed: %1").arg(QString::fromUtf8(e.what()).left(200)), -1);
        return;
    }
    for (QTcpSocket* socket : closing) {
        const auto it = FConnections.find(socket);
        if (it == FConnections.end())
            continue;
        it->second.Handler->CloseForAccount();
        Pump(socket);
    }
}

void TServerHost::PollConnections()
{
    // The merges whose turn came, also when none of theirs is connected.
    FCore.PumpMerges();
    std::vector<QTcpSocket*> sockets;
    sockets.reserve(FConnections.size());
    for (auto& [socket, peer] : FConnections)
        sockets.push_back(socket);
    const qint64 now = FCore.Clock().NowMs();
    for (QTcpSocket* socket : sockets) {
        auto it = FConnections.find(socket);
        if (it == FConnections.end())
            continue;
        if (!it->second.Handler) {
            if (now - it->second.AcceptedAt >= FCore.Options().ProxyHeaderMs) {
                FCore.Log(ServerAddressText(socket->peerAddress()), {}, QStringLiteral("closed: no PROXY header in time"), -1);
                Drop(socket);
            }
            continue;
        }
        it->second.Handler->Poll();
        Pump(socket);
        // A client that takes none of its replies is closed.
        it = FConnections.find(socket);
        if (it != FConnections.end() && it->second.StuckSince != 0
            && now - it->second.StuckSince >= FCore.Options().SendTimeoutMs) {
            FCore.Log(it->second.Handler->Client(), it->second.Handler->UserName(), QStringLiteral("closed: replies not read"), -1);
            // Reset rather than closed: the system would keep what waits
            // for a client that takes nothing.
            const linger reset{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            Drop(socket);
        }
    }
}
