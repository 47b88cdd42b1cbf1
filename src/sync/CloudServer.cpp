/*
 * Turns a configured text into the cloud server's host and port, and asks that server short
 * questions. A text that does not parse gives the default address and a log line. The probe and
 * the status poll resolve the address this way, use a socket of their own for one call and turn
 * exceptions into false.
 */
#include "sync/CloudServer.h"

#include "core/CloudSyncState.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "sync/ClientSocket.h"

#include <QRegularExpression>

namespace {

// The pattern comes first because toInt alone would also take a sign. 00080 gives 80, 99999
// matches but fails the range, and port is written only on success.
bool ParsePort(const QString& text, int& port)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

bool ValidHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    for (const QChar ch : host)
        if (ch.isSpace() || ch.unicode() < 32 || ch == QLatin1Char('/') || ch == QLatin1Char('[') || ch == QLatin1Char(']'))
            return false;
    return true;
}

} // namespace

bool ParseCloudServer(const QString& AText, TCloudServerAddress& AAddress)
{
    const QString text = AText.trimmed();
    TCloudServerAddress address;
    address.Port = CloudServerDefaultPort;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        // For [::1]:8080 close is 4, so three characters from index 1 give ::1 and rest is :8080.
        // An empty rest keeps the default port.
        address.Host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(QLatin1Char(':')) && ParsePort(rest.mid(1), address.Port)))
            return false;
    } else if (text.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means host:port. A trailing colon without digits is refused, not read
        // as the default port.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        address.Host = text.left(colon);
        if (!ParsePort(text.mid(colon + 1), address.Port))
            return false;
    } else {
        // A name, an IPv4 address, or a bare IPv6 address (no port).
        address.Host = text;
    }
    if (!ValidHost(address.Host))
        return false;
    AAddress = address;
    return true;
}

TCloudServerAddress CloudServerAddress()
{
    return CloudServerAddress(HasGeneralOptions() ? GeneralOptions().CloudServer() : QStringLiteral("127.0.0.1"));
}

TCloudServerAddress CloudServerAddress(const QString& AOptionText)
{
    // A variable that is set wins even when its text does not parse: the option is then not tried.
    const QByteArray environment = qgetenv("DAYMARK_CLOUD_SERVER");
    const bool fromEnvironment = !environment.isNull();
    const QString text = fromEnvironment ? QString::fromLocal8Bit(environment) : AOptionText;
    TCloudServerAddress address;
    if (!ParseCloudServer(text, address)) {
        TDataMgrCenter::WriteLog(QStringLiteral("Cloud server address \"%1\" (%2) is not host[:port]; using %3:%4")
                                     .arg(text, fromEnvironment ? QStringLiteral("DAYMARK_CLOUD_SERVER")
                                                                : QStringLiteral("CloudServer"))
                                     .arg(TCloudServerAddress().Host)
                                     .arg(TCloudServerAddress().Port));
        return TCloudServerAddress();
    }
    return address;
}

bool CloudProbeServer(const TAsyncSettings& ASettings)
{
    try {
        TClientSyncDownloadSocket socket;
        const TCloudServerAddress address = CloudServerAddress(ASettings.CloudServer);
        socket.Connect(address.Host, address.Port);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// False covers no change, a stop and a failure alike.
bool CloudStatusPoll(const TAsyncSettings& ASettings, const std::function<bool()>& AStopRequested)
{
    // AStopRequested may be empty, and calling an empty std::function would throw.
    const auto stopped = [&] { return AStopRequested && AStopRequested(); };
    if (stopped())
        return false;
    try {
        TClientSyncDownloadSocket socket;
        socket.SetStopTest(AStopRequested);
        socket.SetErrorStringEn(ASettings.Language != 1);
        const TCloudServerAddress address = CloudServerAddress(ASettings.CloudServer);
        socket.Connect(address.Host, address.Port);
        // CloudUserPassword must already be the digest, as this login sends it unchanged.
        if (stopped() || !socket.DoCmdLoginMD5(ASettings.CloudUserName, ASettings.CloudUserPassword))
            return false;
        // What this installation holds of the account, as the server told
        // it last: a server that holds less was put back from an older copy,
        // and answers that a run is due (which sends what it lacks).
        TCloudFetchedMark fetched;
        // The mark counts only for this user and device tag, since revisions of different accounts
        // cannot be compared. Otherwise -1 leaves the key out.
        const bool tellFetched = !ASettings.AppDir.isEmpty() && ReadCloudFetchedMark(ASettings.AppDir, fetched) &&
                                 fetched.UserName == ASettings.CloudUserName && fetched.DeviceTag == ASettings.DeviceTag;
        bool changed = false;
        if (stopped() || !socket.DoCmdDataStatus(ASettings.DeviceTag, changed, tellFetched ? fetched.Revision : -1))
            return false;
        // A stop asked for during the request turns a true answer into false.
        return changed && !stopped();
    } catch (const std::exception&) {
        return false;
    }
}
