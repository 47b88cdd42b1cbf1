#pragma once
// The rows a dataset holds as one text, for the property tests that compare
// a model after random steps with a fresh load of the same parameters: the
// order of the slots is the model's own business, the sorted rows are not;
// and what its views hear, for the tests that count a change's calls.
//
// Header only: it needs the platform layer, which the test library itself
// does not link.
#include "platform/MemData.h"

#include <QString>
#include <QStringList>

namespace TestSupport {

// What a dataset's views hear: "row" for each row call, "batch" for an
// update bracket's one call, "reorder" and "reload" for those.
struct TViewLog : IMemDataObserver {
    QStringList Events;
    void RowInserted(int) override { Events << QStringLiteral("row"); }
    void RowRemoved(int) override { Events << QStringLiteral("row"); }
    void RowChanged(int) override { Events << QStringLiteral("row"); }
    void Reordered() override { Events << QStringLiteral("reorder"); }
    void BatchChanged(const TMemDataBatch&) override { Events << QStringLiteral("batch"); }
    void ReloadStarting() override { Events << QStringLiteral("reload"); }
    void ReloadFinished(bool) override {}
    void BeginReset() override {}
    void EndReset() override {}
    void MemDataDestroyed(TMemData*) override {}
};

// Every held row as the fields' values joined by '|', sorted, one a line.
inline QString HeldRows(const TMemData& data, const QStringList& fields)
{
    QStringList rows;
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot)) {
        QStringList cells;
        for (const QString& f : fields)
            cells << data.SlotValue(slot, data.FieldByName(f)->Index()).toString();
        rows << cells.join('|');
    }
    rows.sort();
    return rows.join('\n');
}

} // namespace TestSupport
