/*
 * Lets the user pick a project from a folder tree. Prepare clones the shared folder data into a
 * copy owned by the dialog, builds the tree from it and selects a starting node. Find walks the
 * tree from the selection onwards, while CanClose holds back an OK on a node that CanChoose
 * refuses. ShowForm runs these steps in order and hands back the chosen key and subject.
 */
#include "tasks/ui/Form.SelectProject.h"

#include "core/Common.PublicFunc.h"
#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/store/SQLite.Task.h"
#include "tasks/ui/Frame.FolderTreeView.h"

#include <QGroupBox>
#include <QLineEdit>

// The base class calls the lambda to create the tree inside its group box. The static_cast below
// holds because the lambda creates exactly that type.
TFmSelectProject::TFmSelectProject(QWidget* AHandle)
    : TFmTreePicker(AHandle, QStringLiteral("搜索"),
                    [](QGroupBox* box) -> QWidget* { return new TFamFolderTreeView(box); }),
      FFamFolderProject(static_cast<TFamFolderTreeView*>(Tree())),
      FDataMgrFolderProject(std::make_unique<TDataMgrFolderProject>())
{
    setObjectName(QStringLiteral("FmSelectProject"));
    setWindowTitle(QStringLiteral("选择项目"));
    resize(360, 480);
}

// Members and the base class are destroyed after this body, so the tree has to be deleted here,
// while FDataMgrFolderProject still exists.
TFmSelectProject::~TFmSelectProject()
{
    // The tree goes before the copy it shows.
    delete FFamFolderProject;
    FFamFolderProject = nullptr;
}

void TFmSelectProject::Prepare(const QString& ATaskID, bool ACloudAccount, const QString& AEditedTaskID)
{
    FCloudAccount = ACloudAccount;
    FEditedTaskID = AEditedTaskID;
    if (const TDataMgrCenter* center = DataMgrCenter()) {
        if (const auto* shared = center->DataMgr<TDataMgrFolderProject>(dmFolderProject))
            FDataMgrFolderProject->Clone(*shared, ACloudAccount);
    }
    FFamFolderProject->SetDataMgrFolderProject(FDataMgrFolderProject.get());
    FFamFolderProject->GenerateTreeView(ACloudAccount);
    // A blank key, or one that the tree does not find, falls back to the root of the account.
    if (IsBlankStr(ATaskID) || !FFamFolderProject->SelectNode(ACloudAccount, ATaskID, true))
        FFamFolderProject->SelectNode(ACloudAccount, AccountRootID(ACloudAccount), true);
}

// Refuses the edited record itself and everything below it. If A holds B, moving A under B would
// close a loop, so both A and B are refused for A. Without an edited record every node passes.
bool TFmSelectProject::CanChoose(const QString& ATaskID) const
{
    if (IsBlankStr(FEditedTaskID) || IsBlankStr(ATaskID))
        return true;
    if (SameKeyText(ATaskID, FEditedTaskID))
        return false;
    // Below the record in the database, whatever the copy shows; the
    // database compares keys exactly, so the record's key as stored.
    QString edited = FEditedTaskID;
    if (const std::optional<TFolderProjectData> node =
            FFamFolderProject->NodeData(FFamFolderProject->NodeOf(FCloudAccount, FEditedTaskID)))
        edited = node->TaskID;
    if (TDataMgrCenter* center = DataMgrCenter()) {
        QStringList subTree;
        TSQLiteTask(center->GetDMSQLite(FCloudAccount)).GetRecurseTaskID(edited, subTree);
        for (const QString& key : subTree) {
            if (SameKeyText(key, ATaskID))
                return false;
        }
    }
    return true;
}

bool TFmSelectProject::CanClose(int AResult)
{
    // An open caption edit is ended first and the dialog stays, whatever the result was, cancel
    // included. The user then closes it with a second try.
    if (FFamFolderProject->Editing()) {
        FFamFolderProject->EndEdit();
        return false;
    }
    // Cancelling needs no valid selection; the checks below apply to OK alone.
    if (AResult != mrOk)
        return true;
    const std::optional<TFolderProjectData> node = FFamFolderProject->GetSelectedNodeData();
    if (!node || !CanChoose(FFamFolderProject->GetSelectedTaskID())) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormPleaseSelectProject));
        return false;
    }
    return true;
}

// Tests the given node too, then goes on to the last one without wrapping round. An invalid index,
// as after the last node, gives false at once. The caption matches by case-sensitive containment
// or by MatchPY.
bool TFmSelectProject::FindFrom(const QModelIndex& index, const QString& text)
{
    for (QModelIndex x = index; x.isValid(); x = FFamFolderProject->NextNode(x)) {
        const QString caption = FFamFolderProject->NodeCaption(x);
        if (caption.contains(text, Qt::CaseSensitive) || TPublicFunc::MatchPY(text, caption)) {
            const std::optional<TFolderProjectData> data = FFamFolderProject->NodeData(x);
            FFamFolderProject->SelectNode(data->CloudAccount, data->TaskID);
            return true;
        }
    }
    return false;
}

void TFmSelectProject::Find()
{
    const QString text = btnFind->text();
    if (IsBlankStr(text)) {
        InfoBox(LoadResString(LanguageCtr_Public::sdxFormInputFind));
        return;
    }
    const std::optional<TFolderProjectData> selected = FFamFolderProject->GetSelectedNodeData();
    if (selected) {
        const QModelIndex node = FFamFolderProject->NodeOf(selected->CloudAccount, selected->TaskID);
        // Starts behind the selected node, so repeating the search moves on to the next match
        // instead of finding the same one.
        if (FindFrom(FFamFolderProject->NextNode(node), text))
            return;
        if (node == FFamFolderProject->FirstNode())
            return;
        // After a yes the search below runs over the whole tree from the top, so it can also come
        // back to the node selected now.
        if (!ComfirmBox(LoadResString(LanguageCtr_Public::sdxFormNotFindReFind), true))
            return;
    }
    if (!FindFrom(FFamFolderProject->FirstNode(), text))
        InfoBox(LoadResString(LanguageCtr_Public::sdxFormNotFind));
}

// ASelSubject and ASelTaskID are written only after OK; on false the caller's values stay as they
// were.
bool TFmSelectProject::ShowForm(const QString& ATaskID, bool ACloudAccount, QString& ASelSubject, QString& ASelTaskID,
                                QWidget* AHandle, const QString& AEditedTaskID)
{
    TFmSelectProject form(AHandle);
    form.Prepare(ATaskID, ACloudAccount, AEditedTaskID);
    if (form.ShowModal() != mrOk)
        return false;
    ASelTaskID = form.FFamFolderProject->GetSelectedTaskID();
    // An empty key also clears the subject, so the caller never gets a subject without a key.
    ASelSubject = ASelTaskID.isEmpty() ? QString() : form.FFamFolderProject->GetSelectedSubject();
    return true;
}
