// The page scan of the repair (Repair::TPageScan) on pages it is given: a
// task database of the cloud account as a user keeps it, its first page
// and the schema's pages read as empty (nothing names a table's root, and
// nothing is damaged: the free list reads whole), so that each leaf goes
// to its table by what its rows hold alone; and hostile pages, which the
// scan reads without leaving its buffers.
#include "core/recovery/PageScan.h"

#include "platform/SqlCipherPages.h"
#include "RepairFixture.h"

#include <QCryptographicHash>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace RepairFixture;

namespace {

// A file's pages, some read as empty (zeroed) and some as damaged.
class TChangedPages : public Repair::TPageSource {
public:
    TChangedPages(const QString& AFile, QSet<qint64> AEmpty, QSet<qint64> ADamaged)
        : FPages(AFile, TDMSQLite::DatabaseKey()), FEmpty(std::move(AEmpty)), FDamaged(std::move(ADamaged))
    {
    }
    qint64 PageCount() const override { return FPages.PageCount(); }
    int UsableSize() const override { return FPages.UsableSize(); }
    std::optional<QByteArray> Page(qint64 number) const override
    {
        if (FDamaged.contains(number))
            return std::nullopt;
        if (FEmpty.contains(number))
            return QByteArray(UsableSize(), '\0');
        return FPages.Page(number);
    }

private:
    Platform::TCipherPages FPages;
    QSet<qint64> FEmpty;
    QSet<qint64> FDamaged;
};

// Pages given whole: for hostile ones.
class TMemoryPages : public Repair::TPageSource {
public:
    explicit TMemoryPages(std::vector<QByteArray> APages) : FPages(std::move(APages)) {}
    qint64 PageCount() const override { return qint64(FPages.size()); }
    int UsableSize() const override { return 1024; }
    std::optional<QByteArray> Page(qint64 number) const override
    {
        if (number < 1 || number > PageCount())
            return std::nullopt;
        return FPages[size_t(number - 1)];
    }

private:
    std::vector<QByteArray> FPages;
};

// Every table of the file as the repair gives them to the scan, no root
// known.
QList<Repair::TScanTable> Tables(const QString& AFile)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    QList<Repair::TScanTable> tables;
    Platform::TSqlStatement names(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    while (names.Step()) {
        Repair::TScanTable table{names.ColumnText(0), 0, {}, -1, -1, {}};
        Platform::TSqlStatement info(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table.Name));
        int keys = 0;
        while (info.Step()) {
            table.Columns.append({info.ColumnText(1), info.ColumnText(2), info.ColumnInt64(3) != 0, info.ColumnInt64(5) != 0, {}});
            keys += table.Columns.last().Key ? 1 : 0;
        }
        for (int i = 0; i < table.Columns.size(); ++i)
            if (keys == 1 && table.Columns.at(i).Key) {
                if (table.Columns.at(i).Type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    table.RowIdColumn = i;
                else
                    table.KeyColumn = i;
            }
        tables << table;
    }
    return tables;
}

QString Text(const Repair::TValue& AValue)
{
    switch (AValue.Type) {
    case Platform::TSqlStatement::SqlNull: return QStringLiteral("null");
    case Platform::TSqlStatement::SqlInteger: return QString::number(AValue.Integer);
    case Platform::TSqlStatement::SqlFloat: return QString::number(AValue.Real, 'g', 17);
    default: return QString::fromLatin1(QCryptographicHash::hash(AValue.Bytes, QCryptographicHash::Sha1).toHex());
    }
}

// The rows of a table by rowid, each value as text, as SQLite reads them.
std::map<qint64, QStringList> Stored(const QString& AFile, const QString& ATable)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    Platform::TSqlStatement rows(db, QStringLiteral("SELECT rowid, * FROM \"%1\"").arg(ATable));
    std::map<qint64, QStringList> found;
    while (rows.Step()) {
        QStringList values;
        for (int c = 1; c < rows.ColumnCount(); ++c)
            values << Text(Repair::ReadValue(rows, c));
        found[rows.ColumnInt64(0)] = values;
    }
    return found;
}

