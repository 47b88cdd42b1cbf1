#pragma once
// Identity of one row of an in-memory dataset. Bookmarks are unique in the
// whole process and never reused: not after a delete, not after a reload,
// not in another dataset. A bookmark taken once keeps naming the same row,
// or no row after that row was deleted. The value carries the row's storage
// slot in its low 24 bits and a process-wide serial above them; callers
// treat it as opaque.
#include <QtGlobal>

struct TBookmark {
    qint64 Id = 0;

    bool IsEmpty() const { return Id == 0; }
    friend bool operator==(const TBookmark&, const TBookmark&) = default;
};
