// Backups and damaged data, over the registration main() uses: an account
// whose data is known damaged is not backed up (the automatic backup skips
// it and says so once a run, 备份数据 refuses it naming the file), so the
// automatic backup from before the damage outlives every rotation and the
// damage box offers it, passing over newer files that are no sound backup;
// a file refused as a backup is told by its name and why. Backups at work:
// the window answers while a backup is checked, the check needs no room in
// the program folder, a full disk is told as such, an unusable folder of
// the automatic backups once a run; the damage box shows before any backup
// is checked; 还原数据 keeps the replaced files and proposes the backup's
// own account.
#include "core/recovery/BackupVerdicts.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "platform/SqlCipher.h"
#include "BackupCheckerSeam.h"
#include "LooksCheck.h"
#include "ProgramFixture.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTreeView>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>

#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace ProgramFixture;

namespace {

const QString Cloud = QStringLiteral("云同步帐户");
const QString Local = QStringLiteral("本地帐户");
// What the first box of damage met ends with: the next start offers 继续.
const QString NextStart =
    QStringLiteral("\n\n不用备份也可以：再次启动程序时会提示这个数据库，点“继续”即修复它（无法修复的则放到一边），然后照常启动。");

QByteArray FileHash(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The hash of every database file below the folder, by its path there.
QMap<QString, QByteArray> DatabaseHashes(const QString& AFolder)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(AFolder, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        hashes.insert(QDir(AFolder).relativeFilePath(path), FileHash(path));
    }
    return hashes;
}

const QString KnowledgeRow = QStringLiteral(
    "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, DocType, Encrypte, "
    "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, :b, NULL, :o, 25, 0, 0, 0, 1700000000, 1700000000, 0)");

// Writes a document with a large body; answers a page in the middle of the
// body's overflow pages, which only a read of that body reads (the file is
// vacuumed first, so the row takes new pages at its end, in order).
qint64 AddLargeDocument(const QString& AFile, const QString& AKey, const QString& ASubject)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    db.ExecScript(QStringLiteral("VACUUM;"));
    const qint64 before = PageCount(db);
    Platform::TSqlStatement st(db, KnowledgeRow);
    st.BindAll({{QStringLiteral("k"), AKey},
                {QStringLiteral("s"), ASubject},
                {QStringLiteral("b"), QStringLiteral("<p>") + QStringLiteral("长篇正文的一段。").repeated(2500) + QStringLiteral("</p>")},
                {QStringLiteral("o"), 1}});
    st.Execute();
    const qint64 added = PageCount(db) - before;
    EXPECT_GE(added, 32);
    return before + added / 2;
}

// A backup file of the three database files as the program lays them out,
// whatever they hold.
void WriteBackup(const QString& ATarget, const std::array<QString, 3>& AFiles, const QString& AVersion = {})
{
    QFile out(ATarget);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ATarget.toStdString();
    TDateMgrBackupRestore::WriteBackupFile(out, 1796000000, AVersion, AFiles);
}

// The automatic backups of the folder, by name.
QStringList Backups(const QString& AFolder)
{
    QStringList names = QDir(AFolder).entryList({QStringLiteral("*.bak")}, QDir::Files);
    names.sort();
    return names;
}

// The real box of a request, looked at; its picture is saved when
// DAYMARK_SCREENS_DIR names a folder.
void LookAt(const TMessageBoxRequest& ARequest, const QString& APicture)
{
    const std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(ARequest);
    TestSupport::CheckLooks(box.get(), APicture);
    box->close();
}

// The check of backups held until the test lets it go (the seam of the
// check). A check that ran on the window's thread would keep the test from
// ever letting it go: it goes by itself after a while then.
class THeldChecker : public IBackupChecker {
public:
    TBackupVerdict Check(const TBackupCheckJob& AJob, TBackupCheckState& AState) override
    {
        {
            std::unique_lock<std::mutex> lock(FLock);
            ++FStarted;
            FHolding = true;
            FReleasedChanged.wait_for(lock, std::chrono::seconds(5), [this] { return FReleased; });
            FHolding = false;
        }
        return TBackupChecker().Check(AJob, AState);
    }
    // A check waits for the test now.
    bool Holding()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FHolding;
    }
    int Started()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FStarted;
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FReleased = true;
        FReleasedChanged.notify_all();
    }
    void Hold()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FReleased = false;
    }

private:
    std::mutex FLock;
    std::condition_variable FReleasedChanged;
    int FStarted = 0;
    bool FHolding = false;
    bool FReleased = false;
};

// Installs the checker for its lifetime.
class TScopedChecker {
public:
    explicit TScopedChecker(IBackupChecker& AChecker) { SetBackupChecker(&AChecker); }
    ~TScopedChecker() { SetBackupChecker(nullptr); }
    TScopedChecker(const TScopedChecker&) = delete;
    TScopedChecker& operator=(const TScopedChecker&) = delete;
};

// The test's boxes, with a look at each request as it is shown.
class TWatchedBoxes : public IMessageBoxes {
public:
    TWatchedBoxes(IMessageBoxes& ABoxes, std::function<void(const TMessageBoxRequest&)> AOnShow)
        : FBoxes(ABoxes), FOnShow(std::move(AOnShow))
    {
        SetMessageBoxes(this);
    }
    ~TWatchedBoxes() override { SetMessageBoxes(&FBoxes); }
    int Show(const TMessageBoxRequest& ARequest) override
    {
        FOnShow(ARequest);
        return FBoxes.Show(ARequest);
    }

private:
    IMessageBoxes& FBoxes;
    std::function<void(const TMessageBoxRequest&)> FOnShow;
};

constexpr qint64 MiB = qint64(1) << 20;

