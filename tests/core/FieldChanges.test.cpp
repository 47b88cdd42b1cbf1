// The record of what this installation changed, field by field
// (FieldChanges): what it holds after the writes of each origin, the
// same-value writes a command says it made, and a table that gained columns
// after its triggers were made.
#include "core/FieldChanges.h"

#include "core/DataMgr.DMSQLite.h"
#include "platform/SqlCipher.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The record's entries of the table's rows: "row column origin base", the
// base "-" where there is none.
QStringList RecordEntries(Platform::TSqlDatabase& ADb)
{
    Platform::TSqlStatement st(ADb, QStringLiteral("SELECT RowNo, ColumnName, Origin, HasBase, quote(Base) FROM "
                                                   "CloudSyncField WHERE TableName = 'Note' ORDER BY RowNo, ColumnName"));
    QStringList entries;
    while (st.Step())
        entries << QStringLiteral("%1 %2 %3 %4")
                       .arg(st.ColumnInt64(0))
                       .arg(st.ColumnText(1), QString::number(st.ColumnInt64(2)),
                            st.ColumnInt64(3) != 0 ? st.ColumnText(4) : QStringLiteral("-"));
    return entries;
}

class FieldChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db.Open(Dir.filePath(QStringLiteral("notes.db")), TDMSQLite::DatabaseKey(), true);
        Db.ExecScript(QStringLiteral("CREATE TABLE Note (NoteID TEXT PRIMARY KEY, Subject TEXT, Star INTEGER, "
                                     "UpdateDT INTEGER, ClientModify INTEGER);"
                                     "INSERT INTO Note VALUES ('N1', '周报', 1, 100, 0), ('N2', '月报', 2, 100, 0);"));
    }

    QTemporaryDir Dir;
    Platform::TSqlDatabase Db;
};

} // namespace

// Each origin as the merge reads it: the user's changes (and what a
// command set to the value it held), the program's with the value it
// changed from, nothing of the quiet upkeep; an older build's value sent
// again, from NULL.
TEST_F(FieldChangesTest, EachWriteIsRecordedAsItsOriginMadeIt)
{
    FieldChanges::Ensure(Db);
    ASSERT_TRUE(FieldChanges::Kept(Db));
    Db.ExecScript(QStringLiteral("UPDATE Note SET Subject = '周报（改）', UpdateDT = 200, ClientModify = 1 WHERE NoteID = 'N1'"));
    {
        FieldChanges::TWriteOrigin program(Db, FieldChanges::TOrigin::Program);
        Db.ExecScript(QStringLiteral("UPDATE Note SET Star = 5, ClientModify = 1 WHERE NoteID = 'N1'"));
        program.Commit();
    }
    {
        FieldChanges::TWriteOrigin quiet(Db, FieldChanges::TOrigin::Quiet);
        Db.ExecScript(QStringLiteral("UPDATE Note SET Subject = '月报（排）' WHERE NoteID = 'N2'"));
        quiet.Commit();
    }
    EXPECT_EQ(RecordEntries(Db), QStringList({"1 Star 2 1", "1 Subject 1 '周报'"}));

    // A command sets N2's star to the value it held: the user's all the
    // same; an upgrade sends N2's subject again, from NULL.
    Db.ExecScript(QStringLiteral("UPDATE Note SET Star = 2, ClientModify = 1 WHERE NoteID = 'N2'"));
    FieldChanges::RecordKeyed(Db, QStringLiteral("Note"), QStringLiteral("NoteID"), QStringLiteral("N2"),
                              {QStringLiteral("Star")});
    FieldChanges::RecordUnsent(Db, QStringLiteral("Note"), QStringLiteral("SELECT rowid FROM Note"),
                               {QStringLiteral("Subject")});
    // A change of the user's recorded before keeps its origin and base.
    EXPECT_EQ(RecordEntries(Db), QStringList({"1 Star 2 1", "1 Subject 1 '周报'", "2 Star 1 2", "2 Subject 2 NULL"}));
    // The user's change over the program's takes the field, from the base
    // the program's had.
    Db.ExecScript(QStringLiteral("UPDATE Note SET Star = 4, ClientModify = 1 WHERE NoteID = 'N1'"));
    EXPECT_EQ(RecordEntries(Db).first(), QStringLiteral("1 Star 1 1"));
}

// An upgrade that adds a column to a table whose triggers were made before
// it: the next Ensure makes the update trigger anew, and the new column's
// changes are recorded; what was recorded stays.
TEST_F(FieldChangesTest, AColumnAddedAfterTheTriggersIsRecordedOnceEnsuredAgain)
{
    FieldChanges::Ensure(Db);
    Db.ExecScript(QStringLiteral("UPDATE Note SET Subject = '周报（改）', ClientModify = 1 WHERE NoteID = 'N1';"
                                 "ALTER TABLE Note ADD Tag TEXT;"));
    FieldChanges::Ensure(Db);
    Db.ExecScript(QStringLiteral("UPDATE Note SET Tag = '工作', ClientModify = 1 WHERE NoteID = 'N2'"));
    EXPECT_EQ(RecordEntries(Db), QStringList({"1 Subject 1 '周报'", "2 Tag 1 NULL"}));
    // Once made, nothing is written again.
    Platform::TSqlStatement changes(Db, QStringLiteral("SELECT total_changes()"));
    ASSERT_TRUE(changes.Step());
    const qint64 before = changes.ColumnInt64(0);
    changes.Reset();
    FieldChanges::Ensure(Db);
    ASSERT_TRUE(changes.Step());
    EXPECT_EQ(changes.ColumnInt64(0), before);
}
