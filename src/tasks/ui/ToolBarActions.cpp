/*
 * Builds tool bars of one look, with small icons beside the text, and fills them with named
 * actions and menu buttons that belong to the bar.
 */
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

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
    // Before the icon lists are loaded the action simply shows its caption.
    if (const TDMIcon* icons = DMIcon())
        action->setIcon(icons->imgIlRibbonSmall.Icon(AImage));
    return action;
}

QToolButton* AddMenuButton(QToolBar* ABar, const QString& AName, const QString& ACaption, QMenu* AMenu,
                           QAction** AAction)
{
    auto* button = new QToolButton(ABar);
    button->setObjectName(AName);
    button->setText(ACaption);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button does not take ownership of the menu; the caller keeps it alive.
    button->setMenu(AMenu);
    // Qt shows and hides a widget in a tool bar through this action, not through the widget's own
    // visibility, so callers that need to hide the button ask for it.
    QAction* action = ABar->addWidget(button);
    if (AAction)
        *AAction = action;
    return button;
}
