/*
 * Offers the category chooser without ticks, so the answer is the node selected when OK is
 * pressed.
 */
#include "contacts/ui/Form.SelectSingleContactCategory.h"

#include "contacts/ui/Frame.ContactCategoryView.h"

TFmSelectSingleContactCategory::TFmSelectSingleContactCategory(QWidget* AHandle)
    : TFmContactCategoryChooser(AHandle, false)
{
    setObjectName(QStringLiteral("FmSelectSingleContactCategory"));
    resize(547, 630);
}

void TFmSelectSingleContactCategory::Prepare(bool ACloudAccount, const QString& AContactCategoryID)
{
    // Builds the tree first, since the node to select has to exist.
    TFmContactCategoryChooser::Prepare(ACloudAccount);
    FFamContactCategory->SelectedContactCategory(ACloudAccount, AContactCategoryID);
}

bool TFmSelectSingleContactCategory::ShowForm(bool ACloudAccount, QWidget* AHandle, QString& AContactCategoryID,
                                              QString& AContactCategorySubject)
{
    TFmSelectSingleContactCategory form(AHandle);
    form.Prepare(ACloudAccount, AContactCategoryID);
    if (form.ShowModal() != mrOk)
        return false;
    // The parameter gave the starting selection and now takes the answer. Returning earlier on
    // Cancel is what leaves both strings as they were.
    AContactCategoryID = form.FFamContactCategory->GetSelectedContactCategoryID();
    AContactCategorySubject = form.FFamContactCategory->GetSelectedSubject();
    return true;
}
