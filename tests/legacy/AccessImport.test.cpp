// The task-side and reminder importers and the run's import part: old rows
// in a TLegacyMemDb are staged, upgraded and imported into the local
// account of a connected data centre, and the account's rows are compared
// with what the mapping says.
#include "AccessImportSupport.h"
#include "TestSupport.h"
#include "documents/Form.RichViewToHTML.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace LegacyTest;
using namespace AccessImportTest;

// Each old value is put through all three conversions, although in real rows the status and the
// degree come from different columns.
TEST(AccessCodes, StatusAndQuadrantTables)
{
    struct TCase {
        QVariant Old;
        int Project, Task, Quadrant;
    };
    // NULL counts as 0. Unknown values such as 6 and 99 fall back to status 1 and quadrant 0. The
    // same old 4 gives project status 2, task status 5 and quadrant 0, so the three tables cannot
    // be merged.
    const TCase cases[] = {
        {-1, 1, 0, 0}, {0, 1, 1, 1}, {1, 2, 2, 2}, {2, 2, 3, 3}, {3, 2, 4, 4},
        {4, 2, 5, 0},  {5, 5, 6, 0}, {6, 1, 1, 0}, {99, 1, 1, 0}, {QVariant(), 1, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Old.toString().toStdString());
        EXPECT_EQ(ProjectStatusCode(c.Old), c.Project);
        EXPECT_EQ(TaskStatusCode(c.Old), c.Task);
        EXPECT_EQ(QuadrantCode(c.Old), c.Quadrant);
    }
}

TEST(AccessCodes, ForeignTypeTable)
{
    // Only the low byte of the old value counts: 256 + 6 is 262, whose low byte is 6, giving 2.
    // NULL is treated like 0 and gives 1.
    const std::pair<QVariant, int> cases[] = {{0, 1}, {5, 1}, {6, 2}, {7, 3}, {8, 0}, {9, 1}, {10, 1},
                                              {11, 0}, {255, 0}, {256 + 6, 2}, {QVariant(), 1}};
    for (const auto& [old, type] : cases)
        EXPECT_EQ(TAccessRemind::GetForeignType(old), type) << old.toString().toStdString();
}

TEST(AccessCodes, SharedRules)
{
    // Every brace goes, also inner ones, not just the outer pair.
    EXPECT_EQ(TAccessBase::StripBraces(QStringLiteral("{A{B}C}")), QStringLiteral("ABC"));
    // What is left after stripping is only blanks, which counts as NULL and not as an empty key.
    EXPECT_FALSE(TAccessBase::StrippedOrNull(QStringLiteral(" {} ")).isValid());
    // A value out of range becomes 0. It is not clamped, so 101 does not turn into 100.
    EXPECT_EQ(TAccessBase::CompletedPercent(101), 0);
    EXPECT_EQ(TAccessBase::CompletedPercent(100), 100);
    EXPECT_EQ(TAccessBase::CompletedPercent(-1), 0);
    // Noon on the last day of 1969 lies 12 * 3600 = 43200 seconds before the epoch. Negative
    // results are valid and no time zone offset is added.
    EXPECT_EQ(TAccessBase::DateSeconds(Ole(1969, 12, 31, 12)), -43200);
    // Serial 0 stands for "no date" here, just like NULL, and gives no value instead of a moment
    // in 1899.
    EXPECT_FALSE(TAccessBase::DateSeconds(0.0));
    EXPECT_FALSE(TAccessBase::DateSeconds(QVariant()));
}

