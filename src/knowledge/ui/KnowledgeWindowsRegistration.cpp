/*
 * Connects the knowledge module to the program through global registries and factories, so the
 * code that opens these windows needs no knowledge of their classes. Each lambda runs later, when
 * the program asks for that window.
 */
#include "knowledge/ui/KnowledgeWindowsRegistration.h"

#include "forms/Form.MainForm.h"
#include "forms/Form.Workspace.h"
#include "forms/ProgramMain.h"
#include "knowledge/ui/Form.Diary.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Form.SelectKnowledge.h"
#include "knowledge/ui/Form.SuccMaximKnowledge.h"
#include "knowledge/ui/Frame.Dream.h"
#include "tasks/ui/DreamPanel.h"
#include "tasks/ui/KnowledgePicker.h"

void RegisterKnowledgeWindows()
{
    WorkspaceRegistry().Register(nviKnowledge, [](QWidget* AParent) { return new TFmKnowledge(AParent); });
    WorkspaceRegistry().Register(nviDiary, [](QWidget* AParent) { return new TFmDiary(AParent); });
    DreamPanelFactory() = [](QWidget* AOwner) -> TDreamPanel* { return new TFamDream(AOwner); };
    KnowledgePicker() = [](bool ACloudAccount, QWidget* AHandle, TKnowledgePick& APick) {
        // ShowForm works on local copies, and APick is written only after it returns true. A false
        // return therefore leaves the caller's previous pick as it was.
        QString key = APick.KnowledgeID;
        QString subject = APick.Subject;
        bool cloud = ACloudAccount;
        if (!TFmSelectKnowledge::ShowForm(ACloudAccount, AHandle, key, subject, &cloud))
            return false;
        APick.CloudAccount = cloud;
        APick.KnowledgeID = key;
        APick.Subject = subject;
        return true;
    };
    ProgramHooks().MainFormHooks.push_back([](TMainFormHooks& hooks, TDataMgrCenter&) {
        hooks.ShowFirstShowWindow = [] { TFmSuccMaximKnowledge::ShowAtStart(nullptr); };
    });
}
