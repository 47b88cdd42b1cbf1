// The dream board's windows in a real widget tree: the panel steps through
// the shared cache, the list window per account, the dream dialog with its
// statuses and pictures (refused files, a picture too large to decode),
// and pictures for review.
#include "KnowledgeWindowsFixture.h"
#include "ScriptedMessageBoxes.h"

#include "core/GeneralOptions.h"
#include "core/UnvisibleOptions.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "forms/FileDialogs.h"
#include "knowledge/store/DataMgr.Dream.h"
#include "knowledge/store/FormMgr.DreamEdit.h"
#include "knowledge/ui/Form.Dream.h"
#include "knowledge/ui/Form.DreamEdit.h"
#include "knowledge/ui/Frame.Dream.h"
#include "knowledge/ui/KnowledgeWindowsRegistration.h"
#include "tasks/ui/DreamPanel.h"
#include "TestSupport.h"

#include "LooksCheck.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QtEndian>

namespace {

using namespace KnowledgeTest;

// Encodes a flat colour with a white ellipse in the middle (60 x 40 at (30, 20) for the default
// size) as PNG bytes in memory. Equal arguments give equal bytes, which the picture test relies on
// when it compares a stored length with a second call.
QByteArray PngBytes(const QColor& color, QSize size = QSize(120, 80))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Works out the checksum that ends a PNG chunk, bit by bit without a table. It covers the chunk's
// type and data but not its length. For the bare type "IEND" it gives AE426082, the four bytes
// that close PngClaiming's output.
quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // Where char is signed, a byte above 0x7F would be sign-extended without the cast and
        // disturb the upper 24 bits of crc.
        crc ^= quint8(byte);
        // Zero minus the lowest bit is all ones when that bit is 1 and zero otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims width x height, with one tiny data chunk.
QByteArray PngClaiming(quint32 width, quint32 height)
{
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    // The type shares an array with the data because the checksum covers both; the length goes
    // straight into png.
    QByteArray ihdr("IHDR");
    char number[4];
    // PNG stores numbers with the highest byte first, whatever the machine's order: 30000 becomes
    // 00 00 75 30.
    qToBigEndian(width, number);
    ihdr.append(number, 4);
    qToBigEndian(height, number);
    ihdr.append(number, 4);
    // Eight bits per sample in RGB, not interlaced. These five bytes with width and height make
    // the 13 bytes of data announced as the length.
    ihdr.append(QByteArray::fromHex("0802000000"));
    qToBigEndian(quint32(13), number);
    png.append(number, 4);
    png.append(ihdr);
    qToBigEndian(Crc32(ihdr), number);
    png.append(number, 4);
    // One small data chunk: a zlib stream of a few zero bytes.
    const QByteArray idat = QByteArray("IDAT") + qCompress(QByteArray(64, '\0')).mid(4);
    // The length leaves out the four letters of the type. The compressed data lost its own first
    // four bytes above, because qCompress puts the unpacked size there and that is not part of a
    // zlib stream.
    qToBigEndian(quint32(idat.size() - 4), number);
    png.append(number, 4);
    png.append(idat);
    qToBigEndian(Crc32(idat), number);
    png.append(number, 4);
    png.append(QByteArray::fromHex("0000000049454e44ae426082"));
    return png;
}

// Dreams are seeded with SQL, past the shared dream cache, so a test has to load the cache before
// a window can show them; OpenPanel does this itself.
class DreamWindows : public KnowledgeUiTest::KnowledgeWindowsTest {
protected:
    void SetUp() override
    {
        KnowledgeWindowsTest::SetUp();
        RegisterKnowledgeWindows();
    }
    // The panel goes first, while what the base fixture set up still stands.
    void TearDown() override
    {
        Panel.reset();
        KnowledgeWindowsTest::TearDown();
    }
    // The value of created fills both CreateDT and UpdateDT, and with OrderIndex 0 throughout it
    // is what sets the order of the seeded dreams. A null picture is stored as SQL NULL, not as an
    // empty blob.
    void SeedDream(const QString& key, qint64 created, bool cloud = true, int status = 0,
                   const QByteArray& picture = QByteArray(), const QString& file = QString())
    {
        Task(cloud).SQLExce(
            "INSERT INTO Dream (DreamID, Subject, Picture, PictureFile, Status, ParentID, OrderIndex, DeleteFlag, "
            "CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, :p, :f, :t, '', 0, 0, :c, :c, 0)",
            {{"k", key}, {"s", "梦想 " + key}, {"p", picture.isNull() ? QVariant() : QVariant(picture)}, {"f", file},
             {"t", status}, {"c", created}});
    }
    QString Dr(const QString& key, const QString& column, bool cloud = true) { return Value("Dream", key, column, cloud); }
    // The panel opens on the dream whose ID Unvisible holds, so a test that wants a certain dream
    // sets it before this call.
    void OpenPanel()
    {
        SharedDream().LoadDream();
        Panel.reset(static_cast<TFamDream*>(NewDreamPanel(nullptr)));
        Panel->resize(240, 260);
        Panel->show();
        Panel->LoadInitDream();
        FormsTest::Flush();
    }
    // The file closes when it leaves scope, so its bytes are written out before the caller uses
    // the path. EXPECT is used because gtest's ASSERT macros need a function returning void.
    QString FileWith(const QString& name, const QByteArray& bytes)
    {
        const QString path = Home.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
    std::unique_ptr<TFamDream> Panel;
};

TEST_F(DreamWindows, ThePanelStepsThroughBothAccountsAndWraps)
{
    // The newest dream of an account comes first and the cloud account precedes the local one, so
    // the cache runs C-NEW, C-OLD, L-ONE. From C-OLD, four steps forward give L-ONE, C-NEW after
    // the wrap, C-OLD and L-ONE again.
    SeedDream("C-OLD", 1000);
    SeedDream("C-NEW", 2000, true, 0, PngBytes(Qt::red), "red.png");
    SeedDream("L-ONE", 1500, false);
    Unvisible->SetDreamID("C-OLD");
    OpenPanel();
    ASSERT_NE(dynamic_cast<TFamDream*>(Panel.get()), nullptr);
    EXPECT_EQ(Panel->ShownDreamID(), "C-OLD");
    EXPECT_TRUE(Panel->ShownPicture().isNull());
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        Panel->btnNext->click();
        seen << Panel->ShownDreamID();
    }
    // The cloud account's last dream is followed by the local account's first.
    EXPECT_EQ(seen, (QStringList{"L-ONE", "C-NEW", "C-OLD", "L-ONE"}));
    Panel->btnPrev->click();
    EXPECT_EQ(Panel->ShownDreamID(), "C-OLD");
    Panel->btnPrev->click();
    EXPECT_EQ(Panel->ShownDreamID(), "C-NEW");
    EXPECT_FALSE(Panel->ShownPicture().isNull());
    EXPECT_EQ(Panel->lblDream->text(), "梦想 C-NEW");
    // Stepping also stores the shown dream and its account in the options, where the panel looks
    // when it opens.
    EXPECT_EQ(Unvisible->DreamID(), "C-NEW");
    EXPECT_TRUE(Unvisible->DreamCloudAccount());
    // No file is written for a picture.
    EXPECT_FALSE(QDir(Home.filePath("Template")).exists() &&
                 !QDir(Home.filePath("Template")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // Deleted while shown: "next" does nothing.
    TFormMgrDreamEdit::DeleteDreamEdit(true, "C-NEW", nullptr);
    // Both buttons leave the panel on the deleted dream, ID and caption alike, although two other
    // dreams remain to step to.
    Panel->btnNext->click();
    Panel->btnPrev->click();
    EXPECT_EQ(Panel->ShownDreamID(), "C-NEW");
    EXPECT_EQ(Panel->lblDream->text(), "梦想 C-NEW");
}

TEST_F(DreamWindows, OneDreamStepsToItself)
{
    // The cloud account is empty and the test stores no dream ID, so the panel has to fall back on
    // the only dream there is.
    SeedDream("ONLY", 1000, false);
    OpenPanel();
    EXPECT_EQ(Panel->ShownDreamID(), "ONLY");
    Panel->btnNext->click();
    EXPECT_EQ(Panel->ShownDreamID(), "ONLY");
    Panel->btnPrev->click();
    EXPECT_EQ(Panel->ShownDreamID(), "ONLY");
}

// A synchronisation merges dreams without announcing them and the cache
// then reads its rows again: an empty panel shows the first that came, a
// panel showing a dream shows it as it is now.
TEST_F(DreamWindows, ThePanelFollowsTheCacheReadAgainAfterASynchronisation)
{
    OpenPanel();
    EXPECT_TRUE(Panel->ShownDreamID().isEmpty());
    SeedDream(QStringLiteral("SYNCED"), 100, true, 0, PngBytes(Qt::darkGreen));
    SharedDream().LoadDream(); // as the reload after a run that merged rows does
    // The macro runs the event loop while it waits, so the panel may follow the reload after
    // LoadDream has returned.
    QTRY_COMPARE_WITH_TIMEOUT(Panel->ShownDreamID(), QStringLiteral("SYNCED"), TestSupport::PatienceMs);
    EXPECT_EQ(Panel->lblDream->text(), "梦想 SYNCED");
    EXPECT_FALSE(Panel->ShownPicture().isNull());

    Task(true).SQLExce("UPDATE Dream SET Subject = '改过的梦想' WHERE DreamID = 'SYNCED'", {});
    // LATER is newer and so comes ahead of SYNCED in the reloaded cache. To stay on SYNCED the
    // panel has to find its dream by ID, not by position.
    SeedDream(QStringLiteral("LATER"), 200);
    SharedDream().LoadDream();
    QTRY_COMPARE_WITH_TIMEOUT(Panel->lblDream->text(), QStringLiteral("改过的梦想"), TestSupport::PatienceMs);
    EXPECT_EQ(Panel->ShownDreamID(), "SYNCED");

    Task(true).SQLExce("DELETE FROM Dream", {});
    SharedDream().LoadDream();
    QTRY_VERIFY_WITH_TIMEOUT(Panel->ShownDreamID().isEmpty(), TestSupport::PatienceMs);
    EXPECT_TRUE(Panel->lblDream->text().isEmpty());
}

TEST_F(DreamWindows, ThePanelIsHiddenWithTheOption)
{
    General->SetHideDreamImage(true);
    std::unique_ptr<TDreamPanel> panel(NewDreamPanel(nullptr));
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(DreamWindows, ANewDreamFromThePanelIsAppendedAndShown)
{
    SeedDream("C1", 2000);
    SeedDream("C2", 1000);
    OpenPanel();
    // The handler is set before the action is triggered, because the trigger runs the dialog
    // modally and returns only once it is closed.
    FormsTest::OnModal<TFmDreamEdit>([](TFmDreamEdit* dialog) {
        dialog->edtSubject->setText("环游世界");
        dialog->cbbDreamStatus->setCurrentIndex(2);
        dialog->btnOk->click();
    });
    Panel->brbNewDream->trigger();
    FormsTest::Flush();
    const QString key = Panel->ShownDreamID();
    ASSERT_NE(key, "C1");
    EXPECT_EQ(Dr(key, "Subject"), "环游世界");
    // Positions 0, 1 and 2 of the status box stand for the stored values 0, 1 and 5, so choosing
    // index 2 writes 5.
    EXPECT_EQ(Dr(key, "Status"), "5");
    EXPECT_EQ(Panel->lblDream->text(), "环游世界");
    // At the end of the cache: "next" wraps to the first.
    Panel->btnNext->click();
    EXPECT_EQ(Panel->ShownDreamID(), "C1");
}

TEST_F(DreamWindows, TheListWindowWorksOnTheChosenAccount)
{
    SeedDream("C1", 2000);
    SeedDream("L1", 3000, false, 1);
    SharedDream().LoadDream();
    TFmDream window(nullptr);
    window.InitAccount();
    ASSERT_EQ(window.lvDreamList->topLevelItemCount(), 1);
    EXPECT_EQ(TFmDream::ItemDreamID(window.lvDreamList->topLevelItem(0)), "C1");
    window.beiDreamAccount->setCurrentIndex(1);
    EXPECT_FALSE(window.CloudAccount());
    ASSERT_EQ(window.lvDreamList->topLevelItemCount(), 1);
    EXPECT_EQ(window.lvDreamList->topLevelItem(0)->text(2), "奋斗中");
    // New: stored in the local account, listed at the end, in the shared
    // cache too.
    FormsTest::OnModal<TFmDreamEdit>([](TFmDreamEdit* dialog) {
        dialog->edtSubject->setText("学钢琴");
        dialog->btnOk->click();
    });
    window.brbNewDream->trigger();
    ASSERT_EQ(window.lvDreamList->topLevelItemCount(), 2);
    const QString made = TFmDream::ItemDreamID(window.lvDreamList->topLevelItem(1));
    EXPECT_EQ(Dr(made, "Subject", false), "学钢琴");
    EXPECT_EQ(Dr(made, "Subject", true), "<none>");
    EXPECT_TRUE(SharedDream().LocateDream(false, made));
    // Edit.
    window.lvDreamList->setCurrentItem(window.lvDreamList->topLevelItem(0));
    FormsTest::OnModal<TFmDreamEdit>([](TFmDreamEdit* dialog) {
        EXPECT_EQ(dialog->cbbDreamStatus->currentIndex(), 1);
        dialog->cbbDreamStatus->setCurrentIndex(2);
        dialog->btnOk->click();
    });
    window.brbEditDream->trigger();
    EXPECT_EQ(Dr("L1", "Status", false), "5");
    EXPECT_EQ(window.lvDreamList->topLevelItem(0)->text(2), "梦想达成");
    // Delete: to the recycle bin, no question.
    window.brbDeleteDream->trigger();
    // The row stays in the table with its flag set, while the list and the cache drop it. L1 was
    // still the current item after the edit, so the dream made above is the one left.
    EXPECT_EQ(Dr("L1", "DeleteFlag", false), "1");
    EXPECT_EQ(window.lvDreamList->topLevelItemCount(), 1);
    EXPECT_FALSE(SharedDream().LocateDream(false, "L1"));
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

TEST_F(DreamWindows, TheDialogRefusesABlankSubjectAndMapsTheStatuses)
{
    // The value 7 is not a known status and falls back to the first entry, without adding a
    // fourth. OK stays disabled in each case, since filling the dialog must not count as a change.
    for (const auto& [stored, text] : std::vector<std::pair<int, QString>>{
             {0, "未开始"}, {1, "奋斗中"}, {5, "梦想达成"}, {7, "未开始"}}) {
        SeedDream(QString("S%1").arg(stored), 1000, true, stored);
        TFormMgrDreamEdit edit;
        ASSERT_TRUE(edit.GetDreamEdit(true, QString("S%1").arg(stored)));
        TFmDreamEdit dialog(&edit, nullptr);
        dialog.InitDreamEdit();
        EXPECT_EQ(dialog.cbbDreamStatus->currentText(), text) << stored;
        EXPECT_EQ(dialog.cbbDreamStatus->count(), 3);
        EXPECT_FALSE(dialog.btnOk->isEnabled());
    }
    TFormMgrDreamEdit edit;
    edit.NewDreamEdit(true);
    TFmDreamEdit dialog(&edit, nullptr);
    dialog.InitDreamEdit();
    dialog.show();
    // Blanks count as a change and enable OK; they are refused only at the click, which leaves the
    // dialog open and the subject in edit untouched.
    dialog.edtSubject->setText("   ");
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    dialog.btnOk->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(Boxes().Texts(), QStringList{LoadResString(LanguageCtr_Form::sdxFormInputSubject)});
    EXPECT_EQ(Boxes().Texts().first(), "请输入主题");
    EXPECT_EQ(edit.FSubject->AsString(), "");
    dialog.close();
}

TEST_F(DreamWindows, PicturesAreTakenByNameAndRefusedWhenTheyCannotBeShown)
{
    TFormMgrDreamEdit edit;
    edit.NewDreamEdit(true);
    TFmDreamEdit dialog(&edit, nullptr);
    dialog.InitDreamEdit();
    // Too large: refused before it is read.
    const QString huge = Home.filePath("huge.png");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing gives the file its length without any picture content, so only its size can be
        // the reason for the refusal.
        ASSERT_TRUE(file.resize(qint64(100) * 1024 * 1024));
    }
    EXPECT_FALSE(dialog.SelectImageFile(huge));
    EXPECT_FALSE(dialog.SelectImageFile(FileWith("notes.png", "just some text, not a picture")));
    EXPECT_FALSE(dialog.SelectImageFile(FileWith("claims.png", PngClaiming(30000, 30000))));
    // One message for each refused file. The last is tiny but claims 900 million pixels, 3.6
    // billion bytes at four bytes each.
    EXPECT_EQ(Boxes().Asked.size(), 3);
    EXPECT_TRUE(Boxes().Texts()[1].contains("notes.png"));
    EXPECT_TRUE(dialog.ShownPicture().isNull());
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    // A good one, chosen through the open dialog.
    Files.PushAnswer({FileWith("sea.png", PngBytes(Qt::blue))});
    dialog.btnBrowseImage->click();
    EXPECT_FALSE(dialog.ShownPicture().isNull());
    dialog.edtSubject->setText("看海");
    dialog.show();
    dialog.btnOk->click();
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    // Pressing OK only hands the entries to edit; the row is written by this call.
    edit.SaveDreamEdit(nullptr);
    const QString key = edit.FDreamID->AsString();
    EXPECT_EQ(Dr(key, "PictureFile"), "sea.png");
    EXPECT_EQ(Dr(key, "length(Picture)"), QString::number(PngBytes(Qt::blue).size()));
    // A stored picture whose header claims 30,000 x 30,000 shows empty, in
    // the dialog and on the panel.
    SeedDream("BIG", 5000, true, 0, PngClaiming(30000, 30000), "big.png");
    TFormMgrDreamEdit stored;
    ASSERT_TRUE(stored.GetDreamEdit(true, "BIG"));
    TFmDreamEdit shown(&stored, nullptr);
    shown.InitDreamEdit();
    EXPECT_TRUE(shown.ShownPicture().isNull());
    Unvisible->SetDreamID("BIG");
    OpenPanel();
    EXPECT_EQ(Panel->ShownDreamID(), "BIG");
    EXPECT_TRUE(Panel->ShownPicture().isNull());
    EXPECT_TRUE(DecodeDreamPicture(PngClaiming(30000, 30000)).isNull());
    // The header is read as such: the size it claims is what refuses it.
    QByteArray claimed = PngClaiming(30000, 30000);
    QBuffer claimedBuffer(&claimed);
    claimedBuffer.open(QIODevice::ReadOnly);
    // If the header could not be parsed, the picture would come out empty too, and the checks
    // above would pass for the wrong reason.
    EXPECT_EQ(QImageReader(&claimedBuffer).size(), QSize(30000, 30000));
    EXPECT_FALSE(DecodeDreamPicture(PngBytes(Qt::green)).isNull());
}

TEST_F(DreamWindows, Screenshots)
{
    // Times count back from now so that the ages stay the same from run to run: 3 days, 40 days
    // and an hour and a half, and 90 days. The dreams cover the three statuses, and D1's picture
    // is larger than the panel.
    SeedDream("D1", NowSeconds() - 3 * 86400, true, 1, PngBytes(QColor(40, 120, 200), QSize(400, 300)), "sea.png");
    SeedDream("D2", NowSeconds() - 40 * 86400 - 5400, true, 5);
    SeedDream("D3", NowSeconds() - 90 * 86400, false, 0);
    Unvisible->SetDreamID("D1");
    OpenPanel();
    TestSupport::CheckLooks(Panel.get(), "dream-panel.png");
    TFmDream window(nullptr);
    window.InitAccount();
    TestSupport::CheckLooks(&window, "dream-list.png");
    window.close();
    TFormMgrDreamEdit edit;
    ASSERT_TRUE(edit.GetDreamEdit(true, "D1"));
    TFmDreamEdit dialog(&edit, nullptr);
    dialog.InitDreamEdit();
    TestSupport::CheckLooks(&dialog, "dream-dialog.png");
    dialog.close();
    FormsTest::Flush();
}

} // namespace
