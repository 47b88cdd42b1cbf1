#pragma once
// Rows written into a database file of the program with their large values'
// pages noted, so that a test can damage exactly the page of one value
// (TestSupport::DamagePage) as a failing disk does, and find that only a
// read of that value (or of a column stored after it) meets the damage.
#include "core/DataMgr.DMSQLite.h"
#include "platform/SqlCipher.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace DamagedRows {

// The first page of a table's or an index's b-tree (its root).
inline qint64 RootPage(const QString& AFile, const QString& AName)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    Platform::TSqlStatement st(db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = :t"));
    st.Bind(QStringLiteral("t"), AName);
    return st.Step() ? st.ColumnInt64(0) : 0;
}

// A large value of a record and the page in the middle of its overflow
// pages, which only a read of that value (or of a column stored after it)
// reads.
struct TLargeValue {
    QString File;      // as the writer was given it
    QString Table;
    QString KeyColumn;
    QString Key;
    QString Column;
    qint64 Page = 0;
};

// Writes rows into one database file and notes the pages each large value
// took. The file is vacuumed first and written in one transaction, so that
// every row takes new pages at the end of the file, in order: the overflow
// pages of its large value, with a few pages of the table's and indexes'
// trees around them.
class TRowWriter {
public:
    // AFile below AHome ("Data/Cloud/Knowledge.db"); AHome empty: AFile is
    // the path.
    TRowWriter(const QString& AHome, const QString& AFile, QList<TLargeValue>& AValues)
        : FFile(AFile), FValues(AValues)
    {
        FDb.Open(AHome.isEmpty() ? AFile : AHome + QLatin1Char('/') + AFile, TDMSQLite::DatabaseKey());
        FDb.ExecScript(QStringLiteral("VACUUM; BEGIN;"));
    }
    ~TRowWriter() { FDb.ExecScript(QStringLiteral("COMMIT;")); }
    TRowWriter(const TRowWriter&) = delete;
    TRowWriter& operator=(const TRowWriter&) = delete;

    // Inserts the row (column → value); the column named large holds the
    // large value.
    void Insert(const QString& ATable, const QVariantMap& ARow, const QString& AKeyColumn = {},
                const QString& ALarge = {})
    {
        QStringList columns, names;
        for (auto it = ARow.cbegin(); it != ARow.cend(); ++it) {
            columns << it.key();
            names << QLatin1Char(':') + it.key();
        }
        const qint64 before = PageCount();
        Platform::TSqlStatement st(FDb, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(ATable, columns.join(QStringLiteral(", ")),
                                                 names.join(QStringLiteral(", "))));
        QVariantMap params;
        for (auto it = ARow.cbegin(); it != ARow.cend(); ++it)
            params.insert(it.key(), it.value());
        st.BindAll(params);
        st.Execute();
        if (ALarge.isEmpty())
            return;
        const qint64 added = PageCount() - before;
        EXPECT_GE(added, 5) << ATable.toStdString() << ' ' << ARow.value(AKeyColumn).toString().toStdString();
        FValues.append({FFile, ATable, AKeyColumn, ARow.value(AKeyColumn).toString(), ALarge, before + (added + 1) / 2});
    }

private:
    qint64 PageCount()
    {
        Platform::TSqlStatement st(FDb, QStringLiteral("PRAGMA page_count"));
        return st.Step() ? st.ColumnInt64(0) : 0;
    }

    QString FFile;
    QList<TLargeValue>& FValues;
    Platform::TSqlDatabase FDb;
};

} // namespace DamagedRows
