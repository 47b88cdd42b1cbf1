// The contact editor window over a real account: typing into the common
// tab and saving, the save sequence under injected failures, the close
// question, the pool and hostile photo files.
#include "ContactWorkspaceFixture.h"
#include "TextRelayoutWatch.h"

#include "contacts/store/ContactOptions.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactAuxiliaryEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "contacts/ui/Frame.MK66Edit.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "documents/HTML.HtmlEdit.h"
#include "documents/ui/Frame.AttachmentFrame.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "forms/FileDialogs.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/Form.ModalForm.h"
#include "forms/Frame.DateTimeFrame.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "forms/MessageBoxes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QBuffer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

namespace {

using namespace ContactWorkspaceTest;

// Turns a UTF-8 literal into a QString. The tables below keep Chinese text as plain char pointers,
// which QLatin1String would read byte by byte into wrong characters; it is used only where the
// text is ASCII, as for control and column names.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Shared setup for the editor tests. It replaces process-wide state, namely the factory for
// contact editors, the form centre and the file dialogs, and TearDown puts it back, so a test that
// adds another global hook has to undo it as well. Message boxes are answered from the script in
// Boxes, which has to be filled before the call that asks.
class TContactEditorTest : public TContactWorkspaceTest {
protected:
    void SetUp() override
    {
        TContactWorkspaceTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the lines below would go on with a workspace that is half built.
        if (HasFatalFailure())
            return;
        TFmBase::SetMainForm(nullptr);
        // Read before RegisterContactEditor runs, so that TearDown can register the entry that
        // stood here before the test.
        FSavedFactory = EditFormFactories()[efkContact];
        RegisterContactEditor();
        CreateEditFormMgrCenter();
        SetFileDialogs(&Files);
    }
    void TearDown() override
    {
        // Editors a test left open are closed while the form centre still exists. Each close gets
        // the answer No queued beforehand, because a window with pending changes asks from inside
        // close() and would otherwise find no answer meant for it; No drops the changes.
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms()) {
            Boxes.Boxes.PushAnswer(idNo);
            editor->close();
        }
        FreeEditFormMgrCenter();
        RegisterEditForm(efkContact, FSavedFactory);
        SetFileDialogs(nullptr);
        TContactWorkspaceTest::TearDown();
    }

    // The visible contact editors.
    static QList<TFmContactEdit*> OpenEditors()
    {
        QList<TFmContactEdit*> open;
        // A closed editor is hidden and kept for reuse, so being listed does not mean being open.
        // Visibility makes the difference, and the cast leaves out editors of other kinds.
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms())
            if (auto* e = qobject_cast<TFmContactEdit*>(editor); e && e->isVisible())
                open << e;
        return open;
    }
    // Opens through the same opener the program uses and expects a freshly shown editor, so it
    // does not fit a contact that is already open, for which the opener answers BroughtToFront.
    // The failed expectation does not stop the test and the result can be null, which is why
    // callers assert on it.
    TFmContactEdit* OpenStored(const QString& key)
    {
        EXPECT_EQ(ContactOpener().EditStoredContact(true, key), TContactOpener::TOpened::Editor);
        const QList<TFmContactEdit*> open = OpenEditors();
        return open.isEmpty() ? nullptr : open.last();
    }
    // Opens an editor for a contact that has no row yet, optionally placed in a category. The
    // outcome of NewContact is not checked here; a null result tells the caller that no editor is
    // visible.
    TFmContactEdit* OpenNew(const QString& category = QString())
    {
        ContactOpener().NewContact(true, category);
        const QList<TFmContactEdit*> open = OpenEditors();
        return open.isEmpty() ? nullptr : open.last();
    }
    // Replaces a field's content the way a user would: select all, Delete, then one key press per
    // character. Going through key events makes QLineEdit report the text as edited by the user,
    // which setText does not. An empty text leaves the field blank. The ASSERT leaves only this
    // helper, so the calling test continues after a wrong control.
    static void Type(QWidget* w, const QString& text)
    {
        // An editable combo box takes its typing in the line edit inside it. For a box that is not
        // editable lineEdit() is null, and the assertion below reports it.
        if (auto* box = qobject_cast<QComboBox*>(w))
            w = box->lineEdit();
        auto* edit = qobject_cast<QLineEdit*>(w);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        KeyText(edit, text);
    }
    // Key presses carrying the text, one character each (also outside
    // ASCII, which QTest::keyClicks refuses).
    static void KeyText(QWidget* w, const QString& text)
    {
        // The key code is unknown on purpose: the widget inserts the text the event carries.
        // sendEvent delivers before it returns, so events on the stack are enough. One QChar goes
        // out per press, so a character outside the basic plane would arrive as two halves; the
        // texts typed here have none.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }
    // Selecting the remark tab is what builds the page, so the view does not exist before this
    // call. The remark tab stays current afterwards, and a test that needs another page in front
    // has to switch back itself.
    static QTextEdit* RemarkEditor(TFmContactEdit& form)
    {
        form.pgcClient->setCurrentWidget(form.tsRemark);
        return form.FFamHTMLEditor ? form.FFamHTMLEditor->wbHTML : nullptr;
    }
    // Counts rows whatever their DeleteFlag says, so 0 means the contact was not inserted at all,
    // and 2 would show an insert repeated by a later save.
    int ContactRows(const QString& key)
    {
        return Stored(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE ContactID = :k"),
                      {{QStringLiteral("k"), key}})
            .toInt();
    }
    // Gives the marker text for no row when the contact has no remark row, which the tests compare
    // with to show that a remark was not even created empty.
    QString RemarkOf(const QString& key)
    {
        return Stored(QStringLiteral("SELECT RemarkText FROM ContactRemark WHERE ContactID = :k"),
                      {{QStringLiteral("k"), key}});
    }
    // Removes whatever failure triggers are in place, in both databases. The names are built as
    // Fail, table, event and have to match those given at creation; a table added to the failure
    // tests needs its two names here too. IF EXISTS lets it run when nothing was injected.
    void DropFailures()
    {
        for (const char* name : {"FailContactMainINSERT", "FailContactMainUPDATE", "FailContactRemarkINSERT",
                                 "FailContactRemarkUPDATE", "FailContactCategoryLinkINSERT",
                                 "FailContactCategoryLinkUPDATE"})
            Db().SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER IF EXISTS temp.") + QLatin1String(name));
        for (const char* name : {"FailAttachmentINSERT", "FailAttachmentUPDATE"})
            AttachmentDb().SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER IF EXISTS temp.") +
                                                         QLatin1String(name));
    }
    // Attachments are kept in a database apart from the contacts, so their triggers and queries
    // have to go through this connection and not through Db().
    TDMSQLite& AttachmentDb() { return *Center->GetDMSQLiteAttachment(true); }
    // Makes every write of the attachment table fail.
    void FailAttachmentWrites()
    {
        // RAISE(ABORT) fails the statement and undoes what it did. arg() fills both places of the
        // marker, giving for instance FailAttachmentINSERT with BEFORE INSERT. A temporary trigger
        // acts only in the connection that created it, so it reaches the editor's writes only when
        // they use this same connection. Calling this twice without DropFailures fails, because
        // the names are taken.
        for (const char* event : {"INSERT", "UPDATE"})
            AttachmentDb().SQLiteConnection().ExecScript(
                QStringLiteral("CREATE TEMP TRIGGER FailAttachment%1 BEFORE %1 ON main.Attachment BEGIN SELECT "
                               "RAISE(ABORT, 'injected failure'); END;")
                    .arg(QLatin1String(event)));
    }
    // Adds a file stored with the contact, as the attachments page's "添加文件"
    // does, and reports the change.
    void AddStoredAttachment(TFmContactEdit& form, const QString& name)
    {
        // The attachments page is built when its tab is first selected, so the switch has to come
        // before the frame is used. The tab stays selected afterwards.
        form.pgcClient->setCurrentWidget(form.tsAttachment);
        ASSERT_NE(form.FFamAttachment, nullptr);
        ASSERT_NE(form.FFamAttachment->AttachmentEdit(), nullptr);
        const QString file = Home.filePath(name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("attached content");
        // Closed before the file is handed over, so that the buffered bytes are on disk when it is
        // read.
        out.close();
        form.FFamAttachment->AttachmentEdit()->AddAttachment(file, alUserDB);
        // The file was put into the data object directly instead of through the page's button, so
        // the callback the form installed on the page is called by hand.
        form.FFamAttachment->OnChange()(form.FFamAttachment);
    }
    // The live stored attachments of the contact with that content.
    int AttachmentRows(const QString& key)
    {
        // Starts at -1 so that a query which delivered no row at all is told apart from a count of
        // 0. The text is cast to a blob in the condition because SQLite does not treat a text and
        // a blob with the same bytes as equal.
        int rows = -1;
        AttachmentDb().SQLStream(QStringLiteral("SELECT COUNT(*) FROM Attachment WHERE ForeignID = :k AND "
                                                "DeleteFlag = 0 AND FileBlob = CAST('attached content' AS BLOB)"),
                                 {{QStringLiteral("k"), key}},
                                 [&rows](Platform::TSqlStatement& st) { rows = int(st.ColumnInt64(0)); });
        return rows;
    }

    TEditFormFactory FSavedFactory;
    // Answers the file dialogs from a queue. SetUp hands out a pointer to this member, so TearDown
    // has to withdraw it before the fixture is destroyed.
    TScriptedFileDialogs Files;
};

