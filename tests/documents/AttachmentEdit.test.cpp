// The attachment edit buffer: what a load makes of each kind, the indexes
// and folders, stored names that would lead out of their folders, the save
// that writes only what changed in one transaction, extraction and the
// write-back of an extracted file, export, rename and the recycle bin.
#include "AttachmentFixture.h"
#include "DaemonPause.h"
#include "TestSupport.h"

#include "core/DataMgr.DataDefine.h"
#include "documents/FormMgr.AttachmentEdit.h"

#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace AttachmentFixture;

namespace {

// Adds to the account fixture the helpers that let a test compare whole states as text: rows whose
// generated keys are swapped for fixed names, the files on disk with their bytes in hex, and the
// full name the buffer holds for one key.
class AttachmentEdit : public TAttachmentAccount {
protected:
    // Rows() with the keys the buffer made replaced by names.
    QStringList RowsNamed(const QString& foreignID, const QHash<QString, QString>& names)
    {
        QStringList rows = Rows(foreignID);
        for (QString& row : rows) {
            for (auto it = names.cbegin(); it != names.cend(); ++it) {
                // The space after the key ties the match to the whole first column, so a key that
                // is merely the beginning of another one does not match. A row "<key> 0
                // /linked/a.txt ..." becomes "A0 0 /linked/a.txt ...".
                if (row.startsWith(it.key() + u' '))
                    row.replace(0, it.key().size(), it.value());
            }
        }
        // Sorting has to follow the replacement: the generated keys give one order, the names
        // another, and the expected lists are written in name order.
        rows.sort();
        return rows;
    }

    // Every file under the program folder but the log, with its bytes.
    QStringList FileSet()
    {
        QStringList files;
        for (const QString& file : FilesUnder(Home())) {
            // The log is left out because refusals are written to it. Files under Data/ are left
            // out as well, so a test that plants one there has to check it by itself, as the
            // hostile-name test does with Data/Local/x.
            if (file != u"Config/Daymark.log" && !file.startsWith(u"Data/"))
                files << file + u' ' + QString::fromUtf8(ReadBytes(Home() + file).toHex());
        }
        return files;
    }

