#include "forms/MessageBoxes.h"

#include "core/texts/LanguageCtr_Public.h"
#include "platform/SqlCipher.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStyle>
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

// What a box takes on the screen besides its text: the title bar, the
// margins, the buttons.
constexpr int BoxAllowance = 220;
// The width of a long text, as a box's text wraps.
constexpr int ScrolledTextWidth = 540;

// The box's text in a field that scrolls where the text is taller than the
// screen leaves room for: the box's own label stays (hidden), a label in a
// scroll area takes its place in the box's grid.
void ScrollText(QMessageBox& ABox, const TMessageBoxRequest& ARequest)
{
    auto* grid = qobject_cast<QGridLayout*>(ABox.layout());
    auto* own = ABox.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const int at = grid && own ? grid->indexOf(own) : -1;
    if (at < 0)
        return;
    int row = 0;
    int column = 0;
    int rows = 1;
    int columns = 1;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    QScreen* screen = ARequest.Owner ? ARequest.Owner->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    auto* area = new QScrollArea(&ABox);
    area->setObjectName(QStringLiteral("ScrolledText"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* text = new QLabel(ARequest.Text);
    text->setObjectName(QStringLiteral("ScrolledTextLabel"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int scrollBar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width = std::min(ScrolledTextWidth, room.width() - BoxAllowance);
    text->setFixedWidth(width);
    const int height = text->heightForWidth(width);
    const int shown = std::max(QFontMetrics(text->font()).lineSpacing() * 3, std::min(height, room.height() - BoxAllowance));
    text->setFixedHeight(height);
    area->setWidget(text);
    area->setVerticalScrollBarPolicy(height > shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area->setFixedSize(width + (height > shown ? scrollBar : 0), shown);
    own->hide();
    grid->addWidget(area, row, column, rows, columns);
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
    if (request.Scrolls)
        ScrollText(*box, request);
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

QString CompleteQuestion(qsizetype ASelected, qsizetype ABelow)
{
    return FormatResString(LanguageCtr_Public::sdxComfirmCompleteBelow,
                           {QString::number(ASelected), QString::number(ABelow), QString::number(ASelected + ABelow)});
}

int YesNoCancelBox(QWidget* owner, const QString& msg)
{
    return Ask(owner, LoadResString(LanguageCtr_Public::sdxConfirmBoxTitle), msg, TMsgIcon::Question,
               {idYes, idNo, idCancel}, idYes, idCancel);
}
