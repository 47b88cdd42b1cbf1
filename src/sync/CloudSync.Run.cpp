#include "sync/CloudSync.Run.h"

#include "core/ClientDataChange.h"
#include "core/CloudSyncClean.h"
#include "core/CloudSyncState.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/FileError.h"
#include "core/FileTools.h"
#include "core/GuidText.h"
#include "core/recovery/RepairReport.h"
#include "core/recovery/RepairedCloudRows.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Protocol.h"
#include "core/texts/ResString.h"
#include "platform/SqlCipher.h"
#include "sync/ClientSocket.h"
#include "sync/CloudSync.Engine.h"
#include "sync/CloudSync.UnheardUpload.h"
#include "sync/CloudSync.UploadMark.h"
#include "sync/ProtocolDefine.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <pthread.h>

namespace {

// Raised inside the run when a stop was asked for.
struct TStopped {};

// The server refused the upload: another device changed some of its rows
// since this copy's download. The run downloads and merges again.
struct TChangedMeanwhile {};
// How often a run downloads again for that before it gives up.
constexpr int MergeRounds = 3;

// A run that failed: the text its message box shows (the interface texts)
// and the English original for the log file. Whole: the text is the whole
// message ("连接服务器失败：…"); otherwise it is the reason of a
// synchronisation error.
struct TPhaseFailed {
    QString Text;
    QString Original;
    bool Whole = false;
};

constexpr int PieceBytes = 32768;
constexpr qint64 SpareBytes = qint64(64) << 20;
constexpr int FirstPollMs = 50;
constexpr int LongestPollMs = 1000;
constexpr int Attempts = 3;
// The most of a downloaded file the page cache of its connection keeps
// between the check and the merge; of a larger file the merge reads the
// rest again (only that costs, nothing is refused).
constexpr qint64 DownloadCacheBytes = qint64(512) << 20;

// The run's connections to the local files read a chunk of rows (5,000
// rows of several pages each) and then write the same rows: a page cache
// that holds a whole chunk (up to 64 MiB, for the run only) reads and
// decrypts each page once, and never spills a chunk's pages to the file
// before its commit.
const QString RunCacheSql = QStringLiteral("PRAGMA cache_size = -65536;");

// The upload file is built from nothing and thrown away when the run
// fails, stops or is killed: its journal stays in memory and its writes do
// not wait for the disk. It is only appended to, so it does with the usual
// cache.
const QString UploadFileSql = QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;");

TPhaseFailed Failure(const TResStringRec& text, const QStringList& values = {})
{
    return {FormatResString(text, values), FormatResStringDefault(text, values), false};
}

TPhaseFailed ConnectFailed(const std::exception& e)
{
    return {FormatResString(LanguageCtr_Form::sdxFormConnectSvrFailed, {ShownErrorText(e)}),
            FormatResStringDefault(LanguageCtr_Form::sdxFormConnectSvrFailed, {QString::fromUtf8(e.what())}), true};
}

// A reply that failed without a text of its own (too few lines, a value
// missing) shows as an unknown error.
TPhaseFailed SocketFailed(const TClientBaseSocket& socket)
{
    if (socket.ErrorText().isEmpty())
        return {LoadResString(LanguageCtr_Protocol::sdxProtocolUnknowError),
                ResStringDefault(LanguageCtr_Protocol::sdxProtocolUnknowError), false};
    return {socket.ErrorText(), socket.ErrorString(), false};
}

// A file of the run that cannot be made, written or read; a full disk says
// so.
TPhaseFailed FileFailed(const QString& file, QFileDevice::FileError error = QFileDevice::NoError)
{
    if (error == QFileDevice::ResourceError)
        return Failure(LanguageCtr_Form::sdxFormSyncDiskFull);
    return Failure(LanguageCtr_Form::sdxFormSyncFileError, {QDir::toNativeSeparators(file)});
}

// Sizes as the dialog shows the bytes of a transfer.
QString SizeText(qint64 bytes)
{
    const double mb = double(bytes) / (1024.0 * 1024.0);
    if (mb < 1024.0)
        return QString::number(mb, 'f', 1) + QStringLiteral(" MB");
    if (mb < 1024.0 * 1024.0)
        return QString::number(mb / 1024.0, 'f', 1) + QStringLiteral(" GB");
    return QString::number(mb / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" TB");
}

// SQLite's code for a full disk (SQLITE_FULL), in the low byte of an
// extended code.
constexpr int SqliteFull = 13;

} // namespace

bool TCloudSyncResult::ClearsClientDataChange() const
{
    return Completed && ClientDataChangeCount() == WriteCountAtUpload;
}

QString TCloudSyncResult::CompletedText() const
{
    QString text = LoadResString(LanguageCtr_Form::sdxFormEndSync);
    if (Conflicts > 0)
        text += QLatin1Char('\n') + FormatResString(LanguageCtr_Form::sdxFormSyncConflicts,
                                                   {QString::number(Conflicts), QDir::toNativeSeparators(ConflictFile)});
    if (KeptApart > 0)
        text += QLatin1Char('\n') + FormatResString(LanguageCtr_Form::sdxFormSyncKeptApart,
                                                   {QString::number(KeptApart), QDir::toNativeSeparators(ConflictFile)});
    if (Resent > 0)
        text += QLatin1Char('\n') + FormatResString(LanguageCtr_Form::sdxFormSyncRestoredResent, {QString::number(Resent)});
    if (KeylessCount > 0)
        text += QLatin1Char('\n') +
                FormatResString(LanguageCtr_Form::sdxFormSyncKeyless,
                                {QString::number(KeylessCount),
                                 Keyless.join(LoadResString(LanguageCtr_DataMgr::sdxRepairValueSeparator)) +
                                     (KeylessCount > Keyless.size() ? QStringLiteral("…") : QString())});
    if (!RepairGone.isEmpty())
        text += QStringLiteral("\n\n") + RepairGone;
    return text;
}

