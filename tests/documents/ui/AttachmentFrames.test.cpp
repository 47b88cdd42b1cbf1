// The attachments page in a real widget tree: the folder tree, the file
// list with its commands and menu states, the link-kind dialog, names that
// came from other computers, and pictures of the page and the dialog.
#include "AttachmentFixture.h"
#include "FormsTestSupport.h"
#include "ScriptedMessageBoxes.h"

#include "core/DataMgr.DataDefine.h"
#include "core/FileTools.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "documents/ui/Form.SelectAttachmentLinkType.h"
#include "documents/ui/Frame.AttachmentFileFrame.h"
#include "documents/ui/Frame.AttachmentFolderFrame.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "forms/FileDialogs.h"
#include "forms/FileOpener.h"
#include "forms/Form.InputString.h"

#include "LooksCheck.h"

#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace AttachmentFixture;
using namespace FormsTest;

namespace {

// Runs the attachments page in a live widget tree over the account fixture, with message boxes,
// file dialogs and the file opener replaced by scripted objects, so that no test waits for a user.
// A test seeds rows and files, calls Load, drives the page through Folders() and List(), and then
// compares four views of the result: the list model (ListRows), the edit buffer (Live), the
// database (Rows) and the files on disk. Changes counts the page's change notifications.
class AttachmentFrames : public TAttachmentAccount {
protected:
    // A task store whose folder path of every task would lead out of the
    // attachment directory.
    static void SetUpTestSuite()
    {
        // ProjectPath is one process-wide hook, so it is set for the whole suite. Its path climbs
        // two levels out of the attachment directory, so any code that joined it unchecked would
        // land outside; the add-files test looks for the "escape" folder there.
        DataMgrCenterHooks().ProjectPath = [](TDataMgrCenter&, bool, const QString&) {
            return QStringLiteral("../../escape/");
        };
    }
    // Left in place, the hook would hand the same path to whatever suite runs next in this
    // process.
    static void TearDownTestSuite() { DataMgrCenterHooks().ProjectPath = nullptr; }

    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the page lives wholly within the
        // life of the account whose files and rows it shows.
        TAttachmentAccount::SetUp();
        SetChineseTexts();
        TFmBase::SetMainForm(nullptr);
        // The three setters receive the addresses of members of this fixture. TearDown has to put
        // nullptr back, or the process-wide pointers would outlive the test object they point
        // into.
        SetMessageBoxes(&Boxes);
        SetFileDialogs(&Files);
        SetFileOpener(&Opener);
        Icons = std::make_unique<TDMIcon>(Options);
        // The page has no parent widget, so nothing but TearDown deletes it. It is shown straight
        // away because the mouse and keyboard tests need laid-out, visible views.
        Page = new TFamAttachment;
        Page->resize(900, 500);
        // Tests compare the exact count, so a command that notifies twice fails just like one that
        // stays silent. The property test's second page adds to the same counter.
        Page->SetOnChange([this](QObject*) { ++Changes; });
        Page->show();
    }
    void TearDown() override
    {
        // The page goes before the icons and the scripted services, so that whatever its
        // destruction still calls finds them installed.
        delete Page;
        Icons.reset();
        SetFileOpener(nullptr);
        SetFileDialogs(nullptr);
        SetMessageBoxes(nullptr);
        Flush();
        TAttachmentAccount::TearDown();
    }

    void Load(const QString& owner = QStringLiteral("T"), bool cloudAccount = false)
    {
        // Rows must be seeded before this call to reach the page. The arguments choose the account
        // (false is the local one) and the owner whose attachments are loaded; the owner kind is a
        // task in this fixture.
        Page->LoadAttachment(cloudAccount, owner, aftTask);
    }
    TFamAttachmentFolder& Folders() { return *Page->FamAttachmentFolder(); }
    TFamAttachmentFile& List() { return *Page->FamAttachmentFile(); }
    TFormMgrAttachmentEdit& Edit() { return *Page->AttachmentEdit(); }

    // The list's rows: "caption|kind text|state".
    QStringList ListRows()
    {
        QStringList rows;
        TAttachmentFileModel& model = *List().Model();
        // Caption and kind text go in through one arg call, so a caption that contains "%2" is not
        // taken for a placeholder. State is 0 for a row that is attached and 1 for one whose link
        // was cancelled or for a plain file in a folder.
        for (int row = 0; row < model.rowCount(); ++row)
            rows << QStringLiteral("%1|%2|%3")
                        .arg(model.Item(row).Caption(), model.data(model.index(row, 1), Qt::DisplayRole).toString())
                        .arg(model.Item(row).State);
        return rows;
    }
    // Selects the row of the caption.
    void Select(const QString& caption)
    {
        // The assertion leaves this helper alone, not the test that called it: after a missing
        // caption the test runs on with whatever row was current before.
        const int row = List().FindRow(caption);
        ASSERT_GE(row, 0) << caption.toStdString();
        List().SetCurrentRow(row);
    }
    const TAttachment& Item(const QString& caption)
    {
        // A fatal assertion cannot be used in a function that returns a value, so a missing
        // caption is recorded as a failure and row 0 stands in for it. The list must therefore
        // hold at least one row. Use the reference before the list is filled again, since it
        // refers to the model's own items.
        const int row = List().FindRow(caption);
        EXPECT_GE(row, 0) << caption.toStdString();
        return List().Model()->Items()[size_t(std::max(row, 0))];
    }
    // The live rows of the buffer as "name kind".
    QStringList Live()
    {
        QStringList live;
        // The fields read the buffer's current row, so the walk moves that row and leaves the
        // buffer at its end. Names appear as stored: kind 0 with its full path, kind 1 relative to
        // the attachment directory ("d/x.docx 1"), kind 2 as a bare name.
        TMemData& rows = *Edit().MemData();
        for (rows.First(); !rows.Eof(); rows.Next()) {
            // A cancelled attachment stays in the buffer with its delete flag set, so without this
            // test it would still be counted as live.
            if (Edit().FDeleteFlag->AsInteger() == 0)
                live << Edit().FFileName->AsString() + u' ' + Edit().FAttachmentLink->AsString();
        }
        // Sorting makes the result independent of the order in which commands appended or changed
        // rows.
        live.sort();
        return live;
    }

    // Icons is built from Options, so Options is declared first: members are destroyed in reverse
    // order.
    TMemoryDialogOptions Options;
    std::unique_ptr<TDMIcon> Icons;
    TScriptedMessageBoxes Boxes;
    TScriptedFileDialogs Files;
    TScriptedFileOpener Opener;
    TFamAttachment* Page = nullptr;
    int Changes = 0;
};

// ---------------------------------------------------------------- tree

