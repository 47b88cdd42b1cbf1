#pragma once
// TFamTodayView: the today page of the next-actions workspace (see
// TFamQuadrantPage): the next actions of today and the open active ones of
// earlier days, from the data centre's today model.
#include "tasks/ui/Frame.QuadrantPage.h"

class TFamTodayView : public TFamQuadrantPage {
    Q_OBJECT
public:
    explicit TFamTodayView(QWidget* AOwner = nullptr);
    TDataMgrDay* DayModel() const override;

protected:
    void LoadDay(const TFolderProjectData& ANode) override;
};
