/*
 * Supplies the program with free functions for text, files and folders, shortcut codes and a few
 * system queries. The copy, rename and delete functions take absolute names only, strip trailing
 * separators, and look at links before they touch anything, so that a link's target is not
 * mistaken for the link. Copies pass through GetResolvedPath and SameEntry first, then CopyTree
 * and CopyOneFile do the work. Shortcuts are kept as one integer, a key code in the low eight bits
 * with modifier flags above it, and one key table serves the conversions to Qt keys and to text.
 * State that outlives a call is small: the program folder, one converter per thread and the last
 * tick value.
 */
#include "core/qmxTools.h"

#include "platform/IdleTime.h"
#include "platform/NetworkAdapter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- helpers

QString& AppDirValue()
{
    // A local static is built at the first call, so the folder can be used whatever the order in
    // which other globals start. GetAppDir and SetAppDir share it through the returned reference,
    // without a lock.
    static QString dir;
    return dir;
}

QString WithTrailingSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool IsPathSeparator(QChar ch)
{
    return ch == QLatin1Char('/') || ch == QLatin1Char('\\');
}

// The folder with one trailing "/" (a trailing "\" is taken as separator).
QString FolderPrefix(const QString& folder)
{
    QString prefix = folder;
    // The size test keeps the first character, so "/" survives as the root. "/a//" and "/a\" both
    // become "/a/"; an empty folder would become "/", which is why callers test UsableName before
    // they touch the disk.
    while (prefix.size() > 1 && IsPathSeparator(prefix.back()))
        prefix.chop(1);
    return prefix == QLatin1String("/") ? prefix : prefix + QLatin1Char('/');
}

// The path less trailing separators (the root stays "/").
QString WithoutTrailingSeparator(const QString& path)
{
    QString result = path;
    while (result.size() > 1 && IsPathSeparator(result.back()))
        result.chop(1);
    return result;
}

// Folds a to z upwards and leaves every other code unit alone, so comparisons do not depend on the
// locale and accented letters must match exactly.
char16_t FoldAscii(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') ? char16_t(ch - (u'a' - u'A')) : ch;
}

} // namespace

bool SameText(const QString& a, const QString& b)
{
    // The length test comes first because the loop indexes b with positions of a.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode()))
            return false;
    return true;
}

