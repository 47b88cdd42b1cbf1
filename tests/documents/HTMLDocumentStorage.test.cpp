// A document written into its temporary folder (the template for an empty
// one, image rows beside the text, hostile names kept inside), a plain text
// put into the template, and the order of a save across two databases when
// one of its steps fails.
#include "DaemonPause.h"
#include "DocumentsFixture.h"

#include "documents/Form.RichViewToHTML.h"
#include "documents/HTMLDocument.Codec.h"
#include "documents/HTMLDocument.Storage.h"
#include "documents/SQLite.HTMLAttachment.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace DocumentsFixture;

namespace {

class HTMLDocumentStorage : public TAttachmentDb {
protected:
    QString TemplateText() { return QString::fromUtf8(ReadBytes(Home() + "Config/HTMLTemplate.html")); }
};

TEST_F(HTMLDocumentStorage, AnEmptyDocumentIsACopyOfTheTemplateInANewFolder)
{
    SeedImage("K1", "T", "a.png", "a");
    const QString first = THTMLDocumentStorage::LoadDocument(&Attachments, "T", QStringLiteral("ignored"), true);
    const QString second = THTMLDocumentStorage::LoadDocument(&Attachments, "T", QString(), true);
    for (const QString& path : {first, second}) {
        const QFileInfo info(path);
        const QString key = info.completeBaseName();
        EXPECT_EQ(key.size(), 36);
        EXPECT_FALSE(key.contains(u'{'));
        EXPECT_EQ(info.absolutePath(), Home() + "Template/" + key) << "the folder is named after the file's key";
        EXPECT_EQ(info.suffix(), "html");
        EXPECT_EQ(ReadBytes(path), ReadBytes(Home() + "Config/HTMLTemplate.html"));
        EXPECT_EQ(FilesUnder(info.absolutePath()), QStringList{info.fileName()}) << "no image with the template";
    }
    EXPECT_NE(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath());

    EXPECT_TRUE(THTMLDocumentStorage::IsBlankText(QStringLiteral(" \r\n\t ")));
    EXPECT_FALSE(THTMLDocumentStorage::IsBlankText(QStringLiteral(" x ")));

    QFile::remove(Home() + "Config/HTMLTemplate.html");
    EXPECT_THROW(THTMLDocumentStorage::LoadDocument(&Attachments, "T", QString(), true), std::runtime_error);
}

TEST_F(HTMLDocumentStorage, AStoredDocumentIsWrittenWithEveryImageRow)
{
    const QByteArray png("\x89PNG\r\n\x1a\n\0\xff", 10);
    SeedImage("K1", "T", QStringLiteral("图 1.png"), png);
    SeedImage("K2", "T", "dup.png", "live");
    SeedImage("K3", "T", "gone.png", "removed rows are written too", 2);
    SeedImage("K4", "T", "dup.png", "removed, listed after the live one", 2);
    SeedImage("K5", "U", "other.png", "another document");
    const QString text = QStringLiteral("<html><body contenteditable=\"true\"><div>总结 <img src=\"图 1.png\"></div></body></html>");

    const QString path = THTMLDocumentStorage::LoadDocument(&Attachments, "T", text, false);
    const QString folder = QFileInfo(path).absolutePath() + u'/';
    EXPECT_EQ(ReadBytes(path), text.toUtf8()) << "UTF-8 without a byte-order mark";
    EXPECT_EQ(FilesUnder(folder),
              (QStringList{QFileInfo(path).fileName(), "dup.png", "gone.png", QStringLiteral("图 1.png")}));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("图 1.png")), png) << "byte for byte";
    EXPECT_EQ(ReadBytes(folder + "dup.png"), QByteArray("live")) << "where names repeat the live image is on disk";
}