TEST_F(AccessImport, ProjectsByParentColumnAndByLevelPath)
{
    // Without ParentID: level paths.
    TOldGtd old;
    old.Add(QStringLiteral("Project"), {{"ProjectID", "{P1}"}, {"ProjectName", "Top"}, {"LevelIndex", "00000001"}, {"OrderIndex", 7}, {"Status", 4}, {"CompletePercent", 30}, {"Summary", "a < b & c\nnext"}});
    // Shares its path with P1 on purpose, to show which of the two becomes the parent of P3.
    old.Add(QStringLiteral("Project"), {{"ProjectID", "{P2}"}, {"LevelIndex", "00000001"}, {"Status", 5}});
    // A path holds eight digits per level, so the parent's path is this one without its last eight
    // digits: 00000001.
    old.Add(QStringLiteral("Project"), {{"ProjectID", "{P3}"}, {"LevelIndex", "0000000100000002"}, {"CompletePercent", 101}});
    // Its parent path 00000009 belongs to no project.
    old.Add(QStringLiteral("Project"), {{"ProjectID", "{P4}"}, {"LevelIndex", "0000000900000002"}, {"BeginDT", Ole(1969, 12, 31, 12)}});
    Import(old);
    // Three outcomes are kept apart: a top-level project has NULL, a child has its parent's key,
    // and a child whose parent path is unknown has an empty string.
    EXPECT_EQ(T("P1", "ParentID"), "<null>");
    EXPECT_EQ(T("P3", "ParentID"), "P1"); // the first of two equal paths
    EXPECT_EQ(T("P4", "ParentID"), "");
    EXPECT_EQ(T("P1", "GTDType"), "2");
    EXPECT_EQ(T("P1", "OrderIndex"), "7");
    // Without an old OrderIndex a project gets 0. Projects are not numbered the way tasks are.
    EXPECT_EQ(T("P2", "OrderIndex"), "0");
    EXPECT_EQ(T("P1", "Status"), "2");
    EXPECT_EQ(T("P2", "Status"), "5");
    EXPECT_EQ(T("P1", "CompletedPercent"), "30");
    EXPECT_EQ(T("P3", "CompletedPercent"), "0");
    EXPECT_EQ(T("P4", "StartDT"), "-43200");
    // The old row has no CreateDT, so the time of the import is used.
    EXPECT_EQ(T("P4", "CreateDT"), N(DateTimeToSeconds(Now)));
    EXPECT_EQ(T("P1", "ClientModify"), "1");
    // Every project gets a summary document, also the three without a Summary text.
    EXPECT_EQ(Count(QStringLiteral("TaskSummary")), 4);
    TSQLiteQuery q;
    Task().SQLOpen(q, QStringLiteral("SELECT * FROM TaskSummary WHERE TaskID = 'P1'"));
    ASSERT_FALSE(q.IsEmpty());
    QString text;
    // Joining all fields finds the text without tying the check to one column of the table.
    for (int i = 0; i < q.FieldCount(); ++i)
        text += q.Field(i)->AsString();
    EXPECT_TRUE(text.contains(QStringLiteral("a &lt; b &amp; c<br>next"))) << text.toStdString();
    EXPECT_TRUE(FCenter->ClientDataChange());

    // With ParentID: the column wins over the path.
    TOldGtd withParent;
    // ParentID is not among the imported columns of Project, so the table is set up by hand from
    // the known columns plus this one. That has to happen before the first row is added.
    withParent.Db.AddTable(QStringLiteral("Project"), [] {
        TLegacyColumns cols;
        for (const TLegacySchemaTable& t : LegacyImportedTables())
            if (t.Name == QStringLiteral("Project"))
                cols = t.Columns;
        cols.push_back({QStringLiteral("ParentID"), TLegacyKind::Text});
        return cols;
    }());
    withParent.Add(QStringLiteral("Project"), {{"ProjectID", "{Q1}"}, {"LevelIndex", "0000000100000002"}, {"ParentID", "{P2}"}});
    withParent.Add(QStringLiteral("Project"), {{"ProjectID", "{Q2}"}, {"LevelIndex", "0000000100000002"}});
    Import(withParent);
    EXPECT_EQ(T("Q1", "ParentID"), "P2");
    // A NULL in the ParentID column gives an empty string, not the NULL of a top-level project.
    EXPECT_EQ(T("Q2", "ParentID"), "");
}

TEST_F(AccessImport, TasksNotesMemosAndCodes)
{
    TOldGtd old;
    // Covers several rules in one row: inner braces in the key, a ProjectID that wins over
    // ParentID, and IsConsign, which turns the type into 7.
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T{1}}"}, {"ProjectID", "{P}"}, {"ParentID", "{X}"}, {"Status", -1}, {"DegreeLevel", 0}, {"IsConsign", true}, {"Title", "task"}});
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T2}"}, {"ParentID", "{X}"}, {"Status", 4}, {"DegreeLevel", 4}});
    // A blank ProjectID counts as none, and with no ParentID either the task ends up at the top
    // level.
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T3}"}, {"ProjectID", " "}, {"Status", 5}});
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T4}"}, {"DeleteFlag", true}});
    old.Add(QStringLiteral("Await"), {{"AwaitID", "{A1}"}, {"DegreeLevel", 3}});
    old.Add(QStringLiteral("Calendar"), {{"CalendarID", "{C1}"}, {"Status", 2}});
    old.Add(QStringLiteral("Notandum"), {{"NotandumID", "{M1}"}, {"ProjectID", "{P}"}, {"Title", "memo"}});
    // TimeBegin and TimeEnd supply the dates of a note. The BeginDT of 2000 is a decoy that must
    // not be used.
    old.Add(QStringLiteral("NotePaper"), {{"NotePaperID", "{N1}"}, {"TimeBegin", Ole(2020, 1, 2, 3)}, {"TimeEnd", Ole(2020, 1, 3)}, {"BeginDT", Ole(2000, 1, 1)}});
    Import(old);
    EXPECT_EQ(T("T1", "ParentID"), "P");
    EXPECT_EQ(T("T1", "GTDType"), "7");
    EXPECT_EQ(T("T1", "Status"), "0");
    EXPECT_EQ(T("T1", "Quadrant"), "1");
    EXPECT_EQ(T("T2", "ParentID"), "X");
    EXPECT_EQ(T("T2", "Status"), "5");
    EXPECT_EQ(T("T2", "Quadrant"), "0");
    // T2 is the second task row but the first below X, so it gets 1: numbers are given per parent.
    // In the reimport test two tasks below one project get 1 and 2.
    EXPECT_EQ(T("T2", "OrderIndex"), "1");
    EXPECT_EQ(T("T3", "ParentID"), "<null>");
    EXPECT_EQ(T("T3", "Status"), "6");
    EXPECT_EQ(T("T4", "Subject"), "<none>");
    EXPECT_EQ(T("A1", "GTDType"), "6");
    EXPECT_EQ(T("A1", "Quadrant"), "4");
    EXPECT_EQ(T("C1", "Status"), "3");
    // A memo loses its link to the project, although the old row names one.
    EXPECT_EQ(T("M1", "ParentID"), "<null>");
    EXPECT_EQ(T("M1", "GTDType"), "8");
    EXPECT_EQ(T("N1", "GTDType"), "4");
    EXPECT_EQ(T("N1", "StartDT"), N(Secs(2020, 1, 2, 3)));
    EXPECT_EQ(T("N1", "EndDT"), N(Secs(2020, 1, 3)));
    // Summary documents for tasks and calendar items only.
    EXPECT_EQ(Count(QStringLiteral("TaskSummary")), 4);
    EXPECT_EQ(Count(QStringLiteral("TaskSummary"), QStringLiteral("TaskID IN ('A1', 'M1', 'N1')")), 0);
    // No note here has AutoCirle set, so no recurrence rule may be written.
    EXPECT_EQ(Count(QStringLiteral("TaskCirculate")), 0);
}

