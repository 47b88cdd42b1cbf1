// The contact editor's rules without a window: name orders, the display
// name item, the title, the photo's height, the birthday's zodiac
// animal and star sign, and the save plan.
#include "contacts/store/ContactEditRules.h"
#include "platform/LunarCalendar.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using R = TContactEditRules;

TEST(ContactEditRules, NameOrdersDisplayItemsAndTitles)
{
    struct TName {
        QString Surname, Given;
        QStringList Expected;
    };
    // Both choices use the same two parts: surname joined to given name, and given name, a blank,
    // then surname. The Chinese name puts the joined form first, the other two rows put it second.
    // With no surname the parts are still put together this way, so "Ann" keeps a blank at its
    // end.
    for (const TName& c : std::vector<TName>{
             {QStringLiteral("张"), QStringLiteral("三"), {QStringLiteral("张三"), QStringLiteral("三 张")}},
             {QStringLiteral("Smith"), QStringLiteral("John"), {QStringLiteral("John Smith"), QStringLiteral("SmithJohn")}},
             {QString(), QStringLiteral("Ann"), {QStringLiteral("Ann "), QStringLiteral("Ann")}},
         })
        EXPECT_EQ(R::NameOrders(c.Surname, c.Given), c.Expected) << c.Surname.toStdString();

    EXPECT_EQ(R::DisplayNameItems(QStringLiteral("Acme"), QStringLiteral("张三")), QStringList{QStringLiteral("Acme 张三")});
    EXPECT_TRUE(R::DisplayNameItems(QStringLiteral(" \t"), QStringLiteral("张三")).isEmpty());
    EXPECT_TRUE(R::DisplayNameItems(QStringLiteral("Acme"), QString()).isEmpty());

    // The title is the word, a blank and the first of the two names that is not blank. A name made
    // of blanks and line breaks counts as missing; when both are missing, the bare word comes back
    // without a blank behind it. Markup and the right-to-left override pass through unchanged.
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
    // The expected heights fit 179 * height / width, cut to a whole number and held to at most
    // 220: 300x300 gives 179, 1000x100 gives 17.9 and so 17, 100x1000 gives 1790 and so 220. A
    // zero side takes the full 220, and so does 100000x1, whose scaled height would come out as 0.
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
    // The animal changes at the lunar new year, 27 January in 1990, so 20 January 1990 is still a
    // snake and 10 February a horse. A lunar birthday counts by its solar day for the star sign:
    // lunar 1990-1-1 is 27 January, Aquarius. The rows for 19 and 20 January and for 20 and 21
    // March sit on either side of a sign change.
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
        // An empty animal stands for no result at all, star sign included, so the loop moves on
        // before signs is dereferenced.
        if (c.Zodiac.isEmpty()) {
            EXPECT_FALSE(signs.has_value()) << name;
            continue;
        }
        ASSERT_TRUE(signs.has_value()) << name;
        EXPECT_EQ(ZodiacName(signs->Zodiac), c.Zodiac) << name;
        EXPECT_EQ(StarSignName(signs->StarSign), c.StarSign) << name;
    }
}

