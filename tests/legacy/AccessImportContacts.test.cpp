// The contact importers: categories, contacts with their nine detail tables
// and category links, customer profiles and contact records.
#include "AccessImportSupport.h"
#include "TestSupport.h"
#include "legacy/Access.Contact.h"

#include <random>

using namespace AccessImportTest;

namespace {

// Fixture for the contact tables in the Task database. A test fills a TOldGtd with old rows, calls
// Import and reads the new rows back as text, so the expectations are plain strings. A missing
// row, an SQL NULL and an empty string come back as three different texts, and the checks below
// depend on that difference.
class AccessImportContacts : public AccessImport {
protected:
    // A value of a contact table by ContactID.
    QString V(const char* ATable, const QString& AKey, const char* AColumn)
    {
        // The column goes into the query as given, so an expression works too: HostileContacts
        // passes length(ImageFileBlob) to measure a picture without fetching it.
        return Value(QLatin1String(ATable), QStringLiteral("ContactID"), AKey, QLatin1String(AColumn));
    }
    // Returns one "link key=category key" string per link of the contact, sorted by category. With
    // both keys in one string, comparing two results shows whether a second import kept the link
    // keys as well as the categories.
    QStringList Links(const QString& AContactID)
    {
        QStringList links;
        // There is no filter on DeleteFlag, so links marked as deleted are returned too. An empty
        // category still gives "key=", while a NULL one would turn the whole concatenation into
        // NULL.
        Task().SQLStream(QStringLiteral("SELECT ContactCategoryLinkID || '=' || ContactCategoryID FROM ContactCategoryLink "
                                        "WHERE ContactID = :c ORDER BY ContactCategoryID"),
                         {{QStringLiteral("c"), AContactID}},
                         [&links](Platform::TSqlStatement& st) { links << st.ColumnText(0); });
        return links;
    }
    // Covers all three databases, because one import writes to each of them and an undone run must
    // leave none of them changed.
    QStringList Dump() { return TableRows({&Task(), &Knowledge(), &Attachment()}); }
};

// Old keys carry braces and the imported ones do not. Cat1 sorts before Cat2, which fixes the
// order of the strings that Links returns.
const QString Cat1 = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
const QString Cat2 = QStringLiteral("{22222222-2222-2222-2222-222222222222}");

} // namespace

