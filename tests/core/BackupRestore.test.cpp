/*
 * Tests backup and restore of an account's three database files: the byte layout, refusal of
 * broken backups, undoing a failed replacement, rotation, damaged data and processes killed at
 * work. MarkAccount fills an account with a recognisable data set, and Marks, Snapshot or file
 * hashes then tell which set the files hold. Header and Section build backup files by hand, whole
 * or broken. Tests act in the middle of an operation through its progress callback or step hook,
 * or kill a child process by the step names it prints. Clock, application version, texts, umask
 * and database key are process-wide, so tests that change them have to put them back.
 */
#include "core/recovery/DataMgr.BackupRestore.h"

#include "core/AppPaths.h"
#include "core/recovery/DamageRecord.h"
#include "core/DataMgr.Center.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/UserErrorText.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "platform/Clock.h"
#include "AccountFixture.h"
#include "DatabaseFixture.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDirIterator>
#include <QScopeGuard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace AccountFixture;
using DatabaseFixture::TFakeAdapters;

namespace {

// The format is little-endian whatever the machine, so the bytes are converted and not copied from
// memory as they lie: 76 becomes 4c 00 00 00.
QByteArray Int32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The same for eight bytes, used for the backup time and the section sizes.
QByteArray Int64(qint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// ASCII text as UTF-16LE, spelled out byte by byte.
QByteArray AsciiUtf16(const char* text)
{
    QByteArray bytes;
    // Each character gives itself and a zero byte, so lengths in the file are twice the character
    // count: "Local" takes 10 bytes.
    for (const char* p = text; *p; ++p)
        bytes.append(*p).append('\0');
    return bytes;
}

// Lengths and texts are separate arguments, so a test can state a length that does not fit its
// text. The defaults agree: 38 signature characters are 76 bytes and "1.2.3" is 10, which makes a
// header of 4 + 76 + 8 + 4 + 10 = 102 bytes. The time is 12 June 2017, 09:05 UTC.
QByteArray Header(qint32 signatureBytes = 76, const char* signature = "{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D}",
                  qint32 versionBytes = 10, const QByteArray& version = AsciiUtf16("1.2.3"))
{
    return Int32(signatureBytes) + AsciiUtf16(signature) + Int64(1497258300) + Int32(versionBytes) + version;
}

// A section as the program writes it: the size, then chunks of 32,768.
QByteArray Section(const QByteArray& data)
{
    // The size in front is that of the whole section, and each chunk has its own length as well.
    // 32,773 bytes become a chunk of 32,768 and one of 5; empty data gives the size 0 and no chunk
    // at all.
    QByteArray bytes = Int64(data.size());
    for (qsizetype at = 0; at < data.size(); at += 32768) {
        const QByteArray chunk = data.mid(at, 32768);
        bytes += Int32(qint32(chunk.size())) + chunk;
    }
    return bytes;
}

// A file that cannot be opened reads as empty, so a comparison with empty bytes does not prove
// that the file exists.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion in here ends this helper and not the calling test, which goes on with the
// failure recorded.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The step 7 has no common factor with 256, so all byte values occur before the pattern repeats,
// and two different small seeds give different bytes at every position.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

// Every row of every table of the account's three files, except the
// installation record, which a restore keeps from the target.
QString Snapshot(const QString& home, bool cloudAccount)
{
    // The files are opened with connections of their own, so the text shows what is on disk and
    // not what the data centre holds in memory. Two accounts with equal data give equal text.
    QString out;
    for (int i = 0; i < 3; ++i) {
        Platform::TSqlDatabase db;
        db.Open(AccountFile(home, cloudAccount, i), TDMSQLite::DatabaseKey());
        for (const QString& table : db.TableNames()) {
            if (table == QLatin1String("GlobalConfig"))
                continue;
            out += QStringLiteral("== %1\n").arg(table);
            // Without an order SQLite may return rows as it likes; by rowid, equal tables give
            // equal text. The name is quoted because it is put into the statement as it stands.
            Platform::TSqlStatement st(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
            while (st.Step()) {
                for (int c = 0; c < st.ColumnCount(); ++c) {
                    const QVariant v = st.ColumnValue(c);
                    // The storage type stands in front of each value, so the number 1 and the text
                    // "1", or NULL and an empty text, do not look alike. Blobs go in as a hash,
                    // which keeps the text short when an attachment is large.
                    out += QString::number(st.ColumnType(c)) + QLatin1Char(':')
                           + (v.typeId() == QMetaType::QByteArray
                                  ? QString::fromLatin1(QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Md5).toHex())
                                  : v.toString())
                           + QLatin1Char('|');
                }
                out += QLatin1Char('\n');
            }
        }
    }
    return out;
}

// A freshly installed home with a connected data centre for each test. Members are destroyed in
// reverse order, so Center goes before the adapters and before Root deletes the folder with the
// open databases; keep Center last.
class BackupRestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::ShippedDir().isEmpty());
        Home = Root.filePath(QStringLiteral("home"));
        InstallHome(Home);
        // The application folder has to be set before Connect, which opens the databases of the
        // home set here.
        SetAppDir(Home);
        Center.Connect();
    }

    // The account still answers queries through the data centre.
    int TaskCount(bool cloudAccount)
    {
        // The count goes through the centre's own connection and not through the file, so it also
        // shows that an operation has reconnected the account when it ended, well or badly.
        TSQLiteQuery q;
        Center.GetDMSQLite(cloudAccount)->SQLOpen(q, QStringLiteral("SELECT count(*) FROM Task"));
        return q.Field(0)->AsInteger();
    }

    // Throws when the backup is refused, so a caller that gets a path back has a finished file
    // there.
    QString Backup(bool cloudAccount, const QString& name)
    {
        const QString file = Root.filePath(name);
        TDateMgrBackupRestore(Center).BackupDataBase(cloudAccount, file);
        return file;
    }

    QTemporaryDir Root;
    QString Home;
    TFakeAdapters Adapters;
    TDataMgrCenter Center;
};

} // namespace

// ---------------------------------------------------------------- the file format

TEST(BackupFile, LayoutByteForByte)
{
    QTemporaryDir dir;
    // The three sizes are the edges of the chunking: just over one chunk, empty, and exactly one
    // chunk, after which no empty chunk may follow.
    const QByteArray task = Pattern(32768 + 5, 1);
    const QByteArray knowledge;
    const QByteArray attachment = Pattern(32768, 2);
    const std::array<QString, 3> files = {dir.filePath(QStringLiteral("Task.db")), dir.filePath(QStringLiteral("Knowledge.db")),
                                          dir.filePath(QStringLiteral("Attachment.db"))};
    WriteAll(files[0], task);
    WriteAll(files[1], knowledge);
    WriteAll(files[2], attachment);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The eight bytes of the time all differ, so a wrong byte order shows. The version has a
    // character outside ASCII; its five UTF-16 units take 10 bytes, which is the length expected
    // below.
    TDateMgrBackupRestore::WriteBackupFile(out, 0x0102030405060708LL, QStringLiteral("8.0 测"), files);

    // The expected bytes are spelled out and not built with Int32 or Section, so that an error in
    // those helpers cannot hide the same error in the writer.
    QByteArray expected("\x4c\x00\x00\x00", 4);
    expected += AsciiUtf16("{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D}");
    ASSERT_EQ(expected.size(), 80);
    expected += QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01", 8);
    expected += QByteArray("\x0a\x00\x00\x00", 4);
    // The literal is split after "\0" because a digit right behind it would be read as part of the
    // octal escape, and "\00" is one byte instead of two.
    expected += QByteArray("8\0.\0" "0\0 \0" "\x4b\x6d", 10);
    // 05 80 is 32,773 as a little-endian number, the size of the task section; its chunks of
    // 32,768 and 5 bytes follow, each behind its own length.
    expected += QByteArray("\x05\x80\x00\x00\x00\x00\x00\x00", 8) + QByteArray("\x00\x80\x00\x00", 4) + task.left(32768)
                + QByteArray("\x05\x00\x00\x00", 4) + task.mid(32768);
    // The empty knowledge section consists of its size 0 alone.
    expected += QByteArray(8, '\0');
    expected += QByteArray("\x00\x80\x00\x00\x00\x00\x00\x00", 8) + QByteArray("\x00\x80\x00\x00", 4) + attachment;
    // The first 80 bytes are compared by themselves, so a wrong signature is printed readably. The
    // whole is compared as a plain condition, as a mismatch would otherwise print more than 65,000
    // bytes.
    EXPECT_EQ(out.data().left(80), expected.left(80));
    EXPECT_EQ(out.data().size(), expected.size());
    EXPECT_TRUE(out.data() == expected);

    // The reader gives the three files back.
    QBuffer in;
    in.setData(out.data());
    in.open(QIODevice::ReadOnly);
    // Each section goes to the device at its place in the list, in the order task, knowledge,
    // attachment; the buffers must be open for writing beforehand.
    std::array<QBuffer, 3> sections;
    for (QBuffer& s : sections)
        s.open(QIODevice::WriteOnly);
    QString reason;
    EXPECT_EQ(TDateMgrBackupRestore::ExtractBackupFile(in, QStringLiteral("x.bak"), {&sections[0], &sections[1], &sections[2]},
                                                       &reason),
              rrSuccess)
        << reason.toStdString();
    EXPECT_TRUE(sections[0].data() == task);
    EXPECT_TRUE(sections[1].data().isEmpty());
    EXPECT_TRUE(sections[2].data() == attachment);
}

TEST(BackupFile, ReadsRefuseWhatIsNotThereAndReadNothing)
{
    QBuffer in;
    in.setData(QByteArray("\x01\x02\x03\x04\x05\x06\x07", 7));
    in.open(QIODevice::ReadOnly);
    // Seven bytes are one too few for this number. The read must fail and leave the position at 0,
    // so that the next read still starts at the first byte.
    qint64 big = 0;
    EXPECT_FALSE(TDateMgrBackupRestore::ReadInt64(in, big));
    EXPECT_EQ(in.pos(), 0);
    qint32 value = 0;
    ASSERT_TRUE(TDateMgrBackupRestore::ReadInt32(in, value));
    // The bytes 01 02 03 04, read little-endian.
    EXPECT_EQ(value, 0x04030201);
    QString text;
    // Three bytes are left now. Asking for four, or for a negative number, is refused without
    // moving the position from 4.
    EXPECT_FALSE(TDateMgrBackupRestore::ReadText(in, 4, text));
    EXPECT_FALSE(TDateMgrBackupRestore::ReadText(in, -2, text));
    EXPECT_EQ(in.pos(), 4);
    // Three bytes are one character and a half: the half is dropped.
    ASSERT_TRUE(TDateMgrBackupRestore::ReadText(in, 3, text));
    // 05 06 make the one character 0x0605.
    EXPECT_EQ(text, QString(QChar(0x0605)));
    EXPECT_FALSE(TDateMgrBackupRestore::ReadInt32(in, value));
}

// ---------------------------------------------------------------- backup

TEST_F(BackupRestoreTest, BackupHoldsTheAccountFilesAndReconnects)
{
    // A fixed clock makes the time in the header predictable: this moment is 1497258300 seconds
    // after 1970. SetClock takes a pointer to this local object, so it has to be reset before the
    // test returns.
    Platform::TFixedClock clock(QDateTime(QDate(2017, 6, 12), QTime(9, 5), Qt::UTC));
    Platform::SetClock(&clock);
    QCoreApplication::setApplicationVersion(QStringLiteral("8.0.1"));
    MarkAccount(Center, false, QStringLiteral("L"), 40);
    std::vector<std::pair<qint64, qint64>> progress;
    const QString file = Root.filePath(QStringLiteral("local.bak"));
    TDateMgrBackupRestore operation(Center);
    // The steps are collected and judged afterwards: positions may not go back, and the last one
    // must equal the total.
    operation.SetProgress([&](qint64 position, qint64 total) { progress.emplace_back(position, total); });
    operation.BackupDataBase(false, file);
    Platform::SetClock(nullptr);
    QCoreApplication::setApplicationVersion(QString());

    QByteArray expected = Header(76, "{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D}", 10, AsciiUtf16("8.0.1"));
    // Offset 80 is the backup time, behind the 4 length bytes and the 76 bytes of the signature.
    expected.replace(80, 8, Int64(1497258300));
    // The account files are read after the backup, so the comparison also fails if the backup
    // itself changed them.
    for (int i = 0; i < 3; ++i)
        expected += Section(ReadAll(AccountFile(Home, false, i)));
    // The account it was made of, after the last section.
    expected += Int32(10) + AsciiUtf16("Local");
    EXPECT_TRUE(ReadAll(file) == expected);
    // The name in the trailer is read back as false for the local account; the optional has no
    // value to offer when no account is named.
    EXPECT_EQ(TBackupFormat::NamedAccount(file), std::optional<bool>(false));
    EXPECT_EQ(TaskCount(false), 40);
    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].first, progress[i].first);
    EXPECT_EQ(progress.back().first, progress.back().second);
}

