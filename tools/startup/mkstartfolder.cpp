// mkstartfolder HOME [TASKS] [yyyy-MM-dd]
// Installs a program folder in HOME (which must not exist or be empty) with
// TASKS tasks (default 100000) in the cloud account, shaped like a working
// account, for a day (default today): start it with
// `daymark --home HOME`. The shipped files come from DAYMARK_SHIPPED_DIR,
// else the build's shipped folder.
#include "support/StartUpFolder.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: mkstartfolder HOME [TASKS] [yyyy-MM-dd]\n");
        return 2;
    }
    StartUpFolder::TShape shape;
    shape.Tasks = args.size() > 2 ? args.at(2).toInt() : 100000;
    shape.Today = args.size() > 3 ? QDate::fromString(args.at(3), Qt::ISODate) : QDate::currentDate();
    const QString shipped = qEnvironmentVariableIsEmpty("DAYMARK_SHIPPED_DIR")
                                ? QStringLiteral(DAYMARK_SHIPPED_DIR)
                                : qEnvironmentVariable("DAYMARK_SHIPPED_DIR");
    try {
        StartUpFolder::Make(args.at(1), shipped, shape);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkstartfolder: %s\n", e.what());
        return 1;
    }
    return 0;
}
