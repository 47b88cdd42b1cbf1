/*
 * Keeps the busy token as one optional kind that a guard fills when it is created in an idle
 * program and that the same guard empties when it ends. The cut request lives beside it.
 */
#include "core/BusyGuard.h"

namespace {

std::optional<TBusyKind>& RunningRef()
{
    static std::optional<TBusyKind> running;
    return running;
}

std::function<bool()>& ModalCheckRef()
{
    static std::function<bool()> check;
    return check;
}

bool CutFlag = false;

} // namespace

TBusyGuard::TBusyGuard(TBusyKind AKind)
{
    if (ProgramBusy())
        return;
    RunningRef() = AKind;
    FAcquired = true;
}

TBusyGuard::~TBusyGuard()
{
    if (FAcquired) {
        RunningRef().reset();
        // The request ends with the token, so the next operation does not start already cut.
        CutFlag = false;
    }
}

std::optional<TBusyKind> TBusyGuard::Running()
{
    return RunningRef();
}

bool TBusyGuard::ModalOpen()
{
    const auto& check = ModalCheckRef();
    return check && check();
}

void TBusyGuard::SetModalCheck(std::function<bool()> ACheck)
{
    ModalCheckRef() = std::move(ACheck);
}

void TBusyGuard::Cut()
{
    // Stores false when idle, so no request waits for a later operation.
    CutFlag = OperationRunning();
}

bool TBusyGuard::CutAsked()
{
    return CutFlag;
}

TOperationCut::TOperationCut() : std::runtime_error("stopped before its commit by the end of the program")
{
}