TEST_F(BackupRestoreTest, FailedBackupKeepsTheOldFileAndReconnects)
{
    const QString file = Root.filePath(QStringLiteral("kept.bak"));
    WriteAll(file, "an older backup");
    TDateMgrBackupRestore operation(Center);
    // The callback throws once more than 40,000 bytes are reported, so the backup breaks off in
    // the middle and not before its first byte.
    operation.SetProgress([](qint64 position, qint64) {
        if (position > 40000)
            throw std::runtime_error("disk full");
    });
    EXPECT_THROW(operation.BackupDataBase(false, file), std::runtime_error);
    EXPECT_EQ(ReadAll(file), QByteArray("an older backup"));
    // The old backup is the one file left in the folder, so the partly written new one was kept
    // under another name until then and has been removed.
    EXPECT_EQ(QDir(Root.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.bak")});
    // The fresh account has no tasks; what counts is that the query is answered, that is, the
    // account was reconnected in spite of the exception.
    EXPECT_EQ(TaskCount(false), 0);

    // Targets that cannot be written, or that are the program's own files.
    const QStringList refused = {Root.filePath(QStringLiteral("missing/folder/x.bak")), AccountFile(Home, false, 0),
                                 AccountFile(Home, true, 2), QDir(Home).filePath(QStringLiteral("Config/Config.db")),
                                 QDir(Home).filePath(QStringLiteral("Data/Local/../Local/Task.db")), Root.path()};
    const QList<QByteArray> hashes = AccountHashes(Home, false);
    for (const QString& target : refused) {
        // Each target gets a new operation, and the account must answer again after each refusal.
        EXPECT_THROW(TDateMgrBackupRestore(Center).BackupDataBase(false, target), TBackupFileError) << target.toStdString();
        EXPECT_EQ(TaskCount(false), 0);
    }
    // The refusals must come before anything is opened for writing: not a byte of the account has
    // changed.
    EXPECT_EQ(AccountHashes(Home, false), hashes);
    EXPECT_EQ(Integrity(QDir(Home).filePath(QStringLiteral("Config/Config.db"))), QStringLiteral("ok"));
}

TEST_F(BackupRestoreTest, OneOperationAtATime)
{
    TDateMgrBackupRestore outer(Center);
    bool nestedRaised = false;
    // The progress callback runs while the outer backup is at work, which makes it the place to
    // start a second one without threads. The inner backup takes the other account and is refused
    // too, so the guard covers the program and not one account.
    outer.SetProgress([&](qint64, qint64) {
        try {
            TDateMgrBackupRestore(Center).BackupDataBase(true, Root.filePath(QStringLiteral("nested.bak")));
        } catch (const TBackupFileError&) {
            nestedRaised = true;
        }
    });
    outer.BackupDataBase(false, Root.filePath(QStringLiteral("outer.bak")));
    EXPECT_TRUE(nestedRaised);
    EXPECT_FALSE(QFileInfo::exists(Root.filePath(QStringLiteral("nested.bak"))));
    // The guard is released again.
    EXPECT_NO_THROW(Backup(true, QStringLiteral("after.bak")));
}

// ---------------------------------------------------------------- restore

TEST_F(BackupRestoreTest, RoundTripIntoAnotherHomeKeepsItsDeviceTag)
{
    MarkAccount(Center, true, QStringLiteral("C"), 500);
    const QString file = Backup(true, QStringLiteral("cloud.bak"));
    // Taken from the source before it is disconnected; the restored account is compared with this
    // text, row by row.
    const QString source = Snapshot(Home, true);
    Center.Disconnect();

    // Another installation restores the cloud backup into its local account.
    const QString other = Root.filePath(QStringLiteral("other"));
    // From here the application folder is the second home. Both homes come from the same shipped
    // files, but each has its own installation record with a device tag.
    InstallHome(other);
    SetAppDir(other);
    QString tagBefore;
    QList<QByteArray> cloudHashes;
    {
        TDataMgrCenter center;
        center.Connect();
        // The target has data of its own, three tasks that must all be gone afterwards.
        MarkAccount(center, false, QStringLiteral("L"), 3);
        // The tag belongs to the installation and not to the data, so it is read before the
        // restore and expected unchanged after it.
        tagBefore = TSQLiteGlobalConfig(center.GetDMSQLite(false)).GetDeviceTag();
        // The restore goes into the local account; the cloud account beside it must keep these
        // hashes to the end of the test.
        cloudHashes = AccountHashes(other, true);

        TDateMgrBackupRestore operation(center);
        std::vector<std::pair<qint64, qint64>> progress;
        int reloads = 0;
        operation.SetProgress([&](qint64 position, qint64 total) { progress.emplace_back(position, total); });
        // The callback is where a caller would reload its views, so it must run exactly once and
        // find the account already connected again.
        operation.SetAfterRestore([&] {
            ++reloads;
            EXPECT_TRUE(center.GetDMSQLite(false)->Connected());
        });
        ASSERT_EQ(operation.RestoreDataBase(false, file), rrSuccess) << operation.FailureReason().toStdString();
        EXPECT_TRUE(operation.FailureReason().isEmpty());
        EXPECT_EQ(reloads, 1);
        ASSERT_FALSE(progress.empty());
        // The total must be the same in all reports, and positions may not go back, or a progress
        // bar would jump.
        for (size_t i = 1; i < progress.size(); ++i) {
            EXPECT_LE(progress[i - 1].first, progress[i].first);
            EXPECT_EQ(progress[i - 1].second, progress[i].second);
        }
        EXPECT_EQ(progress.back().first, progress.back().second);

        // The task and knowledge rows now equal the source. The installation record is not part of
        // the text; it is checked by the tag below.
        EXPECT_EQ(Snapshot(other, false), source);
        EXPECT_EQ(TSQLiteGlobalConfig(center.GetDMSQLite(false)).GetDeviceTag(), tagBefore);
        TSQLiteQuery q;
        center.GetDMSQLite(false)->SQLOpen(q, QStringLiteral("SELECT count(*) FROM Task"));
        EXPECT_EQ(q.Field(0)->AsInteger(), 500);
    }
    // The next start neither renews the tag nor finds anything to finish.
    TDataMgrCenter next;
    // The first centre ended with its block, so this connects like a new start of the program on
    // the restored files.
    next.Connect();
    EXPECT_EQ(TSQLiteGlobalConfig(next.GetDMSQLite(false)).GetDeviceTag(), tagBefore);
    TSQLiteGlobalConfig config(next.GetDMSQLite(false));
    config.Load();
    // The record names this home as its installation folder and not the one the backup came from.
    EXPECT_EQ(config.FInstallDir->AsString(), GetAppDir());
    EXPECT_EQ(AccountHashes(other, true), cloudHashes);
    EXPECT_TRUE(Leftovers(other, false).isEmpty());
    // The files were unpacked into a folder below Template; none may be left there after a
    // successful restore.
    EXPECT_TRUE(QDir(QDir(other).filePath(QStringLiteral("Template"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Integrity(AccountFile(other, false, i)), QStringLiteral("ok"));
}

// A backup of an older installation lacks the indexes this one adds on
// start. The restored databases are upgraded before they replace the live
// ones, so that the reopened account has them without a restart.
TEST_F(BackupRestoreTest, RestoredDatabasesAreUpgradedBeforeTheyReplaceTheLiveOnes)
{
    // The first two indexes belong to the knowledge database and the other two to the attachment
    // database; the mid() calls below split the list there.
    const QStringList added = {QStringLiteral("IX_Knowledge_Cache"), QStringLiteral("IX_Diary_Cache"),
                               QStringLiteral("IX_HTMLAttachment_ForeignID"), QStringLiteral("IX_Attachment_ForeignID")};
    for (const QString& index : added.mid(0, 2))
        Center.GetDMSQLiteKnowledge(true)->SQLExce(QStringLiteral("DROP INDEX ") + index);
    for (const QString& index : added.mid(2))
        Center.GetDMSQLiteAttachment(true)->SQLExce(QStringLiteral("DROP INDEX ") + index);
    const QString file = Backup(true, QStringLiteral("older.bak"));

    // The cloud backup without the indexes is restored into the local account, whose own files
    // still had them, so their presence afterwards is the work of the restore.
    TDateMgrBackupRestore operation(Center);
    ASSERT_EQ(operation.RestoreDataBase(false, file), rrSuccess) << operation.FailureReason().toStdString();
    QStringList indexes;
    // The question goes through the connections the restore reopened, with no new start in
    // between.
    for (TDMSQLite* db : {Center.GetDMSQLiteKnowledge(false), Center.GetDMSQLiteAttachment(false)})
        db->SQLStream(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"), {},
                      [&](Platform::TSqlStatement& st) { indexes << st.ColumnText(0); });
    for (const QString& index : added)
        EXPECT_TRUE(indexes.contains(index)) << index.toStdString();
}

TEST_F(BackupRestoreTest, CorruptBackupFilesAreRefusedAndTheAccountIsUntouched)
{
    MarkAccount(Center, false, QStringLiteral("L"), 20);
    MarkAccount(Center, true, QStringLiteral("C"), 30);
    // The sections are made from the real cloud files, so a case fails by its one broken part and
    // all the rest is good.
    const QByteArray task = ReadAll(AccountFile(Home, true, 0));
    const QByteArray knowledge = ReadAll(AccountFile(Home, true, 1));
    const QByteArray attachment = ReadAll(AccountFile(Home, true, 2));
    const QByteArray body = Section(task) + Section(knowledge) + Section(attachment);
    const QByteArray valid = Header() + body;
    QByteArray flipped = task;
    // XOR with a value other than zero changes the byte whatever it was.
    flipped[task.size() / 2] = char(flipped[task.size() / 2] ^ 0x55);
    // The cases with a wrong chunk length get plenty of bytes behind them, so they are refused for
    // the length itself and not because the file ends.
    QByteArray padding(200000, '\0');

    // The account's files under another database key (another user's or
    // installation's), and a task database whose schema this version does
    // not take (its dreams gone elsewhere).
    QCoreApplication::setApplicationVersion(QStringLiteral("8.0.1"));
    const auto resetVersion = qScopeGuard([] { QCoreApplication::setApplicationVersion(QString()); });
    // Works on a copy of one cloud database. An empty script stands for a change of the key, any
    // other is executed. The copy is closed before it is read, so that all of it is in the file.
    const auto changed = [&](int index, const QString& script) {
        const QString copy = Root.filePath(QStringLiteral("changed.db"));
        QFile::remove(copy);
        TestSupport::CopyFile(AccountFile(Home, true, index), copy);
        Platform::TSqlDatabase db;
        db.Open(copy, TDMSQLite::DatabaseKey());
        if (script.isEmpty())
            Platform::RekeyDatabase(db, QByteArrayLiteral("another key"));
        else
            db.ExecScript(script);
        db.Close();
        return ReadAll(copy);
    };
    // All three files are rekeyed, which is how a backup from elsewhere looks; with one foreign
    // file among readable ones the case would not be the same.
    const QByteArray otherKey = Section(changed(0, {})) + Section(changed(1, {})) + Section(changed(2, {}));
    const QByteArray noDreams = Section(changed(0, QStringLiteral("DROP TABLE Dream;"))) + Section(knowledge) + Section(attachment);
    // The length is computed from the text, two bytes a character, so these headers are valid and
    // the cases turn on the version alone.
    const auto versioned = [](const char* version) { return Header(76, "{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D}", qint32(2 * qstrlen(version)), AsciiUtf16(version)); };

    // Invalid means a result code with a reason, Raises an exception, and Restored a success in
    // spite of an odd-looking file.
    enum TOutcome { Invalid, Raises, Restored };
    using R = TBackupRefusal;
    // A file whose signature cannot be read or does not match is no backup at all. Past the
    // signature it counts as a damaged backup, with no database named while the header is still
    // being read.
    const R notABackup{R::NotABackup, {}, {}};
    const R header{R::Damaged, {}, {}};
    // A value that cannot be right, such as a negative size, is damage; data that simply ends too
    // early makes the backup incomplete. Both name the database whose section was being read.
    const auto damaged = [](const char* database) { return R{R::Damaged, QLatin1String(database), {}}; };
    const auto incomplete = [](const char* database) { return R{R::Incomplete, QLatin1String(database), {}}; };
    // The cuts are chosen by offset. 84 bytes hold the signature and half of the time; 96 of the
    // 102 header bytes leave 4 of the version's 10. A section of 10 bytes with a chunk of 20
    // contradicts itself, while a chunk of 10 with 6 bytes behind it runs off the file and raises.
    // A wrong schema is blamed on another version when the header names one other than the running
    // 8.0.1, and on damage when it names the same.
    const struct {
        const char* Name;
        QByteArray Bytes;
        TOutcome Outcome;
        // Compared for the Invalid cases; the others leave it at its default.
        TBackupRefusal Refusal;
    } cases[] = {
        {"empty file", QByteArray(), Invalid, notABackup},
        {"short header", QByteArray("\x4c\x00\x00", 3), Invalid, notABackup},
        {"signature length 75", Header(75) + body, Invalid, notABackup},
        {"signature cut short", valid.left(40), Invalid, notABackup},
        {"wrong signature", Header(76, "{3C51D4A5-2D22-4028-9BC8-5958EF0CA27E}") + body, Invalid, notABackup},
        {"text", QByteArray("Meeting notes\nnothing else\n").repeated(40), Invalid, notABackup},
        {"no backup time", valid.left(84), Invalid, header},
        {"version cut short", Header().left(96), Invalid, header},
        {"negative version length", Header(76, "{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D}", -2, {}) + body, Invalid, header},
        {"version longer than any", Header(76, "{3C51D4A5-2D22-4028-9BC8-5958EF0CA27D}", 1026, QByteArray(1026, 'v')) + body, Invalid, header},
        {"no task size", Header(), Invalid, incomplete("Task.db")},
        {"task size 0", Header() + Section({}) + Section(knowledge) + Section(attachment), Invalid, damaged("Task.db")},
        {"negative knowledge size", Header() + Section(task) + Int64(-1) + Section(attachment), Invalid, damaged("Knowledge.db")},
        {"task size beyond the file", Header() + Int64(task.size() + 40000) + body.mid(8), Invalid, damaged("Task.db")},
        {"section cut short", valid.left(valid.size() - attachment.size() / 2), Invalid, incomplete("Attachment.db")},
        {"knowledge cut short", valid.left(int(Header().size() + Section(task).size() + 8 + 4 + 1000)), Invalid,
         incomplete("Knowledge.db")},
        {"no knowledge size", Header() + Section(task) + Int32(0), Invalid, incomplete("Knowledge.db")},
        {"chunk length -1", Header() + Int64(10) + Int32(-1) + padding, Invalid, damaged("Task.db")},
        {"chunk length 32769", Header() + Int64(100000) + Int32(32769) + padding, Invalid, damaged("Task.db")},
        {"chunk runs past its section", Header() + Int64(10) + Int32(20) + padding, Invalid, damaged("Task.db")},
        {"chunk data past the end", Header() + Int64(10) + Int32(0) + Int32(10) + QByteArray(6, 'x'), Raises, {}},
        {"garbage task database", Header() + Section(Pattern(4096, 3)) + Section({}) + Section({}), Invalid, damaged("Task.db")},
        {"flipped byte in the task database", Header() + Section(flipped) + Section(knowledge) + Section(attachment), Invalid, damaged("Task.db")},
        {"garbage knowledge database", Header() + Section(task) + Section(Pattern(8192, 5)) + Section(attachment), Invalid, damaged("Knowledge.db")},
        {"another database key", versioned("8.0.1") + otherKey, Invalid, R{R::OtherKey, {}, {}}},
        {"another version's schema", versioned("9.2") + noDreams, Invalid, R{R::OtherVersion, {}, QStringLiteral("9.2")}},
        {"this version's name on another schema", versioned("8.0.1") + noDreams, Invalid, damaged("Task.db")},
        {"knowledge database as task database", Header() + Section(knowledge) + Section(knowledge) + Section(attachment), Invalid, R{R::OtherVersion, {}, QStringLiteral("1.2.3")}},
        {"lower-case signature", Header(76, "{3c51d4a5-2d22-4028-9bc8-5958ef0ca27d}") + body, Restored, {}},
        {"bytes after the last section", valid + QByteArray("trailing"), Restored, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Root.filePath(QStringLiteral("case.bak"));
        WriteAll(file, c.Bytes);
        // Taken anew for each case, because the cases that succeed rewrite the account in between.
        const QList<QByteArray> hashes = AccountHashes(Home, false);
        const QString tag = TSQLiteGlobalConfig(Center.GetDMSQLite(false)).GetDeviceTag();
        TDateMgrBackupRestore operation(Center);
        switch (c.Outcome) {
        case Invalid:
            EXPECT_EQ(operation.RestoreDataBase(false, file), rrBackupFileInvalid);
            // The reason must name the chosen file, so that the user can tell which backup was
            // refused.
            EXPECT_TRUE(operation.FailureReason().contains(file)) << operation.FailureReason().toStdString();
            EXPECT_EQ(operation.Refusal().Kind, c.Refusal.Kind) << operation.FailureReason().toStdString();
            EXPECT_EQ(operation.Refusal().Database, c.Refusal.Database) << operation.FailureReason().toStdString();
            EXPECT_EQ(operation.Refusal().Version, c.Refusal.Version);
            break;
        case Raises:
            // Told in the interface language, naming the file.
            SetChineseTexts();
            try {
                operation.RestoreDataBase(false, file);
                // Reached when no exception came; without this line such a case would pass
                // unnoticed.
                ADD_FAILURE() << "no error";
            } catch (const TBackupFileError& e) {
                EXPECT_EQ(UserErrorText(e), QStringLiteral("备份文件“%1”已损坏：文件不完整").arg(file));
            }
            cxClearResourceStrings();
            break;
        case Restored:
            EXPECT_EQ(operation.RestoreDataBase(false, file), rrSuccess) << operation.FailureReason().toStdString();
            // The restored set is the cloud one: 30 tasks, the document and 50,000 attachment
            // bytes.
            EXPECT_EQ(Marks(Home, false), (QStringList{QStringLiteral("C:30"), QStringLiteral("C"), QStringLiteral("C:50000")}));
            // The local set is put back, so that the following cases and the count below find 20
            // tasks again.
            MarkAccount(Center, false, QStringLiteral("L"), 20);
            break;
        }
        if (c.Outcome != Restored) {
            EXPECT_EQ(AccountHashes(Home, false), hashes);
        }
        EXPECT_EQ(TaskCount(false), 20);
        // The tag must survive a refused restore and a successful one alike.
        EXPECT_EQ(TSQLiteGlobalConfig(Center.GetDMSQLite(false)).GetDeviceTag(), tag);
        EXPECT_TRUE(Leftovers(Home, false).isEmpty());
    }

    // Not a file at all, or no file.
    TDateMgrBackupRestore operation(Center);
    // A folder is answered with the result code, a path where nothing exists with an exception.
    EXPECT_EQ(operation.RestoreDataBase(false, Root.path()), rrBackupFileInvalid);
    EXPECT_THROW(operation.RestoreDataBase(false, Root.filePath(QStringLiteral("missing.bak"))), TBackupFileError);
    EXPECT_EQ(TaskCount(false), 20);
}

// An empty knowledge or attachment section is a valid backup; the account
// gets the empty databases a new install has, so the next start passes its
// self-check and connects (an empty file there would stop the program).
TEST_F(BackupRestoreTest, EmptyKnowledgeAndAttachmentSectionsRestoreEmptyDatabases)
{
    // Run with the default key and with another one: the empty databases the restore creates must
    // be made with the key in use, or the next connect could not read them.
    for (const QByteArray& key : {TDMSQLite::DefaultDatabaseKey(), QByteArrayLiteral("another key")}) {
        SCOPED_TRACE(key.toStdString());
        // Set before the home is installed and connected, so that all files of this round are
        // under the same key.
        TDMSQLite::SetDatabaseKey(key);
        const QString home = Root.filePath(QStringLiteral("empty-") + QString::fromLatin1(key.toHex()));
        InstallHome(home);
        SetAppDir(home);
        TDataMgrCenter center{TDataMgrCenterHooks{}};
        center.Connect();
        MarkAccount(center, false, QStringLiteral("L"), 5);
        MarkAccount(center, true, QStringLiteral("C"), 3);
        const QString file = Root.filePath(QStringLiteral("empty.bak"));
        // Just the task section has content; the other two consist of their size 0.
        WriteAll(file, Header() + Section(ReadAll(AccountFile(home, true, 0))) + Section({}) + Section({}));

        TDateMgrBackupRestore operation(center);
        ASSERT_EQ(operation.RestoreDataBase(false, file), rrSuccess) << operation.FailureReason().toStdString();
        // "?" comes from a table without a row, since Marks wants exactly one. It also says that
        // the file opened and passed its integrity check, as an error text would stand here
        // otherwise.
        EXPECT_EQ(Marks(home, false).join(QStringLiteral(" | ")).toStdString(), "C:3 | ? | ?");
        // The self-check looks at the files as a start of the program does, with no connection
        // open.
        center.Disconnect();
        EXPECT_TRUE(TDataMgrCenter::SelfCheck());
        center.Connect();
        const std::pair<TDMSQLite*, QString> tables[] = {{center.GetDMSQLiteKnowledge(false), QStringLiteral("Knowledge")},
                                                         {center.GetDMSQLiteAttachment(false), QStringLiteral("Attachment")}};
        for (const auto& [db, table] : tables) {
            TSQLiteQuery q;
            // The tables exist and are empty; a file without the schema would fail the query.
            db->SQLOpen(q, QStringLiteral("SELECT count(*) FROM ") + table);
            EXPECT_EQ(q.Field(0)->AsInteger(), 0);
        }
        center.Disconnect();
    }
    TDMSQLite::SetDatabaseKey({});
    SetAppDir(Home);
}

TEST_F(BackupRestoreTest, DatabaseHeldByAnotherProgramIsNotReplaced)
{
    MarkAccount(Center, true, QStringLiteral("C"), 5);
    const QString file = Backup(true, QStringLiteral("cloud.bak"));
    MarkAccount(Center, false, QStringLiteral("L"), 7);
    const QList<QByteArray> hashes = AccountHashes(Home, false);

    // A flock belongs to the open descriptor and not to the process, so a lock taken through this
    // second descriptor stands against the restore although both run in the test.
    const int fd = ::open(QFile::encodeName(AccountFile(Home, false, 1)).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    TDateMgrBackupRestore operation(Center);
    EXPECT_EQ(operation.RestoreDataBase(false, file), rrDataBaseInUse);
    // The reason names the knowledge database, the one of the three that is held.
    EXPECT_TRUE(operation.FailureReason().contains(AccountFile(Home, false, 1)));
    ::close(fd);
    // The held file is the second of the three, so the test also shows that the first was not
    // replaced before the second was looked at.
    EXPECT_EQ(AccountHashes(Home, false), hashes);
    EXPECT_EQ(TaskCount(false), 7);

    // With the lock gone the same operation object is used again and succeeds: a refusal leaves
    // nothing behind in it.
    EXPECT_EQ(operation.RestoreDataBase(false, file), rrSuccess);
    EXPECT_EQ(TaskCount(false), 5);
}

// SQLite takes no flock: a writer of another process is told by the locks
// SQLite holds for its transaction. What a writer killed before it synced
// its journal leaves (a journal whose header is still zeros, which SQLite
// ignores) is no writer, and does not keep the account from every later
// restore.
TEST_F(BackupRestoreTest, AWriterInAnotherProcessIsInUseAJournalLeftWithoutHeaderIsNot)
{
    MarkAccount(Center, true, QStringLiteral("C"), 5);
    const QString file = Backup(true, QStringLiteral("cloud.bak"));
    MarkAccount(Center, false, QStringLiteral("L"), 7);
    const QString task = AccountFile(Home, false, 0);

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child opens the task database and says "holding" once it has its lock. The test waits
    // for that line, since a restore tried earlier might find the file free.
    writer.start(QStringLiteral(DAYMARK_BACKUP_RESTORE_CHILD), {Home, QStringLiteral("hold"), task, QStringLiteral("0")});
    ASSERT_TRUE(writer.waitForStarted(TestSupport::PatienceMs));
    ASSERT_TRUE(writer.waitForReadyRead(TestSupport::PatienceMs));
    ASSERT_EQ(QString::fromUtf8(writer.readLine()).trimmed(), QStringLiteral("holding"));
    TDateMgrBackupRestore operation(Center);
    EXPECT_EQ(operation.RestoreDataBase(false, file), rrDataBaseInUse);
    EXPECT_TRUE(operation.FailureReason().contains(task)) << operation.FailureReason().toStdString();
    // Closing its input lets the child end; the test waits for that, so its lock is gone before
    // the account is used again.
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(TestSupport::PatienceMs));
    EXPECT_EQ(TaskCount(false), 7);

    // A journal of zeros beside every file, as a write killed early leaves.
    Center.Disconnect();
    for (int i = 0; i < 3; ++i)
        WriteAll(AccountFile(Home, false, i) + QStringLiteral("-journal"), QByteArray(4096, '\0'));
    // The account is reconnected over the journals and must still show its seven tasks before the
    // restore is tried.
    Center.Connect();
    EXPECT_EQ(TaskCount(false), 7);
    EXPECT_EQ(operation.RestoreDataBase(false, file), rrSuccess) << operation.FailureReason().toStdString();
    EXPECT_EQ(TaskCount(false), 5);
}

// A backup reads the account's three files as one moment of the account:
// while it writes them, another program's commit into any of them waits,
// also into the task database, read first (the backup read it through
// SQLite's file layer, which drops none of the account's locks; its own
// descriptor, closed, dropped them, and the commit went in while the other
// files were still being read). The backup then holds what the account
// held, and the other program's commit goes in after it.
TEST_F(BackupRestoreTest, AnotherProgramsCommitWaitsForTheWholeBackup)
{
    MarkAccount(Center, false, QStringLiteral("L"), 7);
    const QString task = AccountFile(Home, false, 0);
    const QList<QByteArray> before = AccountHashes(Home, false);
    QByteArray visitor;
    TDateMgrBackupRestore operation(Center);
    // The hook runs inside the backup, at the step where all three files have been read and
    // written. The child is run to its end there, so the backup cannot go on until the answer is
    // in.
    operation.SetStepHook([&](const QString& step) {
        if (step != QLatin1String("backup written"))
            return;
        int code = -1;
        visitor = TestSupport::RunProcess(QStringLiteral(DAYMARK_BACKUP_RESTORE_CHILD),
                                          {Home, QStringLiteral("write"), task, QStringLiteral("0")}, {}, &code)
                      .trimmed();
    });
    const QString file = Root.filePath(QStringLiteral("whole.bak"));
    operation.BackupDataBase(false, file);
    EXPECT_EQ(visitor, QByteArray("busy")) << "the task database was held until every file was written";
    EXPECT_TRUE(AccountHashes(Home, false) == before) << "nothing written meanwhile";

    // The child's write puts a "+" at the end of the task subjects, which MarkAccount does not
    // use, so this counts the tasks it has changed.
    const auto edited = [&] {
        TSQLiteQuery q;
        Center.GetDMSQLite(false)->SQLOpen(q, QStringLiteral("SELECT count(*) FROM Task WHERE Subject LIKE '%+'"));
        return q.Field(0)->AsInteger();
    };
    int code = -1;
    // The same write after the backup goes through, which shows that "busy" came from the backup's
    // lock and not from the child.
    const QByteArray after = TestSupport::RunProcess(QStringLiteral(DAYMARK_BACKUP_RESTORE_CHILD),
                                                     {Home, QStringLiteral("write"), task, QStringLiteral("0")}, {}, &code)
                                 .trimmed();
    EXPECT_EQ(after, QByteArray("committed"));
    // All tasks are changed now; the restore below then brings back the subjects without the "+".
    EXPECT_EQ(edited(), TaskCount(false));
    EXPECT_EQ(operation.RestoreDataBase(false, file), rrSuccess) << operation.FailureReason().toStdString();
    EXPECT_EQ(edited(), 0) << "the backup held the account as it was";
}

// Backups, their folders and a restore's temporary files hold the account's
// data: user-only whatever the umask. What a backup killed before its rename
// leaves is removed by the next backup into that folder; what the program
// did not provably make there stays, whatever its name.
TEST_F(BackupRestoreTest, BackupsAndRestoreTemporariesAreUserOnlyAndLeftoversGo)
{
    // Under this mask files would by default be readable by everyone, with mode 0644 and folders
    // 0755. Modes of 0600 and 0700 are thus set by the program and not by the environment.
    const mode_t oldMask = ::umask(022);
    // The mask belongs to the process, so it is put back on each way out of the test, failed
    // assertions included.
    const auto restoreMask = qScopeGuard([&] { ::umask(oldMask); });
    // lstat looks at the entry itself and does not follow a link. A path that does not exist gives
    // 0, which equals none of the expected modes.
    const auto mode = [](const QString& path) {
        struct stat st = {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    const QString autoFolder = Root.filePath(QStringLiteral("auto"));
    const QString automatic = TDateMgrBackupRestore(Center).AutoBackDatabase(false, QStringLiteral("本地帐户"), 5, autoFolder);
    EXPECT_EQ(mode(automatic), 0600u);
    // The folder of the account and the one above it are both new, and both must be closed to
    // others.
    EXPECT_EQ(mode(QFileInfo(automatic).absolutePath()), 0700u);
    EXPECT_EQ(mode(autoFolder), 0700u);
    const QString manual = Backup(false, QStringLiteral("manual.bak"));
    EXPECT_EQ(mode(manual), 0600u);

    // A restore extracts into a temporary folder; look at it when the
    // files are there.
    QStringList seen;
    TDateMgrBackupRestore operation(Center);
    operation.SetStepHook([&](const QString& step) {
        if (step != QLatin1String("extracted"))
            return;
        // Hidden entries and subfolders are included, so a file put aside under a dotted name is
        // checked as well.
        QDirIterator it(QDir(Home).filePath(QStringLiteral("Template")), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            seen << QStringLiteral("%1 %2").arg(QFileInfo(path).fileName()).arg(mode(path), 0, 8);
        }
        seen << QStringLiteral("Template %1").arg(mode(QDir(Home).filePath(QStringLiteral("Template"))), 0, 8);
    });
    ASSERT_EQ(operation.RestoreDataBase(false, manual), rrSuccess) << operation.FailureReason().toStdString();
    // Five entries: the Template folder itself, the temporary folder in it and the three
    // databases. The count guards against a hook that came too early and saw nothing.
    EXPECT_EQ(seen.size(), 5) << seen.join(QStringLiteral(", ")).toStdString();
    // The blank in front of the number makes the whole mode count; "1600" or "2700" would not
    // pass.
    for (const QString& entry : std::as_const(seen))
        EXPECT_TRUE(entry.endsWith(QLatin1String(" 600")) || entry.endsWith(QLatin1String(" 700"))) << entry.toStdString();
    // The replaced live files get the same mode, although they were moved in from the temporary
    // folder.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mode(AccountFile(Home, false, i)), 0600u);

    // Killed backups: a full-size file under the temporary name beside the
    // chosen one, and one an earlier version left beside an automatic
    // backup, both of the mode the program gives them. A file that only
    // looks alike, and one a running backup holds, stay; so do the user's
    // own of those names (not a backup's start, or not user-only).
    const QString folder = QFileInfo(automatic).absolutePath();
    // Makes a file look like one of the program's own, with mode 0600. WriteAll alone would leave
    // it at 0644 under the mask set above, which is one of the signs that it is not.
    const auto own = [](const QString& APath, const QByteArray& ABytes) {
        WriteAll(APath, ABytes);
        ASSERT_TRUE(QFile::setPermissions(APath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    };
    // Name, content and mode are all those of a killed backup, so this one must go.
    own(Root.filePath(QStringLiteral("manual.bak.daymark-Ab12Cd")), ReadAll(manual));
    own(folder + QStringLiteral("/Bak_2017_06_12_09_05_00.bak.Xy34Zw"), ReadAll(manual));
    WriteAll(folder + QStringLiteral("/Bak_2017_06_12_09_05_00.bak.notes"), "the user's");
    // The first 40 bytes of a backup, as from one that has just begun. Name and mode fit, so it is
    // the lock taken next that must keep it.
    own(Root.filePath(QStringLiteral("other.bak.daymark-Qq55Rr")), ReadAll(manual).left(40));
    const int held = ::open(QFile::encodeName(Root.filePath(QStringLiteral("other.bak.daymark-Qq55Rr"))).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The name and the mode fit here, but the content does not begin like a backup.
    own(Root.filePath(QStringLiteral("notes.daymark-Zz99Yy")), "the user's notes");
    // The opposite case: name and content fit, but the file is readable by others, so it is kept.
    WriteAll(Root.filePath(QStringLiteral("copy.bak.daymark-Mm11Nn")), ReadAll(manual));
    // The folders checks unpack into (user-only, marked as the program's):
    // one a killed backup left, one a running check holds; a folder of the
    // user's that only looks alike, user-only too, with the user's files.
    const auto scratch = [](const QString& APath) {
        // Builds a folder as the check makes it: mode 0700 and holding the mark file. The mark,
        // not the name, is what sets it apart from the user's folders below.
        ASSERT_TRUE(QDir().mkpath(APath));
        ASSERT_TRUE(QFile::setPermissions(APath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        WriteAll(APath + QStringLiteral("/.daymark-backup-check"), {});
    };
    scratch(Root.filePath(QStringLiteral("manual.bak.daymark-Ef56Gh")));
    WriteAll(Root.filePath(QStringLiteral("manual.bak.daymark-Ef56Gh/Task.db")), ReadAll(AccountFile(Home, false, 0)));
    scratch(Root.filePath(QStringLiteral("other.bak.daymark-Ss77Tt")));
    // A folder can be locked like a file when it is opened for reading as a directory; it stands
    // for a check that is still running.
    const int heldFolder =
        ::open(QFile::encodeName(Root.filePath(QStringLiteral("other.bak.daymark-Ss77Tt"))).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(heldFolder, 0);
    ASSERT_EQ(::flock(heldFolder, LOCK_EX), 0);
    // This folder has a fitting name and mode and even a file called Task.db, but no mark;
    // removing it would take the user's work along.
    ASSERT_TRUE(QDir().mkpath(Root.filePath(QStringLiteral("Thesis.daymark-backup/chapters"))));
    ASSERT_TRUE(QFile::setPermissions(Root.filePath(QStringLiteral("Thesis.daymark-backup")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    WriteAll(Root.filePath(QStringLiteral("Thesis.daymark-backup/chapters/ch1.txt")), "chapter one");
    WriteAll(Root.filePath(QStringLiteral("Thesis.daymark-backup/Task.db")), "the user's");
    ASSERT_TRUE(QDir().mkpath(Root.filePath(QStringLiteral("Bak_2017_06_12_09_05_00.bak.Uv78Wx"))));
    // The user's empty folder and empty file of such names, user-only: they
    // carry no mark of the program's and stay.
    ASSERT_TRUE(QDir().mkpath(Root.filePath(QStringLiteral("Empty.daymark-Em77Ty"))));
    ASSERT_TRUE(QFile::setPermissions(Root.filePath(QStringLiteral("Empty.daymark-Em77Ty")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    own(Root.filePath(QStringLiteral("empty.bak.daymark-Fi88Le")), {});
    // This backup goes into the same folder as the planted entries and clears it as a side effect;
    // the expectations that follow sort out what may be gone.
    Backup(false, QStringLiteral("next.bak"));
    EXPECT_TRUE(QFileInfo(Root.filePath(QStringLiteral("Empty.daymark-Em77Ty"))).isDir());
    EXPECT_TRUE(QFileInfo(Root.filePath(QStringLiteral("empty.bak.daymark-Fi88Le"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(Root.filePath(QStringLiteral("manual.bak.daymark-Ab12Cd"))));
    EXPECT_TRUE(QFileInfo::exists(Root.filePath(QStringLiteral("other.bak.daymark-Qq55Rr"))));
    EXPECT_EQ(ReadAll(Root.filePath(QStringLiteral("notes.daymark-Zz99Yy"))), "the user's notes");
    EXPECT_EQ(ReadAll(Root.filePath(QStringLiteral("copy.bak.daymark-Mm11Nn"))), ReadAll(manual));
    EXPECT_FALSE(QFileInfo::exists(Root.filePath(QStringLiteral("manual.bak.daymark-Ef56Gh"))));
    EXPECT_TRUE(QFileInfo::exists(Root.filePath(QStringLiteral("other.bak.daymark-Ss77Tt"))));
    EXPECT_EQ(ReadAll(Root.filePath(QStringLiteral("Thesis.daymark-backup/chapters/ch1.txt"))), "chapter one");
    EXPECT_EQ(ReadAll(Root.filePath(QStringLiteral("Thesis.daymark-backup/Task.db"))), "the user's");
    EXPECT_TRUE(QFileInfo::exists(Root.filePath(QStringLiteral("Bak_2017_06_12_09_05_00.bak.Uv78Wx"))));
    ::close(held);
    ::close(heldFolder);
    // The backup above cleaned its own target folder, not the one of the automatic backups. That
    // one is cleaned by this direct call, which answers the paths it removed.
    EXPECT_EQ(TDateMgrBackupRestore::RemoveBackupLeftovers(folder),
              QStringList{folder + QStringLiteral("/Bak_2017_06_12_09_05_00.bak.Xy34Zw")});
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Bak_2017_06_12_09_05_00.bak.notes")));
}

// A rename that fails part-way, or an error between the renames, puts the
// old files back.
TEST_F(BackupRestoreTest, FailedReplacementPutsTheOldFilesBack)
{
    MarkAccount(Center, true, QStringLiteral("C"), 5);
    const QString file = Backup(true, QStringLiteral("cloud.bak"));
    MarkAccount(Center, false, QStringLiteral("L"), 7);
    const QList<QByteArray> hashes = AccountHashes(Home, false);

    // The hook deletes this staged file just before it is to be moved into place, so the rename
    // fails after Task.db and Knowledge.db were already replaced.
    const QString attachmentFresh = AccountFile(Home, false, 2) + QStringLiteral(".restore-new");
    // A failed rename ends in a result code with a reason, while an error thrown from the hook
    // must come through to the caller. The old files are expected back in both.
    const struct {
        const char* Name;
        const char* AtStep;
        bool Raises;
    } cases[] = {
        {"rename of the last file fails", "replacing Attachment.db", false},
        {"error once decided", "committed", true},
        {"error after the first rename", "replaced Task.db", true},
        {"error after the last rename", "replaced Attachment.db", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The steps are noted so that the test can show the chosen one was reached; otherwise a
        // renamed step would let the case pass without any failure.
        QStringList steps;
        TDateMgrBackupRestore operation(Center);
        operation.SetStepHook([&](const QString& step) {
            steps << step;
            if (step != QLatin1String(c.AtStep))
                return;
            if (c.Raises)
                throw std::runtime_error("stopped");
            QFile::remove(attachmentFresh);
        });
        if (c.Raises) {
            EXPECT_THROW(operation.RestoreDataBase(false, file), std::runtime_error);
        } else {
            EXPECT_EQ(operation.RestoreDataBase(false, file), rrCopyFileFailure);
            EXPECT_TRUE(operation.FailureReason().contains(QStringLiteral("put back"))) << operation.FailureReason().toStdString();
        }
        EXPECT_TRUE(steps.contains(QLatin1String(c.AtStep)));
        // The old files are back byte for byte, not merely with equal rows.
        EXPECT_EQ(AccountHashes(Home, false), hashes);
        EXPECT_TRUE(Leftovers(Home, false).isEmpty()) << Leftovers(Home, false).join(QLatin1Char(' ')).toStdString();
        // The account was disconnected for the replacement and has to be usable again after the
        // failure.
        EXPECT_EQ(TaskCount(false), 7);
    }
}

// What a killed restore leaves, and what the next start makes of it.
TEST(FinishInterruptedRestore, CompletesOrUndoesTheReplacement)
{
    enum TState { Old, New, Gone };
    // The marker file alone decides the direction. With "commit" the waiting new files are moved
    // in, with "rollback" the kept old ones are moved back, and without a marker the live files
    // stay and the spare names go. In "rolling back, task replaced", Task.db holds new data and
    // gets its old file back, the other two were never replaced, and the result is "ooo".
    const struct {
        const char* Name;
        const char* Marker;                 // nullptr: none
        std::array<TState, 3> Live;         // what each live name holds
        std::array<bool, 3> Fresh;          // a ".restore-new" waits
        std::array<bool, 3> OldName;        // a ".restore-old" is kept
        const char* Expected;               // per file: o(ld) / n(ew)
    } cases[] = {
        {"staged, nothing decided", nullptr, {Old, Old, Old}, {true, true, false}, {true, false, false}, "ooo"},
        {"decided, nothing replaced", "commit\n", {Old, Old, Old}, {true, true, true}, {true, true, true}, "nnn"},
        {"decided, task replaced", "commit\n", {New, Old, Old}, {false, true, true}, {true, true, true}, "nnn"},
        {"decided, all replaced", "commit\n", {New, New, New}, {false, false, false}, {true, true, true}, "nnn"},
        {"done but the spare names", nullptr, {New, New, New}, {false, false, false}, {true, false, true}, "nnn"},
        {"rolling back, task replaced", "rollback\n", {New, Old, Old}, {false, true, true}, {true, true, true}, "ooo"},
        {"rolling back, task put back", "rollback\n", {Old, Old, Old}, {false, true, true}, {false, true, true}, "ooo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        for (int i = 0; i < 3; ++i) {
            const QString live = dir.filePath(TDateMgrBackupRestore::DatabaseNames()[size_t(i)]);
            // The contents are the plain words "old" and "new"; no database is opened, since the
            // decision rests on names and the marker.
            WriteAll(live, c.Live[size_t(i)] == Old ? "old" : "new");
            if (c.Fresh[size_t(i)])
                WriteAll(live + QStringLiteral(".restore-new"), "new");
            if (c.OldName[size_t(i)])
                WriteAll(live + QStringLiteral(".restore-old"), "old");
        }
        if (c.Marker)
            WriteAll(dir.filePath(QStringLiteral("Restore.commit")), c.Marker);
        EXPECT_TRUE(TDateMgrBackupRestore::FinishInterruptedRestore(dir.path()));
        QString got;
        // Anything but "new" counts as old here, a file that is gone included; the listing below
        // rules that out by asking for exactly the three names.
        for (const QString& name : TDateMgrBackupRestore::DatabaseNames())
            got += ReadAll(dir.filePath(name)) == "new" ? QLatin1Char('n') : QLatin1Char('o');
        EXPECT_EQ(got, QLatin1String(c.Expected));
        // The marker and both kinds of spare files must be gone, or the next start would take up
        // the restore again. The names come sorted, so the order is alphabetical.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("Attachment.db"),
                                                                        QStringLiteral("Knowledge.db"), QStringLiteral("Task.db")}));
    }
}

// An interrupted restore that cannot be finished (its file cannot be moved)
// blocks further backups and restores of the account instead of being
// overrun by them.
TEST_F(BackupRestoreTest, UnfinishedEarlierRestoreIsNotOverrun)
{
    MarkAccount(Center, false, QStringLiteral("L"), 4);
    const QString file = Backup(false, QStringLiteral("local.bak"));
    const QString folder = AccountFolder(Home, false);
    // A folder under the name of the waiting file cannot be renamed onto the file Task.db, which
    // makes the decided restore impossible to finish.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Task.db.restore-new")));
    WriteAll(folder + QStringLiteral("/Restore.commit"), "commit\n");
    const QList<QByteArray> hashes = AccountHashes(Home, false);

    // False says that something is left undone. The folder is unchanged by the attempt, as the
    // hashes below confirm.
    EXPECT_FALSE(TDateMgrBackupRestore::FinishInterruptedRestore(folder));
    TDateMgrBackupRestore operation(Center);
    // A restore tries to finish the earlier one first and gives up when it cannot. Staging its own
    // files would overwrite what is still needed to finish.
    EXPECT_EQ(operation.RestoreDataBase(false, file), rrCopyFileFailure);
    EXPECT_TRUE(operation.FailureReason().contains(QStringLiteral("could not be finished")));
    EXPECT_THROW(operation.BackupDataBase(false, Root.filePath(QStringLiteral("again.bak"))), TBackupFileError);
    EXPECT_EQ(AccountHashes(Home, false), hashes);
    // The marker stays, so a later start can finish the restore once the obstacle is gone.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Restore.commit")));
    EXPECT_EQ(TaskCount(false), 4);
}

// ---------------------------------------------------------------- a process killed while it works

TEST_F(BackupRestoreTest, KilledAtAnyPointTheAccountOpensWithOldOrRestoredData)
{
    // The sets A and B differ in all three files, so a mixture of them can be told file by file. B
    // is the set in place at the start.
    MarkAccount(Center, false, QStringLiteral("A"), 200);
    const QString a = Backup(false, QStringLiteral("a.bak"));
    MarkAccount(Center, false, QStringLiteral("B"), 300);
    const QString b = Backup(false, QStringLiteral("b.bak"));
    Center.Disconnect();
    const QStringList setA = {QStringLiteral("A:200"), QStringLiteral("A"), QStringLiteral("A:50000")};
    const QStringList setB = {QStringLiteral("B:300"), QStringLiteral("B"), QStringLiteral("B:50000")};
    const QString target = Root.filePath(QStringLiteral("target.bak"));

    // The first rounds stop right after each step of a restore and of a
    // backup, the rest at random points, some of them inside the long
    // steps: two each (one under the sanitizers), DAYMARK_KILL_ROUNDS each
    // when set (100 for a long run).
    const QStringList steps = {QStringLiteral("extracted"), QStringLiteral("verified"), QStringLiteral("disconnected"),
                               QStringLiteral("staged"), QStringLiteral("committed"), QStringLiteral("replacing Task.db"),
                               QStringLiteral("replaced Task.db"), QStringLiteral("replaced Knowledge.db"),
                               QStringLiteral("replaced Attachment.db"), QStringLiteral("finished"),
                               QStringLiteral("backup reading"), QStringLiteral("backup written"),
                               QStringLiteral("backup checked"), QStringLiteral("backup committed")};
    // Doubled because the random rounds take turns: the 14 steps come first, then even rounds
    // restore and odd ones back up.
    const int randomRounds = 2 * TestSupport::KillRounds(2, 1);
    const int rounds = int(steps.size()) + randomRounds;
    // The seed is fixed, so the chosen line counts and delays repeat between runs; where the kill
    // lands still depends on the timing.
    QRandomGenerator random(20240607);
    QStringList reached;
    for (int round = 0; round < rounds; ++round) {
        const bool backup = round < steps.size() ? steps[round].startsWith(QLatin1String("backup")) : round % 2 == 1;
        SCOPED_TRACE(QStringLiteral("round %1 (%2)").arg(round).arg(backup ? "backup" : "restore").toStdString());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString pause = QStringLiteral("2");
        // The child prints a line at each step. For a restore it gets both backups, so either set
        // may be the one in place when it is killed.
        child.start(QStringLiteral(DAYMARK_BACKUP_RESTORE_CHILD),
                    backup ? QStringList{Home, QStringLiteral("backup"), target, pause}
                           : QStringList{Home, QStringLiteral("restore"), a, b, pause});
        ASSERT_TRUE(child.waitForStarted(TestSupport::PatienceMs));

        const QString stopAt = round < steps.size() ? steps[round] : QString();
        // Between 2 and 25 lines, as the upper bound is excluded. It is drawn in the step rounds
        // as well, where it is not used.
        int linesLeft = int(random.bounded(2, 26));
        QString last;
        bool ready = false;
        QElapsedTimer waited;
        waited.start();
        while (child.state() == QProcess::Running) {
            // A deadline for the whole round, so that a child that keeps printing without coming
            // to the wanted step does not hold the test for ever.
            ASSERT_LT(waited.elapsed(), 20000) << "still waiting after " << last.toStdString();
            // Lines already in the buffer are looked for first: waitForReadyRead reports new data,
            // and would wait in vain for a line that has arrived before.
            if (!child.canReadLine() && !child.waitForReadyRead(TestSupport::PatienceMs))
                break;
            while (child.canReadLine()) {
                last = QString::fromUtf8(child.readLine()).trimmed();
                ASSERT_FALSE(last.startsWith(QLatin1String("error")) || last.startsWith(QLatin1String("failed")))
                    << last.toStdString();
                // Lines count from "ready" on, that line included. With linesLeft at 2 the kill
                // comes after the line that follows "ready".
                ready = ready || last == QLatin1String("ready");
                if (ready && (stopAt.isEmpty() ? --linesLeft <= 0 : last == stopAt))
                    break;
            }
            // The break above leaves the inner loop only, so the same condition is asked again
            // here, without counting down a second time.
            if (ready && (stopAt.isEmpty() ? linesLeft <= 0 : last == stopAt))
                break;
        }
        ASSERT_TRUE(ready);
        // Half of the random rounds wait a little longer, in microseconds, so that the kill falls
        // inside a step and not right after its line.
        if (stopAt.isEmpty() && random.bounded(2))
            QThread::usleep(random.bounded(TestSupport::PatienceMs));
        // On Unix this is SIGKILL: no destructor runs and no file is tidied, as when the power of
        // the process is simply gone.
        child.kill();
        ASSERT_TRUE(child.waitForFinished(TestSupport::PatienceMs));
        reached << last;

        // Every live file opens, is sound and whole by itself...
        const QStringList marks = Marks(Home, false);
        // At this point the files may be of different sets, for example a new Task.db beside an
        // old Knowledge.db, but none may be half written.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(marks[i] == setA[i] || marks[i] == setB[i]) << marks.join(QLatin1Char(' ')).toStdString();
        // ...and the next start makes the account one data set again.
        ASSERT_TRUE(TDateMgrBackupRestore::FinishInterruptedRestore(AccountFolder(Home, false)));
        // Once the interrupted restore is finished, all three files must be of one set.
        const QStringList after = Marks(Home, false);
        ASSERT_TRUE(after == setA || after == setB) << after.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(Leftovers(Home, false).isEmpty());
        // The next backup takes away what a killed one left beside its file
        // (the backup's temporary file, the folder its check unpacked into).
        TDateMgrBackupRestore::RemoveBackupLeftovers(Root.path());
        const QStringList strays =
            QDir(Root.path()).entryList({QStringLiteral("*.daymark-*")}, QDir::Files | QDir::Dirs | QDir::Hidden);
        ASSERT_TRUE(strays.isEmpty()) << strays.join(' ').toStdString();
        // A backup under its name is always complete, and passed its check.
        if (backup && QFileInfo::exists(target)) {
            // The check needs no data centre, so it can run while the account is closed.
            TDateMgrBackupRestore check;
            ASSERT_EQ(check.CheckBackupFile(false, target), rrSuccess) << check.FailureReason().toStdString();
        }
    }
    // The last line read in each step round must be the step asked for. This fails if the child
    // ended before reaching it, and so proves that each step was really cut.
    for (int i = 0; i < steps.size(); ++i)
        EXPECT_EQ(reached[i], steps[i]);
    // The account still works through the data centre, a restore is
    // possible, and the next start clears the temporary folders of the
    // restores that were cut short.
    Center.Connect();
    // Either 200 or 300 tasks, depending on the last kill.
    EXPECT_GT(TaskCount(false), 0);
    TDateMgrBackupRestore operation(Center);
    ASSERT_EQ(operation.RestoreDataBase(false, a), rrSuccess) << operation.FailureReason().toStdString();
    EXPECT_EQ(Marks(Home, false), setA);
    Center.ClearTemplateFilePath();
    // The clearing is done in the background, so the test wakes the daemon and waits until that
    // pass is over before it looks at the folder.
    ASSERT_TRUE(Center.WaitDaemonPasses(Center.WakeDaemon(), std::chrono::seconds(20)));
    EXPECT_TRUE(QDir(QDir(Home).filePath(QStringLiteral("Template"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() <= 1);
}

// ---------------------------------------------------------------- a closed account

namespace {

// Answers the page on which the table's tree begins, or 0 when there is no such table. Damage to
// that page makes the table unreadable and leaves the other tables alone.
qint64 TableRootPage(const QString& file, const QString& table)
{
    Platform::TSqlDatabase db;
    db.Open(file, TDMSQLite::DatabaseKey());
    Platform::TSqlStatement st(db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = :t"));
    st.Bind(QStringLiteral("t"), table);
    return st.Step() ? st.ColumnInt64(0) : 0;
}

// Paths are relative to the folder and include hidden entries and subfolders. They are sorted
// because the iterator promises no order, so two lists can be compared directly.
QStringList FolderEntries(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

} // namespace

// The way back from a damaged database: the account's databases closed (no
// data centre), the backup restored as the menu restores it, the replaced
// files kept byte for byte in the folder named, the device tag in place
// kept when the damaged task database still gives it, the damage record of
// the account's files forgotten. A backup that is no backup changes nothing.
TEST_F(BackupRestoreTest, ARestoreIntoAClosedAccountKeepsTheReplacedFiles)
{
    MarkAccount(Center, false, QStringLiteral("A"), 20);
    const QString a = Backup(false, QStringLiteral("a.bak"));
    MarkAccount(Center, false, QStringLiteral("B"), 30);
    QString tag;
    {
        // Read from the account that is about to be damaged; this is the tag the restore has to
        // carry over.
        TSQLiteGlobalConfig config(Center.GetDMSQLite(false));
        config.Load();
        tag = config.FDeviceTag->AsString();
    }
    // Closed before the page is damaged, so that no open connection still holds a good copy of it
    // or writes it back.
    Center.Disconnect();
    const QString task = AccountFile(Home, false, 0);
    // The tasks become unreadable while the installation record in the same file can still be
    // read, which is what lets the restore keep the tag.
    TestSupport::DamagePage(task, TableRootPage(task, QStringLiteral("Task")));
    // Taken after the damage: the files kept later must match these, damaged page included.
    const QList<QByteArray> before = AccountHashes(Home, false);
    const QString folder = AccountFolder(Home, false);
    // The entry is tied to the account by its file path, while the questions below name kind,
    // account and key. It must survive the refused restore and be forgotten by the successful one.
    TDamageEntry recorded;
    recorded.File = task;
    recorded.Kind = TRecordKind::Knowledge;
    recorded.Key = QStringLiteral("DOC");
    ASSERT_TRUE(DamageRecord::Add(recorded));

    // Refused: nothing moves.
    const QString notABackup = Root.filePath(QStringLiteral("notes.bak"));
    WriteAll(notABackup, QByteArrayLiteral("not a backup"));
    // All entries are listed, so a folder "Kept" created too early would show as well as a changed
    // file.
    const QStringList entries = FolderEntries(folder);
    {
        TDateMgrBackupRestore operation;
        EXPECT_EQ(operation.RestoreClosedAccount(false, folder, notABackup, QStringLiteral("Kept")), rrBackupFileInvalid);
        EXPECT_FALSE(operation.FailureReason().isEmpty());
    }
    EXPECT_EQ(AccountHashes(Home, false), before);
    EXPECT_EQ(FolderEntries(folder), entries);
    EXPECT_TRUE(DamageRecord::Contains(TRecordKind::Knowledge, false, QStringLiteral("DOC")));

    // The name is made of the given time alone when that name is still free: 9:05:07 becomes
    // 09_05_07.
    const QString keep =
        TDateMgrBackupRestore::KeepFolderName(folder, QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7)), RestoreCommit::TKind::Restore);
    EXPECT_EQ(keep, QStringLiteral("Replaced_2026_12_14_09_05_07"));
    TDateMgrBackupRestore operation;
    ASSERT_EQ(operation.RestoreClosedAccount(false, folder, a, keep), rrSuccess) << operation.FailureReason().toStdString();
    EXPECT_EQ(Marks(Home, false), (QStringList{QStringLiteral("A:20"), QStringLiteral("A"), QStringLiteral("A:50000")}));
    // Each replaced file is found under its own name in the folder, equal to what was in place
    // before, bad page and all.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FileHash(QDir(folder).filePath(keep + QLatin1Char('/') + TDateMgrBackupRestore::DatabaseNames()[size_t(i)])),
                  before[i]);
    EXPECT_TRUE(Leftovers(Home, false).isEmpty());
    EXPECT_FALSE(DamageRecord::Contains(TRecordKind::Knowledge, false, QStringLiteral("DOC")));
    // The name of the next restore's folder is a new one.
    EXPECT_EQ(TDateMgrBackupRestore::KeepFolderName(folder, QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7)),
                                                    RestoreCommit::TKind::Restore),
              keep + QStringLiteral("_2"));
    // Now opened by a data centre as at a normal start; the account shows the data of the backup
    // with the tag of the replaced one.
    Center.Connect();
    TSQLiteGlobalConfig config(Center.GetDMSQLite(false));
    config.Load();
    EXPECT_EQ(config.FDeviceTag->AsString(), tag);
    EXPECT_EQ(TaskCount(false), 20);
}

// The same restore, killed at any point: the account is the old data set,
// byte for byte (the damaged file included), or the restored one with the
// replaced files kept byte for byte in the folder the restore named, once
// the next start finished what the kill cut.
TEST_F(BackupRestoreTest, KilledClosedRestoreKeepsTheReplacedFilesOrLeavesThemInPlace)
{
    MarkAccount(Center, false, QStringLiteral("A"), 200);
    const QString a = Backup(false, QStringLiteral("a.bak"));
    MarkAccount(Center, false, QStringLiteral("B"), 300);
    Center.Disconnect();
    const QString task = AccountFile(Home, false, 0);
    TestSupport::DamagePage(task, TableRootPage(task, QStringLiteral("Task")));
    const QList<QByteArray> before = AccountHashes(Home, false);
    const QString folder = AccountFolder(Home, false);
    // Holds the three files as they are after the damage, so that each round can start from the
    // same bytes whatever the round before did.
    const QString clean = Root.filePath(QStringLiteral("clean"));
    ASSERT_TRUE(QDir().mkpath(clean));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QFile::copy(AccountFile(Home, false, i), clean + QLatin1Char('/') + TDateMgrBackupRestore::DatabaseNames()[size_t(i)]));
    const QStringList setA = {QStringLiteral("A:200"), QStringLiteral("A"), QStringLiteral("A:50000")};
    const QString keep = QStringLiteral("Kept");

    const QStringList steps = {QStringLiteral("extracted"), QStringLiteral("verified"), QStringLiteral("disconnected"),
                               QStringLiteral("staged"), QStringLiteral("committed"), QStringLiteral("replacing Task.db"),
                               QStringLiteral("replaced Task.db"), QStringLiteral("replaced Knowledge.db"),
                               QStringLiteral("replaced Attachment.db"), QStringLiteral("finished")};
    const int rounds = int(steps.size()) + TestSupport::KillRounds(2, 1);
    QRandomGenerator random(20261214);
    QStringList reached;
    // Six of the steps, from "committed" to "finished", come after the decision. The count shows
    // that the rounds did not all end with the old data, which would pass the checks in the loop
    // as well.
    int restored = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
        // What the last round left would mislead this one: an old folder "Kept" would look like
        // kept files, and a marker would make the child finish an earlier restore first.
        QDir(QDir(folder).filePath(keep)).removeRecursively();
        for (const QString& leftover : Leftovers(Home, false))
            QFile::remove(QDir(folder).filePath(leftover));
        // QFile::copy does not overwrite, so the live file has to be removed before the clean copy
        // is put there.
        for (int i = 0; i < 3; ++i) {
            QFile::remove(AccountFile(Home, false, i));
            ASSERT_TRUE(QFile::copy(clean + QLatin1Char('/') + TDateMgrBackupRestore::DatabaseNames()[size_t(i)],
                                    AccountFile(Home, false, i)));
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(DAYMARK_BACKUP_RESTORE_CHILD),
                    {Home, QStringLiteral("restore-closed"), a, keep, QStringLiteral("2")});
        ASSERT_TRUE(child.waitForStarted(TestSupport::PatienceMs));
        const QString stopAt = round < steps.size() ? steps[round] : QString();
        // A closed restore prints fewer lines than the loop of the test above, hence 2 to 11.
        int linesLeft = int(random.bounded(2, 12));
        QString last;
        bool ready = false;
        QElapsedTimer waited;
        waited.start();
        while (child.state() == QProcess::Running) {
            ASSERT_LT(waited.elapsed(), 20000) << "still waiting after " << last.toStdString();
            // The buffer is asked first, since waiting for new data would miss lines that are
            // already there.
            if (!child.canReadLine() && !child.waitForReadyRead(TestSupport::PatienceMs))
                break;
            while (child.canReadLine()) {
                last = QString::fromUtf8(child.readLine()).trimmed();
                ASSERT_FALSE(last.startsWith(QLatin1String("error")) || last.startsWith(QLatin1String("failed")))
                    << last.toStdString();
                ready = ready || last == QLatin1String("ready");
                // The wanted step ends both loops: this break the inner one, the same condition
                // after it the outer one.
                if (ready && (stopAt.isEmpty() ? --linesLeft <= 0 : last == stopAt))
                    break;
            }
            if (ready && (stopAt.isEmpty() ? linesLeft <= 0 : last == stopAt))
                break;
        }
        ASSERT_TRUE(ready);
        if (stopAt.isEmpty() && random.bounded(2))
            QThread::usleep(random.bounded(20000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(TestSupport::PatienceMs));
        reached << last;

        ASSERT_TRUE(TDateMgrBackupRestore::FinishInterruptedRestore(folder));
        ASSERT_TRUE(Leftovers(Home, false).isEmpty());
        // The damaged old set cannot be taken for the restored one, as its task file does not give
        // the mark "A:200".
        if (Marks(Home, false) == setA) {
            ++restored;
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(FileHash(QDir(folder).filePath(keep + QLatin1Char('/') + TDateMgrBackupRestore::DatabaseNames()[size_t(i)])),
                          before[i]) << i;
        } else {
            // Not restored means untouched: the live files match the damaged originals, and the
            // folder holds no task database, so a file is not in both places.
            ASSERT_EQ(AccountHashes(Home, false), before);
            ASSERT_FALSE(QFileInfo::exists(QDir(folder).filePath(keep + QStringLiteral("/Task.db"))));
        }
    }
    // As above, the rounds of the list must have stopped exactly at their step.
    for (int i = 0; i < steps.size(); ++i)
        EXPECT_EQ(reached[i], steps[i]);
    // Killed from "committed" on, the restore is decided.
    EXPECT_GE(restored, 5);
}

// ---------------------------------------------------------------- automatic backups

TEST(AutoBackups, RotationDeletesOnlyOwnOldestBackupsOnePerRun)
{
    // The numbers in the names have fixed widths, so sorting by name is sorting by time. The
    // oldest stands last in this list, so picking by position would delete the wrong one.
    const QStringList five = {QStringLiteral("Bak_2017_06_08_09_05_00.bak"), QStringLiteral("Bak_2017_06_09_09_05_00.bak"),
                              QStringLiteral("Bak_2017_06_10_09_05_00.bak"), QStringLiteral("Bak_2017_06_11_09_05_00.bak"),
                              QStringLiteral("Bak_2016_12_31_23_59_59.bak")};
    // Near misses of the name: other letters, another case, a digit too few, something behind the
    // ending, and digits that are not ASCII. A loose pattern would take them for old backups and
    // delete the user's files.
    const QStringList foreign = {QStringLiteral("notes.bak"), QStringLiteral("Bak_x.bak"),
                                 QStringLiteral("bak_2001_01_01_00_00_00.bak"), QStringLiteral("Bak_2001_01_01_00_00_00.BAK"),
                                 QStringLiteral("Bak_2001_01_01_00_00_0.bak"), QStringLiteral("Bak_2001_01_01_00_00_00.bak.tmp"),
                                 QStringLiteral("Bak_２００１_01_01_00_00_00.bak")};
    const QString newest = QStringLiteral("Bak_2017_06_12_09_05_00.bak");
    // Existing holds what is there before the run and Newest the backup just made, which counts
    // too: four old ones and the new one are five, and with a count of 5 nothing goes. Eight old
    // ones and the new one are four too many, yet a single one is deleted. Deleted is empty when
    // nothing goes.
    const struct {
        const char* Name;
        QStringList Existing;
        int Count;
        QString Newest;
        QString Deleted;
    } cases[] = {
        {"five kept, a sixth made", five, 5, newest, QStringLiteral("Bak_2016_12_31_23_59_59.bak")},
        {"eight kept: one deleted per run",
         five + QStringList{QStringLiteral("Bak_2017_01_01_00_00_00.bak"), QStringLiteral("Bak_2017_01_02_00_00_00.bak"),
                            QStringLiteral("Bak_2017_01_03_00_00_00.bak")},
         5, newest, QStringLiteral("Bak_2016_12_31_23_59_59.bak")},
        {"within the count", five.mid(0, 4), 5, newest, QString()},
        {"count 0 counts as 1", five.mid(0, 2), 0, newest, QStringLiteral("Bak_2017_06_08_09_05_00.bak")},
        {"the new one alone is never deleted", {}, -3, newest, QString()},
        {"foreign files are never deleted", foreign, 1, newest, QString()},
        {"the new one sorts first (clock set back)", five.mid(0, 1), 1, QStringLiteral("Bak_2000_01_01_00_00_00.bak"),
         QStringLiteral("Bak_2017_06_08_09_05_00.bak")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        for (const QString& name : c.Existing + QStringList{c.Newest})
            WriteAll(dir.filePath(name), "bak");
        // A folder with a valid and very old name. It would be first to go if folders were
        // counted, and is expected to stay in all cases.
        QDir(dir.path()).mkdir(QStringLiteral("Bak_1999_01_01_00_00_00.bak"));
        // Answers the path of the deleted backup, or an empty one; the file name taken from an
        // empty path is empty too, so both kinds of case compare alike.
        const QString deleted = TDateMgrBackupRestore::RotateAutoBackups(dir.path(), dir.filePath(c.Newest), c.Count);
        EXPECT_EQ(QFileInfo(deleted).fileName(), c.Deleted);
        QStringList expected = c.Existing + QStringList{c.Newest, QStringLiteral("Bak_1999_01_01_00_00_00.bak")};
        expected.removeAll(c.Deleted);
        // Both lists are sorted the same way here, as QDir sorts without regard to case and would
        // order "bak_" and "Bak_" differently.
        expected.sort();
        QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.sort();
        EXPECT_EQ(left, expected);
    }
}

TEST_F(BackupRestoreTest, AutomaticBackupIsNamedByTheClockInTheAccountFolder)
{
    Platform::TFixedClock clock(QDateTime(QDate(2017, 6, 12), QTime(9, 5), Qt::UTC));
    Platform::SetClock(&clock);
    const QString root = Root.filePath(QStringLiteral("auto/backups"));
    const QString folder = root + QStringLiteral("/本地帐户");
    QDir().mkpath(folder);
    // Five backups of the days before and one file of the user's. With the new one there are six,
    // so a count of 5 pushes out the one of 7 June.
    for (const char* name : {"Bak_2017_06_07_09_05_00.bak", "Bak_2017_06_08_09_05_00.bak", "Bak_2017_06_09_09_05_00.bak",
                             "Bak_2017_06_10_09_05_00.bak", "Bak_2017_06_11_09_05_00.bak", "notes.bak"})
        WriteAll(folder + QLatin1Char('/') + QLatin1String(name), "old");
    MarkAccount(Center, false, QStringLiteral("L"), 9);

    // The account name becomes the folder below root and the clock gives the file name.
    const QString made = TDateMgrBackupRestore(Center).AutoBackDatabase(false, QStringLiteral("本地帐户"), 5, root);
    Platform::SetClock(nullptr);
    EXPECT_EQ(made, folder + QStringLiteral("/Bak_2017_06_12_09_05_00.bak"));
    QStringList left = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(left, (QStringList{QStringLiteral("Bak_2017_06_08_09_05_00.bak"), QStringLiteral("Bak_2017_06_09_09_05_00.bak"),
                                 QStringLiteral("Bak_2017_06_10_09_05_00.bak"), QStringLiteral("Bak_2017_06_11_09_05_00.bak"),
                                 QStringLiteral("Bak_2017_06_12_09_05_00.bak"), QStringLiteral("notes.bak")}));
    // The automatic backup restores like any other.
    MarkAccount(Center, false, QStringLiteral("M"), 2);
    // Nine tasks replace the two written after the backup, so the file holds the account as it was
    // when it was made.
    EXPECT_EQ(TDateMgrBackupRestore(Center).RestoreDataBase(false, made), rrSuccess);
    EXPECT_EQ(TaskCount(false), 9);

    // A new account folder is made with its parents; no folder set is an error.
    EXPECT_TRUE(QFileInfo(TDateMgrBackupRestore(Center).AutoBackDatabase(true, QStringLiteral("云同步帐户"), 5,
                                                                          Root.filePath(QStringLiteral("new/deep"))))
                    .isFile());
    // An empty folder setting must raise and not end up in the current directory.
    EXPECT_THROW(TDateMgrBackupRestore(Center).AutoBackDatabase(true, QStringLiteral("云同步帐户"), 5, QString()),
                 TBackupFileError);
}

// ---------------------------------------------------------------- damaged data

namespace {

// Writes a knowledge document with a large body into the closed database
// and answers a page in the middle of the body's overflow pages, which only
// a read of that body (or a check of the whole file) reads. The file is
// vacuumed first, so that the row takes new pages at its end, in order.
qint64 AddLargeDocument(const QString& file)
{
    // Needs the account closed, as it rewrites the whole file through a connection of its own.
    Platform::TSqlDatabase db;
    db.Open(file, TDMSQLite::DatabaseKey());
    db.ExecScript(QStringLiteral("VACUUM;"));
    const auto pages = [&db] {
        Platform::TSqlStatement st(db, QStringLiteral("PRAGMA page_count"));
        return st.Step() ? st.ColumnInt64(0) : 0;
    };
    // Counted after the vacuum, so that the difference to the later count is what the new row
    // takes.
    const qint64 before = pages();
    Platform::TSqlStatement insert(
        db, QStringLiteral("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, "
                           "DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES ('LONG', '长文档', "
                           ":b, NULL, 7, 25, 0, 0, 0, 1000, 1000, 0)"));
    // 2500 times 8 characters are some 60,000 bytes in UTF-8, far more than a page holds, so
    // SQLite spreads the text over a chain of overflow pages.
    insert.Bind(QStringLiteral("b"), QStringLiteral("<p>") + QStringLiteral("长篇正文的一段。").repeated(2500) +
                                         QStringLiteral("</p>"));
    insert.Execute();
    const qint64 added = pages() - before;
    // With this many new pages the middle one lies well inside the body and away from the pages
    // that hold the row's start or an index.
    EXPECT_GE(added, 32);
    // Pages count from 1 and the new ones lie at the end: with 100 pages before and 60 added this
    // is page 130.
    return before + added / 2;
}

// The automatic backups of a folder, by name.
QStringList AutoBackupNames(const QString& folder)
{
    // Hidden files are listed too, and the names are sorted so that they can be compared with a
    // fixed list.
    QStringList names = QDir(folder).entryList({QStringLiteral("Bak_*")}, QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

} // namespace

// An account whose data is damaged gets no backup, by the menu or
// automatically: damage that nobody knew of is found by the check of the
// backup just written, which is removed (the older file of the chosen name
// and the older automatic backups stay, no rotation runs); damage the
// record names (or that the run met) is known before anything is written.
// Each is told in the interface language, naming the damaged file. Once the
// account is sound again, backups are made and rotated as before.
TEST_F(BackupRestoreTest, ABackupOfDamagedDataIsNeitherKeptNorCounted)
{
    Platform::TFixedClock clock(QDateTime(QDate(2017, 6, 12), QTime(9, 5), Qt::UTC));
    Platform::SetClock(&clock);
    SetChineseTexts();
    // Created after the clock and so run before the clock is destroyed; the process is not left
    // with a pointer to it, also when an assertion ends the test early.
    const auto restore = qScopeGuard([] {
        Platform::SetClock(nullptr);
        cxClearResourceStrings();
    });
    MarkAccount(Center, false, QStringLiteral("G"), 20);
    const QString root = Root.filePath(QStringLiteral("auto"));
    const QString folder = root + QStringLiteral("/本地帐户");
    // Made with the count 1. If a damaged backup were kept and counted, rotation would delete this
    // good one, which is the loss this test is about.
    const QString good = TDateMgrBackupRestore(Center).AutoBackDatabase(false, QStringLiteral("本地帐户"), 1, root);
    const QString manual = Backup(false, QStringLiteral("manual.bak"));
    const QByteArray goodHash = FileHash(good);
    const QByteArray manualHash = FileHash(manual);
    // Cleaned in the same way as the paths in the messages, since the texts are compared letter by
    // letter.
    const QString task = QDir::cleanPath(AccountFile(Home, false, 0));
    const QString knowledge = QDir::cleanPath(AccountFile(Home, false, 1));
    Center.Disconnect();
    // The argument is worked out first: the long document is added, then a page in the middle of
    // its text is damaged. Connecting afterwards works, because nothing reads that page.
    TestSupport::DamagePage(knowledge, AddLargeDocument(knowledge));
    Center.Connect();
    const QDir templates(QDir(Home).filePath(QStringLiteral("Template")));
    // The folders present before the cases; each case must leave exactly these.
    const QStringList scratch = templates.entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    // Written tells the two ways apart: damage found in the finished backup, or known before a
    // byte was written. In Told, %1 is the backup's path and %2 the damaged database. The order of
    // the cases matters, as the recorded damage of the second stays in the record and would stop
    // the first before it wrote anything.
    const struct {
        const char* Name;
        bool Recorded;
        QString Damaged;
        bool Written;
        QString Told;
    } cases[] = {
        {"damage nobody knew of", false, knowledge, true,
         QStringLiteral("备份“%1”写好后经检查，其中的Knowledge.db已损坏，这个备份无法还原，没有保留。本地帐户的数据库“%2”可能已损坏，"
                        "请用以前的备份还原这个帐户（“数据”菜单的“还原数据”）。")},
        {"damage the record names", true, task, false,
         QStringLiteral("本地帐户的数据库“%2”已损坏，它的备份无法还原，所以不备份这个帐户。请先用以前的备份还原这个帐户（“数据”"
                        "菜单的“还原数据”）。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Recorded) {
            TDamageEntry entry;
            entry.File = task;
            ASSERT_TRUE(DamageRecord::Add(entry));
        }
        // Runs one backup that must be refused and compares file, way and text. Any other type of
        // exception is not caught here and fails the test.
        const auto refused = [&](const QString& target, const std::function<void()>& backup) {
            try {
                backup();
                ADD_FAILURE() << "backed up";
            } catch (const TBackupOfDamagedData& e) {
                EXPECT_EQ(e.DamagedFile(), c.Damaged);
                EXPECT_EQ(e.Written(), c.Written);
                // The two places are filled one after the other, so a text without %1 simply stays
                // as it is in the second case.
                EXPECT_EQ(UserErrorText(e), QString(c.Told).replace(QStringLiteral("%1"), target).replace(QStringLiteral("%2"), c.Damaged));
            }
        };
        refused(manual, [&] { Backup(false, QStringLiteral("manual.bak")); });
        EXPECT_EQ(FileHash(manual), manualHash);
        // An hour later the automatic backup gets a new name. Under the old name it would meet the
        // good backup and not stand beside it.
        clock.Set(clock.Now().addSecs(3600));
        refused(folder + clock.Now().toString(QStringLiteral("'/Bak_'yyyy_MM_dd_HH_mm_ss'.bak'")), [&] {
            TDateMgrBackupRestore(Center).AutoBackDatabase(false, QStringLiteral("本地帐户"), 1, root);
        });
        EXPECT_EQ(AutoBackupNames(folder), QStringList{QFileInfo(good).fileName()});
        EXPECT_EQ(FileHash(good), goodHash);
        EXPECT_TRUE(QDir(Root.path()).entryList({QStringLiteral("*.daymark-*")}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.daymark-*")}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_EQ(templates.entryList(QDir::Dirs | QDir::NoDotAndDotDot), scratch) << "no scratch folder left";
        // The account is still open and answers although it could not be backed up; a damaged page
        // in the knowledge file does not affect the tasks.
        EXPECT_EQ(TaskCount(false), 20);
    }

    // Restored from the good backup: backed up and rotated again.
    DamageRecord::Forget(AccountFolder(Home, false));
    // The restore brings back all three files, the knowledge file without the damaged page among
    // them.
    ASSERT_EQ(TDateMgrBackupRestore(Center).RestoreDataBase(false, good), rrSuccess);
    clock.Set(clock.Now().addSecs(3600));
    const QString made = TDateMgrBackupRestore(Center).AutoBackDatabase(false, QStringLiteral("本地帐户"), 1, root);
    // With a count of 1 the new backup now replaces the good one, so rotation works again once a
    // backup has passed its check.
    EXPECT_EQ(AutoBackupNames(folder), QStringList{QFileInfo(made).fileName()});
    Backup(false, QStringLiteral("manual.bak"));
    TDateMgrBackupRestore check(Center);
    EXPECT_EQ(check.CheckBackupFile(false, manual), rrSuccess) << check.FailureReason().toStdString();
}

// The damage box offers the newest automatic backup that passes the check
// a restore makes: the backups are checked newest first, and no older one
// once one passed; files of other names, and empty ones, are not checked.
TEST(AutoBackups, TheNewestBackupThatPassesTheCheckIsFoundNewestFirst)
{
    // Oldest first, so names[3] is the newest.
    const QStringList names = {QStringLiteral("Bak_2017_06_09_09_05_00.bak"), QStringLiteral("Bak_2017_06_10_09_05_00.bak"),
                               QStringLiteral("Bak_2017_06_11_09_05_00.bak"), QStringLiteral("Bak_2017_06_12_09_05_00.bak")};
    // Checked is the exact order of the checks and ends with the first backup that passes. Refused
    // counts those that failed before it: if names[1] is the newest that passes, names[3] and
    // names[2] make 2.
    const struct {
        const char* Name;
        QStringList Passing;
        QString Found;
        int Refused;
        QStringList Checked;
    } cases[] = {
        {"the newest passes", names, names[3], 0, {names[3]}},
        {"two newer ones do not", {names[0], names[1]}, names[1], 2, {names[3], names[2], names[1]}},
        {"none passes", {}, QString(), 4, {names[3], names[2], names[1], names[0]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        for (const QString& name : names)
            WriteAll(dir.filePath(name), "bak");
        // An empty file with the latest name of all. It would be looked at first if it counted,
        // and would show up in Checked and in Refused.
        WriteAll(dir.filePath(QStringLiteral("Bak_2099_01_01_00_00_00.bak")), {});
        WriteAll(dir.filePath(QStringLiteral("notes.bak")), "bak");
        WriteAll(dir.filePath(QStringLiteral("Bak_2098_01_01_00_00_00.bak.tmp")), "bak");
        QStringList checked;
        QDateTime time;
        // Starts at a value that cannot be a count, so that the test notices when it is not
        // written.
        int refused = -1;
        // The last argument takes the place of the real check, notes the order of the calls and
        // lets the listed names pass.
        const QString found = TDateMgrBackupRestore::NewestSoundAutoBackup(
            dir.path(), true, &time, &refused, [&](bool cloud, const QString& file) {
                EXPECT_TRUE(cloud);
                checked << QFileInfo(file).fileName();
                return c.Passing.contains(QFileInfo(file).fileName());
            });
        EXPECT_EQ(QFileInfo(found).fileName(), c.Found);
        EXPECT_EQ(refused, c.Refused);
        EXPECT_EQ(checked, c.Checked);
        // The time is given together with a backup; when none passes it stays invalid.
        EXPECT_EQ(time.isValid(), !c.Found.isEmpty());
    }
}

// The same with the real check: a newer file that is no backup is passed
// over; a backup that was checked and then changed is checked again.
TEST_F(BackupRestoreTest, TheNewestSoundAutomaticBackupIsCheckedAsARestoreChecksIt)
{
    Platform::TFixedClock clock(QDateTime(QDate(2017, 6, 12), QTime(9, 5), Qt::UTC));
    Platform::SetClock(&clock);
    const auto restoreClock = qScopeGuard([] { Platform::SetClock(nullptr); });
    MarkAccount(Center, false, QStringLiteral("G"), 5);
    const QString root = Root.filePath(QStringLiteral("auto"));
    const QString good = TDateMgrBackupRestore(Center).AutoBackDatabase(false, QStringLiteral("本地帐户"), 5, root);
    const QString folder = QFileInfo(good).absolutePath();
    // One byte in the middle is changed and the result stored under the name of the next day,
    // which makes it the newest backup.
    QByteArray damaged = ReadAll(good);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    WriteAll(folder + QStringLiteral("/Bak_2017_06_13_09_05_00.bak"), damaged);

    QDateTime time;
    int refused = -1;
    EXPECT_EQ(TDateMgrBackupRestore::NewestSoundAutoBackup(folder, false, &time, &refused), good);
    EXPECT_EQ(refused, 1);
    // The time is that of the name, taken as local time, and not the time at which the file was
    // written.
    EXPECT_EQ(time, QDateTime(QDate(2017, 6, 12), QTime(9, 5)));
    // Asked again: the same answer (remembered or not).
    EXPECT_EQ(TDateMgrBackupRestore::NewestSoundAutoBackup(folder, false, &time, &refused), good);
    // The good backup is overwritten with bytes of the same length, so an answer remembered by
    // name and size alone would still call it good.
    WriteAll(good, damaged);
    EXPECT_EQ(TDateMgrBackupRestore::NewestSoundAutoBackup(folder, false, &time, &refused), QString());
    // Both files are refused now, the newer one again and the changed one for the first time.
    EXPECT_EQ(refused, 2);
}

// Automatic backups, with the file count 1, killed at any point, of an
// account whose knowledge database has a damaged page nobody read (each
// backup is written, fails its check and goes) and of the same account
// sound (each backup passes, takes its name and rotates the older one
// out): once the next start cleared what a killed backup left, every
// automatic backup under its name passes the check, and there is one.
TEST_F(BackupRestoreTest, KilledAutomaticBackupsLeaveOnlyBackupsThatPass)
{
    Platform::TFixedClock clock(QDateTime(QDate(2017, 6, 12), QTime(9, 5), Qt::UTC));
    Platform::SetClock(&clock);
    const auto restoreClock = qScopeGuard([] { Platform::SetClock(nullptr); });
    MarkAccount(Center, false, QStringLiteral("G"), 50);
    const QString root = Root.filePath(QStringLiteral("auto"));
    // With the count 1 this backup is rotated out as soon as a later one passes, but not before.
    const QString good = TDateMgrBackupRestore(Center).AutoBackDatabase(false, QStringLiteral("本地帐户"), 1, root);
    const QString folder = QFileInfo(good).absolutePath();
    const QString knowledge = AccountFile(Home, false, 1);
    Center.Disconnect();
    // The document is added once, before both versions are read, so the sound and the damaged file
    // differ in the damaged page and in nothing else.
    const qint64 page = AddLargeDocument(knowledge);
    const QByteArray sound = ReadAll(knowledge);
    TestSupport::DamagePage(knowledge, page);
    const QByteArray damagedBytes = ReadAll(knowledge);

    // The damaged account's backup ends in "refused", so the list has no "backup committed"; the
    // sound one goes on to take its name.
    const QStringList damagedSteps = {QStringLiteral("backup reading"), QStringLiteral("backup written"),
                                      QStringLiteral("extracted"), QStringLiteral("refused")};
    const QStringList soundSteps = {QStringLiteral("backup written"), QStringLiteral("verified"),
                                    QStringLiteral("backup checked"), QStringLiteral("backup committed")};
    const int stepRounds = int(damagedSteps.size() + soundSteps.size());
    const int rounds = stepRounds + 2 * TestSupport::KillRounds(2, 1);
    QRandomGenerator random(20261214);
    for (int round = 0; round < rounds; ++round) {
        // The step rounds run the damaged list first and the sound one after it; after those, even
        // rounds are damaged and odd ones sound.
        const bool damaged = round < stepRounds ? round < damagedSteps.size() : round % 2 == 0;
        const QString stopAt = round < damagedSteps.size() ? damagedSteps[round]
                               : round < stepRounds        ? soundSteps[round - damagedSteps.size()]
                                                           : QString();
        SCOPED_TRACE(QStringLiteral("round %1 (%2, %3)").arg(round).arg(damaged ? "damaged" : "sound", stopAt).toStdString());
        // Written while the data centre is disconnected, so each round begins with exactly the
        // version it needs.
        WriteAll(knowledge, damaged ? damagedBytes : sound);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(DAYMARK_BACKUP_RESTORE_CHILD),
                    {Home, QStringLiteral("auto"), root, QStringLiteral("1"), QStringLiteral("2")});
        ASSERT_TRUE(child.waitForStarted(TestSupport::PatienceMs));
        int linesLeft = int(random.bounded(2, 30));
        QString last;
        bool ready = false;
        QElapsedTimer waited;
        waited.start();
        // Asked in both loops, so that no line is read past the wanted one and last still names
        // the step at which the child is killed.
        const auto reached = [&] { return ready && (stopAt.isEmpty() ? linesLeft <= 0 : last == stopAt); };
        while (child.state() == QProcess::Running && !reached()) {
            ASSERT_LT(waited.elapsed(), 20000) << "still waiting after " << last.toStdString();
            if (!child.canReadLine() && !child.waitForReadyRead(TestSupport::PatienceMs))
                break;
            while (child.canReadLine() && !reached()) {
                last = QString::fromUtf8(child.readLine()).trimmed();
                ASSERT_FALSE(last.startsWith(QLatin1String("error")) || last.startsWith(QLatin1String("failed")))
                    << last.toStdString();
                ready = ready || last == QLatin1String("ready");
                // The line "ready" is counted too, as ready is already set when this is reached.
                if (ready && stopAt.isEmpty())
                    --linesLeft;
            }
        }
        // A child that ended by itself before the wanted point fails here, since the round would
        // not have killed anything.
        ASSERT_TRUE(reached()) << last.toStdString();
        if (stopAt.isEmpty() && random.bounded(2))
            QThread::usleep(random.bounded(TestSupport::PatienceMs));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(TestSupport::PatienceMs));

        // The next backup (and the next start) takes away what the killed
        // backup left beside its file, the folder its check unpacked into
        // among it; it left nothing in the program folder.
        TDateMgrBackupRestore::RemoveBackupLeftovers(folder);
        // Folders and hidden entries are listed as well, so whatever the killed backup left apart
        // from finished backups makes the two lists differ.
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        const QStringList backups = AutoBackupNames(folder);
        ASSERT_EQ(left, backups) << "only automatic backups";
        // The check of an automatic backup unpacks beside the backup and not below Template, so
        // that folder has to be empty.
        const QStringList unpacked =
            QDir(QDir(Home).filePath(QStringLiteral("Template"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        ASSERT_TRUE(unpacked.isEmpty()) << unpacked.join(' ').toStdString();
        // Wherever the kill fell, one backup must remain: the older one may go only after the
        // newer one has its name.
        ASSERT_FALSE(backups.isEmpty());
        for (const QString& name : backups) {
            TDateMgrBackupRestore check;
            ASSERT_EQ(check.CheckBackupFile(false, QDir(folder).filePath(name)), rrSuccess)
                << name.toStdString() << ": " << check.FailureReason().toStdString();
        }
        // In the first rounds no sound backup has been made, so the first one must still be there.
        // Later rounds may have rotated it out, which is why they are not asked.
        if (damaged && round < stepRounds) {
            EXPECT_TRUE(backups.contains(QFileInfo(good).fileName())) << "no sound backup made yet";
        }
    }
}
