/*
 * Carries out one administrative command on the store and returns its exit status: 0 when done, 1
 * when it was refused or could not be done, 2 when the command line is wrong or lacks a needed
 * option. RunServerAdmin first takes the data folder for the commands that change accounts' files,
 * then hands compact and device to their own functions and does the user commands itself. Results
 * go to standard output through one text stream, prompts to standard error and refusals mostly to
 * ALog, so a script can read the results alone.
 */
#include "server/ServerAdmin.h"

#include "core/PasswordHash.h"
#include "server/DataFolderLock.h"
#include "sync/ClientSocket.h"

#include <QDateTime>
#include <QTextStream>

#include <algorithm>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads one line from standard input, with the echo off when that is a terminal. Piped input gets
// no prompt and is read the same way, so a script passes the password as two equal lines. At the
// end of the input the result is empty, which AskPassword refuses.
std::string ReadSecretLine(const char* prompt)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        // The change is made on a copy, so that the settings saved above can be put back unchanged
        // after the read.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter that ended the input was not echoed, so the cursor still stands on the
        // prompt's line.
        std::fprintf(stderr, "\n");
    }
    // Piped text with CR LF line ends would otherwise leave the CR as part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Asks twice and sets digest only on success; on false it is untouched and the reason has been
// printed.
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
    // Callers hash this MD5 text, not the password itself, so a stored hash has to be checked
    // against the same digest.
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
    // Anything else is a no, including an empty line, "Yes" and the end of the input.
    return line == "y" || line == "Y" || line == "yes";
}

// Works in a fixed order: pick the unused accounts, get them confirmed, drop old removals, then
// delete the accounts. The confirmation comes before the first change, so a refusal also leaves
// the removals alone when both options were given.
int RunCompact(IServerStore& AStore, const TServerCommandLine& ALine, const std::function<void(const QString&)>& ALog,
               qint64 ANow, QTextStream& AOut)
{
    // A negative number means the option was not given; 0 is a valid age and puts the limit at the
    // present moment.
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
            // With 30 days, accounts created within the last 2592000 seconds are passed over, and
            // one created exactly that long ago is still considered. The product is taken in 64
            // bits because an int would overflow from 24856 days on.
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
        // The list has to be out before the question, which goes to standard error and would
        // otherwise overtake the buffered text.
        AOut.flush();
        // This stops the whole command, the dropping of old removals included, and does so even
        // when the list is empty, so a script learns of the missing --yes at its first run.
        if (!::isatty(STDIN_FILENO)) {
            ALog(QStringLiteral("compact --unused-days removes accounts only with --yes (or a \"y\" typed on a "
                                "terminal); nothing was changed. Run it again with --yes to remove the accounts "
                                "it lists, or with --dry-run to list them only"));
            return 2;
        }
        // With nothing to remove no question is asked, and the command goes on to the removals.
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
                // What its devices fetched while a merge held the file
                // counts, although a kill of the server kept it from there.
                const QList<TServerFetchMark> marks = AStore.FetchMarks(account.AccountID);
                // The third argument makes it a dry run: Compact then counts what it would drop.
                // The marks are passed in both cases, so that the dry run reckons with the same
                // fetches as the real one.
                const IAccountData::TCompactCount count = AStore.OpenAccount(account.AccountID)
                                                              ->Compact(ANow - qint64(ALine.CompactDays) * 86400,
                                                                        !change, marks);
                // Marks go only after Compact has returned, and a dry run leaves them in the
                // store.
                if (change)
                    for (const TServerFetchMark& mark : marks)
                        AStore.DropFetchMark(mark);
                all.Dropped += count.Dropped;
                all.Kept += count.Kept;
                all.Devices += count.Devices;
            }
        AOut << (change ? "Dropped " : "Would drop ") << all.Dropped << " removals\n";
        if (all.Kept > 0)
            AOut << "Kept " << all.Kept << " removals older than that which a device of their account has not fetched yet\n";
        if (all.Devices > 0)
            AOut << all.Devices << " devices unseen for longer than that " << (change ? "missed" : "would miss")
                 << " a removal dropped: each downloads its account in full when it comes back\n";
    }
    if (ALine.UnusedDays >= 0) {
        int removed = 0;
        for (const TServerAccount& account : unused) {
            if (!change) {
                AOut << "Would remove\t" << account.UserName << '\n';
                // Counted in a dry run as well, so that the closing line gives the number of
                // accounts listed.
                ++removed;
            } else if (AStore.DeleteUnusedAccount(account.AccountID)) {
                AOut << "Removed\t" << account.UserName << '\n';
                // Only deletions that the store reports as done are counted: with five accounts
                // listed and one not deleted, the line below says 4.
                ++removed;
            }
        }
        AOut << (change ? "Removed " : "Would remove ") << removed << " accounts that hold no synchronised data\n";
    }
    return 0;
}

