// The header menu of the inbox workspace's list: removing a column, the
// field chooser and the alignment submenus change the list at once, and a
// workspace opened after a restart shows the same columns, widths, order
// and alignment; a read-only settings folder loses the layout but nothing
// else.
#include "InboxWorkspaceFixture.h"

#include "core/ListColumnOptions.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>

using namespace TaskListsFixture;

namespace {

// Drives the inbox list's header menu the way a user would and checks columns, widths and
// alignment in the header, the cells and the stored layout. OpenHeaderMenu sends the right click,
// and HeaderCommand triggers an action for the column that the menu was opened on. Closing a
// workspace stores its layout, so a test closes it first, then calls Restart, then opens a new one
// to see what was kept.
class InboxHeaderMenu : public TInboxWorkspaceTest {
protected:
    void SetUp() override
    {
        TInboxWorkspaceTest::SetUp();
        SeedItem("I", {}, 1);
        SeedItem("J", {}, 2);
        // The hook returns an empty page, so the workspace comes up without the recurring
        // templates, which play no part here.
        InboxWorkspaceHooks().NewCirculatePage = [](QWidget*) { return TInboxCirculatePage(); };
    }
    // The settings as the next start reads them from the program folder.
    void Restart()
    {
        // Reset first, since a plain assignment would build the new scope while the old one was
        // still alive over the same folder.
        Settings.reset();
        Settings = std::make_unique<TSettingsScope>(Home.path(), QSize(1600, 900));
    }

    static int ColumnOf(const TFamInbox& list, const char* name) { return list.Columns()->IndexOf(QLatin1String(name)); }
    // A column's index in the controller and its section in the header are different numberings.
    // Header calls need the section, controller calls the index.
    static int SectionOf(const TFamInbox& list, const char* name) { return list.Columns()->SectionOf(ColumnOf(list, name)); }

    // A right click on the column's header (nullptr: past the last
    // column); the menu is left open.
    static void OpenHeaderMenu(TFamInbox& list, const char* column)
    {
        QHeaderView* header = list.lstGrid->header();
        // The default point lies 40 pixels past the last section. With a column given, x moves to
        // the middle of its section: a section at 200 that is 90 wide is hit at 245.
        QPoint pos(header->length() + 40, header->height() / 2);
        if (column) {
            const int section = SectionOf(list, column);
            pos.setX(header->sectionViewportPosition(section) + header->sectionSize(section) / 2);
        }
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, header->viewport()->mapToGlobal(pos));
        // sendEvent delivers at once, so the menu is already open when the next line looks. A
        // failed ASSERT leaves only this helper, not the test that called it.
        QApplication::sendEvent(header->viewport(), &event);
        ASSERT_TRUE(list.bpmHeader->isVisible());
    }
    static void HeaderCommand(TFamInbox& list, const char* column, QAction* action)
    {
        // The command acts on the column under the last right click, so the menu has to be opened
        // before the action is triggered.
        OpenHeaderMenu(list, column);
        action->trigger();
        // Triggering an action from code does not close the menu, so it is hidden by hand.
        list.bpmHeader->hide();
        QCoreApplication::processEvents();
    }
    // The shown columns in view order as "name:width".
    static QString Shown(const TFamInbox& list)
    {
        // Walks the visual positions and maps each to its section, so the text follows the order
        // on screen. With A:300, B:90 and C:410 shown it gives "A:300 B:90"; a single shown column
        // gives an empty text. At least one column must be shown.
        const QHeaderView* header = list.lstGrid->header();
        QStringList shown;
        for (int visual = 0; visual < header->count(); ++visual) {
            const int section = header->logicalIndex(visual);
            if (header->isSectionHidden(section))
                continue;
            const int column = list.Columns()->ColumnOfSection(section);
            shown << QStringLiteral("%1:%2").arg(list.Columns()->Column(column).Name).arg(header->sectionSize(section));
        }
        // The last section stretches to the view's width.
        shown.removeLast();
        return shown.join(QLatin1Char(' '));
    }
    static int CellAlignment(const TFamInbox& list, const char* key, const char* field)
    {
        // Takes the name of the data field ("Subject"), not that of the column ("tlcSubject").
        return list.IndexOfTask(true, QLatin1String(key), QLatin1String(field)).data(Qt::TextAlignmentRole).toInt();
    }
};

