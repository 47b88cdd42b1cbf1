#pragma once
// NoDate: the seconds that stand for "no date" where dates are kept as
// seconds (the smallest qint64, which no date comes near).
#include <QtGlobal>

#include <limits>

constexpr qint64 NoDate = std::numeric_limits<qint64>::min();
