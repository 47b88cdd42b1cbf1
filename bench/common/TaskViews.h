#pragma once
// Task data and loads that several task view benchmarks measure against:
// the day view's 100,000-task account (the day page's show and the day
// quadrants' split load read the same rows) and the work breakdown's load
// of a model no view watches (the side the work-breakdown list and the
// schedule are set against). Keeping them here keeps those figures
// comparable across the benchmarks.
#include "common/BenchClock.h"

#include "core/DataMgr.DMSQLite.h"
#include "core/SQLite.Base.h"
#include "tasks/store/DataMgr.ProjectWBS.h"

#include <QDateTime>

#include <chrono>
#include <stdexcept>

namespace BenchSupport {

// count next actions and others with dates spread over three weeks around
// day (a third without a start), kinds, statuses and quadrants mixed.
inline void InsertDayTasks(TDMSQLite& db, int count, const QDateTime& day)
{
    db.SQLExce(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :count) "
            "INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, StartDT, "
            "ScheduleDT, EndDT, Quadrant, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify) "
            "SELECT hex(randomblob(16)), 'Task ' || i, CASE i % 7 WHEN 0 THEN 3 WHEN 1 THEN 5 WHEN 2 THEN 7 "
            "WHEN 3 THEN 10 WHEN 4 THEN 2 ELSE 6 END, 2, 1 + i % 6, 0, "
            "CASE WHEN i % 3 = 0 THEN NULL ELSE :day + (i % 21 - 10) * 86400 + i % 86400 END, "
            "CASE WHEN i % 5 = 0 THEN :day + (i % 13 - 6) * 86400 END, "
            "CASE WHEN i % 4 = 0 THEN :day + (i % 9 - 4) * 86400 END, i % 5, i, 0, :day, :day, 0 FROM n"),
        {{QStringLiteral("count"), count}, {QStringLiteral("day"), DateTimeToSeconds(day)}});
}

// Seconds of the active work breakdown's load of the cloud account into a
// model of its own; throws unless it holds rows rows.
inline double WbsModelLoad(int rows)
{
    TDataMgrProjectWBS model;
    const auto start = std::chrono::steady_clock::now();
    model.LoadTask(true, StatusSetActive);
    const double seconds = Since(start);
    if (model.MemData()->RecordCount() != rows)
        throw std::runtime_error("the model did not load every row");
    return seconds;
}

} // namespace BenchSupport
