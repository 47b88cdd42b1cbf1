/*
 * Reads an .xlsx as a zip archive: whole parts are pulled into memory, the archive is closed, and
 * the XML is then walked with a streaming reader. Read is the entry point. It fetches the parts
 * through Entry, builds the shared string table first because cells refer to it by index, and then
 * fills the rows, placing a cell by the column that ColumnOf takes from its reference. Failures
 * come back as text in the returned TSheet, whose Ok is set at the very end.
 */
#pragma once
// Reads back the first worksheet of an .xlsx file as a spreadsheet program
// would: the cells of each row as texts (shared strings resolved, numbers
// as written) and each row's outline level.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <zip.h>

namespace XlsxReader {

// Rows and Levels run in parallel: index i in both is worksheet row i + 1. When Ok is false after
// an XML error they may hold the part read so far.
struct TSheet {
    bool Ok = false;
    QString Error;
    QList<QStringList> Rows;   // rows in order; missing cells are empty
    QList<int> Levels;         // outline level per row
};

// The buffer is sized from the archive's directory, so an entry without a known size counts as
// unreadable. The flag ok is set on each path, whatever it held before.
inline QByteArray Entry(zip_t* archive, const char* name, bool& ok)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        ok = false;
        return {};
    }
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file) {
        ok = false;
        return {};
    }
    QByteArray bytes(qsizetype(st.size), '\0');
    const zip_int64_t read = zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
    // A failed read returns -1 and a short one fewer bytes; both make ok false.
    ok = read == zip_int64_t(st.size);
    return bytes;
}

// "C12" -> 2.
inline int ColumnOf(const QString& reference)
{
    int column = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        // Letters are digits from 1 to 26: "AB7" gives 1, then 1 * 26 + 2 = 28, and so index 27.
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return column - 1;
}

inline TSheet Read(const QString& fileName)
{
    TSheet sheet;
    int error = 0;
    zip_t* archive = zip_open(fileName.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive) {
        sheet.Error = QStringLiteral("not a zip archive (%1)").arg(error);
        return sheet;
    }
    bool ok = true;
    const QByteArray shared = Entry(archive, "xl/sharedStrings.xml", ok);
    bool sheetOk = true;
    const QByteArray data = Entry(archive, "xl/worksheets/sheet1.xml", sheetOk);
    bool typesOk = true;
    Entry(archive, "[Content_Types].xml", typesOk);
    zip_close(archive);
    if (!sheetOk || !typesOk) {
        sheet.Error = QStringLiteral("missing parts");
        return sheet;
    }
    QStringList strings;
    // A missing string table is no error, since a sheet may hold its texts inline.
    if (ok) {
        QXmlStreamReader xml(shared);
        QString current;
        bool inItem = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inItem) {
                // One item may be split into several formatted runs; their texts are joined.
                current += xml.readElementText();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
                strings << current;
                inItem = false;
            }
        }
        if (xml.hasError()) {
            sheet.Error = xml.errorString();
            return sheet;
        }
    }
    QXmlStreamReader xml(data);
    QStringList row;
    QString reference;
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            row.clear();
            // Rows without cells may be left out of the file; "r" places them.
            const int number = xml.attributes().value(QLatin1String("r")).toInt();
            // If one row is held and the next says r="4", two empty rows are added, so that it
            // lands at index 3. Without "r" the number is 0 and nothing is added.
            while (sheet.Rows.size() < number - 1) {
                sheet.Rows << QStringList();
                sheet.Levels << 0;
            }
            sheet.Levels << xml.attributes().value(QLatin1String("outlineLevel")).toInt();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            sheet.Rows << row;
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            reference = xml.attributes().value(QLatin1String("r")).toString();
            type = xml.attributes().value(QLatin1String("t")).toString();
        } else if (xml.isStartElement() && (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t"))) {
            const QString value = xml.readElementText();
            const int column = ColumnOf(reference);
            while (row.size() <= column)
                row << QString();
            // For type "s" the value is an index into the string table; an index outside it gives
            // an empty text.
            row[column] = type == QLatin1String("s") ? strings.value(value.toInt()) : value;
        }
    }
    if (xml.hasError()) {
        sheet.Error = xml.errorString();
        return sheet;
    }
    sheet.Ok = true;
    return sheet;
}

} // namespace XlsxReader
