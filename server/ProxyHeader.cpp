#include "server/ProxyHeader.h"

#include <QList>

#include <arpa/inet.h>

#include <optional>

namespace {

const QByteArray ProxyHeaderSignature("\r\n\r\n\0\r\nQUIT\n", 12);

// A decimal number of at most AMax: digits only, no sign, no leading zero.
std::optional<uint> ProxyDecimal(const QByteArray& AText, uint AMax)
{
    if (AText.isEmpty() || AText.size() > 5 || (AText.size() > 1 && AText[0] == '0'))
        return std::nullopt;
    uint value = 0;
    for (const char ch : AText) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint>(ch - '0');
    }
    if (value > AMax)
        return std::nullopt;
    return value;
}

// A dotted quad: four decimal numbers of 0 to 255.
std::optional<QHostAddress> ProxyIPv4(const QByteArray& AText)
{
    const QList<QByteArray> parts = AText.split('.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QByteArray& part : parts) {
        const std::optional<uint> number = ProxyDecimal(part, 255);
        if (!number)
            return std::nullopt;
        value = value << 8 | *number;
    }
    return QHostAddress(value);
}

// A plain IPv6 address: hexadecimal groups and colons (the last 32 bits
// may be a dotted quad), no zone, no brackets.
std::optional<QHostAddress> ProxyIPv6(const QByteArray& AText)
{
    if (AText.size() < 2 || AText.size() >= INET6_ADDRSTRLEN)
        return std::nullopt;
    for (const char ch : AText)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F') || ch == ':'
              || ch == '.'))
            return std::nullopt;
    in6_addr address{};
    // The text is NUL-terminated (QByteArray keeps a NUL after its bytes).
    if (::inet_pton(AF_INET6, AText.constData(), &address) != 1)
        return std::nullopt;
    return QHostAddress(reinterpret_cast<const quint8*>(&address));
}

TProxyHeader ProxyWrong(const QString& AError)
{
    TProxyHeader header;
    header.State = TProxyHeader::TState::Wrong;
    header.Error = AError;
    return header;
}

TProxyHeader ProxyDone(qsizetype ALength, const QString& ASource)
{
    TProxyHeader header;
    header.State = TProxyHeader::TState::Done;
    header.Length = ALength;
    header.Source = ASource;
    return header;
}

// A version 1 line without its CR LF.
TProxyHeader ReadProxyLine(const QByteArray& ALine, qsizetype ALength)
{
    const QList<QByteArray> fields = ALine.split(' ');
    if (fields.size() >= 2 && fields[0] == "PROXY" && fields[1] == "UNKNOWN")
        return ProxyDone(ALength, QString());
    if (fields.size() != 6 || fields[0] != "PROXY" || (fields[1] != "TCP4" && fields[1] != "TCP6"))
        return ProxyWrong(QStringLiteral("a wrong PROXY line"));
    const auto address = fields[1] == "TCP4" ? ProxyIPv4 : ProxyIPv6;
    const std::optional<QHostAddress> source = address(fields[2]);
    if (!source || !address(fields[3]) || !ProxyDecimal(fields[4], 65535) || !ProxyDecimal(fields[5], 65535))
        return ProxyWrong(QStringLiteral("a wrong PROXY line"));
    return ProxyDone(ALength, ServerAddressText(*source));
}

} // namespace

QString ServerAddressText(const QHostAddress& AAddress)
{
    bool v4 = false;
    const quint32 ip4 = AAddress.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : AAddress.toString();
}

TProxyHeader ReadProxyHeader(const QByteArray& ABytes)
{
    if (ABytes.isEmpty())
        return {};
    if (ABytes.startsWith('P')) {
        const QByteArray line = ABytes.left(ProxyLineMax);
        // The line ends at its first CR, which LF must follow: a line feed
        // or a carriage return alone is wrong at once, not waited past.
        const qsizetype end = line.indexOf('\r'), feed = line.indexOf('\n');
        if (feed >= 0 && (end < 0 || feed < end))
            return ProxyWrong(QStringLiteral("a PROXY line ending in a line feed alone"));
        if (line.size() >= ProxyLineMax && (end < 0 || end + 2 > ProxyLineMax))
            return ProxyWrong(QStringLiteral("a PROXY line too long"));
        if (end >= 0 && end + 1 < line.size()) {
            if (line[end + 1] != '\n')
                return ProxyWrong(QStringLiteral("a PROXY line ending in a carriage return alone"));
            return ReadProxyLine(line.left(end), end + 2);
        }
        if (!QByteArray("PROXY ").startsWith(line.left(6)))
            return ProxyWrong(QStringLiteral("a wrong PROXY line"));
        return {};
    }
    if (!ProxyHeaderSignature.startsWith(ABytes.left(12)))
        return ProxyWrong(QStringLiteral("no PROXY header"));
    if (ABytes.size() < 16)
        return {};
    const auto byte = [&](int i) { return static_cast<unsigned char>(ABytes[i]); };
    const int version = byte(12) >> 4, command = byte(12) & 0x0F, family = byte(13) >> 4, transport = byte(13) & 0x0F;
    const int length = (byte(14) << 8) | byte(15);
    if (version != 2 || command > 1 || length > ProxyBinaryMax)
        return ProxyWrong(QStringLiteral("a wrong PROXY header"));
    // A PROXY (not LOCAL, which names nothing and is taken whatever its
    // family) forwards a stream: TCP over IPv4 or IPv6, or a UNIX stream
    // (whose address is none of the Internet). Any other family or
    // transport, UNSPEC and UDP among them, is no connection this server
    // takes.
    if (command == 1 && (transport != 1 || family < 1 || family > 3))
        return ProxyWrong(QStringLiteral("a PROXY header of another family or transport than a stream's"));
    if (ABytes.size() < 16 + length)
        return {};
    const auto* body = reinterpret_cast<const unsigned char*>(ABytes.constData() + 16);
    if (command == 1 && family == 1) {
        if (length < 12)
            return ProxyWrong(QStringLiteral("a PROXY header too short"));
        return ProxyDone(16 + length, ServerAddressText(QHostAddress(quint32(body[0]) << 24 | quint32(body[1]) << 16
                                                                     | quint32(body[2]) << 8 | body[3])));
    }
    if (command == 1 && family == 2) {
        if (length < 36)
            return ProxyWrong(QStringLiteral("a PROXY header too short"));
        return ProxyDone(16 + length, ServerAddressText(QHostAddress(body)));
    }
    // LOCAL (the tunnel's own check: its family ignored), or a UNIX stream:
    // the tunnel's address.
    return ProxyDone(16 + length, QString());
}
