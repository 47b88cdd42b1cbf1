#include "server/ServerAdmin.h"

#include "core/PasswordHash.h"
#include "sync/ClientSocket.h"

#include <QDateTime>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

std::string ReadSecretLine(const char* prompt)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool AskPassword(QString& digest)
{
    const std::string first = ReadSecretLine("Password: ");
    const std::string second = ReadSecretLine("Password again: ");
    if (first != second) {
        std::fprintf(stderr, "The passwords differ\n");
        return false;
    }
    if (first.empty()) {
        std::fprintf(stderr, "The password is empty\n");
        return false;
    }
    digest = TClientBaseSocket::MD5String(QString::fromStdString(first));
    return true;
}

// Whether the operator confirms on the terminal; never from a script.
bool Confirmed(const char* AQuestion)
{
    if (!::isatty(STDIN_FILENO))
        return false;
    std::fprintf(stderr, "%s [y/N] ", AQuestion);
    std::fflush(stderr);
    std::string line;
    std::getline(std::cin, line);
    return line == "y" || line == "Y" || line == "yes";
}

int RunCompact(IServerStore& AStore, const TServerCommandLine& ALine, const std::function<void(const QString&)>& ALog,
               qint64 ANow, QTextStream& AOut)
{
    if (ALine.CompactDays < 0 && ALine.UnusedDays < 0) {
        ALog(QStringLiteral("compact wants --older-than DAYS or --unused-days DAYS"));
        return 2;
    }
    // Accounts registered and never used (by a flood of registrations,
    // say) would hold places under --max-accounts for good. Used is what
    // synchronised data: a login costs a script nothing, and one that
    // logged in once would keep its place for ever. One that holds data is
    // kept whatever its login time says (a login on a full disk writes
    // none).
    QList<TServerAccount> unused;
    if (ALine.UnusedDays >= 0) {
        for (const TServerAccount& account : AStore.Accounts()) {
            if (account.Created > ANow - qint64(ALine.UnusedDays) * 86400)
                continue;
            if (!AStore.HasAccountData(account.AccountID))
                unused << account;
            else if (account.LastLogin == 0)
                AOut << "Kept\t" << account.UserName << "\tnever logged in to, but holds synchronised data\n";
        }
    }
    // The accounts go only when confirmed: a script (a cron job) says so
    // with --yes, and without it changes nothing, whatever it would find.
    bool change = !ALine.DryRun;
    if (change && ALine.UnusedDays >= 0 && !ALine.Yes) {
        for (const TServerAccount& account : unused)
            AOut << "Would remove\t" << account.UserName << '\n';
        AOut.flush();
        if (!::isatty(STDIN_FILENO)) {
            ALog(QStringLiteral("compact --unused-days removes accounts only with --yes (or a \"y\" typed on a "
                                "terminal); nothing was changed. Run it again with --yes to remove the accounts "
                                "it lists, or with --dry-run to list them only"));
            return 2;
        }
        if (!unused.isEmpty()
            && !Confirmed(qPrintable(QStringLiteral("Remove these %1 accounts and their files?").arg(unused.size())))) {
            AOut << "Nothing was changed\n";
            return 1;
        }
    }
    if (ALine.CompactDays >= 0) {
        IAccountData::TCompactCount all;
        // An account that never uploaded has nothing to drop, and no file.
        for (const TServerAccount& account : AStore.Accounts())
            if (AStore.HasAccountData(account.AccountID)) {
                const IAccountData::TCompactCount count =
                    AStore.OpenAccount(account.AccountID)->Compact(ANow - qint64(ALine.CompactDays) * 86400, !change);
                all.Dropped += count.Dropped;
                all.Kept += count.Kept;
            }
        AOut << (change ? "Dropped " : "Would drop ") << all.Dropped << " removals\n";
        if (all.Kept > 0)
            AOut << "Kept " << all.Kept << " removals older than that which a device of their account has not fetched yet\n";
    }
    if (ALine.UnusedDays >= 0) {
        int removed = 0;
        for (const TServerAccount& account : unused) {
            if (!change) {
                AOut << "Would remove\t" << account.UserName << '\n';
                ++removed;
            } else if (AStore.DeleteUnusedAccount(account.AccountID)) {
                AOut << "Removed\t" << account.UserName << '\n';
                ++removed;
            }
        }
        AOut << (change ? "Removed " : "Would remove ") << removed << " accounts that hold no synchronised data\n";
    }
    return 0;
}

} // namespace

int RunServerAdmin(IServerStore& AStore, const TServerCommandLine& ALine,
                   const std::function<void(const QString&)>& ALog)
{
    const QStringList& a = ALine.Action;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QTextStream out(stdout);
    if (a.size() == 2 && a[0] == QLatin1String("user") && a[1] == QLatin1String("list")) {
        for (const TServerAccount& account : AStore.Accounts())
            out << account.UserName << '\t' << account.AccountID << '\t'
                << QDateTime::fromSecsSinceEpoch(account.Created, Qt::UTC).toString(Qt::ISODate) << '\t'
                << (account.LastLogin ? QDateTime::fromSecsSinceEpoch(account.LastLogin, Qt::UTC).toString(Qt::ISODate)
                                      : QStringLiteral("never"))
                << '\t' << (account.Disabled ? "disabled" : "enabled") << '\n';
        return 0;
    }
    if (a.size() == 1 && a[0] == QLatin1String("compact"))
        return RunCompact(AStore, ALine, ALog, now, out);
    if (a.size() != 3 || a[0] != QLatin1String("user")) {
        ALog(QStringLiteral("Unknown command: %1").arg(a.join(QLatin1Char(' '))));
        return 2;
    }
    const QString& verb = a[1];
    const QString& name = a[2];
    const auto account = AStore.FindAccount(name);
    if (verb == QLatin1String("add")) {
        if (account) {
            ALog(QStringLiteral("The user name %1 is taken").arg(name));
            return 1;
        }
        QString digest;
        if (!AskPassword(digest))
            return 1;
        AStore.CreateAccount(name, PasswordHash::Hash(digest, ALine.Options.HashIterations), now,
                             ALine.Options.DefaultQuota);
        out << "Added " << name << '\n';
        return 0;
    }
    if (!account) {
        ALog(QStringLiteral("No user %1").arg(name));
        return 1;
    }
    if (verb == QLatin1String("passwd")) {
        QString digest;
        if (!AskPassword(digest))
            return 1;
        AStore.SetPasswordHash(account->AccountID, PasswordHash::Hash(digest, ALine.Options.HashIterations));
    } else if (verb == QLatin1String("disable") || verb == QLatin1String("enable")) {
        AStore.SetDisabled(account->AccountID, verb == QLatin1String("disable"));
    } else if (verb == QLatin1String("delete")) {
        AStore.DeleteAccount(account->AccountID);
    } else {
        ALog(QStringLiteral("Unknown command: user %1").arg(verb));
        return 2;
    }
    out << "Done\n";
    return 0;
}
