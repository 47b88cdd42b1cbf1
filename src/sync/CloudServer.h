#pragma once
// Where the cloud server is, and the main window's two questions to it.
//
// The address is "host[:port]" (an IPv6 host in brackets when it carries a
// port); without a port the protocol's 9090. The environment variable
// DAYMARK_CLOUD_SERVER wins over the general option CloudServer; a value
// that does not parse is logged and the default, 127.0.0.1:9090, used.
#include "core/AsyncThread.h"

#include <QString>

#include <functional>

struct TCloudServerAddress {
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 9090;
    bool operator==(const TCloudServerAddress&) const = default;
};

// False for text that names no host, or a port outside 1..65535.
bool ParseCloudServer(const QString& AText, TCloudServerAddress& AAddress);
// The address every cloud connection of the program uses, from the
// option's text (the main thread's general options when none is given).
TCloudServerAddress CloudServerAddress(const QString& AOptionText);
TCloudServerAddress CloudServerAddress();

// True when the server accepts a connection (connected, then dropped).
bool CloudProbeServer(const TAsyncSettings& ASettings);
// The status poll: logs in with the stored digest and asks whether the
// server holds changes for the device tag, or holds less than the
// installation in ASettings.AppDir fetched (an account put back from a
// backup: a run then sends what it lacks); checks the stop test between
// its steps, and every wait ends within 100 ms of a stop. False on any
// failure.
bool CloudStatusPoll(const TAsyncSettings& ASettings, const std::function<bool()>& AStopRequested);
