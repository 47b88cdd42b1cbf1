// The change fan-out: who hears of an announced change, in which order,
// with the announcer skipped, and what happens when a receiver fails.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"

#include "SettingsFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

std::string S(const QString& text)
{
    return text.toStdString();
}

class TNamedMgr : public TDataMgrBase {
public:
    explicit TNamedMgr(QString name) : Name(std::move(name)) {}
    QString Name;
};

QString N(const TDataMgrBase* dataMgr)
{
    const auto* named = dynamic_cast<const TNamedMgr*>(dataMgr);
    return named ? named->Name : QStringLiteral("nil");
}

QString L(const TDragTaskList& list)
{
    QStringList ids;
    for (const TDragTask& t : list)
        ids << t.TaskID;
    return QLatin1Char('[') + ids.join(QLatin1Char(' ')) + QLatin1Char(']');
}

QString B(bool value)
{
    return value ? QStringLiteral("cloud") : QStringLiteral("local");
}

// A task edit buffer or task manager: rows with the columns the project
// cache reads.
class TTaskRows : public TNamedMgr {
public:
    explicit TTaskRows(QString name, bool withAccount = true) : TNamedMgr(std::move(name)), FWithAccount(withAccount)
    {
        CreateMemData(false);
    }
    void Add(bool cloud, const QString& id, const QString& parent, const QString& subject, TGTDType type)
    {
        TMemData* data = MemData();
        data->Append();
        if (FWithAccount)
            data->FieldByName(QStringLiteral("CloudAccount"))->SetAsBoolean(cloud);
        data->FieldByName(QStringLiteral("TaskID"))->SetAsString(id);
        data->FieldByName(QStringLiteral("ParentID"))->SetAsString(parent);
        data->FieldByName(QStringLiteral("Subject"))->SetAsString(subject);
        data->FieldByName(QStringLiteral("GTDType"))->SetAsInteger(type);
        data->Post();
    }

protected:
    void CreateFields() override
    {
        if (FWithAccount)
            CreateField(QStringLiteral("CloudAccount"), ftBoolean);
        CreateField(QStringLiteral("TaskID"), ftWideMemo);
        CreateField(QStringLiteral("ParentID"), ftWideMemo);
        CreateField(QStringLiteral("Subject"), ftWideMemo);
        CreateField(QStringLiteral("GTDType"), ftInteger);
    }

private:
    bool FWithAccount;
};

