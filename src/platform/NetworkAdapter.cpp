/*
 * Finds the six-byte hardware address of the n-th usable network interface, through an accessor
 * whose implementation can be replaced at run time.
 */
#include "platform/NetworkAdapter.h"

#include <QNetworkInterface>

#include <algorithm>

namespace Platform {

namespace {

class TSystemAdapters : public INetworkAdapters {
public:
    QByteArray HardwareAddress(int adapterNumber) const override
    {
        QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
        // Sorting by interface index keeps the numbering independent of the order in which Qt
        // lists them.
        std::sort(all.begin(), all.end(), [](const QNetworkInterface& a, const QNetworkInterface& b) {
            return a.index() < b.index();
        });
        int number = 0;
        for (const QNetworkInterface& itf : all) {
            if (itf.flags().testFlag(QNetworkInterface::IsLoopBack))
                continue;
            const QByteArray bytes = ParseAddress(itf.hardwareAddress());
            // Skipped interfaces use up no number: after a loopback and an all-zero address, the
            // next valid one is number 0.
            if (bytes.size() != 6 || bytes.count('\0') == 6)
                continue;
            if (number == adapterNumber)
                return bytes;
            ++number;
        }
        return {};
    }

private:
    static QByteArray ParseAddress(const QString& text)
    {
        const QStringList parts = text.split(QLatin1Char(':'));
        if (parts.size() != 6)
            return {};
        QByteArray bytes;
        for (const QString& part : parts) {
            bool ok = false;
            // Parsed as hex: "1A" gives 26, while "100" gives 256 and rejects the whole address.
            const uint value = part.toUInt(&ok, 16);
            if (!ok || value > 255)
                return {};
            bytes.append(static_cast<char>(value));
        }
        return bytes;
    }
};

TSystemAdapters SystemAdapters;
INetworkAdapters* CurrentAdapters = nullptr;

} // namespace

INetworkAdapters& NetworkAdapters()
{
    return CurrentAdapters ? *CurrentAdapters : SystemAdapters;
}

void SetNetworkAdapters(INetworkAdapters* adapters)
{
    // Only the pointer is kept, so the object must outlive its use; null brings back the system
    // lookup.
    CurrentAdapters = adapters;
}

} // namespace Platform
