/*
 * Connects the task windows to the rest of the program by filling shared registries with
 * functions. Nothing is opened here: each entry creates or shows its window when the program later
 * calls it. Editors are entered twice, as a factory under a form kind and as an opener under a
 * record kind; workspaces go in by navigation item. The main window's commands are put in a list
 * of hook functions that fill its hook table when they run, so registration has to come before
 * that.
 */
#include "tasks/ui/TaskWindowsRegistration.h"

#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.MainForm.h"
#include "forms/Form.Workspace.h"
#include "forms/ProgramMain.h"
#include "tasks/store/Remind.ModuleLogic.h"
#include "tasks/ui/Form.Calendar.h"
#include "tasks/ui/Form.FolderEdit.h"
#include "tasks/ui/Form.GeneralOptions.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.InboxEdit.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.Notandum.h"
#include "tasks/ui/Form.MeetingEdit.h"
#include "tasks/ui/Form.NotandumEdit.h"
#include "tasks/ui/Form.ProjectEdit.h"
#include "tasks/ui/Form.ProjectTaskOptions.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.Remind.h"
#include "tasks/ui/Form.RemindEdit.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Frame.InboxCirculate.h"
#include "tasks/ui/Frame.TaskTreeList.h"
#include "tasks/ui/RecordEditors.h"

#include <QLayout>

void RegisterRecordEditors()
{
    RegisterEditForm(efkTask, [] { return new TFmTaskEdit; });
    RegisterEditForm(efkMeeting, [] { return new TFmMeetingEdit; });
    RegisterEditForm(efkProject, [] { return new TFmProjectEdit; });
    RegisterEditForm(efkInbox, [] { return new TFmInboxEdit; });
    RegisterEditForm(efkNotandum, [] { return new TFmNotandumEdit; });
    RegisterEditForm(efkFolder, [] { return new TFmFolderEdit; });
    RegisterEditForm(efkInboxCirculate, [] { return new TFmInboxCirculateEdit; });
    // Makes an opener for one kind. The kind is captured by value because the opener runs long
    // after this function has returned; the edit buffer is moved through, so ownership ends with
    // the editor form.
    auto open = [](TTaskEditorKind kind) {
        return [kind](std::unique_ptr<TFormMgrTaskEdit> edit) { TFmTaskEdit::ShowForm(kind, std::move(edit)); };
    };
    RecordEditors().Register(TRecordEditor::Task, open(TTaskEditorKind::Task));
    RecordEditors().Register(TRecordEditor::Meeting, open(TTaskEditorKind::Meeting));
    RecordEditors().Register(TRecordEditor::Project, open(TTaskEditorKind::Project));
    RecordEditors().Register(TRecordEditor::Inbox, open(TTaskEditorKind::Inbox));
    RecordEditors().Register(TRecordEditor::Notandum, open(TTaskEditorKind::Notandum));
    RecordEditors().Register(TRecordEditor::InboxCirculate, open(TTaskEditorKind::InboxCirculate));
    // Folders have a ShowForm of their own that takes no kind, so the shared opener above does not
    // fit them.
    RecordEditors().Register(TRecordEditor::Folder, [](std::unique_ptr<TFormMgrTaskEdit> edit) {
        TFmFolderEdit::ShowForm(std::move(edit));
    });
    // "打开" of every folder tree: a folder, project or meeting in the editor
    // of its kind.
    FolderTreeHooks().OpenRecord = [](std::unique_ptr<TFormMgrTaskEdit> edit) {
        // The type set passed along limits this entry to folders, projects and meetings; the hot
        // keys' call in OpenNewItemEditor passes none.
        RecordEditors().OpenTaskEdit(std::move(edit), GTDTypesFolderProject);
    };
}

void OpenNewItemEditor(TGTDType AKind, const QString& AParentID, bool ACloudAccount)
{
    auto edit = std::make_unique<TFormMgrTaskEdit>();
    // The order index is asked for with the same account and parent as the new record, so its
    // place is worked out among the items of that parent. The opener then takes over the buffer.
    edit->NewTaskEdit(ACloudAccount, AKind, pjtParallel, AParentID,
                      TFormMgrTaskEdit::GetMaxOrderIndex(ACloudAccount, AParentID));
    RecordEditors().OpenTaskEdit(std::move(edit));
}

