// Backups and damaged data, over the registration main() uses: an account
// whose data is known damaged is not backed up (the automatic backup skips
// it and says so once a run, 备份数据 refuses it naming the file), so the
// automatic backup from before the damage outlives every rotation and the
// damage box offers it, passing over newer files that are no sound backup;
// a file refused as a backup is told by its name and why.
#include "core/DataMgr.BackupRestore.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "platform/SqlCipher.h"
#include "LooksCheck.h"
#include "ProgramFixture.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>

using namespace ProgramFixture;

namespace {

const QString Cloud = QStringLiteral("云同步帐户");
const QString Local = QStringLiteral("本地帐户");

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

class DamagedBackups : public TProgramTest {
protected:
    QString Path(const QString& ARelative) const { return Home() + QLatin1Char('/') + ARelative; }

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
// nothing has read it, each backup of the account is written, fails its
// check and is not kept (told once a run, and by 备份数据). The run that
// reads the document ends and records it (Config/Damage.ini); the next
// start tells it, and its 继续 cannot repair the file (something of the
// scratch file's name is in the way), so the damage stands: through ten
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

    // Damage that nothing has read yet: the backups are written, found
    // damaged by their check and not kept.
    TestSupport::DamagePage(knowledge, bodyPage);
    const QString manual = Root.filePath(QStringLiteral("云同步帐户备份.bak"));
    const QString skipped =
        QStringLiteral("云同步帐户的数据库“%1”已损坏，它的备份无法还原，所以自动备份没有备份这个帐户；“%2”中以前的自动备份都保留着。"
                       "请用其中一个还原这个帐户（“数据”菜单的“还原数据”）。程序这次运行期间不再提示。")
            .arg(knowledge, cloudFolder);
    Boxes.Boxes = {};
    QStringList found;
    RunProgram([&](TFmDaymarkMain& AMain) {
        NextBackupInterval(AMain);
        NextBackupInterval(AMain);
        Dialogs.PushAnswer({manual});
        PickAccountOnce(true);
        ClickMenuItem(AMain.bsiData, AMain.brbBackup);
        found = Boxes.Boxes.Texts();
    });
    EXPECT_EQ(found, (QStringList{skipped, QStringLiteral("备份数据失败，错误信息：备份“%1”写好后经检查，其中的Knowledge.db已损坏，这个"
                                                          "备份无法还原，没有保留。云同步帐户的数据库“%2”可能已损坏，请用以前的备份"
                                                          "还原这个帐户（“数据”菜单的“还原数据”）。")
                                                   .arg(manual, knowledge)}));
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 2);
    LookAt(Boxes.Boxes.Asked.at(1), QStringLiteral("BackupCheckFailed.png"));
    EXPECT_FALSE(QFileInfo::exists(manual));
    EXPECT_EQ(Backups(cloudFolder), QStringList{QFileInfo(good).fileName()});

    // The damage, met and recorded by the run that reads the document.
    Boxes.Boxes = {};
    EXPECT_EQ(Start([&](TFmDaymarkMain&) { OpenDocument(QStringLiteral("DOC0")); }), 1);
    ASSERT_TRUE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini"))));
    // What a backup left unchecked made of the damaged data meanwhile.
    const QString unchecked = cloudFolder + QStringLiteral("/Bak_2026_12_14_12_22_00.bak");
    WriteBackup(unchecked, {task, knowledge, attachment});

    // 继续 (the notice's default), the repair refused, ten intervals, then
    // 备份数据 of the cloud account.
    const QString scratch = knowledge + QStringLiteral(".repair-new");
    ASSERT_TRUE(QDir().mkpath(scratch));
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
    const QString offer =
        QStringLiteral("上次运行时，读取知识“长文档”时发现数据库“%1”已损坏，程序因此退出。\n\n云同步帐户最新的可以还原的备份是"
                       "2026-12-14 11:00:00的自动备份“%2”（比它新的1个自动备份经检查无法还原）。点“还原数据…”可以用它或您另选的"
                       "备份文件还原这个帐户：先检查备份，再把帐户现在的数据文件移到“%3”中新建的文件夹里保留，然后用还原的数据启动程序。")
            .arg(knowledge, good, Path(QStringLiteral("Data/Cloud")));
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
