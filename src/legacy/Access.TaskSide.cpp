/*
 * Converts the rows of six old tables into rows of one Task table. Each LoadAccess method hands
 * ImportRows a statement, the name of its key column and a converter; projects, notes, tasks and
 * calendar items also pass a step to run after each row is written. A converter lets CommonColumns
 * fill in defaults and then overwrites those its kind knows better, so that order matters.
 * ImportRows owns the target writer and the order index that the converters use, while the caller
 * must have created the summary writer or rule target before the loop starts. TAccessSummary turns
 * old plain text into HTML documents, and TAccessACRule reads the repeat rule of one note.
 */
#include "legacy/Access.TaskSide.h"

#include "core/DataMgr.DataDefine.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/LatinText.h"
#include "core/SQLite.Base.h"
#include "core/TextTools.h"
#include "documents/Form.RichViewToHTML.h"
#include "documents/SQLite.HTMLAttachment.h"
#include "legacy/Access.DMAccess.h"
#include "platform/Clock.h"
#include "tasks/store/SQLite.TaskSummary.h"

#include <QUuid>

#include <map>
#include <stdexcept>

namespace {

// The source statements. Rows the old program had deleted (DeleteFlag
// True) are left out; a NULL flag counts as not deleted.
const QString ProjectColumns = QStringLiteral(
    "ProjectID, ProjectName, BeginDT, IntendDT, EndDT, LevelIndex, Status, CompletePercent, Aim, Analyse, Standard, "
    "Achieve, Act, LinkmanID, LinkmanName, ImageIndex, OrderIndex, ProjectType, CreateDT, UpdateDT, DrawImage, Content, "
    "FormatContent, Summary, FormatSummary");
// AutoCirle is spelled here as it is looked up in the converter and in the step after the write;
// the three must stay the same.
const QString NotePaperSql = QStringLiteral(
    "SELECT NotePaperID, Title, Content, FormatContent, CollectDate, OrderIndex, AutoCirle, LinkmanID, LinkmanName, "
    "DeleteFlag, BeginDT, EndDT, ProjectID, Energy, Environment, DegreeLevel, LabelTag, AutoType, TimeBegin, TimeEnd, "
    "CreateDT, UpdateDT, ACType FROM NotePaper WHERE IFNULL(DeleteFlag, 0) <> 1");
const QString AwaitSql = QStringLiteral(
    "SELECT AwaitID, ProjectID, BeginDT, EndDT, Environment, Energy, DegreeLevel, LabelTag, Title, Content, "
    "FormatContent, LinkmanID, LinkmanName, RemindType, RemindID, DeleteFlag, CreateDT, UpdateDT FROM Await "
    "WHERE IFNULL(DeleteFlag, 0) <> 1");
const QString TaskSql = QStringLiteral(
    "SELECT TaskID, ProjectID, BeginDT, IntendDT, EndDT, Status, CompletePercent, Environment, Energy, DegreeLevel, "
    "LabelTag, Title, Content, FormatContent, LinkmanID, LinkmanName, IsConsign, RemindType, RemindID, DeleteFlag, "
    "ParentID, CreateDT, UpdateDT, TimeRemind, RemindDT, HaveChildren, Summary, FormatSummary FROM Task "
    "WHERE IFNULL(DeleteFlag, 0) <> 1");
const QString CalendarSql = QStringLiteral(
    "SELECT CalendarID, ProjectID, BeginDT, IntendDT, EndDT, Status, CompletePercent, Environment, Energy, "
    "DegreeLevel, LabelTag, Title, Content, FormatContent, LinkmanID, LinkmanName, RemindType, RemindID, DeleteFlag, "
    "ParentID, RecurrenceIndex, RecurrenceInfo, EventType, CreateDT, UpdateDT, Options, PreInterval, "
    "PreIntervalType, PreTimeRemind, TimeRemind, RemindDT, Summary, FormatSummary FROM Calendar "
    "WHERE IFNULL(DeleteFlag, 0) <> 1");
const QString NotandumSql = QStringLiteral(
    "SELECT NotandumID, ProjectID, Title, Content, FormatContent, LinkmanID, LinkmanName, RemindType, RemindID, "
    "DeleteFlag, CreateDT, UpdateDT FROM Notandum WHERE IFNULL(DeleteFlag, 0) <> 1");
// The index is the old ACType: 0 day, 1 week, 2 month, 3 year. LoadRule picks by position, so the
// order of the entries must not change. The single parameter is the note's ID.
const QString RuleSql[4] = {
    QStringLiteral("SELECT NotePaperID, DayInv, LastDate, CreateDT, UpdateDT FROM ACDay WHERE NotePaperID = ?"),
    QStringLiteral("SELECT NotePaperID, WeekInv, Mon, Tues, Wed, Thurs, Friday, Sat, Sun, LastDate, CreateMon, "
                   "CreateTues, CreateWed, CreateThurs, CreateFriday, CreateSat, CreateSun, CreateDT, UpdateDT "
                   "FROM ACWeek WHERE NotePaperID = ?"),
    QStringLiteral("SELECT NotePaperID, MonthInv, IsDay, Days, WeekNo, WeekDay, LastDay, LastDate, CreateDT, UpdateDT "
                   "FROM ACMonth WHERE NotePaperID = ?"),
    QStringLiteral("SELECT NotePaperID, IsDay, Months, Days, IsCnDate, WeekNo, WeekDay, LastDay, LastDate, CreateDT, "
                   "UpdateDT FROM ACYear WHERE NotePaperID = ?"),
};

// Old value -> new code; any other value gives the fallback.
struct TCodeTable {
    std::map<qint64, int> Codes;
    // Given for a value that is not in Codes.
    int Other;
    int operator()(const QVariant& AOld) const
    {
        // A missing or NULL value becomes 0 before the look-up, so it takes the entry for 0 and
        // not Other. With QuadrantTable a NULL gives qudImportPressing, while an old 4 has no
        // entry and gives qudNone.
        const qint64 old = AOld.isValid() && !AOld.isNull() ? AOld.toLongLong() : 0;
        const auto it = Codes.find(old);
        return it == Codes.end() ? Other : it->second;
    }
};

// The old project codes 1 to 4 all end as tstDoing, so their difference is not kept; only 5 counts
// as completed.
const TCodeTable ProjectStatusTable{
    {{-1, tstNoBegin}, {0, tstNoBegin}, {1, tstDoing}, {2, tstDoing}, {3, tstDoing}, {4, tstDoing}, {5, tstCompleted}},
    tstNoBegin};
// The same old number means something else here than for projects: 4 is tstCompleted in this table
// but tstDoing in the project table, and 5 is tstCancel here but tstCompleted there. The two
// tables cannot be merged.
const TCodeTable TaskStatusTable{{{-1, tstNone},
                                  {0, tstNoBegin},
                                  {1, tstDoing},
                                  {2, tstPaus},
                                  {3, tstWaitForOther},
                                  {4, tstCompleted},
                                  {5, tstCancel}},
                                 tstNoBegin};
const TCodeTable QuadrantTable{{{0, qudImportPressing},
                                {1, qudImportNotPressing},
                                {2, qudNotImportPressing},
                                {3, qudNotImportNotPressing}},
                               qudNone};

// Column names: literals, no text built per use.
#define S(AName) QStringLiteral(AName)

// The parent of a task or calendar item: its project, else its parent.
QVariant TaskParent(TAccessRow& ARow)
{
    // The project wins when both are filled in. A sub-item of a task that also names a project is
    // therefore placed directly under the project, and ParentID is read only when there is no
    // project.
    const QVariant project = TAccessBase::StrippedOrNull(ARow.Text(S("ProjectID")));
    return project.isValid() ? project : TAccessBase::StrippedOrNull(ARow.Text(S("ParentID")));
}

} // namespace

