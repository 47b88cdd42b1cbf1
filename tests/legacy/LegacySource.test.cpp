/*
 * Checks that TLegacySource copies Access files into a TLegacyStage through a separate reader
 * process, and that a failure leaves the stage empty. Input comes from fixture files, from files
 * written by TJetWriter and from deliberately damaged copies; results are read back with Rows()
 * and compared as typed values. The reader program and the idle timeout are static settings that
 * some tests replace, so the fixture sets both again before each test. A written file must be
 * finished before it is staged, and each run gets a new stage.
 */
#include "LegacySupport.h"
#include "TestSupport.h"
#include "legacy/LegacySource.h"
#include "legacy/LegacyStage.h"
#include "support/JetWriter.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace LegacyTest;

namespace {

using V = TLegacyValue;

class LegacySourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Set for each test, because the tests of hanging and cut readers put scripts in its
        // place.
        TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
        TLegacySource::SetIdleTimeout(60000);
    }
    std::unique_ptr<TLegacyStage> NewStage()
    {
        // The counter gives every stage its own path, so a test can hold several and a failed one
        // never leaves data for the next.
        return std::make_unique<TLegacyStage>(FDir.filePath(QStringLiteral("stage%1").arg(FStages++)), StageKey);
    }
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    QTemporaryDir FDir;
    int FStages = 0;
};

double Ole(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0, int ASecond = 0)
{
    // Days since 1899-12-30 plus the fraction of the day: 1969-12-31 12:00 gives 25568.5.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(AYear, AMonth, ADay))) + (AHour * 3600 + AMinute * 60 + ASecond) / 86400.0;
}

} // namespace

TEST_F(LegacySourceTest, RealJet4AndJet3FilesGiveTheirTypedValues)
{
    // Byte, integer and long columns all arrive as the one Integer kind, and a currency of 3.5 as
    // 35000 units of 1/10000.
    const std::vector<V> first{V::MakeText(QStringLiteral("abcdefg")), V::MakeText(QStringLiteral("hijklmnop")), V::MakeInteger(2),
                               V::MakeInteger(222), V::MakeInteger(333333333), V::MakeDouble(444.555), V::MakeDateTime(27293.0),
                               V::MakeCurrency(35000), V::MakeBoolean(true)};
    const std::vector<V> second{V::MakeText(QStringLiteral("a")), V::MakeText(QStringLiteral("b")), V::MakeInteger(0), V::MakeInteger(0),
                                V::MakeInteger(0), V::MakeDouble(0.0), V::MakeDateTime(29932.0), V::MakeCurrency(0), V::MakeBoolean(false)};
    for (const char* file : {"V2000-test.mdb", "V1997-test.mdb"}) {
        auto stage = NewStage();
        // The filter "table1" finds "Table1", and the stage keeps the file's own spelling. Without
        // a filter the Jet 4 file yields four tables, as the read-only test further down expects.
        TLegacySource::StageFile(Fixture(file), *stage, {QStringLiteral("table1")});
        EXPECT_EQ(stage->TableNames(), QStringList{QStringLiteral("Table1")}) << file;
        TRows rows = Rows(*stage, QStringLiteral("Table1"));
        ASSERT_EQ(rows.size(), 2u) << file;
        // The order of the two rows is not part of the check, so they are brought into the
        // expected order first.
        if (rows[0][0].Str != QStringLiteral("abcdefg"))
            std::swap(rows[0], rows[1]);
        EXPECT_EQ(rows[0], first) << file;
        EXPECT_EQ(rows[1], second) << file;
    }
}