// "device list NAME" and "device forget NAME TAG".
int RunDevice(IServerStore& AStore, const QStringList& AAction, const std::function<void(const QString&)>& ALog,
              QTextStream& AOut)
{
    // The sizes are checked together with the verbs, so AAction[2], and for forget AAction[3],
    // exist from here on.
    const bool list = AAction.size() == 3 && AAction[1] == QLatin1String("list");
    const bool forget = AAction.size() == 4 && AAction[1] == QLatin1String("forget");
    if (!list && !forget) {
        ALog(QStringLiteral("Unknown command: %1").arg(AAction.join(QLatin1Char(' '))));
        return 2;
    }
    const auto account = AStore.FindAccount(AAction[2]);
    if (!account) {
        ALog(QStringLiteral("No user %1").arg(AAction[2]));
        return 1;
    }
    // An account that never uploaded has no file, and no device.
    std::unique_ptr<IAccountData> data;
    if (AStore.HasAccountData(account->AccountID))
        data = AStore.OpenAccount(account->AccountID);
    // Marks are read even when the account has no file, as they are kept in the store and not in
    // the account's data.
    const QList<TServerFetchMark> marks = AStore.FetchMarks(account->AccountID);
    if (forget) {
        // As the device sent it; the operator's copy may differ in case.
        const QString typed = AAction[3].trimmed();
        // Takes the spelling that is stored, since the steps below compare tags exactly: "ab12"
        // typed finds "AB12". The file is searched after the marks, so its spelling wins when both
        // match.
        QString tag;
        for (const TServerFetchMark& mark : marks)
            if (mark.DeviceTag.compare(typed, Qt::CaseInsensitive) == 0)
                tag = mark.DeviceTag;
        if (data)
            for (const TServerDevice& device : data->Devices())
                if (device.DeviceTag.compare(typed, Qt::CaseInsensitive) == 0)
                    tag = device.DeviceTag;
        if (tag.isEmpty()) {
            ALog(QStringLiteral("%1 has no device %2").arg(account->UserName, typed));
            return 1;
        }
        // A mark kept from a run of the server goes in first: it would
        // make the device seen again, and it tells what the device holds.
        for (const TServerFetchMark& mark : marks)
            if (mark.DeviceTag == tag) {
                // When the mark cannot be written the command ends before dropping it, so a second
                // try finds it again. Forgetting comes after this loop, because SetFetched would
                // otherwise bring the device back.
                if (!data || !data->SetFetched(mark.DeviceTag, mark.Revision, mark.At, mark.Replaced)) {
                    ALog(QStringLiteral("The data of %1 is busy; try again").arg(account->UserName));
                    return 1;
                }
                AStore.DropFetchMark(mark);
            }
        if (data)
            data->ForgetDevice(tag);
        AOut << "Forgot " << tag << ": it holds no removal back; should it come back after compact dropped one it "
             << "had not fetched, it downloads the account in full\n";
        return 0;
    }
    // An account without a file lists nothing, and that counts as success.
    if (!data)
        return 0;
    const qint64 revision = data->Revision();
    QList<TServerDevice> devices = data->Devices();
    // The marks a merge kept from the file count as written.
    for (TServerDevice& device : devices)
        for (const TServerFetchMark& mark : marks)
            if (mark.DeviceTag == device.DeviceTag) {
                // Only this copy of the list is changed; listing writes neither the file nor the
                // marks.
                device.FetchedRevision = mark.Revision;
                device.LastSeen = mark.At;
                // A mark with Replaced set clears a missed revision that it reaches. With a mark
                // at 55, a missed 40 becomes 0 and the note about a full download disappears,
                // while a missed 60 stays.
                if (mark.Replaced && device.MissedRevision <= mark.Revision)
                    device.MissedRevision = 0;
            }
    // Devices known only by a mark get a row of their own. The test looks at the growing list, so
    // two marks with one tag add one row.
    for (const TServerFetchMark& mark : marks)
        if (std::none_of(devices.begin(), devices.end(),
                         [&](const TServerDevice& device) { return device.DeviceTag == mark.DeviceTag; }))
            devices << TServerDevice{mark.DeviceTag, mark.Revision, 0, {}, mark.At, 0, {}};
    // The device seen last comes first, and those with LastSeen 0, shown as forgotten, come at the
    // end. Equal times keep their order.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const TServerDevice& a, const TServerDevice& b) { return a.LastSeen > b.LastSeen; });
    for (const TServerDevice& device : devices)
        AOut << device.DeviceTag << '\t'
             << (device.LastSeen ? QDateTime::fromSecsSinceEpoch(device.LastSeen, Qt::UTC).toString(Qt::ISODate)
                                 : QStringLiteral("forgotten"))
             << "\tfetched " << device.FetchedRevision << " of " << revision
             << (device.MissedRevision > 0 ? "\tdownloads in full when it comes back" : "") << '\n';
    return 0;
}

