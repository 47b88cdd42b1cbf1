/*
 * Checks how the list column layouts are stored, one INI section per column, numbered from
 * [CSItem0]. Some tests write the file by hand, load it and compare the records as short strings;
 * others add records, save, and compare the file text. The two directions order things
 * differently: Save writes the records in list order, while Load sorts what it read by position,
 * so a saved layout can come back in another order.
 */
#include "core/ListColumnOptions.h"

#include "core/IniFile.h"
#include "SettingsFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SettingsFixture;

namespace {

std::string S(const QString& text)
{
    return text.toStdString();
}

// The records as "Name:Width:Position:Visible" in list order.
QStringList Records(const TListColumnOptions& options)
{
    // The alignment is not part of these strings; the alignment test reads it from Items directly.
    QStringList records;
    for (int i = 0; i < options.Count(); ++i) {
        const TColumnPosition c = options.Items(i);
        records << QStringLiteral("%1:%2:%3:%4").arg(c.Name).arg(c.Width).arg(c.Position).arg(c.Visible ? 1 : 0);
    }
    return records;
}

// File names the inbox layout's file, so the tests that use it have to work with
// TInboxColumnOptions.
class ListColumnOptionsTest : public ::testing::Test {
protected:
    QString File() const { return Dir.filePath(QStringLiteral("Config/InboxColumn.ini")); }

    // Uses a new object each time. Load appends to the list, so a shared object would carry
    // records from one case into the next.
    QStringList Loaded(const QString& text)
    {
        WriteText(File(), text);
        TInboxColumnOptions options(Dir.path());
        options.Load();
        return Records(options);
    }

    QTemporaryDir Dir;
};

TEST_F(ListColumnOptionsTest, EachLayoutHasItsFile)
{
    // Indexed by the value of TColumnLayout, so the names must follow the order of that enum.
    const char* const files[cllCount] = {"ProjectWBSColumn.ini", "InboxColumn.ini", "NextActionColumn.ini",
                                         "ContactColumn.ini", "TaskContactColumn.ini", "NotandumColumn.ini",
                                         "InboxCirculateColumn.ini", "ContactTaskColumn.ini"};
    for (int i = 0; i < cllCount; ++i) {
        // The caller owns the object that NewColumnOptions returns.
        std::unique_ptr<TListColumnOptions> options(NewColumnOptions(static_cast<TColumnLayout>(i), Dir.path()));
        EXPECT_EQ(S(options->IniFile()), S(Dir.path() + "/Config/" + files[i]));
    }
}

TEST_F(ListColumnOptionsTest, LoadsSectionsInFileOrderSortedByPosition)
{
    // In the first case positions 2, 0 and 1 put colStatus first, then colEndDT and colSubject. A
    // missing position defaults to the section's place in the file, counting from 0 and including
    // names such as [Other]. So b, the second section without a position, gets 1 and comes before
    // a at 5. A missing or blank name ends the reading, and later sections are ignored even if
    // they are complete.
    struct Case {
        const char* Name;
        const char* File;
        QStringList Records;
    } const cases[] = {
        {"out-of-order positions",
         "[CSItem0]\nName=colSubject\nVisible=1\nWidth=200\nPosition=2\n"
         "[CSItem1]\nName=colStatus\nVisible=0\nWidth=60\nPosition=0\n"
         "[CSItem2]\nName=colEndDT\nVisible=1\nWidth=90\nPosition=1\n",
         {"colStatus:60:0:0", "colEndDT:90:1:1", "colSubject:200:2:1"}},
        {"sections in the order of the file, whatever their names",
         "[CSItem2]\nName=c\n[CSItem0]\nName=a\n[Other]\nName=b\n",
         {"c:80:0:1", "a:80:1:1", "b:80:2:1"}},
        {"missing keys: width 80, visible, the section's index",
         "[CSItem0]\nName=a\nPosition=5\n[CSItem1]\nName=b\n", {"b:80:1:1", "a:80:5:1"}},
        {"a section with a blank name stops the read",
         "[CSItem0]\nName=a\n[CSItem1]\nName= \t\n[CSItem2]\nName=c\n", {"a:80:0:1"}},
        {"a section without a name stops the read", "[CSItem0]\nWidth=10\n[CSItem1]\nName=b\n", {}},
        {"keys in any letter case", "[csitem0]\nNAME=a\nwidth=7\nVISIBLE=0\nposition=3\n", {"a:7:3:0"}},
        {"values that are no numbers give the defaults", "[CSItem0]\nName=a\nWidth=wide\nVisible=yes\nPosition=\n",
         {"a:80:0:1"}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Loaded(QString::fromUtf8(c.File)), c.Records);
    }
}

TEST_F(ListColumnOptionsTest, ColumnsAtTheSamePositionKeepTheirFileOrder)
{
    // Every hidden column is stored at -1; enough of them that an unstable
    // sort would shuffle them.
    QString text;
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        const bool hidden = i % 3 != 0;
        // Visible columns run backwards: column 0 gets position 40, column 3 gets 37 and column 39
        // gets 1. Sorting therefore has to reverse them while it leaves the hidden ones in file
        // order.
        const int position = hidden ? -1 : 40 - i;
        text += QStringLiteral("[CSItem%1]\nName=col%1\nVisible=%2\nWidth=80\nPosition=%3\n").arg(i).arg(hidden ? 0 : 1).arg(position);
        if (hidden)
            expected << QStringLiteral("col%1:80:-1:0").arg(i);
    }
    // Counts down because the highest column number has the lowest position. These follow the
    // hidden columns, whose -1 is below every visible position.
    for (int i = 39; i >= 0; --i) {
        if (i % 3 == 0)
            expected << QStringLiteral("col%1:80:%2:1").arg(i).arg(40 - i);
    }
    EXPECT_EQ(Loaded(text), expected);
}