// Texts copied from the old rows are stored as text with the bytes that
// decoding and encoding them gives, whether the import passes them on as
// they are or not: ASCII, Chinese, empty, NULL, characters the summary
// escapes, a byte-order mark, NUL and four-byte characters; a key the braces
// rule changes; and malformed bytes put into the stage directly.
TEST_F(AccessImport, CopiedTextsKeepTheirBytes)
{
    struct TCase {
        const char* Key;
        QVariant Text;
        QByteArray Raw; // stored in the stage as it is, instead of Text
    };
    const std::vector<TCase> cases = {
        {"ASCII", QStringLiteral("plain text 42"), {}},
        {"CHINESE", QStringLiteral("中文任务 第1行，完成"), {}},
        {"EMPTY", QString(), {}},
        {"NULL", QVariant(), {}},
        {"ESCAPED", QStringLiteral("a < b & \"c\" > d\r\ne\rf\ng\n\r"), {}},
        {"MARK", QStringLiteral("\uFEFFmarked"), {}},
        {"NUL", QString(QStringLiteral("nul") + QChar(0) + QStringLiteral("inside")), {}},
        {"WIDE", QStringLiteral("😀 {x}"), {}},
        {"BRACES", QStringLiteral("{中{文}}"), {}},
        {"MALFORMED", QVariant(), QByteArray("a\xFF{b}\xC3")},
        {"RAWMARK", QVariant(), QByteArray("\xEF\xBB\xBF<{m}>")},
        {"OVERLONG", QVariant(), QByteArray("\xC0\xAF\xED\xA0\x80z")},
    };
    // Pairs of an old column and the new one that takes its text unchanged. LinkmanID and Summary
    // are not listed because the import transforms them.
    const char* const plain[][2] = {{"Title", "Subject"},     {"Content", "Remark"}, {"Environment", "Context"},
                                    {"LabelTag", "Tag"},       {"Energy", "Energy"},  {"LinkmanName", "ContactName"}};
    TOldGtd old;
    for (const TCase& c : cases) {
        QVariantMap row{{"TaskID", QStringLiteral("{%1}").arg(QLatin1String(c.Key))}, {"LinkmanID", c.Text}, {"Summary", c.Text}};
        for (const auto& column : plain)
            row.insert(QLatin1String(column[0]), c.Text);
        old.Add(QStringLiteral("Task"), row);
    }
    // The bytes of each case's texts in the stage.
    QHash<QString, QByteArray> staged;
    // The import calls this with the task stage before reading from it, which is the chance to
    // plant bytes that could not pass through a QString.
    FOnTaskStage = [&](TLegacyStage& AStage) {
        for (const TCase& c : cases) {
            // A default QByteArray is null, which marks the cases that use Text.
            if (c.Raw.isNull())
                continue;
            QStringList sets;
            for (const char* column : {"Title", "Content", "Environment", "LabelTag", "Energy", "LinkmanName", "LinkmanID", "Summary"})
                sets << QLatin1String(column) + QStringLiteral(" = CAST(?1 AS TEXT)");
            Platform::TSqlStatement st(AStage.Db(), QStringLiteral("UPDATE Task SET ") + sets.join(QStringLiteral(", ")) +
                                                        QStringLiteral(" WHERE TaskID = ?2"));
            st.BindBlob(1, c.Raw);
            st.BindText(2, QStringLiteral("{%1}").arg(QLatin1String(c.Key)));
            ASSERT_EQ(st.Execute(), 1);
        }
        // Read back from the stage for every case, so the expected values start from what the
        // import really sees and not from what the test meant to write.
        Platform::TSqlStatement st(AStage.Db(), QStringLiteral("SELECT TaskID, CAST(Title AS BLOB) FROM Task"));
        while (st.Step())
            staged.insert(st.ColumnText(0), st.ColumnBlob(1));
    };
    Import(old);
    // The stored kind and bytes of a column.
    auto stored = [this](const char* ATable, const char* AColumn, const QString& AKey) {
        QString kind;
        QByteArray bytes;
        Task().SQLStream(QStringLiteral("SELECT typeof(%1), CAST(%1 AS BLOB) FROM %2 WHERE TaskID = :k").arg(QLatin1String(AColumn), QLatin1String(ATable)),
                         {{QStringLiteral("k"), AKey}}, [&](Platform::TSqlStatement& st) {
                             kind = st.ColumnText(0);
                             bytes = st.ColumnBlob(1);
                         });
        return (kind + QLatin1Char(':') + QString::fromLatin1(bytes.toHex())).toStdString();
    };
    auto text = [](const QByteArray& AUtf8) { return "text:" + AUtf8.toHex().toStdString(); };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        const QString key = QLatin1String(c.Key);
        // What the old row reads as: the stage's bytes, decoded.
        ASSERT_TRUE(staged.contains(QStringLiteral("{%1}").arg(key)));
        const QString read = QString::fromUtf8(staged.value(QStringLiteral("{%1}").arg(key)));
        for (const auto& column : plain)
            EXPECT_EQ(stored("Task", column[1], key), text(read.toUtf8())) << column[1];
        // The contact key is the only one of these columns from which braces are removed.
        EXPECT_EQ(stored("Task", "ContactID", key), text(TAccessBase::StripBraces(read).toUtf8()));
        QString html;
        // The expected summary is built with the same converter from the decoded text, so this
        // check covers the bytes handed on and stored, not the HTML rules themselves.
        TFmRichViewToHTML::ShowForm(TFmRichViewToHTML::PlainTextToHTML(read), html);
        EXPECT_EQ(stored("TaskSummary", "SummaryText", key), text(html.toUtf8()));
    }
    // The cases do what they claim.
    EXPECT_EQ(stored("Task", "Subject", QStringLiteral("NULL")), "text:");
    EXPECT_EQ(stored("Task", "ContactID", QStringLiteral("BRACES")), text(QStringLiteral("中文").toUtf8()));
    // Decoding replaces each malformed byte, for example FF by EF BF BD. If it did not, the
    // malformed cases would not tell copied bytes from re-encoded ones.
    EXPECT_NE(QString::fromUtf8(QByteArray("a\xFF{b}\xC3")).toUtf8(), QByteArray("a\xFF{b}\xC3"));
}

