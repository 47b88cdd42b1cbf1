// The recurrence pass's writes as the record of what changed here holds
// them: what the pass makes and moves is the program's (it goes up and
// gives way to what another installation's user wrote there), the marks of
// the week are this installation's own bookkeeping and are not recorded.
// Today is Wednesday 12 March 2025.
#include "CirculateFixture.h"

#include "core/FieldChanges.h"

using namespace CirculateFixture;

namespace {

class CirculateRecord : public TCirculateDb {
protected:
    // The record's entries of a table: "key column origin".
    QStringList Entries(TDMSQLite& ADb, const QString& ATable, const QString& AKeyColumn)
    {
        QStringList entries;
        ADb.SQLStream(QStringLiteral("SELECT T.%1 || ' ' || F.ColumnName || ' ' || F.Origin FROM CloudSyncField F "
                                     "CROSS JOIN %2 T ON T.rowid = F.RowNo WHERE F.TableName = :t ORDER BY 1")
                          .arg(AKeyColumn, ATable),
                      {{QStringLiteral("t"), ATable}},
                      [&entries](Platform::TSqlStatement& st) { entries << st.ColumnText(0); });
        return entries;
    }
};

} // namespace

TEST_F(CirculateRecord, WhatThePassWritesIsTheProgramsAndItsMarksOfTheWeekNobodys)
{
    FieldChanges::Ensure(Db);
    FieldChanges::Ensure(Attachments);
    SeedTemplateWithRule(QStringLiteral("D"), {{"LastCirculateDate", Sec(QDate(2025, 3, 11))}});
    SeedTemplateWithRule(QStringLiteral("W"), {{"CirculateType", 3}, {"Week_Monday", 1}, {"Week_Friday", 1},
                                               {"LastCirculateDate", Sec(QDate(2025, 3, 10))}});
    Insert(Attachments, QStringLiteral("Attachment"),
           {{"AttachmentID", "A-D"}, {"ForeignID", "D"}, {"ForeignType", 1}, {"FileName", "plan.txt"},
            {"FileBlob", QByteArray("plan")}, {"DeleteFlag", 0}, {"CreateDT", OldStamp}, {"UpdateDT", OldStamp},
            {"ClientModify", 0}});
    SetToday(QDate(2025, 3, 12));
    ASSERT_EQ(Generate(), 3);
    ASSERT_EQ(ItemDays(QStringLiteral("D")), QStringList({"2025-03-11", "2025-03-12"}));
    ASSERT_EQ(ItemDays(QStringLiteral("W")), QStringList({"2025-03-10"}));

    // The items, made by the program (the row whole), and both rules moved
    // on; no mark of the week is recorded.
    QStringList items;
    Db.SQLStream(QStringLiteral("SELECT TaskID FROM Task WHERE GTDType <> 9 ORDER BY 1"), {},
                 [&items](Platform::TSqlStatement& st) { items << st.ColumnText(0) + QStringLiteral("  2"); });
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(Entries(Db, QStringLiteral("Task"), QStringLiteral("TaskID")), items);
    EXPECT_EQ(Entries(Db, QStringLiteral("TaskCirculate"), QStringLiteral("TaskID")),
              QStringList({QStringLiteral("D LastCirculateDate 2"), QStringLiteral("W LastCirculateDate 2")}));
    // The template's file copied to each of D's items: the program's too.
    EXPECT_EQ(Entries(Attachments, QStringLiteral("Attachment"), QStringLiteral("ForeignID")).size(), 2);
    for (const QString& entry : Entries(Attachments, QStringLiteral("Attachment"), QStringLiteral("ForeignID")))
        EXPECT_TRUE(entry.endsWith(QStringLiteral("  2"))) << entry.toStdString();
}
