// The one writer of the server's rows into the local database: each
// decision on a row held here or not, and what it leaves in the local row,
// its local change number and the conflict file.
#include "SyncTestSupport.h"

#include "core/DataMgr.DMSQLite.h"
#include "sync/CloudSync.LocalChanges.h"
#include "sync/CloudSync.RowWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace CloudSyncCells;
using namespace SyncTest;

// Runs one TCloudSyncRowWriter over a chunk of ten server rows, one for each case, and checks what
// every decision leaves behind. Each case seeds a local row with Month_Day 1 (unless it is new
// here) and a server row with 9, so the surviving value tells whose row won. The change number is
// read before and after the writer runs, since only its rise is compared. The rows are then
// written in one transaction, and the local table, the conflict file and the removal callback are
// checked after the commit.
TEST(CloudSyncRowWriter, EachDecisionWritesTheLocalRowAndTheConflictFile)
{
    // Declared before the databases, so it is destroyed after them and the folder goes once they
    // are closed.
    QTemporaryDir dir;
    const auto open = [&](const QString& name) {
        auto db = std::make_unique<TDMSQLite>();
        db->Connect(NewTransferFile(dir.filePath(name)), false);
        return db;
    };
    const auto local = open("local.db"), file = open("file.db"), conflicts = open("conflicts.db");
    // A rule: Month_Day is the user's value, the weekly marks this
    // installation's own (never written into a rule held here).
    const TCloudSyncTable& rule = CloudSyncTable("TaskCirculate");
    // Must come before the first StampWrite and before numberSql runs; only the local database is
    // asked for change numbers.
    EnsureCloudLocalChanges(*local, rule.Table);
    using D = TCloudRowDecision;
    using S = TCloudRowSide;
    struct TCase {
        const char* Key;
        // Marked counts only with Held: without a local row there is nothing to mark.
        bool Held, Marked;          // a local row, with a change waiting
        D Decision;
        S Stays;
        bool SendAgain, ByOwnKey;   // ByOwnKey: the row named by its own key alone
        qlonglong Month, Modify;    // the local row after
        bool Renumbered;            // a new local change number
        // nullptr means the conflict file must hold no row for the key. "i:9 i:1" is the server's
        // value set apart, "i:1 i:1" the local one.
        const char* Apart;          // the conflict file's Month_Day and ClientModify
        qlonglong Deleted;
    };
    // The order matters: the server's rows are inserted in it and later matched to the cases by
    // index. WENT-BACK-IN-DOUBT is the one case where the number rises while ClientModify stays 0.
    const TCase cases[] = {
        {"TAKE-NEW", false, false, D::TakeServer, S::Server, false, false, 9, 0, false, nullptr, 0},
        {"TAKE", true, true, D::TakeServer, S::Server, false, false, 9, 0, false, nullptr, 0},
        {"KEEP", true, false, D::KeepLocal, S::Local, false, false, 1, 0, false, nullptr, 0},
        {"RESEND", true, false, D::KeepLocal, S::Local, true, false, 1, 1, true, nullptr, 0},
        {"RESEND-BY-KEY", true, false, D::KeepLocal, S::Local, true, true, 1, 1, true, nullptr, 0},
        {"BOTH-LOCAL", true, true, D::KeepBoth, S::Local, false, false, 1, 1, false, "i:9 i:1", 0},
        {"BOTH-SERVER", true, true, D::KeepBoth, S::Server, false, false, 9, 0, false, "i:1 i:1", 0},
        // The account went back: the local row goes up again.
        {"WENT-BACK", true, false, D::KeepBoth, S::Local, true, false, 1, 1, true, "i:9 i:1", 0},
        {"WENT-BACK-IN-DOUBT", true, false, D::KeepBoth, S::Server, true, false, 9, 0, true, "i:1 i:1", 0},
        {"REMOVE", true, false, D::RemoveKnown, S::Local, false, true, 1, 0, false, nullptr, 2},
    };
    const QString numberSql = QStringLiteral("SELECT IFNULL(%1, 0) FROM TaskCirculate WHERE TaskID = ?")
                                  .arg(CloudLocalChangeNumberSql(rule.Table));
    // Gives 0 both for a missing row and for a row without a number. TAKE-NEW thus starts at 0 and
    // must still read 0 after the row is taken.
    const auto number = [&](const char* key) {
        Platform::TSqlStatement st(local->SQLiteConnection(), numberSql);
        st.Bind(1, QString::fromLatin1(key));
        return st.Step() ? st.ColumnInt64(0) : 0;
    };
    QMap<QString, qint64> before;
    for (const TCase& c : cases) {
        if (c.Held) {
            StampWrite(local->SQLiteConnection(), rule,
                       {{"TaskID", c.Key}, {"Month_Day", qlonglong(1)}, {"DeleteFlag", qlonglong(0)},
                        {"Week_CreateMonday", qlonglong(1)}});
            // StampWrite leaves ClientModify at 1, so a case with no change waiting has to clear
            // it.
            if (!c.Marked)
                local->SQLExce(QStringLiteral("UPDATE TaskCirculate SET ClientModify = 0 WHERE TaskID = :k"),
                               {{"k", c.Key}});
        }
        StampWrite(file->SQLiteConnection(), rule,
                   {{"TaskID", c.Key}, {"Month_Day", qlonglong(9)}, {"DeleteFlag", qlonglong(0)}});
        // Read after the mark is cleared, so nothing the setup does to the number counts as the
        // writer's renumbering.
        before[c.Key] = number(c.Key);
    }

    TCloudSyncContext context;
    context.Now = 1700000000;
    context.ConflictFile = [&]() -> TDMSQLite& { return *conflicts; };
    QStringList told;
    // A null key is recorded as an empty string, which makes the final comparison of the list
    // fail.
    context.RemovedForGood = [&](const QByteArray* key) { told << (key ? QString::fromUtf8(*key) : QString()); };
    const TLayout l = MakeLayout(rule, TCloudSyncEngine::TableColumns(*local, rule.Table),
                                 TCloudSyncEngine::TableColumns(*file, rule.Table));
    Platform::TSqlStatement read = file->Prepare(QStringLiteral("SELECT rowid, ") + Joined(l.Columns) +
                                                 QStringLiteral(" FROM TaskCirculate WHERE rowid > ?"));
    // The lowest possible bound makes the chunk start at the first row.
    const std::vector<TReadRow> rows = ReadChunk(read, std::numeric_limits<qint64>::min(), int(l.Columns.size()));
    // Stops the test here on a mismatch, because the loop below indexes cases by the row's
    // position.
    ASSERT_EQ(rows.size(), std::size(cases));
    {
        TCloudSyncRowWriter writer(rule, l, *local, context, QStringLiteral("CloudSyncTestKeys"));
        TDMSQLiteTransaction transaction(*local);
        // The whole chunk is loaded before the first Find, which is then asked for each key.
        writer.LoadFor(rows);
        for (size_t n = 0; n < rows.size(); ++n) {
            const TCase& c = cases[n];
            TCloudRowWrite write;
            write.Decision = c.Decision;
            write.Stays = c.Stays;
            write.SendAgain = c.SendAgain;
            write.Key = c.Key;
            write.Held = writer.Find(c.Key);
            // An ASSERT, since the REMOVE case dereferences Held just below.
            ASSERT_EQ(write.Held != nullptr, c.Held) << c.Key;
            if (c.ByOwnKey) {
                // RowId is taken from Held before Held is cleared. RESEND-BY-KEY gets no row id,
                // so its own key is all that names the row.
                write.RowId = c.Decision == D::RemoveKnown ? std::optional<qint64>(write.Held->RowId) : std::nullopt;
                write.OwnKey = QByteArray(c.Key);
                write.Held = nullptr;
            }
            // When the local row stays in a KeepBoth, the server's cells are passed as they were
            // read, for the conflict file. Otherwise Apply prepares them, its last argument
            // telling that no held row was given.
            write.Values = c.Decision == D::KeepBoth && c.Stays == S::Local
                               ? rows[n].Cells
                               : Apply(rule, l, rows[n].Cells, context.Now, !write.Held);
            // Written from the server's values.
            const bool stored = c.Decision == D::TakeServer || (c.Decision == D::KeepBoth && c.Stays == S::Server);
            // True only when the server's values went into the local row. REMOVE returns false
            // although it sets DeleteFlag to 2, and so does a resend that only marks the row.
            EXPECT_EQ(writer.Write(write), stored) << c.Key;
        }
        // Called while the transaction is still open, so its work on the local database is
        // committed with the rows.
        writer.EndChunk();
        transaction.Commit();
    }

    const auto kept = Snapshot(local->SQLiteConnection(), "TaskCirculate", "TaskID");
    QMap<QString, QString> apart;
    conflicts->SQLStream(QStringLiteral("SELECT TaskID, Month_Day, ClientModify FROM TaskCirculate"), {},
                         [&](Platform::TSqlStatement& st) {
                             apart[st.ColumnText(0)] =
                                 QStringLiteral("i:%1 i:%2").arg(st.ColumnInt64(1)).arg(st.ColumnInt64(2));
                         });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        const QStringList row = kept.value(c.Key);
        // The list is searched for a whole element, so "Month_Day=i:1" would not match
        // "Month_Day=i:10".
        EXPECT_TRUE(row.contains(QStringLiteral("Month_Day=i:%1").arg(c.Month))) << row.join(' ').toStdString();
        EXPECT_TRUE(row.contains(QStringLiteral("DeleteFlag=i:%1").arg(c.Deleted))) << row.join(' ').toStdString();
        // The weekly marks of a rule held here stay; a new rule has none.
        EXPECT_TRUE(row.contains(QStringLiteral("Week_CreateMonday=") + (c.Held ? "i:1" : "null")));
        // CountRows returns the integer the query selects, here the mark itself and not a number
        // of rows.
        EXPECT_EQ(CountRows(local->SQLiteConnection(),
                            QStringLiteral("SELECT ClientModify FROM TaskCirculate WHERE TaskID = '%1'").arg(c.Key)),
                  c.Modify);
        EXPECT_EQ(number(c.Key) > before[c.Key], c.Renumbered);
        // A key absent from the map gives an empty string, so this also catches a conflict row
        // written for a case that expects none.
        EXPECT_EQ(apart.value(c.Key), c.Apart ? QString::fromLatin1(c.Apart) : QString());
    }
    // Comparing the whole list proves that the callback came exactly once, for the RemoveKnown
    // case.
    EXPECT_EQ(told, QStringList{"REMOVE"});
}