    // Locating a key makes its row the current one, and the field then reads from that row, so a
    // call moves the buffer's position. The marker text keeps a row that is not live apart from a
    // refused one, whose full name is empty.
    QString FullFileName(TFormMgrAttachmentEdit& edit, const QString& key)
    {
        return edit.LocateAttachment(key) ? edit.FFullFileName->AsString() : QStringLiteral("<not live>");
    }
};

// The seeds cover the three kinds: 0 a link with its full path, 1 a file below the attachment
// directory, 2 content stored in the table. R1 carries delete flag 1, and OTHER belongs to another
// record.
TEST_F(AttachmentEdit, LoadGivesEachKindItsFullNameAndIndexesTheLiveRows)
{
    Seed("L0", "T", 0, "/home/user/a.txt");
    Seed("L1", "T", 1, "\\Proj\\b.doc"); // as older versions wrote it
    Seed("L1b", "T", 1, "proj/c.doc");
    Seed("L1c", "T", 1, "top.doc");
    Seed("L2", "T", 2, "d.bin", QByteArray("d"));
    Seed("R1", "T", 1, "binned/e.doc", {}, 1);
    Seed("OTHER", "U", 1, "other/f.doc");

    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);
    // Six is the five live rows plus R1: a binned row is loaded too and merely cannot be located,
    // so the record count is not the number of live attachments. OTHER is not loaded at all.
    EXPECT_EQ(edit.MemData()->RecordCount(), 6);
    // For L1 the stored "\Proj\b.doc" loses its leading backslash in FileName but keeps the inner
    // one; only FullFileName turns it into "/". L2 has no place on disk yet, so its full name is
    // the bare stored name.
    const struct {
        const char* Key;
        QString FileName;
        QString FullFileName;
    } cases[] = {
        {"L0", "/home/user/a.txt", "/home/user/a.txt"},
        {"L1", "Proj\\b.doc", Dir() + "Proj/b.doc"},
        {"L1b", "proj/c.doc", Dir() + "proj/c.doc"},
        {"L1c", "top.doc", Dir() + "top.doc"},
        {"L2", "d.bin", "d.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        ASSERT_TRUE(edit.LocateAttachment(c.Key));
        EXPECT_EQ(edit.FFileName->AsString(), c.FileName);
        EXPECT_EQ(edit.FFullFileName->AsString(), c.FullFileName);
        EXPECT_FALSE(edit.IsRefused(c.Key));
    }
    EXPECT_FALSE(edit.LocateAttachment("R1")) << "a row in the recycle bin is not live";
    EXPECT_FALSE(edit.LocateAttachment("OTHER"));
    EXPECT_TRUE(edit.LocateAttachmentFile(Dir() + "Proj/b.doc"));
    // A successful lookup by file leaves the found row current, which is why the key can be read
    // straight from the field.
    EXPECT_EQ(edit.FAttachmentID->AsString(), "L1");
    EXPECT_FALSE(edit.LocateAttachmentFile(Dir() + "proj/b.doc")) << "file names are looked up case-sensitively";
    EXPECT_FALSE(edit.LocateAttachmentFile(Dir() + "binned/e.doc"));
    // L1 and L1b lie in Proj/ and proj/, which count as one folder here, while the file lookup
    // above tells the two spellings apart. The link L0 and the binned R1 add no folder.
    EXPECT_EQ(edit.FilePaths(), (QStringList{Dir() + "Proj/", Dir()}))
        << "one entry per folder, letter case ignored, first spelling kept";
    EXPECT_EQ(edit.GetAttachmentFilePath(), Dir());
    // The path ends in a slash, and QFileInfo gives an empty file name for such a path, so the
    // slash is cut off before the comparison.
    EXPECT_EQ(edit.GetAttachmentDirName(), QFileInfo(Dir().chopped(1)).fileName());

    // Removing the last file of a folder takes the folder off the list;
    // adding a file of the directory twice gives two rows, the first found.
    edit.DeleteAttachment("L1");
    // L1 and L1b share the one folder entry, so both have to go before Proj/ may leave the list.
    edit.DeleteAttachment("L1b");
    EXPECT_EQ(edit.FilePaths(), QStringList{Dir()});
    EXPECT_FALSE(edit.LocateAttachment("L1"));
    const QString first = edit.AddAttachment(Dir() + "Proj/b.doc", alUserPath);
    const QString second = edit.AddAttachment(Dir() + "Proj/b.doc", alUserPath);
    EXPECT_NE(first, second);
    EXPECT_TRUE(edit.LocateAttachmentFile(Dir() + "Proj/b.doc"));
    EXPECT_EQ(edit.FAttachmentID->AsString(), first);
    // The file index must fall back to the other row with the same path. If it dropped the path
    // along with the first row, the second attachment could no longer be found by its file.
    edit.DeleteAttachment(first);
    EXPECT_TRUE(edit.LocateAttachmentFile(Dir() + "Proj/b.doc"));
    EXPECT_EQ(edit.FAttachmentID->AsString(), second) << "the file is still an attachment";
}

// Runs the same list of awkward names through each kind, at load, open, rename, export and add,
// and then shows that neither the table nor the files changed.
TEST_F(AttachmentEdit, HostileStoredNamesReachNoFileOutsideTheirFolders)
{
    // Marker files where the names would lead: beside the attachment
    // directory ("../x"), and behind a link planted inside it.
    WriteBytes(Home() + "outside/marker.txt", "marker");
    WriteBytes(Home() + "Data/Local/x", "beside");
    ASSERT_TRUE(QFile::link(Home() + "outside", Dir() + "link"));
    // The file's modification time is noted now and compared at the end. On a machine without the
    // file that comparison is skipped; the other checks do not need it to exist.
    struct stat passwd {};
    const bool hasPasswd = ::stat("/etc/passwd", &passwd) == 0;

    // A QString can carry a zero character, but a C path ends at it, so the system calls would see
    // just "a" where the stored name says more.
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString names[] = {"../x", "..\\x", "/etc/passwd", "C:\\x", "", ".", "..", nul, "a\nb", QString(300, u'n'),
                             "link/marker.txt"};
    // The names each kind accepts: a kind-0 link may point anywhere; a
    // kind-1 name is read with "\" between folders.
    const QSet<QString> usable = {"K0-2", "K1-3"};
    for (int kind = 0; kind <= 2; ++kind) {
        // The key spells kind and position in the list: K1-3 is "C:\x" as kind 1, K2-0 is "../x"
        // as kind 2. Eleven names in three kinds make 33 rows.
        for (int i = 0; i < int(std::size(names)); ++i)
            Seed(QStringLiteral("K%1-%2").arg(kind).arg(i), "T", kind, names[i],
                 kind == 2 ? QVariant(QByteArray("secret")) : QVariant());
    }
    // Both pictures are taken before the load, so that a write by the load itself would show up as
    // well.
    const QStringList before = FileSet();
    const QString table = Snapshot();

    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);
    // Refused rows stay in the buffer instead of being dropped, so the count is still 33.
    ASSERT_EQ(edit.MemData()->RecordCount(), 3 * int(std::size(names)));
    QStringList refused;
    for (int kind = 0; kind <= 2; ++kind) {
        for (int i = 0; i < int(std::size(names)); ++i) {
            const QString key = QStringLiteral("K%1-%2").arg(kind).arg(i);
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(edit.IsRefused(key), !usable.contains(key));
            if (!usable.contains(key)) {
                refused << key;
                EXPECT_EQ(FullFileName(edit, key), "") << "a refused row names no file";
                EXPECT_ANY_THROW(edit.OpenAttachment(key));
                // The new name is a proper path inside the directory; the call fails because the
                // row is refused, so a rename cannot bring such a row back into use.
                EXPECT_ANY_THROW(edit.RenameAttachment(key, Dir() + "renamed.txt"));
            }
            // Replacing is allowed here, so an existing target cannot be the cause of the
            // exception. K0-2 and K1-3 throw too, because a link and a directory file have no
            // content in the table.
            EXPECT_ANY_THROW(edit.ExportAttachment(key, Home() + "export/" + key, true))
                << "refused, or a kind without stored content";
        }
    }
    EXPECT_EQ(edit.OpenAttachment("K0-2"), "/etc/passwd") << "a link is handed out, not read";
    // Once the backslash is read as a folder separator, "C:\x" is the file x in a folder named
    // "C:" below the attachment directory, and so it stays inside.
    EXPECT_EQ(edit.OpenAttachment("K1-3"), Dir() + "C:/x");

