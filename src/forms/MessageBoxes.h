#pragma once
// Message boxes, behind an interface that tests replace.
//
// Every box of the program goes through MessageBoxes(): the production
// implementation runs a QMessageBox modal to its owner window; a test
// installs boxes of its own (the tests' TScriptedMessageBoxes, which sets
// the next answers before the code asks and reads back what was asked).
// Answers are the system's button codes
// (1 OK, 2 Cancel, 6 Yes, 7 No), which callers such as YesNoCancelBox pass on.
//
// The four boxes of the form and frame bases (InfoBox, ErrorBox, ComfirmBox,
// YesNoCancelBox) are built here once; the captions are read from the text
// repository at every call, so they follow the texts switched in at start.
// Once a damaged database was met (platform/SqlCipher.h: a watched file
// marked damaged) they show nothing and answer their escape button: the
// program ends with the one report of the damage (EndingErrorBox), and no
// window's own failure or question comes before or after it.
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMessageBox;

// Button codes, as the system's message box answers them.
enum TMsgButton : int {
    idOK = 1,
    idCancel = 2,
    idYes = 6,
    idNo = 7,
};

enum class TMsgIcon { Information, Warning, Error, Question };

struct TMessageBoxRequest {
    QPointer<QWidget> Owner; // the box is modal to this window; null: to the application
    QString Caption;
    QString Text;
    TMsgIcon Icon = TMsgIcon::Information;
    QList<int> Buttons{idOK}; // in the order shown
    int DefaultButton = idOK; // pressed by Enter
    int EscapeButton = idOK;  // answered by Escape and by the close button
    // Captions in place of the standard ones ("还原数据…" on the Yes
    // button, say); the answer is still the button's code.
    QMap<int, QString> ButtonTexts;
    // A text that may be long (a report): shown in a field that scrolls
    // where the text is taller than the screen leaves room for, so that the
    // box and its buttons stay on the screen.
    bool Scrolls = false;
};

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows the box and answers the code of the button pressed.
    virtual int Show(const TMessageBoxRequest& request) = 0;
};

// The boxes in use: the production ones unless a test installed others.
IMessageBoxes& MessageBoxes();

// Installs boxes (not owned); nullptr restores the production ones.
void SetMessageBoxes(IMessageBoxes* boxes);

// QMessageBox, run modally.
class TQtMessageBoxes : public IMessageBoxes {
public:
    int Show(const TMessageBoxRequest& request) override;
    // The box Show runs, not yet shown (tests look at its buttons and defaults).
    static std::unique_ptr<QMessageBox> Build(const TMessageBoxRequest& request);
};

// The boxes of the form and frame bases; owner is the window the box is
// modal to (may be null).
// "Information" box with one OK button.
void InfoBox(QWidget* owner, const QString& msg);
// "Error" box with one OK button.
void ErrorBox(QWidget* owner, const QString& msg);
// The same box for the report that ends the program, shown also after a
// damaged database was met.
void EndingErrorBox(QWidget* owner, const QString& msg);
// "Confirm" question with Yes and No; No is the default button unless
// defaultYes. True only when Yes was pressed.
bool ComfirmBox(QWidget* owner, const QString& msg, bool defaultYes = false);
// "Confirm" question with Yes (default), No and Cancel; answers idYes, idNo
// or idCancel (also for the close button).
int YesNoCancelBox(QWidget* owner, const QString& msg);
// The question before a delete, one wording for every list: "是否删除选中信息"
// when only the selected rows go (AAll not above ASelected), else how many
// go beneath them and in all.
QString DeleteQuestion(qsizetype ASelected, qsizetype AAll);
// The question before a completion that carries down to the open records
// below the selected ones, in the same words: how many are completed
// beneath them and in all.
QString CompleteQuestion(qsizetype ASelected, qsizetype ABelow);
