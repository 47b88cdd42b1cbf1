#pragma once
// TAnnouncement: the announcement of a write (its call of the data centre's
// fan-out) held back by a caller that runs the write inside a transaction
// of its own. The caller makes it once that transaction has committed and
// drops it when the transaction was rolled back, so that no manager shows a
// row the files do not hold.
//
// An operation that takes a TAnnouncement* stores its announcement there
// (left empty when it has none to make) instead of making it; null makes it
// at once, as the operation always did. An announcement may refer to the
// edit buffer that made it: the buffer must live until it is made.
#include <functional>
#include <utility>

using TAnnouncement = std::function<void()>;

// Makes the announcement now, or hands it to the caller that holds it back.
inline void Announce(TAnnouncement* later, TAnnouncement announcement)
{
    if (later)
        *later = std::move(announcement);
    else if (announcement)
        announcement();
}
