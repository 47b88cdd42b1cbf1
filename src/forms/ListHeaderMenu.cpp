/*
 * Offers the header's column commands: a menu helper for aligning and hiding one column, and a
 * small window listing hidden columns to bring back. Both work on the shared TListColumnController
 * and pass byUser as true, so their changes count as the user's. SetColumn must pick the column
 * before a command is used; without one the commands do nothing. The window follows the
 * controller's VisibilityChanged signal and so refills when a column is hidden or shown.
 */
#include "forms/ListHeaderMenu.h"

#include "core/texts/Language.DevChinese.h"
#include "core/texts/ResString.h"
#include "forms/ListColumnController.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

using Language_DevChinese::cxSGridAlignCenter;
using Language_DevChinese::cxSGridAlignLeft;
using Language_DevChinese::cxSGridAlignRight;
using Language_DevChinese::scxGridCustomizationFormCaption;
using Language_DevChinese::scxGridCustomizationFormColumnsPageCaption;

// ---------------------------------------------------------------------------
// TFmGridCustomization

TFmGridCustomization::TFmGridCustomization(QWidget* owner, TListColumnController* columns)
    : QDialog(owner, Qt::Tool), FColumns(columns)
{
    setObjectName(QStringLiteral("FmGridCustomization"));
    setWindowTitle(LoadResString(scxGridCustomizationFormCaption));
    auto* layout = new QVBoxLayout(this);
    lblColumns = new QLabel(LoadResString(scxGridCustomizationFormColumnsPageCaption), this);
    lstColumns = new QListWidget(this);
    layout->addWidget(lblColumns);
    layout->addWidget(lstColumns);
    resize(180, 260);
    // Showing the column emits VisibilityChanged, and Refresh then deletes the items, this one
    // included. The column number is therefore read before the call, and the item isn't used after
    // it.
    connect(lstColumns, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        FColumns->SetVisible(item->data(Qt::UserRole).toInt(), true, true);
    });
    connect(columns, &TListColumnController::VisibilityChanged, this, &TFmGridCustomization::Refresh);
    Refresh();
}

void TFmGridCustomization::Refresh()
{
    lstColumns->clear();
    for (int c = 0; c < FColumns->Count(); ++c) {
        const TListColumn& column = FColumns->Column(c);
        if (!column.Customizable || FColumns->Visible(c))
            continue;
        auto* item = new QListWidgetItem(column.Caption.isEmpty() ? column.Name : column.Caption, lstColumns);
        // Rows and columns are numbered differently because shown columns are skipped: if only
        // column 2 is hidden, row 0 carries 2.
        item->setData(Qt::UserRole, c);
    }
}

// ---------------------------------------------------------------------------
// TListColumnMenu

TListColumnMenu::TListColumnMenu(QWidget* owner, TListColumnController* columns)
    : QObject(owner), FOwner(owner), FColumns(columns)
{
    mnuHorzAlign = new QMenu(owner);
    mnuVertAlign = new QMenu(owner);
    // One exclusive group for each direction, so a horizontal and a vertical choice can be checked
    // side by side.
    auto* horz = new QActionGroup(this);
    auto* vert = new QActionGroup(this);
    const auto add = [this](QMenu* menu, QActionGroup* group, Qt::Alignment alignment) {
        // The text is left empty here; ApplyLanguage sets it, and can be called again to reload
        // the texts.
        QAction* action = menu->addAction(QString(), this, [this, alignment] { AlignColumn(alignment); });
        action->setCheckable(true);
        group->addAction(action);
        return action;
    };
    btnAlignLeft = add(mnuHorzAlign, horz, Qt::AlignLeft);
    btnAlignCenter = add(mnuHorzAlign, horz, Qt::AlignHCenter);
    btnAlignRight = add(mnuHorzAlign, horz, Qt::AlignRight);
    btnAlignTop = add(mnuVertAlign, vert, Qt::AlignTop);
    btnAlignVCenter = add(mnuVertAlign, vert, Qt::AlignVCenter);
    btnAlignBottom = add(mnuVertAlign, vert, Qt::AlignBottom);
    ApplyLanguage();
}

void TListColumnMenu::ApplyLanguage()
{
    mnuHorzAlign->setTitle(QStringLiteral("水平对齐"));
    mnuVertAlign->setTitle(QStringLiteral("垂直对齐"));
    btnAlignLeft->setText(LoadResString(cxSGridAlignLeft));
    btnAlignCenter->setText(LoadResString(cxSGridAlignCenter));
    btnAlignRight->setText(LoadResString(cxSGridAlignRight));
    btnAlignTop->setText(QStringLiteral("顶端对齐"));
    btnAlignVCenter->setText(LoadResString(cxSGridAlignCenter));
    btnAlignBottom->setText(QStringLiteral("底端对齐"));
}

void TListColumnMenu::AddAlignmentMenus(QMenu* menu)
{
    menu->addMenu(mnuHorzAlign);
    menu->addMenu(mnuVertAlign);
}

void TListColumnMenu::SetColumn(int column)
{
    FColumn = column >= 0 && column < FColumns->Count() ? column : -1;
    const Qt::Alignment alignment = FColumn < 0 ? Qt::Alignment() : FColumns->Alignment(FColumn);
    const std::pair<QAction*, Qt::AlignmentFlag> checks[] = {
        {btnAlignLeft, Qt::AlignLeft}, {btnAlignCenter, Qt::AlignHCenter}, {btnAlignRight, Qt::AlignRight},
        {btnAlignTop, Qt::AlignTop},   {btnAlignVCenter, Qt::AlignVCenter}, {btnAlignBottom, Qt::AlignBottom},
    };
    // setChecked doesn't emit triggered, so showing the state never calls AlignColumn. AlignRight
    // | AlignVCenter checks btnAlignRight and btnAlignVCenter; with no column, all are unchecked.
    for (const auto& [action, flag] : checks)
        action->setChecked(alignment.testFlag(flag));
    mnuHorzAlign->setEnabled(FColumn >= 0);
    mnuVertAlign->setEnabled(FColumn >= 0);
}

// Hides the column rather than deleting it. False without a chosen column or when it is the last
// one shown.
bool TListColumnMenu::RemoveColumn()
{
    return FColumn >= 0 && FColumns->SetVisible(FColumn, false, true);
}

void TListColumnMenu::ShowFieldChooser()
{
    if (FColumn < 0)
        return;
    if (!FFieldChooser)
        FFieldChooser = new TFmGridCustomization(FOwner, FColumns);
    // SetColumns and LoadLayout change the columns without emitting VisibilityChanged, so a window
    // made earlier is refilled before it is shown.
    FFieldChooser->Refresh();
    FFieldChooser->show();
    FFieldChooser->raise();
}

// Passes a flag for one direction only; SetAlignment keeps the other as it was.
void TListColumnMenu::AlignColumn(Qt::Alignment alignment)
{
    if (FColumn >= 0)
        FColumns->SetAlignment(FColumn, alignment, true);
}
