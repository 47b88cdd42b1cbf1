/*
 * Exercises the pointer table THashTable and the two maps that hold values, THashString and
 * THashBookmark. Hashes and buckets are compared with fixed numbers; the other tests add, look up
 * and remove keys. Equal keys may be stored side by side, and a look-up gives the oldest pair
 * left.
 */
#include "core/Common.HashBookmark.h"
#include "core/Common.HashTable.h"

#include <gtest/gtest.h>

TEST(HashTable, HashOfAndBucket)
{
    // Reference values computed independently of the implementation.
    const struct {
        const char16_t* Key;
        // The expected values fit a hash turned left by two bits and then XORed with the next
        // UTF-16 unit: "ab" gives 97 * 4 = 388, and 388 XOR 98 = 486. The bucket is the remainder
        // by the table's size: 486 mod 256 = 230.
        std::uint32_t Hash;
        int Bucket;
    } cases[] = {
        {u"", 0u, 0},
        {u"1", 49u, 49},
        {u"ab", 486u, 230},
        {u"任务", 92493u, 77},
        {u"0-ABCDEF01-2345-6789-ABCD-EF0123456789", 1095356772u, 100},
        {u"zzzzzzzzzzzzzzzzzzzz", 2863313432u, 24}, // bits rotate around
    };
    THashTable table(256);
    for (const auto& c : cases) {
        const QString key = QString::fromUtf16(c.Key);
        EXPECT_EQ(table.HashOf(key), c.Hash) << key.toStdString();
        EXPECT_EQ(table.BucketOf(key), c.Bucket) << key.toStdString();
    }
}

TEST(HashTable, DuplicateKeysAndExactMatch)
{
    THashTable table(7);
    int first = 1, second = 2, third = 3;
    // The table is given addresses of local variables, so it must not delete the values it holds.
    table.Add(QStringLiteral("k"), &first);
    table.Add(QStringLiteral("k"), &second);
    EXPECT_EQ(table.ValueOf(QStringLiteral("k")), &first);
    EXPECT_EQ(table.ValueOf(QStringLiteral("K")), nullptr) << "keys are case-sensitive";

    EXPECT_TRUE(table.Modify(QStringLiteral("k"), &third));
    EXPECT_EQ(table.ValueOf(QStringLiteral("k")), &third);
    EXPECT_FALSE(table.Modify(QStringLiteral("absent"), &third));

    table.Remove(QStringLiteral("k"));
    EXPECT_EQ(table.ValueOf(QStringLiteral("k")), &second) << "Remove deletes the first pair only";
    table.Remove(QStringLiteral("k"));
    EXPECT_EQ(table.ValueOf(QStringLiteral("k")), nullptr);
    table.Remove(QStringLiteral("k")); // absent: nothing happens

    table.Add(QStringLiteral("a"), &first);
    table.Clear();
    EXPECT_EQ(table.ValueOf(QStringLiteral("a")), nullptr);
    EXPECT_THROW(THashTable(0), std::invalid_argument);
}

TEST(HashString, CopiesAndRemoval)
{
    THashString map(256);
    QString value = QStringLiteral("one");
    map.Add(QStringLiteral("1-A"), value);
    value = QStringLiteral("changed");
    EXPECT_EQ(map.ValueOf(QStringLiteral("1-A")), QStringLiteral("one")) << "the map holds a copy";
    map.Add(QStringLiteral("1-A"), QStringLiteral("two"));
    map.Remove(QStringLiteral("1-A"));
    EXPECT_EQ(map.ValueOf(QStringLiteral("1-A")), QStringLiteral("two"));
    // An absent key reads as an empty string, so ValueOf alone cannot tell it from a stored empty
    // value.
    EXPECT_EQ(map.ValueOf(QStringLiteral("absent")), QString());
    map.Clear();
    EXPECT_EQ(map.ValueOf(QStringLiteral("1-A")), QString());
}

TEST(HashBookmark, AbsentKeyGivesEmptyBookmark)
{
    THashBookmark map(256);
    EXPECT_TRUE(map.ValueOf(QStringLiteral("0-X")).IsEmpty());
    map.Add(QStringLiteral("0-X"), TBookmark{5});
    map.Add(QStringLiteral("1-X"), TBookmark{6});
    EXPECT_EQ(map.ValueOf(QStringLiteral("0-X")), TBookmark{5});
    EXPECT_EQ(map.ValueOf(QStringLiteral("1-X")), TBookmark{6});
    map.Remove(QStringLiteral("0-X"));
    EXPECT_TRUE(map.ValueOf(QStringLiteral("0-X")).IsEmpty());
}
