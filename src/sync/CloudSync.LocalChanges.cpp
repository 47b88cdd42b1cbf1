/*
 * Lets SQLite number local changes by itself and builds the expression that reads a row's number
 * back. EnsureCloudLocalChanges looks for the side table and the three triggers, makes what is
 * missing in one transaction, and then reads the generation. After that the triggers do the work
 * inside whatever statement changes the table, with no call from here.
 */
#include "sync/CloudSync.LocalChanges.h"

#include "core/DataMgr.DMSQLite.h"

#include <QRandomGenerator>

using Platform::TSqlStatement;

namespace {

// The table names are the program's own (CloudSync.Table.cpp), never
// outside text; quoted all the same.
QString Quoted(const QString& AName, QChar AQuote)
{
    // Doubles the quote inside the name: it's becomes 'it''s'. The single quote makes an SQL
    // string, the double quote an identifier.
    QString q = AName;
    q.replace(AQuote, QString(2, AQuote));
    return AQuote + q + AQuote;
}

// Trigger names are shared by the whole database, so the table's name is part of each.
QString TriggerName(const QString& ATable, const char* AWhat)
{
    return QLatin1String(CloudLocalChangeTable) + QLatin1Char('_') + ATable + QLatin1Char('_') + QLatin1String(AWhat);
}

} // namespace

QString CloudLocalChangeNumberSql(const QString& ATable)
{
    return QStringLiteral("(SELECT Number FROM %1 WHERE TableName = %2 AND RowNo = %3.rowid)")
        .arg(QLatin1String(CloudLocalChangeTable), Quoted(ATable, u'\''), Quoted(ATable, u'"'));
}

TCloudLocalChanges EnsureCloudLocalChanges(TDMSQLite& ADb, const QString& ATable)
{
    const QString side = QLatin1String(CloudLocalChangeTable);
    // The order matters: the triggers are made below by their index here.
    const QStringList triggers{TriggerName(ATable, "Insert"), TriggerName(ATable, "Update"),
                               TriggerName(ATable, "Delete")};
    // Read with its parameters bound: the names are not spliced into a
    // query of sqlite_master.
    qint64 found = 0;
    {
        TSqlStatement st = ADb.Prepare(QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'trigger' AND name IN (?1, ?2, ?3)) "
            "OR (type = 'table' AND name = ?4)"));
        st.BindText(1, triggers[0]);
        st.BindText(2, triggers[1]);
        st.BindText(3, triggers[2]);
        st.BindText(4, side);
        if (st.Step())
            found = st.ColumnInt64(0);
    }
    TCloudLocalChanges result;
    // Three triggers and the side table make 4. The test and the IF NOT EXISTS below go by name
    // alone, so an existing trigger keeps its old body when the text here changes.
    if (found != 4) {
        TDMSQLiteTransaction transaction(ADb);
        const QString quotedSide = Quoted(side, u'"');
        ADb.SQLExce(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TableName TEXT NOT NULL, RowNo INTEGER NOT NULL, "
                                   "Number INTEGER NOT NULL, PRIMARY KEY (TableName, RowNo))")
                        .arg(quotedSide));
        // The counter goes on from the highest number given, should its
        // row be gone; a generation that is gone is drawn anew.
        ADb.SQLExce(QStringLiteral("INSERT OR IGNORE INTO %1 (TableName, RowNo, Number) SELECT '', 0, "
                                   "IFNULL(MAX(Number), 0) FROM %1 WHERE TableName <> ''")
                        .arg(quotedSide));
        // The mask and the + 1 give a value from 1 to 2^62: it fits qint64 and is never 0, which
        // is what Generation holds when no row was read.
        ADb.SQLExce(QStringLiteral("INSERT OR IGNORE INTO %1 (TableName, RowNo, Number) VALUES ('', 1, :generation)")
                        .arg(quotedSide),
                    {{QStringLiteral("generation"),
                      qint64(QRandomGenerator::system()->generate64() & 0x3FFFFFFFFFFFFFFFull) + 1}});
        const QString table = Quoted(ATable, u'"');
        const QString name = Quoted(ATable, u'\'');
        // The counter moves first and is then copied: at 7 it becomes 8 and the row gets 8. The
        // primary key makes a later change replace that number, so one row holds only its latest.
        const QString number =
            QStringLiteral("UPDATE %1 SET Number = Number + 1 WHERE TableName = '' AND RowNo = 0; "
                           "INSERT OR REPLACE INTO %1 (TableName, RowNo, Number) SELECT %2, NEW.rowid, Number FROM %1 "
                           "WHERE TableName = '' AND RowNo = 0;")
                .arg(quotedSide, name);
        ADb.SQLExce(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 WHEN NEW.ClientModify = 1 "
                                   "BEGIN %3 END")
                        .arg(Quoted(triggers[0], u'"'), table, number));
        // SQLite fires this even when the new values equal the old ones, so such a write gets a
        // new number too.
        ADb.SQLExce(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 WHEN NEW.ClientModify = 1 "
                                   "BEGIN %3 END")
                        .arg(Quoted(triggers[1], u'"'), table, number));
        // SQLite can give a deleted row's rowid to a new row, which would otherwise inherit the
        // old number.
        ADb.SQLExce(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 "
                                   "BEGIN DELETE FROM %3 WHERE TableName = %4 AND RowNo = OLD.rowid; END")
                        .arg(Quoted(triggers[2], u'"'), table, quotedSide, name));
        transaction.Commit();
        result.MadeNow = true;
    }
    ADb.SQLStream(QStringLiteral("SELECT Number FROM %1 WHERE TableName = '' AND RowNo = 1").arg(Quoted(side, u'"')), {},
                  [&result](TSqlStatement& st) { result.Generation = st.ColumnInt64(0); });
    return result;
}
