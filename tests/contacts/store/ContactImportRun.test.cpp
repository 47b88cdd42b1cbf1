// The contact import without widgets: the automatic mapping, and lines of
// a file written into one account of the store's two-account fixture.
#include "ContactModelFixture.h"
#include "QueryRows.h"

#include "contacts/store/ContactImport.h"
#include "contacts/store/ContactOptions.h"
#include "contacts/store/SQLite.ContactRemark.h"

#include <QFile>

using namespace ContactModelFixture;

namespace {

// Turns CSV text into a file, maps its header line to contact fields and imports it into one of
// two account databases, then reads the tables back with SQL to compare them with the report. Most
// tests go through Import, which returns the report, and check the result with Contact for a
// single contact or Count for totals. The cloud flag picks the account, so a test can fill one
// side and use the other as an untouched or independently written reference. Failures are provoked
// by temporary triggers on the phone table.
class ContactImportRun : public TContactModelTest {
protected:
    // The counter gives each call its own file name, so a test that writes twice does not
    // overwrite a file an earlier source may still read. QFile closes and flushes when it goes out
    // of scope, so the bytes are on disk before the caller opens the path.
    QString Write(const QByteArray& bytes)
    {
        const QString name = Home.filePath(QStringLiteral("import%1.csv").arg(++FCount));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return name;
    }
    // Reads the header once to build the mapping, then hands the same source to the run. The
    // defaults are the cloud account, updating of existing names and no category.
    TContactImportReport Import(const QByteArray& bytes, TImportDuplicate duplicate = TImportDuplicate::Update,
                                const QString& category = QString(), bool cloud = true)
    {
        TContactTextSource source(Write(bytes));
        TContactCsvReader header(source, u',');
        TContactCsvRecord record;
        header.Next(record);
        // The header reader has already consumed part of the source. Run reads from the top and
        // passes over the header line itself, so without the rewind it would start somewhere
        // behind it.
        source.Rewind();
        TContactImportRun run(Db(cloud), cloud);
        run.Mapping = TContactImportFields().AutoMap(record.Fields);
        run.Duplicate = duplicate;
        run.ContactCategoryID = category;
        return run.Run(source, u',');
    }
    // A contact's columns by name, from the joined query; empty when none.
    QMap<QString, QString> Contact(const QString& fullName, bool cloud = true)
    {
        QMap<QString, QString> values;
        // Removed contacts are filtered out. If several live contacts share the name, each row
        // overwrites the map and the last one read wins, so names looked up here should be unique.
        Db(cloud).SQLStream(TSQLiteContact::JoinSQL() + QStringLiteral(" WHERE T1.FullName = :n AND T1.DeleteFlag = 0"),
                            {{QStringLiteral("n"), fullName}}, [&](Platform::TSqlStatement& st) {
                                // The field number serves as the column number too, which relies
                                // on JoinSQL selecting its columns in the order of TContactField.
                                // A database null becomes "<null>" so that a check can tell it
                                // from empty text.
                                for (int f = 0; f < cfCount; ++f)
                                    values.insert(ContactField(static_cast<TContactField>(f)).Name,
                                                  st.ColumnIsNull(f) ? QStringLiteral("<null>") : st.ColumnText(f));
                            });
        return values;
    }
    int Count(const QString& sql, bool cloud = true)
    {
        int n = 0;
        // Takes the first column of the row; n stays 0 if the query yields no row.
        Db(cloud).SQLStream(sql, {}, [&n](Platform::TSqlStatement& st) { n = int(st.ColumnInt64(0)); });
        return n;
    }
    int FCount = 0;
};

} // namespace

