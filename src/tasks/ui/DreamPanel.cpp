#include "tasks/ui/DreamPanel.h"

#include "core/GeneralOptions.h"

TDreamPanel::TDreamPanel(QWidget* AOwner) : TFamBase(AOwner)
{
    setObjectName(QStringLiteral("FamDream"));
}

TDreamPanelFactory& DreamPanelFactory()
{
    static TDreamPanelFactory factory;
    return factory;
}

TDreamPanel* NewDreamPanel(QWidget* AOwner)
{
    TDreamPanel* panel = DreamPanelFactory() ? DreamPanelFactory()(AOwner) : nullptr;
    if (!panel)
        panel = new TDreamPanel(AOwner);
    panel->setVisible(!(HasGeneralOptions() && GeneralOptions().HideDreamImage()));
    return panel;
}
