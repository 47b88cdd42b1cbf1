/*
 * Builds a page of four quadrant grids and feeds them from one day model. Quadrants are numbered 1
 * to 4, while the arrays hold quadrant q at index q - 1. tvFolderChange loads the day and hands
 * each grid its part. A grid's Entered signal records its number in FFocused, and the task
 * commands go through Target() to that grid. Export, print and preview share the one table that
 * QuadrantTable() puts together.
 */
#include "tasks/ui/Frame.QuadrantPage.h"

#include "core/Utf8Text.h"
#include "forms/DMIcon.h"
#include "forms/GuardedCommand.h"
#include "forms/ListFrameCommands.h"
#include "forms/WaitCursor.h"
#include "tasks/store/DataMgr.Day.h"
#include "tasks/ui/Frame.QuadrantGrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

const char* const QuadrantCaptions[] = {"重要且紧急", "重要不紧急", "紧急不重要", "不紧急不重要"};

} // namespace

TFamQuadrantPage::TFamQuadrantPage(QWidget* AOwner) : TFamBase(AOwner)
{
    const char* const* captions = QuadrantCaptions;
    // q is the quadrant number and also the suffix of the object names: q = 3 makes gbLevel3 and
    // FFamQuadrantGrid3, stored at index 2.
    for (int q = 1; q <= 4; ++q) {
        auto* box = new QGroupBox(this);
        box->setObjectName(QStringLiteral("gbLevel%1").arg(q));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The caption strip: the quadrant's picture, then its caption.
        auto* strip = new QWidget(box);
        strip->setObjectName(QStringLiteral("gbLevel%1Top").arg(q));
        strip->setFixedHeight(25);
        strip->setAutoFillBackground(true);
        strip->setBackgroundRole(QPalette::Button);
        auto* stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(4, 1, 4, 1);
        stripLayout->setSpacing(4);
        auto* picture = new QLabel(strip);
        // Without the icons the label stays empty and the strip shows its caption alone.
        if (const TDMIcon* icons = DMIcon())
            picture->setPixmap(icons->imgQuadrant.Icon(q - 1).pixmap(16, 16));
        stripLayout->addWidget(picture);
        auto* caption = new QLabel(U(captions[q - 1]), strip);
        caption->setObjectName(QStringLiteral("lblLevel%1").arg(q));
        stripLayout->addWidget(caption, 1);
        layout->addWidget(strip);
        auto* grid = new TFamQuadrantGrid(box);
        grid->setObjectName(QStringLiteral("FFamQuadrantGrid%1").arg(q));
        grid->SetQuadrant(q);
        layout->addWidget(grid, 1);
        // q is captured by value, so each connection keeps the number of its own grid after the
        // loop has moved on.
        connect(grid, &TFamQuadrantGrid::Entered, this, [this, q] { FFocused = q; });
        FBoxes[size_t(q - 1)] = box;
        FGrids[size_t(q - 1)] = grid;
    }
    FFamQuadrantGrid1 = FGrids[0];
    FFamQuadrantGrid2 = FGrids[1];
    FFamQuadrantGrid3 = FGrids[2];
    FFamQuadrantGrid4 = FGrids[3];
}

void TFamQuadrantPage::resizeEvent(QResizeEvent* AEvent)
{
    TFamBase::resizeEvent(AEvent);
    // Equal halves, rounded toward zero; the lower and right boxes take the
    // rest.
    const int w = width() / 2;
    const int h = height() / 2;
    // For a page 801 wide and 601 high, w is 400 and h is 300: the left boxes are 400 wide and the
    // right ones 401, the upper ones 300 high and the lower ones 301.
    FBoxes[0]->setGeometry(0, 0, w, h);
    FBoxes[1]->setGeometry(w, 0, width() - w, h);
    FBoxes[2]->setGeometry(0, h, w, height() - h);
    FBoxes[3]->setGeometry(w, h, width() - w, height() - h);
}

void TFamQuadrantPage::tvFolderChange(const std::optional<TFolderProjectData>& ANode)
{
    TDataMgrDay* day = DayModel();
    if (!ANode || !day)
        return;
    TWaitCursor wait;
    RunGuarded(this, [&] {
        // The day is loaded first, since the grids take their quadrants from the loaded model. If
        // LoadDay throws, the loop is not reached and the grids keep the models they had.
        LoadDay(*ANode);
        for (int q = 1; q <= 4; ++q)
            Grid(q)->SetDataMgrQuadrant(&day->DataMgrQuadrant(q));
    });
}

TFamQuadrantGrid* TFamQuadrantPage::Target() const
{
    return FFocused >= 1 && FFocused <= 4 ? Grid(FFocused) : Grid(1);
}

void TFamQuadrantPage::NewTask()
{
    Target()->brbNewTaskClick();
}

void TFamQuadrantPage::NewDelegation()
{
    Target()->brbNewDelegationClick();
}

void TFamQuadrantPage::DeleteTask()
{
    Target()->brbDeleteClick();
}

TListTable TFamQuadrantPage::QuadrantTable() const
{
    TListTable table;
    for (int q = 1; q <= 4; ++q) {
        TListTable part = MakeListTable(*Grid(q)->gtvTable);
        // The joined table has one header, taken from the quadrant-1 grid; the other three grids
        // add only their rows.
        if (q == 1) {
            table.Headers = part.Headers;
            table.HeaderIcons = part.HeaderIcons;
            table.Sections = part.Sections;
            table.Widths = part.Widths;
        }
        TListTable::TRow caption;
        caption.Group = true;
        caption.Cells << U(QuadrantCaptions[q - 1]);
        caption.Numbers.resize(1);
        table.Rows.push_back(caption);
        for (TListTable::TRow& row : part.Rows) {
            // One level deeper puts the rows beneath their caption: a row of level 0 becomes level
            // 1.
            ++row.Level;
            table.Rows.push_back(std::move(row));
        }
    }
    return table;
}

void TFamQuadrantPage::SaveAsExcel()
{
    ExportListTable(this, [this] { return QuadrantTable(); }, TListExportKind::Excel, FSaveFileName);
}

void TFamQuadrantPage::SaveAsHtml()
{
    ExportListTable(this, [this] { return QuadrantTable(); }, TListExportKind::Html, FSaveFileName);
}

void TFamQuadrantPage::SaveAsTxt()
{
    ExportListTable(this, [this] { return QuadrantTable(); }, TListExportKind::Text, FSaveFileName);
}

void TFamQuadrantPage::Print()
{
    PrintListTable(this, [this] { return QuadrantTable(); }, Grid(1)->gtvTable->font());
}

void TFamQuadrantPage::Preview()
{
    PreviewListTable(this, [this] { return QuadrantTable(); }, Grid(1)->gtvTable->font(), false);
}
