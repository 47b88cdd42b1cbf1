// The interface texts: the repository, the text groups and the switch to
// Chinese at start.
#include "core/ShellTools.h"
#include "core/texts/Language.DevChinese.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "core/texts/LanguageCtr_Protocol.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/TextGroups.h"
#include "core/texts/TextRepository.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace {

// Checks how interface texts are registered, looked up and switched to Chinese. Two stores are
// involved: the repository keeps named groups of records and answers by identifier with the
// built-in wording, while a separate table of entered texts decides what LoadResString gives for a
// record. Tests with the fixture start with that table empty, call SetChineseTexts when they need
// the started state, and leave the process in that state. Walks over the groups apply general
// rules to each text, with small helper predicates naming the exceptions, and tables of quoted
// samples pin exact wording.
struct TNamedGroup {
    QString Name;
    std::span<const TResStringRec* const> Texts;
};

// The component texts and the five groups, in the order they are entered.
std::vector<TNamedGroup> AllGroups()
{
    // The component texts are put in by hand because TextGroups() does not supply them. Their name
    // is kept so that the Chinese test can tell them apart and apply a different rule to them.
    std::vector<TNamedGroup> groups{{QString::fromLatin1(ComponentTextGroupName), Language_DevChinese::Texts()}};
    for (const auto& group : TextGroups())
        groups.push_back({QString::fromLatin1(group.Name), group.Texts()});
    return groups;
}

// Entered texts that get no Chinese text: they are stored in Chinese already.
bool StoredInChinese(const TResStringRec* text)
{
    // Compares addresses, so the record itself is meant, not its wording or identifier. A copy of
    // the record would not match. A further text that is stored in Chinese and never entered has
    // to be added here, or the check after the switch fails for it.
    return text == &LanguageCtr_DataMgr::sdxProjectDirName || text == &LanguageCtr_DataMgr::sdxGlobalDirName;
}

// Component texts whose Chinese text is the English wording.
bool ChineseIsEnglishWording(const TResStringRec* text)
{
    // These have an entered text like the others, but it equals the default, so a test for a
    // difference would wrongly fail. scxCustomizeCaption and the two others are the complete list
    // of exceptions for the component group.
    return text == &Language_DevChinese::sdxHintFormatTitle
        || text == &Language_DevChinese::sdxHFFunctionNamePageNumber
        || text == &Language_DevChinese::scxCustomizeCaption;
}

// Group texts whose Chinese text is written in Latin letters only.
bool ChineseIsLatin(const TResStringRec* text)
{
    // An example is sdxMenuSkinOffice2007Style, whose Chinese text is "Office 2007": it has no
    // character above 0x7F and would fail the HasNonAscii check.
    return text == &LanguageCtr_Form::sdxFormLanguageEnglish
        || text == &LanguageCtr_Menu::sdxMenuSkinOffice2007Style
        || text == &LanguageCtr_Menu::sdxMenuSkinOffice2010Style;
}

// A rough sign that a text is Chinese: one UTF-16 unit above 0x7F is enough. "Excel文件" passes at
// "文" although it starts with Latin letters, "Office 2010" does not pass, and an empty string
// gives false. An accented Latin letter would pass too, so this does not prove the language.
bool HasNonAscii(const QString& value)
{
    for (const QChar c : value) {
        if (c.unicode() > 0x7F)
            return true;
    }
    return false;
}

// The table of entered texts belongs to the process, not to the fixture object, so it must be
// emptied before each test and filled again after it. A test that wants Chinese has to call
// SetChineseTexts itself.
class TextsTest : public ::testing::Test {
protected:
    void SetUp() override { cxClearResourceStrings(); }
    // Later tests of the binary expect the program's state after start.
    void TearDown() override { SetChineseTexts(); }
};

} // namespace

