// No way out of the program loses a value an open window refuses: a date
// or a time typed into the task editor, the contact editor or the
// recurring template's editor and refused, then 文件 → 退出 or the close
// button with 关闭提示 (退出程序): the refusal is told once, in a box of its
// own window brought to the front, which takes the keys; the program stays,
// the text kept, selected, in its box, to be mended and stored. The
// contact editor keeps a refused date when a click on another tab page
// tells the refusal. And a blank subject is never stored from a cell.
#include "ProgramFixture.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "forms/Form.CloseDialog.h"
#include "forms/Frame.DateTimeFrame.h"
#include "forms/ListView.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

namespace {

using namespace ProgramFixture;

QString Seconds(const QDate& ADate, const QTime& ATime)
{
    return QString::number(QDateTime(ADate, ATime, Qt::UTC).toSecsSinceEpoch());
}

class RefusedOnTheWayOut : public TProgramTest {
protected:
    // The whole screen as a person sees it (under Xvfb), for review.
    static void ScreenShot(const QString& AName)
    {
        if (TestSupport::ScreensDir().isEmpty())
            return;
        QTest::qWait(200);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(TestSupport::ScreensDir()).filePath(AName + QStringLiteral(".png"))));
    }
    // A text put over the whole text of a box, key by key; the focus stays.
    static void TypeOver(QWidget* ABox, const QString& AText)
    {
        if (auto* date = qobject_cast<TDateEdit*>(ABox)) {
            TypeIntoDate(date, AText);
            return;
        }
        auto* combo = qobject_cast<QComboBox*>(ABox);
        ASSERT_NE(combo, nullptr);
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        QTest::keyClick(combo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        TypeText(combo->lineEdit(), AText);
    }
    static QString TextOf(QWidget* ABox)
    {
        if (auto* combo = qobject_cast<QComboBox*>(ABox))
            return combo->currentText();
        return ABox->findChild<QLineEdit*>()->text();
    }
    static QString SelectedIn(QWidget* ABox)
    {
        return ABox->findChild<QLineEdit*>()->selectedText();
    }

    // What each editor is: how it is opened (its subject or name typed), the
    // box refused and its refusal, a text it reads and what is stored then.
    struct TEditor {
        const char* Name;
        std::function<QWidget*(RefusedOnTheWayOut&, const QString& ASubject)> Open;
        std::function<QWidget*(QWidget*)> Box;
        QString Refused;
        QString Refusal;
        QString Valid;
        std::function<QAction*(QWidget*)> SaveAndClose;
        std::function<QString(const QString& ASubject)> Stored;
        QString Expected;
    };
    static std::vector<TEditor> Editors()
    {
        const QString badDay = QStringLiteral("“2026-02-31”不是存在的日子：2026年2月只有28天，日期保持不变");
        return {
            {"task editor 开始时间",
             [](RefusedOnTheWayOut& t, const QString& ASubject) -> QWidget* {
                 t.PressHotKey(4);
                 TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
                 if (!editor)
                     return nullptr;
                 editor->pgcClient->setCurrentWidget(editor->tsProperty);
                 QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
                 TypeText(editor->mmSubject, ASubject);
                 return editor;
             },
             [](QWidget* e) -> QWidget* { return static_cast<TFmTaskEdit*>(e)->fdtStartDT->deDate; },
             QStringLiteral("2026-02-31"), badDay, QStringLiteral("2026-02-28"),
             [](QWidget* e) { return static_cast<TFmTaskEdit*>(e)->brbSaveAndClose; },
             [](const QString& ASubject) { return Stored(QStringLiteral("Task"), KeyOf(ASubject), QStringLiteral("StartDT")); },
             Seconds(QDate(2026, 2, 28), QTime(0, 0))},
            {"contact editor 生日",
             [](RefusedOnTheWayOut& t, const QString& ASubject) -> QWidget* {
                 Click(t.Open<TFmContact>(nviContact)->brbNewContact);
                 auto* editor = WaitForWindow<TFmContactEdit>();
                 if (!editor)
                     return nullptr;
                 QLineEdit* name = editor->FFamNormalEdit->cbbFullName->lineEdit();
                 QTest::mouseClick(name, Qt::LeftButton);
                 TypeText(name, ASubject);
                 return editor;
             },
             [](QWidget* e) -> QWidget* { return static_cast<TFmContactEdit*>(e)->FFamNormalEdit->deBirthday; },
             QStringLiteral("2026-02-31"), badDay, QStringLiteral("2026-02-28"),
             [](QWidget* e) { return static_cast<TFmContactEdit*>(e)->brbSaveAndClose; },
             [](const QString& ASubject) {
                 return Stored(QStringLiteral("ContactMain"), ASubject, QStringLiteral("Birthday"), true,
                               QStringLiteral("FullName"));
             },
             Seconds(QDate(2026, 2, 28), QTime(0, 0))},
            {"template editor 完成时间",
             [](RefusedOnTheWayOut& t, const QString& ASubject) -> QWidget* {
                 auto* inbox = t.Open<TFmInbox>(nviInbox);
                 if (!inbox)
                     return nullptr;
                 ShowTemplates(inbox);
                 Click(inbox->brbNewInboxCirculate);
                 auto* editor = WaitForWindow<TFmInboxCirculateEdit>();
                 if (!editor)
                     return nullptr;
                 editor->pgcClient->setCurrentWidget(editor->tsProperty);
                 QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
                 TypeText(editor->mmSubject, ASubject);
                 return editor;
             },
             [](QWidget* e) -> QWidget* { return static_cast<TFmTaskEdit*>(e)->cbbEndDT; },
             QStringLiteral("2500"), TTimeComboBox::RefusalText(QStringLiteral("2500")), QStringLiteral("17:30"),
             [](QWidget* e) { return static_cast<TFmTaskEdit*>(e)->brbSaveAndClose; },
             [](const QString& ASubject) { return Stored(QStringLiteral("Task"), KeyOf(ASubject), QStringLiteral("EndDT")); },
             Seconds(QDate(1899, 12, 30), QTime(17, 30))},
        };
    }
};

