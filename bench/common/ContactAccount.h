#pragma once
// The contact benchmarks' account: the contact store registered, the fixed
// adapter current and the account opened with the registered hooks; and the
// contact rows most of them measure on (one company in two hundred, one
// mobile number each). The contact filter panes, grid, editor and picker
// benchmarks, and the category sub-tree one, share it so that their figures
// stay comparable.
#include "common/BenchSupport.h"

#include "core/DataMgr.DMSQLite.h"

namespace BenchSupport {

inline void OpenContactAccount(TBenchAccount& account)
{
    UseFixedAdapters();
    RegisterContactStoreOnce();
    account.Open();
}

// count contacts keyed K000000 on, each with a mobile number, inside the
// caller's transaction.
inline void InsertContacts(TDMSQLite& db, int count)
{
    db.SQLExce(QStringLiteral(
                   "WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < :last) INSERT INTO "
                   "ContactMain (ContactID, FirstName, FullName, Company, Department, JobTitle, Star, BirthdayLunar, "
                   "BirthdayRemind, DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT printf('K%06d', i), '王', "
                   "'王' || i, '北京科技有限公司' || (i % 200), '销售部', '经理', i % 6, 0, 0, 0, 1000, 1000, 0 FROM N"),
               {{QStringLiteral("last"), count - 1}});
    db.SQLExce(QStringLiteral("INSERT INTO ContactPhone (ContactID, MobilePhone, CreateDT, UpdateDT, ClientModify) "
                              "SELECT ContactID, '13800138000', 1000, 1000, 0 FROM ContactMain"));
}

// The same in a transaction of its own.
inline void FillContacts(TDMSQLite& db, int count)
{
    TDMSQLiteTransaction transaction(db);
    InsertContacts(db, count);
    transaction.Commit();
}

} // namespace BenchSupport