TEST_F(HTMLDocumentStorage, HostileImageNamesNeverLeaveTheFolder)
{
    const QString names[] = {
        "../escape.png", "..", ".", "", "/tmp/daymark-absolute.png", "sub/x.png", "..\\escape2.png",
        QString("nul") + QChar(0) + ".png", "new\nline.png", QString(300, QLatin1Char('n')),
        "../../Config/HTMLTemplate.html",
    };
    int n = 0;
    for (const QString& name : names)
        SeedImage(QStringLiteral("H%1").arg(n++), "T", name, "hostile");
    SeedImage("GOOD", "T", "good.png", "good");

    const QString path = THTMLDocumentStorage::LoadDocument(&Attachments, "T", "<img src=\"../escape.png\">", false);
    const QString folder = QFileInfo(path).absolutePath();
    EXPECT_EQ(FilesUnder(folder), (QStringList{QFileInfo(path).fileName(), "good.png"}));
    // Nothing else anywhere in the program folder or at the absolute name.
    const QString relativeFolder = "Template/" + QFileInfo(folder).fileName() + "/";
    EXPECT_EQ(FilesUnder(Home()), (QStringList{"Config/Daymark.log", "Config/HTMLTemplate.html", "Data/Local/Attachment.db",
                                               relativeFolder + QFileInfo(path).fileName(),
                                               relativeFolder + "good.png"}));

    const QString log = QString::fromUtf8(ReadBytes(Home() + "Config/Daymark.log"));
    EXPECT_EQ(log.count(QStringLiteral("not written")), int(std::size(names))) << "each refusal is logged";
    EXPECT_EQ(log.count(u'\n'), int(std::size(names))) << "one line each, whatever the name holds";

    // A row named like the document file must not replace the document.
    const THTMLDocumentFile document = THTMLDocumentStorage::NewDocumentFile();
    THTMLDocumentStorage::WriteFile(document.FileName, "the document");
    SeedImage("SELF", "T", QFileInfo(document.FileName).fileName(), "an image");
    EXPECT_EQ(THTMLDocumentStorage::WriteImages(&Attachments, "T", document), 1);
    EXPECT_EQ(ReadBytes(document.FileName), QByteArray("the document"));
    EXPECT_FALSE(QFile::exists("/tmp/daymark-absolute.png"));
    EXPECT_EQ(TemplateText().toUtf8(), ReadBytes(TestSupport::ShippedDir() + "/Config/HTMLTemplate.html"));
}

