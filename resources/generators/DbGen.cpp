// Build-time tool: makes one empty encrypted database from a DDL file.
//   daymark_dbgen <key> <ddl file> <database file>
#include "SqlCipher.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: daymark_dbgen <key> <ddl file> <database file>\n");
        return 2;
    }
    const QByteArray key = argv[1];
    const QString ddlPath = QString::fromLocal8Bit(argv[2]);
    const QString dbPath = QString::fromLocal8Bit(argv[3]);

    QFile ddl(ddlPath);
    if (!ddl.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "daymark_dbgen: cannot read %s\n", argv[2]);
        return 1;
    }
    const QString script = QString::fromUtf8(ddl.readAll());

    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    const QString tmpPath = dbPath + QStringLiteral(".tmp");
    QFile::remove(tmpPath);
    try {
        Platform::TSqlDatabase db;
        db.Open(tmpPath, key, /*create=*/true);
        db.ExecScript(QStringLiteral("BEGIN;") + script + QStringLiteral("\nCOMMIT;"));
        db.Close();
    } catch (const Platform::TSqlError& e) {
        std::fprintf(stderr, "daymark_dbgen: %s: %s\n", argv[2], e.what());
        QFile::remove(tmpPath);
        return 1;
    }
    QFile::remove(dbPath);
    if (!QFile::rename(tmpPath, dbPath)) {
        std::fprintf(stderr, "daymark_dbgen: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