// One line of a typing table: the object name of the control, the UTF-8 text typed into it and the
// contact column where that text is expected after saving. The same line drives both the typing
// and the check.
struct TTypedField {
    const char* Control;
    const char* Text;
    const char* Column;
};

// Takes every field of the table through one save, then reads the columns back. Since checking
// begins only after all typing is done, a control that overwrote the text of another typed before
// it would show up as a mismatch. The address kind stays at its first entry, so region, post code
// and street land in the Home columns; the seeded street shows that an old value is replaced.
TEST_F(TContactEditorTest, CommonTabTypedAndSavedAndClosedIsStored)
{
    SeedContact(QStringLiteral("C1"), {{QStringLiteral("HomeAddress"), QStringLiteral("old street")}});
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    const TTypedField fields[] = {
        {"edtFirstName", "张", "FirstName"},          {"edtLastName", "三", "LastName"},
        {"cbbFullName", "张三", "FullName"},          {"edtNickName", "Zed", "NickName"},
        {"cbbCompany", "Acme", "Company"},            {"cbbDepartment", "R&D", "Department"},
        {"cbbJobTitle", "Chief", "JobTitle"},         {"cbbDisplayAs", "Acme 张三", "DisplayName"},
        {"cbbTag", "vip", "Tag"},                     {"edtMobilePhone", "13800000000", "MobilePhone"},
        {"edtMainPhone", "010-1", "MainPhone"},       {"edtCompanyPhone", "010-2", "CompanyPhone"},
        {"edtHomePhone", "010-3", "HomePhone"},       {"edtCompanyEmail", "a@acme.cn", "CompanyEmail"},
        {"edtPersonEmail", "z@home.cn", "PersonEmail"}, {"edtQQ", "12345", "IM1Value"},
        {"edtWeChat", "zed_wx", "IM2Value"},          {"edtAssistantName", "Li", "AssistantName"},
        {"edtAssistantPhone", "010-4", "AssistantPhone"}, {"cbbCountry", "中国", "HomeCountry"},
        {"cbbProvince", "北京", "HomeProvince"},      {"cbbCity", "北京", "HomeCity"},
        {"cbbCounty", "海淀区", "HomeCounty"},        {"cbbPostCode", "100080", "HomeZipCode"},
        {"edtAddress", "1 Road", "HomeAddress"},      {"edtUser1", "u1", "User1"},
        {"edtUser2", "u2", "User2"},
    };
    for (const TTypedField& f : fields) {
        auto* w = form->FFamNormalEdit->findChild<QWidget*>(QLatin1String(f.Control));
        ASSERT_NE(w, nullptr) << f.Control;
        Type(w, U(f.Text));
    }
    // Setting the index in code does not send activated, which QComboBox keeps for a choice made
    // by the user. The signal is sent by hand so that the page sees the star as chosen.
    form->FFamNormalEdit->ibbStar->setCurrentIndex(5);
    emit form->FFamNormalEdit->ibbStar->activated(5);
    form->FFamNormalEdit->deBirthday->setDate(QDate(1990, 2, 10));
    // The boxes start unchecked, so one click sets each. Marking the birthday as lunar does not
    // convert the date: the check below still expects the seconds of 1990-02-10 at midnight, with
    // the flag kept in a column of its own.
    QTest::mouseClick(form->FFamNormalEdit->chbCnCalendar, Qt::LeftButton);
    QTest::mouseClick(form->FFamNormalEdit->chbBirthdayRemind, Qt::LeftButton);
    form->FFamNormalEdit->sePreDaysBirthdayRemind->setValue(400);
    EXPECT_TRUE(form->brbSaveAndClose->isEnabled());
    form->brbSaveAndClose->trigger();

    EXPECT_FALSE(form->isVisible());
    for (const TTypedField& f : fields)
        EXPECT_EQ(StoredContact(QStringLiteral("C1"), QLatin1String(f.Column)), U(f.Text)) << f.Column;
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("Star")), QStringLiteral("5"));
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("BirthdayLunar")), QStringLiteral("1"));
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("BirthdayRemind")), QStringLiteral("1"));
    // Days in advance stop at 365.
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("PreDaysBirthdayRemind")), QStringLiteral("365"));
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("Birthday")),
              QString::number(DateTimeToSeconds(QDateTime(QDate(1990, 2, 10), QTime(0, 0)))));
    EXPECT_TRUE(form->GetEditGuid().isEmpty());
}

// 公司 typed again as it was and 星级 chosen again as it was, on purpose:
// the values are the user's (the record of what changed here says so, as
// for a value changed), so that neither gives way to another
// installation's or to the server's; a box the user did not touch is not.
TEST_F(TContactEditorTest, AValueTypedOrChosenAgainAsItWasIsTheUsers)
{
    SeedContact(QStringLiteral("C1"), {{QStringLiteral("Company"), QStringLiteral("Acme")}});
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    Type(form->FFamNormalEdit->cbbCompany, QStringLiteral("Acme"));
    // 星级: the list opened, the item shown clicked.
    QComboBox* star = form->FFamNormalEdit->ibbStar;
    const int shown = star->currentIndex();
    // The seeded contact has three stars, and the index in this list equals the stored number.
    // Fixing the 3 here makes sure the click below chooses the value that is already there.
    ASSERT_EQ(shown, 3);
    star->showPopup();
    QAbstractItemView* items = star->view();
    ASSERT_TRUE(QTest::qWaitFor([items] { return items->isVisible(); }));
    const QModelIndex item = items->model()->index(shown, star->modelColumn());
    // A real click on the item of the open list sends activated even though the index stays the
    // same; currentIndexChanged would not fire. The waits around it are needed because the list is
    // shown and hidden through the event loop.
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(item).center());
    ASSERT_TRUE(QTest::qWaitFor([items] { return !items->isVisible(); }));
    EXPECT_EQ(star->currentIndex(), shown);
    form->brbSaveAndClose->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("Company")), QStringLiteral("Acme"));
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("Star")), QStringLiteral("3"));
    QStringList entries;
    // Lists what the change record holds for this contact. quote() keeps the type visible, so the
    // text comes out as 'Acme' in quotes and the star as a bare 3. FullName is asked for although
    // it was not touched: its absence from the result is the proof that only the two fields the
    // user handled are recorded. ORDER BY 1 puts Company before Star.
    Db().SQLStream(QStringLiteral("SELECT F.ColumnName || ' ' || F.Origin || ' ' || quote(F.Base) FROM CloudSyncField F "
                                  "CROSS JOIN ContactMain T ON T.rowid = F.RowNo WHERE F.TableName = 'ContactMain' AND "
                                  "T.ContactID = 'C1' AND F.ColumnName IN ('Company', 'Star', 'FullName') ORDER BY 1"),
                   {}, [&entries](Platform::TSqlStatement& st) { entries << st.ColumnText(0); });
    EXPECT_EQ(entries, QStringList({"Company 1 'Acme'", "Star 1 3"}));
}

