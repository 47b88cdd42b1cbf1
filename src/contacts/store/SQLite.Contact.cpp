/*
 * Builds selections of contacts and runs them against one account's task database. A selection is
 * a WHERE text with its bound values and, for id lists, keys that travel through a temp table; the
 * same selection can be loaded into the query, streamed, tested for one contact or copied into a
 * memory table. They share one joined column list whose order is the field order, so readers take
 * a field by its index. The value counts group rows by the same rules as the selections they
 * announce. Writes go table by table inside one transaction, and purging clears the attachment
 * database before the task database.
 */
#include "contacts/store/SQLite.Contact.h"

#include "contacts/store/SQLite.ContactAddress.h"
#include "contacts/store/SQLite.ContactCategory.h"
#include "contacts/store/SQLite.ContactAuxiliary.h"
#include "contacts/store/SQLite.ContactCompany.h"
#include "contacts/store/SQLite.ContactInternet.h"
#include "contacts/store/SQLite.ContactMK66.h"
#include "contacts/store/SQLite.ContactMain.h"
#include "contacts/store/SQLite.ContactPhone.h"
#include "contacts/store/SQLite.ContactUser.h"
#include "core/CloudSyncClean.h"
#include "core/Common.PublicFunc.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.KeyList.h"
#include "core/TextTools.h"
#include "platform/MemData.h"

#include <sqlcipher/sqlite3.h>

#include <optional>

namespace {

// The name is part of the SQL that SelectByContactIDs builds, so a method that runs such a
// selection must fill a key list of exactly this name. AmongList is separate because one LoadInto
// reads both lists in a single statement.
const QString ArgumentList = QStringLiteral("ContactJoinKeys");
const QString PurgeList = QStringLiteral("ContactPurgeKeys");
const QString AmongList = QStringLiteral("ContactAmongKeys");

// Already holds the WHERE, so selections extend it with " AND ..." only. It relies on the alias T1
// that JoinSQL gives to ContactMain.
const QString LiveCondition = QStringLiteral(" WHERE T1.DeleteFlag = 0");
// For statements on a single table without the T1 alias, where LiveCondition would not resolve.
const QString LiveContacts = QStringLiteral("(SELECT ContactID FROM ContactMain WHERE DeleteFlag = 0)");

// Live contacts whose column of table is NULL or empty (blank value), or
// equals the value.
TContactSelect ByValue(const QString& table, const QString& column, const QString& value)
{
    // The column is tested inside the sub-query on its own table, so a contact without a row there
    // is not listed, not even for a blank value. GetDistinctValueCounts counts from the same rows.
    TContactSelect s;
    s.Condition = LiveCondition + QStringLiteral(" AND T1.ContactID IN (SELECT ContactID FROM ") + table +
                  QStringLiteral(" WHERE ");
    if (IsBlankStr(value)) {
        // IFNULL turns NULL into an empty text and TRIM does the same to a spaces-only value, so
        // the three stored forms of "nothing" are found together.
        s.Condition += QStringLiteral("TRIM(IFNULL(") + column + QStringLiteral(", '')) = '')");
    } else {
        s.Condition += column + QStringLiteral(" = :Value)");
        s.Params.insert(QStringLiteral("Value"), value);
    }
    return s;
}

// A table and column of the contact tables, checked against the column
// table before they reach a statement.
void CheckColumn(const QString& column, const QString& table)
{
    // SQL parameters can stand for values but not for table or column names, so these are joined
    // into the text and must first match a known pair. The comparison is exact, letter case
    // included.
    for (const TContactColumn& c : ContactColumns())
        if (ContactTableName(c.Table) == table && c.Name == column)
            return;
    throw Platform::TSqlError(SQLITE_MISUSE, QStringLiteral("No contact column %1.%2").arg(table, column));
}

// No TRIM here, unlike ByValue: a column holding only spaces is not blank. SelectByAddress and
// GetDistinctAddressCount share this test, which keeps the blank address group and its list alike.
QString Blank(const QString& column)
{
    return QStringLiteral("IFNULL(") + column + QStringLiteral(", '') = ''");
}

// The exact opposite of Blank: IFNULL removes the NULL, so for a given row one of the two is true
// and never neither.
QString NotBlank(const QString& column)
{
    return QStringLiteral("IFNULL(") + column + QStringLiteral(", '') <> ''");
}

TContactSelect Where(const QString& condition, const QVariantMap& params = {})
{
    TContactSelect s;
    s.Condition = condition;
    s.Params = params;
    return s;
}

} // namespace

// An empty condition is valid and gives the bare join, as SelectAllContact uses it.
QString TContactSelect::SQL() const
{
    return TSQLiteContact::JoinSQL() + Condition;
}

// Reads statement column f as field f, so the statement must have JoinSQL's columns from the first
// position on. A text passed through WithAccountColumn is shifted by one and does not fit.
TContactEditData TSQLiteContactCursor::EditData(bool cloudAccount) const
{
    TContactEditData data;
    data.EditFormState = efsEdit;
    data.CloudAccount = cloudAccount;
    for (int f = 0; f < cfCount; ++f)
        data.Values[size_t(f)] =
            TContactEditData::FromStored(static_cast<TContactField>(f), FSt.ColumnValue(f));
    return data;
}

