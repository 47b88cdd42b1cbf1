/*
 * Helpers that fill, compare and sync the program's databases. Columns reads a table's layout,
 * RandomRow makes values that fit it and StampWrite stores them marked as a client change;
 * Snapshot turns a table into text that can be compared between databases, leaving out the two
 * stamp columns. TSyncFolder stands for one program folder and runs the driver program on it as a
 * separate process, first with Prepare, then with whatever arguments a test passes to Sync.
 */
#include "SyncTestSupport.h"

#include "TestSupport.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/IniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace SyncTest {

QString DriverProgram()
{
    return QStringLiteral(DAYMARK_SYNC_DRIVER);
}

QString ServerProgram()
{
    return QStringLiteral(DAYMARK_SERVER_BIN);
}

QString ServerTestProgram()
{
    return QStringLiteral(DAYMARK_SERVER_TEST_BIN);
}

QByteArray DatabaseKey()
{
    return TDMSQLite::DefaultDatabaseKey();
}

QList<TColumn> Columns(Platform::TSqlDatabase& ADb, const QString& ATable)
{
    QList<TColumn> columns;
    // In the rows of table_info, column 1 is the name, 2 the declared type and 3 the NOT NULL
    // flag. Types are upper-cased because RandomRow searches them for upper-case words.
    Platform::TSqlStatement st(ADb, QStringLiteral("PRAGMA table_info(%1)").arg(ATable));
    while (st.Step())
        columns.push_back({st.ColumnText(1), st.ColumnText(2).toUpper(), st.ColumnInt64(3) != 0});
    return columns;
}

// Writes a row as an update and falls back to an insert when no row has the key. ARow is taken by
// value, so the stamps added here don't reach the caller, and it must contain the RowKeyColumn,
// whose value the WHERE clause needs.
void StampWrite(Platform::TSqlDatabase& ADb, const TCloudSyncTable& ATable, TRowValues ARow)
{
    ARow.insert(QStringLiteral("UpdateDT"), qlonglong(QDateTime::currentSecsSinceEpoch()));
    ARow.insert(QStringLiteral("ClientModify"), qlonglong(1));
    QStringList sets, columns, marks;
    for (auto it = ARow.begin(); it != ARow.end(); ++it) {
        sets << it.key() + QStringLiteral(" = :") + it.key();
        columns << it.key();
        marks << QStringLiteral(":") + it.key();
    }
    Platform::TSqlTransaction tx(ADb);
    // The key's parameter stands in both SET and WHERE; SQLite gives equal names one slot, so a
    // single Bind serves both. With the key column K the text ends in "WHERE K = :K".
    Platform::TSqlStatement update(ADb, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :%3")
                                            .arg(ATable.Table, sets.join(QStringLiteral(", ")), ATable.RowKeyColumn));
    for (auto it = ARow.begin(); it != ARow.end(); ++it)
        update.Bind(QStringLiteral(":") + it.key(), it.value());
    if (update.Execute() == 0) {
        Platform::TSqlStatement insert(ADb, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(ATable.Table, columns.join(QStringLiteral(", ")),
                                                     marks.join(QStringLiteral(", "))));
        for (auto it = ARow.begin(); it != ARow.end(); ++it)
            insert.Bind(QStringLiteral(":") + it.key(), it.value());
        insert.Execute();
    }
    tx.Commit();
}

