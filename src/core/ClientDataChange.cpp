/*
 * Counts local writes and upload starts in process-wide atomics and passes each write on to the
 * installed keeper.
 */
#include "core/ClientDataChange.h"

#include <atomic>

namespace {

IClientDataChange* Keeper = nullptr;
std::atomic<std::uint64_t> WriteCount{0};
std::atomic<std::uint64_t> UploadCount{0};

} // namespace

void SetClientDataChangeKeeper(IClientDataChange* keeper)
{
    Keeper = keeper;
}

void MarkClientDataChange()
{
    // Comes before the keeper test so that writes without one count too; relaxed order suffices
    // for a bare number.
    WriteCount.fetch_add(1, std::memory_order_relaxed);
    if (Keeper)
        Keeper->SetClientDataChange(true);
}

std::uint64_t ClientDataChangeCount()
{
    return WriteCount.load(std::memory_order_relaxed);
}

void NoteUploadBegun()
{
    UploadCount.fetch_add(1, std::memory_order_seq_cst);
}

std::uint64_t UploadsBegun()
{
    return UploadCount.load(std::memory_order_seq_cst);
}
