#pragma once
// TBusyGuard: the program's one busy token. The operations that close,
// replace or bulk-write the databases (a backup, automatic or from the menu,
// a restore, an import of the older version's data, a synchronisation) each
// hold it while they run, so none of them starts while another runs, and
// none starts while a modal window is open (the user is in the middle of
// something that may read or write the same data).
//
// - Taking the token answers whether it was taken; a guard that did not
//   take it does nothing when it ends. The token is released when the guard
//   that took it ends, also when that scope is left by an exception.
// - "A modal window is open" is asked through a callable that the main
//   window installs (this library has no widgets); without one it is false.
// - Timers that find the program busy leave their state as it was, so they
//   try again at their next tick.
// - Cut: the end of the program after a termination signal waits for the
//   operation at work only so long; then it asks that operation to stop
//   before its commit. From then until the token is released the waits for
//   its worker (TEventLoopWait) and its progress windows' hooks raise
//   TOperationCut, which the operation leaves by as by any failure before
//   its commit: everything as it was. (A hook call that reports the whole
//   done, which an operation makes once committed, raises nothing.)
//
// Main thread only.
#include <functional>
#include <optional>
#include <stdexcept>

enum class TBusyKind {
    AutoBackup,
    Backup,
    Restore,
    Import,
    Sync,
};

class TBusyGuard {
public:
    // Takes the token for kind unless another operation holds it or a
    // modal window is open.
    explicit TBusyGuard(TBusyKind AKind);
    ~TBusyGuard();
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

    bool Acquired() const { return FAcquired; }
    explicit operator bool() const { return FAcquired; }

    // The operation holding the token; none while the program is idle.
    static std::optional<TBusyKind> Running();
    // True while an operation holds the token.
    static bool OperationRunning() { return Running().has_value(); }
    // True while a modal window is open (see SetModalCheck).
    static bool ModalOpen();
    // An operation runs or a modal window is open.
    static bool ProgramBusy() { return OperationRunning() || ModalOpen(); }

    // Installs the test for an open modal window; an empty callable removes it.
    static void SetModalCheck(std::function<bool()> ACheck);

    // Asks the operation holding the token to stop before its commit (see
    // above); nothing when none holds it. Asked until the token goes.
    static void Cut();
    static bool CutAsked();

private:
    bool FAcquired = false;
};

// Raised inside an operation that the end of the program cut (TBusyGuard::Cut).
class TOperationCut : public std::runtime_error {
public:
    TOperationCut();
};