// compact, device forget and user delete change the accounts' files,
// which a running server holds open (its merges write them for minutes):
// they run only while no server uses the data folder, holding it
// themselves meanwhile, and otherwise say so and change nothing. The other
// commands change server.db alone, which the server reads as they write it
// (device list only reads an account's file).
bool TakeFolderForFiles(const TServerCommandLine& ALine, TDataFolderLock& ALock,
                        const std::function<void(const QString&)>& ALog)
{
    // Only the exact forms are matched. A malformed one, such as "device forget" without a tag,
    // passes without the lock, which does no harm as RunServerAdmin rejects it later as unknown.
    const QStringList& a = ALine.Action;
    QString command, advice;
    if (a.size() == 1 && a[0] == QLatin1String("compact")) {
        command = QStringLiteral("compact");
    } else if (a.size() == 4 && a[0] == QLatin1String("device") && a[1] == QLatin1String("forget")) {
        command = QStringLiteral("device forget");
    } else if (a.size() == 3 && a[0] == QLatin1String("user") && a[1] == QLatin1String("delete")) {
        command = QStringLiteral("user delete");
        advice = QStringLiteral(" (\"user disable %1\" works while the server runs: it closes the account's "
                                "connections at once and lets nobody log in to it)")
                     .arg(a[2]);
    } else {
        return true;
    }
    QString holding, error;
    if (ALock.Take(ALine.DataDir, command, holding, error))
        return true;
    // Take fails in two ways: error is set when the lock could not be tried properly, and
    // otherwise holding names who has the folder.
    if (!error.isEmpty()) {
        ALog(error);
        return false;
    }
    // The holder's text decides the advice: a server has to be stopped by the operator, while
    // another command ends by itself.
    const bool server = holding.startsWith(QLatin1String("daymark-server"));
    // The four values go in with one call of arg, so a "%1" inside a folder's name is not taken
    // for a place to fill.
    ALog(QStringLiteral("%1 changes the accounts' files and runs only while no server uses their data folder %2, "
                        "which %3 holds now; nothing was changed. %4")
             .arg(command, ALine.DataDir, holding,
                  server ? QStringLiteral("Stop the server (SIGTERM lets its merges end), run %1 again, then start the "
                                          "server.%2")
                               .arg(command, advice)
                         : QStringLiteral("Run %1 again once that has ended.").arg(command)));
    return false;
}

} // namespace

// Runs the command in ALine.Action and returns the exit status for the process.
int RunServerAdmin(IServerStore& AStore, const TServerCommandLine& ALine,
                   const std::function<void(const QString&)>& ALog)
{
    const QStringList& a = ALine.Action;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QTextStream out(stdout);
    // Declared at this level so that it lives until the function returns and covers the whole
    // command that follows.
    TDataFolderLock lock;
    if (!TakeFolderForFiles(ALine, lock, ALog))
        return 1;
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
    if (!a.isEmpty() && a[0] == QLatin1String("device"))
        return RunDevice(AStore, a, ALog, out);
    // Past this test the action is "user VERB NAME", so both elements read below exist.
    if (a.size() != 3 || a[0] != QLatin1String("user")) {
        ALog(QStringLiteral("Unknown command: %1").arg(a.join(QLatin1Char(' '))));
        return 2;
    }
    const QString& verb = a[1];
    const QString& name = a[2];
    // Looked up once for all verbs: add needs the name to be free, the others need it to exist. An
    // unknown verb with an unknown name is therefore reported as a missing user.
    const auto account = AStore.FindAccount(name);
    if (verb == QLatin1String("add")) {
        // Tested before the password is asked for, so nobody types one in vain.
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
        // One call serves both verbs: the flag is true for disable and false for enable.
        AStore.SetDisabled(account->AccountID, verb == QLatin1String("disable"));
    } else if (verb == QLatin1String("delete")) {
        // The data folder is already held here, since TakeFolderForFiles matches this very form.
        AStore.DeleteAccount(account->AccountID);
    } else {
        ALog(QStringLiteral("Unknown command: user %1").arg(verb));
        return 2;
    }
    // Reached by passwd, disable, enable and delete; add and the lists have returned earlier with
    // their own output.
    out << "Done\n";
    return 0;
}
