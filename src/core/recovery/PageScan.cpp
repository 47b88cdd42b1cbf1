#include "core/recovery/PageScan.h"

#include "platform/SqlCipherPages.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

namespace Repair {

// The reading of b-tree pages and records (named apart from the helpers of
// the repair's other units, which a unity build puts beside them).
namespace PageFormat {

// The kinds of b-tree pages by their first byte.
constexpr unsigned char TableInterior = 0x05;
constexpr unsigned char TableLeaf = 0x0D;

// Pages between two calls of the poll.
constexpr qint64 PagesPerPoll = 256;

quint32 Big32(const QByteArray& page, qsizetype at)
{
    if (at < 0 || at + 4 > page.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(page.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

int Big16(const QByteArray& page, qsizetype at)
{
    if (at < 0 || at + 2 > page.size())
        return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(page.constData()) + at;
    return (int(p[0]) << 8) | int(p[1]);
}

// SQLite's variable-length integer at at; its length in length. nullopt
// past the end.
std::optional<qint64> Varint(const unsigned char* data, qsizetype size, qsizetype at, int& length)
{
    quint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at + i >= size)
            return std::nullopt;
        const unsigned char byte = data[at + i];
        if (i == 8) {
            value = (value << 8) | byte;
            length = 9;
            return qint64(value);
        }
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) {
            length = i + 1;
            return qint64(value);
        }
    }
    return std::nullopt;
}

// The b-tree header's place on the page.
int HeaderAt(qint64 number)
{
    return number == 1 ? 100 : 0;
}

// The cell offsets of a b-tree page of its kind; empty when they do not fit
// the page (not a b-tree page, whatever its first byte).
std::vector<int> Cells(const QByteArray& page, qint64 number, bool interior)
{
    const int at = HeaderAt(number);
    const int count = Big16(page, at + 3);
    const int pointers = at + (interior ? 12 : 8);
    if (count < 0 || pointers + 2 * count > page.size())
        return {};
    std::vector<int> cells;
    cells.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int cell = Big16(page, pointers + 2 * i);
        if (cell < pointers + 2 * count || cell >= page.size())
            return {};
        cells.push_back(cell);
    }
    return cells;
}

// The value of serial type type at data (size bytes left); nullopt where it
// does not fit.
std::optional<TValue> Decode(qint64 type, const unsigned char* data, qint64 size, qint64& used)
{
    TValue v;
    const auto integer = [&](int bytes) -> std::optional<TValue> {
        if (size < bytes)
            return std::nullopt;
        qint64 value = (data[0] & 0x80) ? -1 : 0;
        for (int i = 0; i < bytes; ++i)
            value = qint64((quint64(value) << 8) | data[i]);
        used = bytes;
        return IntegerValue(value);
    };
    used = 0;
    switch (type) {
    case 0: return v;
    case 1: return integer(1);
    case 2: return integer(2);
    case 3: return integer(3);
    case 4: return integer(4);
    case 5: return integer(6);
    case 6: return integer(8);
    case 7: {
        if (size < 8)
            return std::nullopt;
        quint64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | data[i];
        double real = 0;
        static_assert(sizeof real == sizeof bits);
        std::memcpy(&real, &bits, sizeof real);
        v.Type = Platform::TSqlStatement::SqlFloat;
        v.Real = real;
        used = 8;
        return v;
    }
    case 8: return IntegerValue(0);
    case 9: return IntegerValue(1);
    case 10:
    case 11: return std::nullopt;
    default: break;
    }
    const qint64 bytes = (type - (type % 2 == 0 ? 12 : 13)) / 2;
    if (bytes > size)
        return std::nullopt;
    v.Type = type % 2 == 0 ? Platform::TSqlStatement::SqlBlob : Platform::TSqlStatement::SqlText;
    v.Bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(bytes));
    used = bytes;
    return v;
}

