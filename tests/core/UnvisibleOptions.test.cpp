/*
 * Tests the options object against a real INI file in a temporary home folder. Each test writes
 * the stored lines, lets the fixture build a new TUnvisibleOptions and load it for a given screen
 * size, then checks the getters or the exact text of the file. Loading is where stored values are
 * corrected: the left bar is limited to the screen, a window without a position is centred, and
 * the navigation places are made a full order again. Some setters write to the file at once, while
 * other values wait for Save, and the tests pin down both that split and the order of the keys.
 */
#include "core/UnvisibleOptions.h"

#include "SettingsFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace SettingsFixture;

namespace {

std::string S(const QString& text)
{
    return text.toStdString();
}

// The screen used unless a test passes another; the centred positions and the left bar's limit of
// 960 are worked out from it.
const QSize FullHd(1920, 1080);

class UnvisibleOptionsTest : public ::testing::Test {
protected:
    QString File() const { return Dir.filePath(QStringLiteral("Config/UnvisibleOptions.ini")); }

    // Loads a file of these lines (nothing when empty) for the screen.
    void Load(const QString& lines, const QSize& screen = FullHd)
    {
        // A test may call Load several times, so the file of the previous round has to go. With
        // empty lines no file is written at all, which is the state of a fresh home.
        QFile::remove(File());
        if (!lines.isEmpty())
            WriteText(File(), QStringLiteral("[UnvisibleOptions]\n") + lines);
        // The object is given the home folder and finds Config/UnvisibleOptions.ini below it by
        // itself. A new object for each round keeps values of the previous one from showing
        // through.
        Options = std::make_unique<TUnvisibleOptions>(Dir.path());
        Options->Load(screen);
    }

    // The places in the order of the enumeration, not of the bar: element 1 is the place of the
    // second item.
    std::vector<int> Positions() const
    {
        std::vector<int> positions;
        for (int i = 0; i < nviCount; ++i)
            positions.push_back(Options->NavigationIndex(static_cast<TNavigationItem>(i)));
        return positions;
    }

