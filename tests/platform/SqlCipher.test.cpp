#include "platform/SqlCipher.h"
#include "TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include <sqlcipher/sqlite3.h>

using Platform::TSqlDatabase;
using Platform::TSqlError;
using Platform::TSqlStatement;
using Platform::TSqlTransaction;

namespace {

class SqlCipher : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db.Open(Dir.filePath(QStringLiteral("t.db")), "test key", /*create=*/true);
        Db.ExecScript(QStringLiteral("CREATE TABLE T (K INTEGER PRIMARY KEY, V);"));
    }

    qint64 Count(const QString& where = QStringLiteral("1"))
    {
        TSqlStatement st(Db, QStringLiteral("SELECT count(*) FROM T WHERE ") + where);
        EXPECT_TRUE(st.Step());
        return st.ColumnInt64(0);
    }

    // Fills T over many pages, then makes table U with one row
    // behind them; returns U's root page (0 when it cannot be read).
    qint64 FillTBeforeU()
    {
        {
            TSqlTransaction transaction(Db);
            TSqlStatement insert(Db, QStringLiteral("INSERT INTO T (V) VALUES (:v)"));
            for (int i = 0; i < 400; ++i) {
                insert.Bind(1, QString(100, QChar(u'a' + i % 26)));
                insert.Execute();
                insert.Reset();
            }
            transaction.Commit();
        }
        Db.ExecScript(QStringLiteral("CREATE TABLE U (K INTEGER PRIMARY KEY); INSERT INTO U VALUES (7);"));
        TSqlStatement st(Db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'U'"));
        EXPECT_TRUE(st.Step());
        return st.ColumnInt64(0);
    }

    QTemporaryDir Dir;
    TSqlDatabase Db;
};

} // namespace

// What a bound value becomes in the file; a type the store does not know
// raises instead of storing its text form (or nothing).
TEST_F(SqlCipher, BindStoresKnownTypesAndRefusesOthers)
{
    const qint64 maxInt64 = std::numeric_limits<qint64>::max();
    const struct {
        const char* Name;
        QVariant Value;
        const char* Type; // typeof() of the stored value; nullptr: Bind raises
        QString Stored;   // the stored value as text
    } cases[] = {
        {"invalid", QVariant(), "null", {}},
        {"typed null", QVariant(QMetaType::fromType<int>()), "null", {}},
        {"nullptr", QVariant::fromValue(nullptr), "null", {}},
        {"bool", true, "integer", "1"},
        {"int", -5, "integer", "-5"},
        {"uint", 4000000000u, "integer", "4000000000"},
        {"short", QVariant::fromValue<short>(-7), "integer", "-7"},
        {"uchar", QVariant::fromValue<uchar>(200), "integer", "200"},
        {"qint64 min", std::numeric_limits<qint64>::min(), "integer", QString::number(std::numeric_limits<qint64>::min())},
        {"quint64 at the top of the range", qulonglong(maxInt64), "integer", QString::number(maxInt64)},
        {"quint64 above the range", qulonglong(maxInt64) + 1, nullptr, {}},
        {"quint64 max", std::numeric_limits<qulonglong>::max(), nullptr, {}},
        {"double", 1.5, "real", "1.5"},
        {"float", 0.25f, "real", "0.25"},
        {"text", QStringLiteral("汉字 'x'"), "text", QStringLiteral("汉字 'x'")},
        {"empty text", QString(), "text", ""},
        {"blob", QByteArray("\0\1\2", 3), "blob", QString::fromLatin1("\0\1\2", 3)},
        {"date-time", QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC), nullptr, {}},
        {"date", QDate(2024, 1, 2), nullptr, {}},
        {"time", QTime(3, 4), nullptr, {}},
        {"string list", QStringList{QStringLiteral("a")}, nullptr, {}},
        {"variant list", QVariantList{1, 2}, nullptr, {}},
        {"variant map", QVariantMap{{QStringLiteral("a"), 1}}, nullptr, {}},
        {"uuid", QUuid::createUuid(), nullptr, {}},
        {"char", QChar(u'x'), nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Db.ExecScript(QStringLiteral("DELETE FROM T;"));
        TSqlStatement insert(Db, QStringLiteral("INSERT INTO T (K, V) VALUES (1, :v)"));
        if (!c.Type) {
            try {
                insert.Bind(QStringLiteral("v"), c.Value);
                ADD_FAILURE() << "bound";
            } catch (const TSqlError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral(":v")) || e.Message().contains(QStringLiteral("parameter 1")))
                    << e.what();
            }
            EXPECT_THROW(insert.Execute(), TSqlError) << "still unbound";
            EXPECT_EQ(Count(), 0);
            continue;
        }
        insert.Bind(QStringLiteral("v"), c.Value);
        EXPECT_EQ(insert.Execute(), 1);
        TSqlStatement read(Db, QStringLiteral("SELECT typeof(V), CAST(V AS TEXT) FROM T"));
        ASSERT_TRUE(read.Step());
        EXPECT_EQ(read.ColumnText(0), QLatin1String(c.Type));
        EXPECT_EQ(read.ColumnText(1), c.Stored);
    }
}

