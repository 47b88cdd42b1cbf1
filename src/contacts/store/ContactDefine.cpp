/*
 * Turns the DAYMARK_CONTACT_FIELDS list into lookup tables for columns, names, aliases and
 * searched fields. FieldEntries is the raw list, BuildColumns expands it table by table into full
 * column lists, and the other functions read from one of these two. The derived lists are
 * function-local statics, built on first use and unchanged afterwards. A column added to the macro
 * therefore reaches all of them without further edits here.
 */
#include "contacts/store/ContactDefine.h"

#include <QHash>

#include <array>

namespace {

struct TFieldEntry {
    TContactTable Table;
    const char* Name;
    TContactColumnKind Kind;
    bool Searched;
};

// The same macro generates TContactField, so an entry's index is its field number. BuildColumns
// and ContactFieldByName rely on this.
const TFieldEntry FieldEntries[] = {
#define DAYMARK_CONTACT_FIELD_ENTRY(table, column, kind, searched) {ct##table, #column, cck##kind, searched != 0},
    DAYMARK_CONTACT_FIELDS(DAYMARK_CONTACT_FIELD_ENTRY)
#undef DAYMARK_CONTACT_FIELD_ENTRY
};
static_assert(std::size(FieldEntries) == cfCount);

std::vector<TContactColumn> BuildColumns()
{
    std::vector<TContactColumn> columns;
    for (int t = 0; t < ctCount; ++t) {
        const auto table = static_cast<TContactTable>(t);
        // ContactMain lists its ContactID and stamps in the macro as fields of their own. Only the
        // detail tables get them added here, with Field -1 because they are not part of the joined
        // view.
        if (table != ctMain)
            columns.push_back({table, QStringLiteral("ContactID"), cckKey, false, -1});
        for (int f = 0; f < cfCount; ++f) {
            const TFieldEntry& e = FieldEntries[f];
            if (e.Table == table)
                columns.push_back({table, QLatin1String(e.Name), e.Kind, e.Searched, f});
        }
        if (table != ctMain)
            for (const char* stamp : {"CreateDT", "UpdateDT", "ClientModify"})
                columns.push_back({table, QLatin1String(stamp), cckSync, false, -1});
    }
    return columns;
}

} // namespace

const std::vector<TContactColumn>& ContactColumns()
{
    // ContactField keeps pointers into this vector, so it must stay const and must not be rebuilt.
    static const std::vector<TContactColumn> columns = BuildColumns();
    return columns;
}

std::vector<TContactColumn> ContactTableColumns(TContactTable table)
{
    std::vector<TContactColumn> result;
    for (const TContactColumn& c : ContactColumns())
        if (c.Table == table)
            result.push_back(c);
    return result;
}

QString ContactTableName(TContactTable table)
{
    static const char* const names[ctCount] = {"ContactMain",    "ContactPhone",     "ContactInternet",
                                               "ContactCompany", "ContactAddress",   "ContactAuxiliary",
                                               "ContactUser",    "ContactMK66"};
    // The table indexes the array unchecked, so ctCount must not be passed.
    return QLatin1String(names[table]);
}

QString ContactTableAlias(TContactTable table)
{
    // The alias number is one above the enum value: ctMain (0) gives T1, ctMK66 (7) gives T8.
    return QStringLiteral("T%1").arg(int(table) + 1);
}

QString ContactFieldList(TContactTable table)
{
    static const std::array<QString, ctCount> lists = [] {
        std::array<QString, ctCount> result;
        for (int t = 0; t < ctCount; ++t) {
            QStringList names;
            for (const TContactColumn& c : ContactTableColumns(static_cast<TContactTable>(t)))
                names << c.Name;
            result[size_t(t)] = names.join(QStringLiteral(", "));
        }
        return result;
    }();
    return lists[size_t(table)];
}

const TContactColumn& ContactField(TContactField field)
{
    static const std::vector<const TContactColumn*> fields = [] {
        std::vector<const TContactColumn*> result(cfCount, nullptr);
        // Skipping Field -1 leaves out the detail keys and stamps. Every field has a table, so no
        // pointer stays null.
        for (const TContactColumn& c : ContactColumns())
            if (c.Field >= 0)
                result[size_t(c.Field)] = &c;
        return result;
    }();
    // at() throws std::out_of_range for cfCount or another value outside the fields.
    return *fields.at(size_t(field));
}

QString ContactFieldName(TContactField field)
{
    return ContactField(field).Name;
}

int ContactFieldByName(const QString& name)
{
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> result;
        // Reads only joined-view fields, so "createdt" finds the stamp of ContactMain, not that of
        // a detail table.
        for (int f = 0; f < cfCount; ++f)
            result.insert(QString::fromLatin1(FieldEntries[f].Name).toLower(), f);
        return result;
    }();
    return byName.value(name.toLower(), -1);
}

QStringList ContactSearchedFields()
{
    static const QStringList fields = [] {
        QStringList result;
        for (int f = 0; f < cfCount; ++f) {
            const TContactColumn& c = ContactField(static_cast<TContactField>(f));
            if (c.Searched)
                result << ContactTableAlias(c.Table) + QLatin1Char('.') + c.Name;
        }
        return result;
    }();
    return fields;
}