// One execution: the run's state from start to end.
class TCloudSyncRun::TWork {
public:
    TWork(TCloudSyncRun& ARun) : R(ARun), S(ARun.FSettings), FUnheard(S.AppDir) {}

    TCloudSyncResult Execute();

private:
    // ---- progress and log
    void Log(const QString& line) { emit R.LogLine(line); }
    void SetProgress(int n)
    {
        n = std::clamp(n, 0, 100);
        if (n != FOverall) {
            FOverall = n;
            FStep = 0;
        }
        emit R.ProgressChanged(FOverall, FStep);
    }
    // A new step starts at n (also lower than before).
    void StartStep(int n)
    {
        FStep = std::clamp(n, 0, 100);
        emit R.ProgressChanged(FOverall, FStep);
    }
    // Within a step the value only rises.
    void SetSubProgress(int n)
    {
        n = std::clamp(n, 0, 100);
        if (n <= FStep)
            return;
        FStep = n;
        emit R.ProgressChanged(FOverall, FStep);
    }
    void Observe(const char* point, qint64 n)
    {
        if (R.FObserver)
            R.FObserver(point, n);
    }
    void CheckStop()
    {
        if (R.FStop.load())
            throw TStopped{};
    }
    // Sleeps in short slices, ending early on a stop.
    void Sleep(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            CheckStop();
            QThread::msleep(std::min<qint64>(20, ms - clock.elapsed() + 1));
        }
        CheckStop();
    }

    // ---- sockets
    template <typename TSocket>
    std::unique_ptr<TSocket> Connect()
    {
        CheckStop();
        auto socket = std::make_unique<TSocket>();
        socket->SetErrorStringEn(S.English);
        socket->SetSocketTimeOut(S.SocketTimeOutMs);
        socket->SetStopTest([this] { return R.FStop.load(); });
        try {
            socket->Connect(S.Server.Host, S.Server.Port);
        } catch (const std::exception& e) {
            CheckStop();
            throw ConnectFailed(e);
        }
        Checked(*socket, socket->DoCmdLoginMD5(S.UserName, S.Password));
        return socket;
    }
    // A failed command fails the phase with the socket's text (or stops).
    template <typename TSocket>
    void Checked(TSocket& socket, bool ok)
    {
        if (ok)
            return;
        CheckStop();
        throw SocketFailed(socket);
    }
    // Polls "Progress" until 100: at once, then after 50 ms, doubling up
    // to a second. A value unchanged for StallMs, or -1, fails. The pause
    // runs from the previous poll's sending: a server that holds its answer
    // until the job ends has waited for us, and is asked again at once.
    template <typename TSocket>
    void Poll(TSocket& socket)
    {
        int progress = 0;
        int last = -2;
        int wait = FirstPollMs;
        QElapsedTimer unchanged, asked;
        unchanged.start();
        StartStep(0);
        for (bool first = true;; first = false) {
            if (!first) {
                const qint64 pause = wait - asked.elapsed();
                if (pause > 0) {
                    Sleep(int(pause));
                    FPollWaitMs += pause;
                }
                wait = std::min(wait * 2, LongestPollMs);
            }
            asked.start();
            Checked(socket, socket.DoCmdProgress(progress));
            if (progress == -1)
                throw Failure(LanguageCtr_Form::sdxFormSyncServerFailed);
            if (progress >= 100)
                break;
            if (progress != last) {
                last = progress;
                unchanged.restart();
            } else if (unchanged.elapsed() >= S.StallMs) {
                throw Failure(LanguageCtr_Form::sdxFormSyncServerStalled,
                              {QString::number((std::max<qint64>(S.StallMs, 1) + 59999) / 60000)});
            }
            SetSubProgress(progress);
        }
        SetSubProgress(100);
    }

    // ---- files
    QString NewTemporaryFolder()
    {
        const QString path = S.AppDir + QStringLiteral("Template/") + NewGuidStr();
        if (!MakePrivatePath(path))
            throw FileFailed(path);
        FTemporaryFolders << path;
        return path + QLatin1Char('/');
    }
    TDMSQLite& Local(TCloudSyncDatabase db)
    {
        TDMSQLite& module = FLocal[static_cast<size_t>(db)];
        if (!module.Connected()) {
            module.Connect(CloudSyncDatabaseFile(S.AppDir, db), db != TCloudSyncDatabase::Config);
            module.SQLiteConnection().ExecScript(RunCacheSql);
        }
        return module;
    }
    TDMSQLite& ConflictFile();
    TCloudSyncContext Context(const QString& table, int from, int to)
    {
        TCloudSyncContext c;
        c.RemovedForGood = [this, table](const QByteArray* key) {
            if (key)
                FPurgeCandidates[table] << QString::fromUtf8(*key);
            else
                FPurgeAll = true;
        };
        c.ChunkRows = S.ChunkRows;
        c.Now = TSQLiteBase::GetNowSeconds();
        c.CheckStop = [this] { CheckStop(); };
        c.Observe = [this](const char* point, qint64 n) {
            if (std::strcmp(point, "merge-row") == 0)
                Observe(point, ++FMergedRowsSeen);
            else
                Observe(point, n);
        };
        c.Progress = [this, from, to](qint64 done, qint64 total) {
            if (total > 0)
                SetSubProgress(int(from + (to - from) * std::min(done, total) / total));
        };
        c.ConflictFile = [this]() -> TDMSQLite& { return ConflictFile(); };
        c.InDoubt = FUnheard.InDoubt(table);
        return c;
    }

    // ---- phases
    void CheckTemplate();
    void DownloadPhase();
    // Opens a download session (full: every row the account holds, this
    // installation's uploads too), waits for the server's change file and
    // fetches it into a new temporary file, checked and left open in
    // download; answers the connection, on which the session goes on.
    // phase: the download phase's overall progress and log lines.
    std::unique_ptr<TClientSyncDownloadSocket> FetchChangeFile(bool full, TDMSQLite& download, bool phase);
    // The server's rows for what a repair left empty (RepairedCloudRows.h).
    void FetchRepairedRows();
    // resume: the bytes already in the file are the start of this
    // session's file; otherwise it starts empty.
    // download: left open on the checked file for the merge.
    bool DownloadFile(TClientSyncDownloadSocket& socket, const QString& file, bool resume, TDMSQLite& download);
    void MergeDownloadData(TDMSQLite& download);
    void UploadPhase();
    QString GenerateUploadData(bool full);
    // 1: sent; 0: failed; -1: failed with a position off the file.
    int UploadFile(TClientSyncUploadSocket& socket, const QString& file, const QString& uploadID);
    // uploadFile: the file that went up.
    void ClearClientModifyFlags(const QString& uploadFile);
    // The marked rows without a key that the upload left out, as the
    // windows name them.
    void NameKeylessRows();
    void TakePurgeMark();
    void PurgeDeletedRows();
    // The end of a failed run: what its box shows, the log line, and the
    // English original for the log file.
    void Failed(const TPhaseFailed& failed)
    {
        const TResStringRec& error = LanguageCtr_Form::sdxFormCloudSyncError;
        FResult.Error = failed.Whole ? failed.Text : FormatResString(error, {failed.Text});
        FResult.ErrorLog = failed.Whole ? failed.Original : FormatResStringDefault(error, {failed.Original});
        Log(FResult.Error);
    }
    // How many local changes were kept over the server's, and the file that
    // holds the server's rows.
    QString ConflictsText() const
    {
        return FormatResString(LanguageCtr_Form::sdxFormSyncConflicts,
                               {QString::number(FResult.Conflicts), QDir::toNativeSeparators(FResult.ConflictFile)});
    }
    // How many rows in doubt gave way to the server's, and the file that
    // holds the local rows.
    QString KeptApartText() const
    {
        return FormatResString(LanguageCtr_Form::sdxFormSyncKeptApart,
                               {QString::number(FResult.KeptApart), QDir::toNativeSeparators(FResult.ConflictFile)});
    }
    void LogGroup(TCloudSyncGroup group)
    {
        Log(QStringLiteral("    ") + FormatResString(LanguageCtr_Form::sdxFormSyncGroupCount,
                                                      {CloudSyncGroupText(group),
                                                       QString::number(FResult.Counts[size_t(group)])}));
    }

    TCloudSyncRun& R;
    const TCloudSyncRunSettings& S;
    TCloudSyncResult FResult;
    int FOverall = -1;
    int FStep = 0;
    QString FDeviceTag;
    bool FFullDownload = false;
    // What the server said of the download phase's change file: it holds
    // every row and the keys of the removals this copy missed whose rows it
    // dropped (Replace), or every row of an account put back from an older
    // copy (Restored); and the revision it covers. FLastAnswer: of the last
    // file fetched, the repair's too.
    TDownloadAnswer FDownloaded;
    TDownloadAnswer FLastAnswer;
    std::array<TDMSQLite, 4> FLocal;
    std::unique_ptr<TDMSQLite> FConflicts;
    QStringList FTemporaryFolders;
    std::vector<TCloudSyncUploadedRows> FUploaded;
    // The upload a run before sent without reading the end of its merge.
    TCloudUnheardUpload FUnheard;
    qint64 FMergedRowsSeen = 0;
    qint64 FPollWaitMs = 0;
    // The purge: among the rows the run handled (per table, their keys),
    // or over every row.
    QHash<QString, QStringList> FPurgeCandidates;
    bool FPurgeAll = true;
    TCloudPurgeMark FPurgeMark;
};

