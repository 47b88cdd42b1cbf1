#pragma once
// TFmSelectSingleContactCategory: picks one category (or the account node)
// of one account in the category tree; see Form.SelectContactCategory.h.
#include "contacts/ui/Form.SelectContactCategory.h"

class TFmSelectSingleContactCategory : public TFmContactCategoryChooser {
    Q_OBJECT
public:
    explicit TFmSelectSingleContactCategory(QWidget* AHandle = nullptr);
    // AContactCategoryID: selected at start; on OK the selected node's key
    // (the account root's for the account node, empty without selection)
    // and AContactCategorySubject its caption. Cancel changes neither.
    static bool ShowForm(bool ACloudAccount, QWidget* AHandle, QString& AContactCategoryID,
                         QString& AContactCategorySubject);
    void Prepare(bool ACloudAccount, const QString& AContactCategoryID);
};
