/*
 * A ring of slice counters in which slice number s is kept at place s % Slices. The public calls
 * turn the time into a slice number and run Advance, which empties the places of slices that have
 * passed, before they read or change a count.
 */
#include "server/ThrottleTable.h"

void TWindowCount::Advance(qint64 ASlice)
{
    if (ASlice <= FSlice)
        return;
    // Going from slice 100 to 103 empties places 1, 2 and 3; a jump of 20 or more empties them
    // all.
    if (ASlice - FSlice >= Slices) {
        FCounts.fill(0);
    } else {
        for (qint64 slice = FSlice + 1; slice <= ASlice; ++slice)
            FCounts[static_cast<size_t>(slice % Slices)] = 0;
    }
    FSlice = ASlice;
}

int TWindowCount::Total(qint64 ANowMs, qint64 AWindowMs)
{
    Advance(SliceOf(ANowMs, AWindowMs));
    int total = 0;
    for (const std::uint16_t count : FCounts)
        total += count;
    return total;
}

void TWindowCount::Add(qint64 ANowMs, qint64 AWindowMs)
{
    const qint64 slice = SliceOf(ANowMs, AWindowMs);
    Advance(slice);
    std::uint16_t& count = FCounts[static_cast<size_t>(slice % Slices)];
    if (count < UINT16_MAX)
        ++count;
}

void TWindowCount::Subtract(TWindowCount& AOther, qint64 ANowMs, qint64 AWindowMs)
{
    const qint64 slice = SliceOf(ANowMs, AWindowMs);
    Advance(slice);
    AOther.Advance(slice);
    // Taking away the smaller of the two keeps the unsigned count from wrapping: 3 less 5 gives 0.
    for (size_t i = 0; i < FCounts.size(); ++i)
        FCounts[i] = static_cast<std::uint16_t>(FCounts[i] - std::min(FCounts[i], AOther.FCounts[i]));
}

void TWindowCount::RemoveLatest(qint64 ANowMs, qint64 AWindowMs)
{
    const qint64 slice = SliceOf(ANowMs, AWindowMs);
    Advance(slice);
    for (qint64 back = 0; back < Slices; ++back) {
        std::uint16_t& count = FCounts[static_cast<size_t>(((slice - back) % Slices + Slices) % Slices)];
        if (count > 0) {
            --count;
            return;
        }
    }
}

qint64 TWindowCount::MsUntilBelow(qint64 ANowMs, qint64 AWindowMs, int ALimit)
{
    int total = Total(ANowMs, AWindowMs);
    if (total < ALimit)
        return 0;
    // Slice j leaves the count when slice j + Slices begins.
    const qint64 length = std::max<qint64>(1, AWindowMs / Slices);
    for (qint64 slice = FSlice - Slices + 1; slice <= FSlice; ++slice) {
        total -= FCounts[static_cast<size_t>((slice % Slices + Slices) % Slices)];
        // In a window of 60,000 ms a slice is 3,000 ms long, so slice 100 leaves at 120 * 3,000 =
        // 360,000; asked at 350,000, the answer is 10,000.
        if (total < ALimit)
            return std::max<qint64>(1, (slice + Slices) * length - ANowMs);
    }
    // A limit of 0 or less: nothing gets below it within a window.
    return AWindowMs;
}
