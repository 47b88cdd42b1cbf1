// The record of what this installation changed, field by field, written
// by the file's triggers with who made each change.
#include "core/DataMgr.DMSQLite.h"
#include "core/FieldChanges.h"
#include "platform/SqlCipher.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using FieldChanges::TOrigin;
using FieldChanges::TWriteOrigin;

namespace {

// Returns the first column of the first row, or -1 when the query yields no row, so a count of 0
// can't be confused with an empty result.
qint64 Scalar(Platform::TSqlDatabase& db, const QString& sql)
{
    Platform::TSqlStatement st(db, sql);
    return st.Step() ? st.ColumnInt64(0) : -1;
}

class FieldChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FFile = FDir.filePath(QStringLiteral("Task.db"));
        FDb.Open(FFile, TDMSQLite::DatabaseKey(), true);
        // K starts unmarked with Subject 'agreed' and FinishDT 5, the base values the tests expect
        // to see again. OLD already carries ClientModify = 1, and Expanded has no such column at
        // all.
        FDb.ExecScript(QStringLiteral(
            "CREATE TABLE Task (TaskID TEXT PRIMARY KEY, Subject TEXT, FinishDT INTEGER, UpdateDT INTEGER, "
            "ClientModify INTEGER);"
            "CREATE TABLE Expanded (KeyID TEXT, Expanded INTEGER);"
            "INSERT INTO Task VALUES ('OLD', 'before the record', 0, 0, 1);"
            "INSERT INTO Task VALUES ('K', 'agreed', 5, 0, 0);"));
        // Must follow the inserts: with the triggers in place, OLD would be recorded as a new row
        // (":1:?") instead of as one marked earlier ("*:1:?").
        FieldChanges::Ensure(FDb);
    }

    // "column:origin:base" of every entry of a row, in column order.
    QStringList Entries(const char* key)
    {
        // Entries are keyed by rowid, so the row must still exist: for a deleted TaskID the
        // subquery gives NULL and the list is empty whatever the table holds. quote() keeps types
        // apart: text shows as 'agreed', a number as 5, a null as NULL.
        Platform::TSqlStatement st(FDb, QStringLiteral("SELECT ColumnName, Origin, HasBase, quote(Base) FROM CloudSyncField "
                                                       "WHERE TableName = 'Task' AND RowNo = (SELECT rowid FROM Task "
                                                       "WHERE TaskID = ?) ORDER BY ColumnName"));
        st.BindText(1, QString::fromLatin1(key));
        QStringList entries;
        // "?" stands for an entry without a base, which differs from a known base that was NULL.
        while (st.Step())
            entries << QStringLiteral("%1:%2:%3")
                           .arg(st.ColumnText(0))
                           .arg(st.ColumnInt64(1))
                           .arg(st.ColumnInt64(2) ? st.ColumnText(3) : QStringLiteral("?"));
        return entries;
    }

    void Set(const QString& sql) { FDb.ExecScript(sql); }

    // Members are destroyed in reverse order, so the connection goes before the directory holding
    // its file is removed.
    QTemporaryDir FDir;
    QString FFile;
    Platform::TSqlDatabase FDb;
};

} // namespace

TEST_F(FieldChangesTest, AChangedValueIsRecordedWithTheValueItHadWhenItLastAgreed)
{
    EXPECT_EQ(Entries("OLD"), QStringList{"*:1:?"}) << "marked before the record existed: changed whole";
    EXPECT_TRUE(Entries("K").isEmpty());
    Set("UPDATE Task SET Subject = 'first', UpdateDT = 9, ClientModify = 1 WHERE TaskID = 'K'");
    // Subject goes from 'agreed' to 'first' to 'second', yet the entry keeps the base of the first
    // change. FinishDT is assigned its present value 5 and gets no entry.
    Set("UPDATE Task SET Subject = 'second', FinishDT = 5, UpdateDT = 10, ClientModify = 1 WHERE TaskID = 'K'");
    EXPECT_EQ(Entries("K"), QStringList{"Subject:1:'agreed'"}) << "the same finish time written again is no change";
    // A write that leaves the row unmarked (the synchronisation's reset)
    // records nothing.
    Set("UPDATE Task SET FinishDT = 6, ClientModify = 0 WHERE TaskID = 'K'");
    EXPECT_EQ(Entries("K"), QStringList{"Subject:1:'agreed'"});
    Set("INSERT INTO Task VALUES ('NEW', 'made here', NULL, 1, 1)");
    // An inserted row gets a single entry with an empty column name and no base, not one entry per
    // column.
    EXPECT_EQ(Entries("NEW"), QStringList{":1:?"});
    Set("DELETE FROM Task WHERE TaskID IN ('K', 'NEW')");
    // Counted directly because Entries can't find a removed row. The '*' entry is left out since
    // OLD still exists and keeps its own.
    EXPECT_EQ(Scalar(FDb, QStringLiteral("SELECT COUNT(*) FROM CloudSyncField WHERE TableName = 'Task' "
                                                          "AND ColumnName <> '*'")),
              0)
        << "a row removed takes its entries along";
}