// Two contacts share one old birthday. A is saved with only the nickname changed and has to keep
// the date to the second; B has its date cleared and has to end as NULL, not as zero or an empty
// text.
TEST_F(TContactEditorTest, BirthdayClearedIsNullAndAnOldBirthdaySurvives)
{
    const QString old = QString::number(DateTimeToSeconds(QDateTime(QDate(1950, 3, 1), QTime(0, 0))));
    SeedContact(QStringLiteral("A"), {{QStringLiteral("Birthday"), old}});
    SeedContact(QStringLiteral("B"), {{QStringLiteral("Birthday"), old}});
    TFmContactEdit* form = OpenStored(QStringLiteral("A"));
    ASSERT_NE(form, nullptr);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("n"));
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("Birthday")), old);

    form = OpenStored(QStringLiteral("B"));
    ASSERT_NE(form, nullptr);
    form->FFamNormalEdit->deBirthday->Clear();
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(StoredContact(QStringLiteral("B"), QStringLiteral("Birthday")), QStringLiteral("<null>"));
}

// A star of 9 has no entry in the list, so the box shows nothing selected. Saving the nickname
// must not write that empty selection back, and a company that was NULL must not become an empty
// text, because neither field was touched.
TEST_F(TContactEditorTest, StoredValuesOutsideTheListsStayAndNullTextsStayNull)
{
    SeedContact(QStringLiteral("C1"), {{QStringLiteral("Star"), 9}});
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FFamNormalEdit->ibbStar->currentIndex(), -1);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("n"));
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("Star")), QStringLiteral("9"));
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("Company")), QStringLiteral("<null>"));
}

// One set of address fields serves both addresses, and changing the kind swaps their content. At
// entry 0 the home street is typed, entry 1 shows an empty field and takes the office street, and
// back at 0 the home street reappears. At saving time only the home address is on screen, so the
// office one has to come from what was kept at the switch.
TEST_F(TContactEditorTest, AddressKindSwitchedTwiceKeepsBothAddresses)
{
    SeedContact(QStringLiteral("C1"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    TFamContactNormalEdit& n = *form->FFamNormalEdit;
    Type(n.edtAddress, QStringLiteral("home street"));
    n.cbbAddressType->setCurrentIndex(1);
    EXPECT_TRUE(n.edtAddress->text().isEmpty());
    Type(n.edtAddress, QStringLiteral("office street"));
    n.cbbAddressType->setCurrentIndex(0);
    EXPECT_EQ(n.edtAddress->text(), QStringLiteral("home street"));
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("HomeAddress")), QStringLiteral("home street"));
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("CompanyAddress")), QStringLiteral("office street"));
}

// The company name can be edited on two pages. The company page starts from the stored Old Co and
// is changed to New Co, and the common page shows New Co when it is selected. Common Co is then
// typed there, yet New Co is stored, because the order of writing decides and not the order of
// typing.
TEST_F(TContactEditorTest, CompanyTabEditedIsStoredAndWinsOverTheCommonTab)
{
    SeedContact(QStringLiteral("C1"), {{QStringLiteral("Company"), QStringLiteral("Old Co")}});
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    form->pgcClient->setCurrentWidget(form->tsCompany);
    ASSERT_NE(form->FFamCompanyEdit, nullptr);
    auto* company = form->FFamCompanyEdit;
    EXPECT_EQ(qobject_cast<QComboBox*>(company->findChild<QWidget*>(QStringLiteral("cbbCompany")))->currentText(),
              QStringLiteral("Old Co"));
    // findChild matches object names exactly, so they are written as the form spells them, for
    // example edtCompanyBankNumer for the column CompanyBankNumber. The search starts from the
    // company page, since names such as edtAddress and cbbCompany also exist on the common page.
    const TTypedField fields[] = {
        {"cbbCompany", "New Co", "Company"},          {"cbbCompanyWEB", "acme.cn", "CompanyWEB"},
        {"edtCompanyFax", "010-9", "CompanyFax"},     {"cbbCompanyKind", "Ltd", "CompanyKind"},
        {"cbbCompanyIndustry", "IT", "CompanyIndustry"}, {"edtCompanyBusiness", "tools", "CompanyBusiness"},
        {"cbbCompanyBankName", "Bank", "CompanyBankName"}, {"edtCompanyBankNumer", "622", "CompanyBankNumber"},
        {"edtCompanyScotNumber", "91X", "CompanyScotNumber"}, {"edtBusinessPhone", "b1", "BusinessPhone"},
        {"edtBusinessPhone2", "b2", "BusinessPhone2"}, {"edtUser5", "u5", "User5"},
        {"edtUser6", "u6", "User6"},                  {"edtAddress", "office road", "CompanyAddress"},
    };
    for (const TTypedField& f : fields) {
        auto* w = company->findChild<QWidget*>(QLatin1String(f.Control));
        ASSERT_NE(w, nullptr) << f.Control;
        Type(w, U(f.Text));
    }
    // The common tab's copy is typed after; the company tab is written last.
    form->pgcClient->setCurrentWidget(form->tsNormal);
    EXPECT_EQ(form->FFamNormalEdit->cbbCompany->currentText(), QStringLiteral("New Co"));
    Type(form->FFamNormalEdit->cbbCompany, QStringLiteral("Common Co"));
    form->brbSaveAndClose->trigger();
    for (const TTypedField& f : fields) {
        // Company is left out of this loop because it was typed a second time on the other page;
        // its expected value is stated on its own below.
        if (QLatin1String(f.Column) != QLatin1String("Company"))
            EXPECT_EQ(StoredContact(QStringLiteral("C1"), QLatin1String(f.Column)), U(f.Text)) << f.Column;
    }
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("Company")), QStringLiteral("New Co"));
}

// Only the common tab is used here. A page that was not built has no controls to read, so saving
// must leave its columns alone, including a text with blanks at both ends and a Sex value the list
// does not offer.
TEST_F(TContactEditorTest, TabsNeverOpenedLeaveTheirColumnsUnchanged)
{
    SeedContact(QStringLiteral("C1"), {{QStringLiteral("CompanyKind"), QStringLiteral(" kind ")},
                                       {QStringLiteral("CompanyWEB"), QString()},
                                       {QStringLiteral("Sex"), 7}});
    // quote() makes NULL, an empty text and surrounding blanks visible in the comparison. It also
    // turns NULL into a word, without which a single NULL would make the whole joined string NULL.
    const QString before = Stored(QStringLiteral("SELECT quote(CompanyWEB) || quote(CompanyKind) || "
                                                 "quote(CompanyBankName) FROM ContactCompany"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("n"));
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(Stored(QStringLiteral("SELECT quote(CompanyWEB) || quote(CompanyKind) || "
                                    "quote(CompanyBankName) FROM ContactCompany")),
              before);
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("Sex")), QStringLiteral("7"));
}

// Three lines typed into the last answer and saved without leaving the cell.
TEST_F(TContactEditorTest, ProfileAnswerStillBeingTypedIsStored)
{
    SeedContact(QStringLiteral("C1"), {{QStringLiteral("MK1"), QStringLiteral("first")}});
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    form->pgcClient->setCurrentWidget(form->tsMK66);
    auto* profile = qobject_cast<TFamMK66Edit*>(form->FFamMK66Edit);
    ASSERT_NE(profile, nullptr);
    QTableWidget* grid = profile->grdContactMK66;
    // Question n stands in row n - 1, so row 0 holds MK1 and row 65 holds MK66; column 2 is the
    // answer. Building and filling the page must not mark the contact as changed, which the check
    // on ModifyContact covers.
    EXPECT_EQ(grid->rowCount(), 66);
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("first"));
    EXPECT_FALSE(form->ModifyContact());
    grid->setCurrentCell(65, 2);
    // The answer editor exists only while a cell is being edited, so it can be found only after
    // this call. Return adds a line inside it and does not finish the cell, which is how the three
    // lines come about.
    grid->editItem(grid->item(65, 2));
    auto* editor = grid->findChild<QPlainTextEdit*>(QStringLiteral("edtAnswer"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("one"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("two"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("three"));
    EXPECT_TRUE(form->ModifyContact());
    // Triggering the action does not move the focus, so the cell is still in editing when the save
    // begins. The save has to fetch the text from the open editor; the grid item alone would still
    // hold the old answer.
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("MK66")), QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("MK1")), QStringLiteral("first"));
}

