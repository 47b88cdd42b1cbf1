/*
 * Gives each test its own set of program options and catches editors instead of showing them.
 * SetUp builds the options in the test's home folder and hands raw pointers to the global
 * accessors, then registers callbacks that move an opened edit manager into Opened or OpenedTasks.
 * Code under test reaches all this through those globals, and a test reads the result back from
 * the vectors or through Listed. TearDown takes the callbacks and pointers out again before the
 * base dismantles its own part, and that order must be kept.
 */
#pragma once
// The contact model fixture with what the contact workspace needs: the
// shared category model, the general, hidden and column-layout options of
// the program folder, a recording contact editor and contact-record
// editor, and small helpers to seed categories and read the grid.
#include "ContactModelFixture.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/ContactOpener.h"
#include "contacts/ui/Frame.ContactView.h"
#include "core/GeneralOptions.h"
#include "core/ListColumnOptions.h"
#include "core/UnvisibleOptions.h"
#include "forms/Form.ExAppIconForm.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "tasks/store/FormMgr.TaskEdit.h"
#include "tasks/ui/RecordEditors.h"

#include <QApplication>

namespace ContactWorkspaceTest {

using namespace ContactModelFixture;

// An open editor of a record, as the pools see it.
class TOpenEditor : public TFmExAppIcon {
public:
    explicit TOpenEditor(const QString& key) : FKey(key) {}
    QString GetEditGuid() const override { return FKey; }

private:
    QString FKey;
};

class TContactWorkspaceTest : public TContactModelTest {
protected:
    // Makes the category model available to the center; Categories() dereferences what this
    // factory yields, so it depends on this entry.
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmContactCategory] = &TDataMgrContactCategory::Factory;
    }
    void SetUp() override
    {
        TContactModelTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked before its results are used.
        if (HasFatalFailure())
            return;
        General = std::make_unique<TGeneralOptions>(Home.path());
        SetGeneralOptions(General.get());
        Unvisible = std::make_unique<TUnvisibleOptions>(Home.path());
        SetUnvisibleOptions(Unvisible.get());
        for (int l = 0; l < cllCount; ++l) {
            Layouts.emplace_back(NewColumnOptions(TColumnLayout(l), Home.path()));
            // Layouts owns the objects; growing it moves the unique_ptrs but not what they point
            // to, so the raw pointers stay valid.
            LayoutPointers[l] = Layouts.back().get();
        }
        SetColumnOptions(LayoutPointers);
        ContactOpener().RegisterShowForm([this](std::unique_ptr<TFormMgrContactEdit> edit) {
            Opened.push_back(std::move(edit));
        });
        ContactOpener().SetLog([](const QString&) {});
        RecordEditors().Register(TRecordEditor::ConnectList, [this](std::unique_ptr<TFormMgrTaskEdit> edit) {
            OpenedTasks.push_back(std::move(edit));
        });
    }
    void TearDown() override
    {
        // The callbacks capture this, so they go first; the caught edit managers are then
        // destroyed while the options are still installed.
        ContactOpener().RegisterShowForm({});
        ContactOpener().SetLog({});
        RecordEditors().Register(TRecordEditor::ConnectList, {});
        Opened.clear();
        OpenedTasks.clear();
        SetColumnOptions(nullptr);
        SetUnvisibleOptions(nullptr);
        SetGeneralOptions(nullptr);
        TContactModelTest::TearDown();
    }

    TDataMgrContactCategory& Categories() { return *Center->DataMgr<TDataMgrContactCategory>(dmContactCategory); }

    void SeedCategoryLink(const QString& key, const QString& contact, const QString& category, bool cloud = true)
    {
        SeedRow(QStringLiteral("ContactCategoryLink"),
                {{QStringLiteral("ContactCategoryLinkID"), key},
                 {QStringLiteral("ContactID"), contact},
                 {QStringLiteral("ContactCategoryID"), category},
                 {QStringLiteral("DeleteFlag"), 0},
                 {QStringLiteral("CreateDT"), OldStamp},
                 {QStringLiteral("UpdateDT"), OldStamp},
                 {QStringLiteral("ClientModify"), 0}},
                cloud);
    }

    // The contacts a grid lists, each as "1-KEY" / "0-KEY", sorted.
    static QStringList Listed(const TFamGrid& grid)
    {
        QStringList keys;
        const TMemData* data = grid.MemData();
        // A grid without data, or with data that is not active, counts as an empty list.
        if (!data || !data->Active())
            return keys;
        std::vector<int> rowSlots;
        data->CollectSlots(rowSlots);
        const int account = data->FieldByName(QStringLiteral("CloudAccount"))->Index();
        const int key = data->FieldByName(QStringLiteral("ContactID"))->Index();
        for (int slot : rowSlots)
            keys << (data->SlotInt64(slot, account) ? QStringLiteral("1-") : QStringLiteral("0-")) +
                        data->SlotText(slot, key);
        // Text order puts local before cloud, so A and L give 0-L, 1-A whatever order the grid
        // shows.
        keys.sort();
        return keys;
    }

    // Owned here and freed with the fixture, after TearDown has cleared the global pointers.
    std::unique_ptr<TGeneralOptions> General;
    std::unique_ptr<TUnvisibleOptions> Unvisible;
    std::vector<std::unique_ptr<TListColumnOptions>> Layouts;
    TListColumnOptions* LayoutPointers[cllCount] = {};
    std::vector<std::unique_ptr<TFormMgrContactEdit>> Opened;
    std::vector<std::unique_ptr<TFormMgrTaskEdit>> OpenedTasks;
    // No box ever waits for a click; a test reads what was asked.
    TScopedMessageBoxes Boxes;
};

} // namespace ContactWorkspaceTest