TEST_F(AttachmentFrames, TheTreeShowsTheDirectoryTheAllAttachmentsNodeAndTheShortcuts)
{
    WriteBytes(Dir() + "Plans/Launch/brief.txt", "b");
    WriteBytes(Dir() + "Archive/old.txt", "o");
    QDir().mkpath(Dir() + ".hidden");
    // The stored name uses backslashes, as a Windows computer writes it. The checks below expect
    // it to resolve to Plans/Launch/ and to be listed as a copied file of that folder.
    Seed("A1", "T", 1, "Plans\\Launch\\brief.txt");
    Seed("A0", "T", 0, Home() + "outside.txt");
    Load();

    // The two top nodes are the attachment directory and the node for all attachments.
    ASSERT_EQ(Folders().tvFolder->topLevelItemCount(), 2);
    QTreeWidgetItem* root = Folders().RootNode();
    EXPECT_EQ(TFamAttachmentFolder::NodeData(root).Path, Dir());
    EXPECT_EQ(root->text(0), Edit().GetAttachmentDirName());
    EXPECT_EQ(Folders().AllAttachNode()->text(0), "所有附件");
    EXPECT_TRUE(TFamAttachmentFolder::NodeData(Folders().AllAttachNode()).AllAttach);
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i)
        children << root->child(i)->text(0);
    EXPECT_EQ(children, (QStringList{"Archive", "Plans"})) << "sorted, hidden folders left out";
    // Two attachments give one shortcut: brief.txt lies in Launch, while outside.txt is a link to
    // a file beyond the attachment directory. Archive has none either, because its file is not
    // attached.
    ASSERT_EQ(Folders().lvFolderShortCut->topLevelItemCount(), 1);
    EXPECT_EQ(Folders().lvFolderShortCut->topLevelItem(0)->text(0), "Launch");
    EXPECT_EQ(Folders().lvFolderShortCut->headerItem()->text(0), "关联附件文件夹");

    // The page starts on every attachment of the record; new folder is off there.
    EXPECT_TRUE(Folders().GetSelectedData()->AllAttach);
    EXPECT_FALSE(Page->brbNewFolder->isEnabled());
    // old.txt is missing here because this node lists the record's attachments, not the files of
    // the directory.
    EXPECT_EQ(ListRows(), (QStringList{"brief.txt|拷贝附件(帐户路径)|0", "outside.txt|附件链接|0"}));

    // A shortcut selects its folder in the tree, reading levels on the way.
    Folders().lvFolderShortCut->setCurrentItem(Folders().lvFolderShortCut->topLevelItem(0));
    EXPECT_EQ(Folders().GetSelectedData()->Path, Dir() + "Plans/Launch/");
    EXPECT_TRUE(Page->brbNewFolder->isEnabled());
    EXPECT_EQ(List().ListedFolder(), Dir() + "Plans/Launch/");
    EXPECT_EQ(ListRows(), QStringList{"brief.txt|拷贝附件(帐户路径)|0"});

    // Captions compare exactly: a path in other letter case stops above.
    Folders().LocateFolder(Dir() + "plans/Launch/");
    EXPECT_EQ(Folders().GetSelectedData()->Path, Dir());
    Folders().LocateFolder("/etc/");
    EXPECT_EQ(Folders().GetSelectedData()->Path, Dir()) << "outside the directory: its node";

    // Removing the last attachment of a folder turns its picture off and
    // takes it off the shortcuts.
    Folders().LocateAllAttach();
    // brief.txt is the one attachment in Launch, so cancelling it leaves the folder without any.
    // The file itself stays on disk, and so does the folder's node.
    Select("brief.txt");
    List().brbCancelAttachmentLinkClick();
    EXPECT_EQ(Folders().lvFolderShortCut->topLevelItemCount(), 0);
    QTreeWidgetItem* launch = Folders().FindNode(Dir() + "Plans/Launch/");
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->data(0, Qt::UserRole + 10).toInt(), 0);
}

TEST_F(AttachmentFrames, ALinkLoopEndsExpandAllAndIsListedOnce)
{
    QDir().mkpath(Dir() + "a/b");
    // Followed as folders, these links never end: a/loop leads back to the attachment directory,
    // which contains a/loop again, and a/b/up leads back to a. Expanding everything would then not
    // return.
    ASSERT_TRUE(QFile::link(Dir(), Dir() + "a/loop"));
    ASSERT_TRUE(QFile::link("..", Dir() + "a/b/up"));
    Load();
    Folders().LocateFolder(Dir() + "a/");
    Folders().brbFullExpandClick();
    QTreeWidgetItem* a = Folders().FindNode(Dir() + "a/");
    ASSERT_NE(a, nullptr);
    QStringList names;
    for (int i = 0; i < a->childCount(); ++i)
        names << a->child(i)->text(0) + QString::number(a->child(i)->childCount());
    // The digit is the node's child count: "b1" is the real folder b with its link "up" below it,
    // "loop0" is a link that was not entered.
    EXPECT_EQ(names, (QStringList{"b1", "loop0"})) << "a link is a leaf";
    // Two refreshes in a row show up a refresh that adds the children again instead of replacing
    // them.
    Folders().brbRefreshClick();
    Folders().brbRefreshClick();
    names.clear();
    for (int i = 0; i < a->childCount(); ++i)
        names << a->child(i)->text(0);
    EXPECT_EQ(names, (QStringList{"b", "loop"}));
    // Listing the link's node shows nothing behind it.
    Folders().LocateFolder(Dir() + "a/loop/");
    EXPECT_EQ(List().Model()->rowCount(), 0);
}

TEST_F(AttachmentFrames, NewFolderTakesOneNameAndDeleteRemovesOnlyEmptyTrees)
{
    QDir().mkpath(Dir() + "Top/empty/deeper");
    QDir().mkpath(Dir() + "Full/inner");
    // The tree leaves hidden entries out, so Full looks as if it held nothing but folders. The
    // delete check has to look at the disk to find this file.
    WriteBytes(Dir() + "Full/inner/.note", "x");
    Load();
    Folders().LocateFolder(Dir());

    // Refused names change nothing.
    for (const QString& name : {QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("."), QString(),
                                QStringLiteral("a\tb"), QString(300, u'n')}) {
        SCOPED_TRACE(name.toStdString());
        // The handler is registered before the click, because brbNewFolderClick runs the dialog
        // modally and returns after it has closed.
        OnModal<TFmInputString>([name](TFmInputString* d) {
            d->edtText->setText(name);
            d->btnOk->click();
        });
        Folders().brbNewFolderClick();
        EXPECT_EQ(Boxes.Asked.size(), 1);
        // Cleared on each pass so that the count of one box holds for this name alone.
        Boxes.Asked.clear();
    }
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"Full", "Top"}));

    OnModal<TFmInputString>([](TFmInputString* d) {
        EXPECT_EQ(d->windowTitle(), "文件夹名称");
        d->edtText->setText("新的");
        d->btnOk->click();
    });
    Folders().brbNewFolderClick();
    EXPECT_TRUE(QFileInfo(Dir() + "新的").isDir());
    EXPECT_EQ(Folders().GetSelectedData()->Path, Dir() + "新的/");
    // The new folder could be added as a node by the command and once more by reading the level
    // again, so the nodes of that name are counted instead of looking for the first.
    int found = 0;
    for (int i = 0; i < Folders().RootNode()->childCount(); ++i)
        found += Folders().RootNode()->child(i)->text(0) == u"新的";
    EXPECT_EQ(found, 1);

    // Only empty sub-folders: the tree goes.
    Folders().LocateFolder(Dir() + "Top/");
    Folders().brbDeleteFolderClick();
    EXPECT_FALSE(QFileInfo::exists(Dir() + "Top"));
    EXPECT_EQ(Folders().FindNode(Dir() + "Top/"), nullptr);
    EXPECT_TRUE(Boxes.Asked.isEmpty());

    // A hidden file deep down keeps it.
    Folders().LocateFolder(Dir() + "Full/");
    Folders().brbDeleteFolderClick();
    EXPECT_EQ(Boxes.Texts(), QStringList{"[" + Dir() + "Full/]文件夹下还有文件，不能删除"});
    EXPECT_TRUE(QFileInfo::exists(Dir() + "Full/inner/.note"));
    Boxes.Asked.clear();

    // A file planted after the check stays with its folders; the failure is shown.
    QDir().mkpath(Dir() + "Race/a/b");
    Folders().LocateFolder(Dir());
    // Race was made after the tree had read this level, so the directory has to be read again
    // before LocateFolder can reach the new node.
    Folders().brbRefreshClick();
    Folders().LocateFolder(Dir() + "Race/");
    // The hook runs between the check for files and the removal, which is where another program
    // could write a file. A delete that removed the tree with its contents would lose planted.txt;
    // removing nothing but empty folders fails here and keeps it.
    Folders().OnBeforeRemoveFolder = [](const QString& path) { WriteBytes(path + "a/b/planted.txt", "p"); };
    Folders().brbDeleteFolderClick();
    EXPECT_EQ(ReadBytes(Dir() + "Race/a/b/planted.txt"), "p");
    ASSERT_EQ(Boxes.Asked.size(), 1);
    // Just the start of the text is compared, since what follows it may differ from system to
    // system.
    EXPECT_TRUE(Boxes.Asked[0].Text.startsWith("无法删除文件夹[" + Dir() + "Race/]")) << Boxes.Asked[0].Text.toStdString();
    EXPECT_NE(Folders().FindNode(Dir() + "Race/"), nullptr);

    // The top node and the all-attachments node offer no delete.
    Folders().LocateFolder(Dir());
    Folders().UpdateMenuState();
    EXPECT_FALSE(Folders().brbDeleteFolder->isEnabled());
    EXPECT_TRUE(Folders().brbNewFolder->isEnabled());
    Folders().LocateAllAttach();
    Folders().UpdateMenuState();
    // Separators are left out of the check because Qt reports them as enabled actions.
    for (QAction* action : Folders().pmAttachmentFolder->actions())
        EXPECT_FALSE(action->isEnabled() && !action->isSeparator()) << action->text().toStdString();
}