TDMSQLite& TCloudSyncRun::TWork::ConflictFile()
{
    if (FConflicts)
        return *FConflicts;
    const QString folder = S.AppDir + QStringLiteral("Data/Cloud/Conflicts/");
    if (!MakePrivatePath(folder))
        throw FileFailed(folder);
    // The newest files are kept; names sort by time.
    QStringList old = QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    while (old.size() >= ConflictFilesKept)
        QFile::remove(folder + old.takeFirst());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString file = folder + stamp + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = folder + stamp + QStringLiteral("-%1.db").arg(n);
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(S.AppDir + QStringLiteral("Config/CloudSync.db"), part) || !QFile::rename(part, file))
        throw FileFailed(file);
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    FConflicts = std::make_unique<TDMSQLite>();
    FConflicts->Connect(file, false);
    FResult.ConflictFile = file;
    return *FConflicts;
}

TCloudSyncResult TCloudSyncRun::TWork::Execute()
{
    SetProgress(0);
    StartStep(0);
    Log(LoadResString(LanguageCtr_Form::sdxFormStartSync));
    try {
        try {
            CheckTemplate();
            FDeviceTag = TSQLiteGlobalConfig(&Local(TCloudSyncDatabase::CloudTask)).GetDeviceTag();
            const QString mark = CloudFullDownloadMark(S.AppDir);
            FFullDownload = S.FullSync || QFileInfo::exists(mark);
            TakePurgeMark();
            for (int round = 1;; ++round) {
                DownloadPhase();
                FetchRepairedRows();
                try {
                    UploadPhase();
                    break;
                } catch (const TChangedMeanwhile&) {
                    // Nothing of the upload was stored: what the others
                    // changed meanwhile is merged first, field by field.
                    RemoveCloudUploadMark(S.AppDir);
                    if (round == MergeRounds)
                        throw Failure(LanguageCtr_Form::sdxFormSyncChangedMeanwhile);
                    Log(LoadResString(LanguageCtr_Form::sdxFormSyncMergeAgain));
                    FFullDownload = false;
                }
            }
            PurgeDeletedRows();
            if (FFullDownload)
                QFile::remove(mark);
            // The rows the server never held were told.
            if (!FResult.RepairGone.isEmpty())
                for (const TCloudSyncDatabase db : {TCloudSyncDatabase::CloudTask, TCloudSyncDatabase::CloudKnowledge,
                                                    TCloudSyncDatabase::CloudAttachment, TCloudSyncDatabase::Config})
                    RepairedCloudRows::MarkTold(Local(db).SQLiteConnection());
            Log(LoadResString(LanguageCtr_Form::sdxFormEndSync));
            FResult.Completed = true;
        } catch (const TPhaseFailed& failed) {
            CheckStop();
            Failed(failed);
        } catch (const Platform::TSqlError& e) {
            CheckStop();
            if (e.ReportsDamage()) {
                // Told as the program tells a damaged database anywhere.
                Failed({DamagedDatabaseText(e, TDamageMoment::Running), QString::fromUtf8(e.what()), true});
            } else {
                TPhaseFailed failed = Failure((e.Code() & 0xff) == SqliteFull ? LanguageCtr_Form::sdxFormSyncDiskFull
                                                                              : LanguageCtr_Form::sdxFormSyncDatabaseError);
                failed.Original = QString::fromUtf8(e.what());
                Failed(failed);
            }
        } catch (const std::exception& e) {
            CheckStop();
            Failed({ShownErrorText(e), QString::fromUtf8(e.what()), false});
        }
    } catch (const TStopped&) {
        FResult.Stopped = true;
        FResult.Error.clear();
        FResult.ErrorLog.clear();
        Log(LoadResString(LanguageCtr_Form::sdxFormSyncStopped));
    }
    FResult.PollWaitMs = FPollWaitMs;
    // Both transfer files hold the account's rows: never left behind.
    FConflicts.reset();
    for (TDMSQLite& module : FLocal)
        module.Disconnect();
    for (const QString& folder : FTemporaryFolders)
        QDir(folder).removeRecursively();
    return FResult;
}