// A small disk of the test's own mounted on a folder: a tmpfs, which root
// may mount; Mounted() is false where the test may not.
class TSmallDisk {
public:
    TSmallDisk(const QString& AFolder, qint64 ABytes) : FFolder(AFolder)
    {
        QDir().mkpath(AFolder);
        FMounted = ::mount("daymark", QFile::encodeName(AFolder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           QByteArray("mode=0700,size=" + QByteArray::number(ABytes)).constData())
                   == 0;
    }
    ~TSmallDisk()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    // Makes the disk as large as what it holds and AFreeBytes more.
    bool LeaveFree(qint64 AFreeBytes)
    {
        struct statvfs disk {};
        if (::statvfs(QFile::encodeName(FFolder).constData(), &disk) != 0)
            return false;
        const qint64 used = qint64(disk.f_blocks - disk.f_bfree) * qint64(disk.f_frsize);
        return ::mount("daymark", QFile::encodeName(FFolder).constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                       QByteArray("size=" + QByteArray::number(used + AFreeBytes)).constData())
               == 0;
    }

private:
    QString FFolder;
    bool FMounted = false;
};

// An attachment of that many bytes that do not compress, written outside
// the program into the account's attachment database.
void AddAttachment(const QString& AFile, const QString& AKey, qint64 ABytes)
{
    QByteArray blob(int(ABytes), Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(blob.data()), blob.size() / 4);
    Exec(AFile,
         QStringLiteral("INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, FileBlob, AttachmentLink, "
                        "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :k, 1, :n, :b, 2, 0, 0, 0, 1)"),
         {{QStringLiteral("k"), AKey}, {QStringLiteral("n"), AKey + QStringLiteral(".pdf")}, {QStringLiteral("b"), blob}});
}

// What a killed or failed backup may leave beside its file.
QStringList Strays(const QString& AFolder)
{
    return QDir(AFolder).entryList({QStringLiteral("*.daymark-*")}, QDir::Files | QDir::Dirs | QDir::Hidden);
}

class DamagedBackups : public TProgramTest {
protected:
    QString Path(const QString& ARelative) const { return Home() + QLatin1Char('/') + ARelative; }

    // 备份数据 of the account into the file, as a person does it.
    void BackupFromTheMenu(TFmDaymarkMain& AMain, bool ACloudAccount, const QString& AFile)
    {
        Dialogs.PushAnswer({AFile});
        PickAccountOnce(ACloudAccount);
        ClickMenuItem(AMain.bsiData, AMain.brbBackup);
    }

    // Shows the knowledge workspace and clicks the document.
    void OpenDocument(const QString& AKey)
    {
        auto* workspace = Open<TFmKnowledge>(nviKnowledge);
        ASSERT_NE(workspace, nullptr);
        ClickIndex(workspace->FFamKnowledgeTreeView->tvKnowledge,
                   workspace->FFamKnowledgeTreeView->Model()->IndexOf(true, AKey));
    }
};

} // namespace

