#pragma once
// Reading an uploaded transfer database into rows.
//
// TChildUploadReader runs this program again in its upload-reading mode
// (RunReadUploadMode) as a child process with bounded address space and CPU
// time; the child opens the file and streams its rows back on its standard
// output, and the server only ever parses that stream, with every length
// checked. So a hostile file can at worst end the child. TDirectUploadReader
// reads in the calling process, for tests and fuzzing of the layers above.
//
// Stream from the child: per table 'T', the name and its columns; per row
// 'R' and the row's stored form (TransferRow.h); 'E' at the end. Every
// message is a one-byte tag and a 4-byte length.
#include "server/TransferFile.h"

#include <QString>

#include <functional>

class IUploadReader {
public:
    virtual ~IUploadReader() = default;
    // Raises ETransferFileError when the file is refused. AProgress gets
    // 0..99 as the read goes on.
    virtual void Read(const QString& AFile, ITransferRowSink& ASink, const std::function<void(int)>& AProgress) = 0;
};

class TDirectUploadReader : public IUploadReader {
public:
    TDirectUploadReader(const TTransferSchema& ASchema, const QByteArray& ATransferKey)
        : FSchema(ASchema), FKey(ATransferKey) {}
    void Read(const QString& AFile, ITransferRowSink& ASink, const std::function<void(int)>& AProgress) override;
private:
    const TTransferSchema& FSchema;
    QByteArray FKey;
};

struct TChildLimits {
    qint64 AddressSpace = qint64(1) << 30; // bytes; 0: no limit
    int CpuSeconds = 600;
};

class TChildUploadReader : public IUploadReader {
public:
    TChildUploadReader(const QString& AProgram, const TTransferSchema& ASchema, const QByteArray& ATransferKey,
                       TChildLimits ALimits)
        : FProgram(AProgram), FSchema(ASchema), FKey(ATransferKey), FLimits(ALimits) {}
    void Read(const QString& AFile, ITransferRowSink& ASink, const std::function<void(int)>& AProgress) override;
private:
    QString FProgram;
    const TTransferSchema& FSchema;
    QByteArray FKey;
    TChildLimits FLimits;
};

// The child's side: reads the key from standard input, applies the limits,
// streams the file's rows to standard output. Answers the exit code.
int RunReadUploadMode(const QString& AFile, const QString& ATemplateFile, TChildLimits ALimits);