TEST_F(TextsTest, GroupsAreEnteredInOrderWithTheirCounts)
{
    // This is the shared repository, which may already hold products when the test begins. Counts
    // and indexes are therefore taken relative to before: with 2 products present, the new ones
    // would sit at 2 to 7.
    auto& repository = dxResourceStringsRepository();
    const int before = repository.ProductCount();
    EnterTextGroups();
    const struct {
        const char* Name;
        int Count; // -1: written elsewhere
    } expected[] = {
        {ComponentTextGroupName, static_cast<int>(Language_DevChinese::Texts().size())},
        {"LanguageCtr_DataMgr", 226},
        {"LanguageCtr_Form", 616},
        {"LanguageCtr_Menu", 141},
        {"LanguageCtr_Protocol", 20},
        {"LanguageCtr_Public", 102},
    };
    // Must stop the test on failure, since the loop reads Product(before + i) for six indexes and
    // fewer products would put it past the end.
    ASSERT_EQ(repository.ProductCount(), before + 6);
    for (int i = 0; i < 6; ++i) {
        const auto& product = repository.Product(before + i);
        EXPECT_EQ(product.Name(), QString::fromLatin1(expected[i].Name));
        if (expected[i].Count >= 0) {
            EXPECT_EQ(product.Entries().size(), expected[i].Count) << expected[i].Name;
        }
    }
    // Takes out what EnterTextGroups added, so the shared repository goes back to its earlier
    // count. Clearing the entered texts in the fixture does not do this, because the groups are
    // held separately.
    RemoveTextGroups();
    EXPECT_EQ(repository.ProductCount(), before);
}

TEST_F(TextsTest, EveryTextReadsEnglishBeforeTheChineseTexts)
{
    for (const auto& group : AllGroups()) {
        for (const TResStringRec* text : group.Texts) {
            // Having no entered text is what makes the next line meaningful: the English then
            // comes from the record's default and not from an entry that happens to have the same
            // wording.
            EXPECT_FALSE(cxHasResourceString(*text)) << text->Identifier;
            EXPECT_EQ(LoadResString(*text), ResStringDefault(*text)) << text->Identifier;
        }
    }
    EXPECT_EQ(LoadResString(LanguageCtr_DataMgr::sdxSelfCheckFailure), QStringLiteral("Program missing file, unable to start!"));
}

TEST_F(TextsTest, EveryTextReadsChineseAfterStart)
{
    // The start-up switch takes no language: Chinese whatever the option Language says.
    static_assert(std::is_same_v<decltype(&SetChineseTexts), void (*)()>);
    SetChineseTexts();
    for (const auto& group : AllGroups()) {
        // Starts empty for each group, because the same identifier may occur in two of them:
        // sdxSelectDirectory is in both the DataMgr and the Public group.
        QSet<QString> identifiers;
        for (const TResStringRec* text : group.Texts) {
            const QString value = LoadResString(*text);
            EXPECT_FALSE(value.isEmpty()) << text->Identifier;
            // Tests both directions at once. An ordinary text must have been entered, and the two
            // stored in Chinese must not have been; an entry for one of those fails as surely as a
            // missing one elsewhere.
            EXPECT_EQ(cxHasResourceString(*text), !StoredInChinese(text)) << text->Identifier;
            // Component texts only have to differ from their default, while the other groups must
            // show a non-ASCII character. The two texts stored in Chinese need no exception in the
            // second branch: they read their default, such as "项目", and that passes.
            if (group.Name == QLatin1String(ComponentTextGroupName)) {
                if (!ChineseIsEnglishWording(text)) {
                    EXPECT_NE(value, ResStringDefault(*text)) << text->Identifier;
                }
            } else if (!ChineseIsLatin(text)) {
                EXPECT_TRUE(HasNonAscii(value)) << text->Identifier << " reads " << value.toStdString();
            }
            EXPECT_FALSE(identifiers.contains(QString::fromLatin1(text->Identifier))) << text->Identifier;
            identifiers.insert(QString::fromLatin1(text->Identifier));
        }
    }
}