// {task editor, contact editor, template editor} × {文件 → 退出, the close
// button with 关闭提示's 退出程序, 文件 → 退出 while the refusal's box already
// shows, the tray's 退出 with the main window hidden in the tray}: a refused
// text typed into the editor, then the person turns to the main window (or
// the tray icon's menu) and ends the program.
TEST_F(RefusedOnTheWayOut, ARefusedValueInAnOpenEditorStopsTheEndWithOneBoxOnTop)
{
    enum class TWay { Menu, CloseButton, MenuOverTheBox, Tray };
    const auto exitByMenu = [](TFmDaymarkMain& AMain) {
        QTest::mouseClick(AMain.mnuMain, Qt::LeftButton, {},
                          AMain.mnuMain->actionGeometry(AMain.bsiFile->menuAction()).center());
        EXPECT_TRUE(WaitFor([&AMain] { return AMain.bsiFile->isVisible(); }));
        QTest::mouseClick(AMain.bsiFile, Qt::LeftButton, {}, AMain.bsiFile->actionGeometry(AMain.brbExit).center());
    };
    Boxes.Boxes.ShowModal = true;
    RunProgram([&](TFmDaymarkMain& AMain) {
        AMain.showNormal();
        AMain.setGeometry(40, 40, 1200, 800);
        int made = 0;
        for (const TEditor& e : Editors()) {
            for (const TWay way : {TWay::Menu, TWay::CloseButton, TWay::MenuOverTheBox, TWay::Tray}) {
                const char* wayName = way == TWay::Menu             ? "文件 → 退出"
                                      : way == TWay::CloseButton    ? "close button"
                                      : way == TWay::MenuOverTheBox ? "文件 → 退出 over the box"
                                                                    : "tray's 退出";
                SCOPED_TRACE(std::string(e.Name) + ", " + wayName);
                const QString subject = QStringLiteral("退出前%1").arg(++made);
                QWidget* editor = e.Open(*this, subject);
                ASSERT_NE(editor, nullptr);
                editor->move(260, 160);
                QWidget* box = e.Box(editor);
                TypeOver(box, e.Refused);
                ASSERT_EQ(TextOf(box), e.Refused);

                // A click on the main window: it comes in front and takes
                // the focus from the box (the window manager's part). For
                // the tray the main window goes to the tray (minimised).
                const qsizetype asked = Boxes.Boxes.Asked.size();
                if (way == TWay::Tray) {
                    AMain.showMinimized();
                    ASSERT_TRUE(WaitFor([&AMain] { return AMain.isHidden() || AMain.isMinimized(); }));
                    ASSERT_TRUE(editor->isVisible());
                    ASSERT_EQ(Boxes.Boxes.Asked.size(), asked) << "nothing told yet";
                } else {
                    QApplication::setActiveWindow(&AMain);
                    AMain.raise();
                }
                QPointer<QWidget> owner;
                bool stillShown = false;
                Boxes.Boxes.BeforeAnswer = [&](QMessageBox& ABox) {
                    owner = ABox.parentWidget();
                    const QString shot = QStringLiteral("Exit-refused-%1-%2")
                                             .arg(QString::fromUtf8(e.Name).section(QLatin1Char(' '), 0, 0),
                                                  way == TWay::Menu             ? QStringLiteral("menu")
                                                  : way == TWay::CloseButton    ? QStringLiteral("close-button")
                                                  : way == TWay::MenuOverTheBox ? QStringLiteral("menu-over-the-box")
                                                                                : QStringLiteral("tray"));
                    if (way != TWay::MenuOverTheBox) {
                        ScreenShot(shot);
                        return;
                    }
                    // The box of the editor leaves the main window free: the
                    // person goes on there, past the box.
                    QApplication::setActiveWindow(&AMain);
                    AMain.raise();
                    exitByMenu(AMain);
                    QCoreApplication::processEvents();
                    // The same box, in front again, taking the keys.
                    stillShown = ABox.isVisible() && QApplication::activeModalWidget() == &ABox &&
                                 QApplication::activeWindow() == &ABox;
                    ScreenShot(shot);
                };
                if (way == TWay::MenuOverTheBox) {
                    // Told as the click into the main window ended the typing.
                    WaitFor([&] { return Boxes.Boxes.Asked.size() > asked; });
                    EXPECT_TRUE(stillShown) << "the box stays, in front";
                    // Gone, the box gives the activation back to its window
                    // (the window manager's part).
                    QApplication::setActiveWindow(editor);
                } else if (way == TWay::Menu) {
                    QTest::mouseClick(AMain.mnuMain, Qt::LeftButton, {},
                                      AMain.mnuMain->actionGeometry(AMain.bsiFile->menuAction()).center());
                    ASSERT_TRUE(WaitFor([&AMain] { return AMain.bsiFile->isVisible(); }));
                    // The menu open a while: no box over it.
                    QTest::qWait(150);
                    EXPECT_EQ(Boxes.Boxes.Asked.size(), asked) << "nothing on top of the open menu";
                    QTest::mouseClick(AMain.bsiFile, Qt::LeftButton, {},
                                      AMain.bsiFile->actionGeometry(AMain.brbExit).center());
                } else if (way == TWay::Tray) {
                    ClickMenuItem(AMain.pmTray, AMain.pmiExit);
                } else {
                    bool questioned = false;
                    OnModal<TFmCloseDialog>([&questioned](TFmCloseDialog* ADialog) {
                        questioned = true;
                        QTest::mouseClick(ADialog->rbExit, Qt::LeftButton);
                        QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
                    });
                    AMain.close();
                    EXPECT_TRUE(questioned);
                }
                QCoreApplication::processEvents();
                QTest::qWait(150);
                Boxes.Boxes.BeforeAnswer = nullptr;
                ASSERT_FALSE(AMain.IsClosed()) << "the program still runs";
                ASSERT_TRUE(AMain.isVisible() || way == TWay::Tray);
                ASSERT_TRUE(editor->isVisible());
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told once: "
                                                              << Boxes.Boxes.Texts().mid(asked).join('|').toStdString();
                EXPECT_EQ(Boxes.Boxes.Texts().last(), e.Refusal);
                EXPECT_EQ(owner, editor) << "the box of the editor";
                EXPECT_TRUE(Boxes.Boxes.WasActive.last()) << "the box took the focus: Return closes it";
                EXPECT_EQ(TextOf(box), e.Refused);
                EXPECT_EQ(SelectedIn(box), e.Refused);
                EXPECT_EQ(FocusedIn(editor), box);

                // Mended and stored.
                QApplication::setActiveWindow(editor);
                TypeOver(box, e.Valid);
                Click(e.SaveAndClose(editor));
                EXPECT_TRUE(WaitFor([editor] { return !editor->isVisible(); }));
                EXPECT_EQ(e.Stored(subject), e.Expected);
                EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
                if (way == TWay::Tray) {
                    // Back from the tray for the next editor.
                    AMain.showNormal();
                    AMain.setGeometry(40, 40, 1200, 800);
                    ASSERT_TRUE(WaitFor([&AMain] { return AMain.isVisible() && !AMain.isMinimized(); }));
                }
            }
        }
    });
}

