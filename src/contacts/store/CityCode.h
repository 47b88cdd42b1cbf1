#pragma once
// CityCode: the built-in region directory, from which a missing
// Config/GlobalCity.xml is written again. It is the shipped file itself,
// compiled into the program at build time, so both hold the same data.
#include <QByteArray>
#include <QStringList>

// The built-in directory's bytes (the shipped file).
QByteArray BuiltInCityDirectory();

// Appends the names of the built-in directory's countries, in order.
void AddCountryNames(QStringList& AList);