// The start makes the interface's locale Chinese whatever the system's:
// month and weekday names, and the file type names of the attachment lists.
TEST_F(TextsTest, TheInterfaceLocaleIsChineseWhateverTheSystemsAfterStart)
{
    // The default locale is shared by the process and may already be Chinese from an earlier
    // TearDown. Setting C first makes sure the result below comes from the SetChineseTexts call in
    // this test.
    QLocale::setDefault(QLocale::c());   // as a start under LANG=C finds it
    SetChineseTexts();
    // A QLocale built without arguments takes the default in force at that moment, so it has to be
    // created after the switch. Months and weekdays count from 1, with Monday as day 1.
    const QLocale locale;
    EXPECT_EQ(locale.name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(locale.monthName(12), QStringLiteral("十二月"));
    EXPECT_EQ(locale.dayName(1), QStringLiteral("星期一"));
    EXPECT_EQ(GetShellTypeName(QStringLiteral(".txt")), QStringLiteral("纯文本文档"));
}

TEST_F(TextsTest, QuotedTextsAreVerbatim)
{
    // One switch is enough for both columns: ResStringDefault goes on giving the built-in English
    // after Chinese has been entered, so the English needs no separate pass beforehand.
    SetChineseTexts();
    const struct {
        const TResStringRec& Text;
        const char* English;
        const char* Chinese;
    } cases[] = {
        {LanguageCtr_DataMgr::sdxSelfCheckFailure, "Program missing file, unable to start!", "程序缺少文件，无法启动！"},
        {LanguageCtr_DataMgr::sdxErrorPasswordCount,
         "Your password more than 3 times the number of errors, the system will automatically shut down",
         "您的密码错误次数超过3次，系统将自动关闭"},
        {LanguageCtr_DataMgr::sdxBackDataError, "Backup data error, Message: %s", "备份数据失败，错误信息：%s"},
        {LanguageCtr_DataMgr::sdxCloudAccount, "Cloud Account", "云同步帐户"},
        {LanguageCtr_DataMgr::sdxLocalAccount, "Local Account", "本地帐户"},
        {LanguageCtr_DataMgr::sdxFileNotExists, "%s file does not exist", "%s 文件不存在"},
        {LanguageCtr_DataMgr::sdxPreRemindMinute, "There are %s away from the Task", "距离任务开始还有%s"},
        {LanguageCtr_DataMgr::sdxAllFileFilter, "All Files(*.*)|*.*", "所有文件(*.*)|*.*"},
        {LanguageCtr_DataMgr::sdxAttachDirectoryName, "Files", "文件"},
        {LanguageCtr_Protocol::sdxProtocolConnectError,
         "Connect to the server anomalies, please check your network or try again later",
         "连接服务器异常，请检查您的网络是否正常或稍后再试"},
        {LanguageCtr_Protocol::sdxProtocolUnknowCommand, "Unknow Command", "未知命令"},
        {LanguageCtr_Protocol::sdxProtocolUserCancel, "The operation was canceled", "用户取消操作"},
        {LanguageCtr_Public::sdxInformationBoxTitle, "Information", "提示"},
        {LanguageCtr_Public::sdxComfirmDelete, "Whether to delete the selected", "是否删除选中信息"},
        {LanguageCtr_Public::sdxComfirmPurgeRecycle, "%d records will be deleted for good and cannot be restored. Continue?",
         "%d 条记录将被永久删除，且无法还原，是否继续？"},
        {LanguageCtr_Public::sdxComfirmDeleteBelow,
         "Delete the %s selected records? The %s records under them go with them, %s in all.",
         "是否删除选中的 %s 条信息？其下的 %s 条信息将一同删除，共 %s 条。"},
        {LanguageCtr_Public::sdxComfirmCompleteBelow,
         "Complete the %s selected records? The %s open records under them are completed with them, %s in all.",
         "是否完成选中的 %s 条信息？其下未完成的 %s 条信息将一同完成，共 %s 条。"},
        {LanguageCtr_Public::sdxPictureRefused, "%s is not a picture that can be shown, or it is too large",
         "%s 不是可以显示的图片，或者图片过大"},
        {LanguageCtr_Public::sdxFormNotFindReFind, "No match was found, whether from the beginning to find",
         "未找到匹配项，是否从头查找"},
        {LanguageCtr_Public::sdxDeadLineDay, "%d Days", "%d天"},
        {LanguageCtr_Public::sdxStatusGiveUp, "Abolish", "取消"},
        {LanguageCtr_Public::sdxMinute, "Minute", "分钟"},
        {LanguageCtr_Public::sdxHour, "Hour", "小时"},
        {LanguageCtr_Public::sdxDay, "Day", "天"},
        {LanguageCtr_Public::sdxYear, "Year", "年"},
        {LanguageCtr_Public::sdxFormStar5, "Five-star", "五星级"},
        {LanguageCtr_Public::sdxFormExcelFile, "Excel File", "Excel文件"},
        {Language_DevChinese::scxGridNoDataInfoText, "<No data to display>", "<没有任何记录>"},
        {Language_DevChinese::scxGridGroupByBoxCaption, "Drag a column header here to group by that column",
         "把列标题拖放到此处使记录按此列进行分组"},
        {Language_DevChinese::cxSFilterOperatorLike, "like", "相似"},
        {Language_DevChinese::SMsgDlgYes, "&Yes", "是(&Y)"},
    };
    // A text with placeholders has the same kind and number of them in both columns, as the three
    // %s of sdxComfirmDeleteBelow show. Keep it so when editing a row, since a caller fills either
    // wording with the same values.
    for (const auto& c : cases) {
        EXPECT_EQ(ResStringDefault(c.Text), QString::fromUtf8(c.English)) << c.Text.Identifier;
        EXPECT_EQ(LoadResString(c.Text), QString::fromUtf8(c.Chinese)) << c.Text.Identifier;
    }
}

TEST_F(TextsTest, ListTextsSplitIntoLines)
{
    using namespace LanguageCtr_Public;
    // Has to run before the switch, which gives this text its 11 Chinese lines. An empty text must
    // give a list with no lines, not a list with one empty line, which is what a plain
    // QString::split would return.
    EXPECT_TRUE(LoadResStringList(sdxFormDefaultPolitics).isEmpty()); // empty English default
    ::SetChineseTexts();
    const struct {
        const TResStringRec& Text;
        int Count;
        const char* First;
        const char* Last;
    } cases[] = {
        {sdxFormDefaultDepartment, 6, "采购部", "制造部"},
        {sdxFormDefaultHeadShip, 6, "董事长", "普通职员"},
        {sdxFormDefaultDegree, 7, "博士", "其它"},
        {sdxFormDefaultTechnicalPost, 19, "正高级工程师", "会计员"},
        {sdxFormDefaultCertificateName, 2, "身份证", "护照"},
        {sdxFormDefaultShengXiao, 12, "鼠", "猪"},
        {sdxFormDefaultConstellation, 12, "白羊座", "双鱼座"},
        {sdxDefaultEnvironments, 5, "办公室", "外出"},
        {sdxDefaultEnergys, 4, "放松", "专注"},
        {sdxDefaultLabelTags, 10, "工作", "业余爱好"},
        {sdxFormDefaultPolitics, 11, "无", "九三学社社员"},
        {sdxFormDefaultContactLabel, 3, "VIP", "电话"},
    };
    for (const auto& c : cases) {
        const QStringList lines = LoadResStringList(c.Text);
        // Guards first() and last(), which must not be called on an empty list. A failure ends the
        // whole test, so later rows are not reported until this one is right.
        ASSERT_EQ(lines.size(), c.Count) << c.Text.Identifier;
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.First)) << c.Text.Identifier;
        EXPECT_EQ(lines.last(), QString::fromUtf8(c.Last)) << c.Text.Identifier;
    }
    // Looks inside the list, where the size, first and last checks cannot see a changed line.
    // Index 6 is the seventh of the twelve.
    EXPECT_EQ(LoadResStringList(sdxFormDefaultConstellation).at(6), QStringLiteral("天枰座"));
}

