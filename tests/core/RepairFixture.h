/*
 * Builds encrypted test databases with repeatable contents and reads them back as lines that can
 * be compared. MakeHome comes first: it installs the folder, lets the upgrades bring the two cloud
 * databases to their schema, and only then inserts rows, appending what the writers note to the
 * caller's list. WritePeople and MakeLocalTasks fill task databases further, and the tables
 * WritePeople inserts into must already exist. Keys, texts, blobs and stamps come from counters
 * and constants, never from the clock or a random source, so two runs give the same values. Dump,
 * SchemaPages and RowId open a file directly with the program's key, without TDMSQLite, so they
 * see it without the program's own opening steps.
 */
#pragma once
// A program folder for the repair tests: installed from the shipped files,
// its cloud account's databases upgraded as a start leaves them (with the
// start's indexes), and records with large values written into them, each
// value's pages noted (DamagedRows.h) so that a test damages exactly one;
// and readers that compare two files row by row from outside the program.
#include "core/AppPaths.h"
#include "core/recovery/DamageRecord.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/DataMgr.Upgrade.h"
#include "AccountFixture.h"
#include "DamagedRows.h"
#include "DatabaseFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace RepairFixture {

using AccountFixture::Integrity;
using DamagedRows::RootPage;
using DamagedRows::TLargeValue;

// About ABytes of a document's HTML.
inline QString Body(const QString& ATitle, int ABytes)
{
    QString html = QStringLiteral("<html><body><h1>") + ATitle + QStringLiteral("</h1>");
    // The size is measured in UTF-8 on each round, since a Chinese character takes three bytes
    // there but one QChar. The loop stops at the first paragraph that reaches ABytes, so the
    // result is never shorter than asked and usually runs over by part of a paragraph and the
    // closing tags. The paragraph number keeps the paragraphs from being identical.
    for (int n = 1; html.toUtf8().size() < ABytes; ++n)
        html += QStringLiteral("<p>第%1段：把这件事从头到尾又想了一遍，记下来，免得以后忘记。</p>").arg(n);
    return html + QStringLiteral("</body></html>");
}

// Fills ACount bytes from a 32-bit xorshift generator, so that a blob looks random yet is the same
// on every run. One seed gives one sequence: a shorter result is the beginning of a longer one.
inline QByteArray Bytes(int ASeed, int ACount)
{
    QByteArray bytes(ACount, '\0');
    // The state must not be zero, because xorshift would then give zeros for ever. The small seeds
    // used here, added to this constant, stay far from the wrap to zero.
    quint32 x = 2463534242u + quint32(ASeed);
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the lowest byte of each 32-bit state is kept.
        b = char(x);
    }
    return bytes;
}

// Adds the columns of a row that has nothing left to send: not deleted, fixed stamps and
// ClientModify 0. The map is taken by value, so the caller's copy stays as it was; a column
// already in it under one of these names is overwritten.
inline QVariantMap Synchronised(QVariantMap ARow)
{
    ARow.insert(QStringLiteral("DeleteFlag"), 0);
    ARow.insert(QStringLiteral("CreateDT"), 1765000000);
    ARow.insert(QStringLiteral("UpdateDT"), 1765000100);
    ARow.insert(QStringLiteral("ClientModify"), 0);
    return ARow;
}

// Only puts the path together; nothing here checks that the file exists. LocalFile is the same for
// the local account.
inline QString CloudFile(const QString& AHome, const char* AName)
{
    return AccountFixture::AccountFolder(AHome, true) + QLatin1Char('/') + QLatin1String(AName);
}

