/*
 * Fills the company page with its input fields in two columns, top to bottom. The constructor only
 * lays out: each call ties an object name, a caption and a contact column together, while showing
 * and saving the values is inherited. One row counter runs through the calls, so their order is
 * the order on screen.
 */
#include "contacts/ui/Frame.ContactCompanyEdit.h"

#include "contacts/store/ContactOptionCaption.h"
#include "contacts/store/ContactOptions.h"
#include "core/Utf8Text.h"

#include <QGridLayout>

TFamContactCompanyEdit::TFamContactCompanyEdit(QWidget* AOwner) : TContactFieldsPage(AOwner)
{
    setObjectName(QStringLiteral("FamContactCompanyEdit"));
    // The left field of a row passes r and the right one r++, so the counter moves on once the row
    // is full: cbbCompany and cbbDepartment share row 0, cbbJobTitle opens row 1.
    int r = 0;
    AddField(r, 0, "cbbCompany", Fixed(U("公司")), cfCompany, pklCompany);
    AddField(r++, 1, "cbbDepartment", Fixed(U("部门")), cfDepartment, pklDepartment);
    AddField(r, 0, "cbbJobTitle", Fixed(U("职务")), cfJobTitle, pklJobTitle);
    AddField(r++, 1, "cbbCompanyWEB", Fixed(U("网址")), cfCompanyWEB, pklCompanyWEB);
    AddAddress(r, U("公司地址"),
               {cfCompanyCountry, cfCompanyProvince, cfCompanyCity, cfCompanyCounty, cfCompanyZipCode,
                cfCompanyAddress});
    // The address starts at row 2 and keeps two rows, so the company phone lands in row 4.
    r += 2;
    AddField(r, 0, "edtCompanyPhone", Option(&TContactOptions::CompanyPhoneCaption), cfCompanyPhone);
    AddField(r++, 1, "edtCompanyEmail", Option(&TContactOptions::CompanyEmailCaption), cfCompanyEmail);
    AddField(r, 0, "edtCompanyFax", Option(&TContactOptions::CompanyFaxCaption), cfCompanyFax);
    AddField(r++, 1, "edtAssistantName", Fixed(U("助理姓名")), cfAssistantName);
    AddField(r, 0, "edtAssistantPhone", Fixed(U("助理电话")), cfAssistantPhone);
    AddField(r++, 1, "cbbCompanyKind", Fixed(U("公司性质")), cfCompanyKind, pklCompanyKind);
    AddField(r, 0, "cbbCompanyIndustry", Fixed(U("公司行业")), cfCompanyIndustry, pklCompanyIndustry);
    AddField(r++, 1, "edtCompanyBusiness", Fixed(U("主营业务")), cfCompanyBusiness);
    AddField(r, 0, "cbbCompanyBankName", Fixed(U("开户行")), cfCompanyBankName, pklCompanyBankName);
    AddField(r++, 1, "edtCompanyBankNumer", Fixed(U("账号")), cfCompanyBankNumber);
    AddField(r, 0, "edtCompanyScotNumber", Fixed(U("公司税号")), cfCompanyScotNumber);
    AddField(r++, 1, "edtBusinessPhone", Option(&TContactOptions::BusinessPhoneCaption), cfBusinessPhone);
    AddField(r, 0, "edtBusinessPhone2", Option(&TContactOptions::BusinessPhone2Caption), cfBusinessPhone2);
    AddField(r++, 1, "edtUser5", Option(&TContactOptions::User5Caption), cfUser5);
    AddField(r++, 0, "edtUser6", Option(&TContactOptions::User6Caption), cfUser6);
    // edtUser6 stands alone but still advances r, so r is 12 here, the first free row; its stretch
    // takes the spare height and keeps the fields together at the top.
    Grid()->setRowStretch(r, 1);
}
