#pragma once
// What the synchronisation tells the user without a box in the way, in the
// main window's status bar and through the tray icon's message: a
// synchronisation that runs by itself (the timer, the server's notice)
// closes its window at once, and a user whose window is hidden in the tray
// sees nothing else.
//
// - TCloudSyncNews: where every synchronisation window tells the end of its
//   run (automatic or not), and where a change of the conflict notes is
//   told (a settled conflict, a restore, a merge).
// - TCloudSyncNotices: a module of the main window (made by the
//   registration, freed before the window) with three notices on the right
//   of its status bar, each a clickable text:
//   - "同步冲突：3处" while the databases hold conflict notes (also those
//     of an earlier run of the program); a click opens 同步冲突;
//   - "云同步失败：<reason>" from a failed run until a run completes,
//     telling since when the changes made here have not reached the cloud;
//     a click opens the synchronisation window;
//   - "云同步：<what happened>" after an automatic run that kept rows
//     apart, sent values again to an account put back from an older copy,
//     left records without a key here or could not bring back what a repair
//     left empty; a click shows it whole (and it goes).
//   A run started from the menu told everything in its box: it clears the
//   third notice and tells nothing through the tray.
// - The tray message: once per new situation of an automatic run: a
//   failure whose reason differs from the one told last (none after a run
//   that completed), conflicts the run met, and each of the things above
//   that differs from what was told before (the same records without a key
//   are told once, not at every run). A click on the message shows the
//   main window and opens what it is about.
//
// Main thread only.
#include "sync/CloudSync.Run.h"

#include <QDateTime>
#include <QLabel>
#include <QObject>
#include <QPointer>

class TFmDaymarkMain;

class TCloudSyncNews : public QObject {
    Q_OBJECT
public:
    static TCloudSyncNews& Instance();

signals:
    // A run ended (stopped ones too); AAutomatic: no window was shown.
    void RunEnded(const TCloudSyncResult& AResult, bool AAutomatic);
    // The conflict notes may have changed.
    void NotesChanged();
};

// A text of the status bar that a click acts on.
class TStatusNotice : public QLabel {
    Q_OBJECT
public:
    explicit TStatusNotice(QWidget* AParent = nullptr);
    // The text, cut to the notice's width where it is longer.
    void SetNotice(const QString& AText, const QString& ATip);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
};

class TCloudSyncNotices : public QObject {
    Q_OBJECT
public:
    explicit TCloudSyncNotices(TFmDaymarkMain& AMain);
    ~TCloudSyncNotices() override;

    // The live module of the program's main window (null without one).
    static TCloudSyncNotices* Current();

    QPointer<TStatusNotice> lblConflicts;
    QPointer<TStatusNotice> lblFailure;
    QPointer<TStatusNotice> lblNews;

    // Counts the notes again.
    void RefreshConflicts();

private:
    enum class TTold { None, Conflicts, Failure, News };
    void RunEnded(const TCloudSyncResult& AResult, bool AAutomatic);
    void Tray(TTold AKind, const QString& ATitle, const QString& AText);
    void MessageClicked();
    void OpenConflicts();
    void OpenSync();
    void OpenNews();

    TFmDaymarkMain& FMain;
    // The failure told last, and since when runs fail (invalid: the last
    // run completed).
    QString FFailureTold;
    QDateTime FFailingSince;
    // What was told last of the records without a key and of what a repair
    // left empty.
    QString FKeylessTold;
    QString FRepairGoneTold;
    // The text of the third notice, whole.
    QString FNews;
    // What the tray message shown last is about (None: another's).
    TTold FTrayAbout = TTold::None;
    QString FTrayText;
};