// The empty transfer database the upload file and the conflict files are
// copies of. It is read by nothing else, so a damaged one is found here,
// before the run has written anything (the local databases, the purge
// mark, a file of its own).
void TCloudSyncRun::TWork::CheckTemplate()
{
    Platform::TSqlDatabase transfer;
    transfer.Open(S.AppDir + QStringLiteral("Config/CloudSync.db"), TDMSQLite::DatabaseKey());
    transfer.QuickCheck();
}

void TCloudSyncRun::TWork::DownloadPhase()
{
    TDMSQLite download;
    auto socket = FetchChangeFile(FFullDownload, download, true);
    SetProgress(40);
    Log(LoadResString(LanguageCtr_Form::sdxFormSaveSync));
    MergeDownloadData(download);
    FUnheard.MergeCommitted();
    Checked(*socket, socket->DoCmdCompleted());
    // What the server now holds as fetched by this installation: told in
    // the next run's session, so that an account put back from an older
    // copy is noticed. Unwritten, the older mark stays, which tells less.
    if (FDownloaded.Revision >= 0)
        WriteCloudFetchedMark(S.AppDir, {S.UserName, FDeviceTag, FDownloaded.Revision, FDownloaded.ServerTime});
    SetProgress(50);
}

std::unique_ptr<TClientSyncDownloadSocket> TCloudSyncRun::TWork::FetchChangeFile(bool full, TDMSQLite& download,
                                                                                 bool phase)
{
    auto socket = Connect<TClientSyncDownloadSocket>();
    if (phase)
        SetProgress(10);
    // The server's session id: quoted on a new connection, it hands over
    // the same change file again, so that the bytes held are kept.
    QString serverSession;
    // The revision this installation fetched the account up to, as the
    // server said last time: a server that holds less of it went back.
    TCloudFetchedMark fetched;
    const bool tellFetched = phase && ReadCloudFetchedMark(S.AppDir, fetched) && fetched.UserName == S.UserName &&
                             fetched.DeviceTag == FDeviceTag;
    const auto session = [&](TClientSyncDownloadSocket& s, const QString& quoted, const QString& uploadID = {},
                             TUploadAnswer* uploaded = nullptr, const QString& uploadTag = {}) {
        QString answered;
        if (tellFetched) {
            s.SetFetched(fetched.Revision);
            s.SetFetchedAt(fetched.ServerTime);
        }
        Checked(s, s.DoCmdSession(quoted.isEmpty() ? NewGuidStr() : quoted, FDeviceTag, answered, full, uploadID,
                                  uploaded, uploadTag));
        return answered;
    };
    if (phase) {
        // An upload of a run before whose end that run did not read: the
        // server tells whether it merged it (asked under the tag it was
        // sent under), before anything of the others is merged here.
        FUnheard.ReadMark();
        TUploadAnswer uploaded = TUploadAnswer::Unknown;
        serverSession = session(*socket, {}, FUnheard.UploadID(), &uploaded, FUnheard.DeviceTag());
        if (FUnheard.Left())
            FUnheard.Settle(
                uploaded, [this](TCloudSyncDatabase db) -> TDMSQLite& { return Local(db); },
                [this](const QString& table) { return Context(table, 0, 0); }, [this] { Observe("upload-settled", 1); });
        SetProgress(20);
        Log(LoadResString(LanguageCtr_Form::sdxFormGetSync));
    } else {
        serverSession = session(*socket, {});
    }
    Poll(*socket);
    if (phase)
        SetProgress(30);
    const QString file = NewTemporaryFolder() + QStringLiteral("CloudSync.db");
    TPhaseFailed error;
    bool done = false;
    for (int attempt = 1; attempt <= Attempts && !done; ++attempt) {
        try {
            bool resume = false;
            if (attempt > 1) {
                // A fresh connection: the failed one may still deliver
                // packets of the broken transfer. The bytes held are kept
                // only when the server names the same session again: any
                // other file would not continue them.
                socket.reset();
                socket = Connect<TClientSyncDownloadSocket>();
                const QString answered = session(*socket, serverSession);
                resume = !serverSession.isEmpty() && answered == serverSession;
                serverSession = answered;
                Poll(*socket);
            }
            done = DownloadFile(*socket, file, resume, download);
            if (!done)
                error = SocketFailed(*socket);
        } catch (const TPhaseFailed& failed) {
            error = failed;
        }
    }
    if (!done)
        throw error;
    if (phase) {
        FDownloaded = FLastAnswer;
        // The rows a replacing download marks removed go with the purge,
        // which then looks at every row.
        if (FDownloaded.Replace)
            FPurgeAll = true;
    }
    return socket;
}