// Every receiver at once: writes "name.Operation(arguments)" into the shared
// log, then runs OnCall (to raise, or to act back on the centre).
class TRecorder : public TNamedMgr,
                  public ITaskSyncReceiver,
                  public IDayTaskSyncReceiver,
                  public IProjectCacheReceiver,
                  public IInboxCirculateSyncReceiver,
                  public IContactCategorySyncReceiver,
                  public IContactSyncReceiver,
                  public IRemindSyncReceiver,
                  public IDiarySyncReceiver,
                  public IDreamSyncReceiver,
                  public IKnowledgeSyncReceiver {
public:
    TRecorder(QStringList& log, QString name) : TNamedMgr(std::move(name)), FLog(log) {}
    ~TRecorder() override { FLog << QStringLiteral("free ") + Name; }

    std::function<void()> OnCall;

    void SyncUpdateTask(TDataMgrBase* e) override { Rec(QStringLiteral("SyncUpdateTask(%1)").arg(N(e))); }
    void SyncUpdateTaskBase(TDataMgrBase* b) override { Rec(QStringLiteral("SyncUpdateTaskBase(%1)").arg(N(b))); }
    void SyncUpdateOrderIndex(TDataMgrBase* a, TDataMgrBase* b) override
    {
        Rec(QStringLiteral("SyncUpdateOrderIndex(%1,%2)").arg(N(a), N(b)));
    }
    void SyncUpdateMoveToAddChild(bool c, const QString& p, const TDragTaskList& d) override
    {
        Rec(QStringLiteral("SyncUpdateMoveToAddChild(%1,%2,%3)").arg(B(c), p, L(d)));
    }
    void SyncUpdateMoveToInsertBefore(bool c, const QString& p, const TDragTaskList& d,
                                      const TDragTaskList& e) override
    {
        Rec(QStringLiteral("SyncUpdateMoveToInsertBefore(%1,%2,%3,%4)").arg(B(c), p, L(d), L(e)));
    }
    void SyncUpdateNewToInsertBefore(bool c, const QString& p, TDataMgrBase* t, const TDragTaskList& e) override
    {
        Rec(QStringLiteral("SyncUpdateNewToInsertBefore(%1,%2,%3,%4)").arg(B(c), p, N(t), L(e)));
    }
    void SyncDeleteTask(bool c, const QString& id, const QStringList& ids) override
    {
        Rec(QStringLiteral("SyncDeleteTask(%1,%2,%3)").arg(B(c), id, ids.join(QLatin1Char(' '))));
    }

    void SyncUpdateTask(const TDataMgrBase* o, TDataMgrBase* e) override
    {
        Rec(QStringLiteral("SyncUpdateTask(owner %1,%2)").arg(N(o), N(e)));
    }
    void SyncUpdateTaskBase(const TDataMgrBase* o, TDataMgrBase* b) override
    {
        Rec(QStringLiteral("SyncUpdateTaskBase(owner %1,%2)").arg(N(o), N(b)));
    }
    void SyncUpdateOrderIndex(const TDataMgrBase* o, TDataMgrBase* a, TDataMgrBase* b) override
    {
        Rec(QStringLiteral("SyncUpdateOrderIndex(owner %1,%2,%3)").arg(N(o), N(a), N(b)));
    }
    void SyncUpdateMoveToAddChild(const TDataMgrBase* o, bool c, const QString& p, const TDragTaskList& d) override
    {
        Rec(QStringLiteral("SyncUpdateMoveToAddChild(owner %1,%2,%3,%4)").arg(N(o), B(c), p, L(d)));
    }
    void SyncUpdateMoveToInsertBefore(const TDataMgrBase* o, bool c, const QString& p, const TDragTaskList& d,
                                      const TDragTaskList& e) override
    {
        Rec(QStringLiteral("SyncUpdateMoveToInsertBefore(owner %1,%2,%3,%4,%5)").arg(N(o), B(c), p, L(d), L(e)));
    }
    void SyncUpdateNewToInsertBefore(const TDataMgrBase* o, bool c, const QString& p, TDataMgrBase* t,
                                     const TDragTaskList& e) override
    {
        Rec(QStringLiteral("SyncUpdateNewToInsertBefore(owner %1,%2,%3,%4,%5)").arg(N(o), B(c), p, N(t), L(e)));
    }
    void SyncDeleteTask(const TDataMgrBase* o, bool c, const QString& id, const QStringList& ids) override
    {
        Rec(QStringLiteral("SyncDeleteTask(owner %1,%2,%3,%4)").arg(N(o), B(c), id, ids.join(QLatin1Char(' '))));
    }

    void UpdateHash(bool c, const QString& id, const QString& parent, const QString& subject, TGTDType type) override
    {
        Rec(QStringLiteral("UpdateHash(%1,%2,%3,%4,%5)").arg(B(c), id, parent, subject).arg(type));
    }

    void SyncUpdateInboxCirculate(TDataMgrBase* t, TDataMgrBase* r) override
    {
        Rec(QStringLiteral("SyncUpdateInboxCirculate(%1,%2)").arg(N(t), N(r)));
    }
    void SyncDeleteInboxCirculate(bool c, const QString& id) override
    {
        Rec(QStringLiteral("SyncDeleteInboxCirculate(%1,%2)").arg(B(c), id));
    }

    void SyncUpdateContactCategory(TDataMgrBase* e) override
    {
        Rec(QStringLiteral("SyncUpdateContactCategory(%1)").arg(N(e)));
    }
    void SyncUpdateContactCategoryMgr(TDataMgrBase* m) override
    {
        Rec(QStringLiteral("SyncUpdateContactCategoryMgr(%1)").arg(N(m)));
    }
    void SyncUpdateMoveToAddChild(bool c, const QString& p, TDataMgrBase* e) override
    {
        Rec(QStringLiteral("SyncUpdateMoveToAddChild(%1,%2,%3)").arg(B(c), p, N(e)));
    }
    void SyncDeleteContactCategory(bool c, const QString& id, const QStringList& ids) override
    {
        Rec(QStringLiteral("SyncDeleteContactCategory(%1,%2,%3)").arg(B(c), id, ids.join(QLatin1Char(' '))));
    }

    void SyncUpdateContact(TDataMgrBase* e) override { Rec(QStringLiteral("SyncUpdateContact(%1)").arg(N(e))); }
    void SyncDeleteContact(bool c, const QString& id) override
    {
        Rec(QStringLiteral("SyncDeleteContact(%1,%2)").arg(B(c), id));
    }
    void SyncUpdateContacts(bool c, const QStringList& ids) override
    {
        Rec(QStringLiteral("SyncUpdateContacts(%1,%2)").arg(B(c), ids.join(QLatin1Char(' '))));
    }
    void SyncUpdateRemind(TDataMgrBase* e) override { Rec(QStringLiteral("SyncUpdateRemind(%1)").arg(N(e))); }
    void SyncDeleteRemind(bool c, const QString& id) override
    {
        Rec(QStringLiteral("SyncDeleteRemind(%1,%2)").arg(B(c), id));
    }
    void SyncUpdateDiary(TDataMgrBase* e) override { Rec(QStringLiteral("SyncUpdateDiary(%1)").arg(N(e))); }
    void SyncDeleteDiary(bool c, const QString& id) override
    {
        Rec(QStringLiteral("SyncDeleteDiary(%1,%2)").arg(B(c), id));
    }
    void SyncUpdateDiaries(bool c, const QStringList& ids) override
    {
        Rec(QStringLiteral("SyncUpdateDiaries(%1,%2)").arg(B(c), ids.join(QLatin1Char(' '))));
    }
    void SyncUpdateDream(TDataMgrBase* e) override { Rec(QStringLiteral("SyncUpdateDream(%1)").arg(N(e))); }
    void SyncDeleteDream(bool c, const QString& id) override
    {
        Rec(QStringLiteral("SyncDeleteDream(%1,%2)").arg(B(c), id));
    }
    void SyncUpdateDreams(bool c, const QStringList& ids) override
    {
        Rec(QStringLiteral("SyncUpdateDreams(%1,%2)").arg(B(c), ids.join(QLatin1Char(' '))));
    }
    void SyncUpdateKnowledge(TDataMgrBase* e) override { Rec(QStringLiteral("SyncUpdateKnowledge(%1)").arg(N(e))); }
    void SyncUpdateKnowledgeMgr(TDataMgrBase* m) override
    {
        Rec(QStringLiteral("SyncUpdateKnowledgeMgr(%1)").arg(N(m)));
    }

private:
    void Rec(const QString& call)
    {
        FLog << Name + QLatin1Char('.') + call;
        if (OnCall)
            OnCall();
    }
    QStringList& FLog;
};

