/*
 * Holds the current checker in one atomic pointer, read afresh on each call.
 */
#include "BackupCheckerSeam.h"

#include <atomic>

namespace {

std::atomic<IBackupChecker*> InstalledChecker{nullptr};

} // namespace

IBackupChecker& BackupChecker()
{
    static TBackupChecker production;
    IBackupChecker* installed = InstalledChecker.load();
    // A caller that keeps this reference misses later installs.
    return installed ? *installed : production;
}

void SetBackupChecker(IBackupChecker* checker)
{
    InstalledChecker.store(checker);
}
