#pragma once
// The raw side of the task view benchmarks: a view's statement stepped with
// every column of Task read into typed memory (texts as QString, numbers as
// 64-bit integers and doubles), nothing else.
#include "platform/SqlCipher.h"
#include "tasks/store/SQLite.Task.h"

#include <array>
#include <vector>

namespace TaskRawRows {

// One row as the raw loop keeps it.
struct TRawRow {
    std::array<QString, TSQLiteTaskCursor::ColumnCount> Texts;
    std::array<qint64, TSQLiteTaskCursor::ColumnCount> Numbers{};
    std::array<bool, TSQLiteTaskCursor::ColumnCount> Null{};
    double InMoney = 0;
    double OutMoney = 0;
};

inline bool IsText(int column)
{
    using C = TSQLiteTaskCursor;
    switch (column) {
    case C::colTaskID: case C::colSubject: case C::colContext: case C::colTag: case C::colRemark:
    case C::colEnergy: case C::colParentID: case C::colContactID: case C::colContactName: case C::colRemindID:
    case C::colConnectContactID: return true;
    default: return false;
    }
}

// Reads the statement's current row into row.
inline void ReadRow(Platform::TSqlStatement& st, TRawRow& row)
{
    for (int c = 0; c < TSQLiteTaskCursor::ColumnCount; ++c) {
        row.Null[size_t(c)] = st.ColumnIsNull(c);
        if (row.Null[size_t(c)])
            continue;
        if (c == TSQLiteTaskCursor::colInMoney)
            row.InMoney = st.ColumnDouble(c);
        else if (c == TSQLiteTaskCursor::colOutMoney)
            row.OutMoney = st.ColumnDouble(c);
        else if (IsText(c))
            row.Texts[size_t(c)] = st.ColumnText(c);
        else
            row.Numbers[size_t(c)] = st.ColumnInt64(c);
    }
}

// Steps the statement (SELECT TSQLiteTask::FieldList() ...) to its end,
// reading every row into one row's memory; returns the rows read.
inline qint64 ReadEachRow(Platform::TSqlStatement& st)
{
    TRawRow row;
    qint64 rows = 0;
    while (st.Step()) {
        ReadRow(st, row);
        ++rows;
    }
    return rows;
}

// Steps the statement (SELECT TSQLiteTask::FieldList() ...) to its end,
// appending its rows to kept.
inline void ReadRows(Platform::TSqlStatement& st, std::vector<TRawRow>& kept)
{
    while (st.Step())
        ReadRow(st, kept.emplace_back());
}

} // namespace TaskRawRows