TSQLiteContact::TSQLiteContact(TDMSQLite* dmSQLite) : TSQLiteBase(dmSQLite)
{
}

// The select list follows the order of TContactField, which BindFields, CurrentEditData and the
// cursor's EditData depend on. The text is put together on the first call and reused afterwards.
QString TSQLiteContact::JoinSQL()
{
    static const QString sql = [] {
        QStringList fields;
        for (int f = 0; f < cfCount; ++f) {
            const TContactColumn& c = ContactField(static_cast<TContactField>(f));
            fields << ContactTableAlias(c.Table) + QLatin1Char('.') + c.Name;
        }
        QString text = QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM ContactMain T1");
        // LEFT JOIN keeps a contact that lacks a row in one of the side tables; its columns there
        // read as NULL. An inner join would drop such a contact from the lists.
        for (int t = ctPhone; t < ctCount; ++t) {
            const auto table = static_cast<TContactTable>(t);
            const QString alias = ContactTableAlias(table);
            text += QStringLiteral(" LEFT JOIN ") + ContactTableName(table) + QLatin1Char(' ') + alias +
                    QStringLiteral(" ON T1.ContactID = ") + alias + QStringLiteral(".ContactID");
        }
        return text + QLatin1Char(' ');
    }();
    return sql;
}

// ---------------------------------------------------------- selections

TContactSelect TSQLiteContact::SelectLive()
{
    return Where(LiveCondition);
}

// Does not look at DeleteFlag, so a contact in the recycle bin is found as well. ReadContact
// inherits this.
TContactSelect TSQLiteContact::SelectByContactID(const QString& contactID)
{
    return Where(QStringLiteral(" WHERE T1.ContactID = :ContactID"), {{QStringLiteral("ContactID"), contactID}});
}

TContactSelect TSQLiteContact::SelectByContactIDs(const QStringList& contactIDs)
{
    // No ids means no restriction: the result is the live contacts, not an empty list. A caller
    // that wants nothing for an empty list has to check before calling.
    if (contactIDs.isEmpty())
        return SelectLive();
    TContactSelect s;
    // The ids are not bound as parameters. Load, Stream, Lists and LoadInto see this flag and put
    // the keys into the temp table before the statement reads it.
    s.UsesKeys = true;
    s.Keys = contactIDs;
    s.Condition = LiveCondition + QStringLiteral(" AND T1.ContactID IN (SELECT KeyID FROM temp.") + ArgumentList +
                  QLatin1Char(')');
    return s;
}

// Has no condition on DeleteFlag, so live, recycled and purge-marked contacts come together.
TContactSelect TSQLiteContact::SelectAllContact()
{
    return {};
}

// DeleteFlag 1 is the recycle bin; 0 is a live contact, and rows with 2 are those CleanContact
// removes for good.
TContactSelect TSQLiteContact::SelectRecycleContact()
{
    return Where(QStringLiteral(" WHERE T1.DeleteFlag = 1"));
}

TContactSelect TSQLiteContact::SelectByTag(const QString& tag)
{
    return ByValue(QStringLiteral("ContactAuxiliary"), QStringLiteral("Tag"), tag);
}

TContactSelect TSQLiteContact::SelectByContactCategory(const QString& contactCategoryID)
{
    TContactSelect s;
    // The recursive query receives the placeholder as text and the root id is bound below, so the
    // id itself never becomes part of the SQL. Links with a set DeleteFlag do not count.
    s.Condition = LiveCondition +
                  QStringLiteral(" AND T1.ContactID IN (SELECT ContactID FROM ContactCategoryLink WHERE DeleteFlag = 0 "
                                 "AND ContactCategoryID IN (") +
                  TSQLiteContactCategory::GetRecurseSQLContactCategoryID(QStringLiteral(":CategoryRoot")) +
                  QStringLiteral("))");
    s.Params.insert(QStringLiteral("CategoryRoot"), contactCategoryID);
    return s;
}

TContactSelect TSQLiteContact::SelectByCompany(const QString& company)
{
    return ByValue(QStringLiteral("ContactMain"), QStringLiteral("Company"), company);
}

TContactSelect TSQLiteContact::SelectByJobTitle(const QString& jobTitle)
{
    return ByValue(QStringLiteral("ContactMain"), QStringLiteral("JobTitle"), jobTitle);
}

TContactSelect TSQLiteContact::SelectByStar(TStarType starType)
{
    // Values outside the five stars select the "none" group. IS NULL needs its own term because
    // NULL NOT IN (...) yields NULL, which WHERE treats as no match.
    if (starType < srStar1 || starType > srStar5)
        return Where(LiveCondition + QStringLiteral(" AND T1.ContactID IN (SELECT ContactID FROM ContactMain WHERE "
                                                    "Star IS NULL OR Star NOT IN (1, 2, 3, 4, 5))"),
                     {});
    return Where(LiveCondition + QStringLiteral(" AND T1.ContactID IN (SELECT ContactID FROM ContactMain WHERE Star = :Star)"),
                 {{QStringLiteral("Star"), QVariant(qlonglong(starType))}});
}