// The cloud account's Knowledge.db is damaged in a document's body. While
// nothing has read it, a backup of the account is written, fails its
// check and is not kept (told by 备份数据), and the damage it found is
// recorded (Config/Damage.ini): the automatic backups of the run refuse
// the account without writing it (told once a run). The next start tells
// it, and its 继续 cannot repair the file (something of the scratch file's
// name is in the way); that run reads the document, ends and records it
// too; the start after tells both, and its 继续 cannot repair the file
// either, so the damage stands: through ten
// intervals of the automatic backup the cloud account is not backed up
// (the local one is, and rotates), which is told once; 备份数据 of the
// cloud account is refused naming the damaged file. The cloud account's
// backup from before the damage is kept, byte for byte, and the next
// start's box offers it, passing over a newer file written of the damaged
// data (as a backup left unchecked would have been); restored from it, the
// account is backed up again.
TEST_F(DamagedBackups, ADamagedAccountIsNotBackedUpAndItsBackupFromBeforeTheDamageIsOffered)
{
    RunProgram([](TFmDaymarkMain&) {});
    const QString task = Path(QStringLiteral("Data/Cloud/Task.db"));
    const QString knowledge = Path(QStringLiteral("Data/Cloud/Knowledge.db"));
    const QString attachment = Path(QStringLiteral("Data/Cloud/Attachment.db"));
    Exec(knowledge, KnowledgeRow,
         {{"k", "DOC1"}, {"s", QStringLiteral("另一篇")}, {"b", QStringLiteral("<p>短</p>")}, {"o", 2}});
    const qint64 bodyPage = AddLargeDocument(knowledge, QStringLiteral("DOC0"), QStringLiteral("长文档"));
    const QString cloudFolder = Path(QStringLiteral("AutoBakDirectory/") + Cloud);
    const QString localFolder = Path(QStringLiteral("AutoBakDirectory/") + Local);

    // The automatic backup an interval after the start, before the damage.
    RunProgram([&](TFmDaymarkMain& AMain) { NextBackupInterval(AMain); });
    ASSERT_EQ(Backups(cloudFolder), QStringList{QStringLiteral("Bak_2026_12_14_11_00_00.bak")});
    const QString good = cloudFolder + QStringLiteral("/Bak_2026_12_14_11_00_00.bak");
    const QByteArray goodHash = FileHash(good);

    // Damage that nothing has read yet: the backup is written, found
    // damaged by its check and not kept; the automatic ones refuse it.
    TestSupport::DamagePage(knowledge, bodyPage);
    const QString manual = Root.filePath(QStringLiteral("云同步帐户备份.bak"));
    const QString skipped =
        QStringLiteral("云同步帐户的数据库“%1”已损坏，它的备份无法还原，所以自动备份没有备份这个帐户；“%2”中以前的自动备份都保留着。"
                       "请用其中一个还原这个帐户（“数据”菜单的“还原数据”）。程序这次运行期间不再提示。")
            .arg(knowledge, cloudFolder);
    Boxes.Boxes = {};
    QStringList found;
    RunProgram([&](TFmDaymarkMain& AMain) {
        Dialogs.PushAnswer({manual});
        PickAccountOnce(true);
        ClickMenuItem(AMain.bsiData, AMain.brbBackup);
        NextBackupInterval(AMain);
        NextBackupInterval(AMain);
        found = Boxes.Boxes.Texts();
    });
    EXPECT_EQ(found, (QStringList{QStringLiteral("备份数据失败，错误信息：备份“%1”写好后经检查，其中的Knowledge.db已损坏，这个"
                                                 "备份无法还原，没有保留。云同步帐户的数据库“%2”可能已损坏，请用以前的备份"
                                                 "还原这个帐户（“数据”菜单的“还原数据”）。")
                                      .arg(manual, knowledge),
                                  skipped}));
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 2);
    LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("BackupCheckFailed.png"));
    EXPECT_FALSE(QFileInfo::exists(manual));
    EXPECT_EQ(Backups(cloudFolder), QStringList{QFileInfo(good).fileName()});

    // The damage found by the backup, told by the next start: 继续, the
    // repair refused; then met and recorded by the run that reads the
    // document.
    const QString scratch = knowledge + QStringLiteral(".repair-new");
    ASSERT_TRUE(QDir().mkpath(scratch));
    Boxes.Boxes = {};
    EXPECT_EQ(Start([&](TFmDaymarkMain&) { OpenDocument(QStringLiteral("DOC0")); }), 1);
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 3) << Boxes.Boxes.Texts().join('\n').toStdString();
    EXPECT_TRUE(Boxes.Boxes.Asked.at(0).Text.startsWith(
        QStringLiteral("上次运行时，备份后的检查发现数据库“%1”已损坏。\n\n").arg(knowledge)))
        << Boxes.Boxes.Asked.at(0).Text.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini"))));
    // What a backup left unchecked made of the damaged data meanwhile.
    const QString unchecked = cloudFolder + QStringLiteral("/Bak_2026_12_14_12_22_00.bak");
    WriteBackup(unchecked, {task, knowledge, attachment});

    // 继续 (the notice's default), the repair refused, ten intervals, then
    // 备份数据 of the cloud account.
    Boxes.Boxes = {};
    QStringList told;
    QStringList backupRefused;
    QStringList localBackups;
    EXPECT_EQ(Start([&](TFmDaymarkMain& AMain) {
                  ASSERT_EQ(Boxes.Boxes.Asked.size(), 2) << "the notice and the repair's failure";
                  for (int i = 0; i < 10; ++i) {
                      NextBackupInterval(AMain);
                      if (i == 0)
                          localBackups = Backups(localFolder);
                  }
                  told = Boxes.Boxes.Texts().mid(2);
                  Dialogs.PushAnswer({manual});
                  PickAccountOnce(true);
                  ClickMenuItem(AMain.bsiData, AMain.brbBackup);
                  backupRefused = Boxes.Boxes.Texts().mid(2 + told.size());
              }),
              0);
    EXPECT_EQ(told, QStringList{skipped});
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 4);
    EXPECT_EQ(Boxes.Boxes.Asked.at(2).Caption, QStringLiteral("错误"));
    LookAt(Boxes.Boxes.Asked.at(2), QStringLiteral("AutoBackupOfDamagedData.png"));
    EXPECT_EQ(backupRefused,
              QStringList{QStringLiteral("备份数据失败，错误信息：云同步帐户的数据库“%1”已损坏，它的备份无法还原，所以不备份这个帐户。"
                                         "请先用以前的备份还原这个帐户（“数据”菜单的“还原数据”）。")
                              .arg(knowledge)});
    LookAt(Boxes.Boxes.Asked.at(3), QStringLiteral("BackupOfDamagedData.png"));
    EXPECT_FALSE(QFileInfo::exists(manual));
    EXPECT_EQ(Backups(cloudFolder), (QStringList{QFileInfo(good).fileName(), QFileInfo(unchecked).fileName()}));
    EXPECT_EQ(FileHash(good), goodHash);
    // The local account is backed up and rotated as always.
    EXPECT_EQ(localBackups, (QStringList{QStringLiteral("Bak_2026_12_14_11_00_00.bak"), QStringLiteral("Bak_2026_12_14_12_00_00.bak"),
                                         QStringLiteral("Bak_2026_12_14_13_00_00.bak"), QStringLiteral("Bak_2026_12_14_14_00_00.bak")}));
    EXPECT_EQ(Backups(localFolder), (QStringList{QStringLiteral("Bak_2026_12_14_19_00_00.bak"), QStringLiteral("Bak_2026_12_14_20_00_00.bak"),
                                                 QStringLiteral("Bak_2026_12_14_21_00_00.bak"), QStringLiteral("Bak_2026_12_14_22_00_00.bak"),
                                                 QStringLiteral("Bak_2026_12_14_23_00_00.bak")}));

    // The next start's box offers the backup from before the damage and
    // restores it; the account is then backed up again.
    ASSERT_TRUE(QDir(scratch).removeRecursively());
    Boxes.Boxes = {};
    Dialogs = {};
    Boxes.Boxes.PushAnswer(idYes);
    Dialogs.PushAnswer({good});
    int runs = 0;
    QString body;
    EXPECT_EQ(Start([&](TFmDaymarkMain& AMain) {
                  ++runs;
                  OpenDocument(QStringLiteral("DOC0"));
                  body = qobject_cast<TFmKnowledge*>(AMain.Workspace(nviKnowledge))->FFamHtmlEditor->wbHTML->toPlainText();
                  NextBackupInterval(AMain);
              }),
              0);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(body.contains(QStringLiteral("长篇正文的一段。"))) << body.left(100).toStdString();
    ASSERT_GE(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
    // The box names the newest backup, not checked yet (it shows before
    // any check); "还原数据…" checks it, and the file dialog proposes the
    // one that passes.
    const QString offer =
        QStringLiteral("上次运行时，备份后的检查发现数据库“%1”已损坏。\n上次运行时，读取知识“长文档”时发现数据库“%1”已损坏，"
                       "程序因此退出。\n\n云同步帐户最新的备份是"
                       "2026-12-14 12:22:00的自动备份“%2”。点“还原数据…”可以用它或您另选的备份文件还原这个帐户：先检查备份，"
                       "再把帐户现在的数据文件移到“%3”中新建的文件夹里保留，然后用还原的数据启动程序。")
            .arg(knowledge, unchecked, Path(QStringLiteral("Data/Cloud")));
    EXPECT_TRUE(Boxes.Boxes.Asked.at(0).Text.startsWith(offer)) << Boxes.Boxes.Asked.at(0).Text.toStdString();
    LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("DamagedRestoreOfferSound.png"));
    ASSERT_EQ(Dialogs.Asked.size(), 1);
    EXPECT_EQ(Dialogs.Asked.at(0).FileName, QFileInfo(good).fileName());
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini"))));
    EXPECT_EQ(Backups(cloudFolder), (QStringList{QFileInfo(good).fileName(), QFileInfo(unchecked).fileName(),
                                                 QStringLiteral("Bak_2026_12_15_00_00_00.bak")}));
}

