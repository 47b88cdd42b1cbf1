// The upload mark reads back as written; a file cut short anywhere, or
// changed, reads as no mark (its rows are then in doubt), never as a part
// of one.
#include "sync/CloudSync.UploadMark.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// One mark is written and compared field by field, then its bytes serve as the pattern for damaged
// copies put in the same place.
TEST(CloudSyncUploadMark, ReadsBackWholeOrNotAtAll)
{
    QTemporaryDir dir;
    // The slash at the end is needed because "Data/Cloud" is joined on as plain text.
    const QString home = dir.path() + QStringLiteral("/");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("Data/Cloud")));
    TCloudUploadMark mark;
    EXPECT_FALSE(ReadCloudUploadMark(home, mark)) << "none written";
    mark.UploadID = QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F0}");
    mark.DeviceTag = QStringLiteral("1F2E3D4C-5B6A-7988-A7B6-C5D4E3F2A1B0");
    mark.Tables = {QStringLiteral("Task"), QStringLiteral("Diary")};
    TCloudSyncUploadedRows task;
    task.Generation = 0x1234567890ABCDEF;
    // Row ids run from -5 (i = 0) over 2 (i = 1) upwards, so a negative one is stored too. The
    // Change values pass 32 bits from i = 2, and the keys hold bytes beyond ASCII.
    for (int i = 0; i < 300; ++i)
        task.Rows.push_back({qint64(i) * 7 - 5, QByteArray("任务-") + QByteArray::number(i), qint64(0xF00D0000) * i});
    // Rows stand in the order of Tables: the 300 belong to "Task", the empty entry to "Diary".
    mark.Rows = {task, {}};
    ASSERT_TRUE(WriteCloudUploadMark(home, mark));

    TCloudUploadMark read;
    ASSERT_TRUE(ReadCloudUploadMark(home, read));
    EXPECT_EQ(read.UploadID, mark.UploadID);
    EXPECT_EQ(read.DeviceTag, mark.DeviceTag);
    EXPECT_EQ(read.Tables, mark.Tables);
    EXPECT_EQ(read.RowCount(), 300);
    ASSERT_TRUE(read.Table(QStringLiteral("Task")));
    EXPECT_EQ(read.Table(QStringLiteral("Task"))->Generation, task.Generation);
    const auto& rows = read.Table(QStringLiteral("Task"))->Rows;
    ASSERT_EQ(rows.size(), task.Rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].RowId, task.Rows[i].RowId);
        EXPECT_EQ(rows[i].Key, task.Rows[i].Key);
        EXPECT_EQ(rows[i].Change, task.Rows[i].Change);
    }
    // A table the mark does not name gives a null result, unlike "Diary", which is named but has
    // no rows.
    EXPECT_FALSE(read.Table(QStringLiteral("Knowledge")));

    QFile file(CloudUploadMark(home));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // Overwrites the mark file with the given bytes and tells whether they read as a mark. The
    // write has to be closed before the read, or buffered bytes could be missing.
    const auto readsAs = [&](const QByteArray& bytes) {
        QFile out(CloudUploadMark(home));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        TCloudUploadMark m;
        return ReadCloudUploadMark(home, m);
    };
    // Each length up to 64 is tried, then steps of 97 (64, 161, 258 and on), which keeps the
    // number of file writes small.
    for (qsizetype cut = 0; cut < whole.size(); cut += cut < 64 ? 1 : 97)
        EXPECT_FALSE(readsAs(whole.left(cut))) << "cut at " << cut;
    EXPECT_FALSE(readsAs(whole + "x")) << "more than a mark";
    // The count of tables, behind the magic, the version, the id (a length
    // and 38 UTF-16 characters) and the tag (36), big-endian: far beyond
    // the file.
    constexpr int TablesAt = 4 + 4 + 4 + 2 * 38 + 4 + 2 * 36;
    QByteArray huge = whole;
    // Only the top byte changes, so the count of 2 becomes 0x7F000002, over two billion tables.
    // The reader has to refuse it rather than make room for them.
    huge[TablesAt] = char(0x7F);
    EXPECT_FALSE(readsAs(huge));
    QByteArray other = whole;
    other[0] = 'X';
    EXPECT_FALSE(readsAs(other));

    EXPECT_TRUE(RemoveCloudUploadMark(home));
    EXPECT_FALSE(QFile::exists(CloudUploadMark(home)));
    // Removing succeeds when there is nothing to remove, so a caller need not look first.
    EXPECT_TRUE(RemoveCloudUploadMark(home)) << "none to remove";
}
