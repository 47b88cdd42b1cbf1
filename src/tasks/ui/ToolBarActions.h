#pragma once
// The tool bars of the task windows: a bar of text-beside-picture buttons,
// each an action named after its component ("brbOk"), with the picture of
// the icon module's tool list when the module exists (tests run without).
#include "forms/DMIcon.h"

#include <QString>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

QToolBar* NewToolBar(const QString& AName, QWidget* AParent);
QAction* AddToolAction(QToolBar* ABar, const QString& AName, const QString& ACaption, TToolImage AImage);
// A button on the bar that opens the menu on a click; AAction (when given)
// receives the bar's action of the button, which shows and hides it.
QToolButton* AddMenuButton(QToolBar* ABar, const QString& AName, const QString& ACaption, QMenu* AMenu,
                           QAction** AAction = nullptr);
