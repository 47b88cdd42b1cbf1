/*
 * Runs a dialog in a nested event loop and turns button clicks, keys, closing and hiding into one
 * modal result. FModalResult stays mrNone while the dialog is unanswered, and FLoop is set only
 * while ShowModal waits. A click goes through SetModalResult, which asks CanClose, stores the
 * result and lets EndModal leave the loop; ShowModal then hides the window and returns the result.
 */
#include "forms/Form.ModalForm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

TFmModal::TFmModal(QWidget* AHandle) : TFmBase(AHandle ? AHandle : MainForm(), Qt::Dialog)
{
}

TFmModal::TFmModal(TNoOwner) : TFmBase(nullptr, Qt::Dialog)
{
}

TFmModal::~TFmModal()
{
    // Lets ShowModal's loop return when the dialog is deleted while it waits.
    if (FLoop)
        FLoop->exit();
}

int TFmModal::ShowModal()
{
    if (FLoop)
        return mrNone; // already running: the first call answers
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    // A handler run by show() may already have set a result; waiting then would have nothing left
    // to end it.
    if (FModalResult == mrNone) {
        QPointer<TFmModal> alive(this);
        QEventLoop loop;
        FLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        // The dialog was deleted inside the loop, so no member may be touched from here on.
        if (!alive)
            return mrCancel;
        FLoop = nullptr;
    }
    hide();
    return FModalResult;
}

void TFmModal::SetModalResult(int AResult)
{
    if (AResult == mrNone || !CanClose(AResult))
        return;
    FModalResult = AResult;
    EndModal();
}

void TFmModal::EndModal()
{
    if (FLoop)
        FLoop->exit();
    else
        close(); // shown without a loop (a modeless dialog): a close frees it when it asked for that
}

void TFmModal::SetButtonResult(QPushButton* AButton, int AResult)
{
    connect(AButton, &QPushButton::clicked, this, [this, AResult] { SetModalResult(AResult); });
}

void TFmModal::SetDefaultButton(QPushButton* AButton)
{
    if (FDefaultButton)
        FDefaultButton->setDefault(false);
    FDefaultButton = AButton;
    if (AButton)
        AButton->setDefault(true);
}

void TFmModal::SetCancelButton(QPushButton* AButton)
{
    FCancelButton = AButton;
}

bool TFmModal::CanClose(int)
{
    return true;
}

void TFmModal::keyPressEvent(QKeyEvent* event)
{
    // The keypad modifier is not in the mask, so Enter on the keypad still counts as a plain key.
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (held)
            break;
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* button = focused ? focused : FDefaultButton;
        if (button && button->isEnabled() && button->isVisible()) {
            button->click();
            return;
        }
        break;
    }
    case Qt::Key_Escape:
        if (held)
            break;
        if (FCancelButton && FCancelButton->isEnabled())
            FCancelButton->click();
        else
            SetModalResult(mrCancel);
        return;
    default:
        break;
    }
    TFmBase::keyPressEvent(event);
}

void TFmModal::closeEvent(QCloseEvent* event)
{
    // SetModalResult has already asked CanClose, so a close with a result in place is not asked
    // about again.
    if (FModalResult != mrNone) {
        event->accept();
        return;
    }
    if (!CloseQuery() || !CanClose(mrCancel)) {
        event->ignore();
        return;
    }
    FModalResult = mrCancel;
    event->accept();
    if (FLoop)
        FLoop->exit();
}

void TFmModal::hideEvent(QHideEvent* event)
{
    TFmBase::hideEvent(event);
    // Hidden by code while it runs: nobody can answer it any more.
    if (!event->spontaneous() && FLoop && FModalResult == mrNone) {
        // A result stored earlier is kept: after an accepted close the hide finds mrCancel or the
        // button's result, not mrNone.
        FModalResult = mrCancel;
        FLoop->exit();
    }
}