int ProjectStatusCode(const QVariant& AOld)
{
    return ProjectStatusTable(AOld);
}

// For tasks and calendar items only; project rows go through ProjectStatusCode, whose numbers
// differ.
int TaskStatusCode(const QVariant& AOld)
{
    return TaskStatusTable(AOld);
}

int QuadrantCode(const QVariant& AOld)
{
    return QuadrantTable(AOld);
}

// ------------------------------------------------------------ TAccessSummary

TAccessSummary::TAccessSummary(const TAccessAccount& AAccount)
    : FAccount(AAccount), FNow(DateTimeToSeconds(Platform::Clock().Now()))
{
    // The empty document is found by rendering a unique marker as its text and cutting the result
    // around it. Id128 gives 32 hex digits without braces or dashes, so the marker has no
    // character that HTML escaping would change, and it will not match other text by chance.
    const QString marker = QUuid::createUuid().toString(QUuid::Id128);
    QString html;
    TFmRichViewToHTML::ShowForm(marker, html);
    const qsizetype at = html.indexOf(marker);
    FHead = html.left(at);
    FTail = html.mid(at + marker.size());
    // Converted once here, so that HtmlUtf8 only appends bytes for each row.
    FHeadUtf8 = FHead.toUtf8();
    FTailUtf8 = FTail.toUtf8();
}

