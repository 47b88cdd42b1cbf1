// A damaged record in data shaped like a user's: a knowledge base of 200
// documents three levels deep with bodies of 5 to 50 KB, diary entries,
// contacts with remarks and photos, tasks with summaries, file attachments
// and images, dreams with pictures, in both accounts (the cloud account of
// over 50 MB with its scanned papers). No step of the start
// reads a body, a remark, a photo, a picture or a file's content, so a
// damaged one is met only when its record is opened: that ends the run,
// the next start tells it and offers "继续", which repairs the file (the
// damaged one kept aside), and the other records open, change and save.
// Until then the damaged file stays byte for byte as it was.
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactView.h"
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/FileTools.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "knowledge/store/DiaryTreeModel.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Diary.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Form.SuccMaximKnowledge.h"
#include "knowledge/ui/Frame.Dream.h"
#include "knowledge/ui/Frame.DiaryTreeView.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "platform/SqlCipher.h"
#include "recycle/ui/Form.Recycle.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "DamagedRows.h"
#include "LooksCheck.h"
#include "ProgramFixture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

#include <memory>

using namespace ProgramFixture;
using DamagedRows::TLargeValue;
using DamagedRows::TRowWriter;

namespace {

QByteArray FileHash(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// The hash of every database file of the accounts, by its path in the home.
QMap<QString, QByteArray> AccountHashes(const QString& AHome)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(AHome + QStringLiteral("/Data"), {QStringLiteral("*.db")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        hashes.insert(QDir(AHome).relativeFilePath(path), FileHash(path));
    }
    return hashes;
}

// The real box of a request, looked at; its picture is saved when
// DAYMARK_SCREENS_DIR names a folder.
void LookAt(const TMessageBoxRequest& ARequest, const QString& APicture)
{
    const std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(ARequest);
    TestSupport::CheckLooks(box.get(), APicture);
    box->close();
}

// About ABytes of HTML as the editor stores a document.
QString Body(const QString& ATitle, int ABytes)
{
    const QString head = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><h1>") +
                         ATitle + QStringLiteral("</h1>");
    const QString paragraph = QStringLiteral("<p>今天把这件事从头到尾又想了一遍，记下来，免得以后忘记其中的要点和细节。</p>");
    const qsizetype each = paragraph.toUtf8().size();
    QString html = head;
    for (qsizetype size = head.toUtf8().size(); size < ABytes; size += each)
        html += paragraph;
    return html + QStringLiteral("</body></html>");
}

// The n-th size between 5 and 50 KB.
int BodySize(int n)
{
    return (5 + (n * 37) % 46) * 1024;
}

// A picture of noise as a PNG file holds it (some 30 KB).
QByteArray Picture(int ASeed)
{
    QImage image(96, 96, QImage::Format_RGB32);
    quint32 x = 2463534242u + quint32(ASeed);
    for (int r = 0; r < image.height(); ++r)
        for (int c = 0; c < image.width(); ++c) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            image.setPixel(c, r, x);
        }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray FileContent(int ASeed, int ABytes)
{
    QByteArray bytes(ABytes, '\0');
    quint32 x = 88675123u + quint32(ASeed);
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = char(x >> 24);
    }
    return bytes;
}

constexpr qint64 Stamp = 1765000000; // 2025-12

QVariantMap Synchronised(QVariantMap ARow)
{
    ARow.insert(QStringLiteral("DeleteFlag"), 0);
    ARow.insert(QStringLiteral("CreateDT"), Stamp);
    ARow.insert(QStringLiteral("UpdateDT"), Stamp);
    ARow.insert(QStringLiteral("ClientModify"), 0);
    return ARow;
}

// The key of a knowledge document: its positions from the top, "K3-2-4" the
// fourth child of the second child of the third top-level document; "L" for
// the local account's.
QString DocumentKey(QChar AAccount, const QList<int>& APositions)
{
    QStringList parts;
    for (int p : APositions)
        parts << QString::number(p);
    return AAccount + parts.join(QLatin1Char('-'));
}

QString DocumentTitle(const QString& AKey)
{
    return QStringLiteral("文档") + AKey;
}

// The knowledge documents of an account: ATops at the top, AChildren under
// each, AGrandChildren under each of those.
void WriteKnowledge(TRowWriter& AWriter, QChar AAccount, int ATops, int AChildren, int AGrandChildren, int& ASize)
{
    const auto document = [&](const QList<int>& APositions) {
        const QString key = DocumentKey(AAccount, APositions);
        QVariant parent;
        if (APositions.size() > 1)
            parent = DocumentKey(AAccount, APositions.mid(0, APositions.size() - 1));
        // Two success stories and a maxim for the start-up tips.
        int docType = 0;
        if (APositions == QList<int>{1, 1, 1} || APositions == QList<int>{3, 2, 4})
            docType = 2;
        if (APositions == QList<int>{5})
            docType = 1;
        AWriter.Insert(QStringLiteral("Knowledge"),
                       Synchronised({{"KnowledgeID", key},
                                     {"Subject", DocumentTitle(key)},
                                     {"RemarkText", Body(DocumentTitle(key), BodySize(ASize++))},
                                     {"ParentID", parent},
                                     {"OrderIndex", APositions.last()},
                                     {"ImageIndex", 25},
                                     {"DocType", docType},
                                     {"Encrypte", 0}}),
                       QStringLiteral("KnowledgeID"), QStringLiteral("RemarkText"));
    };
    for (int t = 1; t <= ATops; ++t) {
        document({t});
        for (int c = 1; c <= AChildren; ++c) {
            document({t, c});
            for (int g = 1; g <= AGrandChildren; ++g)
                document({t, c, g});
        }
    }
}

// An image of a document and a file attached to it.
void WriteAttachments(TRowWriter& AWriter, const QString& AOwner, int AType, int ASeed)
{
    AWriter.Insert(QStringLiteral("HTMLAttachment"),
                   Synchronised({{"HTMLAttachmentID", QStringLiteral("IMG-") + AOwner},
                                 {"ForeignID", AOwner},
                                 {"ForeignType", AType},
                                 {"FileName", QStringLiteral("图%1.png").arg(ASeed)},
                                 {"FileBlob", Picture(ASeed)}}),
                   QStringLiteral("HTMLAttachmentID"), QStringLiteral("FileBlob"));
    AWriter.Insert(QStringLiteral("Attachment"),
                   Synchronised({{"AttachmentID", QStringLiteral("ATT-") + AOwner},
                                 {"ForeignID", AOwner},
                                 {"ForeignType", AType},
                                 {"FileName", QStringLiteral("资料%1.pdf").arg(ASeed)},
                                 {"FileBlob", FileContent(ASeed, 20000 + ASeed * 997 % 40000)},
                                 {"AttachmentLink", 2}}),
                   QStringLiteral("AttachmentID"), QStringLiteral("FileBlob"));
}

qint64 Seconds(const QDate& ADate)
{
    return QDateTime(ADate, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

// Every record of an account, written into the home's files; the large
// values are added to AValues.
void WriteAccount(const QString& AHome, bool ACloud, QList<TLargeValue>& AValues)
{
    const QString folder = ACloud ? QStringLiteral("Data/Cloud/") : QStringLiteral("Data/Local/");
    const QChar account = ACloud ? QLatin1Char('K') : QLatin1Char('L');
    const QString prefix = ACloud ? QStringLiteral("C") : QStringLiteral("LC");
    int size = ACloud ? 0 : 17;
    {
        TRowWriter knowledge(AHome, folder + QStringLiteral("Knowledge.db"), AValues);
        // 8 + 32 + 160 documents in the cloud account, 3 + 9 in the local one.
        if (ACloud)
            WriteKnowledge(knowledge, account, 8, 4, 5, size);
        else
            WriteKnowledge(knowledge, account, 3, 3, 0, size);
        const int entries = ACloud ? 40 : 10;
        for (int d = 1; d <= entries; ++d) {
            const QString key = QStringLiteral("%1D%2").arg(prefix).arg(d);
            knowledge.Insert(QStringLiteral("Diary"),
                             Synchronised({{"DiaryID", key},
                                           {"DiaryDT", Seconds(QDate(2026, 12, 13).addDays(-3 * d))},
                                           {"Subject", QStringLiteral("日记%1").arg(key)},
                                           {"RemarkText", Body(QStringLiteral("日记%1").arg(key), BodySize(size++))},
                                           {"Encrypt", 0}}),
                             QStringLiteral("DiaryID"), QStringLiteral("RemarkText"));
        }
    }
    {
        TRowWriter task(AHome, folder + QStringLiteral("Task.db"), AValues);
        const auto taskRow = [&](const QString& AKey, const QString& ASubject, int AKind, const QVariant& AParent,
                                 int AOrder) {
            task.Insert(QStringLiteral("Task"), Synchronised({{"TaskID", AKey},
                                                              {"Subject", ASubject},
                                                              {"GTDType", AKind},
                                                              {"ProjectType", 2},
                                                              {"Status", 1},
                                                              {"CompletedPercent", 0},
                                                              {"Quadrant", 2},
                                                              {"EstimatedTime", 0},
                                                              {"ParentID", AParent},
                                                              {"OrderIndex", AOrder}}));
        };
        taskRow(prefix + QStringLiteral("F1"), QStringLiteral("工作"), 1, {}, 1);
        for (int p = 1; p <= 2; ++p) {
            const QString project = prefix + QStringLiteral("P%1").arg(p);
            taskRow(project, QStringLiteral("项目%1").arg(p), 2, prefix + QStringLiteral("F1"), p);
            for (int t = 1; t <= 6; ++t) {
                const QString key = project + QStringLiteral("T%1").arg(t);
                taskRow(key, QStringLiteral("任务%1").arg(key), 6, project, t);
                task.Insert(QStringLiteral("TaskSummary"),
                            Synchronised({{"TaskSummaryID", QStringLiteral("S-") + key},
                                          {"TaskID", key},
                                          {"SummaryText", Body(QStringLiteral("总结"), BodySize(size++))}}),
                            QStringLiteral("TaskSummaryID"), QStringLiteral("SummaryText"));
            }
        }
        for (int d = 1; d <= 3; ++d) {
            const QString key = prefix + QStringLiteral("DREAM%1").arg(d);
            task.Insert(QStringLiteral("Dream"), Synchronised({{"DreamID", key},
                                                               {"Subject", QStringLiteral("梦想%1").arg(d)},
                                                               {"Picture", Picture(d)},
                                                               {"PictureFile", QStringLiteral("梦想%1.png").arg(d)},
                                                               {"Status", 0},
                                                               {"OrderIndex", d}}),
                        QStringLiteral("DreamID"), QStringLiteral("Picture"));
        }
        const int contacts = ACloud ? 30 : 6;
        for (int c = 1; c <= contacts; ++c) {
            const QString key = prefix + QString::number(c);
            task.Insert(QStringLiteral("ContactMain"), Synchronised({{"ContactID", key},
                                                                     {"FullName", QStringLiteral("联系人%1").arg(key)},
                                                                     {"Company", QStringLiteral("某某公司")},
                                                                     {"Star", 1},
                                                                     {"BirthdayLunar", 0},
                                                                     {"BirthdayRemind", 0}}));
            task.Insert(QStringLiteral("ContactRemark"),
                        Synchronised({{"ContactRemarkID", QStringLiteral("R-") + key},
                                      {"ContactID", key},
                                      {"RemarkText", Body(QStringLiteral("备注"), BodySize(size++))}}),
                        QStringLiteral("ContactID"), QStringLiteral("RemarkText"));
            task.Insert(QStringLiteral("ContactImage"),
                        {{"ContactID", key},
                         {"ImageFileName", QStringLiteral("照片%1.png").arg(c)},
                         {"ImageFileBlob", Picture(100 + c)},
                         {"CreateDT", Stamp},
                         {"UpdateDT", Stamp},
                         {"ClientModify", 0}},
                        QStringLiteral("ContactID"), QStringLiteral("ImageFileBlob"));
        }
    }
    {
        TRowWriter attachment(AHome, folder + QStringLiteral("Attachment.db"), AValues);
        int seed = ACloud ? 1 : 50;
        for (const QString& owner : {DocumentKey(account, {1}), DocumentKey(account, {2, 1}),
                                     DocumentKey(account, {3, 3})})
            WriteAttachments(attachment, owner, 2, seed++);
        WriteAttachments(attachment, prefix + QStringLiteral("D2"), 4, seed++);
        WriteAttachments(attachment, prefix + QStringLiteral("P1T2"), 1, seed++);
        WriteAttachments(attachment, prefix + QStringLiteral("3"), 3, seed++);
        // The cloud account's scanned papers, some 6 MB each, make it an
        // account of over 50 MB.
        if (ACloud)
            for (int t = 1; t <= 7; ++t) {
                const QString owner = DocumentKey(account, {t, 2});
                attachment.Insert(QStringLiteral("Attachment"),
                                  Synchronised({{"AttachmentID", QStringLiteral("BIG-") + owner},
                                                {"ForeignID", owner},
                                                {"ForeignType", 2},
                                                {"FileName", QStringLiteral("扫描件%1.pdf").arg(t)},
                                                {"FileBlob", FileContent(1000 + t, 6 * 1024 * 1024 + t * 4099)},
                                                {"AttachmentLink", 2}}));
            }
    }
}

// The node of a record in a tree, its ancestors expanded.
QModelIndex Expanded(QTreeView* AView, const QModelIndex& ANode)
{
    for (QModelIndex p = ANode.parent(); p.isValid(); p = p.parent())
        AView->expand(p);
    return ANode;
}

// The text of the document a workspace shows.
QString DocumentText(TFamHTMLEditor* AEditor)
{
    return AEditor->wbHTML->toPlainText();
}

// The home shaped like a user's, made once per test program: started once
// on the shipped files (the upgrades and a first start's writes done), the
// records written, started once more.
struct TUserHome {
    std::unique_ptr<QTemporaryDir> Folder;
    QString Home;
    QList<TLargeValue> Values;
};

class DamagedRecords : public TProgramTest {
protected:
    const TUserHome& UserHome()
    {
        static TUserHome home;
        if (home.Folder)
            return home;
        RunProgram([](TFmDaymarkMain&) {});
        WriteAccount(Home(), true, home.Values);
        WriteAccount(Home(), false, home.Values);
        RunProgram([](TFmDaymarkMain&) {});
        home.Folder = std::make_unique<QTemporaryDir>();
        home.Home = home.Folder->filePath(QStringLiteral("home"));
        EXPECT_TRUE(CopyFileOrFolder(Home(), home.Home, false));
        return home;
    }

    // A fresh copy of the user's home in Home(), its installation record
    // naming this folder (the start then writes no new device tags).
    void CopyUserHome()
    {
        const TUserHome& home = UserHome();
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(CopyFileOrFolder(home.Home, Home(), false));
        for (const char* file : {"Data/Local/Task.db", "Data/Cloud/Task.db"}) {
            Platform::TSqlDatabase db;
            db.Open(Path(QLatin1String(file)), TDMSQLite::DatabaseKey());
            Platform::TSqlStatement st(db, QStringLiteral("UPDATE GlobalConfig SET InstallDir = :d"));
            st.Bind(QStringLiteral("d"), Home() + QLatin1Char('/'));
            st.Execute();
        }
    }

    const TLargeValue& Value(const QString& AFile, const QString& ATable, const QString& AKey)
    {
        for (const TLargeValue& value : UserHome().Values)
            if (value.File == AFile && value.Table == ATable && value.Key == AKey)
                return value;
        static const TLargeValue none;
        ADD_FAILURE() << "no value " << ATable.toStdString() << ' ' << AKey.toStdString();
        return none;
    }

    // Damages the value's page and checks that the value is unreadable and,
    // with AOthers, that every other value of its table reads.
    void Damage(const TLargeValue& AValue, bool AOthers = true)
    {
        ASSERT_GT(AValue.Page, 0);
        TestSupport::DamagePage(Path(AValue.File), AValue.Page);
        Platform::TSqlDatabase db;
        db.Open(Path(AValue.File), TDMSQLite::DatabaseKey());
        const QString read = QStringLiteral("SELECT COUNT(*), SUM(length(hex(%1))) FROM %2 WHERE %3 %4 :k")
                                 .arg(AValue.Column, AValue.Table, AValue.KeyColumn);
        EXPECT_THROW(
            {
                Platform::TSqlStatement st(db, read.arg(QStringLiteral("=")));
                st.Bind(QStringLiteral("k"), AValue.Key);
                st.Step();
            },
            Platform::TSqlError)
            << AValue.Key.toStdString();
        if (!AOthers)
            return;
        Platform::TSqlStatement others(db, read.arg(QStringLiteral("<>")));
        others.Bind(QStringLiteral("k"), AValue.Key);
        EXPECT_NO_THROW(others.Step()) << AValue.Key.toStdString();
    }

    QString Path(const QString& ARelative) const { return Home() + QLatin1Char('/') + ARelative; }

    // The knowledge workspace, shown by a click on its link unless it is.
    TFmKnowledge* KnowledgeWorkspace()
    {
        auto* workspace = qobject_cast<TFmKnowledge*>(Main->Workspace(nviKnowledge));
        return workspace && Main->VisibleItem() == nviKnowledge ? workspace : Open<TFmKnowledge>(nviKnowledge);
    }
    // Clicks the document in the knowledge tree; the text it shows (empty
    // when it did not open).
    QString OpenDocument(bool ACloud, const QString& AKey)
    {
        TFmKnowledge* workspace = KnowledgeWorkspace();
        QTreeView* tree = workspace->FFamKnowledgeTreeView->tvKnowledge;
        const QModelIndex node = workspace->FFamKnowledgeTreeView->Model()->IndexOf(ACloud, AKey);
        EXPECT_TRUE(node.isValid()) << AKey.toStdString();
        if (!node.isValid())
            return QString();
        ClickIndex(tree, Expanded(tree, node));
        return workspace->KnowledgeID() == AKey ? DocumentText(workspace->FFamHtmlEditor) : QString();
    }

    // The end of the program's log: what a failure says.
    std::string LogTail() const
    {
        QFile log(Path(QStringLiteral("Config/Daymark.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll().right(3000)).toStdString();
    }

};

void TypeInto(QTextEdit* AEditor, const QString& AText)
{
    QTest::mouseClick(AEditor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    AEditor->moveCursor(QTextCursor::End);
    TypeText(AEditor, AText);
}

void ClickAction(QToolBar* ABar, QAction* AAction)
{
    QWidget* button = ABar->widgetForAction(AAction);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

void ClickTab(QTabWidget* ATabs, QWidget* APage)
{
    const int index = ATabs->indexOf(APage);
    ASSERT_GE(index, 0);
    QTest::mouseClick(ATabs->tabBar(), Qt::LeftButton, {}, ATabs->tabBar()->tabRect(index).center());
}

// The index whose text is the text, searched through the whole view (a
// grouped list holds its rows under their groups); invalid when none.
QModelIndex FindText(const QAbstractItemModel* AModel, const QString& AText, const QModelIndex& AParent = {})
{
    for (int r = 0; r < AModel->rowCount(AParent); ++r) {
        for (int c = 0; c < AModel->columnCount(AParent); ++c) {
            const QModelIndex index = AModel->index(r, c, AParent);
            if (index.data().toString() == AText)
                return index;
        }
        const QModelIndex found = FindText(AModel, AText, AModel->index(r, 0, AParent));
        if (found.isValid())
            return found;
    }
    return {};
}

} // namespace

// Every large value of both accounts damaged at once, but the picture of
// the dream the dream board shows: the start reads none of them (the order
// repairs, the loads, the trees, the reminders, the tips), nor does any
// workspace's first load; nothing is told and no file changes.
TEST_F(DamagedRecords, NoStepOfTheStartReadsABodyARemarkOrAFile)
{
    CopyUserHome();
    for (const TLargeValue& value : UserHome().Values)
        if (value.Key != QLatin1String("CDREAM1"))
            Damage(value, false);
    const QMap<QString, QByteArray> before = AccountHashes(Home());
    Boxes.Boxes.Asked.clear();
    QStringList opened;
    const int code = Start([&](TFmDaymarkMain& AMain) {
                  EXPECT_TRUE(Boxes.Boxes.Asked.isEmpty()) << Boxes.Boxes.Texts().join('\n').toStdString();
                  // The tips window shows the stories' titles.
                  EXPECT_TRUE(WaitFor([&AMain] { return !AMain.tmrFormShow->isActive(); }));
                  QCoreApplication::processEvents();
                  const QList<TFmSuccMaximKnowledge*> tips = Windows<TFmSuccMaximKnowledge>();
                  EXPECT_EQ(tips.size(), 1);
                  for (TFmSuccMaximKnowledge* window : tips) {
                      EXPECT_EQ(window->mmMaxim->toPlainText(), DocumentTitle(QStringLiteral("K5")));
                      window->close();
                  }
                  const TNavigationItem items[] = {nviProject, nviNextAction, nviCalendar, nviContact, nviKnowledge,
                                                   nviDiary,   nviRemind,     nviNotandum, nviRecycle};
                  for (const TNavigationItem item : items) {
                      const QRect rect = AMain.nvbTools->LinkRect(item);
                      QTest::mouseClick(AMain.nvbTools->lstLinks->viewport(), Qt::LeftButton, {}, rect.center());
                      if (!AMain.isVisible())
                          return;
                      if (AMain.Workspace(item))
                          opened << QString::number(int(item));
                  }
                  auto* knowledge = qobject_cast<TFmKnowledge*>(AMain.Workspace(nviKnowledge));
                  ASSERT_NE(knowledge, nullptr);
                  EXPECT_TRUE(knowledge->FFamKnowledgeTreeView->Model()->IndexOf(true, QStringLiteral("K8-4-5")).isValid());
                  EXPECT_TRUE(knowledge->FFamKnowledgeTreeView->Model()->IndexOf(false, QStringLiteral("L3-3")).isValid());
              });
    EXPECT_EQ(code, 0) << LogTail();
    EXPECT_TRUE(Shown);
    EXPECT_EQ(opened.size(), 9);
    EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{});
    EXPECT_EQ(AccountHashes(Home()), before);
}

// A damaged record at a place where most of a user's records are: a
// knowledge document three levels down at position 4, a success story of
// the start-up tips (and the local account's two levels down at position
// 3), a diary entry amid others, a contact's remark and another's photo.
// The start does not read it and says nothing; opening it ends the run, the
// file as it was; the next start tells it and offers "继续", which repairs
// the file (its damaged value left out and named in one box, the damaged
// file kept byte for byte in a new folder) and starts the program on it:
// the record opens, its neighbours open, and one of them changes and is
// saved. The one large value a start reads, the picture of the dream the
// dream board shows, ends the first start instead; after "继续" the board
// shows that dream without its picture.
TEST_F(DamagedRecords, ADamagedRecordAnywhereLeavesTheStartAndTheRestOpen)
{
    UserHome();
    const auto knowledge = [this] { return KnowledgeWorkspace(); };
    const auto openDocument = [this](bool ACloud, const QString& AKey) { return OpenDocument(ACloud, AKey); };
    const auto diary = [this] {
        auto* workspace = qobject_cast<TFmDiary*>(Main->Workspace(nviDiary));
        return workspace && Main->VisibleItem() == nviDiary ? workspace : Open<TFmDiary>(nviDiary);
    };
    const auto openEntry = [&](const QString& AKey) {
        TFmDiary* workspace = diary();
        QTreeView* tree = workspace->FFamDiaryTree->tvDiary;
        const QModelIndex node = workspace->FFamDiaryTree->Model()->IndexOf(true, AKey);
        EXPECT_TRUE(node.isValid()) << AKey.toStdString();
        if (!node.isValid())
            return QString();
        ClickIndex(tree, Expanded(tree, node));
        return workspace->DiaryID() == AKey ? DocumentText(workspace->FFamHtmlEditor) : QString();
    };
    // Opens a contact in the editor (and its remark); the editor, or null.
    const auto openContact = [&](const QString& AName, bool ARemark) -> TFmContactEdit* {
        auto* workspace = qobject_cast<TFmContact*>(Main->Workspace(nviContact));
        if (!workspace || Main->VisibleItem() != nviContact)
            workspace = Open<TFmContact>(nviContact);
        TListView* grid = workspace->FamContact()->gtvTable;
        const QModelIndex row = FindText(grid->model(), AName);
        EXPECT_TRUE(row.isValid()) << AName.toStdString();
        if (!row.isValid())
            return nullptr;
        ClickIndex(grid, row);
        Click(workspace->FamContact()->brbEditContact);
        TFmContactEdit* editor = WaitForWindow<TFmContactEdit>();
        if (editor && ARemark && Main->isVisible())
            ClickTab(editor->pgcClient, editor->tsRemark);
        return editor;
    };
    const auto stored = [](bool ACloud, const QString& ASql, const QString& AKey) {
        TSQLiteQuery q;
        const bool task = ASql.contains(QLatin1String("ContactRemark"));
        (task ? DataMgrCenter()->GetDMSQLite(ACloud) : DataMgrCenter()->GetDMSQLiteKnowledge(ACloud))
            ->SQLOpen(q, ASql, {{QStringLiteral("k"), AKey}});
        return q.IsEmpty() ? QString() : q.Field(0)->AsString();
    };
    const QString added = QStringLiteral("补充的一句");

    const struct {
        const char* Name;
        const char* Picture; // of the notice
        QString File;
        QString Table;
        QString Key;
        QString Record; // as the notice names it
        // Opens the damaged record; null: the start reads it.
        std::function<void()> OpenDamaged;
        // Opens the record's neighbours, changes one and saves it; answers
        // what was stored.
        std::function<QString()> OpenTheRest;
        // What the repair says it left out.
        QString LeftOut;
    } cases[] = {
        {"a document three levels down at position 4", "DamagedNoticeDeepDocument.png", QStringLiteral("Data/Cloud/Knowledge.db"),
         QStringLiteral("Knowledge"), QStringLiteral("K3-2-4"),
         QStringLiteral("知识“%1”").arg(DocumentTitle(QStringLiteral("K3-2-4"))),
         [&] { openDocument(true, QStringLiteral("K3-2-4")); },
         [&] {
             // The damaged document is a success story of the tips again.
             EXPECT_TRUE(WaitFor([this] { return !Main->tmrFormShow->isActive(); }));
             QCoreApplication::processEvents();
             const QList<TFmSuccMaximKnowledge*> tips = Windows<TFmSuccMaximKnowledge>();
             EXPECT_EQ(tips.size(), 1);
             for (TFmSuccMaximKnowledge* window : tips)
                 window->close();
             TFmKnowledge* workspace = knowledge();
             openDocument(true, QStringLiteral("K3-2-4"));
             EXPECT_EQ(workspace->KnowledgeID(), QStringLiteral("K3-2-4"));
             for (const char* key : {"K3-2", "K3-2-5", "K8-4-5", "K3-2-3"})
                 EXPECT_TRUE(openDocument(true, QLatin1String(key)).contains(DocumentTitle(QLatin1String(key)))) << key;
             TypeInto(workspace->FFamHtmlEditor->wbHTML, added);
             ClickAction(workspace->barKnowledge, workspace->brbSave);
             return stored(true, QStringLiteral("SELECT RemarkText FROM Knowledge WHERE KnowledgeID = :k"),
                           QStringLiteral("K3-2-3"));
         },
         QStringLiteral("知识“文档K3-2-4”的正文")},
        {"a local document two levels down at position 3", nullptr, QStringLiteral("Data/Local/Knowledge.db"),
         QStringLiteral("Knowledge"), QStringLiteral("L2-3"),
         QStringLiteral("知识“%1”").arg(DocumentTitle(QStringLiteral("L2-3"))),
         [&] { openDocument(false, QStringLiteral("L2-3")); },
         [&] {
             TFmKnowledge* workspace = knowledge();
             for (const char* key : {"L2", "L3-1", "L2-2"})
                 EXPECT_TRUE(openDocument(false, QLatin1String(key)).contains(DocumentTitle(QLatin1String(key)))) << key;
             TypeInto(workspace->FFamHtmlEditor->wbHTML, added);
             ClickAction(workspace->barKnowledge, workspace->brbSave);
             return stored(false, QStringLiteral("SELECT RemarkText FROM Knowledge WHERE KnowledgeID = :k"),
                           QStringLiteral("L2-2"));
         },
         QStringLiteral("知识“文档L2-3”的正文")},
        {"a diary entry", nullptr, QStringLiteral("Data/Cloud/Knowledge.db"), QStringLiteral("Diary"), QStringLiteral("CD20"),
         QStringLiteral("日记“日记CD20”"), [&] { openEntry(QStringLiteral("CD20")); },
         [&] {
             TFmDiary* workspace = diary();
             for (const char* key : {"CD21", "CD19"})
                 EXPECT_TRUE(openEntry(QLatin1String(key)).contains(QLatin1String(key))) << key;
             TypeInto(workspace->FFamHtmlEditor->wbHTML, added);
             ClickAction(workspace->barDiary, workspace->brbSave);
             return stored(true, QStringLiteral("SELECT RemarkText FROM Diary WHERE DiaryID = :k"),
                           QStringLiteral("CD19"));
         },
         QStringLiteral("日记“日记CD20”的正文")},
        {"a contact's remark", nullptr, QStringLiteral("Data/Cloud/Task.db"), QStringLiteral("ContactRemark"),
         QStringLiteral("C15"), QStringLiteral("联系人“联系人C15”"),
         [&] { openContact(QStringLiteral("联系人C15"), true); },
         [&] {
             TFmContactEdit* editor = openContact(QStringLiteral("联系人C14"), true);
             if (!editor)
                 return QString();
             EXPECT_TRUE(DocumentText(editor->FFamHTMLEditor).contains(QStringLiteral("备注")));
             TypeInto(editor->FFamHTMLEditor->wbHTML, added);
             ClickAction(editor->barContactEditBar, editor->brbSaveAndClose);
             return stored(true, QStringLiteral("SELECT RemarkText FROM ContactRemark WHERE ContactID = :k"),
                           QStringLiteral("C14"));
         },
         // No index holds what the row stores after the remark (its
         // times, which the user never sees: told by the remark).
         QStringLiteral("联系人“联系人C15”的备注")},
        {"a contact's photo", "DamagedNoticeContactPhoto.png", QStringLiteral("Data/Cloud/Task.db"), QStringLiteral("ContactImage"),
         QStringLiteral("C16"), QStringLiteral("联系人“联系人C16”"),
         [&] { openContact(QStringLiteral("联系人C16"), false); },
         [&] {
             TFmContactEdit* editor = openContact(QStringLiteral("联系人C17"), true);
             if (!editor)
                 return QString();
             TypeInto(editor->FFamHTMLEditor->wbHTML, added);
             ClickAction(editor->barContactEditBar, editor->brbSaveAndClose);
             return stored(true, QStringLiteral("SELECT RemarkText FROM ContactRemark WHERE ContactID = :k"),
                           QStringLiteral("C17"));
         },
         QStringLiteral("联系人“联系人C16”的照片")},
        // The dream board shows its dream's picture at the start: the first
        // start ends on it; after "继续" the board shows it without.
        {"the picture of the dream the board shows", "DamagedNoticeDream.png", QStringLiteral("Data/Cloud/Task.db"), QStringLiteral("Dream"),
         QStringLiteral("CDREAM1"), QStringLiteral("梦想“梦想1”"), {},
         [&] {
             auto* inbox = qobject_cast<TFmInbox*>(Main->Workspace(nviInbox));
             auto* board = inbox ? qobject_cast<TFamDream*>(inbox->FFamDream) : nullptr;
             EXPECT_NE(board, nullptr);
             if (!board)
                 return QString();
             EXPECT_EQ(board->ShownDreamID(), QStringLiteral("CDREAM1"));
             EXPECT_TRUE(board->ShownPicture().isNull());
             QTest::mouseClick(board->btnNext, Qt::LeftButton);
             EXPECT_EQ(board->ShownDreamID(), QStringLiteral("CDREAM2"));
             EXPECT_FALSE(board->ShownPicture().isNull());
             // A change of another record of the file is saved.
             TFmContactEdit* editor = openContact(QStringLiteral("联系人C17"), true);
             if (!editor)
                 return QString();
             TypeInto(editor->FFamHTMLEditor->wbHTML, added);
             ClickAction(editor->barContactEditBar, editor->brbSaveAndClose);
             return stored(true, QStringLiteral("SELECT RemarkText FROM ContactRemark WHERE ContactID = :k"),
                           QStringLiteral("C17"));
         },
         QStringLiteral("梦想“梦想1”的图片")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CopyUserHome();
        Damage(Value(c.File, c.Table, c.Key));
        const QString file = Path(c.File);
        const QByteArray before = FileHash(file);

        // The start reads nothing of it (but a picture it shows); opening
        // the record ends the run.
        Boxes.Boxes = {};
        const int ended = Start([&](TFmDaymarkMain&) {
            EXPECT_EQ(Boxes.Boxes.Texts(), QStringList{});
            if (c.OpenDamaged)
                c.OpenDamaged();
        });
        EXPECT_EQ(ended, 1) << LogTail();
        EXPECT_EQ(Shown, bool(c.OpenDamaged)) << Boxes.Boxes.Texts().join('\n').toStdString();
        ASSERT_EQ(Boxes.Boxes.Asked.size(), 1) << Boxes.Boxes.Texts().join('\n').toStdString();
        EXPECT_TRUE(Boxes.Boxes.Texts().at(0).startsWith(
            QStringLiteral("数据库“%1”已损坏，程序%2！").arg(file, c.OpenDamaged ? "将退出" : "无法启动")))
            << Boxes.Boxes.Texts().at(0).toStdString();
        EXPECT_EQ(FileHash(file), before);

        // The next start tells it; "继续" (the box's default) repairs the
        // file and goes on.
        Boxes.Boxes = {};
        QString saved;
        TMessageBoxRequest told;
        const int continued = Start([&](TFmDaymarkMain&) {
                      ASSERT_EQ(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
                      const TMessageBoxRequest& box = Boxes.Boxes.Asked.at(0);
                      EXPECT_TRUE(box.Text.startsWith(QStringLiteral("上次运行时，读取%1时发现数据库“%2”已损坏")
                                                          .arg(c.Record, file)))
                          << box.Text.toStdString();
                      EXPECT_EQ(box.ButtonTexts.value(idOK), QStringLiteral("继续"));
                      EXPECT_EQ(box.DefaultButton, idOK);
                      told = box;
                      const QString kept = QFileInfo(file).absolutePath() +
                                           QStringLiteral("/Damaged_2026_12_14_10_00_00/") + QFileInfo(file).fileName();
                      // On the cloud account the box says what the server
                      // gives back.
                      const QString cloud =
                          file.startsWith(Path(QStringLiteral("Data/Cloud/")))
                              ? QStringLiteral("\n\n这是云同步帐户的数据库：以上没有读出的内容和记录，凡是已经同步到服务器的，"
                                               "下次云同步时会自动从服务器取回，本机还没有同步的修改照样保留；从未同步到服务器"
                                               "的，已无法找回。")
                              : QString();
                      EXPECT_EQ(Boxes.Boxes.Asked.at(1).Text,
                                QStringLiteral("数据库“%1”已修复：程序用其中所有能完整读出的记录重建了它，从现在起照常使用。\n\n"
                                               "以下内容无法读出，修复后为空：\n%2\n\n读不出的内容全部列在“%4”中。"
                                               "\n\n已损坏的原文件保存为“%3”。")
                                        .arg(file, c.LeftOut, kept,
                                             QFileInfo(kept).absolutePath() + QStringLiteral("/Repair_report.txt")) +
                                    cloud);
                      EXPECT_EQ(FileHash(kept), before);
                      EXPECT_NE(FileHash(file), before);
                      EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("Config/Damage.ini"))));
                      saved = c.OpenTheRest();
                      EXPECT_TRUE(Main->isVisible());
                  });
        EXPECT_EQ(continued, 0) << LogTail();
        if (c.Picture)
            LookAt(told, QLatin1String(c.Picture));
        EXPECT_TRUE(saved.contains(added)) << saved.left(200).toStdString();
        EXPECT_EQ(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
    }
}

namespace {

// The body of every knowledge document of a database (its hash), by key.
QMap<QString, QByteArray> Bodies(Platform::TSqlDatabase& ADb)
{
    QMap<QString, QByteArray> bodies;
    Platform::TSqlStatement st(ADb, QStringLiteral("SELECT KnowledgeID, RemarkText FROM Knowledge"));
    while (st.Step())
        bodies.insert(st.ColumnText(0), QCryptographicHash::hash(st.ColumnTextBytes(1), QCryptographicHash::Sha256));
    return bodies;
}

// The keys of the documents whose DeleteFlag is set, in order.
QStringList Deleted(Platform::TSqlDatabase& ADb)
{
    QStringList keys;
    Platform::TSqlStatement st(ADb, QStringLiteral("SELECT KnowledgeID FROM Knowledge WHERE DeleteFlag = 1 ORDER BY KnowledgeID"));
    while (st.Step())
        keys << st.ColumnText(0);
    return keys;
}

} // namespace

// A damaged document under the top-level document at position 7, of a
// user with no backup from before the damage: after "继续" the account is
// backed up again, automatically and with 备份数据 (a backup of the
// repaired file); the automatic backup restores into a program that opens
// every other document as it was; the damaged document deletes, alone and
// with its parent, as any other does.
TEST_F(DamagedRecords, AfterContinueTheAccountIsBackedUpAndTheDamagedDocumentDeletes)
{
    CopyUserHome();
    qint64 accountBytes = 0;
    for (const QFileInfo& file :
         QDir(Path(QStringLiteral("Data/Cloud"))).entryInfoList({QStringLiteral("*.db")}, QDir::Files))
        accountBytes += file.size();
    EXPECT_GT(accountBytes, 50 * 1024 * 1024);
    const TLargeValue& value = Value(QStringLiteral("Data/Cloud/Knowledge.db"), QStringLiteral("Knowledge"), QStringLiteral("K7-3"));
    Damage(value);
    QMap<QString, QByteArray> bodies;
    {
        Platform::TSqlDatabase sound;
        sound.Open(UserHome().Home + QStringLiteral("/Data/Cloud/Knowledge.db"), TDMSQLite::DatabaseKey());
        bodies = Bodies(sound);
    }
    bodies.remove(QStringLiteral("K7-3"));
    const QString autoFolder = Path(QStringLiteral("AutoBakDirectory/云同步帐户"));
    const QString manual = Root.filePath(QStringLiteral("云同步帐户备份.bak"));
    EXPECT_EQ(Start([this](TFmDaymarkMain&) { OpenDocument(true, QStringLiteral("K7-3")); }), 1) << LogTail();

    Boxes.Boxes = {};
    QString automatic;
    QStringList backedUp;
    QStringList deletedAlone;
    QStringList restored;
    QStringList deletedWithParent;
    const auto deleteDocument = [this](const QString& AKey) {
        OpenDocument(true, AKey);
        ASSERT_EQ(KnowledgeWorkspace()->KnowledgeID(), AKey);
        Boxes.Boxes.PushAnswer(idYes);
        QTest::keyClick(KnowledgeWorkspace()->FFamKnowledgeTreeView->tvKnowledge, Qt::Key_Delete);
        QCoreApplication::processEvents();
    };
    const auto live = []() -> Platform::TSqlDatabase& { return DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLiteConnection(); };
    EXPECT_EQ(Start([&](TFmDaymarkMain& AMain) {
                  // The notice, "继续", and the repair's box.
                  ASSERT_EQ(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join('\n').toStdString();
                  EXPECT_TRUE(Boxes.Boxes.Asked.at(1).Text.contains(QStringLiteral("知识“文档K7-3”的正文")));
                  NextBackupInterval(AMain);
                  const QStringList made = QDir(autoFolder).entryList({QStringLiteral("Bak_*.bak")}, QDir::Files);
                  ASSERT_EQ(made.size(), 1) << Boxes.Boxes.Texts().join('\n').toStdString();
                  automatic = autoFolder + QLatin1Char('/') + made.first();
                  // The scanned papers do not compress: the whole account is in it.
                  EXPECT_GT(QFileInfo(automatic).size(), 40 * 1024 * 1024);
                  Dialogs.PushAnswer({manual});
                  PickAccountOnce(true);
                  ClickMenuItem(AMain.bsiData, AMain.brbBackup);
                  backedUp = Boxes.Boxes.Texts().mid(2);

                  // The repaired document opens (without its body) and deletes.
                  deleteDocument(QStringLiteral("K7-3"));
                  deletedAlone = Deleted(live());

                  // The automatic backup restores; every other document reads
                  // as it was, and opens.
                  const qsizetype asked = Boxes.Boxes.Asked.size();
                  Dialogs.PushAnswer({automatic});
                  PickAccountOnce(true);
                  ClickMenuItem(AMain.bsiData, AMain.brbRestore);
                  restored = Boxes.Boxes.Texts().mid(asked);
                  EXPECT_TRUE(Deleted(live()).isEmpty());
                  QMap<QString, QByteArray> now = Bodies(live());
                  now.remove(QStringLiteral("K7-3"));
                  EXPECT_TRUE(now == bodies);
                  for (const char* key : {"K7", "K7-2", "K7-3-1", "K6-4-5"})
                      EXPECT_TRUE(OpenDocument(true, QLatin1String(key)).contains(DocumentTitle(QLatin1String(key)))) << key;

                  // With its parent.
                  deleteDocument(QStringLiteral("K7"));
                  deletedWithParent = Deleted(live());
              }),
              0)
        << LogTail();
    EXPECT_EQ(backedUp, QStringList{QStringLiteral("数据备份成功")});
    ASSERT_EQ(restored.size(), 1);
    EXPECT_TRUE(restored.first().startsWith(QStringLiteral("还原数据成功，请重新启动软件。被替换的数据文件保存在“%1/Replaced_")
                                                .arg(Path(QStringLiteral("Data/Cloud")))))
        << restored.first().toStdString();
    QStringList subTree{QStringLiteral("K7-3")};
    for (int g = 1; g <= 5; ++g)
        subTree << QStringLiteral("K7-3-%1").arg(g);
    EXPECT_EQ(deletedAlone, subTree);
    QStringList parent{QStringLiteral("K7")};
    for (int c = 1; c <= 4; ++c) {
        parent << QStringLiteral("K7-%1").arg(c);
        for (int g = 1; g <= 5; ++g)
            parent << QStringLiteral("K7-%1-%2").arg(c).arg(g);
    }
    parent.sort();
    EXPECT_EQ(deletedWithParent, parent);
    EXPECT_EQ(TDateMgrBackupRestore().CheckBackupFile(true, manual), rrSuccess);
}

// In 收集 → 新建工作篮 a subject typed and not saved, and a new diary entry
// typed and not saved, both of the cloud account; then a damaged document
// of the local account clicked: the run ends on the damage with its one
// box, the task and the diary entry stored, the damaged file as it was.
TEST_F(DamagedRecords, UnsavedEditorsOfSoundDatabasesSurviveADamagedDocument)
{
    CopyUserHome();
    const TLargeValue& value = Value(QStringLiteral("Data/Local/Knowledge.db"), QStringLiteral("Knowledge"), QStringLiteral("L2-3"));
    Damage(value);
    const QString file = Path(value.File);
    const QByteArray before = FileHash(file);
    const QString subject = QStringLiteral("给房东打电话");
    const QString typed = QStringLiteral("今天修好了水管");
    Boxes.Boxes = {};
    EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                  TypeNewDiary(typed);
                  Click(Open<TFmInbox>(nviInbox)->brbNewInbox);
                  TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
                  ASSERT_NE(editor, nullptr);
                  QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
                  TypeText(editor->mmSubject, subject);
                  OpenDocument(false, QStringLiteral("L2-3"));
              }),
              1)
        << LogTail();
    ASSERT_EQ(Boxes.Boxes.Asked.size(), 1) << Boxes.Boxes.Texts().join('\n').toStdString();
    EXPECT_TRUE(Boxes.Boxes.Texts().at(0).startsWith(QStringLiteral("数据库“%1”已损坏，程序将退出！").arg(file)));
    EXPECT_EQ(FileHash(file), before);

    Platform::TSqlDatabase task;
    task.Open(Path(QStringLiteral("Data/Cloud/Task.db")), TDMSQLite::DatabaseKey());
    Platform::TSqlStatement tasks(task, QStringLiteral("SELECT COUNT(*) FROM Task WHERE Subject = :s AND DeleteFlag = 0"));
    tasks.Bind(QStringLiteral("s"), subject);
    ASSERT_TRUE(tasks.Step());
    EXPECT_EQ(tasks.ColumnInt64(0), 1);
    Platform::TSqlDatabase knowledge;
    knowledge.Open(Path(QStringLiteral("Data/Cloud/Knowledge.db")), TDMSQLite::DatabaseKey());
    Platform::TSqlStatement entries(knowledge, QStringLiteral("SELECT RemarkText FROM Diary WHERE DeleteFlag = 0"));
    QStringList found;
    while (entries.Step()) {
        QTextDocument document;
        document.setHtml(entries.ColumnText(0));
        if (document.toPlainText().contains(typed))
            found << document.toPlainText().trimmed();
    }
    EXPECT_EQ(found, QStringList{typed});
}
