#pragma once
// TFamTomorrowView: the tomorrow page of the next-actions workspace (see
// TFamQuadrantPage): the next actions of the day after today, from the data
// centre's tomorrow model.
#include "tasks/ui/Frame.QuadrantPage.h"

class TFamTomorrowView : public TFamQuadrantPage {
    Q_OBJECT
public:
    explicit TFamTomorrowView(QWidget* AOwner = nullptr);
    TDataMgrDay* DayModel() const override;

protected:
    void LoadDay(const TFolderProjectData& ANode) override;
};
