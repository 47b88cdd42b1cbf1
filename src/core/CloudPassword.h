#pragma once
// The digest of a cloud password: the MD5 of the password's bytes on the
// Chinese code page (GB18030, which holds every character), written as 32
// upper-case hexadecimal digits. It is the only form in which a cloud
// password is stored (general option CloudUserPassword) or sent; the clear
// password never leaves the dialog that asked for it.
#include <QByteArray>
#include <QString>

QString CloudPasswordDigest(const QString& APassword);