namespace {

// The caller must make sure that at + part.size() does not pass the end of text; nothing is
// checked here.
bool SameAt(const QString& text, qsizetype at, const QString& part)
{
    for (qsizetype i = 0; i < part.size(); ++i)
        if (FoldAscii(text[at + i].unicode()) != FoldAscii(part[i].unicode()))
            return false;
    return true;
}

// Index of the first (last) occurrence of part in text, ASCII letters
// folded; -1 when none or when part is empty.
qsizetype IndexOfText(const QString& text, const QString& part)
{
    if (part.isEmpty())
        return -1;
    for (qsizetype i = 0; i + part.size() <= text.size(); ++i)
        if (SameAt(text, i, part))
            return i;
    return -1;
}

qsizetype LastIndexOfText(const QString& text, const QString& part)
{
    if (part.isEmpty())
        return -1;
    // The sizes are signed, so a part longer than the text gives a negative start and the loop
    // ends at once with -1.
    for (qsizetype i = text.size() - part.size(); i >= 0; --i)
        if (SameAt(text, i, part))
            return i;
    return -1;
}

int HexValue(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The hexadecimal number of the characters; -1 when empty or not all digits.
int HexNumber(QStringView digits)
{
    // There is no overflow test. Callers pass at most four digits, so the value stays within
    // 65535.
    if (digits.isEmpty())
        return -1;
    int value = 0;
    for (const QChar ch : digits) {
        const int digit = HexValue(ch);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// A converter from UTF-16 to the Chinese code page, one per thread (iconv
// descriptors keep state and must not be shared).
class TGbkConverter {
public:
    // When iconv lacks the conversion it returns -1 as descriptor. The object stays usable:
    // Convert then answers "?" and the destructor closes nothing.
    TGbkConverter() : FCd(iconv_open("GBK", "UTF-16LE")) {}
    ~TGbkConverter()
    {
        if (FCd != reinterpret_cast<iconv_t>(-1))
            iconv_close(FCd);
    }
    TGbkConverter(const TGbkConverter&) = delete;
    TGbkConverter& operator=(const TGbkConverter&) = delete;

    // The GBK bytes of one UTF-16 code unit; "?" when the code page lacks it.
    QByteArray Convert(char16_t ch)
    {
        if (FCd == reinterpret_cast<iconv_t>(-1))
            return QByteArrayLiteral("?");
        // The low byte goes first on any machine, to match the UTF-16LE named at iconv_open.
        char in[2] = {static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
        char out[8] = {};
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = sizeof in;
        size_t outLeft = sizeof out;
        // Resets the descriptor, so that a unit that failed before cannot influence this one.
        iconv(FCd, nullptr, nullptr, nullptr, nullptr);
        // Half of a surrogate pair cannot be converted alone and ends here as "?", like a
        // character the code page lacks.
        if (iconv(FCd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return QByteArrayLiteral("?");
        return QByteArray(out, static_cast<qsizetype>(sizeof out - outLeft));
    }

private:
    iconv_t FCd;
};

// GB2312 area-position code ranges of the initials A to Z; (9999, 0) for
// the letters no reading starts with.
struct TPYRange {
    int Lowest;
    int Highest;
};
// Both bounds are inclusive and index 0 stands for A. A pair of (9999, 0) can match no code
// because its lowest value lies above its highest.
constexpr TPYRange PYInitialTable[26] = {
    {1601, 1636}, {1637, 1832}, {1833, 2077}, {2078, 2273}, {2274, 2301}, {2302, 2432},
    {2433, 2593}, {2594, 2786}, {9999, 0},    {2787, 3105}, {3106, 3211}, {3212, 3471},
    {3472, 3634}, {3635, 3722}, {3723, 3729}, {3730, 3857}, {3858, 4026}, {4027, 4085},
    {4086, 4389}, {4390, 4557}, {9999, 0},    {9999, 0},    {4558, 4683}, {4684, 4924},
    {4925, 5248}, {5249, 5589},
};

// Parses a comma text the way a string list does and returns its items.
QStringList ParseCommaText(const QString& value)
{
    // Items are separated by commas or by blanks alone, and a doubled quote inside a quoted item
    // stands for one quote. For example a, "b ""c""" gives the items a and b "c", while a,,b gives
    // a, an empty item and b.
    QStringList items;
    const qsizetype n = value.size();
    auto blank = [&](qsizetype i) { return i < n && value[i].unicode() >= 1 && value[i].unicode() <= 32; };
    qsizetype p = 0;
    while (blank(p))
        ++p;
    while (p < n) {
        QString item;
        if (value[p] == QLatin1Char('"')) {
            ++p;
            // A quoted item without its closing quote runs to the end of the text.
            while (p < n) {
                if (value[p] == QLatin1Char('"')) {
                    if (p + 1 < n && value[p + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += value[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && value[p].unicode() > 32 && value[p] != QLatin1Char(','))
                ++p;
            item = value.mid(start, p - start);
        }
        items << item;
        while (blank(p))
            ++p;
        if (p < n && value[p] == QLatin1Char(',')) {
            // A comma as the very last character stands before one more, empty item. The outer
            // loop would not add it, since p reaches n.
            if (p + 1 == n)
                items << QString();
            do
                ++p;
            while (blank(p));
        }
    }
    return items;
}

// Folder helpers take absolute names only: an empty name would mean "/"
// and a relative one the current folder, which a desktop program never
// chose.
bool UsableName(const QString& name)
{
    // The root "/" passes this test, so it is no guard against work on the root folder.
    return !name.isEmpty() && QDir::isAbsolutePath(name);
}

// True when both names reach the same file or folder (through links, hard
// links or bind mounts alike).
bool SameEntry(const QString& a, const QString& b)
{
    struct stat sa = {};
    struct stat sb = {};
    // stat follows links, and device plus inode identify the entry. When either name cannot be
    // reached the answer is false, so a target that does not exist yet never equals its source.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// True when a copy of the source to the target would land on the source
// itself or inside its own tree, links resolved. Such a copy either
// destroys the source (the target is removed before it is written) or never
// ends (every level copied adds one more).
bool CopyIntoItself(const QString& source, const QString& target)
{
    // The target may not exist yet; GetResolvedPath resolves the part that does and keeps the
    // remaining names as text.
    const QString from = GetResolvedPath(source);
    const QString to = GetResolvedPath(target);
    if (from == to || SameEntry(source, target))
        return true;
    // The added "/" makes the prefix end at a whole name: a copy of /a/b to /a/bc is allowed, one
    // to /a/b/c is not.
    return QFileInfo(from).isDir() && to.startsWith(from == QLatin1String("/") ? from : from + QLatin1Char('/'));
}

// Whether a descriptor of this process refers to the file: 1 yes, 0 no, -1
// when the process's descriptors cannot be listed.
int OpenInThisProcess(const struct stat& file)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = 0;
    // The listing itself holds a descriptor, which shows up among the entries and must be left
    // out.
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        struct stat st = {};
        if (fd == own || ::fstat(fd, &st) != 0)
            continue;
        // Device and inode are compared instead of names, so a file opened under another name or
        // through a hard link is found too.
        if (st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
            found = 1;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Copies one file, replacing an existing target only when allowed. True
// when the copy was made or deliberately skipped.
bool CopyOneFile(const QString& source, const QString& target, bool ask, const TConfirmOverwrite& confirm)
{
    // A target that is the source reached another way (a link to a folder
    // on the way) would be removed before it is copied: the file is lost.
    if (SameEntry(source, target))
        return false;
    if (QFileInfo::exists(target)) {
        // With ask set, a missing callback counts as a refusal. A refused file is left as it is
        // and reported as success, so true does not prove that the target now equals the source.
        if (ask && !(confirm && confirm(target)))
            return true;
        // A folder is never replaced by a file. The old file must go first because QFile::copy
        // does not overwrite.
        if (QFileInfo(target).isDir() || !QFile::remove(target))
            return false;
    }
    // The result is not looked at here; when the folder cannot be made, the copy below fails and
    // reports it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    return QFile::copy(source, target);
}

bool CopyTree(const QString& source, const QString& target, bool ask, const TConfirmOverwrite& confirm)
{
    const QFileInfo info(source);
    // isDir follows links, so the second test is needed to keep the recursion from walking through
    // a link, which could lead back to a folder above.
    if (!info.isDir() || info.isSymLink())
        return CopyOneFile(source, target, ask, confirm);
    // An existing target folder is no error, so a tree is merged into it and files found only in
    // the target stay.
    if (!QDir().mkpath(target))
        return false;
    bool ok = true;
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The call stands left of && so that it runs even after a failure: one bad entry makes the
    // result false but the others are still copied.
    for (const QFileInfo& entry : entries)
        ok = CopyTree(entry.filePath(), target + QLatin1Char('/') + entry.fileName(), ask, confirm) && ok;
    return ok;
}

// ---------------------------------------------------------------- hot keys

struct TKeyName {
    // Some Qt keys occur twice, for example Key_Minus for 0x6D and 0xBD. A search by Key must
    // therefore also compare the keypad state, while VirtualKey is unique in the table.
    int VirtualKey;
    Qt::Key Key;
    const char* Name;
};

// Keys with a name of their own; letters, digits and F1-F24 are mapped by
// code below.
constexpr TKeyName KeyNames[] = {
    {0x08, Qt::Key_Backspace, "BkSp"},  {0x09, Qt::Key_Tab, "Tab"},
    {0x0D, Qt::Key_Return, "Enter"},    {0x13, Qt::Key_Pause, "Pause"},
    {0x1B, Qt::Key_Escape, "Esc"},      {0x20, Qt::Key_Space, "Space"},
    {0x21, Qt::Key_PageUp, "PgUp"},     {0x22, Qt::Key_PageDown, "PgDn"},
    {0x23, Qt::Key_End, "End"},         {0x24, Qt::Key_Home, "Home"},
    {0x25, Qt::Key_Left, "Left"},       {0x26, Qt::Key_Up, "Up"},
    {0x27, Qt::Key_Right, "Right"},     {0x28, Qt::Key_Down, "Down"},
    {0x2C, Qt::Key_Print, "PrtSc"},     {0x2D, Qt::Key_Insert, "Ins"},
    {0x2E, Qt::Key_Delete, "Del"},      {0x6A, Qt::Key_Asterisk, "Num *"},
    {0x6B, Qt::Key_Plus, "Num +"},      {0x6D, Qt::Key_Minus, "Num -"},
    {0x6E, Qt::Key_Period, "Num ."},    {0x6F, Qt::Key_Slash, "Num /"},
    {0xBA, Qt::Key_Semicolon, ";"},     {0xBB, Qt::Key_Equal, "="},
    {0xBC, Qt::Key_Comma, ","},         {0xBD, Qt::Key_Minus, "-"},
    {0xBE, Qt::Key_Period, "."},        {0xBF, Qt::Key_Slash, "/"},
    {0xC0, Qt::Key_QuoteLeft, "`"},     {0xDB, Qt::Key_BracketLeft, "["},
    {0xDC, Qt::Key_Backslash, "\\"},    {0xDD, Qt::Key_BracketRight, "]"},
    {0xDE, Qt::Key_Apostrophe, "'"},
};

// Tells which codes carry Qt's keypad modifier. 0x6C is left out, as KeyNames has no entry for it.
bool IsNumpadKey(int vk)
{
    return (vk >= 0x60 && vk <= 0x69) || (vk >= 0x6A && vk <= 0x6F && vk != 0x6C);
}

// Gives the text that ShortCutToText writes and TextToShortCut searches, so a changed name also
// changes which stored texts can be read back. An empty result means the code has no name.
// Examples: 0x70 gives F1, 0x87 gives F24, 0x60 gives "Num 0".
QString VirtualKeyName(int vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return QString(QChar(vk));
    if (vk >= 0x70 && vk <= 0x87)
        return QStringLiteral("F%1").arg(vk - 0x70 + 1);
    if (vk >= 0x60 && vk <= 0x69)
        return QStringLiteral("Num %1").arg(vk - 0x60);
    for (const TKeyName& k : KeyNames)
        if (k.VirtualKey == vk)
            return QString::fromLatin1(k.Name);
    return {};
}

} // namespace

// ---------------------------------------------------------------- texts

bool IsChineseChar(QChar ch)
{
    // Only this one block counts; characters of the CJK extension blocks give false.
    return ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FA5;
}

// Replaces each Chinese character by the letter whose range holds its code and copies ASCII as it
// is. The result can be shorter than the text, so positions in the two do not correspond.
QString GetPYInitials(const QString& text)
{
    thread_local TGbkConverter converter;
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            result += ch;
            continue;
        }
        const QByteArray bytes = converter.Convert(ch.unicode());
        const int b1 = static_cast<uchar>(bytes.at(0));
        const int b2 = bytes.size() > 1 ? static_cast<uchar>(bytes.at(1)) : 0;
        // "?" from a failed conversion, single bytes and pairs outside the GB2312 area end here,
        // and the original character is kept.
        if (b1 < 160 || b2 < 160) {
            result += ch;
            continue;
        }
        // Bytes 214 and 208 give 54 * 100 + 48 = 5448, which lies within 5249 to 5589, the last
        // range, so the letter is Z.
        const int code = (b1 - 160) * 100 + (b2 - 160);
        // A code that lies in no range, such as one above 5589, adds nothing to the result.
        for (int letter = 0; letter < 26; ++letter) {
            if (PYInitialTable[letter].Lowest <= code && code <= PYInitialTable[letter].Highest) {
                result += QChar(u'A' + letter);
                break;
            }
        }
    }
    return result;
}

bool IsBlankStr(const QString& text)
{
    // An empty text counts as blank, and so do control characters, since the test is for codes up
    // to 32.
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() <= 32; });
}

// Appends to the list without clearing it and matches the separator case-sensitively. Empty pieces
// are kept: "a,,b" adds three items and "a," adds a and an empty one. An empty text or separator
// adds nothing.
void SplitToStrings(const QString& text, const QString& separator, QStringList& list)
{
    if (text.isEmpty() || separator.isEmpty())
        return;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
        list << text.mid(from, at - from);
        from = at + separator.size();
    }
    list << text.mid(from);
}

QStringList SplitToArray(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return {};
    // SplitToStrings would add nothing for an empty separator; here the undivided text is the
    // single item.
    if (separator.isEmpty())
        return {text};
    QStringList pieces;
    SplitToStrings(text, separator, pieces);
    return pieces;
}

void SplitToCommaText(const QString& text, const QString& separator, QStringList& list)
{
    // Each separator becomes "," with its quotes, and the whole is wrapped in quotes: a;b turns
    // into "a","b" before parsing. The quotes keep blanks inside a piece from splitting it.
    QString commaText = text;
    if (!separator.isEmpty())
        commaText.replace(separator, QStringLiteral("\",\""));
    // Replaces the list's former contents, unlike SplitToStrings. An empty text gives one empty
    // item here, because the parser sees a pair of quotes.
    list = ParseCommaText(QLatin1Char('"') + commaText + QLatin1Char('"'));
}

QString LeftOfText(const QString& text, const QString& separator)
{
    const qsizetype at = IndexOfText(text, separator);
    // Without the separator the whole text is returned, so the result alone does not tell whether
    // it was found.
    return at < 0 ? text : text.left(at);
}

QString LeftOfLastText(const QString& text, const QString& separator)
{
    const qsizetype at = LastIndexOfText(text, separator);
    // Differs from LeftOfText: a missing separator gives an empty text, as does one at the very
    // start.
    return at <= 0 ? QString() : text.left(at);
}

QString RightOfText(const QString& text, const QString& separator)
{
    const qsizetype at = IndexOfText(text, separator);
    return at < 0 ? text : text.mid(at + separator.size());
}

QString RightOfLastText(const QString& text, QChar separator)
{
    // The result is cut to this many characters.
    static const qsizetype maxLength = 65535;
    // Asked for either slash, the search stops at both kinds, so "a/b\c" gives c for "/" as well
    // as for "\".
    const bool pathSeparator = IsPathSeparator(separator);
    const char16_t folded = FoldAscii(separator.unicode());
    qsizetype at = text.size() - 1;
    for (; at >= 0; --at) {
        const QChar ch = text[at];
        if (pathSeparator ? IsPathSeparator(ch) : FoldAscii(ch.unicode()) == folded)
            break;
    }
    // When nothing was found, at is -1 and the whole text is taken.
    return text.mid(at + 1, maxLength);
}

QString GetFileNamePart(const QString& path)
{
    // A path that ends in a separator has an empty name part, which is why the copy functions
    // strip trailing separators first.
    return RightOfLastText(path, QLatin1Char('/'));
}

// Drops the listed characters without a substitute, so different texts can give the same name and
// a text made of them alone gives an empty one.
QString CleanFileName(const QString& text)
{
    static const QString invalid = QStringLiteral("<>?/\\:*|\"");
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text)
        if (!invalid.contains(ch))
            result += ch;
    return result;
}

QString URLDecodeText(const QString& text)
{
    QString source = text;
    // Must come before the escapes are decoded: a plus written as %2B would otherwise turn into a
    // space.
    source.replace(QLatin1Char('+'), QLatin1Char(' '));
    QString result;
    result.reserve(source.size());
    qsizetype i = 0;
    while (i < source.size()) {
        if (source[i] != QLatin1Char('%')) {
            result += source[i++];
            continue;
        }
        ++i;
        qsizetype digits = 2;
        int limit = 256;
        if (i < source.size() && source[i] == QLatin1Char('u')) {
            ++i;
            digits = 4;
            limit = 65536;
        }
        // At the end of the text fewer digits than asked may be left; mid then returns what there
        // is.
        const QStringView number = QStringView(source).mid(i, digits);
        const int code = HexNumber(number);
        // Each escape gives one UTF-16 unit: %41 is A and %u4E2D is one Chinese character, but the
        // bytes of a UTF-8 sequence are not joined. An escape that is no number, or is zero, is
        // dropped together with its characters.
        if (code > 0 && code < limit)
            result += QChar(static_cast<char16_t>(code));
        i += number.size();
    }
    return result;
}

// Writes four hexadecimal digits for each UTF-16 unit. UnscrambleText repeats the same state
// steps, so the byte order, the multiplier and the 16-bit width must change in both or texts
// already stored cannot be read back.
QString ScrambleText(const QString& text, int key)
{
    // Only the low 16 bits of the key count, so 1 and 65537 give the same result.
    quint16 state = static_cast<quint16>(key);
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar ch : text) {
        const uchar bytes[2] = {static_cast<uchar>(ch.unicode() & 0xFF), static_cast<uchar>(ch.unicode() >> 8)};
        for (const uchar p : bytes) {
            // With key 256 and the text A the bytes are 41 and 00 in hexadecimal. The first gives
            // 41 xor 01 = 40, the state becomes (256 + 64) * 2179 cut to 16 bits, A3C0, and the
            // second gives A3, so the result is 40A3.
            const uchar c = p ^ static_cast<uchar>(state >> 8);
            out.append(static_cast<char>(c));
            state = static_cast<quint16>((state + c) * 2179u);
        }
    }
    return QString::fromLatin1(out.toHex().toUpper());
}

QString UnscrambleText(const QString& text, int key)
{
    // An odd last digit is ignored by the division.
    QByteArray scrambled(text.size() / 2, '\0');
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        const int value = HexNumber(QStringView(text).mid(i * 2, 2));
        // Reading stops at the first pair that is not hexadecimal. The bytes after it stay zero
        // and are still decoded below, so the result keeps the length given by the input.
        if (value < 0)
            break;
        scrambled[i] = static_cast<char>(value);
    }
    quint16 state = static_cast<quint16>(key);
    QByteArray plain;
    plain.reserve(scrambled.size());
    for (const char b : scrambled) {
        const uchar c = static_cast<uchar>(b);
        plain.append(static_cast<char>(c ^ static_cast<uchar>(state >> 8)));
        // The state is fed with the scrambled byte c, as in ScrambleText, not with the plain one;
        // otherwise the two sequences part after the first byte.
        state = static_cast<quint16>((state + c) * 2179u);
    }
    QString result;
    result.reserve(plain.size() / 2);
    // Joins low and high byte again; a single byte left at the end is dropped.
    for (qsizetype i = 0; i + 1 < plain.size(); i += 2)
        result += QChar(static_cast<char16_t>(static_cast<uchar>(plain[i]) | (static_cast<uchar>(plain[i + 1]) << 8)));
    return result;
}

// ---------------------------------------------------------------- GUIDs

QString NewGuidStr()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool IsGuidStr(const QString& text)
{
    static const int guidLength = 38;
    // QUuid::fromString is less strict about the form, so length and braces are checked here: 32
    // digits, four hyphens and two braces make 38.
    if (text.size() != guidLength || !text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return false;
    // fromString returns the null GUID both for bad text and for a valid GUID of zeros, so the
    // latter is compared as text.
    return !QUuid::fromString(text).isNull() || text == QUuid().toString(QUuid::WithBraces);
}

// ---------------------------------------------------------------- files and folders

void ListFiles(QStringList& list, const QString& folder, const QString& mask,
               bool includeSubFolders, const TListFilesCallback& callback)
{
    // Leaves the list as it was, without an error, when the name is empty or relative.
    if (!UsableName(folder))
        return;
    const QString prefix = FolderPrefix(folder);
    // As a Qt filter "*.*" would demand a dot in the name and miss files without an extension.
    const QString filter = (mask.isEmpty() || mask == QLatin1String("*.*")) ? QStringLiteral("*") : mask;
    QDir dir(prefix);
    const QFileInfoList entries = dir.entryInfoList(
        {filter}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString path = prefix + entry.fileName();
        // The callback also gets folders and names that start with a dot, which the list below
        // leaves out.
        if (callback)
            callback(path, entry);
        if (!entry.isDir() && !entry.fileName().startsWith(QLatin1Char('.')))
            list << path;
    }
    if (!includeSubFolders)
        return;
    // A second listing is needed because the first applies the mask, which a subfolder's name need
    // not match. Links are excluded, so a link to a folder above cannot make the recursion
    // endless.
    const QFileInfoList subFolders = dir.entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& sub : subFolders)
        if (!sub.fileName().startsWith(QLatin1Char('.')))
            ListFiles(list, prefix + sub.fileName(), mask, true, callback);
}

void ListSubFolders(QStringList& list, const QString& folder)
{
    const QString prefix = FolderPrefix(folder);
    QStringList names;
    // For an unusable folder this adds no names, so the prefix computed above is not used.
    ListSubFolderNames(names, folder);
    for (const QString& name : names)
        list << prefix + name;
}

void ListSubFolderNames(QStringList& list, const QString& folder)
{
    if (!UsableName(folder))
        return;
    // Links to folders are listed here, although ListFiles does not descend into them.
    const QStringList names = QDir(FolderPrefix(folder)).entryList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names)
        if (!name.startsWith(QLatin1Char('.')))
            list << name;
}

qint64 GetFileSize64(const QString& fileName)
{
    const QFileInfo info(fileName);
    // -1 marks a missing file or a folder and so differs from the 0 of an empty file.
    return info.exists() && !info.isDir() ? info.size() : -1;
}

void CreateEmptyFile(const QString& fileName)
{
    // Needed because opening with WriteOnly would cut an existing file to zero length.
    if (QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

// First checks all sources, then creates the folder, then copies. A source that fails the checks
// makes the result false but does not stop the others.
bool CopyFilesToFolder(const QString& folder, const QStringList& files, bool ask, const TConfirmOverwrite& confirm)
{
    if (!UsableName(folder))
        return false;
    const QString prefix = FolderPrefix(folder);
    bool ok = true;
    QStringList sources;
    QStringList targets;
    for (const QString& file : files) {
        const QString source = WithoutTrailingSeparator(file);
        const QString target = prefix + GetFileNamePart(source);
        if (!UsableName(file) || !QFileInfo::exists(source) || CopyIntoItself(source, target)) {
            ok = false;
            continue;
        }
        sources << source;
        targets << target;
    }
    // Stands before mkpath, so no folder is created when nothing can be copied. An empty list of
    // files returns true.
    if (sources.isEmpty())
        return ok;
    if (!QDir().mkpath(prefix))
        return false;
    for (qsizetype i = 0; i < sources.size(); ++i)
        ok = CopyTree(sources.at(i), targets.at(i), ask, confirm) && ok;
    return ok;
}

bool CopyFileOrFolder(const QString& source, const QString& destination, bool ask, const TConfirmOverwrite& confirm)
{
    if (!UsableName(source) || !UsableName(destination))
        return false;
    const QString from = WithoutTrailingSeparator(source);
    if (!QFileInfo::exists(from))
        return false;
    QString target = WithoutTrailingSeparator(destination);
    // An existing folder as destination receives the source under its own name: /a/x to /b becomes
    // /b/x. Otherwise the destination is the copy's new name.
    if (QFileInfo(target).isDir())
        target = FolderPrefix(target) + GetFileNamePart(from);
    // Must follow the choice above, since the name just appended decides whether the target lies
    // within the source.
    if (CopyIntoItself(from, target))
        return false;
    return CopyTree(from, target, ask, confirm);
}

bool RenameFileOrFolder(const QString& oldName, const QString& newName)
{
    if (!UsableName(oldName) || !UsableName(newName))
        return false;
    const QString from = WithoutTrailingSeparator(oldName);
    const QString to = WithoutTrailingSeparator(newName);
    const QFileInfo target(to);
    // exists follows links, so the second test lets a link whose target is gone be renamed as
    // well.
    if (!QFileInfo(from).exists() && !QFileInfo(from).isSymLink())
        return false;
    // An existing target is refused, not replaced; a link that points nowhere counts as existing.
    if (target.exists() || target.isSymLink())
        return false;
    return QDir().rename(from, to);
}

bool DeleteFolder(const QString& path)
{
    if (!UsableName(path))
        return false;
    const QString target = WithoutTrailingSeparator(path);
    const QFileInfo info(target);
    // Only a real folder is removed with its contents. A link to a folder goes to QFile::remove
    // below, which deletes the link and leaves the target. Plain files are accepted too.
    if (info.isDir() && !info.isSymLink())
        return QDir(target).removeRecursively();
    if (!info.exists() && !info.isSymLink())
        return false;
    return QFile::remove(target);
}

bool EmptyFolder(const QString& folder, bool includeSubFolders, bool toRecycleBin)
{
    if (!UsableName(folder))
        return false;
    const QString prefix = FolderPrefix(folder);
    QDir dir(prefix);
    if (!dir.exists())
        return false;
    // Without includeSubFolders the subfolders stay in place, and the result can still be true.
    QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
    // NoDotAndDotDot is essential with Dirs: the listing would otherwise hold "." and "..", and
    // removing those would reach the folder itself and its parent.
    if (includeSubFolders)
        filters |= QDir::Dirs | QDir::NoDotAndDotDot;
    // Qt puts the trash below the desktop's data folder and misplaces it when
    // that folder is missing.
    if (toRecycleBin)
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    bool ok = true;
    for (const QFileInfo& entry : dir.entryInfoList(filters, QDir::Unsorted)) {
        const QString path = entry.filePath();
        // A link to a folder goes as a link; the folder it points to stays.
        if (toRecycleBin)
            ok = QFile::moveToTrash(path) && ok;
        else if (entry.isDir() && !entry.isSymLink())
            ok = QDir(path).removeRecursively() && ok;
        else
            ok = QFile::remove(path) && ok;
    }
    return ok;
}

// Reports a file that is open in this process, that cannot be opened for reading, or on which a
// lock is held elsewhere. Another process that has the file open without a lock is not noticed. A
// missing file or a folder gives false.
bool IsFileInUse(const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st = {};
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // Closing any descriptor of a file drops every record lock this process
    // holds on it (SQLite's among them), so the probe below must not run on
    // a file that is open here. Such a file is in use anyway. (Where /proc
    // cannot be read the probe runs all the same.)
    if (OpenInThisProcess(st) == 1)
        return true;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool inUse = false;
    // First probe: flock locks. LOCK_NB makes the call return instead of waiting for the holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        inUse = true;
    } else {
        ::flock(fd, LOCK_UN);
        // Second probe: record locks, which flock does not see on local Linux file systems.
        // F_GETLK sets nothing; it only reports a lock that would conflict. A write lock is asked
        // about because it conflicts with readers and writers alike, and a length of zero covers
        // the file to its end.
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK)
            inUse = true;
    }
    ::close(fd);
    return inUse;
}

bool IsDirectory(const QString& path)
{
    return QFileInfo(WithoutTrailingSeparator(path)).isDir();
}

// Not the opposite of IsDirectory: a path that does not exist gives false in both.
bool IsNotDirectory(const QString& path)
{
    const QFileInfo info(WithoutTrailingSeparator(path));
    return info.exists() && !info.isDir();
}

int WriteAnsiFile(const QByteArray& bytes, const QString& fileName, bool append)
{
    QFile file(fileName);
    // ReadWrite creates a missing file but does not cut an existing one, which WriteOnly would do
    // before the lock is held.
    if (!file.open(QIODevice::ReadWrite))
        return -1;
    ::flock(file.handle(), LOCK_EX);
    // Runs under the lock, so the end to append at, or the cut to zero, is not upset by another
    // writer that takes the same lock.
    bool positioned = append ? file.seek(file.size()) : file.resize(0);
    const qint64 written = positioned ? file.write(bytes) : -1;
    // QFile buffers its writes; without this the bytes could reach the file after the lock is
    // released.
    file.flush();
    ::flock(file.handle(), LOCK_UN);
    return static_cast<int>(written);
}

int WriteTextFile(const QString& text, const QString& fileName, bool append)
{
    // Writes no byte order mark, and the count returned is of UTF-8 bytes, not characters.
    return WriteAnsiFile(text.toUtf8(), fileName, append);
}

QString GetAppDir()
{
    QString& dir = AppDirValue();
    // Until SetAppDir is called, the folder of the executable is used; it is kept after the first
    // call.
    if (dir.isEmpty())
        dir = WithTrailingSeparator(QCoreApplication::applicationDirPath());
    return dir;
}

void SetAppDir(const QString& folder)
{
    // The same folder reached through a link is the same program folder:
    // the installation record compares this text with the stored one.
    AppDirValue() = WithTrailingSeparator(GetResolvedPath(folder));
}

QString GetResolvedPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // A relative path is taken from the current folder at the time of the call.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // Walk the names one by one so that ".." after a link goes up from the
    // link's target, as the system does.
    QString resolved = QStringLiteral("/");
    // Names from the first one that does not exist onwards. While this list is not empty the disk
    // is not asked, and names are only added or taken off.
    QStringList missing;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Takes back a missing name first: in /a/none/../b the name none is dropped and b is
            // looked up on disk under /a again. At the root, path() stays "/".
            if (!missing.isEmpty())
                missing.removeLast();
            else
                resolved = QFileInfo(resolved).path();
            continue;
        }
        if (missing.isEmpty()) {
            const QFileInfo entry(resolved == QLatin1String("/") ? resolved + part : resolved + QLatin1Char('/') + part);
            // exists follows links, so a link whose target is gone is treated as a missing name
            // and kept as text.
            if (entry.exists()) {
                const QString canonical = entry.canonicalFilePath();
                resolved = canonical.isEmpty() ? entry.absoluteFilePath() : canonical;
                continue;
            }
        }
        missing << part;
    }
    if (missing.isEmpty())
        return resolved;
    return (resolved == QLatin1String("/") ? resolved : resolved + QLatin1Char('/')) + missing.join(QLatin1Char('/'));
}

