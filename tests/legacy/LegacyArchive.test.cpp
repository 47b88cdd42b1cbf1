/*
 * Builds small ZIP files in a temporary folder and checks how TLegacyArchive decodes entry names,
 * extracts, holds its limits and recognises a backup. A test describes entries with TZipMaker,
 * writes them through the fixture's Zip(), opens the result and extracts into Scratch(); a refusal
 * is expected as a TLegacyError. The limits are static state shared by all archives, so the
 * fixture resets them before and after each test.
 */
#include "core/CodePage.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "legacy/LegacyArchive.h"
#include "support/ZipMaker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Contents that the backup check accepts. Rejected cases reuse it under a wrong entry name or
// place, so that only the name can be the reason for the refusal.
const QByteArray GoodIni = "[BackOption]\r\nFlag={22E55988-FD60-4DDF-923E-EEF4BB612CD2}\r\n";

// Every path under a folder with its size, for before/after comparisons.
QStringList FileSet(const QString& AFolder)
{
    QStringList set;
    // Hidden and System make the listing include dot files, fifos and dangling links, which a
    // plain listing would leave out.
    QDirIterator it(AFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        set << it.filePath() + QLatin1Char(':') + QString::number(it.fileInfo().size());
    }
    // The iterator promises no order, so the list is sorted to make two snapshots comparable.
    set.sort();
    return set;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // An empty initialiser restores the default limits, whatever an earlier test set.
        TLegacyArchive::SetLimits({});
        // A planted file beside the scratch folder that no entry may touch.
        QFile marker(FDir.filePath(QStringLiteral("evil")));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("marker");
        marker.close();
        // Scratch lies two levels below FDir, so "../../evil" seen from it is the marker, while
        // "../evil" would appear as a new file Template/evil. Both places are covered by FileSet.
        ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("Template/scratch")));
    }
    void TearDown() override { TLegacyArchive::SetLimits({}); }
    QString Scratch() const { return FDir.filePath(QStringLiteral("Template/scratch")); }
    QString Zip(const TZipMaker& AZip, const QString& AName = QStringLiteral("backup.zip"))
    {
        const QString file = FDir.filePath(AName);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        // With the default name, each call replaces the previous archive.
        EXPECT_TRUE(AZip.Write(file));
        return file;
    }
    QTemporaryDir FDir;
};

} // namespace