// 还原数据 of a file that is no sound backup of this program: the box says
// "非法的数据备份文件", names the file and says why, for a text file named
// .bak, a backup whose knowledge database is damaged, a backup of another
// installation (another database key) and one of another version whose
// data this one cannot take; the account stays as it was.
TEST_F(DamagedBackups, ARefusedBackupFileIsToldByItsNameAndWhy)
{
    RunProgram([](TFmDaymarkMain&) {});
    const QString made = Root.filePath(QStringLiteral("made"));
    ASSERT_TRUE(QDir().mkpath(made));
    const auto copyOf = [&](const QString& AName, const QString& ACopy) {
        const QString copy = made + QLatin1Char('/') + ACopy;
        TestSupport::CopyFile(Path(QStringLiteral("Data/Local/")) + AName, copy);
        return copy;
    };
    const QString task = copyOf(QStringLiteral("Task.db"), QStringLiteral("Task.db"));
    const QString knowledge = copyOf(QStringLiteral("Knowledge.db"), QStringLiteral("Knowledge.db"));
    const QString attachment = copyOf(QStringLiteral("Attachment.db"), QStringLiteral("Attachment.db"));

    const QString notes = Root.filePath(QStringLiteral("会议记录.bak"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("会议记录\n明天九点，三楼会议室\n").toUtf8());
    }
    const QString damagedKnowledge = copyOf(QStringLiteral("Knowledge.db"), QStringLiteral("damaged-Knowledge.db"));
    TestSupport::DamagePage(damagedKnowledge, RootPage(damagedKnowledge, QStringLiteral("Knowledge")));
    const QString damaged = Root.filePath(QStringLiteral("本地帐户2026-12-13备份数据文件.bak"));
    WriteBackup(damaged, {task, damagedKnowledge, attachment});
    std::array<QString, 3> rekeyed;
    for (size_t i = 0; i < rekeyed.size(); ++i) {
        rekeyed[i] = copyOf(TDateMgrBackupRestore::DatabaseNames()[i], QStringLiteral("other-") + TDateMgrBackupRestore::DatabaseNames()[i]);
        Platform::TSqlDatabase db;
        db.Open(rekeyed[i], TDMSQLite::DatabaseKey());
        Platform::RekeyDatabase(db, QByteArrayLiteral("the key of another installation"));
    }
    const QString otherKey = Root.filePath(QStringLiteral("别人的备份.bak"));
    WriteBackup(otherKey, rekeyed);
    // A backup cut short inside its Knowledge.db (not written or copied to
    // its end).
    const QString cut = Root.filePath(QStringLiteral("复制了一半的备份.bak"));
    WriteBackup(cut, {task, knowledge, attachment});
    {
        const auto sectionBytes = [](const QString& AFile) {
            const qint64 size = QFileInfo(AFile).size();
            return 8 + size + 4 * ((size + 32767) / 32768);
        };
        QFile file(cut);
        ASSERT_TRUE(file.resize(4 + 76 + 8 + 4 + sectionBytes(task) + 8 + QFileInfo(knowledge).size() / 2));
    }
    const QString newerTask = copyOf(QStringLiteral("Task.db"), QStringLiteral("newer-Task.db"));
    Exec(newerTask, QStringLiteral("DROP TABLE Dream"));
    const QString otherVersion = Root.filePath(QStringLiteral("新版本的备份.bak"));
    WriteBackup(otherVersion, {newerTask, knowledge, attachment}, QStringLiteral("9.2"));

    const struct {
        const char* Name;
        QString File;
        QString Why;
    } cases[] = {
        {"a text file named .bak", notes, QStringLiteral("这个文件不是本程序的数据备份文件")},
        {"a damaged backup", damaged, QStringLiteral("备份已损坏：其中的Knowledge.db已损坏")},
        {"a backup cut short", cut,
         QStringLiteral("备份不完整：文件在其中的Knowledge.db中间就结束了（没有写完或没有复制完）")},
        {"another installation's backup", otherKey,
         QStringLiteral("它是另一个用户或另一个安装的备份：其中的数据库用另一个数据库密钥加密，本程序无法打开")},
        {"another version's backup", otherVersion, QStringLiteral("它是另一个版本（9.2）的程序做的备份，这个版本无法使用其中的数据")},
    };
    RunProgram([&](TFmDaymarkMain& AMain) {
        int picture = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            const QMap<QString, QByteArray> before = DatabaseHashes(Path(QStringLiteral("Data/Local")));
            const qsizetype asked = Boxes.Boxes.Asked.size();
            Dialogs.PushAnswer({c.File});
            PickAccountOnce(false);
            ClickMenuItem(AMain.bsiData, AMain.brbRestore);
            ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
            const TMessageBoxRequest& box = Boxes.Boxes.Asked.last();
            EXPECT_EQ(box.Text, QStringLiteral("非法的数据备份文件：“%1”\n%2。").arg(c.File, c.Why));
            EXPECT_EQ(box.Caption, QStringLiteral("错误"));
            EXPECT_EQ(box.Icon, TMsgIcon::Error);
            LookAt(box, QStringLiteral("RefusedBackup%1.png").arg(++picture));
            EXPECT_EQ(DatabaseHashes(Path(QStringLiteral("Data/Local"))), before);
        }
    });
}

