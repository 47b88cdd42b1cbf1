// The conflict notes as the window 同步冲突 reads them, without a window, on
// the databases of a prepared program folder: every column that can differ
// has the caption the windows give it; values read as the windows show
// them (dates, words of coded values, keys by their record, bodies as
// text, pictures and binary content, nothing); records by the names the
// windows give them, one no longer held here too; every note of the four
// databases, the newest first, with what the row holds now.
#include "LooksCheck.h"
#include "SyncTestSupport.h"
#include "core/SQLite.Base.h"
#include "core/texts/TextGroups.h"
#include "sync/CloudSync.Cells.h"
#include "sync/CloudSync.ConflictNotes.h"
#include "sync/CloudSync.Conflicts.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace SyncTest;
namespace Notes = CloudSyncConflictNotes;

namespace {

qlonglong Seconds(int year, int month, int day, int hour = 0, int minute = 0)
{
    return DateTimeToSeconds(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

class CloudSyncConflictTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetChineseTexts();
        ASSERT_TRUE(FDir.isValid());
        FFolder = std::make_unique<TSyncFolder>(FDir.filePath("A"));
        ASSERT_TRUE(FFolder->Prepare());
        for (const TCloudSyncDatabase d : Notes::Databases()) {
            auto& db = FDb[size_t(d)];
            db = std::make_unique<Platform::TSqlDatabase>();
            db->Open(FFolder->DatabaseFile(d), DatabaseKey());
        }
    }
    Platform::TSqlDatabase& Db(TCloudSyncDatabase d) { return *FDb[size_t(d)]; }
    Platform::TSqlDatabase& Task() { return Db(TCloudSyncDatabase::CloudTask); }
    Platform::TSqlDatabase& Config() { return Db(TCloudSyncDatabase::Config); }
    Notes::TConnections Connections()
    {
        return [this](TCloudSyncDatabase d) { return FDb[size_t(d)].get(); };
    }
    // A project and a contact the other rows refer to.
    void StampRecords()
    {
        StampWrite(Task(), CloudSyncTable("Task"),
                   {{"TaskID", "P"}, {"Subject", "搬家"}, {"GTDType", qlonglong(2)}, {"CreateDT", qlonglong(1)}});
        StampWrite(Task(), CloudSyncTable("Task"),
                   {{"TaskID", "T"}, {"Subject", "写报告"}, {"GTDType", qlonglong(4)}, {"ParentID", "P"},
                    {"EndDT", Seconds(2026, 12, 14, 9, 5)}, {"CreateDT", qlonglong(1)}});
        StampWrite(Task(), CloudSyncTable("ContactMain"), {{"ContactID", "C"}, {"FullName", "王小明"}, {"CreateDT", qlonglong(1)}});
        StampWrite(Task(), CloudSyncTable("ContactPhone"), {{"ContactID", "C"}, {"MobilePhone", "13800000000"}, {"CreateDT", qlonglong(1)}});
        StampWrite(Config(), CloudSyncTable("TaskConfig"),
                   {{"TaskConfigID", "K"}, {"ConfigType", qlonglong(1)}, {"ConfigValue", "办公室"}, {"CreateDT", qlonglong(1)}});
    }

    QTemporaryDir FDir;
    std::unique_ptr<TSyncFolder> FFolder;
    std::array<std::unique_ptr<Platform::TSqlDatabase>, 4> FDb;
};

} // namespace

