#pragma once
// TSQLiteContact: whole contacts on one account's task database. Reads a
// contact as one row of 150 fields (ContactMain and its seven detail
// tables, contacts/store/ContactDefine.h), gives the pick lists and the
// counts of the filter trees, and saves, recycles and purges contacts.
//
// Reading
// - Every load is JoinSQL() plus a condition: a TContactSelect. Load(...)
//   opens it into the query (Field(cf...) gives a field's handle, NULL in
//   the fields of a detail table without a row); Stream(...) hands each row
//   to a loader instead, without copying the rows first. Values are bound,
//   key lists go through a temporary key list (no length limit).
// - Only live contacts (DeleteFlag 0) are listed, except by LoadByContactID,
//   LoadAllContact and LoadRecycleContact. A contact without a
//   ContactAuxiliary row is never listed by tag, one without a
//   ContactAddress row never by address. "=" compares exactly; FindContact
//   uses LIKE, so "%" and "_" in its text are wildcards.
// - Counts count live contacts, one per row of the group (NULL and the
//   empty text are two groups, NULL first), except the address counts,
//   where NULL and the empty text are both "no region".
//
// Writing
// - SaveContactEdit writes the eight rows in one transaction (a savepoint
//   inside a caller's, so that the photo and the category links can join
//   the same unit): a failure leaves all eight as they were and raises.
// - CleanContact purges the contacts at DeleteFlag 2: first their
//   Attachment and HTMLAttachment rows (one transaction of the attachment
//   database), then their rows in twelve tables of the task database (one
//   transaction). Cut short between the two, the contacts are still at 2
//   and the next purge finishes the work; the reverse order would leave
//   attachment rows that no later purge finds. Category links, task links
//   and contact records stay. The synchronisation run purges only what
//   reached the server, among its candidates when it gives them.
//
// Main thread only. Nothing read is cached between calls.
#include "contacts/store/ContactDefine.h"
#include "contacts/store/ContactEditData.h"
#include "contacts/store/SQLite.ContactTable.h"
#include "core/DataMgr.DataDefine.h"
#include "core/Form.FormDefine.h"
#include "core/SQLite.Base.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class TMemData;

// One load of the joined view: JoinSQL() + Condition with Params bound.
// When UsesKeys, Keys fill the argument key list first (the condition
// reads it). A select that is not Valid runs nothing.
struct TContactSelect {
    QString Condition;
    QVariantMap Params;
    bool UsesKeys = false;
    QStringList Keys;
    bool Valid = true;

    QString SQL() const;
};

// The fields of one row of a streamed load; valid only during the call
// that hands it over. Dates as stored seconds (IsNull tells NULL apart).
class TSQLiteContactCursor {
public:
    explicit TSQLiteContactCursor(const Platform::TSqlStatement& st) : FSt(st) {}
    bool IsNull(TContactField f) const { return FSt.ColumnIsNull(f); }
    QString Text(TContactField f) const { return FSt.ColumnText(f); }
    qint64 Integer(TContactField f) const { return FSt.ColumnInt64(f); }
    QVariant Value(TContactField f) const { return FSt.ColumnValue(f); }
    // The row in the buffer's form (state efsEdit).
    TContactEditData EditData(bool cloudAccount) const;

private:
    const Platform::TSqlStatement& FSt;
};

class TSQLiteContact : public TSQLiteBase {
public:
    explicit TSQLiteContact(TDMSQLite* dmSQLite);

    // "SELECT T1.ContactID, ..., T8.MK66 FROM ContactMain T1 LEFT JOIN
    // ContactPhone T2 ON T1.ContactID = T2.ContactID ... " (ending in a
    // blank): the start of every load.
    static QString JoinSQL();