// The window's event loop goes on while a backup is checked: an event
// posted once the backup runs is handled while its check (held by the
// check's seam) waits, for the automatic backup of both accounts (no window
// shows: the user works on) and for 备份数据 (its progress window shows,
// modal, over the windows of the data). The backups then take their names,
// pass the check a restore makes, and leave nothing beside them.
TEST_F(DamagedBackups, TheWindowAnswersWhileABackupIsChecked)
{
    RunProgram([](TFmDaymarkMain&) {});
    THeldChecker held;
    const TScopedChecker installed(held);
    const QString manual = Root.filePath(QStringLiteral("本地帐户备份.bak"));
    struct TLook {
        bool Done = false;
        bool WhileHeld = false;
        QString Modal;
    };
    std::array<TLook, 2> looks;
    std::function<void()> look;
    int round = 0;
    look = [&] {
        TLook& now = looks[size_t(round)];
        if (now.Done)
            return;
        // The backup has not come to its check yet: look again.
        if (!held.Holding() && held.Started() == 2 * round) {
            QTimer::singleShot(5, Main, look);
            return;
        }
        now.Done = true;
        now.WhileHeld = held.Holding();
        if (QWidget* modal = QApplication::activeModalWidget()) {
            now.Modal = QString::fromLatin1(modal->metaObject()->className());
            TestSupport::CheckLooks(modal->window(), QStringLiteral("BackupProgress.png"));
        }
        held.Release();
    };
    QStringList told;
    RunProgram([&](TFmDaymarkMain& AMain) {
        QTimer::singleShot(0, &AMain, look);
        NextBackupInterval(AMain);
        ++round;
        held.Hold();
        QTimer::singleShot(0, &AMain, look);
        BackupFromTheMenu(AMain, false, manual);
        told = Boxes.Boxes.Texts();
    });
    EXPECT_TRUE(looks[0].WhileHeld) << "the automatic backup";
    EXPECT_EQ(looks[0].Modal, QString());
    EXPECT_TRUE(looks[1].WhileHeld) << "备份数据";
    EXPECT_EQ(looks[1].Modal, QStringLiteral("TFmSingleProgress"));
    EXPECT_EQ(told, QStringList{QStringLiteral("数据备份成功")});
    const QStringList made = {Path(QStringLiteral("AutoBakDirectory/") + Cloud + QStringLiteral("/Bak_2026_12_14_11_00_00.bak")),
                              Path(QStringLiteral("AutoBakDirectory/") + Local + QStringLiteral("/Bak_2026_12_14_11_00_00.bak")),
                              manual};
    for (const QString& file : made) {
        TDateMgrBackupRestore check;
        EXPECT_EQ(check.CheckBackupFile(file.contains(Cloud), file), rrSuccess) << check.FailureReason().toStdString();
        EXPECT_TRUE(Strays(QFileInfo(file).absolutePath()).isEmpty()) << file.toStdString();
    }
}

