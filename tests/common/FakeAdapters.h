#pragma once
// The network adapters the store tests install: one adapter with a fixed
// hardware address, so the machine code stamped into rows and the keys made
// from it are the same on every machine. The task, contact, reminder,
// import and program fixtures all used to declare this class themselves.
//
// Header only: it needs the platform layer, which the test library itself
// does not link.
#include "platform/NetworkAdapter.h"

#include <QByteArray>

namespace TestSupport {

class TFakeAdapters : public Platform::INetworkAdapters {
public:
    QByteArray HardwareAddress(int adapterNumber) const override
    {
        return adapterNumber == 0 ? QByteArray::fromHex("0a1b2c3d4e5f") : QByteArray();
    }
};

} // namespace TestSupport
