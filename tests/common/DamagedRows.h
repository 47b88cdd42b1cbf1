#pragma once
// Rows written into a database file of the program with their large values'
// pages noted, so that a test can damage exactly the page of one value
// (TestSupport::DamagePage) as a failing disk does, and find that only a
// read of that value (or of a column stored after it) meets the damage; the
// page of a table's tree that holds a row; and an account's tasks shaped
// like a user's, for the repair of a damaged task table.
#include "core/DataMgr.DMSQLite.h"
#include "platform/SqlCipher.h"
#include "TestSupport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <limits>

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

// The rowid of each row a statement reads, without the indexes; the rows it
// cannot read are not listed.
inline QList<qint64> ReadableRows(Platform::TSqlDatabase& ADb, const QString& ATable, const QList<qint64>& ARows)
{
    QList<qint64> readable;
    Platform::TSqlStatement st(ADb, QStringLiteral("SELECT rowid FROM \"%1\" NOT INDEXED WHERE rowid = :r").arg(ATable));
    for (const qint64 row : ARows) {
        try {
            st.Reset();
            st.BindInt64(1, row);
            if (st.Step())
                readable << row;
        } catch (const Platform::TSqlError&) {
        }
    }
    st.Reset();
    return readable;
}

// The leaf of a table's tree that holds the row: of the pages whose damage
// hides the row from a read of the table, the one that hides the fewest
// rows. Found by damaging each page in turn (damage undone: DamagePage
// flips the page's bytes); ARows answers the rows that leaf holds.
inline qint64 LeafPage(const QString& AFile, const QString& ATable, qint64 ARowId, QList<qint64>* ARows = nullptr)
{
    QList<qint64> all;
    qint64 pages = 0;
    {
        Platform::TSqlDatabase db;
        db.Open(AFile, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement st(db, QStringLiteral("SELECT rowid FROM \"%1\" ORDER BY rowid").arg(ATable));
        while (st.Step())
            all << st.ColumnInt64(0);
        Platform::TSqlStatement count(db, QStringLiteral("PRAGMA page_count"));
        pages = count.Step() ? count.ColumnInt64(0) : 0;
    }
    qint64 leaf = 0;
    qsizetype hidden = std::numeric_limits<qsizetype>::max();
    for (qint64 page = 2; page <= pages; ++page) {
        TestSupport::DamagePage(AFile, page);
        // (A page of the schema: the file does not open, or no statement
        // runs.)
        try {
            Platform::TSqlDatabase db;
            db.Open(AFile, TDMSQLite::DatabaseKey());
            if (ReadableRows(db, ATable, {ARowId}).isEmpty()) {
                const QList<qint64> readable = ReadableRows(db, ATable, all);
                if (all.size() - readable.size() < hidden) {
                    hidden = all.size() - readable.size();
                    leaf = page;
                    if (ARows) {
                        ARows->clear();
                        for (const qint64 row : all)
                            if (!readable.contains(row))
                                *ARows << row;
                    }
                }
            }
        } catch (const Platform::TSqlError&) {
        }
        TestSupport::DamagePage(AFile, page);
    }
    return leaf;
}

// An account's tasks shaped like a user's, in a task database of the
// program (its schema upgraded): the folders 工作 and 家庭; in 工作 the
// project 年度报告 with tasks, delegations and awaited items and the meeting
// 周会; in 家庭 the project 搬家 with ten tasks; inbox items, notes and tasks
// at the top level; a few tasks of 年度报告 in the recycle bin. ARows rows
// in all (at least 120). 搬家 is written between two runs of forty rows of
// the top level, its tasks after them, so that no leaf of the table holds
// 搬家 and one of its tasks, nor another folder or project.
struct TTaskTree {
    QString Project;        // the key of 搬家
    qint64 ProjectRow = 0;  // its rowid
    QStringList ProjectTasks; // the subjects of its ten tasks, in order
    QStringList Keys;       // every key, in rowid order
};

inline TTaskTree WriteTaskTree(const QString& AFile, int ARows = 264)
{
    TTaskTree tree;
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    db.ExecScript(QStringLiteral("BEGIN;"));
    Platform::TSqlStatement insert(
        db, QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Context, Flagging, Status, "
                           "CompletedPercent, EstimatedTime, StartDT, ScheduleDT, Quadrant, Tag, Remark, RemindCheck, "
                           "PreRemindMinute, Energy, ParentID, OrderIndex, ContactID, ContactName, DeleteFlag, CreateDT, "
                           "UpdateDT, ClientModify, RemindID, ConnectContactID) VALUES (:k, :s, :g, 2, :c, 0, :st, 0, 60, "
                           ":start, :due, :q, '', :r, 0, 0, '', :p, :o, '', '', :d, 1765000000, 1765000100, 1, '', '')"));
    QHash<QString, int> children;
    const auto add = [&](const QString& ASubject, int AKind, const QString& AParent, int ADeleteFlag = 0) {
        const int n = int(tree.Keys.size()) + 1;
        const QString key = QStringLiteral("%1-7D3A-4B2C-9E1F-%2")
                                .arg(quint32(n * 2654435761u), 8, 16, QLatin1Char('0'))
                                .arg(quint64(n) * 40503u, 12, 16, QLatin1Char('0'))
                                .toUpper();
        insert.Reset();
        insert.Bind(QStringLiteral("k"), key);
        insert.Bind(QStringLiteral("s"), ASubject);
        insert.Bind(QStringLiteral("g"), AKind);
        insert.Bind(QStringLiteral("c"), n % 3 == 0 ? QStringLiteral("电脑") : QString());
        insert.Bind(QStringLiteral("st"), n % 4 == 0 ? 2 : 1);
        insert.Bind(QStringLiteral("start"), n % 2 == 0 ? QVariant(qint64(1765000000) + n * 3600) : QVariant());
        insert.Bind(QStringLiteral("due"), n % 5 == 0 ? QVariant(qint64(1766000000) + n * 3600) : QVariant());
        insert.Bind(QStringLiteral("q"), n % 5);
        insert.Bind(QStringLiteral("r"), QStringLiteral("记下的细节：%1，这一项要在月底前处理完，别忘了先问清楚。").arg(ASubject));
        insert.Bind(QStringLiteral("p"), AParent.isEmpty() ? QVariant() : QVariant(AParent));
        insert.Bind(QStringLiteral("o"), ++children[AParent]);
        insert.Bind(QStringLiteral("d"), ADeleteFlag);
        insert.Execute();
        tree.Keys << key;
        return key;
    };
    // The top level as a user fills it: inbox items, tasks, notes.
    int filler = 0;
    const auto topLevel = [&](int ACount) {
        for (int i = 0; i < ACount; ++i) {
            ++filler;
            const int kind = filler % 5 == 0 ? 8 : filler % 2 == 0 ? 4 : 6;
            add((kind == 4 ? QStringLiteral("想法%1") : kind == 8 ? QStringLiteral("备忘%1") : QStringLiteral("待办%1")).arg(filler),
                kind, {});
        }
    };
    const QString work = add(QStringLiteral("工作"), 1, {});
    const QString home = add(QStringLiteral("家庭"), 1, {});
    const QString report = add(QStringLiteral("年度报告"), 2, work);
    add(QStringLiteral("周会"), 3, work);
    topLevel(40);
    tree.Project = add(QStringLiteral("搬家"), 2, home);
    tree.ProjectRow = db.LastInsertRowId();
    topLevel(40);
    for (const char* task : {"打包书籍", "联系搬家公司", "退还旧房钥匙", "办理宽带迁移", "更新快递地址", "清洁新房", "购买收纳箱",
                             "通知亲友新地址", "转移水电燃气", "整理旧衣物"}) {
        tree.ProjectTasks << QString::fromUtf8(task);
        add(QString::fromUtf8(task), 6, tree.Project);
    }
    for (int n = 1; tree.Keys.size() < ARows; ++n) {
        if (n % 4 == 0)
            topLevel(1);
        else
            add(QStringLiteral("报告事项%1").arg(n), n % 7 == 0 ? 7 : n % 11 == 0 ? 5 : 6, report, n % 29 == 0 ? 1 : 0);
    }
    db.ExecScript(QStringLiteral("COMMIT;"));
    return tree;
}

} // namespace DamagedRows
