#include "core/CloudPassword.h"

#include <QCryptographicHash>

#include <iconv.h>

#include <cerrno>

QByteArray ToGB18030(const QString& AText)
{
    QByteArray input = AText.toUtf8();
    if (input.isEmpty())
        return {};
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return input;
    // GB18030 takes at most four bytes per character, UTF-8 at least one.
    QByteArray output(input.size() * 4 + 4, Qt::Uninitialized);
    char* in = input.data();
    size_t inLeft = static_cast<size_t>(input.size());
    char* out = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A sequence the code page cannot take (none is left after toUtf8):
        // one "?" for it, and go on after its first byte.
        if (outLeft == 0)
            break;
        *out++ = '?';
        --outLeft;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    output.truncate(output.size() - static_cast<qsizetype>(outLeft));
    return output;
}

QString CloudPasswordDigest(const QString& APassword)
{
    return QString::fromLatin1(QCryptographicHash::hash(ToGB18030(APassword), QCryptographicHash::Md5).toHex().toUpper());
}