// ---------------------------------------------------------------- menu state

TEST_F(AttachmentFrames, TheMenuFollowsTheItemAndTheNode)
{
    WriteBytes(Dir() + "docs/plain.txt", "p");
    WriteBytes(Dir() + "docs/copy.txt", "c");
    QDir().mkpath(Dir() + "docs/sub");
    WriteBytes(Home() + "linked.txt", "l");
    Seed("K0", "T", 0, Home() + "linked.txt");
    Seed("K1", "T", 1, "docs/copy.txt");
    Seed("K2", "T", 2, "stored.txt", QByteArray("s"));
    // No file is written for this link. The menu still offers open and locate for it, so its state
    // comes from the item and not from a look at the disk.
    Seed("KC", "T", 0, Home() + "cancelled.txt");
    Load();

    // Refreshes the menu and joins the names of the enabled actions in the order of this array.
    // The expected strings in the table use the same order, so a new action needs its place in
    // both.
    const auto state = [this] {
        List().UpdateMenuState();
        QStringList on;
        const std::pair<QAction*, const char*> actions[] = {
            {List().brbOpen, "open"},         {List().brbSetAttachmentLink, "set"},
            {List().brbCancelAttachmentLink, "cancel"}, {List().brbDelete, "delete"},
            {List().brbRename, "rename"},     {List().brbExport, "export"},
            {List().brbOpenFilePosition, "locate"},   {List().bsiNewFileItem, "new"}};
        for (const auto& [action, name] : actions) {
            if (action->isEnabled())
                on << QLatin1String(name);
        }
        return on.join(u' ');
    };
    // What separates the cases: "new" needs a folder node, "locate" needs a place on disk and is
    // therefore missing for stored.txt, which was not extracted, and "set" replaces "cancel" and
    // "delete" when the item is not attached. A folder item offers neither linking nor export.
    const struct {
        bool AllAttach;
        const char* Caption; // empty: no item; "cancelled.txt" has its link cancelled first
        const char* Enabled;
    } cases[] = {
        {true, "", ""},
        {true, "linked.txt", "open cancel delete rename export locate"},
        {true, "copy.txt", "open cancel delete rename export locate"},
        {true, "stored.txt", "open cancel delete rename export"},
        {true, "cancelled.txt", "open set rename export locate"},
        {false, "", "new"},
        {false, "sub", "open rename locate new"},
        {false, "plain.txt", "open set rename export locate new"},
        {false, "copy.txt", "open cancel delete rename export locate new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Caption) + (c.AllAttach ? " in all" : " in a folder"));
        if (c.AllAttach)
            Folders().LocateAllAttach();
        else
            Folders().LocateFolder(Dir() + "docs/");
        if (*c.Caption)
            Select(QString::fromUtf8(c.Caption));
        // The row stays listed after its link is cancelled, so the menu can be read for an item of
        // state 1 in the list of all attachments, where plain files do not appear.
        if (QLatin1String(c.Caption) == QLatin1String("cancelled.txt"))
            List().brbCancelAttachmentLinkClick();
        // Changing the node may leave a row selected, so the case without an item clears it
        // explicitly.
        if (!*c.Caption)
            List().SetCurrentRow(-1);
        EXPECT_EQ(state(), QLatin1String(c.Enabled));
    }
}

// ---------------------------------------------------------------- rename

TEST_F(AttachmentFrames, RenameKeepsTheExtensionAndNeverReplacesAFile)
{
    WriteBytes(Dir() + "d/x.docx", "x");
    WriteBytes(Dir() + "d/taken.docx", "t");
    WriteBytes(Dir() + "d/plain.txt", "p");
    QDir().mkpath(Dir() + "d/folder");
    Seed("X", "T", 1, "d/x.docx");
    Seed("S", "T", 2, "stored.bin", QByteArray("s"));
    Load();
    Folders().LocateFolder(Dir() + "d/");

    struct TCase {
        const char* Name;
        QString Text;
        bool Taken;
        const char* Expect; // caption afterwards
        bool Changes;
    };
    // The last case types "taken" without extension: the kept ".docx" makes it taken.docx, which
    // exists. A check made before the extension is added would miss the clash.
    const TCase refused[] = {
        {"slash", "a/b", false, "x.docx", false},  {"dots", "..", false, "x.docx", false},
        {"dot", ".", false, "x.docx", false},      {"empty", "", false, "x.docx", false},
        {"tab", "a\tb", false, "x.docx", false},   {"taken", "taken", true, "x.docx", false},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.Name);
        Boxes.Asked.clear();
        // The row is looked up by its old caption each time, so a refused rename that had still
        // changed the caption would fail in the next pass.
        const int row = List().FindRow("x.docx");
        EXPECT_FALSE(List().RenameItem(row, c.Text));
        EXPECT_EQ(Boxes.Asked.size(), 1);
        EXPECT_EQ(ReadBytes(Dir() + "d/x.docx"), "x");
        EXPECT_EQ(ReadBytes(Dir() + "d/taken.docx"), "t") << "never replaced";
        EXPECT_EQ(Changes, 0);
    }
    EXPECT_EQ(Live(), (QStringList{"d/x.docx 1", "stored.bin 2"}));

    // A name without extension keeps ".docx"; the file moves and the row follows.
    EXPECT_TRUE(List().RenameItem(List().FindRow("x.docx"), "y"));
    EXPECT_EQ(ReadBytes(Dir() + "d/y.docx"), "x");
    EXPECT_FALSE(QFileInfo::exists(Dir() + "d/x.docx"));
    EXPECT_EQ(Live(), (QStringList{"d/y.docx 1", "stored.bin 2"}));
    EXPECT_EQ(Changes, 1);

    // A plain file moves without the buffer or a change.
    EXPECT_TRUE(List().RenameItem(List().FindRow("plain.txt"), "other"));
    EXPECT_EQ(ReadBytes(Dir() + "d/other.txt"), "p");
    // The count stays at 1, because a file that is not attached has no row in the record to
    // change.
    EXPECT_EQ(Changes, 1);

    // A folder item: the tree node follows.
    Folders().FindNode(Dir() + "d/")->setExpanded(true);
    ASSERT_NE(Folders().FindNode(Dir() + "d/folder/"), nullptr);
    EXPECT_TRUE(List().RenameItem(List().FindRow("folder"), "renamed"));
    EXPECT_TRUE(QFileInfo(Dir() + "d/renamed").isDir());
    EXPECT_EQ(Folders().FindNode(Dir() + "d/folder/"), nullptr);
    ASSERT_NE(Folders().FindNode(Dir() + "d/renamed/"), nullptr);
    EXPECT_EQ(Folders().FindNode(Dir() + "d/renamed/")->text(0), "renamed");
    // A folder item keeps its full path with a trailing slash in FileName. With the old path
    // there, opening the item after the rename would look for a folder that is gone.
    EXPECT_EQ(Item("renamed").FileName, Dir() + "d/renamed/");

    // A stored attachment never extracted stays a bare name; nothing moves.
    Folders().LocateAllAttach();
    // A kind 2 attachment has its bytes in the database, so until it is extracted a rename
    // concerns just the buffer. The file listings before and after must match, apart from the log,
    // which may be written at any time.
    const QStringList before = FilesUnder(Home());
    EXPECT_TRUE(List().RenameItem(List().FindRow("stored.bin"), "kept"));
    EXPECT_EQ(Live(), (QStringList{"d/y.docx 1", "kept.bin 2"}));
    EXPECT_EQ(Item("kept.bin").PathName, "");
    EXPECT_EQ(Changes, 2);
    QStringList after = FilesUnder(Home());
    after.removeAll("Config/Daymark.log");
    QStringList expected = before;
    expected.removeAll("Config/Daymark.log");
    EXPECT_EQ(after, expected);
    // Opening it later still extracts it, under the new name.
    List().SetCurrentRow(List().FindRow("kept.bin"));
    List().brbOpenClick();
    ASSERT_EQ(Opener.Opened.size(), 1);
    EXPECT_TRUE(Opener.Opened[0].endsWith("/kept.bin"));
    EXPECT_EQ(ReadBytes(Opener.Opened[0]), "s");
}