// The contact begins in K3, and the replaced chooser returns K1 and K2. The test follows the
// choice all the way: the chooser is offered K3, the field shows the new names joined by a comma,
// and after saving only K1 and K2 have live links, so the link to K3 no longer counts.
TEST_F(TContactEditorTest, DetailsTabCategoriesChosenAreLinked)
{
    SeedCategory(QStringLiteral("K1"), QVariant(), 1, QStringLiteral("Friends"));
    SeedCategory(QStringLiteral("K2"), QVariant(), 2, QStringLiteral("Clients"));
    SeedCategory(QStringLiteral("K3"), QVariant(), 3, QStringLiteral("Old"));
    SeedContact(QStringLiteral("C1"));
    SeedCategoryLink(QStringLiteral("L1"), QStringLiteral("C1"), QStringLiteral("K3"));
    // The categories were written straight into the table, so the list held in memory is loaded
    // again before the editor looks up their names.
    Categories().Load();
    QStringList offered;
    // The chooser is a static setting shared by all detail pages, and this one refers to a local
    // variable of the test. It is therefore reset directly after the click.
    TFamContactAuxiliaryEdit::SetCategoryChooser([&offered](const QStringList& ids, bool, QWidget*,
                                                            QStringList& chosen, QStringList& subjects) {
        offered = ids;
        chosen = {QStringLiteral("K1"), QStringLiteral("K2")};
        subjects = {QStringLiteral("Friends"), QStringLiteral("Clients")};
        return true;
    });
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    form->pgcClient->setCurrentWidget(form->tsPerson);
    auto* details = qobject_cast<TFamContactAuxiliaryEdit*>(form->FFamAuxiliaryEdit);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->btnCategory->text(), QStringLiteral("Old"));
    EXPECT_FALSE(form->ModifyContact());
    details->btnCategoryPropertiesButtonClick();
    TFamContactAuxiliaryEdit::SetCategoryChooser({});
    EXPECT_EQ(offered, QStringList{QStringLiteral("K3")});
    EXPECT_EQ(details->btnCategory->text(), QStringLiteral("Friends,Clients"));
    EXPECT_TRUE(form->ModifyContact());
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(Stored(QStringLiteral("SELECT group_concat(ContactCategoryID, ',') FROM (SELECT ContactCategoryID FROM "
                                    "ContactCategoryLink WHERE ContactID = 'C1' AND DeleteFlag = 0 ORDER BY 1)")),
              QStringLiteral("K1,K2"));
}

TEST_F(TContactEditorTest, DetailsTabShowsTheZodiacOfTheLunarYear)
{
    // Solar 1990-01-20 lies before the lunar new year: the snake of 1989.
    SeedContact(QStringLiteral("C1"),
                {{QStringLiteral("Birthday"), DateTimeToSeconds(QDateTime(QDate(1990, 1, 20), QTime(0, 0)))},
                 {QStringLiteral("Sex"), 7}});
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    form->pgcClient->setCurrentWidget(form->tsPerson);
    auto* details = qobject_cast<TFamContactAuxiliaryEdit*>(form->FFamAuxiliaryEdit);
    ASSERT_NE(details, nullptr);
    // The list starts with the rat at 0, so the snake is 5: (1989 - 4) mod 12 = 5. Reckoned from
    // the solar year, 1990 would give 6, the horse.
    EXPECT_EQ(details->cbbShengXiao->currentIndex(), 5);
    EXPECT_EQ(details->cbbSex->currentIndex(), -1);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("n"));
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("Sex")), QStringLiteral("7"));
    // The sign is worked out from the birthday and stored with the save even though only the
    // nickname was typed. Sex, in contrast, shows no selection for the value 7 and keeps its
    // stored number.
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("ShengXiao")), details->cbbShengXiao->itemText(5));
}

// Lunar 1952-05-28 in a year that repeats the fifth month: the reminder
// reckons from the leap month's day (in July), and so does the star sign.
TEST_F(TContactEditorTest, DetailsTabShowsTheStarSignOfTheDayTheReminderReckonsFrom)
{
    // The date is stored by its plain digits and the lunar flag says how to read them. The 28th of
    // the ordinary fifth month was 20 June 1952, still Gemini at index 2; the 28th of the repeated
    // month was 19 July, which is Cancer at index 3. The expected 3 therefore tells the two
    // readings apart.
    SeedContact(QStringLiteral("C1"),
                {{QStringLiteral("Birthday"), DateTimeToSeconds(QDateTime(QDate(1952, 5, 28), QTime(0, 0)))},
                 {QStringLiteral("BirthdayLunar"), 1}});
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    form->pgcClient->setCurrentWidget(form->tsPerson);
    auto* details = qobject_cast<TFamContactAuxiliaryEdit*>(form->FFamAuxiliaryEdit);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->cbbConstellation->currentIndex(), 3); // Cancer
}

// The category chooser's button shows a picture and a click on it opens
// the chooser.
TEST_F(TContactEditorTest, DetailsTabCategoryButtonIsVisibleAndOpensTheChooser)
{
    SeedContact(QStringLiteral("C1"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    form->pgcClient->setCurrentWidget(form->tsPerson);
    // The page built on entering shows once the event loop has run.
    QCoreApplication::processEvents();
    auto* details = qobject_cast<TFamContactAuxiliaryEdit*>(form->FFamAuxiliaryEdit);
    ASSERT_NE(details, nullptr);
    QToolButton* button = nullptr;
    // The name sits on the action and not on the button that shows it, so the buttons inside the
    // field are searched by their default action.
    for (QToolButton* b : details->btnCategory->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->objectName() == QStringLiteral("btnCategoryButton"))
            button = b;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->icon().isNull());
    // An icon can be non-null and still have nothing to draw, for instance when its picture cannot
    // be loaded, so a pixmap is requested as well.
    EXPECT_FALSE(button->icon().pixmap(16, 16).isNull());
    bool opened = false;
    // Answered from inside the chooser's modal loop.
    QTimer poll;
    // The mouse click below does not return until the chooser is closed, so something has to close
    // it from within. With an interval of 0 the timer fires on each pass of the event loop until
    // the modal window is there, then stops itself and cancels the window.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&poll, &opened] {
        if (auto* chooser = qobject_cast<TFmModal*>(QApplication::activeModalWidget())) {
            poll.stop();
            opened = true;
            chooser->SetModalResult(mrCancel);
        }
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton);
    // Needed for the case where no chooser appeared; the timer would otherwise go on into the rest
    // of the test.
    poll.stop();
    EXPECT_TRUE(opened);
}

// Two blanks count as no name. The name is checked before anything is written, so the remark typed
// on the other page is not stored either. The remark tab is current when saving starts, which
// makes the check for the common tab show that the form brought the user back to the name. The
// click handler is called directly because its result is wanted.
TEST_F(TContactEditorTest, BlankFullNameSavesNothingAndFocusesTheName)
{
    SeedContact(QStringLiteral("C1"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    Type(form->FFamNormalEdit->cbbFullName, QStringLiteral("  "));
    QTextEdit* remark = RemarkEditor(*form);
    ASSERT_NE(remark, nullptr);
    QTest::keyClicks(remark, QStringLiteral("note"));
    EXPECT_FALSE(form->brbSaveAndCloseClick());
    EXPECT_TRUE(Boxes.Boxes.Texts().contains(QStringLiteral("Please Input Full Name")));
    EXPECT_EQ(form->pgcClient->currentWidget(), form->tsNormal);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("FullName")), QStringLiteral("C1"));
    EXPECT_EQ(RemarkOf(QStringLiteral("C1")), QStringLiteral("<none>"));
}