const std::map<TDataMgrSlot, const char*> SlotNames = {
    {dmFolderProject, "folder"},   {dmInbox, "inbox"},          {dmInboxCirculate, "circulate"},
    {dmProjectWBS, "wbs"},         {dmProjectCache, "cache"},   {dmToday, "today"},
    {dmTomorrow, "tomorrow"},      {dmTimeRoundQuadrant, "range"}, {dmNextAction, "next"},
    {dmCalendar, "calendar"},      {dmContactCategory, "category"}, {dmContact, "contact"},
    {dmContactBirthdayRemind, "birthday"}, {dmKnowledge, "knowledge"}, {dmRemind, "remind"},
    {dmRemindEngine, "engine"},    {dmDiary, "diary"},          {dmNotandum, "notes"},
    {dmDream, "dream"},            {dmPreRemindMinute, "prestart"},
};

class FanOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppDir(Home.path());
        QDir().mkpath(Home.filePath(QStringLiteral("Config")));
        TDataMgrCenterHooks hooks;
        hooks.DaemonInterval = std::chrono::hours(1);
        for (const auto& [slot, name] : SlotNames)
            hooks.Factories[slot] = [this, name = name](TDataMgrCenter&) {
                return std::make_unique<TRecorder>(Log, QLatin1String(name));
            };
        hooks.ContactTaskFactory = [this](TDataMgrCenter&) {
            return std::make_unique<TRecorder>(Log, QStringLiteral("ct%1").arg(++FContactTasks));
        };
        Center = std::make_unique<TDataMgrCenter>(hooks);
        Ct1 = R(Center->GetDataMgrContactTask());
        Ct2 = R(Center->GetDataMgrContactTask());
        Edit.Add(true, QStringLiteral("T1"), QStringLiteral("P1"), QStringLiteral("Buy milk"), gtdInbox);
        Drag.Add({QStringLiteral("D1"), gtdTask, QStringLiteral("P2"), 0, false, QStringLiteral("drag one")});
        Drag.Add({QStringLiteral("D2"), gtdProject, QStringLiteral("P2"), 1, false, QStringLiteral("drag two")});
        Effect.Add({QStringLiteral("E1"), gtdTask, QStringLiteral("P2"), 2, false, QStringLiteral("shifted")});
    }
    void TearDown() override { Center.reset(); }

    static TRecorder* R(TDataMgrBase* dataMgr) { return dynamic_cast<TRecorder*>(dataMgr); }
    TRecorder* Mgr(TDataMgrSlot slot) const { return Center->DataMgr<TRecorder>(slot); }
    QStringList ContactTaskLines() const
    {
        QStringList lines;
        for (const QString& line : Log)
            if (line.startsWith(QLatin1String("ct")))
                lines << line;
        return lines;
    }
    QString LogFile() const { return SettingsFixture::ReadText(Home.filePath(QStringLiteral("Config/Daymark.log"))); }

    // The task views' order, the announcer left out; then the day views
    // with the announcer passed on; then the contact-task managers.
    QStringList TaskFanOut(const TDataMgrBase* owner, const QString& call, const QString& dayCall,
                           const QStringList& cache, const QString& circulateCall = {})
    {
        QStringList expected;
        for (TDataMgrSlot slot : {dmProjectWBS, dmFolderProject, dmInbox, dmNextAction, dmCalendar, dmNotandum})
            if (Mgr(slot) != owner)
                expected << QLatin1String(SlotNames.at(slot)) + QLatin1Char('.') + call;
        if (!circulateCall.isEmpty() && Mgr(dmInboxCirculate) != owner)
            expected << QStringLiteral("circulate.") + circulateCall;
        if (Mgr(dmPreRemindMinute) != owner)
            expected << QStringLiteral("prestart.") + call;
        // The reminder engine plans the reminders of saved tasks again.
        if (Mgr(dmRemindEngine) != owner)
            expected << QStringLiteral("engine.") + call;
        for (const QString& c : cache)
            expected << QStringLiteral("cache.") + c;
        for (const char* day : {"today", "tomorrow", "range"})
            expected << QLatin1String(day) + QLatin1Char('.') + dayCall.arg(N(owner));
        for (TRecorder* ct : {Ct1, Ct2})
            if (ct != owner)
                expected << ct->Name + QLatin1Char('.') + call;
        return expected;
    }

    QTemporaryDir Home;
    QStringList Log;
    std::unique_ptr<TDataMgrCenter> Center;
    TRecorder* Ct1 = nullptr;
    TRecorder* Ct2 = nullptr;
    TTaskRows Edit{QStringLiteral("edit")};
    TDragTaskList Drag;
    TDragTaskList Effect;

