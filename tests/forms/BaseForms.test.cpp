#include "FormsTestSupport.h"
#include "forms/FileDialogs.h"
#include "forms/Form.ExAppIconForm.h"
#include "forms/Form.ModalForm.h"
#include "forms/Frame.BaseFrame.h"
#include "core/texts/LanguageCtr_Form.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace FormsTest;

namespace {

class BaseForms : public TFormsTest {};

// ---------------------------------------------------------------- message boxes

TEST_F(BaseForms, BoxesHaveTheirCaptionsButtonsAndDefaults)
{
    TFmBase form;
    // Declared after form so that it is destroyed first. In the opposite order form's destructor
    // would delete a child that lives on the stack.
    TFamBase frame(&form);
    struct Case {
        const char* Name;
        std::function<void()> Ask;
        const char* Caption;
        TMsgIcon Icon;
        QList<int> Buttons;
        int Default;
        // The answer for a box dismissed without choosing: the cancel button where there is one,
        // otherwise No, or OK on a single-button box. Passing true to ComfirmBox moves only the
        // default to idYes; Escape stays idNo.
        int Escape;
    } const cases[] = {
        {"InfoBox", [&] { form.InfoBox(QStringLiteral("m")); }, "提示", TMsgIcon::Information, {idOK}, idOK, idOK},
        {"ErrorBox", [&] { form.ErrorBox(QStringLiteral("m")); }, "错误", TMsgIcon::Error, {idOK}, idOK, idOK},
        {"ComfirmBox", [&] { form.ComfirmBox(QStringLiteral("m")); }, "确认", TMsgIcon::Question, {idYes, idNo},
         idNo, idNo},
        {"ComfirmBox yes", [&] { form.ComfirmBox(QStringLiteral("m"), true); }, "确认", TMsgIcon::Question,
         {idYes, idNo}, idYes, idNo},
        {"YesNoCancelBox", [&] { form.YesNoCancelBox(QStringLiteral("m")); }, "确认", TMsgIcon::Question,
         {idYes, idNo, idCancel}, idYes, idCancel},
        {"frame InfoBox", [&] { frame.InfoBox(QStringLiteral("m")); }, "提示", TMsgIcon::Information, {idOK}, idOK,
         idOK},
        {"frame ErrorBox", [&] { frame.ErrorBox(QStringLiteral("m")); }, "错误", TMsgIcon::Error, {idOK}, idOK,
         idOK},
        {"frame ComfirmBox", [&] { frame.ComfirmBox(QStringLiteral("m")); }, "确认", TMsgIcon::Question,
         {idYes, idNo}, idNo, idNo},
    };
    for (const Case& c : cases) {
        // Asked keeps growing over calls, so without the clear the second case would find two
        // requests and fail the size check.
        Boxes().Asked.clear();
        c.Ask();
        ASSERT_EQ(Boxes().Asked.size(), 1) << c.Name;
        const TMessageBoxRequest& r = Boxes().Asked.first();
        EXPECT_EQ(r.Caption, QString::fromUtf8(c.Caption)) << c.Name;
        EXPECT_EQ(r.Text, QStringLiteral("m")) << c.Name;
        EXPECT_EQ(r.Icon, c.Icon) << c.Name;
        EXPECT_EQ(r.Buttons, c.Buttons) << c.Name;
        EXPECT_EQ(r.DefaultButton, c.Default) << c.Name;
        EXPECT_EQ(r.EscapeButton, c.Escape) << c.Name;
        EXPECT_EQ(r.Owner.data(), &form) << c.Name; // modal to the window (of the frame)
    }
}

TEST_F(BaseForms, ComfirmBoxIsTrueOnlyOnYes)
{
    TFmBase form;
    // Answers are consumed first in, first out: idYes goes to the first ComfirmBox, idNo to the
    // second. ComfirmBox reduces the answer to a bool, whereas YesNoCancelBox returns the button
    // id, so its callers can tell No from Cancel.
    Boxes().PushAnswer(idYes);
    Boxes().PushAnswer(idNo);
    EXPECT_TRUE(form.ComfirmBox(QStringLiteral("m")));
    EXPECT_FALSE(form.ComfirmBox(QStringLiteral("m")));
    Boxes().PushAnswer(idNo);
    Boxes().PushAnswer(idCancel);
    EXPECT_EQ(form.YesNoCancelBox(QStringLiteral("m")), idNo);
    EXPECT_EQ(form.YesNoCancelBox(QStringLiteral("m")), idCancel);
}

TEST_F(BaseForms, CaptionsAreReadAtEveryCall)
{
    TFmBase form;
    // With the loaded strings gone the caption falls back to the English "Information". Loading
    // the Chinese texts between two calls on the same form shows that no caption is kept from
    // construction or from the first call.
    cxClearResourceStrings();
    form.InfoBox(QStringLiteral("m"));
    SetChineseTexts();
    form.InfoBox(QStringLiteral("m"));
    ASSERT_EQ(Boxes().Asked.size(), 2);
    EXPECT_EQ(Boxes().Asked[0].Caption, QStringLiteral("Information"));
    EXPECT_EQ(Boxes().Asked[1].Caption, QStringLiteral("提示"));
}

// The production boxes, driven by keys while they run.
TEST_F(BaseForms, RealConfirmBoxAnswersNoOnEnterAndYesNoCancelTwoOnClose)
{
    // Null switches the box functions to real QMessageBox windows. The checks below are EXPECTs,
    // which do not leave the test on failure, so the last line that reinstalls the scripted boxes
    // is still reached.
    SetMessageBoxes(nullptr);
    OnModal<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("确认"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(ComfirmBox(nullptr, QStringLiteral("删除吗？")));

    OnModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_TRUE(ComfirmBox(nullptr, QStringLiteral("删除吗？"), true));

    // Closing the window and pressing Escape have to agree: both count as idCancel, never as idNo,
    // which a caller could take for "discard".
    OnModal<QMessageBox>([](QMessageBox* box) { box->close(); });
    EXPECT_EQ(YesNoCancelBox(nullptr, QStringLiteral("保存吗？")), idCancel);

    OnModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(YesNoCancelBox(nullptr, QStringLiteral("保存吗？")), idCancel);

    OnModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(YesNoCancelBox(nullptr, QStringLiteral("保存吗？")), idYes);
    SetMessageBoxes(&Boxes());
}

// The scripted boxes shown for real take the focus from the editor that
// asked, as a person's box does, and answer the queued button.
TEST_F(BaseForms, ScriptedBoxesShownModalTakeTheFocusAndAnswer)
{
    TFmBase form;
    auto* edit = new QLineEdit(&form);
    form.show();
    form.activateWindow();
    edit->setFocus();
    // Focus arrives only once the window is active, and activation comes as an event, so the queue
    // is run before hasFocus is checked.
    QApplication::processEvents();
    ASSERT_TRUE(edit->hasFocus());
    int focusOuts = 0;
    QObject::connect(qApp, &QApplication::focusChanged, &form, [&](QWidget* old, QWidget*) {
        if (old == edit)
            ++focusOuts;
    });
    Boxes().ShowModal = true;
    Boxes().PushAnswer(idYes);
    EXPECT_EQ(YesNoCancelBox(&form, QStringLiteral("保存吗？")), idYes);
    Boxes().PushAnswer(idCancel);
    EXPECT_EQ(YesNoCancelBox(&form, QStringLiteral("保存吗？")), idCancel);
    // With no answer queued the box's default button is pressed.
    EXPECT_FALSE(ComfirmBox(&form, QStringLiteral("删除吗？")));
    Boxes().ShowModal = false;
    // One entry per box shown: two YesNoCancelBox calls and one ComfirmBox.
    EXPECT_EQ(Boxes().WasActive, (QList<bool>{true, true, true}));
    // At least one loss is enough, so the test does not depend on the editor regaining the focus
    // between the three boxes.
    EXPECT_GE(focusOuts, 1);
}

TEST_F(BaseForms, FileDialogsGoThroughTheSeam)
{
    TScriptedFileDialogs dialogs;
    SetFileDialogs(&dialogs);
    TFmBase form;
    auto* child = new QLineEdit(&form);
    // Each PushAnswer is the file list for one dialog. Two are queued for four calls, so the save
    // and folder dialogs find nothing left, count as cancelled and return an empty string.
    dialogs.PushAnswer({QStringLiteral("/tmp/a.csv")});
    dialogs.PushAnswer({QStringLiteral("/tmp/a.csv"), QStringLiteral("/tmp/b.csv")});
    EXPECT_EQ(GetOpenFileName(child, QStringLiteral("导入"), QStringLiteral("/tmp"), QStringLiteral("CSV (*.csv)")),
              QStringLiteral("/tmp/a.csv"));
    EXPECT_EQ(GetOpenFileNames(&form, QStringLiteral("导入"), {}, {}).size(), 2);
    EXPECT_EQ(GetSaveFileName(&form, QStringLiteral("导出"), QStringLiteral("list.xlsx"), {}), QString()); // cancelled
    EXPECT_EQ(SelectDirectory(nullptr, QStringLiteral("备份"), QStringLiteral("/tmp")), QString());
    ASSERT_EQ(dialogs.Asked.size(), 4);
    EXPECT_EQ(dialogs.Asked[0].Kind, TFileDialogRequest::OpenFile);
    EXPECT_EQ(dialogs.Asked[0].Owner.data(), &form); // the window of the asking widget
    EXPECT_EQ(dialogs.Asked[0].Filter, QStringLiteral("CSV (*.csv)"));
    EXPECT_EQ(dialogs.Asked[1].Kind, TFileDialogRequest::OpenFiles);
    EXPECT_EQ(dialogs.Asked[2].Kind, TFileDialogRequest::SaveFile);
    EXPECT_EQ(dialogs.Asked[2].FileName, QStringLiteral("list.xlsx"));
    EXPECT_EQ(dialogs.Asked[3].Kind, TFileDialogRequest::SelectFolder);
    EXPECT_EQ(dialogs.Asked[3].Owner.data(), nullptr);
    // dialogs lives on this stack, so the global pointer to it is removed before the test ends.
    SetFileDialogs(nullptr);
}

// ---------------------------------------------------------------- windows

class TLanguageForm : public TFmModal {
public:
    TLanguageForm()
    {
        // The text differs from the resource string, so finding "确定" on the button later proves
        // that ApplyLanguage replaced it.
        Button = new QPushButton(QStringLiteral("layout"), this);
    }
    QPushButton* Button;
    int Calls = 0;

protected:
    void ApplyLanguage() override
    {
        ++Calls;
        Button->setText(LoadResString(LanguageCtr_Form::sdxFormOK));
    }
};

TEST_F(BaseForms, ApplyLanguageRunsOnceBeforeTheFirstShow)
{
    TLanguageForm form;
    // Construction must not count as a call. A base constructor could not reach the override
    // anyway, since virtual calls made there stop at the base class.
    EXPECT_EQ(form.Calls, 0);
    form.show();
    EXPECT_EQ(form.Calls, 1);
    EXPECT_EQ(form.Button->text(), QStringLiteral("确定"));
    form.hide();
    form.show();
    EXPECT_EQ(form.Calls, 1);
}

TEST_F(BaseForms, FormFontAppliesToWindowsCreatedAfterwards)
{
    // The form font is static and outlives this test, so it is saved here and set again at the
    // end.
    const QFont before = TFmBase::FormFont();
    QFont first(QStringLiteral("Sans"), 11);
    TFmBase::SetFormFont(first);
    TFmBase a;
    QFont second(QStringLiteral("Serif"), 14);
    TFmBase::SetFormFont(second);
    TFmBase b;
    // A window takes the font at creation: a keeps 11 points although the setting has since become
    // 14. A child added to it later inherits 11 from its parent, not the current setting.
    EXPECT_EQ(a.font().pointSize(), 11);
    EXPECT_EQ(b.font().pointSize(), 14);
    auto* child = new QLineEdit(&a);
    EXPECT_EQ(child->font().pointSize(), 11);
    TFmBase::SetFormFont(before);
}

TEST_F(BaseForms, DialogsAreParentedToTheGivenWindowElseTheMainWindow)
{
    // Built before SetMainForm, so there is no main window to fall back on and the parent stays
    // null.
    TFmModal early;
    EXPECT_EQ(early.ParentWindow(), nullptr);
    TFmBase main;
    TFmBase::SetMainForm(&main);
    TFmBase other;
    TFmModal late;
    TFmModal above(&other);
    // The tag asks for no parent even though a main form is set, which the default constructor
    // would have picked up, as late does.
    TFmModal own(TFmModal::TNoOwner{});
    EXPECT_EQ(late.ParentWindow(), &main);
    EXPECT_TRUE(late.isWindow());
    EXPECT_EQ(late.windowType(), Qt::Dialog); // kept above its parent
    EXPECT_EQ(above.ParentWindow(), &other);
    EXPECT_EQ(own.ParentWindow(), nullptr);
}

// Dialog with three buttons bound to results, used to follow a result from key, click or close
// through CanClose. Allow decides whether closing is permitted, and Asked keeps the results that
// were proposed, in order.
class TCheckedDialog : public TFmModal {
public:
    TCheckedDialog()
    {
        Edit = new QLineEdit(this);
        Ok = new QPushButton(QStringLiteral("OK"), this);
        Other = new QPushButton(QStringLiteral("No"), this);
        Cancel = new QPushButton(QStringLiteral("Cancel"), this);
        // New children all start at the top left corner, so without the moves the buttons would
        // cover one another.
        Ok->move(0, 30);
        Other->move(80, 30);
        Cancel->move(160, 30);
        SetButtonResult(Ok, mrOk);
        SetButtonResult(Other, mrNo);
        SetButtonResult(Cancel, mrCancel);
        SetDefaultButton(Ok);
        SetCancelButton(Cancel);
    }
    QLineEdit* Edit;
    QPushButton* Ok;
    QPushButton* Other;
    QPushButton* Cancel;
    bool Allow = true;
    QList<int> Asked;

protected:
    bool CanClose(int AResult) override
    {
        Asked << AResult;
        return Allow;
    }
};

TEST_F(BaseForms, KeysAndButtonsSetTheModalResult)
{
    struct Case {
        const char* Name;
        std::function<void(TCheckedDialog&)> Act;
        int Result;
    } const cases[] = {
        {"Enter in the edit", [](TCheckedDialog& d) { QTest::keyClick(d.Edit, Qt::Key_Return); }, mrOk},
        {"Enter on another button",
         [](TCheckedDialog& d) {
             // A focused button takes Enter for itself, so the result is mrNo; from the edit the
             // same key goes to the default button and gives mrOk.
             d.Other->setFocus();
             QTest::keyClick(d.Other, Qt::Key_Return);
         },
         mrNo},
        {"Escape", [](TCheckedDialog& d) { QTest::keyClick(d.Edit, Qt::Key_Escape); }, mrCancel},
        {"click", [](TCheckedDialog& d) { QTest::mouseClick(d.Other, Qt::LeftButton); }, mrNo},
        {"close button", [](TCheckedDialog& d) { d.close(); }, mrCancel},
    };
    for (const Case& c : cases) {
        TCheckedDialog dialog;
        // Registered before ShowModal, which blocks until the dialog ends. Capturing c by
        // reference is fine because the callback runs within this pass of the loop.
        OnModal<TCheckedDialog>([&c](TCheckedDialog* d) {
            d->Edit->setFocus();
            c.Act(*d);
        });
        EXPECT_EQ(dialog.ShowModal(), c.Result) << c.Name;
        EXPECT_FALSE(dialog.isVisible()) << c.Name;
    }
}

TEST_F(BaseForms, CanCloseHoldsTheCloseBack)
{
    TCheckedDialog dialog;
    dialog.Allow = false;
    dialog.show();
    QTest::mouseClick(dialog.Ok, Qt::LeftButton);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    // A refused close leaves no result behind: the mrOk from the click is dropped again, and so is
    // the mrCancel that close() proposes. Both still passed through CanClose, hence the two
    // entries in Asked.
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    EXPECT_EQ(dialog.Asked, (QList<int>{mrOk, mrCancel}));
    dialog.Allow = true;
    QTest::mouseClick(dialog.Ok, Qt::LeftButton);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(BaseForms, CheckBoxAutoSizeMeasuresTheCaption)
{
    TFmBase form;
    auto* check = new QCheckBox(QStringLiteral("不再提醒"), &form);
    auto* radio = new QRadioButton(QStringLiteral("退出程序"), &form);
    // The width is the caption's text advance plus 25 pixels. These two controls inherit the
    // form's font, so the form's metrics give the same number.
    EXPECT_EQ(form.GetCheckBoxAutoSize(check), form.fontMetrics().horizontalAdvance(check->text()) + 25);
    EXPECT_EQ(form.GetRadioButtonAutoSize(radio), form.fontMetrics().horizontalAdvance(radio->text()) + 25);
    TFamBase frame;
    auto* big = new QCheckBox(QStringLiteral("x"), &frame);
    QFont f = big->font();
    f.setPixelSize(40);
    big->setFont(f);
    // With its own 40 pixel font the box must be measured by that font; the frame's metrics would
    // give too small a width.
    EXPECT_EQ(frame.GetCheckBoxAutoSize(big), QFontMetrics(f).horizontalAdvance(QStringLiteral("x")) + 25);
}

// Editor window with a fixed key and a switch that makes CloseQuery veto closing.
class TEditor : public TFmExAppIcon {
public:
    QString GetEditGuid() const override { return Key; }
    QString Key = QStringLiteral("k");
    bool Refuse = false;

protected:
    bool CloseQuery() override { return !Refuse; }
};

TEST_F(BaseForms, EditorWindowsOwnTheirTaskbarEntryAndFreeThemselvesOnClose)
{
    TFmBase main;
    TFmBase::SetMainForm(&main);
    // Allocated on the heap because the window deletes itself when closed; the QPointer turns null
    // at that moment and makes the deletion visible.
    QPointer<TEditor> editor = new TEditor;
    EXPECT_EQ(editor->parentWidget(), nullptr);
    EXPECT_TRUE(editor->isWindow());
    // Key is set only after the base constructor has run, so the property value must be obtained
    // from GetEditGuid later than that.
    EXPECT_EQ(editor->property("Guid").toString(), QStringLiteral("k"));
    editor->show();
    editor->Refuse = true;
    EXPECT_FALSE(editor->close());
    // Flushed here as well as after the accepted close, so that a deletion wrongly queued by the
    // refused one would show up in the next check.
    Flush();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    editor->Refuse = false;
    EXPECT_TRUE(editor->close());
    Flush();
    EXPECT_TRUE(editor.isNull());
}

} // namespace
