#pragma once
// The start the test drivers share: the child programs the kill tests run
// (the legacy import's and the synchronisation's) each take a --home
// folder, make it a program folder from the shipped set as the program's
// first start does, and report what stops them on standard error.
//
// Header only, for the driver programs (which do not link the test
// library): it needs the core layer.
#include "core/AppPaths.h"
#include "core/ProgramFolder.h"

#include <QDir>
#include <QString>

#include <cstdio>

namespace TestSupport {

// A line on standard error, written at once.
inline void DriverError(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// Makes home (made absolute, with a closing slash) a program folder and the
// program's folder; false, with the reason on standard error, when it is
// missing or cannot be installed.
inline bool InstallDriverHome(QString& home)
{
    if (home.isEmpty()) {
        DriverError(QStringLiteral("--home is required"));
        return false;
    }
    home = QDir(home).absolutePath() + QLatin1Char('/');
    QString error;
    if (!InstallProgramFolder(home, ShippedFolder(), &error)) {
        DriverError(error);
        return false;
    }
    SetAppDir(home);
    return true;
}

} // namespace TestSupport