// SQLite binds NULL to a parameter nobody bound, which silently matches
// nothing; here running such a statement raises and names the parameter.
TEST_F(SqlCipher, UnboundParameterRaises)
{
    Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (1, 'a'), (2, 'b');"));
    const struct {
        const char* Name;
        QString Sql;
        QVariantMap Bound;
        QString Missing; // empty: runs
    } cases[] = {
        {"named, none bound", QStringLiteral("SELECT K FROM T WHERE V = :v"), {}, QStringLiteral(":v")},
        {"named, other bound", QStringLiteral("SELECT K FROM T WHERE V = :v OR K = :k"), {{QStringLiteral("k"), 1}},
         QStringLiteral(":v")},
        {"positional", QStringLiteral("SELECT K FROM T WHERE V = ?"), {}, QStringLiteral("?1")},
        {"repeated name bound once", QStringLiteral("SELECT K FROM T WHERE V = :v OR V <> :v"), {{QStringLiteral("v"), QStringLiteral("a")}}, {}},
        {"no parameters", QStringLiteral("SELECT K FROM T"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSqlStatement st(Db, c.Sql);
        st.BindAll(c.Bound);
        if (c.Missing.isEmpty()) {
            EXPECT_NO_THROW(st.Execute());
            continue;
        }
        try {
            st.Step();
            ADD_FAILURE() << "ran with an unbound parameter";
        } catch (const TSqlError& e) {
            EXPECT_TRUE(e.Message().contains(c.Missing)) << e.what();
        }
        EXPECT_THROW(st.Execute(), TSqlError);
    }

    // Reset unbinds everything: values of the previous row do not carry over.
    TSqlStatement update(Db, QStringLiteral("UPDATE T SET V = :v WHERE K = :k"));
    update.Bind(QStringLiteral("k"), 1);
    update.Bind(QStringLiteral("v"), QStringLiteral("x"));
    EXPECT_EQ(update.Execute(), 1);
    EXPECT_EQ(update.Execute(), 1) << "runs again with the same values";
    update.Reset();
    update.Bind(QStringLiteral("k"), 2);
    EXPECT_THROW(update.Execute(), TSqlError);
    EXPECT_EQ(Count(QStringLiteral("V = 'b'")), 1);
}

TEST_F(SqlCipher, ExecuteReportsChangedRows)
{
    const struct {
        QString Sql;
        int Changed;
    } steps[] = {
        {QStringLiteral("INSERT INTO T (V) VALUES ('a')"), 1},
        {QStringLiteral("INSERT INTO T (V) SELECT V FROM T"), 1},
        {QStringLiteral("INSERT INTO T (V) SELECT V FROM T"), 2},
        {QStringLiteral("UPDATE T SET V = 'b' WHERE K > 1"), 3},
        {QStringLiteral("UPDATE T SET V = 'c' WHERE K > 100"), 0},
        {QStringLiteral("DELETE FROM T WHERE V = 'b'"), 3},
        // Neither may report the count of the DELETE before them.
        {QStringLiteral("CREATE TABLE U (X)"), 0},
        {QStringLiteral("SELECT * FROM T"), 0},
        {QStringLiteral("DELETE FROM T"), 1},
    };
    for (const auto& s : steps) {
        TSqlStatement st(Db, s.Sql);
        EXPECT_EQ(st.Execute(), s.Changed) << s.Sql.toStdString();
    }
}

TEST_F(SqlCipher, OneStatementFollowedOnlyByBlanksSemicolonsAndComments)
{
    const struct {
        QString Sql;
        bool Accepted;
    } cases[] = {
        {QStringLiteral("SELECT 1"), true},
        {QStringLiteral("SELECT 1;"), true},
        {QStringLiteral("SELECT 1; -- note"), true},
        {QStringLiteral("SELECT 1 /* x */"), true},
        {QStringLiteral("SELECT 1; /* x */ ;; -- y\n  \n"), true},
        {QStringLiteral("SELECT 1; /* unterminated"), true},
        {QStringLiteral("SELECT 1; SELECT 2"), false},
        {QStringLiteral("SELECT 1; -- x\nSELECT 2"), false},
        {QStringLiteral("SELECT 1; garbage"), false},
        {QStringLiteral("-- only a comment"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql.toStdString());
        if (c.Accepted) {
            TSqlStatement st(Db, c.Sql);
            ASSERT_TRUE(st.Step());
            EXPECT_EQ(st.ColumnInt64(0), 1);
        } else {
            EXPECT_THROW(TSqlStatement(Db, c.Sql), TSqlError);
        }
    }
}

TEST_F(SqlCipher, TransactionCommitsOnlyWhenAsked)
{
    {
        TSqlTransaction tx(Db);
        EXPECT_TRUE(Db.InTransaction());
        Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (1, 'kept');"));
        tx.Commit();
        EXPECT_FALSE(tx.Active());
    }
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_THROW(
        {
            TSqlTransaction tx(Db);
            Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (2, 'dropped');"));
            Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (1, 'duplicate key');"));
            tx.Commit();
        },
        TSqlError);
    EXPECT_FALSE(Db.InTransaction());
    {
        TSqlTransaction tx(Db);
        Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (3, 'dropped');"));
        tx.Rollback();
        EXPECT_FALSE(Db.InTransaction());
        EXPECT_THROW(tx.Commit(), TSqlError) << "an ended transaction cannot commit";
    }
    {
        TSqlTransaction tx(Db);
        Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (4, 'dropped');"));
        // Left without a commit.
    }
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Count(QStringLiteral("V = 'kept'")), 1);
}

// A transaction opened inside another is a savepoint: its rollback undoes
// its own work only; nothing lasts unless the outermost commits.
TEST_F(SqlCipher, NestedTransactionsAreSavepoints)
{
    {
        TSqlTransaction outer(Db);
        Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (1, 'outer');"));
        {
            TSqlTransaction inner(Db);
            Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (2, 'inner dropped');"));
            EXPECT_THROW(outer.Commit(), TSqlError) << "the inner one is still open";
        }
        {
            TSqlTransaction inner(Db);
            Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (3, 'inner kept');"));
            inner.Commit();
        }
        EXPECT_TRUE(Db.InTransaction()) << "an inner commit ends nothing";
        outer.Commit();
    }
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Count(QStringLiteral("K IN (1, 3)")), 2);

    {
        TSqlTransaction outer(Db);
        {
            TSqlTransaction inner(Db);
            Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (4, 'committed inside, dropped outside');"));
            inner.Commit();
        }
    }
    EXPECT_EQ(Count(), 2);
    EXPECT_FALSE(Db.InTransaction());
}

// Objects that outlive the connection they were made on neither crash nor
// touch the connection opened after it.
TEST_F(SqlCipher, TransactionAndStatementOutlivingTheirConnection)
{
    auto tx = std::make_unique<TSqlTransaction>(Db);
    auto st = std::make_unique<TSqlStatement>(Db, QStringLiteral("INSERT INTO T (V) VALUES ('late')"));
    Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (1, 'x');"));
    const QString path = Db.FileName();
    auto committer = std::make_unique<TSqlTransaction>(Db);
    Db.Close();
    EXPECT_THROW(st->Execute(), TSqlError);
    EXPECT_THROW(committer->Commit(), TSqlError) << "the work is lost: that is no success";
    Db.Open(path, "test key");
    EXPECT_EQ(Count(), 0) << "closing dropped the uncommitted row";

    TSqlTransaction current(Db);
    Db.ExecScript(QStringLiteral("INSERT INTO T VALUES (2, 'y');"));
    EXPECT_NO_THROW(tx.reset());
    EXPECT_NO_THROW(st.reset());
    EXPECT_TRUE(Db.InTransaction()) << "the old transaction left the new one alone";
    current.Commit();
    EXPECT_EQ(Count(), 1);

    // A moved statement is still known to its database; statements may also
    // outlive the database object.
    auto other = std::make_unique<TSqlDatabase>();
    other->Open(path, "test key");
    TSqlStatement first(*other, QStringLiteral("SELECT count(*) FROM T"));
    TSqlStatement moved(std::move(first));
    TSqlStatement assigned(*other, QStringLiteral("SELECT 1"));
    assigned = TSqlStatement(*other, QStringLiteral("SELECT 2"));
    ASSERT_TRUE(assigned.Step());
    EXPECT_EQ(assigned.ColumnInt64(0), 2);
    other.reset();
    EXPECT_THROW(moved.Step(), TSqlError);
    EXPECT_THROW(assigned.Reset(), TSqlError);
    EXPECT_EQ(moved.ColumnCount(), 0);
}

// Bulk writes run one prepared statement many times; bulk reads walk rows
// through the typed accessors.
TEST_F(SqlCipher, OneStatementForManyRows)
{
    {
        TSqlTransaction tx(Db);
        TSqlStatement insert(Db, QStringLiteral("INSERT INTO T (K, V) VALUES (:k, :v)"));
        const int k = insert.ParameterIndex(QStringLiteral("k"));
        const int v = insert.ParameterIndex(QStringLiteral(":v"));
        EXPECT_THROW(insert.ParameterIndex(QStringLiteral("w")), TSqlError);
        int changed = 0;
        for (int i = 1; i <= 1000; ++i) {
            insert.BindInt64(k, i);
            if (i % 2)
                insert.BindText(v, QStringLiteral("行%1").arg(i));
            else
                insert.BindDouble(v, i * 0.5);
            changed += insert.Execute();
            insert.Reset();
        }
        EXPECT_EQ(changed, 1000);
        insert.BindInt64(k, 1001);
        EXPECT_THROW(insert.Execute(), TSqlError) << "typed binds count too: :v is unbound";
        insert.BindNull(v);
        EXPECT_EQ(insert.Execute(), 1);
        EXPECT_THROW(insert.BindBlob(3, QByteArray("x")), TSqlError) << "no parameter 3";
        tx.Commit();
    }
    TSqlStatement read(Db, QStringLiteral("SELECT K, V FROM T ORDER BY K"));
    int rows = 0;
    while (read.Step()) {
        ++rows;
        EXPECT_EQ(read.ColumnInt64(0), rows);
        if (rows == 1001) {
            EXPECT_TRUE(read.ColumnIsNull(1));
            continue;
        }
        if (rows % 2) {
            EXPECT_EQ(read.ColumnType(1), TSqlStatement::SqlText);
            EXPECT_EQ(read.ColumnText(1), QStringLiteral("行%1").arg(rows));
        } else {
            EXPECT_EQ(read.ColumnType(1), TSqlStatement::SqlFloat);
            EXPECT_EQ(read.ColumnDouble(1), rows * 0.5);
        }
    }
    EXPECT_EQ(rows, 1001);
}

// A cell of the current row reads what the Column* accessors read, for
// every storage class and the conversions between them.
TEST_F(SqlCipher, CellsReadAsTheColumnAccessors)
{
    Db.ExecScript(QStringLiteral("INSERT INTO T (K, V) VALUES (1, NULL), (2, -42), (3, 2.75), (4, '17 apples'),"
                                 " (5, '会议'), (6, x'00FF10'), (7, ''), (8, 9007199254740993);"));
    TSqlStatement read(Db, QStringLiteral("SELECT V FROM T ORDER BY K"));
    const Platform::TSqlConnectionLock lock(read);
    int rows = 0;
    while (read.Step()) {
        ++rows;
        // Each read on its own cell, as a reader of one column would.
        EXPECT_EQ(read.Cell(0).Type(), read.ColumnType(0)) << rows;
        EXPECT_EQ(read.Cell(0).Int64(), read.ColumnInt64(0)) << rows;
        EXPECT_EQ(read.Cell(0).Double(), read.ColumnDouble(0)) << rows;
        EXPECT_EQ(read.Cell(0).Blob(), read.ColumnBlob(0)) << rows;
        const QString text = read.Cell(0).Text();
        EXPECT_EQ(text, read.ColumnText(0)) << rows;
        EXPECT_EQ(text.isNull(), rows == 1) << "a null text for NULL only";
    }
    EXPECT_EQ(rows, 8);
}

// The key is derived once per pass phrase and file salt and then handed to
// SQLCipher in raw form: the file and a copy of it (same salt) open with
// it, a new file (another salt) gets its own, a wrong pass phrase is still
// refused, and the files stay what SQLCipher itself reads with the pass
// phrase (the command-line tool's form of the key, the same pass phrase).
TEST_F(SqlCipher, DerivedKeysOpenTheFileItsCopiesAndNothingWithAnotherPassPhrase)
{
    Db.ExecScript(QStringLiteral("INSERT INTO T (V) VALUES ('one');"));
    Db.Close();
    const QString file = Dir.filePath(QStringLiteral("t.db"));
    const QString copy = Dir.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(QFile::copy(file, copy));
    for (const QString& path : {file, copy, file}) {
        TSqlDatabase db;
        db.Open(path, "test key");
        TSqlStatement st(db, QStringLiteral("SELECT V FROM T"));
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.ColumnText(0), QStringLiteral("one"));
    }
    EXPECT_TRUE(TSqlDatabase::RawKeysInUse());
    TSqlDatabase other;
    other.Open(Dir.filePath(QStringLiteral("other.db")), "test key", true);
    other.ExecScript(QStringLiteral("CREATE TABLE T (K INTEGER PRIMARY KEY, V);"));
    other.Close();
    other.Open(Dir.filePath(QStringLiteral("other.db")), "test key");
    TSqlDatabase wrong;
    EXPECT_THROW(wrong.Open(file, "another key"), TSqlError);
    EXPECT_TRUE(TSqlDatabase::RawKeysInUse());
    // No key at all is told as such (SQLCipher refuses it without a message
    // of its own: SQLite's said "not an error").
    try {
        TSqlDatabase none;
        none.Open(file, QByteArray());
        ADD_FAILURE() << "opened without a key";
    } catch (const TSqlError& e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(": the key is empty"))) << e.what();
    }

    // A raw key given by hand is taken as it is, as SQLCipher takes it.
    TSqlDatabase byPassPhrase;
    EXPECT_THROW(byPassPhrase.Open(file, "x'00112233445566778899aabbccddeeff'"), TSqlError);
}