TEST_F(InboxHeaderMenu, ColumnChoicesAndAlignmentSurviveARestart)
{
    QString shownBefore;
    int remarkWidth = 0;
    {
        // The inner block ends the workspace before Restart, so the layout is stored by then.
        auto workspace = ShownWorkspace();
        TFamInbox& list = *workspace->FFamInbox;
        OpenHeaderMenu(list, "tlcContext");
        QStringList texts;
        // Separators have an empty text and appear as "" in the expected list; submenus appear by
        // their titles.
        for (const QAction* action : list.bpmHeader->actions())
            texts << action->text();
        list.bpmHeader->hide();
        EXPECT_EQ(texts, (QStringList{"升序", "降序", "清除排序", "", "删除此列", "选择字段", "", "水平对齐",
                                      "垂直对齐", "", "适合列宽", "适合列宽 (所有列)"}));
        EXPECT_TRUE(list.ColumnMenu()->btnAlignLeft->isChecked());
        EXPECT_TRUE(list.ColumnMenu()->btnAlignVCenter->isChecked());

        // The user widens the context column, then removes it.
        list.Columns()->SetWidth(ColumnOf(list, "tlcContext"), 133);
        HeaderCommand(list, "tlcContext", list.btnDeleteColumn);
        EXPECT_TRUE(list.lstGrid->header()->isSectionHidden(SectionOf(list, "tlcContext")));
        // The list notes that its layout differs from the loaded one. After the restart the same
        // call must say false, as restoring a layout is no change.
        EXPECT_TRUE(list.ColumnPositionChange());
        // The field chooser offers it; a double click shows it again, and
        // the remark column goes instead.
        remarkWidth = list.Columns()->Width(ColumnOf(list, "tlcRemark"));
        HeaderCommand(list, "tlcRemark", list.btnDeleteColumn);
        HeaderCommand(list, "tlcSubject", list.btnSelectColumn);
        TFmGridCustomization* chooser = list.CustomizationForm();
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(chooser->isVisible());
        // The next lines read items 0 and 1, so a wrong count has to end the test here.
        ASSERT_EQ(chooser->lstColumns->count(), 2);
        EXPECT_EQ(chooser->lstColumns->item(0)->text(), "情景");
        EXPECT_EQ(chooser->lstColumns->item(1)->text(), "备注");
        chooser->lstColumns->setCurrentRow(0);
        QTest::keyClick(chooser->lstColumns, Qt::Key_Return);
        EXPECT_FALSE(list.lstGrid->header()->isSectionHidden(SectionOf(list, "tlcContext")));
        // QHeaderView reports size 0 for a hidden section, so the 133 set before the removal must
        // have been remembered elsewhere.
        EXPECT_EQ(list.lstGrid->header()->sectionSize(SectionOf(list, "tlcContext")), 133) << "width kept while hidden";
        EXPECT_EQ(chooser->lstColumns->count(), 1);

        // Alignment of the subject cells.
        HeaderCommand(list, "tlcSubject", list.ColumnMenu()->btnAlignRight);
        HeaderCommand(list, "tlcSubject", list.ColumnMenu()->btnAlignBottom);
        EXPECT_EQ(CellAlignment(list, "I", "Subject"), int(Qt::AlignRight | Qt::AlignBottom));
        EXPECT_EQ(CellAlignment(list, "I", "Context"), int(Qt::AlignLeft | Qt::AlignVCenter));
        // Opened again because the check marks are read for the column that the menu is opened on.
        OpenHeaderMenu(list, "tlcSubject");
        EXPECT_TRUE(list.ColumnMenu()->btnAlignRight->isChecked());
        EXPECT_FALSE(list.ColumnMenu()->btnAlignLeft->isChecked());
        EXPECT_TRUE(list.ColumnMenu()->btnAlignBottom->isChecked());
        list.bpmHeader->hide();
        // Taken as the last step before the block closes the workspace, so it describes the layout
        // that gets stored.
        shownBefore = Shown(list);
    }
    Restart();
    auto workspace = ShownWorkspace();
    TFamInbox& list = *workspace->FFamInbox;
    EXPECT_EQ(Shown(list).toStdString(), shownBefore.toStdString());
    EXPECT_TRUE(list.lstGrid->header()->isSectionHidden(SectionOf(list, "tlcRemark")));
    EXPECT_EQ(CellAlignment(list, "I", "Subject"), int(Qt::AlignRight | Qt::AlignBottom));
    // Looks at the other row, J, this time: alignment belongs to the column, not to a single item.
    EXPECT_EQ(CellAlignment(list, "J", "Context"), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_FALSE(list.ColumnPositionChange());
    // The hidden remark column comes back with its width.
    list.Columns()->SetVisible(ColumnOf(list, "tlcRemark"), true);
    EXPECT_EQ(list.Columns()->Width(ColumnOf(list, "tlcRemark")), remarkWidth);
}

TEST_F(InboxHeaderMenu, TheLastShownColumnCannotBeRemoved)
{
    auto workspace = ShownWorkspace();
    TFamInbox& list = *workspace->FFamInbox;
    TListColumnController& columns = *list.Columns();
    // Hides the columns through the controller, which is quicker than the menu and leaves the
    // subject as the last one.
    for (int c = 0; c < columns.Count(); ++c) {
        if (c != ColumnOf(list, "tlcSubject"))
            columns.SetVisible(c, false);
    }
    OpenHeaderMenu(list, "tlcSubject");
    EXPECT_FALSE(list.btnDeleteColumn->isEnabled());
    // A disabled action ignores trigger(), so this alone proves little; the direct call to
    // RemoveColumn below checks the refusal behind it.
    list.btnDeleteColumn->trigger();
    list.bpmHeader->hide();
    EXPECT_FALSE(list.ColumnMenu()->RemoveColumn());
    EXPECT_TRUE(columns.Visible(ColumnOf(list, "tlcSubject")));
    EXPECT_FALSE(list.lstGrid->header()->isSectionHidden(SectionOf(list, "tlcSubject")));
    // Over the empty part of the header the menu acts on nothing.
    OpenHeaderMenu(list, nullptr);
    EXPECT_EQ(list.HeaderMenuColumn(), -1);
    EXPECT_FALSE(list.ColumnMenu()->mnuHorzAlign->isEnabled());
    // The submenu is disabled, but its actions can still be triggered from code. With menu column
    // -1 they must change no cell and open no chooser.
    list.ColumnMenu()->btnAlignRight->trigger();
    list.btnSelectColumn->trigger();
    list.bpmHeader->hide();
    EXPECT_EQ(list.CustomizationForm(), nullptr);
    EXPECT_EQ(CellAlignment(list, "I", "Subject"), int(Qt::AlignLeft | Qt::AlignVCenter));
}

TEST_F(InboxHeaderMenu, AStrangeLayoutFileLeavesAUsableList)
{
    // Unknown columns, every known one hidden, alignment words unknown.
    {
        QFile file(InboxColumnOptions().IniFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text = "[CSItem0]\nName=tlcNoSuchColumn\nVisible=1\nWidth=300\nPosition=0\n"
                          "[CSItem1]\nName=tlcContext\nVisible=1\nWidth=90\nPosition=1\nHorzAlign=Sideways\n";
        // Sections 0 and 1 are taken. The first arg() replaces both %1, so tlcSubject becomes
        // section CSItem2 with Position=2.
        int k = 2;
        for (const char* name : {"tlcSubject", "tlcStatus", "tlcCompletedPercent", "tlcGTDType", "tlcFlagging",
                                 "tlcEstimatedTime", "tlcStartDT", "tlcScheduleDT", "tlcEndDT", "tlcQuadrant",
                                 "tlcTag", "tlcRemark", "tlcPreRemindMinute", "tlcInMoney", "tlcOutMoney",
                                 "tlcEnergy", "tlcContactName"})
            text += QStringLiteral("[CSItem%1]\nName=%2\nVisible=0\nPosition=%1\n").arg(k++).arg(name).toUtf8();
        file.write(text);
    }
    Restart();
    auto workspace = ShownWorkspace();
    TFamInbox& list = *workspace->FFamInbox;
    // Shown() drops the last column, so an empty text means that exactly one is left.
    EXPECT_EQ(Shown(list), "") << "the context column alone, stretched";
    EXPECT_FALSE(list.lstGrid->header()->isSectionHidden(SectionOf(list, "tlcContext")));
    EXPECT_EQ(CellAlignment(list, "I", "Context"), int(Qt::AlignLeft | Qt::AlignVCenter));

    // Everything hidden but an unknown column: the first column in view
    // order that the design shows stays shown.
    {
        QFile file(InboxColumnOptions().IniFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[CSItem0]\nName=tlcContext\nVisible=0\n[CSItem1]\nName=tlcSubject\nVisible=0\n"
                   "[CSItem2]\nName=tlcGone\nVisible=1\n");
    }
    workspace.reset();
    Restart();
    // Loads the stored layout into a list of its own, with no workspace around it.
    TInboxColumnOptions allHidden(Home.path());
    allHidden.Load();
    TFamInbox fresh(nullptr);
    fresh.show();
    // Leaves two columns shown before the layout is applied, so the count afterwards tells what
    // the layout did.
    for (int c = 0; c < fresh.Columns()->Count(); ++c)
        fresh.Columns()->SetVisible(c, c == ColumnOf(fresh, "tlcSubject") || c == ColumnOf(fresh, "tlcContext"));
    fresh.LoadColumnLayout(allHidden);
    int shown = 0;
    for (int c = 0; c < fresh.Columns()->Count(); ++c)
        shown += fresh.Columns()->Visible(c) ? 1 : 0;
    // One column, not none: with all sections hidden a right click would find no column, and the
    // chooser does not open from the empty part of the header.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(fresh.Columns()->Visible(ColumnOf(fresh, "tlcContext")));
}

TEST_F(InboxHeaderMenu, AnUnwritableSettingsFolderKeepsTheListUsable)
{
    // A file where the settings folder should be: no write can succeed,
    // whoever runs the test.
    const QString folder = QFileInfo(InboxColumnOptions().IniFile()).absolutePath();
    // The folder has to go completely, or the plain file below could not take its name.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    {
        auto workspace = ShownWorkspace();
        TFamInbox& list = *workspace->FFamInbox;
        HeaderCommand(list, "tlcContext", list.btnDeleteColumn);
        // A second options object over the same home folder, so the return value of the store can
        // be checked directly.
        TInboxColumnOptions options(Home.path());
        EXPECT_FALSE(list.Columns()->StoreLayout(options));
        // The failed store must not undo the removal in the open list.
        EXPECT_TRUE(list.lstGrid->header()->isSectionHidden(SectionOf(list, "tlcContext")));
        // Closing the workspace stores the layout again: only a warning.
    }
    // Removed after the workspace has closed, so that its closing store fails too, and before
    // Restart, so that the new settings find the path free.
    ASSERT_TRUE(QFile::remove(folder));
    Restart();
    auto workspace = ShownWorkspace();
    EXPECT_FALSE(workspace->FFamInbox->lstGrid->header()->isSectionHidden(SectionOf(*workspace->FFamInbox, "tlcContext")))
        << "the layout was lost, the designed one shows";
}

} // namespace