// Installs the folder and writes the cloud account's records; their large
// values are added to AValues (File: the database's path).
inline void MakeHome(const QString& AHome, QList<TLargeValue>& AValues)
{
    AccountFixture::InstallHome(AHome);
    // Declared outside the block below so that it outlives both upgrades.
    DatabaseFixture::TFakeAdapters adapters;
    {
        // The block ends both TDMSQLite objects before the row writers open the same files.
        TDMSQLite task;
        task.Connect(CloudFile(AHome, "Task.db"), true);
        UpgradeTaskDatabase(task);
        TDMSQLite knowledge;
        knowledge.Connect(CloudFile(AHome, "Knowledge.db"), true);
        UpgradeKnowledgeDatabase(knowledge);
    }
    {
        DamagedRows::TRowWriter writer({}, CloudFile(AHome, "Knowledge.db"), AValues);
        const struct {
            const char* Key;
            // Null for a document at the top level; it becomes an invalid QVariant below, not an
            // empty text. K1-1 and K1-2 hang under K1, which is listed, and so inserted, before
            // them.
            const char* Parent;
            int Order;
            int Bytes;
        } documents[] = {{"K1", nullptr, 1, 14000}, {"K1-1", "K1", 1, 22000}, {"K1-2", "K1", 2, 9000}, {"K2", nullptr, 2, 30000}};
        for (const auto& d : documents)
            writer.Insert(QStringLiteral("Knowledge"),
                          Synchronised({{"KnowledgeID", QLatin1String(d.Key)},
                                        {"Subject", QStringLiteral("文档") + QLatin1String(d.Key)},
                                        {"RemarkText", Body(QLatin1String(d.Key), d.Bytes)},
                                        {"ParentID", d.Parent ? QVariant(QLatin1String(d.Parent)) : QVariant()},
                                        {"OrderIndex", d.Order},
                                        {"ImageIndex", 25},
                                        {"DocType", 0},
                                        {"Encrypte", 0}}),
                          QStringLiteral("KnowledgeID"), QStringLiteral("RemarkText"));
        // The two entries lie one day apart (1765086400 and 1765172800) and ask for 15000 and
        // 18000 bytes of text, so their large values differ in length.
        for (int d = 1; d <= 2; ++d)
            writer.Insert(QStringLiteral("Diary"),
                          Synchronised({{"DiaryID", QStringLiteral("D%1").arg(d)},
                                        {"DiaryDT", 1765000000 + d * 86400},
                                        {"Subject", QStringLiteral("日记D%1").arg(d)},
                                        {"RemarkText", Body(QStringLiteral("日记"), 12000 + d * 3000)},
                                        {"Encrypt", 0}}),
                          QStringLiteral("DiaryID"), QStringLiteral("RemarkText"));
    }
    {
        DamagedRows::TRowWriter writer({}, CloudFile(AHome, "Task.db"), AValues);
        // The task itself has no large value, so no key column or value column is passed; its long
        // text is in the TaskSummary row below, tied to it by TaskID.
        writer.Insert(QStringLiteral("Task"), Synchronised({{"TaskID", "T1"},
                                                            {"Subject", QStringLiteral("任务T1")},
                                                            {"GTDType", 6},
                                                            {"Status", 1},
                                                            {"OrderIndex", 1}}));
        writer.Insert(QStringLiteral("TaskSummary"),
                      Synchronised({{"TaskSummaryID", "S-T1"}, {"TaskID", "T1"}, {"SummaryText", Body(QStringLiteral("总结"), 15000)}}),
                      QStringLiteral("TaskSummaryID"), QStringLiteral("SummaryText"));
        // Each contact is spread over three tables joined by ContactID. The remarks ask for 13000
        // and 15000 bytes, and the photos are 16000 bytes each, made from the seeds 1 and 2.
        for (int c = 1; c <= 2; ++c) {
            const QString key = QStringLiteral("C%1").arg(c);
            writer.Insert(QStringLiteral("ContactMain"), Synchronised({{"ContactID", key},
                                                                       {"FullName", QStringLiteral("联系人") + key},
                                                                       {"Star", 1},
                                                                       {"BirthdayLunar", 0},
                                                                       {"BirthdayRemind", 0}}));
            writer.Insert(QStringLiteral("ContactRemark"),
                          Synchronised({{"ContactRemarkID", QStringLiteral("R-") + key},
                                        {"ContactID", key},
                                        {"RemarkText", Body(QStringLiteral("备注"), 11000 + c * 2000)}}),
                          QStringLiteral("ContactRemarkID"), QStringLiteral("RemarkText"));
            // Not passed through Synchronised, which would add a DeleteFlag that this row does not
            // have; the other stamps are therefore written out.
            writer.Insert(QStringLiteral("ContactImage"),
                          {{"ContactID", key},
                           {"ImageFileName", QStringLiteral("照片%1.png").arg(c)},
                           {"ImageFileBlob", Bytes(c, 16000)},
                           {"CreateDT", 1765000000},
                           {"UpdateDT", 1765000100},
                           {"ClientModify", 0}},
                          QStringLiteral("ContactID"), QStringLiteral("ImageFileBlob"));
        }
        // The seeds 11 and 12 keep these pictures different from the contacts' photos, so no two
        // blobs in the file are alike.
        for (int d = 1; d <= 2; ++d)
            writer.Insert(QStringLiteral("Dream"), Synchronised({{"DreamID", QStringLiteral("DR%1").arg(d)},
                                                                 {"Subject", QStringLiteral("梦想%1").arg(d)},
                                                                 {"Picture", Bytes(10 + d, 18000)},
                                                                 {"PictureFile", QStringLiteral("梦想%1.png").arg(d)},
                                                                 {"Status", 0},
                                                                 {"OrderIndex", d}}),
                          QStringLiteral("DreamID"), QStringLiteral("Picture"));
    }
}

