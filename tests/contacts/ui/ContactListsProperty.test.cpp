// Seeded runs of random operations on the contact picker's two lists and on
// the task contacts tab, on both accounts, through their windows; after
// every step each list equals a fresh load of what it stands for.
#include "ContactWorkspaceFixture.h"

#include "contacts/store/DataMgr.TaskContact.h"
#include "contacts/ui/Form.SelectContact.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "contacts/ui/Frame.SingleContactView.h"
#include "contacts/ui/Frame.TaskContactView.h"
#include "forms/MessageBoxes.h"

#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <random>

using namespace ContactWorkspaceTest;

namespace {

constexpr int Steps = 300;

class ContactListsProperty : public TContactWorkspaceTest {
protected:
    void SetUp() override
    {
        TContactWorkspaceTest::SetUp();
        if (HasFatalFailure())
            return;
        for (bool cloud : {true, false}) {
            SeedCategory(QStringLiteral("G%1").arg(cloud), QVariant(), 1, QStringLiteral("客户"), cloud);
            SeedCategory(QStringLiteral("H%1").arg(cloud), QStringLiteral("G%1").arg(cloud), 1, QStringLiteral("老客户"),
                         cloud);
            for (int i = 0; i < 8; ++i) {
                const QString key = Key(cloud, i);
                SeedContact(key, {{QStringLiteral("FullName"), Names.at(i)},
                                  {QStringLiteral("MK1"), QStringLiteral("answer %1").arg(i)},
                                  {QStringLiteral("DeleteFlag"), i == 7 ? 1 : 0}},
                            cloud);
                if (i % 3 == 0)
                    SeedCategoryLink(QStringLiteral("K") + key, key, QStringLiteral("G%1").arg(cloud), cloud);
                if (i % 3 == 1)
                    SeedCategoryLink(QStringLiteral("K") + key, key, QStringLiteral("H%1").arg(cloud), cloud);
            }
            SeedTask(QStringLiteral("T"), {}, cloud);
        }
        Categories().Load();
    }
    void TearDown() override
    {
        Picker.reset();
        Tab.reset();
        TFmSelectContact::SetShowFormHook({});
        TContactWorkspaceTest::TearDown();
    }

    static QString Key(bool cloud, int i) { return QStringLiteral("%1%2").arg(cloud ? 'C' : 'L').arg(i); }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    bool Coin() { return Pick(2) == 0; }
    QString AnyKey() { return Key(Coin(), Pick(8)); }

    // The keys of a list in its row order.
    static QStringList Keys(const TMemData& data)
    {
        QStringList keys;
        std::vector<int> rowSlots;
        data.CollectSlots(rowSlots);
        const int key = data.FieldByName(QStringLiteral("ContactID"))->Index();
        for (int slot : rowSlots)
            keys << data.SlotText(slot, key);
        return keys;
    }
    // Selects random data rows of a grid; answers their keys.
    QStringList SelectSome(TFamGrid& frame)
    {
        QStringList chosen;
        QAbstractItemModel* model = frame.gtvTable->model();
        frame.gtvTable->clearSelection();
        const int key = frame.MemData()->FieldByName(QStringLiteral("ContactID"))->Index();
        QList<QModelIndex> stack{QModelIndex()};
        while (!stack.isEmpty()) {
            const QModelIndex parent = stack.takeLast();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                if (frame.gtvTable->IsGroupRow(index)) {
                    stack << index;
                    continue;
                }
                if (Coin())
                    continue;
                frame.gtvTable->selectionModel()->select(index, QItemSelectionModel::Select |
                                                                    QItemSelectionModel::Rows);
                chosen << frame.MemData()->SlotText(frame.Presenter()->SlotOfIndex(index), key);
            }
        }
        return chosen;
    }
    // A random data cell of a column of the tab's grid.
    QModelIndex AnyCell(const QString& column)
    {
        TFamTaskContact& grid = *Tab->FFamTaskContact;
        QAbstractItemModel* model = grid.gtvTable->model();
        const int section = grid.Columns()->SectionOf(grid.ColumnIndex(column));
        QList<QModelIndex> cells;
        QList<QModelIndex> stack{QModelIndex()};
        while (!stack.isEmpty()) {
            const QModelIndex parent = stack.takeLast();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                if (grid.gtvTable->IsGroupRow(model->index(r, 0, parent)))
                    stack << model->index(r, 0, parent);
                else
                    cells << model->index(r, section, parent);
            }
        }
        return cells.isEmpty() ? QModelIndex() : cells.at(Pick(int(cells.size())));
    }
    // A list that took a batch of contacts: the rows it had stay in their
    // order and the batch follows them (in whatever order the batch was
    // read); the model then takes the list's order.
    static testing::AssertionResult TookBatch(QStringList& model, const QStringList& list, QStringList batch)
    {
        QStringList tail = list.mid(int(model.size()));
        tail.sort();
        batch.sort();
        if (list.mid(0, int(model.size())) != model || tail != batch)
            return testing::AssertionFailure() << "list " << list.join(QLatin1Char(',')).toStdString() << ", kept "
                                               << model.join(QLatin1Char(',')).toStdString() << ", batch "
                                               << batch.join(QLatin1Char(',')).toStdString();
        model = list;
        return testing::AssertionSuccess();
    }
    QString Text()
    {
        static const QStringList words{QStringLiteral("经办人"), QString(), QStringLiteral("  "),
                                       QString(300, QChar(0x4e2d)), QStringLiteral("x' OR '1'='1")};
        return words.at(Pick(int(words.size())));
    }

    const QStringList Names{QStringLiteral("Alice"), QStringLiteral("Bob"),  QStringLiteral("张三"),
                            QStringLiteral("Alina"), QStringLiteral("Carl"), QStringLiteral("李四"),
                            QStringLiteral("Ann"),   QStringLiteral("Recycled")};
    std::mt19937 Random{20261213};
    std::unique_ptr<TFmSelectContact> Picker;
    std::unique_ptr<TFamTaskContactEdit> Tab;
};

