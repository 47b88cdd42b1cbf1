#pragma once
// The category choosers: "人脉分类" dialogs over a private copy of one
// account's categories (Clone of the data centre's shared model), so the
// workspace's tree is never disturbed; the tree's commands write through
// the copy to the database and announce their changes as from any tree.
//
// - TFmContactCategoryChooser: the common dialog (find box, tree, OK and
//   Cancel). Enter in the find box searches and never presses OK. Closing
//   is refused while a caption is edited; the edit ends keeping its text.
//   Refresh reloads only the host's account and keeps ticks and selection.
// - TFmSelectContactCategory: ticks in a TFamContactCategoryCheckView; on
//   OK the ticked categories in tree order (account nodes left out).
// Main thread only; needs the data centre.
#include "forms/Form.TreePicker.h"

#include <memory>

class TDataMgrContactCategory;
class TFamContactCategory;

class TFmContactCategoryChooser : public TFmTreePicker {
    Q_OBJECT
public:
    // The dialog with its tree (a check tree when checkable).
    TFmContactCategoryChooser(QWidget* AHandle, bool ACheckable);
    ~TFmContactCategoryChooser() override;

    // Fills the copy with the account's categories and builds the tree.
    void Prepare(bool ACloudAccount);
    void Find() override;

    TFamContactCategory* FFamContactCategory;
    std::unique_ptr<TDataMgrContactCategory> FDataMgrContactCategory;

protected:
    bool CanClose(int AResult) override;
};

class TFmSelectContactCategory : public TFmContactCategoryChooser {
    Q_OBJECT
public:
    explicit TFmSelectContactCategory(QWidget* AHandle = nullptr);
    // On OK the ticked categories' keys and captions are added to the two
    // lists (same order) and the answer is true; otherwise false and the
    // lists stay as they were.
    static bool ShowForm(const QStringList& AContactCategoryIDs, bool ACloudAccount, QWidget* AHandle,
                         QStringList& ASelContactCategoryIDs, QStringList& ASelContactCategorySubjects);
    void Prepare(const QStringList& AContactCategoryIDs, bool ACloudAccount);
    // What OK answers.
    void Result(QStringList& AIDs, QStringList& ASubjects) const;
};
