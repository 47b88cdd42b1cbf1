// Fuzz target: the reader of backup files on arbitrary bytes. Besides
// crashes, hangs and unbounded memory, it fails when the sections it writes
// hold more bytes than the input: no length is taken on trust.
#include "core/recovery/DataMgr.BackupRestore.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    in.open(QIODevice::ReadOnly);
    std::array<QBuffer, 3> sections;
    for (QBuffer& section : sections)
        section.open(QIODevice::WriteOnly);
    QString reason;
    try {
        TDateMgrBackupRestore::ExtractBackupFile(in, QStringLiteral("fuzz.bak"), {&sections[0], &sections[1], &sections[2]},
                                                 &reason);
    } catch (const TBackupFileError&) {
    }
    qint64 written = 0;
    for (const QBuffer& section : sections)
        written += section.data().size();
    if (written > static_cast<qint64>(size)) {
        std::fprintf(stderr, "%lld bytes written from an input of %zu\n", static_cast<long long>(written), size);
        std::abort();
    }
    return 0;
}