bool TCloudSyncRun::TWork::DownloadFile(TClientSyncDownloadSocket& socket, const QString& file, bool resume,
                                        TDMSQLite& download)
{
    download.Disconnect();
    QFile out(file);
    if (!out.open(resume ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileFailed(file, out.error());
    StartStep(0);
    const qint64 held = out.size();
    std::int64_t size = 0;
    if (!socket.DoCmdDownload(held, size, FLastAnswer)) {
        CheckStop();
        // Refused with what is held (a shorter file, say): the next attempt
        // starts from the beginning.
        out.resize(0);
        return false;
    }
    const qint64 free = QStorageInfo(QFileInfo(file).absolutePath()).bytesAvailable();
    // Refused before a byte is written; the next attempt starts from the
    // beginning. Each refusal names its reason: a server that cannot be
    // right, the limit of a run, or the disk.
    std::optional<TPhaseFailed> refused;
    if (size < held)
        refused = Failure(LanguageCtr_Form::sdxFormSyncBadChangeFile);
    else if (size > S.DownloadCap)
        refused = Failure(LanguageCtr_Form::sdxFormSyncTooLarge, {SizeText(size), SizeText(S.DownloadCap)});
    else if (free >= 0 && size - held > free - SpareBytes)
        refused = Failure(LanguageCtr_Form::sdxFormSyncNoDiskSpace, {SizeText(size - held), SizeText(free)});
    if (refused) {
        socket.SetError(refused->Text, refused->Original + QStringLiteral(" (%1 bytes)").arg(size));
        out.resize(0);
        return false;
    }
    qint64 got = held;
    emit R.BytesChanged(got, size);
    if (size > 0)
        SetSubProgress(int(got * 100 / size));
    while (got < size) {
        CheckStop();
        const char* data = nullptr;
        int count = 0;
        try {
            if (!socket.RecvCommand(data, count)) {
                CheckStop();
                return false;
            }
        } catch (const std::exception& e) {
            CheckStop();
            socket.SetError(e);
            return false;
        }
        if (count < 0 || count > size - got) {
            const TPhaseFailed failed = Failure(LanguageCtr_Form::sdxFormSyncBadChangeFile);
            socket.SetError(failed.Text,
                            QStringLiteral("The server sent more than its change file of %1 bytes").arg(size));
            return false;
        }
        if (out.write(data, count) != count)
            throw FileFailed(file, out.error());
        got += count;
        emit R.BytesChanged(got, size);
        SetSubProgress(int(got * 100 / size));
    }
    out.close();
    // The file must be a whole database of the transfer key. The check
    // reads every page; the merge reads them again from the same
    // connection's cache, which holds the file up to DownloadCacheBytes.
    try {
        download.Connect(file, false);
        download.SQLiteConnection().ExecScript(
            QStringLiteral("PRAGMA cache_size = -%1;").arg(std::min<qint64>(size, DownloadCacheBytes) / 1024 * 5 / 4 + 256));
        QString verdict;
        download.SQLStream(QStringLiteral("PRAGMA quick_check"), {},
                           [&verdict](Platform::TSqlStatement& st) {
                               if (verdict.isEmpty())
                                   verdict = st.ColumnText(0);
                           });
        if (verdict != QStringLiteral("ok")) {
            download.Disconnect();
            socket.SetError(LoadResString(LanguageCtr_Form::sdxFormSyncBadChangeFile),
                            QStringLiteral("The server's change file is damaged: %1").arg(verdict));
            QFile::resize(file, 0);
            return false;
        }
    } catch (const Platform::TSqlError& e) {
        download.Disconnect();
        socket.SetError(LoadResString(LanguageCtr_Form::sdxFormSyncBadChangeFile),
                        QStringLiteral("The server's change file does not open: %1").arg(e.Message()));
        QFile::resize(file, 0);
        return false;
    }
    SetSubProgress(100);
    return true;
}

void TCloudSyncRun::TWork::MergeDownloadData(TDMSQLite& download)
{
    FResult.Counts.fill(0);
    StartStep(0);
    // One transaction per local database for the whole merge, taken at the
    // database's first table and committed together at the end: a contact
    // and its detail rows (and every other row the server sent together)
    // are there all or not at all, whenever the run is stopped or killed.
    // The engines' chunks are savepoints inside it.
    std::array<std::optional<TDMSQLiteTransaction>, 4> transactions;
    const auto merging = [&](TCloudSyncDatabase db) -> TDMSQLite& {
        TDMSQLite& module = Local(db);
        std::optional<TDMSQLiteTransaction>& transaction = transactions[static_cast<size_t>(db)];
        if (!transaction)
            transaction.emplace(module);
        return module;
    };
    // Of an account put back from an older copy: the rows changed on the
    // server since this installation last fetched, by table.
    std::optional<QHash<QString, QSet<QByteArray>>> newer;
    if (FDownloaded.Restored && !TCloudSyncEngine::TableColumns(download, QLatin1String(NewerRowsTable)).isEmpty()) {
        newer.emplace();
        download.SQLStream(QStringLiteral("SELECT TableName, RowKey FROM ") + QLatin1String(NewerRowsTable), {},
                           [&newer](Platform::TSqlStatement& st) {
                               (*newer)[st.ColumnText(0)].insert(st.ColumnTextBytes(1));
                           });
    }
    const std::vector<TCloudSyncTable>& tables = CloudSyncTables();
    for (size_t i = 0; i < tables.size(); ++i) {
        const TCloudSyncTable& t = tables[i];
        const int next = i + 1 < tables.size() ? tables[i + 1].MergeStep : 100;
        SetSubProgress(t.MergeStep);
        TCloudSyncContext context = Context(t.Table, t.MergeStep, next);
        context.Restored = FDownloaded.Restored;
        if (newer)
            context.Newer = [&newer, &t](const QByteArray& key) {
                const auto found = newer->find(t.Table);
                return found != newer->end() && found->contains(key);
            };
        TCloudSyncEngine engine(t, context);
        const TCloudSyncMergeCount count = engine.SaveDownloadData(download, merging(t.Database));
        // A file of every row: a local row it lacks goes for good only when
        // the server names it among the removals it dropped (never one of
        // the configuration); any other goes up again.
        if (FDownloaded.Replace || FDownloaded.Restored) {
            const TCloudSyncNotHeldCount notHeld = engine.SettleRowsNotHeld(
                download, merging(t.Database), FDownloaded.Replace && t.Database != TCloudSyncDatabase::Config);
            FResult.MergedRows += notHeld.Removed;
        }
        FResult.MergedRows += count.Written;
        FResult.Conflicts += count.Conflicts;
        FResult.Resent += count.Resent;
        FResult.KeptApart += count.Doubted;
        if (t.Group != sgNone) {
            int& counter = FResult.Counts[size_t(t.Group)];
            counter = std::max(counter, count.Rows);
            if (i + 1 == tables.size() || tables[i + 1].Group != t.Group)
                LogGroup(t.Group);
        }
    }
    CheckStop();
    for (std::optional<TDMSQLiteTransaction>& transaction : transactions)
        if (transaction)
            transaction->Commit();
    Observe("merge-committed", 1);
    SetSubProgress(100);
    if (FResult.Conflicts > 0)
        Log(QStringLiteral("    ") + ConflictsText());
    if (FResult.KeptApart > 0)
        Log(QStringLiteral("    ") + KeptApartText());
}

// Before anything goes up: the rows a repair gave values get what the
// server holds for them (RepairedCloudRows.h), from a change file of every
// row the server holds (fetched for them alone: the server is not told
// that it was fetched, so that the rows others changed meanwhile come in
// the next run's own download). Merged in one transaction per database,
// as the download is, the record settled in the same transaction; a stop
// or a kill leaves both for the next run.
void TCloudSyncRun::TWork::FetchRepairedRows()
{
    const std::vector<TCloudSyncTable>& tables = CloudSyncTables();
    std::vector<size_t> concerned;
    for (size_t i = 0; i < tables.size(); ++i) {
        const RepairedCloudRows::TRecord record =
            RepairedCloudRows::Read(Local(tables[i].Database).SQLiteConnection(), tables[i].Table);
        if (!record.LostTables.isEmpty() ||
            std::any_of(record.Rows.begin(), record.Rows.end(), [](const RepairedCloudRows::TRow& r) { return !r.Gone; }))
            concerned.push_back(i);
    }
    if (!concerned.empty()) {
        StartStep(0);
        TDMSQLite download;
        FetchChangeFile(true, download, false);
        StartStep(0);
        std::array<std::optional<TDMSQLiteTransaction>, 4> transactions;
        int written = 0;
        for (size_t n = 0; n < concerned.size(); ++n) {
            const TCloudSyncTable& t = tables[concerned[n]];
            SetSubProgress(int(n * 100 / concerned.size()));
            TDMSQLite& module = Local(t.Database);
            std::optional<TDMSQLiteTransaction>& transaction = transactions[static_cast<size_t>(t.Database)];
            if (!transaction)
                transaction.emplace(module);
            TCloudSyncContext context = Context(t.Table, 0, 0);
            context.Progress = {};
            TCloudSyncRepaired repaired;
            written += TCloudSyncEngine(t, context).FillRepairedRows(download, module, repaired);
        }
        CheckStop();
        for (std::optional<TDMSQLiteTransaction>& transaction : transactions)
            if (transaction)
                transaction->Commit();
        SetSubProgress(100);
        FResult.MergedRows += written;
        if (written > 0)
            Log(QStringLiteral("    ") +
                FormatResString(LanguageCtr_Form::sdxFormSyncRepairFetched, {QString::number(written)}));
    }
    // The rows the server never held, not told yet: named as the windows
    // name them now, a dozen at most.
    constexpr int Named = 12;
    QStringList lines{LoadResString(LanguageCtr_Form::sdxFormSyncRepairGone)};
    int gone = 0;
    for (const TCloudSyncTable& t : tables) {
        Platform::TSqlDatabase& db = Local(t.Database).SQLiteConnection();
        for (const RepairedCloudRows::TRow& row : RepairedCloudRows::Read(db, t.Table).Rows) {
            if (!row.Gone || row.Told)
                continue;
            if (++gone <= Named)
                lines << RepairedCloudRows::GoneText(db, row);
        }
    }
    if (gone == 0)
        return;
    if (gone > Named)
        lines << FormatResString(LanguageCtr_DataMgr::sdxRepairLeftOutMore, {QString::number(gone)});
    FResult.RepairGone = lines.join(QLatin1Char('\n'));
    for (const QString& line : lines)
        Log(QStringLiteral("    ") + line);
}

void TCloudSyncRun::TWork::UploadPhase()
{
    auto socket = Connect<TClientSyncUploadSocket>();
    SetProgress(60);
    QString serverSession;
    bool full = S.FullSync;
    Checked(*socket, socket->DoCmdSession(NewGuidStr(), FDeviceTag, serverSession, full));
    SetProgress(70);
    Log(LoadResString(LanguageCtr_Form::sdxFormGenerateUploadData));
    const QString file = GenerateUploadData(full || S.FullSync);
    NameKeylessRows();
    // The mark of this upload is down before its "Eof" goes: a run that
    // does not read the end of its merge leaves it to the next.
    const QString uploadID = NewGuidStr();
    {
        TCloudUploadMark mark;
        mark.UploadID = uploadID;
        mark.DeviceTag = FDeviceTag;
        for (const TCloudSyncTable& t : CloudSyncTables())
            mark.Tables << t.Table;
        mark.Rows = FUploaded;
        QFileDevice::FileError error = QFileDevice::WriteError;
        const bool written = mark.RowCount() > 0 ? WriteCloudUploadMark(S.AppDir, mark, &error)
                                                 : RemoveCloudUploadMark(S.AppDir);
        if (!written)
            throw FileFailed(CloudUploadMark(S.AppDir), error);
        Observe("upload-mark", 1);
    }
    SetProgress(80);
    Log(LoadResString(LanguageCtr_Form::sdxFormUploadSync));
    TPhaseFailed error;
    bool sent = false;
    bool newUpload = false;
    for (int attempt = 1; attempt <= Attempts && !sent; ++attempt) {
        try {
            if (attempt > 1) {
                socket.reset();
                socket = Connect<TClientSyncUploadSocket>();
                bool serverFull = false;
                Checked(*socket, socket->DoCmdSession(newUpload ? NewGuidStr() : serverSession, FDeviceTag,
                                                      serverSession, serverFull));
            }
            const int outcome = UploadFile(*socket, file, uploadID);
            sent = outcome == 1;
            newUpload = outcome == -1;
            if (!sent)
                error = SocketFailed(*socket);
        } catch (const TPhaseFailed& failed) {
            error = failed;
        }
    }
    if (!sent)
        throw error;
    SetProgress(90);
    try {
        Poll(*socket);
    } catch (const TPhaseFailed&) {
        if (socket->ErrorCode() == ProtocolError::ChangedMeanwhile)
            throw TChangedMeanwhile{};
        throw;
    }
    // The account now holds this upload at the revision the server named:
    // a server that later holds less of this installation went back.
    if (socket->ProgressRevision() >= 0) {
        TCloudFetchedMark mark{S.UserName, FDeviceTag, -1};
        TCloudFetchedMark held;
        if (ReadCloudFetchedMark(S.AppDir, held) && held.UserName == S.UserName && held.DeviceTag == FDeviceTag) {
            mark.Revision = held.Revision;
            mark.ServerTime = held.ServerTime;
        }
        if (socket->ProgressRevision() > mark.Revision) {
            mark.Revision = socket->ProgressRevision();
            mark.ServerTime = socket->ProgressServerTime();
            WriteCloudFetchedMark(S.AppDir, mark);
        }
    }
    Observe("server-done", 1);
    ClearClientModifyFlags(file);
    RemoveCloudUploadMark(S.AppDir);
    SetProgress(100);
}

QString TCloudSyncRun::TWork::GenerateUploadData(bool full)
{
    StartStep(0);
    const QString file = NewTemporaryFolder() + QStringLiteral("CloudSync.db");
    const QString source = S.AppDir + QStringLiteral("Config/CloudSync.db");
    if (!QFile::copy(source, file))
        throw FileFailed(file);
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Writes counted from here on happened after the file was begun.
    FResult.WriteCountAtUpload = ClientDataChangeCount();
    NoteUploadBegun();
    TDMSQLite upload;
    upload.Connect(file, false);
    upload.SQLiteConnection().ExecScript(UploadFileSql);
    const std::vector<TCloudSyncTable>& tables = CloudSyncTables();
    FUploaded.assign(tables.size(), {});
    for (size_t i = 0; i < tables.size(); ++i) {
        const TCloudSyncTable& t = tables[i];
        if (t.Group != sgNone && (i == 0 || tables[i - 1].Group != t.Group))
            FResult.Counts[size_t(t.Group)] = 0;
        const int next = i + 1 < tables.size() ? tables[i + 1].UploadStep : 100;
        SetSubProgress(t.UploadStep);
        TCloudSyncContext context = Context(t.Table, t.UploadStep, next);
        TCloudSyncEngine engine(t, context);
        const int count = engine.LoadUploadData(Local(t.Database), upload, full, &FUploaded[i]);
        // Nothing a repair gave goes up.
        engine.HoldBackRepaired(Local(t.Database), upload, &FUploaded[i]);
        if (t.Group != sgNone) {
            int& counter = FResult.Counts[size_t(t.Group)];
            counter = std::max(counter, count);
            if (i + 1 == tables.size() || tables[i + 1].Group != t.Group)
                LogGroup(t.Group);
        }
    }
    upload.Disconnect();
    SetSubProgress(100);
    return file;
}

int TCloudSyncRun::TWork::UploadFile(TClientSyncUploadSocket& socket, const QString& file, const QString& uploadID)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw FileFailed(file, in.error());
    const qint64 size = in.size();
    StartStep(0);
    std::int64_t position = 0;
    if (!socket.DoCmdUpload(position)) {
        CheckStop();
        return 0;
    }
    if (position < 0 || position > size) {
        socket.SetError(LoadResString(LanguageCtr_Form::sdxFormSyncBadResume),
                        QStringLiteral("The server resumes the upload at %1 of %2 bytes").arg(position).arg(size));
        return -1;
    }
    in.seek(position);
    QByteArray buffer(PieceBytes, Qt::Uninitialized);
    qint64 pieces = 0;
    emit R.BytesChanged(position, size);
    while (in.pos() < size) {
        CheckStop();
        const qint64 read = in.read(buffer.data(), PieceBytes);
        if (read <= 0)
            throw FileFailed(file, in.error());
        if (!socket.DoCmdData(buffer.constData(), int(read))) {
            CheckStop();
            return 0;
        }
        Observe("upload-piece", ++pieces);
        emit R.BytesChanged(in.pos(), size);
        SetSubProgress(int(in.pos() * 100 / size));
    }
    // What this copy holds of the others: an upload over rows changed
    // since is refused whole, and merged again first.
    if (!socket.DoCmdEof(size, uploadID, FDownloaded.Revision)) {
        CheckStop();
        return 0;
    }
    SetSubProgress(100);
    return 1;
}

void TCloudSyncRun::TWork::NameKeylessRows()
{
    constexpr int Named = 12;
    FResult.Keyless.clear();
    FResult.KeylessCount = 0;
    const std::vector<TCloudSyncTable>& tables = CloudSyncTables();
    for (size_t i = 0; i < tables.size() && i < FUploaded.size(); ++i)
        for (const qint64 rowId : FUploaded[i].Keyless) {
            if (++FResult.KeylessCount > Named)
                continue;
            const QString name =
                Repair::RecordNow(Local(tables[i].Database).SQLiteConnection(), tables[i].Table, rowId);
            FResult.Keyless << (name.isEmpty() ? tables[i].Table : name);
        }
    if (FResult.KeylessCount > 0)
        Log(QStringLiteral("    ") +
            FormatResString(LanguageCtr_Form::sdxFormSyncKeyless,
                            {QString::number(FResult.KeylessCount),
                             FResult.Keyless.join(LoadResString(LanguageCtr_DataMgr::sdxRepairValueSeparator))}));
}

void TCloudSyncRun::TWork::ClearClientModifyFlags(const QString& uploadFile)
{
    TDMSQLite upload;
    try {
        upload.Connect(uploadFile, false);
    } catch (const Platform::TSqlError&) {
        // Without it a row changed since keeps the values it had before as
        // the ones last agreed: a conflict told once too often at worst.
    }
    StartStep(0);
    const std::vector<TCloudSyncTable>& tables = CloudSyncTables();
    std::vector<size_t> order(tables.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return tables[a].ResetStep < tables[b].ResetStep; });
    for (size_t i : order) {
        const TCloudSyncTable& t = tables[i];
        SetSubProgress(t.ResetStep);
        TCloudSyncContext context = Context(t.Table, t.ResetStep, t.ResetStep);
        TCloudSyncEngine(t, context).ClearClientModify(Local(t.Database), FUploaded[i], nullptr,
                                                      upload.Connected() ? &upload : nullptr);
    }
    SetSubProgress(100);
}

