#pragma once
// The PROXY header that a tunnel (stunnel's "protocol = proxy", HAProxy's
// "send-proxy" and "send-proxy-v2") puts before a client's bytes, naming
// the client's address. Read from the first bytes a connection sent, with
// no socket, so that it is tested and fuzzed on bytes alone.
//
// - Version 1: one line of at most 107 bytes, ending in CR LF:
//   "PROXY TCP4 SRC DST SPORT DPORT", "PROXY TCP6 ..." or "PROXY UNKNOWN"
//   (anything up to the CR LF). The fields are separated by single spaces;
//   a TCP4 address is a dotted quad (four decimal numbers of 0 to 255,
//   without leading zeros), a TCP6 address a plain IPv6 address (no zone,
//   no brackets), a port a decimal number of 0 to 65535 without a sign or
//   leading zeros. Anything else is wrong, and a line feed or carriage
//   return alone is wrong as soon as it comes (the line ends at its
//   first CR).
// - Version 2: the 12-byte signature, a byte of version (2) and command
//   (0 LOCAL, 1 PROXY), a byte of family and transport, the 16-bit length
//   of what follows (at most ProxyBinaryMax), then the addresses. A PROXY
//   forwards a stream: TCP over IPv4 (0x11) or IPv6 (0x21) names the
//   client, a UNIX stream (0x31) names none; any other family or
//   transport (UNSPEC, UDP, a value the protocol does not define) is
//   wrong. A LOCAL, the tunnel's own check, names none whatever its
//   family.
#include <QByteArray>
#include <QHostAddress>
#include <QString>

// Bytes of a version 1 line at most, its CR LF included.
inline constexpr int ProxyLineMax = 107;
// Bytes of a version 2 header after its first 16 at most.
inline constexpr int ProxyBinaryMax = 512;
// Bytes a header takes at most: what a reader needs to look at.
inline constexpr int ProxyHeaderMax = 16 + ProxyBinaryMax;

struct TProxyHeader {
    enum class TState {
        More,   // what came so far may still become a header
        Done,   // a whole header
        Wrong,  // no header, or a wrong one
    };
    TState State = TState::More;
    // Bytes the header takes (Done).
    qsizetype Length = 0;
    // The client's address as the server names it (ServerAddressText);
    // empty when the header names none, so that the connection has the
    // tunnel's own (Done).
    QString Source;
    // How it is wrong (Wrong).
    QString Error;
};

// Reads the header at the start of ABytes (what a connection sent so far;
// bytes beyond ProxyHeaderMax are not looked at).
TProxyHeader ReadProxyHeader(const QByteArray& ABytes);

// An address as the server names it: an IPv4 address mapped into IPv6 as
// IPv4.
QString ServerAddressText(const QHostAddress& AAddress);
