/*
 * Lets the user choose categories in a tree that works on the dialog's own copy of one account's
 * categories. The base picker builds the window around a tree made by the function passed to it,
 * Prepare then fills the copy and the tree, and ShowForm reads the answer only after OK. The
 * second class adds ticks: it asks for a check tree, sets the ticks once the tree exists and reads
 * them back at the end.
 */
#include "contacts/ui/Form.SelectContactCategory.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "core/DataMgr.Center.h"

#include <QGroupBox>
#include <QLineEdit>

TFmContactCategoryChooser::TFmContactCategoryChooser(QWidget* AHandle, bool ACheckable)
    : TFmTreePicker(AHandle, QString(),
                    [ACheckable](QGroupBox* box) -> QWidget* {
                        // Runs while the base class is being constructed, so it uses only its
                        // captured flag and no member of this class. Both kinds of tree are a
                        // TFamContactCategory, which makes the static_cast of Tree() below valid.
                        TFamContactCategory* tree = ACheckable ? new TFamContactCategoryCheckView(box)
                                                               : new TFamContactCategory(box);
                        tree->brbOptions->setVisible(false);
                        return tree;
                    }),
      FFamContactCategory(static_cast<TFamContactCategory*>(Tree())),
      FDataMgrContactCategory(std::make_unique<TDataMgrContactCategory>())
{
    setWindowTitle(QStringLiteral("人脉分类"));
}

TFmContactCategoryChooser::~TFmContactCategoryChooser()
{
    // The tree goes before the copy it shows.
    delete FFamContactCategory;
    FFamContactCategory = nullptr;
}

void TFmContactCategoryChooser::Prepare(bool ACloudAccount)
{
    TDataMgrContactCategory* shared = nullptr;
    if (TDataMgrCenter* center = DataMgrCenter())
        shared = center->DataMgr<TDataMgrContactCategory>(dmContactCategory);
    // Without a data centre there is nothing to clone, and the tree is built from the empty copy
    // with a null shared source.
    if (shared)
        FDataMgrContactCategory->Clone(*shared, ACloudAccount);
    FFamContactCategory->SetDataMgrContactCategory(FDataMgrContactCategory.get());
    FFamContactCategory->SetSharedSource(shared);
    FFamContactCategory->GenerateTreeView(ACloudAccount);
    FFamContactCategory->tvContactCategory->expandAll();
}

void TFmContactCategoryChooser::Find()
{
    FFamContactCategory->FindText(btnFind->text());
}

bool TFmContactCategoryChooser::CanClose(int AResult)
{
    // EndEdit answers true when it had a caption edit to end. That press, OK or Cancel alike, only
    // finishes the edit; the next one closes the dialog.
    if (FFamContactCategory->EndEdit())
        return false;
    return true;
}

TFmSelectContactCategory::TFmSelectContactCategory(QWidget* AHandle) : TFmContactCategoryChooser(AHandle, true)
{
    setObjectName(QStringLiteral("FmSelectContactCategory"));
    resize(563, 630);
}

void TFmSelectContactCategory::Prepare(const QStringList& AContactCategoryIDs, bool ACloudAccount)
{
    TFmContactCategoryChooser::Prepare(ACloudAccount);
    // The ticks belong to tree nodes, so they can be set only after the base Prepare has built
    // them.
    FFamContactCategory->SetCheckState(ACloudAccount, AContactCategoryIDs);
}

void TFmSelectContactCategory::Result(QStringList& AIDs, QStringList& ASubjects) const
{
    FFamContactCategory->GetCheckState(AIDs, ASubjects);
}

bool TFmSelectContactCategory::ShowForm(const QStringList& AContactCategoryIDs, bool ACloudAccount, QWidget* AHandle,
                                        QStringList& ASelContactCategoryIDs, QStringList& ASelContactCategorySubjects)
{
    TFmSelectContactCategory form(AHandle);
    form.Prepare(AContactCategoryIDs, ACloudAccount);
    if (form.ShowModal() != mrOk)
        return false;
    form.Result(ASelContactCategoryIDs, ASelContactCategorySubjects);
    return true;
}
