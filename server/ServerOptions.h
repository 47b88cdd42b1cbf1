#pragma once
// The command line of daymark-server.
//
//   daymark-server --data DIR [--listen HOST:PORT] [options]   serve
//   daymark-server --data DIR user add|passwd|disable|delete NAME
//   daymark-server --data DIR user list
//   daymark-server --data DIR device list NAME | device forget NAME TAG
//   daymark-server --data DIR compact [--older-than DAYS] [--unused-days DAYS] [--dry-run|--yes]
//   daymark-server --read-upload FILE --template FILE ...    (the server's own child)
//
// The options of the tests alone (--max-seconds, --test-disk-size) are
// read by the tests' build of the server (main.cpp) and are unknown here.
#include "server/ServerCore.h"

#include <QString>
#include <QStringList>

struct TServerCommandLine {
    QString DataDir;
    QString ListenHost = QStringLiteral("127.0.0.1");
    int ListenPort = 9090;
    QString DbKeyFile;
    QString TransferKeyFile;
    QString TemplateFile;
    TServerOptions Options;
    // --reserve-space given; else the server takes the smaller of 1 GiB and
    // a twentieth of the data folder's disk.
    bool ReserveGiven = false;
    TChildLimits ChildLimits;
    QStringList Action;      // empty: serve; else "user add NAME", "compact" ...
    int CompactDays = -1;
    int UnusedDays = -1;     // compact: accounts never logged in to, made that long ago
    bool DryRun = false;     // compact: lists what it would do, changes nothing
    bool Yes = false;        // compact: removes accounts without asking
    QString ReadUpload;      // the child's mode
    // --accounts-per-hour of an older server, taken and ignored; -1: not
    // given.
    qint64 AccountsPerHour = -1;
};

// False with AError set for a command line that does not parse.
bool ParseServerCommandLine(const QStringList& AArguments, TServerCommandLine& ALine, QString& AError);
QString ServerUsage();
// What the server says at start of the command line it was given: options
// of an older server that no longer apply, and what does instead.
QStringList ServerStartNotices(const TServerCommandLine& ALine);
