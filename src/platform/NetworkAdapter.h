#pragma once
// Hardware addresses of the machine's network adapters, behind an interface
// that tests replace.
#include <QByteArray>

namespace Platform {

class INetworkAdapters {
public:
    virtual ~INetworkAdapters() = default;
    // The six-byte hardware address of the adapter with the given number, or
    // an empty array when there is no such adapter.
    virtual QByteArray HardwareAddress(int adapterNumber) const = 0;
};

// Adapter numbers count the non-loopback interfaces with a non-zero
// hardware address, in the order of their interface index.
INetworkAdapters& NetworkAdapters();

// Installs a provider (not owned); nullptr restores the system's.
void SetNetworkAdapters(INetworkAdapters* adapters);

} // namespace Platform