private:
    int FContactTasks = 0;
};

TEST_F(FanOutTest, ASavedTaskReachesEveryViewButItsAnnouncerInTheFixedOrder)
{
    Center->NotifySyncUpdateTask(Mgr(dmInbox), &Edit);
    EXPECT_EQ(Log, (QStringList{
                       "wbs.SyncUpdateTask(edit)",
                       "folder.SyncUpdateTask(edit)",
                       "next.SyncUpdateTask(edit)",
                       "calendar.SyncUpdateTask(edit)",
                       "notes.SyncUpdateTask(edit)",
                       "prestart.SyncUpdateTask(edit)",
                       "engine.SyncUpdateTask(edit)",
                       "cache.UpdateHash(cloud,T1,P1,Buy milk,4)",
                       "today.SyncUpdateTask(owner inbox,edit)",
                       "tomorrow.SyncUpdateTask(owner inbox,edit)",
                       "range.SyncUpdateTask(owner inbox,edit)",
                       "ct1.SyncUpdateTask(edit)",
                       "ct2.SyncUpdateTask(edit)",
                   }));

    Log.clear();
    Center->NotifySyncUpdateTask(nullptr, &Edit);
    EXPECT_EQ(Log, TaskFanOut(nullptr, "SyncUpdateTask(edit)", "SyncUpdateTask(owner %1,edit)",
                              {"UpdateHash(cloud,T1,P1,Buy milk,4)"}));
    EXPECT_TRUE(Log.contains("inbox.SyncUpdateTask(edit)"));
}

