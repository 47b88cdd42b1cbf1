#pragma once
// The seam of the backup check in the test program: its BackupChecker()
// takes the place of the program's (core/BackupCheck.h, a seam of the
// link) and answers the checker a test installed, else the production one.
// Installing is for the main thread while no check runs.
#include "core/recovery/BackupCheck.h"

// Installs a checker (not owned); nullptr restores the production one.
void SetBackupChecker(IBackupChecker* checker);
