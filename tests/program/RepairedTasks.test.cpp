// The local account's tasks, shaped like a user's, with a damaged page of
// the task table that ended a run: 继续 at the next start repairs the file,
// one box says by kind what did not read and where those tasks are now,
// and every task kept is in a list of the program: the recycle bin for
// those whose kind and deletion state did not read (items of 收集 there)
// and for those in it, the account's work breakdown for the others. A damaged page above the rows (the table's
// first page, the file's first page) loses none of them: every task is
// whole, and the box counts them. The repair's progress window stops it with
// everything as it was; the next start offers it again.
#include "ProgramFixture.h"

#include "LooksCheck.h"

#include "core/AppPaths.h"
#include "core/recovery/DamageRecord.h"
#include "core/FileTools.h"
#include "forms/Form.SingleProgress.h"
#include "forms/Frame.AccountTreeView.h"
#include "recycle/ui/Form.Recycle.h"
#include "recycle/ui/Frame.RecycleView.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"

#include <QCryptographicHash>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTreeWidget>

namespace {

using namespace ProgramFixture;

QByteArray FileHash(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Whether a model holds a text anywhere in its tree.
bool Holds(const QAbstractItemModel* AModel, const QString& AText, const QModelIndex& AParent = {})
{
    for (int r = 0; r < AModel->rowCount(AParent); ++r) {
        for (int c = 0; c < AModel->columnCount(AParent); ++c)
            if (AModel->index(r, c, AParent).data().toString() == AText)
                return true;
        if (Holds(AModel, AText, AModel->index(r, 0, AParent)))
            return true;
    }
    return false;
}

// A task row as the file holds it.
struct TTaskRow {
    QString Key;
    QString Subject;
    qint64 Kind = -1;
    qint64 DeleteFlag = -1;
};

QList<TTaskRow> TaskRows(const QString& AFile)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    Platform::TSqlStatement st(db, QStringLiteral("SELECT TaskID, Subject, IFNULL(GTDType, -1), IFNULL(DeleteFlag, -1) "
                                                  "FROM Task ORDER BY rowid"));
    QList<TTaskRow> rows;
    while (st.Step())
        rows.append({st.ColumnText(0), st.ColumnText(1), st.ColumnInt64(2), st.ColumnInt64(3)});
    return rows;
}

// The real box of a request, looked at: on the screen whole, its picture
// saved when DAYMARK_SCREENS_DIR names a folder.
void LookAt(const TMessageBoxRequest& ARequest, const QString& APicture)
{
    const std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(ARequest);
    TestSupport::CheckLooks(box.get(), APicture);
    EXPECT_LE(box->frameGeometry().height(), box->screen()->availableGeometry().height());
    box->close();
}

class RepairedTasks : public TProgramTest {
protected:
    QString Path(const QString& ARelative) const { return Home() + QLatin1Char('/') + ARelative; }

    // Records the file's damage as a run that ended on it does.
    void RecordDamage(const QString& AFile)
    {
        const QString before = GetAppDir();
        SetAppDir(Home());
        ASSERT_TRUE(DamageRecord::Add(TDamageEntry{AFile}));
        SetAppDir(before);
    }
};

} // namespace

