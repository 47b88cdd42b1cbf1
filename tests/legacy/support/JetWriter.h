#pragma once
// A small writer of Jet 4 (Access 2000) files for tests, tools and
// benchmarks: tables without indexes, written once from first to last.
//
// What a file holds: the definition page (its header encrypted with Jet 4's
// fixed key, database key 0, a database password set), the catalogue
// MSysObjects, per table one definition (over several pages when its
// columns need them) and one page of usage maps, the data pages and, for
// memo and OLE values, long-value pages: a value up to the inline limit
// stays in its row, one that fits a page takes a page of its own, a longer
// one is chained over several.
//
// Use: BeginTable, AddRow for each row, then the next BeginTable, and
// Finish at the end (the destructor does not finish a file). Values are
// QVariants converted to the column's type; an invalid QVariant is NULL
// (a Yes/No column has no NULL: it reads No). Currency takes a double or
// an integer count of 1/10,000 units through CurrencyUnits().
#include <QFile>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <vector>

enum class TJetType : std::uint8_t {
    YesNo = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
};

struct TJetColumn {
    QString Name;
    TJetType Type = TJetType::Text;
    // Text: the most characters (1 to 255).
    int Length = 255;
};

// A currency value as its exact count of 1/10,000 units.
struct TJetCurrency {
    qint64 Units = 0;
};
Q_DECLARE_METATYPE(TJetCurrency)

class TJetWriter {
public:
    static constexpr int PageSize = 4096;

    // Creates (or replaces) the file. Raises std::runtime_error when it
    // cannot be written.
    explicit TJetWriter(const QString& AFileName);
    ~TJetWriter();
    TJetWriter(const TJetWriter&) = delete;
    TJetWriter& operator=(const TJetWriter&) = delete;

    // The database password written into the header ("" for none).
    void SetPassword(const QString& APassword) { FPassword = APassword; }
    // Long values of at most this many bytes stay in their row.
    void SetInlineLimit(int ABytes) { FInlineLimit = ABytes; }

    void BeginTable(const QString& AName, const std::vector<TJetColumn>& AColumns);
    void AddRow(const QVariantList& AValues);
    void Finish();

    static QVariant CurrencyUnits(qint64 AUnits) { return QVariant::fromValue(TJetCurrency{AUnits}); }

private:
    struct TColumnLayout {
        TJetColumn Column;
        bool Fixed = false;
        int FixedOffset = 0;
        int FixedSize = 0;
        int VarIndex = 0;
    };
    struct TTableInfo {
        QString Name;
        quint32 TdefPage = 0;
        int TdefPages = 0;
        quint32 MapPage = 0;
        std::vector<TColumnLayout> Layout;
        int VarCount = 0;
        int FixedSize = 0;
        quint32 Rows = 0;
        std::vector<quint32> DataPages;
        bool System = false;
    };

    quint32 Allocate(int ACount = 1);
    void WritePage(quint32 APage, const QByteArray& ABytes);
    void EndTable();
    QByteArray BuildRow(TTableInfo& ATable, const QVariantList& AValues);
    QByteArray LongValue(const QByteArray& AData);
    void AppendRow(TTableInfo& ATable, const QByteArray& ARow);
    void FlushDataPage(TTableInfo& ATable);
    QByteArray BuildTdef(const TTableInfo& ATable) const;
    void WriteTdef(const TTableInfo& ATable);
    void WriteMaps(const TTableInfo& ATable);
    static void Layout(TTableInfo& ATable, const std::vector<TJetColumn>& AColumns);
    static int TdefPageCount(const TTableInfo& ATable);

    QFile FFile;
    QString FPassword = QStringLiteral("jet-writer");
    int FInlineLimit = 1024;
    quint32 FNextPage = 3; // 0 header, 1 the catalogue's maps, 2 its definition
    std::vector<TTableInfo> FTables;
    bool FInTable = false;
    bool FFinished = false;
    // The data page being filled.
    std::vector<QByteArray> FPageRows;
    int FPageUsed = 0;
};
