// daymark-legacy-reader FILE [TABLE...]
//
// Reads one old Jet data file with libmdb and writes its user tables to
// standard output in the stream of legacy/LegacyStream.h: the list of
// tables with their columns, then the rows of the tables named (all when
// none is named). The only program that links libmdb: the library trusts
// the file, so it runs here, in a process of its own with resource limits,
// and the program checks what comes out.
//
// The file must be a regular file of at most 2 GiB whose size is a whole
// number of pages. Values are taken one at a time from the fetched row;
// long values are read whole up to the stream's caps. Any fault ends the
// process with ExitBadFile and a message on standard error.
#include "legacy/LegacyStream.h"

// mdbtools.h includes glib inside its extern "C" block; glib first.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace LegacyStream;

[[noreturn]] void Fail(const std::string& AMessage)
{
    std::fprintf(stderr, "daymark-legacy-reader: %s\n", AMessage.c_str());
    std::fflush(stderr);
    std::_Exit(ExitBadFile);
}

void Limit(int AResource, rlim_t AValue)
{
    rlimit limit{AValue, AValue};
    setrlimit(AResource, &limit);
}

bool SanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// ---- output ----

void WriteAll(const void* AData, size_t ASize)
{
    if (ASize > 0 && std::fwrite(AData, 1, ASize, stdout) != ASize)
        Fail("cannot write the output");
}