// A remark typed a moment before "保存并关闭" is stored with the contact.
TEST_F(TContactEditorTest, RemarkTypedJustBeforeSaveIsStored)
{
    SeedContact(QStringLiteral("C1"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    form->pgcClient->setCurrentWidget(form->tsNormal);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("n"));
    QTextEdit* remark = RemarkEditor(*form);
    ASSERT_NE(remark, nullptr);
    QTest::keyClicks(remark, QStringLiteral("last second"));
    // The remark counts as changed as soon as it is typed. Nothing between the typing and the save
    // leaves the page or waits for a timer, so the save itself has to pick up the current text.
    EXPECT_TRUE(form->ModifyRemark());
    form->brbSaveAndClose->trigger();
    EXPECT_TRUE(RemarkOf(QStringLiteral("C1")).contains(QStringLiteral("last second")));
}

// Each step clears its own flag; a retry stores the rest and never inserts
// the contact twice.
TEST_F(TContactEditorTest, SaveSequenceWithInjectedFailures)
{
    // One new contact with a name, a remark and an attachment is saved five times, each round
    // failing at a later table. The rounds build on each other: what one round stored stays, and
    // the next has to carry on from there.
    SeedCategory(QStringLiteral("K1"), QVariant(), 1, QStringLiteral("Friends"));
    TFmContactEdit* form = OpenNew(QStringLiteral("K1"));
    ASSERT_NE(form, nullptr);
    // A new contact has its key before any row exists, which lets the rows be counted from the
    // first failed save on.
    const QString key = form->GetEditGuid();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(form->pgcClient->isTabVisible(form->pgcClient->indexOf(form->tsContactTask)), false);
    Type(form->FFamNormalEdit->cbbFullName, QStringLiteral("New One"));
    QTextEdit* remark = RemarkEditor(*form);
    ASSERT_NE(remark, nullptr);
    QTest::keyClicks(remark, QStringLiteral("remark text"));
    AddStoredAttachment(*form, QStringLiteral("minutes.txt"));
    ASSERT_TRUE(form->ModifyAttachment());

    struct TStep {
        const char* FailTable;
        int ContactRows;
        bool RemarkStored;
        int AttachmentRows;
        bool ModifyContact, ModifyRemark, ModifyAttachment;
    };
    // Each line gives the table that fails and what must hold afterwards. A failing category link
    // still leaves 0 contact rows, so contact and links are stored together or not at all. With
    // the remark failing the contact is in and its flag is cleared; with the attachment failing
    // the remark is in as well; the last round stores the attachment.
    const TStep steps[] = {
        {"ContactMain", 0, false, 0, true, true, true},
        {"ContactCategoryLink", 0, false, 0, true, true, true},
        {"ContactRemark", 1, false, 0, false, true, true},
        {"Attachment", 1, true, 0, false, false, true},
        {nullptr, 1, true, 1, false, false, false},
    };
    for (const TStep& step : steps) {
        const char* what = step.FailTable ? step.FailTable : "none";
        // Cleared at the start of each round so that exactly one table fails in it. Otherwise the
        // trigger of the previous round would stop the save earlier than the table expects.
        DropFailures();
        if (step.FailTable == QLatin1String("Attachment"))
            FailAttachmentWrites();
        else if (step.FailTable)
            FailWritesOf(QLatin1String(step.FailTable));
        // Boxes are compared by number before and after, since those of earlier rounds remain in
        // the list.
        const qsizetype boxes = Boxes.Boxes.Asked.size();
        const bool saved = form->SaveAll();
        EXPECT_EQ(saved, step.FailTable == nullptr) << what;
        // A failure is shown, never passed over as a success.
        EXPECT_EQ(Boxes.Boxes.Asked.size() > boxes, step.FailTable != nullptr) << what;
        EXPECT_EQ(ContactRows(key), step.ContactRows) << what;
        EXPECT_EQ(RemarkOf(key).contains(QStringLiteral("remark text")), step.RemarkStored) << what;
        EXPECT_EQ(AttachmentRows(key), step.AttachmentRows) << what;
        EXPECT_EQ(form->ModifyContact(), step.ModifyContact) << what;
        EXPECT_EQ(form->ModifyRemark(), step.ModifyRemark) << what;
        EXPECT_EQ(form->ModifyAttachment(), step.ModifyAttachment) << what;
        EXPECT_EQ(form->brbSaveAndClose->isEnabled(), step.FailTable != nullptr) << what;
    }
    // The form has moved from inserting to editing. That is what keeps the later saves from adding
    // a second contact row.
    EXPECT_EQ(form->ContactEdit()->EditFormState(), efsEdit);
    // Nothing is left pending: closing asks nothing and stores nothing twice.
    const qsizetype boxes = Boxes.Boxes.Asked.size();
    form->brbClose->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Boxes.Boxes.Asked.size(), boxes);
    EXPECT_EQ(ContactRows(key), 1);
    EXPECT_EQ(AttachmentRows(key), 1);
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink WHERE ContactID = :k AND "
                                    "ContactCategoryID = 'K1' AND DeleteFlag = 0"),
                     {{QStringLiteral("k"), key}}),
              QStringLiteral("1"));
}

// One case of the close question. Answer is what the box returns, and BlankName also empties the
// full name so that a save is refused. StaysOpen and Stored are the expected results, with Stored
// referring to the part named in Pending.
struct TCloseCase {
    const char* Pending; // "none", "contact", "remark", "attachments"
    int Answer;
    bool BlankName;
    bool StaysOpen;
    bool Stored;
};

// Runs the close test once for each line of the table, every time on a fresh account from the
// shared fixture.
class TContactEditorClose : public TContactEditorTest, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(TContactEditorClose, CloseQuestion)
{
    const TCloseCase& c = GetParam();
    SeedContact(QStringLiteral("C1"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    const QString pending = QLatin1String(c.Pending);
    if (pending == QLatin1String("contact"))
        Type(form->FFamNormalEdit->edtNickName, QStringLiteral("nick"));
    if (pending == QLatin1String("remark")) {
        QTextEdit* remark = RemarkEditor(*form);
        ASSERT_NE(remark, nullptr);
        QTest::keyClicks(remark, QStringLiteral("typed"));
        // The pending change is made on another page and the common tab is selected again before
        // closing. The form must therefore remember it and not just look at the page in front.
        form->pgcClient->setCurrentWidget(form->tsNormal);
    }
    if (pending == QLatin1String("attachments")) {
        AddStoredAttachment(*form, QStringLiteral("pending.txt"));
        form->pgcClient->setCurrentWidget(form->tsNormal);
    }
    if (c.BlankName)
        Type(form->FFamNormalEdit->cbbFullName, QString());
    const qsizetype asked = Boxes.Boxes.Asked.size();
    // Queued before close(), because the box is answered while close() is running. In the case
    // without changes nothing asks and the answer stays unused.
    Boxes.Boxes.PushAnswer(c.Answer);
    form->close();
    Boxes.Boxes.Texts(); // drain nothing; answers left over are harmless
    const bool question = Boxes.Boxes.Asked.size() > asked;
    // Emptying the name is itself a change, so it leads to the question just as the named part
    // does.
    EXPECT_EQ(question, pending != QLatin1String("none") || c.BlankName);
    EXPECT_EQ(form->isVisible(), c.StaysOpen);
    // Looks up the part that was pending. The case none falls into the last branch and gives
    // false, because no remark was typed.
    const bool stored =
        pending == QLatin1String("contact")
            ? StoredContact(QStringLiteral("C1"), QStringLiteral("NickName")) == QStringLiteral("nick")
        : pending == QLatin1String("attachments") ? AttachmentRows(QStringLiteral("C1")) == 1
                                                   : RemarkOf(QStringLiteral("C1")).contains(QStringLiteral("typed"));
    EXPECT_EQ(stored, c.Stored);
}

// The rules behind the table: Yes stores and closes, No drops and closes, Cancel keeps the window
// open with nothing stored. With a blank name Yes cannot save, so the window stays open, while No
// still closes it, as an incomplete contact must not hold the user back from discarding it.
INSTANTIATE_TEST_SUITE_P(
    Table, TContactEditorClose,
    ::testing::Values(TCloseCase{"none", idYes, false, false, false},
                      TCloseCase{"contact", idYes, false, false, true},
                      TCloseCase{"contact", idNo, false, false, false},
                      TCloseCase{"contact", idCancel, false, true, false},
                      TCloseCase{"contact", idYes, true, true, false},
                      TCloseCase{"contact", idNo, true, false, false},
                      TCloseCase{"remark", idYes, false, false, true},
                      TCloseCase{"remark", idNo, false, false, false},
                      TCloseCase{"remark", idCancel, false, true, false},
                      TCloseCase{"remark", idYes, true, true, false},
                      TCloseCase{"attachments", idYes, false, false, true},
                      TCloseCase{"attachments", idNo, false, false, false},
                      TCloseCase{"attachments", idCancel, false, true, false},
                      TCloseCase{"attachments", idYes, true, true, false}));

// Closing an editor keeps the window, and the next contact gets the same one. Contact A leaves as
// many traces as possible, namely a typed nickname, a typed remark and further pages visited, and
// is dropped with No. Then B must show its own nickname, and saving B must write nothing of A.
TEST_F(TContactEditorTest, PooledWindowShowsNothingOfThePreviousContact)
{
    SeedContact(QStringLiteral("A"), {{QStringLiteral("NickName"), QStringLiteral("nickA")}});
    SeedContact(QStringLiteral("B"), {{QStringLiteral("NickName"), QStringLiteral("nickB")}});
    TFmContactEdit* form = OpenStored(QStringLiteral("A"));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->pgcClient->isTabVisible(form->pgcClient->indexOf(form->tsContactTask)));
    // Opening an open contact brings its window forward; no second window.
    EXPECT_EQ(ContactOpener().EditStoredContact(true, QStringLiteral("A")), TContactOpener::TOpened::BroughtToFront);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("editedA"));
    QTextEdit* remark = RemarkEditor(*form);
    ASSERT_NE(remark, nullptr);
    QTest::keyClicks(remark, QStringLiteral("remark of A"));
    form->pgcClient->setCurrentWidget(form->tsContactTask);
    form->pgcClient->setCurrentWidget(form->tsAttachment);
    Boxes.Boxes.PushAnswer(idNo);
    form->close();
    // The window gives up its key on closing. If it kept it, a hidden window would still seem to
    // be editing this contact.
    EXPECT_TRUE(form->GetEditGuid().isEmpty());