// The values of a record, as far as its bytes hold them (whole false when
// they end before the header says).
std::vector<TValue> Record(const QByteArray& payload, bool& whole)
{
    const auto* data = reinterpret_cast<const unsigned char*>(payload.constData());
    const qsizetype size = payload.size();
    std::vector<TValue> values;
    int length = 0;
    const std::optional<qint64> header = Varint(data, size, 0, length);
    if (!header || *header < length || *header > size) {
        whole = false;
        return values;
    }
    std::vector<qint64> types;
    for (qsizetype at = length; at < *header;) {
        const std::optional<qint64> type = Varint(data, *header, at, length);
        if (!type) {
            whole = false;
            return values;
        }
        types.push_back(*type);
        at += length;
    }
    qsizetype at = *header;
    for (const qint64 type : types) {
        qint64 used = 0;
        const std::optional<TValue> value = Decode(type, data + at, size - at, used);
        if (!value) {
            whole = false;
            return values;
        }
        values.push_back(*value);
        at += used;
    }
    return values;
}

// SQLite's rules of type affinity, by the declared type.
enum class TAffinity { Integer, Text, Blob, Real, Numeric };

TAffinity AffinityOf(const QString& declared)
{
    const QString type = declared.toUpper();
    const auto has = [&type](const char* word) { return type.contains(QLatin1String(word)); };
    if (has("INT"))
        return TAffinity::Integer;
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return TAffinity::Text;
    if (type.isEmpty() || has("BLOB"))
        return TAffinity::Blob;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return TAffinity::Real;
    return TAffinity::Numeric;
}

// Whether a column of the affinity can hold the value as stored.
bool Holds(TAffinity affinity, const TValue& value)
{
    switch (value.Type) {
    case Platform::TSqlStatement::SqlNull: return true;
    case Platform::TSqlStatement::SqlInteger:
    case Platform::TSqlStatement::SqlFloat: return affinity != TAffinity::Text;
    case Platform::TSqlStatement::SqlText: return affinity == TAffinity::Text || affinity == TAffinity::Blob;
    default: return true;
    }
}

struct TShape {
    QString Name;
    std::vector<TAffinity> Affinities;
    int RowIdColumn = -1;
};

// Whether the record fits the table.
bool Fits(const TShape& shape, const std::vector<TValue>& values, bool whole)
{
    if (values.size() > shape.Affinities.size() || (whole && values.empty()))
        return false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (int(i) == shape.RowIdColumn) {
            if (values[i].Type != Platform::TSqlStatement::SqlNull)
                return false;
            continue;
        }
        if (!Holds(shape.Affinities[i], values[i]))
            return false;
    }
    return true;
}

// The kinds of index pages by their first byte.
constexpr unsigned char IndexInterior = 0x02;
constexpr unsigned char IndexLeaf = 0x0A;

// The bytes of a cell's payload of size bytes that starts at start on the
// page, those on its overflow pages appended; whole false where an
// overflow page does not read. maxLocal and minLocal as the kind of the
// page has them; nullopt where the cell does not fit the page.
std::optional<QByteArray> Payload(const Platform::TCipherPages& pages, const QByteArray& page, qsizetype start, qint64 size,
                                  qint64 maxLocal, qint64 minLocal, bool& whole)
{
    const qint64 count = pages.PageCount();
    const int usable = pages.UsableSize();
    qint64 local = size;
    if (size > maxLocal) {
        const qint64 k = minLocal + ((size - minLocal) % (usable - 4));
        local = k <= maxLocal ? k : minLocal;
    }
    if (size < 0 || start < 0 || start + local > page.size())
        return std::nullopt;
    QByteArray payload(page.constData() + start, qsizetype(local));
    whole = true;
    if (local < size) {
        qint64 next = Big32(page, start + local);
        qint64 steps = 0;
        while (payload.size() < size) {
            const std::optional<QByteArray> overflow = next >= 1 && next <= count && ++steps <= count ? pages.Page(next) : std::nullopt;
            if (!overflow) {
                whole = false;
                break;
            }
            payload.append(overflow->constData() + 4, qsizetype(std::min<qint64>(overflow->size() - 4, size - payload.size())));
            next = Big32(*overflow, 0);
        }
    }
    return payload;
}

