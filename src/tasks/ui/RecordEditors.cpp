/*
 * Routes a record or reminder to the window that edits it. A request passes the same gates in
 * turn: a blank key stops it, an open editor comes to the front, the buffer is read, and the
 * registered opener takes the buffer over. OpenTask and OpenRemind end in OpenTaskEdit or
 * OpenRemindEdit, which callers with a filled buffer may also use directly. Openers must be
 * registered before the first request, or it only leaves a line in the log.
 */
#include "tasks/ui/RecordEditors.h"

#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "tasks/store/DataMgr.Remind.h"
#include "tasks/store/Remind.ModuleLogic.h"

namespace {

// Words for the log line about a missing opener. The return after the switch covers a value
// outside the enum.
const char* EditorName(TRecordEditor AEditor)
{
    switch (AEditor) {
    case TRecordEditor::Folder: return "folder";
    case TRecordEditor::Project: return "project";
    case TRecordEditor::Meeting: return "meeting";
    case TRecordEditor::Inbox: return "inbox item";
    case TRecordEditor::Notandum: return "note";
    case TRecordEditor::InboxCirculate: return "recurring template";
    case TRecordEditor::ConnectList: return "contact record";
    case TRecordEditor::Task: return "task";
    }
    return "task";
}

QString Text(const TMemData& AData, const char* AField)
{
    return AData.FieldByName(QLatin1String(AField))->AsString();
}

} // namespace

TRecordEditors::TRecordEditors() = default;

void TRecordEditors::Register(TRecordEditor AEditor, TOpener AOpener)
{
    // The enum value is the index: Folder is slot 0 and Task slot 7, so a new editor needs
    // RecordEditorCount raised with it.
    FOpeners[size_t(AEditor)] = std::move(AOpener);
}

void TRecordEditors::RegisterRemind(TRemindOpener AOpener)
{
    FRemindOpener = std::move(AOpener);
}

bool TRecordEditors::Registered(TRecordEditor AEditor) const
{
    return bool(FOpeners[size_t(AEditor)]);
}

void TRecordEditors::SetExistsShow(TExistsShow AExistsShow)
{
    FExistsShow = std::move(AExistsShow);
}

void TRecordEditors::SetLog(std::function<void(const QString&)> ALog)
{
    FLog = std::move(ALog);
}

// An unknown kind is no error here: it falls to the task editor, so the result is a valid index
// into FOpeners.
TRecordEditor TRecordEditors::EditorOf(int AGTDType)
{
    switch (AGTDType) {
    case gtdFolder: return TRecordEditor::Folder;
    case gtdProject: return TRecordEditor::Project;
    case gtdMeeting: return TRecordEditor::Meeting;
    case gtdInbox: return TRecordEditor::Inbox;
    case gtdNotandum: return TRecordEditor::Notandum;
    case gtdInboxCirculate: return TRecordEditor::InboxCirculate;
    case gtdConnectList: return TRecordEditor::ConnectList;
    default: return TRecordEditor::Task;
    }
}

bool TRecordEditors::ExistsShow(const QString& AKey) const
{
    // An idle pooled editor holds no record and answers the empty key:
    // a blank key must never count as an open editor.
    if (IsBlankStr(AKey))
        return false;
    return FExistsShow ? FExistsShow(AKey) : TEditFormMgrCenter::ExistsShow(AKey);
}

void TRecordEditors::Log(const QString& ALine) const
{
    if (FLog)
        FLog(ALine);
    else
        TDataMgrCenter::WriteLog(ALine);
}

TRecordEditors::TOpened TRecordEditors::OpenTask(bool ACloudAccount, const QString& ATaskID, TGTDTypeSet AOffered)
{
    if (IsBlankStr(ATaskID))
        return TOpened::Nothing;
    // Asked by key before the read, so a record that is already open needs no buffer.
    if (ExistsShow(ATaskID))
        return TOpened::BroughtToFront;
    auto edit = std::make_unique<TFormMgrTaskEdit>();
    if (!edit->GetTaskEdit(ACloudAccount, ATaskID))
        return TOpened::Nothing;
    return OpenTaskEdit(std::move(edit), AOffered);
}