TEST_F(ArchiveTest, HostileEntriesAreRefusedAndNothingLeavesTheScratchFolder)
{
    struct TCase {
        const char* Name;
        std::function<void(TZipMaker&)> Make;
    };
    // The literal "a\x01" "b" is split because a hex escape would otherwise take the b as a
    // further digit. The link points from the scratch folder at the marker itself. The last case
    // loops from 0 to 100000 inclusive, which gives 100,001 entries besides the GTD.mdb that every
    // case starts with.
    const std::vector<TCase> cases{
        {"../evil", [](TZipMaker& z) { z.Add("../evil", "x"); }},
        {"/abs", [](TZipMaker& z) { z.Add("/abs", "x"); }},
        {"C:\\evil", [](TZipMaker& z) { z.Add("C:\\evil", "x"); }},
        {"..\\evil", [](TZipMaker& z) { z.Add("..\\evil", "x"); }},
        {"a/../../evil", [](TZipMaker& z) { z.Add("a/../../evil", "x"); }},
        {"control character", [](TZipMaker& z) { z.Add("a\x01" "b", "x"); }},
        {"link", [](TZipMaker& z) { z.Add("link", "../../evil").UnixMode = S_IFLNK | 0777; }},
        {"fifo", [](TZipMaker& z) { z.Add("fifo").UnixMode = S_IFIFO | 0644; }},
        {"encrypted", [](TZipMaker& z) { z.Add("secret", "xxxxxxxxxxxxxxx").Encrypted = true; }},
        {"twice", [](TZipMaker& z) { z.Add("GTD.mdb", "a"); z.Add("GTD.mdb", "b"); }},
        {"100,001 entries", [](TZipMaker& z) {
             for (int i = 0; i <= 100000; ++i)
                 z.Add(QByteArray::number(i));
         }},
    };
    // Taken once, before any archive is written; every case is compared with this same state.
    const QStringList outside = FileSet(FDir.path());
    for (const TCase& c : cases) {
        TZipMaker zip;
        zip.Add("GTD.mdb", "ok");
        c.Make(zip);
        const QString file = Zip(zip);
        // Opening and extracting share one try block, since a refusal may come from either step.
        try {
            TLegacyArchive archive(file);
            archive.ExtractAll(Scratch());
            ADD_FAILURE() << c.Name << ": not refused";
        } catch (const TLegacyError& e) {
            SUCCEED() << e.Message().toStdString();
        }
        QStringList now = FileSet(FDir.path());
        // Ignores what was extracted below the scratch folder and the archive itself; every other
        // path must be as it was, with the same size.
        now.removeIf([&](const QString& APath) { return APath.startsWith(Scratch() + QLatin1Char('/')) || APath.startsWith(file + QLatin1Char(':')); });
        QStringList before = outside;
        before.removeIf([&](const QString& APath) { return APath.startsWith(file + QLatin1Char(':')); });
        EXPECT_EQ(now, before) << c.Name;
        // Gives the next case an empty scratch folder, so files left by one refusal cannot
        // influence another.
        QDir(Scratch()).removeRecursively();
        QDir().mkpath(Scratch());
    }
    // FileSet compares only paths and sizes, so six other bytes in the marker would go unnoticed
    // there; the contents are therefore read as well.
    QFile marker(FDir.filePath(QStringLiteral("evil")));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), QByteArray("marker"));
}

TEST_F(ArchiveTest, EntryLongerThanDeclaredStopsAtItsDeclaredSize)
{
    TZipMaker zip;
    // Ten million bytes that deflate to very little, while the header declares 1024. Extraction
    // must fail, and whatever was written by then may not exceed the declared size; no file at all
    // is also accepted.
    auto& e = zip.Add("big.bin", QByteArray(10 * 1000 * 1000, 'z'));
    e.Deflate = true;
    e.DeclaredSize = 1024;
    TLegacyArchive archive(Zip(zip));
    EXPECT_THROW(archive.ExtractAll(Scratch()), TLegacyError);
    const QFileInfo written(Scratch() + QStringLiteral("/big.bin"));
    EXPECT_LE(written.exists() ? written.size() : 0, 1024);
}

TEST_F(ArchiveTest, TotalCapIsHeld)
{
    TLegacyArchive::TLimits limits;
    limits.MaxTotalBytes = 1000;
    TLegacyArchive::SetLimits(limits);
    TZipMaker zip;
    // Each entry fits the cap of 1000 bytes alone, but 600 + 600 = 1200 does not: the cap counts
    // over the whole archive, and b must not be left behind.
    zip.Add("a", QByteArray(600, 'a'));
    zip.Add("b", QByteArray(600, 'b'));
    TLegacyArchive archive(Zip(zip));
    EXPECT_THROW(archive.ExtractAll(Scratch()), TLegacyError);
    EXPECT_FALSE(QFile::exists(Scratch() + QStringLiteral("/b")));
}

