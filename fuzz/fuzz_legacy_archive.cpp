// Fuzz target: backup archives of the older version on arbitrary bytes,
// checked and unpacked into a temporary folder with the caps lowered.
// Nothing may appear outside that folder, and no more bytes than the cap.
#include "legacy/LegacyArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs once, on the first input, so the caps are in place before an
    // archive is opened. The byte cap, 1 << 20 or 1048576, must match the check at the end.
    static const bool limited = [] {
        TLegacyArchive::TLimits limits;
        limits.MaxEntries = 1000;
        limits.MaxTotalBytes = 1 << 20;
        limits.KeepFreeBytes = 0;
        TLegacyArchive::SetLimits(limits);
        return true;
    }();
    (void)limited;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString zip = dir.filePath(QStringLiteral("backup.zip"));
    {
        QFile f(zip);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // Two levels below the temporary folder, so an entry such as "../x" or "../../x" would still
    // land where the walk below sees it.
    const QString scratch = dir.filePath(QStringLiteral("Template/scratch"));
    QDir().mkpath(scratch);
    try {
        TLegacyArchive archive(zip);
        // The inner try lets extraction run even on archives that the check refuses.
        try {
            archive.CheckBackupFile();
        } catch (const TLegacyError&) {
        }
        archive.ExtractAll(scratch);
    } catch (const TLegacyError&) {
    }
    qint64 total = 0;
    // Hidden and System make the walk list dot files and broken links too.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == zip || path == dir.filePath(QStringLiteral("Template")) || path == scratch)
            continue;
        // The trailing slash keeps a sibling such as "scratch2" from passing as inside. Links fail
        // even within the folder, since their target may lie elsewhere.
        if (!path.startsWith(scratch + QLatin1Char('/')) || it.fileInfo().isSymLink()) {
            std::fprintf(stderr, "entry written outside the scratch folder: %s\n", qPrintable(path));
            std::abort();
        }
        if (it.fileInfo().isFile())
            total += it.fileInfo().size();
    }
    if (total > (1 << 20)) {
        std::fprintf(stderr, "%lld bytes unpacked past the cap\n", static_cast<long long>(total));
        std::abort();
    }
    return 0;
}
