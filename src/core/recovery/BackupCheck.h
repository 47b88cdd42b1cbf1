#pragma once
// The check a backup file passes before a restore takes it, and before a
// backup just written takes its name: its databases are unpacked into a
// folder; each must open with the database key and pass PRAGMA
// integrity_check (the three checks side by side, each with a cache as
// large as its file) and take its schema upgrade there, on the connection
// of its check (the task database also the device tag, when one is given).
// An empty knowledge or attachment section becomes the shipped empty
// database of that kind, not an empty file, which the next start's
// self-check would refuse.
//
// The check runs on any thread: its connections are its own and it touches
// nothing but the backup file and the folder. It counts its progress in an
// atomic counter that the waiting thread reads (bytes, up to 1.9 times the
// backup's size) and stops early when asked. A file that cannot be read or
// written raises TBackupFileError; a write refused for want of room says
// so, naming the file the caller gives (a backup's check: the backup the
// user chose, not the files unpacked beside it).
//
// IBackupChecker is the seam: BackupChecker() answers the production
// TBackupChecker. It is a seam of the link: a test program may define a
// BackupChecker() of its own, which then takes the place of this one in
// that program alone (one that holds the check until the test lets it go,
// tests/program/BackupCheckerSeam.h); the programs users run have none.
#include "core/recovery/BackupFormat.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

struct TBackupCheckJob {
    // The backup file read.
    QString Path;
    // Its name in messages (the chosen name while a backup is written
    // under a temporary one).
    QString ShownName;
    // The empty folder the databases are unpacked into.
    QString Folder;
    bool CloudAccount = false;
    // Given to the task database when not empty.
    QString DeviceTag;
    QString MacAddress;
    // The unpacked files go into the account: they are written to disk
    // while they are checked.
    bool Restore = false;
    // A write into the folder that fails is told as a write of this file;
    // empty: of the unpacked file.
    QString WriteErrorName;
    // Each step as it is reached ("extracted", "verified"), on the check's
    // thread.
    std::function<void(const QString&)> Step;
};

// Shared by the check's thread and the thread that waits for it.
struct TBackupCheckState {
    std::atomic<qint64> Position{0};
    std::atomic<bool> Stop{false};
};

struct TBackupVerdict {
    // rrSuccess or rrBackupFileInvalid.
    TRestoreResult Result = rrSuccess;
    // Why it was refused: for the log, and as the user is told it.
    QString Reason;
    TBackupRefusal Refusal;
    // The account the backup names after its last section.
    std::optional<bool> Account;
};

class IBackupChecker {
public:
    virtual ~IBackupChecker() = default;
    // Any thread. Raises TBackupFileError on read and write errors and when
    // stopped.
    virtual TBackupVerdict Check(const TBackupCheckJob& job, TBackupCheckState& state) = 0;
};

// The checker in use: the production one, unless the program is a test's
// that defines its own (see above).
IBackupChecker& BackupChecker();

class TBackupChecker : public IBackupChecker {
public:
    TBackupVerdict Check(const TBackupCheckJob& job, TBackupCheckState& state) override;
};
