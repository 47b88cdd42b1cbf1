// Build-time tool: makes an empty encrypted database from DDL files.
//   daymark_dbgen <key> <database file> <ddl file>...
//   daymark_dbgen --transfer <key> <database file> <ddl file>...
// With --transfer it makes the transfer database of the cloud
// synchronisation: the tables of all given files, brought to their current
// shape by the program's own schema upgrades, less the tables that never
// leave the machine.
#include "core/AppPaths.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "platform/SqlCipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Tables of the account and configuration databases that are never
// synchronised: the installation record, the contact-record links, the
// expanded-node states of the trees and the record of what a tick wrote.
const char* const LocalOnlyTables[] = {"GlobalConfig",   "ContactConnect",      "FolderProjectTree",
                                       "ProjectWBSTree", "ContactCategoryTree", "KnowledgeTree",
                                       "TaskTickRecord"};

QString ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Platform::TSqlError(0, QStringLiteral("cannot read %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

// Runs in the scratch folder the database is made in: connecting makes an
// attachment folder beside the file, and the upgrades record the program
// folder.
void MakeTransferDatabase(const QString& path)
{
    SetAppDir(QFileInfo(path).absolutePath());
    TDMSQLite module;
    module.Connect(path, true);
    UpgradeTaskDatabase(module);
    UpgradeConfigDatabase(module);
    const QStringList tables = module.TableNames();
    for (const char* table : LocalOnlyTables)
        if (tables.contains(QLatin1String(table), Qt::CaseInsensitive))
            module.SQLiteConnection().ExecScript(QStringLiteral("DROP TABLE %1;").arg(QLatin1String(table)));
    // A transfer file holds rows alone: the triggers the upgrades make for
    // an installation's own bookkeeping do not travel (the server takes a
    // file holding any for a foreign one).
    QStringList triggers;
    {
        Platform::TSqlStatement st(module.SQLiteConnection(),
                                   QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
        while (st.Step())
            triggers << st.ColumnText(0);
    }
    for (const QString& trigger : triggers)
        module.SQLiteConnection().ExecScript(
            QStringLiteral("DROP TRIGGER IF EXISTS \"%1\";").arg(QString(trigger).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
    // A transfer file is written and read whole: the indexes of an
    // account's start would only cost every row written into the file.
    module.SQLiteConnection().ExecScript(
        QStringLiteral("DROP INDEX IF EXISTS IX_Task_OrderIndex_ParentID; DROP INDEX IF EXISTS IX_Task_PreRemind;"));
    module.SQLiteConnection().ExecScript(QStringLiteral("VACUUM;"));
    module.Disconnect();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool transfer = !args.isEmpty() && args.first() == QStringLiteral("--transfer");
    if (transfer)
        args.removeFirst();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: daymark_dbgen [--transfer] <key> <database file> <ddl file>...\n");
        return 2;
    }
    const QByteArray key = args.at(0).toUtf8();
    const QString dbPath = args.at(1);
    const QStringList ddlFiles = args.mid(2);

    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    QTemporaryDir scratch;
    const QString tmpPath = scratch.filePath(QStringLiteral("database.db"));
    try {
        {
            Platform::TSqlDatabase db;
            db.Open(tmpPath, key, /*create=*/true);
            QString script;
            for (const QString& ddl : ddlFiles)
                script += ReadFile(ddl) + QLatin1Char('\n');
            db.ExecScript(QStringLiteral("BEGIN;\n") + script + QStringLiteral("\nCOMMIT;"));
        }
        if (transfer) {
            TDMSQLite::SetDatabaseKey(key);
            MakeTransferDatabase(tmpPath);
        }
    } catch (const Platform::TSqlError& e) {
        std::fprintf(stderr, "daymark_dbgen: %s: %s\n", qPrintable(dbPath), e.what());
        return 1;
    }
    QFile::remove(dbPath);
    if (!QFile::copy(tmpPath, dbPath)) {
        std::fprintf(stderr, "daymark_dbgen: cannot write %s\n", qPrintable(dbPath));
        return 1;
    }
    return 0;
}