    // New names the rules refuse, for the usable rows and for new rows.
    const QStringList relative = {"../x", "..\\x", "C:\\x", "", ".", "..", nul, "a\nb", QString(300, u'n')};
    // "C:\x" is in this list although the load accepted it as the stored name of K1-3: what is
    // given to an add or a rename is held to a stricter rule than what is already stored.
    for (const QString& name : relative) {
        SCOPED_TRACE(name.toStdString());
        for (int kind = 0; kind <= 2; ++kind)
            EXPECT_THROW(edit.AddAttachment(name, kind), std::invalid_argument) << kind;
        EXPECT_THROW(edit.RenameAttachment("K0-2", name), std::invalid_argument);
        EXPECT_THROW(edit.RenameAttachment("K1-3", name), std::invalid_argument);
    }
    // The paths fail in different ways: some lie outside by their text, one climbs out with "..",
    // and link/marker.txt looks as if it were inside until the symbolic link is followed.
    const QStringList outsidePaths = {"/etc/passwd", Dir() + "../x", Dir() + "link/marker.txt",
                                      Home() + "outside/marker.txt"};
    for (const QString& path : outsidePaths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(edit.AddAttachment(path, alUserPath), std::invalid_argument);
        EXPECT_THROW(edit.RenameAttachment("K1-3", path), std::invalid_argument);
    }
    // This file does not exist, and a missing file gives a runtime_error elsewhere. Getting
    // invalid_argument instead means that the name is judged before the file is read.
    EXPECT_THROW(edit.AddAttachment(Home() + QString(300, u'n'), alUserDB), std::invalid_argument);
    // A link may point to any folder, but its path still has to be free of "..".
    EXPECT_THROW(edit.AddAttachment(Dir() + "link/../../outside/marker.txt", alFileLink), std::invalid_argument)
        << "a link path with \"..\" in it";
    EXPECT_EQ(edit.MemData()->RecordCount(), 3 * int(std::size(names))) << "nothing was added";
    EXPECT_EQ(FullFileName(edit, "K1-3"), Dir() + "C:/x") << "refused renames change nothing";

    // Each refused row is in the log once, however often it was refused.
    EXPECT_EQ(LogLines("refused").size(), refused.size());
    // The " of T" after the key keeps K1-1 from also matching the line for K1-10.
    for (const QString& key : refused)
        EXPECT_EQ(LogLines("Attachment " + key + " of T refused").size(), 1) << key.toStdString();

    // Being refused is not a change, so the save leaves these rows in the table just as they were
    // stored.
    EXPECT_EQ(edit.SaveAttachment(), 0) << "nothing changed";
    EXPECT_EQ(Snapshot(), table);
    EXPECT_EQ(FileSet(), before) << "no file was written or changed";
    EXPECT_EQ(ReadBytes(Home() + "outside/marker.txt"), "marker");
    EXPECT_EQ(ReadBytes(Home() + "Data/Local/x"), "beside");
    struct stat after {};
    if (hasPasswd) {
        ASSERT_EQ(::stat("/etc/passwd", &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, passwd.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, passwd.st_mtim.tv_nsec);
    }

    // A link planted after the load is caught when the row is used.
    Seed("LATE", "T", 1, "late/file.txt");
    TFormMgrAttachmentEdit later;
    later.LoadAttachment(false, "T", aftTask);
    // The folder late/ does not exist at this point, so there is nothing to object to yet.
    // Checking at load alone would not be enough: the link appears later, and the open has to look
    // at the path again.
    EXPECT_FALSE(later.IsRefused("LATE"));
    ASSERT_TRUE(QFile::link(Home() + "outside", Dir() + "late"));
    EXPECT_ANY_THROW(later.OpenAttachment("LATE"));
    EXPECT_TRUE(later.IsRefused("LATE"));
}

// Each seed stands for one case the save must tell apart: renamed, removed, untouched, purged
// behind the buffer's back, already flagged 2, or of a kind that is never written.
TEST_F(AttachmentEdit, SavingWritesOnlyTheRowsThatChanged)
{
    Seed("E0", "T", 0, "/old/e.txt");
    Seed("U1", "T", 1, "keep.doc");
    Seed("D1", "T", 1, "drop.doc");
    Seed("G0", "T", 0, "/gone/g.txt");
    Seed("G2", "T", 2, "gone.bin", QByteArray("gone"));
    Seed("S2", "T", 2, "same.bin", QByteArray("same"));
    Seed("X2", "T", 2, "removed.bin", QByteArray("x"), 2);
    Seed("N9", "T", 255, "none.txt");
    // Rows dated -5 or not at all must not look changed because of the odd date. Both have to come
    // out of the save unstamped.
    Seed("C5", "T", 0, "/early.txt", {}, 0, false, -5);
    Seed("CN", "T", 0, "/undated.txt", {}, 0, false, QVariant());
    Seed("OTHER", "U", 0, "/other.txt");
    WriteBytes(Dir() + "new.doc", "n1");
    WriteBytes(Home() + "pick/new.bin", "new-bytes");

    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);
    EXPECT_TRUE(edit.RenameAttachment("E0", "/new/e.txt"));
    edit.DeleteAttachment("D1");
    edit.DeleteAttachment("N9");
    // The rows go directly from the table, so the buffer still lists them as live. The link G0 is
    // nothing but its name and can be inserted again; the content of G2 was in its table row and
    // is lost with it.
    Db().SQLExce("DELETE FROM Attachment WHERE AttachmentID IN ('G0', 'G2')"); // purged meanwhile
    const QHash<QString, QString> added{{edit.AddAttachment("/linked/a.txt", alFileLink), "A0"},
                                        {edit.AddAttachment(Dir() + "new.doc", alUserPath), "A1"},
                                        {edit.AddAttachment(Home() + "pick/new.bin", alUserDB), "A2"}};
    WriteBytes(Home() + "pick/new.bin", "changed later"); // the content was taken when it was added

