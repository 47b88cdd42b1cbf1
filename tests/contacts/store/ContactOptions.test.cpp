// The contact options: the three lists of ContactConfig, the caption rows
// of ContactDisplay and ContactMK66Caption, the options object and its life
// with the data centre's connection.
#include "ContactModelFixture.h"
#include "QueryRows.h"

#include "contacts/store/ContactOptions.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"

using namespace ContactModelFixture;

namespace {

class ContactOptions : public TContactModelTest {
protected:
    void TearDown() override
    {
        // The base goes first, so the centre is taken down before the texts are cleared. Texts set
        // by a test are global and would otherwise reach the next one.
        TContactModelTest::TearDown();
        cxClearResourceStrings();
    }
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.ConnectContactOptions = [](TDataMgrCenter& center) { ConnectContactOptions(center.LocalConfig()); };
        hooks.DisconnectContactOptions = [] { DisconnectContactOptions(); };
        // The pointer leads into the live options object and holds only as long as that object
        // does; while there is none, the hook gives null.
        hooks.ContactTags = []() -> const QStringList* {
            return gContactOptions ? &gContactOptions->OptionsTags : nullptr;
        };
    }
    TDMSQLite& Config() { return *Center->LocalConfig(); }
    QStringList Rows(const QString& sql) { return TestSupport::QueryRows(Config(), sql); }
    // The centre's connection has already loaded options, so the tables can hold rows before a
    // test begins. This clears the tables only; gContactOptions keeps its values, and the tests
    // that call it work on objects of their own.
    void Empty()
    {
        for (const char* table : {"ContactConfig", "ContactDisplay", "ContactMK66Caption"})
            Config().SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }
};

} // namespace

TEST_F(ContactOptions, EmptyTablesGetTheDefaultRowsOnce)
{
    Empty();
    TContactOptions options;
    options.Load(&Config());
    EXPECT_EQ(options.PersonEmailCaption, QStringLiteral("Person Email"));
    EXPECT_EQ(options.MainPhoneCaption, QStringLiteral("Standby Phone"));
    EXPECT_EQ(options.User6Caption, QStringLiteral("Custom Field 6"));
    EXPECT_EQ(options.MK1, QStringLiteral("Place of residence had"));
    EXPECT_EQ(options.MK66, QStringLiteral("Custom Field 6"));
    const QStringList display = Rows(QStringLiteral("SELECT ContactDisplayID, ClientModify FROM ContactDisplay"));
    ASSERT_EQ(display.size(), 1);
    // A row is its columns joined by a bar: 36 characters of key, the bar, and a ClientModify of
    // one digit make 38.
    EXPECT_EQ(display[0].size(), 36 + 2);
    const QStringList mk66 = Rows(QStringLiteral("SELECT ContactMK66CaptionID, ClientModify FROM ContactMK66Caption"));
    ASSERT_EQ(mk66.size(), 1);
    // A second load reads the stored rows and stores nothing.
    TContactOptions again;
    again.Load(&Config());
    // The key and ClientModify are both compared, so a row replaced by a new one or marked as
    // changed would show.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ContactDisplayID, ClientModify FROM ContactDisplay")), display);
    EXPECT_EQ(Rows(QStringLiteral("SELECT ContactMK66CaptionID, ClientModify FROM ContactMK66Caption")), mk66);
    EXPECT_EQ(again.MK33, options.MK33);
}

TEST_F(ContactOptions, DefaultsComeInTheActiveLanguage)
{
    Empty();
    // The language must be set before the load, because the default texts are taken when the empty
    // tables are filled.
    LanguageCtr_Form::SetChineseTexts();
    TContactOptions options;
    options.Load(&Config());
    EXPECT_EQ(options.MainPhoneCaption, QStringLiteral("备用电话"));
    EXPECT_EQ(options.MobilePhoneCaption, QStringLiteral("手机"));
    EXPECT_EQ(options.MK1, QStringLiteral("曾居住地"));
    EXPECT_EQ(options.MK60, QStringLiteral("你最担心的问题"));
    EXPECT_EQ(options.MK66, QStringLiteral("自定义字段6"));

    // A repository whose list is shorter gives empty captions for the rest.
    Empty();
    // The captions come from one resource string, one caption a line. The tables were emptied
    // again first; otherwise the load would read the Chinese captions stored above and not look at
    // this text.
    cxSetResourceString(LanguageCtr_Form::sdxFormMk66DefaultTitle, QStringLiteral("一\r\n二"));
    TContactOptions shorter;
    shorter.Load(&Config());
    EXPECT_EQ(shorter.MK1, QStringLiteral("一"));
    EXPECT_EQ(shorter.MK2, QStringLiteral("二"));
    EXPECT_EQ(shorter.MK3, QString());
    EXPECT_EQ(shorter.MK66, QString());
}

