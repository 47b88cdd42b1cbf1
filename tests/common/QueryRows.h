#pragma once
// The rows a query answers as texts, every column's text joined by '|' and
// NULL shown as "<null>": the store tests compare whole tables before and
// after an operation with them.
//
// Header only: it needs the core layer, which the test library itself does
// not link.
#include "core/DataMgr.DMSQLite.h"
#include "core/SQLite.Query.h"

#include <QStringList>

namespace TestSupport {

inline QStringList QueryRows(TDMSQLite& db, const QString& select)
{
    QStringList rows;
    db.SQLStream(select, {}, [&rows](Platform::TSqlStatement& st) {
        QStringList values;
        for (int i = 0; i < st.ColumnCount(); ++i)
            values << (st.ColumnIsNull(i) ? QStringLiteral("<null>") : st.ColumnText(i));
        rows << values.join(QLatin1Char('|'));
    });
    return rows;
}

// The same read through the program's own query class (the fields' texts
// as the stores read them), one row a line.
inline QString QueryFieldText(TDMSQLite& db, const QString& select)
{
    TSQLiteQuery q;
    db.SQLOpen(q, select);
    QStringList lines;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList values;
        for (int i = 0; i < q.FieldCount(); ++i)
            values << (q.Field(i)->IsNull() ? QStringLiteral("<null>") : q.Field(i)->AsString());
        lines << values.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace TestSupport