TContactSelect TSQLiteContact::SelectByAddress(const QString& province, const QString& city)
{
    TContactSelect s;
    s.Condition = LiveCondition + QStringLiteral(" AND T1.ContactID IN (SELECT ContactID FROM ContactAddress WHERE ");
    // With neither part given, the list holds contacts whose four address columns are all blank; a
    // contact with only a company city, for example, is left out.
    if (IsBlankStr(province) && IsBlankStr(city)) {
        s.Condition += Blank(QStringLiteral("HomeProvince")) + QStringLiteral(" AND ") +
                       Blank(QStringLiteral("HomeCity")) + QStringLiteral(" AND ") +
                       Blank(QStringLiteral("CompanyProvince")) + QStringLiteral(" AND ") +
                       Blank(QStringLiteral("CompanyCity")) + QLatin1Char(')');
        return s;
    }
    s.Condition += QStringLiteral("(HomeProvince = :Province OR CompanyProvince = :Province)");
    s.Params.insert(QStringLiteral("Province"), province);
    // A blank city adds no term, so a province on its own lists its contacts whatever their city.
    if (!IsBlankStr(city)) {
        s.Condition += QStringLiteral(" AND (HomeCity = :City OR CompanyCity = :City)");
        s.Params.insert(QStringLiteral("City"), city);
    }
    s.Condition += QLatin1Char(')');
    return s;
}

TContactSelect TSQLiteContact::SelectByConnectList(TContactConnectListNodeType nodeType)
{
    TContactSelect s;
    switch (nodeType) {
    case lctNC:
    case lctLC:
    case lctOC:
        // Group heads have no list of their own. The methods that run a selection check Valid
        // first and then give no rows without touching the SQL.
        s.Valid = false;
        return s;
    case lctLCNoRecord:
        // NOT EXISTS, not NOT IN: one record without a contact (a NULL
        // ConnectContactID) would make NOT IN false for every contact.
        s.Condition = LiveCondition + QStringLiteral(
                                          " AND NOT EXISTS (SELECT 1 FROM Task WHERE Task.DeleteFlag = 0 AND "
                                          "Task.GTDType = 10 AND Task.ConnectContactID = T1.ContactID)");
        return s;
    default:
        break;
    }
    QDateTime begin;
    QDateTime end;
    // The window is worked out when the selection is built and stays fixed in its parameters. A
    // selection kept and run later still uses the old window.
    TPublicFunc::GetConnectListNodeTypeTimeRound(nodeType, begin, end);
    s.Condition = LiveCondition +
                  QStringLiteral(" AND T1.ContactID IN (SELECT ConnectContactID FROM Task WHERE DeleteFlag = 0 "
                                 "AND GTDType = 10 AND ") +
                  ConnectListWindowCondition(QString(), QStringLiteral("B"), QStringLiteral("E")) + QLatin1Char(')');
    s.Params.insert(QStringLiteral("B"), QVariant(DateTimeToSeconds(begin)));
    s.Params.insert(QStringLiteral("E"), QVariant(DateTimeToSeconds(end)));
    return s;
}

// The alias is either empty or ends with its dot, such as "R.", because it is put directly before
// the column names. begin and end are parameter names without the colon, which lets
// LoadContactCounts place many windows in one statement.
QString TSQLiteContact::ConnectListWindowCondition(const QString& alias, const QString& begin, const QString& end)
{
    const QString b = QLatin1Char(':') + begin;
    const QString e = QLatin1Char(':') + end;
    const QString start = alias + QStringLiteral("StartDT");
    const QString finish = alias + QStringLiteral("EndDT");
    const QString scheduled = alias + QStringLiteral("ScheduleDT");
    // Both bounds are inclusive. With a window of 100 to 200, a record from 50 to 150 matches by
    // its end, one from 50 to 250 by covering the window (third term), and one starting at 50 and
    // scheduled for 250 by the fifth. A comparison with a NULL date is not true, so a missing end
    // or schedule leaves the decision to the other terms.
    return QStringLiteral("((%1 >= %4 AND %1 <= %5) OR (%2 >= %4 AND %2 <= %5) OR (%1 <= %4 AND %2 >= %5) OR "
                          "(%3 >= %4 AND %3 <= %5) OR (%1 <= %4 AND %3 >= %5))")
        .arg(start, finish, scheduled, b, e);
}