    // The six are E0 renamed, D1 flagged, A0 to A2 added, and G0 inserted again. G0 was not
    // edited, so the save must notice that the row is missing from the table.
    EXPECT_EQ(edit.SaveAttachment(), 6);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(RowsNamed("T", added), (QStringList{
                                         "A0 0 /linked/a.txt flag=0 stamped null",
                                         "A1 1 new.doc flag=0 stamped null",
                                         "A2 2 new.bin flag=0 stamped new-bytes",
                                         "C5 0 /early.txt flag=0 old null",
                                         "CN 0 /undated.txt flag=0 old null",
                                         "D1 1 drop.doc flag=1 stamped null",
                                         "E0 0 /new/e.txt flag=0 stamped null",
                                         // purged meanwhile: written again under its key
                                         "G0 0 /gone/g.txt flag=0 stamped null",
                                         // kind 255 is never stored
                                         "N9 255 none.txt flag=0 old null",
                                         "S2 2 same.bin flag=0 old same",
                                         "U1 1 keep.doc flag=0 old null",
                                         "X2 2 removed.bin flag=2 old x",
                                     }))
        << "G2 went with its content and is not written without it";
    EXPECT_EQ(LogLines("G2").size(), 1);
    EXPECT_EQ(Rows("U"), QStringList{"OTHER 0 /other.txt flag=0 old null"});

    // A second save of the same buffer writes nothing.
    const QString stored = Snapshot();
    // The first save raised the flag, so it has to be cleared before it can show whether the
    // second one raises it again.
    ResetFlag();
    EXPECT_EQ(edit.SaveAttachment(), 0);
    EXPECT_EQ(Snapshot(), stored);
    EXPECT_FALSE(Flag());

    // After a reload, too: the loaded values are the stored ones.
    TFormMgrAttachmentEdit reloaded;
    reloaded.LoadAttachment(false, "T", aftTask);
    EXPECT_EQ(reloaded.SaveAttachment(), 0);
    EXPECT_EQ(Snapshot(), stored);
}

// The order of the edits matters: the failing row has to come after rows that were already
// written, or there would be nothing to roll back.
TEST_F(AttachmentEdit, AFailureInTheMiddleOfASaveLeavesTheTableAsItWas)
{
    Seed("E0", "T", 0, "/old/e.txt");
    Seed("D1", "T", 1, "drop.doc");
    Seed("S2", "T", 2, "same.bin", QByteArray("same"));
    WriteBytes(Home() + "pick/new.bin", "new");
    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);
    edit.RenameAttachment("E0", "/new/e.txt");
    edit.DeleteAttachment("D1");
    edit.AddAttachment(Home() + "pick/new.bin", alUserDB); // last in the list: written after the two others
    const QString before = Snapshot();

    // The trigger fires on inserts, so the updates of E0 and D1 get through and the new row fails.
    // In SQLite, RAISE(ABORT) undoes just the failing statement and leaves the transaction open,
    // so the two updates disappear only if the save rolls back.
    Db().SQLiteConnection().ExecScript("CREATE TEMP TRIGGER FailNew BEFORE INSERT ON main.Attachment "
                                       "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    EXPECT_THROW(edit.SaveAttachment(), Platform::TSqlError);
    EXPECT_EQ(Snapshot(), before) << "the two rows written before the failure are rolled back";
    // The flag must wait for the commit; raised earlier, it would announce changes that were then
    // rolled back.
    EXPECT_FALSE(Flag());

    Db().SQLiteConnection().ExecScript("DROP TRIGGER FailNew;");
    // The three are E0, D1 and the new row. A failed save must not mark rows as stored, or this
    // try would skip them.
    EXPECT_EQ(edit.SaveAttachment(), 3) << "the buffer kept everything for the next try";
    EXPECT_EQ(Rows("T").filter("stamped").size(), 3);
}