void RegisterOptionsDialogs()
{
    ProgramHooks().MainFormHooks.push_back([](TMainFormHooks& hooks, TDataMgrCenter&) {
        // The main form is looked up when the command runs, not here, as registration happens
        // before that window is made.
        hooks.TaskOptionsDialog = [] { TFmProjectTaskOptions::ShowForm(TFmBase::MainForm()); };
        hooks.GeneralOptionsDialog = [] { return TFmGeneralOptions::ShowForm(TFmBase::MainForm()); };
    });
    // The folder tree opens the dialog on its first page, the lists on the
    // task page.
    FolderTreeHooks().ShowTaskOptions = [](QWidget* AOwner) {
        // The test is on the widget passed in, not on its parents: a child widget inside a task
        // list would get the first page. A null owner fails the cast and reaches the other branch,
        // which opens the dialog without a parent.
        if (qobject_cast<TFamTaskTreeList*>(AOwner))
            TFmProjectTaskOptions::ShowFormTask(AOwner->window());
        else
            TFmProjectTaskOptions::ShowForm(AOwner ? AOwner->window() : nullptr);
    };
}

void RegisterTaskWindows()
{
    RegisterRecordEditors();
    // Hook functions are appended, not replaced, so a second call of this function would leave
    // each of them in the list twice.
    ProgramHooks().MainFormHooks.push_back(
        [](TMainFormHooks& hooks, TDataMgrCenter&) { hooks.OpenNewItemEditor = OpenNewItemEditor; });
    RegisterOptionsDialogs();
    RegisterEditForm(efkRemind, [] { return new TFmRemindEdit; });
    WorkspaceRegistry().Register(nviInbox, [](QWidget* AParent) { return new TFmInbox(AParent); });
    // The inbox workspace's second page holds the recurring templates.
    InboxWorkspaceHooks().NewCirculatePage = [](QWidget* APage) {
        auto* frame = new TFamInboxCirculate(APage);
        // The page must already have a layout when this runs, as it is used without a check. The
        // frame is placed before its state is initialised.
        APage->layout()->addWidget(frame);
        frame->InitFrameState();
        TInboxCirculatePage page;
        // Each function keeps a plain pointer to the frame, which is a child of the page widget.
        // They may be called while that widget lives, and whoever holds them must drop them with
        // it.
        page.LoadForNode = [frame](const TFolderProjectData& ANode) { frame->tvFolderChange(ANode); };
        page.NewTemplate = [frame] { frame->brbNewTaskClick(); };
        page.Delete = [frame] { frame->brbDeleteClick(); };
        page.SaveAsExcel = [frame] { frame->SaveAsExcel(); };
        page.SaveAsHtml = [frame] { frame->SaveAsHtml(); };
        page.SaveAsTxt = [frame] { frame->SaveAsTxt(); };
        page.Print = [frame] { frame->Print(); };
        page.Preview = [frame] { frame->Preview(); };
        page.SaveFrameState = [frame] { frame->SaveFrameState(); };
        return page;
    };
    WorkspaceRegistry().Register(nviProject, [](QWidget* AParent) { return new TFmProjectWBS(AParent); });
    WorkspaceRegistry().Register(nviCalendar, [](QWidget* AParent) { return new TFmCalendar(AParent); });
    WorkspaceRegistry().Register(nviNextAction, [](QWidget* AParent) { return new TFmNextAction(AParent); });
    WorkspaceRegistry().Register(nviNotandum, [](QWidget* AParent) { return new TFmNotandum(AParent); });
    WorkspaceRegistry().Register(nviRemind, [](QWidget* AParent) { return new TFmRemind(AParent); });
    // Reminders have their own edit buffer type and so a separate registration; the buffer moves
    // on into the form.
    RecordEditors().RegisterRemind([](std::unique_ptr<TFormMgrRemindEdit> ARemindEdit) {
        TFmRemindEdit::ShowForm(std::move(ARemindEdit));
    });
    // Hands the reminder module its links to the record openers, so that it can open records
    // through the registry without naming the editor forms.
    RecordEditors().FillRemindHooks(RemindModuleHooks());
}
