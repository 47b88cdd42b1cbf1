#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray RequestShow = QByteArrayLiteral("show");
const QByteArray RequestClose = QByteArrayLiteral("close");
const QByteArray AnswerOk = QByteArrayLiteral("ok\n");
const QByteArray AnswerUnknown = QByteArrayLiteral("unknown\n");
const QString LockName = QStringLiteral("Daymark.lock");

// How long the first instance keeps a connection that sends no request.
constexpr int IdleConnectionMs = 5000;
// How often a later start looks again for a first instance that is not
// listening yet.
constexpr int RetryMs = 50;

// A folder only this user can enter: a directory (not a link to one) that
// the user owns, closed to everybody else.
bool IsPrivateFolder(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString Canonical(const QString& folder)
{
    const QFileInfo info(folder);
    return info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : info.canonicalFilePath();
}

// A socket's path must fit the address structure.
bool FitsSocketAddress(const QString& path)
{
    return size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

QString SocketName(const QString& folder, const QString& canonicalHome)
{
    const QByteArray hash = QCryptographicHash::hash(canonicalHome.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).absoluteFilePath(QStringLiteral("daymark-") + QString::fromLatin1(hash) + QStringLiteral(".socket"));
}

} // namespace

TSingleInstance::TSingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent), FProgramFolder(programFolder)
{
}

TSingleInstance::~TSingleInstance()
{
    // Closing the server removes its socket file; the lock goes after it,
    // so that the next first instance never finds this one's socket alive.
    if (FServer)
        FServer->close();
    Unlock();
}

QString TSingleInstance::ServerName() const
{
    const QString home = Canonical(FProgramFolder);
    if (!FSocketFolder.isEmpty())
        return SocketName(FSocketFolder, home);
    QStringList candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        candidates << runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/daymark-") + QString::number(::getuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    candidates << own << home;
    for (const QString& folder : std::as_const(candidates)) {
        const QString name = SocketName(folder, home);
        if (IsPrivateFolder(folder) && FitsSocketAddress(name))
            return name;
    }
    return {};
}

QString TSingleInstance::LockFileName() const
{
    return QDir(Canonical(FProgramFolder)).absoluteFilePath(LockName);
}

int TSingleInstance::TryLock()
{
    if (FLockFd < 0) {
        FLockFd = ::open(QFile::encodeName(LockFileName()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FLockFd < 0) {
            FError = QStringLiteral("Cannot open \"%1\": %2").arg(LockFileName(), qt_error_string(errno));
            return -1;
        }
    }
    if (::flock(FLockFd, LOCK_EX | LOCK_NB) == 0)
        return 1;
    if (errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    FError = QStringLiteral("Cannot lock \"%1\": %2").arg(LockFileName(), qt_error_string(errno));
    return -1;
}

void TSingleInstance::Unlock()
{
    if (FLockFd >= 0)
        ::close(FLockFd);
    FLockFd = -1;
}

TSingleInstance::TStart TSingleInstance::Start(const QByteArray& request, int timeoutMs)
{
    FAcknowledged = false;
    FError.clear();
    if (FServer || FLockFd >= 0)
        return siFirst;
    const QString name = ServerName();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int locked = TryLock();
        if (locked < 0) {
            Unlock();
            return siFailed;
        }
        // Something that answers under the name is a first instance, even
        // one that does not take the lock (an earlier version).
        if (!name.isEmpty()) {
            QLocalSocket socket;
            socket.connectToServer(name);
            const int left = int(qMax<qint64>(1, timeoutMs - waited.elapsed()));
            if (socket.waitForConnected(qMin(left, locked ? 1000 : RetryMs))) {
                Unlock();
                return Deliver(socket, request, left);
            }
        }
        if (locked) {
            Listen();
            return siFirst;
        }
        // Another instance holds the lock; it may still be starting. A
        // request it cannot take leaves this start unanswered, never a
        // second instance.
        if (waited.elapsed() >= timeoutMs) {
            Unlock();
            return siAlreadyRunning;
        }
        QThread::msleep(RetryMs);
    }
}

void TSingleInstance::Listen()
{
    const QString name = ServerName();
    if (name.isEmpty()) {
        FError = QStringLiteral("No private folder for the instance socket; later starts end unanswered");
        return;
    }
    // Nobody listens, and this instance holds the lock: whatever socket file
    // is there was left by an instance that died.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        FError = QStringLiteral("Cannot listen on \"%1\": %2; later starts end unanswered").arg(name, server->errorString());
        delete server;
        return;
    }
    FServer = server;
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
}

TSingleInstance::TStart TSingleInstance::Deliver(QLocalSocket& socket, const QByteArray& request, int timeoutMs)
{
    socket.write(request.left(MaxRequestBytes - 1) + '\n');
    socket.flush();
    // The first instance may be this very process (tests) or busy with a
    // dialog; a local event loop lets it answer and bounds the wait.
    QEventLoop loop;
    QByteArray answer;
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        answer += socket.read(MaxRequestBytes);
        if (answer.contains('\n') || answer.size() >= MaxRequestBytes)
            loop.quit();
    });
    connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState)
        loop.exec();
    answer += socket.read(MaxRequestBytes);
    FAcknowledged = answer.startsWith(AnswerOk);
    socket.abort();
    return siAlreadyRunning;
}

void TSingleInstance::AcceptConnections()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { HandleRequest(socket); });
        QTimer::singleShot(IdleConnectionMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            HandleRequest(socket);
    }
}

void TSingleInstance::HandleRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= MaxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine(MaxRequestBytes).trimmed();
    // A slot may open a dialog with its own event loop, close the window or
    // end the program: neither the socket nor this object is taken for
    // granted afterwards.
    QPointer<QLocalSocket> alive(socket);
    QPointer<TSingleInstance> self(this);
    bool known = true;
    if (request == RequestShow)
        emit ShowRequested();
    else if (request == RequestClose)
        emit CloseRequested();
    else
        known = false;
    if (!self || !alive || alive->state() != QLocalSocket::ConnectedState)
        return;
    alive->write(known ? AnswerOk : AnswerUnknown);
    alive->flush();
    alive->disconnectFromServer();
}
