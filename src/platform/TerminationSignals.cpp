#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <time.h>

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
// When the first signal came (CLOCK_MONOTONIC, nanoseconds); 0: none yet.
static_assert(std::atomic<long long>::is_always_lock_free);
std::atomic<long long> FirstSignalAt{0};
std::atomic<int> WriteFd{-1};
std::atomic<pid_t> Owner{0};
// An object lives (Received answers).
std::atomic<bool> Listening{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Main thread only.
bool Active = false;
struct sigaction Previous[HandledCount];
bool Replaced[HandledCount] = {};

// Async-signal-safe (clock_gettime is).
long long MonotonicNs()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Never 0, which means "no signal yet".
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec + 1;
}

// A second signal that ends the process at once: Ctrl+C pressed again, or a
// SIGTERM or SIGHUP that comes long after the first (somebody asks again
// because the end takes too long). One that comes with the first asks for
// the end already under way.
bool EndsAtOnce(int ASignal, long long ANow)
{
    if (ASignal == SIGINT)
        return true;
    const long long first = FirstSignalAt.load();
    return first != 0 && ANow - first >= (long long)TTerminationSignals::RepeatAfterMs * 1000000LL;
}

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
    // The time first, so that a repeat that another thread takes at once
    // finds it.
    const long long now = MonotonicNs();
    long long never = 0;
    FirstSignalAt.compare_exchange_strong(never, now);
    int none = 0;
    if (!FirstSignal.compare_exchange_strong(none, ASignal)) {
        if (EndsAtOnce(ASignal, now))
            ::_exit(128 + ASignal);
        errno = savedErrno;
        return;
    }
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
    FirstSignalAt = 0;
    Owner = ::getpid();
    WriteFd = FFds[1];
    Listening = true;
    FNotifier = new QSocketNotifier(FFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadPipe(); });

    struct sigaction action = {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int handled : Handled)
        sigaddset(&action.sa_mask, handled);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < HandledCount; ++i) {
        struct sigaction found = {};
        if (::sigaction(Handled[i], nullptr, &found) != 0) {
            Replaced[i] = false;
            continue;
        }
        // Kept by an earlier object that took a signal: what it found is
        // what comes back.
        if (Replaced[i] && !(found.sa_flags & SA_SIGINFO) && found.sa_handler == &OnTerminationSignal)
            continue;
        Previous[i] = found;
        Replaced[i] = false;
        if (!(found.sa_flags & SA_SIGINFO) && found.sa_handler == SIG_IGN)
            continue;
        Replaced[i] = ::sigaction(Handled[i], &action, nullptr) == 0;
    }
}

TTerminationSignals::~TTerminationSignals()
{
    if (!Active || FFds[0] < 0)
        return;
    Listening = false;
    WriteFd = -1;
    // After a signal the handler stays: the process ends on it, and the
    // default action of a second one would end it wherever it stands. (A
    // signal between this look and the actions' return is taken as a first
    // one that nobody listens to any more.)
    if (FirstSignal.load() == 0) {
        for (int i = 0; i < HandledCount; ++i) {
            if (Replaced[i])
                ::sigaction(Handled[i], &Previous[i], nullptr);
            Replaced[i] = false;
        }
        Owner = 0;
    }
    delete FNotifier;
    FNotifier = nullptr;
    ::close(FFds[0]);
    ::close(FFds[1]);
    FFds[0] = FFds[1] = -1;
    Active = false;
}

int TTerminationSignals::Received()
{
    return Listening.load() ? FirstSignal.load() : 0;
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