TEST_F(TextsTest, DirectlyReadTextsKeepTheirStoredWording)
{
    SetChineseTexts();
    // Not entered in the repository and given no Chinese text.
    const TResStringRec* const direct[] = {&LanguageCtr_DataMgr::sdxAttachDirectoryNameZh,
                                           &LanguageCtr_Public::sdxFormDefaultBloodType};
    // Each record is searched for by address in the span of each group, so another record with the
    // same identifier would not count as a match. Reaching the end of the span is the expected
    // result.
    for (const TResStringRec* text : direct) {
        EXPECT_FALSE(cxHasResourceString(*text)) << text->Identifier;
        for (const auto& group : AllGroups())
            EXPECT_EQ(std::find(group.Texts.begin(), group.Texts.end(), text), group.Texts.end()) << text->Identifier;
    }
    // Both directory names are expected even though the switch has run. LoadResString on
    // sdxAttachDirectoryName would now give just "文件", so the English name cannot come from the
    // text in force.
    EXPECT_EQ(LanguageCtr_DataMgr::AttachDirectoryNames(), QStringList({QStringLiteral("Files"), QStringLiteral("文件")}));
    // Reads the default directly, without the table of entered texts, and splits it into lines.
    // The blood types are therefore the same before and after the switch.
    EXPECT_EQ(ResStringDefaultList(LanguageCtr_Public::sdxFormDefaultBloodType),
              QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("O"), QStringLiteral("AB")}));
    // Stored in Chinese, read as stored.
    EXPECT_EQ(LoadResString(LanguageCtr_DataMgr::sdxProjectDirName), QStringLiteral("项目"));
    EXPECT_EQ(LoadResString(LanguageCtr_DataMgr::sdxGlobalDirName), QStringLiteral("目标管理"));
}

