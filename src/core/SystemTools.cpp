/*
 * Answers small questions about the machine through the platform layer, the C library and Qt. Only
 * GetCpuTicks keeps anything between calls.
 */
#include "core/SystemTools.h"

#include "platform/IdleTime.h"
#include "platform/NetworkAdapter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include <malloc.h>

quint32 GetIdleMilliseconds()
{
    return Platform::IdleTime().IdleMilliseconds();
}

void TrimWorkingSet()
{
    malloc_trim(0);
}

QString ReadRegString(TRegRoot, const QString&, const QString&)
{
    return {};
}

QString ReadRegMultiString(TRegRoot, const QString&, const QString&)
{
    return {};
}

bool ReadRegSubKeys(TRegRoot, const QString&, QStringList&)
{
    return false;
}

QString GetMacAddress(int adapterNumber)
{
    const QByteArray bytes = Platform::NetworkAdapters().HardwareAddress(adapterNumber);
    // Only a six-byte address is written out; any other length, none included, gives the empty
    // text.
    if (bytes.size() != 6)
        return {};
    QStringList parts;
    for (const char b : bytes)
        parts << QStringLiteral("%1").arg(static_cast<uchar>(b), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char('-'));
}

QString GetLastErrorText()
{
    return qt_error_string(errno);
}

qint64 GetCpuTicks()
{
    static std::atomic<qint64> last{0};
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    qint64 previous = last.load();
    qint64 next = 0;
    // The last value is shared by all threads. If it is 500 and the clock also reads 500, the
    // result is 501. A failed exchange reloads previous, and the next value is worked out again.
    do
        next = std::max(now, previous + 1);
    while (!last.compare_exchange_weak(previous, next));
    return next;
}
