#pragma once
// The pinyin initials of Chinese texts, read through the Chinese code page
// (core/CodePage.h), for the search-by-initials of names and subjects.
// Safe from any thread.
#include <QString>

// True for the CJK code points U+4E00 to U+9FA5.
bool IsChineseChar(QChar ch);

// The pinyin initials of a text: each first-level GB2312 character becomes
// the upper-case initial of its reading, characters outside the Chinese code
// page's two-byte range pass through unchanged, Chinese symbols and
// second-level characters are dropped ("中国abc" gives "ZGabc").
QString GetPYInitials(const QString& text);
