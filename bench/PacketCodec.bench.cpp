// The cloud protocol's data path against zlib alone, in the same round
// (alternating which goes first): a 64 MiB transfer file in 32 KiB pieces,
// each compressed into a data part, framed as a "Data" packet, read back
// through the packet reader and inflated, against compress2 + uncompress of
// the same pieces. The file is a database-like mix: runs of similar rows
// with random keys.
//
// vs_zlib: the codec over zlib alone (the goal is at most 1.1).
// mib_per_s: the codec's throughput in MiB of raw bytes per second.
#include "common/BenchClock.h"

#include "sync/ProtocolBasic.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using BenchSupport::Median;
using BenchSupport::Since;

constexpr int PieceSize = 32768;
constexpr qsizetype FileSize = 64 << 20;

QByteArray TransferFile()
{
    QByteArray file;
    file.reserve(FileSize);
    std::mt19937 random(3);
    while (file.size() < FileSize) {
        file += QStringLiteral("%1|任务 %2|2026-12-%3|").arg(random(), 8, 16, QLatin1Char('0')).arg(random() % 5000).arg(random() % 28 + 1).toUtf8();
        for (int i = 0; i < 16; ++i)
            file.append(static_cast<char>(random() % 7 == 0 ? random() & 0xFF : 0));
    }
    file.truncate(FileSize);
    return file;
}

void PacketCodec(benchmark::State& state)
{
    const QByteArray file = TransferFile();
    const QString text = QStringLiteral("Request\r\nCommand=Data\r\n");
    QByteArray compressWork, inflateWork;
    TDynamicBufferManager outgoing(65536);
    std::vector<Bytef> zOut(compressBound(PieceSize)), zBack(PieceSize);
    std::vector<double> ratios, rates;
    int round = 0;
    for (auto _ : state) {
        double codecTime = 0, zlibTime = 0;
        for (int side = 0; side < 2; ++side) {
            const auto start = std::chrono::steady_clock::now();
            if ((side + round) % 2 == 0) {
                TPacketReader reader(TPacketKind::Request);
                for (qsizetype at = 0; at < file.size(); at += PieceSize) {
                    const int count = static_cast<int>(std::min<qsizetype>(PieceSize, file.size() - at));
                    const char* part = nullptr;
                    int partCount = 0;
                    EncodeDataPart(file.constData() + at, count, true, compressWork, part, partCount);
                    AssemblePacket(text, part, partCount, outgoing);
                    reader.Append(outgoing.Data(), static_cast<std::size_t>(outgoing.Count()));
                    TPacket packet;
                    if (!reader.Next(packet))
                        throw std::runtime_error("no packet");
                    const char* raw = nullptr;
                    int rawCount = 0;
                    DecodeDataPart(packet.DataPart, true, 1 << 20, inflateWork, raw, rawCount);
                    if (rawCount != count)
                        throw std::runtime_error("size");
                    benchmark::DoNotOptimize(raw);
                }
                codecTime = Since(start);
            } else {
                for (qsizetype at = 0; at < file.size(); at += PieceSize) {
                    const uLong count = static_cast<uLong>(std::min<qsizetype>(PieceSize, file.size() - at));
                    uLongf packed = static_cast<uLongf>(zOut.size());
                    compress2(zOut.data(), &packed, reinterpret_cast<const Bytef*>(file.constData() + at), count,
                              Z_DEFAULT_COMPRESSION);
                    uLongf back = static_cast<uLongf>(zBack.size());
                    uncompress(zBack.data(), &back, zOut.data(), packed);
                    benchmark::DoNotOptimize(zBack.data());
                }
                zlibTime = Since(start);
            }
        }
        state.SetIterationTime(codecTime);
        ratios.push_back(codecTime / zlibTime);
        rates.push_back(static_cast<double>(FileSize) / (1 << 20) / codecTime);
        ++round;
    }
    state.counters["vs_zlib"] = Median(ratios);
    state.counters["mib_per_s"] = Median(rates);
}
BENCHMARK(PacketCodec)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
