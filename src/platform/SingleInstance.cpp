#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray RequestShow = QByteArrayLiteral("show");
const QByteArray RequestClose = QByteArrayLiteral("close");
const QByteArray AnswerOk = QByteArrayLiteral("ok\n");
const QByteArray AnswerUnknown = QByteArrayLiteral("unknown\n");

// How long the first instance keeps a connection that sends no request.
constexpr int IdleConnectionMs = 5000;

// A folder only this user can enter: a directory (not a link to one) that
// the user owns, closed to everybody else.
bool IsPrivateFolder(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString PrivateSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime))
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/daymark-") + QString::number(::getuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return IsPrivateFolder(own) ? own : QString();
}

} // namespace

TSingleInstance::TSingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent), FProgramFolder(programFolder)
{
}

TSingleInstance::~TSingleInstance()
{
    // Closing the server removes its socket file.
    if (FServer)
        FServer->close();
}

QString TSingleInstance::ServerName() const
{
    const QString folder = FSocketFolder.isEmpty() ? PrivateSocketFolder() : FSocketFolder;
    if (folder.isEmpty())
        return {};
    const QFileInfo home(FProgramFolder);
    const QString canonical = home.canonicalFilePath().isEmpty() ? QDir::cleanPath(home.absoluteFilePath())
                                                                 : home.canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).absoluteFilePath(QStringLiteral("daymark-") + QString::fromLatin1(hash) + QStringLiteral(".socket"));
}

TSingleInstance::TStart TSingleInstance::Start(const QByteArray& request, int timeoutMs)
{
    FAcknowledged = false;
    FError.clear();
    if (FServer)
        return siFirst;
    const QString name = ServerName();
    if (name.isEmpty()) {
        FError = QStringLiteral("No private folder for the instance socket");
        return siFailed;
    }
    QLockFile lock(name + QStringLiteral(".lock"));
    if (!lock.tryLock(timeoutMs)) {
        FError = QStringLiteral("Cannot lock \"%1.lock\"").arg(name);
        return siFailed;
    }

    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(qMin(timeoutMs, 1000))) {
        lock.unlock();
        return Deliver(socket, request, timeoutMs);
    }

    // Nobody listens: whatever socket file is there was left by an instance
    // that died. The lock keeps a second starter from doing this at once.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        FError = QStringLiteral("Cannot listen on \"%1\": %2").arg(name, server->errorString());
        delete server;
        return siFailed;
    }
    FServer = server;
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
    return siFirst;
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