// The contact editor's 生日 (常用) and 纪念日 (详情): a date refused because
// of a click on another tab page shows its page again with the typed text,
// selected, in its box, the focus there; the contact keeps the date it had.
TEST_F(RefusedOnTheWayOut, AContactDateRefusedByATabClickKeepsItsText)
{
    Boxes.Boxes.ShowModal = true;
    RunProgram([&](TFmDaymarkMain&) {
        Click(Open<TFmContact>(nviContact)->brbNewContact);
        auto* editor = WaitForWindow<TFmContactEdit>();
        ASSERT_NE(editor, nullptr);
        QLineEdit* name = editor->FFamNormalEdit->cbbFullName->lineEdit();
        QTest::mouseClick(name, Qt::LeftButton);
        TypeText(name, QStringLiteral("王小明"));
        QTabBar* tabs = editor->pgcClient->tabBar();
        // A click in the window makes it the active one.
        const auto clickTab = [&](QWidget* APage) {
            QApplication::setActiveWindow(editor);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(editor->pgcClient->indexOf(APage)).center());
        };
        // 详情 once, so that its page is made.
        clickTab(editor->tsPerson);
        auto* remember = editor->tsPerson->findChild<TDateEdit*>(QStringLiteral("deRememberDate"));
        ASSERT_NE(remember, nullptr);
        const struct {
            const char* Name;
            QWidget* Page;
            TDateEdit* Box;
            QWidget* Other;
            const char* Typed;
        } cases[] = {
            {"生日", editor->tsNormal, editor->FFamNormalEdit->deBirthday, editor->tsCompany, "2026-02-31"},
            {"纪念日", editor->tsPerson, remember, editor->tsNormal, "2026-13-01"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            const QString typed = QString::fromUtf8(c.Typed);
            clickTab(c.Page);
            ASSERT_EQ(editor->pgcClient->currentWidget(), c.Page);
            TypeIntoDate(c.Box, typed);
            const qsizetype asked = Boxes.Boxes.Asked.size();
            clickTab(c.Other);
            WaitFor([&] { return Boxes.Boxes.Asked.size() > asked; });
            QTest::qWait(60);
            ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "told once";
            EXPECT_EQ(Boxes.Boxes.Texts().last(), c.Box->RefusalText(typed));
            EXPECT_EQ(editor->pgcClient->currentWidget(), c.Page) << "the date's page in sight";
            EXPECT_EQ(c.Box->findChild<QLineEdit*>()->text(), typed) << "the typed text, not the date held";
            EXPECT_EQ(c.Box->findChild<QLineEdit*>()->selectedText(), typed);
            EXPECT_TRUE(c.Box->Refused());
            EXPECT_TRUE(c.Box->IsEmpty()) << "the box holds the date it held";
            EXPECT_EQ(FocusedIn(editor), c.Box);
            // A save stops on it, telling it again.
            Click(editor->brbSaveAndClose);
            EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 2);
            EXPECT_TRUE(editor->isVisible());
            // Dropped with Esc: the box empty again.
            QTest::keyClick(c.Box, Qt::Key_Escape);
            EXPECT_FALSE(c.Box->Refused());
        }
        Boxes.Boxes.PushAnswer(idNo);
        editor->close();
        EXPECT_TRUE(WaitFor([] { return Windows<TFmContactEdit>().isEmpty(); }));
    });
}

