/*
 * Turns a password into the hexadecimal text of its GB18030 bytes' MD5.
 */
#include "core/CloudPassword.h"

#include "core/CodePage.h"

#include <QCryptographicHash>

QString CloudPasswordDigest(const QString& APassword)
{
    return QString::fromLatin1(QCryptographicHash::hash(ToGB18030(APassword), QCryptographicHash::Md5).toHex().toUpper());
}