// Leaves the escaping to PlainTextToHTML, while HtmlUtf8 does its own. Both must give the same
// document, so a change in the escaping has to reach both.
QString TAccessSummary::Html(const QString& APlainText) const
{
    return FHead + TFmRichViewToHTML::PlainTextToHTML(APlainText) + FTail;
}

// Goes through the text once and copies unchanged stretches in one piece: run marks the first byte
// not yet copied, and each replaced character first flushes the bytes from run up to p. For the
// text a, CR, LF, b it copies a, adds one line break, moves run to b and copies b after the loop.
QByteArray TAccessSummary::HtmlUtf8(const QByteArray& APlainText) const
{
    // PlainTextToHTML on the bytes: the characters it replaces are ASCII,
    // and no byte of a longer UTF-8 sequence is.
    QByteArray html;
    // An estimate, with an eighth of the text added for longer replacements: 800 bytes of text
    // reserve 916 plus head and tail. A text with more replacements still fits, as the array grows
    // by itself.
    html.reserve(FHeadUtf8.size() + APlainText.size() + APlainText.size() / 8 + FTailUtf8.size() + 16);
    html.append(FHeadUtf8);
    const char* p = APlainText.constData();
    const char* end = p + APlainText.size();
    const char* run = p;
    for (; p < end; ++p) {
        const char* with = nullptr;
        switch (*p) {
        case '<': with = "&lt;"; break;
        case '>': with = "&gt;"; break;
        case '&': with = "&amp;"; break;
        case '"': with = "&quot;"; break;
        case '\r':
            // CR LF makes one break, not two. The test against end comes first, so a CR as the
            // last byte does not look at a byte beyond the text; it becomes a break like any lone
            // CR.
            if (p + 1 < end && p[1] == '\n') {
                html.append(run, p - run);
                // Steps onto the LF; the loop's own increment then moves past it.
                ++p;
                run = p + 1;
                html.append("<br>");
                continue;
            }
            with = "<br>";
            break;
        case '\n': with = "<br>"; break;
        // An ordinary byte stays in the current run and is copied later with its neighbours.
        default: continue;
        }
        html.append(run, p - run);
        html.append(with);
        run = p + 1;
    }
    // The bytes after the last replacement, or the whole text when nothing was replaced.
    html.append(run, end - run);
    html.append(FTailUtf8);
    return html;
}

// Defined here because the header only forward-declares the two storage classes, and unique_ptr
// needs the complete types to delete them.
TAccessSummary::~TAccessSummary() = default;

