#pragma once
// The whole program in the test's process, wired by the registration main()
// uses, on a fresh program folder: RunProgram starts it, runs a script in
// its message loop once the main window is shown, then ends it as the Exit
// command does. The seams stand in for what a test may not touch: message
// boxes and file dialogs answered by the script, hot keys pressed by it,
// no sound, no status poll, a clock the script sets (the program's own and
// the one the stores read). Assertions read what the databases stored.
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/GeneralOptions.h"
#include "core/SQLite.Query.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/ResString.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/FileDialogs.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/Form.ExAppIconForm.h"
#include "forms/Form.MainForm.h"
#include "forms/Form.SelectAccount.h"
#include "forms/Form.Workspace.h"
#include "forms/HotKeys.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "forms/NavigationBar.h"
#include "forms/ProgramMain.h"
#include "forms/SoundPlayer.h"
#include "knowledge/ui/Form.Diary.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/SqlCipher.h"
#include "program/ProgramRegistration.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Frame.FolderTreeView.h"
#include "tasks/ui/Frame.InboxView.h"
#include "DamagedRows.h"
#include "FormsTestSupport.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ProgramFixture {

using FormsTest::OnModal;
using FormsTest::TShortDoubleClick;

// Waits, handling events, until the condition holds; false when the
// patience ran out first.
inline bool WaitFor(const std::function<bool()>& ACondition)
{
    return QTest::qWaitFor(ACondition, TestSupport::PatienceMs);
}

// Runs one statement on a database file of the home, outside the program.
inline void Exec(const QString& AFile, const QString& ASql, const QVariantMap& AParams = {})
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    Platform::TSqlStatement st(db, ASql);
    st.BindAll(AParams);
    st.Execute();
}

inline qint64 PageCount(Platform::TSqlDatabase& ADb)
{
    Platform::TSqlStatement st(ADb, QStringLiteral("PRAGMA page_count"));
    return st.Step() ? st.ColumnInt64(0) : 0;
}

using DamagedRows::RootPage;

// The visible top-level windows of a class.
template <class T>
QList<T*> Windows()
{
    QList<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            found << t;
    return found;
}

// The one visible window of a class once it shows; null after the patience.
template <class T>
T* WaitForWindow()
{
    T* found = nullptr;
    WaitFor([&found] {
        const QList<T*> windows = Windows<T>();
        found = windows.size() == 1 ? windows.first() : nullptr;
        return found != nullptr;
    });
    // The window a person now works in (the offscreen platform does not
    // activate a shown window itself).
    if (found)
        QApplication::setActiveWindow(found);
    return found;
}

