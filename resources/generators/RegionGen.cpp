// Build-time tool: writes the region directory Config/GlobalCity.xml from the
// public data in resources/data/regions.
//   daymark_regiongen <counties.json> <taiwan.json> <countries.csv> <GlobalCity.xml>
//
// Layout of the file: Countrys > Country(CountryName) > Provinces >
// Province(ProvinceName) > Citys > City(CityName) > Countys >
// County(CountyName, PostCode). China comes first and holds every province,
// city and county; the other countries have no Provinces element.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

const QString ChinaName = QStringLiteral("中国");
// Placeholder province "国外" of the county data; foreign countries are listed
// as countries instead.
const QString AbroadProvinceCode = QStringLiteral("91");

struct TCountyRecord {
    QString Code;         // administrative code, 6 digits
    QString ProvinceCode;
    QString Province;
    QString CityCode;
    QString City;
    QString Name;
    QString PostCode;
};

// Known faults of the county data, mended here so that the data files stay
// as published. Each row names the county by its administrative code and the
// faulty value it must carry; a row that no longer matches stops the build.
enum class TMend { Value, CityGeneral };
struct TPostCodeFix {
    const char* Code;
    const char* Name;
    const char* Faulty;
    TMend Kind;
    const char* Value;  // for TMend::Value
};
const TPostCodeFix PostCodeFixes[] = {
    // A stray leading digit.
    {"410704", "凤泉区", "4453011", TMend::Value, "453011"},
    // Kinmen is served by the three-digit Taiwan codes 890 to 896; it has no
    // six-digit code, so the postcode stays empty as for the Taiwan counties.
    {"350527", "金门县", "890至896", TMend::Value, ""},
    // Placeholder and administrative codes: the city's general postcode.
    {"320312", "铜山区", "999999", TMend::CityGeneral, nullptr},
    {"320612", "通州区", "999999", TMend::CityGeneral, nullptr},
    {"340202", "镜湖区", "340202", TMend::CityGeneral, nullptr},
    {"430422", "衡南县", "430422", TMend::CityGeneral, nullptr},
};

[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

QList<TCountyRecord> ReadCounties(const QString& path)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(ReadFile(path), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        Fail(QStringLiteral("%1: not a JSON array (%2)").arg(path, error.errorString()));
    QList<TCountyRecord> result;
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject o = value.toObject();
        TCountyRecord r;
        r.Code = o.value(QLatin1String("code")).toString().left(6);  // 9-digit codes: the first 6
        r.ProvinceCode = o.value(QLatin1String("provinceCode")).toString();
        r.Province = o.value(QLatin1String("province")).toString();
        r.CityCode = o.value(QLatin1String("cityCode")).toString();
        r.City = o.value(QLatin1String("city")).toString();
        r.Name = o.value(QLatin1String("name")).toString();
        r.PostCode = o.value(QLatin1String("zipCode")).toString();
        if (r.Code.isEmpty() || r.ProvinceCode.isEmpty() || r.CityCode.isEmpty()
            || r.Province.isEmpty() || r.City.isEmpty() || r.Name.isEmpty())
            Fail(QStringLiteral("%1: incomplete record %2").arg(path, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))));
        result.append(r);
    }
    return result;
}

// One CSV line split into fields; quoted fields may hold commas and "".
QStringList SplitCsvLine(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

// Chinese country names in file order.
QStringList ReadCountryNames(const QString& path)
{
    QStringList lines = QString::fromUtf8(ReadFile(path)).split(QRegularExpression(QStringLiteral("\r?\n")));
    if (lines.isEmpty())
        Fail(QStringLiteral("%1: empty").arg(path));
    const qsizetype column = SplitCsvLine(lines.takeFirst()).indexOf(QStringLiteral("cnname"));
    if (column < 0)
        Fail(QStringLiteral("%1: no column cnname").arg(path));
    QStringList names;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = SplitCsvLine(line);
        if (column >= fields.size() || fields.at(column).trimmed().isEmpty())
            Fail(QStringLiteral("%1: no Chinese name in line %2").arg(path, line));
        names.append(fields.at(column).trimmed());
    }
    return names;
}

bool IsPostCode(const QString& text)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(text).hasMatch();
}

// The general postcode of a city: the postal district (first three digits)
// that most of its counties share, followed by "000".
QString CityGeneralPostCode(const QList<TCountyRecord>& records, const TCountyRecord& county)
{
    QHash<QString, int> counts;
    QString best;
    for (const TCountyRecord& r : records) {
        if (r.CityCode != county.CityCode || r.Code == county.Code || !IsPostCode(r.PostCode)
            || r.PostCode == r.Code)
            continue;
        const QString district = r.PostCode.left(3);
        const int n = ++counts[district];
        if (best.isEmpty() || n > counts.value(best))
            best = district;
    }
    if (best.isEmpty())
        Fail(QStringLiteral("no postcode in the city of %1 %2").arg(county.Code, county.Name));
    return best + QStringLiteral("000");
}

