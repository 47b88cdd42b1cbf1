// The import's file reader: encodings, records after RFC 4180, the caps,
// and files that must be refused before they are read.
#include "contacts/store/ContactImport.h"

#include "TestSupport.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

namespace {

// Copies the string's UTF-16 units as they lie in memory, which is little-endian on a
// little-endian host. No mark is written; a caller that wants one puts FF FE in front.
QByteArray Utf16LE(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Holds what one Read saw. The counters are taken after the last record, so on a refusal they stay
// 0, while Records keeps what came before the fault. Refusal is empty after a full read.
struct TResult {
    TImportEncoding Encoding = TImportEncoding::Detect;
    QList<QStringList> Records;
    QList<bool> Blank;
    qint64 Invalid = 0;
    qint64 InvalidLine = 0;
    qint64 Dropped = 0;
    QString Error; // what() of a refusal, for the log
    std::optional<EContactImportError> Refusal;
};

// Opens the source, notes its encoding, then pulls records until Next returns false. An
// EContactImportError from the source or the reader becomes part of the result instead of failing
// the test; other exceptions pass through.
TResult Read(const QString& file, QChar separator, TImportEncoding encoding = TImportEncoding::Detect)
{
    TResult result;
    try {
        TContactTextSource source(file, encoding);
        result.Encoding = source.Encoding();
        TContactCsvReader reader(source, separator);
        TContactCsvRecord record;
        while (reader.Next(record)) {
            result.Records.append(record.Fields);
            result.Blank.append(record.Blank);
        }
        result.Invalid = source.InvalidBytes();
        result.InvalidLine = source.FirstInvalidLine();
        result.Dropped = reader.DroppedControls();
    } catch (const EContactImportError& e) {
        result.Error = QString::fromUtf8(e.what());
        result.Refusal = e;
    }
    return result;
}

class ContactImportReader : public ::testing::Test {
protected:
    QTemporaryDir FDir;
    // Each call takes the next number, f1.csv, f2.csv and so on, so several files can live in one
    // test. The QFile closes on return, which flushes the bytes before a reader opens the path.
    QString Write(const QByteArray& bytes)
    {
        const QString name = FDir.filePath(QStringLiteral("f%1.csv").arg(++FCount));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return name;
    }
    int FCount = 0;
};

using R = QList<QStringList>;

} // namespace

TEST_F(ContactImportReader, RecordsAndEncodings)
{
    const QByteArray bom("\xEF\xBB\xBF");
    struct TCase {
        const char* What;
        QByteArray Bytes;
        QChar Separator;
        TImportEncoding Encoding;
        R Records;
        // Invalid counts bytes, not characters, and InvalidLine is the line of the first one,
        // starting at 1; 0 means none.
        qint64 Invalid;
        qint64 InvalidLine;
    };
    const TCase cases[] = {
        {"UTF-8 with a mark", bom + "Name,Mobile\r\n张三,138\r\n", u',', TImportEncoding::Utf8, {{"Name", "Mobile"}, {"张三", "138"}}, 0, 0},
        {"UTF-8 without a mark, Chinese header", "姓名,手机\n李四,139\n", u',', TImportEncoding::Utf8, {{"姓名", "手机"}, {"李四", "139"}}, 0, 0},
        {"UTF-16LE with a mark and TABs", "\xFF\xFE" + Utf16LE(QStringLiteral("姓名\t公司\r\n王五\t某某\r\n")), u'\t', TImportEncoding::Utf16LE, {{"姓名", "公司"}, {"王五", "某某"}}, 0, 0},
        {"UTF-16BE with a mark", QByteArray("\xFE\xFF\x00" "a\x00,\x00" "b", 8), u',', TImportEncoding::Utf16BE, {{"a", "b"}}, 0, 0},
        {"GBK without a mark", "\xD5\xC5\xC8\xFD,\xB1\xB1\xBE\xA9", u',', TImportEncoding::GB18030, {{"张三", "北京"}}, 0, 0},
        {"a quoted separator", "a,\"b,c\",d", u',', TImportEncoding::Utf8, {{"a", "b,c", "d"}}, 0, 0},
        {"a quoted line break", "\"x\r\ny\",z\r\nnext", u',', TImportEncoding::Utf8, {{"x\r\ny", "z"}, {"next"}}, 0, 0},
        {"doubled quotes", "\"he said \"\"hi\"\"\"", u',', TImportEncoding::Utf8, {{"he said \"hi\""}}, 0, 0},
        {"a trailing separator", "a,b,\n", u',', TImportEncoding::Utf8, {{"a", "b", ""}}, 0, 0},
        {"CR-only line ends", "a\rb\rc", u',', TImportEncoding::Utf8, {{"a"}, {"b"}, {"c"}}, 0, 0},
        {"mixed line ends", "a\r\nb\nc\rd\n", u',', TImportEncoding::Utf8, {{"a"}, {"b"}, {"c"}, {"d"}}, 0, 0},
        {"a quote inside an unquoted field", "ab\"c,d", u',', TImportEncoding::Utf8, {{"ab\"c", "d"}}, 0, 0},
        {"text after a closing quote", "\"ab\"cd,e", u',', TImportEncoding::Utf8, {{"abcd", "e"}}, 0, 0},
        {"blanks trimmed", "  a  ,\t b\t", u',', TImportEncoding::Utf8, {{"a", "b"}}, 0, 0},
        {"empty lines", "a\n\n\nb\n", u',', TImportEncoding::Utf8, {{"a"}, {""}, {""}, {"b"}}, 0, 0},
        {"space separated", "a b  c", u' ', TImportEncoding::Utf8, {{"a", "b", "", "c"}}, 0, 0},
        {"a mark only", bom, u',', TImportEncoding::Utf8, {}, 0, 0},
        {"a cut UTF-8 sequence at the end after a mark", bom + "ab\n\xE5\xBC", u',', TImportEncoding::Utf8, {{"ab"}, {"\uFFFD\uFFFD"}}, 2, 2},
        {"C0 in a marked UTF-8 file", bom + "a\nb\xC0x\n", u',', TImportEncoding::Utf8, {{"a"}, {"b\uFFFDx"}}, 1, 2},
        {"odd-length UTF-16", QByteArray("\xFF\xFE" "a\x00" "b", 5), u',', TImportEncoding::Utf16LE, {{"a"}}, 1, 1},
        {"neither UTF-8 nor GB18030", "a\n\x81\x20z", u',', TImportEncoding::GB18030, {{"a"}, {"\uFFFD z"}}, 1, 2},
        {"outside the BMP in UTF-16", "\xFF\xFE" + Utf16LE(QString::fromUcs4(U"\U0001F600,x")), u',', TImportEncoding::Utf16LE, {{QString::fromUcs4(U"\U0001F600"), "x"}}, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TResult r = Read(Write(c.Bytes), c.Separator);
        EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        EXPECT_EQ(ImportEncodingName(r.Encoding), ImportEncodingName(c.Encoding));
        EXPECT_EQ(r.Records, c.Records);
        EXPECT_EQ(r.Invalid, c.Invalid);
        EXPECT_EQ(r.InvalidLine, c.InvalidLine);
    }
}

TEST_F(ContactImportReader, BlankRecordsAndControlCharacters)
{
    // The length 12 keeps the zero byte in the array. Zero and 0x01 are dropped and counted, which
    // joins "a" and "b" to "ab"; the tab is trimmed as a blank and not counted. The second record
    // has two empty fields and is marked blank, but is still returned.
    const TResult r = Read(Write(QByteArray("a\0b,c\x01\n , \t\n", 12)), u',');
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Records, (R{{"ab", "c"}, {"", ""}}));
    EXPECT_EQ(r.Blank, (QList<bool>{false, true}));
    EXPECT_EQ(r.Dropped, 2);
}

TEST_F(ContactImportReader, TheChosenEncodingHolds)
{
    // GB18030 bytes read as chosen, and valid UTF-8 forced to GB18030.
    const QString gbk = Write("\xD5\xC5\xC8\xFD");
    EXPECT_EQ(Read(gbk, u',', TImportEncoding::GB18030).Records, (R{{"张三"}}));
    const TResult asUtf8 = Read(gbk, u',', TImportEncoding::Utf8);
    // D5 and C8 each open a two-byte sequence that the next byte does not continue, so the four
    // bytes count as four invalid ones.
    EXPECT_EQ(asUtf8.Invalid, 4);
    // A UTF-16 mark is skipped only by UTF-16 of its order.
    const QString le = Write("\xFF\xFE" + Utf16LE(QStringLiteral("x")));
    EXPECT_EQ(Read(le, u',', TImportEncoding::Utf16LE).Records, (R{{"x"}}));
    // Read in the wrong order, FF FE is no mark but the character U+FFFE, and 78 00 becomes
    // U+7800, which makes two characters.
    EXPECT_EQ(Read(le, u',', TImportEncoding::Utf16BE).Records.value(0).value(0).size(), 2);
}

// A fault inside the file: the user reads the file and the line the
// faulty field or record starts on, in Chinese; the log the byte offset.
TEST_F(ContactImportReader, ErrorsNameTheFileTheLineAndTheOffset)
{
    SetChineseTexts();
    // Resource strings outlive the test, and a failed ASSERT returns early; the guard puts them
    // back on that way out too.
    const auto english = qScopeGuard([] { cxClearResourceStrings(); });
    QByteArray longField = "a,b\nc,";
    longField += QByteArray(MaxImportFieldLength + 1, 'x');
    // A quote left open over many lines: the line it opened on.
    QByteArray longQuoted = "a\nb\n\"";
    for (int i = 0; i < MaxImportFieldLength / 2 + 1; ++i)
        longQuoted += "x\n";
    QByteArray manyFields = "h\n";
    // A row of n commas separates n + 1 fields, so 16,384 of them give 16,385.
    manyFields += QByteArray(MaxImportFields, ',');
    struct TCase {
        const char* What;
        QByteArray Bytes;
        TImportFault Fault;
        qint64 Line;
        qint64 Offset; // -1: not pinned
        const char* Told;
    };
    const TCase cases[] = {
        {"an unclosed quote", "a,b\nc,\"open\nmore\n", TImportFault::QuoteNotClosed, 2, 6, "以引号开始的字段没有结束的引号"},
        {"a field of 1 MiB + 1", longField, TImportFault::FieldTooLong, 2, 6, "字段超过了1048576个字符"},
        {"a quoted field of 1 MiB + 1 over lines", longQuoted, TImportFault::FieldTooLong, 3, 4, "字段超过了1048576个字符"},
        {"16,385 fields", manyFields, TImportFault::TooManyFields, 2, -1, "一行的字段超过了16384个"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString file = Write(c.Bytes);
        const TResult r = Read(file, u',');
        ASSERT_TRUE(r.Refusal);
        EXPECT_EQ(r.Refusal->Fault(), c.Fault);
        EXPECT_EQ(r.Refusal->FileName(), file);
        EXPECT_EQ(r.Refusal->Line(), c.Line);
        if (c.Offset >= 0)
            EXPECT_EQ(r.Refusal->ByteOffset(), c.Offset);
        // The user's sentence has the file and the line but no byte offset; that belongs to the
        // log text checked next.
        EXPECT_EQ(r.Refusal->UserText(),
                  QStringLiteral("文件“%1”第%2行：").arg(file).arg(c.Line) + QString::fromUtf8(c.Told));
        EXPECT_TRUE(r.Error.contains(QStringLiteral("%1, line %2, byte %3: ")
                                         .arg(file)
                                         .arg(c.Line)
                                         .arg(r.Refusal->ByteOffset())))
            << r.Error.toStdString();
    }
}

// A file that cannot be imported at all is refused before it is read,
// named in Chinese.
TEST_F(ContactImportReader, RefusesBeforeReading)
{
    SetChineseTexts();
    const auto english = qScopeGuard([] { cxClearResourceStrings(); });
    const QString empty = Write("");
    const QString sparse = FDir.filePath(QStringLiteral("sparse.csv"));
    {
        // resize() gives the file its length of 300 MiB without writing data, so the size limit is
        // passed at little cost in disk or time.
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(300) * 1024 * 1024));
    }
    const QString fifo = FDir.filePath(QStringLiteral("fifo.csv"));
    // A plain open of a FIFO for reading waits until someone opens it to write, so the reader has
    // to see what kind of file it is before that.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString missing = FDir.filePath(QStringLiteral("missing.csv"));
    // A path below a regular file fails with ENOTDIR instead of ENOENT; the user is told the same
    // thing, that the file is not found.
    const QString underAFile = empty + QStringLiteral("/x.csv");
    struct TCase {
        QString File;
        TImportFault Fault;
        QString Told;
    };
    const TCase cases[] = {
        {empty, TImportFault::Empty, QStringLiteral("文件“%1”内容为空，没有标明各列的第一行").arg(empty)},
        {sparse, TImportFault::TooLarge, QStringLiteral("文件“%1”大于256 MB，不能导入").arg(sparse)},
        {fifo, TImportFault::NotAFile, QStringLiteral("“%1”不是可以导入的文件（是文件夹或设备）").arg(fifo)},
        {FDir.path(), TImportFault::NotAFile, QStringLiteral("“%1”不是可以导入的文件（是文件夹或设备）").arg(FDir.path())},
        {missing, TImportFault::Missing, QStringLiteral("找不到文件“%1”").arg(missing)},
        {underAFile, TImportFault::Missing, QStringLiteral("找不到文件“%1”").arg(underAFile)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        QElapsedTimer timer;
        timer.start();
        const TResult r = Read(c.File, u',');
        ASSERT_TRUE(r.Refusal);
        EXPECT_EQ(r.Refusal->Fault(), c.Fault);
        EXPECT_EQ(r.Refusal->Line(), 0);
        EXPECT_EQ(r.Refusal->UserText(), c.Told);
        EXPECT_TRUE(r.Error.contains(c.File)) << r.Error.toStdString();
        EXPECT_LT(timer.elapsed(), 2000);
    }
}

TEST_F(ContactImportReader, PiecesAcrossReadBoundaries)
{
    // Multi-byte characters, CR LF and quoted breaks straddling the reads.
    QByteArray bytes;
    QList<QStringList> expected;
    // The growing number lengthens the records at 10, 100, 1000 and 10000, so read boundaries fall
    // at shifting places in them.
    for (int i = 0; i < 40000; ++i) {
        const QString name = QStringLiteral("张%1").arg(i);
        bytes += name.toUtf8() + ",\"多\r\n行\"\r\n";
        expected.append({name, QStringLiteral("多\r\n行")});
    }
    for (TImportEncoding encoding : {TImportEncoding::Utf8, TImportEncoding::GB18030, TImportEncoding::Utf16LE}) {
        SCOPED_TRACE(ImportEncodingName(encoding).toStdString());
        QByteArray encoded = bytes;
        if (encoding == TImportEncoding::GB18030) {
            encoded.clear();
            // The GB18030 copy is put together by hand: D5 C5 is 张, B6 E0 and D0 D0 are 多 and 行,
            // and the digits after the name's first character are plain Latin-1.
            for (const QStringList& record : expected)
                encoded += QByteArray("\xD5\xC5") + record[0].mid(1).toLatin1() + ",\"\xB6\xE0\r\n\xD0\xD0\"\r\n";
        } else if (encoding == TImportEncoding::Utf16LE) {
            encoded = "\xFF\xFE" + Utf16LE(QString::fromUtf8(bytes));
        }
        const TResult r = Read(Write(encoded), u',', TImportEncoding::Detect);
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        EXPECT_EQ(ImportEncodingName(r.Encoding), ImportEncodingName(encoding));
        // A character cut by a read boundary and decoded in two halves would show up here as
        // invalid bytes.
        EXPECT_EQ(r.Invalid, 0);
        EXPECT_TRUE(r.Records == expected);
    }
}

TEST_F(ContactImportReader, FixtureFiles)
{
    const QString dir = TestSupport::SourceDir() + QStringLiteral("/tests/contacts/data/import/");
    struct TCase {
        const char* File;
        TImportEncoding Encoding;
        int Records;     // -1: refused with an error
        qint64 Invalid;
        QChar Separator;
    };
    const TCase cases[] = {
        {"utf8-mark.csv", TImportEncoding::Utf8, 2, 0, u','},
        {"utf8-chinese-header.csv", TImportEncoding::Utf8, 2, 0, u','},
        {"utf16le-tab.csv", TImportEncoding::Utf16LE, 2, 0, u'\t'},
        {"gbk.csv", TImportEncoding::GB18030, 2, 0, u','},
        {"quoted.csv", TImportEncoding::Utf8, 2, 0, u','},
        {"mixed-ends.csv", TImportEncoding::Utf8, 4, 0, u','},
        {"header-only.csv", TImportEncoding::Utf8, 1, 0, u','},
        {"empty-lines.csv", TImportEncoding::Utf8, 5, 0, u','},
        {"unclosed-quote.csv", TImportEncoding::Utf8, -1, 0, u','},
        {"bad-utf8-mark.csv", TImportEncoding::Utf8, 2, 1, u','},
        {"odd-utf16.csv", TImportEncoding::Utf16LE, 1, 1, u','},
        {"dates.csv", TImportEncoding::Utf8, 3, 0, u','},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const TResult r = Read(dir + QLatin1String(c.File), c.Separator);
        // A refused file has no final count or totals to compare, so the loop goes on after
        // checking that there was an error.
        if (c.Records < 0) {
            EXPECT_FALSE(r.Error.isEmpty());
            continue;
        }
        EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        EXPECT_EQ(ImportEncodingName(r.Encoding), ImportEncodingName(c.Encoding));
        // The header line counts as a record, so header-only.csv gives 1.
        EXPECT_EQ(r.Records.size(), c.Records);
        EXPECT_EQ(r.Invalid, c.Invalid);
    }
    // The quoted fields keep their separator, quotes and line break.
    EXPECT_EQ(Read(dir + QStringLiteral("quoted.csv"), u',').Records.value(1),
              (QStringList{"Doe, Jane", "said \"hi\"\r\nnext line"}));
    // value(1) is the first record after the header, and gives an empty list if that record is not
    // there.
    EXPECT_EQ(Read(dir + QStringLiteral("gbk.csv"), u',').Records.value(1), (QStringList{"张三", "北京"}));
}

namespace {

// Finds the VmRSS line, drops its six-character label and takes the first word, the number before
// "kB". Gives 0 when the file cannot be opened or has no such line.
qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

TEST_F(ContactImportReader, AFiftyMegabyteFileIsReadInPieces)
{
    // About 300,000 lines of 30 columns, some quoted with commas and breaks.
    const QString name = FDir.filePath(QStringLiteral("large.csv"));
    qint64 lines = 0;
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray line;
        for (int c = 0; c < 30; ++c)
            line += c % 10 == 3 ? "\"a, b\r\nc\"," : "字段x,";
        // Drops the comma after the last column, which would otherwise add a 31st, empty field.
        line.chop(1);
        line += "\r\n";
        while (file.size() < 50 * 1024 * 1024) {
            QByteArray block;
            for (int i = 0; i < 1000; ++i)
                block += line;
            file.write(block);
            // Counts records, not line ends: columns 3, 13 and 23, counted from 0, each hold a
            // line break inside quotes.
            lines += 1000;
        }
    }
    [[maybe_unused]] const qint64 size = QFileInfo(name).size(); // measured in optimised builds only
    const qint64 before = ResidentKiB();
    // The base is measured after the file is written and before the reader exists, so the
    // difference shows the growth while reading. It must stay under a quarter of the file, about
    // 12.5 MiB for 50 MiB, which a reader holding the whole text would exceed.
    qint64 peak = before;
    TContactTextSource source(name);
    EXPECT_EQ(source.Encoding(), TImportEncoding::Utf8);
    TContactCsvReader reader(source, u',');
    TContactCsvRecord record;
    qint64 records = 0;
    while (reader.Next(record)) {
        ASSERT_EQ(record.Fields.size(), 30);
        // Memory is sampled once in 10,000 records, as opening /proc for each one would slow the
        // loop.
        if (++records % 10000 == 0)
            peak = std::max(peak, ResidentKiB());
    }
    EXPECT_EQ(records, lines);
#if !defined(DAYMARK_SANITIZED)
    // (The address sanitizer keeps freed memory in quarantine, up to 256
    // MiB, so resident memory says nothing about what the reader holds.)
    EXPECT_LT((peak - before) * 1024, size / 4);
#endif
}
