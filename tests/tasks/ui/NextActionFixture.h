#pragma once
// The next-action list, its panes and the notes workspace under test: the
// task-lists fixture with the real next-action and notes models in their
// slots. Frames are shown in plain windows; rows are read back from the
// databases.
#include "TaskListsFixture.h"

#include "core/ListColumnOptions.h"
#include "tasks/store/DataMgr.NextAction.h"
#include "tasks/store/DataMgr.Notandum.h"
#include "tasks/ui/Frame.NextActionView.h"
#include "tasks/ui/Frame.NotandumView.h"

#include <QHeaderView>

namespace NextActionFixture {

using namespace TaskListsFixture;

// The keys of the rows a grid shows (group rows left out), sorted; "c:" or
// "l:" before each for its account.
inline QString ShownKeysOf(const TFamTaskGrid& grid)
{
    QStringList keys;
    const QAbstractItemModel* model = grid.gtvTable->model();
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            if (grid.gtvTable->IsGroupRow(index)) {
                walk(index);
                continue;
            }
            if (const auto row = grid.RowOfSlot(grid.Presenter()->SlotOfIndex(index)))
                keys << (row->CloudAccount ? QStringLiteral("c:") : QStringLiteral("l:")) + row->TaskID;
        }
    };
    walk({});
    keys.sort();
    return keys.join(QLatin1Char(' '));
}

class TNextActionTest : public TTaskListsTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        TTaskListsTest::Configure(hooks);
        hooks.Factories[dmNextAction] = &TDataMgrNextAction::Factory;
        hooks.Factories[dmNotandum] = &TDataMgrNotandum::Factory;
    }

    TDataMgrNextAction& Next() { return *Center->DataMgr<TDataMgrNextAction>(dmNextAction); }
    TDataMgrNotandum& Notes() { return *Center->DataMgr<TDataMgrNotandum>(dmNotandum); }

    // A next-action list shown and set up as the workspace does it.
    std::unique_ptr<TFamNextAction> ShownList()
    {
        auto frame = std::make_unique<TFamNextAction>();
        frame->InitFrameState();
        frame->resize(1200, 500);
        frame->show();
        return frame;
    }

    static QString ShownKeys(const TFamTaskGrid& grid) { return ShownKeysOf(grid); }

    // Selects the rows of the keys (cloud account unless "l:" leads) and
    // focuses the last.
    static void SelectKeys(TFamTaskGrid& grid, const QStringList& keys)
    {
        const QAbstractItemModel* model = grid.gtvTable->model();
        grid.gtvTable->selectionModel()->clearSelection();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                if (grid.gtvTable->IsGroupRow(index)) {
                    walk(index);
                    continue;
                }
                const auto row = grid.RowOfSlot(grid.Presenter()->SlotOfIndex(index));
                if (!row)
                    continue;
                const QString name = (row->CloudAccount ? QString() : QStringLiteral("l:")) + row->TaskID;
                if (keys.contains(name))
                    grid.gtvTable->selectionModel()->setCurrentIndex(
                        index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        };
        walk({});
    }

    // The captions of the columns the view shows, in view order.
    static QString ShownColumns(const TFamTaskGrid& grid)
    {
        QStringList names;
        for (const int column : grid.Columns()->Order()) {
            const int section = grid.Columns()->SectionOf(column);
            if (section >= 0 && !grid.gtvTable->header()->isSectionHidden(section))
                names << grid.Columns()->Column(column).Name.mid(3);
        }
        return names.join(QLatin1Char(' '));
    }
};

} // namespace NextActionFixture