TEST_F(LegacySourceTest, PasswordFileReadsWithoutThePasswordAndTheEmptyFileListsNoTable)
{
    for (const char* file : {"V2000_with-password.mdb", "V2000_no-password.mdb"}) {
        auto stage = NewStage();
        TLegacySource::StageFile(Fixture(file), *stage);
        const TRows rows = Rows(*stage, QStringLiteral("Table1"));
        ASSERT_EQ(rows.size(), 3u) << file;
        EXPECT_EQ(rows[0][1].Str, QStringLiteral("One"));
        EXPECT_EQ(rows[1][1].Str, QStringLiteral("Two"));
        EXPECT_EQ(rows[2][1].Str, QStringLiteral("Three"));
    }
    // A database without user tables is a valid source: staging succeeds and lists nothing, unlike
    // a file of zero bytes, which is treated as damaged.
    auto stage = NewStage();
    TLegacySource::StageFile(Fixture("V2000-empty.mdb"), *stage);
    EXPECT_TRUE(stage->TableNames().isEmpty());
}

TEST_F(LegacySourceTest, WrittenFileStagesValueForValue)
{
    const QString file = Path(QStringLiteral("written.mdb"));
    // Longer than a 4096-byte page, as is the binary value below, so both values have to be put
    // together from several pages.
    const QString memo(20000, QChar(u'z'));
    QByteArray ole(5 * 1000 * 1000, '\0');
    // A pattern that runs through all 256 byte values before repeating, so that a lost, swapped or
    // shifted piece would show; i = 37 gives 259 & 255 = 3.
    for (int i = 0; i < ole.size(); ++i)
        ole[i] = static_cast<char>((i * 7) & 0xFF);
    const QString chinese = QStringLiteral("计划：完成“项目”");
    {
        // The block ends the writer's life before the file is read.
        TJetWriter w(file);
        w.BeginTable(QStringLiteral("Kinds"), {{QStringLiteral("Txt"), TJetType::Text, 100},
                                               {QStringLiteral("Memo"), TJetType::Memo},
                                               {QStringLiteral("Byte"), TJetType::Byte},
                                               {QStringLiteral("Int"), TJetType::Integer},
                                               {QStringLiteral("Long"), TJetType::Long},
                                               {QStringLiteral("Yes"), TJetType::YesNo},
                                               {QStringLiteral("When"), TJetType::DateTime},
                                               {QStringLiteral("Dbl"), TJetType::Double},
                                               {QStringLiteral("Money"), TJetType::Currency},
                                               {QStringLiteral("Ole"), TJetType::Ole}});
        // Limits of the types: the largest byte, the smallest 16-bit and 32-bit integers, and the
        // first second after the OLE epoch. The smallest 32-bit number is written as a
        // subtraction, the usual way to spell the lowest value of a signed type.
        w.AddRow({chinese, memo, 255, -32768, -2147483647LL - 1, true, Ole(1899, 12, 30, 0, 0, 1), 444.555,
                  TJetWriter::CurrencyUnits(35000), ole});
        // NULL in every column except the Yes/No one, which has no NULL in Jet and is stored as
        // false.
        w.AddRow({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), false, QVariant(), QVariant(), QVariant(), QVariant()});
        // Empty text, unlike the NULL of the row before; the two must stay distinct in the stage.
        w.AddRow({QString(), QStringLiteral("短"), 0, 32767, 2147483647LL, false, Ole(1969, 12, 31, 12), -1.5e300,
                  TJetWriter::CurrencyUnits(-9223372036854775807LL), QByteArray("x")});
        // 3000 Chinese characters take 6000 bytes in UTF-16, so this memo also exceeds one page,
        // now with text that has no one-byte form.
        w.AddRow({QStringLiteral("07:00"), QString(3000, QChar(u'长')), 1, 1, 1, true, Ole(2021, 12, 2, 7), 0.0, TJetWriter::CurrencyUnits(1),
                  QByteArray(3000, 'y')});
        w.AddRow({QStringLiteral("end"), QVariant(), 1, 1, 1, true, Ole(9999, 12, 31), 0.0, TJetWriter::CurrencyUnits(1), QVariant()});
        w.Finish();
    }
    auto stage = NewStage();
    TLegacySource::StageFile(file, *stage);
    const TRows rows = Rows(*stage, QStringLiteral("Kinds"));
    ASSERT_EQ(rows.size(), 5u);
    const TRows expected{
        {V::MakeText(chinese), V::MakeText(memo), V::MakeInteger(255), V::MakeInteger(-32768), V::MakeInteger(-2147483648LL),
         V::MakeBoolean(true), V::MakeDateTime(Ole(1899, 12, 30, 0, 0, 1)), V::MakeDouble(444.555), V::MakeCurrency(35000), V::MakeBinary(ole)},
        {V(), V(), V(), V(), V(), V::MakeBoolean(false), V(), V(), V(), V()},
        {V::MakeText(QString()), V::MakeText(QStringLiteral("短")), V::MakeInteger(0), V::MakeInteger(32767), V::MakeInteger(2147483647LL),
         V::MakeBoolean(false), V::MakeDateTime(Ole(1969, 12, 31, 12)), V::MakeDouble(-1.5e300), V::MakeCurrency(-9223372036854775807LL),
         V::MakeBinary(QByteArray("x"))},
        {V::MakeText(QStringLiteral("07:00")), V::MakeText(QString(3000, QChar(u'长'))), V::MakeInteger(1), V::MakeInteger(1),
         V::MakeInteger(1), V::MakeBoolean(true), V::MakeDateTime(Ole(2021, 12, 2, 7)), V::MakeDouble(0.0), V::MakeCurrency(1),
         V::MakeBinary(QByteArray(3000, 'y'))},
        {V::MakeText(QStringLiteral("end")), V(), V::MakeInteger(1), V::MakeInteger(1), V::MakeInteger(1), V::MakeBoolean(true),
         V::MakeDateTime(Ole(9999, 12, 31)), V::MakeDouble(0.0), V::MakeCurrency(1), V()},
    };
    // Compared cell by cell, so that a failure names its row and column instead of printing whole
    // rows with megabytes of data.
    for (size_t r = 0; r < expected.size(); ++r)
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(rows[r][c], expected[r][c]) << "row " << r << " column " << c;
    // The seconds of 2021-12-02 07:00 UTC and of noon on 1969-12-31: the dates must survive the
    // file and the stage precisely enough to convert exactly.
    EXPECT_EQ(LegacyDateToSeconds(rows[3][6]), 1638428400);
    EXPECT_EQ(LegacyDateToSeconds(rows[2][6]), -43200);
    const QString cross = CrossCheck(file, *stage);
    // An answer starting with "skip:" means that the comparison could not be made, and an empty
    // one that it found no difference. It stands last because GTEST_SKIP leaves the test, after
    // the checks above have already run.
    if (cross.startsWith(QStringLiteral("skip:")))
        GTEST_SKIP() << cross.toStdString();
    EXPECT_EQ(cross, QString());
}