QString GetModulePath()
{
    return QCoreApplication::applicationFilePath();
}

QString GetVersionInfoValue(const QString& fileName, const QString& valueName)
{
    const QString self = QFileInfo(GetModulePath()).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist; without the first test two empty
    // results would count as the same file.
    if (self.isEmpty() || QFileInfo(fileName).canonicalFilePath() != self)
        return {};
    // The version comes from the Qt application object, not from the file, so both names give the
    // same text.
    if (valueName.compare(QLatin1String("FileVersion"), Qt::CaseInsensitive) == 0
        || valueName.compare(QLatin1String("ProductVersion"), Qt::CaseInsensitive) == 0)
        return QCoreApplication::applicationVersion();
    return {};
}

namespace {
QMimeType MimeTypeOfExtension(const QString& extension)
{
    QString ext = extension;
    // Accepts the extension with or without its dot.
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    // MatchExtension goes by the name alone, so the made-up file need not exist.
    return QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + ext, QMimeDatabase::MatchExtension);
}
} // namespace

QIcon GetShellIcon(const QString& extension)
{
    const QMimeType mime = MimeTypeOfExtension(extension);
    // Falls back to the generic icon of the type's group when the theme lacks the exact one; the
    // icon is null when it has neither.
    return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
}

QString GetShellTypeName(const QString& extension)
{
    return MimeTypeOfExtension(extension).comment().left(80);
}

