/*
 * Builds the shared frame of an options dialog: a caller makes the tab control, adds pages and
 * named controls to it, and lets LayOut put the pages above the buttons. The widgets belong to
 * their Qt parents, not to the caller.
 */
#include "tasks/ui/OptionsDialogLayout.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace OptionsDialogLayout {

QCheckBox* NewCheck(QWidget* AParent, const char* AName, const QString& AText)
{
    return Named(new QCheckBox(AText, AParent), AName);
}

QSpinBox* NewSpin(QWidget* AParent, const char* AName, int AMin, int AMax)
{
    auto* box = Named(new QSpinBox(AParent), AName);
    // A new spin box holds 0, so a range of 5 to 60 moves its value to 5.
    box->setRange(AMin, AMax);
    return box;
}

QTabWidget* NewPages(QWidget* AParent)
{
    auto* pages = Named(new QTabWidget(AParent), "pgcOptions");
    pages->setTabPosition(QTabWidget::West);
    return pages;
}

QWidget* AddPage(QTabWidget* APages, const char* AName, const QString& ACaption)
{
    auto* page = Named(new QWidget, AName);
    // The page is made without a parent; addTab gives it one, and with it an owner.
    APages->addTab(page, ACaption);
    return page;
}

void LayOut(TFmModal* ADialog, QTabWidget* APages, QPushButton*& AOk, QPushButton*& ACancel)
{
    AOk = Named(new QPushButton(QStringLiteral("确定"), ADialog), "btnOk");
    ACancel = Named(new QPushButton(QStringLiteral("取消"), ADialog), "btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AOk);
    buttons->addWidget(ACancel);
    auto* layout = new QVBoxLayout(ADialog);
    // Stretch 1 gives the pages all the extra height.
    layout->addWidget(APages, 1);
    layout->addLayout(buttons);
    ADialog->SetButtonResult(AOk, mrOk);
    ADialog->SetButtonResult(ACancel, mrCancel);
    ADialog->SetDefaultButton(AOk);
    ADialog->SetCancelButton(ACancel);
    AOk->setEnabled(false);
}

} // namespace OptionsDialogLayout
