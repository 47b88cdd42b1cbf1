#pragma once
// TFmRemind: the workspace of the navigation item "reminders": the account
// tree on the left (the two account roots), the reminder grid (TFamRemind)
// filling the rest, and the tool bar "Remind" with new, delete and refresh.
//
// - The main window drives it through the workspace protocol:
//   LoadInitData builds the tree and selects its first node (which loads
//   that account's reminders); LeftShow applies the shared left-bar width;
//   Refresh reloads the selected account.
// - New starts a one-time reminder of the selected account (the default
//   account when no node is selected) in the reminder editor; nothing is
//   stored until the editor saves.
// - Moving the splitter stores the left panel's width at once as the
//   left-bar width that every workspace shares.
//
// Main thread only.
#include "forms/Form.Workspace.h"

class QAction;
class QSplitter;
class QToolBar;
class TFamAccountTree;
class TFamRemind;

class TFmRemind : public TFmWorkspace {
    Q_OBJECT
public:
    explicit TFmRemind(QWidget* AParent = nullptr);

    void LoadInitData() override;
    void LeftShow() override;
    void Refresh() override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;

    // The new-reminder command.
    void brbNewRemindClick();

    TFamAccountTree* FFamAccountTree;
    TFamRemind* FFamRemind;
    QToolBar* barRemind;
    QAction* brbNewRemind;
    QAction* brbDeleteRemind;
    QAction* brbRefresh;
    QSplitter* splLeft;
    QWidget* pnlLeft;

private:
    void splLeftMoved();
    void brbRefreshClick();
    void brbDeleteRemindClick();
};
