// daymark-tablecode [--home DIR] DATABASE TABLE
//
// Prints the five blocks of the table code generator for TABLE. DATABASE is
// one of "Local Task", "Local Knowledge", "Local Attachment", "Cloud Task",
// "Cloud Knowledge", "Cloud Attachment", "Config" (letter case ignored; the
// file under the program folder, opened as it is: nothing is written), or
// the path of an older version's Access file. Exit code 1 and a message on
// standard error when the database or the table is not there.
#include "core/DataMgr.DMSQLite.h"
#include "core/ProgramFolder.h"
#include "core/StartUp.h"
#include "legacy/AutoCode.h"
#include "legacy/LegacyDb.h"
#include "platform/SqlCipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

int Fail(const QString& AMessage)
{
    std::fputs(("daymark-tablecode: " + AMessage + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const auto home = ResolveProgramFolder(app.arguments(), &error);
    QStringList arguments = app.arguments().mid(1);
    // The folder options are ResolveProgramFolder's; the rest are ours.
    for (qsizetype i = 0; i < arguments.size();) {
        if (arguments[i] == QStringLiteral("--home")) {
            arguments.remove(i, std::min<qsizetype>(2, arguments.size() - i));
        } else if (arguments[i].startsWith(QStringLiteral("--home="))) {
            arguments.remove(i);
        } else {
            ++i;
        }
    }
    if (arguments.size() != 2)
        return Fail(QStringLiteral("usage: daymark-tablecode [--home DIR] DATABASE TABLE"));
    LoadDatabaseKeySetting();
    const QString database = arguments[0];
    const QString table = arguments[1];
    try {
        QString text;
        int found = -1;
        const QStringList entries = TAutoCode::DataBaseEntries();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].compare(database, Qt::CaseInsensitive) == 0)
                found = i;
        if (found >= 0) {
            if (!home)
                return Fail(error);
            const QString file = QDir(*home).filePath(TAutoCode::DataBaseFile(found));
            if (!QFileInfo(file).isFile())
                return Fail(QStringLiteral("no database file %1").arg(file));
            Platform::TSqlDatabase db;
            db.Open(file, TDMSQLite::DatabaseKey());
            text = TAutoCode().GenerateCode(db, table);
        } else {
            if (!QFileInfo(database).isFile())
                return Fail(QStringLiteral("\"%1\" is neither a database entry nor a file").arg(database));
            text = TAccessAutoCode().GenerateCode(database, table);
        }
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
}
