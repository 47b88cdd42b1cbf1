#pragma once
// What the two options dialogs share: named controls, the page control
// with its tabs on the left, and the OK and Cancel buttons under it (OK
// the default button and disabled until something changes).
#include "forms/Form.ModalForm.h"

#include <QString>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace OptionsDialogLayout {

template <class T>
T* Named(T* AWidget, const char* AName)
{
    AWidget->setObjectName(QLatin1String(AName));
    return AWidget;
}

QCheckBox* NewCheck(QWidget* AParent, const char* AName, const QString& AText);
QSpinBox* NewSpin(QWidget* AParent, const char* AName, int AMin, int AMax);
// The page control "pgcOptions", tabs on the left.
QTabWidget* NewPages(QWidget* AParent);
// A page "AName" with the caption, appended to the page control.
QWidget* AddPage(QTabWidget* APages, const char* AName, const QString& ACaption);
// Lays the dialog out: the pages, then OK and Cancel at the bottom right.
void LayOut(TFmModal* ADialog, QTabWidget* APages, QPushButton*& AOk, QPushButton*& ACancel);

} // namespace OptionsDialogLayout