// Stores the document first and then marks old image rows of the key as removed. An empty text is
// not skipped: it is stored as the bare template. A blank key throws before anything is read or
// written.
void TAccessSummary::Save(const QString& AKey, const QByteArray& APlainText)
{
    // As THTMLDocumentStorage::SaveDocument with no image files.
    if (IsBlankStr(AKey))
        throw std::invalid_argument("A document needs its owner's key");
    // FSummaries also serves as the mark that the key sets are loaded. The storage objects and
    // both sets are made at the first save, so a step without rows does not query either database.
    if (!FSummaries) {
        FSummaries = std::make_unique<TSQLiteTaskSummary>(FAccount.Task);
        FImages = std::make_unique<TSQLiteHTMLAttachment>(FAccount.Attachment);
        // The tasks that have a summary, read once: a task without one gets
        // its new row without a look-up per row.
        FAccount.Task->SQLStream(QStringLiteral("SELECT TaskID FROM TaskSummary WHERE TaskID IS NOT NULL"), {},
                                 [this](Platform::TSqlStatement& st) { FSummaryTasks.insert(st.ColumnText(0)); });
        // The owners of image rows as stored, read once (removed rows too:
        // the removal looks at DeleteFlag, which a row keeps behind its
        // image).
        FAccount.Attachment->SQLStream(QStringLiteral("SELECT ForeignID FROM HTMLAttachment WHERE ForeignID IS NOT NULL"), {},
                                       [this](Platform::TSqlStatement& st) { FImageOwners.insert(st.ColumnTextBytes(0)); });
    }
    // One look-up: the key goes into the set now, and out again when its
    // summary is not written.
    const qsizetype known = FSummaryTasks.size();
    FSummaryTasks.insert(AKey);
    // Inserting a key that is already there leaves the size alone, so growth means that no summary
    // is stored for it. With 10 known keys, a new one makes 11 and gives true; the same key again
    // stays at 11 and gives false.
    const bool knownNew = FSummaryTasks.size() != known;
    try {
        FSummaries->SaveTaskSummaryUtf8InTransaction(AKey, HtmlUtf8(APlainText), FNow, knownNew);
    } catch (...) {
        // Only a key added by this call is taken out. One that was there before still has its
        // stored row and must stay known.
        if (knownNew)
            FSummaryTasks.remove(AKey);
        throw;
    }
    // Only a key that has image rows can have one to remove.
    if (!FImageOwners.isEmpty() && FImageOwners.contains(AKey.toUtf8()))
        FImages->RemoveAllHTMLAttachment(AKey, FNow);
}

// ----------------------------------------------------------- TAccessTaskBase

TAccessTaskBase::TAccessTaskBase(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount)
    : TAccessBase(ADMAccess, AStage), FAccount(AAccount)
{
}

TAccessTaskBase::~TAccessTaskBase() = default;

// The shared loop of all six kinds. It makes a new target writer and order index for each call,
// and the converters and NewRowColumns reach them through the fields, so they work only while this
// loop runs. For each row the converter comes first, then the write, then AAfter, so side records
// follow their Task row.
void TAccessTaskBase::ImportRows(const QString& ASql, const QString& AKeyColumn, const TConverter& AConvert,
                                 const TAfterPost& AAfter)
{
    OpenSQL(ASql);
    FTarget = std::make_unique<TAccessTarget>(*FAccount.Task, S("Task"), S("TaskID"));
    FTarget->Reserve(RecordCount());
    // Null for the kinds without summaries. The others must create it before calling, as their
    // AAfter uses it without a test.
    if (FSummary)
        FSummary->Reserve(RecordCount());
    FOrderIndex = std::make_unique<TAccessOrderIndex>(*FAccount.Task);
    TAccessValues columns;
    TAccessValues newRow;
    while (Next()) {
        ReportRowProgress();
        TAccessRow& row = Row();
        const QString key = StripBraces(row.Text(AKeyColumn));
        // The two value sets are reused for all rows, so they must be emptied each time. CreateDT
        // is set only under a condition, and without clearing a row with an invalid date would
        // take over the date of the row before it.
        columns.Clear();
        newRow.Clear();
        AConvert(row, key, columns);
        NewRowColumns(row, newRow);
        FTarget->Write(key, columns, newRow);
        if (AAfter)
            AAfter(row, key);
    }
}

