#pragma once
// The reminder sound player, behind a seam that tests replace.
//
// Play stops what plays and plays the file; Stop stops. Errors of the
// platform's media back end are swallowed (a reminder without sound is
// better than an error box). TQtSoundPlayer makes its media player on
// first use, so a run that never plays a sound never loads a back end.
//
// Only a local regular file is handed to a player (IsPlayableSoundFile):
// the file name comes from a record, which the cloud account shares with
// other machines, and a media back end asked to open a device, a pipe or a
// URL could block or reach the network.
#include <QObject>
#include <QString>
#include <QStringList>

class QAudioOutput;
class QMediaPlayer;

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    virtual void Play(const QString& AFileName) = 0;
    virtual void Stop() = 0;
};

// True for the name of an existing regular file (a link to one counts).
bool IsPlayableSoundFile(const QString& AFileName);

class TQtSoundPlayer : public QObject, public ISoundPlayer {
    Q_OBJECT
public:
    explicit TQtSoundPlayer(QObject* parent = nullptr);
    ~TQtSoundPlayer() override;

    void Play(const QString& AFileName) override;
    void Stop() override;

private:
    QMediaPlayer* FPlayer = nullptr;
    QAudioOutput* FOutput = nullptr;
};

// Records what it was asked to do.
class TScriptedSoundPlayer : public ISoundPlayer {
public:
    void Play(const QString& AFileName) override { Calls.append(QStringLiteral("Play ") + AFileName); }
    void Stop() override { Calls.append(QStringLiteral("Stop")); }
    QStringList Calls;
};