TEST_F(ContactOptions, TheFirstRowByRowidIsReadAndSaved)
{
    Empty();
    TContactOptions options;
    options.Load(&Config());
    // Synchronisation brings a second row.
    Config().SQLExce(QStringLiteral("INSERT INTO ContactDisplay (ContactDisplayID, PersonEmail, CreateDT, UpdateDT, "
                                    "ClientModify) VALUES ('0-FIRST-BY-KEY', 'second', 1, 1, 0)"));
    Config().SQLExce(QStringLiteral("INSERT INTO ContactMK66Caption (ContactMK66CaptionID, MK1, CreateDT, UpdateDT, "
                                    "ClientModify) VALUES ('0-FIRST-BY-KEY', 'second', 1, 1, 0)"));
    // The added key sorts before a generated one, even one that starts with 0, since a hyphen
    // comes before digits and letters. Reading by key would therefore give "second" here; reading
    // by rowid gives the older row.
    TContactOptions loaded;
    loaded.Load(&Config());
    EXPECT_EQ(loaded.PersonEmailCaption, QStringLiteral("Person Email"));
    EXPECT_EQ(loaded.MK1, QStringLiteral("Place of residence had"));
    loaded.User1Caption = QStringLiteral("Wechat");
    loaded.MK61 = QString();
    loaded.Save(&Config());
    EXPECT_EQ(Rows(QStringLiteral("SELECT PersonEmail, User1, User2 FROM ContactDisplay ORDER BY rowid")),
              (QStringList{"Person Email|Wechat|Custom Field 2", "second|<null>|<null>"}));
    // The emptied MK61 is stored as an empty text, not as null, which is why the first row ends in
    // a bare bar. The second row keeps its nulls, so the save touched one row only.
    EXPECT_EQ(Rows(QStringLiteral("SELECT MK1, MK60, MK61 FROM ContactMK66Caption ORDER BY rowid")),
              (QStringList{"Place of residence had|You are most worried about the problem|", "second|<null>|<null>"}));
    EXPECT_TRUE(Center->ClientDataChange());
}

TEST_F(ContactOptions, ASaveIntoEmptyTablesGetsNewKeys)
{
    Empty();
    TContactOptions options; // never loaded: no keys
    options.PersonEmailCaption = QStringLiteral("Mail");
    options.Save(&Config());
    // The second save has to find the row that the first one inserted; a further insert would make
    // the count below 2.
    options.Save(&Config());
    const QStringList display = Rows(QStringLiteral("SELECT ContactDisplayID, PersonEmail FROM ContactDisplay"));
    ASSERT_EQ(display.size(), 1);
    // 36 characters of key, the bar and the four of "Mail" make 41.
    EXPECT_EQ(display[0].size(), 36 + 5);
    const QStringList mk66 = Rows(QStringLiteral("SELECT length(ContactMK66CaptionID) FROM ContactMK66Caption"));
    EXPECT_EQ(mk66, QStringList{"36"});
}

TEST_F(ContactOptions, ListsKeepTheirRowsAndOrder)
{
    Empty();
    // Save is stored over Before, and Rows counts removed rows too. Saving an empty list thus
    // loads nothing but leaves 2 rows. In the last case "a" matches the row of "A" regardless of
    // case and moves it to its own later place, so "b" comes first and only 2 rows exist.
    const struct {
        const char* Name;
        QStringList Before, Save, Loaded;
        int Rows; // rows of the type afterwards
    } cases[] = {
        {"Alpha, beta over alpha, Gamma", {"alpha", "Gamma"}, {"Alpha", "beta"}, {"alpha", "beta"}, 3},
        {"an empty list", {"alpha", "Gamma"}, {}, {}, 2},
        {"a value holding a line break", {}, {"two\r\nlines", "x"}, {"two\r\nlines", "x"}, 2},
        {"a value listed twice", {}, {"A", "b", "a"}, {"b", "A"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Empty();
        TSQLiteContactConfig(&Config()).SaveContactConfig(cctTag, c.Before);
        // A row of another type stands in the table while the tags are saved again; the save may
        // remove entries of its own type only.
        TSQLiteContactConfig(&Config()).SaveContactConfig(cctContactCircle, {"other type"});
        TSQLiteContactConfig(&Config()).SaveContactConfig(cctTag, c.Save);
        EXPECT_EQ(TSQLiteContactConfig(&Config()).LoadContactConfig(cctTag), c.Loaded);
        EXPECT_EQ(TSQLiteContactConfig(&Config()).LoadContactConfig(cctContactCircle), QStringList{"other type"});
        // The tags are stored under ConfigType 3, so the row of the other type is not counted.
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM ContactConfig WHERE ConfigType = 3")),
                  QStringList{QString::number(c.Rows)});
    }
    // The case of the first: alpha keeps its letters and comes first; Gamma is
    // kept, removed.
    Empty();
    TSQLiteContactConfig(&Config()).SaveContactConfig(cctTag, {"alpha", "Gamma"});
    TSQLiteContactConfig(&Config()).SaveContactConfig(cctTag, {"Alpha", "beta"});
    // The removed Gamma keeps its OrderIndex of 1, the same as the new beta. Loading is not
    // disturbed by this, because removed rows are left out.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ConfigValue, OrderIndex, DeleteFlag FROM ContactConfig ORDER BY rowid")),
              (QStringList{"alpha|0|0", "Gamma|1|1", "beta|1|0"}));
}

TEST_F(ContactOptions, LiveWhileTheCentreIsConnected)
{
    ASSERT_NE(gContactOptions, nullptr);
    EXPECT_EQ(gContactOptions->MK1, QStringLiteral("Place of residence had"));
    // The tags are set on the live object and saved, then read twice: through the centre's hook,
    // and after a restart from the database by a new object. Stopping the centre sets the global
    // pointer to null, so it has to be read again after each start.
    gContactOptions->OptionsTags = {"x", "y"};
    gContactOptions->Save(&Config());
    EXPECT_EQ(Center->GetContactTags(), (QStringList{"x", "y"}));
    StopCenter();
    EXPECT_EQ(gContactOptions, nullptr);
    StartCenter();
    ASSERT_NE(gContactOptions, nullptr);
    EXPECT_EQ(gContactOptions->OptionsTags, (QStringList{"x", "y"}));
}
