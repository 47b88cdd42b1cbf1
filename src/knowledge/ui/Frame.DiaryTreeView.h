#pragma once
// TFamDiaryTreeView: the diary tree of the diary workspace: the roots of
// the shown accounts, under each its years, months and entries (a view
// over a TDiaryTreeModel of the cache the owner sets), with the commands
// of its menu: "新建日记" (Ctrl+N), "重命名" (F2), "删除" (Del), "刷新" (F5),
// "全部折叠", "全部展开".
//
// - New: an entry of today (date only) in the selected node's account (the
//   default account without a selection), subject "日记" + the short date;
//   it is stored at once, selected and opened for editing in place. When
//   the owner refuses to leave the entry it shows, the new entry stays
//   stored and the old one selected.
// - Rename and delete act on entry nodes only; delete asks "是否删除选中信息"
//   (No is the default) and moves the entry to the recycle bin. The text
//   typed in place is stored as typed, blank included.
// - Refresh reads the cache again, builds the tree and keeps the selected
//   entry selected when it still exists, without telling the owner.
// - Entries the recycle bin restores reach the tree through its cache (the
//   model is registered with it): the tree builds again and keeps its open
//   roots, years and months and its selected node, without telling the
//   owner.
// - The owner hears a change of the selected node through
//   SelectedNodeChanged (not while a build or a refresh runs); before the
//   user moves the selection, its changing handler may refuse.
// - Pictures from DMIcon's imgDiary; the default account's root bold in
//   the window-text colour.
//
// Main thread only; needs the data centre.
#include "forms/Frame.BaseFrame.h"
#include "knowledge/store/DiaryTreeModel.h"

#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class TDataMgrDiary;

class TDiaryTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDiaryTreeDelegate(QWidget* owner);
    QStyleOptionViewItem StyleOf(const QModelIndex& index) const;
    // A store that fails shows its error; the caption stays as stored.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QWidget* FOwner;
};

class TFamDiaryTreeView : public TFamBase {
    Q_OBJECT
public:
    // Called before the selection moves away from node; clearing allow
    // keeps it.
    using TFolderChanging = std::function<void(const QModelIndex& node, bool& allow)>;

    explicit TFamDiaryTreeView(QWidget* AOwner = nullptr);
    ~TFamDiaryTreeView() override;

    void SetDataMgrDiary(TDataMgrDiary* value);
    TDataMgrDiary* DataMgrDiary() const { return FDataMgrDiary; }
    TDiaryTreeModel* Model() const { return FModel; }
    void SetOnFolderChanging(TFolderChanging changing) { FFolderChanging = std::move(changing); }

    void GenerateTreeView();
    QModelIndex SelectedIndex() const;
    const TDiaryData* GetSelectedNodeData() const;
    bool GetSelectedCloudAccount() const;
    // Selects a node (the owner hears it).
    void SelectNode(const QModelIndex& index);

    void brbNewDiaryClick();
    void brbRenameClick();
    void brbDeleteDiaryClick();
    void brbRefreshClick();
    void brbFullCollapseClick();
    void brbFullExpandClick();
    // Enables "重命名" and "删除" for the selected node.
    void bpmDiaryPopup();

    QTreeView* tvDiary;
    QMenu* bpmDiary;
    QAction* brbNewDiary;
    QAction* brbRename;
    QAction* brbDeleteDiary;
    QAction* brbRefresh;
    QAction* brbFullCollapse;
    QAction* brbFullExpand;

signals:
    void SelectedNodeChanged();

private:
    void SelectionChanged(const QModelIndex& current, const QModelIndex& previous);
    struct TSuspendEvents;
    void ExpandRoots();
    // A node as kept over a build the tree did not ask for: its account,
    // then the entry's key, or the year and month (0: the year node; year
    // 0: the root).
    struct TNodeKey {
        bool CloudAccount = false;
        QString DiaryID;
        int Year = 0, Month = 0;
    };
    std::optional<TNodeKey> KeyOfNode(const QModelIndex& index) const;
    QModelIndex NodeOfKey(const TNodeKey& key) const;
    void KeepShown();
    void RestoreShown();

    TDataMgrDiary* FDataMgrDiary = nullptr;
    TDiaryTreeModel* FModel = nullptr;
    TDiaryTreeDelegate* FDelegate;
    TFolderChanging FFolderChanging;
    int FEventsSuspended = 0;
    bool FReverting = false;
    // Builds the frame runs itself (they show the tree their own way).
    int FOwnBuilds = 0;
    std::vector<TNodeKey> FKeptOpen;
    std::optional<TNodeKey> FKeptSelected;
};
