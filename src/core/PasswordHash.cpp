#include "core/PasswordHash.h"

#include "core/TextTools.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace PasswordHash {

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;
// Salts and keys read from a stored value may differ in length from ours
// (a future version), within these bounds.
constexpr int MinSaltBytes = 8;
constexpr int MaxPartBytes = 64;

struct TParsed {
    int Iterations = 0;
    QByteArray Salt;
    QByteArray Key;
};

bool IsLowerHex(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

bool ParseHex(const QString& text, int minBytes, QByteArray& out)
{
    if (text.size() % 2 != 0 || text.size() < 2 * minBytes || text.size() > 2 * MaxPartBytes || !IsLowerHex(text))
        return false;
    out = QByteArray::fromHex(text.toLatin1());
    return true;
}

bool Parse(const QString& stored, TParsed& parsed)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    // Digits only: toInt would also take a sign or blanks.
    if (parts[1].isEmpty() || parts[1].size() > 9)
        return false;
    for (QChar c : parts[1]) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    parsed.Iterations = parts[1].toInt();
    if (parsed.Iterations < 1 || parsed.Iterations > MaxIterations)
        return false;
    return ParseHex(parts[2], MinSaltBytes, parsed.Salt) && ParseHex(parts[3], 16, parsed.Key);
}

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations, int keyBytes)
{
    QByteArray key = password.toUtf8();
    // HMAC replaces a key longer than the hash's block by its digest; doing
    // that once here gives the same result, where Qt would do it at every
    // iteration and a pasted megabyte would stall the login for minutes.
    if (key.size() > 64)
        key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, key, salt, iterations,
                                              static_cast<quint64>(keyBytes));
}

// Compares without an early exit, so the time taken does not tell how many
// leading bytes matched.
bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString Hash(const QString& password, int iterations)
{
    iterations = qBound(1, iterations, MaxIterations);
    QByteArray salt(SaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = Derive(password, salt, iterations, KeyBytes);
    return Scheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toHex()) + QLatin1Char('$') + QString::fromLatin1(key.toHex());
}

bool IsHashed(const QString& stored)
{
    TParsed parsed;
    return Parse(stored, parsed);
}

bool Verify(const QString& password, const QString& stored)
{
    if (stored.isEmpty())
        return false;
    TParsed parsed;
    if (!Parse(stored, parsed))
        return password == stored;
    return ConstantTimeEqual(Derive(password, parsed.Salt, parsed.Iterations, static_cast<int>(parsed.Key.size())),
                             parsed.Key);
}

bool IsNoPassword(const QString& stored)
{
    return IsBlankStr(stored);
}

} // namespace PasswordHash
