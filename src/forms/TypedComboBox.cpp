#include "forms/TypedComboBox.h"

#include "core/Common.PublicFunc.h"
#include "core/texts/FormatText.h"
#include "core/texts/LanguageCtr_Form.h"
#include "forms/MessageBoxes.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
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

TMinutesComboBox::TMinutesComboBox(QWidget* parent)
    : TTypedComboBox(parent),
      FTyped(this, {
                        .Text = [this] { return currentText(); },
                        .Read =
                            [this](const QString& AText) {
                                const std::optional<int> minutes = TPublicFunc::ParseEstimatedTime(AText);
                                if (!minutes)
                                    return false;
                                FMinutes = *minutes;
                                ShowText();
                                emit MinutesEdited(FMinutes);
                                return true;
                            },
                        .Refusal = [this](const QString& AText) { return RefusalText(AText, FKind); },
                        // The text stays; the minutes held stay what the box holds.
                        .Refused = [this](const QString&) { emit TypingRefused(); },
                        .Keep =
                            [this] {
                                setFocus(Qt::OtherFocusReason);
                                lineEdit()->selectAll();
                            },
                        .Holds = {},
                    })
{
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { FTyped.Edited(); });
    connect(this, &QComboBox::activated, this, &TMinutesComboBox::TakeChoice);
}

QString TMinutesComboBox::RefusalText(const QString& ATyped, TKind AKind)
{
    // The text as typed, at most a line of it.
    constexpr int MaxShown = 40;
    QString typed = ATyped.simplified();
    if (typed.size() > MaxShown)
        typed = typed.left(MaxShown) + QStringLiteral("…");
    const bool preRemind = AKind == TKind::PreRemind;
    bool tooLong = false;
    TPublicFunc::ParseEstimatedTime(ATyped, &tooLong);
    if (!tooLong)
        return FormatText(preRemind ? LanguageCtr_Form::sdxFormInvalidPreRemind : LanguageCtr_Form::sdxFormInvalidDuration,
                          typed);
    // The text, then the longest duration as the program writes it.
    return FormatTexts(preRemind ? LanguageCtr_Form::sdxFormPreRemindTooLong : LanguageCtr_Form::sdxFormDurationTooLong,
                       {typed, TPublicFunc::GetEstimatedTimeDisplay(TPublicFunc::MaxEstimatedTime)});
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
    FTyped.Shown();
    setCurrentIndex(-1);
    if (FBare)
        setEditText(FMinutes >= 1 ? QString::number(FMinutes) : QString());
    else
        setEditText(TPublicFunc::GetEstimatedTimeDisplay(FMinutes));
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
    if (FTyped.Typing() && !FTyped.End(false))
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
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !FTyped.End(false)) {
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
        if (!FTyped.Refused())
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
    FTyped.End(true);
    if (FBare) {
        FBare = false;
        if (!FTyped.Refused())
            ShowText();
    }
}

bool TMinutesComboBox::focusNextPrevChild(bool next)
{
    // Tab ends the typing; a text that is no duration keeps the focus here.
    if (!FTyped.End(false))
        return true;
    return TTypedComboBox::focusNextPrevChild(next);
}