// The save plan: which steps run, in which order, which tabs are written,
// and what a failure at each step leaves.
TEST(ContactEditRules, SavePlanStepsAndWhatAFailureLeaves)
{
    using S = R::TSaveStep;
    using P = R::TPageWrite;
    using L = R::TCategoryLinks;
    using F = R::TSaveFlags;
    R::TSaveState stored; // a stored contact, nothing loaded but the common tab
    stored.Stored = true;
    auto with = [](R::TSaveState s, const std::function<void(R::TSaveState&)>& change) {
        change(s);
        return s;
    };
    struct TCase {
        const char* Name;
        R::TSaveState State;
        std::vector<S> Steps;
        std::vector<P> Pages;
        L Links;
        // The flags after 0, 1, 2 ... steps ran through (the next failed);
        // the last entry is the plan run to its end.
        std::vector<F> After;
    };
    // The four values of F are contact, remark and attachments still to be saved, then whether the
    // contact is stored. For "common tab changed" the first entry is the state when the contact
    // step failed, the second, with the contact flag down, the state once it ran.
    const std::vector<TCase> cases{
        {"nothing changed", stored, {}, {}, L::None, {F{false, false, false, true}}},
        {"common tab changed",
         with(stored, [](auto& s) { s.ModifyContact = true; }),
         {S::Contact},
         {P::Normal},
         L::None,
         {F{true, false, false, true}, F{false, false, false, true}}},
        {"every tab filled: written common, company, details, profile",
         with(stored,
              [](auto& s) {
                  s.ModifyContact = true;
                  // Loaded tabs ride along in the one contact step: the common page comes first,
                  // the others only when their tab was loaded. ChosenCategories makes the links
                  // come from the chosen list.
                  s.LoadCompany = s.LoadAuxiliary = s.LoadMK66 = s.ChosenCategories = true;
              }),
         {S::Contact},
         {P::Normal, P::Company, P::Auxiliary, P::MK66},
         L::Chosen,
         {F{true, false, false, true}, F{false, false, false, true}}},
        {"only the profile filled",
         with(stored,
              [](auto& s) {
                  s.ModifyContact = true;
                  s.LoadMK66 = true;
              }),
         {S::Contact},
         {P::Normal, P::MK66},
         L::None,
         {F{true, false, false, true}, F{false, false, false, true}}},
        {"remark only",
         with(stored,
              [](auto& s) {
                  s.ModifyRemark = true;
                  s.LoadRemark = true;
              }),
         {S::Remark},
         {},
         L::None,
         {F{false, true, false, true}, F{false, false, false, true}}},
        {"all three on a stored contact",
         with(stored,
              [](auto& s) {
                  // The steps run contact, remark, attachments, and each lowers just its own flag.
                  // A stop after one step therefore leaves remark and attachments pending.
                  s.ModifyContact = s.ModifyRemark = s.ModifyAttachment = true;
                  s.LoadRemark = s.LoadAttachment = true;
              }),
         {S::Contact, S::Remark, S::Attachments},
         {P::Normal},
         L::None,
         {F{true, true, true, true}, F{false, true, true, true}, F{false, false, true, true},
          F{false, false, false, true}}},
        {"new contact under a category, details never opened",
         with(R::TSaveState{},
              [](auto& s) {
                  // The contact is not stored yet, so Stored rises once the contact step is
                  // through, before the attachments run. With no chosen list, the category it was
                  // created under supplies the link.
                  s.ModifyContact = s.ModifyAttachment = s.LoadAttachment = true;
                  s.NewContactCategory = true;
              }),
         {S::Contact, S::Attachments},
         {P::Normal},
         L::NewContactCategory,
         {F{true, false, true, false}, F{false, false, true, true}, F{false, false, false, true}}},
        {"new contact under a category, details filled: the chosen list",
         with(R::TSaveState{},
              [](auto& s) {
                  s.ModifyContact = s.LoadAuxiliary = s.ChosenCategories = s.NewContactCategory = true;
              }),
         {S::Contact},
         {P::Normal, P::Auxiliary},
         L::Chosen,
         {F{true, false, false, false}, F{false, false, false, true}}},
        {"stored contact: its creation category is not linked again",
         with(stored,
              [](auto& s) {
                  s.ModifyContact = true;
                  s.NewContactCategory = true;
              }),
         {S::Contact},
         {P::Normal},
         L::None,
         {F{true, false, false, true}, F{false, false, false, true}}},
        {"new contact with only a remark pending: the contact first",
         with(R::TSaveState{},
              [](auto& s) {
                  // ModifyContact is down, yet the contact step is planned because Stored is
                  // false. After it the remark is still pending but Stored is true.
                  s.ModifyRemark = true;
                  s.LoadRemark = true;
              }),
         {S::Contact, S::Remark},
         {P::Normal},
         L::None,
         {F{false, true, false, false}, F{false, true, false, true}, F{false, false, false, true}}},
        {"attachments flagged but never loaded: nothing to store",
         with(stored, [](auto& s) { s.ModifyAttachment = true; }),
         {},
         {},
         L::None,
         {F{false, false, false, true}}},
    };
    for (const TCase& c : cases) {
        const R::TSavePlan plan = R::SavePlan(c.State);
        EXPECT_FALSE(plan.Refused) << c.Name;
        EXPECT_EQ(plan.Steps, c.Steps) << c.Name;
        EXPECT_EQ(plan.Pages, c.Pages) << c.Name;
        EXPECT_EQ(plan.Links, c.Links) << c.Name;
        ASSERT_EQ(c.After.size(), c.Steps.size() + 1) << c.Name;
        // done counts finished steps: 0 means the first one failed, Steps.size() means the plan
        // ran to its end. For a plan without steps both meet at 0, and the pending attachments
        // flag of the last row is lowered there.
        for (size_t done = 0; done < c.After.size(); ++done) {
            const F flags = R::FlagsAfter(c.State, plan, int(done));
            EXPECT_EQ(flags, c.After[done]) << c.Name << ", steps done: " << done;
        }
        // A retry after a failure plans exactly the steps that did not run.
        for (size_t done = 1; done < c.Steps.size(); ++done) {
            const F left = R::FlagsAfter(c.State, plan, int(done));
            // The loaded tabs are kept and just the flags are replaced, as after a failed save.
            // With all three pending and one step done, remark and attachments stay raised, and
            // the new plan is those two steps.
            R::TSaveState retry = c.State;
            retry.ModifyContact = left.ModifyContact;
            retry.ModifyRemark = left.ModifyRemark;
            retry.ModifyAttachment = left.ModifyAttachment;
            // Without this a new contact whose contact step had gone through would get that step
            // planned a second time.
            retry.Stored = left.Stored;
            EXPECT_EQ(R::SavePlan(retry).Steps, std::vector<S>(c.Steps.begin() + long(done), c.Steps.end()))
                << c.Name << ", retry after " << done;
        }
    }

    // A blank full name: nothing runs and every flag stays.
    R::TSaveState blank = with(stored, [](auto& s) {
        s.FullNameBlank = true;
        s.ModifyContact = s.ModifyRemark = s.ModifyAttachment = true;
        s.LoadRemark = s.LoadAttachment = true;
    });
    const R::TSavePlan refused = R::SavePlan(blank);
    EXPECT_TRUE(refused.Refused);
    EXPECT_TRUE(refused.Steps.empty());
    // A refused plan has no steps, just like the empty plan of the table's last row, but here the
    // flags must stay raised, so FlagsAfter has to tell the two apart.
    EXPECT_EQ(R::FlagsAfter(blank, refused, 0), (F{true, true, true, true}));
}

} // namespace