// ---------------------------------------------------------------- open

TEST_F(AttachmentFrames, OpenAsksBeforeRunningAFileAndReportsMissingAndHeldFiles)
{
    const QString d = Dir() + "open/";
    // The literal is split after \x7f because E is a hex digit and would be read as part of the
    // escape. The explicit length keeps the array at these seven bytes, the start of an ELF
    // header.
    WriteBytes(d + "tool", QByteArray("\x7f" "ELF\x02\x01\x01", 7));
    // The name has no extension, so the question about this file can rest on nothing but its
    // content or its execute bit.
    QFile::setPermissions(d + "tool", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteBytes(d + "run.sh", "echo hi\n");
    WriteBytes(d + "app.desktop", "[Desktop Entry]\nExec=x\n");
    WriteBytes(d + "setup.exe", "MZ");
    WriteBytes(d + "lib.jar", "PK\x03\x04");
    WriteBytes(d + "paper.pdf", "%PDF-1.4\n");
    WriteBytes(d + "held.txt", "h");
    Load();
    Folders().LocateFolder(d);

    for (const char* name : {"tool", "run.sh", "app.desktop", "setup.exe", "lib.jar"}) {
        SCOPED_TRACE(name);
        Boxes.Asked.clear();
        Opener.Opened.clear();
        Select(QString::fromUtf8(name));
        List().brbOpenClick(); // no answer queued: the default, No
        ASSERT_EQ(Boxes.Asked.size(), 1);
        EXPECT_TRUE(Boxes.Asked[0].Text.contains(d + name));
        EXPECT_EQ(Boxes.Asked[0].DefaultButton, idNo);
        EXPECT_TRUE(Opener.Opened.isEmpty());
        // The queued Yes is used up by the next box, so the second open goes through while the
        // first, with nothing queued, fell back to No.
        Boxes.PushAnswer(idYes);
        List().brbOpenClick();
        EXPECT_EQ(Opener.Opened, QStringList{d + name});
    }
    Boxes.Asked.clear();
    Opener.Opened.clear();
    // The counterpart to the loop: a document that does not run opens without a question.
    Select("paper.pdf");
    List().brbOpenClick();
    EXPECT_TRUE(Boxes.Asked.isEmpty());
    EXPECT_EQ(Opener.Opened, QStringList{d + "paper.pdf"});

    // 打开所在文件夹 with nothing that shows folders says so.
    Boxes.Asked.clear();
    Opener.ShowResult = false;
    List().UpdateMenuState();
    ASSERT_TRUE(List().brbOpenFilePosition->isEnabled());
    List().brbOpenFilePosition->trigger();
    EXPECT_EQ(Opener.Shown, QStringList{d + "paper.pdf"});
    ASSERT_EQ(Boxes.Asked.size(), 1);
    EXPECT_EQ(Boxes.Asked[0].Text, QStringLiteral("没有设置显示文件夹的程序，无法在文件夹中显示[%1]").arg(d + "paper.pdf"));
    Opener.ShowResult = true;
    List().brbOpenFilePosition->trigger();
    EXPECT_EQ(Boxes.Asked.size(), 1) << "shown: nothing to say";
    Boxes.Asked.clear();

    // A file gone since the list was filled.
    QFile::remove(d + "paper.pdf");
    // paper.pdf is still the current row, as the list was not filled again after the file was
    // removed.
    List().brbOpenClick();
    EXPECT_EQ(Boxes.Texts(), QStringList{d + "paper.pdf 文件不存在"});

    // A file another program holds under flock.
    Boxes.Asked.clear();
    // An flock lock belongs to the open file description, so a second open of the file conflicts
    // with it even within this process. Closing the descriptor releases the lock.
    const int fd = ::open(QFile::encodeName(d + "held.txt").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    Select("held.txt");
    List().brbOpenClick();
    ::close(fd);
    EXPECT_EQ(Boxes.Texts(), QStringList{"附件[held.txt]已经打开"});
    // Opened still has its single entry from before, so neither the missing nor the held file
    // reached the opener.
    EXPECT_EQ(Opener.Opened, QStringList{d + "paper.pdf"});

    // A double click opens; a folder item selects its folder.
    QDir().mkpath(d + "sub");
    WriteBytes(d + "sub/inner.pdf", "%PDF");
    // The sub folder was created after the level had been read, so the page needs a refresh before
    // the list can show it.
    Folders().brbRefreshClick();
    Folders().LocateFolder(d);
    const int row = List().FindRow("sub");
    ASSERT_GE(row, 0);
    // A single click comes first, as with a real mouse, so that the row is current when the double
    // click arrives. The point is taken from the row's rectangle at the time of the call.
    const auto doubleClick = [this](int at) {
        const QPoint point = List().lvFiles->visualRect(List().Model()->index(at, 0)).center();
        QTest::mouseClick(List().lvFiles->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(List().lvFiles->viewport(), Qt::LeftButton, {}, point);
    };
    doubleClick(row);
    EXPECT_EQ(Folders().GetSelectedData()->Path, d + "sub/");
    doubleClick(List().FindRow("inner.pdf"));
    EXPECT_EQ(Opener.Opened.last(), d + "sub/inner.pdf");
    EXPECT_EQ(Changes, 0) << "opening changes nothing";
}

// No program for the file's type: a box says so and offers the folder; Yes
// shows the file there.
TEST_F(AttachmentFrames, AFileNoProgramOpensIsSaidSoAndShownInItsFolder)
{
    const QString d = Dir() + "open/";
    WriteBytes(d + "paper.pdf", "%PDF-1.4\n");
    Load();
    Folders().LocateFolder(d);
    // The scripted opener still records the path but reports failure, as when the desktop has no
    // program for the type.
    Opener.Result = false;
    const QPoint point = List().lvFiles->visualRect(List().Model()->index(List().FindRow("paper.pdf"), 0)).center();
    QTest::mouseClick(List().lvFiles->viewport(), Qt::LeftButton, {}, point);
    Boxes.PushAnswer(idYes);
    QTest::mouseDClick(List().lvFiles->viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(Opener.Opened, QStringList{d + "paper.pdf"});
    ASSERT_EQ(Boxes.Asked.size(), 1);
    EXPECT_EQ(Boxes.Asked[0].Text, QStringLiteral("没有设置打开[%1]这类文件的程序。要在文件夹中显示这个文件吗？")
                                       .arg(d + "paper.pdf"));
    EXPECT_EQ(Boxes.Asked[0].DefaultButton, idYes);
    EXPECT_EQ(Opener.Shown, QStringList{d + "paper.pdf"});
}

// Clicks on two folder nodes in turn: the list follows each click.
TEST_F(AttachmentFrames, TheListFollowsEachClickedFolder)
{
    WriteBytes(Dir() + "one/first.txt", "1");
    WriteBytes(Dir() + "two/second.txt", "2");
    Load();
    // Both nodes made (the tree loads a level when it opens).
    Folders().LocateFolder(Dir() + "one/");
    Folders().LocateFolder(Dir() + "two/");
    QTreeWidget* tree = Folders().tvFolder;
    const auto click = [tree](QTreeWidgetItem* node) {
        ASSERT_NE(node, nullptr);
        // visualItemRect gives viewport coordinates, so the node is scrolled into view first; the
        // click would otherwise fall outside the visible part.
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    };
    click(Folders().FindNode(Dir() + "one/"));
    EXPECT_GE(List().FindRow("first.txt"), 0);
    // Both halves are needed: a list that appended the new folder's files to the old ones would
    // pass the check above.
    EXPECT_LT(List().FindRow("second.txt"), 0);
    click(Folders().FindNode(Dir() + "two/"));
    EXPECT_GE(List().FindRow("second.txt"), 0);
    EXPECT_LT(List().FindRow("first.txt"), 0);
    EXPECT_EQ(Folders().GetSelectedData()->Path, Dir() + "two/");
}

TEST_F(AttachmentFrames, ASecondOpenOfAStoredAttachmentReusesItsFile)
{
    Seed("S", "T", 2, "report.txt", QByteArray("stored"));
    Load();
    Select("report.txt");
    List().brbOpenClick();
    ASSERT_EQ(Opener.Opened.size(), 1);
    const QString extracted = Opener.Opened[0];
    EXPECT_TRUE(extracted.startsWith(Home() + "Template/"));
    // After extraction the item remembers the folder of its file. That is how the second open
    // finds the same file instead of writing another one.
    EXPECT_EQ(Item("report.txt").PathName, QFileInfo(extracted).path() + u'/');
    List().brbOpenClick();
    EXPECT_EQ(Opener.Opened, (QStringList{extracted, extracted}));

    // A change of the extracted file counts when the page is shown again.
    WriteBytes(extracted, "changed by another program");
    EXPECT_EQ(Changes, 0);
    Page->hide();
    Page->show();
    EXPECT_EQ(Changes, 1);
    // The difference remains until the list is saved, so the check reports it again and notifies
    // again, taking the count from 1 to 2. SaveAttachment stores the changed bytes in the row,
    // after which there is nothing left to report.
    EXPECT_TRUE(Page->CheckExtractedFiles());
    EXPECT_EQ(Changes, 2);
    Page->SaveAttachment();
    EXPECT_FALSE(Page->CheckExtractedFiles());
    EXPECT_EQ(Rows("T"), QStringList{"S 2 report.txt flag=0 stamped changed by another program"});
}

// ---------------------------------------------------------------- hostile rows

TEST_F(AttachmentFrames, ASynchronisedNameThatLeadsOutCannotBeUsed)
{
    WriteBytes(Home() + ".bashrc", "mine");
    // The same climbing name comes once as a copied file (kind 1), where using it would read or
    // move a file outside the directory, and once as a stored one (kind 2), where using it would
    // write there.
    Seed("H1", "T", 1, "../../.bashrc");
    Seed("H2", "T", 2, "../../.bashrc", QByteArray("evil"));
    Load();
    // Taken after Load, so that files the page creates while loading do not count as a difference.
    const QStringList before = FilesUnder(Home());
    ASSERT_EQ(List().Model()->rowCount(), 2);
    QString exportFolder = Home() + "export";
    QDir().mkpath(exportFolder);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        List().SetCurrentRow(row);
        Boxes.Asked.clear();
        List().brbOpenClick();
        List().brbOpenFilePositionClick();
        Files.PushAnswer({exportFolder});
        List().brbExportClick();
        EXPECT_FALSE(List().RenameItem(row, "innocent.txt"));
        // Four commands run on the row: open, locate, export and rename. At least three of them
        // have to tell the user why they did nothing.
        EXPECT_GE(Boxes.Asked.size(), 3);
    }
    EXPECT_TRUE(Opener.Opened.isEmpty());
    EXPECT_TRUE(Opener.Shown.isEmpty());
    EXPECT_EQ(ReadBytes(Home() + ".bashrc"), "mine");
    EXPECT_TRUE(QDir(exportFolder).isEmpty());
    QStringList after = FilesUnder(Home());
    after.removeAll("Config/Daymark.log");
    QStringList expected = before;
    expected.removeAll("Config/Daymark.log");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Changes, 0);
}

// ---------------------------------------------------------------- add files

TEST_F(AttachmentFrames, AddFilesAttachesWhatArrivedInAFolderInsideTheDirectory)
{
    WriteBytes(Home() + "in/a.txt", "new a");
    WriteBytes(Home() + "in/b.txt", "new b");
    WriteBytes(Dir() + "target/a.txt", "old a");
    Load("..");

    // Kind 1; the folder dialog starts inside even for a subject "..".
    Files.PushAnswer({Home() + "in/a.txt", Home() + "in/b.txt"});
    OnModal<TFmSelectAttachmentLinkType>([](TFmSelectAttachmentLinkType* d) {
        d->rbUserPath->setChecked(true);
        d->btnOk->click();
    });
    Files.PushAnswer({Home() + "in/"}); // outside: refused, asked again
    Files.PushAnswer({Dir() + "target/"});
    Boxes.PushAnswer(idNo); // do not replace a.txt
    List().AddAttachmentFile(false, "..");
    ASSERT_EQ(Files.Asked.size(), 3);
    EXPECT_EQ(Files.Asked[0].Kind, TFileDialogRequest::OpenFiles);
    EXPECT_EQ(Files.Asked[0].Filter, "所有文件 (*)");
    EXPECT_EQ(Files.Asked[1].Directory, Dir()) << "the folder path would lead out: the directory instead";
    EXPECT_FALSE(QFileInfo::exists(Dir() + "../../escape"));
    EXPECT_EQ(Boxes.Texts(), QStringList{Dir() + "target/a.txt 已经存在，是否替换？"});
    EXPECT_EQ(ReadBytes(Dir() + "target/a.txt"), "old a") << "declined";
    EXPECT_EQ(ReadBytes(Dir() + "target/b.txt"), "new b");
    // a.txt was chosen too and a file of that name exists in target, but it is the old one.
    // Attaching it would tie the record to content the user did not pick.
    EXPECT_EQ(Live(), QStringList{"target/b.txt 1"}) << "only the file that arrived";
    EXPECT_EQ(Folders().GetSelectedData()->Path, Dir() + "target/");
    // One command is one change, however many files it added.
    EXPECT_EQ(Changes, 1);

    // Cancelling the folder adds nothing and reports no change.
    Files.PushAnswer({Home() + "in/a.txt"});
    OnModal<TFmSelectAttachmentLinkType>([](TFmSelectAttachmentLinkType* d) {
        d->rbUserPath->setChecked(true);
        d->btnOk->click();
    });
    List().AddAttachmentFile(false, "..");
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Live(), QStringList{"target/b.txt 1"});

    // Kind 0 twice gives two attachments and lists every attachment.
    for (int i = 0; i < 2; ++i) {
        Files.PushAnswer({Home() + "in/a.txt"});
        // The dialog starts on the file link, kind 0, so OK alone chooses it.
        OnModal<TFmSelectAttachmentLinkType>([](TFmSelectAttachmentLinkType* d) { d->btnOk->click(); });
        List().AddAttachmentFile(false, "..");
    }
    EXPECT_EQ(Live(), (QStringList{Home() + "in/a.txt 0", Home() + "in/a.txt 0", "target/b.txt 1"}));
    EXPECT_TRUE(Folders().GetSelectedData()->AllAttach);
    EXPECT_EQ(List().Model()->rowCount(), 3);
    EXPECT_EQ(Changes, 3);
}

TEST_F(AttachmentFrames, SetLinkOnAFileOutsideKeepsItsKindAndSaysWhy)
{
    WriteBytes(Home() + "far.txt", "f");
    WriteBytes(Dir() + "near.txt", "n");
    Seed("F", "T", 0, Home() + "far.txt");
    Seed("N", "T", 0, Dir() + "near.txt");
    Load();
    // Each file goes through cancel and set, which makes the four changes expected below. Both
    // begin as kind 0; near.txt lies in the attachment directory and returns as kind 1 with a
    // relative name, while far.txt has no such name and stays a link.
    for (const char* name : {"far.txt", "near.txt"}) {
        Select(QString::fromUtf8(name));
        List().brbCancelAttachmentLinkClick();
        EXPECT_EQ(Item(QString::fromUtf8(name)).State, 1);
        List().brbSetAttachmentLinkClick();
    }
    EXPECT_EQ(Live(), (QStringList{Home() + "far.txt 0", "near.txt 1"}));
    EXPECT_EQ(Boxes.Texts(), QStringList{"[" + Home() + "far.txt]不在附件目录中，按原来的方式重新关联：附件链接"});
    EXPECT_EQ(Changes, 4);
    Page->SaveAttachment();
    // Setting the link again appends a new row and does not revive the cancelled one: two files
    // with two rows each.
    EXPECT_EQ(Rows("T").size(), 4) << "two rows in the recycle bin, two new ones";
}

TEST_F(AttachmentFrames, ExportAsksBeforeReplacingAFile)
{
    Seed("S", "T", 2, "out.txt", QByteArray("stored"));
    WriteBytes(Home() + "dest/out.txt", "old");
    Load();
    Select("out.txt");
    Files.PushAnswer({Home() + "dest"});
    // The stored bytes must not reach the disk before the question is answered, or "old" would
    // already be gone.
    List().brbExportClick(); // default answer: No
    EXPECT_EQ(ReadBytes(Home() + "dest/out.txt"), "old");
    ASSERT_EQ(Boxes.Asked.size(), 1);
    EXPECT_EQ(Boxes.Asked[0].DefaultButton, idNo);
    Files.PushAnswer({Home() + "dest"});
    Boxes.PushAnswer(idYes);
    List().brbExportClick();
    EXPECT_EQ(ReadBytes(Home() + "dest/out.txt"), "stored");
}

// An export goes to a folder the user chose, to be shared: by either way
// out (a stored attachment written from the database, a linked file
// copied) the file gets the mode the user's new files get (0666, 0777 for
// an executable source, less the user's umask; the database keeps no
// execute bit). A file copied into the attachment directory of the program
// folder stays the user's alone.
TEST_F(AttachmentFrames, ExportsGetTheModeOfTheUsersNewFilesCopiesIntoTheProgramFolderStayPrivate)
{
    QTemporaryDir outside;
    const QString from = outside.filePath("from/");
    WriteBytes(from + "db-plain.txt", "stored plain");
    WriteBytes(from + "db-tool.sh", "#!/bin/sh\necho stored\n");
    WriteBytes(from + "link-plain.txt", "linked plain");
    WriteBytes(from + "link-tool.sh", "#!/bin/sh\necho linked\n");
    // The sources get 0700 and 0640, which none of the expected modes equal. An export that simply
    // carried the source's mode over would be caught.
    for (const char* name : {"db-tool.sh", "link-tool.sh"})
        ASSERT_EQ(::chmod(QFile::encodeName(from + name).constData(), 0700), 0);
    for (const char* name : {"db-plain.txt", "link-plain.txt"})
        ASSERT_EQ(::chmod(QFile::encodeName(from + name).constData(), 0640), 0);
    // Takes the radio button as a pointer to member, so one helper adds files of either kind. It
    // queues no folder answer, which makes it fit for the database and link kinds but not for
    // copies into the directory.
    const auto add = [&](const QStringList& files, QRadioButton* TFmSelectAttachmentLinkType::*kind) {
        Files.PushAnswer(files);
        OnModal<TFmSelectAttachmentLinkType>([kind](TFmSelectAttachmentLinkType* d) {
            (d->*kind)->setChecked(true);
            d->btnOk->click();
        });
        List().AddAttachmentFile(false, "T");
    };
    Load();
    add({from + "db-plain.txt", from + "db-tool.sh"}, &TFmSelectAttachmentLinkType::rbUserDB);
    add({from + "link-plain.txt", from + "link-tool.sh"}, &TFmSelectAttachmentLinkType::rbFileLink);
    // Saved and loaded again so that the exports below work from the stored rows and not from what
    // the adding left in the buffer.
    Page->SaveAttachment();
    Load();
    ASSERT_EQ(List().Model()->rowCount(), 4);

    // umask returns the previous mask, and both masks belong to the whole process. The guard puts
    // them back even when an assertion leaves the test early.
    const mode_t before = ::umask(022);
    const auto restore = qScopeGuard([before] {
        ::umask(before);
        SetUserFileCreationMask(-1);
    });
    const struct {
        mode_t Process; // the mask of the running process
        int User;       // the mask the program was started with (-1: the process's)
    } masks[] = {{022, -1}, {077, -1}, {002, -1}, {077, 022}};
    const struct {
        const char* Name;
        bool Executable;
    } files[] = {{"db-plain.txt", false}, {"db-tool.sh", false}, {"link-plain.txt", false}, {"link-tool.sh", true}};
    for (const auto& m : masks) {
        const mode_t user = m.User < 0 ? m.Process : mode_t(m.User);
        SCOPED_TRACE(QStringLiteral("umask %1, started under %2").arg(m.Process, 3, 8, QLatin1Char('0')).arg(user, 3, 8, QLatin1Char('0')).toStdString());
        ::umask(m.Process);
        SetUserFileCreationMask(m.User);
        // Each pair of masks has its own folder, so no exported file exists beforehand and no
        // question about replacing it interferes.
        const QString chosen = outside.filePath(QStringLiteral("chosen-%1-%2/").arg(m.Process, 0, 8).arg(user, 0, 8));
        ASSERT_TRUE(QDir().mkpath(chosen));
        for (const auto& f : files) {
            SCOPED_TRACE(f.Name);
            Select(QString::fromLatin1(f.Name));
            Files.PushAnswer({chosen});
            List().brbExport->trigger();
            EXPECT_EQ(ReadBytes(chosen + f.Name), ReadBytes(from + f.Name));
            // With mask 002, for example, a plain file becomes 0664 and link-tool.sh 0775.
            // db-tool.sh counts as plain because its bytes come from the database.
            EXPECT_EQ(Mode(chosen + f.Name), int((f.Executable ? 0777 : 0666) & ~user));
        }
        EXPECT_TRUE(Boxes.Asked.isEmpty()) << Boxes.Texts().join(' ').toStdString();

        // Into the attachment directory: copies of the user's files there
        // are readable by nobody else.
        const QString inside = Dir() + QStringLiteral("inside-%1-%2/").arg(m.Process, 0, 8).arg(user, 0, 8);
        ASSERT_TRUE(QDir().mkpath(inside));
        Files.PushAnswer({from + "link-plain.txt", from + "link-tool.sh"});
        OnModal<TFmSelectAttachmentLinkType>([](TFmSelectAttachmentLinkType* d) {
            d->rbUserPath->setChecked(true);
            d->btnOk->click();
        });
        Files.PushAnswer({inside});
        List().AddAttachmentFile(false, "T");
        for (const char* name : {"link-plain.txt", "link-tool.sh"}) {
            EXPECT_EQ(ReadBytes(inside + name), ReadBytes(from + name)) << name;
            // 0600 under each of the masks, for the script as well: the copy drops the source's
            // execute bit.
            EXPECT_EQ(Mode(inside + name), 0600) << name;
        }
        // The copies just added have the same captions as the linked files. They were not saved,
        // so loading drops them, and Select finds the linked rows again in the next pass.
        Load();
    }
}

// ---------------------------------------------------------------- new file

TEST_F(AttachmentFrames, NewFilesComeFromTheTemplatesFolder)
{
    const QString config = Home() + "xdg/";
    WriteBytes(Home() + "tpl/Memo.txt", "memo template");
    WriteBytes(Home() + "tpl/Budget.xlsx", "xlsx");
    WriteBytes(Home() + "tpl/.hidden", "h");
    QDir().mkpath(Home() + "tpl/folder");
    // Points the lookup of the user's folders at a file written by this test, so the real
    // templates of whoever runs it have no influence. The variable has to be set before the menu
    // is built.
    TestSupport::ScopedEnv env("XDG_CONFIG_HOME", QFile::encodeName(config));
    WriteBytes(config + "user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_TEMPLATES_DIR=\"" + QFile::encodeName(Home() + "tpl") + "\"\n");
    List().BuildNewFileMenu();
    QStringList captions;
    for (QAction* action : List().bsiNewFile->actions())
        captions << action->text();
    // Captions are sorted and lose their extension. The hidden file and the sub-folder give no
    // entry.
    EXPECT_EQ(captions, (QStringList{"Budget", "Memo"}));

    // Memo.txt and Memo(1).txt are taken, so the first free name is Memo(2).txt.
    WriteBytes(Dir() + "w/Memo.txt", "plain");
    WriteBytes(Dir() + "w/Memo(1).txt", "plain");
    Load();
    Folders().LocateFolder(Dir() + "w/");
    // The argument is the position in the menu: 0 is Budget, 1 is Memo.
    List().NewFileClick(1);
    EXPECT_EQ(ReadBytes(Dir() + "w/Memo(2).txt"), "memo template");
    EXPECT_EQ(Live(), QStringList{"w/Memo(2).txt 1"});
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Item("Memo(2).txt").State, 0);

    // A failed copy (the folder went meanwhile) adds nothing and shows why.
    ASSERT_TRUE(QDir(Dir() + "w").removeRecursively());
    List().NewFileClick(1);
    // The row from the first, successful call is still the single live one, so the attachment is
    // added after the copy has worked and not before.
    EXPECT_EQ(Live(), QStringList{"w/Memo(2).txt 1"});
    EXPECT_EQ(Boxes.Asked.size(), 1);
    EXPECT_EQ(Changes, 1);

    // A missing templates folder: an empty menu.
    WriteBytes(config + "user-dirs.dirs", "XDG_TEMPLATES_DIR=\"" + QFile::encodeName(Home() + "none") + "\"\n");
    // Building the menu again has to remove the two earlier entries as well, not just add nothing.
    List().BuildNewFileMenu();
    EXPECT_TRUE(List().bsiNewFile->actions().isEmpty());
}

