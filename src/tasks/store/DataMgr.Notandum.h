#pragma once
// TDataMgrNotandum: the shared model behind the notes list: the live notes
// (kind 8) of one account, or of one folder's or project's sub-tree.
//
// - Every load replaces the whole content with the write-through detached
//   and attaches it again at its end, also when it fails (the model is then
//   left empty).
// - A row posted from the grid is written through at once as an edit of its
//   note (TFormMgrTaskEdit::SaveTaskEdit with this model as the announcer):
//   every other model hears of it, this one not again. The grid creates no
//   notes: posting a row typed in is refused.
// - The model follows every announced change (TDataMgrTaskBase's
//   reactions) by the scope of its last load: a note saved or moved into
//   the loaded account (and node's sub-tree) joins the list, one saved
//   elsewhere does not; moves set the parent and order of the held rows.
//   A held note that becomes another kind, is deleted or leaves the node's
//   sub-tree leaves the list at once, so that a later grid edit of the
//   stale row cannot write the old kind back over the change.
// - After a restore the last load runs again (a reload of the data
//   centre).
//
// Main thread only; needs the data centre.
#include "tasks/store/DataMgr.TaskBase.h"

class TDataMgrCenter;

class TDataMgrNotandum : public TDataMgrTaskBase {
public:
    TDataMgrNotandum();

    // The factory of the data centre's slot dmNotandum.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);

    void LoadTask(bool cloudAccount);
    // The notes inside a node's sub-tree.
    void LoadTask(bool cloudAccount, const QString& taskID);

protected:
    // The write-through.
    void DoBeforePost() override;
};
