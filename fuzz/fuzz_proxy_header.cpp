// Fuzz target: the PROXY header a tunnel puts before a client's bytes, read
// from the bytes alone. Besides crashes and hangs, it fails when a header
// read whole claims more bytes than came or fewer than a header has, names
// an address the server could not have written, or is not waited for
// while it comes in pieces (a part of a whole header must ask for more,
// never be taken as wrong or whole).
#include "server/ProxyHeader.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* AWhat, const QByteArray& ABytes)
{
    std::fprintf(stderr, "%s: %s\n", AWhat, ABytes.left(ProxyHeaderMax).toHex().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TProxyHeader header = ReadProxyHeader(bytes);
    // Bytes beyond what a header may take change nothing.
    if (ReadProxyHeader(bytes.left(ProxyHeaderMax)).State != header.State)
        Fail("the bytes beyond a header changed the verdict", bytes);
    if (header.State == TProxyHeader::TState::Wrong && header.Error.isEmpty())
        Fail("wrong without a reason", bytes);
    if (header.State != TProxyHeader::TState::Done)
        return 0;
    if (header.Length > bytes.size() || header.Length < 15 || header.Length > ProxyHeaderMax)
        Fail("a header of a length it cannot have", bytes);
    if (!header.Source.isEmpty()) {
        const QHostAddress address(header.Source);
        if (address.isNull() || ServerAddressText(address) != header.Source)
            Fail("an address not as the server writes it", bytes);
    }
    for (const qsizetype part : {header.Length - 1, header.Length / 2, qsizetype(1)})
        if (part > 0 && ReadProxyHeader(bytes.left(part)).State != TProxyHeader::TState::More)
            Fail("a part of a whole header not waited for", bytes);
    return 0;
}
