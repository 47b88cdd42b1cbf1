// Fuzz target: the program's reader of the legacy reader process's stream
// on arbitrary bytes. Every table is walked and the stream finished; the
// reader must end in rows or a clean error, and hold no more text or
// binary than the input carried.
#include "legacy/LegacyStreamDb.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class TMemorySource : public ILegacyByteSource {
public:
    TMemorySource(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
    qint64 Read(char* AOut, qint64 AMax) override
    {
        const size_t n = std::min<size_t>(static_cast<size_t>(AMax), FSize - FPos);
        std::memcpy(AOut, FData + FPos, n);
        FPos += n;
        return static_cast<qint64>(n);
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemorySource source(data, size);
    qint64 held = 0;
    try {
        TLegacyStreamDb db(source);
        for (const QString& table : db.TableNames()) {
            const int columns = static_cast<int>(db.Columns(table).size());
            auto cursor = db.OpenTable(table);
            while (cursor->Next())
                for (int i = 0; i < columns; ++i)
                    held += cursor->Value(i).Bytes.size() + cursor->Value(i).Str.toUtf8().size();
        }
        db.Finish();
    } catch (const TLegacyError&) {
    }
    if (held > static_cast<qint64>(size)) {
        std::fprintf(stderr, "%lld bytes of values from an input of %zu\n", static_cast<long long>(held), size);
        std::abort();
    }
    return 0;
}
