#include "LegacySupport.h"
#include "legacy/LegacyMemDb.h"
#include "legacy/LegacyStage.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray Key = LegacyTest::StageKey;
using LegacyTest::Rows;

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
    db.AddRow(QStringLiteral("Kinds"), {QVariant(), false, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    db.AddRow(QStringLiteral("Kinds"), {2147483647LL, false, -0.0, -922337203685477.5808, 2958465.999988426, QString(), QByteArray(), QVariant()});
    // A name that would break a statement built from it.
    db.AddTable(QStringLiteral("x\" ; DROP TABLE Kinds; --"), {{QStringLiteral("a\"b"), TLegacyKind::Text}});
    db.AddRow(QStringLiteral("x\" ; DROP TABLE Kinds; --"), {QStringLiteral("v")});
    return db;
}

// A source whose second table fails half-way.
class TFailingDb : public TLegacyMemDb {
public:
    std::unique_ptr<ILegacyCursor> OpenTable(const QString& ATable) override
    {
        if (!LegacyNameEquals(ATable, QStringLiteral("Bad")))
            return TLegacyMemDb::OpenTable(ATable);
        struct TCursor : ILegacyCursor {
            std::unique_ptr<ILegacyCursor> Inner;
            int Rows = 0;
            bool Next() override
            {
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

} // namespace

TEST(LegacyStage, CopiesEveryKindAndReadsItBack)
{
    QTemporaryDir dir;
    TLegacyMemDb source = EveryKind();
    const QString file = dir.filePath(QStringLiteral("GTD.stage"));
    {
        TLegacyStage stage(file, Key);
        EXPECT_EQ(QFileInfo(file).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        stage.CopyFrom(source);
        EXPECT_EQ(stage.TableNames(), source.TableNames());
        for (const QString& table : source.TableNames()) {
            EXPECT_EQ(stage.Columns(table), source.Columns(table)) << table.toStdString();
            EXPECT_EQ(Rows(stage, table), Rows(source, table)) << table.toStdString();
        }
        EXPECT_EQ(stage.StoredTableName(QStringLiteral("KINDS")), QStringLiteral("Kinds"));
        EXPECT_THROW(stage.CopyFrom(source, {QStringLiteral("kinds")}), TLegacyError);
    }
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
    EXPECT_TRUE(stage.TableNames().isEmpty());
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
    EXPECT_THROW(TLegacyStage(file, Key), TLegacyError);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("user data"));

    TLegacyMemDb source;
    source.AddTable(QStringLiteral("T"), {{QStringLiteral("A"), TLegacyKind::Integer}});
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
    stage.AddColumn(QStringLiteral("await"), {QStringLiteral("CreateDT"), TLegacyKind::DateTime}, TLegacyValue::MakeDateTime(44532.5));
    EXPECT_THROW(stage.AddColumn(QStringLiteral("Await"), {QStringLiteral("createdt"), TLegacyKind::DateTime}), TLegacyError);
    auto rows = Rows(stage, QStringLiteral("Await"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], TLegacyValue::MakeDateTime(44532.5));
    stage.RenameTable(QStringLiteral("Await"), QStringLiteral("Await2"));
    EXPECT_EQ(stage.TableNames(), QStringList{QStringLiteral("Await2")});
    stage.DropTable(QStringLiteral("AWAIT2"));
    EXPECT_TRUE(stage.TableNames().isEmpty());
}
