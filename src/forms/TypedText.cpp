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

// Every typed text alive, for EndEveryTyping.
QList<TTypedText*>& TypedTextsAlive()
{
    static QList<TTypedText*> alive;
    return alive;
}

// The window above the others, active (a minimised one restored first):
// a message of it shows on top and takes the keys.
void InFront(QWidget* AWindow)
{
    if (AWindow->isMinimized())
        AWindow->setWindowState(AWindow->windowState() & ~Qt::WindowMinimized);
    AWindow->raise();
    AWindow->activateWindow();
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

bool TTypedText::EndEveryTyping()
{
    // Telling may run events that make or end boxes.
    QList<QPointer<TTypedText>> alive;
    for (TTypedText* typed : std::as_const(TypedTextsAlive()))
        alive << typed;
    // A message on the screen now (its window may lie behind the one the
    // end was asked from): in front, told once.
    for (const QPointer<TTypedText>& typed : std::as_const(alive)) {
        if (!typed || !typed->FTelling)
            continue;
        QWidget* window = typed->FOwner->window();
        InFront(window);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isModal() && top->parentWidget() && top->parentWidget()->window() == window)
                InFront(top);
        return false;
    }
    // A message still waiting (its turn would come while its window is
    // shown), or a text refused and still shown: told now.
    for (const QPointer<TTypedText>& typed : std::as_const(alive)) {
        if (!typed)
            continue;
        const bool waiting = !typed->FWaiting.isNull() && typed->FOwner->window()->isVisible();
        if (!waiting && (typed->FState != TState::Refused || !typed->InSight()))
            continue;
        InFront(typed->FOwner->window());
        typed->End(false);
        return false;
    }
    // A text typed and not read: read now, as a save reads it.
    for (const QPointer<TTypedText>& typed : std::as_const(alive)) {
        if (!typed || typed->FState != TState::Typing || !typed->InSight())
            continue;
        QWidget* window = typed->FOwner->window();
        if (typed->FBox.Read(typed->FBox.Text())) {
            if (typed)
                typed->Shown();
            continue;
        }
        InFront(window);
        if (typed)
            typed->End(false);
        return false;
    }
    return true;
}

QStringList TTypedText::HeldRefusals()
{
    QStringList held;
    for (TTypedText* typed : std::as_const(TypedTextsAlive())) {
        const QString title = typed->FOwner->window()->windowTitle() + QStringLiteral(": ");
        // The message names the text (a list cell's closed editor holds it
        // no more).
        if (!typed->FWaiting.isNull() && typed->FOwner->window()->isVisible())
            held << title + typed->FWaiting;
        else if (typed->FState == TState::Refused && typed->InSight())
            held << title + typed->FBox.Refusal(typed->FBox.Text());
    }
    return held;
}

bool TTypedText::InSight() const
{
    if (!FOwner || !FOwner->window()->isVisible())
        return false;
    if (FBox.Holds)
        return FBox.Holds();
    if (!FOwner->isEnabled())
        return false;
    // Hidden only as a page of a stack (a tab page), which ShowPagesHolding
    // brings in sight.
    for (const QWidget* w = FOwner; !w->isWindow(); w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<const QStackedWidget*>(w->parentWidget()))
            return false;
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
    // Another window holds the user (a message box, a question, an open
    // menu or list): the message comes once it has gone, not on top of it.
    if (QWidget* modal = QApplication::activeModalWidget();
        (modal && modal != FOwner->window()) || QApplication::activePopupWidget()) {
        QTimer::singleShot(ModalPollMs, this, [this, ASerial] { TellWaiting(ASerial); });
        return;
    }
    // A click into another window of the program ended the typing: the
    // box's window comes in front again, so that the message is not left
    // behind that other window.
    QWidget* window = FOwner->window();
    if (QApplication::activeWindow() && QApplication::activeWindow() != window)
        InFront(window);
    TellNow(FWaiting);
}