// Keys derived ahead, all at once, open their files as the keys an open
// derives; files missing, empty or made since are left to their opens, and
// a pass phrase derived ahead for a file of another still fails there.
TEST_F(SqlCipher, KeysDerivedAheadOpenTheirFilesAndLeaveTheRestToTheirOpens)
{
    Db.ExecScript(QStringLiteral("INSERT INTO T (V) VALUES ('one');"));
    Db.Close();
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        const QString path = Dir.filePath(QStringLiteral("ahead%1.db").arg(i));
        TSqlDatabase db;
        db.Open(path, "ahead key", true);
        db.ExecScript(QStringLiteral("CREATE TABLE T (K INTEGER PRIMARY KEY, V); INSERT INTO T (V) VALUES ('%1');").arg(i));
        files << path;
    }
    const QString empty = Dir.filePath(QStringLiteral("empty.db"));
    QFile(empty).open(QIODevice::WriteOnly);
    TSqlDatabase::DeriveKeys(files + QStringList{Dir.filePath(QStringLiteral("missing.db")), empty,
                                                 Dir.filePath(QStringLiteral("t.db"))},
                             "ahead key");
    for (int i = 0; i < 4; ++i) {
        TSqlDatabase db;
        db.Open(files.at(i), "ahead key");
        TSqlStatement st(db, QStringLiteral("SELECT V FROM T"));
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.ColumnText(0), QString::number(i));
    }
    EXPECT_TRUE(TSqlDatabase::RawKeysInUse());
    TSqlDatabase wrong;
    EXPECT_THROW(wrong.Open(Dir.filePath(QStringLiteral("t.db")), "ahead key"), TSqlError);
    TSqlDatabase right;
    right.Open(Dir.filePath(QStringLiteral("t.db")), "test key");
    TSqlDatabase made;
    made.Open(empty, "ahead key", true);
    made.ExecScript(QStringLiteral("CREATE TABLE T (K INTEGER PRIMARY KEY, V);"));
    made.Close();
    made.Open(empty, "ahead key");
    EXPECT_TRUE(TSqlDatabase::RawKeysInUse());
}

