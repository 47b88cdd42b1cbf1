/*
 * Gives editor windows a close that depends on ownership: a pooled window is emptied and handed
 * back to its pool, another deletes itself. The destructor reports to the pool, so its lists hold
 * no destroyed window.
 */
#include "forms/Form.ExAppIconForm.h"

#include "forms/Form.EditFormMgrCenter.h"

#include <QCloseEvent>

TFmExAppIcon::TFmExAppIcon() : TFmBase(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

TFmExAppIcon::~TFmExAppIcon()
{
    if (FEditFormMgr)
        FEditFormMgr->Forget(this);
}

void TFmExAppIcon::BringToFront()
{
    if (isHidden())
        return;
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

QList<TFmExAppIcon*> TFmExAppIcon::EditForms()
{
    QList<TFmExAppIcon*> forms;
    for (TFmBase* form : Forms()) {
        if (auto* editor = qobject_cast<TFmExAppIcon*>(form))
            forms.append(editor);
    }
    return forms;
}

void TFmExAppIcon::showEvent(QShowEvent* event)
{
    TFmBase::showEvent(event);
    raise();
    activateWindow();
}

void TFmExAppIcon::CloseDroppingChanges()
{
    FDropChanges = true;
    close();
    // Reset because a pooled window lives on and must ask again for its next record.
    FDropChanges = false;
}

void TFmExAppIcon::closeEvent(QCloseEvent* event)
{
    if (!FDropChanges && !CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    if (FEditFormMgr) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        // The record is dropped before the window turns idle, as the pool may lend it out from
        // then on.
        ReleaseEditRecord();
        FEditFormMgr->ReleaseEditForm(this);
    }
}