TEST_F(TextsTest, AttachLinkCaptions)
{
    const struct {
        quint8 Type;
        const char* English;
        const char* Chinese;
    } cases[] = {
        {0, "Attachment link", "附件链接"},
        {1, "Copy attachment(Account Path)", "拷贝附件(帐户路径)"},
        {2, "DB Attachment", "数据库附件"},
        {3, "", ""},
        {255, "", ""},
    };
    // The caption is asked for again in the second loop because it follows the texts in force at
    // the call. The cast to int makes a failure print the number of the type; a quint8 would be
    // printed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(LanguageCtr_DataMgr::GetAttachLinkStr(c.Type), QString::fromUtf8(c.English)) << int(c.Type);
    SetChineseTexts();
    for (const auto& c : cases)
        EXPECT_EQ(LanguageCtr_DataMgr::GetAttachLinkStr(c.Type), QString::fromUtf8(c.Chinese)) << int(c.Type);
}

TEST_F(TextsTest, TheValueEnteredLastHolds)
{
    const auto& pages = Language_DevChinese::sdxPrintDialogPages;
    // Two entries for one record, with no clearing between them: the second must replace the
    // first, not be refused or kept beside it.
    cxSetResourceString(pages, QStringLiteral("x"));
    cxSetResourceString(pages, QStringLiteral("y"));
    EXPECT_EQ(LoadResString(pages), QStringLiteral("y"));

    // Runs on top of the "y" entered above, so the first row also shows that the start's switch
    // overwrites a text entered earlier: the value goes from "x" to "y" to "页".
    SetChineseTexts();
    const struct {
        const TResStringRec& Text;
        const char* Value;
    } cases[] = {
        {Language_DevChinese::sdxPrintDialogPages, "页"},
        {Language_DevChinese::sdxHintFormatTitle, "Format Report Title"},
        {Language_DevChinese::sdxMenuZoom, "缩放(&Z)"},
        {Language_DevChinese::scxCancel, "取消(&C)"},
        {Language_DevChinese::SMsgDlgOK, "确定"},      // entered again by the DataMgr group
        {Language_DevChinese::SMsgDlgCancel, "取消"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadResString(c.Text), QString::fromUtf8(c.Value)) << c.Text.Identifier;
}

TEST_F(TextsTest, SelectDirectoryOfBothGroups)
{
    // A repository of its own, so the order of the groups is set here and nothing is left in the
    // shared one. DataMgr goes in first, and for an identifier found in both groups the first one
    // registered answers.
    TdxResourceStringsRepository repository;
    repository.RegisterProduct(QStringLiteral("LanguageCtr_DataMgr"), LanguageCtr_DataMgr::Texts());
    repository.RegisterProduct(QStringLiteral("LanguageCtr_Public"), LanguageCtr_Public::Texts());
    const QString dataMgrText = ResStringDefault(LanguageCtr_DataMgr::sdxSelectDirectory);
    // If the two defaults were equal, the lookups below would pass whichever group answered, so
    // the test stops here in that case.
    ASSERT_NE(dataMgrText, ResStringDefault(LanguageCtr_Public::sdxSelectDirectory));
    EXPECT_EQ(repository.GetOriginalValue(QStringLiteral("sdxSelectDirectory")), dataMgrText);
    EXPECT_EQ(repository.GetOriginalValue(QStringLiteral("SDXSELECTDIRECTORY")), dataMgrText);

    SetChineseTexts();
    // LoadResString is given the record and not its name, so here the caller picks the group and
    // the order of registration plays no part.
    EXPECT_EQ(LoadResString(LanguageCtr_DataMgr::sdxSelectDirectory), QStringLiteral("选择路径"));
    EXPECT_EQ(LoadResString(LanguageCtr_Public::sdxSelectDirectory), QStringLiteral("选择路径"));
}

// Needs no fixture: it works on a local repository and its own records and neither reads nor
// enters Chinese texts.
TEST(TextRepository, RegisterLookUpAndRemoveGroups)
{
    // Static storage lets the lambda below use the records without capturing them. alpha and
    // alpha2 differ only in the case of the identifier and in their wording, so the wording
    // returned shows which record answered.
    static const TResStringRec alpha{"Alpha", "first alpha"};
    static const TResStringRec alpha2{"alpha", "second alpha"};
    static const TResStringRec beta{"beta", "beta"};
    static const TResStringRec zeta{"Zeta", "zeta"};

    TdxResourceStringsRepository repository;
    // The entries are added in an order that is neither sorted nor the reverse of a case-sensitive
    // sort, so the sorted result further down must be the repository's work.
    repository.RegisterProduct(QStringLiteral("G"), [](TdxProductResourceStrings& product) {
        product.Add(QStringLiteral("Zeta"), zeta);
        product.Add(QStringLiteral("beta"), beta);
        product.Add(QStringLiteral("Alpha"), alpha);
    });
    // A group without texts is still a product: it counts towards the three expected below and
    // takes index 1, between the two named "G".
    repository.RegisterProduct(QStringLiteral("H"), std::span<const TResStringRec* const>());
    const TResStringRec* const second[] = {&alpha2};
    repository.RegisterProduct(QStringLiteral("G"), second); // same name: appended as well
    ASSERT_EQ(repository.ProductCount(), 3);

    // Entries are kept sorted by identifier without regard to case.
    QStringList order;
    for (const auto& entry : repository.Product(0).Entries())
        order << entry.Identifier;
    // A comparison by character code would give Alpha, Zeta, beta, because "Z" is 0x5A and "b" is
    // 0x62. Having beta before Zeta proves that case is ignored.
    EXPECT_EQ(order, QStringList({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Zeta")}));

    const struct {
        const char* Identifier;
        const char* Value;
    } lookups[] = {{"alpha", "first alpha"}, {"BETA", "beta"}, {"zeta", "zeta"}, {"gamma", ""}, {"", ""}};
    // "alpha" is held by both groups named "G", and the answer "first alpha" comes from index 0.
    // The letters of the search text do not matter: "BETA" finds beta and "zeta" finds Zeta.
    for (const auto& l : lookups)
        EXPECT_EQ(repository.GetOriginalValue(QString::fromLatin1(l.Identifier)), QString::fromLatin1(l.Value))
            << l.Identifier;

    // Removing takes the first group of the name; then the second one answers.
    repository.UnRegisterProduct(QStringLiteral("G"));
    ASSERT_EQ(repository.ProductCount(), 2);
    // The later products move down by one: H goes from index 1 to 0 and the second "G" from 2 to
    // 1. An index kept from before a removal therefore points to a different product or past the
    // end.
    EXPECT_EQ(repository.Product(0).Name(), QStringLiteral("H"));
    EXPECT_EQ(repository.GetOriginalValue(QStringLiteral("Alpha")), QStringLiteral("second alpha"));
    // Removing a name that is not registered changes nothing, so a caller need not look for the
    // group first.
    repository.UnRegisterProduct(QStringLiteral("missing"));
    EXPECT_EQ(repository.ProductCount(), 2);
    // FindProduct gives the address of the repository's own product, not of a copy, and nullptr
    // for an unknown name, which a caller must test for before using it.
    EXPECT_EQ(repository.FindProduct(QStringLiteral("G")), &repository.Product(1));
    EXPECT_EQ(repository.FindProduct(QStringLiteral("missing")), nullptr);
}

TEST_F(TextsTest, QtDialogsSpeakChinese)
{
    // Stops here when the translation cannot be installed, so the message names the file and the
    // package to look for instead of leaving a puzzling mismatch below.
    ASSERT_TRUE(Language_DevChinese::InstallQtChineseTranslation())
        << "qtbase_zh_CN.qm is missing (package qt6-translations-l10n)";
    SetChineseTexts();
    // When no installed translator knows a text, translate returns the source text, here "Cancel",
    // so a missing translation shows as a mismatch. These words come from Qt's own catalogue and
    // not from the text groups.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}
