/*
 * Builds a tree of contact-time filters per account, with a count behind each filter, and offers
 * refresh, collapse and expand in a context menu. The constructor leaves the tree empty;
 * GenerateTreeView fills it and is also what the refresh command runs. Each node carries its own
 * record, which NodeData hands out, and the window kind travels in that record as a number in text
 * form. A rebuild replaces all nodes, so node and record pointers taken earlier end with it.
 */
#include "contacts/ui/Frame.ContactConnectListCategory.h"

#include "contacts/store/SQLite.ConnectList.h"
#include "core/DataMgr.Center.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "platform/Clock.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// Holds the record by value, so the record lives exactly as long as its node.
class TConnectListNode : public QTreeWidgetItem {
public:
    TContactCategoryData Data;
};

} // namespace

TFamContactConnectListCategory::TFamContactConnectListCategory(QWidget* AOwner) : TFamBase(AOwner)
{
    tvContactConnectList = new QTreeWidget(this);
    tvContactConnectList->setObjectName(QStringLiteral("tvContactConnectList"));
    tvContactConnectList->setHeaderHidden(true);
    tvContactConnectList->setColumnCount(1);
    tvContactConnectList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt paints with the inactive colours when the window loses focus; copying the active
    // highlight there keeps the chosen filter equally visible while the user works elsewhere.
    QPalette palette = tvContactConnectList->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    tvContactConnectList->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvContactConnectList);
    bpmConnectList = new QMenu(this);
    brbRefresh = bpmConnectList->addAction(QStringLiteral("刷新"));
    bpmConnectList->addSeparator();
    brbFullCollapse = bpmConnectList->addAction(QStringLiteral("全部折叠"));
    brbFullExpand = bpmConnectList->addAction(QStringLiteral("全部展开"));
    connect(brbRefresh, &QAction::triggered, this, &TFamContactConnectListCategory::GenerateTreeView);
    connect(brbFullCollapse, &QAction::triggered, tvContactConnectList, &QTreeWidget::collapseAll);
    connect(brbFullExpand, &QAction::triggered, tvContactConnectList, &QTreeWidget::expandAll);
}

// The menu belongs to the frame, not the tree: the tree view leaves the event unhandled, so Qt
// passes it up to this parent. popup returns at once and needs screen coordinates, hence
// globalPos.
void TFamContactConnectListCategory::contextMenuEvent(QContextMenuEvent* event)
{
    bpmConnectList->popup(event->globalPos());
}

// Returns a pointer into the node itself, valid until the next GenerateTreeView. The cast yields
// null for a null node and for items of another class, so callers must check the result.
PContactCategoryData TFamContactConnectListCategory::NodeData(QTreeWidgetItem* node)
{
    auto* item = dynamic_cast<TConnectListNode*>(node);
    return item ? &item->Data : nullptr;
}

QString TFamContactConnectListCategory::KindCaption(TContactConnectListNodeType AKind)
{
    using namespace LanguageCtr_Form;
    // Indexed by the numeric value of the kind, so the entries must stay in the order of the
    // enumeration; a kind inserted in one place only would shift the captions after it. The table
    // keeps resource records rather than texts, so each call loads the text afresh.
    static const TResStringRec* const texts[] = {
        &sdxFormTheNextContactTime,
        &sdxFormTheNextContactTimeToday,
        &sdxFormTheNextContactTimeTomorrow,
        &sdxFormTheNextContactTimeNextThreeDays,
        &sdxFormTheNextContactTimeNextSevenDays,
        &sdxFormTheNextContactTimeThisMonth,
        &sdxFormThenextContactTimeNextMonth,
        &sdxFormTheLastContactTime,
        &sdxFormTheLastContactTimeLastSevenDays,
        &sdxFormTheLastContactTimeAWeekAgo,
        &sdxFormTheLastContactTimeHalfMonthAgo,
        &sdxFormTheLastContactTimeAMonthAgo,
        &sdxFormTheLastContactTimeTwoMonthAgo,
        &sdxFormTheLastContactTimeThreeMonthAgo,
        &sdxFormTheLastContactTimeSixMonthAgo,
        &sdxFormTheLastContactTimeOneYearAgo,
        &sdxFormTheLastContactTimeNoRecord,
        &sdxFormContactedOverPeriodTime,
        &sdxFormContactedOverPeriodTimePastWeek,
        &sdxFormContactedOverPeriodTimePastMonth,
        &sdxFormContactedOverPeriodTimePastThreeMonth,
        &sdxFormContactedOverPeriodTimePastSixMonth,
        &sdxFormContactedOverPeriodTimePastYear,
    };
    const int kind = int(AKind);
    // A kind outside the table gives an empty caption instead of reading past its end.
    return kind >= 0 && kind < int(std::size(texts)) ? LoadResString(*texts[kind]) : QString();
}

