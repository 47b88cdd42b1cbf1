// Child process of the kill test: backs up or restores the local account of
// a program folder over and over until it is killed, telling its parent
// each step it reaches (one line each, flushed) and pausing briefly after
// each so that a kill can land there.
//
//   backup_restore_child <home> restore <a.bak> <b.bak> <pause ms>
//       restores a.bak and b.bak in turn, starting with the one whose data
//       the account does not hold
//   backup_restore_child <home> restore-closed <a.bak> <keep name> <pause ms>
//       restores a.bak once into the closed local account (no data
//       centre), keeping the replaced files in the folder keep name
//   backup_restore_child <home> backup <target.bak> <pause ms>
//   backup_restore_child <home> auto <folder> <file count> <pause ms>
//       the automatic backup of the local account into the folder, with
//       its check and rotation; one refused for damaged data is told
//       ("refused") and the next one follows
//   backup_restore_child <home> hold <database> <pause ms>
//       opens the database as another program would, starts a write
//       transaction, says "holding" and keeps it until its input closes
//   backup_restore_child <home> write <database> <pause ms>
//       opens the database as another program would and tries to commit a
//       change to every task at once, without waiting for a lock; says
//       "committed" or "busy"
#include "core/AppPaths.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "platform/SqlCipher.h"
#include "AccountFixture.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: %s <home> restore <a.bak> <b.bak> <pause> | <home> backup <target> <pause>\n", argv[0]);
        return 2;
    }
    const bool restore = args.at(2) == QLatin1String("restore");
    const int pauseMs = args.last().toInt();
    SetAppDir(args.at(1));
    const auto say = [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    if (args.at(2) == QLatin1String("hold")) {
        Platform::TSqlDatabase db;
        db.Open(args.at(3), TDMSQLite::DatabaseKey());
        db.ExecScript(QStringLiteral("BEGIN IMMEDIATE; UPDATE Task SET Subject = Subject || '+';"));
        say(QStringLiteral("holding"));
        char buffer[64];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        return 0;
    }
    if (args.at(2) == QLatin1String("write")) {
        Platform::TSqlDatabase db;
        db.Open(args.at(3), TDMSQLite::DatabaseKey());
        db.SetBusyTimeout(0);
        try {
            db.ExecScript(QStringLiteral("BEGIN IMMEDIATE; UPDATE Task SET Subject = Subject || '+'; COMMIT;"));
            say(QStringLiteral("committed"));
        } catch (const Platform::TSqlError& e) {
            say(e.ReportsBusy() ? QStringLiteral("busy") : QStringLiteral("error %1").arg(e.Message()));
        }
        return 0;
    }
    if (args.at(2) == QLatin1String("restore-closed")) {
        try {
            TDateMgrBackupRestore operation;
            operation.SetStepHook([&](const QString& step) {
                say(step);
                ::usleep(useconds_t(pauseMs) * 1000);
            });
            say(QStringLiteral("ready"));
            const TRestoreResult result =
                operation.RestoreClosedAccount(false, AccountFixture::AccountFolder(args.at(1), false), args.at(3), args.at(4));
            if (result != rrSuccess) {
                say(QStringLiteral("failed %1: %2").arg(result).arg(operation.FailureReason()));
                return 1;
            }
            say(QStringLiteral("done"));
        } catch (const std::exception& e) {
            say(QStringLiteral("error %1").arg(QString::fromUtf8(e.what())));
            return 1;
        }
        return 0;
    }
    try {
        TDataMgrCenter center;
        center.Connect();
        TDateMgrBackupRestore operation(center);
        operation.SetStepHook([&](const QString& step) {
            say(step);
            ::usleep(useconds_t(pauseMs) * 1000);
        });
        int next = AccountFixture::Marks(args.at(1), false).first().startsWith(QLatin1Char('A')) ? 1 : 0;
        say(QStringLiteral("ready"));
        for (int round = 0; round < 1000; ++round) {
            if (restore) {
                const TRestoreResult result = operation.RestoreDataBase(false, args.at(3 + next));
                if (result != rrSuccess) {
                    say(QStringLiteral("failed %1: %2").arg(result).arg(operation.FailureReason()));
                    return 1;
                }
                next = 1 - next;
            } else if (args.at(2) == QLatin1String("auto")) {
                try {
                    operation.AutoBackDatabase(false, QStringLiteral("本地帐户"), args.at(4).toInt(), args.at(3));
                } catch (const TBackupOfDamagedData&) {
                    say(QStringLiteral("refused"));
                }
            } else {
                operation.BackupDataBase(false, args.at(3));
            }
            say(QStringLiteral("done"));
        }
    } catch (const std::exception& e) {
        say(QStringLiteral("error %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}
