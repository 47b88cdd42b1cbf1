#pragma once
// The stream in which the reader process (reader/) sends the tables of one
// old data file to the program. Shared by both sides; no Qt.
//
// Frames: a tag byte, the payload's length (32 bits, little-endian), the
// payload. In order:
//   'H' "DAYMARK-LEGACY-1"
//   per user table: 'T' (declared row count u32, name UTF-8), then per
//                   column 'C' (kind u8, name UTF-8)
//   'S' (end of the tables' list)
//   per table asked for, in list order: 'B' (table index u32), per row 'R'
//                   (empty) and one 'V' per column (kind u8, value), then
//                   'E' (rows sent u32)
//   'Z' (end)
// Values by kind: Null nothing; Integer, Currency i64; Boolean u8;
// Double, DateTime IEEE double; Text, Guid UTF-8; Binary the bytes.
#include <cstdint>

namespace LegacyStream {

inline constexpr char Magic[] = "DAYMARK-LEGACY-1";
inline constexpr char TagHeader = 'H';
inline constexpr char TagTable = 'T';
inline constexpr char TagColumn = 'C';
inline constexpr char TagSchemaEnd = 'S';
inline constexpr char TagBegin = 'B';
inline constexpr char TagRow = 'R';
inline constexpr char TagValue = 'V';
inline constexpr char TagEnd = 'E';
inline constexpr char TagFinish = 'Z';

// Limits both sides hold to: Jet's name length and column count, and the
// largest text (UTF-8 bytes) and binary value taken.
inline constexpr int MaxNameChars = 64;
inline constexpr int MaxColumns = 255;
inline constexpr std::uint32_t MaxTextBytes = 64u << 20;
inline constexpr std::uint32_t MaxBinaryBytes = 256u << 20;
inline constexpr int MaxTables = 4096;

// Exit codes of the reader.
inline constexpr int ExitBadFile = 2;
inline constexpr int ExitUsage = 3;

} // namespace LegacyStream
