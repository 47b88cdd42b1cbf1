#pragma once
// TFmModal: the base of the dialogs. A dialog is a window above a given
// parent window (the main window when none is given, no parent while there
// is no main window, as at the login at start), run modally by ShowModal,
// which answers its modal result.
//
// - SetModalResult(r) asks the dialog to close with r. CanClose(r) may hold
//   the close back (a wrong password keeps the dialog open); a result of
//   mrNone does nothing.
// - Buttons bound with SetButtonResult set their result when clicked. Enter
//   clicks the focused button, or the default button when the focus is not
//   on a button; Escape clicks the cancel button, or asks for mrCancel when
//   there is none. Closing the window (its close button) asks for mrCancel.
// - Each dialog class adds a static ShowForm that creates the dialog, runs
//   it, reads its result and frees it. Dialogs never end the program
//   themselves: a ShowForm answers, and the caller ends the program.
#include "forms/Form.BaseForm.h"

class QEventLoop;
class QPushButton;

// Modal results, numbered as the system's button codes.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

class TFmModal : public TFmBase {
    Q_OBJECT
public:
    // AHandle: the window the dialog is shown above; null: the main window.
    explicit TFmModal(QWidget* AHandle = nullptr);
    // A dialog above no window at all (its own taskbar entry), whatever
    // windows exist.
    struct TNoOwner {};
    explicit TFmModal(TNoOwner);
    ~TFmModal() override;

    // Shows the dialog modally and waits until it closes; answers the result.
    int ShowModal();

    void SetModalResult(int AResult);
    int ModalResult() const { return FModalResult; }
    // The window the dialog was created above (null: none).
    QWidget* ParentWindow() const { return parentWidget(); }

    void SetButtonResult(QPushButton* AButton, int AResult);
    void SetDefaultButton(QPushButton* AButton);
    void SetCancelButton(QPushButton* AButton);
    QPushButton* DefaultButton() const { return FDefaultButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

protected:
    // False holds a close with this result back; the dialog stays open.
    virtual bool CanClose(int AResult);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void EndModal();

    int FModalResult = mrNone;
    QEventLoop* FLoop = nullptr;
    QPushButton* FDefaultButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};
