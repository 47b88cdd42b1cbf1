#pragma once
// TCloudSyncRun: one synchronisation of the cloud account, without
// widgets. Download the server's changes for this installation and merge
// them, upload the local changes, have them marked as uploaded, purge the
// rows removed for good.
//
// - Threads: Start runs the synchronisation on a worker thread of its own,
//   with its own connections to the four databases (SQLite's locking puts a
//   user's edit before or after a transaction of the run, never inside one)
//   and its own sockets. Progress, byte counts and
//   log lines are signals, delivered queued to receivers on other threads;
//   Finished is the last. Run does the same in the calling thread (the
//   test driver).
// - The merge of the downloaded rows commits once per local database, all
//   of them at its end: a stop, a failure or a kill leaves each database as
//   it was before the run or with the whole download (the server sends it
//   again until a run reports "Completed"). The flag reset and the purge
//   go in bounded transactions, each step repeatable.
// - Stop (any thread) takes effect within a second wherever the run is, a
//   stalled read included; the open transaction is rolled back and the run
//   ends as a failed run ends, with "同步已停止" in the log.
// - Texts: the log lines and the failure's message are interface texts
//   (core/texts, read on the run's thread: they are entered at start and
//   only read afterwards); a failure also keeps its English original for the
//   log file.
// - Retries go over a fresh connection each. A download quotes the
//   server's session id and resumes from the bytes it holds when the server
//   names that session again (the same change file), else starts over from
//   position 0; an upload resumes at the position the server gives for its
//   session, or starts a new upload when that position is off the file.
// - The change file is taken only when exactly as long as the server said
//   and it opens with the key and passes a quick check.
// - The transfer template "Config/CloudSync.db" (the upload file and the
//   conflict files are copies of it) passes a quick check first, before the
//   run writes anything; a damaged one fails the run with the program's
//   text for a damaged database. A database SQLite reports damaged
//   anywhere in the run fails it with that text too.
// - The flag reset and the purge read only the rows the run handled: the
//   reset the rows it uploaded, by their rowids; the purge the rows it
//   merged or reset as removed for good, while the purge mark
//   (CloudSyncState.h) says that earlier runs purged the rest; without
//   the mark, and at least daily, the purge looks at every row.
// - Nothing a repair of a damaged database gave (the record in the
//   repaired file: core/recovery/RepairedCloudRows.h) goes up: after the
//   download phase and before the upload file is made, the run fetches
//   every row the server holds in a session of its own (not marked as
//   fetched) and gives the listed rows the server's values wherever the
//   record still lists the repair's, settling the record; the upload file leaves
//   out what the repair gave to the rows the server never held, which are
//   told at the end (RepairGone), once.
// - A download the server answers with "Replace" (this installation
//   missed removals the server has dropped since) brings every row and the
//   keys of those removals: a local row of the account's tables that the
//   file lacks, that holds no change waiting to go up and whose key is
//   among them is marked removed for good, as its removal would have left
//   it, and goes with the purge. Any other local row the file lacks was
//   removed by nobody the server knows of: it is marked changed and goes
//   up again. A local change (also of a row the server no longer has) is
//   kept and goes up as usual.
// - Each run tells the server the revision it fetched up to last time
//   (the fetched mark, core/CloudSyncState.h). A server that holds less of
//   this installation was put back from an older copy: it answers with a
//   file of every row and "Restored", and the merge keeps what this copy
//   holds: a row the file lacks goes up again (as above, but for the known
//   removals of a replacing download), and a row the server holds
//   otherwise is kept here and goes up, the server's row in the conflict
//   file, as with a local change.
// - An upload is named by a new id, and what it sent is kept in the upload
//   mark (CloudSync.UploadMark.h) before its "Eof" goes. A run that reads
//   the end of its merge resets the rows' marks and removes it; the next
//   run after one that did not settles that upload in its download session,
//   before it merges anything (CloudSync.UnheardUpload.h), and tells the
//   rows in doubt that its merge kept apart (KeptApart).
// - The device tag is read once per run. Both temporary files are removed
//   at the end of every run; the server's rows that a local change was kept
//   over go to "Data/Cloud/Conflicts/<time>.db" (the newest 100 kept).
// - Nothing here touches the data centre: the caller clears the local-change
//   mark on the main thread when the result says so (ClearsClientDataChange)
//   and reloads the views after a merge that wrote rows.
#include "sync/CloudServer.h"
#include "sync/CloudSync.Table.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct TCloudSyncRunSettings {
    QString AppDir;   // the program folder, with "/"
    QString UserName; // as stored
    QString Password; // the stored digest
    bool English = true;
    bool FullSync = false;
    TCloudServerAddress Server;
    qint64 DownloadCap = qint64(4) << 30;
    int SocketTimeOutMs = 60000;
    // A poll answer that stays the same this long fails the phase.
    qint64 StallMs = 600000;
    int ChunkRows = 5000;
};

