/*
 * Builds the three stacked boxes of a picker and joins them to the subclass, which supplies the
 * tree through makeTree and the search through Find. The trailing button and the Enter key both
 * lead to Find, while OK and Cancel end the dialog through their button results. The event filter
 * on the find box keeps Enter and the default button from closing the dialog during a search.
 */
#include "forms/Form.TreePicker.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// makeTree runs while this base is still being constructed, so it must not use members of the
// subclass, which do not exist yet.
TFmTreePicker::TFmTreePicker(QWidget* AHandle, const QString& findTip,
                             const std::function<QWidget*(QGroupBox*)>& makeTree)
    : TFmModal(AHandle)
{
    auto* gbTop = new QGroupBox(this);
    btnFind = new QLineEdit(gbTop);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    QAction* findButton =
        btnFind->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    if (!findTip.isEmpty())
        findButton->setToolTip(findTip);
    // Find is pure virtual here; the call waits for the click, when the subclass is complete.
    connect(findButton, &QAction::triggered, this, [this] { Find(); });
    btnFind->installEventFilter(this);
    auto* top = new QHBoxLayout(gbTop);
    top->addWidget(btnFind);

    gbClient = new QGroupBox(this);
    gbClient->setObjectName(QStringLiteral("gbClient"));
    // Called between the find box and the buttons because Qt's default tab order follows the order
    // of creation.
    FTree = makeTree(gbClient);
    // The box gets its layout here, so makeTree must not give it one.
    auto* client = new QVBoxLayout(gbClient);
    client->setContentsMargins(2, 2, 2, 2);
    client->addWidget(FTree);

    auto* gbBottom = new QGroupBox(this);
    btnOk = new QPushButton(QStringLiteral("确定"), gbBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), gbBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* bottom = new QHBoxLayout(gbBottom);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbTop);
    layout->addWidget(gbClient, 1);
    layout->addWidget(gbBottom);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
}

bool TFmTreePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == btnFind) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Key_Return is the main key, Key_Enter the one on the keypad.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Searches; the dialog's OK never sees it.
                Find();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            SetDefaultButton(nullptr);
            break;
        case QEvent::FocusOut:
            SetDefaultButton(btnOk);
            break;
        default:
            break;
        }
    }
    return TFmModal::eventFilter(watched, event);
}
