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
constexpr unsigned char IndexInterior = 0x02;
constexpr unsigned char IndexLeaf = 0x0A;
// The graph's kinds of the other pages: one that does not read, and one of
// no b-tree (an overflow page, a page of the free list).
constexpr unsigned char Damaged = 0x00;
constexpr unsigned char Other = 0x01;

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
        if (at < 0 || at + i >= size)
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

// The kind of a page as its b-tree header says (Other for none).
unsigned char KindOf(const QByteArray& page, qint64 number)
{
    const int at = HeaderAt(number);
    if (page.size() < at + 12)
        return Other;
    const auto kind = static_cast<unsigned char>(page.at(at));
    return kind == TableInterior || kind == TableLeaf || kind == IndexInterior || kind == IndexLeaf ? kind : Other;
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

// The pages an interior page lists: each cell's left child, then the right
// child.
std::vector<qint64> Children(const QByteArray& page, qint64 number)
{
    std::vector<qint64> below;
    for (const int cell : Cells(page, number, true))
        below.push_back(Big32(page, cell));
    below.push_back(Big32(page, HeaderAt(number) + 8));
    return below;
}

// The value of serial type type at data (size bytes left); nullopt where it
// does not fit (or is no serial type: reserved, negative).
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
    if (type < 0)
        return std::nullopt;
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
    if (bytes < 0 || bytes > size)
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
        at += qsizetype(used);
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

// Whether a column of the affinity holds the value as stored: a number in no
// text column (SQLite stores it there as text), a text in a text column or
// one of no declared type, a blob only there or in one declared BLOB.
bool Holds(TAffinity affinity, const TValue& value)
{
    switch (value.Type) {
    case Platform::TSqlStatement::SqlNull: return true;
    case Platform::TSqlStatement::SqlInteger:
    case Platform::TSqlStatement::SqlFloat: return affinity != TAffinity::Text;
    case Platform::TSqlStatement::SqlText: return affinity == TAffinity::Text || affinity == TAffinity::Blob;
    default: return affinity == TAffinity::Blob;
    }
}

struct TShape {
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

// The bytes of a cell's payload of size bytes that starts at start on the
// page, those on its overflow pages appended; whole false where an overflow
// page does not read (that page in missing). maxLocal and minLocal as the
// kind of the page has them; nullopt where the cell does not fit the page.
std::optional<QByteArray> Payload(const TPageSource& pages, const QByteArray& page, qsizetype start, qint64 size,
                                  qint64 maxLocal, qint64 minLocal, bool& whole, qint64& missing)
{
    const qint64 count = pages.PageCount();
    const int usable = pages.UsableSize();
    missing = 0;
    if (size < 0 || start < 0 || usable <= 4 || minLocal < 0 || maxLocal < minLocal)
        return std::nullopt;
    qint64 local = size;
    if (size > maxLocal) {
        const qint64 k = minLocal + ((size - minLocal) % (usable - 4));
        local = k <= maxLocal ? k : minLocal;
    }
    if (start + local > page.size())
        return std::nullopt;
    QByteArray payload(page.constData() + start, qsizetype(local));
    whole = true;
    if (local < size) {
        qint64 next = Big32(page, start + qsizetype(local));
        qint64 steps = 0;
        while (payload.size() < size) {
            const std::optional<QByteArray> overflow =
                next >= 2 && next <= count && ++steps <= count ? pages.Page(next) : std::nullopt;
            if (!overflow || overflow->size() <= 4) {
                missing = next;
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
        if (value.Real >= -9.2e18 && value.Real <= 9.2e18 && value.Real == double(qint64(value.Real)))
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
// value, then the columns it holds.
QByteArray EntryKey(qint64 rowId, const std::vector<TValue>& values, const QList<int>& columns)
{
    QByteArray key = QByteArray::number(rowId);
    for (const TValue& value : values) {
        const QByteArray v = ValueKey(value);
        key += '\0' + QByteArray::number(v.size()) + ':' + v;
    }
    for (const int column : columns)
        key += '\0' + QByteArray::number(column);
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

namespace {

// The pages of a file as SQLCipher stores them.
class TCipherSource : public TPageSource {
public:
    TCipherSource(const QString& file, const QByteArray& key) : FPages(file, key) {}
    qint64 PageCount() const override { return FPages.IsOpen() ? FPages.PageCount() : 0; }
    int UsableSize() const override { return FPages.UsableSize(); }
    std::optional<QByteArray> Page(qint64 number) const override { return FPages.Page(number); }

private:
    Platform::TCipherPages FPages;
};

// A leaf no root the caller gave reaches, and what is known of where it
// belongs.
struct TLeaf {
    qint64 Page = 0;
    std::vector<TPageRow> Rows;
    // The tables its records fit (those of the fewest columns).
    std::vector<size_t> Fits;
    // The tables whose rows they may be.
    std::vector<size_t> Candidates;
    // The candidates whose indexes list a row of it.
    std::vector<size_t> Listing;
    // A page of a tree lists it.
    bool OnList = false;
    std::optional<size_t> Table;
};

// What an index tells: its entries, and whether its tree read whole.
struct TIndexEntries {
    std::set<QByteArray> Entries;
    bool Complete = false;
};

// One scan of a file (TPageScan::Scan): the graph of its pages, then each
// leaf no root the caller gave reaches to its table, or kept apart.
class TScanRun {
public:
    TScanRun(const TPageSource& pages, const QList<TScanTable>& tables, const std::function<void()>& poll)
        : FPages(pages), FTables(tables), FPoll(poll), FCount(pages.PageCount()), FUsable(pages.UsableSize())
    {
    }

    void Run();

    qint64 Damaged = 0;
    bool Reads = false;
    bool FirstPage = false;
    bool FreeListWhole = true;
    qint64 Unmatched = 0;
    std::map<QString, std::map<qint64, TPageRow>> Rows;
    std::vector<TUnplacedRows> Unplaced;
    QStringList NotWhole;

private:
    void Poll(qint64 number) const
    {
        if (number % PageFormat::PagesPerPoll == 0 && FPoll)
            FPoll();
    }
    bool Valid(qint64 number) const { return number >= 1 && number <= FCount; }

    void ReadGraph();
    void ReadFreeList(const QByteArray& first);
    void FindTrunksByForm();
    // The roots the schema's rows name, for the tables and indexes whose
    // roots were not given (but those distrusted).
    void NameRoots();
    // The pages of a tree from its root; complete false where one of them
    // does not read or is not of the tree's kind.
    std::vector<qint64> Walk(qint64 root, bool index, bool& complete, std::set<qint64>* all = nullptr) const;
    void Reach();
    void GatherLeaves();
    // Whether every damaged page (but the first) is one the graph tells
    // what it is (in: those pages).
    bool Accounted(const std::set<qint64>& known) const;
    void Decide();

    // The rows of a table leaf page (the failed overflow pages noted).
    std::vector<TPageRow> LeafRows(const QByteArray& page, qint64 number);
    const TIndexEntries& IndexOf(size_t table, size_t index);
    // Whether an index read whole of the table lists the row.
    bool ListedWhole(size_t table, const TPageRow& row);
    // Whether the index lists the row; nullopt where the row lacks a value
    // the index holds (older than its column, or not read whole).
    std::optional<bool> Lists(size_t table, size_t index, const TPageRow& row);
    const std::set<QByteArray>& KeysOf(size_t table);
    bool KeysWhole(size_t table) const;
    // By column of the table: the tables whose key the column names.
    const std::vector<std::pair<int, std::vector<size_t>>>& References(size_t table);
    std::optional<size_t> ByReferences(const TLeaf& leaf);
    // reached: the rows are on a leaf of the table's tree (no freed one).
    void Take(size_t table, std::vector<TPageRow>& rows, bool onList, bool reached);
    void KeepApart(const std::vector<size_t>& fits, const std::vector<size_t>& mayBelong, std::vector<TPageRow> rows);

    const TPageSource& FPages;
    QList<TScanTable> FTables;
    const std::function<void()>& FPoll;
    const qint64 FCount;
    const int FUsable;

    // By page: its kind (PageFormat's).
    std::vector<unsigned char> FKinds;
    // The pages each interior page (of a table or an index) lists.
    std::map<qint64, std::vector<qint64>> FChildren;
    std::set<qint64> FFree;
    // Pages a page of the graph refers to as one of a tree or of a value:
    // listed by an interior page that is not free, named as a root, an
    // overflow page of a record read.
    std::set<qint64> FReferred;
    // Pages in the trees from known roots (damaged ones among them), the
    // free ones and the overflow pages: pages no unknown tree may hold.
    std::set<qint64> FOwned;
    // Pages a page of a table's tree lists (not free).
    std::set<qint64> FListed;
    // Leaves SQLite reads (from the roots the caller gave).
    std::set<qint64> FReadBySqlite;
    // By table: the root given by the caller, and whether its tree is
    // complete (root known).
    std::vector<bool> FGiven;
    std::vector<bool> FComplete;
    // Leaves of trees from roots the schema's rows named, by table.
    std::map<qint64, size_t> FOwner;
    std::vector<PageFormat::TShape> FShapes;
    std::vector<TLeaf> FLeaves;
    std::map<std::pair<size_t, size_t>, TIndexEntries> FIndexEntries;
    std::map<size_t, std::set<QByteArray>> FKeys;
    std::map<size_t, std::vector<std::pair<int, std::vector<size_t>>>> FReferences;
    // By table: the undecided leaves it is a candidate of.
    std::vector<qint64> FUndecided;
    // Whether every damaged page (but the first) lies where no table of an
    // unknown root may have rows.
    bool FUnknownRootsWhole = false;
    // The tables whose roots the schema's rows name are not trusted.
    std::set<QString> FDistrusted;
    // Where a row was taken from a listed page, by table and rowid.
    std::map<size_t, std::map<qint64, bool>> FFromListed;
    // Rows found twice, differently, where the free list is not whole.
    std::map<size_t, std::set<qint64>> FDoubted;
};

void TScanRun::Run()
{
    if (FCount < 1)
        return;
    ReadGraph();
    if (!Reads)
        return;
    for (const TScanTable& table : FTables) {
        FGiven.push_back(table.Root > 0);
        PageFormat::TShape shape{{}, table.RowIdColumn};
        for (const TColumn& column : table.Columns)
            shape.Affinities.push_back(PageFormat::AffinityOf(column.Type));
        FShapes.push_back(shape);
    }
    const QList<TScanTable> given = FTables;
    const std::set<qint64> referred = FReferred;
    const std::set<qint64> listed = FListed;
    for (int pass = 0;; ++pass) {
        NameRoots();
        Reach();
        GatherLeaves();
        if (!FirstPage)
            FreeListWhole = Accounted(FReferred);
        // A root the schema's rows name is that table's where its tree
        // holds rows of the table, and, where freed pages may be taken for
        // live ones, where the tree is complete: else it is not known.
        std::set<QString> distrusted;
        for (size_t t = 0; t < size_t(FTables.size()); ++t) {
            if (FGiven[t] || FTables.at(qsizetype(t)).Root <= 0)
                continue;
            bool fits = FreeListWhole || FComplete[t];
            for (const TLeaf& leaf : FLeaves)
                if (fits && leaf.Table == t)
                    fits = std::all_of(leaf.Rows.begin(), leaf.Rows.end(),
                                       [&](const TPageRow& r) { return PageFormat::Fits(FShapes[t], r.Values, r.Whole); });
            if (!fits)
                distrusted.insert(FTables.at(qsizetype(t)).Name);
        }
        if (distrusted.empty() || pass == 2)
            break;
        FDistrusted.insert(distrusted.begin(), distrusted.end());
        FTables = given;
        FOwner.clear();
        FLeaves.clear();
        FReferred = referred;
        FOwned.clear();
        FListed = listed;
        FReadBySqlite.clear();
        FComplete.clear();
        FIndexEntries.clear();
    }
    FUnknownRootsWhole = Accounted(FOwned);
    Decide();
    // The tables whose rows may be on pages that do not read: but one of
    // which an index read whole lists no row the scan did not find.
    for (size_t t = 0; t < size_t(FTables.size()); ++t) {
        const TScanTable& table = FTables.at(qsizetype(t));
        if (table.Root > 0 ? FComplete[t] : FUnknownRootsWhole)
            continue;
        const std::map<qint64, TPageRow>& found = Rows[table.Name];
        bool counted = false;
        for (size_t i = 0; i < size_t(table.Indexes.size()) && !counted; ++i) {
            const TIndexEntries& index = IndexOf(t, i);
            counted = index.Complete && std::all_of(index.Entries.begin(), index.Entries.end(), [&](const QByteArray& entry) {
                          return found.count(entry.left(entry.indexOf('\0')).toLongLong()) != 0;
                      });
        }
        if (!counted)
            NotWhole << table.Name;
    }
}

void TScanRun::ReadGraph()
{
    FKinds.assign(size_t(FCount + 1), PageFormat::Damaged);
    for (qint64 number = 1; number <= FCount; ++number) {
        Poll(number);
        const std::optional<QByteArray> page = FPages.Page(number);
        if (!page) {
            ++Damaged;
            continue;
        }
        Reads = true;
        const unsigned char kind = PageFormat::KindOf(*page, number);
        FKinds[size_t(number)] = kind;
        if (number == 1) {
            FirstPage = true;
            ReadFreeList(*page);
        }
        if (kind == PageFormat::TableInterior || kind == PageFormat::IndexInterior)
            FChildren[number] = PageFormat::Children(*page, number);
    }
    if (Reads && !FirstPage)
        FindTrunksByForm();
    for (const auto& [page, below] : FChildren)
        if (!FFree.count(page))
            for (const qint64 child : below) {
                FReferred.insert(child);
                if (FKinds[size_t(page)] == PageFormat::TableInterior)
                    FListed.insert(child);
            }
}

void TScanRun::ReadFreeList(const QByteArray& first)
{
    // The trunk pages, each with the pages it lists; whole where every trunk
    // reads and they count what the first page says.
    qint64 trunk = PageFormat::Big32(first, 32);
    const qint64 total = PageFormat::Big32(first, 36);
    const qint64 most = FUsable / 4 - 2;
    qint64 counted = 0;
    for (qint64 steps = 0; trunk != 0; ++steps) {
        if (!Valid(trunk) || trunk == 1 || steps >= FCount || FFree.count(trunk)) {
            FreeListWhole = false;
            break;
        }
        FFree.insert(trunk);
        ++counted;
        const std::optional<QByteArray> listed = FPages.Page(trunk);
        if (!listed) {
            FreeListWhole = false;
            break;
        }
        qint64 leaves = PageFormat::Big32(*listed, 4);
        if (leaves > most) {
            FreeListWhole = false;
            leaves = most;
        }
        for (qint64 i = 0; i < leaves; ++i) {
            const qint64 page = PageFormat::Big32(*listed, 8 + 4 * i);
            if (!Valid(page) || page == 1)
                FreeListWhole = false;
            else if (FFree.insert(page).second)
                ++counted;
        }
        trunk = PageFormat::Big32(*listed, 0);
    }
    if (counted != total)
        FreeListWhole = false;
}

void TScanRun::FindTrunksByForm()
{
    // Without the first page the free list is not known: its trunk pages are
    // told by their form (the next trunk, a count, and as many numbers of
    // pages of the file), and what they list is stale, but for a page that a
    // page of a tree still lists.
    const qint64 most = FUsable / 4 - 2;
    for (qint64 number = 2; number <= FCount; ++number) {
        Poll(number);
        if (FKinds[size_t(number)] != PageFormat::Other)
            continue;
        const std::optional<QByteArray> page = FPages.Page(number);
        if (!page)
            continue;
        const qint64 next = PageFormat::Big32(*page, 0);
        const qint64 listed = PageFormat::Big32(*page, 4);
        if (next > FCount || next == 1 || listed < 1 || listed > most)
            continue;
        std::set<qint64> pages;
        for (qint64 i = 0; i < listed; ++i) {
            const qint64 entry = PageFormat::Big32(*page, 8 + 4 * i);
            if (entry < 2 || entry > FCount || !pages.insert(entry).second) {
                pages.clear();
                break;
            }
        }
        if (pages.empty())
            continue;
        FFree.insert(number);
        FFree.insert(pages.begin(), pages.end());
    }
    for (const auto& [page, below] : FChildren)
        if (!FFree.count(page))
            for (const qint64 child : below)
                FFree.erase(child);
}

void TScanRun::NameRoots()
{
    bool unknown = false;
    for (const TScanTable& table : FTables) {
        unknown = unknown || table.Root <= 0;
        for (const TScanIndex& index : table.Indexes)
            unknown = unknown || index.Root <= 0;
    }
    if (!unknown)
        return;
    // The leaves whose every row is one of the schema's own table (below the
    // first page, or none reaching them).
    std::map<QByteArray, qint64> roots;
    for (qint64 number = 2; number <= FCount; ++number) {
        Poll(number);
        if (FKinds[size_t(number)] != PageFormat::TableLeaf || FFree.count(number))
            continue;
        const std::optional<QByteArray> page = FPages.Page(number);
        if (!page)
            continue;
        const std::vector<TPageRow> rows = LeafRows(*page, number);
        if (rows.empty()
            || !std::all_of(rows.begin(), rows.end(), [](const TPageRow& r) { return PageFormat::SchemaRow(r.Values); }))
            continue;
        for (const TPageRow& row : rows) {
            const TValue& kind = row.Values[0];
            const TValue& name = row.Values[1];
            const TValue& root = row.Values[3];
            if ((kind.Bytes != "table" && kind.Bytes != "index") || name.Type != Platform::TSqlStatement::SqlText
                || root.Type != Platform::TSqlStatement::SqlInteger)
                continue;
            const QByteArray key = kind.Bytes + '\0' + name.Bytes;
            const qint64 page = root.Integer >= 2 && root.Integer <= FCount ? root.Integer : 0;
            const auto found = roots.find(key);
            if (found == roots.end())
                roots.emplace(key, page);
            else if (found->second != page)
                found->second = 0;
        }
    }
    const auto named = [&](const char* kind, const QString& name) -> qint64 {
        const auto found = roots.find(QByteArray(kind) + '\0' + name.toUtf8());
        return found == roots.end() || FDistrusted.count(name) ? 0 : found->second;
    };
    for (TScanTable& table : FTables) {
        if (table.Root <= 0)
            table.Root = named("table", table.Name);
        for (TScanIndex& index : table.Indexes)
            if (index.Root <= 0 && !index.Name.isEmpty())
                index.Root = named("index", index.Name);
    }
    for (const TScanTable& table : FTables) {
        FReferred.insert(table.Root);
        for (const TScanIndex& index : table.Indexes)
            FReferred.insert(index.Root);
    }
    FReferred.erase(0);
}

std::vector<qint64> TScanRun::Walk(qint64 root, bool index, bool& complete, std::set<qint64>* all) const
{
    const unsigned char interior = index ? PageFormat::IndexInterior : PageFormat::TableInterior;
    const unsigned char leaf = index ? PageFormat::IndexLeaf : PageFormat::TableLeaf;
    complete = true;
    std::vector<qint64> leaves;
    std::set<qint64> seen;
    std::vector<qint64> todo{root};
    while (!todo.empty()) {
        const qint64 number = todo.back();
        todo.pop_back();
        if (!Valid(number) || (number == 1 && root != 1) || !seen.insert(number).second) {
            complete = false;
            continue;
        }
        if (all)
            all->insert(number);
        const unsigned char kind = FKinds[size_t(number)];
        if (kind == interior) {
            const std::vector<qint64>& below = FChildren.at(number);
            todo.insert(todo.end(), below.begin(), below.end());
        } else if (kind == leaf) {
            leaves.push_back(number);
        } else {
            complete = false;
        }
    }
    return leaves;
}

void TScanRun::Reach()
{
    bool complete = false;
    // The schema's own tree, from the first page.
    for (const qint64 leaf : Walk(1, false, complete, &FOwned))
        FReadBySqlite.insert(leaf);
    FComplete.assign(size_t(FTables.size()), false);
    for (size_t t = 0; t < size_t(FTables.size()); ++t) {
        const TScanTable& table = FTables.at(qsizetype(t));
        if (table.Root <= 0)
            continue;
        const std::vector<qint64> leaves = Walk(table.Root, false, complete, &FOwned);
        FComplete[t] = complete;
        for (const qint64 leaf : leaves) {
            if (FGiven[t])
                FReadBySqlite.insert(leaf);
            else if (!FOwner.emplace(leaf, t).second)
                FOwner[leaf] = size_t(-1); // two trees claim it: told as any other
        }
        for (const TScanIndex& index : table.Indexes)
            if (index.Root > 0)
                Walk(index.Root, true, complete, &FOwned);
    }
    FOwned.insert(FFree.begin(), FFree.end());
}

bool TScanRun::Accounted(const std::set<qint64>& known) const
{
    for (qint64 number = 2; number <= FCount; ++number)
        if (FKinds[size_t(number)] == PageFormat::Damaged && !known.count(number) && !FFree.count(number))
            return false;
    return true;
}

std::vector<TPageRow> TScanRun::LeafRows(const QByteArray& page, qint64 number)
{
    const auto* data = reinterpret_cast<const unsigned char*>(page.constData());
    // The part of a payload on the page, the rest on overflow pages.
    const qint64 maxLocal = FUsable - 35;
    const qint64 minLocal = (qint64(FUsable - 12) * 32 / 255) - 23;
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
        qint64 missing = 0;
        const std::optional<QByteArray> payload =
            PageFormat::Payload(FPages, page, cell + length + rowIdLength, *size, maxLocal, minLocal, whole, missing);
        if (!payload)
            continue;
        if (missing > 0) {
            FReferred.insert(missing);
            FOwned.insert(missing);
        }
        TPageRow row;
        row.RowId = *rowId;
        row.Values = PageFormat::Record(*payload, row.Whole);
        row.Whole = row.Whole && whole;
        rows.push_back(std::move(row));
    }
    return rows;
}

void TScanRun::GatherLeaves()
{
    for (qint64 number = 1; number <= FCount; ++number) {
        Poll(number);
        if (FKinds[size_t(number)] != PageFormat::TableLeaf || FReadBySqlite.count(number) || FFree.count(number))
            continue;
        const std::optional<QByteArray> page = FPages.Page(number);
        if (!page)
            continue;
        std::vector<TPageRow> rows = LeafRows(*page, number);
        if (rows.empty())
            continue;
        if (std::all_of(rows.begin(), rows.end(), [](const TPageRow& r) { return PageFormat::SchemaRow(r.Values); }))
            continue;
        TLeaf leaf;
        leaf.Page = number;
        leaf.OnList = FListed.count(number) != 0;
        if (const auto owner = FOwner.find(number); owner != FOwner.end() && owner->second != size_t(-1)) {
            // In the tree of a root the schema's rows name: that table's.
            leaf.Table = owner->second;
            leaf.Fits = leaf.Candidates = {owner->second};
            leaf.Rows = std::move(rows);
            FLeaves.push_back(std::move(leaf));
            continue;
        }
        // The tables every record fits; of those, the ones whose complete
        // tree does not hold the leaf; each time those of the fewest
        // columns (a table of more columns fits a row older than a column).
        const auto narrowest = [this](std::vector<size_t> tables) {
            size_t fewest = size_t(-1);
            for (const size_t t : tables)
                fewest = std::min(fewest, FShapes[t].Affinities.size());
            std::erase_if(tables, [&](size_t t) { return FShapes[t].Affinities.size() != fewest; });
            return tables;
        };
        std::vector<size_t> fit;
        for (size_t t = 0; t < FShapes.size(); ++t)
            if (std::all_of(rows.begin(), rows.end(), [&](const TPageRow& r) { return PageFormat::Fits(FShapes[t], r.Values, r.Whole); }))
                fit.push_back(t);
        leaf.Fits = narrowest(fit);
        std::erase_if(fit, [this](size_t t) { return FComplete[t]; });
        leaf.Candidates = narrowest(fit);
        leaf.Rows = std::move(rows);
        FLeaves.push_back(std::move(leaf));
    }
}

const TIndexEntries& TScanRun::IndexOf(size_t table, size_t index)
{
    const auto found = FIndexEntries.find({table, index});
    if (found != FIndexEntries.end())
        return found->second;
    TIndexEntries& read = FIndexEntries[{table, index}];
    const TScanIndex& scan = FTables.at(qsizetype(table)).Indexes.at(qsizetype(index));
    if (scan.Root <= 0)
        return read;
    // Every entry of its tree: interior pages hold entries too.
    const qint64 maxLocal = (qint64(FUsable - 12) * 64 / 255) - 23;
    const qint64 minLocal = (qint64(FUsable - 12) * 32 / 255) - 23;
    bool complete = false;
    std::set<qint64> pages;
    Walk(scan.Root, true, complete, &pages);
    read.Complete = complete;
    qint64 n = 0;
    for (const qint64 number : pages) {
        Poll(++n);
        const std::optional<QByteArray> page = FPages.Page(number);
        const unsigned char kind = FKinds[size_t(number)];
        if (!page || (kind != PageFormat::IndexInterior && kind != PageFormat::IndexLeaf))
            continue;
        const bool interior = kind == PageFormat::IndexInterior;
        const auto* data = reinterpret_cast<const unsigned char*>(page->constData());
        for (const int cell : PageFormat::Cells(*page, number, interior)) {
            const int at = cell + (interior ? 4 : 0);
            int length = 0;
            const std::optional<qint64> size = PageFormat::Varint(data, page->size(), at, length);
            bool whole = true;
            qint64 missing = 0;
            const std::optional<QByteArray> payload =
                size ? PageFormat::Payload(FPages, *page, at + length, *size, maxLocal, minLocal, whole, missing) : std::nullopt;
            if (!payload || !whole) {
                read.Complete = false;
                continue;
            }
            std::vector<TValue> values = PageFormat::Record(*payload, whole);
            if (!whole || values.size() != size_t(scan.Columns.size()) + 1
                || values.back().Type != Platform::TSqlStatement::SqlInteger) {
                read.Complete = false;
                continue;
            }
            const qint64 rowId = values.back().Integer;
            values.pop_back();
            read.Entries.insert(PageFormat::EntryKey(rowId, values, scan.Columns));
        }
    }
    return read;
}

std::optional<bool> TScanRun::Lists(size_t table, size_t index, const TPageRow& row)
{
    const TScanIndex& scan = FTables.at(qsizetype(table)).Indexes.at(qsizetype(index));
    std::vector<TValue> values;
    for (const int column : scan.Columns) {
        if (column < 0 || size_t(column) >= row.Values.size())
            return std::nullopt;
        values.push_back(row.Values[size_t(column)]);
    }
    return IndexOf(table, index).Entries.count(PageFormat::EntryKey(row.RowId, values, scan.Columns)) != 0;
}

bool TScanRun::ListedWhole(size_t table, const TPageRow& row)
{
    for (size_t i = 0; i < size_t(FTables.at(qsizetype(table)).Indexes.size()); ++i)
        if (IndexOf(table, i).Complete && Lists(table, i, row).value_or(false))
            return true;
    return false;
}

const std::set<QByteArray>& TScanRun::KeysOf(size_t table)
{
    const auto found = FKeys.find(table);
    if (found != FKeys.end())
        return found->second;
    std::set<QByteArray>& keys = FKeys[table];
    const TScanTable& scan = FTables.at(qsizetype(table));
    if (const auto taken = Rows.find(scan.Name); taken != Rows.end())
        for (const auto& [rowId, row] : taken->second)
            keys.insert(PageFormat::ValueKey(PageFormat::ValueOf(row, scan.KeyColumn)));
    if (FGiven[table]) {
        bool complete = false;
        for (const qint64 number : Walk(scan.Root, false, complete))
            if (const std::optional<QByteArray> page = FPages.Page(number))
                for (const TPageRow& row : LeafRows(*page, number))
                    keys.insert(PageFormat::ValueKey(PageFormat::ValueOf(row, scan.KeyColumn)));
    }
    return keys;
}

bool TScanRun::KeysWhole(size_t table) const
{
    if (FTables.at(qsizetype(table)).Root > 0)
        return FComplete[table] && FUndecided[table] == 0;
    return FUnknownRootsWhole && FUndecided[table] == 0;
}

const std::vector<std::pair<int, std::vector<size_t>>>& TScanRun::References(size_t table)
{
    const auto found = FReferences.find(table);
    if (found != FReferences.end())
        return found->second;
    std::vector<std::pair<int, std::vector<size_t>>>& references = FReferences[table];
    const TScanTable& scan = FTables.at(qsizetype(table));
    for (int c = 0; c < scan.Columns.size(); ++c) {
        if (c == scan.RowIdColumn)
            continue;
        std::vector<size_t> to;
        for (size_t other = 0; other < size_t(FTables.size()); ++other) {
            const TScanTable& o = FTables.at(qsizetype(other));
            if (other != table && o.KeyColumn >= 0 && o.KeyColumn < o.Columns.size()
                && o.Columns.at(o.KeyColumn).Name.compare(scan.Columns.at(c).Name, Qt::CaseInsensitive) == 0)
                to.push_back(other);
        }
        if (!to.empty())
            references.emplace_back(c, std::move(to));
    }
    return references;
}

std::optional<size_t> TScanRun::ByReferences(const TLeaf& leaf)
{
    // By candidate: the columns that refer, the references held (each a key
    // read from the file), whether every one is held, whether one is not
    // among the keys of the tables it may refer to, all read whole.
    struct TVerdict {
        std::set<int> Columns;
        qint64 Held = 0;
        bool Holds = true;
        bool Refuted = false;
    };
    std::map<size_t, TVerdict> verdicts;
    for (const size_t table : leaf.Candidates) {
        TVerdict& verdict = verdicts[table];
        for (const auto& [column, to] : References(table)) {
            verdict.Columns.insert(column);
            for (const TPageRow& row : leaf.Rows) {
                const TValue value = PageFormat::ValueOf(row, column);
                if (!PageFormat::Referring(value))
                    continue;
                const QByteArray key = PageFormat::ValueKey(value);
                if (std::any_of(to.begin(), to.end(), [&](size_t other) { return KeysOf(other).count(key) != 0; })) {
                    ++verdict.Held;
                    continue;
                }
                verdict.Holds = false;
                if (std::all_of(to.begin(), to.end(), [&](size_t other) { return KeysWhole(other); })) {
                    verdict.Refuted = true;
                    break;
                }
            }
            if (verdict.Refuted)
                break;
        }
    }
    // The table every reference of which holds, each other one refuted or
    // holding with fewer references, each one of its.
    for (const auto& candidate : verdicts) {
        const size_t table = candidate.first;
        const TVerdict& verdict = candidate.second;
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
            return table;
    }
    return std::nullopt;
}

void TScanRun::Take(size_t table, std::vector<TPageRow>& rows, bool onList, bool reached)
{
    const TScanTable& scan = FTables.at(qsizetype(table));
    std::map<qint64, TPageRow>& taken = Rows[scan.Name];
    std::map<qint64, bool>& fromList = FFromListed[table];
    std::set<qint64>& doubted = FDoubted[table];
    std::set<QByteArray>* keys = FKeys.count(table) ? &FKeys[table] : nullptr;
    std::vector<TPageRow> apart;
    for (TPageRow& row : rows) {
        // Where freed leaves may be among them, a row no index read whole
        // lists may be a deleted one.
        if (!FreeListWhole && !reached && !ListedWhole(table, row)) {
            apart.push_back(std::move(row));
            continue;
        }
        if (keys)
            keys->insert(PageFormat::ValueKey(PageFormat::ValueOf(row, scan.KeyColumn)));
        const auto found = taken.find(row.RowId);
        if (found != taken.end()) {
            if (!FreeListWhole && !doubted.count(row.RowId)
                && (found->second.Values.size() != row.Values.size()
                    || !std::equal(found->second.Values.begin(), found->second.Values.end(), row.Values.begin(),
                                   [](const TValue& a, const TValue& b) {
                                       return PageFormat::ValueKey(a) == PageFormat::ValueKey(b);
                                   }))) {
                // Two versions of one row, and nothing tells which is the
                // live one: neither.
                doubted.insert(row.RowId);
                apart.push_back(std::move(found->second));
                apart.push_back(std::move(row));
                taken.erase(found);
                continue;
            }
            if (fromList[row.RowId] || !onList)
                continue;
        }
        if (doubted.count(row.RowId)) {
            apart.push_back(std::move(row));
            continue;
        }
        fromList[row.RowId] = onList;
        taken[row.RowId] = std::move(row);
    }
    if (!apart.empty())
        KeepApart({table}, {table}, std::move(apart));
}

void TScanRun::KeepApart(const std::vector<size_t>& fits, const std::vector<size_t>& mayBelong, std::vector<TPageRow> rows)
{
    TUnplacedRows unplaced;
    for (const size_t table : fits)
        unplaced.Tables << FTables.at(qsizetype(table)).Name;
    for (const size_t table : mayBelong)
        unplaced.MayBelong << FTables.at(qsizetype(table)).Name;
    Unmatched += qint64(rows.size());
    unplaced.Rows = std::move(rows);
    Unplaced.push_back(std::move(unplaced));
}

void TScanRun::Decide()
{
    FUndecided.assign(size_t(FTables.size()), 0);
    // What the indexes tell: a table whose index read whole lacks a row of
    // the leaf is not its table; the one table whose indexes list its rows
    // is.
    qint64 polled = 0;
    for (TLeaf& leaf : FLeaves) {
        Poll(++polled);
        if (leaf.Table)
            continue;
        std::vector<size_t> kept;
        for (const size_t table : leaf.Candidates) {
            bool lacks = false;
            bool any = false;
            for (size_t i = 0; i < size_t(FTables.at(qsizetype(table)).Indexes.size()) && !lacks; ++i) {
                const bool complete = IndexOf(table, i).Complete;
                for (const TPageRow& row : leaf.Rows) {
                    const std::optional<bool> listed = Lists(table, i, row);
                    if (!listed)
                        continue;
                    any = any || *listed;
                    if (!*listed && complete) {
                        lacks = true;
                        break;
                    }
                }
            }
            if (lacks)
                continue;
            kept.push_back(table);
            if (any)
                leaf.Listing.push_back(table);
        }
        leaf.Candidates = kept;
        if (leaf.Listing.size() == 1)
            leaf.Table = leaf.Listing.front();
        else if (leaf.Candidates.size() == 1)
            leaf.Table = leaf.Candidates.front();
        else
            for (const size_t table : leaf.Candidates)
                ++FUndecided[table];
    }
    for (TLeaf& leaf : FLeaves)
        if (leaf.Table)
            Take(*leaf.Table, leaf.Rows, leaf.OnList, FOwner.count(leaf.Page) != 0 && FOwner.at(leaf.Page) == *leaf.Table);
    // Then by the references, again as leaves are decided: what a decided
    // leaf holds may be the keys another refers to.
    for (bool decided = true; decided;) {
        decided = false;
        std::vector<std::pair<TLeaf*, size_t>> found;
        for (TLeaf& leaf : FLeaves) {
            Poll(++polled);
            if (leaf.Table || leaf.Candidates.size() < 2 || !leaf.Listing.empty())
                continue;
            if (const std::optional<size_t> table = ByReferences(leaf))
                found.emplace_back(&leaf, *table);
        }
        for (const auto& [leaf, table] : found) {
            leaf->Table = table;
            for (const size_t candidate : leaf->Candidates)
                --FUndecided[candidate];
            Take(table, leaf->Rows, leaf->OnList, false);
            decided = true;
        }
    }
    for (TLeaf& leaf : FLeaves)
        if (!leaf.Table)
            KeepApart(leaf.Fits, leaf.Candidates, std::move(leaf.Rows));
}

} // namespace

TPageScan::TPageScan(const QString& file, const QByteArray& key)
    : FPages(std::make_unique<TCipherSource>(file, key))
{
}

TPageScan::TPageScan(std::unique_ptr<TPageSource> pages)
    : FPages(std::move(pages))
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
    TScanRun run(*FPages, tables, poll);
    run.Run();
    FReads = run.Reads;
    FFirstPage = run.FirstPage;
    FFreeListWhole = run.FreeListWhole;
    FDamaged = run.Damaged;
    FUnmatched = run.Unmatched;
    FNotWhole = run.NotWhole;
    FRows = std::move(run.Rows);
    FUnplaced = std::move(run.Unplaced);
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