struct TCloudSyncResult {
    bool Completed = false;
    bool Stopped = false;
    // The text a message box shows for the failure (empty on success), in
    // the interface texts, and its English original for the log file.
    QString Error;
    QString ErrorLog;
    // The eight counters (CloudSync.Table.h, TCloudSyncGroup).
    std::array<int, sgGroupCount> Counts{};
    int MergedRows = 0;
    int Conflicts = 0;
    // Rows sent in an upload whose fate was not known that the server
    // holds otherwise: the server's rows were kept, and the local ones put
    // in ConflictFile.
    int KeptApart = 0;
    QString ConflictFile;
    // Values this copy held newer than an account put back from an older
    // copy, sent up again.
    int Resent = 0;
    // The records that hold no key and stay here, as the windows name them
    // ("收集“…”"), and how many there are.
    QStringList Keyless;
    int KeylessCount = 0;
    // The values a repair of a damaged database left empty that the server
    // does not hold either, as the end of the run tells them (empty when
    // there are none).
    QString RepairGone;
    // What the end of a complete run says: "同步完成", and when local
    // changes were kept over the server's, how many and the file that holds
    // the server's rows; when rows in doubt gave way to the server's, how
    // many and the file that holds the local rows; the values sent up again
    // to an account put back from an older copy; the records without a key
    // that stay here; then RepairGone.
    QString CompletedText() const;
    // Time spent waiting between polls of the server.
    qint64 PollWaitMs = 0;
    // ClientDataChangeCount() when the upload file was begun.
    std::uint64_t WriteCountAtUpload = 0;
    // True when the local-change mark may be cleared: the run completed and
    // no local write happened since the upload file was begun.
    bool ClearsClientDataChange() const;
};

class TCloudSyncRun : public QObject {
    Q_OBJECT
public:
    explicit TCloudSyncRun(const TCloudSyncRunSettings& ASettings, QObject* AParent = nullptr);
    // Stops a running run and waits for it.
    ~TCloudSyncRun() override;

    void Start();
    TCloudSyncResult Run();
    void Stop();
    bool StopRequested() const { return FStop.load(); }
    bool Running() const { return FRunning.load(); }
    // Waits for the worker; false after the time-out.
    bool Wait(int AMilliseconds);
    TCloudSyncResult Result() const;

    // Test seam: called on the run's thread at named points ("merge-row",
    // "merge-committed", "repair-row", "upload-mark", "upload-piece",
    // "server-done", "reset-row", "upload-settled", "purge") with a count.
    void SetObserver(std::function<void(const char* point, qint64 n)> AObserver) { FObserver = std::move(AObserver); }

    // The conflict files kept at most.
    static constexpr int ConflictFilesKept = 100;

signals:
    // Overall and step progress, 0 to 100; the step never goes back within
    // a step.
    void ProgressChanged(int AOverall, int AStep);
    // Bytes moved of a transfer.
    void BytesChanged(qint64 ADone, qint64 ATotal);
    void LogLine(const QString& ALine);
    void Finished();

private:
    class TWork;
    void Execute();

    TCloudSyncRunSettings FSettings;
    std::function<void(const char*, qint64)> FObserver;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FRunning{false};
    std::thread FThread;
    mutable std::mutex FResultLock;
    TCloudSyncResult FResult;
};