// A page that no longer decrypts (its HMAC fails, as after a disk damaged
// it) is SQLite's report of a damaged database: SQLITE_CORRUPT ("database
// disk image is malformed") from the statement that reads it, SQLITE_NOTADB
// when it is the first page, which another key cannot be told from. The
// error names the file; the statement is in what() (for the log), not in
// Message(). Nothing that fails on it changes the file.
TEST_F(SqlCipher, DamagedPagesAreReportedAsDamageNamingTheFile)
{
    const qint64 rootOfU = FillTBeforeU();
    ASSERT_GT(rootOfU, 20) << "T spans the pages before U's";
    Db.Close();
    const QString file = Dir.filePath(QStringLiteral("t.db"));
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // The first page: the open fails, as with another key.
    const QString first = Dir.filePath(QStringLiteral("first.db"));
    ASSERT_TRUE(QFile::copy(file, first));
    TestSupport::DamagePage(first, 1);
    const QByteArray firstBytes = bytes(first);
    for (const auto& [path, key] : {std::pair{first, QByteArray("test key")}, std::pair{file, QByteArray("wrong key")}}) {
        SCOPED_TRACE(path.toStdString() + " " + key.toStdString());
        TSqlDatabase db;
        try {
            db.Open(path, key);
            ADD_FAILURE() << "opened";
        } catch (const TSqlError& e) {
            EXPECT_EQ(e.Code() & 0xff, SQLITE_NOTADB);
            EXPECT_TRUE(e.ReportsDamage());
            EXPECT_EQ(e.FileName(), path);
        }
    }
    EXPECT_EQ(bytes(first), firstBytes);

    // A page of T: the file opens, U still reads, T does not.
    const QString inner = Dir.filePath(QStringLiteral("inner.db"));
    ASSERT_TRUE(QFile::copy(file, inner));
    TestSupport::DamagePage(inner, rootOfU / 2);
    const QByteArray innerBytes = bytes(inner);
    TSqlDatabase db;
    db.Open(inner, "test key");
    {
        TSqlStatement st(db, QStringLiteral("SELECT K FROM U"));
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.ColumnInt64(0), 7);
    }
    const QString scan = QStringLiteral("SELECT count(*), sum(length(V)) FROM T");
    try {
        TSqlStatement st(db, scan);
        st.Step();
        ADD_FAILURE() << "read";
    } catch (const TSqlError& e) {
        EXPECT_EQ(e.Code() & 0xff, SQLITE_CORRUPT);
        EXPECT_EQ(e.CodeText(), QStringLiteral("database disk image is malformed"));
        EXPECT_TRUE(e.ReportsDamage());
        EXPECT_EQ(e.FileName(), inner);
        EXPECT_EQ(e.Sql(), scan);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(scan));
        EXPECT_FALSE(e.Message().contains(QStringLiteral("SELECT")));
    }
    // A write that meets the page leaves the file as it was.
    EXPECT_THROW(
        {
            TSqlTransaction transaction(db);
            TSqlStatement(db, QStringLiteral("UPDATE U SET K = 8")).Execute();
            TSqlStatement(db, QStringLiteral("UPDATE T SET V = 'b'")).Execute();
            transaction.Commit();
        },
        TSqlError);
    try {
        TSqlStatement(db, QStringLiteral("SELECT * FROM Missing"));
        ADD_FAILURE() << "prepared";
    } catch (const TSqlError& e) {
        EXPECT_FALSE(e.ReportsDamage());
        EXPECT_EQ(e.FileName(), inner);
    }
    db.Close();
    EXPECT_EQ(bytes(inner), innerBytes);
}

