#pragma once
// TextFileByBOM: the reader of the delimited text files that the contact
// import reads: a whole file as a list of lines, its encoding chosen from
// the byte-order mark at its start.
//
// - Codes: 1 no mark, 2 UTF-8 (EF BB BF), 3 UTF-16 little-endian (FF FE),
//   4 UTF-16 big-endian (FE FF). A file of fewer than two bytes has code 1.
// - Text without a mark is UTF-8 when it is valid UTF-8, else GB18030 (the
//   Chinese code page old exports were written on); every encoding decodes
//   straight to Unicode, so nothing is lost on the way.
// - Lines end at CR LF, LF or CR; a break at the very end adds no empty
//   line. UTF-16 of odd length loses its last byte.
// - False, with the list as it was, for a missing file, anything but a
//   regular file of at most MaxTextFileSize bytes (refused before reading,
//   a FIFO without waiting), invalid bytes after a UTF-8 mark and text
//   that is neither UTF-8 nor GB18030. A missing file leaves AEncoding as
//   the caller set it; a file that was read always sets it.
//
// Free functions, safe from any thread.
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>

using TTextEncoding = std::uint8_t;
inline constexpr TTextEncoding teNoMark = 1;
inline constexpr TTextEncoding teUtf8 = 2;
inline constexpr TTextEncoding teUtf16LE = 3;
inline constexpr TTextEncoding teUtf16BE = 4;

inline constexpr qint64 MaxTextFileSize = 64 * 1024 * 1024;

bool LoadTextFileByBOM(const QString& AFileName, QStringList& AList, TTextEncoding& AEncoding);

// The code of a file's first bytes (only up to three are looked at).
TTextEncoding DetectTextEncoding(QByteArrayView AHead);

constexpr char16_t SwapByteOrder16(char16_t AValue)
{
    return char16_t(((AValue & 0xFFu) << 8) | (AValue >> 8));
}

// The lines of a text as the reader splits them (CR LF, LF, CR; no empty
// line after a final break).
QStringList SplitTextLines(QStringView AText);
