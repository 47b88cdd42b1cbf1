#pragma once
// One running instance per user and program folder.
//
// The first instance listens on a local socket that only its own user may
// open. A later instance connects, sends its request ("show", or "close"),
// waits for the answer and is told to end. The first instance emits
// ShowRequested or CloseRequested and answers only after the slots
// returned, so the later one waits until the request was handled, but
// never longer than its timeout (a first instance that hangs does not hang
// the next one).
//
// The socket lies in a folder only the user can enter ($XDG_RUNTIME_DIR,
// else "daymark-<uid>" of mode 0700 in the temporary folder) and is named
// after a hash of the canonical program folder: two users, or two program
// folders of one user, never meet.
//
// Start-up races: a lock file beside the socket makes "connect, else
// listen" one step, so of two instances started together exactly one
// becomes the first. A socket left behind by a first instance that was
// killed is removed only after connecting to it failed.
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

    // Becomes the first instance (and listens from now on), or delivers
    // request to the running one, waiting at most timeoutMs for its answer.
    TStart Start(const QByteArray& request = "show", int timeoutMs = 5000);
    // After siAlreadyRunning: whether the running instance answered.
    bool Acknowledged() const { return FAcknowledged; }
    QString ErrorString() const { return FError; }

    static constexpr int MaxRequestBytes = 64;

signals:
    void ShowRequested();
    void CloseRequested();

private:
    void AcceptConnections();
    void HandleRequest(QLocalSocket* socket);
    TStart Deliver(QLocalSocket& socket, const QByteArray& request, int timeoutMs);

    QString FProgramFolder;
    QString FSocketFolder;
    QLocalServer* FServer = nullptr;
    bool FAcknowledged = false;
    QString FError;
    int FAnswerTimeoutMs = 5000;
};
