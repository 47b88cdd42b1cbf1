/*
 * Builds the about box in its constructor and leaves opening the links to the desktop. The widgets
 * are created first, then placed in nested layouts, and last the window is frozen at the size they
 * need. ShowForm creates the form and returns at once; closing it, by the button or otherwise,
 * deletes it.
 */
#include "forms/Form.About.h"

#include "core/AppPaths.h"
#include "forms/IconPainter.h"

#include <QDesktopServices>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

const char* const TFmAbout::HomePage = "https://daymark.example.org/";
const char* const TFmAbout::HelpPage = "https://daymark.example.org/help/";
const char* const TFmAbout::ForumPage = "https://daymark.example.org/forum/";
const char* const TFmAbout::MailAddress = "support@daymark.example.org";

namespace {

// A label holding one link: the Tab that reaches it marks the link (Enter
// opens it), the next Tab leaves for the next control. A plain QLabel stops
// twice: first with nothing marked, then on its link.
class TLinkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Calls QLabel's own version by name to move onto the link, since the override below would
    // leave the label instead. Focus that arrives by mouse or from code marks nothing.
    void focusInEvent(QFocusEvent* event) override
    {
        QLabel::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            QLabel::focusNextPrevChild(event->reason() == Qt::TabFocusReason);
    }
    // Goes past QLabel's stepping between links straight to the next widget, so the link is one
    // stop in the Tab order.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QLabel* LinkLabel(const QString& caption, const QString& url, QWidget* parent)
{
    // Both values go into one arg() call, so a "%2" inside the address is not taken for the
    // caption's place. Escaping keeps "&" and quotes from breaking the markup.
    auto* label = new TLinkLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), caption.toHtmlEscaped()),
                             parent);
    label->setTextFormat(Qt::RichText);
    // The keyboard flag also gives the label a focus policy that lets Tab reach it.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Opened through the desktop, as the shell's "Open" verb did.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    return label;
}

} // namespace

TFmAbout::TFmAbout(QWidget* AHandle) : TFmTransparent(AHandle)
{
    setObjectName(QStringLiteral("FmAbout"));
    setWindowTitle(QStringLiteral("Daymark时间管理"));
    // The form must therefore be created with new, and a caller that keeps the pointer from
    // ShowForm has to expect it to dangle after closing; a QPointer notices this.
    setAttribute(Qt::WA_DeleteOnClose);

    QWidget* client = Client();
    imgLogo = new QLabel(client);
    imgLogo->setPixmap(IconPainter::Glyph(IconPainter::TGlyph::Calendar, 48, QColor(230, 80, 70)).pixmap(48, 48));
    lblName = new QLabel(QStringLiteral("Daymark时间管理"), client);
    QFont big = lblName->font();
    // Scales the platform's font instead of fixing a size: 10 points become 15.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblName->setFont(big);
    lblVersion = new QLabel(QStringLiteral("版本:") + GetVersionInfoValue(GetModulePath(), QStringLiteral("FileVersion")),
                            client);
    lblHomePage = LinkLabel(QStringLiteral("官方网站"), QString::fromLatin1(HomePage), client);
    lblHelp = LinkLabel(QStringLiteral("在线帮助"), QString::fromLatin1(HelpPage), client);
    lblForum = LinkLabel(QStringLiteral("用户论坛"), QString::fromLatin1(ForumPage), client);
    // The constant holds the bare address; the prefix makes the desktop start a mail program.
    lblMail = LinkLabel(QStringLiteral("联系我们"), QStringLiteral("mailto:") + QString::fromLatin1(MailAddress), client);
    btnOk = new QPushButton(QStringLiteral("确定"), client);

    auto* head = new QGridLayout;
    head->setHorizontalSpacing(14);
    // The logo spans both rows, so the name and the version stand beside it.
    head->addWidget(imgLogo, 0, 0, 2, 1, Qt::AlignTop);
    head->addWidget(lblName, 0, 1);
    head->addWidget(lblVersion, 1, 1);
    head->setColumnStretch(1, 1);
    auto* links = new QGridLayout;
    links->addWidget(lblHomePage, 0, 0);
    links->addWidget(lblHelp, 0, 1);
    links->addWidget(lblForum, 1, 0);
    links->addWidget(lblMail, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addLayout(head);
    layout->addSpacing(10);
    layout->addLayout(links);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &QWidget::close);
    SetDefaultButton(btnOk);
    // As high as its contents: no empty band above the button.
    setMinimumWidth(360);
    // Order matters: the minimum width is set before this call, so the measured size respects it,
    // and the next line then fixes that size.
    adjustSize();
    setFixedSize(size());
}

TFmAbout* TFmAbout::ShowForm(QWidget* AHandle)
{
    auto* form = new TFmAbout(AHandle);
    form->show();
    return form;
}
