// What a person types into a box that offers presets is what is stored: the
// box completes nothing from its list ("5" in 完成率 is 5, not the preset
// 50; 时长 and 提前提醒 show the minutes typed as their display text once
// left). Every kind of editable box with presets, filled as a person fills
// it and saved with its window's own button: the task editor's 完成率, 时长,
// 提前提醒, 情景, 标签 and 精力 (the meeting, project, inbox and contact-record
// editors are the same window), the recurring template editor's 时长, the
// task options' defaults, the contact editor's pick lists (after their
// list was opened once), fixed lists and address boxes.
#include "ProgramFixture.h"

#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "core/ProjectTaskOptions.h"
#include "forms/Frame.StringsEditFrame.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.InboxCirculateEdit.h"
#include "tasks/ui/Form.ProjectTaskOptions.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

using namespace ProgramFixture;

class TypedBoxes : public TProgramTest {
protected:
    // A text typed over a box's whole text, key by key, then Tab.
    static void TypeOver(QComboBox* ABox, const QString& AText)
    {
        QLineEdit* line = ABox->lineEdit();
        ASSERT_NE(line, nullptr) << ABox->objectName().toStdString();
        QTest::mouseClick(line, Qt::LeftButton);
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        TypeText(line, AText);
        QTest::keyClick(line, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    // The box's list opened by a click on its arrow and closed with Esc, as
    // a person looks at the presets first.
    static void LookAtTheList(QComboBox* ABox)
    {
        QTest::mouseClick(ABox, Qt::LeftButton, {}, QPoint(ABox->width() - 6, ABox->height() / 2));
        ASSERT_TRUE(WaitFor([ABox] { return ABox->view()->isVisible(); })) << ABox->objectName().toStdString();
        QTest::keyClick(ABox->view(), Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([ABox] { return !ABox->view()->isVisible(); }));
    }
    template <class T>
    static T* Box(QWidget* AWindow, const char* AName)
    {
        auto* box = AWindow->findChild<T*>(QLatin1String(AName));
        EXPECT_NE(box, nullptr) << AName;
        return box;
    }
    // A new task in the editor of the hot key, its subject typed.
    TFmTaskEdit* NewTask(const QString& ASubject)
    {
        PressHotKey(4);
        TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
        if (!editor)
            return nullptr;
        editor->pgcClient->setCurrentWidget(editor->tsProperty);
        QTest::mouseClick(editor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(editor->mmSubject, ASubject);
        return editor;
    }
    template <class T>
    static void SaveAndClose(T* AEditor)
    {
        Click(AEditor->brbSaveAndClose);
        EXPECT_TRUE(WaitFor([] { return Windows<T>().isEmpty(); }));
    }
    // A picture of the window for a person to look at, when pictures are
    // asked for.
    static void Shot(QWidget* AWindow, const QString& AName)
    {
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(AWindow, AName + QStringLiteral(".png")));
        }
    }
    // A duration typed over the whole text of an editor's minutes box, Tab;
    // then a click into the subject, which leaves the box also when it
    // kept the focus for a text it refused.
    static void TypeDuration(TFmTaskEdit* AEditor, QComboBox* ABox, const QString& AText)
    {
        TypeOver(ABox, AText);
        QTest::mouseClick(AEditor->mmSubject->viewport(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The case's text typed into a minutes box of an editor holding 90
    // minutes, then the editor saved: the text shown once the box was
    // left, the message asked, the minutes stored; a refused text stays
    // shown and stops the save, and nothing is stored.
    void CheckDurationTyped(TFmTaskEdit* AEditor, QComboBox* ABox, const QString& ASubject, const char* AColumn,
                            const char* ATyped, const char* AStored, const char* AShown, const QString& APicture)
    {
        QTest::mouseClick(AEditor->mmSubject->viewport(), Qt::LeftButton);
        TypeText(AEditor->mmSubject, ASubject);
        TypeDuration(AEditor, ABox, QStringLiteral("90"));
        ASSERT_EQ(ABox->currentText(), QStringLiteral("1小时30分"));
        const qsizetype asked = Boxes.Boxes.Asked.size();
        TypeDuration(AEditor, ABox, QString::fromUtf8(ATyped));
        const bool refused = QString::fromUtf8(ATyped) == QLatin1String("abc");
        const QString& refusal = QLatin1String(AColumn) == QLatin1String("PreRemindMinute") ? PreRemindRefusal : Refusal;
        // A refused text stays in the editor's box.
        EXPECT_EQ(ABox->currentText(), QString::fromUtf8(refused ? ATyped : AShown));
        if (refused) {
            ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
            EXPECT_EQ(Boxes.Boxes.Texts().last(), refusal);
        } else {
            EXPECT_EQ(Boxes.Boxes.Asked.size(), asked);
        }
        Shot(AEditor, APicture);
        Click(AEditor->brbSaveAndClose);
        if (refused) {
            // The refused text still shown stops the save, told again; the
            // editor closed without saving stores nothing.
            ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 2);
            EXPECT_EQ(Boxes.Boxes.Texts().last(), refusal);
            EXPECT_TRUE(AEditor->isVisible());
            Boxes.Boxes.PushAnswer(idNo);
            Click(AEditor->brbClose);
            EXPECT_TRUE(WaitFor([AEditor] { return !AEditor->isVisible(); }));
            EXPECT_EQ(KeyOf(ASubject), QString());
            return;
        }
        EXPECT_TRUE(WaitFor([AEditor] { return !AEditor->isVisible(); }));
        const QString key = KeyOf(ASubject);
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(Stored(QStringLiteral("Task"), key, QLatin1String(AColumn)), QString::fromUtf8(AStored));
    }

    // What is typed, over 90 minutes held: what is stored and shown once
    // left; "abc" is no duration, refused with the message (an editor's
    // box keeps it, see CheckDurationTyped).
    struct TDurationCase {
        const char* Typed;
        const char* Stored;
        const char* Shown;
    };
    static constexpr TDurationCase DurationCases[] = {
        {"5", "5", "5分"},
        {" 7 ", "7", "7分"},
        {"25分", "25", "25分"},
        {"2小时", "120", "2小时"},
        {"1天21小时", "2700", "1天21小时"},
        {"abc", "90", "1小时30分"},
    };
    const QString Refusal =
        QStringLiteral("“abc”不是时长：请写成如“25分”“2小时”“1天21小时”或分钟数，原来的值保持不变");
    // 提前提醒 says what it is.
    const QString PreRemindRefusal =
        QStringLiteral("“abc”不是提前提醒的时间：请写成如“15分”“2小时”“1天”或分钟数，原来的值保持不变");

    static QString ContactValue(const QString& AName, const QString& ATable, const QString& AColumn)
    {
        const QStringList values =
            Column(QStringLiteral("SELECT T.") + AColumn + QStringLiteral(" FROM ") + ATable +
                   QStringLiteral(" T JOIN ContactMain M ON M.ContactID = T.ContactID WHERE M.FullName = '") + AName +
                   QStringLiteral("'"));
        return values.size() == 1 ? values.first() : QStringLiteral("<%1 rows>").arg(values.size());
    }
};

TEST_F(TypedBoxes, WhatIsTypedIntoABoxWithPresetsIsStored)
{
    RunProgram([&](TFmDaymarkMain& AMain) {
        // The task options' lists of contexts, tags and energies, which the
        // boxes offer, each given an item.
        OnModal<TFmProjectTaskOptions>([](TFmProjectTaskOptions* ADialog) {
            const std::pair<QWidget*, TFamStringEdit*> lists[] = {
                {ADialog->tsContext, ADialog->FamContext},
                {ADialog->tsTag, ADialog->FamTag},
                {ADialog->tsEnergy, ADialog->FamEnergy}};
            const QString items[] = {QStringLiteral("办公室"), QStringLiteral("重要客户"), QStringLiteral("高精力")};
            for (int i = 0; i < 3; ++i) {
                ADialog->pgcOptions->setCurrentWidget(lists[i].first);
                QTest::mouseClick(lists[i].second->edtText, Qt::LeftButton);
                TypeText(lists[i].second->edtText, items[i]);
                QTest::mouseClick(lists[i].second->btnAdd, Qt::LeftButton);
            }
            QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
        });
        Click(AMain.brbTaskOptions);
        QCoreApplication::processEvents();
        ASSERT_EQ(DataMgrCenter()->GetContexts(), QStringList{QStringLiteral("办公室")});

        // The task editor: one new task per row, one box typed into.
        const struct {
            const char* Box;
            const char* Typed;
            const char* Column;
            const char* Stored;
            const char* Shown = nullptr; // once left, when not the typed text
        } taskBoxes[] = {
            {"cbbCompletedPercent", "5", "CompletedPercent", "5"},
            {"cbbCompletedPercent", "1", "CompletedPercent", "1"},
            {"cbbEstimatedTime", "3", "EstimatedTime", "3", "3分"},
            {"cbbEstimatedTime", "1", "EstimatedTime", "1", "1分"},
            {"cbbPreRemindMinute", "2", "PreRemindMinute", "2", "2分"},
            {"cbbPreRemindMinute", "6", "PreRemindMinute", "6", "6分"},
            {"cbbPreRemindMinute", "1", "PreRemindMinute", "1", "1分"},
            {"cbbContext", "办", "Context", "办"},
            {"cbbTag", "重要", "Tag", "重要"},
            {"cbbEnergy", "高", "Energy", "高"},
        };
        int row = 0;
        for (const auto& c : taskBoxes) {
            const QString typed = QString::fromUtf8(c.Typed);
            SCOPED_TRACE(std::string(c.Box) + " " + c.Typed);
            const QString subject = QStringLiteral("预设 %1").arg(++row);
            TFmTaskEdit* editor = NewTask(subject);
            ASSERT_NE(editor, nullptr);
            auto* box = Box<QComboBox>(editor, c.Box);
            ASSERT_NE(box, nullptr);
            EXPECT_GE(box->count(), 1) << "the box offers presets";
            TypeOver(box, typed);
            EXPECT_EQ(box->currentText(), c.Shown ? QString::fromUtf8(c.Shown) : typed);
            if (row == 1 && !TestSupport::ScreensDir().isEmpty()) {
                EXPECT_TRUE(TestSupport::SaveScreenshot(editor, QStringLiteral("TaskEdit-typed-percent.png")));
            }
            SaveAndClose(editor);
            const QString key = KeyOf(subject);
            ASSERT_FALSE(key.isEmpty());
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QLatin1String(c.Column)), QString::fromUtf8(c.Stored));
        }
        // A rate typed sets the status the rate gives.
        EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(QStringLiteral("预设 1")), QStringLiteral("Status")),
                  QString::number(tstDoing));

        // The recurring template editor's 时长.
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        ShowTemplates(inbox);
        Click(inbox->brbNewInboxCirculate);
        auto* circulate = WaitForWindow<TFmInboxCirculateEdit>();
        ASSERT_NE(circulate, nullptr);
        QTest::mouseClick(circulate->mmSubject->viewport(), Qt::LeftButton);
        TypeText(circulate->mmSubject, QStringLiteral("每周例会"));
        TypeOver(circulate->cbbEstimatedTime, QStringLiteral("4"));
        SaveAndClose(circulate);
        EXPECT_EQ(Stored(QStringLiteral("Task"), KeyOf(QStringLiteral("每周例会")), QStringLiteral("EstimatedTime")),
                  QStringLiteral("4"));

        // The task options' defaults of a new task, typed over the start of
        // a listed one.
        OnModal<TFmProjectTaskOptions>([](TFmProjectTaskOptions* ADialog) {
            ADialog->pgcOptions->setCurrentWidget(ADialog->tsTemplate);
            EXPECT_GE(ADialog->cbbEnvironment->findText(QStringLiteral("办公室")), 0);
            TypeOver(ADialog->cbbEnvironment, QStringLiteral("办"));
            TypeOver(ADialog->cbbLabelTag, QStringLiteral("重要"));
            TypeOver(ADialog->cbbEnergy, QStringLiteral("高"));
            QTest::mouseClick(ADialog->btnOk, Qt::LeftButton);
        });
        Click(AMain.brbTaskOptions);
        QCoreApplication::processEvents();
        EXPECT_EQ(ProjectTaskOptions().TemplateEnvironment(), QStringLiteral("办"));
        EXPECT_EQ(ProjectTaskOptions().TemplateLabelTag(), QStringLiteral("重要"));
        EXPECT_EQ(ProjectTaskOptions().TemplateEnergy(), QStringLiteral("高"));

        // The contact editor: a first contact's company fills the company
        // list; the next one types the start of it, a star sign's start and
        // a country's start, each after looking at the list.
        auto* contacts = Open<TFmContact>(nviContact);
        ASSERT_NE(contacts, nullptr);
        const auto newContact = [&](const QString& AName) {
            Click(contacts->brbNewContact);
            TFmContactEdit* contact = WaitForWindow<TFmContactEdit>();
            if (contact) {
                QLineEdit* name = contact->FFamNormalEdit->cbbFullName->lineEdit();
                QTest::mouseClick(name, Qt::LeftButton);
                TypeText(name, AName);
            }
            return contact;
        };
        TFmContactEdit* contact = newContact(QStringLiteral("王小明"));
        ASSERT_NE(contact, nullptr);
        TypeOver(contact->FFamNormalEdit->cbbCompany, QStringLiteral("北京大学"));
        SaveAndClose(contact);
        contact = newContact(QStringLiteral("李四"));
        ASSERT_NE(contact, nullptr);
        LookAtTheList(contact->FFamNormalEdit->cbbCompany);
        EXPECT_GE(contact->FFamNormalEdit->cbbCompany->findText(QStringLiteral("北京大学")), 0);
        TypeOver(contact->FFamNormalEdit->cbbCompany, QStringLiteral("北京"));
        contact->pgcClient->setCurrentWidget(contact->tsPerson);
        ASSERT_NE(contact->FFamAuxiliaryEdit, nullptr);
        TypeOver(Box<QComboBox>(contact->FFamAuxiliaryEdit, "cbbConstellation"), QStringLiteral("白"));
        contact->pgcClient->setCurrentWidget(contact->tsCompany);
        ASSERT_NE(contact->FFamCompanyEdit, nullptr);
        auto* country = Box<QComboBox>(contact->FFamCompanyEdit, "cbbCountry");
        ASSERT_NE(country, nullptr);
        LookAtTheList(country);
        EXPECT_GE(country->findText(QStringLiteral("中国")), 0);
        TypeOver(country, QStringLiteral("中"));
        if (!TestSupport::ScreensDir().isEmpty()) {
            EXPECT_TRUE(TestSupport::SaveScreenshot(contact, QStringLiteral("ContactEdit-typed-country.png")));
        }
        SaveAndClose(contact);
        EXPECT_EQ(ContactValue(QStringLiteral("李四"), QStringLiteral("ContactMain"), QStringLiteral("Company")),
                  QStringLiteral("北京"));
        EXPECT_EQ(ContactValue(QStringLiteral("李四"), QStringLiteral("ContactAuxiliary"),
                               QStringLiteral("Constellation")),
                  QStringLiteral("白"));
        EXPECT_EQ(ContactValue(QStringLiteral("李四"), QStringLiteral("ContactAddress"),
                               QStringLiteral("CompanyCountry")),
                  QStringLiteral("中"));
    });
}

