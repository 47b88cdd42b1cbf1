#pragma once
// TDiaryTreeModel: the diary entries of a diary cache as a tree: the roots
// of the shown accounts ("Cloud Account" first), under each root one node
// per year, under each year one node per month, under each month the
// entries of that month. QtCore only: the diary tree frame puts a view over
// it and asks its questions itself.
//
// - Nodes are keyed by account and key: an entry by its account and
//   DiaryID, a year by account and year, a month by account, year and
//   month. Equal DiaryIDs in both accounts are two entries.
// - A build (GenerateTreeView) orders every level by DiaryDT (a node's
//   date: that of the entry it was made for; the cloud root before the
//   local one); of two equal dates the one met first in the cache stays
//   first. An entry without a date counts as 1899-12-30. The build is
//   skipped while the cache's ModifyToken is the one it was built from.
// - NewDiary stores an entry (through the cache) and appends its node at
//   the end of its month, a new year or month node at the end of its
//   parent; nothing is sorted until the next build. Rename and Delete act
//   on entry nodes only, through the cache, and change their node in
//   place. Refresh reloads the cache, builds again and answers the node of
//   the entry that was given, when it still exists.
// - Registered with its cache (SetRegistered), a tree that was built builds
//   again when the cache has read its rows again for entries announced by
//   key (restored or purged by the recycle bin: one build for each such
//   reload, a reset of the model). One tree at a time is registered.
// - Roles: the caption (DisplayRole and EditRole: a root's name, the year,
//   the month without leading zero, the entry's subject), ImageIndexRole (0
//   cloud root, 1 local root, 2 year and month, 3 entry) and the fields of
//   TDiaryData. Only entries are editable; an edit renames (the text as
//   typed).
//
// Main thread only; needs the data centre.
#include "knowledge/store/DataMgr.Diary.h"
#include "knowledge/store/NodeArena.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <limits>
#include <vector>

enum TDiaryType : int { dytCloudAccount = 0, dytLocalAccount = 1, dytDate = 2, dytDiary = 3 };

// What a node carries. Dates are kept as wall-clock milliseconds since
// 1970 (NoDate: none), as the cache keeps them.
struct TDiaryData {
    static constexpr qint64 NoDate = std::numeric_limits<qint64>::min();
    QString DiaryID;
    qint64 DiaryMSecs = NoDate;
    qint64 CreateMSecs = NoDate;
    TDiaryType DiaryType = dytDiary;
    bool CloudAccount = false;
    // Null for no date.
    QDateTime DiaryDT() const;
    QDateTime CreateDT() const;
};

class TDiaryTreeModel : public QAbstractItemModel, public IDiaryTreeView {
public:
    enum TRole {
        ImageIndexRole = Qt::UserRole + 1,
        DiaryIDRole,
        DiaryTypeRole,
        CloudAccountRole,
        DiaryDTRole,
    };

    explicit TDiaryTreeModel(TDataMgrDiary* cache, QObject* parent = nullptr);
    ~TDiaryTreeModel() override;

    TDataMgrDiary* Cache() const { return FCache; }

    // Full build; false when skipped (token unchanged).
    bool GenerateTreeView();
    // Whether the cache tells this tree of its reloads (see above).
    void SetRegistered(bool registered);
    void SyncReloadDiary() override;
    qint32 Tag() const { return FTag; }

    QModelIndex RootIndex(bool cloudAccount) const;
    QModelIndex IndexOf(bool cloudAccount, const QString& diaryID) const;
    // Year or month node; invalid when missing (month 0: the year node).
    QModelIndex DateIndex(bool cloudAccount, int year, int month = 0) const;
    const TDiaryData* NodeData(const QModelIndex& index) const;
    bool IsEntry(const QModelIndex& index) const;

    // The entry's node (invalid when the cache refused).
    QModelIndex NewDiary(bool cloudAccount, const QDateTime& diaryDT, const QString& subject);
    bool Rename(const QModelIndex& node, const QString& subject);
    bool Delete(const QModelIndex& node);
    // Reloads and rebuilds; the node of the entry of node after it.
    QModelIndex Refresh(const QModelIndex& node);

    // The tree as indented text lines (caption per node), for checks.
    QStringList Dump() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TNode {
        TDiaryData Data;
        QString Caption;
        TNode* Parent = nullptr;
        qint64 SortKey = 0; // DiaryDT in wall-clock milliseconds, 1899-12-30 for none
        std::vector<TNode*> Children;
        int Row() const;
    };
    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOfNode(const TNode* node) const;
    TNode* AddRoot(bool cloudAccount, const QDateTime& built);
    // The month node of an entry, made (and announced when announce) when
    // missing.
    TNode* MonthNode(bool cloudAccount, qint64 diaryMSecs, qint64 createMSecs, bool announce);
    // A new node, held until the next build.
    TNode* NewNode();
    TNode* Append(TNode* parent, TNode* node, bool announce);
    static void Sort(TNode* node);
    static qint64 DateKey(bool cloudAccount, int year, int month);
    void Clear();

    TDataMgrDiary* FCache;
    // Every node (a node never moves).
    TNodeArena<TNode> FNodes;
    std::vector<TNode*> FRoots;
    // Entries by DiaryID, per account (0 local, 1 cloud), made at the first
    // look-up after a build from the entries it made, in the cache's order.
    QHash<QString, TNode*>& Entries(bool cloudAccount) const;
    mutable QHash<QString, TNode*> FHashTreeNode[2];
    mutable std::vector<TNode*> FUnindexed;
    // The roots.
    TNode* FRootNode[2] = {nullptr, nullptr};
    QHash<qint64, TNode*> FHashYearTreeNode;
    QHash<qint64, TNode*> FHashMonthTreeNode;
    qint32 FTag = -1;
    bool FBuilt = false;
};
