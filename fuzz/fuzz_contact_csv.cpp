// Fuzz target: the contact import's file reader.
//
// Each input is written as a file and read through encoding detection, the
// record reader with each separator (comma, TAB, space), the header
// mapping and the value conversions (dates, Booleans, sex, star), with the
// production caps. Besides crashes, hangs and unbounded memory it fails
// when
// - a value holds a control character other than TAB, CR or LF, or starts
//   or ends with a blank;
// - a record has more fields than the cap, or a field is longer than it;
// - an error does not name the file;
// - the records read twice (after Rewind) differ.
// The file lies under TMPDIR (tools/fuzz.sh points it at memory).
#include "contacts/store/ContactImport.h"
#include "core/BaseFuncUnit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* gHome = nullptr;
TContactImportFields* gFields = nullptr;

[[noreturn]] void Fail(const char* what, const QByteArray& input)
{
    std::fprintf(stderr, "%s\n--- input (hex)\n%s\n", what, input.toHex(' ').constData());
    std::abort();
}

QList<QStringList> ReadAll(TContactTextSource& source, QChar separator, const QByteArray& input, bool& failed)
{
    QList<QStringList> records;
    TContactCsvReader reader(source, separator);
    TContactCsvRecord record;
    try {
        while (reader.Next(record)) {
            if (record.Fields.size() > MaxImportFields)
                Fail("more fields than the cap", input);
            for (const QString& field : record.Fields) {
                if (field.size() > MaxImportFieldLength)
                    Fail("a field longer than the cap", input);
                if (!field.isEmpty() && (field.front().unicode() <= 0x20 || field.back().unicode() <= 0x20))
                    Fail("a value not trimmed", input);
                for (QChar c : field)
                    if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
                        Fail("a control character in a value", input);
            }
            if (records.size() < 64)
                records.append(record.Fields);
        }
        failed = false;
    } catch (const EContactImportError& e) {
        if (!QString::fromUtf8(e.what()).contains(source.FileName()))
            Fail("the error does not name the file", input);
        failed = true;
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gHome = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/daymark-fuzz-XXXXXX"));
    if (!gHome->isValid())
        std::abort();
    gFields = new TContactImportFields;
    std::atexit([] {
        delete gFields;
        delete gHome;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = gHome->filePath(QStringLiteral("input.csv"));
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    try {
        TContactTextSource source(name);
        for (QChar separator : {QChar(u','), QChar(u'\t'), QChar(u' ')}) {
            source.Rewind();
            bool failed = false;
            const QList<QStringList> first = ReadAll(source, separator, bytes, failed);
            source.Rewind();
            bool failedAgain = false;
            if (ReadAll(source, separator, bytes, failedAgain) != first || failed != failedAgain)
                Fail("a second read differs", bytes);
            if (first.isEmpty())
                continue;
            gFields->AutoMap(first.front());
            for (const QStringList& record : first)
                for (const QString& value : record) {
                    ParseImportDate(value);
                    bool ok = false;
                    ParseImportBoolean(value, &ok);
                    TBaseFunc::GetSex(value);
                    TBaseFunc::GetStar(value);
                }
        }
    } catch (const EContactImportError& e) {
        if (!QString::fromUtf8(e.what()).contains(name) && size != 0)
            Fail("the error does not name the file", bytes);
    }
    return 0;
}
