#pragma once
// The columns of a contact, written down once: every other list of contact
// columns (the eight table classes, the joined query, the search, the edit
// data, later the list model, the import and the synchronisers) is read
// from here.
//
// A contact is one ContactMain row and at most one row in each of seven
// detail tables keyed by the same ContactID. Every table's column list is:
// ContactID, its data columns, then CreateDT, UpdateDT and ClientModify
// (ContactMain has DeleteFlag before them). The joined view of a contact
// has 150 fields: the 17 columns of ContactMain, then the data columns of
// the detail tables in table order (no detail key, no detail stamp).
//
// DAYMARK_CONTACT_FIELDS lists those 150 fields in order as
// X(table, column, kind, searched): the table (TContactTable without its
// "ct"), the column name, its kind (TContactColumnKind without its "cck")
// and 1 when FindContact searches it.
#include <QString>
#include <QStringList>

#include <vector>

// clang-format off
#define DAYMARK_CONTACT_FIELDS(X) \
    X(Main, ContactID, Key, 0) \
    X(Main, FirstName, Text, 1) \
    X(Main, LastName, Text, 1) \
    X(Main, FullName, Text, 1) \
    X(Main, Company, Text, 1) \
    X(Main, Department, Text, 1) \
    X(Main, JobTitle, Text, 1) \
    X(Main, Star, Integer, 0) \
    X(Main, DisplayName, Text, 1) \
    X(Main, Birthday, Seconds, 0) \
    X(Main, BirthdayLunar, Flag, 0) \
    X(Main, BirthdayRemind, Flag, 0) \
    X(Main, PreDaysBirthdayRemind, Integer, 0) \
    X(Main, DeleteFlag, Integer, 0) \
    X(Main, CreateDT, Sync, 0) \
    X(Main, UpdateDT, Sync, 0) \
    X(Main, ClientModify, Sync, 0) \
    X(Phone, MobilePhone, Text, 1) \
    X(Phone, CompanyPhone, Text, 1) \
    X(Phone, BusinessPhone, Text, 1) \
    X(Phone, BusinessPhone2, Text, 1) \
    X(Phone, HomePhone, Text, 1) \
    X(Phone, HomePhone2, Text, 1) \
    X(Phone, MainPhone, Text, 1) \
    X(Phone, OtherPhone, Text, 1) \
    X(Phone, CompanyFax, Text, 1) \
    X(Phone, HomeFax, Text, 1) \
    X(Phone, OtherFax, Text, 1) \
    X(Phone, CompanyEmail, Text, 1) \
    X(Phone, PersonEmail, Text, 1) \
    X(Phone, OtherEmail, Text, 1) \
    X(Phone, AssistantName, Text, 1) \
    X(Phone, AssistantPhone, Text, 1) \
    X(Internet, WEBSite, Text, 1) \
    X(Internet, InternetName, Text, 1) \
    X(Internet, IM1Name, Text, 1) \
    X(Internet, IM1Value, Text, 1) \
    X(Internet, IM2Name, Text, 1) \
    X(Internet, IM2Value, Text, 1) \
    X(Internet, IM3Name, Text, 1) \
    X(Internet, IM3Value, Text, 1) \
    X(Company, CompanyWEB, Text, 1) \
    X(Company, CompanyKind, Text, 1) \
    X(Company, CompanyIndustry, Text, 1) \
    X(Company, CompanyBusiness, Text, 1) \
    X(Company, CompanyBankName, Text, 1) \
    X(Company, CompanyBankNumber, Text, 1) \
    X(Company, CompanyScotNumber, Text, 1) \
    X(Address, HomeCountry, Text, 1) \
    X(Address, HomeProvince, Text, 1) \
    X(Address, HomeCity, Text, 1) \
    X(Address, HomeCounty, Text, 1) \
    X(Address, HomeAddress, Text, 1) \
    X(Address, HomeZipCode, Text, 1) \
    X(Address, CompanyCountry, Text, 1) \
    X(Address, CompanyProvince, Text, 1) \
    X(Address, CompanyCity, Text, 1) \
    X(Address, CompanyCounty, Text, 1) \
    X(Address, CompanyAddress, Text, 1) \
    X(Address, CompanyZipCode, Text, 1) \
    X(Auxiliary, Tag, Text, 1) \
    X(Auxiliary, Sex, Integer, 0) \
    X(Auxiliary, ShengXiao, Text, 1) \
    X(Auxiliary, GraduateSchool, Text, 1) \
    X(Auxiliary, Speciality, Text, 1) \
    X(Auxiliary, Folk, Text, 1) \
    X(Auxiliary, BloodType, Text, 1) \
    X(Auxiliary, Degree, Text, 1) \
    X(Auxiliary, StrongSuit, Text, 1) \
    X(Auxiliary, NickName, Text, 1) \
    X(Auxiliary, NativePlace, Text, 1) \
    X(Auxiliary, Constellation, Text, 1) \
    X(Auxiliary, TechnicalPost, Text, 1) \
    X(Auxiliary, InterestLove, Text, 1) \
    X(Auxiliary, RememberContent, Text, 1) \
    X(Auxiliary, RememberDate, Seconds, 0) \
    X(Auxiliary, CertificateName, Text, 1) \
    X(Auxiliary, CertificateNumber, Text, 1) \
    X(User, User1, Text, 1) \
    X(User, User2, Text, 1) \
    X(User, User3, Text, 1) \
    X(User, User4, Text, 1) \
    X(User, User5, Text, 1) \
    X(User, User6, Text, 1) \
    X(MK66, MK1, Text, 1) \
    X(MK66, MK2, Text, 1) \
    X(MK66, MK3, Text, 1) \
    X(MK66, MK4, Text, 1) \
    X(MK66, MK5, Text, 1) \
    X(MK66, MK6, Text, 1) \
    X(MK66, MK7, Text, 1) \
    X(MK66, MK8, Text, 1) \
    X(MK66, MK9, Text, 1) \
    X(MK66, MK10, Text, 1) \
    X(MK66, MK11, Text, 1) \
    X(MK66, MK12, Text, 1) \
    X(MK66, MK13, Text, 1) \
    X(MK66, MK14, Text, 1) \
    X(MK66, MK15, Text, 1) \
    X(MK66, MK16, Text, 1) \
    X(MK66, MK17, Text, 1) \
    X(MK66, MK18, Text, 1) \
    X(MK66, MK19, Text, 1) \
    X(MK66, MK20, Text, 1) \
    X(MK66, MK21, Text, 1) \
    X(MK66, MK22, Text, 1) \
    X(MK66, MK23, Text, 1) \
    X(MK66, MK24, Text, 1) \
    X(MK66, MK25, Text, 1) \
    X(MK66, MK26, Text, 1) \
    X(MK66, MK27, Text, 1) \
    X(MK66, MK28, Text, 1) \
    X(MK66, MK29, Text, 1) \
    X(MK66, MK30, Text, 1) \
    X(MK66, MK31, Text, 1) \
    X(MK66, MK32, Text, 1) \
    X(MK66, MK33, Text, 1) \
    X(MK66, MK34, Text, 1) \
    X(MK66, MK35, Text, 1) \
    X(MK66, MK36, Text, 1) \
    X(MK66, MK37, Text, 1) \
    X(MK66, MK38, Text, 1) \
    X(MK66, MK39, Text, 1) \
    X(MK66, MK40, Text, 1) \
    X(MK66, MK41, Text, 1) \
    X(MK66, MK42, Text, 1) \
    X(MK66, MK43, Text, 1) \
    X(MK66, MK44, Text, 1) \
    X(MK66, MK45, Text, 1) \
    X(MK66, MK46, Text, 1) \
    X(MK66, MK47, Text, 1) \
    X(MK66, MK48, Text, 1) \
    X(MK66, MK49, Text, 1) \
    X(MK66, MK50, Text, 1) \
    X(MK66, MK51, Text, 1) \
    X(MK66, MK52, Text, 1) \
    X(MK66, MK53, Text, 1) \
    X(MK66, MK54, Text, 1) \
    X(MK66, MK55, Text, 1) \
    X(MK66, MK56, Text, 1) \
    X(MK66, MK57, Text, 1) \
    X(MK66, MK58, Text, 1) \
    X(MK66, MK59, Text, 1) \
    X(MK66, MK60, Text, 1) \
    X(MK66, MK61, Text, 1) \
    X(MK66, MK62, Text, 1) \
    X(MK66, MK63, Text, 1) \
    X(MK66, MK64, Text, 1) \
    X(MK66, MK65, Text, 1) \
    X(MK66, MK66, Text, 1)
