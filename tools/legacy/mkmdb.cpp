// mkmdb OUT.mdb [ROWS] [tasks | gtd | gtd-earlier | knowledge | attach]
// Writes a Jet 4 file with the test writer. By default table "Kinds" with a
// column of every type the older version used and ROWS rows (default 3),
// the first ones with NULLs, Chinese text and long values; "tasks" the old
// Task table of the benchmark; the others an old data file with ROWS rows
// per table, in the later schema ("gtd-earlier": the earlier one).
#include "support/JetWriter.h"
#include "support/OldSchema.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: mkmdb OUT.mdb [ROWS]\n");
        return 2;
    }
    const int rows = args.size() > 2 ? args.at(2).toInt() : 3;
    const QString kind = args.size() > 3 ? args.at(3) : QString();
    try {
        if (kind == QStringLiteral("tasks")) {
            OldSchema::WriteTasks(args.at(1), rows);
            return 0;
        }
        if (!kind.isEmpty()) {
            const QString file = kind.startsWith(QStringLiteral("gtd")) ? QStringLiteral("GTD.mdb")
                                 : kind == QStringLiteral("knowledge") ? QStringLiteral("Knowledge.mdb")
                                                                       : QStringLiteral("Attach.mdb");
            OldSchema::WriteFile(args.at(1), file, kind != QStringLiteral("gtd-earlier"), rows);
            return 0;
        }
        TJetWriter w(args.at(1));
        w.BeginTable(QStringLiteral("Kinds"), {{QStringLiteral("Txt"), TJetType::Text, 50},
                                               {QStringLiteral("Memo"), TJetType::Memo},
                                               {QStringLiteral("Byte"), TJetType::Byte},
                                               {QStringLiteral("Int"), TJetType::Integer},
                                               {QStringLiteral("Long"), TJetType::Long},
                                               {QStringLiteral("Yes"), TJetType::YesNo},
                                               {QStringLiteral("When"), TJetType::DateTime},
                                               {QStringLiteral("Dbl"), TJetType::Double},
                                               {QStringLiteral("Money"), TJetType::Currency},
                                               {QStringLiteral("Ole"), TJetType::Ole}});
        for (int i = 0; i < rows; ++i) {
            if (i % 3 == 1) {
                w.AddRow({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), false, QVariant(), QVariant(), QVariant(), QVariant()});
                continue;
            }
            w.AddRow({QStringLiteral("行%1 row").arg(i), QString(i % 3 == 2 ? 5000 : 20, QChar(u'备')), i % 256, -i, 2147483647 - i, true,
                      27293.0 + i, 444.555, TJetWriter::CurrencyUnits(35000), QByteArray(i % 3 == 2 ? 9000 : 10, 'x')});
        }
        w.Finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkmdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
