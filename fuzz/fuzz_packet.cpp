// Fuzz target: bytes as the other end of a cloud connection sends them, read
// by the three readers of the protocol with the program's own limits: the
// client's reply reader, its data-packet reader on a compressed connection,
// and the request reader of the server. Each reads packets until the bytes
// are used up or the reader refuses what it got. Besides crashes, hangs and
// unbounded memory, it fails when a data part inflates beyond its cap.
#include "sync/ProtocolBasic.h"
#include "sync/ProtocolDefine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void ReadAll(const char* data, size_t size, TPacketKind kind)
{
    TPacketReader reader(kind);
    TIncomingDataParser parser;
    QByteArray work;
    size_t used = 0;
    try {
        while (used < size) {
            used += reader.Append(data + used, size - used);
            TPacket packet;
            while (reader.Next(packet)) {
                parser.DecodeCommandText(packet.CommandText);
                QString text;
                std::uint32_t code = 0;
                std::int64_t number = 0;
                double real = 0;
                QStringList list;
                parser.GetValue(QStringLiteral("Code"), code);
                parser.GetValue(QStringLiteral("Command"), text);
                parser.GetValue(QStringLiteral("FileSize"), number);
                parser.GetValue(QStringLiteral("Progress"), real);
                parser.GetValue(QStringLiteral("Tag"), list);
                if (kind != TPacketKind::Reply && !packet.DataPart.isEmpty()) {
                    const char* raw = nullptr;
                    int count = 0;
                    const std::uint32_t cap =
                        kind == TPacketKind::DataPacket ? ProtocolLimits::MaxRawData : ProtocolLimits::MaxRequestRawData;
                    DecodeDataPart(packet.DataPart, true, cap, work, raw, count);
                    if (count < 0 || static_cast<std::uint32_t>(count) > cap) {
                        std::fprintf(stderr, "data part of %d bytes beyond its cap\n", count);
                        std::abort();
                    }
                }
            }
        }
    } catch (const std::exception&) {
        // Refused: the connection would be dropped here.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    ReadAll(bytes, size, TPacketKind::Reply);
    ReadAll(bytes, size, TPacketKind::DataPacket);
    ReadAll(bytes, size, TPacketKind::Request);
    return 0;
}