TContactSelect TSQLiteContact::SelectFindContact(const QString& text)
{
    // Only the column names are in this text; the pattern is bound, so one built text serves later
    // searches. The C++ literal '\\' reaches SQLite as a single backslash, the escape character
    // used below.
    static const QString likeTerms = [] {
        QStringList list;
        for (const QString& field : ContactSearchedFields())
            list << field + QStringLiteral(" LIKE :Pattern ESCAPE '\\'");
        return list.join(QStringLiteral(" OR "));
    }();
    // SQLite refuses LIKE patterns beyond 50,000 bytes. A text that long is
    // looked for as it is, ASCII letters without regard to case, as LIKE
    // would compare them ("%" and "_" then stand for themselves).
    static const QString containsTerms = [] {
        QStringList list;
        for (const QString& field : ContactSearchedFields())
            list << QStringLiteral("instr(upper(") + field + QStringLiteral("), upper(:Text)) > 0");
        return list.join(QStringLiteral(" OR "));
    }();
    // The text is looked for as typed: "%" and "_" are no wildcards.
    QString escaped = text;
    // The backslash must be doubled first; done last, it would also double the ones added before
    // "%" and "_". For example, 5%_a becomes 5\%\_a, and the bound pattern is %5\%\_a%.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    constexpr qsizetype LikePatternLimit = 50000;
    // The limit is in bytes, so the UTF-8 length counts, not the number of characters. The 2
    // stands for the surrounding "%" signs: 49,998 escaped bytes still use LIKE, 49,999 go to the
    // instr form, which binds the unescaped text.
    if (escaped.toUtf8().size() + 2 > LikePatternLimit)
        return Where(LiveCondition + QStringLiteral(" AND (") + containsTerms + QLatin1Char(')'),
                     {{QStringLiteral("Text"), text}});
    return Where(LiveCondition + QStringLiteral(" AND (") + likeTerms + QLatin1Char(')'),
                 {{QStringLiteral("Pattern"), QString(QLatin1Char('%') + escaped + QLatin1Char('%'))}});
}

// ---------------------------------------------------------- loaders

void TSQLiteContact::BindFields()
{
    // Starts from null pointers, so nothing from an earlier result remains. A field beyond the
    // columns of the current query stays null, and readers must allow for that.
    FFields.assign(size_t(cfCount), nullptr);
    for (int f = 0; f < cfCount; ++f)
        if (f < FQuery->FieldCount())
            FFields[size_t(f)] = FQuery->Field(f);
}

TSQLiteFieldPtr TSQLiteContact::Field(TContactField field) const
{
    // Null is a normal answer before fields are bound. The cast also turns a negative value into a
    // huge one, which the same test rejects.
    if (size_t(field) >= FFields.size())
        return nullptr;
    return FFields[size_t(field)];
}

// Takes the query's current row, so the caller positions the query first. A field without a bound
// column is converted from an invalid QVariant instead of being skipped.
TContactEditData TSQLiteContact::CurrentEditData() const
{
    TContactEditData data;
    data.EditFormState = efsEdit;
    data.CloudAccount = FDMSQLite->CloudAccount();
    for (int f = 0; f < cfCount; ++f) {
        const TSQLiteFieldPtr& field = FFields.size() > size_t(f) ? FFields[size_t(f)] : nullptr;
        data.Values[size_t(f)] =
            TContactEditData::FromStored(static_cast<TContactField>(f), field ? field->Value() : QVariant());
    }
    return data;
}

void TSQLiteContact::Load(const TContactSelect& select)
{
    if (!select.Valid) {
        // An invalid selection must not leave the previous rows in place: the query is closed and
        // the fields are bound anew.
        FQuery->Close();
        BindFields();
        return;
    }
    if (!select.UsesKeys) {
        Open(select.SQL(), select.Params);
        return;
    }
    // The order matters: the statement reads the temp list, so it is filled before Open and
    // cleared only after Open has returned. The transaction spans these steps.
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList keys(*FDMSQLite, ArgumentList);
    keys.Fill(select.Keys);
    Open(select.SQL(), select.Params);
    keys.Clear();
    transaction.Commit();
}

// perRow gets a temporary cursor on the statement being stepped, so it must copy out what it needs
// and not keep the cursor. For a selection with keys it runs inside the transaction opened below.
qint64 TSQLiteContact::Stream(const TContactSelect& select,
                              const std::function<void(const TSQLiteContactCursor&)>& perRow)
{
    if (!select.Valid)
        return 0;
    const auto run = [&] {
        return TSQLiteBase::Stream(select.SQL(), select.Params,
                                   [&perRow](Platform::TSqlStatement& st) { perRow(TSQLiteContactCursor(st)); });
    };
    if (!select.UsesKeys)
        return run();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList keys(*FDMSQLite, ArgumentList);
    keys.Fill(select.Keys);
    const qint64 rows = run();
    keys.Clear();
    transaction.Commit();
    return rows;
}