// A value as a key of comparison: its storage class and its bytes (an
// integer and a real of the same worth alike, as SQLite compares them).
QByteArray ValueKey(const TValue& value)
{
    switch (value.Type) {
    case Platform::TSqlStatement::SqlNull: return QByteArrayLiteral("n");
    case Platform::TSqlStatement::SqlInteger: return 'i' + QByteArray::number(value.Integer);
    case Platform::TSqlStatement::SqlFloat:
        if (value.Real == double(qint64(value.Real)))
            return 'i' + QByteArray::number(qint64(value.Real));
        return 'r' + QByteArray::number(value.Real, 'g', 17);
    case Platform::TSqlStatement::SqlText: return 't' + value.Bytes;
    default: return 'b' + value.Bytes;
    }
}

// A row's value of a column (NULL past its values: a column added since).
TValue ValueOf(const TPageRow& row, int column)
{
    return column >= 0 && size_t(column) < row.Values.size() ? row.Values[size_t(column)] : TValue{};
}

// An entry of an index as the scan compares it: the rowid, then each
// value.
QByteArray EntryKey(qint64 rowId, const std::vector<TValue>& values)
{
    QByteArray key = QByteArray::number(rowId);
    for (const TValue& value : values) {
        const QByteArray v = ValueKey(value);
        key += '\0' + QByteArray::number(v.size()) + ':' + v;
    }
    return key;
}

// Whether a value is one a reference can be told by (not NULL, not empty).
bool Referring(const TValue& value)
{
    return value.Type != Platform::TSqlStatement::SqlNull
        && !(value.Type == Platform::TSqlStatement::SqlText && value.Bytes.isEmpty());
}

// A record of the schema's own table.
bool SchemaRow(const std::vector<TValue>& values)
{
    if (values.size() != 5 || values[0].Type != Platform::TSqlStatement::SqlText)
        return false;
    const QByteArray& kind = values[0].Bytes;
    return kind == "table" || kind == "index" || kind == "view" || kind == "trigger";
}

} // namespace PageFormat

TPageScan::TPageScan(const QString& file, const QByteArray& key)
    : FPages(std::make_unique<Platform::TCipherPages>(file, key))
{
}

TPageScan::~TPageScan() = default;

qint64 TPageScan::PageCount() const
{
    return FPages->PageCount();
}

bool TPageScan::OtherPagesRead() const
{
    for (qint64 number = 2; number <= FPages->PageCount(); ++number)
        if (FPages->Page(number))
            return true;
    return false;
}

