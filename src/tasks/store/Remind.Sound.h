#pragma once
// TRemindSound: which sound a reminder plays. The file name comes from the
// reminder's record, which the cloud account shares with other machines and
// older versions wrote with their own folders, so it is checked before any
// player sees it:
//
// - An empty name means the reminder has no sound: nothing plays.
// - A name that is a local regular file the user may read (a link to one
//   counts) plays as it is. A relative name is taken from the program
//   folder, never from whatever folder the program was started in.
// - Anything else (missing, unreadable, a folder, a device, a pipe, a URL)
//   plays the default sound instead; when that is missing too the system
//   beep stands in. Each such name is written to the log once per run, so
//   a reminder repeating every minute does not fill the log.
//
// Main thread only.
#include <QSet>
#include <QString>

#include <functional>

class TRemindSound {
public:
    enum class TKind { Silent, File, Beep };
    struct TChoice {
        TKind Kind = TKind::Silent;
        QString FileName; // the file to play (Kind File)
    };

    // ADefaultFile: the default sound; ABaseFolder: the folder of relative
    // names; ALog: one log line.
    TRemindSound(QString ADefaultFile, QString ABaseFolder, std::function<void(const QString&)> ALog);

    TChoice Choose(const QString& AFileName);

    // True for a local regular file the user may read.
    static bool IsPlayable(const QString& AFileName);

    // The default sound shipped beside the program.
    static QString ShippedDefaultFile();

private:
    void LogOnce(const QString& AKey, const QString& ALine);

    QString FDefaultFile;
    QString FBaseFolder;
    std::function<void(const QString&)> FLog;
    QSet<QString> FLogged;
};
