#pragma once
// TDreamPanel: the place of the dream board's panel at the bottom of the
// left panel of the task workspaces (inbox, projects, next actions). The
// dream board's windows register the maker of the real panel
// (DreamPanelFactory()); without one a workspace keeps this empty panel.
//
// - NewDreamPanel makes the registered panel (or the empty one), hidden
//   when the general option HideDreamImage is set; ApplyHideDreamImage
//   shows or hides every panel alive after the option changed, in every
//   workspace at once.
// - LoadInitDream: called by the workspace when it first loads; the real
//   panel shows the dream remembered in the hidden options.
// Main thread only.
#include "forms/Frame.BaseFrame.h"

#include <functional>

class TDreamPanel : public TFamBase {
    Q_OBJECT
public:
    explicit TDreamPanel(QWidget* AOwner = nullptr);
    virtual void LoadInitDream() {}
};

using TDreamPanelFactory = std::function<TDreamPanel*(QWidget* AOwner)>;
TDreamPanelFactory& DreamPanelFactory();

TDreamPanel* NewDreamPanel(QWidget* AOwner);

// Every panel made by NewDreamPanel and alive follows the option
// HideDreamImage.
void ApplyHideDreamImage();
