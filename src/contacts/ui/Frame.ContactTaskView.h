#pragma once
// TFamContactTask: the tasks and contact records of one contact, under the
// contact grid of the contact workspace and on the contact editor's
// related-tasks tab.
//
// - The pane owns a contact-task model from the data centre
//   (GetDataMgrContactTask, handed back when the pane goes), which hears
//   every task change, so saved tasks show without a reload.
// - The grouping is fixed when the layout is applied (InitFrameState),
//   from the next-action view option; the grouped column is hidden.
// - Rows are drawn by TTaskRowStyle: projects bold and grey, the status
//   colours, completed rows struck out, overdue rows in the overdue colour.
// - New contact record: a top-level contact record of the pane's account
//   and contact in the contact-record editor (TContactOpener).
// - Edit through TRecordEditors (an open editor comes to the front).
// - Delete: the focused row goes to the recycle bin with its sub-tree,
//   unless an editor of any row of that sub-tree is open (that editor comes
//   to the front and nothing is deleted).
// - Quadrant and status act on every selected row in one call; a status
//   that cascades is refused while an editor of a reached row is open.
// - The layout is stored by a 30-second timer when it changed, and when
//   the pane is destroyed.
// Main thread only; needs the data centre.
#include "forms/Frame.GridFrame.h"
#include "tasks/store/TaskRowStyle.h"

class QAction;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TDataMgrContactTask;
class TContactTaskDelegate;

class TFamContactTask : public TFamGrid {
    Q_OBJECT
public:
    explicit TFamContactTask(QWidget* AOwner = nullptr);
    ~TFamContactTask() override;

    TDataMgrContactTask* DataMgrContactTask() const { return FDataMgrContactTask; }
    bool CloudAccount() const { return FCloudAccount; }
    const QString& ContactID() const { return FContactID; }

    void InitFrameState();
    // Stores the layout when it changed since it was loaded or stored.
    void SaveFrameState();
    void LoadContactTask(bool ACloudAccount, const QString& AContactID);

    void brbNewConnectListClick();
    void brbEditClick();
    void brbDeleteClick();
    void brbRefreshClick();
    void SetQuadrant(int AQuadrant);
    void SetStatus(int AStatus);
    // The layout timer's tick.
    void tmrColumnChangeTimer();

    QToolBar* barGridBar;
    QAction* brbNewConnectList;
    QAction* brbDelete;
    QAction* brbRefresh;
    QToolButton* bsiExport;
    QAction* brbSaveAsExcel;
    QAction* brbSaveAsHtml;
    QAction* brbSaveAsText;
    QAction* brbPrint;
    QAction* brbPreview;
    QMenu* pmContent;
    QAction* brbEdit;
    QAction* brbDeleteRow;
    QMenu* bsiQuadrant;
    QMenu* bsiStatus;
    QTimer* tmrColumnChange;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    bool FocusedTask(bool& ACloudAccount, QString& ATaskID) const;
    QStringList SelectedTaskIDs() const;

    TDataMgrContactTask* FDataMgrContactTask = nullptr;
    bool FCloudAccount = false;
    QString FContactID;
    TTaskRowStyle FRowStyle;
};
