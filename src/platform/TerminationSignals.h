#pragma once
// TTerminationSignals: SIGTERM, SIGINT and SIGHUP turned into a Qt signal of
// the thread that made the object, so that the program can end as it ends
// at the desktop session's end instead of dying where it stands.
//
// - The handler (sigaction, with the three signals blocked while it runs
//   and SA_RESTART, so that no system call of another thread fails with
//   EINTR) does only what is async-signal-safe: the first signal it sees is
//   kept (Received) and written as one byte into a socket pair; the read
//   end's QSocketNotifier emits Requested from the event loop.
// - A SIGINT after the first signal (Ctrl+C pressed again) ends the process
//   at once with _exit(128 + SIGINT): the user at the keyboard asked twice,
//   and whatever the first one started is given up. A SIGTERM or SIGHUP
//   within RepeatAfterMs of the first signal changes nothing: the end
//   already under way is what it asks for, and such signals come in pairs
//   without anyone in a hurry (a closed terminal sends SIGHUP twice, the
//   shell to its jobs and the kernel to the foreground process group once
//   the shell has gone; a session's end may send SIGTERM to the process
//   and to its group). One that comes later is somebody asking again
//   because the end takes too long: it ends the process at once with
//   _exit(128 + the signal), as Ctrl+C pressed again does, also where
//   SIGINT was ignored from the start (a script's background job).
// - A signal that was ignored when the object was made (nohup ignores
//   SIGHUP, a shell's background job SIGINT) stays ignored.
// - A child forked without exec (the kill tests fork) has the handler too:
//   there a signal does what it would do without it (the default action,
//   which ends the child). exec puts back the default actions by itself,
//   and the socket pair is closed on exec.
// - The destructor puts the actions found at construction back, unless a
//   signal has come: then the process is ending on it, and the handler
//   stays until the process has ended (nothing is delivered any more, a
//   second signal acts as above), so that no signal ends by the default
//   action a process that has begun to write. A later object takes the
//   kept handler over.
//
// One object at a time in a process (a second one throws
// std::logic_error); it lives on the main thread.
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace Platform {

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* AParent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // The first of the three signals received while the object lives, 0
    // before (and once it is gone); read from any thread, also before the
    // event loop has delivered Requested.
    static int Received();
    // "SIGTERM", "SIGINT", "SIGHUP"; else "signal N".
    static QString Name(int ASignal);

    // A SIGTERM or SIGHUP this long after the first signal ends the
    // process at once.
    static constexpr int RepeatAfterMs = 3000;

signals:
    // The first signal, once, from the event loop.
    void Requested(int ASignal);

private:
    void ReadPipe();

    int FFds[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
    bool FDelivered = false;
};

} // namespace Platform
