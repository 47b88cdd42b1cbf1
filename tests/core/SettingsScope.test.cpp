/*
 * Opens a settings scope on a home folder with two ini files, then checks the global option
 * accessors during its life and the files after it. The options exist only while the scope does,
 * and a second scope on the same folder reads back what the first one saved.
 */
#include "core/SettingsScope.h"

#include "SettingsFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SettingsFixture;

namespace {

TEST(SettingsScope, MakesTheSettingsOfARunAndSavesTheHiddenOptionsAtItsEnd)
{
    QTemporaryDir home;
    WriteText(home.filePath("Config/NextActionColumn.ini"), "[CSItem0]\nName=colSubject\nWidth=300\n");
    WriteText(home.filePath("Config/GeneralOptions.ini"), "[GeneralOptions]\nSkin=7\n");
    {
        // The inner block ends the scope, so its saving is done before the files are checked.
        TSettingsScope settings(home.path(), QSize(1920, 1080));
        EXPECT_EQ(GeneralOptions().Skin(), skOffice2013White);
        EXPECT_EQ(NextActionColumnOptions().Count(), 1);
        EXPECT_EQ(NextActionColumnOptions().Items(0).Width, 300);
        EXPECT_EQ(&ColumnOptions(cllNextAction), &NextActionColumnOptions());
        EXPECT_EQ(InboxColumnOptions().Count(), 0);
        EXPECT_EQ(ContactTaskColumnOptions().IniFile(), home.filePath("Config/ContactTaskColumn.ini"));
        EXPECT_EQ(UnvisibleOptions().MainFormLeft(), 448);
        UnvisibleOptions().SetLeftBarWidth(180);
        GeneralOptions().SetSkin(skCoffee); // never saved here
    }
    EXPECT_FALSE(HasGeneralOptions());
    EXPECT_FALSE(HasColumnOptions());
    EXPECT_FALSE(HasUnvisibleOptions());
    EXPECT_EQ(ReadText(home.filePath("Config/GeneralOptions.ini")).toStdString(), "[GeneralOptions]\nSkin=7\n");
    // Only UnvisibleOptions.ini is new. Asking for the contact task columns and their path did not
    // create their file.
    EXPECT_EQ(QDir(home.filePath("Config")).entryList(QDir::Files),
              (QStringList{"GeneralOptions.ini", "NextActionColumn.ini", "UnvisibleOptions.ini"}));

    TSettingsScope next(home.path(), QSize(1920, 1080));
    EXPECT_EQ(UnvisibleOptions().LeftBarWidth(), 180);
}

} // namespace
