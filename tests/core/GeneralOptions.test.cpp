/*
 * Checks TGeneralOptions against a real Config/GeneralOptions.ini in a temporary home folder. The
 * tests write or save that file, load it into an options object, and compare the getters or the
 * whole file text with literals. Two ways of writing are kept apart: ordinary settings stay in
 * memory until Save, while the remembered selections and ShowSuccKnowledgeWithStart reach the disk
 * inside their setters. A second object on the same home shows what is really stored, since it
 * shares nothing with the first but the file.
 */
#include "core/GeneralOptions.h"

#include "core/TextScrambler.h"
#include "SettingsFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SettingsFixture;

namespace {

// Failed comparisons of std::string print as readable text, which gtest does not do for a QString
// by itself.
std::string S(const QString& text)
{
    return text.toStdString();
}

// gtest builds a new fixture for each test, so each one starts with an empty home and cannot see a
// file left by another.
class GeneralOptionsTest : public ::testing::Test {
protected:
    QString Home() const { return Dir.path() + QLatin1Char('/'); }
    // Has to match the path TGeneralOptions derives from the home folder, because the tests write
    // and read this file behind its back.
    QString File() const { return Home() + QStringLiteral("Config/GeneralOptions.ini"); }

    QTemporaryDir Dir;
};

TEST_F(GeneralOptionsTest, AFreshHomeGetsTheDefaults)
{
    // With this mask an ordinary new file would come out as 0644. The 0600 expected at the end
    // must therefore come from the saving code and not from a strict mask in the environment.
    TUmask umask(022);
    TGeneralOptions options(Dir.path());
    options.Load();
    EXPECT_EQ(S(options.AutoBakDirectory()), S(Home() + "AutoBakDirectory"));
    EXPECT_EQ(FileMode(File()), -1); // loading writes nothing
    // The remembered selections are not part of what Save writes, so their defaults can be seen
    // only through the getters: cloud account on, ID empty.
    for (int i = 0; i < sltCount; ++i) {
        EXPECT_TRUE(options.SelectedCloudAccount(static_cast<TSelectionTree>(i)));
        EXPECT_TRUE(options.SelectedID(static_cast<TSelectionTree>(i)).isEmpty());
    }
    EXPECT_TRUE(options.ShowSuccKnowledgeWithStart());

    options.Save();
    // The whole text is compared, so the spelling, order and default of each key are fixed here. A
    // new saved setting has to be added at its place in this list. The Selected... keys and
    // ShowSuccKnowledgeWithStart are absent because nothing has set them yet.
    EXPECT_EQ(S(ReadText(File())),
              "[GeneralOptions]\n"
              "Language=1\n"
              "Skin=2\n"
              "AutoLogin=0\n"
              "RememberPassword=0\n"
              "Password=\n"
              "ShowWidget=1\n"
              "ShowCloseDialog=1\n"
              "CloseDialogType=0\n"
              "ShowOperatorEnterPassword=0\n"
              "ShowTrayIcon=1\n"
              "FormUseSkin=0\n"
              "HideDreamImage=0\n"
              "IsShowMainFormHotKey=1\n"
              "ShowMainFormHotKey=117\n"
              "NewInboxHotKey=16457\n"
              "NewProjectHotKey=16464\n"
              "NewMeetingHotKey=16461\n"
              "NewTaskHotKey=16468\n"
              "NewDelegationHotKey=16452\n"
              "RemindClickHide=1\n"
              "HealthRemind=1\n"
              "WorkTime=60\n"
              "RestTime=5\n"
              "TimeOutRemindNotPopup=0\n"
              "ProxyType=1\n"
              "UsingProxy=0\n"
              "ProxySvr=\n"
              "ProxyPort=8080\n"
              "AutoBakDirectory=" + S(Home()) + "AutoBakDirectory\n"
              "AutoBakInterval=60\n"
              "AutoBakFileCount=5\n"
              "CloudUserName=\n"
              "CloudUserPassword=\n"
              "CloudSyncInterval=5\n"
              "DefaultAccount=0\n"
              "MDIFormType=0\n");
    // It holds the cloud password's digest and the remembered password.
    EXPECT_EQ(FileMode(File()), 0600);
}

TEST_F(GeneralOptionsTest, ReadsEveryKey)
{
    // Each value differs from its default, so a key that is not read shows up as a failure: Skin
    // is 19 and not 2, WorkTime 45 and not 60. The lower-case section and the upper-case LANGUAGE
    // also need a lookup that ignores case. The password is stored scrambled, and the key used
    // here must be the one TGeneralOptions uses to turn it back.
    QString text = QStringLiteral(
        "[generaloptions]\n"
        "LANGUAGE=0\nSkin=19\nAutoLogin=1\nRememberPassword=1\nPassword=%1\nShowWidget=0\n"
        "ShowCloseDialog=0\nCloseDialogType=1\nShowOperatorEnterPassword=1\nShowTrayIcon=0\nFormUseSkin=1\n"
        "HideDreamImage=1\nIsShowMainFormHotKey=0\nShowMainFormHotKey=118\nNewInboxHotKey=16458\n"
        "NewProjectHotKey=16465\nNewMeetingHotKey=16462\nNewTaskHotKey=16469\nNewDelegationHotKey=16453\n"
        "RemindClickHide=0\nHealthRemind=0\nWorkTime=45\nRestTime=10\nTimeOutRemindNotPopup=1\nProxyType=2\n"
        "UsingProxy=1\nProxySvr=proxy.example\nProxyPort=3128\nAutoBakDirectory=/backups\nAutoBakInterval=30\n"
        "AutoBakFileCount=9\nCloudUserName=张三\nCloudUserPassword=0123456789ABCDEF0123456789ABCDEF\n"
        "CloudSyncInterval=0\nDefaultAccount=1\nMDIFormType=8\nShowSuccKnowledgeWithStart=0\n")
        .arg(ScrambleText(QStringLiteral("密码 pass"), 907718));
    // Key names come from the class itself here, so this loop does not check their spelling; the
    // test of the remembered selections does that with literals. The IDs differ per tree (ID0, ID1
    // and so on), so two trees that swapped keys would be noticed.
    for (int i = 0; i < sltCount; ++i) {
        const auto tree = static_cast<TSelectionTree>(i);
        text += TGeneralOptions::SelectedCloudAccountKey(tree) + QStringLiteral("=0\n");
        text += TGeneralOptions::SelectedIDKey(tree) + QStringLiteral("=ID%1\n").arg(i);
    }
    WriteText(File(), text);

    TGeneralOptions options(Dir.path());
    options.Load();
    EXPECT_EQ(options.Language(), lgEnglish);
    EXPECT_EQ(options.Skin(), skDarkSide);
    EXPECT_TRUE(options.AutoLogin());
    EXPECT_TRUE(options.RememberPassword());
    EXPECT_EQ(S(options.LoginPassword()), "密码 pass");
    EXPECT_FALSE(options.ShowWidget());
    EXPECT_FALSE(options.ShowCloseDialog());
    EXPECT_EQ(options.CloseDialogType(), cdHide);
    EXPECT_TRUE(options.ShowOperatorEnterPassword());
    EXPECT_FALSE(options.ShowTrayIcon());
    EXPECT_TRUE(options.FormUseSkin());
    EXPECT_TRUE(options.HideDreamImage());
    EXPECT_FALSE(options.IsShowMainFormHotKey());
    EXPECT_EQ(options.ShowMainFormHotKey(), 118);
    EXPECT_EQ(options.NewInboxHotKey(), 16458);
    EXPECT_EQ(options.NewProjectHotKey(), 16465);
    EXPECT_EQ(options.NewMeetingHotKey(), 16462);
    EXPECT_EQ(options.NewTaskHotKey(), 16469);
    EXPECT_EQ(options.NewDelegationHotKey(), 16453);
    EXPECT_FALSE(options.RemindClickHide());
    EXPECT_FALSE(options.HealthRemind());
    EXPECT_EQ(options.WorkTime(), 45);
    EXPECT_EQ(options.RestTime(), 10);
    EXPECT_TRUE(options.TimeOutRemindNotPopup());
    EXPECT_EQ(options.ProxyType(), ptOptions);
    EXPECT_TRUE(options.UsingProxy());
    EXPECT_EQ(S(options.ProxySvr()), "proxy.example");
    EXPECT_EQ(options.ProxyPort(), 3128);
    EXPECT_EQ(S(options.AutoBakDirectory()), "/backups");
    EXPECT_EQ(options.AutoBakInterval(), 30);
    EXPECT_EQ(options.AutoBakFileCount(), 9);
    EXPECT_EQ(S(options.CloudUserName()), "张三");
    EXPECT_EQ(S(options.CloudUserPassword()), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(options.CloudSyncInterval(), 0); // kept as stored
    EXPECT_EQ(options.DefaultAccount(), dfaLocal);
    EXPECT_EQ(options.MDIFormType(), mftNotandum);
    EXPECT_FALSE(options.ShowSuccKnowledgeWithStart());
    for (int i = 0; i < sltCount; ++i) {
        const auto tree = static_cast<TSelectionTree>(i);
        EXPECT_FALSE(options.SelectedCloudAccount(tree)) << i;
        EXPECT_EQ(S(options.SelectedID(tree)), "ID" + std::to_string(i));
    }

    // Saved and read again, nothing changes.
    const QString before = ReadText(File());
    options.Save();
    // A new object knows only what is on disk, so the password it returns has been scrambled by
    // Save and turned back by Load.
    TGeneralOptions again(Dir.path());
    again.Load();
    EXPECT_EQ(S(again.LoginPassword()), "密码 pass");
    again.Save();
    // The file still carries the spellings [generaloptions] and LANGUAGE from the text above. Save
    // must therefore update keys in place, and the password must scramble to the same text each
    // time.
    EXPECT_EQ(S(ReadText(File())), S(before));
}

TEST_F(GeneralOptionsTest, TheRememberedSelectionsAreWrittenAtOnceAndSaveLeavesThem)
{
    // Pairs of flag key and ID key, in the order of the setter calls below. The last two ID names
    // end in ID, not TaskID.
    const QStringList keys{"SelectedInboxCloudAccount", "SelectedInboxTaskID",
                           "SelectedFolderProjectCloudAccount", "SelectedFolderProjectTaskID",
                           "SelectedProjectWBSCloudAccount", "SelectedProjectWBSTaskID",
                           "SelectedNextActionCloudAccount", "SelectedNextActionTaskID",
                           "SelectedCalendarCloudAccount", "SelectedCalendarTaskID",
                           "SelectedNotandumCloudAccount", "SelectedNotandumTaskID",
                           "SelectedContactCategoryCloudAccount", "SelectedContactCategoryID",
                           "SelectedKnowledgeCloudAccount", "SelectedKnowledgeID"};
    TGeneralOptions options(Dir.path());
    options.Load();
    // Changes memory only. It is here to show that the setters that write at once do not carry
    // other unsaved settings to the disk.
    options.SetSkin(skSilver);
    options.SetSelectedInboxCloudAccount(false);
    options.SetSelectedInboxTaskID("I");
    options.SetSelectedFolderProjectCloudAccount(false);
    options.SetSelectedFolderProjectTaskID("F");
    options.SetSelectedProjectWBSCloudAccount(false);
    options.SetSelectedProjectWBSTaskID("P");
    options.SetSelectedNextActionCloudAccount(false);
    options.SetSelectedNextActionTaskID("N");
    options.SetSelectedCalendarCloudAccount(false);
    options.SetSelectedCalendarTaskID("C");
    options.SetSelectedNotandumCloudAccount(false);
    options.SetSelectedNotandumTaskID("M");
    options.SetSelectedContactCategoryCloudAccount(false);
    options.SetSelectedContactCategoryID("G");
    options.SetSelectedKnowledgeCloudAccount(false);
    options.SetSelectedKnowledgeID("K");
    options.SetShowSuccKnowledgeWithStart(false);

    // Each setter wrote its key, in the order of the calls; Skin waits for Save.
    QString expected = QStringLiteral("[GeneralOptions]\n");
    // One letter per pair, found by i / 2: at i = 6 the flag key is SelectedNextActionCloudAccount
    // and ids[3] is N, the ID set for it above. Keys, letters and setter calls must keep the same
    // order.
    const char* const ids = "IFPNCMGK";
    for (int i = 0; i < keys.size(); i += 2)
        expected += keys[i] + "=0\n" + keys[i + 1] + "=" + QLatin1Char(ids[i / 2]) + "\n";
    expected += "ShowSuccKnowledgeWithStart=0\n";
    EXPECT_EQ(S(ReadText(File())), S(expected));
    // Here a setter created the file, not Save, so that path has to restrict the mode as well.
    EXPECT_EQ(FileMode(File()), 0600);

    TGeneralOptions reread(Dir.path());
    reread.Load();
    EXPECT_EQ(S(reread.SelectedKnowledgeID()), "K");
    EXPECT_FALSE(reread.SelectedContactCategoryCloudAccount());
    EXPECT_EQ(S(reread.SelectedNotandumTaskID()), "M");
    // The silver skin exists only in the first object so far, so the reader still gets the
    // default.
    EXPECT_EQ(reread.Skin(), skOffice2007Blue);

    // Save adds its keys behind and leaves the remembered ones as they are.
    options.Save();
    const QString saved = ReadText(File());
    // A prefix match is enough to show that Save neither rewrote nor moved the earlier lines of
    // the section.
    EXPECT_TRUE(saved.startsWith(expected)) << S(saved);
    EXPECT_TRUE(saved.contains("\nSkin=13\n"));
}

TEST_F(GeneralOptionsTest, ValuesThatAreNoNumbersGiveTheDefaults)
{
    // The first four values are no whole numbers, and 1e3 is not read as 1000. The last two are
    // valid numbers outside the expected range, and they are not replaced by defaults.
    WriteText(File(), "[GeneralOptions]\nLanguage=Chinese\nSkin=\nWorkTime=1e3\nHealthRemind=yes\n"
                      "ShowMainFormHotKey=CTRL+X\nNewInboxHotKey=70000\nMDIFormType=42\n");
    TGeneralOptions options(Dir.path());
    options.Load();
    EXPECT_EQ(options.Language(), lgGB2312);
    EXPECT_EQ(options.Skin(), skOffice2007Blue);
    EXPECT_EQ(options.WorkTime(), 60);
    EXPECT_TRUE(options.HealthRemind());
    EXPECT_EQ(options.ShowMainFormHotKey(), 117);
    // 70000 - 65536 leaves 4464.
    EXPECT_EQ(options.NewInboxHotKey(), 70000 & 0xFFFF); // a shortcut keeps 16 bits
    EXPECT_EQ(static_cast<int>(options.MDIFormType()), 42); // users treat unknown values
}

TEST_F(GeneralOptionsTest, AFailedSaveRaisesAndKeepsTheOldFile)
{
    TGeneralOptions options(Dir.path());
    options.Load();
    options.Save();
    const QString before = ReadText(File());

    // Makes the new content differ from the old, so a file that was replaced or partly overwritten
    // would not match the text kept in before.
    options.SetAutoBakDirectory(QString(4000, QLatin1Char('x')));
    {
        // The limit must end with this block, before the file is read and compared below.
        TFileSizeLimit limit(100);
        EXPECT_THROW(options.Save(), EIniFileError);
        // A setter that writes at once keeps its value when the write fails.
        options.SetSelectedInboxTaskID("kept");
    }
    EXPECT_EQ(S(ReadText(File())), S(before));
    EXPECT_EQ(S(options.SelectedInboxTaskID()), "kept");
    // A failed save must also clean up after itself: no partly written file may stay beside the
    // real one.
    EXPECT_EQ(OtherFiles(Home() + "Config", {"GeneralOptions.ini"}), QStringList());
}

} // namespace