// Copies the record into a new node and hands ownership to the parent, or to the tree when parent
// is null. Without an icon module the node simply has no icon.
QTreeWidgetItem* TFamContactConnectListCategory::AddNode(QTreeWidgetItem* parent, const QString& caption,
                                                         const TContactCategoryData& data)
{
    auto* node = new TConnectListNode;
    node->Data = data;
    node->setText(0, caption);
    if (const TDMIcon* icons = DMIcon())
        node->setIcon(0, icons->imgProject.Icon(data.IsRoot() ? (data.CloudAccount ? piCloudRoot : piLocalRoot)
                                                              : piFolder));
    if (parent)
        parent->addChild(node);
    else
        tvContactConnectList->addTopLevelItem(node);
    return node;
}

void TFamContactConnectListCategory::GenerateTreeView()
{
    tvContactConnectList->setUpdatesEnabled(false);
    // Runs on every way out, also when loading the counts throws, so the tree never stays frozen.
    // New nodes start collapsed, which is why expanding comes last; a refresh therefore reopens
    // branches the user had closed.
    const struct TRestore {
        QTreeWidget* Tree;
        ~TRestore()
        {
            Tree->setUpdatesEnabled(true);
            Tree->expandAll();
        }
    } restore{tvContactConnectList};
    tvContactConnectList->clear();
    // clear has deleted the old roots, so the pointers are reset before anything can use them; the
    // one of a hidden account stays null.
    FCloudAccountNode = FLocalAccountNode = nullptr;
    TDataMgrCenter* center = DataMgrCenter();
    // Read once, so all records of a build share the same creation time.
    const QDateTime built = Platform::Clock().Now();
    for (const bool cloud : {true, false}) {
        if (center && (cloud ? center->CloudAccountHide() : center->LocalAccountHide()))
            continue;
        QTreeWidgetItem* root = AddNode(nullptr,
                                        LoadResString(cloud ? LanguageCtr_DataMgr::sdxCloudAccount
                                                            : LanguageCtr_DataMgr::sdxLocalAccount),
                                        TContactCategoryData::Root(cloud, built));
        (cloud ? FCloudAccountNode : FLocalAccountNode) = root;
        QTreeWidgetItem* group = nullptr;
        // Starts at zero, so without a data centre both accounts still show their filters, each
        // with (0). Otherwise one load per account serves all its windows.
        TSQLiteConnectList::TCounts counts{};
        if (center)
            counts = TSQLiteConnectList(center->GetDMSQLite(cloud)).LoadContactCounts();
        // The loop relies on the enumeration order: each group heading comes before its windows.
        // lctNC sets group first, so it is not null when the first window is added.
        for (int kind = lctNC; kind <= lctOCPastYear; ++kind) {
            const auto type = TContactConnectListNodeType(kind);
            TContactCategoryData data;
            data.ContactCategoryType = cctCategory;
            data.CloudAccount = cloud;
            data.CreateDT = built;
            // The window kind is read back from here, not from the caption: kind 1 with 5 contacts
            // stores "1", while its caption ends in (5).
            data.CategorySubject = QString::number(kind);
            // A group heading hangs under the root, gets no count and becomes the parent of the
            // kinds that follow, up to the next heading.
            if (type == lctNC || type == lctLC || type == lctOC) {
                group = AddNode(root, KindCaption(type), data);
                continue;
            }
            const qint64 count = counts[size_t(kind)];
            AddNode(group, KindCaption(type) + QLatin1Char('(') + QString::number(count) + QLatin1Char(')'), data);
        }
    }
}