// Must run first in a converter, since it sets Status, the dates, Quadrant, Tag and others to
// defaults that would erase the values of the kind. GTDType, ParentID and OrderIndex are not set
// here, so each converter has to supply them.
void TAccessTaskBase::CommonColumns(TAccessRow& ARow, const QString& ASubjectColumn, TAccessValues& c)
{
    c.SetUtf8(S("Subject"), ARow.TextUtf8(ASubjectColumn));
    c[S("ProjectType")] = pjtParallel;
    c[S("Context")] = QString();
    c[S("Flagging")] = 0;
    c[S("Status")] = tstNoBegin;
    c[S("CompletedPercent")] = 0;
    c[S("StartDT")] = QVariant();
    c[S("ScheduleDT")] = QVariant();
    c[S("EndDT")] = QVariant();
    c[S("Quadrant")] = qudNone;
    c[S("Tag")] = QString();
    c.SetUtf8(S("Remark"), ARow.TextUtf8(S("Content")));
    c[S("RemindCheck")] = 0;
    c[S("RemindDT")] = 0;
    c[S("InMoney")] = QVariant();
    c[S("OutMoney")] = QVariant();
    c[S("Energy")] = QString();
    c.SetUtf8(S("ContactID"), StripBracesUtf8(ARow.TextUtf8(S("LinkmanID"))));
    c.SetUtf8(S("ContactName"), ARow.TextUtf8(S("LinkmanName")));
    c[S("DeleteFlag")] = 0;
    // A valid old date goes among the columns written on each import; otherwise NewRowColumns puts
    // the time into the new-row set. For any row CreateDT is in exactly one of the two.
    if (const auto created = ARow.Date(S("CreateDT")))
        c[S("CreateDT")] = *created;
}

void TAccessTaskBase::NewRowColumns(TAccessRow& ARow, TAccessValues& AColumns)
{
    // An invalid old CreateDT gives the time of the first import; a later
    // import keeps it.
    if (!ARow.Date(S("CreateDT")))
        AColumns[S("CreateDT")] = FTarget->Now();
}

// ------------------------------------------------------------ TAccessProject

void TAccessProject::LoadAccessProject()
{
    // Old databases come in two forms: with a ParentID column the parent is read directly, without
    // it the tree is worked out from LevelIndex. The column is named in the statement only if it
    // exists, as SQL rejects an unknown column.
    const bool hasParent = TableColumns(S("Project")).contains(S("ParentID"), Qt::CaseInsensitive);
    const QString sql = QStringLiteral("SELECT ") + ProjectColumns + (hasParent ? S(", ParentID") : QString()) +
                        S(" FROM Project");
    if (!hasParent) {
        OpenSQL(sql);
        // A separate pass over the same rows, because a child may be read before its parent; the
        // map must be complete before the first row is converted. ImportRows then opens the
        // statement again from the start.
        LoadLevelIndex();
    }
    FSummary = std::make_unique<TAccessSummary>(FAccount);
    ImportRows(
        sql, S("ProjectID"),
        [this, hasParent](TAccessRow& row, const QString&, TAccessValues& c) {
            CommonColumns(row, S("ProjectName"), c);
            c[S("GTDType")] = gtdProject;
            c[S("Status")] = ProjectStatusCode(row.Value(S("Status")));
            c[S("CompletedPercent")] = CompletedPercent(row.Int(S("CompletePercent")));
            c[S("StartDT")] = row.DateOrNull(S("BeginDT"));
            c[S("ScheduleDT")] = row.DateOrNull(S("IntendDT"));
            c[S("EndDT")] = row.DateOrNull(S("EndDT"));
            c[S("ParentID")] = hasParent ? QVariant(StripBraces(row.Text(S("ParentID"))))
                                         : LevelParent(row.Text(S("LevelIndex")));
            // Projects keep their old order number; the other kinds ask FOrderIndex for a new one.
            c[S("OrderIndex")] = row.Int(S("OrderIndex"));
            c[S("ConnectContactID")] = QString();
        },
        [this](TAccessRow& row, const QString& key) { FSummary->Save(key, row.TextUtf8(S("Summary"))); });
}

// Reads the statement the caller has just opened and uses it up. When two projects share a
// LevelIndex, the first one read stays in the map.
void TAccessProject::LoadLevelIndex()
{
    FHashLevelIndex.clear();
    while (Next()) {
        const QString level = Row().Text(S("LevelIndex"));
        if (!FHashLevelIndex.contains(level))
            FHashLevelIndex.insert(level, Row().Text(S("ProjectID")));
    }
}

