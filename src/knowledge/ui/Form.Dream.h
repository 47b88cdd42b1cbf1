#pragma once
// TFmDream: the dream list window ("梦想板"): the dreams of one account
// (newest first) with their subject, creation time and status, and the
// commands "新建梦想板", "编辑" (also a double click) and "删除", over a
// dream cache of its own; the account is chosen in "数据账户".
//
// - New and edit go through the dream dialog; on "确定" the dream is stored
//   and announced (the shared cache takes a new one), the window's cache
//   takes it and the list shows it (a new one at the end).
// - "删除" moves the selected dream to the recycle bin at once (no
//   question), tells the shared cache and drops the item.
//
// Main thread only; needs the data centre.
#include "forms/Form.ModalForm.h"

#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TDataMgrDream;

class TFmDream : public TFmModal {
    Q_OBJECT
public:
    explicit TFmDream(QWidget* AHandle);
    ~TFmDream() override;

    static void ShowForm(QWidget* AHandle);

    void InitAccount();
    void LoadDreamList(bool ACloudAccount);
    void beiDreamAccountChange();
    void brbNewDreamClick();
    void brbEditDreamClick();
    void brbDeleteDreamClick();
    void bpmListPopup();

    bool CloudAccount() const { return FCloudAccount; }
    TDataMgrDream* DataMgrDream() const { return FDataMgrDream.get(); }
    // The DreamID of a list item.
    static QString ItemDreamID(const QTreeWidgetItem* AItem);

    QToolBar* barDream;
    QAction* brbNewDream;
    QAction* brbDeleteDream;
    QComboBox* beiDreamAccount;
    QTreeWidget* lvDreamList;
    QMenu* bpmList;
    QAction* brbEditDream;

private:
    void FillItem(QTreeWidgetItem* AItem);

    std::unique_ptr<TDataMgrDream> FDataMgrDream;
    bool FCloudAccount = true;
    std::vector<bool> FDynAccount;
};
