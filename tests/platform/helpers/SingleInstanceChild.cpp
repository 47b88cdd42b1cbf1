// Child process of the single-instance tests: starts as an instance of the
// program folder and says how it went ("first", or "running" with whether
// the first one answered). A first instance stays, answering requests and
// telling each one it receives, until its standard input closes.
//
//   single_instance_child <program folder> <socket folder> [request]
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const auto say = [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    TSingleInstance instance(args.at(1));
    instance.SetSocketFolder(args.at(2));
    switch (instance.Start(args.size() > 3 ? args.at(3).toUtf8() : QByteArray("show"))) {
    case TSingleInstance::siFirst:
        break;
    case TSingleInstance::siAlreadyRunning:
        say(instance.Acknowledged() ? "running answered" : "running silent");
        return 0;
    case TSingleInstance::siFailed:
        say("failed");
        return 1;
    }
    QObject::connect(&instance, &TSingleInstance::ShowRequested, [&] { say("show"); });
    QObject::connect(&instance, &TSingleInstance::CloseRequested, [&] {
        say("close");
        QCoreApplication::quit();
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    say("first");
    return QCoreApplication::exec();
}