// A task's imported summary replaces its document: the image rows of the
// task are marked removed, those of other owners and rows removed before
// stay as they are.
TEST_F(AccessImport, SummaryRemovesTheImagesOfItsTask)
{
    // H1 is a live image of an imported task, H2 belongs to another owner, H3 is already removed,
    // and H4 has a NULL flag, which has to count as live.
    Attachment().SQLExce(QStringLiteral(
        "INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, FileName, FileBlob, DeleteFlag, CreateDT, "
        "UpdateDT, ClientModify) VALUES ('H1', 'T1', 1, 'a.png', X'01', 0, 5, 5, 0), "
        "('H2', 'OTHER', 1, 'b.png', X'02', 0, 5, 5, 0), ('H3', 'T1', 1, 'c.png', X'03', 2, 5, 5, 0), "
        "('H4', 'T2', 1, 'd.png', X'04', NULL, 5, 5, 0)"));
    TOldGtd old;
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T1}"}, {"Summary", "s"}});
    // Has no Summary. Its image is still marked removed, since the import writes a summary
    // document for every task.
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T2}"}});
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T3}"}});
    Import(old);
    auto image = [this](const char* AKey) {
        // Joins the three values into one text, such as 0/5/0 for an untouched row. In SQL a NULL
        // part would make the whole text NULL, so the flag has to be filled in by the import.
        return ValueIn(Attachment(), QStringLiteral("HTMLAttachment"), QStringLiteral("HTMLAttachmentID"), QLatin1String(AKey),
                       QStringLiteral("DeleteFlag || '/' || UpdateDT || '/' || ClientModify"));
    };
    const QString now = N(DateTimeToSeconds(Now));
    EXPECT_EQ(image("H1"), QStringLiteral("2/") + now + QStringLiteral("/1"));
    EXPECT_EQ(image("H2"), QStringLiteral("0/5/0"));
    // Was removed earlier and keeps its old UpdateDT, so it is not sent through as a new change.
    EXPECT_EQ(image("H3"), QStringLiteral("2/5/0"));
    EXPECT_EQ(image("H4"), QStringLiteral("2/") + now + QStringLiteral("/1"));
}

