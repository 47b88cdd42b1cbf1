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

// The sanitizer's defaults for this target (ASAN_OPTIONS overrides them):
// the stacks kept of allocations and frees are 2 frames deep. The reader
// allocates inside Qt, whose libraries keep no frame pointers, and the
// fast unwinder's frames past the second of such an allocation are
// whatever the stack held: nearly every run added "stacks" to the
// sanitizer's stack depot, which never frees any (48,000 in 2 million runs
// at 4 frames; the process grew by about 80 MiB in 600 s at the default
// 30, with nothing of the target's own), so a long run reached any memory
// limit in the end. Two frames are all that is real there; a finding is
// replayed with ASAN_OPTIONS=malloc_context_size=30 for the whole stacks
// of the server's own code.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=2";
}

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
