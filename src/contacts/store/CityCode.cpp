/*
 * Hands out the region directory compiled into the program, either as raw bytes or, parsed afresh
 * at each call, as country names.
 */
#include "contacts/store/CityCode.h"

#include "contacts/store/CityOptionsXML.h"

#include <QFile>

#include <stdexcept>

QByteArray BuiltInCityDirectory()
{
    QFile file(QStringLiteral(":/contacts/GlobalCity.xml"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("The built-in region directory is missing from the program");
    return file.readAll();
}

void AddCountryNames(QStringList& AList)
{
    // A directory that fails to parse throws here, before AList is touched.
    const std::unique_ptr<TXMLCountrysType> countrys =
        ReadCityOptionsXML(BuiltInCityDirectory(), QStringLiteral(":/contacts/GlobalCity.xml"));
    for (int i = 0; i < countrys->Count(); ++i)
        AList.append((*countrys)[i].CountryName);
}
