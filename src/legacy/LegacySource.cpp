/*
 * Runs the reader program on one old file and copies its output into a stage. StageFile lays a
 * stream database over the process, and the stage's copy pulls bytes from it as it asks for rows.
 * The end of the stream and the exit of the process are checked before the outer transaction
 * commits. A TLegacyError on the way is logged with the reader's own messages and replaced by the
 * one that names the file.
 */
#include "legacy/LegacySource.h"

#include "core/DataMgr.Center.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "legacy/LegacyStreamDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <atomic>

namespace {

QString GReaderProgram;
// Read anew in each round of the wait, so a change also takes effect on a reader already running.
std::atomic<int> GIdleTimeout{60000};
constexpr qsizetype MaxLoggedError = 64 * 1024;

// The reader's standard output as a byte source. Its standard error is
// kept (capped) for the log.
class TProcessSource : public ILegacyByteSource {
public:
    TProcessSource(const QString& AFileName, const QStringList& ATables)
    {
        FProcess.setProgram(TLegacySource::ReaderProgram());
        FProcess.setArguments(QStringList{AFileName} + ATables);
        FProcess.setStandardInputFile(QProcess::nullDevice());
        FProcess.start(QIODevice::ReadOnly);
        if (!FProcess.waitForStarted(30000))
            throw TLegacyError(QStringLiteral("The reader \"%1\" does not start: %2").arg(FProcess.program(), FProcess.errorString()));
    }
    ~TProcessSource() override
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    // Gives what is there, perhaps less than AMax; 0 means the end, and comes only after a clean
    // exit. Output is looked at before the state, so what an ended reader left behind is still
    // handed out.
    qint64 Read(char* AData, qint64 AMax) override
    {
        for (;;) {
            DrainErrors();
            if (FProcess.bytesAvailable() > 0)
                return FProcess.read(AData, AMax);
            if (FProcess.state() == QProcess::NotRunning) {
                CheckExit();
                return 0;
            }
            QElapsedTimer idle;
            idle.start();
            // Waits for output; standard error alone does not count as
            // progress, so a reader that only complains still times out.
            while (FProcess.bytesAvailable() == 0 && FProcess.state() != QProcess::NotRunning) {
                const int left = TLegacySource::IdleTimeout() - static_cast<int>(idle.elapsed());
                if (left <= 0) {
                    FProcess.kill();
                    FProcess.waitForFinished(5000);
                    DrainErrors();
                    throw TLegacyError(QStringLiteral("The reader gave no output for %1 ms and was stopped").arg(TLegacySource::IdleTimeout()));
                }
                // Waiting a second at most lets standard error be drained and the time-out be
                // checked while no output comes. With 500 ms left, the wait is 500 ms.
                FProcess.waitForReadyRead(std::min(left, 1000));
                DrainErrors();
            }
        }
    }

    void CheckExit()
    {
        FProcess.waitForFinished(5000);
        DrainErrors();
        // The exit code means something only after a normal exit, so the crash is tested first.
        if (FProcess.exitStatus() == QProcess::CrashExit)
            throw TLegacyError(QStringLiteral("The reader ended on a signal"));
        if (FProcess.exitCode() != 0)
            throw TLegacyError(QStringLiteral("The reader ended with code %1").arg(FProcess.exitCode()));
    }

    QByteArray Errors() const { return FErrors; }

private:
    void DrainErrors()
    {
        // Read even when the cap is reached, so that it does not pile up in the process object.
        // With 65,000 bytes kept, 536 more are taken and the rest is dropped.
        const QByteArray more = FProcess.readAllStandardError();
        if (FErrors.size() < MaxLoggedError)
            FErrors.append(more.left(MaxLoggedError - FErrors.size()));
    }
    QProcess FProcess;
    QByteArray FErrors;
};

} // namespace

QString TLegacySource::ReaderProgram()
{
    if (!GReaderProgram.isEmpty())
        return GReaderProgram;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("daymark-legacy-reader"));
}

void TLegacySource::SetReaderProgram(const QString& AProgram)
{
    GReaderProgram = AProgram;
}

void TLegacySource::SetIdleTimeout(int AMilliseconds)
{
    GIdleTimeout = AMilliseconds;
}

int TLegacySource::IdleTimeout()
{
    return GIdleTimeout;
}

TLegacyError TLegacySource::DamagedError(const QString& AFileName)
{
    return TLegacyError(LoadResString(LanguageCtr_DataMgr::sdxLegacyFileDamaged).replace(QStringLiteral("%s"), AFileName));
}

void TLegacySource::StageFile(const QString& AFileName, TLegacyStage& AStage, const QStringList& ATables,
                              const TLegacyStage::TProgress& AProgress)
{
    // Kept outside the try block, since the source is gone by the time the outer handler runs.
    QByteArray errors;
    try {
        TProcessSource source(AFileName, ATables);
        try {
            // The copy commits only once the whole stream proved sound.
            Platform::TSqlTransaction transaction(AStage.Db());
            TLegacyStreamDb stream(source);
            AStage.CopyFrom(stream, ATables, AProgress);
            // Reads to the end frame and tries for one byte more; the copy alone may stop before
            // either.
            stream.Finish();
            source.CheckExit();
            transaction.Commit();
        } catch (...) {
            errors = source.Errors();
            throw;
        }
        errors = source.Errors();
    } catch (const TLegacyError& e) {
        // Errors of other types, such as those of SQLite, leave this method as they are.
        TDataMgrCenter::WriteLog(QStringLiteral("Legacy file \"%1\": %2").arg(AFileName, e.Message()));
        if (!errors.isEmpty())
            TDataMgrCenter::WriteLog(QStringLiteral("Legacy reader: %1").arg(QString::fromUtf8(errors).trimmed()));
        throw DamagedError(AFileName);
    }
    if (!errors.isEmpty())
        TDataMgrCenter::WriteLog(QStringLiteral("Legacy reader on \"%1\": %2").arg(AFileName, QString::fromUtf8(errors).trimmed()));
}
