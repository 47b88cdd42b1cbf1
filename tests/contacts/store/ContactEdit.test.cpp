// The contact edit buffer: a new buffer, saves as one unit (failures change
// nothing), long texts, dates before 1970, categories and the photo.
#include "ContactModelFixture.h"

#include "contacts/store/DataMgr.TaskContact.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace ContactModelFixture;

namespace {

// Tests the contact edit buffer against a real database and real files below the fixture's Home
// folder. A test seeds rows, loads a buffer from the database or from another model, changes it
// between EditCache and PostCache or through SetContactImage, and saves it. It then compares the
// stored cells, the announcements in the log and, where it matters, the shared contact list. The
// helpers write files to choose as photos, seed a stored photo, list the folders that extraction
// creates and put a buffer's visible state into one list for comparison.
class ContactEdit : public TContactModelTest {
protected:
    // Creates the parent folder when needed and replaces a file of the same name. The file is
    // closed when f goes out of scope, so the caller can use the path at once. The check is an
    // EXPECT because a fatal ASSERT can only stand in a function returning void.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = Home.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Stores the photo with the old stamps and ClientModify 0, like a row that nothing has touched
    // since. The name is a variant so that a test can pass its table value straight on.
    void SeedPhoto(const QString& key, const QVariant& name, const QByteArray& bytes)
    {
        SeedRow(QStringLiteral("ContactImage"), {{QStringLiteral("ContactID"), key},
                                                 {QStringLiteral("ImageFileName"), name},
                                                 {QStringLiteral("ImageFileBlob"), bytes},
                                                 {QStringLiteral("CreateDT"), OldStamp},
                                                 {QStringLiteral("UpdateDT"), OldStamp},
                                                 {QStringLiteral("ClientModify"), 0}});
    }
    // Gives an empty list when the Template folder does not exist, so "no folder was made" can be
    // tested without creating it first.
    QStringList TemplateFolders() const
    {
        return QDir(Home.filePath(QStringLiteral("Template"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Takes in every field, the edit state and the photo path, so one comparison shows whether a
    // failed save altered the buffer in any of them.
    static QStringList BufferState(TFormMgrContactEdit& edit)
    {
        QStringList cells;
        const TContactEditData data = edit.EditData();
        for (int f = 0; f < cfCount; ++f)
            cells << CellText(data.Values[size_t(f)]);
        cells << QString::number(edit.MemData()->State()) << edit.ImageFileName();
        return cells;
    }
};

// Checks a buffer that was never stored: it has no record until NewContactEdit is called, and then
// carries the defaults a first save would write.
TEST_F(ContactEdit, ANewBufferHasTheDefaults)
{
    TFormMgrContactEdit edit;
    EXPECT_FALSE(edit.HasRecord());
    edit.NewContactEdit(false, QStringLiteral("CAT"));
    EXPECT_EQ(edit.EditFormState(), efsNew);
    EXPECT_EQ(edit.NewContactCategoryID(), QStringLiteral("CAT"));
    EXPECT_EQ(edit.Field(cfContactID)->AsString().size(), 36);
    EXPECT_EQ(edit.Field(cfStar)->AsInteger(), 3);
    EXPECT_EQ(edit.Field(cfDeleteFlag)->AsInteger(), 0);
    EXPECT_TRUE(edit.Field(cfClientModify)->AsBoolean());
    EXPECT_FALSE(edit.FCloudAccount->AsBoolean());
    // These must be null and not just zero. Birthdays are stored as seconds from 1970, so a zero
    // would be a real date, 1 January 1970.
    EXPECT_TRUE(edit.Field(cfBirthday)->IsNull());
    EXPECT_TRUE(edit.Field(cfRememberDate)->IsNull());
    EXPECT_TRUE(edit.Field(cfSex)->IsNull());
    EXPECT_TRUE(edit.Field(cfPreDaysBirthdayRemind)->IsNull());
    EXPECT_EQ(edit.Field(cfCreateDT)->AsDateTime(), Now);
    EXPECT_EQ(edit.ImageFileName(), QString());
    // A new contact has no photo, so asking for its path must not leave a folder behind.
    EXPECT_TRUE(TemplateFolders().isEmpty());
}

TEST_F(ContactEdit, SavesStampWriteAndAnnounce)
{
    // The birthday is 1758 days of 86400 seconds before 1970, which is 10 March 1965. The negative
    // value shows whether a step on the way treats dates before 1970 as missing.
    SeedContact(QStringLiteral("A"), {{"Birthday", qlonglong(-151891200)}, {"MK7", "seven"}});
    Shared().LoadContact(true);
    // A save stamps even when nothing changed.
    Clock.Set(Now.addSecs(100));
    TFormMgrContactEdit edit;
    ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("A")));
    // The second argument decides whether the save is announced; further down it is false and the
    // log stays empty.
    edit.SaveContactEdit(nullptr, true);
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("UpdateDT")), QString::number(NowSeconds() + 100));
    EXPECT_EQ(edit.Field(cfUpdateDT)->AsDateTime(), Now.addSecs(100));
    // Taking the log also empties it, so the check after the second save sees only what that save
    // added.
    EXPECT_EQ(TakeLog(), QStringList{QStringLiteral("update A")});
    // A 1965 birthday loaded into a list, handed to a buffer and saved is
    // still 1965; long texts are not cut.
    std::unique_ptr<TFormMgrContactEdit> fromList;
    // This buffer is filled from the loaded list and not from the database, so the birthday passes
    // through the list's copy before it is saved.
    ASSERT_TRUE(Shared().GetContactEdit(true, QStringLiteral("A"), fromList));
    fromList->EditCache();
    fromList->Field(cfInterestLove)->SetAsString(QString(5000, QLatin1Char('x')));
    // Each of these characters takes three bytes in UTF-8, so the text is 300 characters but 900
    // bytes long. A limit counted in bytes would show up here.
    fromList->Field(cfHomeAddress)->SetAsString(QString(300, QChar(0x8def)));
    fromList->PostCache();
    fromList->SaveContactEdit(nullptr, false);
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("Birthday")), QStringLiteral("-151891200"));
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("InterestLove")).size(), 5000);
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("HomeAddress")).size(), 300);
    // MK7 was never touched in this buffer, so the save must carry the stored answer through
    // instead of blanking it.
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("MK7")), QStringLiteral("seven"));
    // Not announced.
    EXPECT_TRUE(TakeLog().isEmpty());
    // The shared list changes only through an announcement; after a silent save it still has the
    // empty text it was loaded with.
    EXPECT_EQ(Shared().Field(cfInterestLove)->AsString(), QString());
}