    // ------------------------------------------------------ the selections
    static TContactSelect SelectLive();
    static TContactSelect SelectByContactID(const QString& contactID);
    // Live contacts among the keys; all live contacts for an empty list.
    static TContactSelect SelectByContactIDs(const QStringList& contactIDs);
    static TContactSelect SelectAllContact();
    static TContactSelect SelectRecycleContact();
    // A blank value selects the live contacts whose column is NULL or empty.
    static TContactSelect SelectByTag(const QString& tag);
    // The live contacts with a live link to the category or to any
    // category below it (the sub-tree ends on a ParentID cycle).
    static TContactSelect SelectByContactCategory(const QString& contactCategoryID);
    static TContactSelect SelectByCompany(const QString& company);
    static TContactSelect SelectByJobTitle(const QString& jobTitle);
    // srNone (and any value outside 1 to 5): stars NULL or outside 1 to 5.
    static TContactSelect SelectByStar(TStarType starType);
    // Both blank: contacts without province and city in either address
    // (NULL or empty). Otherwise the home or the company province equals
    // province and, when city is not blank, the home or the company city
    // equals city (each tested on its own; values as given, not trimmed).
    static TContactSelect SelectByAddress(const QString& province, const QString& city);
    // Live contacts with a live contact record (Task kind 10) in the node's
    // window; lctLCNoRecord: those without any. The group heads select
    // nothing (not Valid).
    static TContactSelect SelectByConnectList(TContactConnectListNodeType nodeType);
    // The one test of a contact record (a Task row, its columns prefixed
    // with alias, e.g. "R.") lying in a window bound as :<begin> and :<end>
    // (seconds, both ends included): it starts, ends, is scheduled in the
    // window, or spans it. The lists and the counts of the contact-record
    // tree both use it.
    static QString ConnectListWindowCondition(const QString& alias, const QString& begin, const QString& end);
    // Live contacts where any of the 138 searched fields contains the text
    // (LIKE, ASCII case ignored, the text unchanged).
    static TContactSelect SelectFindContact(const QString& text);

    // ------------------------------------------------------------ loaders
    // Opens the select into the query; a select that is not Valid closes it.
    void Load(const TContactSelect& select);
    // Streams the select's rows; returns their number (0 when not Valid).
    qint64 Stream(const TContactSelect& select, const std::function<void(const TSQLiteContactCursor&)>& perRow);

    // Whether the select lists the contact now: its condition asked of that
    // one contact on this module.
    bool Lists(const TContactSelect& select, const QString& contactID);
    // Appends the select's rows to an open dataset (TMemData::
    // LoadFromStatement: columns to fields by name), each with a column
    // CloudAccount holding this module's account; returns their number.
    int LoadInto(const TContactSelect& select, TMemData& data);
    // The same for the select's rows among the keys only (no key: none),
    // in one statement whatever their number.
    int LoadInto(const TContactSelect& select, const QStringList& contactIDs, TMemData& data);
    // A SELECT statement with the column CloudAccount (1 or 0) put first.
    static QString WithAccountColumn(const QString& select, bool cloudAccount);

    void Load() { Load(SelectLive()); }
    void LoadByContactID(const QString& contactID) { Load(SelectByContactID(contactID)); }
    void Load(const QStringList& contactIDs) { Load(SelectByContactIDs(contactIDs)); }
    void LoadAllContact() { Load(SelectAllContact()); }
    void LoadRecycleContact() { Load(SelectRecycleContact()); }
    void LoadByTag(const QString& tag) { Load(SelectByTag(tag)); }
    void LoadByContactCategory(const QString& contactCategoryID) { Load(SelectByContactCategory(contactCategoryID)); }
    void LoadByCompany(const QString& company) { Load(SelectByCompany(company)); }
    void LoadByJobTitle(const QString& jobTitle) { Load(SelectByJobTitle(jobTitle)); }
    void LoadByStar(TStarType starType) { Load(SelectByStar(starType)); }
    void LoadByAddress(const QString& province, const QString& city) { Load(SelectByAddress(province, city)); }
    void LoadByConnectList(TContactConnectListNodeType nodeType) { Load(SelectByConnectList(nodeType)); }
    void FindContact(const QString& text) { Load(SelectFindContact(text)); }

    // The handle of a field of the open query; nullptr when none.
    TSQLiteFieldPtr Field(TContactField field) const;
    // The current row in the buffer's form (state efsEdit, the module's
    // account).
    TContactEditData CurrentEditData() const;
    // The stored contact of the key whatever its DeleteFlag, in the same
    // form; nothing when no contact has it. The statement is prepared once
    // per object (a caller reading many contacts keeps the object) and
    // holds nothing between calls.
    std::optional<TContactEditData> ReadContact(const QString& contactID);

