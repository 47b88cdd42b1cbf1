// Fuzz target: the reader of the text files that the contact import reads.
//
// Each input is written as a file and read back. Besides crashes, hangs and
// unbounded memory it fails when
// - the code is not the one of the input's first bytes;
// - a file that was read gives a line holding a line break;
// - UTF-8 after a mark: the lines joined with LF are not the input's bytes
//   after the mark with its line ends made LF;
// - UTF-16 is refused;
// - a refused file changed the list.
// The file lies under TMPDIR (tools/fuzz.sh points it at memory).
#include "contacts/store/TextFileByBOM.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* gHome = nullptr;

[[noreturn]] void Fail(const char* what, const QByteArray& input)
{
    std::fprintf(stderr, "%s\n--- input (hex)\n%s\n", what, input.toHex(' ').constData());
    std::abort();
}

QByteArray WithLfOnly(QByteArray bytes)
{
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gHome = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/daymark-fuzz-XXXXXX"));
    if (!gHome->isValid())
        std::abort();
    std::atexit([] { delete gHome; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = gHome->filePath(QStringLiteral("input.txt"));
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    const QStringList before{QStringLiteral("before")};
    QStringList lines = before;
    TTextEncoding code = 0;
    const bool ok = LoadTextFileByBOM(name, lines, code);
    if (code != DetectTextEncoding(QByteArrayView(bytes).first(qMin<qsizetype>(bytes.size(), 3))))
        Fail("the code is not the one of the first bytes", bytes);
    if (!ok) {
        if (lines != before)
            Fail("a refused file changed the list", bytes);
        if (code == teUtf16LE || code == teUtf16BE)
            Fail("UTF-16 was refused", bytes);
        return 0;
    }
    for (const QString& line : lines)
        if (line.contains(u'\r') || line.contains(u'\n'))
            Fail("a line holds a line break", bytes);
    if (code == teUtf8) {
        if (lines.join(u'\n').toUtf8() != WithLfOnly(bytes.mid(3)))
            Fail("UTF-8 lines do not give the input back", bytes);
    }
    return 0;
}