TEST_F(HTMLDocumentStorage, AFileThatCannotBeWrittenRaises)
{
    THTMLDocumentFile document = THTMLDocumentStorage::NewDocumentFile();
    SeedImage("K1", "T", "a.png", "a");
    QFile::setPermissions(document.Folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFile probe(document.Folder + "probe"); probe.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "the folder stays writable (running as root)";
    EXPECT_THROW(THTMLDocumentStorage::WriteImages(&Attachments, "T", document), std::runtime_error);
    EXPECT_THROW(THTMLDocumentStorage::WriteFile(document.FileName, "x"), std::runtime_error);
    QFile::setPermissions(document.Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(HTMLDocumentStorage, APlainTextGoesIntoTheTemplate)
{
    const QString original = TemplateText();
    ASSERT_TRUE(original.contains("<div></div>"));
    QString html;
    TFmRichViewToHTML::ShowForm(QStringLiteral("<b>粗体</b>\nnext"), html);
    EXPECT_EQ(html, QString(original).replace("<div></div>", QStringLiteral("<div><b>粗体</b>\nnext</div>")))
        << "inserted as it is";

    const struct {
        const char* Template;
        const char* Expected;
    } cases[] = {
        {"<p><DIV></Div><div></div></p>", "<p><div>T</div><div></div></p>"},
        {"<div> </div><div></div>", "<div> </div><div>T</div>"},
    };
    for (const auto& c : cases) {
        WriteBytes(Home() + "Config/HTMLTemplate.html", c.Template);
        TFmRichViewToHTML::ShowForm("T", html);
        EXPECT_EQ(html, QString::fromUtf8(c.Expected)) << c.Template;
    }
    // Without the place for it the text would be lost: refused, naming the
    // template.
    WriteBytes(Home() + "Config/HTMLTemplate.html", "<p>no empty division</p>");
    html = QStringLiteral("before");
    try {
        TFmRichViewToHTML::ShowForm("T", html);
        ADD_FAILURE() << "a template without <div></div> was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(Home() + "Config/HTMLTemplate.html")) << e.what();
    }
    EXPECT_EQ(html, "before");
    QFile::remove(Home() + "Config/HTMLTemplate.html");
    EXPECT_THROW(TFmRichViewToHTML::ShowForm("T", html), std::runtime_error);
}

TEST_F(HTMLDocumentStorage, PlainTextBecomesMarkupThatShowsItAsTyped)
{
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"a < b & \"c\" > d 'e'", "a &lt; b &amp; &quot;c&quot; &gt; d 'e'"},
        {"one\r\ntwo\rthree\nfour\n\n", "one<br>two<br>three<br>four<br><br>"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFmRichViewToHTML::PlainTextToHTML(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected))
            << c.Text;
}

// The save's steps against the two databases when one of them fails: the
// text's store, or the last step. Either way the stored text shows every
// image it names with the bytes it was saved with. An image changed under
// its name is stored under a new one; the row of the old name keeps its
// bytes for the text stored before.
TEST_F(HTMLDocumentStorage, ASaveCutShortLeavesTheStoredTextWithItsImages)
{
    SeedImage("K1", "T", "keep.png", "keep-old");
    SeedImage("K2", "T", "dropped.png", "dropped");
    const QString keep = Home() + "edit/keep.png";
    const QString added = Home() + "edit/added.png";
    WriteBytes(keep, "keep-new");
    WriteBytes(added, "added");
    const QString html = QStringLiteral("<div><img src=\"keep.png\"> <IMG SRC='KEEP.PNG'><img src=\"added.png\"></div>");

    EXPECT_THROW(THTMLDocumentStorage::SaveDocument(&Attachments, "T", hftTaskSummary, {keep, added}, html,
                                                    [](const QString&) { throw std::runtime_error("no text stored"); }),
                 std::runtime_error);
    EXPECT_EQ(Images("T"), (QStringList{"keep.png flag=0 type=1 old keep-old", "dropped.png flag=0 type=1 old dropped",
                                        "keep-2.png flag=0 type=1 stamped keep-new",
                                        "added.png flag=0 type=1 stamped added"}))
        << "the old text still finds keep.png as it was, and dropped.png";
    EXPECT_EQ(ReadBytes(Home() + "edit/keep-2.png"), "keep-new");

    Attachments.SQLiteConnection().ExecScript(
        "CREATE TEMP TRIGGER FailRemove BEFORE UPDATE OF DeleteFlag ON main.HTMLAttachment WHEN NEW.DeleteFlag = 2 "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    QString stored;
    EXPECT_THROW(THTMLDocumentStorage::SaveDocument(&Attachments, "T", hftTaskSummary, {keep, added}, html,
                                                    [&](const QString& text) { stored = text; }),
                 Platform::TSqlError);
    EXPECT_EQ(stored, "<div><img src=\"keep-2.png\"> <IMG SRC=\"keep-2.png\"><img src=\"added.png\"></div>")
        << "the row the first save left holds these bytes: its name is taken again";
    EXPECT_EQ(Images("T").size(), 4);
    EXPECT_EQ(Images("T")[0], "keep.png flag=0 type=1 old keep-old") << "an unused row waits for the next save";

    Attachments.SQLiteConnection().ExecScript("DROP TRIGGER FailRemove;");
    EXPECT_EQ(THTMLDocumentStorage::SaveDocument(&Attachments, "T", hftTaskSummary, {keep, added}, html,
                                                 [&](const QString& text) { stored = text; }),
              stored);
    EXPECT_EQ(Images("T"), (QStringList{"keep.png flag=2 type=1 stamped keep-old", "dropped.png flag=2 type=1 stamped dropped",
                                        "keep-2.png flag=0 type=1 stamped keep-new",
                                        "added.png flag=0 type=1 stamped added"}));
    // Stored once more from the editor, which still shows keep.png: the
    // removed row of that name is live again, and nothing is renamed.
    EXPECT_EQ(THTMLDocumentStorage::SaveDocument(&Attachments, "T", hftTaskSummary, {keep, added}, html,
                                                 [](const QString&) {}),
              html);
    EXPECT_EQ(Images("T")[0], "keep.png flag=0 type=1 stamped keep-new");
    EXPECT_EQ(Images("T")[2], "keep-2.png flag=2 type=1 stamped keep-new");

    // A document without its owner's key writes nothing.
    EXPECT_THROW(THTMLDocumentStorage::SaveDocument(&Attachments, " ", hftTaskSummary, {keep}, html, [](const QString&) {}),
                 std::invalid_argument);
    EXPECT_TRUE(Images(" ").isEmpty());
}

// What the session knows a row to hold (from the document's load) holds
// only until another connection writes the file: a synchronisation run, or
// a process that saved before this one started. A picture rewritten there
// is compared with its stored bytes, so the text saved shows the bytes it
// was saved with.
TEST_F(HTMLDocumentStorage, ARowRewrittenThroughAnotherConnectionIsComparedWithItsStoredBytes)
{
    SeedImage("K1", "T", "a.png", "aaaa");
    const QString html = QStringLiteral("<div><img src=\"a.png\"></div>");
    const QString path = THTMLDocumentStorage::LoadDocument(&Attachments, "T", html, false);
    const QString picture = QFileInfo(path).absolutePath() + "/a.png";
    {
        Platform::TSqlDatabase other;
        other.Open(Home() + "Data/Local/Attachment.db", TDMSQLite::DatabaseKey());
        other.ExecScript("UPDATE HTMLAttachment SET FileBlob = CAST('bbbb' AS BLOB) WHERE HTMLAttachmentID = 'K1';");
    }
    QString stored;
    THTMLDocumentStorage::SaveDocument(&Attachments, "T", htfKnowledge, {picture}, html,
                                       [&](const QString& text) { stored = text; });
    EXPECT_EQ(stored, "<div><img src=\"a-2.png\"></div>");
    EXPECT_EQ(Images("T"), (QStringList{"a.png flag=2 type=1 stamped bbbb", "a-2.png flag=0 type=2 stamped aaaa"}));
}

// Runs of saves of a text that alternates between two versions whose
// picture a.png differs (each save stores a changed picture under a new
// name), each run in a child killed at a random moment of it and begun with
// either version: the text left stored always shows the bytes it was saved
// with, and every picture it names is live. The parent saved before the
// children began, so each child starts with what that session knew of the
// rows, which the earlier children changed since. What each kill left goes
// to the output.
TEST_F(HTMLDocumentStorage, RunsOfSavesKilledAtRandomMomentsLeaveEachTextWithItsOwnImages)
{
    Platform::TSqlDatabase owner;
    owner.Open(Home() + "Owner.db", TDMSQLite::DatabaseKey(), true);
    owner.ExecScript("CREATE TABLE Doc (DocID TEXT PRIMARY KEY, Html TEXT); INSERT INTO Doc VALUES ('T', '');");
    const QString picture = Home() + "edit/a.png";
    // Of one length, so that only the bytes tell them apart.
    const QByteArray bytesOf[] = {{}, "picture of version one", "picture of version two"};
    const int rounds = TestSupport::KillRounds(100, 4);
    constexpr int SavesPerRun = 8;
    QRandomGenerator random(78);
    const auto save = [&](int version) {
        WriteBytes(picture, bytesOf[version]);
        const QString html = QStringLiteral("<div>version %1 <img src=\"a.png\"></div>").arg(version);
        THTMLDocumentStorage::SaveDocument(&Attachments, "T", htfKnowledge, {picture}, html, [&](const QString& text) {
            Platform::TSqlTransaction tx(owner);
            Platform::TSqlStatement st(owner, "UPDATE Doc SET Html = ?");
            st.Bind(1, text);
            st.Execute();
            tx.Commit();
        });
    };
    for (int i = 0; i < 4; ++i)
        save(1 + i % 2);
    // The saves a run finished, counted by the child where the parent sees it.
    auto* done = static_cast<std::atomic<int>*>(
        ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(static_cast<void*>(done), MAP_FAILED);
    const auto run = [&](int first) {
        done->store(0);
        std::fflush(nullptr);
        TestSupport::TDaemonPause pause(&FCenter);
        return TestSupport::ForkChild([&] {
            try {
                for (int i = 0; i < SavesPerRun; ++i) {
                    save(1 + (first - 1 + i) % 2);
                    done->fetch_add(1);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "a save failed: %s\n", e.what());
                ::_exit(3);
            }
        });
    };
    // Waits until the run finished that many saves or ended (the child
    // left to be waited for).
    const auto awaitSaves = [&](pid_t child, int saves) {
        while (done->load() < saves) {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
                return;
            ::usleep(20);
        }
    };
    // How long one save of a run takes on this machine (the middle of three
    // runs, the first save of each left out: a child's first save is slower),
    // so that the kills fall anywhere in a save.
    std::vector<qint64> saveTimes;
    for (int i = 0; i < 3; ++i) {
        const pid_t child = run(1 + i % 2);
        ASSERT_GT(child, 0);
        awaitSaves(child, 1);
        QElapsedTimer timed;
        timed.start();
        awaitSaves(child, SavesPerRun);
        saveTimes.push_back(timed.nsecsElapsed() / 1000 / (SavesPerRun - 1));
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::sort(saveTimes.begin(), saveTimes.end());
    const qint64 saveUs = std::max<qint64>(saveTimes[1], 100);
    std::map<QString, int> left;
    int wrong = 0;
    // Rounds until that many runs were killed: a run that ended before
    // its kill is looked at too, but does not count.
    int kills = 0;
    int round = 0;
    for (; kills < rounds && round < 4 * rounds; ++round) {
        // A run begun with either version, killed at any moment of any of its
        // saves.
        const int first = 1 + int(random.bounded(2));
        const int cut = int(random.bounded(SavesPerRun));
        const pid_t child = run(first);
        ASSERT_GT(child, 0);
        awaitSaves(child, cut);
        ::usleep(useconds_t(random.bounded(quint32(saveUs))));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool killed = WIFSIGNALED(status);
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << "round " << round << ": the run failed";
        kills += killed;
        const int saved = done->load();

        Platform::TSqlStatement st(owner, "SELECT Html FROM Doc");
        ASSERT_TRUE(st.Step());
        const QString text = st.ColumnText(0);
        st.Reset();
        const int version = text.contains(QStringLiteral("version 1")) ? 1 : 2;
        QMap<QString, QByteArray> live; // lower-case name -> bytes
        QStringList rows;
        int unused = 0;
        const QStringList names = THTMLDocumentCodec::ImageNames(text);
        Attachments.SQLStream("SELECT FileName, FileBlob, DeleteFlag FROM HTMLAttachment WHERE ForeignID = 'T' "
                              "ORDER BY rowid",
                              {}, [&](Platform::TSqlStatement& row) {
                                  const QString name = row.ColumnText(0);
                                  const QByteArray bytes = row.ColumnBlob(1);
                                  const bool isLive = row.ColumnInt64(2) == 0;
                                  if (isLive) {
                                      live.insert(name.toLower(), bytes);
                                      if (!names.contains(name, Qt::CaseInsensitive))
                                          ++unused;
                                  }
                                  rows << QStringLiteral("%1=%2%3")
                                              .arg(name, bytes == bytesOf[1] ? QStringLiteral("one")
                                                         : bytes == bytesOf[2] ? QStringLiteral("two")
                                                                               : QStringLiteral("other"),
                                                   isLive ? QString() : QStringLiteral("(removed)"));
                              });
        ASSERT_EQ(names.size(), 1) << text.toStdString();
        const QByteArray shown = live.value(names[0].toLower(), QByteArrayLiteral("<missing>"));
        const bool asSaved = shown == bytesOf[version];
        wrong += !asSaved;
        EXPECT_TRUE(asSaved) << "round " << round << ": version " << version << " names " << names[0].toStdString()
                             << ", which shows \"" << shown.toStdString() << "\"";
        const QString state = !killed    ? QStringLiteral("the run ended before the kill")
                              : unused > 0 ? QStringLiteral("a save cut between its steps, an unused picture waiting")
                                           : QStringLiteral("a save cut before its first step ended or after its last");
        ++left[state];
        std::printf("[ kill %3d ] after %d of %d saves of a run from version %d: the text of version %d names %s, %s; "
                    "rows %s; %s\n",
                    round, saved, SavesPerRun, first, version, qPrintable(names[0]), asSaved ? "as saved" : "WRONG",
                    qPrintable(rows.join(u' ')), qPrintable(state));
    }
    ::munmap(static_cast<void*>(done), sizeof(std::atomic<int>));
    for (const auto& [state, count] : left)
        std::printf("[ kills    ] %d: %s\n", count, qPrintable(state));
    std::printf("[ kills    ] %d wrong pictures in %d rounds, %d of them killed\n", wrong, round, kills);
    EXPECT_EQ(kills, rounds);
}

// A changed image's new name: the smallest free number, any letter case
// counting as taken, a long name cut to make room (never inside a
// character), a name without an extension numbered at its end.
TEST_F(HTMLDocumentStorage, AChangedImageGetsTheFirstFreeNumberedName)
{
    const QString longBase(120, QChar(0x4E2D)); // 3 bytes each in UTF-8
    const struct {
        QString Name;
        QStringList Taken;
        QString Expected;
    } cases[] = {
        {"a.png", {"a.png"}, "a-2.png"},
        {"a.png", {"a.png", "A-2.PNG", "a-3.png"}, "a-4.png"},
        {"photo", {"photo"}, "photo-2"},
        {"a.b.jpg", {}, "a.b-2.jpg"},
        {QString(251, QLatin1Char('n')) + ".png", {}, QString(249, QLatin1Char('n')) + "-2.png"},
        {longBase.left(84) + ".png", {}, longBase.left(83) + "-2.png"},
    };
    for (const auto& c : cases) {
        const QString name = THTMLDocumentStorage::NewImageName(c.Name, c.Taken);
        EXPECT_EQ(name, c.Expected) << c.Name.toStdString();
        EXPECT_TRUE(THTMLDocumentCodec::IsSafeImageName(name)) << name.toStdString();
    }
}

} // namespace
