/*
 * Answers cascading region lookups (country, province, city, county, post code) from a tree held
 * in memory. Construction fills the tree from an XML file, or from the built-in directory when the
 * file is missing, which is then written out for the next start. The list and post code lookups
 * only read the tree and match names without regard to case. Two visitor templates walk namesakes
 * in document order, and the visitor's answer decides whether the first match settles the lookup
 * or the search goes on.
 */
#include "contacts/store/GlobalCityOptions.h"

#include "contacts/store/CityCode.h"
#include "core/AppPaths.h"
#include "core/ReadRegularFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// Only case is ignored: "PARIS" equals "Paris", but a trailing space makes the names differ.
bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Calls visit with each province named AProvince of the countries named
// ACountry, in the document's order, until visit answers true.
template <class Visit>
void VisitRegionProvinces(const TXMLCountrysType& countrys, const QString& ACountry, const QString& AProvince,
                          Visit visit)
{
    for (int c = 0; c < countrys.Count(); ++c) {
        const TXMLCountryType& country = countrys[c];
        const TXMLProvincesType* provinces = country.FindProvinces();
        if (!provinces || !Same(country.CountryName, ACountry))
            continue;
        for (int p = 0; p < provinces->Count(); ++p) {
            // The return leaves both loops, so a visitor answering true also ends the search
            // through later countries of the same name.
            if (Same((*provinces)[p].ProvinceName, AProvince) && visit((*provinces)[p]))
                return;
        }
    }
}

// The same for each city named ACity of those provinces.
template <class Visit>
void VisitRegionCities(const TXMLCountrysType& countrys, const QString& ACountry, const QString& AProvince,
                       const QString& ACity, Visit visit)
{
    // True from the inner visitor is passed on to stop the province walk as well; false moves on
    // to the next province with the same name.
    VisitRegionProvinces(countrys, ACountry, AProvince, [&](const TXMLProvinceType& province) {
        if (const TXMLCitysType* citys = province.FindCitys()) {
            for (int i = 0; i < citys->Count(); ++i) {
                if (Same((*citys)[i].CityName, ACity) && visit((*citys)[i]))
                    return true;
            }
        }
        return false;
    });
}

} // namespace

TGlobalCity::TGlobalCity() : FFileName(GetAppDir() + QStringLiteral("Config/GlobalCity.xml"))
{
    Open();
}

TGlobalCity::TGlobalCity(const QString& AFileName) : FFileName(AFileName)
{
    Open();
}

void TGlobalCity::Open()
{
    QByteArray bytes;
    QString error;
    // Only a missing file leads to a rebuild. A file that exists but cannot be read raises
    // instead, so it is not overwritten with the built-in directory. Likewise, an error raised
    // while parsing is not caught here.
    switch (ReadRegularFile(FFileName, MaxCityDirectorySize, bytes, &error)) {
    case TReadFileResult::Ok:
        FXMLCountrysType = ReadCityOptionsXML(bytes, FFileName);
        return;
    case TReadFileResult::Missing:
        // A link whose target is gone can be reported as missing, yet something does stand at that
        // path. It raises rather than being treated as a first start.
        if (!QFileInfo(FFileName).isSymLink()) {
            BuildFromTables();
            return;
        }
        break;
    default:
        break;
    }
    throw ECityOptionsXMLError(error);
}

void TGlobalCity::BuildFromTables()
{
    // The tree is set before the file is written. Since this runs inside the constructor, a failed
    // write still raises and no object comes into being.
    FXMLCountrysType = ReadCityOptionsXML(BuiltInCityDirectory(), QStringLiteral(":/contacts/GlobalCity.xml"));
    Save();
}

void TGlobalCity::Save()
{
    const QByteArray bytes = WriteCityOptionsXML(*FXMLCountrysType);
    QSaveFile file(FFileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit. A failed open,
    // a short write or a failed commit therefore leaves an earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ECityOptionsXMLError(
            QStringLiteral("The region directory %1 cannot be written: %2").arg(FFileName, file.errorString()));
}

void TGlobalCity::GetCountry(QStringList& AValue) const
{
    AValue.clear();
    for (int i = 0; i < FXMLCountrysType->Count(); ++i)
        AValue.append((*FXMLCountrysType)[i].CountryName);
}

void TGlobalCity::GetProvince(const QString& ACountry, QStringList& AValue) const
{
    AValue.clear();
    for (int c = 0; c < FXMLCountrysType->Count(); ++c) {
        const TXMLCountryType& country = (*FXMLCountrysType)[c];
        if (!Same(country.CountryName, ACountry))
            continue;
        if (const TXMLProvincesType* provinces = country.FindProvinces())
            for (int p = 0; p < provinces->Count(); ++p)
                AValue.append((*provinces)[p].ProvinceName);
        // The first country with the name decides: if it has no province list, the answer stays
        // empty and later namesakes are not tried.
        return;
    }
}

// The pointer refers into the tree owned by this object, so it must not outlive the object or a
// replacement of the tree. Null means that no such city was found.
const TXMLCityType* TGlobalCity::FindCity(const QString& ACountry, const QString& AProvince,
                                          const QString& ACity) const
{
    const TXMLCityType* found = nullptr;
    VisitRegionCities(*FXMLCountrysType, ACountry, AProvince, ACity, [&](const TXMLCityType& city) {
        found = &city;
        return true;
    });
    return found;
}

void TGlobalCity::GetCity(const QString& ACountry, const QString& AProvince, QStringList& AValue) const
{
    AValue.clear();
    VisitRegionProvinces(*FXMLCountrysType, ACountry, AProvince, [&](const TXMLProvinceType& province) {
        if (const TXMLCitysType* citys = province.FindCitys()) {
            for (int i = 0; i < citys->Count(); ++i)
                AValue.append((*citys)[i].CityName);
        }
        // Ends at the first matching province even when it has no cities, so the cities of
        // namesakes are not merged into one list.
        return true;
    });
}

void TGlobalCity::GetCounty(const QString& ACountry, const QString& AProvince, const QString& ACity,
                            QStringList& AValue) const
{
    AValue.clear();
    if (const TXMLCityType* city = FindCity(ACountry, AProvince, ACity))
        if (const TXMLCountysType* countys = city->FindCountys())
            for (int k = 0; k < countys->Count(); ++k)
                AValue.append((*countys)[k].CountyName);
}

QString TGlobalCity::GetPostCode(const QString& ACountry, const QString& AProvince, const QString& ACity,
                                 const QString& ACounty) const
{
    QString postCode;
    VisitRegionCities(*FXMLCountrysType, ACountry, AProvince, ACity, [&](const TXMLCityType& city) {
        if (const TXMLCountysType* countys = city.FindCountys()) {
            for (int k = 0; k < countys->Count(); ++k) {
                if (Same((*countys)[k].CountyName, ACounty)) {
                    postCode = (*countys)[k].PostCode;
                    return true;
                }
            }
        }
        // Unlike GetCounty, which uses the first matching city only, this goes on to the next
        // namesake when the county is not found. With two cities of one name and the county only
        // under the second, the second one's code is returned. The first matching county ends the
        // search even if its code is empty; with no match the result is an empty string.
        return false;
    });
    return postCode;
}