// A file made on larger pages opens with them, and only with them; an open
// that names several sizes finds the file's own, with the derived key
// (raw keys stay in use), and a new file gets the first size named.
TEST_F(SqlCipher, AFileOpensOnThePageSizeItWasMadeWith)
{
    Db.ExecScript(QStringLiteral("INSERT INTO T (V) VALUES ('small pages');"));
    Db.Close();
    const QString small = Dir.filePath(QStringLiteral("t.db"));
    const QString large = Dir.filePath(QStringLiteral("large.db"));
    {
        TSqlDatabase db;
        db.Open(large, "test key", true, {8192, 1024});
        db.ExecScript(QStringLiteral("CREATE TABLE T (K INTEGER PRIMARY KEY, V); INSERT INTO T (V) VALUES ('large pages');"));
        TSqlStatement size(db, QStringLiteral("PRAGMA page_size"));
        ASSERT_TRUE(size.Step());
        EXPECT_EQ(size.ColumnInt64(0), 8192);
    }
    EXPECT_EQ(QFileInfo(large).size() % 8192, 0);
    const auto read = [](const QString& path, const std::vector<int>& sizes) {
        TSqlDatabase db;
        db.Open(path, "test key", false, sizes);
        TSqlStatement st(db, QStringLiteral("SELECT V FROM T"));
        return st.Step() ? st.ColumnText(0) : QString();
    };
    EXPECT_EQ(read(large, {8192}), QStringLiteral("large pages"));
    EXPECT_EQ(read(large, {4096, 8192, 1024}), QStringLiteral("large pages"));
    EXPECT_EQ(read(small, {8192, 1024}), QStringLiteral("small pages"));
    EXPECT_EQ(read(small, {}), QStringLiteral("small pages"));
    EXPECT_THROW(read(large, {}), TSqlError);
    EXPECT_THROW(read(small, {8192}), TSqlError);
    EXPECT_TRUE(TSqlDatabase::RawKeysInUse());
}