// ---------------------------------------------------------------- keys and views

TEST_F(AttachmentFrames, DelAndF2WorkOnTheListAndTheViewSwitches)
{
    WriteBytes(Dir() + "k/one.txt", "1");
    Seed("O", "T", 1, "k/one.txt");
    Load();
    Folders().LocateFolder(Dir() + "k/");
    Select("one.txt");
    Page->activateWindow();
    // Key presses reach the list through the focus, which a widget gets when its window is active,
    // so the test waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Page));
    List().lvFiles->setFocus();
    QTest::keyClick(List().lvFiles, Qt::Key_Delete);
    // Del cancels the attachment and leaves the file alone: the row stays listed with state 1, and
    // the rename below still finds the content "1".
    EXPECT_EQ(Live(), QStringList{});
    EXPECT_EQ(Item("one.txt").State, 1);
    EXPECT_EQ(Changes, 1);

    QTest::keyClick(List().lvFiles, Qt::Key_F2);
    auto* editor = List().lvFiles->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Selecting everything makes the typed text replace the whole caption, so "two" arrives
    // without an extension and the rename has to add ".txt" again.
    editor->selectAll();
    QTest::keyClicks(editor, "two");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on the next turn
    EXPECT_EQ(ReadBytes(Dir() + "k/two.txt"), "1");
    EXPECT_EQ(Item("two.txt").PathName, Dir() + "k/");

    EXPECT_FALSE(List().IsIconView());
    Page->brbLarageIcon->trigger();
    EXPECT_TRUE(List().IsIconView());
    EXPECT_EQ(List().pnlViews->currentWidget(), List().lvIcons);
    // Asks the page to derive the buttons from the view itself, so the check does not rest on the
    // state that the click left on the button.
    Page->UpdateViewButtons();
    EXPECT_TRUE(Page->brbLarageIcon->isChecked());
    EXPECT_FALSE(Page->brbDetailView->isChecked());
    Page->brbDetailView->trigger();
    EXPECT_FALSE(List().IsIconView());
    EXPECT_TRUE(Page->brbDetailView->isChecked());
}

