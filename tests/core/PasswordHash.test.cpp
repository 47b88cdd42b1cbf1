#include "core/PasswordHash.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Few iterations: the tests check the format and the comparisons, not the cost.
constexpr int Fast = 1000;

TEST(PasswordHash, VerifiesTheRightPasswordOnly)
{
    const QString stored = PasswordHash::Hash(QStringLiteral("Secret密码"), Fast);
    EXPECT_TRUE(PasswordHash::IsHashed(stored));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("Secret密码"), stored));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("secret密码"), stored)); // letter case counts
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("Secret密"), stored));
    EXPECT_FALSE(PasswordHash::Verify(QString(), stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Secret")));
}

TEST(PasswordHash, EachHashHasItsOwnSalt)
{
    const QString a = PasswordHash::Hash(QStringLiteral("same"), Fast);
    const QString b = PasswordHash::Hash(QStringLiteral("same"), Fast);
    EXPECT_NE(a, b);
    EXPECT_NE(a.section(QLatin1Char('$'), 2, 2), b.section(QLatin1Char('$'), 2, 2));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("same"), a));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("same"), b));
}

TEST(PasswordHash, DefaultHashNamesItsSchemeAndCount)
{
    const QString stored = PasswordHash::Hash(QStringLiteral("x"));
    const QStringList parts = stored.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts[1].toInt(), PasswordHash::DefaultIterations);
    EXPECT_EQ(parts[2].size(), 32); // 16 bytes of salt
    EXPECT_EQ(parts[3].size(), 64); // 32 bytes of key
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("x"), stored));
}

// A known PBKDF2-HMAC-SHA256 result, written in the stored form: the
// derivation is the standard one, so a hash stays checkable by any tool.
TEST(PasswordHash, MatchesTheStandardDerivation)
{
    const QString stored = QStringLiteral(
        "pbkdf2-sha256$4096$73616c7453414c5473616c7453414c5473616c7453414c5473616c7453414c5473616c74$"
        "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
    ASSERT_TRUE(PasswordHash::IsHashed(stored));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("passwordPASSWORDpassword"), stored));
    // Non-ASCII passwords are hashed as UTF-8.
    const QString chinese = QStringLiteral(
        "pbkdf2-sha256$1000$30313233343536373839616263646566$"
        "14dfd84706eba8c8c677aeb70be7f69e2e580551a8a2ae16bf9c597ce7811268");
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("密码"), chinese));
    // A password longer than the hash's block.
    const QString longer = QStringLiteral(
        "pbkdf2-sha256$1000$30313233343536373839616263646566$"
        "1fb3ed9c7be0de20bcc848699e43130faff0886e4a8d64e18b8c7ecb72f568d2");
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("长密码").repeated(40) + QLatin1Char('x'), longer));
}

// A huge pasted password costs no more than a short one.
TEST(PasswordHash, HugePasswordsAreHashedAtTheUsualCost)
{
    const QString huge(1 << 20, QLatin1Char('p'));
    const QString stored = PasswordHash::Hash(huge);
    EXPECT_TRUE(PasswordHash::Verify(huge, stored));
    EXPECT_FALSE(PasswordHash::Verify(huge.left(huge.size() - 1), stored));
}

// A value written by an older version is the password itself.
TEST(PasswordHash, ClearTextOfOlderVersionsIsAcceptedAndFlagged)
{
    EXPECT_FALSE(PasswordHash::IsHashed(QStringLiteral("abc")));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("ABC"), QStringLiteral("abc")));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("abc "), QStringLiteral("abc")));
}

TEST(PasswordHash, EmptyStoredValueSetsNoPassword)
{
    EXPECT_TRUE(PasswordHash::IsNoPassword(QString()));
    EXPECT_TRUE(PasswordHash::IsNoPassword(QStringLiteral(" \t ")));
    EXPECT_FALSE(PasswordHash::IsNoPassword(QStringLiteral(" a ")));
    EXPECT_FALSE(PasswordHash::IsHashed(QString()));
    EXPECT_FALSE(PasswordHash::Verify(QString(), QString()));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("x"), QString()));
}

// Values that look like a hash but are not one we can check are treated as
// clear text: they never make Verify derive with a silly count.
TEST(PasswordHash, MalformedHashesAreNotHashes)
{
    const QString salt = QStringLiteral("30313233343536373839616263646566");
    const QString key = QString(64, QLatin1Char('a'));
    const QString cases[] = {
        QStringLiteral("pbkdf2-sha1$1000$") + salt + QLatin1Char('$') + key,     // other scheme
        QStringLiteral("pbkdf2-sha256$0$") + salt + QLatin1Char('$') + key,      // no iterations
        QStringLiteral("pbkdf2-sha256$-5$") + salt + QLatin1Char('$') + key,     // signed
        QStringLiteral("pbkdf2-sha256$ 100$") + salt + QLatin1Char('$') + key,   // blank
        QStringLiteral("pbkdf2-sha256$10000001$") + salt + QLatin1Char('$') + key, // above the bound
        QStringLiteral("pbkdf2-sha256$999999999999$") + salt + QLatin1Char('$') + key,
        QStringLiteral("pbkdf2-sha256$1000$3031$") + key,                        // salt too short
        QStringLiteral("pbkdf2-sha256$1000$") + salt + QStringLiteral("$abc"),   // odd key
        QStringLiteral("pbkdf2-sha256$1000$") + salt + QLatin1Char('$') + QString(64, QLatin1Char('g')),
        QStringLiteral("pbkdf2-sha256$1000$") + salt + QLatin1Char('$') + key.toUpper(),
        QStringLiteral("pbkdf2-sha256$1000$") + salt + QLatin1Char('$') + QString(130, QLatin1Char('a')),
        QStringLiteral("pbkdf2-sha256$1000$") + salt,                            // missing part
        QStringLiteral("pbkdf2-sha256$1000$") + salt + QLatin1Char('$') + key + QStringLiteral("$x"),
    };
    for (const QString& c : cases) {
        EXPECT_FALSE(PasswordHash::IsHashed(c)) << c.toStdString();
        EXPECT_TRUE(PasswordHash::Verify(c, c)) << c.toStdString();
        EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("x"), c)) << c.toStdString();
    }
}

} // namespace
