/*
 * Turns a text into initials one UTF-16 unit at a time: ASCII is copied, the rest goes through
 * ToGBK, and its byte pair is looked up by range in a table ordered A to Z.
 */
#include "core/PinyinInitials.h"

#include "core/CodePage.h"

#include <QByteArray>

namespace {

// GB2312 area-position code ranges of the initials A to Z; (9999, 0) for
// the letters no reading starts with.
struct TPYRange {
    int Lowest;
    int Highest;
};
constexpr TPYRange PYInitialTable[26] = {
    {1601, 1636}, {1637, 1832}, {1833, 2077}, {2078, 2273}, {2274, 2301}, {2302, 2432},
    {2433, 2593}, {2594, 2786}, {9999, 0},    {2787, 3105}, {3106, 3211}, {3212, 3471},
    {3472, 3634}, {3635, 3722}, {3723, 3729}, {3730, 3857}, {3858, 4026}, {4027, 4085},
    {4086, 4389}, {4390, 4557}, {9999, 0},    {9999, 0},    {4558, 4683}, {4684, 4924},
    {4925, 5248}, {5249, 5589},
};

} // namespace

bool IsChineseChar(QChar ch)
{
    return ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FA5;
}

QString GetPYInitials(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            result += ch;
            continue;
        }
        const QByteArray bytes = ToGBK(QStringView(&ch, 1));
        const int b1 = static_cast<uchar>(bytes.at(0));
        const int b2 = bytes.size() > 1 ? static_cast<uchar>(bytes.at(1)) : 0;
        if (b1 < 160 || b2 < 160) {
            result += ch;
            continue;
        }
        // 中 is D6 D0 in GBK, so (214 - 160) * 100 + (208 - 160) = 5448, which lies in the last
        // range and gives Z.
        const int code = (b1 - 160) * 100 + (b2 - 160);
        // A (9999, 0) row cannot match, as its Lowest exceeds its Highest. A code in no range adds
        // nothing to the result.
        for (int letter = 0; letter < 26; ++letter) {
            if (PYInitialTable[letter].Lowest <= code && code <= PYInitialTable[letter].Highest) {
                result += QChar(u'A' + letter);
                break;
            }
        }
    }
    return result;
}
