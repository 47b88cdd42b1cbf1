// The contact filter panes and the category choosers: how they look
// (LooksCheck.h); pictures when DAYMARK_SCREENS_DIR names a folder
// (tools/screens.sh).
#include "ContactModelFixture.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Form.SelectContactCategory.h"
#include "contacts/ui/Form.SelectSingleContactCategory.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.ContactConnectListCategory.h"
#include "contacts/ui/Frame.ContactValueCategory.h"
#include "core/texts/ResString.h"
#include "core/texts/TextGroups.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"

#include "TestSupport.h"

#include "LooksCheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ContactModelFixture;

namespace {

// Builds the contact filter panes and the category choosers over one seeded data set and passes
// each to the looks check under its picture name. SetUp() registers and fills the category data
// and switches the texts to Chinese, and TearDown() puts the texts back. The panes are generated
// from the seeded rows, so seeding and loading must come before a tree is built. The panes go
// through Save(), which gives them a common size, while the choosers are checked at their own
// size.
class ContactTreeScreens : public TContactModelTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        // SetUp() asks the centre for the category manager by this key, so its factory has to be
        // registered here.
        hooks.Factories[dmContactCategory] = &TDataMgrContactCategory::Factory;
    }
    void SetUp() override
    {
        TContactModelTest::SetUp();
        SetChineseTexts();
        const auto category = [this](bool cloud, const char* key, const QVariant& parent, int order,
                                     const QString& subject) {
            SeedCategory(QString::fromLatin1(key), parent, order, subject, cloud);
        };
        category(true, "A", QVariant(), 1, QStringLiteral("客户"));
        category(true, "A1", QStringLiteral("A"), 1, QStringLiteral("重点客户"));
        category(true, "A11", QStringLiteral("A1"), 1, QStringLiteral("华南区"));
        // The fourth level combines the deepest indent with the longest caption, the tightest case
        // for the width of the tree.
        category(true, "A111", QStringLiteral("A11"), 1, QStringLiteral("广州分公司的采购部门联系人"));
        category(true, "B", QVariant(), 2, QStringLiteral("朋友"));
        category(true, "C", QVariant(), 3, QStringLiteral("同学"));
        category(false, "L", QVariant(), 1, QStringLiteral("本地家人"));
        // One contact supplies the tag, company, job title and address values, and the next one a
        // star value of 5, so the value trees have something to show.
        SeedContact(QStringLiteral("张三"), {{QStringLiteral("Tag"), QStringLiteral("VIP")},
                                            {QStringLiteral("Company"), QStringLiteral("广州某某科技有限公司")},
                                            {QStringLiteral("JobTitle"), QStringLiteral("经理")},
                                            {QStringLiteral("HomeProvince"), QStringLiteral("广东省")},
                                            {QStringLiteral("HomeCity"), QStringLiteral("广州市")}});
        SeedContact(QStringLiteral("李四"), {{QStringLiteral("Star"), 5}});
        // Two managers are loaded after the seeding: the centre's own and the separate one that
        // the category tree is given below. Rows seeded later would be missing from both until
        // another Load().
        Center->DataMgr<TDataMgrContactCategory>(dmContactCategory)->Load();
        Categories = std::make_unique<TDataMgrContactCategory>();
        Categories->Load();
    }
    // The texts go back to the defaults the next test expects.
    void TearDown() override
    {
        TContactModelTest::TearDown();
        cxClearResourceStrings();
    }
    void Save(QWidget* widget, const char* file)
    {
        // The fixed size comes before the check, so that pictures of different panes can be
        // compared.
        widget->resize(320, 480);
        TestSupport::CheckLooks(widget, QLatin1String(file));
    }
    std::unique_ptr<TDataMgrContactCategory> Categories;
};

TEST_F(ContactTreeScreens, PanesAndChoosers)
{
    TFamContactCategory tree;
    // The tree reads its categories from this manager, so it is set before the nodes are
    // generated.
    tree.SetDataMgrContactCategory(Categories.get());
    tree.GenerateTreeView();
    // Expanding first makes the deepest node visible, and selecting A111 then shows the highlight
    // on the longest caption.
    tree.tvContactCategory->expandAll();
    tree.tvContactCategory->setCurrentItem(tree.NodeOf(true, QStringLiteral("A111")));
    Save(&tree, "contact-category-tree.png");

    TFamContactTagCategory tags;
    tags.GenerateTreeView();
    Save(&tags, "contact-tag-tree.png");
    TFamContactCompanyCategory companies;
    companies.GenerateTreeView();
    Save(&companies, "contact-company-tree.png");
    TFamContactStarCategory stars;
    stars.GenerateTreeView();
    Save(&stars, "contact-star-tree.png");
    TFamContactAddressCategory addresses;
    addresses.GenerateTreeView();
    Save(&addresses, "contact-address-tree.png");
    TFamContactConnectListCategory records;
    records.GenerateTreeView();
    Save(&records, "contact-record-tree.png");

    // Declared before the choosers so that a message raised by the search is recorded and can be
    // checked, and doesn't stop the test at a real box.
    TScopedMessageBoxes boxes;
    TFmSelectContactCategory multiple;
    multiple.Prepare({QStringLiteral("B")}, true);
    // The search text is put in before Find() reads it. The letters are the pinyin initials of the
    // first seeded category, and the search must finish without a message.
    multiple.btnFind->setText(QStringLiteral("kh"));
    multiple.Find();
    EXPECT_TRUE(boxes.Boxes.Asked.isEmpty()) << boxes.Boxes.Texts().join(QLatin1Char('|')).toStdString();
    TestSupport::CheckLooks(&multiple, QStringLiteral("contact-category-chooser.png"));
    multiple.hide();

    TFmSelectSingleContactCategory single;
    single.Prepare(true, QStringLiteral("A1"));
    TestSupport::CheckLooks(&single, QStringLiteral("contact-category-single-chooser.png"));
    single.hide();
}

} // namespace