// The buffer comes from a model that lists the contacts of one task. The MK answers must be in it
// all the same, because the save writes them back and would otherwise wipe them.
TEST_F(ContactEdit, ABufferFromTheTaskContactModelKeepsTheStoredAnswers)
{
    SeedContact(QStringLiteral("A"), {{"MK1", "one"}, {"MK66", "last"}});
    SeedTask(QStringLiteral("T"));
    SeedLink(QStringLiteral("L"), QStringLiteral("T"), QStringLiteral("A"));
    TDataMgrTaskContact model;
    model.LoadTaskContact(true, QStringLiteral("T"));
    std::unique_ptr<TFormMgrContactEdit> edit;
    ASSERT_TRUE(model.GetContactEdit(true, QStringLiteral("A"), edit));
    EXPECT_EQ(edit->Field(cfMK1)->AsString(), QStringLiteral("one"));
    edit->SaveContactEdit(nullptr, false);
    EXPECT_EQ(StoredContact(QStringLiteral("A"), QStringLiteral("MK66")), QStringLiteral("last"));
    // Not every model can fill a buffer: the birthday reminder model is refused with an exception.
    EXPECT_THROW(edit->GetContactEdit(Center->DataMgr(dmContactBirthdayRemind), efsEdit), std::invalid_argument);
}