// Follows a stored attachment from table to disk and back: the open extracts it, a difference in
// the file is noticed, and the save stores the new bytes under the same key.
TEST_F(AttachmentEdit, AnExtractedFileThatChangesIsWrittenBack)
{
    Seed("S2", "T", 2, "doc.txt", QByteArray("v1"));
    Seed("P2", "T", 2, "purged.txt", QByteArray("p"));
    Seed("N2", "T", 2, "empty.txt"); // no content
    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);
    EXPECT_EQ(FullFileName(edit, "S2"), "doc.txt") << "a bare name until it is extracted";

    const QString path = edit.OpenAttachment("S2");
    const QFileInfo info(path);
    EXPECT_EQ(info.fileName(), "doc.txt");
    // The folder's own name is put back into the expected path, so the check holds for whatever
    // name was made up, but only if that folder lies directly in Template/.
    EXPECT_EQ(info.absolutePath(), QDir::cleanPath(Home() + "Template/" + info.dir().dirName()));
    EXPECT_EQ(info.dir().dirName().size(), 36);
    EXPECT_EQ(ReadBytes(path), "v1");
    EXPECT_EQ(Mode(path), 0600) << "readable by the user alone, never executable";
    EXPECT_EQ(Mode(info.absolutePath()), 0700);
    // From the extraction on, the full name is the path on disk, and the next open returns that
    // path instead of extracting again.
    EXPECT_EQ(FullFileName(edit, "S2"), path);
    EXPECT_EQ(edit.OpenAttachment("S2"), path) << "a second open uses the same file";
    EXPECT_TRUE(edit.ChangedExtractedFiles().isEmpty());
    EXPECT_EQ(edit.SaveAttachment(), 0) << "opening is no change";

    // The file grows from 2 to 10 bytes, so the change shows in its size even if the clock has not
    // moved since the extraction.
    WriteBytes(path, "v2, edited");
    EXPECT_EQ(edit.ChangedExtractedFiles(), QStringList{"S2"});
    EXPECT_EQ(edit.SaveAttachment(), 1);
    EXPECT_EQ(Rows("T").filter("S2"), QStringList{"S2 2 doc.txt flag=0 stamped v2, edited"});
    // The save has to note the file's new state along with storing it; otherwise the file would
    // stay listed as changed.
    EXPECT_TRUE(edit.ChangedExtractedFiles().isEmpty());
    EXPECT_EQ(edit.SaveAttachment(), 0);

    // Touched, the same bytes: listed, but nothing to store.
    Db().SQLExce("UPDATE Attachment SET UpdateDT = 7, ClientModify = 0 WHERE AttachmentID = 'S2'");
    // Qt needs an open file to set its time. ReadWrite keeps the bytes, where WriteOnly alone
    // would empty the file.
    QFile touched(path);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_EQ(edit.ChangedExtractedFiles(), QStringList{"S2"});
    // The list goes by size and time, so it names S2, but the save finds the same content and
    // writes nothing.
    EXPECT_EQ(edit.SaveAttachment(), 0);
    // "other" is how the date 7 set above is shown. A save that wrote the row would have stamped
    // it.
    EXPECT_EQ(Rows("T").filter("S2"), QStringList{"S2 2 doc.txt flag=0 other v2, edited"});

    // A row gone between load and open, or one without content, gives no file.
    const QStringList templates = FilesUnder(Home() + "Template");
    Db().SQLExce("DELETE FROM Attachment WHERE AttachmentID = 'P2'");
    // P2 was never opened, and the buffer holds no content for loaded rows, so the open has to
    // read the table and finds no row. N2 has a row, but its content is null.
    EXPECT_THROW(edit.OpenAttachment("P2"), std::runtime_error);
    EXPECT_THROW(edit.OpenAttachment("N2"), std::runtime_error);
    EXPECT_EQ(FilesUnder(Home() + "Template"), templates);
    EXPECT_EQ(FullFileName(edit, "P2"), "purged.txt");

    // An attachment added and not yet stored opens from what was taken.
    WriteBytes(Home() + "pick/fresh.txt", "fresh");
    const QString fresh = edit.AddAttachment(Home() + "pick/fresh.txt", alUserDB);
    // With the source gone, the bytes can come only from what the buffer took when the file was
    // added.
    QFile::remove(Home() + "pick/fresh.txt");
    EXPECT_EQ(ReadBytes(edit.OpenAttachment(fresh)), "fresh");
    EXPECT_EQ(edit.OpenAttachment("NOPE"), "") << "an unknown key opens nothing";
}

TEST_F(AttachmentEdit, ExportNeverReplacesAFileUnlessTold)
{
    Seed("S2", "T", 2, "doc.txt", QByteArray("stored"));
    Seed("L0", "T", 0, "/some/file.txt");
    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);
    const QString target = Home() + "out/doc.txt";
    QDir().mkpath(Home() + "out");

    // Without the third argument an existing target is an error, so this first call works because
    // the target is not there yet.
    EXPECT_TRUE(edit.ExportAttachment("S2", target));
    EXPECT_EQ(ReadBytes(target), "stored");
    WriteBytes(target, "the user's own");
    struct stat old {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &old), 0);
    EXPECT_THROW(edit.ExportAttachment("S2", target), std::runtime_error);
    EXPECT_EQ(ReadBytes(target), "the user's own");

    EXPECT_TRUE(edit.ExportAttachment("S2", target, true));
    EXPECT_EQ(ReadBytes(target), "stored");
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &now), 0);
    // The old and the new file exist side by side until the rename, so they cannot share an inode
    // number. The same number would mean the old file was overwritten in place.
    EXPECT_NE(now.st_ino, old.st_ino) << "a new file renamed into place, not the old one rewritten";
    EXPECT_EQ(FilesUnder(Home() + "out"), QStringList{"doc.txt"}) << "no file is left beside it";

    EXPECT_THROW(edit.ExportAttachment("L0", Home() + "out/file.txt"), std::runtime_error) << "no stored content";
    EXPECT_THROW(edit.ExportAttachment("S2", "relative.txt"), std::invalid_argument);
    EXPECT_THROW(edit.ExportAttachment("S2", Home() + "out", true), std::runtime_error) << "a folder";
    // The target exists and replacing is not allowed, which would throw for a known key. An
    // unknown key returns false before the target is considered.
    EXPECT_FALSE(edit.ExportAttachment("NOPE", target));
    EXPECT_EQ(FullFileName(edit, "S2"), "doc.txt") << "exporting is no extraction";
}