// clang-format on

// The eight tables, in the order of the joined view (aliases T1 ... T8).
enum TContactTable : int {
    ctMain,
    ctPhone,
    ctInternet,
    ctCompany,
    ctAddress,
    ctAuxiliary,
    ctUser,
    ctMK66,
    ctCount
};

// A set of contact tables as bits (bit n for TContactTable n).
constexpr unsigned ContactTableBit(TContactTable table)
{
    return 1u << unsigned(table);
}
constexpr unsigned AllContactTables = (1u << unsigned(ctCount)) - 1;

enum TContactColumnKind : int {
    cckKey,     // ContactID, a GUID text
    cckText,    // NTEXT; NULL and the empty text are two values
    cckInteger, // INT (Star, PreDaysBirthdayRemind, DeleteFlag, Sex)
    cckFlag,    // INT 0/1, a Boolean in memory
    cckSeconds, // stored seconds, NULL for no date; dates before 1970 are dates
    cckSync,    // CreateDT, UpdateDT (stored seconds), ClientModify (0/1)
};

// The fields of the joined view, in its order: cfContactID ... cfMK66.
enum TContactField : int {
#define DAYMARK_CONTACT_FIELD_ENUM(table, column, kind, searched) cf##column,
    DAYMARK_CONTACT_FIELDS(DAYMARK_CONTACT_FIELD_ENUM)
#undef DAYMARK_CONTACT_FIELD_ENUM
    cfCount
};
static_assert(cfCount == 150);

// One column of one of the eight tables.
struct TContactColumn {
    TContactTable Table;
    QString Name;
    TContactColumnKind Kind;
    bool Searched;
    // The column's field in the joined view; -1 for the key and the stamps
    // of the detail tables.
    int Field;
};

// Every column of the eight tables, table by table, each in its order.
const std::vector<TContactColumn>& ContactColumns();
// The columns of one table, in its order.
std::vector<TContactColumn> ContactTableColumns(TContactTable table);
// "ContactMain", "ContactPhone", ...
QString ContactTableName(TContactTable table);
// "T1" ... "T8".
QString ContactTableAlias(TContactTable table);
// The names of one table's columns joined by ", ".
QString ContactFieldList(TContactTable table);

// The field of the joined view.
const TContactColumn& ContactField(TContactField field);
QString ContactFieldName(TContactField field);
// The field of a column name (case-insensitive); -1 when none.
int ContactFieldByName(const QString& name);
// The 138 fields FindContact searches, in order, each with its alias
// ("T1.FirstName", ...).
QStringList ContactSearchedFields();
