// Fuzz target: one connection to the cloud server. The first byte is the
// role byte, the rest the bytes the peer sends, fed in pieces of varying
// size to one connection handler over an in-memory store that holds one
// account ("alice", password "secret"). Uploads are refused by a reader
// that never opens them, so the target stays on the connection's own
// handling. Besides crashes and hangs, it fails when the handler holds more
// than a few MiB.
#include "server/ServerConnection.h"
#include "server/MemoryServerStore.h"

#include "core/PasswordHash.h"
#include "sync/ClientSocket.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

class TRefusingReader : public IUploadReader {
public:
    void Read(const QString&, ITransferRowSink&, const std::function<void(int)>&) override
    {
        throw ETransferFileError("not read while fuzzing");
    }
};

class TFuzzClock : public IServerClock {
public:
    qint64 NowMs() override { return Ms; }
    qint64 WallSecs() override { return 1700000000 + Ms / 1000; }
    qint64 Ms = 0;
};

struct TWorld {
    TWorld()
    {
        TTransferTable task{QStringLiteral("Task"), {QStringLiteral("TaskID"), QStringLiteral("Subject")}, QStringLiteral("TaskID")};
        Schema = TTransferSchema::FromTables({task});
        Options.HashIterations = 1;
        Options.MaxPerAddress = 1 << 20;
        Options.MaxConnections = 1 << 20;
        Core = std::make_unique<TServerCore>(Store, Schema, QByteArrayLiteral("key"), Reader, Runner, Clock, Options,
                                             Work.path());
        Store.CreateAccount(QStringLiteral("alice"), PasswordHash::Hash(TClientBaseSocket::MD5String(QStringLiteral("secret")), 1),
                            0, 1 << 20);
    }
    QTemporaryDir Work;
    TMemoryServerStore Store;
    TTransferSchema Schema = TTransferSchema::FromTables({});
    TRefusingReader Reader;
    TInlineJobRunner Runner;
    TFuzzClock Clock;
    TServerOptions Options;
    std::unique_ptr<TServerCore> Core;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TWorld world;
    if (!world.Core->AdmitConnection(QStringLiteral("10.0.0.1")))
        return 0;
    TServerConnection connection(*world.Core, QStringLiteral("10.0.0.1"));
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t at = 0, step = 1;
    while (at < size && !connection.Closing()) {
        const size_t take = std::min(step, size - at);
        connection.Receive(bytes + at, static_cast<qint64>(take));
        at += take;
        step = step * 3 % 4099 + 1;
        world.Clock.Ms += 1500;
        connection.Poll();
        connection.TakeOutput();
        if (connection.HeldBytes() > (8 << 20)) {
            std::fprintf(stderr, "a connection holds %lld bytes\n", static_cast<long long>(connection.HeldBytes()));
            std::abort();
        }
    }
    world.Clock.Ms += 60000;
    connection.Poll();
    connection.TakeOutput();
    return 0;
}