// A duration typed with its unit into the task editor's 时长 and 提前提醒
// is read as the program writes durations.
TEST_F(TypedBoxes, ADurationTypedWithItsUnitIsStoredFromTheTaskEditor)
{
    RunProgram([&](TFmDaymarkMain&) {
        const struct {
            const char* Box;
            const char* Column;
        } boxes[] = {{"cbbEstimatedTime", "EstimatedTime"}, {"cbbPreRemindMinute", "PreRemindMinute"}};
        for (const auto& b : boxes) {
            int row = 0;
            for (const TDurationCase& c : DurationCases) {
                SCOPED_TRACE(std::string(b.Box) + " \"" + c.Typed + "\"");
                PressHotKey(4);
                TFmTaskEdit* editor = WaitForWindow<TFmTaskEdit>();
                ASSERT_NE(editor, nullptr);
                editor->pgcClient->setCurrentWidget(editor->tsProperty);
                auto* box = Box<QComboBox>(editor, b.Box);
                ASSERT_NE(box, nullptr);
                ++row;
                CheckDurationTyped(editor, box, QStringLiteral("%1 %2").arg(QLatin1String(b.Box)).arg(row), b.Column,
                                   c.Typed, c.Stored, c.Shown,
                                   QStringLiteral("TaskEdit-%1-typed-%2").arg(QLatin1String(b.Box)).arg(row));
            }
        }
    });
}

