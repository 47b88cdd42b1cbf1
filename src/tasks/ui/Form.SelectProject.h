#pragma once
// TFmSelectProject: the project picker of the record editors: the folder
// tree of one account, from which the user chooses the folder, project or
// meeting a record is filed under (an account root: the top level).
//
// - The tree shows a private copy of that account's rows of the data
//   centre's folder/project model (Clone), so the workspaces' trees are
//   never disturbed; the tree's own commands act on the copy and write
//   through to the database and the other models as from any folder tree.
//   The copy does not hear changes made elsewhere while the picker is open.
// - Search (the button, or Enter in the field, which does not press OK): a
//   node matches when its caption contains the text (letter case counts)
//   or the text matches the caption's pinyin initials. It looks at the
//   nodes after the selected one in tree order, opening collapsed branches
//   to show a match; past the last match it asks whether to start again
//   from the first node.
// - OK needs a selected node that is not the edited record nor below it
//   (that would make the record its own ancestor); closing is refused
//   while a caption is being edited, and ends the edit keeping its text.
// Main thread only; needs the data centre.
#include "forms/Form.TreePicker.h"

#include <memory>

class TDataMgrFolderProject;
class TFamFolderTreeView;

class TFmSelectProject : public TFmTreePicker {
    Q_OBJECT
public:
    explicit TFmSelectProject(QWidget* AHandle = nullptr);
    ~TFmSelectProject() override;

    // ATaskID: the node selected at first (the record's parent; empty or
    // not found: the account root). AEditedTaskID: the record being edited,
    // empty for a new one. On OK ASelTaskID and ASelSubject are the chosen
    // node's key and caption, both empty for the account root.
    static bool ShowForm(const QString& ATaskID, bool ACloudAccount, QString& ASelSubject, QString& ASelTaskID,
                         QWidget* AHandle, const QString& AEditedTaskID = QString());

    // Fills the copy and the tree; selects the node of ATaskID.
    void Prepare(const QString& ATaskID, bool ACloudAccount, const QString& AEditedTaskID);
    // The search of the field's text.
    void Find() override;
    // Whether the node of the key may be chosen.
    bool CanChoose(const QString& ATaskID) const;

    TFamFolderTreeView* FFamFolderProject;
    std::unique_ptr<TDataMgrFolderProject> FDataMgrFolderProject;

protected:
    bool CanClose(int AResult) override;

private:
    // Selects the first match from index on (index included); false when
    // there is none.
    bool FindFrom(const QModelIndex& index, const QString& text);

    bool FCloudAccount = true;
    QString FEditedTaskID;
};