// The mapping is indexed by target and holds the header column that feeds it, negative where no
// column matched.
TEST_F(ContactImportRun, AutomaticMappingByCaptionAliasAndCase)
{
    const TContactImportFields fields;
    // Fixes the number of targets, because the checks below and the NotConverted indexes in the
    // next test address targets by position.
    ASSERT_EQ(int(fields.Targets().size()), 72);
    EXPECT_EQ(fields.Targets()[21].Caption, QStringLiteral("微信"));
    EXPECT_EQ(fields.Targets()[22].Caption, QStringLiteral("Skype"));
    // Skype stands before 微信 here, while the targets have them the other way round, so a mapping
    // by position instead of caption would swap them. 姓名 at column 0 and "Name" at column 8 both
    // mean the first target, and the earlier column has to win.
    const QStringList header{"姓名", " company ", "职务", "手机", "MSN", "Skype", "微信", "QQ", "Name", "E-mail", "unknown"};
    const std::vector<int> mapping = fields.AutoMap(header);
    // Targets are counted from 1 in the checks and from 0 in the vector: columnOf(32) reads
    // mapping[31], which must hold 1, the column of " company ".
    const auto columnOf = [&](int number) { return mapping[size_t(number - 1)]; };
    EXPECT_EQ(columnOf(1), 0);  // 姓名; "Name" later stays unmapped
    EXPECT_EQ(columnOf(32), 1); // Company, blanks and letter case aside
    EXPECT_EQ(columnOf(34), 2);
    EXPECT_EQ(columnOf(58), 3);
    EXPECT_EQ(columnOf(23), 5); // Skype
    EXPECT_EQ(columnOf(22), 6); // 微信
    EXPECT_EQ(columnOf(21), 7);
    EXPECT_EQ(columnOf(62), 9);
    // MSN sits in column 4, so no target may point there.
    for (int t = 0; t < 72; ++t)
        EXPECT_NE(mapping[size_t(t)], 4) << "MSN is no target";
    // A header of 10,000 columns maps at once.
    QStringList wide;
    for (int i = 0; i < 10000; ++i)
        wide << QStringLiteral("col%1").arg(i);
    // The only known caption is in the very last column, so the whole header must be searched to
    // find it.
    wide[9999] = QStringLiteral("Name");
    EXPECT_EQ(fields.AutoMap(wide)[0], 9999);
}

// One file covers the outcomes a line can have here: created, updated, blank and without a name.
// The counts add up to the lines read: 3 + 1 + 1 + 1 = 6.
TEST_F(ContactImportRun, LinesBecomeContacts)
{
    // The seeded contact has values in Sex, Star and JobTitle that its line in the file leaves
    // empty, which shows whether an update overwrites with blanks.
    SeedContact(QStringLiteral("老王"), {{QStringLiteral("Sex"), 2}, {QStringLiteral("Star"), 5},
                                        {QStringLiteral("Company"), QStringLiteral("旧公司")},
                                        {QStringLiteral("JobTitle"), QStringLiteral("经理")}});
    const TContactImportReport report = Import(
        "Name,Company,Position,Sex,Star,Birthday,Comment\r\n"
        "张三,新公司,工程师,女,五星级,1990-05-01,\"<b>a & b</b>\r\nline 2\"\r\n"
        "老王,新公司,,,,,\r\n"
        ",,,,,,\r\n"
        ",某公司,,,,,\r\n"
        "李四,,,abc,abc,abc,\r\n"
        "李四,,,,,1950-03-01 08:30,\r\n");
    EXPECT_TRUE(report.Error.isEmpty()) << report.Error.toStdString();
    // Lines counts records, not physical lines: the quoted comment of 张三 contains a line break and
    // still belongs to a single record. The header is not counted.
    EXPECT_EQ(report.Lines, 6);
    EXPECT_EQ(report.Created, 3);
    EXPECT_EQ(report.Updated, 1);
    EXPECT_EQ(report.SkippedBlank, 1);
    EXPECT_EQ(report.SkippedNoName, 1);
    // NotConverted is indexed by target position from 0. The three "abc" cells of the first 李四
    // line each add one, but the line still creates its contact without those values.
    EXPECT_EQ(report.NotConverted[2], 1); // sex
    EXPECT_EQ(report.NotConverted[47], 1); // star
    EXPECT_EQ(report.NotConverted[6], 1); // birthday

    const auto zhang = Contact(QStringLiteral("张三"));
    EXPECT_EQ(zhang.value("Company"), QStringLiteral("新公司"));
    EXPECT_EQ(zhang.value("JobTitle"), QStringLiteral("工程师"));
    EXPECT_EQ(zhang.value("Sex"), QStringLiteral("2"));
    EXPECT_EQ(zhang.value("Star"), QStringLiteral("5"));
    // The date is taken as midnight UTC, so the expected number does not depend on the time zone
    // of the machine.
    EXPECT_EQ(zhang.value("Birthday"), QString::number(DateTimeToSeconds(QDateTime(QDate(1990, 5, 1), QTime(0, 0), Qt::UTC))));
    EXPECT_EQ(zhang.value("ClientModify"), QStringLiteral("1"));
    // The update keeps what the line leaves blank.
    const auto wang = Contact(QStringLiteral("老王"));
    EXPECT_EQ(wang.value("Company"), QStringLiteral("新公司"));
    EXPECT_EQ(wang.value("JobTitle"), QStringLiteral("经理"));
    EXPECT_EQ(wang.value("Sex"), QStringLiteral("2"));
    EXPECT_EQ(wang.value("Star"), QStringLiteral("5"));
    // Two lines of one new name: two contacts, the new-contact star kept.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE FullName = '李四'")), 2);
    // One line has an unreadable star and the other an empty one; in both cases the initial value
    // 3 must survive.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE FullName = '李四' AND Star = 3")), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE FullName = '李四' AND Birthday = ") +
                    QString::number(DateTimeToSeconds(QDateTime(QDate(1950, 3, 1), QTime(8, 30), Qt::UTC)))),
              1);
    // The comment shows as typed.
    TSQLiteContactRemark remark(&Db());
    // Must succeed before CurrentRow is read, since the row comes from this load.
    ASSERT_TRUE(remark.LoadContactRemark(zhang.value("ContactID")));
    const QString html = remark.CurrentRow().RemarkText.toString();
    // The text is stored as HTML: markup characters are escaped and the line break inside the
    // quotes becomes <br>, so "<b>" appears as typed instead of switching to bold.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;a &amp; b&lt;/b&gt;<br>line 2"))) << html.toStdString();
    // Nothing went to the other account.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain"), false), 0);
}

