/*
 * Runs a stage through copying, reading back, refusal and schema changes, with sources made in
 * memory or as hand-built reader bytes. The usual path is source, CopyFrom, stage, and then Rows
 * on both sides, so that whole tables are compared as values. One test also reads the stage's
 * database by SQL, to see the stored bytes themselves. Stage files live in a temporary folder that
 * is declared before the stage and so outlives it. A stage takes a file name that does not exist
 * yet and removes its file at the end of its life.
 */
#include "LegacySupport.h"
#include "legacy/LegacyMemDb.h"
#include "legacy/LegacyStage.h"
#include "legacy/LegacyStream.h"
#include "legacy/LegacyStreamDb.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

const QByteArray Key = LegacyTest::StageKey;
using LegacyTest::Rows;
using LegacyTest::TRows;

// One column for each kind a value can have besides Null, and rows picked for the edges: the
// 32-bit integer limits, a zero byte inside binary data, text outside ASCII.
TLegacyMemDb EveryKind()
{
    TLegacyMemDb db;
    db.AddTable(QStringLiteral("Kinds"), {{QStringLiteral("Int"), TLegacyKind::Integer},
                                          {QStringLiteral("Yes"), TLegacyKind::Boolean},
                                          {QStringLiteral("Dbl"), TLegacyKind::Double},
                                          {QStringLiteral("Money"), TLegacyKind::Currency},
                                          {QStringLiteral("When"), TLegacyKind::DateTime},
                                          {QStringLiteral("Txt"), TLegacyKind::Text},
                                          {QStringLiteral("Ole"), TLegacyKind::Binary},
                                          {QStringLiteral("Id"), TLegacyKind::Guid}});
    db.AddRow(QStringLiteral("Kinds"), {-2147483648LL, true, 444.555, 3.5, 27293.0, QStringLiteral("中文 text"),
                                        QByteArray("\0\1\2", 3), QStringLiteral("{22E55988-FD60-4DDF-923E-EEF4BB612CD2}")});
    // Only the Boolean column gets a value here; an empty QVariant everywhere else makes this the
    // row of missing values.
    db.AddRow(QStringLiteral("Kinds"), {QVariant(), false, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // QString() and QByteArray() are empty values inside a QVariant, unlike the QVariant() of the
    // Id column, so empty and missing both take part in the round trip.
    db.AddRow(QStringLiteral("Kinds"), {2147483647LL, false, -0.0, -922337203685477.5808, 2958465.999988426, QString(), QByteArray(), QVariant()});
    // A name that would break a statement built from it.
    db.AddTable(QStringLiteral("x\" ; DROP TABLE Kinds; --"), {{QStringLiteral("a\"b"), TLegacyKind::Text}});
    db.AddRow(QStringLiteral("x\" ; DROP TABLE Kinds; --"), {QStringLiteral("v")});
    return db;
}

// A source whose second table fails half-way.
class TFailingDb : public TLegacyMemDb {
public:
    // The name is matched by LegacyNameEquals; tables other than "Bad" get the plain cursor. "Bad"
    // gets a wrapper that passes on its first row and then throws, so a copy is cut after it has
    // already received data.
    std::unique_ptr<ILegacyCursor> OpenTable(const QString& ATable) override
    {
        if (!LegacyNameEquals(ATable, QStringLiteral("Bad")))
            return TLegacyMemDb::OpenTable(ATable);
        struct TCursor : ILegacyCursor {
            std::unique_ptr<ILegacyCursor> Inner;
            int Rows = 0;
            bool Next() override
            {
                // Counts calls, not rows delivered: call 1 reaches the inner cursor, call 2 throws
                // before it does.
                if (++Rows == 2)
                    throw TLegacyError(QStringLiteral("stream cut"));
                return Inner->Next();
            }
            const TLegacyValue& Value(int AColumn) const override { return Inner->Value(AColumn); }
        };
        auto cursor = std::make_unique<TCursor>();
        cursor->Inner = TLegacyMemDb::OpenTable(ATable);
        return cursor;
    }
};

// The reader's stream of one table "T" with a Text and a Guid column.
QByteArray TextStream(const QList<QByteArray>& ATexts)
{
    // A frame is the tag byte, the payload length in four bytes, lowest byte first, and the
    // payload. The payload "\6Txt" has 4 bytes, so its length is written 04 00 00 00.
    auto frame = [](char ATag, const QByteArray& APayload) {
        QByteArray f(1, ATag);
        for (int i = 0; i < 4; ++i)
            f.append(static_cast<char>((APayload.size() >> (8 * i)) & 0xFF));
        return f + APayload;
    };
    auto u32 = [](quint32 AValue) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b.append(static_cast<char>((AValue >> (8 * i)) & 0xFF));
        return b;
    };
    using namespace LegacyStream;
    QByteArray s = frame(TagHeader, Magic);
    // The row count stands before the table name and is sent again in the TagEnd frame; both come
    // from ATexts.size() and so agree.
    s += frame(TagTable, u32(static_cast<quint32>(ATexts.size())) + "T");
    s += frame(TagColumn, QByteArray(1, 6) + "Txt") + frame(TagColumn, QByteArray(1, 8) + "Id");
    s += frame(TagSchemaEnd, {}) + frame(TagBegin, u32(0));
    // An empty TagRow frame opens each row, then one TagValue frame follows per column in column
    // order. The leading byte repeats the column's kind, 6 or 8, and the same text fills both
    // columns.
    for (const QByteArray& text : ATexts)
        s += frame(TagRow, {}) + frame(TagValue, QByteArray(1, 6) + text) + frame(TagValue, QByteArray(1, 8) + text);
    return s + frame(TagEnd, u32(static_cast<quint32>(ATexts.size()))) + frame(TagFinish, {});
}

class TBytes : public ILegacyByteSource {
public:
    explicit TBytes(QByteArray AData) : FData(std::move(AData)) {}
    // Hands out the data front to back and returns 0 once it is used up. The position never goes
    // back, so a second pass over the same stream needs a new object.
    qint64 Read(char* AData, qint64 AMax) override
    {
        const qint64 n = std::min<qint64>(AMax, FData.size() - FPos);
        std::memcpy(AData, FData.constData() + FPos, static_cast<size_t>(n));
        FPos += n;
        return n;
    }

private:
    QByteArray FData;
    qint64 FPos = 0;
};

} // namespace