// ---------------------------------------------------------------- dialog

TEST_F(AttachmentFrames, TheLinkKindDialogAnswersTheChosenKind)
{
    TFmSelectAttachmentLinkType dialog;
    EXPECT_EQ(dialog.windowTitle(), "附件类型");
    EXPECT_TRUE(dialog.rbFileLink->isChecked());
    EXPECT_EQ(dialog.btnOk->text(), "确定");
    EXPECT_EQ(dialog.btnCancel->text(), "取消");
    EXPECT_TRUE(dialog.rbUserDB->text().startsWith("数据库附件（"));
    for (int kind = 0; kind <= 2; ++kind) {
        OnModal<TFmSelectAttachmentLinkType>([kind](TFmSelectAttachmentLinkType* d) {
            // The ids in the button group are the link kinds 0 to 2 themselves, which is why the
            // dialog can return the checked id as the kind.
            d->rgLinkType->button(kind)->setChecked(true);
            d->btnOk->click();
        });
        // Starts at a value that is no kind, so an answer that was not written would show. After a
        // cancel it has to be unchanged.
        int chosen = -1;
        EXPECT_TRUE(TFmSelectAttachmentLinkType::ShowForm(chosen, nullptr));
        EXPECT_EQ(chosen, kind);
    }
    OnModal<TFmSelectAttachmentLinkType>([](TFmSelectAttachmentLinkType* d) { d->btnCancel->click(); });
    int chosen = -1;
    EXPECT_FALSE(TFmSelectAttachmentLinkType::ShowForm(chosen, nullptr));
    EXPECT_EQ(chosen, -1);
}

