/*
 * Builds a tree of one contact field's distinct values, with a contact count per value, queried
 * from each account's SQLite store. The constructor only sets up widgets and menu; the tree stays
 * empty until GenerateTreeView runs. That method drops the old nodes, makes the account roots and
 * has AddValues hang the query results beneath them through AddNode. Every node owns its category
 * data, and NodeData exposes it by pointer, so a pointer taken before a rebuild must not be used
 * after it.
 */
#include "contacts/ui/Frame.ContactValueCategory.h"

#include "contacts/store/SQLite.Contact.h"
#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/DMIcon.h"
#include "platform/Clock.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

class TValueNode : public QTreeWidgetItem {
public:
    TContactCategoryData Data;
};

// "Tianjin" with count "4" becomes "Tianjin(4)"; the count arrives as text from the queries.
QString Counted(const QString& caption, const QString& count)
{
    return caption + QLatin1Char('(') + count + QLatin1Char(')');
}

} // namespace

TFamContactValueCategory::TFamContactValueCategory(TContactValueField AField, QWidget* AOwner)
    : TFamBase(AOwner), FField(AField)
{
    tvContactValue = new QTreeWidget(this);
    tvContactValue->setObjectName(QStringLiteral("tvContactValue"));
    tvContactValue->setHeaderHidden(true);
    tvContactValue->setColumnCount(1);
    tvContactValue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The inactive state gets the active highlight colours, so the chosen node stays as visible
    // when the tree is drawn inactive.
    QPalette palette = tvContactValue->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    tvContactValue->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvContactValue);

    pmContactValue = new QMenu(this);
    brbRefresh = pmContactValue->addAction(QStringLiteral("刷新"));
    if (FField != TContactValueField::Tag)
        pmContactValue->addSeparator();
    brbFullCollapse = pmContactValue->addAction(QStringLiteral("全部折叠"));
    brbFullExpand = pmContactValue->addAction(QStringLiteral("全部展开"));
    connect(brbRefresh, &QAction::triggered, this, &TFamContactValueCategory::GenerateTreeView);
    connect(brbFullCollapse, &QAction::triggered, tvContactValue, &QTreeWidget::collapseAll);
    connect(brbFullExpand, &QAction::triggered, tvContactValue, &QTreeWidget::expandAll);
}

void TFamContactValueCategory::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once instead of waiting for a choice; the menu belongs to the frame, so it
    // outlives this handler.
    pmContactValue->popup(event->globalPos());
}

PContactCategoryData TFamContactValueCategory::NodeData(QTreeWidgetItem* node)
{
    // The cast yields null both for a null node and for an item of another class.
    auto* item = dynamic_cast<TValueNode*>(node);
    return item ? &item->Data : nullptr;
}

PContactCategoryData TFamContactValueCategory::GetSelectedNodeData() const
{
    QTreeWidgetItem* node = tvContactValue->currentItem();
    // An item can be current without being selected, so both are required.
    return node && node->isSelected() ? NodeData(node) : nullptr;
}

QTreeWidgetItem* TFamContactValueCategory::AddNode(QTreeWidgetItem* parent, const QString& caption,
                                                   const TContactCategoryData& data)
{
    auto* node = new TValueNode;
    node->Data = data;
    node->setText(0, caption);
    node->setToolTip(0, caption);
    if (const TDMIcon* icons = DMIcon())
        node->setIcon(0, icons->imgProject.Icon(data.IsRoot() ? (data.CloudAccount ? piCloudRoot : piLocalRoot)
                                                              : piFolder));
    if (parent)
        parent->addChild(node);
    else
        tvContactValue->addTopLevelItem(node);
    return node;
}

