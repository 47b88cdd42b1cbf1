#pragma once
// The clock of the benchmarks: seconds since a start, the median of the
// rounds, and the two sides of a comparison run in turn. Every benchmark
// that compares one way of doing a thing with another alternates which goes
// first (so that the cache a side leaves warm favours neither) and reports
// medians; this header keeps that rule in one place. It needs nothing but
// the standard library, so the pure-computation benchmarks use it too.
#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace BenchSupport {

inline double Since(const std::chrono::steady_clock::time_point& from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The seconds that f took.
template <class F>
double Timed(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    std::forward<F>(f)();
    return Since(start);
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Both sides of a comparison, the first side first in even rounds and
// second in odd ones.
template <class A, class B>
void InTurn(int round, A&& first, B&& second)
{
    if (round % 2) {
        second();
        first();
    } else {
        first();
        second();
    }
}

} // namespace BenchSupport
