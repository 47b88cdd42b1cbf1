// The contact buffer's save killed at every one of its statements in a
// child process: the eight rows, the photo and the live category links are
// all as before or all as saved, and the file stays sound.
#include "ContactModelFixture.h"
#include "QueryRows.h"
#include "TestSupport.h"

#include "StatementKill.h"

#include <QFile>

using namespace ContactModelFixture;
using TestSupport::TStatementCounter;

namespace {

// Tests that a contact save is all or nothing even when the process dies in the middle of it.
// Scenario performs one save that touches the contact's tables, its photo and its category links,
// and State turns all of these into one text. The test runs the scenario once to count its
// statements and to learn the state afterwards. For each kill point it then restores the database
// file, lets a child process run the same scenario until the tracing kills it, and reads the state
// again in the parent.
class ContactEditKill : public TContactModelTest {
protected:
    // Counts the statements on the current connection; a null pointer ends the tracing. After
    // StartCenter it has to be called again, as the connection is a new one.
    void Trace(TStatementCounter* counter) { TestSupport::TraceStatements(Db(), counter); }

    // The contact's rows, its photo and its live category links.
    QString State()
    {
        QStringList parts;
        for (int t = 0; t < ctCount; ++t) {
            const QString table = ContactTableName(static_cast<TContactTable>(t));
            parts << TestSupport::QueryRows(Db(), QStringLiteral("SELECT * FROM ") + table +
                                                      QStringLiteral(" WHERE ContactID = 'EDIT'"))
                         .join(QLatin1Char('\n'));
        }
        parts << Stored(QStringLiteral("SELECT ImageFileName || ':' || length(ImageFileBlob) || UpdateDT FROM "
                                       "ContactImage WHERE ContactID = 'EDIT'"));
        // The links are sorted before they are joined, so the text does not depend on the order of
        // the rows.
        parts << Stored(QStringLiteral("SELECT group_concat(ContactCategoryID) FROM (SELECT ContactCategoryID FROM "
                                       "ContactCategoryLink WHERE ContactID = 'EDIT' AND DeleteFlag = 0 ORDER BY 1)"));
        return parts.join(QLatin1Char('\n'));
    }

    // The counting run and every child run exactly these steps, since a kill point is a statement
    // number and means the same place only if the sequence is the same.
    void Scenario()
    {
        TFormMgrContactEdit edit;
        if (!edit.GetContactEdit(true, QStringLiteral("EDIT")))
            throw std::runtime_error("no contact");
        edit.GetContactImageFile();
        edit.SetContactImage(NewPhoto);
        edit.EditCache();
        // Every text column changes from "old" to "new", so a table left out of the save shows up
        // in State.
        for (int f = 0; f < cfCount; ++f)
            if (ContactField(static_cast<TContactField>(f)).Kind == cckText)
                edit.Field(static_cast<TContactField>(f))->SetAsString(QStringLiteral("new"));
        edit.Field(cfBirthday)->SetAsDateTime(QDateTime(QDate(1965, 3, 10), QTime(0, 0), Qt::UTC));
        edit.PostCache();
        edit.SaveContactEdit(nullptr, true, {QStringLiteral("C2"), QStringLiteral("C3")});
    }

    // Has to be set before Scenario runs.
    QString NewPhoto;
};

// Kills the save at the chosen statements and accepts only the state before it or the state after
// it.
TEST_F(ContactEditKill, ASaveKilledAnywhereIsAllOrNothing)
{
    QVariantMap all;
    for (int f = 0; f < cfCount; ++f) {
        const TContactColumn& c = ContactField(static_cast<TContactField>(f));
        if (c.Kind == cckText)
            all.insert(c.Name, QStringLiteral("old"));
    }
    SeedContact(QStringLiteral("EDIT"), all);
    for (const char* key : {"C1", "C2", "C3"})
        SeedRow(QStringLiteral("ContactCategory"), {{QStringLiteral("ContactCategoryID"), QLatin1String(key)},
                                                    {QStringLiteral("Subject"), QLatin1String(key)},
                                                    {QStringLiteral("DeleteFlag"), 0}});
    SeedRow(QStringLiteral("ContactCategoryLink"), {{QStringLiteral("ContactCategoryLinkID"), QStringLiteral("K1")},
                                                    {QStringLiteral("ContactID"), QStringLiteral("EDIT")},
                                                    {QStringLiteral("ContactCategoryID"), QStringLiteral("C1")},
                                                    {QStringLiteral("DeleteFlag"), 0}});
    // The old photo has 5000 bytes and the new one 7000, so the length in State is enough to tell
    // them apart.
    SeedRow(QStringLiteral("ContactImage"), {{QStringLiteral("ContactID"), QStringLiteral("EDIT")},
                                             {QStringLiteral("ImageFileName"), QStringLiteral("old.jpg")},
                                             {QStringLiteral("ImageFileBlob"), QByteArray(5000, 'o')},
                                             {QStringLiteral("CreateDT"), OldStamp},
                                             {QStringLiteral("UpdateDT"), OldStamp},
                                             {QStringLiteral("ClientModify"), 0}});
    NewPhoto = Home.filePath(QStringLiteral("new.jpg"));
    {
        QFile f(NewPhoto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(7000, 'n'));
    }
    const QString taskDb = Home.filePath(QStringLiteral("Data/Cloud/Task.db"));
    const QString baseCopy = Home.filePath(QStringLiteral("base.db"));
    // The copy is made while the center is stopped, so the file is complete and not in use.
    StopCenter();
    ASSERT_TRUE(QFile::copy(taskDb, baseCopy));
    StartCenter();
    const QString before = State();
    TStatementCounter total;
    Trace(&total);
    Scenario();
    Trace(nullptr);
    const QString after = State();
    ASSERT_NE(before, after);
    // Guards against a scenario that hardly does anything, which would make the kills below prove
    // nothing.
    ASSERT_GT(total.Count, 10);
    const QList<qint64> points = TestSupport::KillStatements(total.Count, 4);
    int kills = 0;
    for (qint64 k : points) {
        SCOPED_TRACE(testing::Message() << "killed at statement " << k << " of " << total.Count);
        StopCenter();
        QFile::remove(taskDb);
        // A journal left by the previous kill would be taken by SQLite as belonging to the fresh
        // copy and rolled back into it, damaging it.
        QFile::remove(taskDb + QStringLiteral("-journal"));
        ASSERT_TRUE(QFile::copy(baseCopy, taskDb));
        // The center is stopped in the parent and started inside the child, because an SQLite
        // connection must not be carried into a forked process.
        const int status = TestSupport::RunChild([&] {
            StartCenter();
            TStatementCounter counter;
            counter.KillAt = k;
            Trace(&counter);
            Scenario();
        });
        ASSERT_NE(status, TestSupport::NoChildStatus);
        // A child that ended in any other way never reached its kill point, so its round would say
        // nothing about an interrupted save.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
        ++kills;
        // Opening the database again lets SQLite roll back what the killed save left unfinished,
        // so State reads the recovered file.
        StartCenter();
        EXPECT_EQ(Stored(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const QString state = State();
        EXPECT_TRUE(state == before || state == after) << state.toStdString();
    }
    EXPECT_EQ(kills, points.size());
}

} // namespace
