#pragma once
// The lock of a server's data folder (DIR/server.lock). A running server
// holds it for its life; the administration commands that change the
// accounts' files (compact, user delete) hold it while they run. So no
// such command runs beside a server, nor two servers on one folder, nor a
// server beside such a command: each refuses, saying who holds the folder.
// The commands that change server.db alone (user add, passwd, disable,
// enable) take no lock: the server reads its accounts from there.
//
// It is a flock(2) lock, which belongs to the lock file's own open
// description: no descriptor of another file, opened and closed, drops it,
// and it goes with the process, whatever ends it (kill -9 too). The file
// names the holder (its process id and what it runs) for the refusals.
#include <QString>

class TDataFolderLock {
public:
    TDataFolderLock() = default;
    ~TDataFolderLock();
    TDataFolderLock(const TDataFolderLock&) = delete;
    TDataFolderLock& operator=(const TDataFolderLock&) = delete;

    // Takes the lock of the folder ADataDir (made, user-only, when it is
    // missing) for AHolder ("daymark-server", "compact" ...), without
    // waiting. False when another process holds it (AHolding then names
    // that one, as "daymark-server (process 1234)") or the lock file cannot
    // be made (AError says why).
    bool Take(const QString& ADataDir, const QString& AHolder, QString& AHolding, QString& AError);
    bool Held() const { return FFd >= 0; }

    static QString FileName(const QString& ADataDir);

private:
    int FFd = -1;
};