// Runs the same category through repeated imports. Live links and all links are counted
// separately, because a second link hidden behind a DeleteFlag would not show in the live count
// alone.
TEST_F(ContactImportRun, ExistingNamesSkippedOrUpdatedAndOneLinkPerContact)
{
    SeedRow(QStringLiteral("ContactCategory"), {{QStringLiteral("ContactCategoryID"), QStringLiteral("CAT")},
                                                {QStringLiteral("Subject"), QStringLiteral("客户")},
                                                {QStringLiteral("OrderIndex"), 1},
                                                {QStringLiteral("DeleteFlag"), 0},
                                                {QStringLiteral("CreateDT"), OldStamp},
                                                {QStringLiteral("UpdateDT"), OldStamp},
                                                {QStringLiteral("ClientModify"), 0}});
    const QByteArray file = "姓名,公司\n甲,A\n乙,B\n";
    EXPECT_EQ(Import(file, TImportDuplicate::Update, QStringLiteral("CAT")).Created, 2);
    // The same file again finds both names, so it updates two contacts and must leave the two
    // links as they are.
    EXPECT_EQ(Import(file, TImportDuplicate::Update, QStringLiteral("CAT")).Updated, 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink WHERE DeleteFlag = 0")), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink")), 2);
    // A removed link is revived.
    Db().SQLExce(QStringLiteral("UPDATE ContactCategoryLink SET DeleteFlag = 1"));
    const TContactImportReport skipped = Import("姓名,公司\n甲,C\n", TImportDuplicate::Skip, QStringLiteral("CAT"));
    EXPECT_EQ(skipped.SkippedExisting, 1);
    // The skipped line carried company C; the contact still shows A from the first import.
    EXPECT_EQ(Contact(QStringLiteral("甲")).value("Company"), QStringLiteral("A"));
    Import("姓名,公司\n甲,C\n", TImportDuplicate::Update, QStringLiteral("CAT"));
    // Only 甲 was imported again, so one link is live while the total stays at 2: its old row was
    // reused and the link of 乙 remains removed.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink WHERE DeleteFlag = 0")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink")), 2);
    // A category of the other account links nothing.
    Import("姓名\n丙\n", TImportDuplicate::Update, QStringLiteral("CAT"), false);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink"), false), 0);
}