// A key as the program makes them, of a kind (its first letters) and a
// number.
inline QString Key(const char* AKind, int AN)
{
    // The product wraps at 32 bits and its remainder gives six hex digits, which scatters
    // neighbouring numbers; the last group is the number times 977, which by itself keeps the keys
    // of one kind apart. For kind G and number 1 the parts are ebcafc and 3d1, giving
    // GEBCAFC-1F2E-4D3C-8B4A-0000000003D1.
    return QStringLiteral("%1%2-1F2E-4D3C-8B4A-%3")
        .arg(QLatin1String(AKind))
        .arg(quint32(AN * 2246822519u) % 0xFFFFFFu, 6, 16, QLatin1Char('0'))
        .arg(quint64(AN) * 977u, 12, 16, QLatin1Char('0'))
        .toUpper();
}

// What a user keeps beside the tasks of a task database: ACount contacts,
// each with phones, a photo, a remark and a category, and ACount tasks,
// each with a summary, every fourth one recurring. Synchronised
// (ClientModify 0), so that a server may hold them.
inline void WritePeople(const QString& AFile, int ACount = 20)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    // One transaction holds all the rows, so they appear together at the COMMIT at the end instead
    // of each statement committing by itself.
    db.ExecScript(QStringLiteral("BEGIN;"));
    // Prepares, binds and runs one statement. The map's names go without the colon that the SQL
    // puts before them.
    const auto exec = [&](const QString& ASql, const QVariantMap& AParams) {
        Platform::TSqlStatement st(db, ASql);
        st.BindAll(AParams);
        st.Execute();
    };
    // The values of DeleteFlag, CreateDT, UpdateDT and ClientModify, in that order, pasted in as
    // SQL text. An INSERT below without a column list depends on these being the table's last four
    // columns and on the order of those before them, so a column added to such a table must be
    // added here too.
    const QString stamps = QStringLiteral("0, 1765000000, 1765000100, 0");
    for (int g = 1; g <= 3; ++g)
        exec(QStringLiteral("INSERT INTO ContactCategory VALUES (:k, :s, NULL, :o, %1)").arg(stamps),
             {{"k", Key("G", g)}, {"s", QStringLiteral("圈子%1").arg(g)}, {"o", g}});
    // The keys depend on n alone, so a second call on the same file would produce the same keys
    // again.
    for (int n = 1; n <= ACount; ++n) {
        const QString contact = Key("C", n);
        exec(QStringLiteral("INSERT INTO ContactMain (ContactID, FirstName, LastName, FullName, Company, Star, BirthdayLunar, "
                            "BirthdayRemind, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :f, :l, :n, :c, 1, 0, 0, %1)")
                 .arg(stamps),
             {{"k", contact}, {"f", QStringLiteral("小%1").arg(n)}, {"l", QStringLiteral("王")},
              {"n", QStringLiteral("王小%1").arg(n)}, {"c", QStringLiteral("星辰科技")}});
        // This table and ContactImage are written without a DeleteFlag, so the shared stamps do
        // not fit and three values are spelled out. The number is padded to four digits: contact 7
        // gets 13900000007.
        exec(QStringLiteral("INSERT INTO ContactPhone (ContactID, MobilePhone, CompanyEmail, CreateDT, UpdateDT, ClientModify) "
                            "VALUES (:k, :m, :e, 1765000000, 1765000100, 0)"),
             {{"k", contact}, {"m", QStringLiteral("1390000%1").arg(n, 4, 10, QLatin1Char('0'))},
              {"e", QStringLiteral("wang%1@example.com").arg(n)}});
        // The size grows with n, from 6097 bytes for the first contact to 7940 for the twentieth,
        // so that the photos differ in length as well as in content.
        exec(QStringLiteral("INSERT INTO ContactImage (ContactID, ImageFileName, ImageFileBlob, CreateDT, UpdateDT, ClientModify) "
                            "VALUES (:k, :f, :b, 1765000000, 1765000100, 0)"),
             {{"k", contact}, {"f", QStringLiteral("王小%1.jpg").arg(n)}, {"b", Bytes(100 + n, 6000 + 97 * n)}});
        exec(QStringLiteral("INSERT INTO ContactRemark VALUES (:k, :c, :t, %1)").arg(stamps),
             {{"k", Key("R", n)}, {"c", contact}, {"t", QStringLiteral("<p>认识于%1年的展会，喜欢喝茶。</p>").arg(2000 + n).repeated(3)}});
        // The remainder plus one stays within the three categories made above: contacts 1, 2 and 3
        // go to categories 2, 3 and 1.
        exec(QStringLiteral("INSERT INTO ContactCategoryLink VALUES (:k, :c, :g, %1)").arg(stamps),
             {{"k", Key("L", n)}, {"c", contact}, {"g", Key("G", n % 3 + 1)}});
        const QString task = Key("T", n);
        exec(QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, OrderIndex, "
                            "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, 6, 2, 1, 0, :o, %1)")
                 .arg(stamps),
             {{"k", task}, {"s", QStringLiteral("拜访王小%1").arg(n)}, {"o", 100 + n}});
        exec(QStringLiteral("INSERT INTO TaskSummary VALUES (:k, :t, :s, %1)").arg(stamps),
             {{"k", Key("S", n)}, {"t", task}, {"s", QStringLiteral("第%1次拜访的总结：谈得很顺利，下个月再约。").arg(n).repeated(3)}});
        // With the default of 20 contacts these are the tasks 4, 8, 12, 16 and 20.
        if (n % 4 == 0)
            exec(QStringLiteral("INSERT INTO TaskCirculate (TaskID, CirculateType, Day_DayInterval, Week_WeekInterval, "
                                "Week_Monday, CirculateStartDate, CirculateGTDType, DeleteFlag, CreateDT, UpdateDT, "
                                "ClientModify) VALUES (:k, 1, 0, 1, 1, 1765000000, 6, %1)")
                     .arg(stamps),
                 {{"k", task}});
    }
    db.ExecScript(QStringLiteral("COMMIT;"));
}

