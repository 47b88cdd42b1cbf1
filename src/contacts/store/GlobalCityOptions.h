#pragma once
// TGlobalCity: the region directory behind the address drop-downs
// (country, province, city, county, postcode), read from
// Config/GlobalCity.xml of the program folder.
//
// - Construction reads the file once; changes made to it afterwards are not
//   seen. A missing file is written again from the built-in directory
//   (CityCode) beside its place and renamed into it, so a kill leaves the
//   file missing or whole. A file that cannot be written, a file that is
//   not a regular file or is larger than MaxCityDirectorySize, and one
//   the element reader refuses (CityOptionsXML.h) throw
//   ECityOptionsXMLError naming the file.
// - Lookups walk the document from the root; names compare without regard
//   to letter case. GetProvince takes the provinces of the first country
//   of that name; GetCity, GetCounty and GetPostCode go on to the next
//   matching country or province when a deeper level has no match, and
//   answer from the first complete match. No match: an empty list or text.
// Main thread only; each address frame owns its own instance.
#include "contacts/store/CityOptionsXML.h"

#include <QString>
#include <QStringList>

#include <memory>

inline constexpr qint64 MaxCityDirectorySize = 16 * 1024 * 1024;

class TGlobalCity {
public:
    // The directory of the program folder.
    TGlobalCity();
    // The directory in the given file.
    explicit TGlobalCity(const QString& AFileName);

    TXMLCountrysType& XMLCountrysType() { return *FXMLCountrysType; }
    const QString& FileName() const { return FFileName; }

    // Writes the document to the file, whole or not at all.
    void Save();

    void GetCountry(QStringList& AValue) const;
    void GetProvince(const QString& ACountry, QStringList& AValue) const;
    void GetCity(const QString& ACountry, const QString& AProvince, QStringList& AValue) const;
    void GetCounty(const QString& ACountry, const QString& AProvince, const QString& ACity, QStringList& AValue) const;
    QString GetPostCode(const QString& ACountry, const QString& AProvince, const QString& ACity,
                        const QString& ACounty) const;

private:
    void Open();
    void BuildFromTables();
    // The first city of that name under the first province of that name of
    // a country of that name that has one.
    const TXMLCityType* FindCity(const QString& ACountry, const QString& AProvince, const QString& ACity) const;

    std::unique_ptr<TXMLCountrysType> FXMLCountrysType;
    QString FFileName;
};