TEST_F(LegacySourceTest, ManyColumnsAndPagesOfRows)
{
    // A definition over several pages (98 columns, as the contacts table
    // has) and rows over many data pages.
    const QString file = Path(QStringLiteral("wide.mdb"));
    std::vector<TJetColumn> columns;
    // Even columns are text and odd ones are long integers, so the rows mix values of fixed and
    // variable length.
    for (int i = 0; i < 98; ++i)
        columns.push_back({QStringLiteral("LinkmanColumn%1").arg(i), i % 2 ? TJetType::Long : TJetType::Text, 20});
    {
        TJetWriter w(file);
        w.BeginTable(QStringLiteral("Linkman"), columns);
        for (int r = 0; r < 2000; ++r) {
            QVariantList row;
            // Every cell is unique, since i stays below 100: row 1999, column 97 holds 1999 * 100
            // + 97 = 199997. A value read from the wrong row or column therefore cannot match.
            for (int i = 0; i < 98; ++i)
                row << (i % 2 ? QVariant(r * 100 + i) : QVariant(QStringLiteral("r%1c%2").arg(r).arg(i)));
            w.AddRow(row);
        }
        w.Finish();
    }
    auto stage = NewStage();
    TLegacySource::StageFile(file, *stage);
    const TRows rows = Rows(*stage, QStringLiteral("Linkman"));
    ASSERT_EQ(rows.size(), 2000u);
    EXPECT_EQ(stage->Columns(QStringLiteral("Linkman")).size(), 98u);
    EXPECT_EQ(rows[1999][97], V::MakeInteger(199997));
    EXPECT_EQ(rows[1234][96], V::MakeText(QStringLiteral("r1234c96")));
    const QString cross = CrossCheck(file, *stage);
    if (cross.startsWith(QStringLiteral("skip:")))
        GTEST_SKIP() << cross.toStdString();
    EXPECT_EQ(cross, QString());
}