void TPageScan::Scan(const QList<TScanTable>& tables, const std::function<void()>& poll)
{
    FRows.clear();
    FDamaged = 0;
    FUnmatched = 0;
    FUnplaced.clear();
    if (!FPages->IsOpen())
        return;
    const qint64 count = FPages->PageCount();
    const int usable = FPages->UsableSize();
    // Each page's kind (0: does not decrypt), and the children of the
    // interior pages of tables.
    std::vector<unsigned char> kinds(size_t(count + 1), 0);
    std::map<qint64, std::vector<qint64>> children;
    std::set<qint64> free;
    for (qint64 number = 1; number <= count; ++number) {
        if (number % PageFormat::PagesPerPoll == 0 && poll)
            poll();
        const std::optional<QByteArray> page = FPages->Page(number);
        if (!page) {
            ++FDamaged;
            continue;
        }
        FReads = true;
        if (number == 1) {
            FFirstPage = true;
            // The free list: its trunk pages, each with the pages it lists.
            qint64 trunk = PageFormat::Big32(*page, 32);
            for (qint64 steps = 0; trunk > 1 && trunk <= count && steps < count && !free.count(trunk); ++steps) {
                free.insert(trunk);
                const std::optional<QByteArray> listed = FPages->Page(trunk);
                if (!listed)
                    break;
                const qint64 leaves = PageFormat::Big32(*listed, 4);
                for (qint64 i = 0; i < leaves && 8 + 4 * i + 4 <= listed->size(); ++i)
                    free.insert(PageFormat::Big32(*listed, 8 + 4 * i));
                trunk = PageFormat::Big32(*listed, 0);
            }
        }
        const unsigned char kind = static_cast<unsigned char>(page->at(PageFormat::HeaderAt(number)));
        kinds[size_t(number)] = kind == PageFormat::TableInterior || kind == PageFormat::TableLeaf ? kind : 1;
        if (kind == PageFormat::TableInterior) {
            std::vector<qint64>& below = children[number];
            for (const int cell : PageFormat::Cells(*page, number, true))
                below.push_back(PageFormat::Big32(*page, cell));
            below.push_back(PageFormat::Big32(*page, PageFormat::HeaderAt(number) + 8));
        }
    }
    if (!FReads)
        return;
    if (!FFirstPage) {
        // Without the first page the free list is not known: its trunk
        // pages are told by their form (the next trunk, a count, and as many
        // numbers of pages of the file), and what they list is stale, but
        // for a page that a page of a table's tree still lists.
        const qint64 most = usable / 4 - 2;
        for (qint64 number = 2; number <= count; ++number) {
            if (kinds[size_t(number)] != 1)
                continue;
            const std::optional<QByteArray> page = FPages->Page(number);
            if (!page)
                continue;
            const qint64 next = PageFormat::Big32(*page, 0);
            const qint64 listed = PageFormat::Big32(*page, 4);
            if (next > count || next == 1 || listed < 1 || listed > most)
                continue;
            std::set<qint64> pages;
            for (qint64 i = 0; i < listed; ++i) {
                const qint64 entry = PageFormat::Big32(*page, 8 + 4 * i);
                if (entry < 2 || entry > count || !pages.insert(entry).second) {
                    pages.clear();
                    break;
                }
            }
            if (pages.empty())
                continue;
            free.insert(number);
            free.insert(pages.begin(), pages.end());
        }
        for (const auto& [page, below] : children)
            if (!free.count(page))
                for (const qint64 child : below)
                    free.erase(child);
    }

    // The leaves the tables reach from their roots (the schema's own table
    // from the first page): read by SQLite, not here.
    std::set<qint64> reached;
    std::set<qint64> listed;
    for (const auto& [page, below] : children)
        if (!free.count(page))
            listed.insert(below.begin(), below.end());
    std::vector<qint64> roots{1};
    for (const TScanTable& table : tables)
        if (table.Root > 0)
            roots.push_back(table.Root);
    for (const qint64 root : roots) {
        std::vector<qint64> todo{root};
        while (!todo.empty()) {
            const qint64 page = todo.back();
            todo.pop_back();
            if (page < 1 || page > count || !reached.insert(page).second)
                continue;
            if (const auto found = children.find(page); found != children.end() && kinds[size_t(page)] == PageFormat::TableInterior)
                todo.insert(todo.end(), found->second.begin(), found->second.end());
        }
    }

    std::vector<PageFormat::TShape> shapes;
    for (const TScanTable& table : tables) {
        PageFormat::TShape shape{table.Name, {}, table.RowIdColumn};
        for (const TColumn& column : table.Columns)
            shape.Affinities.push_back(PageFormat::AffinityOf(column.Type));
        shapes.push_back(shape);
    }
    // The rows of each leaf no root reaches, matched to a table by their
    // records; a row already taken from a page the tree lists is kept.
    std::map<QString, std::map<qint64, bool>> fromListed;
    const auto take = [&](const QString& table, std::vector<TPageRow>& rows, bool onList) {
        std::map<qint64, TPageRow>& taken = FRows[table];
        std::map<qint64, bool>& fromList = fromListed[table];
        for (TPageRow& row : rows) {
            const auto found = taken.find(row.RowId);
            if (found != taken.end() && (fromList[row.RowId] || !onList))
                continue;
            fromList[row.RowId] = onList;
            taken[row.RowId] = std::move(row);
        }
    };
    // Leaves whose records fit two tables alike: told after every other
    // leaf is taken, by what the file holds.
    struct TAlike {
        std::vector<TPageRow> Rows;
        std::vector<size_t> Tables;
        bool OnList = false;
    };
    std::vector<TAlike> alike;
    for (qint64 number = 1; number <= count; ++number) {
        if (number % PageFormat::PagesPerPoll == 0 && poll)
            poll();
        if (kinds[size_t(number)] != PageFormat::TableLeaf || reached.count(number) || free.count(number))
            continue;
        const std::optional<QByteArray> page = FPages->Page(number);
        if (!page)
            continue;
        std::vector<TPageRow> rows = LeafRows(*page, number);
        if (rows.empty())
            continue;
        if (std::all_of(rows.begin(), rows.end(), [](const TPageRow& r) { return PageFormat::SchemaRow(r.Values); }))
            continue;
        // The tables every record fits; those whose columns its records fill
        // first (a table of more columns fits them too).
        std::vector<size_t> fit;
        for (size_t i = 0; i < shapes.size(); ++i) {
            const PageFormat::TShape& shape = shapes[i];
            if (!std::all_of(rows.begin(), rows.end(), [&](const TPageRow& r) { return PageFormat::Fits(shape, r.Values, r.Whole); }))
                continue;
            if (!fit.empty() && shape.Affinities.size() > shapes[fit.front()].Affinities.size())
                continue;
            if (!fit.empty() && shape.Affinities.size() < shapes[fit.front()].Affinities.size())
                fit.clear();
            fit.push_back(i);
        }
        const bool onList = listed.count(number) != 0;
        if (fit.empty()) {
            FUnmatched += qint64(rows.size());
            FUnplaced.push_back({{}, std::move(rows)});
        } else if (fit.size() == 1) {
            take(shapes[fit.front()].Name, rows, onList);
        } else {
            alike.push_back({std::move(rows), std::move(fit), onList});
        }
    }
    if (alike.empty())
        return;

    // What the file tells of the tables of such leaves, read when first
    // asked: each index's entries (its rowid and values) that its tree
    // still reaches, and each table's keys, from the rows its tree reaches
    // and those taken from the leaves above.
    std::map<size_t, std::set<QByteArray>> entries;
    const auto indexEntries = [&](size_t table) -> const std::set<QByteArray>& {
        const auto found = entries.find(table);
        if (found != entries.end())
            return found->second;
        std::set<QByteArray>& listedEntries = entries[table];
        const qint64 maxLocal = (qint64(usable - 12) * 64 / 255) - 23;
        const qint64 minLocal = (qint64(usable - 12) * 32 / 255) - 23;
        for (const TScanIndex& index : tables.at(qsizetype(table)).Indexes) {
            std::set<qint64> seen;
            std::vector<qint64> todo{index.Root};
            while (!todo.empty()) {
                const qint64 number = todo.back();
                todo.pop_back();
                if (number < 2 || number > count || !seen.insert(number).second)
                    continue;
                const std::optional<QByteArray> page = FPages->Page(number);
                if (!page)
                    continue;
                const unsigned char kind = static_cast<unsigned char>(page->at(0));
                if (kind != PageFormat::IndexInterior && kind != PageFormat::IndexLeaf)
                    continue;
                const bool interior = kind == PageFormat::IndexInterior;
                if (interior)
                    todo.push_back(PageFormat::Big32(*page, 8));
                const auto* data = reinterpret_cast<const unsigned char*>(page->constData());
                for (const int cell : PageFormat::Cells(*page, number, interior)) {
                    const int at = cell + (interior ? 4 : 0);
                    if (interior)
                        todo.push_back(PageFormat::Big32(*page, cell));
                    int length = 0;
                    const std::optional<qint64> size = PageFormat::Varint(data, page->size(), at, length);
                    bool whole = true;
                    const std::optional<QByteArray> payload =
                        size ? PageFormat::Payload(*FPages, *page, at + length, *size, maxLocal, minLocal, whole) : std::nullopt;
                    if (!payload || !whole)
                        continue;
                    std::vector<TValue> values = PageFormat::Record(*payload, whole);
                    if (!whole || values.size() != size_t(index.Columns.size()) + 1
                        || values.back().Type != Platform::TSqlStatement::SqlInteger)
                        continue;
                    const qint64 rowId = values.back().Integer;
                    values.pop_back();
                    // Told apart by the columns it holds.
                    QByteArray key = PageFormat::EntryKey(rowId, values);
                    for (const int column : index.Columns)
                        key += '\0' + QByteArray::number(column);
                    listedEntries.insert(key);
                }
            }
        }
        return listedEntries;
    };
    std::map<size_t, std::set<QByteArray>> keySets;
    const auto keysOf = [&](size_t table) -> const std::set<QByteArray>& {
        const auto found = keySets.find(table);
        if (found != keySets.end())
            return found->second;
        std::set<QByteArray>& keys = keySets[table];
        const TScanTable& scan = tables.at(qsizetype(table));
        if (const auto taken = FRows.find(scan.Name); taken != FRows.end())
            for (const auto& [rowId, row] : taken->second)
                keys.insert(PageFormat::ValueKey(PageFormat::ValueOf(row, scan.KeyColumn)));
        std::set<qint64> seen;
        std::vector<qint64> todo{scan.Root};
        while (!todo.empty()) {
            const qint64 number = todo.back();
            todo.pop_back();
            if (number < 2 || number > count || !seen.insert(number).second)
                continue;
            if (kinds[size_t(number)] == PageFormat::TableInterior) {
                const std::vector<qint64>& below = children[number];
                todo.insert(todo.end(), below.begin(), below.end());
            } else if (kinds[size_t(number)] == PageFormat::TableLeaf) {
                if (const std::optional<QByteArray> page = FPages->Page(number))
                    for (const TPageRow& row : LeafRows(*page, number))
                        keys.insert(PageFormat::ValueKey(PageFormat::ValueOf(row, scan.KeyColumn)));
            }
        }
        return keys;
    };
    // By table, by column: the tables whose key the column names (a
    // column named as another table's one-column key refers to it).
    const auto references = [&](size_t table) {
        std::vector<std::pair<int, std::vector<size_t>>> found;
        const TScanTable& scan = tables.at(qsizetype(table));
        for (int c = 0; c < scan.Columns.size(); ++c) {
            if (c == scan.KeyColumn || c == scan.RowIdColumn)
                continue;
            std::vector<size_t> to;
            for (size_t other = 0; other < size_t(tables.size()); ++other) {
                const TScanTable& o = tables.at(qsizetype(other));
                if (other != table && o.KeyColumn >= 0
                    && o.Columns.at(o.KeyColumn).Name.compare(scan.Columns.at(c).Name, Qt::CaseInsensitive) == 0)
                    to.push_back(other);
            }
            if (!to.empty())
                found.emplace_back(c, std::move(to));
        }
        return found;
    };

    // Whether every row of a table is among those read: its tree whole
    // from its root (or, its root not known, every page but the first
    // read), and no leaf left to tell may be its.
    qint64 damagedBeyondFirst = 0;
    for (qint64 number = 2; number <= count; ++number)
        damagedBeyondFirst += kinds[size_t(number)] == 0 ? 1 : 0;
    std::map<size_t, bool> completeness;
    const auto complete = [&](size_t table) {
        const auto found = completeness.find(table);
        if (found != completeness.end())
            return found->second;
        const qint64 root = tables.at(qsizetype(table)).Root;
        bool whole = true;
        if (root <= 0) {
            whole = damagedBeyondFirst == 0 && std::none_of(alike.begin(), alike.end(), [&](const TAlike& leaf) {
                        return std::find(leaf.Tables.begin(), leaf.Tables.end(), table) != leaf.Tables.end();
                    });
        } else {
            std::set<qint64> seen;
            std::vector<qint64> todo{root};
            while (whole && !todo.empty()) {
                const qint64 number = todo.back();
                todo.pop_back();
                if (!seen.insert(number).second)
                    continue;
                if (number < 2 || number > count || kinds[size_t(number)] == 0 || kinds[size_t(number)] == 1) {
                    whole = false;
                } else if (kinds[size_t(number)] == PageFormat::TableInterior) {
                    const std::vector<qint64>& below = children[number];
                    todo.insert(todo.end(), below.begin(), below.end());
                }
            }
        }
        completeness[table] = whole;
        return whole;
    };

    for (TAlike& leaf : alike) {
        if (poll)
            poll();
        std::optional<size_t> chosen;
        // The table whose indexes list the rows (no other's lists any).
        std::vector<size_t> listing;
        for (const size_t table : leaf.Tables) {
            const std::set<QByteArray>& listedEntries = indexEntries(table);
            bool any = false;
            for (const TPageRow& row : leaf.Rows) {
                for (const TScanIndex& index : tables.at(qsizetype(table)).Indexes) {
                    std::vector<TValue> values;
                    for (const int column : index.Columns)
                        values.push_back(PageFormat::ValueOf(row, column));
                    QByteArray key = PageFormat::EntryKey(row.RowId, values);
                    for (const int column : index.Columns)
                        key += '\0' + QByteArray::number(column);
                    any = any || listedEntries.count(key) != 0;
                }
                if (any)
                    break;
            }
            if (any)
                listing.push_back(table);
        }
        if (listing.size() == 1)
            chosen = listing.front();
        // Else by the references of the rows (the columns that name
        // another table's key): the table of which every reference is a
        // key read from the file, where each other table is refuted (a
        // reference of its that is not among the keys of a table read
        // whole), or holds with fewer references, each one of the
        // first's (the first holding one at least).
        if (!chosen && listing.empty()) {
            struct TVerdict {
                std::set<int> Columns;
                qint64 Held = 0;
                bool Holds = true;
                bool Refuted = false;
            };
            std::map<size_t, TVerdict> verdicts;
            for (const size_t table : leaf.Tables) {
                TVerdict& verdict = verdicts[table];
                for (const auto& [column, to] : references(table)) {
                    verdict.Columns.insert(column);
                    for (const TPageRow& row : leaf.Rows) {
                        const TValue value = PageFormat::ValueOf(row, column);
                        if (!PageFormat::Referring(value))
                            continue;
                        const QByteArray key = PageFormat::ValueKey(value);
                        if (std::any_of(to.begin(), to.end(), [&](size_t other) { return keysOf(other).count(key) != 0; })) {
                            ++verdict.Held;
                            continue;
                        }
                        verdict.Holds = false;
                        if (std::all_of(to.begin(), to.end(), [&](size_t other) { return complete(other); })) {
                            verdict.Refuted = true;
                            break;
                        }
                    }
                    if (verdict.Refuted)
                        break;
                }
            }
            for (const auto& found : verdicts) {
                const size_t table = found.first;
                const TVerdict& verdict = found.second;
                if (!verdict.Holds)
                    continue;
                const bool others = std::all_of(verdicts.begin(), verdicts.end(), [&](const auto& other) {
                    if (other.first == table || other.second.Refuted)
                        return true;
                    return verdict.Held > 0 && other.second.Holds && other.second.Columns.size() < verdict.Columns.size()
                        && std::includes(verdict.Columns.begin(), verdict.Columns.end(), other.second.Columns.begin(),
                                         other.second.Columns.end());
                });
                if (others)
                    chosen = table;
            }
        }
        if (chosen) {
            take(shapes[*chosen].Name, leaf.Rows, leaf.OnList);
            continue;
        }
        TUnplacedRows unplaced;
        for (const size_t table : leaf.Tables)
            unplaced.Tables << shapes[table].Name;
        FUnmatched += qint64(leaf.Rows.size());
        unplaced.Rows = std::move(leaf.Rows);
        FUnplaced.push_back(std::move(unplaced));
    }
}

