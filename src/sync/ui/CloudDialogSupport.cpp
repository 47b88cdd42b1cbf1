/*
 * Gives the cloud account dialogs their common pieces: input checks and layout, saving the
 * account, a scoped wait cursor and the connection to the server. The pieces keep no state of
 * their own; the account lives in the general options and the socket belongs to the caller.
 */
#include "sync/ui/CloudDialogSupport.h"

#include "core/GeneralOptions.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "sync/ClientSocket.h"
#include "sync/CloudServer.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace CloudDialogs {

// An empty text is blank too. Characters above 32 count as content, so a no-break space (160)
// makes the text not blank.
bool Blank(const QString& AText)
{
    for (const QChar ch : AText)
        if (ch.unicode() > 32)
            return false;
    return true;
}

QLineEdit* PasswordEdit(QWidget* AParent)
{
    auto* edit = new QLineEdit(AParent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

void LayOut(TFmModal* AForm, const QList<QPair<QLabel*, QLineEdit*>>& ARows, const QList<QPushButton*>& AButtons)
{
    auto* fields = new QFormLayout;
    for (const auto& [label, edit] : ARows)
        fields->addRow(label, edit);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    for (QPushButton* button : AButtons)
        bar->addWidget(button);
    auto* layout = new QVBoxLayout(AForm);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(bar);
}

void StoreAccount(const QString& AUserName, const QString& ADigest)
{
    GeneralOptions().SetCloudUserName(AUserName);
    GeneralOptions().SetCloudUserPassword(ADigest);
    GeneralOptions().Save();
}

TWaitCursor::TWaitCursor()
{
    // Qt stacks override cursors, so each set needs its own restore; nested objects therefore
    // work.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace CloudDialogs

bool ConnectCloudSocket(TClientBaseSocket& ASocket, TFmBase* AOwner)
{
    ASocket.SetErrorStringEn(GeneralOptions().Language() != lgGB2312);
    try {
        // The address lookup is inside the try, so an exception from it ends in the same box.
        const TCloudServerAddress address = CloudServerAddress();
        ASocket.Connect(address.Host, address.Port);
        return true;
    } catch (const std::exception& e) {
        AOwner->ErrorBox(FormatResString(LanguageCtr_Form::sdxFormConnectSvrFailed, {ShownErrorText(e)}));
        return false;
    }
}

