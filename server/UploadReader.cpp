/*
 * Reads an uploaded file into a sink, either in the calling process or through a child process.
 * The child runs RunReadUploadMode: it takes the key from standard input, reads the file and
 * writes tables and rows to standard output as tagged messages, closed by an end message. The
 * parent feeds that stream to TStreamParser, which checks it against its own schema and passes
 * each row on at once. The sink thus receives rows before the outcome is known, and they count
 * only if Read returns without throwing.
 */
#include "server/UploadReader.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

// One value of the largest size plus 1 MiB for names and the other cells. Both ends of the pipe
// use it, so a row with two values of 40 MiB is refused although each value alone is within
// bounds.
constexpr qint64 MaxMessage = qint64(MaxTransferValue) + (1 << 20);

class TStreamSink : public ITransferRowSink {
public:
    void Table(const QString& ATable, const QStringList& AColumns) override
    {
        QByteArray body;
        const QByteArray name = ATable.toUtf8();
        AppendU32(body, static_cast<std::uint32_t>(name.size()));
        body.append(name);
        AppendU32(body, static_cast<std::uint32_t>(AColumns.size()));
        for (const QString& column : AColumns) {
            const QByteArray c = column.toUtf8();
            AppendU32(body, static_cast<std::uint32_t>(c.size()));
            body.append(c);
        }
        Write('T', body);
    }
    void Row(const TTransferRow& ARow) override
    {
        FBody.clear();
        ARow.EncodeTo(FBody);
        if (FBody.size() > MaxMessage)
            throw ETransferFileError("A row of the upload is larger than 64 MiB");
        Write('R', FBody);
    }
    // A message is a tag byte, the body's length in four bytes and the body. The end message has
    // an empty body and is five bytes long.
    void Write(char tag, const QByteArray& body)
    {
        QByteArray head;
        head.append(tag);
        AppendU32(head, static_cast<std::uint32_t>(body.size()));
        if (std::fwrite(head.constData(), 1, 5, stdout) != 5
            || std::fwrite(body.constData(), 1, static_cast<size_t>(body.size()), stdout) != static_cast<size_t>(body.size()))
            throw ETransferFileError("The server stopped reading");
    }
private:
    QByteArray FBody;
};

// Parses the child's stream as it arrives.
class TStreamParser {
public:
    TStreamParser(const TTransferSchema& schema, ITransferRowSink& sink) : FSchema(schema), FSink(sink) {}

    // Chunks may end anywhere in a message. If 10 bytes of a 24-byte message have come, they stay
    // in FBuffer until a later call brings the rest. Whole messages are handled in place and
    // removed together at the end.
    void Feed(const QByteArray& bytes)
    {
        FBuffer.append(bytes);
        qsizetype at = 0;
        while (FBuffer.size() - at >= 5) {
            const char tag = FBuffer[at];
            std::uint32_t size = 0;
            TByteReader head(FBuffer.constData() + at + 1, 4);
            head.U32(size);
            // Checked before waiting for the body, so that a wrong length cannot make the buffer
            // grow towards 4 GiB.
            if (size > MaxMessage)
                throw ETransferFileError("The upload reader sent a message too large");
            if (FBuffer.size() - at - 5 < static_cast<qsizetype>(size))
                break;
            Message(tag, FBuffer.constData() + at + 5, size);
            at += 5 + static_cast<qsizetype>(size);
        }
        FBuffer.remove(0, at);
    }
    // One to four stray bytes after the end message never reach Message, which needs five; the
    // empty-buffer test catches them.
    bool Ended() const { return FEnded && FBuffer.isEmpty(); }

private:
    void Message(char tag, const char* data, std::uint32_t size)
    {
        if (FEnded)
            throw ETransferFileError("The upload reader sent bytes after its end");
        if (tag == 'E') {
            FEnded = true;
            return;
        }
        if (tag == 'T') {
            TByteReader reader(data, size);
            std::uint32_t n = 0, count = 0;
            QByteArray name;
            if (!reader.U32(n) || n > 256 || !reader.Bytes(n, name) || !reader.U32(count))
                throw ETransferFileError("The upload reader sent a bad table");
            FTable = FSchema.Table(QString::fromUtf8(name));
            if (!FTable || count > static_cast<std::uint32_t>(FTable->Columns.size()))
                throw ETransferFileError("The upload reader sent a table the transfer database has not");
            QStringList columns;
            for (std::uint32_t i = 0; i < count; ++i) {
                QByteArray c;
                if (!reader.U32(n) || n > 256 || !reader.Bytes(n, c) || !FTable->Columns.contains(QString::fromUtf8(c)))
                    throw ETransferFileError("The upload reader sent a column the transfer database has not");
                columns << QString::fromUtf8(c);
            }
            if (reader.Left() != 0)
                throw ETransferFileError("The upload reader sent a bad table");
            FColumns = columns;
            // The rows that follow decode into this very list.
            FRow = TTransferRow{};
            FRow.Columns = FColumns;
            FSink.Table(FTable->Name, columns);
            return;
        }
        if (tag == 'R' && FTable) {
            // Decode replaces the column list of FRow when a row has other names, so the
            // comparison afterwards is what holds each row to the columns its table message
            // announced.
            if (!TTransferRow::Decode(data, size, FRow, static_cast<int>(FColumns.size()), MaxTransferValue)
                || FRow.Columns != FColumns)
                throw ETransferFileError("The upload reader sent a bad row");
            FSink.Row(FRow);
            return;
        }
        throw ETransferFileError("The upload reader sent an unknown message");
    }