// A rename takes a full path for a link, for a directory file and for an extracted one, but a bare
// name for stored content that was never extracted. The last check shows the form in which each is
// stored.
TEST_F(AttachmentEdit, RenameTakesTheNewNameOfEachKind)
{
    Seed("L0", "T", 0, "/a/old.txt");
    Seed("L1", "T", 1, "sub/old.doc");
    Seed("S2", "T", 2, "old.bin", QByteArray("b"));
    Seed("T2", "T", 2, "other.bin", QByteArray("t"));
    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);

    EXPECT_TRUE(edit.RenameAttachment("L0", "/b/new.txt"));
    EXPECT_EQ(FullFileName(edit, "L0"), "/b/new.txt");
    // The call is given the full path, the row keeps the part below the attachment directory, and
    // the lookup by file as well as the folder list follow the move.
    EXPECT_TRUE(edit.RenameAttachment("L1", Dir() + "other/new.doc"));
    EXPECT_EQ(edit.FFileName->AsString(), "other/new.doc");
    EXPECT_TRUE(edit.LocateAttachmentFile(Dir() + "other/new.doc"));
    EXPECT_FALSE(edit.LocateAttachmentFile(Dir() + "sub/old.doc"));
    EXPECT_EQ(edit.FilePaths(), QStringList{Dir() + "other/"});

    // Never extracted: a bare name, and a later open still extracts it.
    EXPECT_TRUE(edit.RenameAttachment("S2", "new.bin"));
    EXPECT_EQ(FullFileName(edit, "S2"), "new.bin");
    EXPECT_EQ(QFileInfo(edit.OpenAttachment("S2")).fileName(), "new.bin");
    // Extracted: the file renamed where it lies.
    const QString extracted = edit.OpenAttachment("T2");
    const QString folder = QFileInfo(extracted).absolutePath() + u'/';
    // The file is renamed on disk first and the buffer is told afterwards. The new path has to
    // stay in the folder of the extraction, as the refused "elsewhere.bin" shows.
    QFile::rename(extracted, folder + "renamed.bin");
    EXPECT_TRUE(edit.RenameAttachment("T2", folder + "renamed.bin"));
    EXPECT_EQ(FullFileName(edit, "T2"), folder + "renamed.bin");
    EXPECT_THROW(edit.RenameAttachment("T2", Home() + "elsewhere.bin"), std::invalid_argument);
    WriteBytes(folder + "renamed.bin", "edited after the rename");
    // Watching for changes follows the file to its new name, so an edit made after the rename is
    // still picked up and stored.
    EXPECT_EQ(edit.ChangedExtractedFiles(), QStringList{"T2"});

    EXPECT_FALSE(edit.RenameAttachment("NOPE", "x.bin"));
    edit.SaveAttachment();
    EXPECT_EQ(Rows("T"), (QStringList{"L0 0 /b/new.txt flag=0 stamped null", "L1 1 other/new.doc flag=0 stamped null",
                                      "S2 2 new.bin flag=0 stamped b",
                                      "T2 2 renamed.bin flag=0 stamped edited after the rename"}));
}

TEST_F(AttachmentEdit, AStoredAttachmentTakesItsContentWhenAdded)
{
    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);
    QString huge = Home() + "pick/huge.bin";
    QDir().mkpath(Home() + "pick");
    {
        // The inner block closes the file before it is added. One byte over the limit is enough,
        // and resizing writes no data.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(TFormMgrAttachmentEdit::MaxAttachmentFileSize + 1)); // sparse
    }
    WriteBytes(Home() + "pick/empty.txt", "");
    EXPECT_THROW(edit.AddAttachment(huge, alUserDB), std::runtime_error);
    EXPECT_THROW(edit.AddAttachment(Home() + "pick", alUserDB), std::runtime_error) << "a folder";
    EXPECT_THROW(edit.AddAttachment(Home() + "pick/none.txt", alUserDB), std::runtime_error);
    // The device reports size 0 but never stops giving bytes, so a size check would let it pass
    // and reading to the end would not finish.
    EXPECT_THROW(edit.AddAttachment("/dev/zero", alUserDB), std::runtime_error);
    EXPECT_THROW(edit.AddAttachment(Home() + "pick/empty.txt", alNone), std::invalid_argument);
    // A failed add must leave no half-made row behind, or the save further down would not return
    // 1.
    EXPECT_EQ(edit.MemData()->RecordCount(), 0);

    const QString empty = edit.AddAttachment(Home() + "pick/empty.txt", alUserDB);
    EXPECT_EQ(edit.SaveAttachment(), 1);
    TSQLiteQuery q;
    // The type is asked for because null and empty content must stay apart: a row with null
    // content cannot be opened. Null would give the type "null" here instead of "blob" with length
    // 0.
    Db().SQLOpen(q, "SELECT typeof(FileBlob), length(FileBlob) FROM Attachment WHERE AttachmentID = :Key",
                 {{"Key", empty}});
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Field(0)->AsString() + q.Field(1)->AsString(), "blob0") << "an empty file is stored as empty content";
}