void Put32(std::string& AOut, std::uint32_t AValue)
{
    for (int i = 0; i < 4; ++i)
        AOut.push_back(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

void Put64(std::string& AOut, std::uint64_t AValue)
{
    for (int i = 0; i < 8; ++i)
        AOut.push_back(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

void Frame(char ATag, const std::string& APayload)
{
    std::string head(1, ATag);
    Put32(head, static_cast<std::uint32_t>(APayload.size()));
    WriteAll(head.data(), head.size());
    WriteAll(APayload.data(), APayload.size());
}

// The frames of one row, built in place and written at once: a frame's
// head is put down with a zero length, which is filled in when its payload
// is complete.
class TRowOut {
public:
    size_t Begin(char ATag)
    {
        const size_t at = FData.size();
        FData.push_back(ATag);
        FData.append(4, '\0');
        return at;
    }
    void End(size_t AAt)
    {
        const std::uint32_t n = static_cast<std::uint32_t>(FData.size() - AAt - 5);
        for (int i = 0; i < 4; ++i)
            FData[AAt + 1 + static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    std::string& Data() { return FData; }
    void Flush()
    {
        WriteAll(FData.data(), FData.size());
        FData.clear();
    }

private:
    std::string FData;
};

// Kind codes as in legacy/LegacyDb.h (TLegacyKind).
enum : unsigned char { KNull = 0, KInteger = 1, KBoolean = 2, KDouble = 3, KCurrency = 4, KDateTime = 5, KText = 6, KBinary = 7, KGuid = 8 };

unsigned char KindOf(int AType)
{
    switch (AType) {
    case MDB_BOOL: return KBoolean;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: return KInteger;
    case MDB_MONEY: return KCurrency;
    case MDB_FLOAT:
    case MDB_DOUBLE: return KDouble;
    case MDB_DATETIME: return KDateTime;
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_NUMERIC: return KText;
    case MDB_REPID: return KGuid;
    default: return KBinary;
    }
}

// ---- reading values ----

std::int64_t Signed(const unsigned char* AData, int ASize)
{
    std::uint64_t v = 0;
    for (int i = ASize - 1; i >= 0; --i)
        v = (v << 8) | AData[i];
    if (ASize < 8 && (v & (std::uint64_t(1) << (8 * ASize - 1))))
        v |= ~std::uint64_t(0) << (8 * ASize);
    return static_cast<std::int64_t>(v);
}

// The bytes of row ARow of page APage, read into the handle's second page
// buffer; checks the row table against the page.
void ReadLongRow(MdbHandle* AMdb, std::uint32_t APgRow, std::string& AOut, size_t AMaxBytes)
{
    const unsigned long page = APgRow >> 8;
    const int row = static_cast<int>(APgRow & 0xFF);
    const ssize_t pageSize = AMdb->fmt->pg_size;
    if (page == 0 || mdb_read_alt_pg(AMdb, page) != pageSize)
        Fail("a long value points to page " + std::to_string(page) + ", which cannot be read");
    const unsigned char* buf = AMdb->alt_pg_buf;
    const int rco = AMdb->fmt->row_count_offset;
    const int rows = mdb_get_int16(const_cast<unsigned char*>(buf), rco);
    if (row >= rows || rco + 2 + 2 * rows > pageSize)
        Fail("a long value points to a missing row of page " + std::to_string(page));
    const int start = mdb_get_int16(const_cast<unsigned char*>(buf), rco + 2 + row * 2) & 0x1FFF;
    const int end = row == 0 ? static_cast<int>(pageSize) : (mdb_get_int16(const_cast<unsigned char*>(buf), rco + row * 2) & 0x1FFF);
    if (start < rco + 2 + 2 * rows || start > end || end > pageSize)
        Fail("a long value's row on page " + std::to_string(page) + " is out of its page");
    if (static_cast<size_t>(end - start) > AMaxBytes)
        Fail("a long value is longer than it claims");
    AOut.assign(reinterpret_cast<const char*>(buf) + start, static_cast<size_t>(end - start));
}

// The raw bytes of a memo or OLE value from its field (12-byte header),
// into AData (its room is kept from value to value).
void LongValue(MdbHandle* AMdb, const unsigned char* AField, size_t ASize, size_t ACap, std::string& AData)
{
    if (ASize < 12)
        Fail("a long value's field is cut short");
    const std::uint32_t head = static_cast<std::uint32_t>(mdb_get_int32(const_cast<unsigned char*>(AField), 0));
    const size_t length = head & 0x3FFFFFFF;
    if (length > ACap)
        Fail("a long value claims " + std::to_string(length) + " bytes, more than the " + std::to_string(ACap) + " taken");
    std::string& data = AData;
    data.clear();
    if (head & 0x80000000u) {
        data.assign(reinterpret_cast<const char*>(AField) + 12, ASize - 12);
        if (data.size() > length)
            data.resize(length);
        return;
    }
    const std::uint32_t pgRow = static_cast<std::uint32_t>(mdb_get_int32(const_cast<unsigned char*>(AField), 4));
    if (head & 0x40000000u) {
        ReadLongRow(AMdb, pgRow, data, length);
        return;
    }
    if (head & 0xC0000000u)
        Fail("a long value has an unknown form");
    data.reserve(length);
    std::uint32_t next = pgRow;
    static std::string chunk;
    while (next != 0 && data.size() < length) {
        ReadLongRow(AMdb, next, chunk, length - data.size() + 4);
        if (chunk.size() <= 4)
            Fail("a long value's chain holds an empty link");
        next = static_cast<std::uint32_t>(mdb_get_int32(chunk.data(), 0));
        data.append(chunk, 4, std::string::npos);
    }
    if (data.size() != length)
        Fail("a long value's chain ends after " + std::to_string(data.size()) + " of " + std::to_string(length) + " bytes");
}

// Text through libmdb's conversion (UCS-2 or its compressed form for Jet 4,
// the Jet 3 code page otherwise) into a buffer sized for the value; a
// result that reaches the cap is refused rather than cut. Appended to AOut.
void ConvertText(MdbHandle* AMdb, const char* ARaw, size_t ASize, std::string& AOut)
{
    if (ASize == 0)
        return;
    size_t room = ASize * 3 + 16;
    if (room > MaxTextBytes + 2)
        room = MaxTextBytes + 2;
    const size_t at = AOut.size();
    AOut.resize(at + room);
    char* out = AOut.data() + at;
    const int n = mdb_unicode2ascii(AMdb, ARaw, ASize, out, room);
    const size_t len = strnlen(out, room);
    if (n < 0 || len + 1 >= room || len > MaxTextBytes)
        Fail("a text is longer than the " + std::to_string(MaxTextBytes) + " bytes taken");
    AOut.resize(at + len);
}

std::string GuidText(const unsigned char* A)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  A[3], A[2], A[1], A[0], A[5], A[4], A[7], A[6], A[8], A[9], A[10], A[11], A[12], A[13], A[14], A[15]);
    return buf;
}

void WriteValue(MdbHandle* AMdb, MdbColumn* ACol, const MdbField& AField, TRowOut& AOut)
{
    const size_t frame = AOut.Begin(TagValue);
    std::string& v = AOut.Data();
    const unsigned char kind = KindOf(ACol->col_type);
    if (ACol->col_type == MDB_BOOL) {
        v.push_back(static_cast<char>(KBoolean));
        v.push_back(AField.is_null ? 0 : 1);
        AOut.End(frame);
        return;
    }
    if (AField.is_null) {
        v.push_back(static_cast<char>(KNull));
        AOut.End(frame);
        return;
    }
    const unsigned char* data = static_cast<const unsigned char*>(AField.value);
    const int size = AField.siz;
    auto need = [&](int ABytes) {
        if (size < ABytes)
            Fail(std::string("column \"") + ACol->name + "\" holds " + std::to_string(size) + " bytes, fewer than its type needs");
    };
    // Memo and OLE values are gathered here first.
    static std::string longValue;
    v.push_back(static_cast<char>(kind));
    switch (ACol->col_type) {
    case MDB_BYTE: need(1); Put64(v, data[0]); break;
    case MDB_INT: need(2); Put64(v, static_cast<std::uint64_t>(Signed(data, 2))); break;
    case MDB_LONGINT: need(4); Put64(v, static_cast<std::uint64_t>(Signed(data, 4))); break;
    case MDB_MONEY: need(8); Put64(v, static_cast<std::uint64_t>(Signed(data, 8))); break;
    case MDB_FLOAT: {
        need(4);
        float f;
        std::memcpy(&f, data, 4);
        const double d = f;
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Put64(v, bits);
        break;
    }
    case MDB_DOUBLE:
    case MDB_DATETIME: need(8); v.append(reinterpret_cast<const char*>(data), 8); break;
    case MDB_REPID: need(16); v += GuidText(data); break;
    case MDB_TEXT: ConvertText(AMdb, reinterpret_cast<const char*>(data), static_cast<size_t>(size), v); break;
    case MDB_MEMO:
        LongValue(AMdb, data, static_cast<size_t>(size), 2 * static_cast<size_t>(MaxTextBytes), longValue);
        ConvertText(AMdb, longValue.data(), longValue.size(), v);
        break;
    case MDB_OLE:
        LongValue(AMdb, data, static_cast<size_t>(size), MaxBinaryBytes, longValue);
        v += longValue;
        break;
    case MDB_NUMERIC: {
        char* text = mdb_col_to_string(AMdb, AMdb->pg_buf, AField.start, MDB_NUMERIC, size);
        v += text ? text : "";
        g_free(text);
        break;
    }
    default: v.append(reinterpret_cast<const char*>(data), static_cast<size_t>(size)); break;
    }
    AOut.End(frame);
}

// Walks a table's rows without taking values. With AExact its row count
// must match the definition's; Access does not keep that count exact for
// every system table, so those are only bounded (a loop of pages must not
// run on).
void CountRows(MdbTableDef* ADef, const char* AName, bool AExact)
{
    mdb_rewind_table(ADef);
    const unsigned long limit = AExact ? ADef->num_rows : ADef->num_rows + 100000ul;
    unsigned long rows = 0;
    while (mdb_fetch_row(ADef))
        if (++rows > limit)
            break;
    if (AExact ? rows != ADef->num_rows : rows > limit)
        Fail(std::string("table \"") + AName + "\" holds " + (rows > ADef->num_rows ? "more than" : std::to_string(rows) + " of") + " the " +
             std::to_string(ADef->num_rows) + " rows its definition counts");
}

struct TTable {
    MdbCatalogEntry* Entry = nullptr;
    MdbTableDef* Def = nullptr;
};

void Rows(MdbHandle* AMdb, std::uint32_t AIndex, TTable& ATable)
{
    MdbTableDef* def = ATable.Def;
    std::string b;
    Put32(b, AIndex);
    Frame(TagBegin, b);
    std::vector<MdbField> fields(def->num_cols + 1);
    TRowOut out;
    mdb_rewind_table(def);
    std::uint32_t rows = 0;
    while (mdb_fetch_row(def)) {
        if (rows >= def->num_rows)
            Fail(std::string("table \"") + ATable.Entry->object_name + "\" holds more rows than its definition counts");
        int start = 0;
        size_t length = 0;
        if (def->cur_row == 0 || mdb_find_row(AMdb, static_cast<int>(def->cur_row) - 1, &start, &length) != 0)
            Fail(std::string("a row of table \"") + ATable.Entry->object_name + "\" cannot be found again");
        start &= 0x1FFF;
        const int n = mdb_crack_row(def, start, length, fields.data());
        if (n != static_cast<int>(def->num_cols))
            Fail(std::string("a row of table \"") + ATable.Entry->object_name + "\" cannot be split into its columns");
        out.End(out.Begin(TagRow));
        for (unsigned int i = 0; i < def->num_cols; ++i) {
            MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
            const MdbField& field = fields[i];
            if (!field.is_null && col->col_type != MDB_BOOL && col->col_type != MDB_MEMO && col->col_type != MDB_OLE) {
                const unsigned char* p = static_cast<const unsigned char*>(field.value);
                if (field.siz < 0 || p < AMdb->pg_buf || p + field.siz > AMdb->pg_buf + AMdb->fmt->pg_size)
                    Fail(std::string("a value of table \"") + ATable.Entry->object_name + "\" lies outside its page");
            }
            WriteValue(AMdb, col, field, out);
            // Long values read other pages into the second buffer only;
            // the fetched row stays in the first.
        }
        ++rows;
        // Written in pieces of some 64 KiB: a row at a time would cost a
        // call per row, a table at a time the memory of the table.
        if (out.Data().size() >= (1u << 16))
            out.Flush();
    }
    out.Flush();
    if (rows != def->num_rows)
        Fail(std::string("table \"") + ATable.Entry->object_name + "\" gave " + std::to_string(rows) + " rows of the " +
             std::to_string(def->num_rows) + " its definition counts");
    std::string e;
    Put32(e, rows);
    Frame(TagEnd, e);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: daymark-legacy-reader FILE [TABLE...]\n");
        return ExitUsage;
    }
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_FSIZE, 0);
    Limit(RLIMIT_CPU, 300);
    if (!SanitizerBuild())
        Limit(RLIMIT_AS, rlim_t(2) << 30);
    signal(SIGPIPE, SIG_IGN);
    // A larger pipe lets the reader run ahead while the program stores
    // what it got (a no-op when standard output is no pipe).
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    // Jet 3 text is on the Chinese code page; libmdb reads this at open.
    setenv("MDB_JET3_CHARSET", "CP936", 1);
    setenv("MDBICONV", "UTF-8", 1);

    const char* path = argv[1];
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Fail(std::string("cannot open the file: ") + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        Fail("not a regular file");
    if (st.st_size <= 0 || st.st_size > (off_t(2) << 30))
        Fail("size " + std::to_string(st.st_size) + " is outside 1 byte to 2 GiB");
    unsigned char head[0x18] = {};
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        Fail("the header cannot be read");
    const off_t pageSize = head[0x14] == 0 ? 2048 : 4096;
    if (head[0] != 0 || std::memcmp(head + 4, "Standard Jet DB", 15) != 0)
        Fail("not a Jet data file");
    if (st.st_size % pageSize != 0 || st.st_size < 3 * pageSize)
        Fail("size " + std::to_string(st.st_size) + " is not a whole number of " + std::to_string(pageSize) + "-byte pages");
    // libmdb opens by name: the descriptor's own path keeps it on the file
    // just checked.
    const std::string byFd = "/proc/self/fd/" + std::to_string(fd);
    MdbHandle* mdb = mdb_open(byFd.c_str(), MDB_NOFLAGS);
    if (!mdb)
        Fail("libmdb does not open the file");
    // libmdb reads each page through its stream with four system calls
    // (the size, two seeks, the read). The same bytes from the file mapped
    // into memory take none. A file above 1 GiB (which would leave the
    // values too little of the address space limit) or one that cannot be
    // mapped is read through the stream libmdb opened.
    const size_t fileSize = static_cast<size_t>(st.st_size);
    void* mapped = fileSize <= (size_t(1) << 30) ? mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    FILE* memory = nullptr;
    FILE* const opened = mdb->f->stream;
    if (mapped != MAP_FAILED) {
        memory = fmemopen(mapped, fileSize, "r");
        if (memory) {
            // A buffer of one page: a read of a page is one copy into the
            // buffer and one out (unbuffered, the stream would take it a
            // byte at a time).
            std::setvbuf(memory, nullptr, _IOFBF, static_cast<size_t>(pageSize));
            mdb->f->stream = memory;
        } else {
            munmap(mapped, fileSize);
            mapped = MAP_FAILED;
        }
    }

    // The catalogue itself must hold the rows its definition counts, or a
    // cut file would list fewer tables without a word.
    {
        MdbCatalogEntry catalog {};
        catalog.mdb = mdb;
        catalog.object_type = MDB_TABLE;
        catalog.table_pg = 2;
        std::snprintf(catalog.object_name, sizeof catalog.object_name, "%s", "MSysObjects");
        MdbTableDef* def = mdb_read_table(&catalog);
        if (!def || !mdb_read_columns(def))
            Fail("the catalogue cannot be read");
        CountRows(def, "MSysObjects", true);
        mdb_free_tabledef(def);
    }
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        Fail("the catalogue cannot be read");

    std::vector<TTable> tables;
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        MdbCatalogEntry* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE)
            continue;
        if (mdb_is_system_table(entry)) {
            // Not sent, but its definition must read: a file damaged there
            // is damaged, whatever its user tables give.
            MdbTableDef* def = mdb_read_table(entry);
            if (!def || def->num_cols > static_cast<unsigned int>(MaxColumns) || !mdb_read_columns(def))
                Fail(std::string("the definition of system table \"") + entry->object_name + "\" cannot be read");
            CountRows(def, entry->object_name, false);
            mdb_free_tabledef(def);
            continue;
        }
        if (tables.size() >= static_cast<size_t>(MaxTables))
            Fail("too many tables");
        TTable t;
        t.Entry = entry;
        t.Def = mdb_read_table(entry);
        if (!t.Def)
            Fail(std::string("the definition of table \"") + entry->object_name + "\" cannot be read");
        if (t.Def->num_cols == 0 || t.Def->num_cols > static_cast<unsigned int>(MaxColumns))
            Fail(std::string("table \"") + entry->object_name + "\" has " + std::to_string(t.Def->num_cols) + " columns");
        if (!mdb_read_columns(t.Def) || t.Def->columns->len != t.Def->num_cols)
            Fail(std::string("the columns of table \"") + entry->object_name + "\" cannot be read");
        tables.push_back(t);
    }

    Frame(TagHeader, Magic);
    for (const TTable& t : tables) {
        std::string p;
        Put32(p, t.Def->num_rows);
        p += t.Entry->object_name;
        Frame(TagTable, p);
        for (unsigned int i = 0; i < t.Def->num_cols; ++i) {
            MdbColumn* col = static_cast<MdbColumn*>(g_ptr_array_index(t.Def->columns, i));
            std::string c(1, static_cast<char>(KindOf(col->col_type)));
            c += col->name;
            Frame(TagColumn, c);
        }
    }
    Frame(TagSchemaEnd, {});
    for (size_t i = 0; i < tables.size(); ++i) {
        bool wanted = argc == 2;
        for (int a = 2; a < argc && !wanted; ++a)
            wanted = strcasecmp(argv[a], tables[i].Entry->object_name) == 0;
        if (wanted)
            Rows(mdb, static_cast<std::uint32_t>(i), tables[i]);
    }
    Frame(TagFinish, {});
    if (std::fflush(stdout) != 0)
        Fail("cannot write the output");
    for (TTable& t : tables)
        mdb_free_tabledef(t.Def);
    if (memory) {
        mdb->f->stream = opened;
        std::fclose(memory);
        munmap(mapped, fileSize);
    }
    mdb_close(mdb);
    close(fd);
    return 0;
}
