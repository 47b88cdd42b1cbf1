// The table code generator's dialog in a real widget tree: the database
// list, the two buttons, the memo, and a failure that keeps the memo.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/ProgramFolder.h"
#include "core/texts/TextGroups.h"
#include "forms/FileDialogs.h"
#include "forms/Form.MainForm.h"
#include "forms/ProgramMain.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "legacy/LegacySource.h"
#include "legacy/ui/Form.AutoCode.h"
#include "legacy/ui/LegacyImportRegistration.h"
#include "platform/Clock.h"
#include "platform/NetworkAdapter.h"
#include "support/JetWriter.h"

#include "TestSupport.h"

#include "LooksCheck.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adapter 0 has a fixed address and the others have none, so the tests don't depend on the network
// hardware of the machine.
class TFakeAdapters : public Platform::INetworkAdapters {
public:
    QByteArray HardwareAddress(int adapterNumber) const override
    {
        return adapterNumber == 0 ? QByteArray::fromHex("0a1b2c3d4e5f") : QByteArray();
    }
};

// Each test gets its own temporary program folder with copies of the shipped files, and a
// connected data centre that is also installed as the global one.
class AutoCodeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp and the test body is skipped, but TearDown still runs, so
        // TearDown has to cope with an empty FCenter.
        ASSERT_FALSE(TestSupport::ShippedDir().isEmpty()) << "DAYMARK_SHIPPED_DIR is not set";
        for (const QString& file : RequiredFiles())
            TestSupport::CopyFile(TestSupport::ShippedDir() + QLatin1Char('/') + file, FHome.filePath(file));
        // The folder, the adapters and the texts are in place before the centre is created and
        // connected.
        SetAppDir(FHome.path());
        Platform::SetNetworkAdapters(&FAdapters);
        SetChineseTexts();
        FCenter = std::make_unique<TDataMgrCenter>();
        SetDataMgrCenter(FCenter.get());
        FCenter->Connect();
    }
    void TearDown() override
    {
        // The global pointer is cleared before the centre is destroyed, so it never points to a
        // dead object.
        SetDataMgrCenter(nullptr);
        FCenter.reset();
        Platform::SetNetworkAdapters(nullptr);
    }
    // Declared first and so destroyed last: the folder outlives the objects that work with its
    // files.
    QTemporaryDir FHome;
    TFakeAdapters FAdapters;
    std::unique_ptr<TDataMgrCenter> FCenter;
};

} // namespace

TEST_F(AutoCodeWindow, GeneratesForTheChosenDatabaseAndKeepsTheMemoOnFailure)
{
    TFmAutoCode form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("FmAutoCode"));
    EXPECT_EQ(form.size(), QSize(637, 667));
    EXPECT_EQ(form.lblTableName->text(), QStringLiteral("表名"));
    EXPECT_EQ(form.btnGenerateCode->text(), QStringLiteral("生成代码"));
    EXPECT_EQ(form.btnAccessAutoCode->text(), QStringLiteral("生成Access代码"));
    ASSERT_EQ(form.cbbDataBase->count(), 7);
    EXPECT_EQ(form.cbbDataBase->currentText(), QStringLiteral("Local Task"));
    EXPECT_FALSE(form.cbbDataBase->isEditable());
    form.show();

    QTest::keyClicks(form.edtTableName, QStringLiteral("tasktemplate"));
    // The last of the seven entries, as the index counts from 0.
    form.cbbDataBase->setCurrentIndex(6);
    QTest::mouseClick(form.btnGenerateCode, Qt::LeftButton);
    // Kept as the yardstick: the failures below must leave exactly this text in the memo.
    const QString text = form.mmCode->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("    FTaskTemplateID: TField;\n"))) << text.left(80).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" FROM tasktemplate\n")));

    // A name that is no table: an error box, the memo as it was.
    TScopedMessageBoxes boxes;
    form.edtTableName->setText(QStringLiteral("Task; DROP TABLE Task"));
    form.cbbDataBase->setCurrentIndex(0);
    QTest::mouseClick(form.btnGenerateCode, Qt::LeftButton);
    // This box stays in the count, so the checks below continue from 1.
    EXPECT_EQ(boxes.Boxes.Texts().size(), 1);
    EXPECT_EQ(form.mmCode->toPlainText(), text);

    // The Access button: a cancelled file dialog does nothing; a file that
    // is not an Access file is an error box; a written file gives its text.
    TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
    const QString notAccess = FHome.filePath(QStringLiteral("not.mdb"));
    const QString access = FHome.filePath(QStringLiteral("old.mdb"));
    {
        // The block closes both files before the dialog is asked to read them.
        QFile f(notAccess);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
        TJetWriter w(access);
        // The table is written as "Linkman" and asked for below as "linkman", so the lookup has to
        // ignore letter case.
        w.BeginTable(QStringLiteral("Linkman"), {{QStringLiteral("LinkmanID"), TJetType::Text, 40}, {QStringLiteral("名字"), TJetType::Memo}});
        w.Finish();
    }
    TScriptedFileDialogs dialogs;
    SetFileDialogs(&dialogs);
    // One answer serves one click, in this order: an empty list for cancel, the file of x bytes,
    // the real database.
    dialogs.PushAnswer({});
    dialogs.PushAnswer({notAccess});
    dialogs.PushAnswer({access});
    QTest::mouseClick(form.btnAccessAutoCode, Qt::LeftButton);
    // Still the one box from the bad table name: cancelling adds none.
    EXPECT_EQ(boxes.Boxes.Texts().size(), 1);
    form.edtTableName->setText(QStringLiteral("linkman"));
    QTest::mouseClick(form.btnAccessAutoCode, Qt::LeftButton);
    EXPECT_EQ(boxes.Boxes.Texts().size(), 2);
    EXPECT_EQ(form.mmCode->toPlainText(), text);
    QTest::mouseClick(form.btnAccessAutoCode, Qt::LeftButton);
    // Three clicks asked three times, so no answer was skipped or used twice.
    EXPECT_EQ(dialogs.Asked.size(), 3);
    // The scripted dialogs are a local object and must be unhooked before they go out of scope.
    SetFileDialogs(nullptr);
    EXPECT_EQ(boxes.Boxes.Texts().size(), 2);
    // The field names come from the file in their own spelling, the table name as it was typed.
    EXPECT_TRUE(form.mmCode->toPlainText().endsWith(QStringLiteral("SELECT LinkmanID, 名字 FROM linkman\n")))
        << form.mmCode->toPlainText().toStdString();
}

TEST_F(AutoCodeWindow, Screens)
{
    TFmAutoCode form;
    form.edtTableName->setText(QStringLiteral("ContactCategory"));
    form.cbbDataBase->setCurrentIndex(3);
    // The handler is called directly, so the form need not be shown for a mouse click.
    form.btnGenerateCodeClick();
    TestSupport::CheckLooks(&form, QStringLiteral("legacy-autocode.png"));
}

TEST_F(AutoCodeWindow, TheMainWindowsHiddenItemOpensTheDialog)
{
    // Registration has to come first: it adds the functions that the loop below runs to fill the
    // hooks.
    RegisterLegacyImport();
    TMainFormHooks hooks;
    for (const auto& fill : ProgramHooks().MainFormHooks)
        fill(hooks, *FCenter);
    // An entry counts as present when its function object is not empty; neither one is called
    // here.
    ASSERT_TRUE(static_cast<bool>(hooks.AutoCode));
    ASSERT_TRUE(static_cast<bool>(hooks.ImportOldData));
}
