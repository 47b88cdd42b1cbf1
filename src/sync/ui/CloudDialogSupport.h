#pragma once
// What the cloud account dialogs share: their layout, the blank test, the
// hour-glass, storing the account and connecting a socket.
#include "forms/Form.ModalForm.h"

#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TClientBaseSocket;

namespace CloudDialogs {

// Empty once spaces and control characters are trimmed.
bool Blank(const QString& AText);
QLineEdit* PasswordEdit(QWidget* AParent);
void LayOut(TFmModal* AForm, const QList<QPair<QLabel*, QLineEdit*>>& ARows, const QList<QPushButton*>& AButtons);
// Stores the account in the general options and writes the file at once.
void StoreAccount(const QString& AUserName, const QString& ADigest);

// The hour-glass while a server command runs, back on every way out.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace CloudDialogs

// Connects a socket to the cloud server with the language's error texts;
// false after showing "Connect server failed: %s" above AOwner.
bool ConnectCloudSocket(TClientBaseSocket& ASocket, TFmBase* AOwner);