TEST_F(AccessImport, RecurringNoteRules)
{
    TOldGtd old;
    // Each note recurs and differs only in its ACType. Codes 0 to 3 become CirculateType 2 to 5.
    // NULL and unknown codes fall back to 2, the daily kind.
    auto note = [&](const char* key, const QVariant& acType) {
        old.Add(QStringLiteral("NotePaper"), {{"NotePaperID", key}, {"AutoCirle", true}, {"ACType", acType}, {"CreateDT", Ole(2019, 5, 1)}});
    };
    note("{D}", 0);
    note("{W}", 1);
    note("{M}", 2);
    note("{Y}", 3);
    note("{X}", QVariant());
    note("{Z}", 7);
    note("{B}", 4294967297LL); // not 1 when cut to 32 bits
    // A trap: 4294967297 is 2^32 + 1, so a cut to 32 bits would make the note weekly and pick up
    // the interval 5 from this row.
    old.Add(QStringLiteral("ACWeek"), {{"NotePaperID", "{B}"}, {"WeekInv", 5}});
    // An interval of 0 is a stored value and is kept. It is not replaced by the default of 1.
    old.Add(QStringLiteral("ACDay"), {{"NotePaperID", "{D}"}, {"DayInv", 0}, {"LastDate", Ole(2020, 2, 2)}});
    old.Add(QStringLiteral("ACWeek"), {{"NotePaperID", "{W}"}, {"WeekInv", 2}, {"Mon", true}, {"Friday", true}, {"CreateSun", true}});
    // Month 0, day -3 and week number -2 are not usable and each becomes 1, while the valid
    // weekday 3 is kept.
    old.Add(QStringLiteral("ACYear"), {{"NotePaperID", "{Y}"}, {"Months", 0}, {"Days", -3}, {"WeekNo", -2}, {"WeekDay", 3}, {"IsCnDate", true}});
    Import(old);
    const QString now = N(DateTimeToSeconds(Now));
    // A recurring note has type 9 in place of 4. The type of the notes it creates is kept in
    // CirculateGTDType.
    EXPECT_EQ(T("D", "GTDType"), "9");
    EXPECT_EQ(C("D", "CirculateType"), "2");
    EXPECT_EQ(C("D", "Day_DayInterval"), "0");
    // Taken from the old rule row. Without such a row, as for M below, the time of the import is
    // used.
    EXPECT_EQ(C("D", "LastCirculateDate"), N(Secs(2020, 2, 2)));
    EXPECT_EQ(C("D", "CreateDT"), N(Secs(2019, 5, 1)));
    EXPECT_EQ(C("W", "CirculateType"), "3");
    EXPECT_EQ(C("W", "Week_WeekInterval"), "2");
    EXPECT_EQ(C("W", "Week_Monday"), "1");
    EXPECT_EQ(C("W", "Week_Friday"), "1");
    EXPECT_EQ(C("W", "Week_Tuesday"), "0");
    EXPECT_EQ(C("W", "Week_CreateSunday"), "1");
    // A monthly rule without its row: the defaults.
    EXPECT_EQ(C("M", "CirculateType"), "4");
    EXPECT_EQ(C("M", "Month_MonthInterval"), "1");
    EXPECT_EQ(C("M", "Month_Day"), "1");
    EXPECT_EQ(C("M", "LastCirculateDate"), now);
    EXPECT_EQ(C("Y", "CirculateType"), "5");
    EXPECT_EQ(C("Y", "Year_Month"), "1");
    EXPECT_EQ(C("Y", "Year_Day"), "1");
    EXPECT_EQ(C("Y", "Year_WeekNum"), "1");
    EXPECT_EQ(C("Y", "Year_WeekDay"), "3");
    EXPECT_EQ(C("Y", "Year_MonthDayLunar"), "1");
    EXPECT_EQ(C("Y", "Year_MonthCirType"), "1");
    EXPECT_EQ(C("X", "CirculateType"), "2");
    EXPECT_EQ(C("Z", "CirculateType"), "2");
    EXPECT_EQ(C("Z", "CirculateGTDType"), "4");
    EXPECT_EQ(C("Z", "ClientModify"), "1");
    EXPECT_EQ(C("B", "CirculateType"), "2");
    // Still the default, which proves that the weekly row with interval 5 was not read.
    EXPECT_EQ(C("B", "Week_WeekInterval"), "1");
}

TEST_F(AccessImport, Reminders)
{
    TOldGtd old;
    // Without a StartDate the time of the import is used. The negative count and interval are
    // passed on unchanged.
    old.Add(QStringLiteral("TimeRemind"), {{"RemindID", "{R1}"}, {"StartDate", QVariant()}, {"IsCnDate", true}, {"RemindCount", -1}, {"RemindInterval", -5}, {"GTDType", 6}, {"GTDID", "{T1}"}, {"Title", "once"}});
    old.Add(QStringLiteral("DayRemind"), {{"RemindID", "{R2}"}, {"StartHour", 9}, {"StartMinute", 5}, {"GtdType", 7}});
    // Uses the key of the daily reminder above. All kinds go into one table, so the kind imported
    // later replaces the earlier one.
    old.Add(QStringLiteral("WeekRemind"), {{"RemindID", "{R2}"}, {"Mon", true}, {"Friday", true}, {"BeginDT", Ole(2021, 1, 1)}, {"GtdType", 8}});
    old.Add(QStringLiteral("MonthRemind"), {{"RemindID", "{R3}"}, {"StartDay", 15}});
    old.Add(QStringLiteral("YearRemind"), {{"RemindID", "{R4}"}, {"StartMonth", 3}, {"StartDay", 8}});
    Import(old);
    const QString now = N(DateTimeToSeconds(Now));
    EXPECT_EQ(R("R1", "RemindType"), "1");
    EXPECT_EQ(R("R1", "Time_RemindDT"), now);
    EXPECT_EQ(R("R1", "Time_RemindDTLunar"), "1");
    EXPECT_EQ(R("R1", "RemindHour"), "10");
    EXPECT_EQ(R("R1", "RemindMinute"), "30");
    EXPECT_EQ(R("R1", "RemindCount"), "-1");
    EXPECT_EQ(R("R1", "RemindInterval"), "-5");
    EXPECT_EQ(R("R1", "ForeignID"), "T1");
    EXPECT_EQ(R("R1", "ForeignType"), "2");
    EXPECT_EQ(R("R1", "IsForm"), "1");
    // Type 3 is the weekly kind: the second row with this key has won over the daily one.
    EXPECT_EQ(R("R2", "RemindType"), "3");
    EXPECT_EQ(R("R2", "Week_Monday"), "1");
    EXPECT_EQ(R("R2", "Week_Friday"), "1");
    EXPECT_EQ(R("R2", "Week_Sunday"), "0");
    EXPECT_EQ(R("R2", "RemindStartDate"), N(Secs(2021, 1, 1)));
    EXPECT_EQ(R("R2", "RemindEndDate"), "<null>");
    // Old type 8 gives 0, whereas R3, which has no GtdType at all, gives 1.
    EXPECT_EQ(R("R2", "ForeignType"), "0");
    EXPECT_EQ(R("R3", "Month_Day"), "15");
    EXPECT_EQ(R("R3", "Month_MonthCirType"), "0");
    EXPECT_EQ(R("R3", "ForeignType"), "1");
    EXPECT_EQ(R("R4", "Year_Month"), "3");
    EXPECT_EQ(R("R4", "Year_Day"), "8");
    EXPECT_EQ(R("R4", "CreateDT"), now);
    // Five old rows but only four keys.
    EXPECT_EQ(Count(QStringLiteral("Remind")), 4);
}

