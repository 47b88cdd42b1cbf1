/*
 * Turns the arguments of the command line into a TServerCommandLine, and supplies the usage text
 * and the notices about an option that no longer applies. The parser walks the arguments once:
 * words without leading dashes gather as the action, a few options are handled by name, and the
 * plain numeric ones go through a table of limits and setters. What depends on two options
 * together is checked only after the walk, so their order does not matter. The notices read the
 * finished structure, so they are to be asked for after a parse that succeeded.
 */
#include "server/ServerOptions.h"

#include <QHostAddress>

#include <functional>

namespace {

// Reads a decimal number whose limits both count as allowed. The caller's value is written only on
// success, so a refused text leaves it as it was.
bool Number(const QString& text, qint64 low, qint64 high, qint64& value)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // The ok flag has to be tested beside the range: toLongLong answers 0 for a text that is no
    // number or overflows, and 0 lies within the limits of several options, so "abc" would
    // otherwise pass as a quota of 0.
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

} // namespace

// The defaults in brackets are typed into the text, not read from TServerOptions, so a default
// changed there has to be changed here too. Some options the parser takes are not listed:
// --read-upload, --child-memory, --child-cpu and --accounts-per-hour.
QString ServerUsage()
{
    return QStringLiteral(
        "Usage:\n"
        "  daymark-server --data DIR [--listen HOST:PORT] [options]\n"
        "  daymark-server --data DIR user add|passwd|disable|enable|delete NAME\n"
        "  daymark-server --data DIR user list       (the last login: \"never\" for an account never logged in to)\n"
        "  daymark-server --data DIR device list NAME (tag, last seen, revision fetched; \"downloads in full\n"
        "                                            when it comes back\" for one that missed a dropped removal)\n"
        "  daymark-server --data DIR device forget NAME TAG   a device gone for good: it holds no removal back\n"
        "  daymark-server --data DIR compact [--older-than DAYS] [--unused-days DAYS] [--dry-run|--yes]\n"
        "Compact:\n"
        "  --older-than DAYS         drop the removals (rows removed for good) older than that which every\n"
        "                            device of their account seen within that time has fetched; one that\n"
        "                            such a device has not fetched is kept (and counted). A device unseen\n"
        "                            for longer (or forgotten) holds none back: back after missing one\n"
        "                            dropped, it downloads its account in full, which replaces its copy\n"
        "  --unused-days DAYS        remove the accounts made that long ago that hold no synchronised data,\n"
        "                            logged in to or not; one that holds data is kept, whatever its\n"
        "                            last login says. Needs --yes, or a \"y\" typed on a terminal:\n"
        "                            without it (from cron, say) nothing is changed and compact ends with 2\n"
        "  --dry-run                 list what would be dropped and removed, and change nothing\n"
        "  --yes                     remove the accounts --unused-days finds without asking\n"
        "Options:\n"
        "  --listen HOST:PORT        address to listen on (127.0.0.1:9090; port 0 picks a free one)\n"
        "  --db-key-file F           key of the server's own files (default: the program's database key)\n"
        "  --transfer-key-file F     key of transfer databases (default: the program's database key)\n"
        "  --template F              the empty transfer database (Config/CloudSync.db of the build)\n"
        "  --registration open|closed\n"
        "  --max-accounts N          (10000)\n"
        "  --quota BYTES             quota of new accounts: rows, partial uploads and change files (1 GiB)\n"
        "  --max-request BYTES       largest request packet (1 MiB)\n"
        "  --max-connections N       (256)   --max-per-address N (16, fewer than --max-connections)\n"
        "  --max-per-account N       (8)\n"
        "  --evict-idle SECONDS      when full, a logged-in connection idle this long makes room (60)\n"
        "  --parts-per-account N     partial uploads one account keeps, whatever its devices (8)\n"
        "  --change-files-per-account N  change files kept for one account (8)\n"
        "  --device-tags-per-day N   device tags one account may use in a day (20)\n"
        "  --accounts-per-address N  accounts one address may register per hour (5)\n"
        "  --accounts-per-network N  accounts the addresses of one IPv6 /48 or IPv4 /24 may register per\n"
        "                            hour (20); no other network's count holds a network back\n"
        "  --reserve-space BYTES     free space kept on the data folder's disk: upload pieces stop above it,\n"
        "                            new change files above half of it (the smaller of 1 GiB and a\n"
        "                            twentieth of the disk)\n"
        "  --parts-space BYTES       all partial uploads together, one account's at most its share (4 GiB)\n"
        "  --proxy-from ADDR[,ADDR]  addresses of tunnels whose connections begin with a PROXY header\n"
        "                            (versions 1 and 2) naming the client's address (none)\n"
        "  --idle-timeout SECONDS    longest pause between packets (600)\n"
        "  --login-timeout SECONDS   a connection not logged in by then is closed (60)\n"
        "  --login-window SECONDS    the window of the login and registration throttles: failures per\n"
        "                            address, a name's checks from addresses not known to it (600)\n"
        "  --throttle-keys N         keys (an address, or an address and a name) each login and\n"
        "                            registration throttle counts for; the least lately used go first (65536)\n"
        "  --send-timeout SECONDS    a connection whose replies have not moved for this long is closed (60)\n"
        "  --log-lines N             lines of the log in a minute, beyond them only counted; errors of\n"
        "                            the store are always written (3000)\n"
        "  --hash-threads N          threads that hash passwords (2)\n"
        "  --hash-waiting N          logins that may wait for a password hash not yet begun (64)\n"
        "  --progress-hold MS        hold a status poll during a job up to this (1000)\n"
        "  --hash-iterations N       PBKDF2 iterations of new password hashes (120000)\n");
}