QVariant TAccessProject::LevelParent(const QString& ALevelIndex) const
{
    // The qualifier is needed: this method hides the base one of the same name, which takes the
    // map as an argument.
    return TAccessBase::LevelParent(FHashLevelIndex, ALevelIndex);
}

// ---------------------------------------------------------- TAccessNotepaper

void TAccessNotepaper::LoadAccessNotepaper()
{
    // Created before the loop because SaveTaskCirculate writes through it for each recurring note.
    // The rule row has the same key as the note's Task row.
    FCirculate = std::make_unique<TAccessTarget>(*FAccount.Task, S("TaskCirculate"), S("TaskID"));
    ImportRows(
        NotePaperSql, S("NotePaperID"),
        [this](TAccessRow& row, const QString&, TAccessValues& c) {
            CommonColumns(row, S("Title"), c);
            c[S("GTDType")] = row.Bool(S("AutoCirle")) ? gtdInboxCirculate : gtdInbox;
            c.SetUtf8(S("Context"), row.TextUtf8(S("Environment")));
            c[S("StartDT")] = row.DateOrNull(S("TimeBegin"));
            c[S("EndDT")] = row.DateOrNull(S("TimeEnd"));
            c[S("Quadrant")] = QuadrantCode(row.Value(S("DegreeLevel")));
            c.SetUtf8(S("Tag"), row.TextUtf8(S("LabelTag")));
            c.SetUtf8(S("Energy"), row.TextUtf8(S("Energy")));
            const QVariant parent = StrippedOrNull(row.Text(S("ProjectID")));
            c[S("ParentID")] = parent;
            // A note without a project passes an empty string, the same parent key that memos use.
            c[S("OrderIndex")] = FOrderIndex->Next(parent.toString());
        },
        [this](TAccessRow& row, const QString& key) {
            if (row.Bool(S("AutoCirle")))
                SaveTaskCirculate(row, key);
        });
}

