/*
 * Edits one folder record in a pooled window. ShowForm gets a window, FillControls moves the
 * record into FTaskEdit and copies it to the controls, and save and delete work through that same
 * object before they close the window. FModify drives the save buttons, and FFilling keeps the
 * filling of the controls from counting as a change. The window owns the record until
 * ReleaseEditRecord or the next FillControls drops it.
 */
#include "tasks/ui/Form.FolderEdit.h"

#include "core/DataMgr.Center.h"
#include "core/SQLite.Base.h"
#include "core/StampText.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/GuardedCommand.h"
#include "forms/MessageBoxes.h"
#include "forms/WaitCursor.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/ui/ToolBarActions.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

TFmFolderEdit::TFmFolderEdit()
{
    setObjectName(QStringLiteral("FmFolderEdit"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    barFolderEdit = NewToolBar(QStringLiteral("barFolderEdit"), this);
    brbSaveAndClose = AddToolAction(barFolderEdit, QStringLiteral("brbSaveAndClose"), QString::fromUtf8("保存并关闭"), tiSave);
    // Key_Return is the main key and Key_Enter the one on the number pad. A disabled action
    // ignores its shortcut, so both work only once something has changed.
    brbSaveAndClose->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // Save and new has no action here: a folder is made in the folder tree.
    brbSaveAndNew = AddToolAction(barFolderEdit, QStringLiteral("brbSaveAndNew"), QString::fromUtf8("保存并新增"), tiNew);
    brbSaveAndNew->setVisible(false);
    barFolderEdit->addSeparator();
    brbDelete = AddToolAction(barFolderEdit, QStringLiteral("brbDelete"), QString::fromUtf8("删除"), tiDelete);
    barFolderEdit->addSeparator();
    brbClose = AddToolAction(barFolderEdit, QStringLiteral("brbClose"), QString::fromUtf8("关闭"), tiClose);
    layout->addWidget(barFolderEdit);

    pgcClient = new QTabWidget(this);
    tsProperty = new QWidget;
    tsProperty->setObjectName(QStringLiteral("tsProperty"));
    pgcClient->addTab(tsProperty, QString::fromUtf8("属性"));
    auto* page = new QVBoxLayout(tsProperty);
    auto* form = new QFormLayout;
    edtSubject = new QLineEdit(tsProperty);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    cbbStatus = new QComboBox(tsProperty);
    cbbStatus->setObjectName(QStringLiteral("cbbStatus"));
    // The order is the mapping used by FillControls and the save: index 0 stands for status 1,
    // index 1 for status 5.
    cbbStatus->addItem(TLanguageCtrDataDefine::GetFolderStatusStr(1));
    cbbStatus->addItem(TLanguageCtrDataDefine::GetFolderStatusStr(5));
    form->addRow(QString::fromUtf8("主题"), edtSubject);
    form->addRow(QString::fromUtf8("状态"), cbbStatus);
    page->addLayout(form);
    page->addStretch(1);
    stbProjectEdit = new QStatusBar(tsProperty);
    stbProjectEdit->setObjectName(QStringLiteral("stbProjectEdit"));
    stbCreate = new QLabel(stbProjectEdit);
    stbCreate->setMinimumWidth(200);
    stbUpdate = new QLabel(stbProjectEdit);
    stbProjectEdit->addWidget(stbCreate);
    stbProjectEdit->addWidget(stbUpdate, 1);
    page->addWidget(stbProjectEdit);
    layout->addWidget(pgcClient, 1);

    connect(brbSaveAndClose, &QAction::triggered, this, [this] { brbSaveAndCloseClick(); });
    connect(brbDelete, &QAction::triggered, this, [this] { brbDeleteClick(); });
    connect(brbClose, &QAction::triggered, this, [this] { brbCloseClick(); });
    // textChanged also fires for setText, which is why FillControls has to raise FFilling around
    // its own writes.
    connect(edtSubject, &QLineEdit::textChanged, this, [this] { FolderFieldChange(); });
    connect(cbbStatus, &QComboBox::currentIndexChanged, this, [this] { FolderFieldChange(); });
    UpdateSaveButtons();
    resize(600, 214);
}

TFmFolderEdit::~TFmFolderEdit() = default;

TFmFolderEdit* TFmFolderEdit::ShowForm(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
{
    TFmFolderEdit* form = nullptr;
    if (TEditFormMgrCenter* center = EditFormMgrCenter())
        form = qobject_cast<TFmFolderEdit*>(center->FFolderEditFormMgr->GetEditForm());
    // Reached when there is no form centre or when the pool's form is not a TFmFolderEdit; the
    // window is then made directly.
    if (!form)
        form = new TFmFolderEdit;
    form->FillControls(std::move(ATaskEdit));
    form->show();
    return form;
}

QString TFmFolderEdit::GetEditGuid() const
{
    // Empty while the window holds no record, as after ReleaseEditRecord.
    return FTaskEdit && FTaskEdit->HasRecord() ? FTaskEdit->FTaskID->AsString() : QString();
}

void TFmFolderEdit::FillControls(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit)
{
    FTaskEdit = std::move(ATaskEdit);
    pgcClient->setCurrentWidget(tsProperty);
    if (FTaskEdit && FTaskEdit->HasRecord()) {
        FFilling = true;
        const QString folder = TLanguageCtrDataDefine::GetGTDTypeStr(gtdFolder);
        const QString subject = FTaskEdit->FSubject->AsString();
        // The title must be one line of bounded length: line feeds become spaces and at most 200
        // characters of the subject follow the type name.
        QString line = subject;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        setWindowTitle(IsBlankStr(subject) ? folder : folder + QStringLiteral(": ") + line.left(200));
        edtSubject->setText(subject);
        // Only status 5 picks the second entry. Any other value shows as the first one, and a save
        // then writes 1.
        cbbStatus->setCurrentIndex(FTaskEdit->FStatus->AsInteger() == 5 ? 1 : 0);
        stbCreate->setText(StampText(LanguageCtr_Form::sdxFormCreateDateTime, FTaskEdit->FCreateDT));
        stbUpdate->setText(StampText(LanguageCtr_Form::sdxFormLastUpdateDateTime, FTaskEdit->FUpdateDT));
        FFilling = false;
    }
    FModify = false;
    UpdateSaveButtons();
}

void TFmFolderEdit::FolderFieldChange()
{
    // The first real change sets the flag and enables the buttons; later ones have nothing left to
    // do.
    if (FFilling || FModify)
        return;
    FModify = true;
    UpdateSaveButtons();
}

void TFmFolderEdit::UpdateSaveButtons()
{
    brbSaveAndClose->setEnabled(FModify);
    brbSaveAndNew->setEnabled(FModify);
}

// True only after the record was written. Each refusal or failure returns false and leaves the
// window open with the input intact.
bool TFmFolderEdit::brbSaveAndCloseClick()
{
    if (!FTaskEdit || !FTaskEdit->HasRecord())
        return false;
    // Checked before EditCache, so a blank subject leaves the record untouched.
    if (IsBlankStr(edtSubject->text())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputSubject));
        edtSubject->setFocus();
        return false;
    }
    {
        // The inner block ends the wait cursor before the window closes.
        TWaitCursor wait;
        // The order matters: the cache is opened, changed and posted before SaveTaskEdit writes
        // it, and MarkStored follows only if nothing failed. On failure FModify stays set, so the
        // save can be tried again.
        if (!RunGuarded(this, [this] {
                FTaskEdit->EditCache();
                FTaskEdit->FSubject->SetAsString(edtSubject->text());
                FTaskEdit->FStatus->SetAsInteger(cbbStatus->currentIndex() == 1 ? 5 : 1);
                FTaskEdit->PostCache();
                FTaskEdit->SaveTaskEdit(nullptr);
                FTaskEdit->MarkStored();
            }))
            return false;
    }
    FModify = false;
    close();
    return true;
}

void TFmFolderEdit::brbDeleteClick()
{
    if (!FTaskEdit)
        return;
    // Only a record in state efsEdit is searched for sub-items; in another state the delete goes
    // ahead without a question.
    if (FTaskEdit->EditFormState() == efsEdit && FTaskEdit->HasRecord()) {
        QStringList subTree;
        // This list gives the number in the question and counts the folder itself: size 1 means
        // nothing lives below it and nothing is asked, size 4 means three more records go too.
        QStringList going;
        const bool found = RunGuarded(this, [&] {
            TSQLiteTask task(DataMgrCenter()->GetDMSQLite(FTaskEdit->FCloudAccount->AsBoolean()));
            task.GetRecurseTaskID(FTaskEdit->FTaskID->AsString(), subTree);
            task.GetLiveRecurseTaskID(FTaskEdit->FTaskID->AsString(), going);
        });
        if (!found)
            return;
        // An open editor of a record below it would write its row back
        // alive later: it comes to the front and nothing is deleted.
        for (const QString& key : subTree.mid(1)) {
            // The loop skips the first key, the folder itself, since its editor is this window and
            // would block each delete.
            if (TEditFormMgrCenter::ExistsShow(key))
                return;
        }
        // Its sub-items go with it: as every list, it says how many and asks.
        if (going.size() > 1 && !ComfirmBox(DeleteQuestion(1, going.size()), false))
            return;
    }
    {
        TWaitCursor wait;
        // A failed delete keeps the window and its record.
        if (!RunGuarded(this, [this] { FTaskEdit->DeleteTaskEdit(nullptr); }))
            return;
    }
    FModify = false;
    close();
}

void TFmFolderEdit::brbCloseClick()
{
    close();
}

// Destroys the record so that an idle pooled window no longer reports its id through GetEditGuid.
void TFmFolderEdit::ReleaseEditRecord()
{
    FTaskEdit.reset();
    FModify = false;
}

void TFmFolderEdit::showEvent(QShowEvent* event)
{
    TFmExAppIcon::showEvent(event);
    // Done on each show, since a pooled window comes back with the focus wherever it was left.
    edtSubject->setFocus();
    edtSubject->setCursorPosition(edtSubject->text().size());
}

void TFmFolderEdit::keyPressEvent(QKeyEvent* event)
{
    // Only Escape without a modifier closes; other combinations go to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        brbCloseClick();
        return;
    }
    TFmExAppIcon::keyPressEvent(event);
}