namespace {

QByteArray ReadAll(const QString& AFile)
{
    QFile f(AFile);
    // A file that cannot be opened reads as empty; callers notice through their own checks of size
    // or content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& AFile, const QByteArray& ABytes)
{
    QFile f(AFile);
    // A failed ASSERT leaves only this function, so the calling test goes on with the file
    // missing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ABytes);
}

} // namespace

TEST_F(LegacySourceTest, DamagedSourcesEndInTheErrorNamingTheFile)
{
    const QByteArray withPassword = ReadAll(Fixture("V2000_with-password.mdb"));
    // 82 pages of 4096 bytes. The cuts and patches below use fixed offsets, which make sense only
    // for exactly this file.
    ASSERT_EQ(withPassword.size(), 335872);
    // A written file with a chained memo and a table with usage maps to
    // damage.
    const QString written = Path(QStringLiteral("base.mdb"));
    {
        TJetWriter w(written);
        w.BeginTable(QStringLiteral("T"), {{QStringLiteral("A"), TJetType::Long}, {QStringLiteral("M"), TJetType::Memo}});
        // 20,000 letters do not fit one page, so the memo is stored as a chain that can be damaged
        // below.
        w.AddRow({1, QString(20000, QChar(u'a'))});
        w.Finish();
    }
    const QByteArray base = ReadAll(written);

    struct TCase {
        QString Name;
        std::function<void(const QString&)> Make;
    };
    // The bytes are captured by value, so each case keeps its own copy until it runs.
    auto bytes = [](QByteArray AData) { return [AData](const QString& APath) { WriteAll(APath, AData); }; };
    QByteArray magic = withPassword;
    magic[5] = 'X';
    QByteArray flipped = withPassword;
    // A single byte inside page 4, at offset 0x37; file size and header stay as they were.
    flipped[0x4037] = 0x3D;
    QByteArray notPages = withPassword;
    // One byte too many, so the size is no longer a multiple of 4096.
    notPages.append('\0');
    // The table's usage map (page 4, row 0) lists only page 4: itself.
    QByteArray selfMap = base;
    {
        // The row's position is a little-endian 16-bit number at offset 14 of the page. The casts
        // to uchar keep bytes above 127 from being sign-extended into a wrong offset.
        const int row = static_cast<uchar>(selfMap[4 * 4096 + 14]) | (static_cast<uchar>(selfMap[4 * 4096 + 15]) << 8);
        // Type 0, start page 4 in four little-endian bytes, then a bitmap whose lowest bit marks
        // the start page itself. The explicit length is needed because the data contains zero
        // bytes.
        const QByteArray map("\x00\x04\x00\x00\x00\x01", 6);
        selfMap.replace(4 * 4096 + row, 6, map);
    }
    // The memo's header claims 1 GiB.
    QByteArray hugeMemo = base;
    {
        const QByteArray head("\x22\x4E\x00\x00", 4); // 20,002 bytes, chained
        // The search starts at page 3, so equal bytes in the first three pages are not hit.
        const qsizetype at = hugeMemo.indexOf(head, 3 * 4096);
        ASSERT_GT(at, 0);
        // 0x3FFFFFFF is 1 GiB less one byte. The two top bits stay clear, so the value still
        // counts as chained and only its length is false.
        hugeMemo.replace(at, 4, QByteArray("\xFF\xFF\xFF\x3F", 4));
    }
    // 40000 and 200000 cut inside a page, while 40960 is exactly ten pages, so the file's size
    // alone does not reveal the loss. The fifo would block a plain open, and /dev/zero never ends.
    // The sparse file is extended by truncate and takes hardly any disk space; off_t is applied
    // before the shift because 3 << 30 overflows a 32-bit int.
    const std::vector<TCase> cases{
        {QStringLiteral("empty"), bytes({})},
        {QStringLiteral("100 bytes"), bytes(withPassword.left(100))},
        {QStringLiteral("cut at 40000"), bytes(withPassword.left(40000))},
        {QStringLiteral("cut at 200000"), bytes(withPassword.left(200000))},
        {QStringLiteral("cut at a page"), bytes(withPassword.left(40960))},
        {QStringLiteral("not whole pages"), bytes(notPages)},
        {QStringLiteral("magic changed"), bytes(magic)},
        {QStringLiteral("one byte changed"), bytes(flipped)},
        {QStringLiteral("usage map of itself"), bytes(selfMap)},
        {QStringLiteral("memo of 1 GiB"), bytes(hugeMemo)},
        {QStringLiteral("folder"), [](const QString& APath) { ASSERT_TRUE(QDir().mkpath(APath)); }},
        {QStringLiteral("fifo"), [](const QString& APath) { ASSERT_EQ(mkfifo(QFile::encodeName(APath).constData(), 0600), 0); }},
        {QStringLiteral("link to /dev/zero"), [](const QString& APath) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), APath)); }},
        {QStringLiteral("3 GiB sparse"), [withPassword](const QString& APath) {
             WriteAll(APath, withPassword.left(4096));
             ASSERT_EQ(truncate(QFile::encodeName(APath).constData(), off_t(3) << 30), 0);
         }},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // A folder for each case, so the file can be called GTD.mdb every time and its path still
        // tells the cases apart in the error.
        const QDir dir(Path(QStringLiteral("case%1").arg(n++)));
        ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
        const QString file = dir.filePath(QStringLiteral("GTD.mdb"));
        c.Make(file);
        // Only regular files below 1 GiB are hashed: reading the fifo would block, /dev/zero would
        // not end and the sparse file would take long.
        const QByteArray before = QFileInfo(file).isFile() && QFileInfo(file).size() < (1 << 30) ? Checksum(file) : QByteArray();
        auto stage = NewStage();
        QElapsedTimer timer;
        timer.start();
        try {
            TLegacySource::StageFile(file, *stage);
            ADD_FAILURE() << c.Name.toStdString() << ": no error";
        } catch (const TLegacyError& e) {
            // Whatever the damage, the user gets the same message with the file's path, never a
            // detail of the reader.
            EXPECT_EQ(e.Message(), TLegacySource::DamagedError(file).Message()) << c.Name.toStdString();
            EXPECT_TRUE(e.Message().contains(file)) << c.Name.toStdString();
        }
        // Equal to the idle timeout set in SetUp, so a case that merely waited for that timeout
        // would fail here.
        EXPECT_LT(timer.elapsed(), 60000) << c.Name.toStdString();
        EXPECT_TRUE(stage->TableNames().isEmpty()) << c.Name.toStdString();
        if (!before.isEmpty()) {
            EXPECT_EQ(Checksum(file), before) << c.Name.toStdString();
        }
    }
}

