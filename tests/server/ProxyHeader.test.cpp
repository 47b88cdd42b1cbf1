// The PROXY header reader on bytes alone: version 1 lines good and bad,
// version 2 headers, and headers that come in pieces.
#include "server/ProxyHeader.h"

#include <gtest/gtest.h>

namespace {

using TState = TProxyHeader::TState;

// A version 2 header for AFamily (1 IPv4, 2 IPv6) and ATransport (1 TCP,
// 2 UDP, 0 UNSPEC) with AAddresses (source and target, then the ports),
// command PROXY unless ALocal.
QByteArray BinaryHeader(int AFamily, const QByteArray& AAddresses, bool ALocal = false, int ATransport = 1)
{
    // The length is passed because the signature holds a NUL as its fifth byte: built from the
    // literal alone, the array would end after "\r\n\r\n".
    QByteArray header("\r\n\r\n\0\r\nQUIT\n", 12);
    // The upper four bits are the version, 2, and the lower four the command: 0x20 is LOCAL, a
    // connection the proxy opened for itself, and 0x21 is PROXY.
    header += char(ALocal ? 0x20 : 0x21);
    // Family and transport share one byte, so TCP over IPv4 gives 0x11 and a UNIX datagram 0x32.
    header += char(AFamily << 4 | ATransport);
    // The length of what follows these 16 bytes goes out high byte first: 12 bytes of IPv4
    // addresses and ports give 00 0C, 216 of a UNIX pair 00 D8.
    header += char(AAddresses.size() >> 8);
    header += char(AAddresses.size() & 0xFF);
    return header + AAddresses;
}

TEST(ProxyHeader, VersionOneLines)
{
    const struct {
        const char* Name;
        QByteArray Line;  // without its CR LF
        const char* Source;  // nullptr: wrong
    } cases[] = {
        {"IPv4", "PROXY TCP4 192.0.2.7 127.0.0.1 40000 9090", "192.0.2.7"},
        {"the smallest and largest", "PROXY TCP4 0.0.0.0 255.255.255.255 0 65535", "0.0.0.0"},
        {"IPv6", "PROXY TCP6 2001:db8::1 ::1 40000 9090", "2001:db8::1"},
        {"IPv6 written out in capitals", "PROXY TCP6 2001:DB8:0:0:0:0:0:1 ::1 1 2", "2001:db8::1"},
        {"IPv4 mapped into IPv6", "PROXY TCP6 ::ffff:192.0.2.7 ::1 1 2", "192.0.2.7"},
        {"unknown: the tunnel's own", "PROXY UNKNOWN", ""},
        {"unknown with addresses", "PROXY UNKNOWN ffff::1 ffff::2 65535 65535", ""},
        {"a port with a sign", "PROXY TCP4 192.0.2.7 127.0.0.1 +1 9090", nullptr},
        {"a target port with a sign", "PROXY TCP4 192.0.2.7 127.0.0.1 1 +9090", nullptr},
        {"a negative port", "PROXY TCP4 192.0.2.7 127.0.0.1 -1 9090", nullptr},
        {"a port beyond 65535", "PROXY TCP4 192.0.2.7 127.0.0.1 65536 9090", nullptr},
        {"a port of many digits", "PROXY TCP4 192.0.2.7 127.0.0.1 4294967297 9090", nullptr},
        {"a port with a leading zero", "PROXY TCP4 192.0.2.7 127.0.0.1 080 9090", nullptr},
        {"a port in hexadecimal", "PROXY TCP4 192.0.2.7 127.0.0.1 0x50 9090", nullptr},
        {"three numbers for an address", "PROXY TCP4 9.9.9 127.0.0.1 1 2", nullptr},
        {"one number for an address", "PROXY TCP4 151587081 127.0.0.1 1 2", nullptr},
        {"five numbers for an address", "PROXY TCP4 9.9.9.9.9 127.0.0.1 1 2", nullptr},
        {"a number beyond 255", "PROXY TCP4 256.1.1.1 127.0.0.1 1 2", nullptr},
        {"a number with a leading zero", "PROXY TCP4 010.1.1.1 127.0.0.1 1 2", nullptr},
        {"an empty number", "PROXY TCP4 1..2.3 127.0.0.1 1 2", nullptr},
        {"a NUL inside an address", QByteArray("PROXY TCP4 192.0.2\0.7 127.0.0.1 1 2", 35), nullptr},
        {"a NUL after an address", QByteArray("PROXY TCP4 192.0.2.7\0 127.0.0.1 1 2", 35), nullptr},
        {"a scoped IPv6 address", "PROXY TCP6 fe80::1%eth0 ::1 1 2", nullptr},
        {"a numbered scope", "PROXY TCP6 fe80::1%2 ::1 1 2", nullptr},
        {"an IPv6 address in brackets", "PROXY TCP6 [2001:db8::1] ::1 1 2", nullptr},
        {"an IPv6 address of nine groups", "PROXY TCP6 1:2:3:4:5:6:7:8:9 ::1 1 2", nullptr},
        {"an IPv4 address as TCP6", "PROXY TCP6 192.0.2.7 ::1 1 2", nullptr},
        {"an IPv6 address as TCP4", "PROXY TCP4 2001:db8::1 127.0.0.1 1 2", nullptr},
        {"a wrong target address", "PROXY TCP4 192.0.2.7 127.0.0 1 2", nullptr},
        {"a host name", "PROXY TCP4 localhost 127.0.0.1 1 2", nullptr},
        {"two spaces", "PROXY TCP4  192.0.2.7 127.0.0.1 1 2", nullptr},
        {"a space at the end", "PROXY TCP4 192.0.2.7 127.0.0.1 1 2 ", nullptr},
        {"a field too many", "PROXY TCP4 192.0.2.7 127.0.0.1 1 2 3", nullptr},
        {"a field too few", "PROXY TCP4 192.0.2.7 127.0.0.1 1", nullptr},
        {"another protocol", "PROXY UDP4 192.0.2.7 127.0.0.1 1 2", nullptr},
        {"in small letters", "proxy tcp4 192.0.2.7 127.0.0.1 1 2", nullptr},
        {"a line feed alone inside", "PROXY TCP4 192.0.2.7\n127.0.0.1 1 2", nullptr},
        {"a tab for a space", "PROXY TCP4\t192.0.2.7 127.0.0.1 1 2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The CR LF belongs to the header, so this size is also the Length expected below.
        const QByteArray line = c.Line + "\r\n";
        // The client's first bytes follow the header.
        const TProxyHeader header = ReadProxyHeader(line + QByteArray("\x02\x10\x00", 3));
        // A null Source marks a wrong line, while an empty one is a good line without an address,
        // so the pointer is tested and not the text.
        if (!c.Source) {
            EXPECT_EQ(header.State, TState::Wrong);
            EXPECT_FALSE(header.Error.isEmpty());
            continue;
        }
        // Length and Source are checked only for a header that is done; a failure here ends the
        // whole test, not just this case.
        ASSERT_EQ(header.State, TState::Done);
        // The three bytes added after the line must not be counted: a caller that skipped them
        // would lose the start of the client's own data.
        EXPECT_EQ(header.Length, line.size());
        EXPECT_EQ(header.Source, QString::fromLatin1(c.Source));
        // Piece by piece, every part of it waits for the rest.
        for (qsizetype n = 1; n < line.size(); ++n)
            EXPECT_EQ(ReadProxyHeader(line.left(n)).State, TState::More) << n;
    }
}

TEST(ProxyHeader, LinesTooLongOrNoHeader)
{
    // 34 characters and 71 spaces make 105, and the CR LF brings the line to the 107 bytes of
    // ProxyLineMax. A change to the sample line must keep that sum, which the next check guards.
    const QByteArray longest = "PROXY TCP4 192.0.2.7 127.0.0.1 1 2" + QByteArray(71, ' ');
    ASSERT_EQ(longest.size() + 2, ProxyLineMax);
    // A line of 107 bytes is read (and wrong for its spaces); one byte more
    // is too long, with or without its end.
    EXPECT_EQ(ReadProxyHeader(longest + "\r\n").State, TState::Wrong);
    // The 13 characters of "PROXY UNKNOWN", 92 spaces and the CR LF are exactly 107 bytes, and
    // what stands after UNKNOWN is not parsed, so the line is good. With 93 spaces it is 108 bytes
    // and refused.
    EXPECT_EQ(ReadProxyHeader(QByteArray("PROXY UNKNOWN") + QByteArray(92, ' ') + "\r\n").State, TState::Done);
    EXPECT_EQ(ReadProxyHeader(QByteArray("PROXY UNKNOWN") + QByteArray(93, ' ') + "\r\n").State, TState::Wrong);
    // 213 bytes without a line end can no longer become a good line, so the answer is Wrong; More
    // would keep the connection waiting for nothing.
    EXPECT_EQ(ReadProxyHeader(QByteArray("PROXY UNKNOWN") + QByteArray(200, ' ')).State, TState::Wrong);
    EXPECT_EQ(ReadProxyHeader("PROXY UNKNOWN").State, TState::More);
    // Fewer bytes than a header needs are still refused once they differ from both signatures,
    // here at the fifth byte. The single byte 2 below differs at the first, and no bytes at all
    // can still become either.
    EXPECT_EQ(ReadProxyHeader("PROXX").State, TState::Wrong);
    EXPECT_EQ(ReadProxyHeader(QByteArray(1, 2)).State, TState::Wrong);
    EXPECT_EQ(ReadProxyHeader(QByteArray()).State, TState::More);
}

// A line that ends wrongly is refused as soon as its end comes, not after
// the bytes that would make it too long (a client's few bytes after it
// would otherwise wait for the time-out); the end itself still in pieces
// waits.
TEST(ProxyHeader, AWrongEndIsRefusedAtOnce)
{
    // The last row has 106 characters before its CR, which makes the CR the 107th byte, where the
    // LF of the longest line would stand. It is Wrong although a CR LF follows.
    const struct {
        const char* Name;
        QByteArray Bytes;
        TState State;
    } cases[] = {
        {"a line feed alone", "PROXY TCP4 192.0.2.7 127.0.0.1 40000 9090\n", TState::Wrong},
        {"a line feed alone, the client's role after it", "PROXY TCP4 192.0.2.7 127.0.0.1 40000 9090\n\x02",
         TState::Wrong},
        {"unknown, with a line feed alone", "PROXY UNKNOWN\n", TState::Wrong},
        {"a line feed before the address", "PROXY TCP4\n", TState::Wrong},
        {"a line feed before a CR LF", "PROXY UNKNOWN\n\r\n", TState::Wrong},
        {"a carriage return alone", "PROXY TCP4 192.0.2.7 127.0.0.1 40000 9090\r\x02", TState::Wrong},
        {"a carriage return, its line feed still to come", "PROXY TCP4 192.0.2.7 127.0.0.1 40000 9090\r",
         TState::More},
        {"a line feed in the client's bytes after the line", "PROXY UNKNOWN\r\n\n", TState::Done},
        {"a carriage return where the longest line's line feed goes",
         QByteArray("PROXY UNKNOWN") + QByteArray(93, ' ') + "\r\n", TState::Wrong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Nothing is appended here, unlike in the other tests: a row holds the client's bytes
        // itself where they matter, and the row ending in a bare CR must stay unfinished to give
        // More.
        const TProxyHeader header = ReadProxyHeader(c.Bytes);
        EXPECT_EQ(header.State, c.State);
        if (c.State == TState::Wrong)
            EXPECT_FALSE(header.Error.isEmpty());
    }
}

TEST(ProxyHeader, VersionTwoHeaders)
{
    const QByteArray v4("\xC0\x00\x02\x07\x7F\x00\x00\x01\x9C\x40\x23\x82", 12);
    // Two addresses of 16 bytes and two ports of 2 make 36. The bytes set below give the source
    // 2001:db8::1 and, with byte 31, the target ::1; both ports stay 0.
    QByteArray v6(36, '\0');
    v6[0] = char(0x20);
    v6[1] = char(0x01);
    v6[2] = char(0x0D);
    v6[3] = char(0xB8);
    v6[15] = char(1);
    v6[31] = char(1);
    // LOCAL headers are good whatever family and transport they name, even UDP, which is wrong
    // under PROXY. WrongAtOnce marks the rows whose fault shows in the fixed part: the family and
    // transport byte or the declared length.
    const struct {
        const char* Name;
        QByteArray Header;
        const char* Source;
        // Wrong as soon as its first 16 bytes came.
        bool WrongAtOnce = false;
    } cases[] = {
        {"IPv4", BinaryHeader(1, v4), "192.0.2.7"},
        {"IPv6", BinaryHeader(2, v6), "2001:db8::1"},
        {"with extensions after the addresses", BinaryHeader(1, v4 + QByteArray(20, 'x')), "192.0.2.7"},
        {"the tunnel's own check", BinaryHeader(0, {}, true, 0), ""},
        {"the tunnel's own check naming a family", BinaryHeader(1, v4, true, 1), ""},
        {"the tunnel's own check over UDP", BinaryHeader(2, v6, true, 2), ""},
        {"a UNIX stream: the tunnel's own", BinaryHeader(3, QByteArray(216, '\0')), ""},
        {"an address too short", BinaryHeader(1, v4.left(8)), nullptr},
        {"too long", BinaryHeader(1, QByteArray(ProxyBinaryMax + 1, '\0')), nullptr, true},
        {"IPv4 of no transport", BinaryHeader(1, v4, false, 0), nullptr, true},
        {"IPv6 of no transport", BinaryHeader(2, v6, false, 0), nullptr, true},
        {"UDP over IPv4", BinaryHeader(1, v4, false, 2), nullptr, true},
        {"UDP over IPv6", BinaryHeader(2, v6, false, 2), nullptr, true},
        {"a UNIX datagram", BinaryHeader(3, QByteArray(216, '\0'), false, 2), nullptr, true},
        {"no family, no transport", BinaryHeader(0, {}, false, 0), nullptr, true},
        {"a transport the protocol does not define", BinaryHeader(1, v4, false, 3), nullptr, true},
        {"a family the protocol does not define", BinaryHeader(4, v4, false, 1), nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProxyHeader header = ReadProxyHeader(c.Header + QByteArray(1, 2));
        if (!c.Source) {
            EXPECT_EQ(header.State, TState::Wrong);
            // 16 bytes are the signature (12), the command, the family with transport, and the
            // length (2). A refusal at this point does not wait for addresses that would change
            // nothing.
            if (c.WrongAtOnce)
                EXPECT_EQ(ReadProxyHeader(c.Header.left(16)).State, TState::Wrong);
            continue;
        }
        ASSERT_EQ(header.State, TState::Done);
        // Length covers the extensions too: the row with 20 of them has 16 + 12 + 20 = 48 bytes,
        // and the client's byte 2 comes after that.
        EXPECT_EQ(header.Length, c.Header.size());
        EXPECT_EQ(header.Source, QString::fromLatin1(c.Source));
        for (qsizetype n = 1; n < c.Header.size(); ++n)
            EXPECT_EQ(ReadProxyHeader(c.Header.left(n)).State, TState::More) << n;
    }
    QByteArray version3 = BinaryHeader(1, v4);
    // Byte 12 follows the signature; 0x31 keeps the command PROXY but makes the version 3.
    version3[12] = char(0x31);
    EXPECT_EQ(ReadProxyHeader(version3).State, TState::Wrong);
}

} // namespace
