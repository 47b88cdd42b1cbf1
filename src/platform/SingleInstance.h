#pragma once
// One running instance per program folder.
//
// Who is first is decided by a lock file inside the program folder
// ("Daymark.lock", an flock held for the instance's life and dropped by the
// system when the process ends, however it ends). The program folder is the
// user's own, so nothing other users do in shared folders can take the
// decision away; a folder in which the lock cannot be made is a failure,
// never a reason to run as a second instance.
//
// The socket only carries requests. The first instance listens on a local
// socket that only its own user may open; a later instance connects, sends
// its request ("show", or "close"), waits for the answer and is told to
// end. The first instance emits ShowRequested or CloseRequested and answers
// only after the slots returned, so the later one waits until the request
// was handled, but never longer than its timeout (a first instance that
// hangs, or that is still starting and not listening yet, does not hang the
// next one; that one ends all the same, unanswered).
//
// The socket lies in a folder only the user can enter and owns
// ($XDG_RUNTIME_DIR, else "daymark-<uid>" of mode 0700 in the temporary
// folder, else the program folder itself) and is named after a hash of the
// canonical program folder: two users, or two program folders of one user,
// never meet. A folder that another user made, or that others may enter,
// is never used. Without any usable folder the first instance runs without
// the socket: later starts still end, unanswered.
//
// A socket left behind by a first instance that was killed is removed by
// the next first instance (it holds the lock, so nobody else listens
// there); something that still answers under the name is taken for a first
// instance all the same.
//
// Requests are one line of at most 64 bytes; anything else is answered
// "unknown" and emits nothing. Main thread only.
#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum TStart { siFirst, siAlreadyRunning, siFailed };

    explicit TSingleInstance(const QString& programFolder, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The folder of the socket; the default is the user's private folder
    // described above. Tests give their own.
    void SetSocketFolder(const QString& folder) { FSocketFolder = folder; }
    // The socket's full path; empty when no private folder can be had.
    QString ServerName() const;
    // The lock file inside the program folder.
    QString LockFileName() const;

    // Becomes the first instance (and listens from now on), or delivers
    // request to the running one, waiting at most timeoutMs for its answer.
    TStart Start(const QByteArray& request = "show", int timeoutMs = 5000);
    // After siAlreadyRunning: whether the running instance answered.
    bool Acknowledged() const { return FAcknowledged; }
    // Why Start failed; after siFirst, why requests cannot reach this
    // instance (empty when they can).
    QString ErrorString() const { return FError; }

    static constexpr int MaxRequestBytes = 64;

signals:
    void ShowRequested();
    void CloseRequested();

private:
    void AcceptConnections();
    void HandleRequest(QLocalSocket* socket);
    TStart Deliver(QLocalSocket& socket, const QByteArray& request, int timeoutMs);
    // Takes the lock: 1 taken, 0 held by another instance, -1 error.
    int TryLock();
    void Unlock();
    void Listen();

    QString FProgramFolder;
    int FLockFd = -1;
    QString FSocketFolder;
    QLocalServer* FServer = nullptr;
    bool FAcknowledged = false;
    QString FError;
    int FAnswerTimeoutMs = 5000;
};
