#include "forms/MessageBoxes.h"

#include "core/texts/LanguageCtr_Public.h"
#include "platform/SqlCipher.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

IMessageBoxes* InstalledBoxes = nullptr;

// What a window manager's title bar takes besides the caption: the
// window's icon and its close, minimise and maximise buttons.
constexpr int TitleBarAllowance = 160;

QMessageBox::StandardButton StandardButton(int code)
{
    switch (code) {
    case idOK: return QMessageBox::Ok;
    case idCancel: return QMessageBox::Cancel;
    case idYes: return QMessageBox::Yes;
    case idNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

int ButtonCode(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return idOK;
    case QMessageBox::Cancel: return idCancel;
    case QMessageBox::Yes: return idYes;
    case QMessageBox::No: return idNo;
    default: return 0;
    }
}

QMessageBox::Icon BoxIcon(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information: return QMessageBox::Information;
    case TMsgIcon::Warning: return QMessageBox::Warning;
    case TMsgIcon::Error: return QMessageBox::Critical;
    case TMsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

int Ask(QWidget* owner, const QString& caption, const QString& msg, TMsgIcon icon, QList<int> buttons,
        int defaultButton, int escapeButton)
{
    // A damaged database ends the program with its own report; what the
    // windows would say meanwhile (their failures, their questions) is not
    // asked.
    if (Platform::DamageMet())
        return escapeButton;
    TMessageBoxRequest request;
    request.Owner = owner ? owner->window() : nullptr;
    request.Caption = caption;
    request.Text = msg;
    request.Icon = icon;
    request.Buttons = std::move(buttons);
    request.DefaultButton = defaultButton;
    request.EscapeButton = escapeButton;
    return MessageBoxes().Show(request);
}

// The code of the button the box was ended with; a box closed without a
// button answers its escape button.
int Answer(QMessageBox& ABox, const TMessageBoxRequest& ARequest)
{
    if (QAbstractButton* clicked = ABox.clickedButton()) {
        const int code = ButtonCode(ABox.standardButton(clicked));
        if (code != 0)
            return code;
    }
    return ARequest.EscapeButton;
}

} // namespace

IMessageBoxes& MessageBoxes()
{
    static TQtMessageBoxes production;
    return InstalledBoxes ? *InstalledBoxes : production;
}

void SetMessageBoxes(IMessageBoxes* boxes)
{
    InstalledBoxes = boxes;
}

std::unique_ptr<QMessageBox> TQtMessageBoxes::Build(const TMessageBoxRequest& request)
{
    auto box = std::make_unique<QMessageBox>(request.Owner.data());
    box->setWindowTitle(request.Caption);
    box->setText(request.Text);
    box->setIcon(BoxIcon(request.Icon));
    box->setWindowModality(request.Owner ? Qt::WindowModal : Qt::ApplicationModal);
    QMessageBox::StandardButtons buttons;
    for (int code : request.Buttons)
        buttons |= StandardButton(code);
    box->setStandardButtons(buttons);
    for (auto text = request.ButtonTexts.cbegin(); text != request.ButtonTexts.cend(); ++text)
        if (QAbstractButton* b = box->button(StandardButton(text.key())))
            b->setText(text.value());
    if (auto* b = qobject_cast<QPushButton*>(box->button(StandardButton(request.DefaultButton))))
        box->setDefaultButton(b);
    if (QAbstractButton* b = box->button(StandardButton(request.EscapeButton)))
        box->setEscapeButton(b);
    // A box is as narrow as its text allows; with a short text the title
    // bar would cut the caption to "…". A spacer across the box's grid
    // keeps it wide enough for the caption (QMessageBox sizes itself from
    // its layout's minimum width when shown).
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int width = QFontMetrics(QApplication::font()).horizontalAdvance(request.Caption) + TitleBarAllowance;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      std::max(1, grid->columnCount()));
    }
    return box;
}

int TQtMessageBoxes::Show(const TMessageBoxRequest& request)
{
    const std::unique_ptr<QMessageBox> box = Build(request);
    box->exec();
    return Answer(*box, request);
}

int TScriptedMessageBoxes::Show(const TMessageBoxRequest& request)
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
    return Answer(*box, request);
}

QStringList TScriptedMessageBoxes::Texts() const
{
    QStringList texts;
    for (const TMessageBoxRequest& r : Asked)
        texts << r.Text;
    return texts;
}

void InfoBox(QWidget* owner, const QString& msg)
{
    Ask(owner, LoadResString(LanguageCtr_Public::sdxInformationBoxTitle), msg, TMsgIcon::Information, {idOK}, idOK,
        idOK);
}

void ErrorBox(QWidget* owner, const QString& msg)
{
    Ask(owner, LoadResString(LanguageCtr_Public::sdxErrorBoxTitle), msg, TMsgIcon::Error, {idOK}, idOK, idOK);
}

void EndingErrorBox(QWidget* owner, const QString& msg)
{
    TMessageBoxRequest request;
    request.Owner = owner ? owner->window() : nullptr;
    request.Caption = LoadResString(LanguageCtr_Public::sdxErrorBoxTitle);
    request.Text = msg;
    request.Icon = TMsgIcon::Error;
    MessageBoxes().Show(request);
}

bool ComfirmBox(QWidget* owner, const QString& msg, bool defaultYes)
{
    return Ask(owner, LoadResString(LanguageCtr_Public::sdxConfirmBoxTitle), msg, TMsgIcon::Question, {idYes, idNo},
               defaultYes ? idYes : idNo, idNo) == idYes;
}

QString DeleteQuestion(qsizetype ASelected, qsizetype AAll)
{
    if (AAll <= ASelected)
        return LoadResString(LanguageCtr_Public::sdxComfirmDelete);
    return FormatResString(LanguageCtr_Public::sdxComfirmDeleteBelow,
                           {QString::number(ASelected), QString::number(AAll - ASelected), QString::number(AAll)});
}

int YesNoCancelBox(QWidget* owner, const QString& msg)
{
    return Ask(owner, LoadResString(LanguageCtr_Public::sdxConfirmBoxTitle), msg, TMsgIcon::Question,
               {idYes, idNo, idCancel}, idYes, idCancel);
}