// Builds a complete rule from defaults and then replaces the columns that the old rule of the
// note's type knows. All types' columns are written, so a note whose type has changed since the
// last import keeps no settings of its former type in them.
void TAccessNotepaper::SaveTaskCirculate(TAccessRow& ARow, const QString& AKey)
{
    const qint64 now = FCirculate->Now();
    const qint64 acType = ARow.Int(S("ACType"));
    // Any other type counts as daily. An ACType of 7 gives rdtDay and reads no old rule, so the
    // note repeats with the default interval of 1 day.
    const int type = acType == 1 ? rdtWeek : acType == 2 ? rdtMonth : acType == 3 ? rdtYear : rdtDay;
    TAccessValues c{{S("CirculateType"), type},
                  {S("Day_DayInterval"), 1},
                  {S("Week_WeekInterval"), 1},
                  {S("Month_MonthInterval"), 1},
                  {S("Month_MonthCirType"), 0},
                  {S("Month_DayLunar"), 0},
                  {S("Month_WeekNum"), 0},
                  {S("Month_WeekDay"), 0},
                  {S("Month_Day"), 1},
                  {S("Year_MonthCirType"), 0},
                  {S("Year_MonthDayLunar"), 0},
                  {S("Year_WeekNum"), 0},
                  {S("Year_WeekDay"), 0},
                  {S("Year_Month"), 1},
                  {S("Year_Day"), 1},
                  {S("CirculateEndDate"), QVariant()},
                  {S("CirculateGTDType"), gtdInbox},
                  {S("DeleteFlag"), 0}};
    // The two lists are paired by position: index 1 is Tuesday in the new columns and Tues in the
    // old ones. Change both together.
    static const char* const WeekDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    static const char* const OldDays[] = {"Mon", "Tues", "Wed", "Thurs", "Friday", "Sat", "Sun"};
    for (const char* day : WeekDays)
        c[S("Week_") + Latin(day)] = 0;
    // The rule starts at its first import; a later import moves neither its
    // start nor, without old dates, its last pass and its creation.
    TAccessValues newRow{{S("CirculateStartDate"), now}, {S("LastCirculateDate"), now}, {S("CreateDT"), now}};
    if (const auto created = ARow.Date(S("CreateDT")))
        c[S("CreateDT")] = *created;

    // The range is tested on the 64-bit value before the cast; a number such as 4294967296 would
    // otherwise narrow to 0 and pass for a daily rule.
    const int oldType = acType >= 0 && acType <= 3 ? static_cast<int>(acType) : -1;
    // A reader of its own, because this object is still in the middle of its loop over the notes
    // and ARow belongs to that loop.
    TAccessACRule rule(FDMAccess, FStage);
    // Next may run only once LoadRule has opened a statement, which the order of the two tests
    // ensures. Only the first rule row is used; without one the defaults above stand.
    if (rule.LoadRule(oldType, ARow.Text(S("NotePaperID"))) && rule.Next()) {
        TAccessRow& r = rule.Row();
        // Replaces negative values only: -1 becomes 1, but 0 stays 0.
        auto positive = [](qint64 v) { return v < 0 ? 1 : v; };
        // Replaces 0 as well, so a month or day of 0 becomes 1.
        auto atLeastOne = [](qint64 v) { return v <= 0 ? 1 : v; };
        // IsDay is tested first and wins: with both flags set the result is 0, with LastDay alone
        // 2, with neither 1.
        auto cirType = [&r] { return r.Bool(S("IsDay")) ? 0 : r.Bool(S("LastDay")) ? 2 : 1; };
        switch (oldType) {
        case 0:
            c[S("Day_DayInterval")] = r.Int(S("DayInv"));
            break;
        case 1:
            c[S("Week_WeekInterval")] = r.Int(S("WeekInv"));
            for (int d = 0; d < 7; ++d) {
                c[S("Week_") + Latin(WeekDays[d])] = r.Bool(Latin(OldDays[d]));
                // For d = 1 this sets Week_CreateTuesday from CreateTues, next to Week_Tuesday
                // from Tues. The Week_Create columns are named only here, so rules of other types
                // do not touch them.
                c[S("Week_Create") + Latin(WeekDays[d])] = r.Bool(S("Create") + Latin(OldDays[d]));
            }
            break;
        case 2:
            c[S("Month_MonthInterval")] = r.Int(S("MonthInv"));
            c[S("Month_MonthCirType")] = cirType();
            c[S("Month_Day")] = r.Int(S("Days"));
            c[S("Month_DayLunar")] = 0;
            c[S("Month_WeekNum")] = positive(r.Int(S("WeekNo")));
            c[S("Month_WeekDay")] = positive(r.Int(S("WeekDay")));
            break;
        case 3:
            c[S("Year_MonthCirType")] = cirType();
            c[S("Year_Month")] = atLeastOne(r.Int(S("Months")));
            c[S("Year_Day")] = atLeastOne(r.Int(S("Days")));
            c[S("Year_MonthDayLunar")] = r.Bool(S("IsCnDate"));
            c[S("Year_WeekNum")] = positive(r.Int(S("WeekNo")));
            c[S("Year_WeekDay")] = positive(r.Int(S("WeekDay")));
            break;
        }
        // An invalid old date leaves the column to newRow, which gives a new rule the time of this
        // import.
        if (const auto last = r.Date(S("LastDate")))
            c[S("LastCirculateDate")] = *last;
    }
    FCirculate->Write(AKey, c, newRow);
}

// True means that the statement was opened, not that a rule exists; the caller still has to call
// Next. The range test also guards the index into RuleSql.
bool TAccessACRule::LoadRule(int AACType, const QString& ANotepaperID)
{
    if (AACType < 0 || AACType > 3)
        return false;
    OpenSQL(RuleSql[AACType], {ANotepaperID});
    return true;
}

// ------------------------------------------------- awaited items, tasks ...

