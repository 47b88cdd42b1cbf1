#include "platform/MemDataModel.h"
#include "PeopleFixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Collects the complaints of QAbstractItemModelTester (warning mode) so that
// a broken model fails the test instead of aborting the binary.
class TModelTestLog {
public:
    TModelTestLog() { FPrevious = qInstallMessageHandler(&Handler); Messages().clear(); }
    ~TModelTestLog() { qInstallMessageHandler(FPrevious); }
    static QStringList& Messages() { static QStringList m; return m; }
private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.modeltest"))
            Messages() << text;
    }
    QtMessageHandler FPrevious;
};


} // namespace

TEST(MemDataModel, PassesTheModelTesterWhileTheDataChanges)
{
    TModelTestLog log;
    auto table = std::make_unique<TPeople>();
    TMemDataModel model(&table->Data);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    TPeople& t = *table;

    for (int i = 0; i < 5; ++i)
        t.Add(5 - i, QStringLiteral("row %1").arg(i));
    t.Data.SetRecNo(3);
    t.Data.Insert();
    t.Id->SetAsInteger(10);
    t.Data.Post();
    t.Data.Edit();
    t.Name->SetAsString("edited");
    t.Data.Post();
    t.Data.First();
    t.Data.Delete();
    t.Data.Last();
    t.Data.Delete();
    t.Data.SortOn("ID");
    t.Data.SortOn("Name", false);
    {
        TMemDataUpdateGuard outer(t.Data);
        TMemDataUpdateGuard inner(t.Data);
        for (int i = 0; i < 20; ++i)
            t.Add(i, "bulk");
        t.Data.First();
        t.Data.Delete();
        t.Data.SortOn("ID");
    }
    EXPECT_TRUE(model.setData(model.index(2, 1), "via model"));
    t.Data.EmptyTable();
    t.Add(1, "again");
    t.Data.Close();
    t.Data.Open();
    t.Add(2, "reopened");
    table.reset();   // the model forgets a destroyed dataset
    EXPECT_EQ(model.MemData(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(TModelTestLog::Messages().isEmpty()) << TModelTestLog::Messages().join('\n').toStdString();
}

TEST(MemDataModel, ShowsRowsFieldsAndBookmarks)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    const TBookmark b1 = t.Add(7, "seven");
    t.Data.Append();
    t.Data.Post();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant(qlonglong(7)));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole), QVariant("seven"));
    EXPECT_FALSE(model.data(model.index(1, 1)).isValid());   // NULL
    EXPECT_EQ(model.data(model.index(0, 1), TMemDataModel::BookmarkRole), QVariant(b1.Id));
    EXPECT_EQ(model.BookmarkOfRow(0), b1);
    EXPECT_EQ(model.RowOfBookmark(b1), 0);
    EXPECT_EQ(model.RowOfBookmark({99}), -1);
    EXPECT_EQ(model.FieldOfColumn(1), t.Name);
    EXPECT_EQ(model.ColumnOfField("name"), 1);

    EXPECT_EQ(model.headerData(1, Qt::Horizontal), QVariant("Name"));
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    model.SetColumnCaption("NAME", QString::fromUtf8("名称"));
    EXPECT_EQ(header.count(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal), QVariant(QString::fromUtf8("名称")));
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    model.SetReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(model.index(0, 0), 8));

    t.Data.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(MemDataModel, OneResetForManyChangesInABracket)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    t.Data.BeginUpdate();
    for (int i = 0; i < 100; ++i)
        t.Add(i, "x");
    t.Data.BeginUpdate();
    t.Data.First();
    t.Data.Edit();
    t.Name->SetAsString("y");
    t.Data.Post();
    t.Data.EndUpdate();
    EXPECT_EQ(resets.count(), 0);
    t.Data.EndUpdate();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model.rowCount(), 100);

    t.Add(100, "z");
    t.Data.Edit();
    t.Name->SetAsString("w");
    t.Data.Post();
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(resets.count(), 1);
}

TEST(MemDataModel, SetDataPostsThroughTheDataset)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    t.Add(1, "a");
    const TBookmark b2 = t.Add(2, "b");
    QStringList posted;
    const THookId hook = t.Data.AddHook(TMemDataEvent::BeforePost, [&](TMemData& d) {
        if (d.FieldByName("Name")->AsString() == "forbidden")
            throw std::runtime_error("rejected");
        posted << d.FieldByName("Name")->OldValue().toString() + "->" + d.FieldByName("Name")->AsString();
    });
    t.Data.First();

    EXPECT_TRUE(model.setData(model.index(1, 1), "B"));
    EXPECT_EQ(posted, (QStringList{"b->B"}));
    EXPECT_EQ(t.Data.GetBookmark(), b2);   // the edited row became current
    EXPECT_EQ(t.Data.ValueAt(1, 1), QVariant("B"));

    EXPECT_TRUE(model.setData(model.index(0, 0), "12"));
    EXPECT_EQ(t.Data.ValueAt(0, 0), QVariant(qlonglong(12)));

    struct TCase {
        int Column;
        QVariant Value;
    } refused[] = {{0, "twelve"}, {1, "forbidden"}};
    for (const TCase& c : refused) {
        const QVariant before = t.Data.ValueAt(0, c.Column);
        EXPECT_FALSE(model.setData(model.index(0, c.Column), c.Value));
        EXPECT_EQ(t.Data.State(), dsBrowse);
        EXPECT_EQ(t.Data.ValueAt(0, c.Column), before);
    }
    t.Data.RemoveHook(hook);
}

TEST(MemDataModel, PersistentIndexesFollowTheirRowOverASort)
{
    TPeople t;
    TMemDataModel model(&t.Data);
    t.Add(3, "c");
    t.Add(1, "a");
    t.Add(2, "b");
    const QPersistentModelIndex c(model.index(0, 1));
    const QPersistentModelIndex b(model.index(2, 0));
    t.Data.SortOn("ID");
    EXPECT_EQ(c.row(), 2);
    EXPECT_EQ(c.column(), 1);
    EXPECT_EQ(c.data(), QVariant("c"));
    EXPECT_EQ(b.row(), 1);
    EXPECT_EQ(b.data(), QVariant(qlonglong(2)));
}
