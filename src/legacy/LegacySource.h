#pragma once
// Reading one old data file: the reader process (daymark-legacy-reader)
// runs on it, and its stream goes straight into the stage.
//
// - The reader is started through QProcess with an argument list, never a
//   shell; it gets no standard input. Its standard error goes to the log
//   (at most 64 KiB per run).
// - The reader is killed after 60 s without output (the time-out can be
//   lowered for tests), and when the program stops reading early.
// - A crash, a signal, a limit, a time-out or a bad stream ends in
//   TLegacyError with the text "sdxLegacyFileDamaged" naming the file; the
//   cause is written to the log.
#include "legacy/LegacyStage.h"

#include <QString>
#include <QStringList>

class TLegacySource {
public:
    // The reader program: beside the running program unless set.
    static QString ReaderProgram();
    static void SetReaderProgram(const QString& AProgram);
    // Milliseconds without output after which the reader is killed.
    static void SetIdleTimeout(int AMilliseconds);
    static int IdleTimeout();

    // Copies the named tables of the file (every user table when empty; a
    // name the file lacks is skipped) into the stage, in one transaction of
    // the stage.
    static void StageFile(const QString& AFileName, TLegacyStage& AStage, const QStringList& ATables = {},
                          const TLegacyStage::TProgress& AProgress = {});

    // The error every failure of reading AFileName ends in.
    static TLegacyError DamagedError(const QString& AFileName);
};
