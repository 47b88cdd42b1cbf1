/*
 * Picks one name for a contact by a fixed fallback order, and joins several names into one text.
 */
#include "contacts/store/ContactDisplayName.h"

#include "core/PinyinInitials.h"
#include "core/TextTools.h"

QString ContactDisplayName(const QString& AFullName, const QString& ADisplayName, const QString& AFirstName,
                           const QString& ALastName)
{
    if (!IsBlankStr(AFullName))
        return AFullName;
    if (!IsBlankStr(ADisplayName))
        return ADisplayName;
    if (IsBlankStr(AFirstName) && IsBlankStr(ALastName))
        return {};
    // The blank test above guarantees that one part has characters, so when AFirstName is empty,
    // front() on ALastName is valid.
    const QChar first = !AFirstName.isEmpty() ? AFirstName.front() : ALastName.front();
    if (IsChineseChar(first))
        return AFirstName + ALastName;
    return ALastName + u' ' + AFirstName;
}

QString JoinContactNames(const QStringList& ANames)
{
    QStringList names;
    for (const QString& name : ANames)
        if (!name.isEmpty())
            names << name;
    return names.join(QStringLiteral(", "));
}