inline QString LocalFile(const QString& AHome, const char* AName)
{
    return AccountFixture::AccountFolder(AHome, false) + QLatin1Char('/') + QLatin1String(AName);
}

// A task database of the local account (a copy of the home's, upgraded as
// a start leaves it) holding ARows tasks shaped like a user's.
inline DamagedRows::TTaskTree MakeLocalTasks(const QString& AFile, int ARows)
{
    // Must outlive the upgrade, as in MakeHome. The inner block ends the connection before
    // WriteTaskTree opens the file.
    DatabaseFixture::TFakeAdapters adapters;
    {
        TDMSQLite task;
        task.Connect(AFile, false);
        UpgradeTaskDatabase(task);
    }
    return DamagedRows::WriteTaskTree(AFile, ARows);
}

// Tells whether a file changed by even one byte. A file that cannot be opened gives "missing",
// which can never equal a digest of 64 hex digits.
inline QByteArray FileHash(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// One value as a line: its storage class and the value (texts and blobs by
// their hash).
inline QString ValueText(const Platform::TSqlStatement& AStatement, int AColumn)
{
    // The storage class is part of the line, so an integer 1 and a text '1' count as different
    // even though SQLite may show them alike. Hashing the texts and blobs keeps every value on one
    // short line, whatever line breaks or separators it holds.
    switch (AStatement.ColumnType(AColumn)) {
    case Platform::TSqlStatement::SqlNull: return QStringLiteral("null");
    case Platform::TSqlStatement::SqlInteger: return QStringLiteral("int ") + QString::number(AStatement.ColumnInt64(AColumn));
    case Platform::TSqlStatement::SqlFloat: return QStringLiteral("real ") + QString::number(AStatement.ColumnDouble(AColumn));
    case Platform::TSqlStatement::SqlText:
        return QStringLiteral("text ") + QString::fromLatin1(QCryptographicHash::hash(AStatement.ColumnTextBytes(AColumn),
                                                                                      QCryptographicHash::Sha1).toHex());
    // Blob is the one SQLite storage class left.
    default:
        return QStringLiteral("blob ") + QString::fromLatin1(QCryptographicHash::hash(AStatement.ColumnBlob(AColumn),
                                                                                      QCryptographicHash::Sha1).toHex());
    }
}

// Every value of every table as "table|rowid|column|value", but those
// named in ASkip ("table|rowid|column"); the schema text, user_version and
// page size first.
inline QStringList Dump(const QString& AFile, const QSet<QString>& ASkip = {})
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    QStringList lines;
    QStringList tables;
    {
        // Sorted by type and name, and without the root page, so two files whose tables were
        // created in another order or lie on other pages still give the same lines.
        Platform::TSqlStatement schema(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
        while (schema.Step()) {
            // The four texts go into one call of arg, which fills all places in a single pass;
            // with chained calls, a percent sign and digit inside the schema's SQL would be taken
            // for a place.
            lines << QStringLiteral("schema|%1|%2|%3|%4").arg(schema.ColumnText(0), schema.ColumnText(1), schema.ColumnText(2),
                                                             schema.ColumnText(3));
            if (schema.ColumnText(0) == QLatin1String("table"))
                tables << schema.ColumnText(1);
        }
    }
    for (const char* pragma : {"user_version", "application_id", "page_size", "auto_vacuum", "encoding"}) {
        Platform::TSqlStatement st(db, QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
        lines << QStringLiteral("pragma|%1|%2").arg(QLatin1String(pragma), st.Step() ? st.ColumnText(0) : QString());
    }
    for (const QString& table : tables) {
        // Each table must have a rowid, which orders the rows and names them in the lines. A row
        // that comes back under another rowid therefore counts as a difference.
        Platform::TSqlStatement rows(db, QStringLiteral("SELECT rowid, * FROM \"%1\" ORDER BY rowid").arg(table));
        while (rows.Step()) {
            const QString row = table + QLatin1Char('|') + QString::number(rows.ColumnInt64(0)) + QLatin1Char('|');
            // Column 0 is the rowid selected in front of the table's own columns, so the values
            // start at 1. A Status of 1 in the row with rowid 5 of Task gives "Task|5|Status|int
            // 1", and "Task|5|Status" in ASkip leaves it out.
            for (int c = 1; c < rows.ColumnCount(); ++c)
                if (!ASkip.contains(row + rows.ColumnName(c)))
                    lines << row + rows.ColumnName(c) + QLatin1Char('|') + ValueText(rows, c);
        }
    }
    return lines;
}

// The pages of the schema's own tree below the first page (its leaves, the
// overflow pages of its long statements): those whose damage alone keeps
// the file from opening. The first page lost, their rows name the roots of
// the tables and indexes.
inline QList<qint64> SchemaPages(const QString& AFile)
{
    // Stays 0 if the count gives no row, and the list is then empty. The connection is closed at
    // the end of the block, before any page is damaged.
    qint64 pages = 0;
    {
        Platform::TSqlDatabase db;
        db.Open(AFile, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement count(db, QStringLiteral("PRAGMA page_count"));
        pages = count.Step() ? count.ColumnInt64(0) : 0;
    }
    QList<qint64> schema;
    // Tries every page in turn: damage it, open the file, put it back. Pages count from 1 and the
    // first is left out, so the search starts at 2; the file is opened once per page, which makes
    // this slow on large files.
    for (qint64 page = 2; page <= pages; ++page) {
        TestSupport::DamagePage(AFile, page);
        try {
            // The connection lives only inside the try, so it is closed again before the page is
            // put back. Damage in a table's or index's own page lets the opening succeed, and such
            // a page is not listed.
            Platform::TSqlDatabase db;
            db.Open(AFile, TDMSQLite::DatabaseKey());
        } catch (const Platform::TSqlError&) {
            schema << page;
        }
        // Relies on a second DamagePage of the same page undoing the first. It runs whether or not
        // the opening failed; without it the damage would pile up, and after the first schema page
        // every later one would seem to belong to the schema.
        TestSupport::DamagePage(AFile, page);
    }
    return schema;
}

// The rowid of a row by its key.
inline qint64 RowId(const QString& AFile, const QString& ATable, const QString& AKeyColumn, const QString& AKey)
{
    Platform::TSqlDatabase db;
    db.Open(AFile, TDMSQLite::DatabaseKey());
    // The table and column names are pasted in unquoted, so they must be plain identifiers; only
    // the key is bound. No matching row gives -1.
    Platform::TSqlStatement st(db, QStringLiteral("SELECT rowid FROM %1 WHERE %2 = :k").arg(ATable, AKeyColumn));
    st.Bind(QStringLiteral("k"), AKey);
    return st.Step() ? st.ColumnInt64(0) : -1;
}

// A damage record's entry of the file, with the record whose reading met
// the damage (a document of the cloud account) when a key is given.
inline TDamageEntry DamageEntry(const QString& AFile, const QString& AKey = {})
{
    TDamageEntry entry;
    entry.File = AFile;
    if (!AKey.isEmpty()) {
        entry.Kind = TRecordKind::Knowledge;
        entry.CloudAccount = true;
        entry.Key = AKey;
        // Must match the Subject that MakeHome gives the document with this key.
        entry.Subject = QStringLiteral("文档") + AKey;
    }
    return entry;
}

} // namespace RepairFixture
