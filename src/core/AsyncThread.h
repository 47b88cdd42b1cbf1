#pragma once
// TAsyncThread: the status poll. Every CloudSyncInterval minutes (at least
// one) it asks, through its poll routine, whether the cloud server holds
// changes for this installation; when it does, it emits CloudDataChanged,
// which reaches the main window as a queued call, and the main window
// decides whether to synchronise. The synchronisation itself always runs on
// the main thread.
//
// - Settings copy: the poll reads only the copy of the settings it needs
//   (cloud user name, password digest, interval, language, device tag,
//   server address). The
//   main thread replaces the copy with SetSettings; both sides take the
//   copy's lock, and the poll works on a copy of the copy.
// - A pass: wait the interval (read from the copy when the wait starts);
//   skip the pass when the user name is blank; otherwise call the poll
//   routine with the settings and a stop test. Every exception of a pass is
//   swallowed and the next pass begins.
// - Stopping: Stop() ends the wait at once; the poll routine is expected to
//   check the stop test between its network steps. The destructor stops the
//   thread and waits for it, so the program's end waits at most for a
//   network call in progress.
// - PollNow() ends the current wait early (the next pass starts at once);
//   the tests step the thread through its passes with it.
#include <QString>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

struct TAsyncSettings {
    QString CloudUserName;
    QString CloudUserPassword; // the digest, as the general options keep it
    int CloudSyncInterval = 5; // minutes
    int Language = 1;
    QString DeviceTag;
    QString CloudServer; // the general option, "host[:port]"
    QString AppDir;      // the program folder, whose synchronisation marks the poll reads

    bool operator==(const TAsyncSettings&) const = default;
};

class TAsyncThread : public QThread {
    Q_OBJECT
public:
    // Answers true when the server reports changed data for the device.
    // AStopRequested tells the routine to give up early.
    using TPoll = std::function<bool(const TAsyncSettings& ASettings, const std::function<bool()>& AStopRequested)>;

    explicit TAsyncThread(TPoll APoll, QObject* parent = nullptr);
    ~TAsyncThread() override;

    void SetSettings(const TAsyncSettings& ASettings);
    TAsyncSettings Settings() const;

    void Stop();
    bool StopRequested() const;
    void PollNow();

    // The wait of a pass for an interval of AMinutes.
    static std::chrono::milliseconds IntervalOf(int AMinutes);

signals:
    void CloudDataChanged();
    // A pass ended (skipped, polled or failed); emitted on the thread.
    void PassDone();

protected:
    void run() override;

private:
    // False when the thread is to end.
    bool WaitInterval(std::chrono::milliseconds AInterval);
    void RunPass();

    TPoll FPoll;
    mutable std::mutex FSettingsLock;
    TAsyncSettings FSettings;

    mutable std::mutex FWaitLock;
    std::condition_variable FWake;
    bool FStop = false;
    int FPollNow = 0;
};
