#pragma once
// A loopback proxy between the program and the server that passes bytes
// through and, by rule, cuts or stalls a connection after a number of
// bytes, or where a text first comes. Connections are told apart by their
// role byte (the first byte the program sends) and counted per role from 0;
// a rule names the role, the connection's number and the direction.
//
// Runs on threads of its own (one to accept, one per connection); the
// destructor closes everything and joins them.
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace SyncTest {

class TCuttingProxy {
public:
    enum TAction { Cut, Stall };
    struct TRule {
        int Role = -1;         // role byte; -1 any
        int Index = -1;        // connection number within the role; -1 every
        bool FromServer = true;
        qint64 AfterBytes = 0;
        TAction Action = Cut;
        // When given, the rule acts instead at the first bytes read in one
        // go that hold this text ("Command=Progress", say), passing none of
        // them.
        QByteArray AtText = {};
    };

    TCuttingProxy(const QString& ATargetHost, int ATargetPort);
    ~TCuttingProxy();
    TCuttingProxy(const TCuttingProxy&) = delete;
    TCuttingProxy& operator=(const TCuttingProxy&) = delete;

    int Port() const { return FPort; }
    void AddRule(const TRule& ARule);
    // Accepts and holds connections without passing anything on.
    void SetBlackHole(bool AOn) { FBlackHole = AOn; }
    int Connections(int ARole) const;

private:
    void Accept();
    void Serve(int AClient);

    QString FHost;
    int FTargetPort;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FClosing{false};
    std::atomic<bool> FBlackHole{false};
    mutable std::mutex FLock;
    std::vector<TRule> FRules;
    std::vector<int> FCounts = std::vector<int>(256, 0);
    std::vector<int> FSockets;
    std::thread FAcceptThread;
    std::vector<std::thread> FThreads;
};

} // namespace SyncTest