bool ShowInExplorer(const QString& fileName)
{
    // Opens the folder that contains the entry. The separator is stripped first, since for "/a/b/"
    // absolutePath would give /a/b itself instead of /a.
    const QString folder = QFileInfo(WithoutTrailingSeparator(fileName)).absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool ShellOpenFile(const QString& fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

// ---------------------------------------------------------------- hot keys

void ShortCutToKey(int shortCut, int& virtualKey, Qt::KeyboardModifiers& modifiers)
{
    // The inverse of KeyToShortCut: the low byte is the key, and the flags lie above it.
    virtualKey = shortCut & 0xFF;
    modifiers = Qt::NoModifier;
    if (shortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortCut & scAlt)
        modifiers |= Qt::AltModifier;
}

int KeyToShortCut(int virtualKey, Qt::KeyboardModifiers modifiers)
{
    // A larger code would run into the flag bits. 0 stands for no shortcut, even when modifiers
    // are given.
    if (virtualKey <= 0 || virtualKey > 0xFF)
        return 0;
    int value = virtualKey;
    if (modifiers & Qt::ShiftModifier)
        value |= scShift;
    if (modifiers & Qt::ControlModifier)
        value |= scCtrl;
    if (modifiers & Qt::AltModifier)
        value |= scAlt;
    return value;
}

// Builds a separate mask with its own bits: 1 for Alt, 2 for Ctrl, 4 for Shift. The key code is
// not part of it.
int ShortCutHotKeyModifiers(int shortCut)
{
    int mask = 0;
    if (shortCut & scAlt)
        mask |= 1;
    if (shortCut & scCtrl)
        mask |= 2;
    if (shortCut & scShift)
        mask |= 4;
    return mask;
}

QKeyCombination ShortCutToKeyCombination(int shortCut)
{
    int vk = 0;
    Qt::KeyboardModifiers modifiers;
    ShortCutToKey(shortCut, vk, modifiers);
    Qt::Key key = Qt::Key_unknown;
    // Qt's codes for the digits and capital letters equal these character codes, so a cast is
    // enough.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = static_cast<Qt::Key>(vk);
    else if (vk >= 0x70 && vk <= 0x87)
        key = static_cast<Qt::Key>(Qt::Key_F1 + (vk - 0x70));
    else if (vk >= 0x60 && vk <= 0x69)
        key = static_cast<Qt::Key>(Qt::Key_0 + (vk - 0x60));
    else
        for (const TKeyName& k : KeyNames)
            if (k.VirtualKey == vk) {
                key = k.Key;
                break;
            }
    if (key == Qt::Key_unknown)
        return QKeyCombination();
    // Keeps keypad keys apart from the main ones: 0x6D and 0xBD both give Key_Minus, and only the
    // first carries KeypadModifier.
    if (IsNumpadKey(vk))
        modifiers |= Qt::KeypadModifier;
    return QKeyCombination(modifiers, key);
}

int KeyCombinationToShortCut(QKeyCombination combination)
{
    const int key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // Decides between two codes for one Qt key: Key_5 gives 0x65 with the keypad modifier and 0x35
    // without it.
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    int vk = 0;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        vk = keypad ? 0x60 + (key - Qt::Key_0) : key;
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        vk = key;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 0x70 + (key - Qt::Key_F1);
    else if (key == Qt::Key_Enter)
        vk = 0x0D;
    else
        for (const TKeyName& k : KeyNames)
            if (k.Key == key && IsNumpadKey(k.VirtualKey) == keypad) {
                // Reached when both key and keypad state agree. A key without an entry leaves vk
                // at 0, and KeyToShortCut turns that into 0.
                vk = k.VirtualKey;
                break;
            }
    return KeyToShortCut(vk, modifiers);
}

QString ShortCutToText(int shortCut)
{
    // A key without a name gives an empty text even when modifiers are set, so no lone "Ctrl+" is
    // written.
    const QString name = VirtualKeyName(shortCut & 0xFF);
    if (name.isEmpty())
        return {};
    QString text;
    if (shortCut & scShift)
        text += QLatin1String("Shift+");
    if (shortCut & scCtrl)
        text += QLatin1String("Ctrl+");
    if (shortCut & scAlt)
        text += QLatin1String("Alt+");
    return text + name;
}

int TextToShortCut(const QString& text)
{
    QString rest = text.trimmed();
    int modifiers = 0;
    for (;;) {
        // The search starts at 1, so a plus in first place is not taken as a separator. "Ctrl+Num
        // +" loses Ctrl, then finds the word Num, which is no modifier, and the loop stops with
        // "Num +" as the key's name.
        const qsizetype plus = rest.indexOf(QLatin1Char('+'), 1);
        if (plus < 0)
            break;
        const QString word = rest.left(plus).trimmed();
        if (word.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0)
            modifiers |= scShift;
        else if (word.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0)
            modifiers |= scCtrl;
        else if (word.compare(QLatin1String("Alt"), Qt::CaseInsensitive) == 0)
            modifiers |= scAlt;
        else
            break;
        rest = rest.mid(plus + 1).trimmed();
    }
    if (rest.isEmpty())
        return 0;
    // Searches the names ShortCutToText uses, so its texts can be read back; case does not matter.
    // Modifiers are accepted in any order, and an unknown name gives 0.
    for (int vk = 1; vk <= 0xFF; ++vk) {
        const QString name = VirtualKeyName(vk);
        if (!name.isEmpty() && name.compare(rest, Qt::CaseInsensitive) == 0)
            return vk | modifiers;
    }
    return 0;
}

// ---------------------------------------------------------------- system

quint32 GetIdleMilliseconds()
{
    return Platform::IdleTime().IdleMilliseconds();
}

void TrimWorkingSet()
{
    // Asks glibc to hand free heap memory back to the system; objects in use are not affected.
    malloc_trim(0);
}

QString ReadRegString(TRegRoot, const QString&, const QString&)
{
    // There is no registry to read here, so the answer is empty for every key and callers need a
    // default of their own.
    return {};
}

QString ReadRegMultiString(TRegRoot, const QString&, const QString&)
{
    return {};
}

bool ReadRegSubKeys(TRegRoot, const QString&, QStringList&)
{
    // The list is left untouched.
    return false;
}

QString GetMacAddress(int adapterNumber)
{
    const QByteArray bytes = Platform::NetworkAdapters().HardwareAddress(adapterNumber);
    // Only a six-byte hardware address is formatted; any other length, none included, gives an
    // empty text.
    if (bytes.size() != 6)
        return {};
    QStringList parts;
    // The cast to uchar keeps bytes above 127 from turning negative where char is signed. The
    // width of two with a zero gives 0a for 10.
    for (const char b : bytes)
        parts << QStringLiteral("%1").arg(static_cast<uchar>(b), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char('-'));
}

QString GetLastErrorText()
{
    // Must be called right after the call that failed, since later library calls may overwrite
    // errno.
    return qt_error_string(errno);
}

// Counts nanoseconds of the steady clock, not processor cycles. Each call returns a larger value
// than the one before, across threads too, so results can serve to order events.
qint64 GetCpuTicks()
{
    static std::atomic<qint64> last{0};
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    qint64 previous = last.load();
    qint64 next = 0;
    // When the clock has not moved on, the last value plus one is used: 500 after 500 gives 501.
    // If another thread was faster, the exchange fails, loads its value into previous, and the
    // step is computed again.
    do
        next = std::max(now, previous + 1);
    while (!last.compare_exchange_weak(previous, next));
    return next;
}