// The candidates equal a fresh load of the node or the search shown; the
// chosen list holds, in the order chosen, the live contacts of the picker's
// account that were added and not removed or deleted, each as stored.
TEST_F(ContactListsProperty, ThePickersListsEqualAFreshLoad)
{
    bool cloud = true;
    QStringList chosen;
    QString search;
    auto open = [&] {
        cloud = Coin();
        QStringList given;
        for (int n = Pick(4); n > 0; --n)
            given << AnyKey();
        Picker = std::make_unique<TFmSelectContact>();
        Picker->Prepare(cloud, given);
        Picker->show();
        chosen.clear();
        TDataMgrContact live;
        live.LoadContact(cloud);
        QStringList batch;
        for (const QString& key : given)
            if (!batch.contains(key) && live.ExistsContact(cloud, key))
                batch << key;
        search.clear();
        return TookBatch(chosen, Picker->ChosenIDs(), batch);
    };
    ASSERT_TRUE(open());
    for (int step = 0; step < Steps; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        Clock.Set(Now.addSecs(step));
        switch (Pick(8)) {
        case 0:
            ASSERT_TRUE(open());
            break;
        case 1: { // another node of the tree
            QTreeWidget* tree = Picker->FFamContactCategory->tvContactCategory;
            QList<QTreeWidgetItem*> items;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                items << *it;
            QTreeWidgetItem* item = items.at(Pick(int(items.size())));
            if (item == tree->currentItem())
                break;
            tree->setCurrentItem(item);
            search.clear();
            break;
        }
        case 2: { // a search, typed and entered
            static const char* texts[] = {"Al", "al", "张", "b", "zzz"};
            const QString text = QLatin1String(texts[Pick(int(std::size(texts)))]);
            Picker->btnFind->setFocus();
            Picker->btnFind->setText(text);
            QTest::keyClick(Picker->btnFind, Qt::Key_Return);
            search = text;
            break;
        }
        case 3: // Esc in the find box
            QTest::keyClick(Picker->btnFind, Qt::Key_Escape);
            search.clear();
            break;
        case 4: { // Add
            QStringList batch;
            for (const QString& key : SelectSome(*Picker->FFamContact))
                if (key.startsWith(cloud ? QLatin1Char('C') : QLatin1Char('L')) && !chosen.contains(key))
                    batch << key;
            Picker->btnAddContactClick();
            ASSERT_TRUE(TookBatch(chosen, Picker->ChosenIDs(), batch));
            break;
        }
        case 5: // Remove
            for (const QString& key : SelectSome(*Picker->FFamSelContact))
                chosen.removeAll(key);
            Picker->btnDeleteContactClick();
            break;
        case 6: { // Delete from the candidates (one at most: the store stays populated)
            const QStringList keys = SelectSome(*Picker->FFamContact);
            if (keys.size() != 1)
                break;
            Boxes.Boxes.PushAnswer(idYes);
            Picker->FFamContact->brbDeleteContactClick();
            chosen.removeAll(keys.first());
            break;
        }
        default: { // an edit elsewhere, then the picker opened again as its host would
            TFormMgrContactEdit edit;
            const QString key = AnyKey();
            if (!edit.GetContactEdit(key.startsWith(QLatin1Char('C')), key))
                break;
            edit.EditCache();
            edit.Field(cfCompany)->SetAsString(Text());
            edit.PostCache();
            edit.SaveContactEdit(nullptr, true);
            ASSERT_TRUE(open());
        }
        }
        Boxes.Boxes.Asked.clear();
        // The candidates.
        TDataMgrContact fresh;
        if (!search.isEmpty()) {
            fresh.FindContact(search);
        } else {
            const TContactCategoryData* node = Picker->FFamContactCategory->GetSelectedNodeData();
            ASSERT_TRUE(node);
            if (node->IsRoot())
                fresh.LoadContact(node->CloudAccount);
            else
                fresh.LoadContact(node->CloudAccount, node->ContactCategoryID);
        }
        ASSERT_TRUE(SameRows(DataRows(*Picker->FFamContact->MemData()), DataRows(*fresh.MemData())));
        // The chosen list.
        ASSERT_EQ(Picker->ChosenIDs().join(QLatin1Char(',')).toStdString(), chosen.join(QLatin1Char(',')).toStdString());
        TDataMgrContact freshChosen;
        freshChosen.LoadContact(cloud, chosen);
        ASSERT_TRUE(SameRows(DataRows(*Picker->FFamSelContact->MemData()), DataRows(*freshChosen.MemData())));
    }
}

