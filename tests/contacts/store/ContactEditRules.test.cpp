// The contact editor's rules without a window: name orders, the display
// name item, the title, the photo's height and the birthday's zodiac
// animal and star sign.
#include "contacts/store/ContactEditRules.h"
#include "platform/LunarCalendar.h"

#include <gtest/gtest.h>

namespace {

using R = TContactEditRules;

TEST(ContactEditRules, NameOrdersDisplayItemsAndTitles)
{
    struct TName {
        QString Surname, Given;
        QStringList Expected;
    };
    for (const TName& c : std::vector<TName>{
             {QStringLiteral("张"), QStringLiteral("三"), {QStringLiteral("张三"), QStringLiteral("三 张")}},
             {QStringLiteral("Smith"), QStringLiteral("John"), {QStringLiteral("John Smith"), QStringLiteral("SmithJohn")}},
             {QString(), QStringLiteral("Ann"), {QStringLiteral("Ann "), QStringLiteral("Ann")}},
         })
        EXPECT_EQ(R::NameOrders(c.Surname, c.Given), c.Expected) << c.Surname.toStdString();

    EXPECT_EQ(R::DisplayNameItems(QStringLiteral("Acme"), QStringLiteral("张三")), QStringList{QStringLiteral("Acme 张三")});
    EXPECT_TRUE(R::DisplayNameItems(QStringLiteral(" \t"), QStringLiteral("张三")).isEmpty());
    EXPECT_TRUE(R::DisplayNameItems(QStringLiteral("Acme"), QString()).isEmpty());

    const QString word = QStringLiteral("人脉");
    EXPECT_EQ(R::WindowTitle(word, QStringLiteral("老张"), QStringLiteral("张三")), QStringLiteral("人脉 老张"));
    EXPECT_EQ(R::WindowTitle(word, QStringLiteral(" \r\n"), QStringLiteral("张三")), QStringLiteral("人脉 张三"));
    EXPECT_EQ(R::WindowTitle(word, QString(), QStringLiteral("\t")), word);
    EXPECT_EQ(R::WindowTitle(word, QStringLiteral("<b>x</b>\u202E"), QString()), QStringLiteral("人脉 <b>x</b>\u202E"));
}

TEST(ContactEditRules, PhotoHeightFitsTheFrame)
{
    struct TCase {
        int Width, Height, Expected;
    };
    for (const TCase& c : std::vector<TCase>{{300, 300, 179}, {100, 1000, 220}, {1000, 100, 17}, {0, 0, 220},
                                             {0, 500, 220}, {500, 0, 220}, {100000, 1, 220}, {1, 100000, 220}})
        EXPECT_EQ(R::PhotoHeight(c.Width, c.Height), c.Expected) << c.Width << "x" << c.Height;
}

TEST(ContactEditRules, ZodiacFollowsTheLunarYearAndStarSignTheSolarDay)
{
    using namespace Platform::LunarCalendar;
    struct TCase {
        QDate Birthday;
        bool Lunar;
        QString Zodiac;   // empty: not known (the stored values stay)
        QString StarSign;
    };
    for (const TCase& c : std::vector<TCase>{
             {QDate(1990, 1, 20), false, QStringLiteral("蛇"), QStringLiteral("水瓶座")},
             {QDate(1990, 1, 19), false, QStringLiteral("蛇"), QStringLiteral("摩羯座")},
             {QDate(1990, 2, 10), false, QStringLiteral("马"), QStringLiteral("水瓶座")},
             {QDate(1990, 1, 1), true, QStringLiteral("马"), QStringLiteral("水瓶座")},
             {QDate(1985, 8, 15), true, QStringLiteral("牛"), QStringLiteral("天秤座")},
             {QDate(2000, 3, 20), false, QStringLiteral("龙"), QStringLiteral("双鱼座")},
             {QDate(2000, 3, 21), false, QStringLiteral("龙"), QStringLiteral("白羊座")},
             {QDate(1899, 12, 31), false, {}, {}},
             {QDate(2101, 1, 1), false, {}, {}},
             {QDate(1899, 12, 31), true, {}, {}},
             {QDate(2001, 2, 30), true, {}, {}},
         }) {
        const auto signs = R::BirthdaySigns(c.Birthday, c.Lunar);
        const std::string name = c.Birthday.toString(Qt::ISODate).toStdString() + (c.Lunar ? " lunar" : " solar");
        if (c.Zodiac.isEmpty()) {
            EXPECT_FALSE(signs.has_value()) << name;
            continue;
        }
        ASSERT_TRUE(signs.has_value()) << name;
        EXPECT_EQ(ZodiacName(signs->Zodiac), c.Zodiac) << name;
        EXPECT_EQ(StarSignName(signs->StarSign), c.StarSign) << name;
    }
}

} // namespace
