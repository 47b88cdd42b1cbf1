// End to end through the reader process: old files of the later schema with
// every imported table (Chinese names and texts, pictures, an attachment of
// 5 MB) imported into the cloud account, then again.
#include "AccessImportSupport.h"

using namespace AccessImportTest;

namespace {

// The value of a column of a written row, with the overrides of this test.
QVariant Cell(const QString& ATable, const TJetColumn& AColumn, int ARow)
{
    const QString name = AColumn.Name;
    if (name == QStringLiteral("DeleteFlag"))
        return false;
    if (ATable == QStringLiteral("Linkman")) {
        if (name == QStringLiteral("Name"))
            return QStringLiteral("联系人%1").arg(ARow);
        if (name == QStringLiteral("PictureExt"))
            return QStringLiteral(".png");
        if (name == QStringLiteral("Picture"))
            return QByteArray(20000 + ARow, char(ARow));
        if (name == QStringLiteral("TypeID"))
            return QStringLiteral("{TypeID-%1}\r\n{TypeID-%2}").arg(ARow, 8, 10, QLatin1Char('0')).arg((ARow + 1) % 3, 8, 10, QLatin1Char('0'));
        if (name == QStringLiteral("Content"))
            return QStringLiteral("备注 <%1> & 内容").arg(ARow);
    }
    if (ATable == QStringLiteral("Knowledge") && name == QStringLiteral("Title"))
        return QStringLiteral("知识%1").arg(ARow);
    if (ATable == QStringLiteral("Attach") && name == QStringLiteral("FileFormat") && ARow == 1) {
        QByteArray big(5 * 1024 * 1024, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((unsigned(i) * 7919u) >> 3);
        return big;
    }
    if (ATable == QStringLiteral("Attach") && name == QStringLiteral("FileName"))
        return QStringLiteral("附件%1.doc").arg(ARow);
    return OldSchema::Sample(AColumn, ARow);
}

void WriteLater(const QString& APath, const QString& AFile, int ARows)
{
    TJetWriter w(APath);
    w.SetPassword(QStringLiteral("lanbroske4716"));
    for (const QString& table : OldSchema::Tables(AFile, true)) {
        const std::vector<TJetColumn> columns = OldSchema::Columns(table, true);
        w.BeginTable(table, columns);
        for (int r = 0; r < ARows; ++r) {
            QVariantList row;
            for (const TJetColumn& c : columns)
                row << Cell(table, c, r);
            w.AddRow(row);
        }
    }
    w.Finish();
}

class AccessImportEndToEnd : public AccessImport {
protected:
    // Every row of the cloud account's three databases, without ASkip.
    QStringList Dump(const QStringList& ASkip)
    {
        return TableRows({FCenter->GetDMSQLite(true), FCenter->GetDMSQLiteKnowledge(true), FCenter->GetDMSQLiteAttachment(true)}, ASkip);
    }
};

} // namespace

TEST_F(AccessImportEndToEnd, LaterSchemaIntoTheCloudAccountTwice)
{
    TLegacySource::SetReaderProgram(QStringLiteral(DAYMARK_LEGACY_READER));
    const QString folder = FHome.filePath(QStringLiteral("later/"));
    QDir().mkpath(folder);
    for (const char* file : {"GTD.mdb", "Knowledge.mdb", "Attach.mdb"})
        WriteLater(folder + QLatin1String(file), QLatin1String(file), 3);
    TDMSQLite& task = *FCenter->GetDMSQLite(true);
    TDMSQLite& knowledge = *FCenter->GetDMSQLiteKnowledge(true);
    TDMSQLite& attachment = *FCenter->GetDMSQLiteAttachment(true);
    const qint64 localTasks = Count(QStringLiteral("Task"));
    {
        TDMAccess access;
        access.LoadAccess(true, folder + QStringLiteral("GTD.mdb"), true, true, true, true);
    }
    // Row counts per imported table; the local account untouched.
    const std::vector<std::tuple<TDMSQLite*, const char*, qint64>> counts = {
        {&task, "ContactCategory", 3}, {&task, "ContactMain", 3},     {&task, "ContactPhone", 3},
        {&task, "ContactRemark", 3},   {&task, "ContactUser", 3},     {&task, "ContactAddress", 3},
        {&task, "ContactAuxiliary", 3}, {&task, "ContactCompany", 3}, {&task, "ContactImage", 3},
        {&task, "ContactInternet", 3}, {&task, "ContactCategoryLink", 6}, {&task, "ContactMK66", 3},
        {&knowledge, "Knowledge", 3},  {&knowledge, "Diary", 3},      {&attachment, "Attachment", 3}};
    for (const auto& [db, table, rows] : counts) {
        EXPECT_EQ(CountIn(*db, QLatin1String(table)), rows) << table;
        // Every row stamped by the run.
        EXPECT_EQ(CountIn(*db, QLatin1String(table),
                          QStringLiteral("ClientModify = 1 AND UpdateDT = %1").arg(DateTimeToSeconds(Now))), rows) << table;
    }
    EXPECT_EQ(CountIn(task, QStringLiteral("Task"), QStringLiteral("GTDType = 10")), 3);
    EXPECT_EQ(Count(QStringLiteral("Task")), localTasks);
    EXPECT_EQ(ValueIn(task, QStringLiteral("ContactMain"), QStringLiteral("ContactID"), QStringLiteral("LinkmanID-00000001"), QStringLiteral("FullName")),
              QStringLiteral("联系人1"));
    EXPECT_EQ(ValueIn(task, QStringLiteral("ContactImage"), QStringLiteral("ContactID"), QStringLiteral("LinkmanID-00000001"), QStringLiteral("length(ImageFileBlob) || ImageFileName")),
              QStringLiteral("20001LinkmanID-00000001.png"));
    EXPECT_EQ(ValueIn(attachment, QStringLiteral("Attachment"), QStringLiteral("AttachmentID"), QStringLiteral("AttachID-00000001"), QStringLiteral("length(FileBlob)")),
              QString::number(5 * 1024 * 1024));
    EXPECT_TRUE(ValueIn(task, QStringLiteral("ContactRemark"), QStringLiteral("ContactID"), QStringLiteral("LinkmanID-00000002"), QStringLiteral("RemarkText"))
                    .contains(QStringLiteral("备注 &lt;2&gt; &amp; 内容")));
    EXPECT_EQ(ValueIn(knowledge, QStringLiteral("Knowledge"), QStringLiteral("KnowledgeID"), QStringLiteral("KnowledgeID-00000002"), QStringLiteral("Subject")),
              QStringLiteral("知识2"));

    // The second run an hour later: the same rows; only the stamps, the
    // order indexes of the task table and the record's own numbering of
    // the changes (when each field was last written) move.
    const QStringList skip{QStringLiteral("UpdateDT"), QStringLiteral("Task.OrderIndex"),
                           QStringLiteral("CloudSyncField.Number"), QStringLiteral("CloudSyncField.ChangedAt")};
    const QStringList first = Dump(skip);
    FClock.Set(Now.addSecs(3600));
    {
        TDMAccess access;
        access.LoadAccess(true, folder + QStringLiteral("GTD.mdb"), true, true, true, true);
    }
    const QStringList second = Dump(skip);
    // The record of what changed notes the places the second run moved, as
    // any other change of the task table's order indexes.
    const auto moved = [](const QString& row) {
        return row.startsWith(QLatin1String("CloudSyncField|Task|")) && row.contains(QLatin1String("|OrderIndex|"));
    };
    for (const QString& row : first)
        EXPECT_TRUE(moved(row) || second.contains(row)) << "only after the first run: " << row.left(300).toStdString();
    for (const QString& row : second)
        EXPECT_TRUE(moved(row) || first.contains(row)) << "only after the second run: " << row.left(300).toStdString();
    for (const auto& [db, table, rows] : counts)
        EXPECT_EQ(CountIn(*db, QLatin1String(table), QStringLiteral("UpdateDT = %1").arg(DateTimeToSeconds(Now.addSecs(3600)))), rows) << table;
}
