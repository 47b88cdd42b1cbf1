#pragma once
// TFamQuadrantPage: the base of the today, tomorrow and time-range pages of
// the next-actions workspace: four grids (TFamQuadrantGrid) in a two-by-two
// layout, quadrant 1 top left, 2 top right, 3 bottom left, 4 bottom right,
// each under a caption strip with its quadrant's picture. The four boxes
// keep equal halves of the page's width and height.
//
// - tvFolderChange loads the page's day model for a folder-tree node (a
//   root: its account; a folder, project or meeting: its sub-tree), then
//   gives each grid its quadrant model; nothing without a node.
// - NewTask, NewDelegation and DeleteTask run the command of the grid
//   entered last, or of the quadrant-1 grid when none was entered.
//
// Main thread only; needs the data centre.
#include "core/FolderProjectData.h"
#include "forms/Frame.BaseFrame.h"
#include "forms/GridExport.h"

#include <array>
#include <optional>

class QGroupBox;
class QLabel;
class TDataMgrDay;
class TFamQuadrantGrid;

class TFamQuadrantPage : public TFamBase {
    Q_OBJECT
public:
    explicit TFamQuadrantPage(QWidget* AOwner = nullptr);

    void tvFolderChange(const std::optional<TFolderProjectData>& ANode);
    void NewTask();
    void NewDelegation();
    void DeleteTask();
    // Export, print and preview of the four grids, one section per
    // quadrant under its caption.
    void SaveAsExcel();
    void SaveAsHtml();
    void SaveAsTxt();
    void Print();
    void Preview();
    // The four grids as one table.
    TListTable QuadrantTable() const;

    // The day model the page shows.
    virtual TDataMgrDay* DayModel() const = 0;
    // 1 to 4.
    TFamQuadrantGrid* Grid(int AQuadrant) const { return FGrids[size_t(AQuadrant - 1)]; }
    QGroupBox* Box(int AQuadrant) const { return FBoxes[size_t(AQuadrant - 1)]; }
    // The grid entered last; 0 when none was.
    int FocusedQuadrant() const { return FFocused; }

    TFamQuadrantGrid* FFamQuadrantGrid1;
    TFamQuadrantGrid* FFamQuadrantGrid2;
    TFamQuadrantGrid* FFamQuadrantGrid3;
    TFamQuadrantGrid* FFamQuadrantGrid4;

protected:
    // Loads the day model for the node.
    virtual void LoadDay(const TFolderProjectData& ANode) = 0;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    TFamQuadrantGrid* Target() const;

    std::array<TFamQuadrantGrid*, 4> FGrids{};
    std::array<QGroupBox*, 4> FBoxes{};
    int FFocused = 0;
    QString FSaveFileName;
};