    const TTransferSchema& FSchema;
    ITransferRowSink& FSink;
    QByteArray FBuffer;
    // Null until the first table message, which is how a row that comes before any table is
    // refused.
    const TTransferTable* FTable = nullptr;
    QStringList FColumns;
    TTransferRow FRow;
    bool FEnded = false;
};

} // namespace

// Runs in the calling process, without the child's memory and CPU limits. AProgress hears 0 and
// nothing more.
void TDirectUploadReader::Read(const QString& AFile, ITransferRowSink& ASink, const std::function<void(int)>& AProgress)
{
    AProgress(0);
    ReadUploadFile(AFile, FKey, FSchema, ASink);
}

void TChildUploadReader::Read(const QString& AFile, ITransferRowSink& ASink, const std::function<void(int)>& AProgress)
{
    QProcess child;
    QStringList args{QStringLiteral("--read-upload"), AFile, QStringLiteral("--template"), FSchema.TemplateFile(),
                     QStringLiteral("--child-memory"), QString::number(FLimits.AddressSpace),
                     QStringLiteral("--child-cpu"), QString::number(FLimits.CpuSeconds)};
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(FProgram, args);
    if (!child.waitForStarted(10000))
        throw ETransferFileError("The upload reader did not start");
    // The key goes through standard input because a command line can be seen in the process list.
    // The child reads a single line, hence the newline.
    child.write(FKey.toHex() + '\n');
    child.closeWriteChannel();
    TStreamParser parser(FSchema, ASink);
    const qint64 fileSize = std::max<qint64>(1, QFileInfo(AFile).size());
    qint64 received = 0;
    QByteArray errors;
    // Progress compares the stream's size with the file's, which need not match, so it stops at
    // 99: for a file of 1000000 bytes, 450000 received give 45 and 1200000 give 99. Of the error
    // text the first 4096 bytes are kept.
    const auto drain = [&] {
        const QByteArray bytes = child.readAllStandardOutput();
        received += bytes.size();
        parser.Feed(bytes);
        errors.append(child.readAllStandardError().left(4096 - errors.size()));
        AProgress(static_cast<int>(std::min<qint64>(99, received * 100 / fileSize)));
    };
    try {
        while (child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(200);
            drain();
        }
        // Picks up output that came between the last pass of the loop and the child's exit, which
        // may include the end message.
        drain();
    } catch (...) {
        // An exception from the parser, the sink or AProgress leaves the child running, so it is
        // stopped before the exception goes on.
        child.kill();
        child.waitForFinished(5000);
        throw;
    }
    // Exit code 0 alone is not enough: without the end message the rows may be incomplete. A child
    // ended by a signal, as at the CPU limit, fails the first test.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !parser.Ended())
        throw ETransferFileError(QStringLiteral("The upload was refused: %1")
                                     .arg(errors.isEmpty() ? QStringLiteral("the reader ended early")
                                                           : QString::fromUtf8(errors).trimmed())
                                     .toStdString());
}

// Returns 0 once the end message is written, and 2 with a reason on standard error otherwise; the
// parent puts that text in its own exception. The limits are set before the file or the key is
// touched.
int RunReadUploadMode(const QString& AFile, const QString& ATemplateFile, TChildLimits ALimits)
{
    if (ALimits.AddressSpace > 0) {
        // The soft and hard limits are equal, so an ordinary process cannot raise them again. A
        // std::bad_alloc caused by this limit while reading is caught below and ends in exit code
        // 2.
        const rlimit as{static_cast<rlim_t>(ALimits.AddressSpace), static_cast<rlim_t>(ALimits.AddressSpace)};
        setrlimit(RLIMIT_AS, &as);
    }
    if (ALimits.CpuSeconds > 0) {
        const rlimit cpu{static_cast<rlim_t>(ALimits.CpuSeconds), static_cast<rlim_t>(ALimits.CpuSeconds)};
        setrlimit(RLIMIT_CPU, &cpu);
    }
    // No core files of a reader that was made to fail.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    // The server starts this mode itself, the key on its standard input.
    // Started by hand it says at once what is missing, rather than wait
    // for a key or fail on an empty one.
    const QFileInfo upload(AFile);
    if (!upload.isFile()) {
        std::fprintf(stderr, "--read-upload: %s %s\n", QFile::encodeName(AFile).constData(),
                     upload.exists() ? "is not a file" : "does not exist");
        return 2;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "--read-upload: cannot read the key on standard input\n");
        return 2;
    }
    const QByteArray key = QByteArray::fromHex(in.readLine(4096).trimmed());
    if (key.isEmpty()) {
        std::fprintf(stderr, "--read-upload: no transfer key (in hex) on standard input; this is the mode of the "
                             "upload reader the server starts itself\n");
        return 2;
    }
    try {
        const TTransferSchema schema = TTransferSchema::Load(ATemplateFile, key);
        // Rows go out in large writes through a large pipe.
        static char buffer[1 << 20];
        // The buffer is static because stdout goes on using it after this function returns, and it
        // must be set before the first output.
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
        TStreamSink sink;
        ReadUploadFile(AFile, key, schema, sink);
        // Reached only when ReadUploadFile has not thrown, so this message tells the parent that
        // every row was sent.
        sink.Write('E', {});
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
