// Child process of the SQLCipher tests: another program that opens a
// database file, reads its schema and closes it again, as any SQLite
// program beside ours may (an operator's sqlcipher, an administration
// command). With "write" it then tries to commit a row into table T at
// once, without waiting for a lock, and says "committed" or "busy".
//
//   sqlcipher_visitor <file> <key> [write]
#include "platform/SqlCipher.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    try {
        Platform::TSqlDatabase db;
        db.Open(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]));
        if (argc > 3 && QByteArray(argv[3]) == "write") {
            db.SetBusyTimeout(0);
            try {
                db.ExecScript(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO T (V) VALUES ('visitor'); COMMIT;"));
                std::printf("committed\n");
            } catch (const Platform::TSqlError& e) {
                if (!e.ReportsBusy())
                    throw;
                std::printf("busy\n");
            }
        }
        db.Close();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
