#pragma once
// TFmSyncConflicts: the window 同步冲突, modeless above the main window, one
// at a time. It lists every conflict the synchronisation noted in the cloud
// account's databases and the configuration database (what each line says:
// sync/CloudSync.ConflictNotes.h), the newest first, each value shortened
// to a line (whole in its tip).
//
// - 采用另一台设备的值: for each line chosen, the other installation's value
//   goes into the row as the user's own change (it goes up at the next
//   synchronisation) and the note goes; the local-change mark is raised so
//   that the automatic synchronisation sends it, and the data centre's
//   reload hooks run, as after a synchronisation's merge, so that every
//   open view shows the value and none writes back the old one. A record no
//   longer held here is told; its note goes all the same.
// - 保留本机的值: the notes of the lines chosen go; nothing else changes.
// - While an operation holds the busy token (a synchronisation, a backup, a
//   restore) neither is done: the program says it is busy.
// - The list is read again whenever the notes may have changed (the end of
//   a synchronisation, a restore, either button): TCloudSyncNews.
//
// Main thread only.
#include "forms/Form.ModalForm.h"
#include "sync/CloudSync.ConflictNotes.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class TFmSyncConflicts : public TFmModal {
    Q_OBJECT
public:
    explicit TFmSyncConflicts(QWidget* AHandle = nullptr);
    ~TFmSyncConflicts() override;

    // Shows the window (made when none is open) and brings it to the front.
    static TFmSyncConflicts* ShowForm(QWidget* AHandle = nullptr);
    // The window while one is open; null otherwise.
    static TFmSyncConflicts* Current();

    // The connections of the data centre's databases whose rows go to the
    // cloud (null while there is no data centre).
    static CloudSyncConflictNotes::TConnections Connections();

    // Reads the notes again.
    void Reload();
    const QList<CloudSyncConflictNotes::TNote>& Notes() const { return FNotes; }

    QLabel* lblInfo;
    QTreeWidget* lvConflicts;
    QPushButton* btnTakeOther;
    QPushButton* btnKeep;
    QPushButton* btnClose;

    // The columns of the list.
    enum TColumn { colRecord, colField, colHere, colOther, colWhen, colCount };

private:
    void TakeOther();
    void Keep();
    // The notes of the lines chosen.
    QList<CloudSyncConflictNotes::TNote> Chosen() const;
    // Runs one of the two commands over the lines chosen; false when the
    // program was busy.
    bool Settle(bool ATakeOther);
    void SelectionChanged();

    QList<CloudSyncConflictNotes::TNote> FNotes;
};
