/*
 * Describes every synchronised table as plain data and answers lookups on that list. BuildTables
 * fills it once, through Make for the fields common to all tables and by direct assignment for the
 * copy rules that few of them need. CloudSyncTables hands out that one list, and CloudSyncTable
 * searches it by name. The two functions at the end turn a table's Group and Database values into
 * a log text and a file path.
 */
#include "sync/CloudSync.Table.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Menu.h"
#include "core/texts/ResString.h"

#include <stdexcept>

namespace {

// Fills the fields that every table has and leaves the copy rule lists empty and WholeTable false.
// Without rowKey the two key columns are the same, so TakesRowKey() is false.
TCloudSyncTable Make(const char* table, TCloudSyncDatabase db, const char* key, TCloudSyncGroup group, int merge,
                     int upload, int reset, const char* rowKey = nullptr)
{
    TCloudSyncTable t;
    // The class name is derived, never given: "Task" becomes "TCloudSyncTask". CloudSyncTable
    // finds the entry under either name.
    t.ClassName = QStringLiteral("TCloudSync") + QLatin1String(table);
    t.Table = QLatin1String(table);
    t.Database = db;
    t.KeyColumn = QLatin1String(key);
    t.RowKeyColumn = QLatin1String(rowKey ? rowKey : key);
    t.Group = group;
    t.MergeStep = merge;
    t.UploadStep = upload;
    t.ResetStep = reset;
    return t;
}

// The order of the push_back calls is the order of the run. The three numbers of each entry are
// its merge, upload and reset steps. The merge and upload steps never fall from one entry to the
// next, so a table put in between needs values that fit its neighbours. The reset steps follow an
// order of their own: Task has 56, while ContactAddress has 0.
std::vector<TCloudSyncTable> BuildTables()
{
    using D = TCloudSyncDatabase;
    std::vector<TCloudSyncTable> t;
    TCloudSyncTable task = Make("Task", D::CloudTask, "TaskID", sgTask, 4, 4, 56);
    task.ParentColumn = QStringLiteral("ParentID");
    t.push_back(task);
    TCloudSyncTable circulate = Make("TaskCirculate", D::CloudTask, "TaskID", sgTask, 8, 8, 60);
    // The generator's marks of the weeks done on this installation.
    circulate.ClearedColumns = {"Week_CreateMonday",   "Week_CreateTuesday", "Week_CreateWednesday",
                                "Week_CreateThursday", "Week_CreateFriday",  "Week_CreateSaturday",
                                "Week_CreateSunday"};
    // The day the rule has made its items up to: every installation's pass
    // moves it on.
    circulate.LaterColumns = {"LastCirculateDate"};
    t.push_back(circulate);
    t.push_back(Make("TaskContact", D::CloudTask, "TaskContactID", sgTask, 12, 12, 64));
    // Rows are matched by TaskID although the table's own key is TaskSummaryID. The two names
    // differ, so TakesRowKey() is true and a matched local row takes over the received
    // TaskSummaryID. ContactRemark works the same way.
    t.push_back(Make("TaskSummary", D::CloudTask, "TaskID", sgTask, 16, 16, 68, "TaskSummaryID"));
    TCloudSyncTable category = Make("ContactCategory", D::CloudTask, "ContactCategoryID", sgContactCategory, 20, 20, 8);
    category.ParentColumn = QStringLiteral("ParentID");
    t.push_back(category);
    t.push_back(Make("ContactCategoryLink", D::CloudTask, "ContactCategoryLinkID", sgContactCategory, 24, 24, 12));
    t.push_back(Make("ContactMain", D::CloudTask, "ContactID", sgContact, 28, 28, 24));
    t.push_back(Make("ContactAddress", D::CloudTask, "ContactID", sgContact, 32, 32, 0));
    t.push_back(Make("ContactAuxiliary", D::CloudTask, "ContactID", sgContact, 36, 36, 4));
    t.push_back(Make("ContactPhone", D::CloudTask, "ContactID", sgContact, 40, 40, 28));
    t.push_back(Make("ContactRemark", D::CloudTask, "ContactID", sgContact, 44, 44, 32, "ContactRemarkID"));
    t.push_back(Make("ContactUser", D::CloudTask, "ContactID", sgContact, 46, 46, 36));
    t.push_back(Make("ContactImage", D::CloudTask, "ContactID", sgContact, 48, 48, 36));
    t.push_back(Make("ContactCompany", D::CloudTask, "ContactID", sgContact, 52, 52, 16));
    t.push_back(Make("ContactInternet", D::CloudTask, "ContactID", sgContact, 56, 56, 20));
    // Shares merge step 56 with ContactInternet but has an upload step of its own. From here the
    // upload steps run 4 ahead of the merge steps, up to TaskConfig with 92 and 96; the last two
    // tables have 96 for both.
    t.push_back(Make("ContactMK66", D::CloudTask, "ContactID", sgContact, 56, 60, 36));
    t.push_back(Make("Diary", D::CloudKnowledge, "DiaryID", sgDiary, 60, 64, 40));
    TCloudSyncTable dream = Make("Dream", D::CloudTask, "DreamID", sgDream, 64, 68, 44);
    dream.FileNameColumns = {"PictureFile"};
    // ParentID is listed here and not as ParentColumn, so an existing local row keeps its own
    // value and only a new row takes the one given. The QVariant types matter, because they decide
    // the type in which a new row's value is handed on: text for ParentID, a 64-bit integer for
    // OrderIndex.
    dream.NeverWritten = {{QStringLiteral("ParentID"), QString(QLatin1String(""))},
                          {QStringLiteral("OrderIndex"), qlonglong(0)}};
    t.push_back(dream);
    TCloudSyncTable knowledge = Make("Knowledge", D::CloudKnowledge, "KnowledgeID", sgKnowledge, 68, 72, 48);
    knowledge.ParentColumn = QStringLiteral("ParentID");
    t.push_back(knowledge);
    t.push_back(Make("Remind", D::CloudTask, "RemindID", sgRemind, 72, 76, 52));
    t.push_back(Make("Attachment", D::CloudAttachment, "AttachmentID", sgAttachment, 76, 80, 72));
    // Matched and merged like its neighbours, but with sgNone its rows appear in no counter of the
    // dialog.
    t.push_back(Make("HTMLAttachment", D::CloudAttachment, "HTMLAttachmentID", sgNone, 80, 84, 76));
    // The configuration tables differ only in name and steps. All of them live in the Config
    // database, count in no group and are read whole by the merge.
    for (const auto& [name, merge, upload, reset] :
         {std::tuple{"ContactConfig", 84, 88, 80}, std::tuple{"ContactDisplay", 88, 92, 84},
          std::tuple{"TaskConfig", 92, 96, 88}, std::tuple{"TaskTemplate", 96, 96, 92},
          std::tuple{"ContactMK66Caption", 96, 96, 92}}) {
        TCloudSyncTable config = Make(name, D::Config, "", sgNone, merge, upload, reset);
        // The key is named after the table, so it replaces what Make stored: "TaskConfig" gets
        // "TaskConfigID". Both columns are set together, which keeps TakesRowKey() false.
        config.KeyColumn = config.RowKeyColumn = config.Table + QStringLiteral("ID");
        config.WholeTable = true;
        t.push_back(config);
    }
    return t;
}

} // namespace

