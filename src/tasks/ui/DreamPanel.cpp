/*
 * Makes dream panels through a replaceable factory and keeps guarded pointers to them, so that a
 * change of the option reaches those still alive.
 */
#include "tasks/ui/DreamPanel.h"

#include "core/GeneralOptions.h"

#include <QList>
#include <QPointer>

namespace {

// The panels of the open workspaces; a closed workspace's panel leaves a
// null behind, dropped at the next change.
QList<QPointer<TDreamPanel>>& Panels()
{
    static QList<QPointer<TDreamPanel>> panels;
    return panels;
}

bool DreamShown()
{
    // Without general options loaded the panel is shown.
    return !(HasGeneralOptions() && GeneralOptions().HideDreamImage());
}

} // namespace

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
    // Covers both an unset factory and one that returns null.
    if (!panel)
        panel = new TDreamPanel(AOwner);
    panel->setVisible(DreamShown());
    Panels().removeAll(nullptr);
    Panels() << panel;
    return panel;
}

void ApplyHideDreamImage()
{
    // The loop below uses each pointer unchecked, so those of destroyed panels must go first.
    Panels().removeAll(nullptr);
    const bool shown = DreamShown();
    for (TDreamPanel* panel : std::as_const(Panels()))
        panel->setVisible(shown);
}