// A click on the selected row of 收集 opens its subject; a space typed over
// the whole subject, then Enter (or Tab): nothing is stored, the row keeps
// its subject, and the row Enter makes to be typed into goes when left.
TEST_F(RefusedOnTheWayOut, ABlankSubjectIsNeverStoredFromACell)
{
    const TShortDoubleClick shortDoubleClick;
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        TFamInbox* list = inbox->FFamInbox;
        QTest::mouseClick(list->lstGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        const QString other = NewInboxRow(list, QStringLiteral("找师傅"));
        const QString key = NewInboxRow(list, QStringLiteral("量房"));
        ASSERT_FALSE(other.isEmpty());
        ASSERT_FALSE(key.isEmpty());
        const QStringList before = Tasks();
        for (const char* typed : {" ", "   ", "\u3000"}) {
            for (const Qt::Key end : {Qt::Key_Return, Qt::Key_Tab}) {
                SCOPED_TRACE(std::string(end == Qt::Key_Return ? "Enter" : "Tab") + " after \"" + typed + "\"");
                ClickIndex(list->lstGrid, list->IndexOfTask(true, other));
                const QModelIndex subject = list->IndexOfTask(true, key, QStringLiteral("Subject"));
                ClickIndex(list->lstGrid, subject);
                ClickIndex(list->lstGrid, subject);
                ASSERT_TRUE(WaitFor([list] { return list->CellEditor() != nullptr; }));
                auto* line = qobject_cast<QLineEdit*>(list->CellEditor());
                ASSERT_NE(line, nullptr);
                EXPECT_EQ(line->selectedText(), QStringLiteral("量房"));
                TypeText(line, QString::fromUtf8(typed));
                QTest::keyClick(line, end);
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("Subject")), QStringLiteral("量房"));
                // Whatever the key opened next (a new row's subject, the
                // next cell) is left with Esc.
                if (QWidget* next = list->CellEditor())
                    QTest::keyClick(next, Qt::Key_Escape);
                EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
                QCoreApplication::processEvents();
                EXPECT_EQ(Tasks(), before);
            }
        }
    });
}

} // namespace
