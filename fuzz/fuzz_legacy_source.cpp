// Fuzz target: arbitrary bytes written as an old data file and read
// through the real reader process into a stage. The program must end in
// tables or in the damaged-file error, within the idle time-out; libmdb's
// own faults stay in the child.
#include "core/AppPaths.h"
#include "legacy/LegacySource.h"
#include "legacy/LegacyStage.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = [] {
        // The log of failed reads goes to a program folder of the fuzzer's
        // own, never the user's.
        static int argc = 1;
        static char name[] = "fuzz_legacy_source";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        static QTemporaryDir home;
        SetAppDir(home.path());
        TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
        TLegacySource::SetIdleTimeout(5000);
        return true;
    }();
    (void)configured;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString file = dir.filePath(QStringLiteral("GTD.mdb"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // One stage for every run (keying a new file costs a key derivation);
    // its tables are dropped after each run.
    static QTemporaryDir stageDir;
    static TLegacyStage stage(stageDir.filePath(QStringLiteral("GTD.stage")), QByteArrayLiteral("fuzz-stage-key"));
    try {
        try {
            TLegacySource::StageFile(file, stage);
        } catch (const TLegacyError& e) {
            if (e.Message() != TLegacySource::DamagedError(file).Message()) {
                std::fprintf(stderr, "unexpected error: %s\n", qPrintable(e.Message()));
                std::abort();
            }
        }
        for (const QString& table : stage.TableNames())
            stage.DropTable(table);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected failure: %s\n", e.what());
        std::abort();
    }
    return 0;
}
