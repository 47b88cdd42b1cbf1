// The day's birthday pop-ups as the reminder module shows them from the
// contact store (the store's registration answers the module's birthday
// hook): a solar birthday reads its date as every list writes it, a lunar
// one its lunar month and day; both look right (LooksCheck.h) whatever the
// locale the program was started under. Pictures when DAYMARK_SCREENS_DIR
// names a folder (tools/screens.sh).
#include "ContactModelFixture.h"

#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/DataMgr.ContactBirthdayRemind.h"
#include "core/SQLite.Base.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "platform/LunarCalendar.h"
#include "tasks/ui/Form.RemindPop.h"
#include "tasks/ui/Remind.Module.h"
#include "tasks/ui/RemindPopup.h"

#include "LooksCheck.h"

#include <QLabel>

using namespace ContactModelFixture;

namespace {

class BirthdayPopUpScreens : public TContactModelTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmContactBirthdayRemind] = &TDataMgrContactBirthdayRemind::Factory;
    }
    void SetUp() override
    {
        SetChineseTexts();
        RegisterContactStore();
        TContactModelTest::SetUp();
    }
    // The texts go back to the defaults the next test expects.
    void TearDown() override
    {
        TContactModelTest::TearDown();
        cxClearResourceStrings();
    }
    void SeedBirthday(const QString& key, const QString& name, const QDate& birthday, bool lunar)
    {
        SeedContact(key, {{"FullName", name},
                          {"Birthday", DateTimeToSeconds(QDateTime(birthday, QTime(0, 0), Qt::UTC))},
                          {"BirthdayLunar", lunar ? 1 : 0}});
    }
};

// Today is 2026-12-11 (the fixture's clock).
TEST_F(BirthdayPopUpScreens, SolarAndLunarBirthdaysReadAsDatesOfTheirCalendar)
{
    const std::optional<Platform::TLunarDate> lunarToday = Platform::LunarCalendar::SolarToLunar(Now.date());
    ASSERT_TRUE(lunarToday);
    SeedBirthday(QStringLiteral("S"), QStringLiteral("张三"), QDate(1985, 12, 11), false);
    // A lunar birthday keeps its lunar month and day as the date's.
    SeedBirthday(QStringLiteral("L"), QStringLiteral("李四"), QDate(1980, lunarToday->Month, lunarToday->Day), true);
    Center->DataMgr<TDataMgrContactBirthdayRemind>(dmContactBirthdayRemind)->LoadContactBirthday();

    TDMRemindDeps deps;
    deps.PlayMusic = [](const QString&) {};
    deps.StopMusic = [] {};
    deps.Beep = [] {};
    deps.ExistsShow = [](const QString&) { return false; };
    deps.Logic.Log = [](const QString&) {};
    TDMRemind module(std::move(deps));
    module.tmrContactBirthdayRemindTimer();
    QList<TFmRemindPop*> windows = module.rppRemind->Windows();
    ASSERT_EQ(windows.size(), 2);
    QStringList texts;
    for (TFmRemindPop* window : windows) {
        window->FinishSlide();
        EXPECT_EQ(window->lblTitle->text(), QStringLiteral("生日提醒"));
        texts << window->lblTxt->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("张三 生日 1985-12-11 今天"))) << texts.join('|').toStdString();
    // 2026-12-11 is the 3rd day of the 11th lunar month.
    EXPECT_TRUE(texts.contains(QStringLiteral("李四 生日 农历 十一月初三 今天"))) << texts.join('|').toStdString();
    for (qsizetype i = 0; i < windows.size(); ++i)
        TestSupport::CheckLooks(windows[i], QStringLiteral("popup-birthday-%1.png").arg(i + 1));
}

} // namespace
