#include "server/ServerHost.h"

#include <QTcpServer>
#include <QHash>
#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

namespace {
// What one turn of a connection reads: a flood of small requests gets no
// more answered before the other connections' turns.
constexpr qint64 ReadChunk = 16384;
constexpr qint64 WriteHighWater = 512 << 10;
} // namespace

TServerHost::TServerHost(TServerCore& ACore, QObject* AParent) : QObject(AParent), FCore(ACore)
{
    FServer = new QTcpServer(this);
    FServer->setMaxPendingConnections(64);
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
        const QString address = socket->peerAddress().toString();
        // Connections that never log in, or a few accounts' idle ones,
        // must not keep a client out.
        if (!FCore.AdmitConnection(address) && !(!FCore.AddressFull(address) && MakeRoom(address) &&
                                                 FCore.AdmitConnection(address))) {
            FCore.Log(address, {}, QStringLiteral("refused: too many connections"), -1);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt stops reading from the system once this much waits, so a
        // client that sends while its reply waits fills only its own
        // window.
        socket->setReadBufferSize(ReadChunk);
        TPeer& peer = FConnections[socket];
        peer.Socket = socket;
        peer.Handler = std::make_unique<TServerConnection>(FCore, address);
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

void TServerHost::Pump(QTcpSocket* ASocket)
{
    const auto it = FConnections.find(ASocket);
    if (it == FConnections.end())
        return;
    TServerConnection& handler = *it->second.Handler;
    QByteArray chunk;
    for (int round = 0; round < 64 && handler.WantsInput() && ASocket->bytesAvailable() > 0; ++round) {
        chunk = ASocket->read(ReadChunk);
        handler.Receive(chunk.constData(), chunk.size());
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
    const qint64 throttled = handler.ThrottledSince();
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

bool TServerHost::MakeRoom(const QString& ANewcomer)
{
    const qint64 now = FCore.Clock().NowMs();
    QHash<QString, int> byAddress, byAccount;
    for (const auto& [socket, peer] : FConnections) {
        ++byAddress[peer.Handler->Address()];
        if (!peer.Handler->AccountID().isEmpty())
            ++byAccount[peer.Handler->AccountID()];
    }
    const int capacity = FCore.Options().MaxConnections;
    const int addressShare =
        std::max(1, capacity / static_cast<int>(byAddress.size() + (byAddress.contains(ANewcomer) ? 0 : 1)));
    const int accountShare = std::max(1, capacity / static_cast<int>(byAccount.size() + 1));
    std::vector<std::pair<qint64, QTcpSocket*>> strangers;
    QTcpSocket *hog = nullptr, *idle = nullptr;
    qint64 hogSince = 0, idleSince = 0;
    int hogExcess = 0;
    for (const auto& [socket, peer] : FConnections) {
        const TServerConnection& c = *peer.Handler;
        if (c.WaitingForHash())
            continue;
        if (c.AccountID().isEmpty() || c.ThrottledSince() != 0) {
            strangers.emplace_back(c.ConnectedAt(), socket);
            continue;
        }
        const qint64 since = c.Working() ? now : c.LastActiveAt();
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
        // read first (a connection that closes meanwhile makes the room).
        if (it->second.Handler->ReceivedNothing()) {
            socket->waitForReadyRead(0);
            it = FConnections.find(socket);
            if (it == FConnections.end())
                return true;
            const TServerConnection& c = *it->second.Handler;
            if (c.WaitingForHash() || (!c.AccountID().isEmpty() && c.ThrottledSince() == 0))
                continue;
        }
        victim = socket;
        break;
    }
    if (!victim && byAddress.value(ANewcomer) < addressShare)
        victim = hog && FConnections.count(hog) ? hog : idle && FConnections.count(idle) ? idle : nullptr;
    if (!victim)
        return false;
    FCore.Log(FConnections[victim].Handler->Address(), {}, QStringLiteral("closed: room for a new connection"), -1);
    Drop(victim);
    return true;
}

void TServerHost::LimitThrottled(const QString& AAddress, QTcpSocket* AKeep)
{
    std::vector<std::pair<qint64, QTcpSocket*>> waiting;
    for (const auto& [socket, peer] : FConnections)
        if (peer.Handler->ThrottledSince() != 0 && peer.Handler->Address() == AAddress && socket != AKeep)
            waiting.emplace_back(peer.Handler->ThrottledSince(), socket);
    const auto beyond = static_cast<qsizetype>(waiting.size()) + 1 - std::max(1, FCore.Options().ThrottledPerAddress);
    if (beyond <= 0)
        return;
    std::sort(waiting.begin(), waiting.end());
    for (qsizetype i = 0; i < beyond; ++i) {
        FCore.Log(AAddress, {}, QStringLiteral("closed: too many logins waiting"), -1);
        Drop(waiting[static_cast<size_t>(i)].second);
    }
}

void TServerHost::CloseRemovedAccounts()
{
    QHash<QString, bool> live;
    std::vector<QTcpSocket*> closing;
    try {
        for (const auto& [socket, peer] : FConnections) {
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
    std::vector<QTcpSocket*> sockets;
    sockets.reserve(FConnections.size());
    for (auto& [socket, peer] : FConnections)
        sockets.push_back(socket);
    const qint64 now = FCore.Clock().NowMs();
    for (QTcpSocket* socket : sockets) {
        auto it = FConnections.find(socket);
        if (it == FConnections.end())
            continue;
        it->second.Handler->Poll();
        Pump(socket);
        // A client that takes none of its replies is closed.
        it = FConnections.find(socket);
        if (it != FConnections.end() && it->second.StuckSince != 0
            && now - it->second.StuckSince >= FCore.Options().SendTimeoutMs) {
            FCore.Log(it->second.Handler->Address(), {}, QStringLiteral("closed: replies not read"), -1);
            // Reset rather than closed: the system would keep what waits
            // for a client that takes nothing.
            const linger reset{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            Drop(socket);
        }
    }
}
