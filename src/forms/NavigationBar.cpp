/*
 * Shows the program's sections as a column of picture links that can be clicked or dragged into
 * another order. A click or Enter goes through LinkActivated, which puts the highlight back and
 * emits LinkClicked; the highlight itself follows FSelected, set through SelectItem. Moves by
 * drag, SetOrder or MoveLink reach RowsMoved through the list model's signals, and it copies the
 * new sequence into FOrder and emits OrderChanged. FOrder thus holds the last complete order, even
 * while a link is briefly out of the list.
 */
#include "forms/NavigationBar.h"

#include "core/MainFormLogic.h"
#include "forms/DMIcon.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Holds the link's TNavigationItem value. Rows change when links are moved, so a link is
// identified by this value and not by its row.
constexpr int ItemRole = Qt::UserRole + 1;
constexpr int BarWidth = 73;

// Picture above a centred caption, as the links of a navigation group.
class TLinkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call fills the option from the index, so it comes first; the settings below
        // then win over what it put there.
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationPosition = QStyleOptionViewItem::Top;
        option->decorationAlignment = Qt::AlignHCenter;
        option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Adds 8 pixels of air per link: a hint of 56 becomes 64.
        size.setHeight(size.height() + 8);
        return size;
    }
};

// The enum value is the picture's index, so renumbering the items would change their pictures.
// Without an icon module the icon is empty and the link shows its caption alone.
QIcon ItemIcon(TNavigationItem AItem)
{
    // The pictures of the icon module follow the items' default order.
    if (TDMIcon* icons = DMIcon())
        return icons->imgIlRibbonLarge.Icon(static_cast<int>(AItem));
    return {};
}

} // namespace

TNavigationBar::TNavigationBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("nvbTools"));
    setFixedWidth(BarWidth);
    lblGroup = new QLabel(QStringLiteral("主页"), this);
    lblGroup->setObjectName(QStringLiteral("nvbgGTD"));
    lblGroup->setAlignment(Qt::AlignCenter);
    lblGroup->setFrameShape(QFrame::StyledPanel);
    lblGroup->setMinimumHeight(22);
    QFont bold = lblGroup->font();
    bold.setBold(true);
    lblGroup->setFont(bold);

    lstLinks = new QListWidget(this);
    lstLinks->setObjectName(QStringLiteral("lstLinks"));
    // A view does not take ownership of its delegate, so the list is made its parent.
    lstLinks->setItemDelegate(new TLinkDelegate(lstLinks));
    lstLinks->setIconSize(QSize(32, 32));
    lstLinks->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar would take a fifth of the bar's 73 pixels and cut the
    // captions; when the window is too low for every link, the wheel and
    // the keys scroll the links.
    lstLinks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstLinks->setTextElideMode(Qt::ElideNone);
    lstLinks->setSelectionMode(QAbstractItemView::SingleSelection);
    lstLinks->setDragDropMode(QAbstractItemView::InternalMove);
    lstLinks->setDefaultDropAction(Qt::MoveAction);
    lstLinks->setFrameShape(QFrame::NoFrame);
    lstLinks->setWordWrap(true);
    for (TNavigationItem item : MainFormLogic::DefaultNavOrder()) {
        auto* link = new QListWidgetItem(ItemIcon(item), Caption(item), lstLinks);
        link->setData(ItemRole, static_cast<int>(item));
        // Drop is left out of the flags, so a dragged link lands between links and not on one.
        link->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        link->setToolTip(Caption(item));
    }
    FOrder = MainFormLogic::DefaultNavOrder();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lblGroup);
    layout->addWidget(lstLinks, 1);

    connect(lstLinks, &QListWidget::clicked, this, &TNavigationBar::LinkActivated);
    connect(lstLinks, &QListWidget::activated, this, [this](const QModelIndex& index) {
        // A click reports through clicked(); this is the keyboard's Enter.
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            LinkActivated(index);
    });
    // Connected after the list is filled, so building the bar emits no OrderChanged. A move inside
    // the model reports rowsMoved, while taking a link out and inserting it again reports
    // rowsInserted; both must lead to RowsMoved.
    connect(lstLinks->model(), &QAbstractItemModel::rowsMoved, this, &TNavigationBar::RowsMoved);
    connect(lstLinks->model(), &QAbstractItemModel::rowsInserted, this, &TNavigationBar::RowsMoved);
    connect(lstLinks->model(), &QAbstractItemModel::layoutChanged, this, &TNavigationBar::RowsMoved);
}

