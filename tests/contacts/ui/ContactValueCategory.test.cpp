// The value trees: every count shown equals the number of contacts that
// selecting the node lists, over one fixture of edge rows in both
// accounts.
#include "ContactModelFixture.h"

#include "contacts/store/DataMgr.Contact.h"
#include "contacts/ui/Frame.ContactValueCategory.h"

#include <QRegularExpression>

using namespace ContactModelFixture;

namespace {

// Checks that the number in a value node's caption agrees with the contacts loaded when that node
// is selected. SeedEdgeRows() writes rows with null, empty, blank, out-of-range and deleted
// values. The first test walks the generated trees of both accounts, takes the count from each
// caption and compares it with Listed(), which runs the loader for that field. The second test
// checks exact captions for star nodes and for awkward tag texts. Seeding must come before
// GenerateTreeView().
class ContactValueCategory : public TContactModelTest {
protected:
    void SeedEdgeRows(bool cloud)
    {
        const auto c = [&](const QString& key, const QVariantMap& values) { SeedContact(key, values, cloud); };
        // T0, T1 and T2 hold a null, an empty and a blank tag, three spellings of no value that
        // must share one node. Their stars are null, 0 and 9, none of which is a star node.
        c(QStringLiteral("T0"), {{QStringLiteral("Tag"), QVariant()}, {QStringLiteral("Star"), QVariant()}});
        c(QStringLiteral("T1"), {{QStringLiteral("Tag"), QString()}, {QStringLiteral("Star"), 0}});
        c(QStringLiteral("T2"), {{QStringLiteral("Tag"), QStringLiteral("  ")}, {QStringLiteral("Star"), 9}});
        // The star holds text that is not a number, which must neither stop the load nor make a
        // node of its own.
        c(QStringLiteral("T3"), {{QStringLiteral("Tag"), QStringLiteral("VIP")}, {QStringLiteral("Star"), QStringLiteral("abc")},
                                 {QStringLiteral("Company"), QStringLiteral("Acme")}});
        // A deleted contact with values found nowhere else or shared with others: a query that
        // forgets the delete flag would show an extra OLD tag or count one too many for the
        // province.
        c(QStringLiteral("T4"), {{QStringLiteral("Tag"), QStringLiteral("OLD")}, {QStringLiteral("DeleteFlag"), 1},
                                 {QStringLiteral("HomeProvince"), QStringLiteral("广东省")}});
        // Home and company address are the same here, so this contact must count once under the
        // city and not twice.
        c(QStringLiteral("T5"), {{QStringLiteral("Company"), QString()}, {QStringLiteral("JobTitle"), QStringLiteral("经理")},
                                 {QStringLiteral("HomeProvince"), QStringLiteral("广东省")},
                                 {QStringLiteral("HomeCity"), QStringLiteral("广州市")},
                                 {QStringLiteral("CompanyProvince"), QStringLiteral("广东省")},
                                 {QStringLiteral("CompanyCity"), QStringLiteral("广州市")}});
        // The home address is complete but the company address has a city without a province, so
        // one contact touches two different address nodes.
        c(QStringLiteral("T6"), {{QStringLiteral("HomeProvince"), QStringLiteral("广东省")},
                                 {QStringLiteral("HomeCity"), QStringLiteral("深圳市")},
                                 {QStringLiteral("CompanyProvince"), QString()},
                                 {QStringLiteral("CompanyCity"), QStringLiteral("北京市")}});
        c(QStringLiteral("T7"), {{QStringLiteral("HomeProvince"), QString()}, {QStringLiteral("HomeCity"), QVariant()}});
        c(QStringLiteral("T8"), {{QStringLiteral("Star"), 5}});
    }

