// The contact editor on each of the seven tabs of a stored contact with
// the option captions, the six tabs of a new contact, and the close
// question: how they look (LooksCheck.h); pictures when
// DAYMARK_SCREENS_DIR names a folder (tools/screens.sh).
#include "ContactWorkspaceFixture.h"

#include "contacts/store/ContactOptions.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "forms/Form.EditFormMgrCenter.h"

#include "TestSupport.h"
#include "forms/MessageBoxes.h"

#include "LooksCheck.h"

#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QTabWidget>

using namespace ContactWorkspaceTest;

namespace {

// Opens the contact editor against a seeded database with Chinese texts and checks each tab's
// look, then the captions, the close question and a new contact. SetUp prepares texts, account,
// icons, editor registration and stored contact in that order, and the single test then opens the
// editors through the contact opener. The test finds an opened editor by searching the open edit
// forms for a visible one, so the first must be closed before the second is looked up. Answers to
// message boxes are queued ahead of each close.
class ContactEditorScreens : public TContactWorkspaceTest {
protected:
    // The base fills the hooks first, so the two assignments that follow win over whatever it put
    // there.
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TContactWorkspaceTest::Configure(hooks);
        hooks.ConnectContactOptions = [](TDataMgrCenter& center) { ConnectContactOptions(center.LocalConfig()); };
        hooks.DisconnectContactOptions = [] { DisconnectContactOptions(); };
    }
    void SetUp() override
    {
        // Chinese before the account connects, as the program starts: the
        // caption rows made for the empty configuration database take the
        // Chinese default captions.
        SetChineseTexts();
        TContactWorkspaceTest::SetUp();
        Icons = std::make_unique<TDMIcon>(DialogOptions);
        RegisterContactEditor();
        CreateEditFormMgrCenter();
        // Without an options object the renaming is skipped, and the test's check for the renamed
        // mobile caption would then have nothing to find. The new captions must be in place before
        // an editor is opened.
        if (gContactOptions) {
            // Two captions the user renamed.
            gContactOptions->MobilePhoneCaption = QString::fromUtf8("手机(自定义)");
            gContactOptions->CompanyFaxCaption = QString::fromUtf8("传真(自定义)");
        }
        // The key A is the one the test hands to EditStoredContact.
        SeedContact(QStringLiteral("A"),
                    {{QStringLiteral("FirstName"), QString::fromUtf8("张")},
                     {QStringLiteral("LastName"), QString::fromUtf8("三")},
                     {QStringLiteral("FullName"), QString::fromUtf8("张三")},
                     {QStringLiteral("Company"), QString::fromUtf8("广州某某科技有限公司")},
                     {QStringLiteral("JobTitle"), QString::fromUtf8("经理")},
                     {QStringLiteral("Star"), 4},
                     {QStringLiteral("MobilePhone"), QStringLiteral("13800000001")},
                     {QStringLiteral("HomeProvince"), QString::fromUtf8("广东省")},
                     {QStringLiteral("HomeCity"), QString::fromUtf8("广州市")},
                     {QStringLiteral("HomeAddress"), QString::fromUtf8("天河路1号")}});
    }
    void TearDown() override
    {
        // One No is queued per editor before its close, so a close that asks about saving gets an
        // answer. This also covers an editor left open when an assertion ends the test early.
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms()) {
            Boxes.Boxes.PushAnswer(idNo);
            editor->close();
        }
        // Undoes SetUp in reverse: the form manager goes before the icons, and both before the
        // base's own teardown.
        FreeEditFormMgrCenter();
        Icons.reset();
        TContactWorkspaceTest::TearDown();
        cxClearResourceStrings();
    }
    // Returns the first visible contact editor, or null when there is none; other edit forms fail
    // the cast and are passed over.
    TFmContactEdit* Shown() const
    {
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms())
            if (auto* e = qobject_cast<TFmContactEdit*>(editor); e && e->isVisible())
                return e;
        return nullptr;
    }
    // The texts of the labels and of the profile's question cells.
    static QStringList ShownTexts(QWidget* form)
    {
        QStringList texts;
        for (const QLabel* label : form->findChildren<QLabel*>())
            texts << label->text();
        for (const QTableWidget* grid : form->findChildren<QTableWidget*>())
            for (int row = 0; row < grid->rowCount(); ++row)
                for (int column = 0; column < grid->columnCount(); ++column)
                    if (const QTableWidgetItem* item = grid->item(row, column))
                        texts << item->text();
        return texts;
    }
    TMemoryDialogOptions DialogOptions;
    // Declared after DialogOptions, which it is built on, so it is destroyed first.
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(ContactEditorScreens, TabsOfAStoredAndANewContactAndTheCloseQuestion)
{
    ContactOpener().EditStoredContact(true, QStringLiteral("A"));
    TFmContactEdit* form = Shown();
    ASSERT_NE(form, nullptr);
    const char* names[] = {"normal", "company", "details", "remark", "profile", "tasks", "attachments"};
    // The tab index also picks the picture name, so tab order must match the names and the count
    // must not exceed seven; tab 0 gives contact-edit-normal.png.
    for (int i = 0; i < form->pgcClient->count(); ++i) {
        form->pgcClient->setCurrentIndex(i);
        TestSupport::CheckLooks(form, QStringLiteral("contact-edit-%1.png").arg(QLatin1String(names[i])));
    }
    // The captions the pictures show: the renamed ones, the Chinese
    // defaults of the others.
    const QStringList texts = ShownTexts(form);
    // The match is on a whole text: a label with anything added to the caption would not count.
    for (const char* caption : {"手机(自定义)", "个人邮件", "自定义字段1", "商务电话", "其它传真", "自定义字段4"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(caption))) << caption;
    for (const char* english : {"Person Email", "Custom Field 1", "Business Phone", "Place of residence had"})
        EXPECT_FALSE(texts.contains(QLatin1String(english))) << english;
    form->pgcClient->setCurrentIndex(0);
    TMessageBoxRequest request;
    request.Owner = form;
    request.Caption = form->windowTitle();
    request.Text = LoadResString(LanguageCtr_Public::sdxComfirmSave);
    request.Icon = TMsgIcon::Question;
    request.Buttons = {idYes, idNo, idCancel};
    request.DefaultButton = idYes;
    request.EscapeButton = idCancel;
    // The box is built directly from a request, so it can be pictured without waiting for an
    // answer.
    std::unique_ptr<QMessageBox> box = TQtMessageBoxes::Build(request);
    TestSupport::CheckLooks(box.get(), QStringLiteral("contact-edit-close-question.png"));
    box->hide();
    Boxes.Boxes.PushAnswer(idNo);
    form->close();

    ContactOpener().NewContact(true, QString());
    // The first editor is closed by now, so the visible one found here is the new contact's.
    form = Shown();
    ASSERT_NE(form, nullptr);
    TestSupport::CheckLooks(form, QStringLiteral("contact-edit-new.png"));
}

} // namespace
