#include "core/GuidText.h"

#include <QRandomGenerator>
#include <QUuid>

#include <chrono>
#include <mutex>

namespace {

// The time part and counter of the last GUID of the process.
std::mutex LastGuidLock;
quint64 LastMilliseconds = 0;
quint32 LastCounter = 0;

constexpr quint32 CounterMask = 0xFFF;

// The leading 64 bits of a new GUID: 48 bits of milliseconds, the version
// digit 7 and a 12-bit counter, each value greater than the last one. The
// counter starts at a random value below half its range in each new
// millisecond, which leaves room for at least 2,048 GUIDs in it before the
// time part is moved on by one.
quint64 NextLeadingBits(quint32 counterStart)
{
    const quint64 now = quint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count()) &
                        0xFFFFFFFFFFFFULL;
    const std::lock_guard<std::mutex> guard(LastGuidLock);
    if (now > LastMilliseconds) {
        LastMilliseconds = now;
        LastCounter = counterStart;
    } else if (LastCounter < CounterMask) {
        ++LastCounter;
    } else {
        ++LastMilliseconds;
        LastCounter = counterStart;
    }
    return (LastMilliseconds << 16) | 0x7000U | LastCounter;
}

} // namespace

QString NewGuidStr()
{
    quint32 random[3];
    QRandomGenerator::system()->fillRange(random);
    const quint64 high = NextLeadingBits(random[2] & 0x7FF);
    // The variant bits 10, then 62 random bits.
    const quint64 low = ((quint64(random[0]) << 32 | random[1]) & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    uchar bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = uchar(high >> (56 - 8 * i));
        bytes[8 + i] = uchar(low >> (56 - 8 * i));
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16))
        .toString(QUuid::WithBraces)
        .toUpper();
}

bool IsGuidStr(const QString& text)
{
    static const int guidLength = 38;
    if (text.size() != guidLength || !text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return false;
    return !QUuid::fromString(text).isNull() || text == QUuid().toString(QUuid::WithBraces);
}