TEST_F(LegacySourceTest, ASilentReaderIsStoppedAfterTheIdleTime)
{
    // A reader that never writes: "sleep" stands in for a hung child.
    const QString script = Path(QStringLiteral("hang.sh"));
    // exec puts sleep in the place of the shell, so stopping the started process stops sleep
    // itself and leaves no child behind.
    WriteAll(script, "#!/bin/sh\nexec sleep 30\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TLegacySource::SetReaderProgram(script);
    TLegacySource::SetIdleTimeout(300);
    auto stage = NewStage();
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(TLegacySource::StageFile(Fixture("V2000-test.mdb"), *stage), TLegacyError);
    // Far above the 300 ms timeout but well below the 30 seconds of sleep, which shows that the
    // reader was stopped and not waited for.
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_F(LegacySourceTest, ReadOnlySourceFolderIsNeverWritten)
{
    const QString folder = Path(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/GTD.mdb");
    ASSERT_TRUE(QFile::copy(Fixture("V2000-test.mdb"), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    // Without write permission on the folder, no lock or temporary file can be created beside the
    // source. The checks below do not rely on that alone, since permissions do not bind a root
    // user.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
    const QByteArray before = Checksum(file);
    auto stage = NewStage();
    TLegacySource::StageFile(file, *stage);
    EXPECT_EQ(stage->TableNames().size(), 4);
    EXPECT_EQ(Checksum(file), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("GTD.mdb")});
    // Write permission is needed again so that the temporary folder can be removed with its
    // contents.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(LegacySourceTest, AReaderCutOrKilledAtAnyMomentLeavesAnEmptyStage)
{
    // The reader's stream cut after N bytes (as by a kill), and the reader
    // killed by a signal part-way: each ends in the damaged-file error and
    // stages nothing; the next run on the same file stages it whole.
    const QString file = Path(QStringLiteral("kill.mdb"));
    {
        TJetWriter w(file);
        w.BeginTable(QStringLiteral("T"), {{QStringLiteral("A"), TJetType::Long}, {QStringLiteral("M"), TJetType::Memo}});
        // The memos alone hold 194,850 characters (lengths 500 to 799), more than the largest cut
        // of 150000, so every cut falls inside the stream.
        for (int i = 0; i < 300; ++i)
            w.AddRow({i, QString(500 + i, QChar(u'm'))});
        w.Finish();
    }
    const QString cut = Path(QStringLiteral("cut.sh"));
    // A pipeline returns the status of its last command, here head, so this script reports success
    // although the data is cut. The loss must be recognised from the stream itself.
    WriteAll(cut, QByteArray("#!/bin/sh\n\"") + DAYMARK_LEGACY_READER + "\" \"$@\" | head -c \"$CUT_AT\"\n");
    const QString killed = Path(QStringLiteral("killed.sh"));
    // Here $$ is the script's own process even inside the braces, so it dies by a signal after
    // passing on the first bytes.
    WriteAll(killed, QByteArray("#!/bin/sh\n\"") + DAYMARK_LEGACY_READER + "\" \"$@\" | { head -c \"$CUT_AT\"; kill -9 $$; }\n");
    for (const QString& script : {cut, killed})
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& script : {cut, killed}) {
        TLegacySource::SetReaderProgram(script);
        for (int at : {0, 3, 5, 17, 40, 200, 1000, 5000, 20000, 100000, 150000}) {
            // The script inherits CUT_AT from this process, so it has to be set before StageFile
            // starts it.
            TestSupport::ScopedEnv env("CUT_AT", QByteArray::number(at));
            auto stage = NewStage();
            EXPECT_THROW(TLegacySource::StageFile(file, *stage), TLegacyError) << script.toStdString() << " " << at;
            EXPECT_TRUE(stage->TableNames().isEmpty()) << at;
        }
    }
    TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
    // The same file again with the real reader: the failed runs must not have changed it.
    auto stage = NewStage();
    TLegacySource::StageFile(file, *stage);
    EXPECT_EQ(Rows(*stage, QStringLiteral("T")).size(), 300u);
}
