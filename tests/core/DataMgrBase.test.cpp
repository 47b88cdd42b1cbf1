/*
 * Tests the base class of the data managers: the rebuilding of its in-memory table, the conversion
 * of stored seconds and flags, the making of keys, and the folders for template files. A small
 * manager with four fields stands on top of it; CreateMemData calls its CreateFields at each
 * build, and the tests then work on the table that MemData returns. The conversions are static
 * functions, run here on the fields of a freshly appended row. The template test first points the
 * program folder of the process at a temporary one.
 */
#include "core/AppPaths.h"
#include "core/DataMgr.Base.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TTestMgr : public TDataMgrBase {
public:
    // Counts the calls of CreateFields, which is how a test sees that a rebuild defined the fields
    // again and did not just empty the table.
    int Built = 0;

protected:
    void CreateFields() override
    {
        ++Built;
        CreateSizedField(QStringLiteral("TaskID"), ftString, 36);
        CreateField(QStringLiteral("StartDT"), ftDateTime);
        CreateField(QStringLiteral("EndDT"), ftDateTime);
        CreateField(QStringLiteral("Flag"), ftInteger);
    }
};

// The dates are in UTC because the stored values are seconds since 1970 in UTC; local dates would
// make the expected values depend on the machine's time zone.
QDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

TEST(DataMgrBase, CreateMemDataReloadsTheSameTableWithFreshFields)
{
    TTestMgr mgr;
    mgr.CreateMemData(false);
    TMemData* table = mgr.MemData();
    ASSERT_TRUE(table->Active());
    EXPECT_EQ(table->FieldCount(), 4);
    EXPECT_EQ(table->FieldByName(QStringLiteral("TaskID"))->Size(), 36);
    int posted = 0;
    // The hook is added once, before the rebuild. The count of 2 further down is one post before
    // it and one after.
    table->AddHook(TMemDataEvent::AfterPost, [&](TMemData&) { ++posted; });
    table->Append();
    table->FieldByName(QStringLiteral("TaskID"))->SetAsString(QStringLiteral("A"));
    table->Post();
    const TBookmark before = table->GetBookmark();

    mgr.CreateMemData(true);
    EXPECT_EQ(mgr.Built, 2);
    EXPECT_EQ(mgr.MemData(), table) << "views and hooks stay bound to the same table";
    EXPECT_TRUE(table->Active());
    EXPECT_TRUE(table->IsEmpty()) << "a rebuilt table starts empty";
    EXPECT_EQ(table->FieldCount(), 4);
    // CreateMemData(true) returns with the controls still disabled. The caller has to enable them
    // once the table is filled, as the end of this test does.
    EXPECT_TRUE(table->ControlsDisabled());
    table->Append();
    // The new row gets the same key as the old one, so a bookmark that went by the key or by the
    // row's position would wrongly match.
    table->FieldByName(QStringLiteral("TaskID"))->SetAsString(QStringLiteral("A"));
    table->Post();
    EXPECT_EQ(posted, 2) << "hooks survive the rebuild";
    EXPECT_NE(table->GetBookmark(), before);
    EXPECT_FALSE(table->BookmarkValid(before)) << "a bookmark from before names no new row";
    table->EnableControls();
    EXPECT_FALSE(table->ControlsDisabled());
}