TEST_F(AccessImport, ReimportUpdatesByKeyAndKeepsUnnamedColumns)
{
    TOldGtd old;
    old.Add(QStringLiteral("Project"), {{"ProjectID", "{P}"}, {"LevelIndex", "00000001"}, {"OrderIndex", 3}});
    old.Add(QStringLiteral("Task"), {{"TaskID", "{A}"}, {"ProjectID", "{P}"}});
    old.Add(QStringLiteral("Task"), {{"TaskID", "{B}"}, {"ProjectID", "{P}"}});
    old.Add(QStringLiteral("TimeRemind"), {{"RemindID", "{R}"}, {"StartDate", Ole(2022, 1, 1)}});
    Import(old);
    EXPECT_EQ(T("A", "OrderIndex"), "1");
    EXPECT_EQ(T("B", "OrderIndex"), "2");
    const QString created = R("R", "CreateDT");
    // Stands for edits the user made after the first import, in columns that the import does not
    // fill. They have to survive the second run.
    Task().SQLExce(QStringLiteral("UPDATE Task SET EstimatedTime = 77, RemindID = 'user' WHERE TaskID = 'A'"));
    // RemindHour is filled in when a one-time reminder is new, as R1 shows in the reminder test,
    // but a later run must leave it alone.
    Task().SQLExce(QStringLiteral("UPDATE Remind SET RemindHour = 5 WHERE RemindID = 'R'"));
    const qint64 tasks = Count(QStringLiteral("Task"));
    // Moving the clock makes it visible which times are rewritten: UpdateDT has to follow and
    // CreateDT has to stay.
    FClock.Set(Now.addSecs(3600));
    Import(old);
    EXPECT_EQ(Count(QStringLiteral("Task")), tasks);
    EXPECT_EQ(Count(QStringLiteral("Remind")), 1);
    EXPECT_EQ(Count(QStringLiteral("TaskSummary")), 3);
    // Numbering goes on after the highest number below the same parent. With A and B at 1 and 2,
    // the second run gives A 3 and B 4. No row is added, only the order numbers move.
    EXPECT_EQ(T("A", "OrderIndex"), "3");
    EXPECT_EQ(T("B", "OrderIndex"), "4");
    // Copied from the old row, so a project keeps its number however often it is imported.
    EXPECT_EQ(T("P", "OrderIndex"), "3");
    EXPECT_EQ(T("A", "EstimatedTime"), "77");
    EXPECT_EQ(T("A", "RemindID"), "user");
    EXPECT_EQ(R("R", "RemindHour"), "5");
    EXPECT_EQ(R("R", "CreateDT"), created);
    EXPECT_EQ(R("R", "UpdateDT"), N(DateTimeToSeconds(Now.addSecs(3600))));
}

TEST_F(AccessImport, ProgressSequenceAndGates)
{
    TOldGtd old;
    for (int i = 0; i < 3; ++i)
        old.Add(QStringLiteral("Task"), {{"TaskID", QStringLiteral("{T%1}").arg(i)}});
    std::vector<int> total;
    std::vector<int> sub;
    Import(old, true, &total, &sub);
    std::vector<int> expected;
    // The import part reports positions 5 to 20, each worth five percent, so the list runs from 25
    // to 100 in 16 steps.
    for (int p = 5; p <= 20; ++p)
        expected.push_back(p * 5);
    EXPECT_EQ(total, expected);
    // One report per row with the fraction cut off: 1 of 3 is 33 and 2 of 3 is 66. Tables without
    // rows report nothing here.
    EXPECT_EQ(sub, (std::vector<int>{33, 66, 100}));

    TOldGtd other;
    other.Add(QStringLiteral("Task"), {{"TaskID", "{OFF}"}});
    other.Add(QStringLiteral("TimeRemind"), {{"RemindID", "{OFF}"}});
    // With the parts switched off the run still goes through, but neither tasks nor reminders may
    // reach the account.
    Import(other, false);
    EXPECT_EQ(T("OFF", "Subject"), "<none>");
    EXPECT_EQ(R("OFF", "Subject"), "<none>");
}

