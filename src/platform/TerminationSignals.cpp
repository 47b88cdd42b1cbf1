#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int HandledCount = int(sizeof(Handled) / sizeof(Handled[0]));

// What the handler reads: only lock-free atomics are safe there.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);
std::atomic<int> FirstSignal{0};
std::atomic<int> WriteFd{-1};
std::atomic<pid_t> Owner{0};

// Main thread only.
bool Active = false;
struct sigaction Previous[HandledCount];
bool Replaced[HandledCount] = {};

void OnTerminationSignal(int ASignal)
{
    const int savedErrno = errno;
    if (::getpid() != Owner.load()) {
        // A forked child: the signal acts as it would without us. It is
        // blocked while its handler runs, so it ends the child once the
        // handler has returned.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(ASignal, &fallback, nullptr);
        ::raise(ASignal);
        errno = savedErrno;
        return;
    }
    int none = 0;
    if (!FirstSignal.compare_exchange_strong(none, ASignal))
        ::_exit(128 + ASignal);
    const int fd = WriteFd.load();
    if (fd >= 0) {
        const char byte = char(ASignal);
        // Non-blocking; one byte in an empty socket always fits.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* AParent) : QObject(AParent)
{
    if (Active)
        throw std::logic_error("One TTerminationSignals at a time");
    // Without the socket pair (no descriptors left) the program runs as
    // if it had no handler: a signal ends it at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, FFds) != 0) {
        FFds[0] = FFds[1] = -1;
        return;
    }
    Active = true;
    FirstSignal = 0;
    Owner = ::getpid();
    WriteFd = FFds[1];
    FNotifier = new QSocketNotifier(FFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadPipe(); });

    struct sigaction action = {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int handled : Handled)
        sigaddset(&action.sa_mask, handled);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < HandledCount; ++i) {
        Replaced[i] = false;
        if (::sigaction(Handled[i], nullptr, &Previous[i]) != 0)
            continue;
        if (!(Previous[i].sa_flags & SA_SIGINFO) && Previous[i].sa_handler == SIG_IGN)
            continue;
        Replaced[i] = ::sigaction(Handled[i], &action, nullptr) == 0;
    }
}

TTerminationSignals::~TTerminationSignals()
{
    if (!Active || FFds[0] < 0)
        return;
    for (int i = 0; i < HandledCount; ++i) {
        if (Replaced[i])
            ::sigaction(Handled[i], &Previous[i], nullptr);
        Replaced[i] = false;
    }
    WriteFd = -1;
    delete FNotifier;
    FNotifier = nullptr;
    ::close(FFds[0]);
    ::close(FFds[1]);
    FFds[0] = FFds[1] = -1;
    FirstSignal = 0;
    Owner = 0;
    Active = false;
}

int TTerminationSignals::Received()
{
    return FirstSignal.load();
}

QString TTerminationSignals::Name(int ASignal)
{
    switch (ASignal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(ASignal);
    }
}

void TTerminationSignals::ReadPipe()
{
    char bytes[16];
    while (::read(FFds[0], bytes, sizeof bytes) > 0) {
    }
    const int first = FirstSignal.load();
    if (first == 0 || FDelivered)
        return;
    FDelivered = true;
    emit Requested(first);
}

} // namespace Platform