// Fields whose option is absent keep what ALine came with, so a caller passes a fresh one to get
// the defaults. Of an option given twice the last value stays, while action words add up. After a
// failure ALine holds whatever was read before it.
bool ParseServerCommandLine(const QStringList& AArguments, TServerCommandLine& ALine, QString& AError)
{
    // Sets the error and answers false, so that each refusal below is a single return statement.
    const auto fail = [&](const QString& text) {
        AError = text;
        return false;
    };
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString& arg = AArguments[i];
        // Takes the argument after the current one and moves the loop's own index onto it, so that
        // the next pass does not read the value as an action word or an option. False, with the
        // index unmoved, at the end of the list.
        const auto value = [&](QString& out) {
            if (i + 1 >= AArguments.size())
                return false;
            out = AArguments[++i];
            return true;
        };
        QString v;
        qint64 n = 0;
        // Action words may stand before, between or after options: "user add NAME --data D" gives
        // the action user, add, NAME. A word with a single dash counts as an action word too.
        if (!arg.startsWith(QLatin1String("--"))) {
            ALine.Action << arg;
            continue;
        }
        // Help ends the parse as a failure with an empty error text; the other refusals here set a
        // text, which is how a caller can tell them apart.
        if (arg == QLatin1String("--help"))
            return fail(QString());
        // The options without a value must be matched before the next argument is taken as one: in
        // "--dry-run --data D" the flag would otherwise swallow --data.
        if (arg == QLatin1String("--dry-run")) {
            ALine.DryRun = true;
            continue;
        }
        if (arg == QLatin1String("--yes")) {
            ALine.Yes = true;
            continue;
        }
        // From here on each option takes a value, and it is fetched before the name is looked up.
        // An unknown option at the very end is therefore reported as needing a value, not as
        // unknown.
        if (!value(v))
            return fail(QStringLiteral("%1 needs a value").arg(arg));
        if (arg == QLatin1String("--data")) {
            ALine.DataDir = v;
        } else if (arg == QLatin1String("--listen")) {
            // The last colon separates the port, since an IPv6 host has colons of its own. For
            // "[::1]:9090" it is at index 5: the port is 9090 and the host "[::1]", whose brackets
            // are then cut to leave "::1". A colon at index 0 means an empty host and is refused
            // along with a missing one.
            const qsizetype colon = v.lastIndexOf(QLatin1Char(':'));
            if (colon <= 0 || !Number(v.mid(colon + 1), 0, 65535, n))
                return fail(QStringLiteral("--listen wants HOST:PORT"));
            ALine.ListenHost = v.left(colon);
            if (ALine.ListenHost.startsWith(QLatin1Char('[')) && ALine.ListenHost.endsWith(QLatin1Char(']')))
                ALine.ListenHost = ALine.ListenHost.mid(1, ALine.ListenHost.size() - 2);
            ALine.ListenPort = static_cast<int>(n);
        } else if (arg == QLatin1String("--db-key-file")) {
            ALine.DbKeyFile = v;
        } else if (arg == QLatin1String("--transfer-key-file")) {
            ALine.TransferKeyFile = v;
        } else if (arg == QLatin1String("--template")) {
            ALine.TemplateFile = v;
        } else if (arg == QLatin1String("--read-upload")) {
            ALine.ReadUpload = v;
        } else if (arg == QLatin1String("--registration")) {
            // Only these two exact spellings pass, so a mistyped value stops the parse instead of
            // being taken for one of them.
            if (v != QLatin1String("open") && v != QLatin1String("closed"))
                return fail(QStringLiteral("--registration wants open or closed"));
            ALine.Options.RegistrationOpen = v == QLatin1String("open");
        } else if (arg == QLatin1String("--proxy-from")) {
            // A second --proxy-from replaces the list of the first instead of adding to it.
            ALine.Options.ProxyFrom.clear();
            for (const QString& item : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // QHostAddress parses numeric addresses only and looks no name up, so a host name
                // gives a null address and is refused below. Blanks around an item are trimmed,
                // and empty items, as after a trailing comma, were skipped by the split.
                const QHostAddress address(item.trimmed());
                if (address.isNull())
                    return fail(QStringLiteral("--proxy-from wants numeric addresses, not %1").arg(item));
                bool v4 = false;
                const quint32 ip4 = address.toIPv4Address(&v4);
                ALine.Options.ProxyFrom << (v4 ? QHostAddress(ip4).toString() : address.toString());
            }
        } else if (arg == QLatin1String("--older-than")) {
            // 0 is a valid number of days and differs from the field's initial -1, which stands
            // for an option not given. The same holds for --unused-days.
            if (!Number(v, 0, 100000, n))
                return fail(QStringLiteral("--older-than wants a number of days"));
            ALine.CompactDays = static_cast<int>(n);
        } else if (arg == QLatin1String("--unused-days")) {
            if (!Number(v, 0, 100000, n))
                return fail(QStringLiteral("--unused-days wants a number of days"));
            ALine.UnusedDays = static_cast<int>(n);
        } else {
            // One row per numeric option: its name, the limits in the unit the user types, and a
            // setter that converts and stores. The limits are also what the error message quotes.
            struct TNumberOption {
                const char* Name;
                qint64 Low, High;
                std::function<void(qint64)> Set;
            };
            TServerOptions& o = ALine.Options;
            // The setters capture by reference and run within this pass of the loop. Options given
            // in seconds are stored in milliseconds (--login-window 600 becomes 600000), but
            // --progress-hold is typed in milliseconds already. Each upper limit has to fit the
            // type its setter casts to; the limits shifted by 40 or 50 bits start from qint64(1)
            // because an int cannot hold them, and their fields are set without a cast.
            const TNumberOption numbers[] = {
                {"--max-accounts", 0, 100000000, [&](qint64 x) { o.MaxAccounts = static_cast<int>(x); }},
                {"--quota", 0, qint64(1) << 40, [&](qint64 x) { o.DefaultQuota = x; }},
                {"--max-request", 1024, 1 << 20, [&](qint64 x) { o.MaxRequest = static_cast<std::uint32_t>(x); }},
                {"--max-connections", 1, 100000, [&](qint64 x) { o.MaxConnections = static_cast<int>(x); }},
                {"--max-per-address", 1, 100000, [&](qint64 x) { o.MaxPerAddress = static_cast<int>(x); }},
                {"--max-per-account", 1, 100000, [&](qint64 x) { o.MaxPerAccount = static_cast<int>(x); }},
                {"--accounts-per-address", 0, 100000, [&](qint64 x) { o.AccountsPerAddressHour = static_cast<int>(x); }},
                // An older server counted the accounts of all networks
                // together; a service file that still names that count
                // starts this one all the same, which says at start that
                // the count no longer applies (ServerStartNotices).
                {"--accounts-per-hour", 0, 1000000, [&](qint64 x) { ALine.AccountsPerHour = x; }},
                {"--accounts-per-network", 1, 1000000, [&](qint64 x) { o.AccountsPerNetworkHour = static_cast<int>(x); }},
                {"--login-window", 1, 86400, [&](qint64 x) { o.LoginWindowMs = x * 1000; }},
                {"--reserve-space", 0, qint64(1) << 50, [&](qint64 x) { o.ReserveSpace = x; ALine.ReserveGiven = true; }},
                {"--parts-space", 0, qint64(1) << 50, [&](qint64 x) { o.PartsSpace = x; }},
                {"--hash-waiting", 1, 100000, [&](qint64 x) { o.HashWaiting = static_cast<int>(x); }},
                {"--login-timeout", 1, 86400, [&](qint64 x) { o.LoginTimeoutMs = x * 1000; }},
                {"--throttle-keys", 1, 100000000, [&](qint64 x) { o.ThrottleKeys = static_cast<int>(x); }},
                {"--send-timeout", 1, 86400, [&](qint64 x) { o.SendTimeoutMs = x * 1000; }},
                {"--log-lines", 1, 100000000, [&](qint64 x) { o.LogLinesPerMinute = static_cast<int>(x); }},
                {"--evict-idle", 1, 86400, [&](qint64 x) { o.EvictIdleMs = x * 1000; }},
                {"--parts-per-account", 1, 1000, [&](qint64 x) { o.MaxPartsPerAccount = static_cast<int>(x); }},
                {"--change-files-per-account", 1, 1000, [&](qint64 x) { o.MaxChangeFilesPerAccount = static_cast<int>(x); }},
                {"--device-tags-per-day", 1, 100000, [&](qint64 x) { o.DeviceTagsPerDay = static_cast<int>(x); }},
                {"--hash-threads", 1, 64, [&](qint64 x) { o.HashThreads = static_cast<int>(x); }},
                {"--idle-timeout", 1, 86400, [&](qint64 x) { o.IdleTimeoutMs = x * 1000; }},
                {"--progress-hold", 0, 60000, [&](qint64 x) { o.ProgressHoldMs = x; }},
                {"--hash-iterations", 1, 10000000, [&](qint64 x) { o.HashIterations = static_cast<int>(x); }},
                {"--child-memory", 0, qint64(1) << 40, [&](qint64 x) { ALine.ChildLimits.AddressSpace = x; }},
                {"--child-cpu", 0, 86400, [&](qint64 x) { ALine.ChildLimits.CpuSeconds = static_cast<int>(x); }},
            };
            bool known = false;
            for (const TNumberOption& option : numbers)
                if (arg == QLatin1String(option.Name)) {
                    // The range is checked before the setter runs, so a refused number never
                    // reaches the options.
                    if (!Number(v, option.Low, option.High, n))
                        return fail(QStringLiteral("%1 wants a number from %2 to %3").arg(arg).arg(option.Low).arg(option.High));
                    option.Set(n);
                    known = true;
                }
            // The table is the last place a name is looked for, so a name that matched no row
            // belongs to no option.
            if (!known)
                return fail(QStringLiteral("Unknown option %1").arg(arg));
        }
    }
    // Checks that need the whole line. The upload reader's mode does without a data folder, but
    // the connection limits are compared in either mode. With the usage text's default of 16 per
    // address, "--max-connections 16" alone is refused, and a limit of 1 connection cannot pass,
    // since --max-per-address accepts nothing below 1.
    if (ALine.ReadUpload.isEmpty() && ALine.DataDir.isEmpty())
        return fail(QStringLiteral("--data DIR is required"));
    // One address must never be able to hold every connection.
    if (ALine.Options.MaxPerAddress >= ALine.Options.MaxConnections)
        return fail(QStringLiteral("--max-per-address must be below --max-connections"));
    return true;
}

