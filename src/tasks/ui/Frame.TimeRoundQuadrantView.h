#pragma once
// TFamTimeRoundQuadrant: the time-range page of the next-actions workspace
// (see TFamQuadrantPage): the next actions chosen by the page's own data
// view (active, completed, all, or the time range FTimeRoundBegin to
// FTimeRoundEnd), from the data centre's time-range model.
#include "tasks/store/TimeRound.h"
#include "tasks/ui/Frame.QuadrantPage.h"

#include <QDateTime>

class TFamTimeRoundQuadrant : public TFamQuadrantPage {
    Q_OBJECT
public:
    explicit TFamTimeRoundQuadrant(QWidget* AOwner = nullptr);
    TDataMgrDay* DayModel() const override;

    TDataViewType FDataViewType = dvtActive;
    QDateTime FTimeRoundBegin;
    QDateTime FTimeRoundEnd;

protected:
    void LoadDay(const TFolderProjectData& ANode) override;
};
