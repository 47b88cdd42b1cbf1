#pragma once
// CityOptionsXML: the element tree of the region directory
// (Config/GlobalCity.xml) with its reader and writer.
//
//   Countrys > Country(CountryName) > Provinces > Province(ProvinceName)
//   > Citys > City(CityName) > Countys > County(CountyName, PostCode)
//
// - Each list element (Countrys, Provinces, Citys, Countys) is a collection
//   of its items with access by index, Add (append) and Insert (at an
//   index); references to items stay valid while items are added. Each
//   item's list child is created on first access (Provinces(), Citys(),
//   Countys()); Find...() answers null while it does not exist, and the
//   writer leaves a list that was never created out, as a country without
//   provinces has no Provinces element.
// - ReadCityOptionsXML reads a document whose root is Countrys. Elements in
//   places the layout does not have, and their content, are skipped; a
//   missing name attribute reads as the empty text. It refuses, with an
//   error naming the file, line and column: text that is not well-formed
//   XML (a cut file too), a DTD that declares entities (no expansion
//   bombs), another root element. Memory stays within a small multiple of
//   the input, which the caller bounds.
// - WriteCityOptionsXML gives the document as UTF-8 with version "1.0",
//   one space of indentation per level.
// Free functions and plain values; safe from any thread.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

class ECityOptionsXMLError : public std::runtime_error {
public:
    explicit ECityOptionsXMLError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

template <typename T>
class TXMLNodeCollection {
public:
    int Count() const { return int(FItems.size()); }
    T& operator[](int index) { return *FItems.at(size_t(index)); }
    const T& operator[](int index) const { return *FItems.at(size_t(index)); }
    T& Add()
    {
        FItems.push_back(std::make_unique<T>());
        return *FItems.back();
    }
    // index is clamped into 0 .. Count().
    T& Insert(int index)
    {
        const size_t at = size_t(std::clamp(index, 0, Count()));
        return **FItems.insert(FItems.begin() + qsizetype(at), std::make_unique<T>());
    }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

// A list child of an item, created on first access.
template <typename T>
class TXMLChild {
public:
    T& Get()
    {
        if (!FChild)
            FChild = std::make_unique<T>();
        return *FChild;
    }
    const T* Find() const { return FChild.get(); }

private:
    std::unique_ptr<T> FChild;
};

struct TXMLCountyType {
    QString CountyName;
    QString PostCode;
};
class TXMLCountysType : public TXMLNodeCollection<TXMLCountyType> {};

struct TXMLCityType {
    QString CityName;
    TXMLCountysType& Countys() { return FCountys.Get(); }
    const TXMLCountysType* FindCountys() const { return FCountys.Find(); }

private:
    TXMLChild<TXMLCountysType> FCountys;
};
class TXMLCitysType : public TXMLNodeCollection<TXMLCityType> {};

struct TXMLProvinceType {
    QString ProvinceName;
    TXMLCitysType& Citys() { return FCitys.Get(); }
    const TXMLCitysType* FindCitys() const { return FCitys.Find(); }

private:
    TXMLChild<TXMLCitysType> FCitys;
};
class TXMLProvincesType : public TXMLNodeCollection<TXMLProvinceType> {};

struct TXMLCountryType {
    QString CountryName;
    TXMLProvincesType& Provinces() { return FProvinces.Get(); }
    const TXMLProvincesType* FindProvinces() const { return FProvinces.Find(); }

private:
    TXMLChild<TXMLProvincesType> FProvinces;
};
class TXMLCountrysType : public TXMLNodeCollection<TXMLCountryType> {};

// AFileName only names the source in errors.
std::unique_ptr<TXMLCountrysType> ReadCityOptionsXML(const QByteArray& AData, const QString& AFileName);
QByteArray WriteCityOptionsXML(const TXMLCountrysType& ACountrys);