    // ---------------------------------------------------------- pick lists
    // Append the distinct values of the column among the live contacts,
    // ascending, skipping blank ones; the list is not cleared.
    void GetDistinctCompany(QStringList& values);
    void GetDistinctDepartment(QStringList& values);
    void GetDistinctJobTitle(QStringList& values);
    void GetDistinctFolk(QStringList& values);
    void GetDistinctGraduateSchool(QStringList& values);
    void GetDistinctDegree(QStringList& values);
    void GetDistinctTag(QStringList& values);
    void GetDistinctSpeciality(QStringList& values);
    void GetDistinctTechnicalPost(QStringList& values);
    void GetDistinctCertificateName(QStringList& values);
    void GetDistinctCompanyWEB(QStringList& values);
    void GetDistinctCompanyKind(QStringList& values);
    void GetDistinctCompanyIndustry(QStringList& values);
    void GetDistinctCompanyBankName(QStringList& values);
    // The same for any column of a contact table (names from
    // ContactDefine.h; anything else raises).
    void GetDistinctValues(const QString& column, const QString& table, QStringList& values);

    // -------------------------------------------------------------- counts
    // Append each group of live contacts by the column, ascending: the value
    // to values, the number of contacts in the group to counters. Each
    // count is the number of contacts the value's loader lists: NULL, empty
    // and spaces-only values are the one group "" (the blank loaders list
    // them together); stars other than 1 to 5 (NULL, 0, any other value)
    // are the one group "0" (SelectByStar(srNone) lists them).
    void GetDistinctTagCount(QStringList& values, QStringList& counters);
    void GetDistinctCompanyCount(QStringList& values, QStringList& counters);
    void GetDistinctJobTitleCount(QStringList& values, QStringList& counters);
    void GetDistinctStarCount(QStringList& values, QStringList& counters);
    // First row: the live contacts whose four region fields are all blank
    // (NULL or empty), with empty province and city (also when there are
    // none); then one row per province and city of a home or a company
    // address of a live contact, each contact counted once per pair;
    // ordered by province, then city.
    void GetDistinctAddressCount(QStringList& provinces, QStringList& cities, QStringList& counters);

    // -------------------------------------------------------------- writes
    // Writes the contact into its eight tables (see the note above): efsNew
    // inserts every row, efsEdit updates them and inserts those missing.
    // Only the tables named in `tables` (ContactTableBit) are written; the
    // rows of the others stay as stored, stamps included.
    // Writes to this object's module; the data's account is the caller's
    // choice of module.
    void SaveContactEdit(const TContactEditData& contactEdit, unsigned tables = AllContactTables);
    // The same writes in the caller's open transaction, without a
    // savepoint of their own: for writers of many contacts that undo their
    // whole transaction on any error (a failure leaves part of the rows).
    void WriteContactEdit(const TContactEditData& contactEdit, unsigned tables = AllContactTables);
    // The same on the data centre's task module of the data's account.
    static void SaveContactEditOfAccount(const TContactEditData& contactEdit);
    // Moves the contact to the recycle bin (TSQLiteContactMain::DeleteContact).
    void DeleteContact(const QString& contactID);
    // Purges the contacts at DeleteFlag 2 (see the note above); returns
    // their keys. Runs nothing more than the look-up when there is none.
    // uploadedOnly: only contacts whose removal reached the server
    // (ClientModify 0); the synchronisation run purges so.
    QStringList CleanContact(TDMSQLite* attachment, bool uploadedOnly = false,
                             const QStringList* candidates = nullptr);
    // The same with the account's attachment module from the data centre
    // (raises when there is none).
    QStringList CleanContact();

protected:
    void BindFields() override;

private:
    void GetDistinctValueCounts(const QString& column, const QString& table, QStringList& counters,
                                QStringList& values);
    std::vector<TSQLiteFieldPtr> FFields;
    // The writers of the eight tables, made on the first write and kept:
    // an import writes thousands of contacts through one object.
    std::array<std::unique_ptr<TSQLiteContactTable>, ctCount> FWriters;
    std::unique_ptr<Platform::TSqlStatement> FReadContact;
};
