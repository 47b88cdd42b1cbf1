#pragma once
// Shared pieces of the synchronisation tests: a stamping writer (rows
// written as a table class's single-row write leaves them: UpdateDT now,
// ClientModify 1), rows generated from a table's declared columns,
// snapshots of tables for comparison, and program folders prepared and
// synchronised through the test driver.
#include "platform/SqlCipher.h"
#include "sync/CloudSync.Table.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <random>

#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace SyncTest {

using TRowValues = QMap<QString, QVariant>; // column -> value (null, qlonglong, double, QString, QByteArray)

struct TColumn {
    QString Name;
    QString Type; // declared type, upper case
    bool NotNull = false;
};
QList<TColumn> Columns(Platform::TSqlDatabase& ADb, const QString& ATable);

// Writes the row by its own key as a local edit does: update when the key
// exists, else insert; UpdateDT now and ClientModify 1.
void StampWrite(Platform::TSqlDatabase& ADb, const TCloudSyncTable& ATable, TRowValues ARow);
// A row with random values of every declared column (text with CJK and
// CR LF, negative and NULL times, floats, a blob), keyed AKey.
TRowValues RandomRow(Platform::TSqlDatabase& ADb, const TCloudSyncTable& ATable, const QString& AKey,
                     std::mt19937& ARandom, int ABlobBytes = 64);

// Every row of a table by its own key: each column (but UpdateDT and
// ClientModify, and those given) as "<storage class>:<value>".
QMap<QString, QStringList> Snapshot(Platform::TSqlDatabase& ADb, const QString& ATable, const QString& ARowKey,
                                    const QStringList& AIgnored = {});
qint64 CountRows(Platform::TSqlDatabase& ADb, const QString& ASql);

// An empty transfer database (a copy of the shipped template).
QString NewTransferFile(const QString& APath);
QByteArray DatabaseKey();

// A program folder for the test driver.
class TSyncFolder {
public:
    explicit TSyncFolder(const QString& APath) : FPath(APath) {}
    const QString& Path() const { return FPath; }
    // Installs the folder and upgrades its databases (driver --prepare).
    bool Prepare();
    // Stores the account in the general options.
    void SetAccount(const QString& AUser, const QString& ADigest);
    QString DatabaseFile(TCloudSyncDatabase ADatabase) const;
    // Runs the driver; answers its exit code (-1: killed or crashed, -3:
    // still running after 300 s, then killed).
    int Sync(const QStringList& AExtra = {}, QByteArray* AOut = nullptr, QByteArray* AErr = nullptr,
             int AKillAfterMs = -1);

private:
    QString FPath;
};

QString DriverProgram();
QString ServerProgram();
// The tests' build of the server, with their seams compiled in (a merge
// held while the file DAYMARK_SERVER_TEST_HOLD_MERGE names exists).
QString ServerTestProgram();

} // namespace SyncTest