// Clicks the action as a person does: its button on a tool bar when it has
// one shown, else through its menu entry (trigger).
inline void Click(QAction* AAction)
{
    ASSERT_NE(AAction, nullptr);
    for (QObject* object : AAction->associatedObjects()) {
        if (auto* button = qobject_cast<QToolButton*>(object); button && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    AAction->trigger();
}

// Types a text as a person does: ASCII through its keys, other characters
// (Chinese) as the input method hands them over, a key event with the text.
inline void TypeText(QWidget* AWidget, const QString& AText)
{
    for (const QChar c : AText) {
        if (c.unicode() < 128) {
            QTest::keyClick(AWidget, char(c.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(AWidget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(AWidget, &release);
    }
}

// Where a key pressed in a window goes: its focused widget (the window
// need not be the active one, which the offscreen platform leaves open).
inline QWidget* FocusedIn(QWidget* AWidget)
{
    QWidget* focus = AWidget->window()->focusWidget();
    return focus ? focus : AWidget;
}

// A whole date (and a time of day after it) typed into a date box as a
// person does: a click into it, Ctrl+A, the keys.
inline void TypeIntoDate(TDateEdit* ABox, const QString& AText)
{
    QTest::mouseClick(ABox->findChild<QLineEdit*>(), Qt::LeftButton);
    QTest::keyClick(ABox, Qt::Key_A, Qt::ControlModifier);
    TypeText(ABox, AText);
}

// The same into a picker's date box, then Tab.
inline void TypeDate(TFamDateTime* APicker, const QString& AText)
{
    TypeIntoDate(APicker->deDate, AText);
    QTest::keyClick(APicker->deDate, Qt::Key_Tab);
    QCoreApplication::processEvents();
}

// The editor a view opened in a cell (its caption typed in place); null
// while none is open.
inline QWidget* CellEditorOf(QAbstractItemView* AView)
{
    for (QWidget* w : AView->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus)
            return w;
    return nullptr;
}

// A click on an item's rectangle in a view (the current index moves first,
// then the selection, as with a real mouse).
inline void ClickIndex(QAbstractItemView* AView, const QModelIndex& AIndex,
                       Qt::MouseButton AButton = Qt::LeftButton)
{
    ASSERT_TRUE(AIndex.isValid());
    // The view lays out expanded and new rows on a later turn (and a window
    // closed just now hands the activation on): the rectangle is read once
    // that is done. A click in a window makes it the active one.
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(AView->window());
    QCoreApplication::processEvents();
    // A row's key column may be hidden: the click goes to a shown cell.
    QModelIndex target = AIndex;
    for (int column = 0; AView->visualRect(target).isEmpty() && column < AIndex.model()->columnCount(AIndex.parent());
         ++column)
        target = AIndex.siblingAtColumn(column);
    AView->scrollTo(target);
    QCoreApplication::processEvents();
    QTest::mouseClick(AView->viewport(), AButton, {}, AView->visualRect(target).center());
}

// The root of an account in the first shown tree of the window that has
// one (found by the caption the roots carry); invalid when none.
inline QModelIndex AccountRoot(QWidget* AWindow, bool ACloudAccount, QAbstractItemView** AView)
{
    const QString caption =
        LoadResString(ACloudAccount ? LanguageCtr_DataMgr::sdxCloudAccount : LanguageCtr_DataMgr::sdxLocalAccount);
    for (QAbstractItemView* view : AWindow->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->model())
            continue;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QModelIndex index = view->model()->index(r, 0);
            if (index.data().toString() == caption) {
                *AView = view;
                return index;
            }
        }
    }
    return {};
}

// Clicks a node of a folder tree.
inline void ClickNode(TFamFolderTreeView* ATree, bool ACloudAccount, const QString& ATaskID)
{
    const QModelIndex node = ATree->NodeOf(ACloudAccount, ATaskID);
    ASSERT_TRUE(node.isValid()) << ATaskID.toStdString();
    for (QModelIndex p = node.parent(); p.isValid(); p = p.parent())
        ATree->tvFolder->expand(p);
    ClickIndex(ATree->tvFolder, node);
}

class TProgramTest : public ::testing::Test {
public:
    void SetUp() override
    {
        RegisterSubsystems();
        ASSERT_TRUE(Root.isValid());
        Platform::SetClock(&Clock);
        SetFileDialogs(&Dialogs);
        Seams.ShippedFolder = TestSupport::ShippedDir();
        Seams.SocketFolder = Root.filePath(QStringLiteral("sockets"));
        ASSERT_TRUE(QDir().mkpath(Seams.SocketFolder));
        Seams.MainFormDeps = [this](TMainFormDeps& ADeps) {
            ADeps.HotKeys = &Keys;
            ADeps.SoundPlayer = &Sound;
            ADeps.Clock = &Clock;
            ADeps.IdleTime = &Idle;
            ADeps.StartPollThread = false;
            ADeps.TrayAvailable = [] { return false; };
            if (Configure)
                Configure(ADeps);
        };
    }
    void TearDown() override
    {
        // A program that ended on a failure (a damaged database) leaves its
        // windows open, as the process's exit then closes them: out of
        // sight for the next test's program, which counts the windows it
        // shows.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->hide();
        SetFileDialogs(nullptr);
        Platform::SetClock(nullptr);
    }

    // Starts the program, runs the script once the main window is shown and
    // ends the program; the program must end normally.
    void RunProgram(const std::function<void(TFmDaymarkMain&)>& AScript)
    {
        Seams.Exec = [this, &AScript](TFmDaymarkMain& AMain) {
            QTimer::singleShot(0, &AMain, [this, &AScript, &AMain] {
                Main = &AMain;
                QApplication::setActiveWindow(&AMain);
                AScript(AMain);
                EndProgram(AMain);
            });
            return TestSupport::ExecUntilTheProgramEnds();
        };
        TProgramMain program({QStringLiteral("daymark"), QStringLiteral("--home"), Home()}, Seams);
        EXPECT_EQ(program.Run(), 0);
        EXPECT_EQ(program.End(), TProgramEnd::Normal);
        Main = nullptr;
    }

    // Starts the program on the home and answers its exit code, whatever
    // it is. The script runs each time the main window comes up (again
    // after a restore from the damage box), then the program is ended.
    // Shown tells whether the main window came up, End how the run ended.
    int Start(const std::function<void(TFmDaymarkMain&)>& AScript = {})
    {
        Shown = false;
        Seams.Exec = [this, &AScript](TFmDaymarkMain& AMain) {
            Shown = true;
            QTimer::singleShot(0, &AMain, [this, &AScript, &AMain] {
                Main = &AMain;
                QApplication::setActiveWindow(&AMain);
                if (AScript)
                    AScript(AMain);
                EndProgram(AMain);
            });
            return TestSupport::ExecUntilTheProgramEnds();
        };
        TProgramMain program({QStringLiteral("daymark"), QStringLiteral("--home"), Home()}, Seams);
        const int code = program.Run();
        End = program.End();
        EXPECT_EQ(program.MainForm(), nullptr);
        EXPECT_EQ(DataMgrCenter(), nullptr);
        Main = nullptr;
        return code;
    }

    // Ends the program as Exit does; an editor left with changes is
    // closed without saving. The script may have ended it already.
    void EndProgram(TFmDaymarkMain& AMain)
    {
        if (!AMain.isVisible() && !AMain.isMinimized())
            return;
        for (int i = 0; i < 32; ++i)
            Boxes.Boxes.PushAnswer(idNo);
        AMain.CloseMainForm();
    }

    QString Home() const { return Root.filePath(QStringLiteral("home")); }

    // Shows a workspace by a click on its navigation link.
    template <class T>
    T* Open(TNavigationItem AItem)
    {
        QApplication::setActiveWindow(Main);
        const QRect rect = Main->nvbTools->LinkRect(AItem);
        EXPECT_TRUE(rect.isValid());
        QTest::mouseClick(Main->nvbTools->lstLinks->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(Main->VisibleItem(), AItem);
        return qobject_cast<T*>(Main->Workspace(AItem));
    }

    // A new node made by a command that opens its caption for typing
    // (新建文件夹, 新建项目, 新建会议) under the node clicked first; answers
    // its key.
    static QString NewNode(TFamFolderTreeView* ATree, bool AUnderCloud, const QString& AUnderID, QAction* ACommand,
                           const QString& ACaption)
    {
        ClickNode(ATree, AUnderCloud, AUnderID.isEmpty() ? AccountRootID(AUnderCloud) : AUnderID);
        Click(ACommand);
        QWidget* editor = CellEditorOf(ATree->tvFolder);
        EXPECT_TRUE(ATree->Editing());
        if (!editor || !ATree->Editing())
            return {};
        TypeText(editor, ACaption);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view stores an edit ended by Enter from the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return KeyOf(ACaption, AUnderCloud);
    }

    // Shows 收集's recurring templates with a click on their tab.
    static void ShowTemplates(TFmInbox* AInbox)
    {
        QTabBar* tabs = AInbox->pgcClient->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(AInbox->pgcClient->indexOf(AInbox->tsInboxCirculate)).center());
    }

    // A new 收集 row made with Enter, its subject typed in place; its key
    // (empty when no editor opened).
    static QString NewInboxRow(TFamInbox* AList, const QString& ASubject)
    {
        QTest::keyClick(AList->lstGrid, Qt::Key_Return);
        QWidget* editor = AList->CellEditor();
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return QString();
        TypeText(editor, ASubject);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([AList] { return AList->CellEditor() == nullptr; }));
        QCoreApplication::processEvents();
        return KeyOf(ASubject);
    }

    // One value of a stored row ("<none>" without the row, "<null>" for
    // NULL).
    static QString Stored(const QString& ATable, const QString& AKey, const QString& AColumn,
                          bool ACloudAccount = true, const QString& AKeyColumn = QStringLiteral("TaskID"))
    {
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLite(ACloudAccount)->SQLOpen(
            q, QStringLiteral("SELECT ") + AColumn + QStringLiteral(" FROM ") + ATable + QStringLiteral(" WHERE ") +
                   AKeyColumn + QStringLiteral(" = :k"),
            {{QStringLiteral("k"), AKey}});
        if (q.IsEmpty())
            return QStringLiteral("<none>");
        return q.Field(0)->IsNull() ? QStringLiteral("<null>") : q.Field(0)->AsString();
    }
    // The first column of each row of a query on an account's task database.
    static QStringList Column(const QString& ASql, bool ACloudAccount = true)
    {
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLite(ACloudAccount)->SQLOpen(q, ASql);
        QStringList values;
        for (q.First(); !q.Eof(); q.Next())
            values << (q.Field(0)->IsNull() ? QStringLiteral("<null>") : q.Field(0)->AsString());
        return values;
    }
    // The task rows of the account as "kind|subject|DeleteFlag", by subject.
    static QStringList Tasks(bool ACloudAccount = true)
    {
        return Column(QStringLiteral("SELECT GTDType || '|' || COALESCE(Subject, '') || '|' || DeleteFlag FROM Task "
                                     "ORDER BY Subject, GTDType"),
                      ACloudAccount);
    }
    // The key of the one row with the subject; empty when none or several.
    static QString KeyOf(const QString& ASubject, bool ACloudAccount = true)
    {
        TSQLiteQuery q;
        DataMgrCenter()->GetDMSQLite(ACloudAccount)->SQLOpen(
            q, QStringLiteral("SELECT TaskID FROM Task WHERE Subject = :s"), {{QStringLiteral("s"), ASubject}});
        return q.RecordCount() == 1 ? q.Field(0)->AsString() : QString();
    }

    // 日记 → 新建日记, and the text typed into the new entry's document,
    // which is not saved.
    void TypeNewDiary(const QString& AText)
    {
        auto* diary = Open<TFmDiary>(nviDiary);
        ASSERT_NE(diary, nullptr);
        Click(diary->brbNewDiary);
        QTextEdit* editor = diary->FFamHtmlEditor->wbHTML;
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
        TypeText(editor, AText);
        ASSERT_TRUE(diary->brbSave->isEnabled());
    }

    // The clock moves on by the interval of the automatic backups, and the
    // main window's timer of the automatic backups ticks.
    void NextBackupInterval(TFmDaymarkMain& AMain)
    {
        Clock.Set(Clock.Now().addSecs(60 * qint64(GeneralOptions().AutoBakInterval())));
        EXPECT_TRUE(QMetaObject::invokeMethod(AMain.tmrAutoBackup, "timeout"));
        QCoreApplication::processEvents();
    }

    // Clicks the menu's item as a person does: the menu opens, then the
    // item's rectangle is clicked.
    static void ClickMenuItem(QMenu* AMenu, QAction* AItem)
    {
        AMenu->popup(QPoint(50, 50));
        ASSERT_TRUE(WaitFor([AMenu] { return AMenu->isVisible(); }));
        QTest::mouseClick(AMenu, Qt::LeftButton, {}, AMenu->actionGeometry(AItem).center());
        QCoreApplication::processEvents();
    }

    // The account dialog's next answer (备份数据, 还原数据): the account
    // (chosen with the arrow keys from the one it proposes, which AProposed
    // gets), then OK.
    static void PickAccountOnce(bool ACloudAccount, std::optional<bool>* AProposed = nullptr)
    {
        OnModal<TFmSelectAccount>([ACloudAccount, AProposed](TFmSelectAccount* ADialog) {
            if (AProposed)
                *AProposed = ADialog->SelectedCloudAccount();
            ADialog->cbAccount->setFocus();
            if (ADialog->SelectedCloudAccount() != ACloudAccount)
                QTest::keyClick(ADialog->cbAccount, ACloudAccount ? Qt::Key_Up : Qt::Key_Down);
            EXPECT_EQ(ADialog->SelectedCloudAccount(), ACloudAccount);
            QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
        });
    }

    // A hot key press of the general option's combination (index as
    // HotKeyIds: 0 show main window, 1 inbox, 2 project, 3 meeting, 4 task,
    // 5 delegation).
    void PressHotKey(int AIndex)
    {
        static const std::function<int(const TGeneralOptions&)> options[] = {
            [](const TGeneralOptions& o) { return o.ShowMainFormHotKey(); },
            [](const TGeneralOptions& o) { return o.NewInboxHotKey(); },
            [](const TGeneralOptions& o) { return o.NewProjectHotKey(); },
            [](const TGeneralOptions& o) { return o.NewMeetingHotKey(); },
            [](const TGeneralOptions& o) { return o.NewTaskHotKey(); },
            [](const TGeneralOptions& o) { return o.NewDelegationHotKey(); },
        };
        Keys.Press(options[AIndex](GeneralOptions()));
        QCoreApplication::processEvents();
    }

    QTemporaryDir Root;
    TProgramSeams Seams;
    // More of the main window's seams (set before RunProgram).
    std::function<void(TMainFormDeps&)> Configure;
    TScopedMessageBoxes Boxes;
    TScriptedFileDialogs Dialogs;
    TScriptedHotKeys Keys;
    TScriptedSoundPlayer Sound;
    Platform::TFixedClock Clock{QDateTime(QDate(2026, 12, 14), QTime(10, 0))};
    Platform::TFixedIdleTime Idle{0};
    TFmDaymarkMain* Main = nullptr;
    bool Shown = false;
    TProgramEnd End = TProgramEnd::Running;
};

} // namespace ProgramFixture