namespace {

// Watches files for damage and records what the listener hears, for one
// test; the watch ends with it.
struct TDamageWatchScope {
    explicit TDamageWatchScope(const QStringList& files)
    {
        Platform::WatchForDamage(files);
        Platform::SetDamageListener(this, [this](const TSqlError& e) { Heard << e.FileName(); });
    }
    ~TDamageWatchScope()
    {
        Platform::SetDamageListener(this, {});
        Platform::WatchForDamage({});
    }
    TDamageWatchScope(const TDamageWatchScope&) = delete;
    TDamageWatchScope& operator=(const TDamageWatchScope&) = delete;
    QStringList Heard;
};

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Once SQLite reports a watched file damaged, on one connection, no
// connection writes to that file again: a write statement, a transaction
// begun then, a script and a transaction that was open before are all
// refused with the same damage; reads go on. The listener hears of it once.
// A file not watched, damaged the same way, and a sound watched file are
// written as ever.
TEST_F(SqlCipher, AFileReportedDamagedTakesNoMoreWritesFromAnyConnection)
{
    const qint64 rootOfU = FillTBeforeU();
    Db.Close();
    const QString sound = Dir.filePath(QStringLiteral("t.db"));
    const QString damaged = Dir.filePath(QStringLiteral("damaged.db"));
    const QString unwatched = Dir.filePath(QStringLiteral("unwatched.db"));
    for (const QString& copy : {damaged, unwatched}) {
        ASSERT_TRUE(QFile::copy(sound, copy));
        TestSupport::DamagePage(copy, rootOfU / 2);
    }
    const QByteArray damagedBytes = FileBytes(damaged);
    TDamageWatchScope watch({sound, damaged});
    const auto refused = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const TSqlError& e) {
            return e.ReportsDamage() && e.CodeText() == QStringLiteral("database disk image is malformed");
        }
        return false;
    };
    const QString scan = QStringLiteral("SELECT count(*), sum(length(V)) FROM T");

    // A transaction open before the damage is met.
    TSqlDatabase early;
    early.Open(damaged, "test key");
    auto open = std::make_unique<TSqlTransaction>(early);
    TSqlStatement(early, QStringLiteral("UPDATE U SET K = 8")).Execute();

    TSqlDatabase reader;
    reader.Open(damaged, "test key");
    EXPECT_FALSE(Platform::DamageMet());
    EXPECT_TRUE(refused([&] { TSqlStatement(reader, scan).Step(); }));
    EXPECT_TRUE(Platform::DamageMet());
    EXPECT_TRUE(refused([&] { TSqlStatement(reader, scan).Step(); }));
    EXPECT_EQ(watch.Heard, QStringList{damaged});
    try {
        std::rethrow_exception(Platform::FirstDamage());
    } catch (const TSqlError& e) {
        EXPECT_EQ(e.FileName(), damaged);
        EXPECT_EQ(e.Sql(), scan);
    }

    EXPECT_TRUE(refused([&] { open->Commit(); }));
    open.reset();
    // Another connection, through another spelling of the path.
    TSqlDatabase writer;
    const QString spelled = Dir.path() + QStringLiteral("/./damaged.db");
    writer.Open(spelled, "test key");
    EXPECT_TRUE(refused([&] { TSqlStatement(writer, QStringLiteral("UPDATE U SET K = 9")).Execute(); }));
    EXPECT_TRUE(refused([&] { TSqlTransaction transaction(writer); }));
    EXPECT_TRUE(refused([&] { writer.ExecScript(QStringLiteral("UPDATE U SET K = 10;")); }));
    EXPECT_TRUE(refused([&] { writer.ExecScript(QStringLiteral("CREATE TABLE W (K);")); }));
    try {
        TSqlStatement(writer, QStringLiteral("DELETE FROM U")).Execute();
        ADD_FAILURE() << "deleted";
    } catch (const TSqlError& e) {
        EXPECT_EQ(e.FileName(), spelled);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("damaged")));
    }
    {
        TSqlStatement st(writer, QStringLiteral("SELECT K FROM U"));
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.ColumnInt64(0), 7);
    }
    for (TSqlDatabase* db : {&early, &reader, &writer})
        db->Close();
    EXPECT_EQ(FileBytes(damaged), damagedBytes);

    // Outside the watch, and a sound file inside it.
    for (const QString& path : {unwatched, sound}) {
        SCOPED_TRACE(path.toStdString());
        TSqlDatabase db;
        db.Open(path, "test key");
        if (path == unwatched) {
            EXPECT_THROW(TSqlStatement(db, scan).Step(), TSqlError);
        }
        EXPECT_EQ(TSqlStatement(db, QStringLiteral("UPDATE U SET K = 11")).Execute(), 1);
    }
    EXPECT_EQ(watch.Heard, QStringList{damaged});

    // A new watch forgets the marks.
    Platform::WatchForDamage({damaged});
    EXPECT_FALSE(Platform::DamageMet());
    EXPECT_EQ(Platform::FirstDamage(), nullptr);
}

