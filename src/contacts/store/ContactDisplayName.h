#pragma once
// ContactDisplayName: the one name that stands for a contact wherever a
// single name is shown or joined (the task contacts tab's names, pickers):
// - FullName when not blank; else DisplayName when not blank;
// - else the surname (FirstName) and the given name (LastName): joined
//   with nothing between when the first character of the surname (of the
//   given name when the surname is empty) is a CJK ideograph
//   (U+4E00..U+9FA5), otherwise given name + " " + surname;
// - empty when all four are blank.
// JoinContactNames joins the names that are not empty with ", ".
#include <QString>
#include <QStringList>

QString ContactDisplayName(const QString& AFullName, const QString& ADisplayName, const QString& AFirstName,
                           const QString& ALastName);
QString JoinContactNames(const QStringList& ANames);