// Makes a save fail in two different ways and checks that the database, the shared list, the
// buffer and the log are all as they were. The user's unsaved input must survive, so that the save
// can be tried again.
TEST_F(ContactEdit, AFailingSaveChangesNothing)
{
    SeedContact(QStringLiteral("A"), {{"MobilePhone", "1"}, {"User1", "u"}});
    SeedRow(QStringLiteral("ContactCategory"), {{QStringLiteral("ContactCategoryID"), QStringLiteral("C1")},
                                                {QStringLiteral("Subject"), QStringLiteral("c")},
                                                {QStringLiteral("DeleteFlag"), 0}});
    const QString photo = WriteFile(QStringLiteral("chosen/me.jpg"), QByteArray(100, 'p'));
    Shared().LoadContact(true);
    const QStringList listBefore = DataRows(*Shared().MemData());
    // Taken once for both cases: as each failing save must leave the database untouched, the same
    // snapshot holds for the next one.
    const QString before = Snapshot();
    struct TCase {
        const char* Name;
        std::function<void(TFormMgrContactEdit&)> Break;
    };
    // The order matters. The second case deletes the photo for good, while the first still needs
    // the file, so that only the trigger can make its save fail.
    const TCase cases[] = {
        {"a trigger refuses ContactUser", [&](TFormMgrContactEdit&) { FailWritesOf(QStringLiteral("ContactUser")); }},
        {"the photo file went away", [&](TFormMgrContactEdit&) { QFile::remove(photo); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // With the clock moved on, a new time stamp written by a half-done save would differ from
        // the snapshot.
        Clock.Set(Now.addSecs(500));
        TFormMgrContactEdit edit;
        ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("A")));
        edit.SetContactImage(photo);
        edit.EditCache();
        edit.Field(cfMobilePhone)->SetAsString(QStringLiteral("2")); // not posted yet
        // Taken with the changed phone number still unposted, which is the state the failed save
        // has to give back.
        const QStringList bufferBefore = BufferState(edit);
        // Runs after the photo was chosen, so the file is there when it is picked and gone only
        // when the save needs it.
        c.Break(edit);
        // The category goes along in the same call, so a link written before the failure has to be
        // undone too.
        EXPECT_ANY_THROW(edit.SaveContactEdit(nullptr, true, {QStringLiteral("C1")}));
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(DataRows(*Shared().MemData()), listBefore);
        EXPECT_EQ(BufferState(edit), bufferBefore);
        EXPECT_EQ(edit.MemData()->State(), dsEdit);
        EXPECT_TRUE(TakeLog().isEmpty());
        // Removes the triggers of the first case, so the second can fail only because of its
        // missing photo. IF EXISTS is needed as the second case creates none.
        Db().SQLiteConnection().ExecScript(QStringLiteral("DROP TRIGGER IF EXISTS temp.FailContactUserINSERT; "
                                                          "DROP TRIGGER IF EXISTS temp.FailContactUserUPDATE;"));
    }
}

// The categories given to a save become the contact's live links.
TEST_F(ContactEdit, ASaveWritesTheCategoriesInTheSameUnit)
{
    SeedContact(QStringLiteral("A"));
    for (const char* key : {"C1", "C2"})
        SeedRow(QStringLiteral("ContactCategory"), {{QStringLiteral("ContactCategoryID"), QLatin1String(key)},
                                                    {QStringLiteral("Subject"), QLatin1String(key)},
                                                    {QStringLiteral("DeleteFlag"), 0}});
    TFormMgrContactEdit edit;
    ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("A")));
    // The root of the category tree is passed along with C1 but must not be stored as a link.
    edit.SaveContactEdit(nullptr, false, {QStringLiteral("C1"), CloudRootID});
    // Looks at live links only, so it does not matter whether a replaced link is deleted or just
    // flagged.
    const QString live = QStringLiteral("SELECT group_concat(ContactCategoryID) FROM ContactCategoryLink WHERE "
                                        "ContactID = 'A' AND DeleteFlag = 0");
    EXPECT_EQ(Stored(live), QStringLiteral("C1"));
    // Replaces the links instead of adding to them: C1 was live before, and afterwards only C2 is.
    TFormMgrContactEdit::SaveContactCategoryLink(true, QStringLiteral("A"), QStringLiteral("C2"));
    EXPECT_EQ(Stored(live), QStringLiteral("C2"));
}

