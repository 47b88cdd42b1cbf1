/*
 * Builds a ZIP archive in memory from a list of entries and returns it as bytes or writes it to a
 * disk file. While the bytes are built, each entry's local header, name, extra field and data go
 * to the output, and its directory record goes to a second buffer that is appended after the last
 * entry. Flags, extra fields and the declared size are copied as given and not checked against
 * each other, so an archive can contradict itself. Entries are read only when the bytes are built,
 * so their fields can be set after they are added.
 */
#pragma once
// A tiny ZIP writer for the archive tests: every field under the test's
// control (raw names, flags, extra fields, attributes, sizes that lie).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <vector>

class TZipMaker {
public:
    struct TEntry {
        QByteArray RawName;
        QByteArray Data;
        bool Utf8Flag = false;
        // Sets only the flag bit; the data are written as plain bytes all the same.
        bool Encrypted = false;
        bool Deflate = false;
        // Unix mode for the external attributes (0: none, made by DOS).
        quint32 UnixMode = 0;
        // Goes into the local header and the directory record alike.
        QByteArray Extra;
        // Overrides the uncompressed size written (-1: the real one).
        qint64 DeclaredSize = -1;
    };

    // The reference points into the vector, and the next Add may move the entries, so finish one
    // entry before adding another.
    TEntry& Add(const QByteArray& ARawName, const QByteArray& AData = {})
    {
        FEntries.push_back({});
        FEntries.back().RawName = ARawName;
        FEntries.back().Data = AData;
        return FEntries.back();
    }
    static QByteArray Utf8(const QString& AText) { return AText.toUtf8(); }

    // The Info-ZIP Unicode-path field for a raw name.
    static QByteArray UnicodePath(const QByteArray& ARawName, const QString& AName)
    {
        // The body is a version byte of 1, the CRC of the raw name and the UTF-8 name. The CRC
        // ties the field to that raw name, so a reader can tell when the two no longer belong
        // together.
        QByteArray body;
        body.append('\1');
        Put32(body, static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(ARawName.constData()), static_cast<uInt>(ARawName.size()))));
        body.append(AName.toUtf8());
        QByteArray field;
        Put16(field, 0x7075);
        Put16(field, static_cast<quint16>(body.size()));
        return field + body;
    }

    QByteArray Bytes() const
    {
        QByteArray out;
        QByteArray central;
        for (const TEntry& e : FEntries) {
            // Taken before this entry is appended, so it is where its local header starts.
            const quint32 offset = static_cast<quint32>(out.size());
            // ZIP wants the CRC of the uncompressed data, also for a deflated entry.
            const quint32 crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(e.Data.constData()), static_cast<uInt>(e.Data.size())));
            QByteArray stored = e.Deflate ? RawDeflate(e.Data) : e.Data;
            // Only the uncompressed size can lie: 5 stored bytes declared as 1000 give a
            // compressed size of 5 and an uncompressed size of 1000.
            const quint32 size = e.DeclaredSize >= 0 ? static_cast<quint32>(e.DeclaredSize) : static_cast<quint32>(e.Data.size());
            const quint16 flags = static_cast<quint16>((e.Utf8Flag ? 0x0800 : 0) | (e.Encrypted ? 0x0001 : 0));
            const quint16 method = e.Deflate ? 8 : 0;
            QByteArray local;
            Put32(local, 0x04034b50);
            Put16(local, 20);
            Put16(local, flags);
            Put16(local, method);
            Put32(local, 0);
            Put32(local, crc);
            Put32(local, static_cast<quint32>(stored.size()));
            Put32(local, size);
            Put16(local, static_cast<quint16>(e.RawName.size()));
            Put16(local, static_cast<quint16>(e.Extra.size()));
            out += local + e.RawName + e.Extra + stored;
            Put32(central, 0x02014b50);
            // The high byte names the host system, 3 for Unix; without it a reader has no reason
            // to take the attributes for a Unix mode.
            Put16(central, static_cast<quint16>(e.UnixMode ? (3 << 8) | 20 : 20));
            Put16(central, 20);
            Put16(central, flags);
            Put16(central, method);
            Put32(central, 0);
            Put32(central, crc);
            Put32(central, static_cast<quint32>(stored.size()));
            Put32(central, size);
            Put16(central, static_cast<quint16>(e.RawName.size()));
            Put16(central, static_cast<quint16>(e.Extra.size()));
            Put16(central, 0);
            Put16(central, 0);
            Put16(central, 0);
            // The mode sits in the upper 16 bits: octal 100644 is 0x81A4 and is written as
            // 0x81A40000.
            Put32(central, e.UnixMode << 16);
            Put32(central, offset);
            central += e.RawName + e.Extra;
        }
        const quint32 centralAt = static_cast<quint32>(out.size());
        out += central;
        QByteArray end;
        Put32(end, 0x06054b50);
        Put16(end, 0);
        Put16(end, 0);
        const quint32 count = static_cast<quint32>(FEntries.size());
        // 0xFFFF sends the reader to the ZIP64 record for the real count.
        Put16(end, count > 0xFFFF ? 0xFFFF : static_cast<quint16>(count));
        Put16(end, count > 0xFFFF ? 0xFFFF : static_cast<quint16>(count));
        Put32(end, static_cast<quint32>(central.size()));
        Put32(end, centralAt);
        Put16(end, 0);
        if (count > 0xFFFF)
            return Zip64End(out, central, centralAt, count) + end;
        return out + end;
    }

    bool Write(const QString& AFile) const
    {
        QFile f(AFile);
        // Bytes() runs only once the file is open; an existing file is replaced.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes()) >= 0;
    }

