// The task options' template row and their three lists are one change of
// the configuration database: a child process saves new options and is
// killed at a random statement. After a restart the template and the lists
// are either all new or all as they were, never a mix.
#include "TaskListsFixture.h"
#include "TestSupport.h"

#include "core/ProjectTaskOptions.h"
#include "core/SQLite.Query.h"

#include "StatementKill.h"

#include <QRandomGenerator>

using namespace TaskListsFixture;
using TestSupport::TStatementCounter;

namespace {

class TaskOptionsKill : public TTaskListsTest {
protected:
    // The options' database side as one text.
    QString ConfigState()
    {
        QStringList rows;
        TSQLiteQuery q;
        Center->LocalConfig()->SQLOpen(
            q, QStringLiteral("SELECT Status, CompletedPercent, Context, Energy, Tag, Quadrant FROM TaskTemplate"));
        for (q.First(); !q.Eof(); q.Next())
            rows << QStringLiteral("template %1 %2 %3").arg(q.Field(0)->AsString(), q.Field(1)->AsString(),
                                                            q.Field(2)->AsString());
        TSQLiteQuery lists;
        Center->LocalConfig()->SQLOpen(lists, QStringLiteral("SELECT ConfigType, ConfigValue FROM TaskConfig "
                                                             "WHERE DeleteFlag = 0 ORDER BY ConfigType, OrderIndex"));
        for (lists.First(); !lists.Eof(); lists.Next())
            rows << lists.Field(0)->AsString() + QLatin1Char(' ') + lists.Field(1)->AsString();
        return rows.join(QLatin1Char('|'));
    }
    // The save as the dialog makes it.
    void SaveNew()
    {
        TProjectTaskOptions& o = ProjectTaskOptions();
        o.SetTemplateStatus(tstDoing);
        o.SetTemplateComplationRate(45);
        o.SetTemplateEnvironment(QStringLiteral("@家"));
        o.OptionsContexts() = {QStringLiteral("@家"), QStringLiteral("@办公室")};
        o.OptionsEnergys() = {QStringLiteral("高"), QStringLiteral("低")};
        o.OptionsTags() = {QStringLiteral("重要")};
        o.Save();
    }
    void Trace(TStatementCounter* counter)
    {
        TestSupport::TraceStatements(*Center->LocalConfig(), counter);
    }
    bool RunChild(qint64 killAt)
    {
        Flush();
        StopCenter();
        const int status = TestSupport::RunChild([&] {
            StartCenter();
            TStatementCounter counter{0, killAt};
            Trace(&counter);
            SaveNew();
        });
        StartCenter();
        return WIFSIGNALED(status);
    }
};

TEST_F(TaskOptionsKill, TheTemplateAndTheListsAreAllNewOrAllOldAfterAKill)
{
    const QString before = ConfigState();
    TStatementCounter probe{0, 0};
    Trace(&probe);
    SaveNew();
    Trace(nullptr);
    const QString after = ConfigState();
    const qint64 total = probe.Count;
    ASSERT_GT(total, 4);
    ASSERT_NE(before, after);

    QRandomGenerator random(11);
    const int rounds = TestSupport::KillRounds(10, 2);
    int kills = 0;
    for (int round = 0; round < rounds; ++round) {
        // Back to the options as they were.
        Center->LocalConfig()->SQLExce(QStringLiteral("DELETE FROM TaskConfig"));
        Center->LocalConfig()->SQLExce(QStringLiteral("DELETE FROM TaskTemplate"));
        Flush();
        StopCenter();
        StartCenter();
        ASSERT_EQ(ConfigState(), before);
        const qint64 killAt = 1 + qint64(random.bounded(quint32(total)));
        SCOPED_TRACE(testing::Message() << "killed at statement " << killAt << " of " << total);
        kills += RunChild(killAt);
        const QString state = ConfigState();
        EXPECT_TRUE(state == before || state == after) << state.toStdString();
    }
    EXPECT_GE(kills, (rounds + 1) / 2);
}

} // namespace