// Restoring and removing work on the table by key, without a loaded buffer. The first argument
// picks the account, and the result tells whether a row was found there.
TEST_F(AttachmentEdit, TheRecycleBinRestoresAndRemovesSingleRows)
{
    Seed("B1", "T", 1, "binned.doc", {}, 1, true);
    Seed("B2", "T", 2, "binned.bin", QByteArray("b"), 1, true);
    EXPECT_TRUE(TFormMgrAttachmentEdit::RestoreAttachment(true, "B1"));
    EXPECT_TRUE(TFormMgrAttachmentEdit::PhysicsDeleteAttachment(true, "B2"));
    EXPECT_FALSE(TFormMgrAttachmentEdit::RestoreAttachment(true, "NOPE"));
    EXPECT_FALSE(TFormMgrAttachmentEdit::RestoreAttachment(false, "B1")) << "the other account";
    // Removing for good sets flag 2 and leaves the row and its content "b" in the table.
    EXPECT_EQ(Rows("T", true), (QStringList{"B1 1 binned.doc flag=0 stamped null", "B2 2 binned.bin flag=2 stamped b"}));
    EXPECT_TRUE(Flag());

    // Removed in a buffer, saved, then restored: it shows again.
    Seed("A1", "T", 1, "a.doc");
    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);
    edit.DeleteAttachment("A1");
    edit.SaveAttachment();
    edit.LoadAttachment(false, "T", aftTask);
    EXPECT_FALSE(edit.LocateAttachment("A1"));
    TFormMgrAttachmentEdit::RestoreAttachment(false, "A1");
    // The restore changed the table and not the buffer, so the row becomes live here only after
    // another load.
    edit.LoadAttachment(false, "T", aftTask);
    EXPECT_TRUE(edit.LocateAttachment("A1"));
}

} // namespace

namespace {

// What a record's attachments should be after a save, kept beside the
// buffer by the property test.
struct TModelRow {
    // Kept in its stored form: the whole path for a link, the part below the attachment directory
    // for kind 1, the bare name for stored content.
    QString FileName;
    int Link = 0;
    // 0 for live and 1 for removed; a removed row stays in the model because it stays in the
    // table.
    int Flag = 0;
    QByteArray Content;
};

// Applies 120 random steps per account to a buffer and to a simple model side by side. At each
// save the table, read back through a fresh buffer and a direct query, has to match the model.
TEST_F(AttachmentEdit, RandomEditsSaveToWhatAFreshLoadShows)
{
    for (const bool cloud : {false, true}) {
        SCOPED_TRACE(cloud ? "cloud" : "local");
        QRandomGenerator random(cloud ? 11 : 7);
        const QString dir = Db(cloud).AttachmentFilePath();
        Seed("SEED0", "R", 0, "/seeded/link.txt", {}, 0, cloud);
        Seed("SEED2", "R", 2, "seeded.bin", QByteArray("seeded"), 0, cloud);
        QMap<QString, TModelRow> model{{"SEED0", {"/seeded/link.txt", 0, 0, {}}},
                                       {"SEED2", {"seeded.bin", 2, 0, "seeded"}}};
        TFormMgrAttachmentEdit edit;
        edit.LoadAttachment(cloud, "R", aftTask);
        // Edits pick their row from the live keys alone, since a removed row can no longer be
        // located in the buffer.
        const auto live = [&] {
            QStringList keys;
            for (auto it = model.cbegin(); it != model.cend(); ++it) {
                if (it->Flag == 0)
                    keys << it.key();
            }
            return keys;
        };
        const auto bytes = [&random] {
            // Gives one 64-bit number in base 36, at most 13 characters, repeated 1 to 40 times,
            // so the content is never empty and at most 520 bytes long.
            return QByteArray::number(random.generate64(), 36).repeated(1 + int(random.bounded(40)));
        };
        int saves = 0;
        for (int step = 0; step < 120; ++step) {
            // Putting the step number into the names keeps them distinct within an account, so no
            // two additions meet on the same file.
            const int n = step;
            const QStringList keys = live();
            const QString some = keys.isEmpty() ? QString() : keys.at(int(random.bounded(keys.size())));
            switch (random.bounded(7)) {
            case 0: {
                // No file is created at this path, because a link is stored without being read.
                const QString path = Home() + QStringLiteral("pick/link%1.txt").arg(n);
                model.insert(edit.AddAttachment(path, alFileLink), {path, 0, 0, {}});
                break;
            }
            case 1: {
                // The remainder spreads the copies over three folders; step 7 gives
                // "sub1/copy7.doc".
                const QString relative = QStringLiteral("sub%1/copy%2.doc").arg(n % 3).arg(n);
                model.insert(edit.AddAttachment(dir + relative, alUserPath), {relative, 1, 0, {}});
                break;
            }
            case 2: {
                const QByteArray content = bytes();
                WriteBytes(Home() + QStringLiteral("pick/stored%1.bin").arg(n), content);
                model.insert(edit.AddAttachment(Home() + QStringLiteral("pick/stored%1.bin").arg(n), alUserDB),
                             {QStringLiteral("stored%1.bin").arg(n), 2, 0, content});
                break;
            }
            case 3:
                if (!some.isEmpty()) {
                    edit.DeleteAttachment(some);
                    // The row stays in the model even if it was added since the last save: the
                    // save still has to write it, flagged as removed and with its content.
                    model[some].Flag = 1;
                }
                break;
            case 4:
                if (!some.isEmpty()) {
                    TModelRow& row = model[some];
                    const QString name = QStringLiteral("renamed%1.x").arg(n);
                    if (row.Link == alFileLink) {
                        row.FileName = Home() + "pick/" + name;
                        ASSERT_TRUE(edit.RenameAttachment(some, row.FileName));
                    } else if (row.Link == alUserPath) {
                        row.FileName = QStringLiteral("moved/") + name;
                        ASSERT_TRUE(edit.RenameAttachment(some, dir + row.FileName));
                    } else {
                        const QString extracted = FullFileName(edit, some);
                        // A slash in the full name means the row has been extracted. Then the file
                        // is moved within its folder and the full path is passed on; otherwise
                        // there is no file and the bare name is enough.
                        const QString target =
                            extracted.contains(u'/') ? QFileInfo(extracted).absolutePath() + u'/' + name : name;
                        if (target != name) {
                            ASSERT_TRUE(QFile::rename(extracted, target));
                        }
                        ASSERT_TRUE(edit.RenameAttachment(some, target));
                        row.FileName = name;
                    }
                }
                break;
            case 5:
                if (!some.isEmpty() && model[some].Link == alUserDB) {
                    // A change is told by size and modification time; the
                    // clock behind the latter may not move within a step.
                    QByteArray content = bytes();
                    // One extra byte makes the sizes differ: 26 new bytes over 26 old ones become
                    // 27.
                    if (content.size() == model[some].Content.size())
                        content += '+';
                    WriteBytes(edit.OpenAttachment(some), content);
                    model[some].Content = content;
                }
                break;
            default: {
                edit.SaveAttachment();
                ++saves;
                EXPECT_EQ(edit.SaveAttachment(), 0) << "step " << step << ": a second save writes nothing";
                TFormMgrAttachmentEdit fresh;
                fresh.LoadAttachment(cloud, "R", aftTask);
                QStringList loaded;
                const TMemData& data = *fresh.MemData();
                // Walking the slots reaches removed rows as well as live ones, and the expected
                // list holds both.
                for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
                    loaded << QStringLiteral("%1 %2 %3 %4")
                                  .arg(data.SlotText(slot, fresh.FAttachmentID->Index()),
                                       data.SlotText(slot, fresh.FFileName->Index()))
                                  .arg(data.SlotInt64(slot, fresh.FAttachmentLink->Index()))
                                  .arg(data.SlotInt64(slot, fresh.FDeleteFlag->Index()));
                }
                QStringList expected;
                for (auto it = model.cbegin(); it != model.cend(); ++it)
                    expected << QStringLiteral("%1 %2 %3 %4").arg(it.key(), it->FileName).arg(it->Link).arg(it->Flag);
                // The slots come in the buffer's order and the model in key order, so both lists
                // are sorted before they are compared.
                loaded.sort();
                expected.sort();
                // This has to be an assertion: further down the model is read with [], which would
                // quietly add an empty row for a key it does not know.
                ASSERT_EQ(loaded, expected) << "step " << step;
                // Content is read from the table directly, because loading a buffer does not bring
                // it along.
                TSQLiteAttachment table(&Db(cloud));
                table.LoadAttachmentFullField("R");
                for (table.Query().First(); !table.Query().Eof(); table.Query().Next()) {
                    const QString key = table.FAttachmentID->AsString();
                    if (model[key].Link == alUserDB) {
                        EXPECT_EQ(table.FFileBlob->AsBytes(), model[key].Content) << "step " << step;
                    } else {
                        EXPECT_TRUE(table.FFileBlob->IsNull());
                    }
                }
                EXPECT_EQ(fresh.SaveAttachment(), 0) << "step " << step << ": a fresh load holds what is stored";
            }
            }
        }
        // Guards against a run that checks next to nothing. One step in seven saves, so about 17
        // of the 120 are expected.
        EXPECT_GT(saves, 5);
    }
}