TEST_F(ListColumnOptionsTest, AMissingFileLeavesTheListAndLoadAdds)
{
    TInboxColumnOptions options(Dir.path());
    // The arguments are name, visible, position, width, while Records prints the width before the
    // position.
    options.Add("kept", true, 0, 10);
    options.Load();
    // A missing file is no error, and records added before the load stay.
    EXPECT_EQ(Records(options), QStringList{"kept:10:0:1"});
    WriteText(File(), "[CSItem0]\nName=a\nPosition=-5\n");
    options.Load();
    EXPECT_EQ(Records(options), (QStringList{"kept:10:0:1", "a:80:-5:1"})); // only the new records are sorted
}

TEST_F(ListColumnOptionsTest, SaveWritesExactlyTheRecords)
{
    // A longer layout from before, with a stray section.
    WriteText(File(), "[CSItem0]\nName=old0\nExtra=1\n[Stray]\nName=stray\n[CSItem1]\nName=old1\n"
                      "[CSItem2]\nName=old2\n[CSItem3]\nName=old3\n");
    // Nothing is loaded first, yet Save must remove everything the old file held: the surplus
    // CSItem sections, the stray section and the Extra key inside [CSItem0].
    TInboxColumnOptions options(Dir.path());
    options.Add("colSubject", true, 0, 220);
    options.Add("colHidden", false, -1, 80);
    options.Save();
    EXPECT_EQ(S(ReadText(File())),
              "[CSItem0]\nName=colSubject\nVisible=1\nWidth=220\nPosition=0\n\n"
              "[CSItem1]\nName=colHidden\nVisible=0\nWidth=80\nPosition=-1\n");

    TInboxColumnOptions reread(Dir.path());
    reread.Load();
    // The order is reversed compared with the file, as the hidden column's -1 sorts before 0.
    EXPECT_EQ(Records(reread), (QStringList{"colHidden:80:-1:0", "colSubject:220:0:1"}));

    // Items hands out copies; Clear empties the list.
    TColumnPosition copy = options.Items(0);
    copy.Name = "changed";
    EXPECT_EQ(S(options.Items(0).Name), "colSubject");
    // An index past the end gives an empty record instead of failing.
    EXPECT_EQ(S(options.Items(5).Name), "");
    options.Clear();
    EXPECT_EQ(options.Count(), 0);
}

TEST_F(ListColumnOptionsTest, AFailedSaveKeepsTheOldLayout)
{
    TInboxColumnOptions options(Dir.path());
    options.Add("a", true, 0, 80);
    options.Save();
    const QString before = ReadText(File());
    // The layout with one column takes 47 bytes and would still fit under the limit of 64. The
    // added columns make the write fail part-way.
    for (int i = 0; i < 100; ++i)
        options.Add(QStringLiteral("column%1").arg(i), true, i + 1, 80);
    {
        TFileSizeLimit limit(64);
        EXPECT_THROW(options.Save(), EIniFileError);
    }
    EXPECT_EQ(S(ReadText(File())), S(before));
}

} // namespace

TEST_F(ListColumnOptionsTest, AlignmentIsWrittenOnlyWhenSetAndReadBackByName)
{
    TInboxColumnOptions options(Dir.path());
    // Horizontal and vertical alignment are separate keys, and each is left out when its part is
    // not set: colContext gets no VertAlign, colTag neither of the two.
    options.Add("colSubject", true, 0, 220, Qt::AlignRight | Qt::AlignBottom);
    options.Add("colContext", true, 1, 80, Qt::AlignHCenter);
    options.Add("colTag", true, 2, 80);
    options.Save();
    EXPECT_EQ(S(ReadText(File())),
              "[CSItem0]\nName=colSubject\nVisible=1\nWidth=220\nPosition=0\nHorzAlign=Right\nVertAlign=Bottom\n\n"
              "[CSItem1]\nName=colContext\nVisible=1\nWidth=80\nPosition=1\nHorzAlign=Center\n\n"
              "[CSItem2]\nName=colTag\nVisible=1\nWidth=80\nPosition=2\n");

    // Names without regard to case; unknown words read as no alignment.
    WriteText(File(), "[CSItem0]\nName=a\nHorzAlign=right\nVertAlign=TOP\n[CSItem1]\nName=b\nHorzAlign=Sideways\n"
                      "VertAlign=\n");
    TInboxColumnOptions reread(Dir.path());
    reread.Load();
    // An unknown alignment word must not end the reading the way a blank name does, so both
    // records have to be there.
    ASSERT_EQ(reread.Count(), 2);
    // Converted to int so that a failure prints the flag values as numbers.
    EXPECT_EQ(int(reread.Items(0).Alignment), int(Qt::AlignRight | Qt::AlignTop));
    EXPECT_EQ(int(reread.Items(1).Alignment), 0);
}
