#pragma once
// The tool bars of the task windows: a bar of text-beside-picture buttons,
// each an action named after its component ("brbOk"), with the picture of
// the icon module's tool list when the module exists (tests run without).
#include "forms/DMIcon.h"

#include <QString>

class QAction;
class QToolBar;
class QWidget;

QToolBar* NewToolBar(const QString& AName, QWidget* AParent);
QAction* AddToolAction(QToolBar* ABar, const QString& AName, const QString& ACaption, TToolImage AImage);