    // The rows the workspace's grid loads for a node.
    int Listed(TContactValueField field, const TContactCategoryData& data)
    {
        TDataMgrContact& contacts = Shared();
        // Account roots have no value to load by. The result -1 can't equal a number taken from a
        // caption, so a root that wrongly showed a count would fail the test.
        if (data.IsRoot()) {
            contacts.LoadContactByTag(data.CloudAccount, QStringLiteral("\x01never"));
            return -1;
        }
        switch (field) {
        case TContactValueField::Tag:
            contacts.LoadContactByTag(data.CloudAccount, data.CategorySubject);
            break;
        case TContactValueField::Company:
            contacts.LoadContactByCompany(data.CloudAccount, data.CategorySubject);
            break;
        case TContactValueField::JobTitle:
            contacts.LoadContactByJobTitle(data.CloudAccount, data.CategorySubject);
            break;
        case TContactValueField::Star:
            // A star node keeps its number as text in the subject, and text that isn't a number
            // turns into 0.
            contacts.LoadContactByStar(data.CloudAccount, TStarType(data.CategorySubject.toInt()));
            break;
        case TContactValueField::Address:
            contacts.LoadContactByAddress(data.CloudAccount, data.Province, data.City);
            break;
        }
        return contacts.MemData()->RecordCount();
    }
};

TEST_F(ContactValueCategory, EveryCountIsTheSizeOfItsList)
{
    SeedEdgeRows(true);
    SeedEdgeRows(false);
    // Anchored at the end of the caption, so brackets inside a value are not taken for the count.
    // "None(4)" gives 4.
    const QRegularExpression counted(QStringLiteral("\\((\\d+)\\)$"));
    for (const TContactValueField field : {TContactValueField::Tag, TContactValueField::Company,
                                           TContactValueField::JobTitle, TContactValueField::Star,
                                           TContactValueField::Address}) {
        TFamContactValueCategory frame(field);
        frame.GenerateTreeView();
        // Indexed by the account flag: 0 is local, 1 is cloud.
        int noneNodes[2] = {0, 0};
        int nodes = 0;
        QList<QTreeWidgetItem*> stack{frame.CloudAccountNode(), frame.LocalAccountNode()};
        while (!stack.isEmpty()) {
            QTreeWidgetItem* node = stack.takeLast();
            for (int i = 0; i < node->childCount(); ++i)
                stack << node->child(i);
            const PContactCategoryData data = TFamContactValueCategory::NodeData(node);
            const QRegularExpressionMatch m = counted.match(node->text(0));
            // Captions without a number, such as plain headings, have nothing to compare.
            if (!m.hasMatch())
                continue;
            ++nodes;
            if (node->text(0).startsWith(QStringLiteral("None(")))
                ++noneNodes[data->CloudAccount];
            EXPECT_EQ(m.captured(1).toInt(), Listed(field, *data))
                << int(field) << " " << node->text(0).toStdString() << (data->CloudAccount ? " cloud" : " local");
        }
        // Guards against an empty pass: with no counted nodes the comparisons above would never
        // run.
        EXPECT_GT(nodes, 2) << int(field);
        EXPECT_LE(noneNodes[0], 1) << int(field);
        EXPECT_LE(noneNodes[1], 1) << int(field);
    }
}

TEST_F(ContactValueCategory, StarNodesAndHostileValuesShowAsText)
{
    SeedEdgeRows(true);
    // The tag mixes markup, a line break and a character that reverses the reading direction. The
    // next contact has a tag of 1048576 letters, which the tree must also get through.
    SeedContact(QStringLiteral("H1"), {{QStringLiteral("Tag"), QStringLiteral("<b>x</b>\n\u202Eevil")}});
    SeedContact(QStringLiteral("H2"), {{QStringLiteral("Tag"), QString(1 << 20, QLatin1Char('t'))}});
    TFamContactStarCategory stars;
    stars.GenerateTreeView();
    // Expected counts: T0, T1, T2 and T3 make None(4). T5, T6, T7, H1 and H2 were seeded without a
    // star and appear as three-star, five in all. T8 is the single five-star contact, and T4 is
    // left out as deleted.
    QStringList captions;
    for (int i = 0; i < stars.CloudAccountNode()->childCount(); ++i)
        captions << stars.CloudAccountNode()->child(i)->text(0);
    // NULL, 0, 9 and 'abc' are one "None" node.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("None(4)"), QStringLiteral("Three-star(5)"),
                                     QStringLiteral("Five-star(1)")}));
    TFamContactTagCategory tags;
    tags.GenerateTreeView();
    bool hostile = false;
    // The caption must be the raw tag plus its count, with the markup and the line break still in
    // it.
    for (int i = 0; i < tags.CloudAccountNode()->childCount(); ++i)
        hostile |= tags.CloudAccountNode()->child(i)->text(0) == QStringLiteral("<b>x</b>\n\u202Eevil(1)");
    EXPECT_TRUE(hostile);
}

} // namespace