// Answers an empty list when there is nothing to say. It changes nothing in ALine.
QStringList ServerStartNotices(const TServerCommandLine& ALine)
{
    QStringList notices;
    // -1 means the option was not given; 0 was given and needs the notice most. An explicit
    // --registration closed is tested first, so "--accounts-per-hour 0" warns of open registration
    // only while registration really is open.
    if (ALine.AccountsPerHour >= 0) {
        // An operator's 0 once closed registration; it closes nothing now.
        const QString registration =
            !ALine.Options.RegistrationOpen
                ? QStringLiteral("registration is closed (--registration closed)")
                : ALine.AccountsPerHour == 0
                      ? QStringLiteral("registration is OPEN: --accounts-per-hour 0 no longer closes it, "
                                       "--registration closed does")
                      : QStringLiteral("registration is open (--registration closed closes it)");
        // Each arg call fills the lowest marker still in the text, so the calls must follow the
        // order of the numbers. The registration text goes in second and must hold no marker of
        // its own, or the network's count would land inside it.
        notices << QStringLiteral("--accounts-per-hour %1 no longer applies and is ignored: no count of the accounts "
                                  "of all networks together is kept; %2; each network (an IPv4 /24, an IPv6 /48) "
                                  "makes at most %3 accounts an hour (--accounts-per-network N) and each address %4 "
                                  "(--accounts-per-address N)")
                       .arg(ALine.AccountsPerHour)
                       .arg(registration)
                       .arg(ALine.Options.AccountsPerNetworkHour)
                       .arg(ALine.Options.AccountsPerAddressHour);
    }
    return notices;
}
