#pragma once
// The Chinese code page (GB18030, a superset of GBK that holds every
// character) in both directions, through iconv. It serves the bytes that
// peers and old files define on that code page: the digest of a cloud
// password, the pinyin-initial table, ZIP entry names without the UTF-8
// flag, text of old Jet 3 files.
// Safe from any thread: each thread keeps its own iconv descriptors.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The text's bytes on the code page; a character it cannot take (an
// unpaired surrogate) becomes "?".
QByteArray ToGB18030(QStringView AText);
// The same on GBK (Windows code page 936), which the pinyin-initial table
// is defined on: it lacks the four-byte sequences and writes "€" as 0x80.
QByteArray ToGBK(QStringView AText);

// The text of bytes on the code page. Returns false, leaving AText empty,
// when the bytes are not valid on it (a cut or unknown sequence); GBK bytes
// always decode.
bool FromGB18030(QByteArrayView ABytes, QString& AText);
