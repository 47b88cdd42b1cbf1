#pragma once
// GUIDs as texts: the keys of records, temporary folders and hot-key atoms
// are GUIDs written with braces, hyphens and upper-case digits.
//
// New GUIDs are ordered by the time they were made: the first twelve
// digits are the milliseconds since 1970 (UTC), the next four the version
// digit 7 and a counter, the rest the variant and 62 random bits. Keys made
// one after the other therefore land beside each other at the end of every
// index that holds them, instead of at random places all over it. Within
// one process every new GUID is greater than the one before, also when
// many are made in one millisecond or the system clock is set back (the
// time part then runs on from the last GUID until the clock catches up);
// the random part keeps GUIDs of different processes and machines apart.
// Thread-safe.
#include <QString>

// A new GUID as 38 upper-case characters with braces and hyphens.
QString NewGuidStr();

// True when the text starts with "{", ends with "}", is as long as a text of
// NewGuidStr and parses as a GUID.
bool IsGuidStr(const QString& text);
