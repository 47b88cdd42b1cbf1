#pragma once
// ReadRegularFile: the whole content of an outside file, read with limits.
// Only a regular file (symbolic links followed) of at most AMaxSize bytes
// is read; its size is checked before anything is allocated, and the file
// is opened without blocking, so a FIFO, a device or a directory fails at
// once instead of waiting for a writer. A file that grows while it is read
// gives the bytes present at the size check; one that shrinks gives what
// is left. Linux has no share modes: a file another program writes is read
// as it stands.
// Safe from any thread.
#include <QByteArray>
#include <QString>

enum class TReadFileResult {
    Ok,
    Missing,    // no such file (or an unreadable path)
    NotRegular, // a folder, a FIFO, a device, a socket
    TooLarge,   // larger than the given bound
    Failed      // the open or a read failed
};

// Reads AFileName into ABytes (left as it was unless Ok). AError, when
// given, receives a message naming the file for any other result.
TReadFileResult ReadRegularFile(const QString& AFileName, qint64 AMaxSize, QByteArray& ABytes,
                                QString* AError = nullptr);
