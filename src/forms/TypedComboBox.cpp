#include "forms/TypedComboBox.h"

#include "core/Common.PublicFunc.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_Form.h"
#include "forms/MessageBoxes.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

TTypedComboBox::TTypedComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The line editor that setEditable made came with a completer over the
    // list; without one, a typed text also matches a preset only exactly.
    setCompleter(nullptr);
}

void TTypedComboBox::OpenListOn(int AItem)
{
    const QString text = currentText();
    QComboBox::showPopup();
    if (AItem >= 0) {
        view()->setCurrentIndex(model()->index(AItem, 0));
        view()->scrollTo(model()->index(AItem, 0));
    } else {
        view()->selectionModel()->clearSelection();
        view()->setCurrentIndex(QModelIndex());
    }
    if (currentText() != text)
        setEditText(text);
}

void TellRefusal(QWidget* AWindow, const QString& AMessage, bool ALater)
{
    if (!ALater) {
        InfoBox(AWindow, AMessage);
        return;
    }
    QPointer<QWidget> owner = AWindow;
    QTimer::singleShot(0, AWindow, [owner, AMessage] { InfoBox(owner, AMessage); });
}

void TRefusalTeller::Tell(const QString& AMessage, bool ALater)
{
    const int serial = ++FSerial;
    if (!ALater) {
        FWaiting = QString();
        InfoBox(FBox->window(), AMessage);
        return;
    }
    FWaiting = AMessage;
    QTimer::singleShot(0, FBox, [this, serial] {
        if (serial != FSerial || FWaiting.isNull())
            return;
        const QString message = FWaiting;
        FWaiting = QString();
        if (!FBox->isVisible())
            return;
        InfoBox(FBox->window(), message);
        if (AfterLater)
            AfterLater();
    });
}

bool TRefusalTeller::TellWaiting()
{
    if (FWaiting.isNull())
        return false;
    Tell(FWaiting, false);
    return true;
}

TMinutesComboBox::TMinutesComboBox(QWidget* parent) : TTypedComboBox(parent)
{
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        FTyping = true;
        FRefused = false;
    });
    connect(this, &QComboBox::activated, this, &TMinutesComboBox::TakeChoice);
    // A refusal told after the focus change: the refused text, selected,
    // ready to be typed over.
    FTeller.AfterLater = [this] {
        if (!FRefused)
            return;
        setFocus(Qt::OtherFocusReason);
        lineEdit()->selectAll();
    };
}

QString TMinutesComboBox::RefusalText(const QString& ATyped)
{
    // The text as typed, at most a line of it.
    constexpr int MaxShown = 40;
    QString typed = ATyped.simplified();
    if (typed.size() > MaxShown)
        typed = typed.left(MaxShown) + QStringLiteral("…");
    bool tooLong = false;
    TPublicFunc::ParseEstimatedTime(ATyped, &tooLong);
    if (!tooLong)
        return FormatText(LanguageCtr_Form::sdxFormInvalidDuration, typed);
    // The text, then the longest duration as the program writes it.
    const QString text = LoadResString(LanguageCtr_Form::sdxFormDurationTooLong);
    const qsizetype first = text.indexOf(QStringLiteral("%s"));
    const qsizetype second = first < 0 ? -1 : text.indexOf(QStringLiteral("%s"), first + 2);
    if (second < 0)
        return FormatText(LanguageCtr_Form::sdxFormDurationTooLong, typed);
    return text.left(first) + typed + text.mid(first + 2, second - first - 2) +
           TPublicFunc::GetEstimatedTimeDisplay(TPublicFunc::MaxEstimatedTime) + text.mid(second + 2);
}

void TMinutesComboBox::showPopup()
{
    // The list opens on the preset of the minutes held (none current when
    // no preset holds them), and the text stays as it is.
    int held = -1;
    for (int i = 0; i < count() && held < 0; ++i) {
        bool ok = false;
        if (itemData(i).toInt(&ok) == FMinutes && ok)
            held = i;
    }
    OpenListOn(held);
}

void TMinutesComboBox::ShowMinutes(int AMinutes)
{
    FMinutes = AMinutes;
    ShowText();
}