    TFmContactEdit* again = OpenStored(QStringLiteral("B"));
    // The same pointer shows that the window was reused; with a second window the checks below
    // would prove nothing.
    ASSERT_EQ(again, form);
    EXPECT_EQ(form->FFamNormalEdit->edtNickName->text(), QStringLiteral("nickB"));
    // A remark is loaded only when its page is selected. The view was filled for A, so this flag
    // has to be reset, or the leftover text could pass for the remark of B.
    EXPECT_FALSE(form->LoadRemark());
    EXPECT_FALSE(form->ModifyRemark());
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("editedB"));
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("NickName")), QStringLiteral("nickA"));
    EXPECT_EQ(StoredContact(QStringLiteral("B"), QStringLiteral("NickName")), QStringLiteral("editedB"));
    EXPECT_EQ(RemarkOf(QStringLiteral("A")), QStringLiteral("<none>"));
    EXPECT_EQ(RemarkOf(QStringLiteral("B")), QStringLiteral("<none>"));
}

// Saving and starting a new contact keeps the window open under a new key. The remark page of A is
// already built at that point, and the next contact is saved without opening it; the remark has to
// stay with A and no remark row may appear for the new key.
TEST_F(TContactEditorTest, SaveAndNewHidesRelatedTasksAndNeverStoresThePreviousRemark)
{
    SeedContact(QStringLiteral("A"));
    TFmContactEdit* form = OpenStored(QStringLiteral("A"));
    ASSERT_NE(form, nullptr);
    QTextEdit* remark = RemarkEditor(*form);
    ASSERT_NE(remark, nullptr);
    QTest::keyClicks(remark, QStringLiteral("remark of A"));
    ASSERT_TRUE(form->brbSaveAndNewClick());
    const QString next = form->GetEditGuid();
    EXPECT_NE(next, QStringLiteral("A"));
    EXPECT_FALSE(form->pgcClient->isTabVisible(form->pgcClient->indexOf(form->tsContactTask)));
    Type(form->FFamNormalEdit->cbbFullName, QStringLiteral("Next"));
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(ContactRows(next), 1);
    EXPECT_EQ(RemarkOf(next), QStringLiteral("<none>"));
    EXPECT_TRUE(RemarkOf(QStringLiteral("A")).contains(QStringLiteral("remark of A")));
}

// A key without a row gives the result Nothing and leaves no empty editor behind. Opening an
// existing contact afterwards shows that the failed attempt did not block the opener.
TEST_F(TContactEditorTest, BirthdayLinkOpensAStoredContactAndNothingForAMissingOne)
{
    SeedContact(QStringLiteral("A"));
    EXPECT_EQ(ContactOpener().EditStoredContact(true, QStringLiteral("missing")), TContactOpener::TOpened::Nothing);
    EXPECT_TRUE(OpenEditors().isEmpty());
    EXPECT_NE(OpenStored(QStringLiteral("A")), nullptr);
}

// For a stored contact the row stays and only its DeleteFlag is set. A new contact has no row to
// mark, so deleting it must not insert one first, hence the count of 0.
TEST_F(TContactEditorTest, DeleteMovesToTheRecycleBinAndANewOneStoresNothing)
{
    SeedContact(QStringLiteral("A"));
    TFmContactEdit* form = OpenStored(QStringLiteral("A"));
    ASSERT_NE(form, nullptr);
    form->brbDelete->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("DeleteFlag")), QStringLiteral("1"));
    form = OpenNew();
    ASSERT_NE(form, nullptr);
    const QString key = form->GetEditGuid();
    form->brbDelete->trigger();
    EXPECT_EQ(ContactRows(key), 0);
}

// A small PNG declaring the given size (the header's checksum made right).
QByteArray PngDeclaring(int width, int height)
{
    // Starts from a valid picture of one pixel and then overwrites only the size in its header, so
    // the pixel data stays tiny while the declared size can be anything.
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // IHDR data at 16..28, its CRC at 29..32 over bytes 12..28.
    qToBigEndian<quint32>(quint32(width), png.data() + 16);
    qToBigEndian<quint32>(quint32(height), png.data() + 20);
    // CRC-32 as PNG uses it: start with all ones, work through the bits from the low end and
    // invert the result. The loop covers 17 bytes, the 4 of the chunk name and the 13 of the
    // header data. The term 0 - (crc & 1) is all ones or zero, so the polynomial is applied only
    // when the low bit is set.
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // With a wrong checksum a decoder would reject the header as damaged, and the test would not
    // get as far as the declared size.
    qToBigEndian<quint32>(crc ^ 0xffffffffu, png.data() + 29);
    png.append(QByteArray(100 * 1024, '\0'));
    return png;
}

