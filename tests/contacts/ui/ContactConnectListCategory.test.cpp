// The contact-record tree: 23 nodes per account, and every window's count
// equals the contacts its list shows, over records at the edges.
#include "ContactModelFixture.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/ui/Frame.ContactConnectListCategory.h"
#include "core/SQLite.Base.h"

#include <QRegularExpression>

using namespace ContactModelFixture;

namespace {

class ContactConnectListCategory : public TContactModelTest {
protected:
    // Stores one contact record as a task row. The contact is a QVariant so that a record can also
    // have none.
    void Record(const QString& key, const QVariant& contact, const QDateTime& start, const QDateTime& end, bool cloud,
                int deleteFlag = 0)
    {
        SeedTask(key, {{QStringLiteral("GTDType"), 10},
                       {QStringLiteral("ConnectContactID"), contact},
                       {QStringLiteral("StartDT"), DateTimeToSeconds(start)},
                       {QStringLiteral("EndDT"), DateTimeToSeconds(end)},
                       {QStringLiteral("DeleteFlag"), deleteFlag}},
                 cloud);
    }
};

TEST_F(ContactConnectListCategory, EveryCountIsTheSizeOfItsList)
{
    const QDateTime now = Now;
    const QDateTime today(now.date(), QTime(0, 0), Qt::UTC);
    // Both accounts get the same keys and the same rows, so a count that mixed the accounts would
    // differ from its list.
    for (const bool cloud : {true, false}) {
        for (const char* key : {"A", "B", "C", "D", "E"})
            SeedContact(QString::fromLatin1(key), {}, cloud);
        SeedContact(QStringLiteral("R"), {{QStringLiteral("DeleteFlag"), 1}}, cloud);
        Record(QStringLiteral("1"), QStringLiteral("A"), now, now, cloud);
        // Starts a minute after now, which separates windows that end at this moment from those
        // that take in later times.
        Record(QStringLiteral("2"), QStringLiteral("A"), now.addSecs(60), now.addSecs(60), cloud);
        // Runs from 40 days ago to 3 days ahead, so it covers whole windows without starting or
        // ending in them.
        Record(QStringLiteral("3"), QStringLiteral("B"), today.addDays(-40), today.addDays(3), cloud);
        // The deleted record is the only one C has, so C must count as a contact without records.
        Record(QStringLiteral("4"), QStringLiteral("C"), today.addDays(-6), today.addDays(-6), cloud, 1);
        Record(QStringLiteral("5"), QVariant(), today.addDays(-10), today.addDays(-10), cloud);
        Record(QStringLiteral("6"), QStringLiteral("R"), now, now, cloud);
        // 86399 seconds after midnight is 23:59:59, the last second of the day 15 days ago.
        Record(QStringLiteral("7"), QStringLiteral("D"), today.addDays(-15).addSecs(86399), today.addDays(-15).addSecs(86399), cloud);
        Record(QStringLiteral("8"), QStringLiteral("E"), today.addDays(3), today.addDays(3), cloud);
    }
    TFamContactConnectListCategory frame;
    frame.GenerateTreeView();
    // Takes the number from brackets at the very end of a caption: a text ending in "(12)" gives
    // 12.
    const QRegularExpression counted(QStringLiteral("\\((\\d+)\\)$"));
    for (QTreeWidgetItem* root : {frame.CloudAccountNode(), frame.LocalAccountNode()}) {
        ASSERT_TRUE(root);
        ASSERT_EQ(root->childCount(), 3);
        int windows = 0;
        for (int g = 0; g < 3; ++g) {
            QTreeWidgetItem* group = root->child(g);
            EXPECT_FALSE(counted.match(group->text(0)).hasMatch());
            for (int i = 0; i < group->childCount(); ++i) {
                QTreeWidgetItem* node = group->child(i);
                const PContactCategoryData data = TFamContactConnectListCategory::NodeData(node);
                // The node carries its window kind as text in CategorySubject, and that kind
                // selects the list to load.
                const auto kind = TContactConnectListNodeType(data->CategorySubject.toInt());
                const QRegularExpressionMatch m = counted.match(node->text(0));
                ASSERT_TRUE(m.hasMatch()) << node->text(0).toStdString();
                // Loads the list behind the node into the shared model, so the caption is checked
                // against the rows themselves.
                Shared().LoadContactByConnectList(data->CloudAccount, kind);
                EXPECT_EQ(m.captured(1).toInt(), Shared().MemData()->RecordCount())
                    << node->text(0).toStdString() << " kind " << int(kind);
                // A, B, D and E each have a live record and R is itself recycled, which leaves
                // only C.
                if (kind == lctLCNoRecord)
                    EXPECT_EQ(m.captured(1).toInt(), 1) << "C: its only record is recycled";
                ++windows;
            }
        }
        // Guards against a loop that checked too little: the 20 windows and their 3 groups make up
        // the 23 nodes.
        EXPECT_EQ(windows, 20);
    }
}

} // namespace