QString TNavigationBar::Caption(TNavigationItem AItem)
{
    switch (AItem) {
    case nviCloudSync:
        return QStringLiteral("云同步");
    case nviInbox:
        return QStringLiteral("收集");
    case nviProject:
        return QStringLiteral("项目");
    case nviNextAction:
        return QStringLiteral("下步行动");
    case nviCalendar:
        return QStringLiteral("日历");
    case nviContact:
        return QStringLiteral("人脉");
    case nviKnowledge:
        return QStringLiteral("知识");
    case nviDiary:
        return QStringLiteral("日记");
    case nviRemind:
        return QStringLiteral("提醒");
    case nviNotandum:
        return QStringLiteral("备忘");
    case nviRecycle:
        return QStringLiteral("回收站");
    case nviCount:
        break;
    }
    return {};
}

QList<TNavigationItem> TNavigationBar::Order() const
{
    return FOrder;
}

// Arranges the links from the top down, so the positions before the current one are already
// settled. With links A B C and the order C A B, C goes from row 2 to row 0, and A and B then
// already match. A list of another length is ignored as a whole. Each insertion also runs
// RowsMoved, so OrderChanged may be emitted for steps in between.
void TNavigationBar::SetOrder(const QList<TNavigationItem>& AOrder)
{
    if (AOrder.size() != lstLinks->count())
        return;
    for (int position = 0; position < AOrder.size(); ++position) {
        QListWidgetItem* link = ItemOf(AOrder[position]);
        const int from = lstLinks->row(link);
        if (from != position)
            lstLinks->insertItem(position, lstLinks->takeItem(from));
    }
    SelectItem(FSelected);
    RowsMoved();
}

// ATo is the row the link has afterwards, because it is counted once the link is out: in A B C D,
// moving 0 to 2 takes A out, leaving B C D, and inserts it at 2, giving B C A D. Rows out of range
// and a move onto itself do nothing.
void TNavigationBar::MoveLink(int AFrom, int ATo)
{
    const int count = lstLinks->count();
    if (AFrom < 0 || AFrom >= count || ATo < 0 || ATo >= count || AFrom == ATo)
        return;
    lstLinks->insertItem(ATo, lstLinks->takeItem(AFrom));
    // Taking out the current link makes the list choose another current one, so the highlight is
    // set again from FSelected.
    SelectItem(FSelected);
    RowsMoved();
}

int TNavigationBar::IndexOf(TNavigationItem AItem) const
{
    // Searches FOrder and not the list, so the answer stays that of the last complete order during
    // a move; -1 when the item is not in it.
    return static_cast<int>(FOrder.indexOf(AItem));
}

QListWidgetItem* TNavigationBar::ItemOf(TNavigationItem AItem) const
{
    for (int row = 0; row < lstLinks->count(); ++row) {
        QListWidgetItem* link = lstLinks->item(row);
        if (link->data(ItemRole).toInt() == AItem)
            return link;
    }
    return nullptr;
}

void TNavigationBar::SelectItem(TNavigationItem AItem)
{
    FSelected = AItem;
    QListWidgetItem* link = ItemOf(AItem);
    // Blocks the list widget's own signals only; the model still reports its changes to RowsMoved.
    const QSignalBlocker block(lstLinks);
    if (link) {
        lstLinks->setCurrentItem(link);
    } else {
        lstLinks->clearSelection();
        lstLinks->setCurrentItem(nullptr);
    }
}

// The rectangle is in the coordinates of the list's viewport and shifts as the links scroll; it is
// empty for an item without a link.
QRect TNavigationBar::LinkRect(TNavigationItem AItem) const
{
    QListWidgetItem* link = ItemOf(AItem);
    return link ? lstLinks->visualItemRect(link) : QRect();
}

void TNavigationBar::LinkActivated(const QModelIndex& AIndex)
{
    if (!AIndex.isValid())
        return;
    const auto item = static_cast<TNavigationItem>(AIndex.data(ItemRole).toInt());
    // The highlight stays where the main window puts it.
    SelectItem(FSelected);
    // Emitted after the highlight is put back, so a receiver that calls SelectItem has the last
    // word. With the calendar highlighted, a click on the diary link first restores the calendar
    // and then reports nviDiary.
    emit LinkClicked(item);
}

void TNavigationBar::RowsMoved()
{
    if (lstLinks->count() != nviCount)
        return; // a drag in progress: an item is out of the list
    QList<TNavigationItem> order;
    for (int row = 0; row < lstLinks->count(); ++row)
        order.append(static_cast<TNavigationItem>(lstLinks->item(row)->data(ItemRole).toInt()));
    // One move can bring several calls here, from the model's signals and from SetOrder or
    // MoveLink; those that find the order unchanged end here, without another OrderChanged.
    if (order == FOrder)
        return;
    // Stored before the signal, so a receiver reading Order() or IndexOf() gets the new order.
    FOrder = order;
    // A drag selects what it dropped; the highlight belongs to the workspace shown.
    SelectItem(FSelected);
    emit OrderChanged();
}