// Four unusable files are offered one after another. Each must be refused with exactly one box,
// leave the picture as it was and not mark the contact as changed. A good picture then goes
// through the file dialog and is stored, which shows that the refusals did not leave the page
// stuck.
TEST_F(TContactEditorTest, HostilePhotosAreRefusedWithABoxAndNothingStored)
{
    SeedContact(QStringLiteral("A"));
    struct TPhoto {
        const char* Name;
        QByteArray Content;
    };
    QImage good(60, 30, QImage::Format_RGB32);
    good.fill(Qt::blue);
    QByteArray goodPng;
    {
        QBuffer buffer(&goodPng);
        buffer.open(QIODevice::WriteOnly);
        good.save(&buffer, "PNG");
    }
    // Each file differs in what is wrong with it. The second begins with a complete valid picture
    // and is only too long, at over 11 MB. The third has the right extension but holds text. The
    // last declares 30000 x 30000 pixels, 900 million in all or about 3.6 GB at four bytes each,
    // in a file of little more than 100 KB.
    const TPhoto photos[] = {
        {"empty.png", QByteArray()},
        {"huge.png", goodPng + QByteArray(11 * 1024 * 1024, '\0')},
        {"text.png", QByteArray("this is only text\n")},
        {"bomb.png", PngDeclaring(30000, 30000)},
    };
    TFmContactEdit* form = OpenStored(QStringLiteral("A"));
    ASSERT_NE(form, nullptr);
    const QString before = form->ContactEdit()->GetContactImageFile();
    for (const TPhoto& p : photos) {
        const QString path = Home.filePath(QLatin1String(p.Name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(p.Content);
        f.close();
        const qsizetype asked = Boxes.Boxes.Asked.size();
        EXPECT_FALSE(form->FFamNormalEdit->SelectHeadImage(path)) << p.Name;
        EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << p.Name;
        EXPECT_EQ(form->ContactEdit()->GetContactImageFile(), before) << p.Name;
        QFile::remove(path);
    }
    EXPECT_FALSE(form->ModifyContact());
    // A real picture is taken and fits the frame: 60 x 30 -> 179 x 89.
    const QString path = Home.filePath(QStringLiteral("good.png"));
    good.save(path, "PNG");
    // Queued before the click, because the handler asks for the file while it runs.
    Files.PushAnswer({path});
    form->FFamNormalEdit->mniSelectHeadImageClick();
    EXPECT_TRUE(form->ModifyContact());
    // The width is stretched to 179 and the height follows in proportion: 30 * 179 / 60 = 89.5,
    // cut to 89.
    EXPECT_EQ(form->FFamNormalEdit->imgPicture->height(), 89);
    form->brbSaveAndClose->trigger();
    EXPECT_NE(Stored(QStringLiteral("SELECT COUNT(*) FROM ContactImage WHERE ContactID = 'A'")), QStringLiteral("0"));
}

// Each list is filled from the level above it when it is about to open. The handlers are called
// directly, standing in for the opening of the list. An unknown country gives no provinces and an
// unknown province no cities, yet the text typed into the box must survive the emptying of its
// list.
TEST_F(TContactEditorTest, RegionNamesTheDirectoryLacksLeaveEmptyLists)
{
    SeedContact(QStringLiteral("C1"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    TFamContactNormalEdit& n = *form->FFamNormalEdit;
    n.cbbCountryPropertiesInitPopup();
    EXPECT_GT(n.cbbCountry->count(), 0);
    Type(n.cbbCountry, QStringLiteral("Atlantis"));
    Type(n.cbbProvince, QStringLiteral("Nowhere"));
    n.cbbProvincePropertiesInitPopup();
    n.cbbCityPropertiesInitPopup();
    EXPECT_EQ(n.cbbProvince->count(), 0);
    EXPECT_EQ(n.cbbCity->count(), 0);
    EXPECT_EQ(n.cbbProvince->currentText(), QStringLiteral("Nowhere"));
    // A blank higher level leaves a list as it was.
    Type(n.cbbCountry, QString());
    n.cbbCountyPropertiesInitPopup();
    EXPECT_EQ(n.cbbCounty->count(), 0);
}

TEST_F(TContactEditorTest, CtrlEnterSavesAndEscapeAsksBeforeClosing)
{
    SeedContact(QStringLiteral("C1"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    // Key presses depend on the focus, which only the active window has, so the test waits until
    // the window system has made the form active.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("saved by key"));
    // The key goes to the field being edited and not to the form, so the shortcut has to work from
    // inside a text field, and the text typed a moment earlier has to be part of the save.
    QTest::keyClick(form->FFamNormalEdit->edtNickName, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("NickName")), QStringLiteral("saved by key"));
    EXPECT_FALSE(form->isVisible());

    form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("dropped"));
    // Escape is pressed twice on the same unsaved change. Cancel leaves the window open and the
    // question still due, and No then closes it with the earlier nickname still stored.
    Boxes.Boxes.PushAnswer(idCancel);
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    Boxes.Boxes.PushAnswer(idNo);
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(StoredContact(QStringLiteral("C1"), QStringLiteral("NickName")), QStringLiteral("saved by key"));
}

// Every text column 10,000 characters long opens and saves unchanged.
TEST_F(TContactEditorTest, LongTextsOpenAndSaveUnchanged)
{
    const QString longText(10000, QLatin1Char('x'));
    QVariantMap values;
    // The columns are spread over several pages, so that a control cutting its text at some length
    // would be noticed wherever it sits.
    for (const char* column : {"FirstName", "LastName", "FullName", "Company", "MobilePhone", "HomeAddress", "User1",
                               "CompanyKind", "NativePlace", "MK66"})
        values.insert(QLatin1String(column), longText);
    SeedContact(QStringLiteral("C1"), values);
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    // Visiting each page builds its controls and loads the long values into them, so the save goes
    // through the controls too. The common tab comes last because the nickname is typed there;
    // that change gives the save something to do.
    for (QWidget* tab : {form->tsCompany, form->tsPerson, form->tsMK66, form->tsNormal})
        form->pgcClient->setCurrentWidget(tab);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("n"));
    form->brbSaveAndClose->trigger();
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_EQ(StoredContact(QStringLiteral("C1"), it.key()), longText) << it.key().toStdString();
}

// A 5 MB remark opens; saving another change leaves it as stored.
TEST_F(TContactEditorTest, LargeRemarkOpensAndStaysUnchanged)
{
    SeedContact(QStringLiteral("C1"));
    QString paragraphs;
    // Each paragraph adds 107 characters, of which 100 are visible, so the loop ends after 48,999
    // paragraphs with about 4.9 million visible characters. That is why the check on the plain
    // text below asks for 4 MB and not 5.
    while (paragraphs.size() < 5 * 1024 * 1024)
        paragraphs += QStringLiteral("<p>") + QString(100, QLatin1Char('r')) + QStringLiteral("</p>");
    const QString body = QStringLiteral("<html><body>") + paragraphs + QStringLiteral("</body></html>");
    SeedRow(QStringLiteral("ContactRemark"), {{QStringLiteral("ContactRemarkID"), QStringLiteral("R1")},
                                              {QStringLiteral("ContactID"), QStringLiteral("C1")},
                                              {QStringLiteral("RemarkText"), body},
                                              {QStringLiteral("DeleteFlag"), 0},
                                              {QStringLiteral("CreateDT"), OldStamp},
                                              {QStringLiteral("UpdateDT"), OldStamp},
                                              {QStringLiteral("ClientModify"), 0}});
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    QTextEdit* remark = RemarkEditor(*form);
    ASSERT_NE(remark, nullptr);
    EXPECT_TRUE(form->LoadRemark());
    // Filling the view changes its document, and this must not be taken for typing by the user.
    EXPECT_FALSE(form->ModifyRemark());
    EXPECT_GE(remark->toPlainText().size(), 4 * 1024 * 1024);
    form->pgcClient->setCurrentWidget(form->tsNormal);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("n"));
    form->brbSaveAndClose->trigger();
    // The comparison is exact on purpose. A QTextEdit writes HTML in a form of its own, so a
    // remark saved back from the view would differ from the seeded text even with the same words.
    EXPECT_EQ(RemarkOf(QStringLiteral("C1")), body);
}

// A 5 MB remark that is one paragraph without a line break opens: the
// view has its width on the sheet and its scroll bar before the remark
// loads, so the one paragraph is laid out once at that width (at a new
// widget's default width of a few characters it made hundreds of
// thousands of lines and the window hung; the scroll bar appearing after
// the layout made a second one). Saving another change leaves the remark
// as stored.
TEST_F(TContactEditorTest, LargeOneParagraphRemarkOpensAndStaysUnchanged)
{
    // Stores a contact whose remark is a single paragraph and returns its words, so that the tests
    // can reckon with their length. The repeated piece has 13 characters and can pass the wanted
    // size by 12 at most, which the 16 extra characters reserved here cover.
    const auto seed = [this](const QString& key, int size) {
        QString words;
        words.reserve(size + 16);
        while (words.size() < size)
            words += QStringLiteral("remark words ");
        SeedContact(key);
        SeedRow(QStringLiteral("ContactRemark"),
                {{QStringLiteral("ContactRemarkID"), QStringLiteral("R") + key},
                 {QStringLiteral("ContactID"), key},
                 {QStringLiteral("RemarkText"), QStringLiteral("<html><body><p>") + words + QStringLiteral("</p></body></html>")},
                 {QStringLiteral("DeleteFlag"), 0},
                 {QStringLiteral("CreateDT"), OldStamp},
                 {QStringLiteral("UpdateDT"), OldStamp},
                 {QStringLiteral("ClientModify"), 0}});
        return words;
    };
    // The remark page made at its first selection: its view is laid out
    // on the sheet when the remark loads, before any event ran.
    const QString shorter = seed(QStringLiteral("C0"), 200 * 1024);
    TFmContactEdit* first = OpenStored(QStringLiteral("C0"));
    ASSERT_NE(first, nullptr);
    QTextEdit* view = RemarkEditor(*first);
    ASSERT_NE(view, nullptr);
    // Half the tab's width is a loose lower bound: it leaves room for margins and the scroll bar
    // but excludes a narrow default width.
    EXPECT_GT(view->document()->textWidth(), first->tsRemark->width() / 2.0);
    ASSERT_NE(view->document()->firstBlock().layout(), nullptr);
    // Fewer lines than characters / 40 means more than 40 characters a line on average. For the
    // 204,802 characters seeded here the limit is 5,120 lines.
    EXPECT_LT(view->document()->firstBlock().layout()->lineCount(), shorter.size() / 40);
    first->close();

    // The pooled window's view is watched while the 5 MB remark loads.
    const QString words = seed(QStringLiteral("C1"), 5 * 1024 * 1024);
    const QString body = RemarkOf(QStringLiteral("C1"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    // The watch below has to sit on the view before the remark is loaded, which is possible only
    // because the reused window already has its remark page.
    ASSERT_EQ(form, first);
    TTextRelayoutWatch watch(form->FFamHTMLEditor->wbHTML);
    QTextEdit* remark = RemarkEditor(*form);
    ASSERT_NE(remark, nullptr);
    EXPECT_TRUE(form->LoadRemark());
    EXPECT_FALSE(form->ModifyRemark());
    // The scroll bar that the long text needs was there before the text
    // came: the text is laid out once.
    QCoreApplication::processEvents();
    // Checked after the events have run, so that a layout put off to the event loop would be
    // counted too.
    EXPECT_EQ(watch.Relayouts, 0);
    // At the sheet's width.
    QTextDocument* document = remark->document();
    // The line count and length below are read from the first block, so they describe the whole
    // remark only if there is just this one.
    ASSERT_EQ(document->blockCount(), 1);
    EXPECT_GT(document->textWidth(), form->tsRemark->width() / 2.0);
    const QTextLayout* layout = document->firstBlock().layout();
    ASSERT_NE(layout, nullptr);
    EXPECT_LT(layout->lineCount(), words.size() / 40);
    // The whole text, its trailing space collapsed as in any paragraph.
    EXPECT_EQ(document->firstBlock().length(), words.trimmed().size() + 1);
    form->pgcClient->setCurrentWidget(form->tsNormal);
    Type(form->FFamNormalEdit->edtNickName, QStringLiteral("n"));
    form->brbSaveAndClose->trigger();
    EXPECT_EQ(RemarkOf(QStringLiteral("C1")), body);
}

// The name holds tags and a character that reverses the writing direction. The title must carry it
// unchanged, neither interpreted as markup nor stripped.
TEST_F(TContactEditorTest, NamesWithMarkupShowAsTextInTheTitle)
{
    SeedContact(QStringLiteral("A"), {{QStringLiteral("FullName"), U("<b>x\u202Ey")}});
    TFmContactEdit* form = OpenStored(QStringLiteral("A"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Contact ") + U("<b>x\u202Ey"));
}

// The Chinese texts loaded before the account connects, as the program
// starts: the caption rows are stored with the Chinese defaults and every
// tab shows them.
class TContactEditorChinese : public TContactEditorTest {
protected:
    // Adds the contact options to the centre, which the base fixture is set up without. The two
    // hooks belong together: what is connected with the account has to be released with it.
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TContactEditorTest::Configure(hooks);
        hooks.ConnectContactOptions = [](TDataMgrCenter& center) { ConnectContactOptions(center.LocalConfig()); };
        hooks.DisconnectContactOptions = [] { DisconnectContactOptions(); };
    }
    void SetUp() override
    {
        // Has to come before the base SetUp, which connects the account; captions stored at that
        // moment would otherwise be the English ones.
        SetChineseTexts();
        TContactEditorTest::SetUp();
    }
    void TearDown() override
    {
        // The windows and the account go first, while the Chinese texts are still loaded. The
        // texts are shared by the whole process and are cleared last, since other tests expect
        // English ones such as Please Input Full Name.
        TContactEditorTest::TearDown();
        cxClearResourceStrings();
    }
    // The label on the left of a control of a tab's grid.
    static QString LabelOf(QWidget* control)
    {
        // A missing control or a parent without a grid gives a marker text and not a crash, so the
        // comparison fails with a readable message.
        auto* grid = control ? qobject_cast<QGridLayout*>(control->parentWidget()->layout()) : nullptr;
        if (!grid)
            return QStringLiteral("<no grid>");
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        // If the control is not a direct item of the grid, indexOf gives -1 and the position stays
        // at the zeros set above. Column 0 has no left neighbour, so this ends in the marker for a
        // missing label.
        grid->getItemPosition(grid->indexOf(control), &row, &column, &rowSpan, &columnSpan);
        QLayoutItem* item = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        return label ? label->text() : QStringLiteral("<no label>");
    }
};

// Checks the captions of the configurable fields on three pages and then all 66 profile questions.
// Both come from stored option rows, so the test covers the way from the loaded texts through the
// account to the labels.
TEST_F(TContactEditorChinese, OptionCaptionsShowTheChineseTexts)
{
    SeedContact(QStringLiteral("C1"));
    TFmContactEdit* form = OpenStored(QStringLiteral("C1"));
    ASSERT_NE(form, nullptr);
    struct TCaption {
        QWidget* Tab;
        const char* Control;
        const char* Text;
    };
    const TCaption captions[] = {
        {form->tsNormal, "edtMobilePhone", "手机"},     {form->tsNormal, "edtMainPhone", "备用电话"},
        {form->tsNormal, "edtCompanyPhone", "公司电话"}, {form->tsNormal, "edtHomePhone", "家庭电话"},
        {form->tsNormal, "edtCompanyEmail", "公司邮件"}, {form->tsNormal, "edtPersonEmail", "个人邮件"},
        {form->tsNormal, "edtUser1", "自定义字段1"},     {form->tsNormal, "edtUser2", "自定义字段2"},
        {form->tsCompany, "edtCompanyPhone", "公司电话"}, {form->tsCompany, "edtCompanyEmail", "公司邮件"},
        {form->tsCompany, "edtCompanyFax", "公司传真"},   {form->tsCompany, "edtBusinessPhone", "商务电话"},
        {form->tsCompany, "edtBusinessPhone2", "商务电话2"}, {form->tsCompany, "edtUser5", "自定义字段5"},
        {form->tsCompany, "edtUser6", "自定义字段6"},     {form->tsPerson, "edtUser3", "自定义字段3"},
        {form->tsPerson, "edtUser4", "自定义字段4"},      {form->tsPerson, "edtOtherPhone", "其它电话"},
        {form->tsPerson, "edtOtherEmail", "其它邮件"},    {form->tsPerson, "edtOtherFax", "其它传真"},
    };
    for (const TCaption& c : captions) {
        // Selecting the tab builds its page, so it has to happen before the control is looked up.
        // The search is limited to the tab because edtCompanyPhone and edtCompanyEmail occur on
        // two of them.
        form->pgcClient->setCurrentWidget(c.Tab);
        auto* control = c.Tab->findChild<QWidget*>(QLatin1String(c.Control));
        ASSERT_NE(control, nullptr) << c.Control;
        EXPECT_EQ(LabelOf(control), U(c.Text)) << c.Control;
    }
    // Ordered by question number: question n is at index n - 1, so the first entry belongs to
    // question 1 and the last to question 66.
    const char* questions[66] = {
        "曾居住地", "职称资格", "喜好话题", "忌讳话题", "喜读什么书", "喜欢的运动", "休闲喜好", "喜好物品",
        "外貌特征", "健康状况", "饮酒习惯", "所嗜酒类", "吸烟习惯", "所嗜烟类", "偏爱菜类", "饮食习惯",
        "近期心愿", "长期心愿", "得意的事", "常提起的事", "特殊背景", "父母状况", "父母工作", "婚姻状况",
        "配偶姓名", "配偶学历", "配偶喜好", "婚纪念日", "子女姓名", "子女年龄", "子女教育", "子女喜好",
        "对学历态度", "最高学历", "所学专业", "毕业院校", "毕业时间", "擅长运动", "参加社团", "中学名称",
        "其它教育", "兵役军种", "最高军衔", "上学时趣事", "客户状态", "客户类型", "客户来源", "客户潜力",
        "公司信誉", "银行帐号", "前一个职务", "公司内地位", "客户对自己公司的态度", "客户对你公司的态度",
        "与周围人员业务关系", "周围人员对客户的了解", "客户管理层以何为重", "其核心需要/主要需要",
        "客户眼中的关键问题", "你最担心的问题", "自定义字段1", "自定义字段2", "自定义字段3", "自定义字段4",
        "自定义字段5", "自定义字段6"};
    form->pgcClient->setCurrentWidget(form->tsMK66);
    auto* profile = qobject_cast<TFamMK66Edit*>(form->FFamMK66Edit);
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->grdContactMK66->rowCount(), 66);
    for (int row = 0; row < 66; ++row) {
        // The question is identified by the number shown in column 0 and not by its row, so the
        // check holds in whatever order the rows stand. toInt gives 0 for a text that is no
        // number, and the range check stops that before it is used as an index.
        const int n = profile->grdContactMK66->item(row, 0)->text().toInt();
        ASSERT_TRUE(n >= 1 && n <= 66) << row;
        EXPECT_EQ(profile->grdContactMK66->item(row, 1)->text(), U(questions[n - 1])) << n;
    }
}

} // namespace