std::map<qint64, QStringList> Scanned(const std::map<qint64, Repair::TPageRow>& ARows)
{
    std::map<qint64, QStringList> found;
    for (const auto& [rowId, row] : ARows) {
        QStringList values;
        for (const Repair::TValue& value : row.Values)
            values << Text(value);
        found[rowId] = values;
    }
    return found;
}

// SQLite's 9-byte variable-length integer of a 64-bit value.
QByteArray Varint9(quint64 AValue)
{
    QByteArray bytes(9, '\0');
    bytes[8] = char(AValue & 0xFF);
    AValue >>= 8;
    for (int i = 7; i >= 0; --i) {
        bytes[i] = char(0x80 | (AValue & 0x7F));
        AValue >>= 7;
    }
    return bytes;
}

} // namespace

// Twenty contacts with their photos, remarks and categories and twenty
// tasks with their summaries, nothing naming the tables' roots: each leaf
// goes to the table its rows fit by the declared types of its columns (a
// photo's blob fits no number column of another table of six columns), and
// of the tables alike (a summary, a remark, a category link) to the one
// whose every reference is a key the file holds, where the tables of those
// keys read whole. The contacts' page damaged as well, nothing tells a
// remark or a link from a summary: their rows are put into no table, with
// the three tables they may be rows of.
TEST(PageScan, EachLeafGoesToTheTableItsRowsTellWithoutItsRoot)
{
    QTemporaryDir root;
    const QString appDir = GetAppDir();
    const QString home = root.filePath(QStringLiteral("home"));
    SetAppDir(home);
    QList<TLargeValue> values;
    MakeHome(home, values);
    SetAppDir(appDir);
    const QString file = CloudFile(home, "Task.db");
    WritePeople(file);
    const QList<qint64> schema = SchemaPages(file);
    ASSERT_GE(schema.size(), 3);
    QSet<qint64> empty{1};
    for (const qint64 page : schema)
        empty.insert(page);
    const QList<Repair::TScanTable> tables = Tables(file);
    const QStringList alike{QStringLiteral("TaskSummary"), QStringLiteral("ContactRemark"), QStringLiteral("ContactCategoryLink")};
    const QStringList placed{QStringLiteral("ContactImage"), QStringLiteral("Task"),         QStringLiteral("ContactMain"),
                             QStringLiteral("ContactPhone"), QStringLiteral("TaskCirculate"), QStringLiteral("Dream"),
                             QStringLiteral("ContactCategory")};

    const struct {
        const char* Name;
        QSet<qint64> Damaged;
        // The tables alike are told apart.
        bool Told;
    } cases[] = {
        {"nothing damaged", {}, true},
        {"the contacts' page damaged", {RootPage(file, QStringLiteral("ContactMain"))}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Repair::TPageScan scan(std::make_unique<TChangedPages>(file, empty, c.Damaged));
        scan.Scan(tables, {});
        EXPECT_TRUE(scan.FreeListWhole());
        for (const QString& table : placed) {
            if (table == QLatin1String("ContactMain") && !c.Damaged.isEmpty())
                continue;
            EXPECT_EQ(Scanned(scan.TakeRows(table)), Stored(file, table)) << table.toStdString();
        }
        if (c.Told) {
            for (const QString& table : alike)
                EXPECT_EQ(Scanned(scan.TakeRows(table)), Stored(file, table)) << table.toStdString();
            EXPECT_EQ(scan.UnmatchedRows(), 0);
            continue;
        }
        // Kept apart, each leaf with the three tables.
        qint64 apart = 0;
        for (const Repair::TUnplacedRows& leaf : scan.Unplaced()) {
            QStringList mayBelong = leaf.MayBelong;
            mayBelong.sort();
            QStringList expected = alike;
            expected.sort();
            EXPECT_EQ(mayBelong, expected);
            apart += qint64(leaf.Rows.size());
        }
        qint64 rows = 0;
        for (const QString& table : alike) {
            EXPECT_TRUE(scan.TakeRows(table).empty()) << table.toStdString();
            rows += qint64(Stored(file, table).size());
        }
        EXPECT_EQ(apart, rows);
        EXPECT_EQ(scan.UnmatchedRows(), rows);
    }
}

// Leaves no root reaches whose records say what no record holds: a serial
// type that is negative (a length below zero), lengths past the page, a
// header longer than its record, cells past the page's end, a free list
// that lists itself. The scan reads each without leaving its buffers (the
// sanitizer build checks every read) and keeps apart what fits nothing.
TEST(PageScan, HostilePagesAreReadWithinTheirBytes)
{
    // A table leaf of one cell holding the record's payload.
    const auto leaf = [](const QByteArray& APayload, qint64 ARowId = 7) {
        QByteArray page(1024, 'A');
        const int cell = 600;
        QByteArray bytes;
        bytes += char(APayload.size() < 128 ? APayload.size() : 127);
        bytes += char(ARowId);
        bytes += APayload;
        page.replace(cell, bytes.size(), bytes);
        page[0] = char(0x0D);
        page[1] = page[2] = 0;
        page[3] = 0;
        page[4] = 1;
        page[5] = char(cell >> 8);
        page[6] = char(cell & 0xFF);
        page[7] = 0;
        page[8] = char(cell >> 8);
        page[9] = char(cell & 0xFF);
        return page;
    };
    // The first page: SQLite's header, a free list whose trunk lists
    // itself, and an empty schema leaf.
    QByteArray first(1024, '\0');
    first.replace(0, 16, QByteArray("SQLite format 3", 16));
    first[32 + 3] = 2;
    first[36 + 3] = 5;
    first[100] = char(0x0D);
    QByteArray trunk(1024, '\xFF');
    trunk.replace(0, 12, QByteArray("\0\0\0\2\0\0\0\1\0\0\0\2", 12));
    const QByteArray negative = QByteArray(1, char(20)) + Varint9(quint64(-413)) + Varint9(quint64(-413)) + char(1) + "BBBBBBBB";
    const QByteArray tooLong = QByteArray(1, char(3)) + char(0x81) + char(0x7F) + "short";
    const QByteArray headerPastEnd = QByteArray(1, char(90)) + char(13) + "x";
    QByteArray cellsPastEnd = leaf({});
    cellsPastEnd[3] = char(0x7F);
    cellsPastEnd[4] = char(0xFF);
    QByteArray interior(1024, '\0');
    interior[0] = char(0x05);
    interior[4] = 2;
    interior[8] = char(0x7F);
    interior[9] = interior[10] = interior[11] = char(0xFF);
    interior[12] = char(0x03);
    interior[13] = char(0xF0);
    interior[14] = char(0xFF);
    interior[15] = char(0xFF);
    const std::vector<QByteArray> pages{first,        trunk, leaf(negative), leaf(tooLong), leaf(headerPastEnd),
                                        cellsPastEnd, interior};
    const QList<Repair::TScanTable> tables{
        {QStringLiteral("Note"), 0, {{QStringLiteral("Subject"), QStringLiteral("TEXT"), false, false, {}},
                                     {QStringLiteral("Count"), QStringLiteral("INT"), false, false, {}}},
         -1, -1, {}},
        {QStringLiteral("Picture"), 0, {{QStringLiteral("Data"), QStringLiteral("BLOB"), false, false, {}}}, -1, -1, {}}};
    Repair::TPageScan scan(std::make_unique<TMemoryPages>(pages));
    scan.Scan(tables, {});
    EXPECT_TRUE(scan.FirstPageReads());
    EXPECT_FALSE(scan.FreeListWhole());
    // Nothing read of those records is a value past its bytes.
    for (const QString& table : {QStringLiteral("Note"), QStringLiteral("Picture")})
        for (const auto& [rowId, row] : scan.TakeRows(table)) {
            EXPECT_FALSE(row.Whole) << table.toStdString() << ' ' << rowId;
            for (const Repair::TValue& value : row.Values)
                EXPECT_LE(value.Bytes.size(), 1024);
        }
    for (const Repair::TUnplacedRows& apart : scan.Unplaced())
        for (const Repair::TPageRow& row : apart.Rows)
            for (const Repair::TValue& value : row.Values)
                EXPECT_LE(value.Bytes.size(), 1024);
}