// A conflict can be noted of any column the synchronisation merges: each
// has a caption of the windows' words, none is told by its column's name.
TEST_F(CloudSyncConflictTexts, EveryMergedColumnHasTheCaptionTheWindowsGiveIt)
{
    // No caption rows yet (the options make them with their defaults).
    Config().ExecScript("DELETE FROM ContactDisplay; DELETE FROM ContactMK66Caption;");
    int checked = 0;
    for (const TCloudSyncTable& t : CloudSyncTables()) {
        for (const TColumn& c : Columns(Db(t.Database), t.Table)) {
            if (c.Name == t.KeyColumn || c.Name == t.RowKeyColumn || c.Name == "UpdateDT" || c.Name == "ClientModify")
                continue;
            SCOPED_TRACE((t.Table + "." + c.Name).toStdString());
            const QString caption = Notes::FieldCaption(t.Table, c.Name, &Config());
            EXPECT_NE(caption, c.Name);
            EXPECT_FALSE(caption.trimmed().isEmpty());
            EXPECT_FALSE(TestSupport::HasLatinSentence(caption)) << caption.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);
    // Fields whose caption the contact options set: the user's, else the
    // default.
    EXPECT_EQ(Notes::FieldCaption("ContactUser", "User2", &Config()), "自定义字段2");
    EXPECT_EQ(Notes::FieldCaption("ContactMK66", "MK1", &Config()), "曾居住地");
    EXPECT_EQ(Notes::FieldCaption("ContactMK66Caption", "MK1", &Config()), "“曾居住地”的名称");
    StampWrite(Config(), CloudSyncTable("ContactDisplay"), {{"ContactDisplayID", "D"}, {"User2", "车牌号"}, {"CreateDT", qlonglong(1)}});
    EXPECT_EQ(Notes::FieldCaption("ContactUser", "User2", &Config()), "车牌号");
    EXPECT_EQ(Notes::FieldCaption("Task", "EndDT"), "完成时间");
    EXPECT_EQ(Notes::FieldCaption("ContactCategory", "ParentID"), "上级类别");
}

TEST_F(CloudSyncConflictTexts, ValuesReadAsTheWindowsShowThem)
{
    StampRecords();
    const QString longBody = QStringLiteral("<html><head><style>p{}</style></head><body><p>第一段&nbsp;&lt;要点&gt;</p>"
                                            "<p>第二段&#24050;</p></body></html>");
    struct TCase {
        const char* Table;
        const char* Column;
        QVariant Value;
        QString Shown;
    };
    const TCase cases[] = {
        {"Task", "Subject", QStringLiteral("写报告"), QStringLiteral("写报告")},
        {"Task", "Subject", QVariant(), QStringLiteral("（空）")},
        {"Task", "Subject", QStringLiteral("  "), QStringLiteral("（空）")},
        {"Task", "EndDT", Seconds(2026, 12, 14, 9, 5), QStringLiteral("2026-12-14 09:05")},
        {"Task", "EndDT", Seconds(2026, 12, 14), QStringLiteral("2026-12-14")},
        // A time of day of a template, kept on the empty date.
        {"Task", "StartDT", Seconds(1899, 12, 30, 7, 30), QStringLiteral("7:30")},
        // None at or before 1970 in a task's dates, but a birthday is one.
        {"Task", "ScheduleDT", qlonglong(0), QStringLiteral("（空）")},
        {"ContactMain", "Birthday", Seconds(1950, 3, 1), QStringLiteral("1950-03-01")},
        {"Task", "DeleteFlag", qlonglong(0), QStringLiteral("未删除")},
        {"Task", "DeleteFlag", qlonglong(1), QStringLiteral("在回收站")},
        {"Task", "DeleteFlag", qlonglong(2), QStringLiteral("已删除")},
        {"Task", "GTDType", qlonglong(2), QStringLiteral("项目")},
        {"Task", "Status", qlonglong(5), QStringLiteral("已完成")},
        {"Task", "Flagging", qlonglong(1), QStringLiteral("是")},
        {"Task", "RemindCheck", qlonglong(0), QStringLiteral("否")},
        {"Task", "EstimatedTime", qlonglong(90), QStringLiteral("1小时30分")},
        {"Task", "EstimatedTime", qlonglong(0), QStringLiteral("（空）")},
        {"Task", "CompletedPercent", qlonglong(50), QStringLiteral("50%")},
        {"Task", "InMoney", 12.5, QStringLiteral("12.5")},
        {"Task", "ParentID", QStringLiteral("P"), QStringLiteral("项目“搬家”")},
        {"Task", "ParentID", QVariant(), QStringLiteral("（顶层）")},
        {"Task", "ParentID", QStringLiteral("GONE"), QStringLiteral("（本机没有的记录）")},
        {"TaskContact", "ContactID", QStringLiteral("C"), QStringLiteral("联系人“王小明”")},
        {"Remind", "Week_WeekInterval", qlonglong(2), QStringLiteral("2")},
        {"Remind", "Month_WeekDay", qlonglong(3), QStringLiteral("星期三")},
        {"ContactAuxiliary", "Sex", qlonglong(2), QStringLiteral("女")},
        {"Knowledge", "RemarkText", longBody, QStringLiteral("第一段 <要点> 第二段已")},
        {"Dream", "Picture", QByteArray("\x89PNG\r\n", 6), QStringLiteral("图片（6字节）")},
        {"Attachment", "FileBlob", QByteArray("\0\1\2", 3), QStringLiteral("（二进制内容，3字节）")},
        {"ContactImage", "ImageFileBlob", QByteArray(3 * 1024 * 1024 / 2, '\xff'), QStringLiteral("图片（1.5 MB）")},
        {"HTMLAttachment", "FileBlob", QByteArray(2048, '\xd8'), QStringLiteral("图片（2.0 KB）")},
    };
    const QRegularExpression rawSeconds(QStringLiteral("\\d{7,}"));
    for (const TCase& c : cases) {
        const QString value = c.Value.typeId() == QMetaType::QByteArray ? QStringLiteral("<blob>") : c.Value.toString();
        SCOPED_TRACE(QStringLiteral("%1.%2 = %3").arg(QLatin1String(c.Table), QLatin1String(c.Column), value).toStdString());
        const QString shown = Notes::ValueText(Connections(), QLatin1String(c.Table), QLatin1String(c.Column), c.Value);
        EXPECT_EQ(shown, c.Shown);
        EXPECT_FALSE(TestSupport::HasEnglishDateOrFlag(shown)) << shown.toStdString();
        EXPECT_FALSE(rawSeconds.match(shown).hasMatch()) << shown.toStdString();
    }
    // Long texts are shortened to a line.
    EXPECT_EQ(Notes::Shortened(QStringLiteral("一二三\n四五六七"), 5), QStringLiteral("一二三 四…"));
    EXPECT_EQ(Notes::Shortened(QStringLiteral("短"), 5), QStringLiteral("短"));
}

TEST_F(CloudSyncConflictTexts, RecordsAreNamedAsTheWindowsNameThem)
{
    StampRecords();
    EXPECT_EQ(Notes::RecordText(Task(), "Task", "T"), "工作篮“写报告”");
    EXPECT_EQ(Notes::RecordText(Task(), "Task", "P"), "项目“搬家”");
    EXPECT_EQ(Notes::RecordText(Task(), "ContactPhone", "C"), "联系人“王小明”");
    EXPECT_EQ(Notes::RecordText(Config(), "TaskConfig", "K"), "情景“办公室”");
    EXPECT_EQ(Notes::RecordText(Task(), "Task", "GONE"), "任务（本机已没有这条记录）");
    EXPECT_EQ(Notes::RecordText(Task(), "NoSuchTable", "X"), "记录（本机已没有这条记录）");
    StampWrite(Task(), CloudSyncTable("Task"), {{"TaskID", "N"}, {"Subject", ""}, {"GTDType", qlonglong(6)}, {"CreateDT", qlonglong(1)}});
    EXPECT_EQ(Notes::RecordText(Task(), "Task", "N"), "工作任务“（无主题）”");
}

// Notes of every database, the newest first; what the row holds now
// stands for the value kept (the user may have changed it since).
TEST_F(CloudSyncConflictTexts, EveryNoteOfTheFourDatabasesIsReadTheNewestFirst)
{
    StampRecords();
    using CloudSyncCells::TCell;
    const auto text = [](const char* s) {
        TCell c;
        c.Type = Platform::TSqlStatement::SqlText;
        c.B = QByteArray(s);
        return c;
    };
    CloudSyncConflicts::Add(Task(), "Task", "T", "Subject", text("写报告"), text("写总结"), Seconds(2026, 12, 18, 9, 0));
    CloudSyncConflicts::Add(Task(), "Task", "T", "EndDT", CloudSyncCells::IntCell(Seconds(2026, 12, 14, 9, 5)),
                            CloudSyncCells::IntCell(Seconds(2026, 12, 20, 18, 30)), Seconds(2026, 12, 18, 9, 0));
    CloudSyncConflicts::Add(Config(), "TaskConfig", "K", "ConfigValue", text("办公室"), text("公司"), Seconds(2026, 12, 18, 10, 0));
    CloudSyncConflicts::Add(Db(TCloudSyncDatabase::CloudKnowledge), "Knowledge", "GONE", "RemarkText", text("<p>本机</p>"),
                            text("<p>别处</p>"), Seconds(2026, 12, 17, 8, 0));
    // The user changed the subject since.
    StampWrite(Task(), CloudSyncTable("Task"), {{"TaskID", "T"}, {"Subject", "写年终报告"}});

    EXPECT_EQ(Notes::Count(Connections()), 4);
    const QList<Notes::TNote> notes = Notes::Read(Connections());
    ASSERT_EQ(notes.size(), 4);
    EXPECT_EQ(notes[0].Record, "情景“办公室”");
    EXPECT_EQ(notes[0].Field, "内容");
    EXPECT_EQ(notes[0].Here, "办公室");
    EXPECT_EQ(notes[0].Other, "公司");
    EXPECT_EQ(notes[0].When, "2026-12-18 10:00");
    EXPECT_EQ(notes[0].Database, TCloudSyncDatabase::Config);
    QStringList fields;
    for (qsizetype i = 1; i < 3; ++i) {
        EXPECT_EQ(notes[i].Record, "工作篮“写年终报告”");
        fields << notes[i].Field + ":" + notes[i].Here + ">" + notes[i].Other;
    }
    fields.sort();
    EXPECT_EQ(fields, (QStringList{"主题:写年终报告>写总结", "完成时间:2026-12-14 09:05>2026-12-20 18:30"}));
    EXPECT_EQ(notes[3].Record, "知识（本机已没有这条记录）");
    EXPECT_EQ(notes[3].Here, "本机");
    EXPECT_EQ(notes[3].Other, "别处");

    // A file without the table holds none.
    Platform::TSqlDatabase empty;
    empty.Open(NewTransferFile(FDir.filePath("empty.db")), DatabaseKey());
    EXPECT_TRUE(Notes::Read([&](TCloudSyncDatabase) { return &empty; }).isEmpty());
    EXPECT_EQ(Notes::Count([](TCloudSyncDatabase) -> Platform::TSqlDatabase* { return nullptr; }), 0);
}