// The same in the recurring template editor's 时长.
TEST_F(TypedBoxes, ADurationTypedWithItsUnitIsStoredFromTheTemplateEditor)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        ShowTemplates(inbox);
        int row = 0;
        for (const TDurationCase& c : DurationCases) {
            SCOPED_TRACE(std::string("\"") + c.Typed + "\"");
            Click(inbox->brbNewInboxCirculate);
            auto* circulate = WaitForWindow<TFmInboxCirculateEdit>();
            ASSERT_NE(circulate, nullptr);
            ++row;
            CheckDurationTyped(circulate, circulate->cbbEstimatedTime, QStringLiteral("template %1").arg(row),
                               "EstimatedTime", c.Typed, c.Stored, c.Shown,
                               QStringLiteral("InboxCirculateEdit-typed-%1").arg(row));
        }
    });
}

// The same in the 时长 cell of a list (收集), opened with F2 and ended with
// Enter: the cell edits the bare number (nothing for none, never "-1").
TEST_F(TypedBoxes, ADurationTypedWithItsUnitIsStoredFromAListCell)
{
    RunProgram([&](TFmDaymarkMain&) {
        auto* inbox = Open<TFmInbox>(nviInbox);
        ASSERT_NE(inbox, nullptr);
        TFamInbox* list = inbox->FFamInbox;
        // A row to click first, then one row per case, each made with Enter.
        QTest::mouseClick(list->lstGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        const QString other = NewInboxRow(list, QStringLiteral("other"));
        ASSERT_FALSE(other.isEmpty());
        // The other row's click selects it; the click on the cell then
        // selects its row without opening it; F2 opens it. Answers the
        // text the cell's editor opened with. A text refused at Enter stays
        // in the open editor, selected (ARefused), and Esc ends the edit.
        bool refusedInCell = false;
        const auto typeIntoCell = [&](const QString& AKey, const QString& AText) {
            refusedInCell = false;
            ClickIndex(list->lstGrid, list->IndexOfTask(true, other));
            ClickIndex(list->lstGrid, list->IndexOfTask(true, AKey, QStringLiteral("EstimatedTime")));
            QTest::keyClick(list->lstGrid, Qt::Key_F2);
            QWidget* editor = list->CellEditor();
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return QStringLiteral("<none>");
            auto* line = qobject_cast<QLineEdit*>(editor);
            const QString opened = line ? line->text() : QStringLiteral("<not a text field>");
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            TypeText(editor, AText);
            const qsizetype asked = Boxes.Boxes.Asked.size();
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_TRUE(WaitFor([&] { return list->CellEditor() == nullptr || Boxes.Boxes.Asked.size() > asked; }));
            if (line && Boxes.Boxes.Asked.size() > asked && list->CellEditor() == editor) {
                refusedInCell = true;
                EXPECT_EQ(line->text(), AText);
                EXPECT_EQ(line->selectedText(), AText);
                QTest::keyClick(editor, Qt::Key_Escape);
            }
            EXPECT_TRUE(WaitFor([list] { return list->CellEditor() == nullptr; }));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            return opened;
        };
        int row = 0;
        for (const TDurationCase& c : DurationCases) {
            SCOPED_TRACE(std::string("\"") + c.Typed + "\"");
            const QString key = NewInboxRow(list, QStringLiteral("cell %1").arg(++row));
            ASSERT_FALSE(key.isEmpty());
            ASSERT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EstimatedTime")), QStringLiteral("-1"));
            EXPECT_EQ(typeIntoCell(key, QStringLiteral("90")), QString()) << "an empty duration opens empty";
            ASSERT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EstimatedTime")), QStringLiteral("90"));
            const qsizetype asked = Boxes.Boxes.Asked.size();
            EXPECT_EQ(typeIntoCell(key, QString::fromUtf8(c.Typed)), QStringLiteral("90"));
            EXPECT_EQ(list->IndexOfTask(true, key, QStringLiteral("EstimatedTime")).data().toString(),
                      QString::fromUtf8(c.Shown));
            if (QString::fromUtf8(c.Typed) == QLatin1String("abc")) {
                ASSERT_EQ(Boxes.Boxes.Asked.size(), asked + 1);
                EXPECT_EQ(Boxes.Boxes.Texts().last(), Refusal);
                EXPECT_TRUE(refusedInCell);
            } else {
                EXPECT_EQ(Boxes.Boxes.Asked.size(), asked);
                EXPECT_FALSE(refusedInCell);
            }
            EXPECT_EQ(Stored(QStringLiteral("Task"), key, QStringLiteral("EstimatedTime")), QString::fromUtf8(c.Stored));
        }
        Shot(Main, QStringLiteral("Inbox-duration-cells"));
    });
}

} // namespace
