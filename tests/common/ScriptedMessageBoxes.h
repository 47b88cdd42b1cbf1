#pragma once
// The tests' message boxes (forms/MessageBoxes.h is the seam the program
// asks): answers from a queue that a test fills; with the queue empty it
// answers the request's default button, as pressing Enter would. Every
// request is kept in Asked.
//
// With ShowModal set, each box is the real one (TQtMessageBoxes::Build),
// run modally: it takes the focus from the window that asked, as the
// production box does, and once it is the active window the answer's
// button is clicked: the window that asked sees the focus change a
// person's box causes.
#include "forms/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class TScriptedMessageBoxes : public IMessageBoxes {
public:
    int Show(const TMessageBoxRequest& request) override
    {
        Asked.append(request);
        int answer = request.DefaultButton;
        if (!FAnswers.empty()) {
            answer = FAnswers.front();
            FAnswers.pop_front();
        }
        if (!ShowModal)
            return answer;
        const std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(request);
        QPointer<QMessageBox> shown = box.get();
        // The answer is clicked once the box runs and has become the active
        // window (the focus left the asking window then), or after a few
        // hundred tries on a platform that activates nothing.
        auto tries = std::make_shared<int>(0);
        auto press = std::make_shared<std::function<void()>>();
        *press = [this, shown, answer, tries, press]() {
            if (!shown)
                return;
            if (!shown->isVisible() || (QApplication::activeWindow() != shown && ++*tries < 300)) {
                QTimer::singleShot(1, shown, *press);
                return;
            }
            WasActive.append(QApplication::activeWindow() == shown);
            if (BeforeAnswer)
                BeforeAnswer(*shown);
            if (!shown)
                return;
            if (QAbstractButton* b = shown->button(StandardButton(answer)))
                b->click();
            else
                shown->reject();
        };
        QTimer::singleShot(0, box.get(), *press);
        box->exec();
        *press = nullptr;
        // A box closed without a button answers its escape button.
        if (QAbstractButton* clicked = box->clickedButton())
            for (const int code : {idOK, idCancel, idYes, idNo})
                if (box->standardButton(clicked) == StandardButton(code))
                    return code;
        return request.EscapeButton;
    }
    void PushAnswer(int button) { FAnswers.push_back(button); }
    QList<TMessageBoxRequest> Asked;
    // Texts of the boxes asked, in order.
    QStringList Texts() const
    {
        QStringList texts;
        for (const TMessageBoxRequest& r : Asked)
            texts << r.Text;
        return texts;
    }
    bool ShowModal = false;
    // Whether each box of ShowModal was the active window when answered.
    QList<bool> WasActive;
    // Run with each box of ShowModal just before it is answered (a test
    // takes its picture there).
    std::function<void(QMessageBox& box)> BeforeAnswer;

private:
    static QMessageBox::StandardButton StandardButton(int code)
    {
        switch (code) {
        case idOK: return QMessageBox::Ok;
        case idCancel: return QMessageBox::Cancel;
        case idYes: return QMessageBox::Yes;
        case idNo: return QMessageBox::No;
        default: return QMessageBox::NoButton;
        }
    }

    std::deque<int> FAnswers;
};

// Installs a TScriptedMessageBoxes for the lifetime of the object.
class TScopedMessageBoxes {
public:
    TScopedMessageBoxes() { SetMessageBoxes(&Boxes); }
    ~TScopedMessageBoxes() { SetMessageBoxes(nullptr); }
    TScopedMessageBoxes(const TScopedMessageBoxes&) = delete;
    TScopedMessageBoxes& operator=(const TScopedMessageBoxes&) = delete;
    TScriptedMessageBoxes Boxes;
};