const std::vector<TCloudSyncTable>& CloudSyncTables()
{
    // Built on the first call and never changed afterwards, so references to the list and its
    // entries stay valid while the program runs.
    static const std::vector<TCloudSyncTable> tables = BuildTables();
    return tables;
}

const TCloudSyncTable& CloudSyncTable(const QString& AClassOrTable)
{
    // The comparison is exact, including letter case. A name that matches nothing ends in the
    // exception, so there is no empty description for a caller to test for.
    for (const TCloudSyncTable& t : CloudSyncTables())
        if (t.ClassName == AClassOrTable || t.Table == AClassOrTable)
            return t;
    throw std::out_of_range("no synchronised table " + AClassOrTable.toStdString());
}

QString CloudSyncGroupText(TCloudSyncGroup AGroup)
{
    switch (AGroup) {
    case sgTask: return LoadResString(LanguageCtr_Form::sdxFormTask);
    case sgContactCategory: return LoadResString(LanguageCtr_Form::sdxFormContactCategory);
    case sgContact: return LoadResString(LanguageCtr_Form::sdxFormContact);
    case sgDiary: return LoadResString(LanguageCtr_Menu::sdxDiary);
    case sgDream: return LoadResString(LanguageCtr_Menu::sdxDreamImage);
    case sgKnowledge: return LoadResString(LanguageCtr_Menu::sdxKnowledge);
    case sgRemind: return LoadResString(LanguageCtr_Form::sdxFormRemind);
    case sgAttachment: return LoadResString(LanguageCtr_Form::sdxFormAttach);
    // sgNone ends here, as it has the same value as sgGroupCount, and gives an empty text.
    default: return {};
    }
}

QString CloudSyncDatabaseFile(const QString& AAppDir, TCloudSyncDatabase ADatabase)
{
    switch (ADatabase) {
    case TCloudSyncDatabase::CloudTask: return AAppDir + QStringLiteral("Data/Cloud/Task.db");
    case TCloudSyncDatabase::CloudKnowledge: return AAppDir + QStringLiteral("Data/Cloud/Knowledge.db");
    case TCloudSyncDatabase::CloudAttachment: return AAppDir + QStringLiteral("Data/Cloud/Attachment.db");
    case TCloudSyncDatabase::Config: return AAppDir + QStringLiteral("Config/Config.db");
    }
    // Reached only by a value outside the four enumerators, since each of them returns above.
    return {};
}
