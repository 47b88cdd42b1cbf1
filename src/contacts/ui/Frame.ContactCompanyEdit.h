#pragma once
// TFamContactCompanyEdit: the company tab of the contact editor: company,
// department, job title, web site, the company address over the region
// directory, company phone, e-mail and fax, the assistant, the company's
// kind, industry, business, bank and tax number, two business phones and
// user fields 5 and 6. Several of these columns are on the common tab too;
// on save this tab is written after it, so a filled company tab wins.
#include "contacts/ui/ContactEditPage.h"

class TFamContactCompanyEdit : public TContactFieldsPage {
    Q_OBJECT
public:
    explicit TFamContactCompanyEdit(QWidget* AOwner = nullptr);
    void ShowContactCompany() { ShowContact(); }
    void SaveContactCompany() { SaveContact(); }
};
