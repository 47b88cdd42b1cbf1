// The tree models' node table by key: random puts, replacements, removals
// (also of a node not held under its key) and look-ups against a QHash,
// over few keys in small tables, so that runs of entries meet, wrap around
// the end and have gaps closed by removals.
#include "knowledge/store/NodeKeyTable.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <deque>
#include <utility>

namespace {

struct TItem {
    QString Key;
};
struct TItemKey {
    QStringView operator()(const TItem* item) const { return item->Key; }
};
using TTable = TNodeKeyTable<TItem, TItemKey>;

TEST(NodeKeyTable, RandomOperationsAgreeWithAHash)
{
    for (const auto& [seed, keys] : {std::pair{1u, 700}, std::pair{2u, 700}, std::pair{3u, 12}, std::pair{4u, 40}}) {
        QRandomGenerator random(seed);
        std::deque<TItem> items;
        TTable table;
        QHash<QString, TItem*> expected;
        if (seed == 2)
            table.Reserve(500);
        for (int step = 0; step < 20000; ++step) {
            // Few keys, so that every operation meets held ones.
            const QString key = QStringLiteral("K%1").arg(random.bounded(keys));
            const int what = random.bounded(10);
            if (what < 4) {
                items.push_back({key});
                table.Insert(&items.back());
                expected.insert(key, &items.back());
            } else if (what < 6) {
                TItem*& entry = table.Entry(key);
                if (!entry) {
                    items.push_back({key});
                    entry = &items.back();
                    expected.insert(key, entry);
                }
                ASSERT_EQ(entry, expected.value(key)) << key.toStdString();
            } else if (what < 8) {
                // The node held, or one with the key that is not held.
                TItem* held = expected.value(key);
                if (held && random.bounded(2) == 0) {
                    table.Remove(held);
                    expected.remove(key);
                } else {
                    TItem other{key};
                    table.Remove(&other);
                }
            } else {
                ASSERT_EQ(table.Find(key), expected.value(key)) << key.toStdString();
            }
            ASSERT_EQ(table.Count(), std::size_t(expected.size()));
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            ASSERT_EQ(table.Find(it.key()), it.value());
        for (int i = keys; i < keys + 100; ++i)
            ASSERT_EQ(table.Find(QStringLiteral("K%1").arg(i)), nullptr);
        table.Clear();
        EXPECT_EQ(table.Find(QStringLiteral("K1")), nullptr);
        EXPECT_EQ(table.Count(), 0u);
    }
}

TEST(NodeKeyTable, KeysDifferingInCaseAreTwoKeys)
{
    TItem lower{QStringLiteral("abc")}, upper{QStringLiteral("ABC")};
    TTable table;
    table.Insert(&lower);
    table.Insert(&upper);
    EXPECT_EQ(table.Find(u"abc"), &lower);
    EXPECT_EQ(table.Find(u"ABC"), &upper);
    EXPECT_EQ(table.Find(u"Abc"), nullptr);
    table.Remove(&lower);
    EXPECT_EQ(table.Find(u"abc"), nullptr);
    EXPECT_EQ(table.Find(u"ABC"), &upper);
}

} // namespace