// The program folder on a small disk (a tmpfs of 1 MB more than it holds,
// the local account holding 3 MB; where the test may not mount one, its
// Template folder made a file), the backups on a large one: the automatic
// backup and 备份数据 are written and checked; the check unpacks nothing
// into the program folder.
TEST_F(DamagedBackups, ABackupNeedsNoRoomInTheProgramFolder)
{
    TSmallDisk disk(Home(), 64 * MiB);
    RunProgram([](TFmDaymarkMain&) {});
    AddAttachment(Path(QStringLiteral("Data/Local/Attachment.db")), QStringLiteral("REPORT"), 3 * MiB);
    if (disk.Mounted()) {
        ASSERT_TRUE(disk.LeaveFree(MiB));
    } else {
        std::cerr << "No tmpfs of the test's own here: the program folder's Template is made a file instead\n";
        ASSERT_TRUE(QDir(Path(QStringLiteral("Template"))).removeRecursively());
        QFile file(Path(QStringLiteral("Template")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString backups = Root.filePath(QStringLiteral("backups"));
    const QString manual = Root.filePath(QStringLiteral("本地帐户备份.bak"));
    QStringList told;
    RunProgram([&](TFmDaymarkMain& AMain) {
        GeneralOptions().SetAutoBakDirectory(backups);
        NextBackupInterval(AMain);
        BackupFromTheMenu(AMain, false, manual);
        told = Boxes.Boxes.Texts();
    });
    EXPECT_EQ(told, QStringList{QStringLiteral("数据备份成功")});
    for (const QString& file : {backups + QLatin1Char('/') + Local + QStringLiteral("/Bak_2026_12_14_11_00_00.bak"), manual}) {
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_GT(QFileInfo(file).size(), 3 * MiB);
        // Checked again here, unpacked out of the small program folder.
        TDateMgrBackupRestore check;
        check.SetTemplateFolder([&] {
            QTemporaryDir folder(Root.filePath(QStringLiteral("check-XXXXXX")));
            folder.setAutoRemove(false);
            return folder.path() + QLatin1Char('/');
        });
        EXPECT_EQ(check.CheckBackupFile(false, file), rrSuccess) << check.FailureReason().toStdString();
    }
}

// The folder of the backup on a disk too small for it, or with room for the
// backup but not for its check, which unpacks it beside it: 备份数据 says
// that the disk is full, naming the file the user chose, the room the
// backup needs there and the room the disk has; nothing is left on that
// disk, no file under that name. (Where the test may not mount a
// tmpfs of its own, there is no full disk to try.)
TEST_F(DamagedBackups, AFullDiskIsToldAsAFullDisk)
{
    {
        TSmallDisk probe(Root.filePath(QStringLiteral("probe")), MiB);
        if (!probe.Mounted())
            GTEST_SKIP() << "no tmpfs of the test's own here";
    }
    RunProgram([](TFmDaymarkMain&) {});
    AddAttachment(Path(QStringLiteral("Data/Local/Attachment.db")), QStringLiteral("REPORT"), 2 * MiB);
    qint64 account = 0;
    for (const QString& name : TDateMgrBackupRestore::DatabaseNames())
        account += QFileInfo(Path(QStringLiteral("Data/Local/") + name)).size();
    const struct {
        const char* Name;
        qint64 Bytes;
    } cases[] = {
        {"no room for the backup", account / 2},
        {"room for the backup, not for its check", account + account / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSmallDisk disk(Root.filePath(QString::fromLatin1(c.Name).replace(QLatin1Char(' '), QLatin1Char('_'))), c.Bytes);
        ASSERT_TRUE(disk.Mounted());
        const QString target = Root.filePath(QString::fromLatin1(c.Name).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                             QStringLiteral("/本地帐户备份.bak"));
        Boxes.Boxes = {};
        QStringList told;
        RunProgram([&](TFmDaymarkMain& AMain) {
            BackupFromTheMenu(AMain, false, target);
            told = Boxes.Boxes.Texts();
        });
        // The room it needs: twice the account's files (the backup, and as
        // much again for its check), with a little for the backup's framing.
        struct statvfs free {};
        ASSERT_EQ(::statvfs(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &free), 0);
        ASSERT_EQ(told.size(), 1);
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("^备份数据失败，错误信息：无法写入文件“%1”：磁盘已满。备份需要那里有大约(\\d+) MB的可用空间"
                                              "（备份文件本身，检查它时还要同样多），而这个磁盘现在只有(\\d+) MB可用。$")
                                   .arg(QRegularExpression::escape(target)))
                .match(told.first());
        ASSERT_TRUE(said.hasMatch()) << told.first().toStdString();
        EXPECT_GE(said.captured(1).toLongLong(), (2 * account + MiB - 1) / MiB);
        EXPECT_LE(said.captured(1).toLongLong(), (2 * account + MiB - 1) / MiB + 1);
        EXPECT_EQ(said.captured(2).toLongLong(), qint64(free.f_bavail) * qint64(free.f_frsize) / MiB);
        LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("BackupNoRoom.png"));
        EXPECT_TRUE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}

// The folder of the automatic backups set to a file: the automatic backup
// says once a run that the folder cannot be used because it is no folder
// (for both accounts, at every interval).
TEST_F(DamagedBackups, AnUnusableBackupFolderIsToldOnceARun)
{
    RunProgram([](TFmDaymarkMain&) {});
    const QString file = Root.filePath(QStringLiteral("备份.txt"));
    {
        QFile notes(file);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("notes");
    }
    QStringList told;
    RunProgram([&](TFmDaymarkMain& AMain) {
        GeneralOptions().SetAutoBakDirectory(file);
        for (int i = 0; i < 3; ++i)
            NextBackupInterval(AMain);
        told = Boxes.Boxes.Texts();
    });
    EXPECT_EQ(told, QStringList{QStringLiteral("自动备份的文件夹“%1”无法使用：它不是文件夹。请在“选项”的“自动备份”页另选备份文件存放路径。"
                                               "程序这次运行期间不再提示。")
                                    .arg(file)});
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 1);
    EXPECT_EQ(Boxes.Boxes.Asked.at(0).Caption, QStringLiteral("错误"));
    LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("AutoBackupFolderUnusable.png"));
}

// A folder of the user's whose name looks like the temporary name of a
// backup ("x.daymark-backup", with a file in it) beside the file 备份数据
// writes: the backup is made, and the folder stays as it was.
TEST_F(DamagedBackups, AUsersFolderOfABackupsTemporaryNameSurvivesABackup)
{
    RunProgram([](TFmDaymarkMain&) {});
    const QString folder = Root.filePath(QStringLiteral("x.daymark-backup"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/chapters")));
    {
        QFile file(folder + QStringLiteral("/chapters/ch1.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("chapter one");
    }
    const QString manual = Root.filePath(QStringLiteral("本地帐户备份.bak"));
    QStringList told;
    RunProgram([&](TFmDaymarkMain& AMain) {
        BackupFromTheMenu(AMain, false, manual);
        told = Boxes.Boxes.Texts();
    });
    EXPECT_EQ(told, QStringList{QStringLiteral("数据备份成功")});
    EXPECT_TRUE(QFileInfo(manual).isFile());
    EXPECT_EQ(FileHash(folder + QStringLiteral("/chapters/ch1.txt")),
              QCryptographicHash::hash("chapter one", QCryptographicHash::Sha256).toHex());
}

// The damage box's "还原数据…" checks an automatic backup not checked yet
// while the program folder (where the check unpacks it, as a restore
// would) is full (a tmpfs with too little room; where the test may not
// mount one, its Template folder made a file): the check is told as one
// that could not be made, and no verdict is kept, so that the next box
// still offers the backup as not checked yet. With room again, the check
// is made and its verdict kept.
TEST_F(DamagedBackups, AFullProgramFolderDuringTheDamageBoxsCheckRecordsNoVerdict)
{
    TSmallDisk disk(Home(), 64 * MiB);
    RunProgram([](TFmDaymarkMain&) {});
    const QString task = Path(QStringLiteral("Data/Local/Task.db"));
    const QString knowledge = Path(QStringLiteral("Data/Local/Knowledge.db"));
    const QString attachment = Path(QStringLiteral("Data/Local/Attachment.db"));
    AddAttachment(attachment, QStringLiteral("REPORT"), 3 * MiB);
    const QString folder = Path(QStringLiteral("AutoBakDirectory/") + Local);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString backup = folder + QStringLiteral("/Bak_2026_12_13_09_00_00.bak");
    WriteBackup(backup, {task, knowledge, attachment});
    TestSupport::DamagePage(task, RootPage(task, QStringLiteral("Task")));
    const QString templates = Path(QStringLiteral("Template"));
    if (disk.Mounted()) {
        ASSERT_TRUE(disk.LeaveFree(MiB));
    } else {
        std::cerr << "No tmpfs of the test's own here: the program folder's Template is made a file instead\n";
        ASSERT_TRUE(QDir(templates).removeRecursively());
        QFile file(templates);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    const QString offer = QStringLiteral("数据库“%1”已损坏，程序无法启动！\n\n本地帐户最新的备份是2026-12-13 09:00:00的自动备份“%2”。"
                                         "点“还原数据…”可以用它或您另选的备份文件还原这个帐户：先检查备份，再把帐户现在的数据文件移到"
                                         "“%3”中新建的文件夹里保留，然后用还原的数据启动程序。")
                              .arg(task, backup, Path(QStringLiteral("Data/Local"))) +
                          NextStart;
    Boxes.Boxes = {};
    Dialogs = {};
    Boxes.Boxes.PushAnswer(idYes);
    Dialogs.PushAnswer({});
    EXPECT_EQ(Start(), 1);
    ASSERT_EQ(Boxes.Boxes.Texts().size(), 3) << Boxes.Boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Boxes.Boxes.Texts().at(0), offer);
    EXPECT_TRUE(Boxes.Boxes.Texts().at(1).startsWith(QStringLiteral("备份“%1”无法检查：").arg(backup)))
        << Boxes.Boxes.Texts().at(1).toStdString();
    EXPECT_TRUE(Boxes.Boxes.Texts().at(1).endsWith(QStringLiteral("这并不说明备份有问题：它仍是还没有检查过的备份，下次会再检查它。")));
    if (disk.Mounted()) {
        EXPECT_TRUE(Boxes.Boxes.Texts().at(1).contains(QStringLiteral("磁盘已满"))) << Boxes.Boxes.Texts().at(1).toStdString();
    }
    EXPECT_EQ(Boxes.Boxes.Asked.at(1).Caption, QStringLiteral("错误"));
    LookAt(Boxes.Boxes.Asked.at(1), QStringLiteral("DamagedBackupCheckNotMade.png"));
    EXPECT_EQ(Boxes.Boxes.Texts().at(2), offer);
    ASSERT_EQ(Dialogs.Asked.size(), 1);
    EXPECT_EQ(Dialogs.Asked.at(0).FileName, QFileInfo(backup).fileName());
    EXPECT_EQ(BackupVerdicts::Known(backup, false), std::nullopt);

    // Room again: the check is made and kept.
    if (disk.Mounted()) {
        ASSERT_TRUE(disk.LeaveFree(64 * MiB));
    } else {
        ASSERT_TRUE(QFile::remove(templates));
        ASSERT_TRUE(QDir().mkpath(templates));
    }
    // The start meets the damage anew (the first one recorded it for the
    // next start's notice).
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("Config/Damage.ini"))));
    Boxes.Boxes = {};
    Dialogs = {};
    Boxes.Boxes.PushAnswer(idYes);
    Dialogs.PushAnswer({});
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(Boxes.Boxes.Texts(), (QStringList{offer, offer}));
    EXPECT_EQ(BackupVerdicts::Known(backup, false), std::optional<bool>(true));
}

// Five automatic backups newer than the last sound one that do not pass the
// check (a damaged page in their Knowledge.db): the damage box shows before
// any of them is checked (the check held by its seam), naming the newest as
// the newest backup; "还原数据…" checks them, newest first, and the file
// dialog proposes the sound one; the box that comes back (the dialog
// cancelled) names it and counts the five. The next start that meets the
// damage shows that at once and checks nothing: the verdicts are kept.
TEST_F(DamagedBackups, TheDamageBoxShowsBeforeAnyBackupIsChecked)
{
    RunProgram([](TFmDaymarkMain&) {});
    const QString task = Path(QStringLiteral("Data/Local/Task.db"));
    const QString knowledge = Path(QStringLiteral("Data/Local/Knowledge.db"));
    const QString attachment = Path(QStringLiteral("Data/Local/Attachment.db"));
    const QString folder = Path(QStringLiteral("AutoBakDirectory/") + Local);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString good = folder + QStringLiteral("/Bak_2026_12_13_09_00_00.bak");
    WriteBackup(good, {task, knowledge, attachment});
    const QString damagedKnowledge = Root.filePath(QStringLiteral("Knowledge.db"));
    TestSupport::CopyFile(knowledge, damagedKnowledge);
    TestSupport::DamagePage(damagedKnowledge, AddLargeDocument(damagedKnowledge, QStringLiteral("DOC0"), QStringLiteral("长文档")));
    QStringList failing;
    for (int hour = 10; hour < 15; ++hour) {
        failing << folder + QStringLiteral("/Bak_2026_12_13_%1_00_00.bak").arg(hour);
        WriteBackup(failing.last(), {task, damagedKnowledge, attachment});
    }
    TestSupport::DamagePage(task, RootPage(task, QStringLiteral("Task")));

    THeldChecker held;
    const TScopedChecker installed(held);
    QList<int> checkedAtBox;
    const TWatchedBoxes watched(Boxes.Boxes, [&](const TMessageBoxRequest&) {
        checkedAtBox << held.Started();
        held.Release();
    });
    const QString head = QStringLiteral("数据库“%1”已损坏，程序无法启动！\n\n").arg(task);
    const QString unchecked =
        head + QStringLiteral("本地帐户最新的备份是2026-12-13 14:00:00的自动备份“%1”。点“还原数据…”可以用它或您另选的备份文件还原这个"
                              "帐户：先检查备份，再把帐户现在的数据文件移到“%2”中新建的文件夹里保留，然后用还原的数据启动程序。")
                   .arg(failing.last(), Path(QStringLiteral("Data/Local"))) +
        NextStart;
    const QString checked =
        head + QStringLiteral("本地帐户最新的可以还原的备份是2026-12-13 09:00:00的自动备份“%1”（比它新的5个自动备份经检查无法还原）。"
                              "点“还原数据…”可以用它或您另选的备份文件还原这个帐户：先检查备份，再把帐户现在的数据文件移到“%2”中"
                              "新建的文件夹里保留，然后用还原的数据启动程序。")
                   .arg(good, Path(QStringLiteral("Data/Local"))) +
        NextStart;
    Boxes.Boxes = {};
    Boxes.Boxes.PushAnswer(idYes);
    Dialogs.PushAnswer({});
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(checkedAtBox, (QList<int>{0, 6}));
    EXPECT_EQ(Boxes.Boxes.Texts(), (QStringList{unchecked, checked}));
    ASSERT_EQ(Dialogs.Asked.size(), 1);
    EXPECT_EQ(Dialogs.Asked.at(0).FileName, QFileInfo(good).fileName());
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 2);
    LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("DamagedRestoreOfferUnchecked.png"));

    // Each start meets the damage anew: what the one before recorded for
    // the next start's notice goes.
    const auto meetAnew = [this] { ASSERT_TRUE(QFile::remove(Path(QStringLiteral("Config/Damage.ini")))); };
    meetAnew();
    Boxes.Boxes = {};
    checkedAtBox.clear();
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(checkedAtBox, QList<int>{6});
    EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{checked});
    EXPECT_EQ(held.Started(), 6);

    // The sound one changed since its check (copied back, say): the box
    // names it as not checked yet, after the five; "还原数据…" checks it
    // alone.
    {
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    meetAnew();
    Boxes.Boxes = {};
    Dialogs = {};
    checkedAtBox.clear();
    Boxes.Boxes.PushAnswer(idYes);
    Dialogs.PushAnswer({});
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(checkedAtBox, (QList<int>{6, 7}));
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 2);
    EXPECT_EQ(Boxes.Boxes.Asked.at(0).Text,
              head + QStringLiteral("本地帐户最新的还没有检查过的备份是2026-12-13 09:00:00的自动备份“%1”（比它新的5个自动备份经检查"
                                    "无法还原）。点“还原数据…”可以用它或您另选的备份文件还原这个帐户：先检查备份，再把帐户现在的"
                                    "数据文件移到“%2”中新建的文件夹里保留，然后用还原的数据启动程序。")
                             .arg(good, Path(QStringLiteral("Data/Local"))) +
                  NextStart);
    EXPECT_EQ(Boxes.Boxes.Asked.at(1).Text, checked);
    LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("DamagedRestoreOfferUncheckedOlder.png"));
}

