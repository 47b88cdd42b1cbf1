/*
 * Plays one local sound file at a time through a Qt media player that is kept between calls.
 */
#include "forms/SoundPlayer.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>

#include <sys/stat.h>

bool IsPlayableSoundFile(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return false;
    struct stat info {};
    // stat follows links, so a link to a device or pipe fails here too.
    return ::stat(QFile::encodeName(AFileName).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

TQtSoundPlayer::TQtSoundPlayer(QObject* parent) : QObject(parent)
{
}

TQtSoundPlayer::~TQtSoundPlayer()
{
    Stop();
}

void TQtSoundPlayer::Play(const QString& AFileName)
{
    if (!IsPlayableSoundFile(AFileName))
        return;
    if (!FPlayer) {
        FPlayer = new QMediaPlayer(this);
        // Without an audio output a Qt 6 player stays silent.
        FOutput = new QAudioOutput(this);
        FPlayer->setAudioOutput(FOutput);
    }
    FPlayer->stop();
    FPlayer->setSource(QUrl::fromLocalFile(AFileName));
    FPlayer->play();
}

void TQtSoundPlayer::Stop()
{
    if (FPlayer) {
        FPlayer->stop();
        // stop leaves the source set; the empty URL unloads the file.
        FPlayer->setSource(QUrl());
    }
}
