#pragma once
// TBackupFormat: the ".bak" file that holds one account's task, knowledge
// and attachment databases (integers little-endian, texts UTF-16LE without
// terminator):
//   int32 76 and the 38-character signature; the backup time as stored
//   seconds (int64); int32 n and n bytes of the program's version text;
//   then one section per database in the order Task.db, Knowledge.db,
//   Attachment.db: int64 size S, then chunks (int32 k, k bytes) that hold
//   exactly S bytes. Backups write chunks of 32,768 bytes (the last one
//   shorter, none for an empty file); a reader takes any length 0..32,768.
//   After the last section a backup names the account it was made of:
//   int32 10 and "Cloud" or "Local" (the folder of the account's
//   databases). Backups of earlier versions end after the last section;
//   readers ignore whatever follows it.
//
// Reading: every length is checked against its limit and against the bytes
// left in the file before anything is allocated or written. A file that is
// not a backup, or whose header or lengths are wrong, gives
// rrBackupFileInvalid with a reason naming the file and the offset (for the
// log) and a TBackupRefusal saying why (for the user); a file that ends
// before its last section does is incomplete (cut short while it was
// written or copied), not damaged. Chunk data running past the end of the
// file raises TBackupFileError.
//
// Static functions only, on any thread.
#include "core/FileError.h"

#include <QIODevice>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// rrCancelled: the before-replace hook said no; nothing was replaced.
enum TRestoreResult { rrSuccess = 0, rrBackupFileInvalid = 1, rrDataBaseInUse = 2, rrCopyFileFailure = 3, rrCancelled = 4 };

// Why a file was refused as a backup (rrBackupFileInvalid), as the user is
// told it (TDateMgrBackupRestore::RefusalText).
struct TBackupRefusal {
    enum TKind {
        None,
        NotABackup,   // no backup of this program: not its signature (a text file named .bak, say)
        Damaged,      // the file's header or a database in it (Database) is damaged
        OtherKey,     // no database in it opens with this installation's database key: another user's or installation's
        OtherVersion, // sound, but its data does not take this version's schema (Version: the version it names)
        Incomplete,   // the file ends inside the database Database: it was not written or copied to its end
    };
    TKind Kind = None;
    // Damaged, Incomplete: the database in the backup ("Task.db" ...);
    // empty when the file's header is damaged.
    QString Database;
    QString Version;
};

// A backup file that ends inside a chunk's data, or a file that cannot be
// read or written while backing up or restoring. The message names the file
// (and, for a backup file, the offset). A file the system refused to write
// or read (a full disk, a read-only folder) carries its name, as the user
// chose it, and the system's reason, which the user is told in the
// interface language (TFileError).
class TBackupFileError : public TFileError {
public:
    explicit TBackupFileError(const QString& message);
    TBackupFileError(TOperation operation, const QString& what, const QString& fileName, int systemError);
    QString Message() const { return FMessage; }
private:
    QString FMessage;
};

// A file descriptor as a write device: written straight through, keeping
// the system's reason for a write it refused, and named by the file the
// user chose (the descriptor's own file may be a temporary one beside it,
// or one unpacked there for a check).
class TBackupOutput : public QIODevice {
public:
    TBackupOutput(int fd, const QString& shownName);
    const QString& ShownName() const { return FShownName; }
    int SystemError() const { return FSystemError; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    int FFd;
    QString FShownName;
    int FSystemError = 0;
};

class TBackupFormat {
public:
    // position of total; total stays the same for one operation.
    using TProgress = std::function<void(qint64 position, qint64 total)>;

    static const QString& Signature();
    static constexpr qint32 SignatureBytes = 76;
    static constexpr qint32 ChunkSize = 32768;
    // The longest version text a reader accepts, in bytes.
    static constexpr qint32 MaxVersionBytes = 1024;
    // The account's database files in section order.
    static const std::array<QString, 3>& DatabaseNames();

    // Read at the device's position; false, reading nothing, when fewer
    // bytes than needed are left. ReadText reads count bytes as count / 2
    // characters.
    static bool ReadInt32(QIODevice& file, qint32& value);
    static bool ReadInt64(QIODevice& file, qint64& value);
    static bool ReadText(QIODevice& file, qint32 count, QString& text);

    // Writes a whole backup of the three files into out, and the account
    // it was made of when given. Raises TBackupFileError when a file cannot
    // be read or out cannot be written.
    static void WriteBackupFile(QIODevice& out, qint64 storedSeconds, const QString& version,
                                const std::array<QString, 3>& databaseFiles, const TProgress& progress = {},
                                std::optional<bool> cloudAccount = std::nullopt);

    // Reads a backup from in (named fileName in messages) and writes its
    // three sections to the targets. rrSuccess or rrBackupFileInvalid (with
    // reason and refusal); raises TBackupFileError when chunk data runs past
    // the end or a target cannot be written. version: the version text the
    // header names; account: the account the backup names after its last
    // section (nullopt for a backup of an earlier version).
    static TRestoreResult ExtractBackupFile(QIODevice& in, const QString& fileName,
                                            const std::array<QIODevice*, 3>& targets, QString* reason,
                                            const TProgress& progress = {}, TBackupRefusal* refusal = nullptr,
                                            QString* version = nullptr, std::optional<bool>* account = nullptr);

    // The account the backup file names (true: the cloud account), read by
    // skipping over its sections; nullopt when it names none (a backup of
    // an earlier version) or is no readable backup.
    static std::optional<bool> NamedAccount(const QString& backupFile);
};
