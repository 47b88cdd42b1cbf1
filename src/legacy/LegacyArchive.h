#pragma once
// A backup archive of the older version (a ZIP file) over libzip: its
// check and its extraction into the run's scratch folder.
//
// Check: the archive must hold "BackOption.ini" at its root (a file, the
// name without regard to ASCII case) whose [BackOption] Flag equals the
// fixed GUID without regard to case; otherwise "Illegal data backup file".
// It is read in memory, never extracted.
//
// Extraction: nothing leaves the target folder. Entry names are UTF-8
// when the entry's flag says so, else the Unicode-path extra field when it
// is present and its checksum matches the raw name, else GBK; "\" is a
// separator. Refused, each with an error naming the entry: absolute names
// and drive letters, ".." components, NUL and control characters, links
// and any other entry that is neither a file nor a folder, encrypted
// entries, a name given twice. At most 100,000 entries; the bytes written
// are bounded in total and by the free space of the target's disk; each
// entry is held to its declared size while it is written (a longer one is
// refused at that size). Files are made 0600, folders 0700; nothing is
// followed through a link. A failure leaves what was written so far to
// the scratch folder's clean-up.
#include "legacy/LegacyDb.h"

#include <QString>
#include <QStringList>

struct zip;

class TLegacyArchive {
public:
    struct TLimits {
        qint64 MaxEntries = 100000;
        qint64 MaxTotalBytes = qint64(16) << 30;
        // Left free on the target's disk.
        qint64 KeepFreeBytes = qint64(64) << 20;
    };
    static TLimits Limits();
    static void SetLimits(const TLimits& ALimits);

    // The flag a backup's "BackOption.ini" carries.
    static QString BackupFlag();

    // Opens the archive for reading. Raises TLegacyError with libzip's
    // message when it is no ZIP file.
    explicit TLegacyArchive(const QString& AFileName);
    ~TLegacyArchive();
    TLegacyArchive(const TLegacyArchive&) = delete;
    TLegacyArchive& operator=(const TLegacyArchive&) = delete;

    // Raises TLegacyError with "Illegal data backup file" unless the
    // archive is a backup of the older version.
    void CheckBackupFile();
    // Extracts every entry into AFolder (which must exist).
    void ExtractAll(const QString& AFolder);

    qint64 EntryCount() const;
    // The entry's name as decoded (see the header note), "\" made "/".
    QString EntryName(qint64 AIndex) const;

private:
    QString FFileName;
    zip* FZip = nullptr;
};