// A window that reloads the record from its change handler: every command
// is done with the list by then.
TEST_F(AttachmentFrames, AChangeHandlerThatReloadsThePageIsSafe)
{
    WriteBytes(Dir() + "r/a.txt", "a");
    WriteBytes(Dir() + "r/b.txt", "b");
    Seed("A", "T", 1, "r/a.txt");
    Load();
    // The handler empties and refills the list while the command that notified it is still
    // running. A row number, item reference or buffer position kept across the notification would
    // then be stale, so commands must notify last.
    Page->SetOnChange([this](QObject*) {
        ++Changes;
        Page->SaveAttachment();
        Load();
        Folders().LocateFolder(Dir() + "r/");
    });
    Folders().LocateFolder(Dir() + "r/");
    Select("a.txt");
    List().brbCancelAttachmentLinkClick();
    Select("b.txt");
    List().brbSetAttachmentLinkClick();
    EXPECT_TRUE(List().RenameItem(List().FindRow("b.txt"), "c"));
    EXPECT_EQ(Changes, 3);
    EXPECT_EQ(Live(), QStringList{"r/c.txt 1"});
    // After the reload a.txt is just a file of the folder, shown with the plain file kind and
    // state 1, while c.txt carries the row that was set on b.txt and renamed.
    EXPECT_EQ(ListRows(), (QStringList{"a.txt|文件|1", "c.txt|拷贝附件(帐户路径)|0"}));
}