TEST_F(ArchiveTest, EntryNamesInGbkUtf8AndTheUnicodePathField)
{
    const QString name = QStringLiteral("文件/计划.doc");
    const QByteArray gbk = ToGB18030(name);
    TZipMaker zip;
    zip.Add(gbk, "gbk");
    zip.Add(TZipMaker::Utf8(QStringLiteral("文件/总结.doc")), "utf8").Utf8Flag = true;
    // The raw name says nothing useful; the field's checksum matches it.
    auto& field = zip.Add("xxxx/xx.doc", "field");
    field.Extra = TZipMaker::UnicodePath("xxxx/xx.doc", QStringLiteral("文件/日记.doc"));
    // A field whose checksum does not match is ignored: GBK is used.
    const QByteArray raw = ToGB18030(QStringLiteral("文件/旧.doc"));
    zip.Add(raw, "stale").Extra = TZipMaker::UnicodePath("other", QStringLiteral("wrong.doc"));
    zip.Add("Files\\sub\\a.txt", "backslash");
    TLegacyArchive archive(Zip(zip));
    // Entry indexes follow the order of the Add calls. The last name also shows that backslashes
    // become forward slashes.
    EXPECT_EQ(archive.EntryName(0), name);
    EXPECT_EQ(archive.EntryName(1), QStringLiteral("文件/总结.doc"));
    EXPECT_EQ(archive.EntryName(2), QStringLiteral("文件/日记.doc"));
    EXPECT_EQ(archive.EntryName(3), QStringLiteral("文件/旧.doc"));
    EXPECT_EQ(archive.EntryName(4), QStringLiteral("Files/sub/a.txt"));
    archive.ExtractAll(Scratch());
    QFile f(Scratch() + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("gbk"));
    // Mode 0600. Qt reports the owner's bits a second time as the current user's, hence both sets
    // of flags.
    EXPECT_EQ(QFileInfo(f).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // Mode 0700, for a folder that has no entry of its own and exists only because a.txt needed
    // it.
    EXPECT_EQ(QFileInfo(Scratch() + QStringLiteral("/Files/sub")).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_TRUE(QFile::exists(Scratch() + QStringLiteral("/Files/sub/a.txt")));
}

TEST_F(ArchiveTest, BackupCheck)
{
    const QString illegal = LoadResString(LanguageCtr_DataMgr::sdxBackDataFileError);
    struct TCase {
        const char* Name;
        std::function<void(TZipMaker&)> Make;
        bool Accepted;
    };
    // The entry must be a file at the archive's root, with the flag in the [BackOption] section.
    // Upper and lower case do not matter, neither in the entry's name nor in its contents.
    const std::vector<TCase> cases{
        {"valid", [](TZipMaker& z) { z.Add("BackOption.ini", GoodIni); }, true},
        {"flag in lower case", [](TZipMaker& z) { z.Add("backoption.INI", GoodIni.toLower()); }, true},
        {"missing", [](TZipMaker& z) { z.Add("Other.ini", GoodIni); }, false},
        {"a folder of that name", [](TZipMaker& z) { z.Add("BackOption.ini/"); }, false},
        {"in a subfolder", [](TZipMaker& z) { z.Add("sub/BackOption.ini", GoodIni); }, false},
        {"wrong flag", [](TZipMaker& z) { z.Add("BackOption.ini", "[BackOption]\r\nFlag={00000000-FD60-4DDF-923E-EEF4BB612CD2}\r\n"); }, false},
        {"no flag", [](TZipMaker& z) { z.Add("BackOption.ini", "[Other]\r\nFlag={22E55988-FD60-4DDF-923E-EEF4BB612CD2}\r\n"); }, false},
    };
    for (const TCase& c : cases) {
        TZipMaker zip;
        zip.Add("GTD.mdb", "x");
        c.Make(zip);
        TLegacyArchive archive(Zip(zip, QStringLiteral("Backup.ZIP")));
        if (c.Accepted) {
            EXPECT_NO_THROW(archive.CheckBackupFile()) << c.Name;
        } else {
            try {
                archive.CheckBackupFile();
                ADD_FAILURE() << c.Name << ": accepted";
            } catch (const TLegacyError& e) {
                // Every rejected case must give this one message, so a different TLegacyError
                // raised on the way does not pass as a refusal.
                EXPECT_EQ(e.Message(), illegal) << c.Name;
            }
        }
    }
    // Not a ZIP file at all: the reader's own error.
    QFile junk(FDir.filePath(QStringLiteral("junk.zip")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip");
    junk.close();
    EXPECT_THROW(TLegacyArchive(junk.fileName()), TLegacyError);
}