void TMinutesComboBox::ShowText()
{
    FTyping = false;
    FRefused = false;
    setCurrentIndex(-1);
    if (FBare)
        setEditText(FMinutes >= 1 ? QString::number(FMinutes) : QString());
    else
        setEditText(TPublicFunc::GetEstimatedTimeDisplay(FMinutes));
}

bool TMinutesComboBox::CommitTyping(bool ALater)
{
    if (FRefused && !FTyping) {
        // Told already; Enter, Tab or a save tell it again.
        if (!ALater && !FTeller.TellWaiting())
            FTeller.Tell(RefusalText(currentText()), false);
        if (!ALater)
            lineEdit()->selectAll();
        return false;
    }
    if (!FTyping)
        return true;
    const QString typed = currentText();
    const std::optional<int> minutes = TPublicFunc::ParseEstimatedTime(typed);
    if (minutes) {
        FMinutes = *minutes;
        ShowText();
        emit MinutesEdited(FMinutes);
        return true;
    }
    // The text stays, refused; the minutes held stay what the box holds.
    FTyping = false;
    FRefused = true;
    emit TypingRefused();
    FTeller.Tell(RefusalText(typed), ALater);
    if (!ALater)
        lineEdit()->selectAll();
    return false;
}

void TMinutesComboBox::TakeChoice(int AIndex)
{
    bool ok = false;
    const int minutes = itemData(AIndex).toInt(&ok);
    if (!ok)
        return;
    FMinutes = minutes;
    ShowText();
    emit MinutesEdited(FMinutes);
}

void TMinutesComboBox::Step(int ADirection)
{
    // From the minutes held; over a refused text too.
    if (FTyping && !CommitTyping(false))
        return;
    int target = 0;
    bool found = false;
    for (int i = 0; i < count(); ++i) {
        bool ok = false;
        const int m = itemData(i).toInt(&ok);
        if (!ok || (ADirection > 0 ? m <= FMinutes : m >= FMinutes))
            continue;
        if (!found || (ADirection > 0 ? m < target : m > target)) {
            target = m;
            found = true;
        }
    }
    if (!found)
        return;
    FMinutes = target;
    ShowText();
    emit MinutesEdited(FMinutes);
}

void TMinutesComboBox::keyPressEvent(QKeyEvent* event)
{
    // Enter reads what was typed (before a preset's text chooses it); a
    // refused text keeps the key here, so that no default button of the
    // window takes it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !CommitTyping(false)) {
        event->accept();
        return;
    }
    const bool up = event->key() == Qt::Key_Up;
    const bool down = event->key() == Qt::Key_Down;
    // Alt+Down opens the list, as in any combo box.
    if ((up || down) && !(event->modifiers() & Qt::AltModifier)) {
        event->accept();
        Step(down ? 1 : -1);
        return;
    }
    TTypedComboBox::keyPressEvent(event);
}

void TMinutesComboBox::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        TTypedComboBox::wheelEvent(event);
        return;
    }
    event->accept();
    Step(delta < 0 ? 1 : -1);
}

void TMinutesComboBox::focusInEvent(QFocusEvent* event)
{
    // Before the line editor takes the focus, so that a Tab selects the
    // number and a click places the caret in it.
    if (FEditsBareNumber && !FBare) {
        FBare = true;
        if (!FRefused)
            ShowText();
    }
    TTypedComboBox::focusInEvent(event);
}

void TMinutesComboBox::focusOutEvent(QFocusEvent* event)
{
    // The line editor ends the editing on the text as the user left it (a
    // typed preset's text chooses the preset); then what is left typed is
    // read, and the display text shows.
    TTypedComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;
    CommitTyping(true);
    if (FBare) {
        FBare = false;
        if (!FRefused)
            ShowText();
    }
}

bool TMinutesComboBox::focusNextPrevChild(bool next)
{
    // Tab ends the typing; a text that is no duration keeps the focus here.
    if (!CommitTyping(false))
        return true;
    return TTypedComboBox::focusNextPrevChild(next);
}