// ---------------------------------------------------------------- property

// Random commands on the pages of both accounts; after each the page,
// filled again, shows what a fresh page shows once the list is stored.
TEST_F(AttachmentFrames, RandomCommandsShowWhatAFreshLoadShows)
{
    TFamAttachment cloudPage;
    cloudPage.SetOnChange([this](QObject*) { ++Changes; });
    // Index 0 is the local account and 1 the cloud account. The same number selects the page, the
    // database and the LoadAttachment argument, so the two must stay in step.
    TFamAttachment* pages[2] = {Page, &cloudPage};
    for (int cloud = 0; cloud < 2; ++cloud) {
        const QString dir = Db(cloud).AttachmentFilePath();
        for (int i = 0; i < 4; ++i)
            WriteBytes(dir + QStringLiteral("f/file%1.txt").arg(i), "content");
        WriteBytes(Home() + QStringLiteral("src%1/linked.txt").arg(cloud), "linked");
        pages[cloud]->LoadAttachment(cloud, "R", aftTask);
    }
    const auto shown = [](TFamAttachment& page) {
        QStringList rows;
        TAttachmentFileModel& model = *page.FamAttachmentFile()->Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            // Cancelled rows remain on the page in use but are not loaded by a fresh one, so just
            // the attached rows can be compared. They are sorted because both pages need not list
            // them in the same order.
            if (model.Item(row).State == 0)
                rows << model.Item(row).Caption() + u'|' + QString::number(model.Item(row).AttachLink);
        }
        rows.sort();
        return rows;
    };
    // A fixed seed repeats the same 60 steps in each run, so the step, account and operation in
    // the trace are enough to reproduce a failure.
    QRandomGenerator random(29);
    for (int step = 0; step < 60; ++step) {
        const int cloud = int(random.bounded(2));
        TFamAttachment& page = *pages[cloud];
        TFamAttachmentFile& list = *page.FamAttachmentFile();
        const QString dir = Db(cloud).AttachmentFilePath();
        const int op = int(random.bounded(5));
        SCOPED_TRACE(QStringLiteral("step %1 account %2 op %3").arg(step).arg(cloud).arg(op).toStdString());
        if (op == 0) { // add files of a random kind
            const int kind = int(random.bounded(3));
            Files.PushAnswer({kind == 1 ? dir + "f/file" + QString::number(random.bounded(4)) + ".txt"
                                        : Home() + QStringLiteral("src%1/linked.txt").arg(cloud)});
            // Kind 1 asks for a target folder too. It is the folder that already holds the file,
            // so this step covers attaching a file in place.
            if (kind == 1)
                Files.PushAnswer({dir + "f/"});
            OnModal<TFmSelectAttachmentLinkType>([kind](TFmSelectAttachmentLinkType* d) {
                d->rgLinkType->button(kind)->setChecked(true);
                d->btnOk->click();
            });
            list.AddAttachmentFile(cloud, "R");
        } else if (op == 1 && random.bounded(2)) { // a folder listing
            page.FamAttachmentFolder()->LocateFolder(dir + "f/");
        } else if (list.Model()->rowCount() > 0) {
            // An op 1 that did not draw the folder listing ends up here and cancels, like op 2, so
            // cancelling comes up more often than setting or renaming. The step number makes the
            // new name unique, so a rename does not meet a taken one.
            const int row = int(random.bounded(list.Model()->rowCount()));
            list.SetCurrentRow(row);
            if (op == 1 || op == 2)
                list.brbCancelAttachmentLinkClick();
            else if (op == 3)
                list.brbSetAttachmentLinkClick();
            else
                list.RenameItem(row, QStringLiteral("n%1").arg(step));
        }
        // The order matters: saving first lets the fresh page read the result from the database,
        // and returning to all attachments gives both pages the same scope, as a folder listing
        // would show a part of them.
        page.SaveAttachment();
        page.FamAttachmentFolder()->LocateAllAttach();
        TFamAttachment fresh;
        fresh.LoadAttachment(cloud, "R", aftTask);
        // Stops at the first difference, because later steps would build on a page that is already
        // wrong.
        ASSERT_EQ(shown(page), shown(fresh));
    }
}

// ---------------------------------------------------------------- pictures

TEST_F(AttachmentFrames, Screens)
{
    // The folder mixes what the list can show: two attached copies, one plain file and a
    // sub-folder. The seeded rows cover the three kinds, so the picture of all attachments has one
    // of each at least.
    WriteBytes(Dir() + "项目/发布计划/方案.docx", "d");
    WriteBytes(Dir() + "项目/发布计划/说明.txt", "t");
    WriteBytes(Dir() + "项目/发布计划/预算.xlsx", "x");
    QDir().mkpath(Dir() + "项目/发布计划/图片");
    WriteBytes(Home() + "外部/合同.pdf", "%PDF");
    Seed("K0", "T", 0, Home() + "外部/合同.pdf");
    Seed("K1", "T", 1, "项目/发布计划/方案.docx");
    Seed("K1b", "T", 1, "项目/发布计划/预算.xlsx");
    Seed("K2", "T", 2, "会议纪要.txt", QByteArray("m"));
    Load();
    // Widget pictures depend on the size, so the page is set to a fixed one before the first is
    // taken.
    Page->resize(960, 560);
    Folders().LocateFolder(Dir() + "项目/发布计划/");
    Select("说明.txt");
    TestSupport::CheckLooks(Page, QStringLiteral("attachment-page-folder.png"));
    Folders().LocateAllAttach();
    TestSupport::CheckLooks(Page, QStringLiteral("attachment-page-all.png"));
    Page->brbLarageIconClick();
    Folders().LocateFolder(Dir() + "项目/发布计划/");
    TestSupport::CheckLooks(Page, QStringLiteral("attachment-page-icons.png"));
    TFmSelectAttachmentLinkType dialog;
    TestSupport::CheckLooks(&dialog, QStringLiteral("attachment-link-kind-dialog.png"));
}

} // namespace
