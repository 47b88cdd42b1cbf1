#include "tasks/store/DataMgr.Quadrant.h"

#include "core/SQLite.Base.h"
#include "core/TextTools.h"
#include "platform/SqlCipher.h"

#include <stdexcept>

using TaskRules::ExtraColumn;

TDataMgrQuadrant::TDataMgrQuadrant(int quadrant, const QDateTime& beginDate, const QDateTime& endDate)
    : FQuadrant(quadrant), FBeginDate(beginDate), FEndDate(endDate)
{
    if (quadrant < 1 || quadrant > 4)
        throw std::invalid_argument("A quadrant model holds quadrant 1, 2, 3 or 4");
    FGTDTypeSet = GTDTypesNextAction;
    FBlankParentIsRoot = false;
    FLeavingRowsDropped = true;
    FDragListsWhole = true;
}

// ---------------------------------------------------------------- placement

bool TDataMgrQuadrant::HoldsQuadrant(int quadrant) const
{
    if (FQuadrant == 4)
        return quadrant != 1 && quadrant != 2 && quadrant != 3;
    return quadrant == FQuadrant;
}

// ---------------------------------------------------------------- loads

TTaskSelect TDataMgrQuadrant::OwnSelect(const TTaskSelect& select) const
{
    TTaskSelect own = select;
    if (FQuadrant == 4) {
        // NULL and every value but 1 to 3 read as "no quadrant".
        own.And(QStringLiteral("(Quadrant IS NULL OR Quadrant NOT IN (:DayQuadrant1, :DayQuadrant2, "
                               ":DayQuadrant3))"),
                {{QStringLiteral("DayQuadrant1"), 1}, {QStringLiteral("DayQuadrant2"), 2},
                 {QStringLiteral("DayQuadrant3"), 3}});
    } else {
        own.And(QStringLiteral("Quadrant = :DayQuadrant"), {{QStringLiteral("DayQuadrant"), FQuadrant}});
    }
    return own;
}

void TDataMgrQuadrant::LoadSelect(bool cloudAccount, const TTaskSelect& select)
{
    // Reactions kept while the model was busy are older than what the load
    // reads: they go first, so none of them is applied over the new rows.
    FlushDeferred();
    LoadSelects({{cloudAccount, OwnSelect(select)}});
}

void TDataMgrQuadrant::LoadSelectSplit(bool cloudAccount, const TTaskSelect& select,
                                       const std::array<TDataMgrQuadrant*, 4>& models)
{
    // The model of each quadrant 1 to 4: the stored value as LoadSelect's
    // conditions read it (1 to 3 their own, anything else the fourth).
    std::array<int, 5> modelOf{-1, -1, -1, -1, -1};
    std::vector<TDataMgrTaskBase*> bases;
    for (size_t i = 0; i < models.size(); ++i) {
        TDataMgrQuadrant* m = models[i];
        if (modelOf[size_t(m->FQuadrant)] >= 0)
            throw std::invalid_argument("A split load fills each quadrant once");
        modelOf[size_t(m->FQuadrant)] = int(i);
        m->FlushDeferred();
        // Each quadrant reacts as a load of its own would have read it.
        m->SetScope({{cloudAccount, m->OwnSelect(select)}});
        bases.push_back(m);
    }
    constexpr int routeColumn = ExtraColumn;
    LoadSplitSelect(cloudAccount, select, bases,
                    QStringLiteral("CASE WHEN V.Quadrant IN (1, 2, 3) THEN V.Quadrant ELSE 4 END"),
                    [&modelOf](Platform::TSqlStatement& statement) {
                        const qint64 quadrant = statement.ColumnInt64(routeColumn);
                        return quadrant >= 1 && quadrant <= 4 ? modelOf[size_t(quadrant)] : -1;
                    });
}

void TDataMgrQuadrant::Clear()
{
    ClearScope();
    SetBeforePostAttached(false);
    {
        TDetachScope detach(*this);
        CreateMemData(false);
    }
    SetBeforePostAttached(true);
}

bool TDataMgrQuadrant::Busy() const
{
    return FMemData->Active() && (FMemData->InHook() || FMemData->State() != dsBrowse);
}

// ---------------------------------------------------------------- write-through

void TDataMgrQuadrant::DoBeforePost()
{
    TDataMgrTaskBase::DoBeforePost();
    if (PostingNewRow())
        throw std::invalid_argument("A quadrant takes no new rows");
    WriteThrough();
    // The announcement skipped this model; a row the edit took out of this
    // quadrant or the view's scope leaves once the post is over.
    if (!InScope(TTaskRowValues::FromCurrent(*FMemData))) {
        React([this, cloudAccount = FCloudAccount->AsBoolean(), taskID = FTaskID->AsString()] {
            Reconcile(cloudAccount, {taskID});
        });
    }
}
