// The find box over a fixed tree: the node found, the boxes shown and the
// answers given, from each selection.
#include "contacts/store/TreeFind.h"

#include <gtest/gtest.h>

namespace {

// Tree order, every branch expanded or not: the find sees them all.
const QStringList Captions{
    QStringLiteral("Cloud Account"), // 0
    QStringLiteral("AB"),            // 1
    QStringLiteral("客户"),          // 2
    QStringLiteral("张三"),          // 3 (inside a collapsed branch)
    QStringLiteral("Local Account"), // 4
    QStringLiteral("abc"),           // 5
};

// Selected and Found are indexes into Captions, with -1 for none. Boxes lists the expected
// messages and questions in the order they appear.
struct TFindCase {
    const char* Name;
    QString Text;
    int Selected;
    QList<bool> Answers; // the answers to the wrap question, in order
    int Found;
    QStringList Boxes; // "I:" info, "Q:" question
};

const QString InputFind = QStringLiteral("Please enter the search text");
const QString NotFind = QStringLiteral("No match was found");
const QString ReFind = QStringLiteral("No match was found, whether from the beginning to find");

// Adds nothing of its own; TEST_P and the instantiation below need a common suite name.
class TreeFindTable : public ::testing::TestWithParam<TFindCase> {};

TEST_P(TreeFindTable, FindsAndAsks)
{
    const TFindCase& c = GetParam();
    QStringList boxes;
    // A copy, because the parameter is const and each question takes an answer off the front.
    QList<bool> answers = c.Answers;
    const int found = TTreeFind::Find(
        Captions, c.Selected, c.Text, [&](const QString& m) { boxes << QStringLiteral("I:") + m; },
        [&](const QString& q) {
            // Recorded before answering, so a question the case does not expect fails the Boxes
            // comparison even though it just gets "no".
            boxes << QStringLiteral("Q:") + q;
            return answers.isEmpty() ? false : answers.takeFirst();
        });
    EXPECT_EQ(found, c.Found);
    EXPECT_EQ(boxes, c.Boxes);
}

// The search starts after the selection: "Account" from 0 gives 4. Letter case counts, so "ab"
// passes over "AB" at 1 and finds "abc" at 5, while "KH" still matches by pinyin. A miss is
// announced with no selection, silent from node 0, and from a later node asks whether to wrap;
// "AB" from 3 then gives 1. Index 99 is past the end and searches from the top without asking. The
// last argument turns Name into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeFindTable,
    ::testing::Values(
        TFindCase{"PinyinInCollapsedBranch", QStringLiteral("zs"), -1, {}, 3, {}},
        TFindCase{"PinyinUpperCase", QStringLiteral("KH"), 0, {}, 2, {}},
        TFindCase{"LetterCaseCounts", QStringLiteral("ab"), -1, {}, 5, {}},
        TFindCase{"LetterCaseCountsNoMatch", QStringLiteral("aB"), -1, {}, -1, {QStringLiteral("I:") + NotFind}},
        TFindCase{"StartsAfterSelection", QStringLiteral("Account"), 0, {}, 4, {}},
        TFindCase{"BlankText", QStringLiteral("  "), 2, {}, -1, {QStringLiteral("I:") + InputFind}},
        TFindCase{"EmptyText", QString(), -1, {}, -1, {QStringLiteral("I:") + InputFind}},
        TFindCase{"NothingFromFirstSaysNothingMore", QStringLiteral("xyz"), -1, {}, -1,
                  {QStringLiteral("I:") + NotFind}},
        TFindCase{"NoFurtherMatchFromFirstNodeSaysNothing", QStringLiteral("xyz"), 0, {}, -1, {}},
        TFindCase{"WrapYesRestarts", QStringLiteral("AB"), 3, {true}, 1, {QStringLiteral("Q:") + ReFind}},
        TFindCase{"WrapNoStays", QStringLiteral("AB"), 3, {false}, -1, {QStringLiteral("Q:") + ReFind}},
        TFindCase{"WrapYesFindsSelf", QStringLiteral("abc"), 5, {true}, 5, {QStringLiteral("Q:") + ReFind}},
        TFindCase{"WrapYesNothing", QStringLiteral("xyz"), 2, {true}, -1,
                  {QStringLiteral("Q:") + ReFind, QStringLiteral("I:") + NotFind}},
        TFindCase{"SelectionBeyondEnd", QStringLiteral("AB"), 99, {}, 1, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
