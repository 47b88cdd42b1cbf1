/*
 * Keeps a settings file in memory as a vector of sections, each with a vector of entries, and
 * finds both through hashes from the folded name to a position in the vector. Reload reads the
 * disk and hands the bytes to LoadFromBytes, which builds the vectors and hashes; ToBytes turns
 * them back into text for UpdateFile. The typed reads and writes all go through FindValue and
 * WriteString. The vectors hold the file order and the hashes only positions, so whatever removes
 * an element must also renew the positions of those behind it.
 */
#include "core/IniFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace {

const QString TimeFormat = QStringLiteral("hh:mm:ss");

// Names compare with the ASCII letters folded, nothing else.
QString Fold(QStringView name)
{
    // Other capitals stay as they are, so "Ä" and "ä" are two names, whatever the locale.
    QString folded = name.toString();
    for (QChar& ch : folded) {
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            ch = QChar(ch.unicode() + ('a' - 'A'));
    }
    return folded;
}

// A line break would end the line early and turn the rest into a line of
// its own, so it cannot be part of a name or value.
QString OneLine(const QString& text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString line = text;
    // Each character is replaced by itself, so "a\r\nb" gets two blanks between the letters.
    for (QChar& ch : line) {
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
            ch = QLatin1Char(' ');
    }
    return line;
}

// False for an empty text too, which is how a lone "$" or "0x" is refused. It also keeps out signs
// and blanks that Qt's own number parsing would accept.
bool IsHexDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// Decimal with an optional sign, or hexadecimal after "$" or "0x" (eight
// digits at most, taken as the 32-bit pattern, so "$FFFFFFFF" is -1).
bool ParseInteger(QStringView text, int& result)
{
    bool negative = false;
    QStringView rest = text;
    if (rest.startsWith(QLatin1Char('-')) || rest.startsWith(QLatin1Char('+'))) {
        negative = rest.front() == QLatin1Char('-');
        rest = rest.mid(1);
    }
    // The prefix is looked for behind the sign, so "-$10" is read as -16.
    qsizetype prefix = 0;
    if (rest.startsWith(QLatin1Char('$')))
        prefix = 1;
    else if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        prefix = 2;
    if (prefix > 0) {
        QStringView hex = rest.mid(prefix);
        if (!IsHexDigits(hex))
            return false;
        // Leading zeros do not count towards the eight digits, so "$00000000FF" is 255. One digit
        // is kept, which makes "$000" a plain zero.
        while (hex.size() > 1 && hex.front() == QLatin1Char('0'))
            hex = hex.mid(1);
        if (hex.size() > 8)
            return false;
        bool ok = false;
        const quint32 bits = static_cast<quint32>(hex.toULongLong(&ok, 16));
        if (!ok)
            return false;
        // Unsigned arithmetic wraps round instead of overflowing: "-$1" gives the pattern
        // FFFFFFFF, which is -1 as an int.
        const quint32 value = negative ? 0u - bits : bits;
        result = static_cast<int>(value);
        return true;
    }
    // A second sign, a blank or a decimal point ends here, so "--5" and "1.5" are no integers.
    for (const QChar ch : rest) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    }
    if (rest.isEmpty())
        return false;
    bool ok = false;
    // Parsed with its sign and in 64 bits, so that -2147483648 fits and 2147483648 is seen to be
    // out of range; numbers too long even for 64 bits clear ok.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    result = static_cast<int>(value);
    return true;
}

} // namespace

// A refused file does not throw here; a caller that needs to know looks at LastError afterwards.
TIniFile::TIniFile(const QString& fileName) : FFileName(fileName)
{
    Reload();
}

// Drops whatever had been parsed so far, so that no half-read file stays behind. It returns false
// for callers to pass on directly.
bool TIniFile::Refuse(const QString& reason)
{
    Clear();
    FLastError = FFileName + QStringLiteral(": ") + reason;
    return false;
}

bool TIniFile::Reload()
{
    Clear();
    FLastError.clear();
    const QFileInfo info(FFileName);
    // A symbolic link whose target is gone does not count as a missing file: it gets past this
    // test and is refused below as not regular.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A pipe would block the start until someone writes to it, a device
    // never ends.
    if (!info.isFile()) {
        Refuse(QStringLiteral("is not a regular file"));
        qWarning().noquote() << FLastError;
        return false;
    }
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Refuse(QStringLiteral("cannot be read (") + file.errorString() + QLatin1Char(')'));
        qWarning().noquote() << FLastError;
        return false;
    }
    // In pieces, up to one past the limit, instead of trusting the size (a
    // file can grow while it is read; those under /proc report none) or
    // reserving the limit for a short file.
    QByteArray bytes;
    // A file of exactly MaxFileSize gets one more read, which comes back empty; any byte beyond
    // the limit makes the total too long, and LoadFromBytes refuses it.
    while (bytes.size() <= MaxFileSize) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    // An empty piece means the end of the file or a failed read. Without this test a read error
    // halfway would pass for a shorter file, and the next UpdateFile would save it without the
    // rest.
    if (file.error() != QFileDevice::NoError) {
        Refuse(QStringLiteral("cannot be read (") + file.errorString() + QLatin1Char(')'));
        qWarning().noquote() << FLastError;
        return false;
    }
    if (!LoadFromBytes(bytes)) {
        qWarning().noquote() << FLastError;
        return false;
    }
    return true;
}

