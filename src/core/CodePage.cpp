#include "core/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace {

// One iconv descriptor per thread and direction: descriptors keep state
// and must not be shared. Each use starts from the initial state.
class TIconv {
public:
    TIconv(const char* ATo, const char* AFrom) : FCd(iconv_open(ATo, AFrom)) {}
    ~TIconv()
    {
        if (Valid())
            iconv_close(FCd);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FCd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle()
    {
        iconv(FCd, nullptr, nullptr, nullptr, nullptr);
        return FCd;
    }

private:
    iconv_t FCd;
};

} // namespace

namespace {

QByteArray Encode(TIconv& conv, QStringView AText)
{
    QByteArray input = AText.toUtf8();
    if (input.isEmpty())
        return {};
    if (!conv.Valid())
        return input;
    const iconv_t cd = conv.Handle();
    // GB18030 takes at most four bytes per character, UTF-8 at least one.
    QByteArray output(input.size() * 4 + 4, Qt::Uninitialized);
    char* in = input.data();
    size_t inLeft = static_cast<size_t>(input.size());
    char* out = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            break;
        if ((errno != EILSEQ && errno != EINVAL) || outLeft == 0)
            break;
        // A sequence the code page cannot take: one "?" for it, and go on
        // after its first byte.
        *out++ = '?';
        --outLeft;
        ++in;
        --inLeft;
    }
    output.truncate(output.size() - static_cast<qsizetype>(outLeft));
    return output;
}

} // namespace

QByteArray ToGB18030(QStringView AText)
{
    thread_local TIconv conv("GB18030", "UTF-8");
    return Encode(conv, AText);
}

QByteArray ToGBK(QStringView AText)
{
    thread_local TIconv conv("GBK", "UTF-8");
    return Encode(conv, AText);
}

bool FromGB18030(QByteArrayView ABytes, QString& AText)
{
    AText.clear();
    if (ABytes.isEmpty())
        return true;
    thread_local TIconv conv("UTF-8", "GB18030");
    if (!conv.Valid())
        return false;
    const iconv_t cd = conv.Handle();
    // A GB18030 sequence of n bytes gives at most n UTF-8 bytes, except the
    // two-byte ones (up to three bytes): twice the input always suffices.
    QByteArray output(ABytes.size() * 2 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(ABytes.data());
    size_t inLeft = static_cast<size_t>(ABytes.size());
    char* out = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    if (iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1))
        return false;
    output.truncate(output.size() - static_cast<qsizetype>(outLeft));
    AText = QString::fromUtf8(output);
    return true;
}
