// Fuzz target: the region directory file (Config/GlobalCity.xml).
//
// Each input is written as the directory file and opened. Besides crashes,
// hangs and unbounded memory it fails when
// - a refused file gives an error that does not name the file;
// - a document that was read, written again and read back, differs;
// - a lookup with the names of the document's first branch finds nothing.
// The file lies under TMPDIR (tools/fuzz.sh points it at memory).
#include "contacts/store/GlobalCityOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Made once in LLVMFuzzerInitialize and shared by every run, each of which overwrites the same
// GlobalCity.xml in it.
QTemporaryDir* gHome = nullptr;

// Prints the input as hex, because raw bytes may hold a zero that would end the %s early. The
// abort makes libFuzzer report the run as a crash.
[[noreturn]] void Fail(const char* what, const QByteArray& input)
{
    std::fprintf(stderr, "%s\n--- input (hex)\n%s\n", what, input.toHex(' ').constData());
    std::abort();
}

// Flattens the tree in document order, so that two documents compare as two strings. The leading
// letter keeps the levels apart: country A with province B gives "CA", "PB", while two countries A
// and B give "CA", "CB". A county line also carries its postcode after a bar.
QString Dump(const TXMLCountrysType& countrys)
{
    QString text;
    for (int c = 0; c < countrys.Count(); ++c) {
        text += QStringLiteral("C") + countrys[c].CountryName + QLatin1Char('\n');
        const TXMLProvincesType* provinces = countrys[c].FindProvinces();
        // A missing list comes back as null and adds no lines, just like an empty one, so the
        // comparison does not tell the two apart. The same holds for cities and counties.
        for (int p = 0; provinces && p < provinces->Count(); ++p) {
            text += QStringLiteral("P") + (*provinces)[p].ProvinceName + QLatin1Char('\n');
            const TXMLCitysType* citys = (*provinces)[p].FindCitys();
            for (int i = 0; citys && i < citys->Count(); ++i) {
                text += QStringLiteral("T") + (*citys)[i].CityName + QLatin1Char('\n');
                const TXMLCountysType* countys = (*citys)[i].FindCountys();
                for (int k = 0; countys && k < countys->Count(); ++k)
                    text += QStringLiteral("K") + (*countys)[k].CountyName + QLatin1Char('|') + (*countys)[k].PostCode +
                            QLatin1Char('\n');
            }
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gHome = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/daymark-fuzz-XXXXXX"));
    if (!gHome->isValid())
        std::abort();
    // The destructor removes the folder at a normal exit. An abort skips exit handlers, so a
    // failing run leaves the folder behind.
    std::atexit([] { delete gHome; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = gHome->filePath(QStringLiteral("GlobalCity.xml"));
    {
        // The block closes the file, and so flushes it, before TGlobalCity opens it. Truncating
        // drops the tail of a longer earlier input.
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    try {
        TGlobalCity city(name);
        TXMLCountrysType& countrys = city.XMLCountrysType();
        const QString dump = Dump(countrys);
        if (Dump(*ReadCityOptionsXML(WriteCityOptionsXML(countrys), name)) != dump)
            Fail("written and read back, the document differs", bytes);
        QStringList list;
        city.GetCountry(list);
        // No earlier entry can share a name with the first one, so duplicate names cannot shadow
        // the branch looked up here.
        if (countrys.Count() > 0 && countrys[0].FindProvinces() && countrys[0].FindProvinces()->Count() > 0) {
            const TXMLProvinceType& province = (*countrys[0].FindProvinces())[0];
            city.GetProvince(countrys[0].CountryName, list);
            if (list.isEmpty())
                Fail("the first country's provinces are not found", bytes);
            const TXMLCitysType* citys = province.FindCitys();
            if (citys && citys->Count() > 0) {
                const TXMLCityType& first = (*citys)[0];
                city.GetCity(countrys[0].CountryName, province.ProvinceName, list);
                if (list.isEmpty())
                    Fail("the first province's cities are not found", bytes);
                city.GetCounty(countrys[0].CountryName, province.ProvinceName, first.CityName, list);
                // A city may rightly have no counties, so an empty result counts as a failure only
                // when the document lists some.
                const TXMLCountysType* countys = first.FindCountys();
                if (countys && countys->Count() > 0 && list.isEmpty())
                    Fail("the first city's counties are not found", bytes);
                if (countys && countys->Count() > 0)
                    city.GetPostCode(countrys[0].CountryName, province.ProvinceName, first.CityName,
                                     (*countys)[0].CountyName);
            }
        }
    } catch (const ECityOptionsXMLError& e) {
        // Refusing a malformed document is a normal outcome if the message holds the path. An
        // exception of another type is not caught and ends the run as a crash.
        if (!QString::fromUtf8(e.what()).contains(name))
            Fail("the error does not name the file", bytes);
    }
    return 0;
}