    // Declared before Options, so it is destroyed after it and the folder outlives the object that
    // works in it.
    QTemporaryDir Dir;
    std::unique_ptr<TUnvisibleOptions> Options;
};

TEST_F(UnvisibleOptionsTest, AFreshHomeGetsTheDefaultsCentredOnTheScreen)
{
    // The mode of a new file depends on the process's umask: 0666 without the bits of 022 is the
    // 0644 checked below.
    TUmask umask(022);
    Load(QString());
    // Centred with the default size of 1024 by 768: (1080 - 768) / 2 = 156 from the top and (1920
    // - 1024) / 2 = 448 from the left.
    EXPECT_EQ(Options->MainFormTop(), 156);
    EXPECT_EQ(Options->MainFormLeft(), 448);
    Options->Save();
    EXPECT_EQ(S(ReadText(File())),
              "[UnvisibleOptions]\n"
              "NextActionViewType=5\n"
              "ProjectCalendarView=5\n"
              "CalendarView=2\n"
              "DreamCloudAccount=1\n"
              "DreamID=\n"
              "ContactView=1\n"
              "LeftBarWidth=250\n"
              "MainFormState=2\n"
              "MainFormWidth=1024\n"
              "MainFormHeight=768\n"
              "MainFormTop=156\n"
              "MainFormLeft=448\n"
              "MainFormCloudSyncIndex=0\n"
              "MainFormInboxIndex=1\n"
              "MainFormProjectIndex=2\n"
              "MainFormNextActionIndex=3\n"
              "MainFormCalendarIndex=4\n"
              "MainFormContactIndex=5\n"
              "MainFormKnowledgeIndex=6\n"
              "MainFormDiaryIndex=7\n"
              "MainFormRemindIndex=8\n"
              "MainFormNotandumIndex=9\n"
              "MainFormRecycleIndex=10\n");
    EXPECT_EQ(FileMode(File()), 0644); // nothing secret here

    // The tests' offscreen platform has a screen.
    EXPECT_FALSE(PrimaryScreenSize().isEmpty());

    // Without a screen nothing is centred and the width keeps its value.
    Load("LeftBarWidth=5000\n", QSize());
    EXPECT_EQ(Options->MainFormTop(), 0);
    EXPECT_EQ(Options->LeftBarWidth(), 5000);
}

TEST_F(UnvisibleOptionsTest, ReadsEveryKey)
{
    // Each value differs from its default, so a key that was not read would show. The keys stand
    // in the order Save uses, with the two preview switches last, which lets the saved file be
    // compared with this same text.
    const QString text = QStringLiteral(
        "NextActionViewType=9\nProjectCalendarView=1\nCalendarView=4\nDreamCloudAccount=0\nDreamID=D1\n"
        "ContactView=5\nLeftBarWidth=300\nMainFormState=0\nMainFormWidth=800\nMainFormHeight=600\n"
        "MainFormTop=-20\nMainFormLeft=30\n"
        "MainFormCloudSyncIndex=10\nMainFormInboxIndex=9\nMainFormProjectIndex=8\nMainFormNextActionIndex=7\n"
        "MainFormCalendarIndex=6\nMainFormContactIndex=5\nMainFormKnowledgeIndex=4\nMainFormDiaryIndex=3\n"
        "MainFormRemindIndex=2\nMainFormNotandumIndex=1\nMainFormRecycleIndex=0\n"
        "ProjectWBSPreviewContent=1\nNextActionPreviewContent=1\n");
    Load(text);
    EXPECT_EQ(Options->NextActionViewType(), vtDeline);
    EXPECT_EQ(Options->ProjectCalendarView(), cdvDay);
    EXPECT_EQ(Options->CalendarView(), cdvMonth);
    EXPECT_FALSE(Options->DreamCloudAccount());
    EXPECT_EQ(S(Options->DreamID()), "D1");
    EXPECT_EQ(Options->ContactView(), cntTag);
    EXPECT_EQ(Options->LeftBarWidth(), 300);
    EXPECT_EQ(Options->MainFormState(), 0);
    EXPECT_EQ(Options->MainFormWidth(), 800);
    EXPECT_EQ(Options->MainFormHeight(), 600);
    // A stored position is taken as it is, even when negative; only a missing one is centred.
    EXPECT_EQ(Options->MainFormTop(), -20);
    EXPECT_EQ(Options->MainFormLeft(), 30);
    EXPECT_EQ(Positions(), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_TRUE(Options->ProjectWBSPreviewContent());
    EXPECT_TRUE(Options->NextActionPreviewContent());

    Options->Save();
    EXPECT_EQ(S(ReadText(File())), S("[UnvisibleOptions]\n" + text));
}

// The width must lie between 100 and half the screen's width, both included: 99 becomes 100 and
// 961 becomes 960. A value that is no number gives the default of 250. The upper limit is applied
// last, so on a screen 180 wide the result is 90, below the usual minimum.
TEST_F(UnvisibleOptionsTest, TheLeftBarWidthIsClamped)
{
    struct Case {
        const char* Stored;
        QSize Screen;
        int Width;
    } const cases[] = {
        {"50", FullHd, 100},
        {"99", FullHd, 100},
        {"100", FullHd, 100},
        {"960", FullHd, 960},
        {"961", FullHd, 960},
        {"5000", FullHd, 960},
        {"-2147483648", FullHd, 100},
        {"2147483647", FullHd, 960},
        {"wide", FullHd, 250},
        {"50", QSize(180, 100), 90},   // a screen narrower than 200: the screen wins
        {"150", QSize(181, 100), 90},  // half of an odd width is rounded down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        Load(QStringLiteral("LeftBarWidth=") + QString::fromUtf8(c.Stored) + QLatin1Char('\n'), c.Screen);
        EXPECT_EQ(Options->LeftBarWidth(), c.Width);
    }
}

TEST_F(UnvisibleOptionsTest, TheWindowIsCentredOnTheStoredSize)
{
    Load("MainFormWidth=1001\nMainFormHeight=2147483647\n");
    EXPECT_EQ(Options->MainFormLeft(), 459);         // (1920 - 1001) div 2
    EXPECT_EQ(Options->MainFormTop(), -1073741283);  // toward zero, no overflow
    Load("MainFormWidth=-2147483648\nMainFormTop=7\n");
    // 1920 + 2147483648 is 2147485568, more than a 32-bit int can hold, so the subtraction must be
    // done in a wider type before halving.
    EXPECT_EQ(Options->MainFormLeft(), 1073742784);
    // The stored top wins over centring, while the left, which has no key here, is worked out.
    // Each of the two is decided separately.
    EXPECT_EQ(Options->MainFormTop(), 7);
}

// The loaded places must be each of 0 to 10 exactly once. A file from before the synchronisation
// item gets it at 0 and its other places move up by one, so a stored inbox place of 3 becomes 4.
// Where a shared or impossible place remains, the whole order falls back to the default instead of
// being mended in part.
TEST_F(UnvisibleOptionsTest, TheNavigationPositionsAreRepaired)
{
    // Keys in item order: CloudSync, Inbox, Project, NextAction, Calendar,
    // Contact, Knowledge, Diary, Remind, Notandum, Recycle; "-" leaves a key out.
    struct Case {
        const char* Name;
        // One entry per item, from the first on. A shorter list leaves out the keys of the
        // remaining items, so {"-", "1", "0"} writes only the second and third.
        std::vector<const char*> Stored;
        std::vector<int> Loaded;
    } const cases[] = {
        {"no keys", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a custom order is kept", {"3", "0", "1", "2", "4", "10", "6", "7", "8", "9", "5"},
         {3, 0, 1, 2, 4, 10, 6, 7, 8, 9, 5}},
        {"old file: synchronisation and inbox both at 0",
         {"0", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"old file without the synchronisation key",
         {"-", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"old file in a custom order keeps it",
         {"-", "3", "0", "1", "2", "4", "9", "5", "6", "7", "8"}, {0, 4, 1, 2, 3, 5, 10, 6, 7, 8, 9}},
        {"old file with only some items: the others take their old places",
         {"-", "1", "0"}, {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"two items share a place", {"0", "1", "2", "3", "4", "5", "3", "7", "8", "9", "10"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a place beyond the bar", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "11"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a place before the bar", {"-1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"custom order with a place beyond the bar", {"10", "0", "1", "2", "3", "4", "5", "6", "7", "8", "2147483647"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"old file with a place beyond the bar", {"-", "2147483647", "0", "1", "2", "3", "4", "5", "6", "7", "8"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QString lines;
        for (size_t i = 0; i < c.Stored.size(); ++i) {
            // Compares the whole entry, so "-1" is still written as a value.
            if (QLatin1String(c.Stored[i]) != QLatin1String("-"))
                lines += TUnvisibleOptions::NavigationIndexKey(static_cast<TNavigationItem>(i)) + QLatin1Char('=') +
                         QLatin1String(c.Stored[i]) + QLatin1Char('\n');
        }
        // Without navigation keys an unrelated key is written, because an empty text would make
        // Load write no file.
        Load(lines.isEmpty() ? QStringLiteral("LeftBarWidth=250\n") : lines);
        EXPECT_EQ(Positions(), c.Loaded);
    }
}

TEST_F(UnvisibleOptionsTest, PreviewSwitchesAndTheLeftBarWidthAreWrittenAtOnce)
{
    Load(QString());
    Options->SetNextActionPreviewContent(true);
    Options->SaveLeftBarWidth(321);
    Options->SetProjectWBSPreviewContent(true);
    Options->SetCalendarView(cdvWeek); // waits for Save
    // The whole file is compared: the keys stand in the order in which they were first written,
    // and the calendar view is not there yet.
    EXPECT_EQ(S(ReadText(File())),
              "[UnvisibleOptions]\nNextActionPreviewContent=1\nLeftBarWidth=321\nProjectWBSPreviewContent=1\n");

    // Save writes every other key and leaves the switches where they are.
    Options->SetNextActionPreviewContent(false);
    Options->Save();
    const QString saved = ReadText(File());
    // Keys already in the file keep their lines and only their values change, so the switch turns
    // from 1 to 0 in first place. The keys that Save adds follow, beginning with
    // NextActionViewType.
    EXPECT_TRUE(saved.startsWith("[UnvisibleOptions]\nNextActionPreviewContent=0\nLeftBarWidth=321\n"
                                 "ProjectWBSPreviewContent=1\nNextActionViewType=5\n")) << S(saved);
    EXPECT_TRUE(saved.contains("\nCalendarView=3\n"));
}

} // namespace
