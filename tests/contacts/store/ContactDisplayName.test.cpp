// The name that stands for a contact, and the joined names of a list.
#include "contacts/store/ContactDisplayName.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

struct TNameCase {
    const char* FullName;
    const char* DisplayName;
    const char* FirstName; // surname
    const char* LastName;  // given name
    const char* Expected;
};

TEST(ContactDisplayName, Table)
{
    const TNameCase cases[] = {
        {"", "", "张", "三", "张三"},
        {"", "", "Smith", "John", "John Smith"},
        {"", "", "", "Ann", "Ann "},
        {"", "", "Wang", "", " Wang"},
        {"   ", "Boss", "Smith", "John", "Boss"},
        {"", "", "", "", ""},
        {" \t", "  ", " ", "", ""},
        {"Full", "Boss", "Smith", "John", "Full"},
        // The given name decides only when the surname is empty.
        {"", "", "", "三", "三"},
        {"", "", "Li", "三", "三 Li"},
        {"", "", "龥x", "y", "龥xy"}, // U+9FA5, the last ideograph counted
        {"", "", "\u9FA6", "y", "y \u9FA6"},
    };
    for (const TNameCase& c : cases)
        EXPECT_EQ(ContactDisplayName(U(c.FullName), U(c.DisplayName), U(c.FirstName), U(c.LastName)), U(c.Expected))
            << c.FullName << "|" << c.DisplayName << "|" << c.FirstName << "|" << c.LastName;
}

TEST(ContactDisplayName, JoinSkipsEmptyNames)
{
    EXPECT_EQ(JoinContactNames({"A", "B", "C"}), QStringLiteral("A, B, C"));
    EXPECT_EQ(JoinContactNames({"A", "", "C"}), QStringLiteral("A, C"));
    EXPECT_EQ(JoinContactNames({"", "B"}), QStringLiteral("B"));
    EXPECT_EQ(JoinContactNames({}), QString());
}

} // namespace
