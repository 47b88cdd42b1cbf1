/*
 * Keeps a small search state in one text field: Enter or the run action goes through ExecuteFind
 * to the owner's handler, while typing and clearing switch the two trailing actions through
 * ShowRunButton. FFindText is the state they share; ExecuteFind sets it and ClearFind empties it.
 */
#include "tasks/ui/Form.FindForm.h"

#include "core/TextTools.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

TFmFind::TFmFind(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmFind"));
    setWindowTitle(QStringLiteral("搜索"));
    // An accepted close deletes the object, so a box must live on the heap, as in ShowForm.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(300, 60);

    btnFind = new QLineEdit(this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFindRun = btnFind->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    btnFindRun->setObjectName(QStringLiteral("btnFindRun"));
    btnFindRun->setToolTip(QStringLiteral("搜索"));
    btnFindClear = btnFind->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    btnFindClear->setObjectName(QStringLiteral("btnFindClear"));
    btnFindClear->setToolTip(QStringLiteral("清除"));
    ShowRunButton(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(btnFind);

    connect(btnFind, &QLineEdit::returnPressed, this, &TFmFind::ExecuteFind);
    connect(btnFind, &QLineEdit::textEdited, this, &TFmFind::TextEdited);
    connect(btnFindRun, &QAction::triggered, this, &TFmFind::ExecuteFind);
    connect(btnFindClear, &QAction::triggered, this, &TFmFind::ClearFind);
}

TFmFind* TFmFind::ShowForm(int ALeft, int ATop, QWidget* AHandle)
{
    auto* form = new TFmFind(AHandle);
    form->move(ALeft, ATop);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

void TFmFind::ShowRunButton(bool run)
{
    btnFindRun->setVisible(run);
    btnFindClear->setVisible(!run);
}

void TFmFind::ExecuteFind()
{
    const QString text = btnFind->text();
    if (IsBlankStr(text))
        return;
    // Enter still arrives here while the clear button shows, so a repeated search has to be
    // stopped here.
    if (!FFindText.isEmpty() && text.compare(FFindText, Qt::CaseInsensitive) == 0)
        return;
    bool executed = true;
    // With no handler set, executed stays true and the text is remembered as searched.
    if (FOnExecuteFind)
        FOnExecuteFind(btnFind, text, executed);
    if (!executed)
        return;
    ShowRunButton(false);
    FFindText = text;
}

void TFmFind::TextEdited(const QString& text)
{
    if (!IsBlankStr(text) && text.compare(FFindText, Qt::CaseInsensitive) != 0)
        ShowRunButton(true);
}

void TFmFind::ClearFind()
{
    ShowRunButton(true);
    // clear() emits textChanged but not textEdited, so TextEdited does not run from here.
    btnFind->clear();
    FFindText.clear();
}

bool TFmFind::CanClose(int)
{
    bool canClose = true;
    if (FOnCloseFind)
        FOnCloseFind(this, canClose);
    return canClose;
}