void MendPostCodes(QList<TCountyRecord>& records)
{
    QList<QString> mended;  // computed first, applied afterwards
    QList<qsizetype> indexes;
    for (const TPostCodeFix& fix : PostCodeFixes) {
        const QString code = QString::fromUtf8(fix.Code);
        const auto it = std::find_if(records.cbegin(), records.cend(),
                                     [&](const TCountyRecord& r) { return r.Code == code; });
        if (it == records.cend() || it->Name != QString::fromUtf8(fix.Name)
            || it->PostCode != QString::fromUtf8(fix.Faulty))
            Fail(QStringLiteral("fix-up for %1 %2 no longer matches the data").arg(code, QString::fromUtf8(fix.Name)));
        indexes.append(it - records.cbegin());
        mended.append(fix.Kind == TMend::Value ? QString::fromUtf8(fix.Value)
                                               : CityGeneralPostCode(records, *it));
    }
    for (qsizetype i = 0; i < indexes.size(); ++i)
        records[indexes.at(i)].PostCode = mended.at(i);
}

// Stops on a postcode that is neither six digits nor empty, and on the
// placeholder or administrative codes that the fix-up table must cover.
void CheckPostCodes(const QList<TCountyRecord>& records)
{
    for (const TCountyRecord& r : records) {
        const bool sound = r.PostCode.isEmpty()
            || (IsPostCode(r.PostCode) && r.PostCode != QLatin1String("999999") && r.PostCode != r.Code);
        if (!sound)
            Fail(QStringLiteral("unmended postcode %1 of %2 %3").arg(r.PostCode, r.Code, r.Name));
    }
}

struct TCity {
    QString Name;
    QList<const TCountyRecord*> Counties;
};
struct TProvince {
    QString Code;
    QString Name;
    QList<TCity> Cities;
};

// Provinces by code; cities and counties in the order of the data.
QList<TProvince> Group(QList<TCountyRecord>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const TCountyRecord& a, const TCountyRecord& b) {
        return a.ProvinceCode < b.ProvinceCode;
    });
    QList<TProvince> provinces;
    QHash<QString, qsizetype> cityIndex;  // city code -> index in its province
    for (const TCountyRecord& r : records) {
        if (provinces.isEmpty() || provinces.last().Code != r.ProvinceCode)
            provinces.append({r.ProvinceCode, r.Province, {}});
        TProvince& province = provinces.last();
        if (province.Name != r.Province)
            Fail(QStringLiteral("province %1 has two names").arg(r.ProvinceCode));
        if (!cityIndex.contains(r.CityCode)) {
            cityIndex.insert(r.CityCode, province.Cities.size());
            province.Cities.append({r.City, {}});
        }
        TCity& city = province.Cities[cityIndex.value(r.CityCode)];
        if (city.Name != r.City)
            Fail(QStringLiteral("city %1 has two names").arg(r.CityCode));
        for (const TCountyRecord* other : city.Counties)
            if (other->Name == r.Name)
                Fail(QStringLiteral("county %1 twice in %2").arg(r.Name, r.City));
        city.Counties.append(&r);
    }
    QSet<QString> names;
    for (const TProvince& p : provinces) {
        if (names.contains(p.Name))
            Fail(QStringLiteral("province %1 twice").arg(p.Name));
        names.insert(p.Name);
    }
    return provinces;
}

void Write(const QString& path, const QStringList& countries, const QList<TProvince>& provinces)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("cannot write %1").arg(path));
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("Countrys"));
    for (const QString& country : countries) {
        xml.writeStartElement(QStringLiteral("Country"));
        xml.writeAttribute(QStringLiteral("CountryName"), country);
        if (country == ChinaName) {
            xml.writeStartElement(QStringLiteral("Provinces"));
            for (const TProvince& province : provinces) {
                xml.writeStartElement(QStringLiteral("Province"));
                xml.writeAttribute(QStringLiteral("ProvinceName"), province.Name);
                xml.writeStartElement(QStringLiteral("Citys"));
                for (const TCity& city : province.Cities) {
                    xml.writeStartElement(QStringLiteral("City"));
                    xml.writeAttribute(QStringLiteral("CityName"), city.Name);
                    xml.writeStartElement(QStringLiteral("Countys"));
                    for (const TCountyRecord* county : city.Counties) {
                        xml.writeEmptyElement(QStringLiteral("County"));
                        xml.writeAttribute(QStringLiteral("CountyName"), county->Name);
                        xml.writeAttribute(QStringLiteral("PostCode"), county->PostCode);
                    }
                    xml.writeEndElement();  // Countys
                    xml.writeEndElement();  // City
                }
                xml.writeEndElement();  // Citys
                xml.writeEndElement();  // Province
            }
            xml.writeEndElement();  // Provinces
        }
        xml.writeEndElement();  // Country
    }
    xml.writeEndElement();  // Countrys
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit())
        Fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: daymark_regiongen <counties.json> <taiwan.json> <countries.csv> <GlobalCity.xml>\n");
        return 2;
    }
    try {
        QList<TCountyRecord> records = ReadCounties(QString::fromLocal8Bit(argv[1]));
        records.removeIf([](const TCountyRecord& r) { return r.ProvinceCode == AbroadProvinceCode; });
        records.append(ReadCounties(QString::fromLocal8Bit(argv[2])));
        MendPostCodes(records);
        CheckPostCodes(records);
        const QList<TProvince> provinces = Group(records);

        // China first: it holds the regions; then the others in file order.
        QStringList countries{ChinaName};
        for (const QString& name : ReadCountryNames(QString::fromLocal8Bit(argv[3])))
            if (name != ChinaName)
                countries.append(name);
        Write(QString::fromLocal8Bit(argv[4]), countries, provinces);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "daymark_regiongen: %s\n", e.what());
        return 1;
    }
    return 0;
}
