#pragma once
// Latin: a Latin-1 name held in a table of names (column and table names of
// the older version's data) as a QString.
#include <QString>

inline QString Latin(const char* AName)
{
    return QString::fromLatin1(AName);
}