// Wraps the selection unchanged and filters its result, so membership follows the same rules as
// the list itself. LIMIT 1 ends the search at the first hit.
bool TSQLiteContact::Lists(const TContactSelect& select, const QString& contactID)
{
    if (!select.Valid)
        return false;
    // The select's columns keep their names in a sub-query: T1.ContactID
    // reads as ContactID there.
    const QString sql = QStringLiteral("SELECT 1 FROM (") + select.SQL() +
                        QStringLiteral(") WHERE ContactID = :ListedContactID LIMIT 1");
    QVariantMap params = select.Params;
    // Has a name of its own because the selection may already bind ContactID, as SelectByContactID
    // does.
    params.insert(QStringLiteral("ListedContactID"), contactID);
    const auto run = [&] {
        return TSQLiteBase::Stream(sql, params, [](Platform::TSqlStatement&) {}) > 0;
    };
    if (!select.UsesKeys)
        return run();
    // Of a long key list only the keys that can be this contact's matter
    // (letter case left to the statement).
    QStringList own;
    // This filter may only be wider than the comparison in SQL, never narrower, since the
    // statement gives the final answer. With thousands of keys, usually one at most goes into the
    // temp table.
    for (const QString& key : select.Keys)
        if (key.compare(contactID, Qt::CaseInsensitive) == 0)
            own << key;
    // No key can match, so the answer is known without opening a transaction.
    if (own.isEmpty())
        return false;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList keys(*FDMSQLite, ArgumentList);
    keys.Fill(own);
    const bool listed = run();
    keys.Clear();
    transaction.Commit();
    return listed;
}