// A page whose check fails may read as zeros without an error; the
// connection's next write then fails with SQLite's bare "SQL logic error".
// That is the file's damage too: reported as such, marked, nothing written.
// The quick check of the file finds it.
TEST_F(SqlCipher, APageFailingItsCheckIsDamageAlsoWhenOnlyTheNextWriteFails)
{
    Db.ExecScript(QStringLiteral("CREATE TABLE M (K INTEGER); INSERT INTO M VALUES (1); INSERT INTO T (V) VALUES ('x');"));
    {
        TSqlStatement insert(Db, QStringLiteral("INSERT INTO T (V) VALUES (:v)"));
        insert.Bind(1, QString(30000, QLatin1Char('v')));
        insert.Execute();
    }
    Db.Close();
    const QString file = Dir.filePath(QStringLiteral("t.db"));
    // The last page: the end of the long value's overflow pages.
    TestSupport::DamagePage(file, QFileInfo(file).size() / 1024);
    const QByteArray before = FileBytes(file);
    TDamageWatchScope watch({file});

    TSqlDatabase db;
    db.Open(file, "test key");
    try {
        TSqlTransaction transaction(db);
        TSqlStatement read(db, QStringLiteral("SELECT length(V) FROM T WHERE K = 2"));
        read.Step();
        TSqlStatement(db, QStringLiteral("INSERT INTO M VALUES (2)")).Execute();
        transaction.Commit();
        ADD_FAILURE() << "written";
    } catch (const TSqlError& e) {
        EXPECT_TRUE(e.ReportsDamage()) << e.what();
        EXPECT_EQ(e.CodeText(), QStringLiteral("database disk image is malformed"));
    }
    EXPECT_EQ(watch.Heard, QStringList{file});
    db.Close();
    EXPECT_EQ(FileBytes(file), before);

    TSqlDatabase check;
    check.Open(file, "test key");
    try {
        check.QuickCheck();
        ADD_FAILURE() << "passed its check";
    } catch (const TSqlError& e) {
        EXPECT_TRUE(e.ReportsDamage());
        EXPECT_EQ(e.FileName(), file);
    }
}