// Builds a row from the table's own columns, with AKey in the key columns and DeleteFlag 0. The
// stamp columns are left out because StampWrite adds them. The values come from the caller's
// generator, so the same seed, layout and order of calls give the same row.
TRowValues RandomRow(Platform::TSqlDatabase& ADb, const TCloudSyncTable& ATable, const QString& AKey,
                     std::mt19937& ARandom, int ABlobBytes)
{
    static const QStringList texts = {QStringLiteral("计划\r\n第二行"), QStringLiteral("plain"), QString(),
                                      QStringLiteral("引号 ' \" 和 \\ 反斜杠"), QStringLiteral("\r\n")};
    TRowValues row;
    for (const TColumn& c : Columns(ADb, ATable.Table)) {
        if (c.Name == QStringLiteral("UpdateDT") || c.Name == QStringLiteral("ClientModify"))
            continue;
        if (c.Name == ATable.RowKeyColumn || c.Name == ATable.KeyColumn) {
            row.insert(c.Name, AKey);
            continue;
        }
        if (c.Name == QStringLiteral("DeleteFlag")) {
            row.insert(c.Name, qlonglong(0));
            continue;
        }
        // Pick 0 makes a nullable column null, about one time in six; a NOT NULL column goes on to
        // the type branches instead.
        const int pick = int(ARandom() % 6);
        QVariant v;
        if (pick == 0 && !c.NotNull) {
            v = QVariant();
        } else if (c.Type.contains(QStringLiteral("BLOB"))) {
            QByteArray bytes(ABlobBytes, '\0');
            for (char& b : bytes)
                b = char(ARandom());
            // BIGINT has to be tested before INT, since its name contains "INT" and the later
            // branch would give it only 0 to 4.
            v = bytes;
        } else if (c.Type.contains(QStringLiteral("BIGINT"))) {
            // The remainder is at most 1999999999 and fits an int. Pick 1 shifts it below zero: 5
            // becomes -1999999995.
            v = qlonglong(int(ARandom() % 2000000000) - (pick == 1 ? 2000000000 : 0));
        } else if (c.Type.contains(QStringLiteral("INT"))) {
            v = qlonglong(ARandom() % 5);
        } else if (c.Type.contains(QStringLiteral("FLOAT")) || c.Type.contains(QStringLiteral("REAL"))) {
            // Eighths are exact in binary, so 12345 / 8.0 = 1543.125 comes back from the database
            // unchanged.
            v = double(ARandom() % 100000) / 8.0;
        } else {
            // The number is always appended, so even the empty entry of the list yields a text
            // with at least one digit.
            v = texts[int(ARandom() % texts.size())] + QString::number(ARandom() % 1000);
        }
        row.insert(c.Name, v);
    }
    return row;
}

namespace {

// The type prefix keeps an integer 1 ("i:1") apart from the text "1" ("t:1"). Seventeen digits
// tell any two different doubles apart. A blob is shown by its first 32 bytes, as 64 hex digits,
// followed by its length.
QString Cell(const Platform::TSqlStatement& st, int i)
{
    switch (st.ColumnType(i)) {
    case Platform::TSqlStatement::SqlInteger: return QStringLiteral("i:") + QString::number(st.ColumnInt64(i));
    case Platform::TSqlStatement::SqlFloat: return QStringLiteral("f:") + QString::number(st.ColumnDouble(i), 'g', 17);
    case Platform::TSqlStatement::SqlText: return QStringLiteral("t:") + QString::fromUtf8(st.ColumnTextBytes(i));
    case Platform::TSqlStatement::SqlBlob:
        return QStringLiteral("b:") + QString::fromLatin1(st.ColumnBlob(i).toHex().left(64)) +
               QString::number(st.ColumnBytes(i));
    default: return QStringLiteral("null");
    }
}

} // namespace

QMap<QString, QStringList> Snapshot(Platform::TSqlDatabase& ADb, const QString& ATable, const QString& ARowKey,
                                    const QStringList& AIgnored)
{
    QMap<QString, QStringList> rows;
    QStringList names;
    for (const TColumn& c : Columns(ADb, ATable))
        if (c.Name != QStringLiteral("UpdateDT") && c.Name != QStringLiteral("ClientModify") &&
            !AIgnored.contains(c.Name))
            names << c.Name;
    // The row key is selected first, as column 0, so the value for names[i] is in column i + 1.
    Platform::TSqlStatement st(ADb, QStringLiteral("SELECT %1, %2 FROM %3").arg(ARowKey, names.join(QStringLiteral(", ")), ATable));
    while (st.Step()) {
        QStringList cells;
        for (int i = 0; i < names.size(); ++i)
            cells << names[i] + QLatin1Char('=') + Cell(st, i + 1);
        const QString key = st.ColumnText(0);
        // A repeated key fails the test but doesn't stop the loop; the later row then replaces the
        // earlier one in the map.
        EXPECT_FALSE(rows.contains(key)) << "key twice in " << ATable.toStdString() << ": " << key.toStdString();
        rows.insert(key, cells);
    }
    return rows;
}