// The text must begin with exactly "SELECT ", because that many characters are cut off and
// replaced. For a cloud account, "SELECT T1.ContactID ..." becomes "SELECT 1 AS CloudAccount,
// T1.ContactID ...", so a loaded row tells which account it came from.
QString TSQLiteContact::WithAccountColumn(const QString& select, bool cloudAccount)
{
    static const QString prefix = QStringLiteral("SELECT ");
    return prefix + (cloudAccount ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(" AS CloudAccount, ") +
           select.mid(prefix.size());
}

int TSQLiteContact::LoadInto(const TContactSelect& select, TMemData& data)
{
    if (!select.Valid)
        return 0;
    const QString sql = WithAccountColumn(select.SQL(), FDMSQLite->CloudAccount());
    // The statement lives only inside this lambda, so it is gone before keys.Clear() changes the
    // table it was reading.
    const auto run = [&] {
        Platform::TSqlStatement statement = FDMSQLite->Prepare(sql);
        statement.BindAll(select.Params);
        return data.LoadFromStatement(statement);
    };
    if (!select.UsesKeys)
        return run();
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList keys(*FDMSQLite, ArgumentList);
    keys.Fill(select.Keys);
    const int rows = run();
    keys.Clear();
    transaction.Commit();
    return rows;
}

// Gives the rows that are in both the selection and contactIDs: a selection of A, B and C with the
// ids B and D loads B alone. Unlike SelectByContactIDs, an empty id list here means no rows.
int TSQLiteContact::LoadInto(const TContactSelect& select, const QStringList& contactIDs, TMemData& data)
{
    if (!select.Valid || contactIDs.isEmpty())
        return 0;
    // The select's columns keep their names in a sub-query: T1.ContactID
    // reads as ContactID there.
    const QString sql = WithAccountColumn(QStringLiteral("SELECT * FROM (") + select.SQL() +
                                              QStringLiteral(") WHERE ContactID IN (SELECT KeyID FROM temp.") +
                                              AmongList + QLatin1Char(')'),
                                          FDMSQLite->CloudAccount());
    TDMSQLiteTransaction transaction(*FDMSQLite);
    TSQLiteKeyList among(*FDMSQLite, AmongList);
    among.Fill(contactIDs);
    // The second list exists only when the selection reads one. Both must be filled before the
    // statement runs, since the inner query uses ArgumentList and the outer one AmongList.
    std::optional<TSQLiteKeyList> keys;
    if (select.UsesKeys) {
        keys.emplace(*FDMSQLite, ArgumentList);
        keys->Fill(select.Keys);
    }
    // The inner block ends the statement before the two key lists are cleared.
    int rows = 0;
    {
        Platform::TSqlStatement statement = FDMSQLite->Prepare(sql);
        statement.BindAll(select.Params);
        rows = data.LoadFromStatement(statement);
    }
    if (keys)
        keys->Clear();
    among.Clear();
    transaction.Commit();
    return rows;
}

std::optional<TContactEditData> TSQLiteContact::ReadContact(const QString& contactID)
{
    // Prepared once and kept for repeated reads. The empty id given here only serves to obtain the
    // SQL text; its parameter is dropped and the real id is bound on each call.
    if (!FReadContact)
        FReadContact = std::make_unique<Platform::TSqlStatement>(Prepare(SelectByContactID(QString()).SQL()));
    // Must stay in scope until the row has been read. The returned data is built before the guard
    // is destroyed, so the column values are still there when EditData copies them.
    const Platform::TSqlStatementReset reset(*FReadContact);
    FReadContact->Bind(QStringLiteral("ContactID"), contactID);
    if (!FReadContact->Step())
        return std::nullopt;
    return TSQLiteContactCursor(*FReadContact).EditData(FDMSQLite->CloudAccount());
}

// ---------------------------------------------------------- pick lists

void TSQLiteContact::GetDistinctValues(const QString& column, const QString& table, QStringList& values)
{
    // Runs before the names are joined into the SQL; an unknown pair throws and leaves values
    // untouched.
    CheckColumn(column, table);
    // Results are added to the end of values, which is not cleared, so a caller reusing a list has
    // to empty it first.
    TSQLiteBase::Stream(QStringLiteral("SELECT DISTINCT ") + column + QStringLiteral(" FROM ") + table +
                            QStringLiteral(" WHERE ContactID IN ") + LiveContacts + QStringLiteral(" ORDER BY ") +
                            column,
                        {}, [&values](Platform::TSqlStatement& st) {
                            const QString value = st.ColumnText(0);
                            // Blank entries are dropped here, as the SQL returns NULL and empty
                            // text like other distinct values.
                            if (!IsBlankStr(value))
                                values << value;
                        });
}

// This getter and those after it only fix a column and its table. The pair has to be listed in
// ContactColumns(), otherwise the call throws instead of returning an empty list.
void TSQLiteContact::GetDistinctCompany(QStringList& values)
{
    GetDistinctValues(QStringLiteral("Company"), QStringLiteral("ContactMain"), values);
}
void TSQLiteContact::GetDistinctDepartment(QStringList& values)
{
    GetDistinctValues(QStringLiteral("Department"), QStringLiteral("ContactMain"), values);
}
void TSQLiteContact::GetDistinctJobTitle(QStringList& values)
{
    GetDistinctValues(QStringLiteral("JobTitle"), QStringLiteral("ContactMain"), values);
}
void TSQLiteContact::GetDistinctFolk(QStringList& values)
{
    GetDistinctValues(QStringLiteral("Folk"), QStringLiteral("ContactAuxiliary"), values);
}
void TSQLiteContact::GetDistinctGraduateSchool(QStringList& values)
{
    GetDistinctValues(QStringLiteral("GraduateSchool"), QStringLiteral("ContactAuxiliary"), values);
}
void TSQLiteContact::GetDistinctDegree(QStringList& values)
{
    GetDistinctValues(QStringLiteral("Degree"), QStringLiteral("ContactAuxiliary"), values);
}
void TSQLiteContact::GetDistinctTag(QStringList& values)
{
    GetDistinctValues(QStringLiteral("Tag"), QStringLiteral("ContactAuxiliary"), values);
}
void TSQLiteContact::GetDistinctSpeciality(QStringList& values)
{
    GetDistinctValues(QStringLiteral("Speciality"), QStringLiteral("ContactAuxiliary"), values);
}
void TSQLiteContact::GetDistinctTechnicalPost(QStringList& values)
{
    GetDistinctValues(QStringLiteral("TechnicalPost"), QStringLiteral("ContactAuxiliary"), values);
}
void TSQLiteContact::GetDistinctCertificateName(QStringList& values)
{
    GetDistinctValues(QStringLiteral("CertificateName"), QStringLiteral("ContactAuxiliary"), values);
}
void TSQLiteContact::GetDistinctCompanyWEB(QStringList& values)
{
    GetDistinctValues(QStringLiteral("CompanyWEB"), QStringLiteral("ContactCompany"), values);
}
void TSQLiteContact::GetDistinctCompanyKind(QStringList& values)
{
    GetDistinctValues(QStringLiteral("CompanyKind"), QStringLiteral("ContactCompany"), values);
}
void TSQLiteContact::GetDistinctCompanyIndustry(QStringList& values)
{
    GetDistinctValues(QStringLiteral("CompanyIndustry"), QStringLiteral("ContactCompany"), values);
}
void TSQLiteContact::GetDistinctCompanyBankName(QStringList& values)
{
    GetDistinctValues(QStringLiteral("CompanyBankName"), QStringLiteral("ContactCompany"), values);
}

// ---------------------------------------------------------- counts

void TSQLiteContact::GetDistinctValueCounts(const QString& column, const QString& table, QStringList& counters,
                                            QStringList& values)
{
    // The counters come before the values here, the reverse of the public count methods. Both are
    // string lists, so the compiler does not notice a swap.
    CheckColumn(column, table);
    // A count is the size of the list its value loads (ByValue): NULL,
    // empty and spaces-only values form the one blank group, and a contact
    // counts once in a group.
    const QString group = QStringLiteral("CASE WHEN TRIM(IFNULL(") + column + QStringLiteral(", '')) = '' THEN '' ELSE ") +
                          column + QStringLiteral(" END");
    // GROUP BY 1 and ORDER BY 1 refer to the first result column, the CASE expression. Contacts
    // with NULL, '', two spaces, A and A give ('', 3) and (A, 2); the empty text sorts ahead of
    // other texts.
    TSQLiteBase::Stream(QStringLiteral("SELECT ") + group + QStringLiteral(" AS Value, COUNT(DISTINCT ContactID) AS Counter FROM ") +
                            table + QStringLiteral(" WHERE ContactID IN ") + LiveContacts +
                            QStringLiteral(" GROUP BY 1 ORDER BY 1"),
                        {}, [&](Platform::TSqlStatement& st) {
                            values << st.ColumnText(0);
                            counters << QString::number(st.ColumnInt64(1));
                        });
}

void TSQLiteContact::GetDistinctTagCount(QStringList& values, QStringList& counters)
{
    GetDistinctValueCounts(QStringLiteral("Tag"), QStringLiteral("ContactAuxiliary"), counters, values);
}
void TSQLiteContact::GetDistinctCompanyCount(QStringList& values, QStringList& counters)
{
    GetDistinctValueCounts(QStringLiteral("Company"), QStringLiteral("ContactMain"), counters, values);
}
void TSQLiteContact::GetDistinctJobTitleCount(QStringList& values, QStringList& counters)
{
    GetDistinctValueCounts(QStringLiteral("JobTitle"), QStringLiteral("ContactMain"), counters, values);
}
// Stars of NULL, 0, 7 and 3 on four contacts give 0 with 3 and 3 with 1. The "none" group sorts
// first, and it is absent when no contact falls into it.
void TSQLiteContact::GetDistinctStarCount(QStringList& values, QStringList& counters)
{
    // Star values other than 1 to 5 (NULL, 0, anything else) form the one
    // "none" group, as SelectByStar(srNone) lists them.
    TSQLiteBase::Stream(QStringLiteral("SELECT CASE WHEN Star IN (1, 2, 3, 4, 5) THEN CAST(Star AS INTEGER) ELSE 0 END, "
                                       "COUNT(DISTINCT ContactID) FROM ContactMain WHERE ContactID IN ") +
                            LiveContacts + QStringLiteral(" GROUP BY 1 ORDER BY 1"),
                        {}, [&](Platform::TSqlStatement& st) {
                            values << QString::number(st.ColumnInt64(0));
                            counters << QString::number(st.ColumnInt64(1));
                        });
}

void TSQLiteContact::GetDistinctAddressCount(QStringList& provinces, QStringList& cities, QStringList& counters)
{
    const QString live = QStringLiteral(" ContactID IN ") + LiveContacts;
    const QString hp = QStringLiteral("HomeProvince");
    const QString hc = QStringLiteral("HomeCity");
    const QString cp = QStringLiteral("CompanyProvince");
    const QString cc = QStringLiteral("CompanyCity");
    // The first SELECT counts wholly blank addresses and, being an aggregate without GROUP BY,
    // gives its row even when the count is 0. The second gathers home and company places; its
    // UNION removes equal (province, city, contact) rows. A contact with home and company both in
    // X/Y counts once there, while home X/Y and company X/Z count once in each, so the counters
    // can add up to more than the number of contacts. The last ORDER BY sorts both parts together.
    const QString sql =
        QStringLiteral("SELECT '' AS Province, '' AS City, COUNT(*) AS Counter FROM ContactAddress WHERE") + live +
        QStringLiteral(" AND ") + Blank(hp) + QStringLiteral(" AND ") + Blank(hc) + QStringLiteral(" AND ") +
        Blank(cp) + QStringLiteral(" AND ") + Blank(cc) +
        QStringLiteral(" UNION ALL SELECT Province, City, COUNT(*) AS Counter FROM ("
                       "SELECT DISTINCT IFNULL(HomeProvince, '') AS Province, IFNULL(HomeCity, '') AS City, "
                       "ContactID FROM ContactAddress WHERE") +
        live + QStringLiteral(" AND (") + NotBlank(hp) + QStringLiteral(" OR ") + NotBlank(hc) +
        QStringLiteral(") UNION SELECT DISTINCT IFNULL(CompanyProvince, ''), IFNULL(CompanyCity, ''), ContactID "
                       "FROM ContactAddress WHERE") +
        live + QStringLiteral(" AND (") + NotBlank(cp) + QStringLiteral(" OR ") + NotBlank(cc) +
        QStringLiteral(")) GROUP BY Province, City ORDER BY Province, City");
    TSQLiteBase::Stream(sql, {}, [&](Platform::TSqlStatement& st) {
        provinces << st.ColumnText(0);
        cities << st.ColumnText(1);
        counters << QString::number(st.ColumnInt64(2));
    });
}

// ---------------------------------------------------------- writes

void TSQLiteContact::SaveContactEdit(const TContactEditData& contactEdit, unsigned tables)
{
    // One transaction around the tables: commit is reached only after the last row is written, so
    // an error on the way never commits half a contact.
    TDMSQLiteTransaction transaction(*FDMSQLite);
    WriteContactEdit(contactEdit, tables);
    transaction.Commit();
}

// Opens no transaction itself. A caller other than SaveContactEdit that needs the rows to stand or
// fall together must provide one.
void TSQLiteContact::WriteContactEdit(const TContactEditData& contactEdit, unsigned tables)
{
    // The rows in the order they have always been written.
    static constexpr TContactTable order[] = {ctMain, ctAddress, ctAuxiliary, ctCompany,
                                              ctInternet, ctPhone, ctUser, ctMK66};
    // If ctCount grows without a new entry in the list above, the build stops; otherwise the new
    // table's rows would silently not be written.
    static_assert(std::size(order) == ctCount);
    for (const TContactTable table : order) {
        // Tables whose bit is not set keep their stored rows, so a caller can save just the part
        // that was edited.
        if ((tables & ContactTableBit(table)) == 0)
            continue;
        // A writer is made on first use and then kept by this object, so saving many contacts
        // through one instance reuses it.
        std::unique_ptr<TSQLiteContactTable>& writer = FWriters[size_t(table)];
        if (!writer)
            writer = std::make_unique<TSQLiteContactTable>(FDMSQLite, table);
        writer->SaveContactEdit(contactEdit);
    }
}

// The database is chosen by the record's own CloudAccount flag and not by the one this object
// works on. A missing data centre throws, so the edit is not lost unnoticed.
void TSQLiteContact::SaveContactEditOfAccount(const TContactEditData& contactEdit)
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw Platform::TSqlError(SQLITE_MISUSE, QStringLiteral("No data centre to reach the contact's account"));
    TSQLiteContact(center->GetDMSQLite(contactEdit.CloudAccount)).SaveContactEdit(contactEdit);
}

