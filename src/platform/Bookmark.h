#pragma once
// Identity of one row of an in-memory dataset. Bookmarks are handed out in
// increasing order from 1 and never reused, so a bookmark taken once keeps
// naming the same row (or no row, after that row was deleted).
#include <QtGlobal>

struct TBookmark {
    qint64 Id = 0;

    bool IsEmpty() const { return Id == 0; }
    friend bool operator==(const TBookmark&, const TBookmark&) = default;
};
