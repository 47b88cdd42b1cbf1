/*
 * Turns the flat rows of a diary cache into a tree of account, year, month and entry, and serves
 * it through Qt's item model calls. A build resets the model, makes the account roots, hangs rows
 * under month nodes made on demand, sorts, and remembers the cache's modify token so that later
 * builds can be skipped. Edits go to the cache first, take over its new token and then patch the
 * nodes. Model indexes carry raw node pointers, so a rebuild ends the life of pointers and indexes
 * taken before it.
 */
#include "knowledge/store/DiaryTreeModel.h"

#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/ResString.h"
#include "knowledge/store/DataMgr.Diary.h"
#include "platform/Clock.h"

#include <algorithm>
#include <functional>

namespace {

// The wall-clock milliseconds an entry without a date counts as
// (1899-12-30).
constexpr qint64 ZeroMSecs = -2209161600000LL;

// Adding the offset gives the clock reading as if it were UTC: 08:00 at UTC+8 is 00:00 UTC, and 8
// hours more make it 08:00 again. The month an entry falls in is therefore that of its own clock.
qint64 MSecsOf(const QDateTime& value)
{
    return value.isValid() ? value.toMSecsSinceEpoch() + qint64(value.offsetFromUtc()) * 1000 : ZeroMSecs;
}

// Year and month (Gregorian, as QDate has them) of the day of the wall-clock
// milliseconds. Days of the years 1 to 9999 by arithmetic alone (the days
// of 400 years repeat), others through QDate, which has no year 0.
void YearMonthOfMSecs(qint64 msecs, int& year, int& month)
{
    qint64 days = msecs / 86400000;
    // Division rounds towards zero, so a time before 1970 that is not a whole day needs one day
    // less: -1 gives day 0 and then -1, which is 1969-12-31.
    if (msecs < 0 && msecs % 86400000 != 0)
        --days;
    if (days < -719162 || days > 2932896) {
        const QDate date = QDate::fromJulianDay(2440588 + days);
        year = date.year();
        month = date.month();
        return;
    }
    // Days since 0000-03-01: years run from March, so that the leap day
    // ends them.
    const qint64 z = days + 719468;
    // The range check above keeps z at 306 or more, so these divisions never meet a negative
    // value. For 1970-01-01 z is 719468, era 4, dayOfEra 135080, yearOfEra 369 and dayOfYear 306.
    const qint64 era = z / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    // March counts as 0, so 10 and 11 are January and February of the next calendar year. The
    // example has 10, which gives month 1 and year 369 + 1600 + 1 = 1970.
    month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// The wall-clock value is read back as UTC, so the date parts come out as they were stored,
// without a second shift by an offset.
QDateTime DateTimeOfMSecs(qint64 msecs)
{
    return msecs == TDiaryData::NoDate ? QDateTime() : QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// Converts as MSecsOf does, but a missing date stays NoDate: a node's data must tell that there is
// none, while its sort key needs a real position.
qint64 StoredMSecs(const QDateTime& value)
{
    return value.isValid() ? value.toMSecsSinceEpoch() + qint64(value.offsetFromUtc()) * 1000 : TDiaryData::NoDate;
}

} // namespace

QDateTime TDiaryData::DiaryDT() const
{
    return DateTimeOfMSecs(DiaryMSecs);
}

QDateTime TDiaryData::CreateDT() const
{
    return DateTimeOfMSecs(CreateMSecs);
}

// Searches the parent's children, so the cost grows with the number of siblings. -1 means a root
// or a node no longer in its parent's list.
int TDiaryTreeModel::TNode::Row() const
{
    if (!Parent)
        return -1;
    for (size_t i = 0; i < Parent->Children.size(); ++i) {
        if (Parent->Children[i] == this)
            return int(i);
    }
    return -1;
}

TDiaryTreeModel::TDiaryTreeModel(TDataMgrDiary* cache, QObject* parent) : QAbstractItemModel(parent), FCache(cache) {}

TDiaryTreeModel::~TDiaryTreeModel()
{
    SetRegistered(false);
}

// Unregistering clears the cache's pointer only while it is this tree, so a tree destroyed late
// cannot cut off another one registered since. The destructor comes through here, so the cache
// must outlive the model.
void TDiaryTreeModel::SetRegistered(bool registered)
{
    if (!FCache)
        return;
    if (registered)
        FCache->SetDiaryTreeView(this);
    else if (FCache->DiaryTreeView() == this)
        FCache->SetDiaryTreeView(nullptr);
}

// A tree not built yet has nothing to bring up to date. For a built one GenerateTreeView still
// decides by the token whether there is work.
void TDiaryTreeModel::SyncReloadDiary()
{
    if (FBuilt)
        GenerateTreeView();
}

// Packs account, year and month into one number: March 2024 of the cloud account gives 202403 * 2
// + 1 = 404807. Month 0 stands for the year itself.
qint64 TDiaryTreeModel::DateKey(bool cloudAccount, int year, int month)
{
    return (qint64(year) * 100 + month) * 2 + (cloudAccount ? 1 : 0);
}

// The lists and hashes point to nodes held by the arena, so they are emptied together with it; a
// pointer left behind would outlive its node. Belongs between beginResetModel and endResetModel.
void TDiaryTreeModel::Clear()
{
    FRoots.clear();
    FNodes.Clear();
    FHashTreeNode[0].clear();
    FHashTreeNode[1].clear();
    FUnindexed.clear();
    FRootNode[0] = FRootNode[1] = nullptr;
    FHashYearTreeNode.clear();
    FHashMonthTreeNode.clear();
}

TDiaryTreeModel::TNode* TDiaryTreeModel::AddRoot(bool cloudAccount, const QDateTime& built)
{
    TNode* node = NewNode();
    node->Data.DiaryID = AccountRootID(cloudAccount);
    node->Data.DiaryType = cloudAccount ? dytCloudAccount : dytLocalAccount;
    // The local root is dated two hours after the cloud one, which is what puts it second when the
    // roots are sorted.
    node->Data.DiaryMSecs = StoredMSecs(cloudAccount ? built : built.addSecs(120 * 60));
    node->SortKey = node->Data.DiaryMSecs;
    node->Data.CloudAccount = cloudAccount;
    node->Data.CreateMSecs = StoredMSecs(built);
    node->Caption = LoadResString(cloudAccount ? LanguageCtr_DataMgr::sdxCloudAccount : LanguageCtr_DataMgr::sdxLocalAccount);
    FRoots.push_back(node);
    FRootNode[cloudAccount ? 1 : 0] = node;
    return node;
}

TDiaryTreeModel::TNode* TDiaryTreeModel::NewNode()
{
    return FNodes.Make();
}

// The new row number is the old child count. With announce, the parent must already be in the
// tree, because its index is worked out before the row goes in.
TDiaryTreeModel::TNode* TDiaryTreeModel::Append(TNode* parent, TNode* node, bool announce)
{
    node->Parent = parent;
    const int row = int(parent->Children.size());
    if (announce)
        beginInsertRows(IndexOfNode(parent), row, row);
    parent->Children.push_back(node);
    if (announce)
        endInsertRows();
    return node;
}

// Finds the month by its key or makes it, together with its year when that is missing too. Null
// means that the account has no root, as when it is hidden. A missing date must come in as
// ZeroMSecs, not as NoDate.
TDiaryTreeModel::TNode* TDiaryTreeModel::MonthNode(bool cloudAccount, qint64 diaryMSecs, qint64 createMSecs,
                                                   bool announce)
{
    int yearOfEntry = 0, monthOfEntry = 0;
    YearMonthOfMSecs(diaryMSecs, yearOfEntry, monthOfEntry);
    const qint64 monthKey = DateKey(cloudAccount, yearOfEntry, monthOfEntry);
    if (TNode* month = FHashMonthTreeNode.value(monthKey))
        return month;
    // Undated entries gather under year 1899, month 12, but the nodes made for them carry no date
    // in their data.
    const qint64 stored = diaryMSecs == ZeroMSecs ? TDiaryData::NoDate : diaryMSecs;
    const qint64 yearKey = DateKey(cloudAccount, yearOfEntry, 0);
    TNode* year = FHashYearTreeNode.value(yearKey);
    if (!year) {
        TNode* root = FRootNode[cloudAccount ? 1 : 0];
        if (!root)
            return nullptr;
        TNode* node = NewNode();
        node->Data.DiaryType = dytDate;
        node->Data.DiaryMSecs = stored;
        node->Data.CloudAccount = cloudAccount;
        node->Data.CreateMSecs = createMSecs;
        // The date of the first entry met serves as the sort key. Years do not overlap, so a date
        // anywhere within one puts it in the right place; the same holds for the months below.
        node->SortKey = diaryMSecs;
        node->Caption = QString::number(yearOfEntry);
        year = Append(root, node, announce);
        FHashYearTreeNode.insert(yearKey, year);
    }
    TNode* node = NewNode();
    node->Data.DiaryType = dytDate;
    node->Data.DiaryMSecs = stored;
    node->Data.CloudAccount = cloudAccount;
    node->Data.CreateMSecs = createMSecs;
    node->SortKey = diaryMSecs;
    node->Caption = QString::number(monthOfEntry);
    TNode* month = Append(year, node, announce);
    FHashMonthTreeNode.insert(monthKey, month);
    return month;
}

void TDiaryTreeModel::Sort(TNode* node)
{
    const auto earlier = [](const TNode* a, const TNode* b) { return a->SortKey < b->SortKey; };
    // Checking first spares the stable sort its work and its buffer when the rows already come in
    // order of date.
    if (!std::is_sorted(node->Children.begin(), node->Children.end(), earlier))
        std::stable_sort(node->Children.begin(), node->Children.end(), earlier);
    for (TNode* child : node->Children)
        Sort(child);
}

bool TDiaryTreeModel::GenerateTreeView()
{
    if (!FCache || (FBuilt && FCache->ModifyToken() == FTag))
        return false;
    // Until endResetModel the views take no notice of single rows, which is why the nodes below
    // are appended without announcement.
    beginResetModel();
    Clear();
    TDataMgrCenter* center = DataMgrCenter();
    const QDateTime built = Platform::Clock().Now();
    if (!center || !center->CloudAccountHide())
        AddRoot(true, built);
    if (!center || !center->LocalAccountHide())
        AddRoot(false, built);
    TMemData& data = *FCache->MemData();
    if (data.Active()) {
        const int idIndex = FCache->FDiaryID->Index(), dtIndex = FCache->FDiaryDT->Index(),
                  subjectIndex = FCache->FSubject->Index(), createIndex = FCache->FCreateDT->Index(),
                  cloudIndex = FCache->FCloudAccount->Index();
        std::vector<int> rowSlots;
        data.CollectSlots(rowSlots);
        FUnindexed.reserve(rowSlots.size());
        FNodes.Reserve(rowSlots.size());
        for (const int slot : rowSlots) {
            const bool cloudAccount = data.SlotInt64(slot, cloudIndex) != 0;
            TNode* node = NewNode();
            node->Data.DiaryID = data.SlotText(slot, idIndex);
            node->Data.DiaryType = dytDiary;
            // A null date gets the 1899 position for sorting, while DiaryMSecs keeps its default
            // NoDate. A stored value equal to ZeroMSecs is treated the same way.
            node->SortKey = data.SlotIsNull(slot, dtIndex) ? ZeroMSecs : data.SlotInt64(slot, dtIndex);
            if (node->SortKey != ZeroMSecs)
                node->Data.DiaryMSecs = node->SortKey;
            if (!data.SlotIsNull(slot, createIndex))
                node->Data.CreateMSecs = data.SlotInt64(slot, createIndex);
            node->Data.CloudAccount = cloudAccount;
            node->Caption = data.SlotText(slot, subjectIndex);
            TNode* month = MonthNode(cloudAccount, node->SortKey, node->Data.CreateMSecs, false);
            // The account has no root: the node stays unattached in the arena until the next build
            // and is left out of the index too.
            if (!month)
                continue;
            FUnindexed.push_back(Append(month, node, false));
        }
    }
    for (TNode* root : FRoots)
        Sort(root);
    std::stable_sort(FRoots.begin(), FRoots.end(), [](const TNode* a, const TNode* b) { return a->SortKey < b->SortKey; });
    FTag = FCache->ModifyToken();
    FBuilt = true;
    endResetModel();
    return true;
}

// Fills the hashes at the first look-up, so a build that is never searched does not pay for them.
// A filled FUnindexed means that this is still due. Of equal DiaryIDs within one account, the node
// met last is the one found.
QHash<QString, TDiaryTreeModel::TNode*>& TDiaryTreeModel::Entries(bool cloudAccount) const
{
    if (!FUnindexed.empty()) {
        qsizetype counts[2] = {0, 0};
        for (const TNode* node : FUnindexed)
            ++counts[node->Data.CloudAccount ? 1 : 0];
        FHashTreeNode[0].reserve(counts[0]);
        FHashTreeNode[1].reserve(counts[1]);
        for (TNode* node : FUnindexed)
            FHashTreeNode[node->Data.CloudAccount ? 1 : 0].insert(node->Data.DiaryID, node);
        // Swapping with an empty vector marks the work as done and also frees the memory, which
        // clear would keep.
        std::vector<TNode*>().swap(FUnindexed);
    }
    return FHashTreeNode[cloudAccount ? 1 : 0];
}

QModelIndex TDiaryTreeModel::RootIndex(bool cloudAccount) const
{
    return IndexOfNode(FRootNode[cloudAccount ? 1 : 0]);
}

// An unknown key gives a null node from the hash, which IndexOfNode turns into an invalid index.
QModelIndex TDiaryTreeModel::IndexOf(bool cloudAccount, const QString& diaryID) const
{
    return IndexOfNode(Entries(cloudAccount).value(diaryID));
}

QModelIndex TDiaryTreeModel::DateIndex(bool cloudAccount, int year, int month) const
{
    return IndexOfNode(month == 0 ? FHashYearTreeNode.value(DateKey(cloudAccount, year, 0))
                                  : FHashMonthTreeNode.value(DateKey(cloudAccount, year, month)));
}

const TDiaryData* TDiaryTreeModel::NodeData(const QModelIndex& index) const
{
    const TNode* node = NodeOf(index);
    return node ? &node->Data : nullptr;
}

bool TDiaryTreeModel::IsEntry(const QModelIndex& index) const
{
    const TDiaryData* data = NodeData(index);
    return data && data->DiaryType == dytDiary;
}

QModelIndex TDiaryTreeModel::NewDiary(bool cloudAccount, const QDateTime& diaryDT, const QString& subject)
{
    if (!FCache)
        return {};
    // A tree never built is built first, so that the new node has a place.
    if (!FBuilt)
        GenerateTreeView();
    const QString diaryID = FCache->NewDiary(cloudAccount, diaryDT, subject);
    // The tree shows this change itself, so it takes over the new token; otherwise the next
    // GenerateTreeView would rebuild for it.
    FTag = FCache->ModifyToken();
    const QDateTime now = Platform::Clock().Now();
    // The entry is in the cache by now. When its account has no root, it gets no node and an
    // invalid index comes back.
    TNode* month = MonthNode(cloudAccount, MSecsOf(diaryDT), StoredMSecs(now), true);
    if (!month)
        return {};
    TNode* node = NewNode();
    node->Data.DiaryID = diaryID;
    node->Data.DiaryType = dytDiary;
    node->Data.DiaryMSecs = StoredMSecs(diaryDT);
    node->SortKey = MSecsOf(diaryDT);
    node->Data.CloudAccount = cloudAccount;
    node->Data.CreateMSecs = StoredMSecs(now);
    node->Caption = subject;
    Append(month, node, true);
    Entries(cloudAccount).insert(diaryID, node);
    return IndexOfNode(node);
}

bool TDiaryTreeModel::Rename(const QModelIndex& index, const QString& subject)
{
    TNode* node = NodeOf(index);
    if (!node || node->Data.DiaryType != dytDiary || !FCache)
        return false;
    FCache->SaveSubject(node->Data.CloudAccount, node->Data.DiaryID, subject);
    FTag = FCache->ModifyToken();
    // The subject plays no part in the order, so the node keeps its row and only its data is
    // announced as changed.
    node->Caption = subject;
    const QModelIndex changed = IndexOfNode(node);
    emit dataChanged(changed, changed);
    return true;
}

bool TDiaryTreeModel::Delete(const QModelIndex& index)
{
    TNode* node = NodeOf(index);
    if (!node || node->Data.DiaryType != dytDiary || !FCache)
        return false;
    FCache->DeleteDiary(node->Data.CloudAccount, node->Data.DiaryID);
    FTag = FCache->ModifyToken();
    // Going through Entries matters: it first empties FUnindexed, from which a later look-up would
    // otherwise bring the removed node back into the hash.
    Entries(node->Data.CloudAccount).remove(node->Data.DiaryID);
    TNode* parent = node->Parent;
    // The row has to be found while the node still stands in its parent's list. Month and year
    // nodes stay until the next build, even when they have lost their last entry.
    const int row = node->Row();
    beginRemoveRows(IndexOfNode(parent), row, row);
    parent->Children.erase(parent->Children.begin() + row);
    endRemoveRows();
    return true;
}

QModelIndex TDiaryTreeModel::Refresh(const QModelIndex& index)
{
    const TDiaryData* data = NodeData(index);
    // Account and DiaryID are copied before the reload, because the build clears the node that
    // data points into.
    const bool keep = data && data->DiaryType == dytDiary;
    const bool cloudAccount = keep && data->CloudAccount;
    const QString diaryID = keep ? data->DiaryID : QString();
    if (FCache)
        FCache->LoadDiary();
    GenerateTreeView();
    return keep ? IndexOf(cloudAccount, diaryID) : QModelIndex();
}

QStringList TDiaryTreeModel::Dump() const
{
    QStringList lines;
    const std::function<void(const TNode*, int)> walk = [&](const TNode* node, int depth) {
        lines << QString(depth * 2, QLatin1Char(' ')) + node->Caption;
        for (const TNode* child : node->Children)
            walk(child, depth + 1);
    };
    for (const TNode* root : FRoots)
        walk(root, 0);
    return lines;
}

TDiaryTreeModel::TNode* TDiaryTreeModel::NodeOf(const QModelIndex& index) const
{
    // The model check keeps an index of another model, whose pointer need not be a TNode, from
    // being cast.
    return index.isValid() && index.model() == this ? static_cast<TNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TDiaryTreeModel::IndexOfNode(const TNode* node) const
{
    if (!node)
        return {};
    // A root has no parent to ask for its row, so the row is its place in FRoots.
    if (!node->Parent) {
        for (size_t i = 0; i < FRoots.size(); ++i) {
            if (FRoots[i] == node)
                return createIndex(int(i), 0, const_cast<TNode*>(node));
        }
        return {};
    }
    return createIndex(node->Row(), 0, const_cast<TNode*>(node));
}

QModelIndex TDiaryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // An invalid parent stands for the invisible top of the tree, whose children are the roots.
    if (!parent.isValid())
        return row < int(FRoots.size()) ? createIndex(row, 0, FRoots[size_t(row)]) : QModelIndex();
    const TNode* node = NodeOf(parent);
    if (!node || row >= int(node->Children.size()))
        return {};
    return createIndex(row, 0, node->Children[size_t(row)]);
}

QModelIndex TDiaryTreeModel::parent(const QModelIndex& child) const
{
    const TNode* node = NodeOf(child);
    // A root's null Parent becomes an invalid index, which is how Qt marks a top-level item.
    return node ? IndexOfNode(node->Parent) : QModelIndex();
}

int TDiaryTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(FRoots.size());
    const TNode* node = NodeOf(parent);
    return node ? int(node->Children.size()) : 0;
}

int TDiaryTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TDiaryTreeModel::data(const QModelIndex& index, int role) const
{
    const TNode* node = NodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return node->Caption;
    case ImageIndexRole:
        switch (node->Data.DiaryType) {
        case dytCloudAccount: return 0;
        case dytLocalAccount: return 1;
        case dytDate: return 2;
        case dytDiary: return 3;
        }
        return {};
    case DiaryIDRole: return node->Data.DiaryID;
    case DiaryTypeRole: return int(node->Data.DiaryType);
    case CloudAccountRole: return node->Data.CloudAccount;
    case DiaryDTRole: return node->Data.DiaryDT();
    default: return {};
    }
}

bool TDiaryTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // Rename turns down nodes that are not entries, so an edit of a root or date node answers
    // false.
    return Rename(index, value.toString());
}

Qt::ItemFlags TDiaryTreeModel::flags(const QModelIndex& index) const
{
    if (!NodeOf(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (IsEntry(index))
        flags |= Qt::ItemIsEditable;
    return flags;
}