bool TIniFile::LoadFromBytes(const QByteArray& bytes)
{
    Clear();
    FLastError.clear();
    if (bytes.size() > MaxFileSize)
        return Refuse(QStringLiteral("longer than %1 bytes").arg(MaxFileSize));

    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    const QString text = QString::fromUtf8(data);

    // Sections and keys share this one count. Repeated names do not add to it, as they take up no
    // new element.
    qsizetype entries = 0;
    qsizetype current = -1;  // section the key lines belong to
    qsizetype lineNumber = 0;
    qsizetype pos = 0;
    const qsizetype length = text.size();
    while (pos < length) {
        // Finds the end of the line. "\r\n" is then skipped as one break: in "a\r\nb" the line
        // ends at 1 and the next one starts at 3, which keeps the line numbers in error texts
        // right.
        qsizetype end = pos;
        while (end < length && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line = QStringView(text).mid(pos, end - pos).trimmed();
        ++lineNumber;
        pos = end + 1;
        if (end + 1 < length && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n'))
            ++pos;

        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            // A missing "]" is tolerated, so "[Main" opens the section Main; text behind the first
            // "]" is ignored.
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QStringView name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            const QString folded = Fold(name);
            const auto found = FSectionIndex.constFind(folded);
            if (found != FSectionIndex.constEnd()) {
                // Later keys are appended to the earlier section, so ToBytes writes the two parts
                // as one.
                current = found.value();
                continue;
            }
            if (++entries > MaxEntries)
                return Refuse(QStringLiteral("more than %1 sections and keys (line %2)").arg(MaxEntries).arg(lineNumber));
            current = static_cast<qsizetype>(FSections.size());
            FSections.push_back(TSection{name.toString(), {}, {}});
            FSectionIndex.insert(folded, current);
            continue;
        }
        // Only the first "=" separates: "a=b=c" is the key a with the value "b=c".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || current < 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        // The reference holds for this pass only, since a later section line may make the vector
        // move its elements.
        TSection& section = FSections[static_cast<size_t>(current)];
        const QString folded = Fold(key);
        if (section.Index.contains(folded))
            continue;
        if (++entries > MaxEntries)
            return Refuse(QStringLiteral("more than %1 sections and keys (line %2)").arg(MaxEntries).arg(lineNumber));
        // The position is taken before the push, when the size is still the index the new entry
        // will get.
        section.Index.insert(folded, static_cast<qsizetype>(section.Entries.size()));
        section.Entries.push_back(TEntry{key.toString(), line.mid(equals + 1).trimmed().toString()});
    }
    return true;
}

QByteArray TIniFile::ToBytes() const
{
    QString text;
    for (size_t i = 0; i < FSections.size(); ++i) {
        const TSection& section = FSections[i];
        // The blank line between sections is for the reader of the file; LoadFromBytes skips it.
        if (i > 0)
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + section.Name + QStringLiteral("]\n");
        for (const TEntry& entry : section.Entries)
            text += entry.Key + QLatin1Char('=') + entry.Value + QLatin1Char('\n');
    }
    return text.toUtf8();
}

// Null when there is no such section. The pointer leads into FSections, so it must not be kept
// across a write, an erase or a reload.
const TIniFile::TSection* TIniFile::FindSection(const QString& section) const
{
    const auto found = FSectionIndex.constFind(Fold(section));
    return found == FSectionIndex.constEnd() ? nullptr : &FSections[static_cast<size_t>(found.value())];
}

// Null means that the section or the key is missing, while an empty value gives a pointer to an
// empty text. The pointer is as short-lived as that of FindSection.
const QString* TIniFile::FindValue(const QString& section, const QString& key) const
{
    const TSection* found = FindSection(section);
    if (!found)
        return nullptr;
    const auto entry = found->Index.constFind(Fold(key));
    return entry == found->Index.constEnd() ? nullptr : &found->Entries[static_cast<size_t>(entry.value())].Value;
}

TIniFile::TSection& TIniFile::SectionForWrite(const QString& section)
{
    // Cleaned as the loader would clean it, so the name in memory matches the one found after
    // saving and reading again.
    const QString name = OneLine(section).trimmed();
    const QString folded = Fold(name);
    const auto found = FSectionIndex.constFind(folded);
    if (found != FSectionIndex.constEnd())
        return FSections[static_cast<size_t>(found.value())];
    FSectionIndex.insert(folded, static_cast<qsizetype>(FSections.size()));
    FSections.push_back(TSection{name, {}, {}});
    return FSections.back();
}

// Needed after a section is removed from the middle: with positions 0, 1 and 2, erasing 1 moves
// the last section to 1 while the hash still says 2.
void TIniFile::RebuildSectionIndex()
{
    FSectionIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i)
        FSectionIndex.insert(Fold(FSections[i].Name), static_cast<qsizetype>(i));
}