TEST_F(FanOutTest, EveryTaskOperationFollowsTheSameOrderWithItsOwnCacheUpdates)
{
    TTaskRows none(QStringLiteral("none"));
    TTaskRows three(QStringLiteral("three"));
    three.Add(false, "A", "", "first", gtdFolder);
    three.Add(true, "B", "A", "second", gtdProject);
    three.Add(false, "C", "B", "third", gtdTask);
    TTaskRows other(QStringLiteral("other"));
    const QStringList ids{"K2", "K3"};

    const struct {
        const char* Name;
        TDataMgrSlot Owner;
        std::function<void()> Announce;
        QString Call, DayCall;
        QStringList Cache;
        QString CirculateCall;
    } cases[] = {
        {"task base, empty", dmNextAction, [&] { Center->NotifySyncUpdateTaskBase(Mgr(dmNextAction), &none); },
         "SyncUpdateTaskBase(none)", "SyncUpdateTaskBase(owner %1,none)", {}, {}},
        {"task base, three rows", dmFolderProject,
         [&] { Center->NotifySyncUpdateTaskBase(Mgr(dmFolderProject), &three); }, "SyncUpdateTaskBase(three)",
         "SyncUpdateTaskBase(owner %1,three)",
         {"UpdateHash(local,A,,first,1)", "UpdateHash(cloud,B,A,second,2)", "UpdateHash(local,C,B,third,6)"}, {}},
        {"order exchange", dmProjectWBS, [&] { Center->NotifySyncUpdateOrderIndex(Mgr(dmProjectWBS), &Edit, &other); },
         "SyncUpdateOrderIndex(edit,other)", "SyncUpdateOrderIndex(owner %1,edit,other)", {}, {}},
        {"move to a parent", dmCalendar,
         [&] { Center->NotifySyncUpdateMoveToAddChild(Mgr(dmCalendar), true, "P2", Drag); },
         "SyncUpdateMoveToAddChild(cloud,P2,[D1 D2])", "SyncUpdateMoveToAddChild(owner %1,cloud,P2,[D1 D2])",
         {"UpdateHash(cloud,D1,P2,drag one,6)", "UpdateHash(cloud,D2,P2,drag two,2)"}, {}},
        {"move before a sibling", dmNotandum,
         [&] { Center->NotifySyncUpdateMoveToInsertBefore(Mgr(dmNotandum), false, "P2", Drag, Effect); },
         "SyncUpdateMoveToInsertBefore(local,P2,[D1 D2],[E1])",
         "SyncUpdateMoveToInsertBefore(owner %1,local,P2,[D1 D2],[E1])",
         {"UpdateHash(local,D1,P2,drag one,6)", "UpdateHash(local,D2,P2,drag two,2)",
          "UpdateHash(local,E1,P2,shifted,6)"},
         {}},
        {"new before a sibling", dmPreRemindMinute,
         [&] { Center->NotifySyncUpdateNewToInsertBefore(Mgr(dmPreRemindMinute), true, "P2", &Edit, Effect); },
         "SyncUpdateNewToInsertBefore(cloud,P2,edit,[E1])", "SyncUpdateNewToInsertBefore(owner %1,cloud,P2,edit,[E1])",
         {"UpdateHash(cloud,T1,P1,Buy milk,4)", "UpdateHash(cloud,E1,P2,shifted,6)"}, {}},
        {"new before a sibling, no buffer", dmInbox,
         [&] { Center->NotifySyncUpdateNewToInsertBefore(Mgr(dmInbox), true, "P2", nullptr, Effect); },
         "SyncUpdateNewToInsertBefore(cloud,P2,nil,[E1])", "SyncUpdateNewToInsertBefore(owner %1,cloud,P2,nil,[E1])",
         {"UpdateHash(cloud,E1,P2,shifted,6)"}, {}},
        {"delete", dmInbox, [&] { Center->NotifySyncDeleteTask(Mgr(dmInbox), true, "K1", ids); },
         "SyncDeleteTask(cloud,K1,K2 K3)", "SyncDeleteTask(owner %1,cloud,K1,K2 K3)", {},
         "SyncDeleteInboxCirculate(cloud,K1)"},
        {"delete by the template list", dmInboxCirculate,
         [&] { Center->NotifySyncDeleteTask(Mgr(dmInboxCirculate), false, "K1", {}); },
         "SyncDeleteTask(local,K1,)", "SyncDeleteTask(owner %1,local,K1,)", {}, "SyncDeleteInboxCirculate(local,K1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Log.clear();
        c.Announce();
        EXPECT_EQ(Log, TaskFanOut(Mgr(c.Owner), c.Call, c.DayCall, c.Cache, c.CirculateCall));
    }
}

TEST_F(FanOutTest, TheDayViewsHearOfTheirOwnChangesAndTheContactTaskManagersDoNot)
{
    Center->NotifySyncUpdateTask(Mgr(dmToday), &Edit);
    EXPECT_TRUE(Log.contains("today.SyncUpdateTask(owner today,edit)"));
    EXPECT_EQ(Log, TaskFanOut(Mgr(dmToday), "SyncUpdateTask(edit)", "SyncUpdateTask(owner %1,edit)",
                              {"UpdateHash(cloud,T1,P1,Buy milk,4)"}));

    Log.clear();
    Center->NotifySyncUpdateTask(Ct2, &Edit);
    EXPECT_EQ(ContactTaskLines(), QStringList{"ct1.SyncUpdateTask(edit)"});

    // Each registered contact-task manager hears once; a released one no more.
    Log.clear();
    Center->ReleaseDataMgrContactTask(Ct1);
    Center->NotifySyncDeleteTask(nullptr, true, "K", {});
    EXPECT_EQ(Log.first(), "free ct1");
    EXPECT_EQ(ContactTaskLines(), QStringList{"ct2.SyncDeleteTask(cloud,K,)"});
}

TEST_F(FanOutTest, TheOtherKindsReachOnlyTheirOwnManagers)
{
    TNamedMgr e(QStringLiteral("e"));
    TNamedMgr f(QStringLiteral("f"));
    const QStringList ids{"C2"};
    const struct {
        const char* Name;
        std::function<void()> Announce;
        QStringList Expected;
    } cases[] = {
        {"category", [&] { Center->NotifySyncUpdateContactCategory(nullptr, &e); },
         {"category.SyncUpdateContactCategory(e)"}},
        {"category, own", [&] { Center->NotifySyncUpdateContactCategory(Mgr(dmContactCategory), &e); }, {}},
        {"restored categories", [&] { Center->NotifySyncUpdateContactCategoryMgr(nullptr, &f); },
         {"category.SyncUpdateContactCategoryMgr(f)"}},
        {"category order", [&] { Center->NotifySyncUpdateContactCategoryOrderIndex(nullptr, &e, &f); },
         {"category.SyncUpdateOrderIndex(e,f)"}},
        {"category move", [&] { Center->NotifySyncUpdateContactCategoryMoveToAddChild(nullptr, true, "P", &e); },
         {"category.SyncUpdateMoveToAddChild(cloud,P,e)"}},
        {"category delete", [&] { Center->NotifySyncDeleteContactCategory(nullptr, false, "C1", ids); },
         {"category.SyncDeleteContactCategory(local,C1,C2)"}},
        {"contact", [&] { Center->NotifySyncUpdateContact(nullptr, &e); },
         {"contact.SyncUpdateContact(e)", "birthday.SyncUpdateContact(e)"}},
        {"contact, by the list", [&] { Center->NotifySyncUpdateContact(Mgr(dmContact), &e); },
         {"birthday.SyncUpdateContact(e)"}},
        {"contact delete", [&] { Center->NotifySyncDeleteContact(Mgr(dmContactBirthdayRemind), true, "X"); },
         {"contact.SyncDeleteContact(cloud,X)"}},
        {"contacts by key", [&] { Center->NotifySyncUpdateContacts(nullptr, false, {"X", "Y"}); },
         {"contact.SyncUpdateContacts(local,X Y)", "birthday.SyncUpdateContacts(local,X Y)"}},
        {"contacts by key, by the list", [&] { Center->NotifySyncUpdateContacts(Mgr(dmContact), true, ids); },
         {"birthday.SyncUpdateContacts(cloud,C2)"}},
        {"remind", [&] { Center->NotifySyncUpdateRemind(nullptr, &e); },
         {"remind.SyncUpdateRemind(e)", "engine.SyncUpdateRemind(e)"}},
        {"remind delete", [&] { Center->NotifySyncDeleteRemind(Mgr(dmRemind), false, "R"); },
         {"engine.SyncDeleteRemind(local,R)"}},
        {"diary", [&] { Center->NotifySyncUpdateDiary(nullptr, &e); }, {"diary.SyncUpdateDiary(e)"}},
        {"diary delete", [&] { Center->NotifySyncDeleteDiary(nullptr, true, "D"); }, {"diary.SyncDeleteDiary(cloud,D)"}},
        {"dream", [&] { Center->NotifySyncUpdateDream(Mgr(dmDream), &e); }, {}},
        {"dream delete", [&] { Center->NotifySyncDeleteDream(nullptr, false, "M"); }, {"dream.SyncDeleteDream(local,M)"}},
        {"diaries by key", [&] { Center->NotifySyncUpdateDiaries(nullptr, true, {"D", "E"}); },
         {"diary.SyncUpdateDiaries(cloud,D E)"}},
        {"diaries by key, by the cache", [&] { Center->NotifySyncUpdateDiaries(Mgr(dmDiary), true, {"D"}); }, {}},
        {"dreams by key", [&] { Center->NotifySyncUpdateDreams(nullptr, false, {"M"}); },
         {"dream.SyncUpdateDreams(local,M)"}},
        {"template", [&] { Center->NotifySyncUpdateInboxCirculate(nullptr, &e, &f); },
         {"circulate.SyncUpdateInboxCirculate(e,f)"}},
        {"template delete", [&] { Center->NotifySyncDeleteInboxCirculate(nullptr, true, "T"); },
         {"circulate.SyncDeleteInboxCirculate(cloud,T)"}},
        {"knowledge", [&] { Center->NotifySyncUpdateKnowledge(nullptr, &e); }, {"knowledge.SyncUpdateKnowledge(e)"}},
        {"restored knowledge", [&] { Center->NotifySyncUpdateKnowledgeMgr(Mgr(dmInbox), &f); },
         {"knowledge.SyncUpdateKnowledgeMgr(f)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Log.clear();
        c.Announce();
        EXPECT_EQ(Log, c.Expected);
    }
}

TEST_F(FanOutTest, AFailingReceiverKeepsNoOtherFromHearingAndTheFirstErrorIsRaisedOnce)
{
    Mgr(dmNextAction)->OnCall = [] { throw std::runtime_error("next action failed"); };
    Mgr(dmTomorrow)->OnCall = [] { throw std::runtime_error("tomorrow failed"); };
    try {
        Center->NotifySyncUpdateTask(nullptr, &Edit);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "next action failed");
    }
    EXPECT_EQ(Log, TaskFanOut(nullptr, "SyncUpdateTask(edit)", "SyncUpdateTask(owner %1,edit)",
                              {"UpdateHash(cloud,T1,P1,Buy milk,4)"}));
    const QString log = LogFile();
    EXPECT_EQ(log.count(QStringLiteral("tomorrow failed")), 1) << S(log);
    EXPECT_FALSE(log.contains(QStringLiteral("next action failed")));

    // Outside the task views the same holds.
    Log.clear();
    Mgr(dmContact)->OnCall = [] { throw std::runtime_error("contact failed"); };
    EXPECT_THROW(Center->NotifySyncDeleteContact(nullptr, true, "X"), std::runtime_error);
    EXPECT_EQ(Log, (QStringList{"contact.SyncDeleteContact(cloud,X)", "birthday.SyncDeleteContact(cloud,X)"}));
}

TEST_F(FanOutTest, ABufferTheCacheCannotReadStillReachesEveryViewThenRaises)
{
    TTaskRows noAccount(QStringLiteral("odd"), /*withAccount=*/false);
    noAccount.Add(true, "T9", "", "s", gtdTask);
    EXPECT_THROW(Center->NotifySyncUpdateTask(nullptr, &noAccount), std::exception);
    EXPECT_EQ(Log, TaskFanOut(nullptr, "SyncUpdateTask(odd)", "SyncUpdateTask(owner %1,odd)", {}));

    TTaskRows empty(QStringLiteral("empty"));
    Log.clear();
    EXPECT_THROW(Center->NotifySyncUpdateTask(nullptr, &empty), std::logic_error);
    EXPECT_EQ(Log.size(), TaskFanOut(nullptr, "x", "%1", {}).size());
    EXPECT_THROW(Center->NotifySyncUpdateTask(nullptr, nullptr), std::invalid_argument);
}

TEST_F(FanOutTest, AContactTaskManagerReleasedDuringAnAnnouncementIsNotToldAndFreedAfterIt)
{
    // The first contact-task manager closes itself and the second while it
    // is being told (its frame went away).
    Ct1->OnCall = [this] {
        Center->ReleaseDataMgrContactTask(Ct2);
        Center->ReleaseDataMgrContactTask(Ct1);
        Log << "released";
    };
    Center->NotifySyncUpdateTask(nullptr, &Edit);
    EXPECT_EQ(Log.mid(Log.indexOf("ct1.SyncUpdateTask(edit)")),
              (QStringList{"ct1.SyncUpdateTask(edit)", "released", "free ct2", "free ct1"}));
    EXPECT_TRUE(Center->ContactTaskList().empty());
}

TEST(FanOutEmpty, ACentreWithoutManagersTellsNobody)
{
    TDataMgrCenterHooks hooks;
    hooks.DaemonInterval = std::chrono::hours(1);
    TDataMgrCenter center(hooks);
    TTaskRows edit(QStringLiteral("edit"));
    edit.Add(true, "T", "", "s", gtdTask);
    TDragTaskList none;
    EXPECT_NO_THROW(center.NotifySyncUpdateTask(nullptr, &edit));
    EXPECT_NO_THROW(center.NotifySyncUpdateMoveToInsertBefore(nullptr, true, "P", none, none));
    EXPECT_NO_THROW(center.NotifySyncDeleteTask(nullptr, true, "T", {}));
    EXPECT_NO_THROW(center.NotifySyncUpdateContact(nullptr, &edit));
    EXPECT_NO_THROW(center.NotifySyncUpdateKnowledgeMgr(nullptr, &edit));
}

} // namespace
