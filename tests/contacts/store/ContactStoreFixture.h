#pragma once
// The contact store's tests on an account's task and attachment databases
// (the shared set-up in AccountDbFixture.h). Fixture rows are written with
// plain bound statements, never by the code under test.
#include "contacts/store/ContactDefine.h"
#include "contacts/store/ContactEditData.h"
#include "contacts/store/SQLite.Contact.h"
#include "contacts/store/SQLite.ContactAddress.h"
#include "contacts/store/SQLite.ContactAuxiliary.h"
#include "contacts/store/SQLite.ContactCompany.h"
#include "contacts/store/SQLite.ContactInternet.h"
#include "contacts/store/SQLite.ContactMK66.h"
#include "contacts/store/SQLite.ContactMain.h"
#include "contacts/store/SQLite.ContactPhone.h"
#include "contacts/store/SQLite.ContactUser.h"

#include "AccountDbFixture.h"
#include "StatementKill.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <csignal>
#include <memory>

namespace ContactStoreFixture {

// 2026-12-11 10:00 (a Friday), wall-clock time.
inline const QDateTime Now(QDate(2026, 12, 11), QTime(10, 0), Qt::UTC);
inline qint64 NowSeconds()
{
    return DateTimeToSeconds(Now);
}
constexpr qint64 OldStamp = 1000;

// The kill tests run a write in a child killed at a counted statement.
using TestSupport::TStatementCounter;
using TestSupport::TraceStatements;

// The table class of one of the eight contact tables.
inline std::unique_ptr<TSQLiteContactTable> TableClass(TContactTable table, TDMSQLite* db)
{
    switch (table) {
    case ctMain: return std::make_unique<TSQLiteContactMain>(db);
    case ctPhone: return std::make_unique<TSQLiteContactPhone>(db);
    case ctInternet: return std::make_unique<TSQLiteContactInternet>(db);
    case ctCompany: return std::make_unique<TSQLiteContactCompany>(db);
    case ctAddress: return std::make_unique<TSQLiteContactAddress>(db);
    case ctAuxiliary: return std::make_unique<TSQLiteContactAuxiliary>(db);
    case ctUser: return std::make_unique<TSQLiteContactUser>(db);
    case ctMK66: return std::make_unique<TSQLiteContactMK66>(db);
    default: return nullptr;
    }
}

// Every row of a table in a fixed order, every column, storage classes
// shown ("i:" integer, "t:" text, "b:" blob, "<null>").
inline QString Rows(TDMSQLite& db, const QString& select)
{
    QStringList lines;
    db.SQLStream(select, {}, [&lines](Platform::TSqlStatement& st) {
        QStringList values;
        for (int i = 0; i < st.ColumnCount(); ++i) {
            switch (st.ColumnType(i)) {
            case Platform::TSqlStatement::SqlNull:
                values << QStringLiteral("<null>");
                break;
            case Platform::TSqlStatement::SqlInteger:
                values << QStringLiteral("i:") + QString::number(st.ColumnInt64(i));
                break;
            case Platform::TSqlStatement::SqlBlob:
                values << QStringLiteral("b:") + QString::fromLatin1(st.ColumnBlob(i).toHex());
                break;
            default:
                values << QStringLiteral("t:") + st.ColumnText(i);
            }
        }
        lines << values.join(QLatin1Char('|'));
    });
    return lines.join(QLatin1Char('\n'));
}

inline const QStringList& ContactTables()
{
    static const QStringList tables = [] {
        QStringList t;
        for (int i = 0; i < ctCount; ++i)
            t << ContactTableName(static_cast<TContactTable>(i));
        return t;
    }();
    return tables;
}

// The eight tables of every contact.
inline QString ContactSnapshot(TDMSQLite& db)
{
    QStringList parts;
    for (const QString& table : ContactTables())
        parts << table + QStringLiteral(":\n") + Rows(db, QStringLiteral("SELECT * FROM ") + table +
                                                              QStringLiteral(" ORDER BY ContactID"));
    return parts.join(QStringLiteral("\n"));
}

class TContactDb : public TestSupport::TAccountDbTest {
protected:
    TContactDb() : TAccountDbTest(Now) {}

    // A new contact's data with only a key (every other field NULL, flags
    // false).
    static TContactEditData NewContact(const QString& key)
    {
        TContactEditData data;
        data.EditFormState = efsNew;
        data.SetText(cfContactID, key);
        data.SetInteger(cfDeleteFlag, 0);
        return data;
    }

    // Seeds a ContactMain row (and nothing else) with raw SQL.
    void SeedMain(const QString& key, const QVariantMap& values = {})
    {
        QVariantMap row{{QStringLiteral("ContactID"), key},
                        {QStringLiteral("DeleteFlag"), 0},
                        {QStringLiteral("CreateDT"), OldStamp},
                        {QStringLiteral("UpdateDT"), OldStamp},
                        {QStringLiteral("ClientModify"), 0}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        SeedRow(QStringLiteral("ContactMain"), row);
    }

    // Seeds a detail row (ContactID, stamps old) with raw SQL.
    void SeedDetail(const QString& table, const QString& key, const QVariantMap& values = {})
    {
        QVariantMap row{{QStringLiteral("ContactID"), key},
                        {QStringLiteral("CreateDT"), OldStamp},
                        {QStringLiteral("UpdateDT"), OldStamp},
                        {QStringLiteral("ClientModify"), 0}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        SeedRow(table, row);
    }

    void SeedRow(const QString& table, const QVariantMap& row, TDMSQLite* db = nullptr)
    {
        QStringList names;
        QStringList params;
        for (auto it = row.begin(); it != row.end(); ++it) {
            names << it.key();
            params << QLatin1Char(':') + it.key();
        }
        (db ? db : &Db)
            ->SQLExce(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                          QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')'),
                      row);
    }

    // The keys the joined query holds, sorted.
    static QStringList Keys(TSQLiteContact& contact)
    {
        QStringList keys;
        for (contact.Query().First(); !contact.Query().Eof(); contact.Query().Next())
            keys << contact.Field(cfContactID)->AsString();
        keys.sort();
        return keys;
    }

    qint64 Count(const QString& table, const QString& where = QStringLiteral("1 = 1"), TDMSQLite* db = nullptr)
    {
        qint64 n = 0;
        (db ? db : &Db)
            ->SQLStream(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where, {},
                        [&n](Platform::TSqlStatement& st) { n = st.ColumnInt64(0); });
        return n;
    }

};

} // namespace ContactStoreFixture