TEST(AccessContactCodes, PictureExtensionAndCategoryLines)
{
    // The extension runs from the last dot of the file name and keeps its case. A dot in a folder
    // name does not count, so "a.b\c" gives nothing. A control character rejects the extension,
    // and so does length: a dot with 15 characters passes, a dot with 16 gives an empty string.
    const std::pair<const char*, const char*> pictures[] = {
        {".jpg", ".jpg"}, {"jpg", ""}, {"", ""}, {"a.b\\c", ""}, {"c:/x.y/photo.PNG", ".PNG"}, {"a\\b.gif", ".gif"},
        {".j\x01g", ""}, {".1234567890123456", ""}, {".123456789012345", ".123456789012345"}};
    for (const auto& [ext, expected] : pictures)
        EXPECT_EQ(TAccessContact::PictureExtension(QLatin1String(ext)), QLatin1String(expected)) << ext;
    // Dot plus 39 letters, 40 characters in all, is far over the limit; the result is empty, not
    // cut short.
    EXPECT_EQ(TAccessContact::PictureExtension(QLatin1Char('.') + QString(39, QLatin1Char('x'))), QString());

    // CR LF is one break, and a lone CR or LF is one as well. A break at the very end opens no
    // further line, so "a\r\n" is one line, but a blank line before it counts: "\n" gives one
    // empty line.
    const std::pair<const char*, QStringList> lines[] = {
        {"", {}}, {"a", {"a"}}, {"a\r\nb", {"a", "b"}}, {"a\rb\nc", {"a", "b", "c"}}, {"a\r\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}}, {"\n", {""}}};
    for (const auto& [text, expected] : lines)
        EXPECT_EQ(TAccessContact::CategoryLines(QLatin1String(text)), expected) << text;
}

TEST_F(AccessImportContacts, ContactTablesFromOneOldContact)
{
    TOldGtd old;
    // L1 fills columns of every detail table, so that a value landing in the wrong column shows up
    // below. The picture is built with an explicit length of 5, since its last byte is a zero.
    old.Add(QStringLiteral("Linkman"),
            {{"LinkmanID", "{L1}"}, {"Name", "张 三"}, {"DisplayName", "小张"}, {"CompanyName", "公司"}, {"DepartName", "部"},
             {"HeadShip", "经理"}, {"Star", 4}, {"Birthday", Ole(1980, 2, 3)}, {"IsCnBirthday", true},
             {"BirthdayRemind", true}, {"BirthdayRemindDay", 3}, {"MobilePhone", "138"}, {"AssistantPhone", "9"},
             {"User1", "u1"}, {"User6", "u6"}, {"HomeProvince", "广东"}, {"HomePostCode", "510000"},
             {"CompanyPostCode", "100000"}, {"CompanyCountry", "中国"}, {"LabelTag", "tag"}, {"Sex", 2},
             {"ImportDay", Ole(2000, 5, 6)}, {"CertificateNumber", "id"}, {"CompanyWeb", "w"}, {"CompanyOperation", "op"},
             {"PersonWeb", "pw"}, {"QQ", "10001"}, {"MSN", "m@x"}, {"Skype", "sk"}, {"InternetName", "net"},
             {"PictureExt", ".jpg"}, {"Picture", QByteArray("\x89PNG\0", 5)}, {"Content", "备注 <1>"},
             {"TypeID", Cat1 + QStringLiteral("\r\n") + Cat2}, {"CreateDT", Ole(2010, 1, 1)}});
    // Without a valid birthday the flags are off, whatever they say.
    old.Add(QStringLiteral("Linkman"), {{"LinkmanID", "{L2}"}, {"Birthday", QVariant()}, {"IsCnBirthday", true},
                                        {"BirthdayRemind", true}, {"BirthdayRemindDay", 5}, {"PictureExt", "jpg"}});
    // The category text splits into Cat1, an empty line and Cat2; the final break adds nothing.
    // The blank PictureExt stands beside a real picture to show which of the two decides.
    old.Add(QStringLiteral("Linkman"), {{"LinkmanID", "{L3}"}, {"PictureExt", "  "}, {"Picture", QByteArray("p")},
                                        {"TypeID", Cat1 + QStringLiteral("\n\n") + Cat2 + QStringLiteral("\n")}});
    old.Add(QStringLiteral("Linkman"), {{"LinkmanID", "{GONE}"}, {"DeleteFlag", true}});
    // The first run on empty contact tables. GONE carries the old DeleteFlag and must not get a
    // row.
    Import(old, false);
    // The fixture's clock stands at Now, so a time the importer fills in itself can be compared
    // exactly.
    const QString now = N(DateTimeToSeconds(Now));
    EXPECT_EQ(V("ContactMain", "L1", "FirstName"), "张 三");
    EXPECT_EQ(V("ContactMain", "L1", "FullName"), "张 三");
    // The old Name goes whole into FirstName and FullName. LastName is not written by the import,
    // which is why it is NULL here and why the user's own value survives the second run.
    EXPECT_EQ(V("ContactMain", "L1", "LastName"), "<null>");
    EXPECT_EQ(V("ContactMain", "L1", "DisplayName"), "小张");
    EXPECT_EQ(V("ContactMain", "L1", "Company"), "公司");
    EXPECT_EQ(V("ContactMain", "L1", "Department"), "部");
    EXPECT_EQ(V("ContactMain", "L1", "JobTitle"), "经理");
    EXPECT_EQ(V("ContactMain", "L1", "Star"), "4");
    EXPECT_EQ(V("ContactMain", "L1", "Birthday"), N(Secs(1980, 2, 3)));
    EXPECT_EQ(V("ContactMain", "L1", "BirthdayLunar"), "1");
    EXPECT_EQ(V("ContactMain", "L1", "BirthdayRemind"), "1");
    EXPECT_EQ(V("ContactMain", "L1", "PreDaysBirthdayRemind"), "3");
    EXPECT_EQ(V("ContactMain", "L1", "CreateDT"), N(Secs(2010, 1, 1)));
    EXPECT_EQ(V("ContactMain", "L2", "Birthday"), "<null>");
    // L2 was given true, true and 5 next to a NULL birthday; all three must come out as 0.
    EXPECT_EQ(V("ContactMain", "L2", "BirthdayLunar"), "0");
    EXPECT_EQ(V("ContactMain", "L2", "BirthdayRemind"), "0");
    EXPECT_EQ(V("ContactMain", "L2", "PreDaysBirthdayRemind"), "0");
    // L2 has no old CreateDT, so the time of the import takes its place.
    EXPECT_EQ(V("ContactMain", "L2", "CreateDT"), now);
    EXPECT_EQ(V("ContactMain", "GONE", "FullName"), "<none>");
    EXPECT_EQ(V("ContactPhone", "L1", "MobilePhone"), "138");
    EXPECT_EQ(V("ContactPhone", "L1", "AssistantPhone"), "9");
    // A text column the old row did not fill becomes an empty string, not NULL.
    EXPECT_EQ(V("ContactPhone", "L2", "MobilePhone"), "");
    EXPECT_EQ(V("ContactUser", "L1", "User1"), "u1");
    EXPECT_EQ(V("ContactUser", "L1", "User6"), "u6");
    EXPECT_EQ(V("ContactAddress", "L1", "HomeProvince"), "广东");
    EXPECT_EQ(V("ContactAddress", "L1", "HomeZipCode"), "510000");
    EXPECT_EQ(V("ContactAddress", "L1", "CompanyZipCode"), "100000");
    EXPECT_EQ(V("ContactAddress", "L1", "CompanyCountry"), "中国");
    EXPECT_EQ(V("ContactAuxiliary", "L1", "Tag"), "tag");
    EXPECT_EQ(V("ContactAuxiliary", "L1", "Sex"), "2");
    EXPECT_EQ(V("ContactAuxiliary", "L1", "RememberDate"), N(Secs(2000, 5, 6)));
    // Dates differ from texts here: a missing ImportDay stays NULL and does not fall back to the
    // import time, as CreateDT does.
    EXPECT_EQ(V("ContactAuxiliary", "L2", "RememberDate"), "<null>");
    EXPECT_EQ(V("ContactAuxiliary", "L1", "CertificateNumber"), "id");
    EXPECT_EQ(V("ContactCompany", "L1", "CompanyWEB"), "w");
    EXPECT_EQ(V("ContactCompany", "L1", "CompanyBusiness"), "op");
    EXPECT_EQ(V("ContactInternet", "L1", "WEBSite"), "pw");
    EXPECT_EQ(V("ContactInternet", "L1", "InternetName"), "net");
    // The three old messenger columns become name and value pairs in a fixed order: QQ, MSN,
    // Skype.
    EXPECT_EQ(V("ContactInternet", "L1", "IM1Name"), "QQ");
    EXPECT_EQ(V("ContactInternet", "L1", "IM1Value"), "10001");
    EXPECT_EQ(V("ContactInternet", "L1", "IM2Name"), "MSN");
    EXPECT_EQ(V("ContactInternet", "L1", "IM2Value"), "m@x");
    EXPECT_EQ(V("ContactInternet", "L1", "IM3Name"), "Skype");
    EXPECT_EQ(V("ContactInternet", "L1", "IM3Value"), "sk");
    // The file name is the contact key plus PictureExtension of the old value. For L2, "jpg" has
    // no dot and yields no extension, so only the key remains.
    EXPECT_EQ(V("ContactImage", "L1", "ImageFileName"), "L1.jpg");
    EXPECT_EQ(V("ContactImage", "L2", "ImageFileName"), "L2");
    // A blank PictureExt means no picture at all: the name is NULL and the byte that was supplied
    // is dropped too.
    EXPECT_EQ(V("ContactImage", "L3", "ImageFileName"), "<null>");
    EXPECT_EQ(V("ContactImage", "L3", "ImageFileBlob"), "<null>");
    EXPECT_EQ(V("ContactImage", "L2", "ClientModify"), "1");
    // Every live contact has its rows in the ten tables.
    for (const char* table : {"ContactMain", "ContactPhone", "ContactRemark", "ContactUser", "ContactAddress",
                              "ContactAuxiliary", "ContactCompany", "ContactImage", "ContactInternet"})
        EXPECT_EQ(Count(QLatin1String(table)), 3) << table;
    // The old content is plain text and the new remark is markup, so the angle brackets must
    // arrive escaped.
    const QString remark = V("ContactRemark", "L1", "RemarkText");
    EXPECT_TRUE(remark.contains(QStringLiteral("备注 &lt;1&gt;"))) << remark.toStdString();
    // 36 characters is the length of a GUID without its braces. The old row has no key for the
    // remark, so the import has to make one.
    EXPECT_EQ(V("ContactRemark", "L1", "ContactRemarkID").size(), 36);
    // Two lines, two links; a blank middle line an empty category.
    const QStringList links = Links(QStringLiteral("L1"));
    ASSERT_EQ(links.size(), 2);
    EXPECT_TRUE(links[0].endsWith(QStringLiteral("=11111111-1111-1111-1111-111111111111")));
    // The link key before the equals sign is a made-up GUID of 36 characters as well.
    EXPECT_EQ(links[0].indexOf(QLatin1Char('=')), 36);
    EXPECT_TRUE(links[1].endsWith(QStringLiteral("=22222222-2222-2222-2222-222222222222")));
    EXPECT_EQ(Links(QStringLiteral("L2")).size(), 0);
    const QStringList blank = Links(QStringLiteral("L3"));
    ASSERT_EQ(blank.size(), 3);
    // The empty category sorts before the two real ones, hence index 0.
    EXPECT_TRUE(blank[0].endsWith(QLatin1Char('=')));

    // The second run: the user deleted L1 meanwhile and set a last name; the
    // keys of the remark and the links stay, L1 is back, the last name too.
    const QString remarkID = V("ContactRemark", "L1", "ContactRemarkID");
    // These updates play the user's part between the runs: contact, remarks and links are marked
    // as deleted while their rows stay in place.
    Task().SQLExce(QStringLiteral("UPDATE ContactMain SET DeleteFlag = 1, LastName = 'Zhang' WHERE ContactID = 'L1'"));
    Task().SQLExce(QStringLiteral("UPDATE ContactRemark SET DeleteFlag = 1"));
    Task().SQLExce(QStringLiteral("UPDATE ContactCategoryLink SET DeleteFlag = 1"));
    // The clock moves on so that a creation time written anew by the second run would differ from
    // now.
    FClock.Set(Now.addSecs(60));
    Import(old, false);
    EXPECT_EQ(V("ContactMain", "L1", "DeleteFlag"), "0");
    EXPECT_EQ(V("ContactMain", "L1", "LastName"), "Zhang");
    EXPECT_EQ(V("ContactMain", "L2", "CreateDT"), now);
    EXPECT_EQ(V("ContactRemark", "L1", "ContactRemarkID"), remarkID);
    EXPECT_EQ(V("ContactRemark", "L1", "DeleteFlag"), "0");
    // Equal strings mean that the link keys were reused. As Links ignores DeleteFlag, the next
    // check is the one that proves the links are live again.
    EXPECT_EQ(Links(QStringLiteral("L1")), links);
    // Two links of L1, none of L2 and three of L3 make 5; a second set of links would make it 10.
    EXPECT_EQ(Count(QStringLiteral("ContactCategoryLink"), QStringLiteral("DeleteFlag = 0")), 5);
    EXPECT_EQ(Count(QStringLiteral("ContactRemark")), 3);
    EXPECT_EQ(Count(QStringLiteral("ContactImage")), 3);
}

TEST_F(AccessImportContacts, CategoriesByParentColumnAndByLevelPath)
{
    TOldGtd old;
    // LevelIndex holds eight digits per level. C2's path is 00000001 followed by 00000001, so
    // dropping the last eight digits gives C1's path, and C1 is its parent. C3's remaining path,
    // 00000009, belongs to no row.
    old.Add(QStringLiteral("LinkmanType"), {{"TypeID", "{C1}"}, {"TypeName", "朋友"}, {"LevelIndex", "00000001"}, {"OrderIndex", 4}, {"CreateDT", Ole(2003, 3, 3)}});
    old.Add(QStringLiteral("LinkmanType"), {{"TypeID", "{C2}"}, {"LevelIndex", "0000000100000001"}});
    old.Add(QStringLiteral("LinkmanType"), {{"TypeID", "{C3}"}, {"LevelIndex", "0000000900000001"}});
    Import(old, false);
    // Reads the database at each call, so the same helper serves the checks after both imports.
    auto cat = [this](const char* key, const char* column) {
        return Value(QStringLiteral("ContactCategory"), QStringLiteral("ContactCategoryID"), QLatin1String(key), QLatin1String(column));
    };
    EXPECT_EQ(cat("C1", "Subject"), "朋友");
    EXPECT_EQ(cat("C1", "ParentID"), "<null>");
    EXPECT_EQ(cat("C1", "OrderIndex"), "4");
    EXPECT_EQ(cat("C1", "CreateDT"), N(Secs(2003, 3, 3)));
    EXPECT_EQ(cat("C2", "ParentID"), "C1");
    // A parent path that finds no category gives an empty string, whereas the top-level C1 has
    // NULL.
    EXPECT_EQ(cat("C3", "ParentID"), "");
    EXPECT_EQ(cat("C2", "CreateDT"), N(DateTimeToSeconds(Now)));

    TOldGtd withParent;
    TLegacyColumns columns;
    // Starts from the known columns of LinkmanType and adds ParentID, so this source differs from
    // the first one in that column alone.
    for (const TLegacySchemaTable& t : LegacyImportedTables())
        if (t.Name == QStringLiteral("LinkmanType"))
            columns = t.Columns;
    columns.push_back({QStringLiteral("ParentID"), TLegacyKind::Text});
    withParent.Db.AddTable(QStringLiteral("LinkmanType"), columns);
    // P1 and P2 share one level path. P1 names C3 in ParentID and must get it as parent; P2 names
    // nobody and ends with an empty parent.
    withParent.Add(QStringLiteral("LinkmanType"), {{"TypeID", "{P1}"}, {"LevelIndex", "0000000100000001"}, {"ParentID", "{C3}"}});
    withParent.Add(QStringLiteral("LinkmanType"), {{"TypeID", "{P2}"}, {"LevelIndex", "0000000100000001"}});
    Task().SQLExce(QStringLiteral("UPDATE ContactCategory SET DeleteFlag = 1"));
    Import(withParent, false);
    EXPECT_EQ(cat("P1", "ParentID"), "C3");
    EXPECT_EQ(cat("P2", "ParentID"), "");
    // C1 does not occur in the second source, so the import leaves the row alone and the deletion
    // stands.
    EXPECT_EQ(cat("C1", "DeleteFlag"), "1");
}

TEST_F(AccessImportContacts, ProfilesAndContactRecords)
{
    TOldGtd old;
    old.Add(QStringLiteral("Linkman"), {{"LinkmanID", "{L1}"}});
    old.Add(QStringLiteral("Linkman"), {{"LinkmanID", "{L2}"}});
    old.Add(QStringLiteral("Linkman"), {{"LinkmanID", "{DEAD}"}, {"DeleteFlag", true}});
    // L1 has a profile, L2 has none, and the profile of DEAD belongs to a deleted contact and must
    // be skipped.
    old.Add(QStringLiteral("Mk66"), {{"LinkmanID", "{L1}"}, {"Mk1", "一"}, {"Mk66", "六六"}, {"CreateDT", Ole(2011, 1, 1)}});
    old.Add(QStringLiteral("Mk66"), {{"LinkmanID", "{DEAD}"}, {"Mk1", "x"}});
    old.Add(QStringLiteral("ConnectList"), {{"ConnectID", "{R1}"}, {"LinkmanID", "{L1}"}, {"ConnectDT", QVariant()}, {"ConnectType", 3}, {"Content", "a < b"}});
    // This record also points to the deleted contact, yet unlike the profile it is imported, with
    // DEAD kept as its contact key.
    old.Add(QStringLiteral("ConnectList"), {{"ConnectID", "{R2}"}, {"LinkmanID", "{DEAD}"}, {"ConnectDT", Ole(2012, 2, 2, 8)}});
    // Top-level rows with order indexes up to 7.
    Task().SQLExce(QStringLiteral("INSERT INTO Task (TaskID, GTDType, ParentID, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
                                  "VALUES ('X1', 6, NULL, 7, 0, 1, 1, 0), ('X2', 6, '', 5, 0, 1, 1, 0), ('X3', 6, 'P', 50, 0, 1, 1, 0)"));
    Import(old, false);
    const QString now = N(DateTimeToSeconds(Now));
    EXPECT_EQ(V("ContactMK66", "L1", "MK1"), "一");
    EXPECT_EQ(V("ContactMK66", "L1", "MK66"), "六六");
    EXPECT_EQ(V("ContactMK66", "L1", "MK2"), "");
    EXPECT_EQ(V("ContactMK66", "L1", "CreateDT"), N(Secs(2011, 1, 1)));
    // A contact without an old profile gets no empty profile row.
    EXPECT_EQ(V("ContactMK66", "L2", "MK1"), "<none>");
    EXPECT_EQ(V("ContactMK66", "DEAD", "MK1"), "<none>");
    EXPECT_EQ(T("R1", "GTDType"), "10");
    EXPECT_EQ(T("R1", "Subject"), "3");
    EXPECT_EQ(T("R1", "Status"), "5");
    EXPECT_EQ(T("R1", "CompletedPercent"), "100");
    EXPECT_EQ(T("R1", "ProjectType"), "2");
    // R1 has no ConnectDT, so start and end both take the import time; R2 below uses its own date
    // for both.
    EXPECT_EQ(T("R1", "StartDT"), now);
    EXPECT_EQ(T("R1", "EndDT"), now);
    EXPECT_EQ(T("R1", "RemindDT"), "0");
    EXPECT_EQ(T("R1", "ScheduleDT"), "<null>");
    // Here the text is stored as it was typed, unlike the contact remark, which is escaped as
    // markup.
    EXPECT_EQ(T("R1", "Remark"), "a < b");
    EXPECT_EQ(T("R1", "ParentID"), "");
    EXPECT_EQ(T("R1", "ConnectContactID"), "L1");
    EXPECT_EQ(T("R1", "ContactID"), "");
    // Numbering goes on after the highest top-level index. X1 with a NULL parent and X2 with an
    // empty one both count, giving 7, while the 50 of X3 lies under a parent and is ignored. R1
    // therefore gets 8 and R2 gets 9.
    EXPECT_EQ(T("R1", "OrderIndex"), "8");
    EXPECT_EQ(T("R2", "OrderIndex"), "9");
    EXPECT_EQ(T("R2", "StartDT"), N(Secs(2012, 2, 2, 8)));
    EXPECT_EQ(T("R2", "EndDT"), N(Secs(2012, 2, 2, 8)));
    EXPECT_EQ(T("R2", "ConnectContactID"), "DEAD");
    EXPECT_EQ(Count(QStringLiteral("TaskSummary")), 0);
    EXPECT_EQ(Count(QStringLiteral("Remind")), 0);
    // A second run keeps the first import's time of the undated record.
    FClock.Set(Now.addSecs(60));
    Import(old, false);
    EXPECT_EQ(T("R1", "StartDT"), now);
    // The index is assigned afresh in each run: the highest is now R2's 9, so R1 moves to 10 while
    // its start time stays.
    EXPECT_EQ(T("R1", "OrderIndex"), "10");
    EXPECT_EQ(Count(QStringLiteral("ContactMK66")), 1);
}

// The sixth table of the first contact refuses the row: the whole run is
// undone and the account is as it was.
TEST_F(AccessImportContacts, FailureInTheSixthTableLeavesTheAccountUnchanged)
{
    TOldGtd old;
    // Between them these rows reach all three databases, so a run that was undone in only one of
    // them would be noticed.
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T}"}});
    old.Add(QStringLiteral("Knowledge"), {{"KnowledgeID", "{K}"}});
    old.Add(QStringLiteral("LinkmanType"), {{"TypeID", "{C}"}});
    old.Add(QStringLiteral("Linkman"), {{"LinkmanID", "{L}"}, {"TypeID", "{C}"}});
    old.Add(QStringLiteral("Attach"), {{"AttachID", "{A}"}});
    // A TEMP trigger belongs to the SQLite connection and is not stored in the database file, so
    // it does not disturb the checksums.
    RefuseOnStaged(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON ContactAuxiliary BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QStringList before = Dump();
    // Checksums of the three database files show a changed byte even where the rows read the same.
    auto files = [this] {
        QList<QByteArray> sums;
        for (TDMSQLite* db : {&Task(), &Knowledge(), &Attachment()})
            sums << Checksum(db->DataBaseFileName());
        return sums;
    };
    const QList<QByteArray> bytes = files();
    EXPECT_ANY_THROW(Import(old));
    EXPECT_EQ(files(), bytes);
    RefuseOnStaged({});
    // The rows are compared as well, after the trigger is gone, to show that the account still
    // opens to the same content.
    EXPECT_EQ(Dump(), before);
}

// The import of documents, contacts and attachments in a child killed at a
// random statement of any of the account's three databases; after a
// restart a second run leaves every row once, complete.
TEST_F(AccessImportContacts, KilledImportIsCompletedByASecondRun)
{
    TOldGtd old;
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i);
        // Gives each category its own top-level path, from 00000001 for C0 to 00000008 for C7.
        old.Add(QStringLiteral("LinkmanType"), {{"TypeID", QStringLiteral("{C%1}").arg(i)}, {"LevelIndex", QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0'))}});
        // Contact i is linked to categories i and i + 1, wrapping from 7 back to 0. That makes 16
        // links with no pair occurring twice.
        old.Add(QStringLiteral("Linkman"), {{"LinkmanID", QStringLiteral("{L%1}").arg(i)}, {"Name", n},
                                            {"TypeID", QStringLiteral("{C%1}\r\n{C%2}").arg(i).arg((i + 1) % 8)}});
        old.Add(QStringLiteral("Mk66"), {{"LinkmanID", QStringLiteral("{L%1}").arg(i)}, {"Mk1", n}});
        old.Add(QStringLiteral("ConnectList"), {{"ConnectID", QStringLiteral("{R%1}").arg(i)}, {"LinkmanID", QStringLiteral("{L%1}").arg(i)}});
        old.Add(QStringLiteral("Knowledge"), {{"KnowledgeID", QStringLiteral("{K%1}").arg(i)}, {"Content", n}});
        old.Add(QStringLiteral("Diary"), {{"DiaryID", QStringLiteral("{D%1}").arg(i)}});
        old.Add(QStringLiteral("Attach"), {{"AttachID", QStringLiteral("{A%1}").arg(i)}, {"FileFormat", QByteArray(1000, char('a' + i))}});
    }
    // Table, expected rows after a complete run.
    const std::vector<std::pair<const char*, qint64>> taskTables = {
        {"ContactCategory", 8}, {"ContactMain", 8}, {"ContactRemark", 8}, {"ContactImage", 8},
        {"ContactCategoryLink", 16}, {"ContactMK66", 8}, {"Task", 8}};
    // Exact counts catch both kinds of damage: too few rows after an incomplete second run and too
    // many if it added rows beside those already written.
    auto check = [&] {
        for (const auto& [table, rows] : taskTables)
            EXPECT_EQ(Count(QLatin1String(table)), rows) << table;
        // Link keys are generated, so a unique key alone would not stop a repeated pair. 16
        // distinct pairs among 16 rows rule that out.
        EXPECT_EQ(Count(QStringLiteral("(SELECT DISTINCT ContactID, ContactCategoryID FROM ContactCategoryLink)")), 16);
        EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Knowledge")), 8);
        EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Diary")), 8);
        // Only blobs of the full 1000 bytes are counted, so an attachment without its content
        // fails the check.
        EXPECT_EQ(CountIn(Attachment(), QStringLiteral("Attachment"), QStringLiteral("length(FileBlob) = 1000")), 8);
    };
    // The fixed seed repeats the same kill points from run to run, and the trace message names the
    // one that failed.
    std::mt19937 random(54);
    const int rounds = TestSupport::KillRounds(10, 2);
    for (int round = 0; round < rounds; ++round) {
        const int killAt = std::uniform_int_distribution<int>(1, 300)(random);
        SCOPED_TRACE(testing::Message() << "kill at statement " << killAt);
        const int status = RunKilledAt({&Task(), &Knowledge(), &Attachment()}, killAt, [&] { Import(old, false); });
        // The child may also end normally with status 0, when the import needs fewer statements
        // than killAt. Any other exit is an error of the import itself.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        // A fatal failure inside Restart would only leave that function; the macro carries it over
        // and ends the test here.
        ASSERT_NO_FATAL_FAILURE(Restart());
        Import(old, false);
        check();
        // Back to an empty account for the next round.
        for (const auto& [table, rows] : taskTables)
            Task().SQLExce(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // Rows have to be really removed, not marked, because check counts them all and leftovers
        // would hide an import that wrote nothing.
        Knowledge().SQLExce(QStringLiteral("DELETE FROM Knowledge"));
        Knowledge().SQLExce(QStringLiteral("DELETE FROM Diary"));
        Attachment().SQLExce(QStringLiteral("DELETE FROM Attachment"));
    }
}

// Hostile contacts: a category text of 200,000 lines (blank and repeated),
// a picture of 12 MB, a key-less row, text in number columns.
TEST_F(AccessImportContacts, HostileContacts)
{
    TOldGtd old;
    QString lines;
    // Each pass adds a line with Cat1 and a blank one. The 200,000 lines hold just two different
    // values, so two links are expected.
    for (int i = 0; i < 100000; ++i)
        lines += Cat1 + QStringLiteral("\n\n");
    old.Add(QStringLiteral("Linkman"), {{"LinkmanID", "{H1}"}, {"TypeID", lines}, {"PictureExt", QStringLiteral("x.\x7f")},
                                        {"Picture", QByteArray(12 * 1024 * 1024, '\xff')}});
    old.Add(QStringLiteral("Linkman"), {{"LinkmanID", QVariant()}, {"Name", QStringLiteral("\U0001F600")}});
    // A path of 100,000 digits leads to no other category, so the parent must come out empty.
    old.Add(QStringLiteral("LinkmanType"), {{"TypeID", QVariant()}, {"LevelIndex", QString(100000, QLatin1Char('1'))}});
    Import(old, false);
    EXPECT_EQ(Links(QStringLiteral("H1")).size(), 2);
    EXPECT_EQ(V("ContactImage", "H1", "length(ImageFileBlob)"), QString::number(12 * 1024 * 1024));
    // The control character voids the extension, but PictureExt is not blank, so unlike L3 above
    // the picture is kept and named by the key alone.
    EXPECT_EQ(V("ContactImage", "H1", "ImageFileName"), "H1");
    // A row whose key is NULL is imported under the empty key.
    EXPECT_EQ(V("ContactMain", "", "FullName"), QStringLiteral("\U0001F600"));
    EXPECT_EQ(Value(QStringLiteral("ContactCategory"), QStringLiteral("ContactCategoryID"), QString(), QStringLiteral("ParentID")), "");
}