void TFamContactValueCategory::AddValues(bool cloudAccount, QTreeWidgetItem* root)
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        return;
    TSQLiteContact contact(center->GetDMSQLite(cloudAccount));
    const QString none = LoadResString(LanguageCtr_Public::sdxNone);
    TContactCategoryData value;
    value.ContactCategoryType = cctCategory;
    value.CloudAccount = cloudAccount;
    value.CreateDT = Platform::Clock().Now();
    // The three lists run in parallel, and a province's rows must be adjacent. Rows (Hebei,
    // Baoding, 4), (Hebei, Handan, 2), (Hunan, Changsha, 1) give a Hebei node holding Baoding(4)
    // and Handan(2), then a Hunan node holding Changsha(1).
    if (FField == TContactValueField::Address) {
        QStringList provinces, cities, counters;
        contact.GetDistinctAddressCount(provinces, cities, counters);
        QString currentProvince;
        QTreeWidgetItem* provinceNode = nullptr;
        for (int i = 0; i < provinces.size(); ++i) {
            TContactCategoryData data = value;
            if (IsBlankStr(provinces[i]) && IsBlankStr(cities[i])) {
                // The blank row becomes the current parent while currentProvince stays as it was;
                // if it comes first, later rows with an empty province but a city hang under it.
                provinceNode = AddNode(root, Counted(none, counters[i]), data);
                continue;
            }
            if (!provinceNode || provinces[i].compare(currentProvince, Qt::CaseInsensitive) != 0) {
                // A province node carries no count, and its City stays empty.
                data.Province = provinces[i];
                provinceNode = AddNode(root, provinces[i], data);
                currentProvince = provinces[i];
            }
            data.Province = provinces[i];
            data.City = cities[i];
            AddNode(provinceNode, Counted(cities[i], counters[i]), data);
        }
        return;
    }
    QStringList values, counters;
    switch (FField) {
    case TContactValueField::Tag:
        contact.GetDistinctTagCount(values, counters);
        break;
    case TContactValueField::Company:
        contact.GetDistinctCompanyCount(values, counters);
        break;
    case TContactValueField::JobTitle:
        contact.GetDistinctJobTitleCount(values, counters);
        break;
    // Only Star gets here, as Address has returned above.
    default:
        contact.GetDistinctStarCount(values, counters);
        break;
    }
    for (int i = 0; i < values.size(); ++i) {
        TContactCategoryData data = value;
        QString caption;
        if (FField == TContactValueField::Star) {
            // Text that is no number reads as 0 and is captioned None. The range check keeps the
            // cast within 1 to 5, while the node still carries the number, such as "0".
            const int star = values[i].toInt();
            data.CategorySubject = QString::number(star);
            caption = star >= 1 && star <= 5 ? TLanguageCtrDataDefine::GetStarTypeStr(TStarType(star)) : none;
        } else {
            // The node keeps the value exactly as stored; only the caption is replaced when it is
            // blank.
            data.CategorySubject = values[i];
            caption = IsBlankStr(values[i]) ? none : values[i];
        }
        AddNode(root, Counted(caption, counters[i]), data);
    }
}

void TFamContactValueCategory::GenerateTreeView()
{
    tvContactValue->setUpdatesEnabled(false);
    // The destructor turns painting back on and expands the tree on every way out, also when a
    // query throws.
    const struct TRestore {
        QTreeWidget* Tree;
        ~TRestore()
        {
            Tree->setUpdatesEnabled(true);
            Tree->expandAll();
        }
    } restore{tvContactValue};
    // clear deletes the nodes, so the root pointers are reset with it; the root of a hidden
    // account then stays null.
    tvContactValue->clear();
    FCloudAccountNode = FLocalAccountNode = nullptr;
    const TDataMgrCenter* center = DataMgrCenter();
    const QDateTime built = Platform::Clock().Now();
    if (!center || !center->CloudAccountHide())
        FCloudAccountNode = AddNode(nullptr, LoadResString(LanguageCtr_DataMgr::sdxCloudAccount),
                                    TContactCategoryData::Root(true, built));
    if (!center || !center->LocalAccountHide())
        FLocalAccountNode = AddNode(nullptr, LoadResString(LanguageCtr_DataMgr::sdxLocalAccount),
                                    TContactCategoryData::Root(false, built));
    // Both roots exist before the first query, so a failure in the cloud account still leaves the
    // local root in place.
    if (FCloudAccountNode)
        AddValues(true, FCloudAccountNode);
    if (FLocalAccountNode)
        AddValues(false, FLocalAccountNode);
}