TRecordEditors::TOpened TRecordEditors::OpenTaskEdit(std::unique_ptr<TFormMgrTaskEdit> ATaskEdit,
                                                     TGTDTypeSet AOffered)
{
    if (!ATaskEdit || !ATaskEdit->HasRecord())
        return TOpened::Nothing;
    const QString taskID = ATaskEdit->FTaskID->AsString();
    // Asked here too, because a caller with its own buffer does not come through OpenTask.
    if (ExistsShow(taskID))
        return TOpened::BroughtToFront;
    // Removed by the user (DeleteFlag 2): hidden everywhere, so no editor
    // shows it (a save would bring it back).
    if (ATaskEdit->FDeleteFlag->AsInteger() == 2)
        return TOpened::Nothing;
    const int kind = ATaskEdit->FGTDType->AsInteger();
    // Tested before the opener is looked up, so a kind that is not offered leaves no line in the
    // log.
    if (!InGTDTypeSet(AOffered, kind))
        return TOpened::Nothing;
    const TRecordEditor editor = EditorOf(kind);
    const TOpener& opener = FOpeners[size_t(editor)];
    if (!opener) {
        Log(QStringLiteral("The %1 editor is not available yet; record %2 was not opened")
                .arg(QLatin1String(EditorName(editor)), taskID));
        return TOpened::Nothing;
    }
    // The opener owns the buffer from here on; ATaskEdit is empty after the move.
    opener(std::move(ATaskEdit));
    return TOpened::RecordEditor;
}

TRecordEditors::TOpened TRecordEditors::OpenRemindEdit(std::unique_ptr<TFormMgrRemindEdit> ARemindEdit)
{
    if (!ARemindEdit)
        return TOpened::Nothing;
    if (!FRemindOpener) {
        Log(QStringLiteral("The reminder editor is not available yet; reminder %1 was not opened")
                .arg(ARemindEdit->RemindID()));
        return TOpened::Nothing;
    }
    FRemindOpener(std::move(ARemindEdit));
    return TOpened::RemindEditor;
}

TRecordEditors::TOpened TRecordEditors::OpenRemind(TDataMgrRemind& AList, bool ACloudAccount,
                                                   const QString& ARemindID)
{
    if (IsBlankStr(ARemindID))
        return TOpened::Nothing;
    if (ExistsShow(ARemindID))
        return TOpened::BroughtToFront;
    // The fields below come from the list's current row, so the reminder must be located first.
    if (!AList.LocateRemind(ACloudAccount, ARemindID))
        return TOpened::Nothing;
    const TMemData& row = *AList.MemData();
    const QString foreignID = Text(row, "ForeignID");
    const int foreignType = row.FieldByName(QStringLiteral("ForeignType"))->AsInteger();
    // Shared by the two cases that end in the reminder editor: a reminder with no ForeignID, and
    // one whose record is gone.
    const auto openReminder = [&]() {
        std::unique_ptr<TFormMgrRemindEdit> edit;
        if (!AList.GetRemindEdit(ACloudAccount, ARemindID, edit))
            return TOpened::Nothing;
        return OpenRemindEdit(std::move(edit));
    };
    if (IsBlankStr(foreignID))
        return openReminder();
    // With a ForeignID set and a ForeignType of 2, for example, the request ends here, and the
    // reminder editor does not open either.
    if (foreignType != 1)
        return TOpened::Nothing;
    if (ExistsShow(foreignID))
        return TOpened::BroughtToFront;
    auto taskEdit = std::make_unique<TFormMgrTaskEdit>();
    // DeleteFlag 2 is tested here although OpenTaskEdit tests it too: there the answer would be
    // Nothing, while here the reminder itself must still open.
    if (!taskEdit->GetTaskEdit(ACloudAccount, foreignID) || taskEdit->FDeleteFlag->AsInteger() == 2)
        return openReminder();
    return OpenTaskEdit(std::move(taskEdit));
}

void TRecordEditors::FillRemindHooks(TRemindModuleHooks& AHooks)
{
    // Both hooks hold this opener by pointer and drop the TOpened result, so the opener must
    // outlive the hooks.
    AHooks.ShowRemindEdit = [this](std::unique_ptr<TFormMgrRemindEdit> ARemindEdit) {
        OpenRemindEdit(std::move(ARemindEdit));
    };
    AHooks.ShowTaskEdit = [this](bool ACloudAccount, const QString& ATaskID) { OpenTask(ACloudAccount, ATaskID); };
}

TRecordEditors& RecordEditors()
{
    static TRecordEditors editors;
    return editors;
}
