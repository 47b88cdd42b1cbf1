/*
 * Scrambles text to hexadecimal and back with a running 16-bit state. Both directions must step
 * the state alike, so a change to one needs the same change in the other.
 */
#include "core/TextScrambler.h"

#include <QByteArray>

namespace {

bool IsHexDigit(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString ScrambleText(const QString& text, int key)
{
    // Only the low 16 bits of the key count: 1 and 65537 scramble alike.
    quint16 state = static_cast<quint16>(key);
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar ch : text) {
        const uchar bytes[2] = {static_cast<uchar>(ch.unicode() & 0xFF), static_cast<uchar>(ch.unicode() >> 8)};
        for (const uchar p : bytes) {
            const uchar c = p ^ static_cast<uchar>(state >> 8);
            out.append(static_cast<char>(c));
            // The scrambled byte feeds the state, because the reader has it too. With key 256, "A"
            // (bytes 41 00) gives 40, the state becomes 41920 (A3C0), and the second byte gives
            // A3: "40A3".
            state = static_cast<quint16>((state + c) * 2179u);
        }
    }
    return QString::fromLatin1(out.toHex().toUpper());
}

QString UnscrambleText(const QString& text, int key)
{
    // The halving drops an odd last digit.
    QByteArray scrambled(text.size() / 2, '\0');
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        const QStringView pair = QStringView(text).mid(i * 2, 2);
        if (!IsHexDigit(pair[0]) || !IsHexDigit(pair[1]))
            break;
        const int value = pair.toInt(nullptr, 16);
        scrambled[i] = static_cast<char>(value);
    }
    quint16 state = static_cast<quint16>(key);
    QByteArray plain;
    plain.reserve(scrambled.size());
    for (const char b : scrambled) {
        const uchar c = static_cast<uchar>(b);
        plain.append(static_cast<char>(c ^ static_cast<uchar>(state >> 8)));
        state = static_cast<quint16>((state + c) * 2179u);
    }
    QString result;
    result.reserve(plain.size() / 2);
    for (qsizetype i = 0; i + 1 < plain.size(); i += 2)
        result += QChar(static_cast<char16_t>(static_cast<uchar>(plain[i]) | (static_cast<uchar>(plain[i + 1]) << 8)));
    return result;
}
