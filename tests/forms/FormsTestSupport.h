#pragma once
// Helpers of the window tests: Chinese texts, scripted message boxes, and
// driving a dialog while its modal loop runs.
#include "forms/Form.BaseForm.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace FormsTest {

// The double-click time of a test: short, so that waiting it out (a click
// on the selected row opens its cell once it is over) is cheap.
class TShortDoubleClick {
public:
    TShortDoubleClick() : FSaved(QGuiApplication::styleHints()->mouseDoubleClickInterval())
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(120);
    }
    ~TShortDoubleClick() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(FSaved); }
    TShortDoubleClick(const TShortDoubleClick&) = delete;
    TShortDoubleClick& operator=(const TShortDoubleClick&) = delete;

private:
    int FSaved;
};

// Runs act on the modal window of type T once it is up, from inside its
// loop (the next turns of the event loop); gives up after many turns.
template <class T>
void OnModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    auto turns = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, turns] {
        if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (++*turns > 10000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window came up";
        }
    });
    timer->start();
}

// Lets closed windows be deleted and posted events run.
inline void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Chinese texts, scripted boxes, no main window.
class TFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetChineseTexts();
        TFmBase::SetMainForm(nullptr);
    }
    void TearDown() override
    {
        TFmBase::SetMainForm(nullptr);
        Flush();
    }
    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
};

} // namespace FormsTest