namespace {

unsigned PresentCleanSteps()
{
    unsigned steps = 0;
    for (int step = 0; step < csCleanStepCount; ++step)
        if (CloudSyncClean(TCloudSyncCleanStep(step)))
            steps |= 1u << step;
    return steps;
}

} // namespace

void TCloudSyncRun::TWork::TakePurgeMark()
{
    // Taken away before anything is written: a run that does not reach
    // the end of its purge leaves no mark, and the next one looks at every
    // row.
    TCloudPurgeMark mark;
    const bool read = ReadCloudPurgeMark(S.AppDir, mark);
    const QString file = CloudPurgeMark(S.AppDir);
    const bool removed = !QFileInfo::exists(file) || QFile::remove(file);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    FPurgeAll = !read || !removed || FFullDownload || mark.Steps != PresentCleanSteps() || mark.LastFullPurge > now ||
                now - mark.LastFullPurge >= 24 * 60 * 60;
    FPurgeMark.LastFullPurge = FPurgeAll ? 0 : mark.LastFullPurge;
}

void TCloudSyncRun::TWork::PurgeDeletedRows()
{
    StartStep(0);
    SetSubProgress(15);
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    TCloudSyncCleanDatabases databases{Local(TCloudSyncDatabase::CloudTask), Local(TCloudSyncDatabase::CloudKnowledge),
                                       Local(TCloudSyncDatabase::CloudAttachment)};
    if (!FPurgeAll)
        databases.Candidates = &FPurgeCandidates;
    static constexpr int Steps[csCleanStepCount] = {15, 30, 45, 60, 75, 90};
    for (int step = 0; step < csCleanStepCount; ++step) {
        CheckStop();
        SetSubProgress(Steps[step]);
        Observe("purge", step + 1);
        if (const TCloudSyncCleanFunc& clean = CloudSyncClean(TCloudSyncCleanStep(step)))
            clean(databases);
    }
    // Every row due is purged now. A mark that cannot be written only
    // costs the next run a purge over every row.
    FPurgeMark.Steps = PresentCleanSteps();
    if (FPurgeAll)
        FPurgeMark.LastFullPurge = started;
    WriteCloudPurgeMark(S.AppDir, FPurgeMark);
    SetSubProgress(100);
}

