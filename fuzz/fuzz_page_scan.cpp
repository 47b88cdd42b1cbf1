// Fuzz target: the repair's page scan (core/recovery/PageScan.h) on pages
// of arbitrary bytes, as a damaged database file may hold them once they
// decrypt.
//
// The input: its first byte tells whether the tables' roots are given
// (bit 0) or to be found from the schema's rows; the next twelve bytes are
// the roots of the tables and indexes below (0: not known); the rest is cut
// into pages of 512 bytes (the last one filled up with zeros), a page whose
// last byte is 0xDD reading as damaged. The tables are shaped as the task
// database's: texts, numbers and a blob, keys and references, tables alike
// and one of a rowid key.
//
// Besides crashes, hangs and unbounded memory it fails when a value read
// holds more bytes than the input, or a row is counted twice.
#include "core/recovery/PageScan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int PageBytes = 512;
constexpr int Header = 13;

class TFuzzPages : public Repair::TPageSource {
public:
    explicit TFuzzPages(QByteArray bytes) : FBytes(std::move(bytes)) {}
    qint64 PageCount() const override { return (FBytes.size() + PageBytes - 1) / PageBytes; }
    int UsableSize() const override { return PageBytes; }
    std::optional<QByteArray> Page(qint64 number) const override
    {
        if (number < 1 || number > PageCount())
            return std::nullopt;
        QByteArray page = FBytes.mid((number - 1) * PageBytes, PageBytes);
        page.append(QByteArray(PageBytes - page.size(), '\0'));
        if (static_cast<unsigned char>(page.back()) == 0xDD)
            return std::nullopt;
        return page;
    }

private:
    QByteArray FBytes;
};

Repair::TColumn Column(const char* name, const char* type, bool key = false)
{
    return {QLatin1String(name), QLatin1String(type), false, key, {}};
}

QList<Repair::TScanTable> Tables(const unsigned char* roots, bool given)
{
    const auto root = [&](int i) { return given ? qint64(roots[i]) : 0; };
    QList<Repair::TScanTable> tables{
        {QStringLiteral("Task"),
         root(0),
         {Column("TaskID", "NVARCHAR(36)", true), Column("Subject", "NTEXT"), Column("GTDType", "INT"),
          Column("ParentID", "NVARCHAR(36)"), Column("DeleteFlag", "INT"), Column("ClientModify", "INT")},
         -1,
         0,
         {{QStringLiteral("sqlite_autoindex_Task_1"), root(8), {0}}}},
        {QStringLiteral("TaskSummary"),
         root(1),
         {Column("TaskSummaryID", "NVARCHAR(36)", true), Column("TaskID", "NVARCHAR(36)"), Column("SummaryText", "NTEXT"),
          Column("DeleteFlag", "INT")},
         -1,
         0,
         {{QStringLiteral("sqlite_autoindex_TaskSummary_1"), root(9), {0}}}},
        {QStringLiteral("ContactRemark"),
         root(2),
         {Column("ContactRemarkID", "NVARCHAR(36)", true), Column("ContactID", "NVARCHAR(36)"), Column("RemarkText", "NTEXT"),
          Column("DeleteFlag", "INT")},
         -1,
         0,
         {{QStringLiteral("sqlite_autoindex_ContactRemark_1"), root(10), {0, 1}}}},
        {QStringLiteral("ContactMain"),
         root(3),
         {Column("ContactID", "NVARCHAR(36)", true), Column("FullName", "NTEXT"), Column("Star", "INT")},
         -1,
         0,
         {{QStringLiteral("sqlite_autoindex_ContactMain_1"), root(11), {0}}}},
        {QStringLiteral("ContactImage"),
         root(4),
         {Column("ContactID", "NVARCHAR(36)", true), Column("ImageFileName", "NTEXT"), Column("ImageFileBlob", "BLOB"),
          Column("ClientModify", "INT")},
         -1,
         0,
         {}},
        {QStringLiteral("ContactConnect"),
         root(5),
         {Column("ContactConnectID", "NVARCHAR(36)", true), Column("ContactID", "NVARCHAR(36)"), Column("DeleteFlag", "INT"),
          Column("ClientModify", "INT")},
         -1,
         0,
         {}},
        {QStringLiteral("Note"), root(6), {Column("Id", "INTEGER", true), Column("Body", "TEXT"), Column("Price", "FLOAT")}, 0, -1, {}},
        {QStringLiteral("Given"), root(7), {Column("Name", "TEXT"), Column("Value", "")}, -1, -1, {}},
    };
    return tables;
}

[[noreturn]] void Fail(const char* what, qint64 value, size_t size)
{
    std::fprintf(stderr, "%s: %lld of an input of %zu bytes\n", what, static_cast<long long>(value), size);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < Header + 1)
        return 0;
    const QList<Repair::TScanTable> tables = Tables(data + 1, (data[0] & 1) != 0);
    Repair::TPageScan scan(std::make_unique<TFuzzPages>(QByteArray(reinterpret_cast<const char*>(data) + Header,
                                                                   static_cast<qsizetype>(size - Header))));
    scan.Scan(tables, {});
    const auto check = [&](const Repair::TPageRow& row) {
        for (const Repair::TValue& value : row.Values)
            if (value.Bytes.size() > qsizetype(size))
                Fail("a value longer than the input", value.Bytes.size(), size);
    };
    qint64 taken = 0;
    for (const Repair::TScanTable& table : tables)
        for (const auto& [rowId, row] : scan.TakeRows(table.Name)) {
            check(row);
            ++taken;
        }
    qint64 apart = 0;
    for (const Repair::TUnplacedRows& leaf : scan.Unplaced())
        for (const Repair::TPageRow& row : leaf.Rows) {
            check(row);
            ++apart;
        }
    if (apart != scan.UnmatchedRows())
        Fail("rows kept apart counted otherwise", scan.UnmatchedRows(), size);
    // A cell takes at least three bytes of a page.
    if (taken + apart > qint64(size) / 3 + 1)
        Fail("more rows than the input holds", taken + apart, size);
    return 0;
}