// An invalid QDateTime stands for a rejected text. The cases show both ends of the range, with
// 1899 and 2101 outside it, and a day that does not exist. An impossible time such as 25:00
// rejects the whole text instead of keeping its date.
TEST_F(ContactImportRun, DatesThatAreAccepted)
{
    struct TCase {
        const char* Text;
        QDateTime Expected;
    };
    // Builds the expected moments in UTC, because QDateTime compares points in time and a local
    // time would make the result depend on the machine.
    const auto at = [](int y, int m, int d, int h = 0, int min = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
    };
    const TCase cases[] = {
        {"1990-05-01", at(1990, 5, 1)},      {"1990/5/1", at(1990, 5, 1)},    {"1990.5.1", at(1990, 5, 1)},
        {"1990年5月1日", at(1990, 5, 1)},      {"1990-05-01 08:30", at(1990, 5, 1, 8, 30)},
        {"1950-03-01", at(1950, 3, 1)},      {"1899-12-31", QDateTime()},     {"2101-01-01", QDateTime()},
        {"abc", QDateTime()},                {"1990-02-30", QDateTime()},     {"1990-05-01 25:00", QDateTime()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseImportDate(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
}

TEST_F(ContactImportRun, AFailingLineLeavesNothingAndTheLinesBeforeStay)
{
    QByteArray file = "Name,Mobile\n";
    for (int i = 1; i <= 9; ++i)
        file += QStringLiteral("人%1,13%2\n").arg(i).arg(i).toUtf8();
    // A temporary trigger belongs to this connection and leaves the schema in the file alone.
    // RAISE(ABORT) undoes just the failing statement and keeps the transaction open, so whatever
    // else the line had written is for the import to take back.
    Db().SQLExce(QStringLiteral("CREATE TEMP TRIGGER FailSeventh BEFORE INSERT ON ContactPhone "
                                "WHEN NEW.MobilePhone = '137' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    const TContactImportReport report = Import(file);
    EXPECT_TRUE(report.Error.contains(QStringLiteral("disk full"))) << report.Error.toStdString();
    EXPECT_EQ(report.Created, 6);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain")), 6);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactPhone")), 6);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain WHERE FullName = '人7'")), 0);
}

// Builds the run by hand instead of through Import, because the callbacks have to be set before
// Run is called.
TEST_F(ContactImportRun, StopsBetweenLinesAndReportsProgress)
{
    QByteArray file = "Name\n";
    for (int i = 0; i < 50; ++i)
        file += QStringLiteral("n%1\n").arg(i).toUtf8();
    TContactTextSource source(Write(file));
    TContactImportRun run(Db(), true);
    // The single column feeds the first target, the name; no header mapping is needed.
    run.Mapping[0] = 0;
    int asked = 0, progress = 0;
    // The first ten questions are answered with no and the eleventh with yes. Asked once before
    // each line, that gives ten contacts, and the ten must stay stored although the run stopped
    // early.
    run.StopRequested = [&] { return ++asked > 10; };
    run.Progress = [&](qint64, qint64, qint64) { ++progress; };
    const TContactImportReport report = run.Run(source, u',');
    EXPECT_TRUE(report.Stopped);
    EXPECT_EQ(report.Created, 10);
    EXPECT_GE(progress, 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain")), 10);
}

// The rows the core writes equal those of the contact list's path (rows
// appended with the new-contact values and posted without announcements),
// keys and times aside, on lines no fix of the import touches.
TEST_F(ContactImportRun, WritesWhatTheContactListWrites)
{
    const QByteArray file = "Name,Company,Position,Mobile,E-mail,Home Address,QQ,Birthday,Label\r\n"
                            "王一,甲公司,经理,13800000001,a@example.com,北京市东城区,1001,1980-03-10,VIP\r\n"
                            "王二,乙公司,,13800000002,,,1002,,\r\n"
                            "王三,,工程师,,c@example.com,上海,,1975-06-10 08:30,客户\r\n";
    // The core into the cloud account.
    const TContactImportReport report = Import(file);
    ASSERT_TRUE(report.Error.isEmpty()) << report.Error.toStdString();
    ASSERT_EQ(report.Created, 3);
    // The list's path into the local account, with the same mapping.
    TContactTextSource source(Write(file));
    TContactCsvReader reader(source, u',');
    TContactCsvRecord record;
    // Takes the header off the reader, so the loop below begins with the first contact.
    ASSERT_TRUE(reader.Next(record));
    const TContactImportFields fields;
    const std::vector<int> mapping = fields.AutoMap(record.Fields);
    TDataMgrContact list;
    list.LoadContact(false);
    list.SetSyncUpdate(false);
    while (reader.Next(record)) {
        list.MemData()->Append();
        // The initial values go in before the cells, so that a value from the file replaces the
        // default and an empty cell leaves it standing.
        list.AssignedInitialValue(false);
        for (int t = 0; t < TContactImportFields::Count; ++t) {
            const int column = mapping[size_t(t)];
            // Skips targets without a column, records shorter than the header and empty cells. The
            // first two checks must come before at(), which needs a valid index.
            if (column < 0 || column >= record.Fields.size() || record.Fields.at(column).isEmpty())
                continue;
            const TContactImportTarget& target = fields.Targets()[size_t(t)];
            const auto field = static_cast<TContactField>(target.Field);
            // Dates go through the import's own parser; everything else is set as plain text.
            if (target.Conversion == TImportConversion::Date)
                list.Field(field)->SetAsDateTime(ParseImportDate(record.Fields.at(column)));
            else
                list.Field(field)->SetAsString(record.Fields.at(column));
        }
        list.MemData()->Post();
    }
    // Guards the comparison below: two empty accounts would also give equal rows. 王三 has no mobile
    // number, hence 2 phones for 3 contacts.
    ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactMain"), false), 3);
    ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ContactPhone WHERE MobilePhone <> ''"), true), 2);
    // Table by table, each contact's row without its key and times.
    for (int t = 0; t < ctCount; ++t) {
        const auto table = static_cast<TContactTable>(t);
        QStringList columns;
        for (const TContactColumn& c : ContactTableColumns(table))
            if (c.Kind != cckKey && c.Kind != cckSync)
                columns << QStringLiteral("T.") + c.Name;
        // Without the key a row of a side table could not be tied to its contact, so the name is
        // added to show that it hangs on the right one.
        if (table != ctMain)
            columns << QStringLiteral("M.FullName");
        const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                            ContactTableName(table) +
                            (table == ctMain ? QStringLiteral(" T") : QStringLiteral(" T JOIN ContactMain M USING (ContactID)")) +
                            QStringLiteral(" ORDER BY 1, 2");
        const auto rows = [&](bool cloud) {
            QStringList out = TestSupport::QueryRows(Db(cloud), sql);
            // The SQL order looks at two columns only; sorting the full text settles ties, so both
            // accounts list equal rows in the same order.
            out.sort();
            return out;
        };
        EXPECT_EQ(rows(true), rows(false)) << ContactTableName(table).toStdString();
    }
}

// Lines are written in batches without a savepoint each; a failing line
// takes its batch back and the lines before it are written again. Wherever
// the failing line falls (the first line, inside a batch, its last line,
// the first of the next batch, the file's last line, every line), the
// stored contacts, remarks and links equal those of an import of only the
// lines before it, and the report counts those lines.
TEST_F(ContactImportRun, AFailureInsideABatchLeavesWhatTheLinesBeforeItWrite)
{
    // Three lines more than one batch holds, so that a failure can also fall into a second batch.
    constexpr int Lines = TContactImportRun::LinesPerTransaction + 3;
    const auto file = [](int upTo, int failing) {
        QByteArray bytes = "Name,Mobile,Company,Comment\r\n";
        for (int i = 1; i <= upTo; ++i) {
            // Every seventh line updates one of five existing contacts, so
            // a batch updates one contact several times.
            const QString name = i % 7 == 0 ? QStringLiteral("旧%1").arg(i % 5) : QStringLiteral("人%1").arg(i);
            const QString mobile = failing < 0 || i == failing ? QStringLiteral("fail") : QStringLiteral("13%1").arg(i);
            // Every third line has a quoted comment with a line break, so remarks take part in the
            // rollback and records span physical lines.
            const QString comment = i % 3 == 0 ? QStringLiteral("\"备注 <%1>\r\n第二行\"").arg(i) : QString();
            bytes += QStringLiteral("%1,%2,公司%3,%4\r\n").arg(name, mobile).arg(i).arg(comment).toUtf8();
        }
        return bytes;
    };
    // Brings an account back to the same start for each round: one category and the five contacts
    // 旧0 to 旧4, with nothing left of the previous round's changes.
    const auto reset = [&](bool cloud) {
        TDMSQLiteTransaction transaction(Db(cloud));
        for (int t = 0; t < ctCount; ++t)
            Db(cloud).SQLExce(QStringLiteral("DELETE FROM ") + ContactTableName(static_cast<TContactTable>(t)));
        Db(cloud).SQLExce(QStringLiteral("DELETE FROM ContactRemark"));
        Db(cloud).SQLExce(QStringLiteral("DELETE FROM ContactCategoryLink"));
        Db(cloud).SQLExce(QStringLiteral("DELETE FROM ContactCategory"));
        transaction.Commit();
        SeedRow(QStringLiteral("ContactCategory"), {{QStringLiteral("ContactCategoryID"), QStringLiteral("CAT")},
                                                    {QStringLiteral("Subject"), QStringLiteral("客户")},
                                                    {QStringLiteral("OrderIndex"), 1},
                                                    {QStringLiteral("DeleteFlag"), 0},
                                                    {QStringLiteral("CreateDT"), OldStamp},
                                                    {QStringLiteral("UpdateDT"), OldStamp},
                                                    {QStringLiteral("ClientModify"), 0}},
                cloud);
        for (int i = 0; i < 5; ++i)
            SeedContact(QStringLiteral("旧%1").arg(i), {{QStringLiteral("Company"), QStringLiteral("旧公司")}}, cloud);
    };
    // Every stored contact as text, keys and times aside, with its remark
    // and its live links.
    const auto stored = [&](bool cloud) {
        std::vector<QString> rows;
        Db(cloud).SQLStream(TSQLiteContact::JoinSQL() + QStringLiteral(" WHERE T1.DeleteFlag = 0"), {},
                            [&](Platform::TSqlStatement& st) {
                                QString row;
                                for (int f = 0; f < cfCount; ++f) {
                                    const QString name = ContactField(static_cast<TContactField>(f)).Name;
                                    if (name != QLatin1String("ContactID") && name != QLatin1String("CreateDT") &&
                                        name != QLatin1String("UpdateDT"))
                                        row += name + QLatin1Char('=') + st.ColumnText(f) + QLatin1Char(';');
                                }
                                // Appends the ContactID behind the last semicolon as a temporary
                                // tag, which the loop below uses to look up the remark and the
                                // links.
                                rows.push_back(row + st.ColumnText(0));
                            });
        for (QString& row : rows) {
            // Takes the tag after the last semicolon and cuts it off again, since keys differ
            // between the accounts. Semicolons within the values do no harm because the search
            // runs from the end.
            const QString key = row.section(QLatin1Char(';'), -1);
            row.chop(key.size());
            Db(cloud).SQLStream(QStringLiteral("SELECT RemarkText FROM ContactRemark WHERE ContactID = :k"),
                                {{QStringLiteral("k"), key}},
                                [&](Platform::TSqlStatement& st) { row += QStringLiteral("remark=") + st.ColumnText(0); });
            Db(cloud).SQLStream(QStringLiteral("SELECT COUNT(*) FROM ContactCategoryLink WHERE ContactID = :k AND "
                                               "DeleteFlag = 0"),
                                {{QStringLiteral("k"), key}},
                                [&](Platform::TSqlStatement& st) { row += QStringLiteral(";links=") + st.ColumnText(0); });
        }
        // Sorted only after the keys are gone, so the order depends on content alone.
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // stored relies on column 0 being the key.
    ASSERT_EQ(ContactField(static_cast<TContactField>(0)).Name, QStringLiteral("ContactID"));
    // With a batch of N lines, Lines - 4 is N - 1, Lines - 3 is N, the last line of the batch, and
    // Lines - 2 is N + 1, the first of the next.
    for (const int failing : {1, 2, 500, Lines - 4, Lines - 3, Lines - 2, Lines, -1}) {
        SCOPED_TRACE(failing);
        reset(true);
        reset(false);
        // Both statements are covered, as the failing number may reach the phone table with a new
        // row or with a change to an existing one.
        for (const char* when : {"INSERT", "UPDATE"})
            Db(true).SQLExce(QStringLiteral("CREATE TEMP TRIGGER Fail%1 BEFORE %1 ON ContactPhone WHEN "
                                            "NEW.MobilePhone = 'fail' BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                                 .arg(QLatin1String(when)));
        const TContactImportReport report = Import(file(Lines, failing), TImportDuplicate::Update,
                                                   QStringLiteral("CAT"), true);
        // The next round creates triggers of the same names, which would fail if these were still
        // there.
        for (const char* when : {"INSERT", "UPDATE"})
            Db(true).SQLExce(QStringLiteral("DROP TRIGGER Fail%1").arg(QLatin1String(when)));
        EXPECT_TRUE(report.Error.contains(QStringLiteral("disk full"))) << report.Error.toStdString();
        // The lines before the failing one, imported alone.
        const int before = failing < 0 ? 0 : failing - 1;
        const TContactImportReport alone = Import(file(before, 0), TImportDuplicate::Update, QStringLiteral("CAT"), false);
        ASSERT_TRUE(alone.Error.isEmpty()) << alone.Error.toStdString();
        EXPECT_EQ(report.Created, alone.Created);
        EXPECT_EQ(report.Updated, alone.Updated);
        // Every line has a name and updates are on, so each line before the failure counts as
        // created or updated. This catches a mistake that both imports share, which comparing the
        // two reports would miss.
        EXPECT_EQ(report.Created + report.Updated, before);
        EXPECT_EQ(stored(true), stored(false));
    }
}