bool TIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindValue(section, key) != nullptr;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(FSections.size()));
    for (const TSection& section : FSections)
        names << section.Name;
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const TSection* found = FindSection(section)) {
        for (const TEntry& entry : found->Entries)
            keys << entry.Key;
    }
    return keys;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QString* value = FindValue(section, key);
    return value ? *value : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString* value = FindValue(section, key);
    int result = 0;
    return value && ParseInteger(*value, result) ? result : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Words such as "true" are no integers, so they give the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const
{
    const QString* value = FindValue(section, key);
    if (!value)
        return defaultValue;
    bool ok = false;
    // QString's conversion always uses the C locale, so "1,5" gives the default on every system.
    const double result = value->toDouble(&ok);
    return ok ? result : defaultValue;
}

QTime TIniFile::ReadTime(const QString& section, const QString& key, const QTime& defaultValue) const
{
    const QString* value = FindValue(section, key);
    if (!value)
        return defaultValue;
    // The whole text must match: "7:05" fails the first format and is taken by the second.
    for (const char* format : {"H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(*value, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    TSection& target = SectionForWrite(section);
    const QString name = OneLine(key).trimmed();
    const QString folded = Fold(name);
    const auto found = target.Index.constFind(folded);
    // Only the value is replaced, which keeps the position and the spelling of the key.
    if (found != target.Index.constEnd()) {
        target.Entries[static_cast<size_t>(found.value())].Value = OneLine(value);
        return;
    }
    target.Index.insert(folded, static_cast<qsizetype>(target.Entries.size()));
    target.Entries.push_back(TEntry{name, OneLine(value)});
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    // The shortest digits that read back as the same double: 0.1 is written "0.1", not with
    // seventeen digits.
    WriteString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void TIniFile::WriteTime(const QString& section, const QString& key, const QTime& value)
{
    // An invalid time becomes an empty text, for which ReadTime gives its default.
    WriteString(section, key, value.toString(TimeFormat));
}

void TIniFile::EraseSection(const QString& section)
{
    const auto found = FSectionIndex.constFind(Fold(section));
    if (found == FSectionIndex.constEnd())
        return;
    FSections.erase(FSections.begin() + found.value());
    RebuildSectionIndex();
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    const auto found = FSectionIndex.constFind(Fold(section));
    if (found == FSectionIndex.constEnd())
        return;
    TSection& target = FSections[static_cast<size_t>(found.value())];
    const auto entry = target.Index.constFind(Fold(key));
    if (entry == target.Index.constEnd())
        return;
    // The section remains even when this was its last key, and is still written. Entries behind
    // the erased one move up by one, so their positions are indexed anew.
    target.Entries.erase(target.Entries.begin() + entry.value());
    target.Index.clear();
    for (size_t i = 0; i < target.Entries.size(); ++i)
        target.Index.insert(Fold(target.Entries[i].Key), static_cast<qsizetype>(i));
}

// Leaves FLastError, the file name and the private flag alone, so Refuse can clear first and set
// its reason after.
void TIniFile::Clear()
{
    FSections.clear();
    FSectionIndex.clear();
}

void TIniFile::UpdateFile()
{
    // Throwing leaves the function before commit, and the destructor of QSaveFile then discards
    // the temporary file.
    const auto fail = [this](const QString& reason) {
        throw EIniFileError(QStringLiteral("Unable to write to %1 (%2)").arg(FFileName, reason).toStdString());
    };
    // The result is not needed: without the folder, the open below fails and reports it.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    // Unbuffered, and synced here: QSaveFile itself ignores a write that
    // falls short when its buffer is flushed at commit (a full disk), and a
    // failed sync, and would put a cut-off file in place of the old one.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(file.errorString());
    // Before the first byte, so the secret is never readable by others,
    // and whatever mode an older file had.
    if (FPrivate && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(file.errorString());
    const QByteArray bytes = ToBytes();
    const qint64 written = file.write(bytes);
    if (written < 0 || !file.flush())
        fail(file.errorString());
    // An unbuffered write may take fewer bytes than it was given without reporting an error, so
    // the count is compared as well.
    if (written != bytes.size())
        fail(QStringLiteral("only %1 of %2 bytes written").arg(written).arg(bytes.size()));
    // EINVAL means that the file system offers no sync for this file, which is no reason to give
    // up the save.
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Only this step replaces the target, so it has to come after the checks and the sync.
    if (!file.commit())
        fail(file.errorString());
}