// Restoring or removing an unknown key throws, while loading one just returns false. None of the
// three may write or announce anything.
TEST_F(ContactEdit, RestoreAndRemovalOfAMissingContactWriteNothing)
{
    const QString before = Snapshot();
    EXPECT_ANY_THROW(TFormMgrContactEdit().RestoreContactEdit(true, QStringLiteral("NOPE")));
    EXPECT_ANY_THROW(TFormMgrContactEdit().PhysicsDeleteContactEdit(true, QStringLiteral("NOPE")));
    TFormMgrContactEdit edit;
    EXPECT_FALSE(edit.GetContactEdit(true, QStringLiteral("NOPE")));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(TakeLog().isEmpty());
}

// ---------------------------------------------------------------- photo

TEST_F(ContactEdit, ThePhotoIsExtractedUnderASafeName)
{
    struct TCase {
        const char* Name;
        QVariant Stored;         // stored ImageFileName; invalid: no row
        const char* Extracted;   // the file name; "" for no photo
    };
    // Only the last part of a stored path is kept, and backslashes separate folders as slashes do:
    // "..\..\me.jpg" becomes "me.jpg". A last part that is ".." or holds a line feed is replaced
    // by "photo", whereas a blank name means there is no photo at all, even though the row has
    // bytes.
    const TCase cases[] = {
        {"a bare name", QStringLiteral("me.jpg"), "me.jpg"},
        {"a relative path", QStringLiteral("..\\..\\me.jpg"), "me.jpg"},
        {"a path with slashes", QStringLiteral("../../etc/me.jpg"), "me.jpg"},
        {"dot dot", QStringLiteral(".."), "photo"},
        {"a line feed", QStringLiteral("me\n.jpg"), "photo"},
        {"blank", QStringLiteral("  "), ""},
        {"no row", QVariant(), ""},
    };
    // Numbers the contacts P1, P2 and so on, so that the cases do not share a photo row.
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString key = QStringLiteral("P%1").arg(++n);
        SeedContact(key);
        if (c.Stored.isValid())
            SeedPhoto(key, c.Stored, QByteArray("JPEGDATA"));
        // Counted afresh for each case, so folders left from earlier cases do not matter.
        const QStringList foldersBefore = TemplateFolders();
        TFormMgrContactEdit edit;
        ASSERT_TRUE(edit.GetContactEdit(true, key));
        const QString file = edit.ImageFileName();
        if (QByteArray(c.Extracted).isEmpty()) {
            EXPECT_EQ(file, QString());
            EXPECT_EQ(TemplateFolders(), foldersBefore);
            continue;
        }
        const QFileInfo info(file);
        EXPECT_EQ(info.fileName(), QLatin1String(c.Extracted));
        // The file has to lie in a folder directly below Template. A stored name that led upwards
        // would give a different parent path and fail here.
        EXPECT_EQ(info.dir().absolutePath(), QDir(Home.filePath(QStringLiteral("Template"))).absolutePath() +
                                                 QLatin1Char('/') + info.dir().dirName());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("JPEGDATA"));
        EXPECT_EQ(edit.ImageFileName(), file); // extracted once
        // The second call for the path, just above, must not have made another folder.
        EXPECT_EQ(TemplateFolders().size(), foldersBefore.size() + 1);
    }
}