// The tab's contacts are, in order, those loaded then added and not
// removed, each as stored; after a save the list equals a fresh load, and
// the answers of the profile are never touched.
TEST_F(ContactListsProperty, TheTaskContactsTabEqualsAFreshLoad)
{
    bool cloud = true;
    QStringList expected;
    QStringList pickerResult;
    TFmSelectContact::SetShowFormHook([&](bool, QStringList& ids, QWidget*) {
        ids = pickerResult;
        return true;
    });
    auto open = [&] {
        cloud = Coin();
        Tab = std::make_unique<TFamTaskContactEdit>();
        Tab->resize(800, 400);
        Tab->show();
        Tab->LoadTaskContact(cloud, QStringLiteral("T"));
        expected = Keys(*Tab->FFamTaskContact->MemData());
    };
    open();
    const QStringList hidden{QStringLiteral("TaskContactID"), QStringLiteral("TaskID"), QStringLiteral("RoleSubject")};
    for (int step = 0; step < Steps; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        Clock.Set(Now.addSecs(step));
        bool saved = false;
        switch (Pick(6)) {
        case 0: // the tab of another task editor, or of this one again
            open();
            break;
        case 1: { // Add through the picker: both accounts' keys, recycled ones too
            // The picker answers the chosen list it was given, then the
            // contacts added to it.
            pickerResult = expected;
            for (int n = Pick(4); n >= 0; --n)
                pickerResult << AnyKey();
            Tab->brbAddContactClick();
            TDataMgrContact live;
            live.LoadContact(cloud);
            QStringList batch;
            for (const QString& key : pickerResult)
                if (!expected.contains(key) && !batch.contains(key) && live.ExistsContact(cloud, key))
                    batch << key;
            ASSERT_TRUE(TookBatch(expected, Keys(*Tab->FFamTaskContact->MemData()), batch));
            break;
        }
        case 2: // Del on a selection
            for (const QString& key : SelectSome(*Tab->FFamTaskContact))
                expected.removeAll(key);
            QTest::keyClick(Tab->FFamTaskContact->gtvTable, Qt::Key_Delete);
            break;
        case 3: // a role
            if (const QModelIndex cell = AnyCell(QStringLiteral("colRoleSubject")); cell.isValid())
                ASSERT_TRUE(Tab->FFamTaskContact->gtvTable->model()->setData(cell, Text()));
            break;
        case 4: // a contact cell, written at once
            if (const QModelIndex cell = AnyCell(QStringLiteral("colCompany")); cell.isValid())
                ASSERT_TRUE(Tab->FFamTaskContact->gtvTable->model()->setData(cell, Text()));
            break;
        default:
            Tab->SaveTaskContact();
            saved = true;
        }
        const TMemData& list = *Tab->FFamTaskContact->MemData();
        ASSERT_EQ(Keys(list).join(QLatin1Char(',')).toStdString(), expected.join(QLatin1Char(',')).toStdString());
        // Each contact as stored.
        TDataMgrContact contacts;
        contacts.LoadContact(cloud, expected);
        QStringList skip = hidden;
        for (const TMemField* f : contacts.MemData()->Fields())
            if (!list.FindField(f->FieldName()))
                skip << f->FieldName();
        QStringList listed;
        for (const TMemField* f : list.Fields())
            if (!contacts.MemData()->FindField(f->FieldName()))
                listed << f->FieldName();
        ASSERT_TRUE(SameRows(DataRows(list, skip + listed), DataRows(*contacts.MemData(), skip + listed)));
        if (saved) {
            TDataMgrTaskContact fresh;
            fresh.LoadTaskContact(cloud, QStringLiteral("T"));
            ASSERT_TRUE(SameRows(DataRows(list), DataRows(*fresh.MemData())));
        }
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(StoredContact(Key(cloud, i), QStringLiteral("MK1"), cloud), QStringLiteral("answer %1").arg(i));
    }
}

} // namespace