// Text from the reader is staged as the UTF-8 that came, and read from the
// stream as a text; both as a UTF-8 decoder reads it: one leading
// byte-order mark is no character, a second one is; broken UTF-8 fails.
TEST(LegacyStage, StreamTextIsStagedAsItsDecoderReadsIt)
{
    // The literals are split before "a" and "b" because these are hex digits and would otherwise
    // be taken into the \xBF escape. The explicit length 4 keeps the zero byte and what follows it
    // in the last text.
    const QList<QByteArray> texts{"\xEF\xBB\xBF" "a", "\xEF\xBB\xBF\xEF\xBB\xBF" "b", "", "\xEF\xBB\xBF", "中文 x\xEF\xBB\xBF", QByteArray("n\0ul", 4)};
    TRows expected;
    for (const QByteArray& text : texts) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString value = decoder.decode(text);
        expected.push_back({TLegacyValue::MakeText(value), TLegacyValue::MakeGuid(value)});
    }
    // Pins the expectation itself: of the two marks in the second text the decoder drops the first
    // and keeps the other as U+FEFF.
    EXPECT_EQ(expected[1][0].Str, QStringLiteral("\uFEFFb"));
    {
        TBytes bytes(TextStream(texts));
        TLegacyStreamDb stream(bytes);
        EXPECT_EQ(Rows(stream, QStringLiteral("T")), expected);
    }
    QTemporaryDir dir;
    TLegacyStage stage(dir.filePath(QStringLiteral("s")), Key);
    {
        TBytes bytes(TextStream(texts));
        TLegacyStreamDb stream(bytes);
        stage.CopyFrom(stream);
        stream.Finish();
    }
    // The stored bytes: those of the texts the stream reads.
    Platform::TSqlStatement staged(stage.Db(), QStringLiteral("SELECT Txt, Id FROM T ORDER BY rowid"));
    // Compares blobs, so a mark that should have gone cannot hide behind a decoder. The first text
    // came as EF BB BF 61 and must be stored as 61 alone.
    for (const std::vector<TLegacyValue>& row : expected) {
        ASSERT_TRUE(staged.Step());
        EXPECT_EQ(staged.ColumnBlob(0), row[0].Str.toUtf8());
        EXPECT_EQ(staged.ColumnBlob(1), row[1].Str.toUtf8());
    }
    EXPECT_FALSE(staged.Step());
    // Three ways to break UTF-8: an overlong zero, an encoded surrogate (U+D800), and a three-byte
    // character cut after two bytes.
    for (const QByteArray& broken : {QByteArray("\xC0\x80"), QByteArray("a\xED\xA0\x80"), QByteArray("\xE4\xB8")}) {
        // The same file name serves every round, which works because the stage of the round before
        // is destroyed, and its file with it, before the next one is made.
        TLegacyStage other(dir.filePath(QStringLiteral("b")), Key);
        // The valid "ok" row comes first, so the failure strikes in the middle of a table, and the
        // table must still be gone afterwards.
        TBytes bytes(TextStream({"ok", broken}));
        TLegacyStreamDb stream(bytes);
        EXPECT_THROW(other.CopyFrom(stream), TLegacyError);
        EXPECT_TRUE(other.TableNames().isEmpty());
    }
}