namespace {

// Runs another program on the file (sqlcipher_visitor): it opens the file,
// reads its schema and closes it; with "write" it tries to commit a row
// without waiting. Its standard output, or "failed: <error>".
QByteArray Visit(const QString& file, const QStringList& extra = {})
{
    int code = -1;
    QByteArray err;
    const QByteArray out = TestSupport::RunProcess(QStringLiteral(DAYMARK_SQLCIPHER_VISITOR),
                                                   QStringList{file, QStringLiteral("test key")} + extra, {}, &code, &err);
    return code == 0 ? out.trimmed() : "failed: " + err.trimmed();
}

} // namespace

// A connection of a file in WAL mode writes 3,000 rows in a transaction,
// its pages spilled into the log. Meanwhile this process opens the file
// again on another connection (as the server opens an account's file for
// another device during a merge), reads it byte for byte, copies it and
// puts it on the disk; then another program opens and closes the file.
// Each way leaves the connection's locks: the other program takes the
// file for still in use and leaves its log in place, and a commit of its
// own waits for the writer; the writer's commit then holds, the file reads
// whole, and the copy opens; reading again and again costs no more
// descriptors. (A descriptor of the file opened and closed by
// this process dropped the writer's lock: the other program took itself
// for the last user, moved the log into the file and removed it under the
// writer, whose commit was lost.)
TEST_F(SqlCipher, ReadingAFileBesideAWriterLeavesItsLocksToOtherPrograms)
{
    const QString file = Dir.filePath(QStringLiteral("wal.db"));
    const QString big(1000, QLatin1Char('w'));
    const struct {
        const char* Name;
        std::function<bool()> Read;
    } ways[] = {
        {"another connection's open",
         [&] {
             TSqlDatabase other;
             other.Open(file, "test key");
             return TSqlStatement(other, QStringLiteral("SELECT count(*) FROM sqlite_master")).Step();
         }},
        {"a read of its bytes",
         [&] {
             Platform::TDatabaseFileReader reader(file);
             QByteArray bytes(static_cast<qsizetype>(std::max<qint64>(0, reader.Size())), '\0');
             return reader.IsOpen() && !bytes.isEmpty() && reader.Read(0, bytes.data(), bytes.size())
                    && !reader.Read(bytes.size() - 1, bytes.data(), 2) && reader.Error() == 0;
         }},
        {"a copy",
         [&] {
             QFile::remove(Dir.filePath(QStringLiteral("copy.db")));
             return Platform::CopyDatabaseFile(file, Dir.filePath(QStringLiteral("copy.db")));
         }},
        {"a sync", [&] { return Platform::TDatabaseFileReader(file).Sync(); }},
    };
    for (const auto& way : ways) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file + suffix);
        TSqlDatabase writer;
        writer.Open(file, "test key", true);
        writer.ExecScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA cache_size = 100;"
                                         "CREATE TABLE T (K INTEGER PRIMARY KEY, V); INSERT INTO T (V) VALUES ('first');"));
        auto transaction = std::make_unique<TSqlTransaction>(writer);
        {
            TSqlStatement insert(writer, QStringLiteral("INSERT INTO T (V) VALUES (?)"));
            for (int i = 0; i < 3000; ++i) {
                insert.BindText(1, big);
                insert.Execute();
                insert.Reset();
            }
        }
        ASSERT_GT(QFileInfo(file + QStringLiteral("-wal")).size(), 1 << 20) << way.Name << ": spilled";

        EXPECT_TRUE(way.Read()) << way.Name;
        // The descriptors the file layer keeps for the writer's locks are
        // taken again by the next read: a server that reads a file on
        // every request runs out of none.
        const auto descriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
        const uint open = descriptors();
        for (int i = 0; i < 100; ++i)
            way.Read();
        EXPECT_LE(descriptors(), open + 2) << way.Name;
        EXPECT_EQ(Visit(file), QByteArray()) << way.Name;
        EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral("-wal"))) << way.Name << ": the log stays";
        EXPECT_EQ(Visit(file, {QStringLiteral("write")}), QByteArray("busy")) << way.Name;

        transaction->Commit();
        transaction.reset();
        writer.Close();
        TSqlDatabase after;
        after.Open(file, "test key");
        EXPECT_NO_THROW(after.QuickCheck()) << way.Name;
        TSqlStatement count(after, QStringLiteral("SELECT count(*) FROM T"));
        ASSERT_TRUE(count.Step());
        EXPECT_EQ(count.ColumnInt64(0), 3001) << way.Name << ": the writer's commit holds";
    }
    // The copy is of the file alone (what the log holds is not in it): a
    // database of the same key.
    TSqlDatabase copy;
    EXPECT_NO_THROW(copy.Open(Dir.filePath(QStringLiteral("copy.db")), "test key"));
}