void TAccessAwait::LoadAccessAwait()
{
    // The Await statement reads no status or percentage, so these rows keep tstNoBegin and 0 from
    // CommonColumns.
    ImportRows(AwaitSql, S("AwaitID"), [this](TAccessRow& row, const QString&, TAccessValues& c) {
        CommonColumns(row, S("Title"), c);
        c[S("GTDType")] = gtdTask;
        c.SetUtf8(S("Context"), row.TextUtf8(S("Environment")));
        c[S("StartDT")] = row.DateOrNull(S("BeginDT"));
        c[S("EndDT")] = row.DateOrNull(S("EndDT"));
        c[S("Quadrant")] = QuadrantCode(row.Value(S("DegreeLevel")));
        c.SetUtf8(S("Tag"), row.TextUtf8(S("LabelTag")));
        c.SetUtf8(S("Energy"), row.TextUtf8(S("Energy")));
        const QVariant parent = StrippedOrNull(row.Text(S("ProjectID")));
        c[S("ParentID")] = parent;
        c[S("OrderIndex")] = FOrderIndex->Next(parent.toString());
    });
}

namespace {

// Tasks and calendar items share their mapping but for the kind.
void TaskLikeColumns(TAccessValues& c, TAccessRow& row, TAccessOrderIndex& AOrder)
{
    // Overwrites defaults of CommonColumns, so it must be called after it. GTDType is left to the
    // caller, as the two kinds differ there.
    c.SetUtf8(S("Context"), row.TextUtf8(S("Environment")));
    c[S("Status")] = TaskStatusCode(row.Value(S("Status")));
    c[S("CompletedPercent")] = TAccessBase::CompletedPercent(row.Int(S("CompletePercent")));
    c[S("StartDT")] = row.DateOrNull(S("BeginDT"));
    c[S("ScheduleDT")] = row.DateOrNull(S("IntendDT"));
    c[S("EndDT")] = row.DateOrNull(S("EndDT"));
    c[S("Quadrant")] = QuadrantCode(row.Value(S("DegreeLevel")));
    c.SetUtf8(S("Tag"), row.TextUtf8(S("LabelTag")));
    c.SetUtf8(S("Energy"), row.TextUtf8(S("Energy")));
    const QVariant parent = TaskParent(row);
    c[S("ParentID")] = parent;
    // Uses the parent chosen above, so an item placed under its project is also numbered among
    // that project's items.
    c[S("OrderIndex")] = AOrder.Next(parent.toString());
    c[S("ConnectContactID")] = QString();
}

} // namespace

void TAccessTask::LoadAccessTask()
{
    // A new writer for each step, with its own time stamp and key sets. It must exist before
    // ImportRows, which reserves room in it and then saves through it after each row.
    FSummary = std::make_unique<TAccessSummary>(FAccount);
    ImportRows(
        TaskSql, S("TaskID"),
        [this](TAccessRow& row, const QString&, TAccessValues& c) {
            CommonColumns(row, S("Title"), c);
            TaskLikeColumns(c, row, *FOrderIndex);
            // A task handed to someone else becomes gtdDelegation; the flag changes nothing but
            // the type.
            c[S("GTDType")] = row.Bool(S("IsConsign")) ? gtdDelegation : gtdTask;
        },
        [this](TAccessRow& row, const QString& key) { FSummary->Save(key, row.TextUtf8(S("Summary"))); });
}

void TAccessCalendar::LoadAccessCalendar()
{
    FSummary = std::make_unique<TAccessSummary>(FAccount);
    ImportRows(
        CalendarSql, S("CalendarID"),
        [this](TAccessRow& row, const QString&, TAccessValues& c) {
            CommonColumns(row, S("Title"), c);
            TaskLikeColumns(c, row, *FOrderIndex);
            c[S("GTDType")] = gtdTask;
        },
        [this](TAccessRow& row, const QString& key) { FSummary->Save(key, row.TextUtf8(S("Summary"))); });
}

// Memos have no parent here, even though the statement reads ProjectID. ParentID is written as
// NULL, and all memos take their order numbers under the empty parent key.
void TAccessNotandum::LoadAccessNotandum()
{
    ImportRows(NotandumSql, S("NotandumID"), [this](TAccessRow& row, const QString&, TAccessValues& c) {
        CommonColumns(row, S("Title"), c);
        c[S("GTDType")] = gtdNotandum;
        c[S("ParentID")] = QVariant();
        c[S("OrderIndex")] = FOrderIndex->Next(QString());
    });
}

// S is this file's own shorthand.
#undef S