TEST(LegacyStage, CopiesEveryKindAndReadsItBack)
{
    QTemporaryDir dir;
    TLegacyMemDb source = EveryKind();
    const QString file = dir.filePath(QStringLiteral("GTD.stage"));
    {
        TLegacyStage stage(file, Key);
        // The mask 0x7777 covers the read, write and execute bits of owner, user, group and
        // others, so the comparison also proves that group and others have no access.
        EXPECT_EQ(QFileInfo(file).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        stage.CopyFrom(source);
        EXPECT_EQ(stage.TableNames(), source.TableNames());
        for (const QString& table : source.TableNames()) {
            EXPECT_EQ(stage.Columns(table), source.Columns(table)) << table.toStdString();
            EXPECT_EQ(Rows(stage, table), Rows(source, table)) << table.toStdString();
        }
        // Lookup ignores case but answers with the spelling of the source. For the same reason
        // "kinds" below collides with the table already staged, and the second copy throws.
        EXPECT_EQ(stage.StoredTableName(QStringLiteral("KINDS")), QStringLiteral("Kinds"));
        EXPECT_THROW(stage.CopyFrom(source, {QStringLiteral("kinds")}), TLegacyError);
    }
    // The stage went out of scope with the block above, and its file must go with it.
    EXPECT_FALSE(QFile::exists(file));
}

TEST(LegacyStage, FailedCopyLeavesNothingOfThatSource)
{
    QTemporaryDir dir;
    TFailingDb source;
    source.AddTable(QStringLiteral("Good"), {{QStringLiteral("A"), TLegacyKind::Integer}});
    source.AddRow(QStringLiteral("Good"), {1});
    source.AddTable(QStringLiteral("Bad"), {{QStringLiteral("A"), TLegacyKind::Integer}});
    source.AddRow(QStringLiteral("Bad"), {1});
    source.AddRow(QStringLiteral("Bad"), {2});
    TLegacyStage stage(dir.filePath(QStringLiteral("s")), Key);
    EXPECT_THROW(stage.CopyFrom(source), TLegacyError);
    // "Good" has no error of its own, yet it must be absent too: a copy is kept whole or not at
    // all.
    EXPECT_TRUE(stage.TableNames().isEmpty());
    // The stage stays usable after the failure. Names in the list match without regard to case,
    // one the source lacks is passed over without an error, and "Bad" is left out, so its throwing
    // cursor plays no part.
    stage.CopyFrom(source, {QStringLiteral("good"), QStringLiteral("Missing")});
    EXPECT_EQ(stage.TableNames(), QStringList{QStringLiteral("Good")});
}

TEST(LegacyStage, RefusesAnExistingFileAndValuesOfAnotherKind)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("there"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("user data");
    }
    // The constructor must throw before it touches the file; the bytes are read back below to
    // prove that.
    EXPECT_THROW(TLegacyStage(file, Key), TLegacyError);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("user data"));

    TLegacyMemDb source;
    source.AddTable(QStringLiteral("T"), {{QStringLiteral("A"), TLegacyKind::Integer}});
    // AddValues takes finished values, which lets a Text value into an Integer column; the copy
    // must reject it.
    source.AddValues(QStringLiteral("T"), std::vector<TLegacyValue>{TLegacyValue::MakeText(QStringLiteral("x"))});
    TLegacyStage stage(dir.filePath(QStringLiteral("s")), Key);
    EXPECT_THROW(stage.CopyFrom(source), TLegacyError);
}

TEST(LegacyStage, SchemaChangesKeepKinds)
{
    QTemporaryDir dir;
    TLegacyMemDb source;
    source.AddTable(QStringLiteral("Await"), {{QStringLiteral("AwaitID"), TLegacyKind::Text}});
    source.AddRow(QStringLiteral("Await"), {QStringLiteral("a")});
    TLegacyStage stage(dir.filePath(QStringLiteral("s")), Key);
    stage.CopyFrom(source);
    // The third argument fills the rows that already exist: row "a" gets 44532.5 as a DateTime,
    // not as a bare number.
    stage.AddColumn(QStringLiteral("await"), {QStringLiteral("CreateDT"), TLegacyKind::DateTime}, TLegacyValue::MakeDateTime(44532.5));
    // Column names collide without regard to case, so "createdt" counts as the CreateDT just
    // added.
    EXPECT_THROW(stage.AddColumn(QStringLiteral("Await"), {QStringLiteral("createdt"), TLegacyKind::DateTime}), TLegacyError);
    auto rows = Rows(stage, QStringLiteral("Await"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], TLegacyValue::MakeDateTime(44532.5));
    stage.RenameTable(QStringLiteral("Await"), QStringLiteral("Await2"));
    EXPECT_EQ(stage.TableNames(), QStringList{QStringLiteral("Await2")});
    stage.DropTable(QStringLiteral("AWAIT2"));
    EXPECT_TRUE(stage.TableNames().isEmpty());
}