TEST_F(FieldChangesTest, TheWritersOriginDecidesWhatIsRecorded)
{
    {
        TWriteOrigin program(FDb, TOrigin::Program);
        Set("UPDATE Task SET FinishDT = 0, ClientModify = 1 WHERE TaskID = 'K'");
        {
            // Scopes nest: the inner one is committed first, and its Subject write leaves no entry
            // although the new value stays in the row.
            TWriteOrigin quiet(FDb, TOrigin::Quiet);
            Set("UPDATE Task SET Subject = 'renumbered', ClientModify = 1 WHERE TaskID = 'K'");
            quiet.Commit();
        }
        program.Commit();
    }
    EXPECT_EQ(Entries("K"), QStringList{"FinishDT:2:5"}) << "the innermost scope holds";
    // The existing entry goes from origin 2 to 1, while its base stays 5 rather than becoming the
    // program's 0.
    Set("UPDATE Task SET FinishDT = 7, ClientModify = 1 WHERE TaskID = 'K'");
    EXPECT_EQ(Entries("K"), QStringList{"FinishDT:1:5"}) << "the user's change over the program's";
    {
        TWriteOrigin program(FDb, TOrigin::Program);
        Set("UPDATE Task SET FinishDT = 8, ClientModify = 1 WHERE TaskID = 'K'");
        program.Commit();
    }
    EXPECT_EQ(Entries("K"), QStringList{"FinishDT:1:5"}) << "and the program's does not take it back";
    // A scope left without Commit rolls its writes back, and no writer is
    // left behind for the next write.
    {
        TWriteOrigin quiet(FDb, TOrigin::Quiet);
        Set("UPDATE Task SET Subject = 'dropped', ClientModify = 1 WHERE TaskID = 'K'");
    }
    EXPECT_EQ(Scalar(FDb, QStringLiteral("SELECT COUNT(*) FROM CloudSyncWriter")), 0);
    Set("UPDATE Task SET Subject = 'typed', ClientModify = 1 WHERE TaskID = 'K'");
    // The base 'renumbered' shows two things at once: the quiet write did change the row, and
    // 'dropped' was rolled back, or it would stand here as the base.
    EXPECT_EQ(Entries("K"), (QStringList{"FinishDT:1:5", "Subject:1:'renumbered'"}));
}

TEST_F(FieldChangesTest, AnotherConnectionNeverSeesAScopesWriter)
{
    TWriteOrigin quiet(FDb, TOrigin::Quiet);
    Set("UPDATE Task SET Subject = 'quiet', ClientModify = 1 WHERE TaskID = 'K'");
    Platform::TSqlDatabase other;
    other.Open(FFile, TDMSQLite::DatabaseKey());
    EXPECT_EQ(Scalar(other, QStringLiteral("SELECT COUNT(*) FROM CloudSyncWriter")), 0);
    quiet.Commit();
    // Read again after Commit, since a writer left in place would become visible to other
    // connections together with the scope's writes.
    EXPECT_EQ(Scalar(other, QStringLiteral("SELECT COUNT(*) FROM CloudSyncWriter")), 0);
    Set("UPDATE Task SET FinishDT = 1, ClientModify = 1 WHERE TaskID = 'K'");
    // The later plain write is recorded as the user's, so the quiet origin ended with Commit; the
    // quiet Subject change still has no entry.
    EXPECT_EQ(Entries("K"), QStringList{"FinishDT:1:5"});
}

TEST_F(FieldChangesTest, AValueSetWhateverItWasIsRecordedAndATableThatGainsAColumnIsFollowed)
{
    // No value is written here: FinishDT is still 5 and is recorded with that as its base.
    FieldChanges::Record(FDb, QStringLiteral("Task"), QStringLiteral("SELECT rowid FROM Task WHERE TaskID = 'K'"),
                         {QStringLiteral("FinishDT"), QStringLiteral("UpdateDT")});
    EXPECT_EQ(Entries("K"), QStringList{"FinishDT:1:5"}) << "the stamps are never recorded";
    Set("ALTER TABLE Task ADD COLUMN Remark TEXT");
    // The triggers have to be made anew after the ALTER for changes to Remark to be recorded.
    // Existing rows hold NULL in the added column, hence the known base NULL below, not "?".
    FieldChanges::Ensure(FDb);
    Set("UPDATE Task SET Remark = 'new column', ClientModify = 1 WHERE TaskID = 'K'");
    EXPECT_EQ(Entries("K"), (QStringList{"FinishDT:1:5", "Remark:1:NULL"}));
    // OLD is still marked when Ensure runs the second time; the whole list is compared, so an
    // extra entry would fail here.
    EXPECT_EQ(Entries("OLD"), QStringList{"*:1:?"}) << "made anew, the triggers mark nothing whole again";
    // A table without ClientModify is not the synchronisation's.
    EXPECT_EQ(Scalar(FDb, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                                          "tbl_name = 'Expanded'")),
              0);
}