qint64 CountRows(Platform::TSqlDatabase& ADb, const QString& ASql)
{
    // Reads the first column of the first row; -1 tells a query without rows from a count of 0.
    Platform::TSqlStatement st(ADb, ASql);
    return st.Step() ? st.ColumnInt64(0) : -1;
}

QString NewTransferFile(const QString& APath)
{
    // QFile::copy refuses to overwrite, so an older file has to go first. The copy also takes over
    // the source's permissions, so write access is set afterwards in case the shipped file is
    // read-only.
    QFile::remove(APath);
    EXPECT_TRUE(QFile::copy(TestSupport::ShippedDir() + QStringLiteral("/Config/CloudSync.db"), APath));
    QFile::setPermissions(APath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return APath;
}

bool TSyncFolder::Prepare()
{
    QByteArray err;
    // Sync's negative codes count as failures here too, and the driver's error output goes into
    // the test's message.
    const int code = Sync({QStringLiteral("--prepare")}, nullptr, &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    return code == 0;
}

void TSyncFolder::SetAccount(const QString& AUser, const QString& ADigest)
{
    TIniFile ini(FPath + QStringLiteral("/Config/GeneralOptions.ini"));
    ini.WriteString(QStringLiteral("GeneralOptions"), QStringLiteral("CloudUserName"), AUser);
    // Stored as given: the caller passes the digest, not the plain password.
    ini.WriteString(QStringLiteral("GeneralOptions"), QStringLiteral("CloudUserPassword"), ADigest);
    ini.WriteInteger(QStringLiteral("GeneralOptions"), QStringLiteral("Language"), 0);
    ini.UpdateFile();
}

QString TSyncFolder::DatabaseFile(TCloudSyncDatabase ADatabase) const
{
    return CloudSyncDatabaseFile(FPath + QLatin1Char('/'), ADatabase);
}

// Returns the driver's exit code, or a negative value: -1 if it was killed after AKillAfterMs or
// crashed, -2 if it did not start (the outputs stay untouched), -3 if it was still running after
// 300 s. A negative AKillAfterMs means no planned kill.
int TSyncFolder::Sync(const QStringList& AExtra, QByteArray* AOut, QByteArray* AErr, int AKillAfterMs)
{
    QProcess p;
    p.setProgram(DriverProgram());
    p.setArguments(QStringList{QStringLiteral("--home"), FPath} + AExtra);
    p.start();
    if (!p.waitForStarted(TestSupport::PatienceMs))
        return -2;
    if (AKillAfterMs >= 0) {
        // A driver that ends before the kill time falls through to the normal result below, so a
        // caller that wants an interrupted run has to check for -1.
        if (!p.waitForFinished(AKillAfterMs)) {
            p.kill();
            // Waits for the killed process to end, so that what it had written can be read in
            // full.
            p.waitForFinished(TestSupport::PatienceMs);
            if (AOut)
                *AOut = p.readAllStandardOutput();
            if (AErr)
                *AErr = p.readAllStandardError();
            return -1;
        }
    } else if (!p.waitForFinished(300000)) {
        // Still running: not a finished run (its exit code would read 0).
        p.kill();
        p.waitForFinished(TestSupport::PatienceMs);
        if (AOut)
            *AOut = p.readAllStandardOutput();
        if (AErr)
            *AErr = "the driver did not end within 300 s\n" + p.readAllStandardError();
        return -3;
    }
    if (AOut)
        *AOut = p.readAllStandardOutput();
    if (AErr)
        *AErr = p.readAllStandardError();
    // After a crash exitCode() is not meaningful, so exitStatus() is checked first.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace SyncTest