void TSQLiteContact::DeleteContact(const QString& contactID)
{
    TSQLiteContactMain(FDMSQLite).DeleteContact(contactID);
}

QStringList TSQLiteContact::CleanContact()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw Platform::TSqlError(SQLITE_MISUSE, QStringLiteral("No data centre to reach the attachment database"));
    // The attachments must come from the same account as the contacts, hence the flag of this
    // object's own database.
    return CleanContact(center->GetDMSQLiteAttachment(FDMSQLite->CloudAccount()));
}

QStringList TSQLiteContact::CleanContact(TDMSQLite* attachment, bool uploadedOnly, const QStringList* candidates)
{
    // The purge needs two distinct databases, so a null pointer or the task database itself is
    // refused before anything is deleted.
    if (!attachment || attachment == FDMSQLite)
        throw Platform::TSqlError(SQLITE_MISUSE,
                                  QStringLiteral("CleanContact needs the account's attachment database"));
    QStringList removed;
    // candidates narrows the choice only in this branch; without uploadedOnly, the contacts with
    // DeleteFlag 2 are taken whatever it holds.
    if (uploadedOnly)
        removed = CloudSyncPurgeableKeys(*FDMSQLite, QStringLiteral("ContactMain"), QStringLiteral("ContactID"),
                                         candidates);
    else
        TSQLiteBase::Stream(QStringLiteral("SELECT ContactID FROM ContactMain WHERE DeleteFlag = 2"), {},
                            [&removed](Platform::TSqlStatement& st) { removed << st.ColumnText(0); });
    if (removed.isEmpty())
        return removed;
    {
        // The two databases have separate transactions, so the order decides what a failure
        // leaves. Attachments go first: if the second part fails, the contact rows are still there
        // to lead a later run to the same ids. The other way round, attachments could remain with
        // no contact pointing to them.
        TDMSQLiteTransaction transaction(*attachment);
        TSQLiteKeyList keys(*attachment, PurgeList);
        keys.Fill(removed);
        const QString in = QStringLiteral(" WHERE ForeignID IN (") + keys.SelectSQL() + QLatin1Char(')');
        attachment->SQLExce(QStringLiteral("DELETE FROM Attachment") + in);
        attachment->SQLExce(QStringLiteral("DELETE FROM HTMLAttachment") + in);
        keys.Clear();
        transaction.Commit();
    }
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // Filled a second time because a temp table belongs to one connection, and the list above was
    // on the attachment database.
    TSQLiteKeyList keys(*FDMSQLite, PurgeList);
    keys.Fill(removed);
    const QString byContact = QStringLiteral(" WHERE ContactID IN (") + keys.SelectSQL() + QLatin1Char(')');
    // The tables listed here are cleared by ContactID within the same transaction. A new table
    // holding rows per contact must be added, or its rows outlive the contact.
    for (const char* table : {"ContactAddress", "ContactAuxiliary", "ContactCompany", "ContactConnect",
                              "ContactInternet", "ContactMain", "ContactPhone", "ContactRemark", "ContactUser",
                              "ContactMK66", "ContactImage"})
        Exec(QStringLiteral("DELETE FROM ") + QLatin1String(table) + byContact);
    // Remind refers to its owner through ForeignID, so it cannot share the condition used in the
    // loop.
    Exec(QStringLiteral("DELETE FROM Remind WHERE ForeignID IN (") + keys.SelectSQL() + QLatin1Char(')'));
    keys.Clear();
    transaction.Commit();
    // Returned only after both commits, so the caller can rely on these ids being gone from the
    // two databases.
    return removed;
}
