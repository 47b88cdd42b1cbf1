#include "forms/TypedText.h"

#include "forms/MessageBoxes.h"

#include <QApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace {

// How often a waiting message looks whether another modal window still
// holds the user.
constexpr int ModalPollMs = 50;

// Every typed text alive, for TellWaitingIn.
QList<TTypedText*>& TypedTextsAlive()
{
    static QList<TTypedText*> alive;
    return alive;
}

// The pages holding AWidget brought in sight: a click on another tab page
// may have ended the typing.
void ShowPagesHolding(QWidget* AWidget)
{
    for (QWidget *child = AWidget, *parent = AWidget->parentWidget(); parent && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        auto* pages = qobject_cast<QStackedWidget*>(parent);
        if (!pages || pages->currentWidget() == child || pages->indexOf(child) < 0)
            continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(pages->parentWidget()); tabs && tabs->indexOf(child) >= 0)
            tabs->setCurrentWidget(child);
        else
            pages->setCurrentWidget(child);
    }
}

} // namespace

TTypedText::TTypedText(QWidget* AOwner, TBox ABox) : FOwner(AOwner), FBox(std::move(ABox))
{
    TypedTextsAlive().append(this);
}

TTypedText::~TTypedText()
{
    TypedTextsAlive().removeOne(this);
}

bool TTypedText::TellWaitingIn(const QWidget* AWindow)
{
    for (TTypedText* typed : std::as_const(TypedTextsAlive())) {
        if (typed->FWaiting.isNull() || !typed->FOwner || typed->FOwner->window() != AWindow)
            continue;
        typed->TellNow(typed->FWaiting);
        return false;
    }
    return true;
}

void TTypedText::Edited()
{
    FState = TState::Typing;
    FWaiting = QString();
}

void TTypedText::Shown()
{
    FState = TState::Held;
    FWaiting = QString();
}

void TTypedText::ShownRefused()
{
    FState = TState::Refused;
    FWaiting = QString();
}

bool TTypedText::End(bool ALater)
{
    if (FState == TState::Held)
        return true;
    if (FState == TState::Refused) {
        if (!ALater) {
            // The message still waiting is this refusal's: told now, once.
            const QString message = FWaiting.isNull() ? FBox.Refusal(FBox.Text()) : FWaiting;
            TellNow(message);
        }
        return false;
    }
    const QString text = FBox.Text();
    if (FBox.Read(text)) {
        Shown();
        return true;
    }
    // The box undoes what followed the typing first, the text no longer
    // the user's unread one (the box may show its value for a moment);
    // then the text is the refused one.
    FState = TState::Refused;
    if (FBox.Refused) {
        FBox.Refused(text);
        FState = TState::Refused;
    }
    const QString message = FBox.Refusal(text);
    if (!ALater) {
        TellNow(message);
        return false;
    }
    FWaiting = message;
    const int serial = ++FSerial;
    QTimer::singleShot(0, this, [this, serial] { TellWaiting(serial); });
    return false;
}

void TTypedText::TellNow(QString AMessage)
{
    // AMessage is a copy: the message waiting is dropped here, and may be
    // the one told.
    ++FSerial;
    FWaiting = QString();
    const QPointer<TTypedText> alive(this);
    // The box told of in sight, its text to be kept there.
    if (FState == TState::Refused && FBox.Keep && FOwner->window()->isVisible())
        ShowPagesHolding(FOwner);
    FTelling = true;
    InfoBox(FOwner->window(), AMessage);
    if (!alive)
        return;
    FTelling = false;
    if (FState == TState::Refused && FBox.Keep)
        FBox.Keep();
}

void TTypedText::TellWaiting(int ASerial)
{
    if (ASerial != FSerial || FWaiting.isNull())
        return;
    // Its window closed (取消) or hidden: nothing of the text was kept.
    if (!FOwner->window()->isVisible()) {
        FWaiting = QString();
        return;
    }
    // Another window holds the user (a message box, a question): the
    // message comes once it has gone, not on top of it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != FOwner->window()) {
        QTimer::singleShot(ModalPollMs, this, [this, ASerial] { TellWaiting(ASerial); });
        return;
    }
    TellNow(FWaiting);
}
