#pragma once
// Key to in-memory-dataset bookmark: how a data manager finds the row of a
// record ("1-" + key for the cloud account, "0-" + key for the local one).
#include "platform/Bookmark.h"
#include "core/Common.HashTable.h"

class THashBookmark : public THashCells<TBookmark> {
public:
    using THashCells<TBookmark>::THashCells;
};