// 还原数据 keeps the account's replaced files, byte for byte, in a new
// folder "Replaced_<time>" beside them, which the success box names.
// 选择还原账户 proposes the account the backup was made of (the backup names
// it; a backup of an earlier version by the name 备份数据 proposes for it);
// restoring it into the other account is asked first, and 否 leaves
// everything as it was.
TEST_F(DamagedBackups, ARestoreKeepsTheReplacedFilesAndProposesTheBackupsAccount)
{
    RunProgram([](TFmDaymarkMain&) {});
    const QString made = Root.filePath(QStringLiteral("账户数据.bak"));
    Exec(Path(QStringLiteral("Data/Local/Task.db")),
         QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, Quadrant, "
                        "EstimatedTime, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                        "VALUES ('BACKED', '备份里的事', 4, 2, 1, 0, 0, 0, 1, 0, 1000, 1000, 0)"));
    RunProgram([&](TFmDaymarkMain& AMain) { BackupFromTheMenu(AMain, false, made); });
    // A backup of an earlier version: no account named in it.
    const QString older = Root.filePath(QStringLiteral("本地帐户2026-12-01备份数据文件.bak"));
    WriteBackup(older, {Path(QStringLiteral("Data/Local/Task.db")), Path(QStringLiteral("Data/Local/Knowledge.db")),
                        Path(QStringLiteral("Data/Local/Attachment.db"))});
    const QString question = QStringLiteral("“%1”是本地帐户的备份。确实要用它还原云同步帐户吗？这个帐户现在的数据会被替换"
                                            "（原来的数据文件保留在它旁边新建的文件夹里）。")
                                 .arg(made);
    const struct {
        const char* Name;
        QString File;
        bool Into;
        QList<int> Answers;
        QString Kept; // empty: nothing restored
    } cases[] = {
        {"into its own account", made, false, {}, QStringLiteral("Data/Local/Replaced_2026_12_14_10_00_00")},
        {"into the other one, declined", made, true, {idNo}, QString()},
        {"into the other one, agreed", made, true, {idYes}, QStringLiteral("Data/Cloud/Replaced_2026_12_14_10_00_00")},
        {"of an earlier version, into the account its name says", older, false, {},
         QStringLiteral("Data/Local/Replaced_2026_12_14_10_00_00_2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString account = Path(c.Into ? QStringLiteral("Data/Cloud") : QStringLiteral("Data/Local"));
        // The account's own files (not those kept by an earlier restore).
        const auto live = [&] {
            QMap<QString, QByteArray> hashes = DatabaseHashes(account);
            hashes.removeIf([](const auto& entry) { return entry.key().contains(QLatin1Char('/')); });
            return hashes;
        };
        const QMap<QString, QByteArray> before = live();
        const QMap<QString, QByteArray> other = DatabaseHashes(Path(c.Into ? QStringLiteral("Data/Local") : QStringLiteral("Data/Cloud")));
        Boxes.Boxes = {};
        for (const int answer : c.Answers)
            Boxes.Boxes.PushAnswer(answer);
        std::optional<bool> proposed;
        QStringList rows;
        RunProgram([&](TFmDaymarkMain& AMain) {
            Dialogs.PushAnswer({c.File});
            PickAccountOnce(c.Into, &proposed);
            ClickMenuItem(AMain.bsiData, AMain.brbRestore);
            rows = Column(QStringLiteral("SELECT TaskID FROM Task WHERE TaskID = 'BACKED'"), c.Into);
        });
        EXPECT_EQ(proposed, std::optional<bool>(false));
        QStringList told;
        if (c.Into)
            told << question;
        if (!c.Kept.isEmpty())
            told << QStringLiteral("还原数据成功，请重新启动软件。被替换的数据文件保存在“%1”中。").arg(Path(c.Kept));
        EXPECT_EQ(Boxes.Boxes.Texts(), told);
        EXPECT_EQ(DatabaseHashes(Path(c.Into ? QStringLiteral("Data/Local") : QStringLiteral("Data/Cloud"))), other);
        if (c.Kept.isEmpty()) {
            EXPECT_EQ(live(), before);
            EXPECT_TRUE(rows.isEmpty());
            continue;
        }
        EXPECT_EQ(rows, QStringList{QStringLiteral("BACKED")});
        QMap<QString, QByteArray> kept;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            kept.insert(QFileInfo(c.Kept).fileName() + QLatin1Char('/') + it.key(), it.value());
        QMap<QString, QByteArray> found = DatabaseHashes(account);
        found.removeIf([&](const auto& entry) { return !entry.key().startsWith(QFileInfo(c.Kept).fileName() + QLatin1Char('/')); });
        EXPECT_EQ(found, kept);
        if (c.Into && Boxes.Boxes.Asked.size() == 2) {
            EXPECT_EQ(Boxes.Boxes.Asked.at(0).Caption, QStringLiteral("确认"));
            LookAt(Boxes.Boxes.Asked.at(0), QStringLiteral("RestoreIntoOtherAccount.png"));
            LookAt(Boxes.Boxes.Asked.at(1), QStringLiteral("RestoreKeptFiles.png"));
        }
    }
}