TEST_F(AccessImport, FailureAtRemindersChangesNothing)
{
    TOldGtd old;
    old.Add(QStringLiteral("Project"), {{"ProjectID", "{P}"}, {"LevelIndex", "00000001"}});
    old.Add(QStringLiteral("Task"), {{"TaskID", "{T}"}});
    old.Add(QStringLiteral("TimeRemind"), {{"RemindID", "{R}"}});
    // Reminders are written after projects and tasks, so refusing them makes the run fail when
    // those rows are already in. Only a rollback of the whole import leaves the counts as they
    // were.
    RefuseOnStaged(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON Remind BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const qint64 before = Count(QStringLiteral("Task"));
    EXPECT_ANY_THROW(Import(old));
    // Lifts the refusal. Otherwise the second import would fail in the same way.
    RefuseOnStaged({});
    EXPECT_EQ(Count(QStringLiteral("Task")), before);
    EXPECT_EQ(Count(QStringLiteral("TaskSummary")), 0);
    // The running mark has to be cleared on the error path too, not just after a successful run.
    EXPECT_FALSE(TDMAccess::Running());
    EXPECT_EQ(FReloads, 0);
    Import(old);
    // One project and one task, both stored in Task.
    EXPECT_EQ(Count(QStringLiteral("Task")), before + 2);
    // The views reloaded once, after the rows were in.
    EXPECT_EQ(FReloads, 1);
    EXPECT_EQ(FTasksAtReload, before + 2);
}

// The import in a child killed at a random statement of the account's
// task database: after a restart the account holds either none of the
// import or all of it, and a second run completes it.
TEST_F(AccessImport, KilledImportIsAllOrNothing)
{
    TOldGtd old;
    for (int i = 0; i < 20; ++i) {
        // Level paths are numbers padded to eight digits, from 00000001 to 00000020, so every
        // project is at the top level.
        old.Add(QStringLiteral("Project"), {{"ProjectID", QStringLiteral("{P%1}").arg(i)}, {"LevelIndex", QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0'))}});
        old.Add(QStringLiteral("Task"), {{"TaskID", QStringLiteral("{T%1}").arg(i)}, {"ProjectID", QStringLiteral("{P%1}").arg(i)}, {"Summary", "s"}});
        old.Add(QStringLiteral("TimeRemind"), {{"RemindID", QStringLiteral("{R%1}").arg(i)}});
    }
    const qint64 tasksBefore = Count(QStringLiteral("Task"));
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(53);
    int emptyOutcomes = 0;
    int fullOutcomes = 0;
    const int rounds = TestSupport::KillRounds(12, 3);
    for (int round = 0; round < rounds; ++round) {
        // Each round in its own slice of the statements, so that a few
        // rounds still reach the early ones and the late ones.
        const int killAt = 1 + (400 * round + std::uniform_int_distribution<int>(0, 399)(random)) / rounds;
        SCOPED_TRACE(testing::Message() << "kill at statement " << killAt);
        const int status = RunKilledAt({&Task()}, killAt, [&] { Import(old); });
        // A clean exit is allowed as well: the import may finish before it reaches the chosen
        // statement.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        // Restart: the account opened again.
        ASSERT_NO_FATAL_FAILURE(Restart());
        const qint64 imported = Count(QStringLiteral("Task")) - tasksBefore;
        const qint64 reminders = Count(QStringLiteral("Remind"), QStringLiteral("RemindID LIKE 'R%'"));
        const qint64 summaries = Count(QStringLiteral("TaskSummary"));
        // No new task rows means the whole import must be absent, so reminders or summaries
        // without their tasks are a failure.
        if (imported == 0) {
            EXPECT_EQ(reminders, 0);
            EXPECT_EQ(summaries, 0);
            ++emptyOutcomes;
        } else {
            // 20 projects and 20 tasks share one table, and each of the 40 has a summary.
            EXPECT_EQ(imported, 40);
            EXPECT_EQ(reminders, 20);
            EXPECT_EQ(summaries, 40);
            ++fullOutcomes;
            // Back to the old data for the next round.
            Task().SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID LIKE 'P%' OR TaskID LIKE 'T%'"));
            Task().SQLExce(QStringLiteral("DELETE FROM TaskSummary"));
            Task().SQLExce(QStringLiteral("DELETE FROM Remind WHERE RemindID LIKE 'R%'"));
        }
    }
    // At least one kill has to strike before the import is committed. If every round got through,
    // the test would say nothing about interrupted imports.
    EXPECT_GT(emptyOutcomes, 0);
    // Starts without imported rows whatever the last round did, since a full outcome was cleaned
    // up above.
    Import(old);
    EXPECT_EQ(Count(QStringLiteral("Task")) - tasksBefore, 40);
}

// End to end through the reader process: old files of the earlier schema,
// as a folder and as a backup archive with a GBK-named attachment folder.
TEST_F(AccessImport, EndToEndFromFolderAndArchive)
{
    TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
    const QString folder = FHome.filePath(QStringLiteral("old/"));
    QDir().mkpath(folder + QStringLiteral("文件/sub"));
    // Written in the earlier schema with three rows per table, so the upgrade is part of the path
    // under test.
    for (const char* file : {"GTD.mdb", "Knowledge.mdb", "Attach.mdb"})
        OldSchema::WriteFile(folder + QLatin1String(file), QLatin1String(file), false, 3);
    auto write = [](const QString& AFile, const QByteArray& AData) {
        QFile f(AFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AData);
    };
    write(folder + QStringLiteral("文件/a.txt"), "a");
    write(folder + QStringLiteral("文件/sub/b.txt"), "b");
    const qint64 before = Count(QStringLiteral("Task"));
    std::vector<int> total;
    {
        // The real class this time, without the empty ImportTables and with its own scratch
        // folder. It is destroyed at the end of the block, before the results are counted.
        TDMAccess access;
        access.SetOnTotalProgress([&total](int p) { total.push_back(p); });
        access.LoadAccess(false, folder + QStringLiteral("GTD.mdb"), true, true, true, true);
    }
    // All 20 positions, four for reading the files and 16 for the import, each reported once.
    EXPECT_EQ(total.size(), 20u);
    EXPECT_EQ(total.back(), 100);
    // Every project; of the other tables the rows the old program had not
    // deleted (the written rows 0 and 2 are deleted).
    EXPECT_EQ(Count(QStringLiteral("Task"), QStringLiteral("GTDType = 2")), 3);
    // Every contact record, also those of deleted contacts.
    EXPECT_EQ(Count(QStringLiteral("Task"), QStringLiteral("GTDType = 10")), 3);
    // Three projects, one remaining row from each of the five task-like tables, and three
    // contacts.
    EXPECT_EQ(Count(QStringLiteral("Task")) - before, 3 + 5 + 3);
    EXPECT_EQ(Count(QStringLiteral("ContactCategory")), 3);
    EXPECT_EQ(Count(QStringLiteral("ContactMain")), 1);
    EXPECT_EQ(Count(QStringLiteral("ContactImage")), 1);
    EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Knowledge")), 3);
    EXPECT_EQ(CountIn(Knowledge(), QStringLiteral("Diary")), 3);
    EXPECT_EQ(CountIn(Attachment(), QStringLiteral("Attachment")), 3);
    // The three projects, the one task and the one calendar item left. The other kinds have no
    // summary document.
    EXPECT_EQ(Count(QStringLiteral("TaskSummary")), 3 + 1 + 1);
    // The five reminder tables share their keys: the yearly kind wins.
    EXPECT_EQ(Count(QStringLiteral("Remind")), 3);
    // The yearly table is imported last, so its rows replace those of the other four under the
    // same keys.
    EXPECT_EQ(Count(QStringLiteral("Remind"), QStringLiteral("RemindType = 5")), 3);
    // All 11 imported rows are marked as changed by the client.
    EXPECT_EQ(Count(QStringLiteral("Task"), QStringLiteral("ClientModify = 1 AND TaskID LIKE '%-0000000%'")), 11);
    const QString attachments = FCenter->GetDMSQLiteAttachment(false)->AttachmentFilePath();
    // The content of the attachment folder goes directly into the account's folder, without the
    // name of the old one, and subfolders are kept.
    EXPECT_TRUE(QFile::exists(QDir(attachments).filePath(QStringLiteral("a.txt"))));
    EXPECT_TRUE(QFile::exists(QDir(attachments).filePath(QStringLiteral("sub/b.txt"))));

    // The same files in an archive: a second import adds no row.
    TZipMaker zip;
    // The same flag as in the backup archive test, here in capitals.
    zip.Add("BackOption.ini", "[BackOption]\r\nFlag={22E55988-FD60-4DDF-923E-EEF4BB612CD2}\r\n");
    for (const char* file : {"GTD.mdb", "Knowledge.mdb", "Attach.mdb"}) {
        QFile f(folder + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        zip.Add(file, f.readAll());
    }
    zip.Add("\xCE\xC4\xBC\xFE\\c.txt", "c"); // "文件\c.txt" in GBK
    const QString archive = FHome.filePath(QStringLiteral("backup.zip"));
    ASSERT_TRUE(zip.Write(archive));
    // The folder import is already in the account, so equal keys must lead to updates only.
    const qint64 after = Count(QStringLiteral("Task"));
    {
        TDMAccess access;
        access.LoadAccess(false, archive, true, true, true, true);
    }
    EXPECT_EQ(Count(QStringLiteral("Task")), after);
    EXPECT_EQ(Count(QStringLiteral("Remind")), 3);
    // Found only if the entry name was decoded as GBK and its backslash taken as a separator.
    // Otherwise the file would not be recognised as part of the attachment folder.
    EXPECT_TRUE(QFile::exists(QDir(attachments).filePath(QStringLiteral("c.txt"))));
}