// A save writes the photo only if the choice is a regular file other than the extracted one. The
// cases run on the same contact and build on each other.
TEST_F(ContactEdit, AChosenPhotoIsStoredWhenItIsAnotherFile)
{
    SeedContact(QStringLiteral("A"));
    SeedPhoto(QStringLiteral("A"), QStringLiteral("me.jpg"), QByteArray("OLD"));
    const QString other = WriteFile(QStringLiteral("pick/new.png"), QByteArray("NEW"));
    const QString fifo = Home.filePath(QStringLiteral("pick/fifo"));
    // Opening a FIFO for reading normally blocks until someone writes to it, so a save that tried
    // to read this one would hang.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Joins the name and the bytes into one text such as "me.jpg:OLD", so a single comparison
    // covers both.
    const QString blob = QStringLiteral("SELECT ImageFileName || ':' || CAST(ImageFileBlob AS TEXT) FROM ContactImage "
                                        "WHERE ContactID = 'A'");
    struct TCase {
        const char* Name;
        std::function<QString(const QString& extracted)> Choose; // the path chosen; empty: none
        const char* Stored;
    };
    // Each expected text is what the previous case left, unless the case stores something itself.
    // The FIFO case therefore expects "ME.JPG:UPPER" from the case before it, and moving a case
    // changes the results.
    const TCase cases[] = {
        {"nothing chosen", [](const QString&) { return QString(); }, "me.jpg:OLD"},
        {"the extracted file chosen again", [](const QString& e) { return e; }, "me.jpg:OLD"},
        {"the extracted path in other letter case, another file",
         [](const QString& e) {
             // Where file names are case-sensitive, ME.JPG is a second file beside the extracted
             // me.jpg. Comparing the paths without regard to case would take it for the same file
             // and lose the choice.
             const QString upper = QFileInfo(e).path() + QStringLiteral("/ME.JPG");
             QFile f(upper);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("UPPER");
             return upper;
         },
         "ME.JPG:UPPER"},
        {"a FIFO", [&](const QString&) { return fifo; }, "ME.JPG:UPPER"},
        {"another file", [&](const QString&) { return other; }, "new.png:NEW"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new buffer for each case, so the photo is extracted from the row as the previous case
        // left it.
        TFormMgrContactEdit edit;
        ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("A")));
        const QString extracted = edit.ImageFileName();
        const QString chosen = c.Choose(extracted);
        if (!chosen.isEmpty())
            edit.SetContactImage(chosen);
        if (chosen == fifo)
            EXPECT_EQ(edit.ImageFileName(), extracted); // ignored, previous choice kept
        edit.SaveContactEdit(nullptr, false);
        EXPECT_EQ(Stored(blob), QLatin1String(c.Stored));
        // Stored once: a further save stores nothing new.
        Db().SQLExce(QStringLiteral("UPDATE ContactImage SET UpdateDT = 1 WHERE ContactID = 'A'"));
        // A second write that stamped the row would replace the 1 just set in UpdateDT.
        edit.SaveContactEdit(nullptr, false);
        EXPECT_EQ(Stored(QStringLiteral("SELECT UpdateDT FROM ContactImage WHERE ContactID = 'A'")), QStringLiteral("1"));
    }
}

// The photo is chosen before anything has asked the buffer for its path. The stored photo must not
// take the place of the choice later, neither in ImageFileName nor in the save.
TEST_F(ContactEdit, AChoiceMadeBeforeTheExtractionStays)
{
    SeedContact(QStringLiteral("A"));
    SeedPhoto(QStringLiteral("A"), QStringLiteral("me.jpg"), QByteArray("OLD"));
    const QString chosen = WriteFile(QStringLiteral("pick/first.png"), QByteArray("FIRST"));
    TFormMgrContactEdit edit;
    ASSERT_TRUE(edit.GetContactEdit(true, QStringLiteral("A")));
    edit.SetContactImage(chosen);
    EXPECT_EQ(edit.ImageFileName(), chosen);
    edit.SaveContactEdit(nullptr, false);
    // Only the file name is stored, without the folder it was picked from.
    EXPECT_EQ(Stored(QStringLiteral("SELECT ImageFileName FROM ContactImage WHERE ContactID = 'A'")),
              QStringLiteral("first.png"));
}

} // namespace