TEST_F(AttachmentEdit, AnExportKilledAtAnyMomentLeavesTheOldFileOrTheNewOne)
{
    // The contents differ in both letter and length, 307200 bytes against 204800, so a cut-off
    // file or a mixture of the two matches neither.
    const QByteArray first(300 * 1024, 'a');
    const QByteArray second(200 * 1024, 'b');
    WriteBytes(Home() + "pick/first.bin", first);
    WriteBytes(Home() + "pick/second.bin", second);
    TFormMgrAttachmentEdit edit;
    edit.LoadAttachment(false, "T", aftTask);
    const QString a = edit.AddAttachment(Home() + "pick/first.bin", alUserDB);
    const QString b = edit.AddAttachment(Home() + "pick/second.bin", alUserDB);
    const QString target = Home() + "out/file.bin";
    QDir().mkpath(Home() + "out");
    // The target exists before the first round, so even a child killed before its first export
    // leaves a complete file to find.
    edit.ExportAttachment(a, target);

    const int rounds = TestSupport::KillRounds(12, 2);
    QRandomGenerator random(3);
    for (int round = 0; round < rounds; ++round) {
        pid_t child = -1;
        {
            // The pause ends with this block and covers just the fork. A fork copies the calling
            // thread alone, so a lock held by another thread at that moment would stay locked in
            // the child forever.
            TestSupport::TDaemonPause pause(&FCenter);
            child = TestSupport::ForkChild([&] {
                // The loop has no end of its own; the kill stops it. Switching between b and a
                // makes each pass replace the other content.
                for (int i = 0;; ++i)
                    edit.ExportAttachment(i % 2 ? a : b, target, true);
            });
        }
        // Must come before the kill: with a process number of -1, kill would signal every process
        // the user is allowed to signal.
        ASSERT_GT(child, 0);
        ::usleep(useconds_t(2000 + random.bounded(30000)));
        ::kill(child, SIGKILL);
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. Waiting for it makes
        // sure that it is gone before the target is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray now = ReadBytes(target);
        EXPECT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
    }
}

} // namespace