TEST(DataMgrBase, StoredSecondsToDateFields)
{
    TTestMgr mgr;
    mgr.CreateMemData(false);
    TMemData* data = mgr.MemData();
    TMemField* start = data->FieldByName(QStringLiteral("StartDT"));
    TMemField* end = data->FieldByName(QStringLiteral("EndDT"));
    // Only seconds above 0 count as a date. 1741598400 becomes 2025-03-10 09:20:00, while
    // -476582400, a real day in 1954, clears the field just as 0 and null do.
    const struct {
        QVariant Stored;
        QDateTime Expected; // invalid: the field is cleared
    } cases[] = {
        {QVariant(), QDateTime()},
        {qint64(1), DT(1970, 1, 1, 0, 0, 1)},
        // Not above 0: no date.
        {qint64(0), QDateTime()},
        {qint64(-1), QDateTime()},
        {qint64(-476582400), QDateTime()},
        {qint64(1741598400), DT(2025, 3, 10, 9, 20)},
    };
    for (const auto& c : cases) {
        data->Append();
        // Without a value in place first, a conversion that left the field untouched would look
        // the same as one that cleared it.
        start->SetAsDateTime(DT(2000, 1, 1)); // a value to be replaced
        TDataMgrBase::SecondsToDateField(start, c.Stored);
        TDataMgrBase::CopyDateField(end, start);
        data->Post();
        EXPECT_EQ(start->IsNull(), !c.Expected.isValid()) << c.Stored.toLongLong();
        if (c.Expected.isValid()) {
            EXPECT_EQ(start->AsDateTime(), c.Expected);
            EXPECT_EQ(end->AsDateTime(), c.Expected);
        } else {
            EXPECT_TRUE(end->IsNull());
        }
    }
    // A date the checks reject is not copied.
    data->Append();
    start->SetAsDateTime(DT(1899, 12, 30));
    // The target is filled first, so the check below proves that copying a rejected date clears it
    // and does not leave the old value.
    end->SetAsDateTime(DT(2000, 1, 1));
    TDataMgrBase::CopyDateField(end, start);
    EXPECT_TRUE(end->IsNull());
    // A negative number counts as true, so the conversion must test for non-zero and not for above
    // zero. A null field counts as false.
    data->FieldByName(QStringLiteral("Flag"))->SetAsInteger(-3);
    EXPECT_TRUE(TDataMgrBase::IntFieldToBool(data->FieldByName(QStringLiteral("Flag"))));
    data->FieldByName(QStringLiteral("Flag"))->Clear();
    EXPECT_FALSE(TDataMgrBase::IntFieldToBool(data->FieldByName(QStringLiteral("Flag"))));
    data->Cancel();
}

TEST(DataMgrBase, GuidKeys)
{
    EXPECT_EQ(TDataMgrBase::GetGUIDKey().size(), 36);
    EXPECT_EQ(TDataMgrBase::GetGUIDKey(QStringLiteral("{12345678-ABCD-ABCD-ABCD-1234567890AB}")),
              QStringLiteral("12345678-ABCD-ABCD-ABCD-1234567890AB"));
    // Braces are dropped wherever they stand, and the rest is returned without a check that it is
    // a GUID.
    EXPECT_EQ(TDataMgrBase::GetGUIDKey(QStringLiteral("a{b}c}")), QStringLiteral("abc"));
}

TEST(DataMgrBase, TemplateFileInANewFolder)
{
    QTemporaryDir home;
    SetAppDir(home.path());
    // Both slashes must separate folders on every platform. Qt on Linux takes a backslash as part
    // of a file name, so a plain QFileInfo would keep the whole Windows path as the name.
    const struct {
        QString Given;
        QString Name;
    } cases[] = {
        {QStringLiteral("C:\\Users\\me\\Documents\\report.doc"), QStringLiteral("report.doc")},
        {QStringLiteral("/home/me/a b/总结.html"), QStringLiteral("总结.html")},
        {QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg")},
        {QStringLiteral("mixed/dir\\name.txt"), QStringLiteral("name.txt")},
    };
    QStringList folders;
    for (const auto& c : cases) {
        const QString path = TDataMgrBase::GetTemplateFile(c.Given);
        const QFileInfo info(path);
        EXPECT_EQ(info.fileName(), c.Name);
        const QString folder = info.absolutePath();
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(home.path()).absoluteFilePath(QStringLiteral("Template")));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$")).match(QFileInfo(folder).fileName()).hasMatch());
        EXPECT_FALSE(info.exists()) << "only the folder is made";
        folders << folder;
    }
    // With duplicates removed, the list keeps its length only if no two calls shared a folder.
    folders.removeDuplicates();
    EXPECT_EQ(folders.size(), int(std::size(cases))) << "every call gets a new folder";
}
