#pragma once
// TFamQuadrantGrid: the grid of one quadrant on the today, tomorrow and
// time-range pages of the next-actions workspace. It shows one quadrant
// model (TDataMgrQuadrant) of a day model, which the page hands over at
// each load, without headers or indicator column.
//
// - Rows are drawn as in the next-action list (TTaskRowStyle's next-action
//   rules).
// - New task and delegation: under the node of the folder tree registered
//   last (a root: top level), in its account, with the grid's quadrant, in
//   an editor; nothing is stored until it saves. Edit and delete as
//   TFamTaskGrid's, on the grid's quadrant model.
//
// Main thread only; needs the data centre.
#include "tasks/ui/Frame.TaskGrid.h"

class QAction;
class QMenu;
class TDataMgrQuadrant;

class TFamQuadrantGrid : public TFamTaskGrid {
    Q_OBJECT
public:
    explicit TFamQuadrantGrid(QWidget* AOwner = nullptr);

    TDataMgrTaskBase* TaskModel() const override;
    QString ViewTypeColumn(TViewType) const override { return {}; }

    int Quadrant() const { return FQuadrant; }
    void SetQuadrant(int AValue) { FQuadrant = AValue; }
    TDataMgrQuadrant* DataMgrQuadrant() const { return FDataMgrQuadrant; }
    // Shows the model's rows and focuses the first.
    void SetDataMgrQuadrant(TDataMgrQuadrant* AValue);

    void brbNewTaskClick() { NewTask(gtdTask); }
    void brbNewDelegationClick() { NewTask(gtdDelegation); }
    void brbEditClick() { EditFocused(); }
    void brbDeleteClick() { DeleteSelected(); }

    QMenu* pmContent;
    QAction* brbNewTask;
    QAction* brbNewDelegation;
    QAction* brbEdit;
    QAction* brbDelete;

signals:
    // The grid was entered (it took the keyboard focus).
    void Entered();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void NewTask(TGTDType AKind);

    int FQuadrant = 1;
    TDataMgrQuadrant* FDataMgrQuadrant = nullptr;
};