// ------------------------------------------------------------------ run

TCloudSyncRun::TCloudSyncRun(const TCloudSyncRunSettings& ASettings, QObject* AParent)
    : QObject(AParent), FSettings(ASettings)
{
    if (!FSettings.AppDir.isEmpty() && !FSettings.AppDir.endsWith(QLatin1Char('/')))
        FSettings.AppDir += QLatin1Char('/');
}

TCloudSyncRun::~TCloudSyncRun()
{
    Stop();
    if (FThread.joinable())
        FThread.join();
}

void TCloudSyncRun::Start()
{
    if (FRunning.exchange(true))
        return;
    if (FThread.joinable())
        FThread.join();
    FStop = false;
    FThread = std::thread([this] { Execute(); });
    ::pthread_setname_np(FThread.native_handle(), "CloudSyncRun");
}

TCloudSyncResult TCloudSyncRun::Run()
{
    if (FRunning.exchange(true))
        return {};
    FStop = false;
    Execute();
    return Result();
}

void TCloudSyncRun::Execute()
{
    TCloudSyncResult result = TWork(*this).Execute();
    {
        const std::lock_guard<std::mutex> guard(FResultLock);
        FResult = result;
    }
    FRunning = false;
    emit Finished();
}

void TCloudSyncRun::Stop()
{
    FStop = true;
}

bool TCloudSyncRun::Wait(int AMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (FRunning.load()) {
        if (clock.elapsed() >= AMilliseconds)
            return false;
        QThread::msleep(5);
    }
    if (FThread.joinable())
        FThread.join();
    return true;
}

TCloudSyncResult TCloudSyncRun::Result() const
{
    const std::lock_guard<std::mutex> guard(FResultLock);
    return FResult;
}