private:
    static void Put16(QByteArray& AOut, quint16 AValue)
    {
        // ZIP numbers are little-endian: 0x7075 goes out as 75 70.
        AOut.append(static_cast<char>(AValue & 0xFF));
        AOut.append(static_cast<char>(AValue >> 8));
    }
    static void Put32(QByteArray& AOut, quint32 AValue)
    {
        for (int i = 0; i < 4; ++i)
            AOut.append(static_cast<char>((AValue >> (8 * i)) & 0xFF));
    }
    static void Put64(QByteArray& AOut, quint64 AValue)
    {
        for (int i = 0; i < 8; ++i)
            AOut.append(static_cast<char>((AValue >> (8 * i)) & 0xFF));
    }
    // More than 65,535 entries need the ZIP64 end records.
    static QByteArray Zip64End(const QByteArray& AOut, const QByteArray& ACentral, quint32 ACentralAt, quint32 ACount)
    {
        QByteArray rec;
        // AOut already holds the directory, so this is the offset of the record itself, which the
        // locator needs.
        const quint64 recAt = static_cast<quint64>(AOut.size());
        Put32(rec, 0x06064b50);
        // The record's length without its signature and this field: 2+2+4+4 and four times 8
        // bytes.
        Put64(rec, 44);
        Put16(rec, 45);
        Put16(rec, 45);
        Put32(rec, 0);
        Put32(rec, 0);
        Put64(rec, ACount);
        Put64(rec, ACount);
        Put64(rec, static_cast<quint64>(ACentral.size()));
        Put64(rec, ACentralAt);
        QByteArray locator;
        Put32(locator, 0x07064b50);
        Put32(locator, 0);
        Put64(locator, recAt);
        Put32(locator, 1);
        return AOut + rec + locator;
    }
    static QByteArray RawDeflate(const QByteArray& AData)
    {
        z_stream s{};
        // Negative window bits give a raw deflate stream without zlib header and checksum, as ZIP
        // method 8 requires.
        deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // deflateBound covers the worst case, so one deflate call with Z_FINISH completes the
        // stream; the unused tail is cut off afterwards.
        QByteArray out(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(AData.size()))), '\0');
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.constData()));
        s.avail_in = static_cast<uInt>(AData.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = static_cast<uInt>(out.size());
        deflate(&s, Z_FINISH);
        out.truncate(static_cast<qsizetype>(s.total_out));
        deflateEnd(&s);
        return out;
    }
    std::vector<TEntry> FEntries;
};
