/*
 * Checks the conversion between QString and GB18030 bytes in both directions. ToGB18030 output is
 * compared with known bytes or a known length, then fed to FromGB18030, which reports bad input by
 * returning false.
 */
#include "core/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, RoundTripsChineseAndAscii)
{
    const QString text = QStringLiteral("文件/计划.doc abc");
    const QByteArray bytes = ToGB18030(text);
    EXPECT_EQ(bytes, QByteArray("\xCE\xC4\xBC\xFE/\xBC\xC6\xBB\xAE.doc abc"));
    QString back;
    ASSERT_TRUE(FromGB18030(bytes, back));
    EXPECT_EQ(back, text);
}

TEST(CodePage, RefusesCutAndInvalidBytes)
{
    QString text = QStringLiteral("x");
    // The second character is cut after its lead byte BC; the old "x" must not survive the
    // refusal.
    EXPECT_FALSE(FromGB18030(QByteArray("\xCE\xC4\xBC"), text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(FromGB18030(QByteArray("a\xFF\xFF"), text));
    ASSERT_TRUE(FromGB18030(QByteArray(), text));
    EXPECT_TRUE(text.isEmpty());
}

TEST(CodePage, CharactersOutsideGbkTakeFourBytes)
{
    // U+20000 is outside GBK; GB18030 gives it four bytes and back.
    const QString text = QString::fromUcs4(U"\U00020000");
    const QByteArray bytes = ToGB18030(text);
    EXPECT_EQ(bytes.size(), 4);
    QString back;
    ASSERT_TRUE(FromGB18030(bytes, back));
    EXPECT_EQ(back, text);
}
