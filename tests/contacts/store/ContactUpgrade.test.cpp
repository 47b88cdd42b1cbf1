// An old task database without ContactConnect, ContactMK66, ContactImage
// and the look-up indexes gets them from one upgrade, a second upgrade
// changes nothing, and the save and the purge then run.
#include "ContactStoreFixture.h"

#include "contacts/store/SQLite.ContactImage.h"

#include <QFile>

using namespace ContactStoreFixture;

namespace {

// Sorting by name makes two schemas comparable as text. Rows puts "t:" before a text value and "|"
// between columns, so a table shows as "t:table|t:ContactMK66".
QString Schema(TDMSQLite& db)
{
    return Rows(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE "
                                   "'sqlite_%' ORDER BY name"));
}

// The schema and every row of every table.
QString SchemaAndRows(TDMSQLite& db)
{
    QStringList parts{Schema(db)};
    // ORDER BY 1 sorts each table by its first column, so the text does not depend on the order in
    // which SQLite returns rows.
    for (const QString& table : db.TableNames())
        parts << table + QStringLiteral(":\n") + Rows(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1"));
    return parts.join(QLatin1Char('\n'));
}

class ContactUpgrade : public TContactDb {};

TEST_F(ContactUpgrade, OldDatabaseGetsTheContactTablesAndIndexesOnce)
{
    // The test works on a copy, because the drop and the upgrade change the file.
    const QString file = FHome.filePath(QStringLiteral("old/Task.db"));
    TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Local/Task.db"), file);
    TDMSQLite old;
    old.Connect(file, false);
    old.SQLExce(QStringLiteral("DROP TABLE ContactConnect"));
    const QString shipped = Schema(old);
    // Without this check the later search for the same names could pass on a file that had them
    // from the start.
    for (const char* absent : {"ContactConnect", "ContactMK66", "ContactImage", "IX_TaskContact_ContactID"})
        ASSERT_FALSE(shipped.contains(QLatin1String(absent))) << absent;

    UpgradeTaskDatabase(old);
    const QString upgraded = Schema(old);
    // The loop puts "t:" before each entry, so the search is for "t:table|t:ContactConnect", with
    // type and name in neighbouring columns. A mention of the name inside some SQL text would not
    // match.
    for (const char* present :
         {"table|t:ContactConnect", "table|t:ContactMK66", "table|t:ContactImage", "index|t:IX_TaskContact_TaskID",
          "index|t:IX_TaskContact_ContactID", "index|t:IX_ContactCategoryLink_ContactID",
          "index|t:IX_ContactCategoryLink_ContactCategoryID", "index|t:IX_ContactRemark_ContactID",
          "index|t:IX_Task_ConnectContactID"})
        EXPECT_TRUE(upgraded.contains(QStringLiteral("t:") + QLatin1String(present))) << present;

    // Taken after the first upgrade and with all rows, so a second run that adds, repeats or
    // rewrites a row shows up as well as a schema change.
    const QString snapshot = SchemaAndRows(old);
    UpgradeTaskDatabase(old);
    EXPECT_EQ(SchemaAndRows(old), snapshot);

    // The save and the purge run on the upgraded file.
    TSQLiteContact contact(&old);
    TContactEditData data = NewContact(QStringLiteral("C"));
    data.SetText(cfMK1, QStringLiteral("answer"));
    contact.SaveContactEdit(data);
    const QString photo = FHome.filePath(QStringLiteral("p.png"));
    {
        // The inner block closes the file, which flushes the bytes to disk before the image save
        // is given its path.
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    TSQLiteContactImage(&old).SaveContactEdit(QStringLiteral("C"), photo);
    SeedRow(QStringLiteral("ContactConnect"), {{"ContactConnectID", "X"}, {"ContactID", "C"}}, &old);
    // The same data object is saved again as an edit, now with delete flag 2, the state in which
    // CleanContact removes contact C and returns its key.
    data.EditFormState = efsEdit;
    data.SetInteger(cfDeleteFlag, 2);
    contact.SaveContactEdit(data);
    EXPECT_EQ(contact.CleanContact(&Attachments), QStringList{QStringLiteral("C")});
    // The condition 1 = 1 matches every row, so the purge must leave these tables empty, the
    // dependent ones as well as ContactMain.
    for (const char* table : {"ContactMain", "ContactMK66", "ContactImage", "ContactConnect"})
        EXPECT_EQ(Count(QLatin1String(table), QStringLiteral("1 = 1"), &old), 0) << table;
    old.Disconnect();
}

} // namespace
