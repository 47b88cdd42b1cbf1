#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QToolBar>

QToolBar* NewToolBar(const QString& AName, QWidget* AParent)
{
    auto* bar = new QToolBar(AParent);
    bar->setObjectName(AName);
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return bar;
}

QAction* AddToolAction(QToolBar* ABar, const QString& AName, const QString& ACaption, TToolImage AImage)
{
    QAction* action = ABar->addAction(ACaption);
    action->setObjectName(AName);
    if (const TDMIcon* icons = DMIcon())
        action->setIcon(icons->imgIlRibbonSmall.Icon(AImage));
    return action;
}
