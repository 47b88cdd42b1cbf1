#pragma once
// TFmFind: the modeless search box of the project, next-action, contact
// and knowledge workspaces: one text field whose two buttons run a search
// (button 0) or clear it (button 1); exactly one of them shows.
//
// - A search runs on Enter or button 0, only for a text that is not blank
//   and not the text of the last search that ran (ASCII and other letters
//   compared without case). The owner's OnExecuteFind answers whether it
//   ran (AExecuted, true on entry); only then is the text remembered and
//   button 1 shown, so a refused search can be run again.
// - Typing a text that is not blank and differs from the remembered one
//   shows button 0 again. Clearing empties the field and the remembered
//   text and tells nobody: the owner restores its list when the box
//   closes.
// - Esc or the window's close button close the box when OnCloseFind
//   allows it (ACanClose true on entry); a closed box frees itself, so the
//   owner forgets its pointer in OnCloseFind. Hiding it (its workspace was
//   left) keeps its text and state.
// Main thread only.
#include "forms/Form.ModalForm.h"

#include <functional>

class QAction;
class QLineEdit;

using TOnExecuteFind = std::function<void(QObject* Sender, const QString& AText, bool& AExecuted)>;
using TOnCloseFind = std::function<void(QObject* Sender, bool& ACanClose)>;

class TFmFind : public TFmModal {
    Q_OBJECT
public:
    explicit TFmFind(QWidget* AHandle = nullptr);

    // A new box above AHandle (null: the main window) with its top-left
    // corner at the screen position, shown modeless.
    static TFmFind* ShowForm(int ALeft, int ATop, QWidget* AHandle);

    void SetOnExecuteFind(TOnExecuteFind handler) { FOnExecuteFind = std::move(handler); }
    void SetOnCloseFind(TOnCloseFind handler) { FOnCloseFind = std::move(handler); }
    // The text of the last search that ran; empty when none.
    const QString& FindText() const { return FFindText; }

    // Button 0 (and Enter), button 1.
    void ExecuteFind();
    void ClearFind();

    QLineEdit* btnFind;
    QAction* btnFindRun;    // button 0
    QAction* btnFindClear;  // button 1

protected:
    bool CanClose(int AResult) override;

private:
    void TextEdited(const QString& text);
    void ShowRunButton(bool run);

    QString FFindText;
    TOnExecuteFind FOnExecuteFind;
    TOnCloseFind FOnCloseFind;
};