TEST_F(RepairedTasks, EveryTaskKeptIsInAListAndTheBoxSaysWhereTheyAre)
{
    RunProgram([](TFmDaymarkMain&) {});
    const QString file = Path(QStringLiteral("Data/Local/Task.db"));
    const DamagedRows::TTaskTree tree = DamagedRows::WriteTaskTree(file, 264);
    const QList<TTaskRow> sound = TaskRows(file);
    ASSERT_EQ(sound.size(), 264);
    QList<qint64> leafRows;
    const qint64 leaf = DamagedRows::LeafPage(file, QStringLiteral("Task"), tree.ProjectRow, &leafRows);
    ASSERT_GT(leaf, 0);
    const QString made = Root.filePath(QStringLiteral("made"));
    ASSERT_TRUE(CopyFileOrFolder(Home(), made, false));

    const QString kept =
        Path(QStringLiteral("Data/Local/Damaged_%1/Task.db").arg(Clock.Now().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"))));
    const QString done = QStringLiteral("数据库“%1”已修复：程序用其中所有能完整读出的记录重建了它，从现在起照常使用。\n\n").arg(file);
    const QString summed = QStringLiteral("个任务的内容没有读出：主题、类型、项目类型、情景、旗标、状态等18项。它们是否删除过也无法读出，"
                                          "现在都在回收站中，是没有主题的“收集”：还要的可以从回收站还原，再补上主题、转换成原来的类型。");
    QStringList moved;
    for (const QString& subject : tree.ProjectTasks)
        moved << QStringLiteral("工作任务“%1”").arg(subject);
    const QString whole = QStringLiteral("现在其中有264个任务。其中264个所在的页已因损坏与所属的表断开，已从这些页中完整读回。\n\n"
                                         "其中的记录都完整读出，没有遗漏。");
    const QString stopped = QStringLiteral("数据库“%1”的修复已停止：它原样保留，没有改动；下次启动时会再次提示。").arg(file);
    const QString listed = QStringLiteral("\n\n读不出的内容全部列在“%1/Repair_report.txt”中。").arg(QFileInfo(kept).absolutePath());

    const struct {
        const char* Name;
        qint64 Page;
        QString Told;
        const char* Picture;
        // The repair's progress window is stopped first.
        bool StopFirst;
    } cases[] = {
        {"the leaf of the project 搬家", leaf,
         done + QString::number(leafRows.size()) + summed +
             QStringLiteral("\n\n原来在同一个项目或文件夹中的10项现在在帐户的最上层：%1。那个项目或文件夹的主题和类型没有读出，"
                            "是否删除过也无法读出，它现在在回收站中，是没有主题的一项。")
                 .arg(moved.join(QStringLiteral("、"))) +
             listed + QStringLiteral("\n\n已损坏的原文件保存为“%1”。").arg(kept),
         "RepairedTaskLeaf.png", false},
        // The pages above every task: each task is whole on its leaf.
        {"the first page of the task table", DamagedRows::RootPage(file, QStringLiteral("Task")),
         done + whole + QStringLiteral("\n\n已损坏的原文件保存为“%1”。").arg(kept), "RepairedTaskRoot.png", true},
        {"the file's first page", 1,
         done + QStringLiteral("文件的第一页（记着其中有哪些表）已无法读出：各表按程序自带的同名空数据库重建，记录从文件的其余各页读回。\n\n")
             + whole + QStringLiteral("\n\n已损坏的原文件保存为“%1”。").arg(kept),
         "RepairedTaskFirstPage.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(QDir(Home()).removeRecursively());
        ASSERT_TRUE(CopyFileOrFolder(made, Home(), false));
        TestSupport::DamagePage(file, c.Page);
        RecordDamage(file);
        const QByteArray damaged = FileHash(file);

        if (c.StopFirst) {
            // 停止修复 in the progress window, as soon as it shows.
            QTimer stop;
            int clicks = 0;
            QObject::connect(&stop, &QTimer::timeout, [&clicks] {
                for (TFmSingleProgress* window : Windows<TFmSingleProgress>())
                    if (auto* button = window->findChild<QPushButton*>(QStringLiteral("btnStop")); button && button->isEnabled()) {
                        EXPECT_EQ(button->text(), QStringLiteral("停止修复"));
                        TestSupport::CheckLooks(window, QStringLiteral("RepairProgress.png"));
                        QTest::mouseClick(button, Qt::LeftButton);
                        ++clicks;
                    }
            });
            stop.start(0);
            Boxes.Boxes = {};
            Start();
            stop.stop();
            EXPECT_EQ(clicks, 1);
            const QStringList texts = Boxes.Boxes.Texts();
            ASSERT_GE(texts.size(), 2);
            EXPECT_EQ(texts.at(1), stopped);
            EXPECT_EQ(FileHash(file), damaged);
            EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".repair-new")));
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(kept).absolutePath()));
            const QString before = GetAppDir();
            SetAppDir(Home());
            EXPECT_EQ(DamageRecord::Entries().size(), 1);
            SetAppDir(before);
        }

        // The stop button, watched while the repair runs: once the repair
        // can no longer stop (its commit), it is greyed out and says so.
        QTimer watch;
        QList<std::pair<bool, QString>> buttons;
        QObject::connect(&watch, &QTimer::timeout, [&buttons] {
            for (TFmSingleProgress* window : Windows<TFmSingleProgress>())
                if (auto* button = window->findChild<QPushButton*>(QStringLiteral("btnStop")))
                    buttons.append({button->isEnabled(), button->text()});
        });
        watch.start(0);
        Boxes.Boxes = {};
        TMessageBoxRequest told;
        EXPECT_EQ(Start([&](TFmDaymarkMain&) {
                      watch.stop();
                      ASSERT_EQ(Boxes.Boxes.Asked.size(), 2) << Boxes.Boxes.Texts().join(QLatin1Char('\n')).toStdString();
                      told = Boxes.Boxes.Asked.at(1);
                      const QList<TTaskRow> rows = TaskRows(file);
                      ASSERT_EQ(rows.size(), sound.size());

                      auto* inbox = Open<TFmInbox>(nviInbox);
                      ASSERT_NE(inbox, nullptr);
                      ClickNode(inbox->FFamFolderTreeView, false, AccountRootID(false));
                      TFamInbox* items = inbox->FFamInbox;
                      ASSERT_TRUE(WaitFor([items] {
                          return items->LoadedNode() && items->LoadedNode()->TaskID == AccountRootID(false);
                      }));
                      auto* projects = Open<TFmProjectWBS>(nviProject);
                      ASSERT_NE(projects, nullptr);
                      ClickNode(projects->FFamFolderTreeView, false, AccountRootID(false));
                      TFamProjectWBS* breakdown = projects->FFamProjectWBS;
                      ASSERT_TRUE(WaitFor([breakdown] {
                          return breakdown->LoadedNode() && breakdown->LoadedNode()->TaskID == AccountRootID(false);
                      }));
                      auto* recycle = Open<TFmRecycle>(nviRecycle);
                      ASSERT_NE(recycle, nullptr);
                      QTreeWidgetItem* local = recycle->FFamAccountTree->LocalAccountNode();
                      ASSERT_NE(local, nullptr);
                      QTest::mouseClick(recycle->FFamAccountTree->tvAccount->viewport(), Qt::LeftButton, {},
                                        recycle->FFamAccountTree->tvAccount->visualItemRect(local).center());
                      const QAbstractItemModel* bin = recycle->FFamRecycleView->gtvTable->model();

                      const bool leafCase = c.Page == leaf;
                      for (int i = 0; i < rows.size(); ++i) {
                          const TTaskRow& row = rows.at(i);
                          SCOPED_TRACE(row.Subject.toStdString() + " " + row.Key.toStdString());
                          EXPECT_EQ(row.Key, sound.at(i).Key);
                          // Whole where only pages above the rows are damaged.
                          if (!leafCase) {
                              EXPECT_EQ(row.Subject, sound.at(i).Subject);
                              EXPECT_EQ(row.Kind, sound.at(i).Kind);
                              EXPECT_EQ(row.DeleteFlag, sound.at(i).DeleteFlag);
                          }
                          if (row.DeleteFlag == 1) {
                              EXPECT_TRUE(Holds(bin, row.Subject));
                          } else if (row.Kind == gtdInbox) {
                              EXPECT_EQ(row.DeleteFlag, 0);
                              EXPECT_TRUE(items->IndexOfTask(false, row.Key).isValid());
                          } else {
                              EXPECT_EQ(row.DeleteFlag, 0);
                              EXPECT_TRUE(breakdown->IndexOfTask(false, row.Key).isValid());
                          }
                      }
                      // The tasks of 搬家, whose row lost its kind, at the
                      // account's top level.
                      if (leafCase)
                          for (const QString& subject : tree.ProjectTasks) {
                              const QModelIndex task = breakdown->IndexOfTask(false, KeyOf(subject, false));
                              EXPECT_TRUE(task.isValid() && !task.parent().isValid()) << subject.toStdString();
                          }
                  }),
                  0)
            << Boxes.Boxes.Texts().join(QLatin1Char('\n')).toStdString();
        watch.stop();
        ASSERT_FALSE(buttons.isEmpty());
        EXPECT_EQ(buttons.first(), std::pair(true, QStringLiteral("停止修复")));
        EXPECT_EQ(buttons.last(), std::pair(false, QStringLiteral("正在完成，无法停止")));
        EXPECT_EQ(told.Text, c.Told);
        EXPECT_EQ(told.Icon, TMsgIcon::Information);
        EXPECT_TRUE(told.Scrolls);
        LookAt(told, QLatin1String(c.Picture));
        EXPECT_EQ(FileHash(kept), damaged);
    }
}
