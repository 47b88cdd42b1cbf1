#pragma once
// TIniFile: the program's settings files (general, hidden and task options,
// column layouts), after the INI files of the platform the program grew up
// on. QSettings does not fit: it sorts sections and escapes values.
//
// Design
// - The whole file is read when the object is made (and again by Reload)
//   into sections and keys in file order. Reads never touch the disk;
//   writes change memory only, and UpdateFile writes the whole file.
// - New sections go to the end of the file, new keys to the end of their
//   section; a key written again keeps its place and its first spelling.
// - Section and key names compare without regard to case, folding the ASCII
//   letters only.
// - Values are text exactly as written: no quotes, no escapes. Blanks around
//   names and values are dropped when a file is read, so they do not
//   survive; a line break in a written value becomes a blank, since the
//   file could not hold it. Booleans are written "1"/"0" and any non-zero
//   integer reads as true; integers and floats in decimal ("." as decimal
//   point); times as "hh:mm:ss".
// - Text format: "[Section]" and "Key=Value" lines, UTF-8 (a byte-order mark
//   is skipped), written with "\n" line ends ("\r\n" and "\r" are read too).
//   Lines starting with ";", lines without "=", empty keys and keys before
//   the first section are ignored and not written back. A section named
//   again later continues the first one; of a key repeated in one section
//   the first value counts.
// - Limits: a file longer than MaxFileSize, or with more than MaxEntries
//   sections and keys, is refused as a whole: the object stays empty, every
//   read gives its default and LastError names the file and the reason.
//   A missing file is no error.
// - UpdateFile saves atomically: it writes a temporary file beside the
//   target and renames it over the target (QSaveFile), so a crash or a
//   failed write leaves the old file or the new one, never a mixture. A
//   private file gets mode 0600 before its first byte is written.
//   UpdateFile raises EIniFileError when the file cannot be written.
//
// Not thread-safe; each settings object owns its own TIniFile.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>

#include <stdexcept>
#include <vector>

class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    static constexpr int MaxEntries = 65536;

    // Opens the file (which need not exist) and reads it.
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return FFileName; }

    // A private file holds a secret; UpdateFile makes it readable and
    // writable by its owner alone.
    bool IsPrivate() const { return FPrivate; }
    void SetPrivate(bool value) { FPrivate = value; }

    // Reads the file again, dropping unsaved writes. False when the file
    // exists but cannot be read or is refused (LastError says why); the
    // object is then empty. A missing file gives an empty object and true.
    bool Reload();

    // Replaces the contents by the parsed text, under the same rules and
    // limits as a file. False when refused.
    bool LoadFromBytes(const QByteArray& bytes);

    // The text UpdateFile writes.
    QByteArray ToBytes() const;

    // Why the last Reload or LoadFromBytes was refused; empty after success.
    const QString& LastError() const { return FLastError; }

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Section names in file order.
    QStringList ReadSections() const;
    // Key names of the section in file order.
    QStringList ReadSection(const QString& section) const;

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "$" or "0x"; a value that is no 32-bit
    // integer gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;
    // "h:mm:ss" or "h:mm"; anything else gives the default.
    QTime ReadTime(const QString& section, const QString& key, const QTime& defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteFloat(const QString& section, const QString& key, double value);
    void WriteTime(const QString& section, const QString& key, const QTime& value);

    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    // Drops every section.
    void Clear();

    // Writes the file (creating its folder when missing); raises
    // EIniFileError naming the file when it cannot, leaving the old file.
    void UpdateFile();

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
        QHash<QString, qsizetype> Index;  // folded key -> entry
    };

    const TSection* FindSection(const QString& section) const;
    TSection& SectionForWrite(const QString& section);
    const QString* FindValue(const QString& section, const QString& key) const;
    void RebuildSectionIndex();
    bool Refuse(const QString& reason);

    QString FFileName;
    bool FPrivate = false;
    QString FLastError;
    std::vector<TSection> FSections;
    QHash<QString, qsizetype> FSectionIndex;  // folded name -> section
};