std::vector<TPageRow> TPageScan::LeafRows(const QByteArray& page, qint64 number) const
{
    const int usable = FPages->UsableSize();
    const auto* data = reinterpret_cast<const unsigned char*>(page.constData());
    // The part of a payload on the page, the rest on overflow pages.
    const qint64 maxLocal = usable - 35;
    const qint64 minLocal = (qint64(usable - 12) * 32 / 255) - 23;
    std::vector<TPageRow> rows;
    for (const int cell : PageFormat::Cells(page, number, false)) {
        int length = 0;
        const std::optional<qint64> size = PageFormat::Varint(data, page.size(), cell, length);
        if (!size || *size < 0)
            continue;
        int rowIdLength = 0;
        const std::optional<qint64> rowId = PageFormat::Varint(data, page.size(), cell + length, rowIdLength);
        if (!rowId)
            continue;
        bool whole = true;
        const std::optional<QByteArray> payload =
            PageFormat::Payload(*FPages, page, cell + length + rowIdLength, *size, maxLocal, minLocal, whole);
        if (!payload)
            continue;
        TPageRow row;
        row.RowId = *rowId;
        row.Values = PageFormat::Record(*payload, row.Whole);
        row.Whole = row.Whole && whole;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::map<qint64, TPageRow> TPageScan::TakeRows(const QString& table)
{
    std::map<qint64, TPageRow> rows;
    if (const auto found = FRows.find(table); found != FRows.end()) {
        rows = std::move(found->second);
        FRows.erase(found);
    }
    return rows;
}

} // namespace Repair
