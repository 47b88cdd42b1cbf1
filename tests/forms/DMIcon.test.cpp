/*
 * Checks the icon and skin module: how a stored skin number becomes the application's style and
 * palette, when a choice is written back, and what the image lists contain. Constructing TDMIcon
 * applies the skin found in the options, so each test sets FSkin before creating the module.
 * TMemoryDialogOptions keeps the options in memory and counts saves, which lets the tests tell
 * showing a skin from storing it. Style and palette belong to the whole application and are
 * therefore reset after each test.
 */
#include "FormsTestSupport.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"

#include <QApplication>
#include <QStyle>

using namespace FormsTest;

namespace {

class DMIconTest : public TFormsTest {
protected:
    void TearDown() override
    {
        // Leave the platform look to the other tests.
        TMemoryDialogOptions plain;
        plain.FSkin = 0;
        // Creating the object is the whole point: its constructor applies skin 0. This happens
        // before the base TearDown, while the fixture is still set up.
        TDMIcon restore(plain);
        TFormsTest::TearDown();
    }
};

TEST_F(DMIconTest, StoredSkinValuesOutsideTheTableShowSkinTwo)
{
    struct Case {
        int Stored;
        int Shown;
        const char* Name;
    } const cases[] = {
        {-1, 2, "Office2007Blue"}, {0, 0, ""},          {1, 1, "Office2007Black"}, {2, 2, "Office2007Blue"},
        {19, 19, "DarkSide"},      {20, 2, "Office2007Blue"}, {25, 2, "Office2007Blue"},
        {INT_MIN, 2, "Office2007Blue"},
    };
    for (const Case& c : cases) {
        // Values from 0 to 19 pass unchanged and the rest become 2: 19 stays 19, while 20 and -1
        // both give 2.
        EXPECT_EQ(TDMIcon::ValidSkin(c.Stored), c.Shown) << c.Stored;
        TMemoryDialogOptions options;
        options.FSkin = c.Stored;
        TDMIcon icons(options);
        EXPECT_EQ(icons.Skin(), c.Shown) << c.Stored;
        EXPECT_EQ(TDMIcon::SkinName(icons.Skin()), QString::fromLatin1(c.Name)) << c.Stored;
        // The fallback affects only what is shown. A stored 25 stays 25 until a skin is chosen
        // through SetSkin.
        EXPECT_EQ(options.FSkin, c.Stored) << "applying at start stores nothing";
        EXPECT_EQ(options.SaveCount, 0);
    }
}

TEST_F(DMIconTest, SkinsAreStylesAndPalettes)
{
    TMemoryDialogOptions options;
    options.FSkin = 19;
    TDMIcon icons(options);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    const QColor dark = QApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so the limits of 100 and 180 separate dark from light without
    // fixing exact colours.
    EXPECT_LT(dark.lightness(), 100);
    icons.ApplySkin(2);
    const QColor blue = QApplication::palette().color(QPalette::Window);
    EXPECT_GT(blue.lightness(), 180);
    EXPECT_GT(blue.blue(), blue.red());
    icons.ApplySkin(0);
    EXPECT_EQ(icons.Skin(), 0);
}

TEST_F(DMIconTest, ChoosingASkinStoresAndSavesIt)
{
    TMemoryDialogOptions options;
    options.FSkin = 25;
    TDMIcon icons(options);
    // Shown and stored differ at this point (2 against 25), and 19 matches neither, so this is the
    // first save.
    icons.SetSkin(19);
    EXPECT_EQ(icons.Skin(), 19);
    EXPECT_EQ(options.FSkin, 19);
    EXPECT_EQ(options.SaveCount, 1);
    icons.SetSkin(19); // already shown and stored
    EXPECT_EQ(options.SaveCount, 1);
    icons.SetSkin(77); // shows skin 2 and stores 2
    EXPECT_EQ(icons.Skin(), 2);
    EXPECT_EQ(options.FSkin, 2);
    EXPECT_EQ(options.SaveCount, 2);
    // No override cursor may be left over from a skin change, or the whole application would keep
    // showing it.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A stored 25 shows skin 2; choosing skin 2 from the menu then stores 2.
TEST_F(DMIconTest, ChoosingTheShownSkinRepairsAnInvalidStoredValue)
{
    TMemoryDialogOptions options;
    options.FSkin = 25;
    TDMIcon icons(options);
    // Skin 2 is already on screen, so comparing with the shown skin alone would skip the save. The
    // stored 25 has to be compared too, which is why this call saves and a repeated SetSkin(19)
    // does not.
    icons.SetSkin(2);
    EXPECT_EQ(options.FSkin, 2);
    EXPECT_EQ(options.SaveCount, 1);
}

TEST_F(DMIconTest, ImageListsHoldTheNamedPictures)
{
    TMemoryDialogOptions options;
    TDMIcon icons(options);
    struct Case {
        const char* Name;
        // Refers to the module's own list, so icons must outlive the table.
        const TImageList& List;
        int Count;
        QSize Size;
    } const cases[] = {
        {"imgIlRibbonLarge", icons.imgIlRibbonLarge, NavigationImageCount, {32, 32}},
        {"imgIlRibbonSmall", icons.imgIlRibbonSmall, ToolImageCount, {16, 16}},
        {"imgProject", icons.imgProject, 13, {16, 16}},
        {"imgProjectType", icons.imgProjectType, 4, {16, 16}},
        {"imgQuadrant", icons.imgQuadrant, 4, {16, 16}},
        {"imgFlagging", icons.imgFlagging, 2, {16, 16}},
        {"imgHtmlEditor", icons.imgHtmlEditor, HtmlEditorImageCount, {16, 16}},
        {"imgStar", icons.imgStar, 5, {80, 16}},
        {"imgKnowledge", icons.imgKnowledge, 74, {16, 16}},
        {"imgAttachmentFolder", icons.imgAttachmentFolder, 2, {16, 16}},
        {"imgAttachmentFolderLarge", icons.imgAttachmentFolderLarge, 2, {32, 32}},
        {"imgAttachmentFileState", icons.imgAttachmentFileState, 2, {16, 16}},
        {"imgExtLarge", icons.imgExtLarge, 1, {32, 32}},
        {"imgExtSmall", icons.imgExtSmall, 1, {16, 16}},
        {"imgCalendar", icons.imgCalendar, 15, {16, 16}},
        {"imgDiary", icons.imgDiary, DiaryImageCount, {16, 16}},
        {"imgKey", icons.imgKey, 2, {16, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.List.Count(), c.Count) << c.Name;
        EXPECT_EQ(c.List.Size(), c.Size) << c.Name;
        for (int i = 0; i < c.List.Count(); ++i) {
            const QPixmap pixmap = c.List.Pixmap(i);
            ASSERT_FALSE(pixmap.isNull()) << c.Name << " " << i;
            EXPECT_EQ(pixmap.size(), c.Size) << c.Name << " " << i;
        }
        // Indexes just past either end give a null picture or icon, so callers can pass -1 or
        // Count() without a range check.
        EXPECT_TRUE(c.List.Pixmap(c.List.Count()).isNull()) << c.Name;
        EXPECT_TRUE(c.List.Icon(-1).isNull()) << c.Name;
    }
    // Indexes other code relies on.
    EXPECT_EQ(ciQuadrant1, 9);
    EXPECT_EQ(ciFlag, 14);
    EXPECT_EQ(piConnectList, 12);
    EXPECT_EQ(kiDefaultDocument, 25);
}

TEST_F(DMIconTest, ExtensionIconsAreAddedOnceInLowerCase)
{
    TMemoryDialogOptions options;
    TDMIcon icons(options);
    // Index 0 is taken by the picture the list starts with, so an extension's index is its place
    // in ExtList plus one: .txt is 1, .pdf is 2. Case is folded before the lookup, so .TXT and
    // .Txt find the same entry.
    EXPECT_EQ(icons.GetExtIcon(QStringLiteral(".TXT")), 1);
    EXPECT_EQ(icons.GetExtIcon(QStringLiteral(".txt")), 1);
    EXPECT_EQ(icons.GetExtIcon(QStringLiteral(".pdf")), 2);
    // An unknown extension still gets an entry of its own, so asking again finds it in the list.
    EXPECT_EQ(icons.GetExtIcon(QStringLiteral(".zz-unknown")), 3); // the generic file icon
    EXPECT_EQ(icons.GetExtIcon(QStringLiteral(".Txt")), 1);
    EXPECT_EQ(icons.ExtList(), (QStringList{QStringLiteral(".txt"), QStringLiteral(".pdf"), QStringLiteral(".zz-unknown")}));
    // One initial picture plus three extensions. The large and small lists grow together, so one
    // index serves both.
    EXPECT_EQ(icons.imgExtLarge.Count(), 4);
    EXPECT_EQ(icons.imgExtSmall.Count(), 4);
    EXPECT_FALSE(icons.imgExtSmall.Pixmap(3).isNull());
    EXPECT_EQ(icons.GetExtTypeName(QStringLiteral(".txt")), icons.GetExtTypeName(QStringLiteral(".txt")));
}

TEST_F(DMIconTest, TheProgramsModuleIsTheLiveOne)
{
    TMemoryDialogOptions options;
    {
        TDMIcon icons(options);
        EXPECT_EQ(DMIcon(), &icons);
    }
    // The global pointer is cleared when the module is destroyed, so code that runs during
    // shutdown can get null here.
    EXPECT_EQ(DMIcon(), nullptr);
}

} // namespace
