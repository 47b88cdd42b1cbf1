// Seeded runs of random operations on both accounts; after every step each
// model equals a fresh load of the same thing.
#include "ContactModelFixture.h"

#include "contacts/store/DataMgr.TaskContact.h"
#include "contacts/store/SQLite.TaskContact.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include <functional>
#include <map>
#include <memory>
#include <random>

using namespace ContactModelFixture;

namespace {

// Each test makes this many passes, and pass n sets the clock to Now plus n seconds, so the last
// one runs at Now + 999 s.
constexpr int Steps = 1000;

// The helpers here draw from one generator, so each draw shifts what the later ones give: adding
// or dropping a single Pick or Coin changes the rest of the run.
class ContactModelProperty : public TContactModelTest {
protected:
    // Gives 0 to n - 1. n must be at least 1, because the distribution needs its lower bound not
    // above the upper one; that is why the steps test a list for emptiness before they pick from
    // it.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    bool Coin() { return Pick(2) == 0; }
    QString Text()
    {
        // Four of the words are also arguments of loads in the first test: 张三 is searched, 广东省 is
        // the address, ACME the company and x the tag. A random edit can so bring a row into such
        // a load or take it out. The rest are edge cases: empty, blanks only, and 250 characters
        // long.
        static const QStringList words{QStringLiteral("张三"), QStringLiteral("广东省"), QStringLiteral("ACME"),
                                       QStringLiteral(""), QStringLiteral("  "), QString(250, QChar(0x4e2d)),
                                       QStringLiteral("x")};
        return words.at(Pick(int(words.size())));
    }
    // Keys of the contacts of an account with that DeleteFlag.
    QStringList ContactKeys(bool cloudAccount, int deleteFlag)
    {
        QStringList keys;
        // Sorting by key means that the position drawn by Pick does not depend on the order in
        // which SQLite happens to visit the rows.
        Db(cloudAccount).SQLStream(QStringLiteral("SELECT ContactID FROM ContactMain WHERE DeleteFlag = :d ORDER BY 1"),
                                   {{QStringLiteral("d"), deleteFlag}},
                                   [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
        return keys;
    }
    QStringList TaskKeys(bool cloudAccount, const QString& where)
    {
        QStringList keys;
        // The condition is pasted into the statement as it stands, with no parameters bound, so
        // callers pass literal SQL.
        Db(cloudAccount).SQLStream(QStringLiteral("SELECT TaskID FROM Task WHERE ") + where + QStringLiteral(" ORDER BY 1"),
                                   {}, [&keys](Platform::TSqlStatement& st) { keys << st.ColumnText(0); });
        return keys;
    }
    // A random change of one contact column in a buffer or a list row.
    void ChangeColumn(TMemField* (*field)(void*, TContactField), void* owner)
    {
        static const TContactField columns[] = {cfFullName,   cfMobilePhone, cfCompany,   cfHomeProvince,
                                                cfHomeZipCode, cfTag,        cfMK3,       cfStar,
                                                cfBirthday,   cfBirthdayLunar, cfUser6, cfInterestLove};
        // The column is drawn before the field is looked up, and the value after it. A column the
        // owner has no field for ends the call with nothing changed and no value drawn.
        const TContactField column = columns[Pick(int(std::size(columns)))];
        TMemField* f = field(owner, column);
        if (!f)
            return;
        switch (column) {
        case cfStar:
            // Gives 0 to 5.
            f->SetAsInteger(Pick(6));
            break;
        case cfBirthdayLunar:
            f->SetAsBoolean(Coin());
            break;
        // Half of the time the date is cleared, otherwise it lies in 1940 to 2019. Days stop at 28
        // so that each month drawn gives a valid date, February included.
        case cfBirthday:
            if (Coin())
                f->Clear();
            else
                f->SetAsDateTime(QDateTime(QDate(1940 + Pick(80), 1 + Pick(12), 1 + Pick(28)), QTime(0, 0), Qt::UTC));
            break;
        // The other columns take any of the words, so a phone number or zip code can also become
        // blank or 250 characters long.
        default:
            f->SetAsString(Text());
        }
    }
    // ChangeColumn hands its owner through as void*, which lets one body serve editor buffers and
    // list rows. The cast checks nothing, so the caller has to pair the function with an object it
    // fits.
    static TMemField* BufferField(void* owner, TContactField f) { return static_cast<TFormMgrContactEdit*>(owner)->Field(f); }
    static TMemField* ListField(void* owner, TContactField f) { return static_cast<TDataMgrContact*>(owner)->Field(f); }

    // GoogleTest builds a new fixture object for each test, so each test starts from this seed
    // again and does not depend on which tests ran before it.
    std::mt19937 Random{20261211};
};

// One operation is drawn per step, done through an editor, a list or the static writers, and then
// the shared list is compared with a new list filled by the same load. The operations choose their
// contacts from the database and not from the list, so they also hit contacts the list does not
// show.
TEST_F(ContactModelProperty, TheSharedListEqualsAFreshLoadOfWhatItShows)
{
    // Each account: a category with a sub-category, contacts in each and in
    // none.
    for (bool cloudAccount : {true, false}) {
        // The prefix keeps the keys of the accounts apart (C0 to C7, L0 to L7), so a row that
        // strays into the other account's list cannot pass for one of its own.
        const QString prefix = cloudAccount ? QStringLiteral("C") : QStringLiteral("L");
        SeedCategory(prefix + QStringLiteral("G"), QVariant(), 1, QStringLiteral("客户"), cloudAccount);
        SeedCategory(prefix + QStringLiteral("H"), prefix + QStringLiteral("G"), 1, QStringLiteral("老客户"),
                     cloudAccount);
        for (int i = 0; i < 8; ++i) {
            const QString key = prefix + QString::number(i);
            SeedContact(key,
                        {{"MobilePhone", QString::number(i)},
                         {"Company", i % 2 ? QStringLiteral("ACME") : QStringLiteral("")}},
                        cloudAccount);
            // The remainder decides the place: 0, 3 and 6 go to G, 1, 4 and 7 to H, while 2 and 5
            // get no link.
            if (i % 3 < 2)
                TFormMgrContactEdit::SaveContactCategoryLink(cloudAccount, key,
                                                             prefix + (i % 3 ? QStringLiteral("H") : QStringLiteral("G")));
        }
    }
    // What the grid can show: the loads of the workspace's filter trees and
    // its search.
    using TLoad = std::function<void(TDataMgrContact&)>;
    // The loads capture by copy because they are called long after this function has returned,
    // when its parameter and prefix are gone.
    const auto forAccount = [](bool cloudAccount) -> std::vector<std::pair<QString, TLoad>> {
        const QString prefix = cloudAccount ? QStringLiteral("C") : QStringLiteral("L");
        return {
            {QStringLiteral("all"), [=](TDataMgrContact& l) { l.LoadContact(cloudAccount); }},
            {QStringLiteral("category"), [=](TDataMgrContact& l) { l.LoadContact(cloudAccount, prefix + "G"); }},
            {QStringLiteral("sub-category"), [=](TDataMgrContact& l) { l.LoadContact(cloudAccount, prefix + "H"); }},
            {QStringLiteral("tag"), [=](TDataMgrContact& l) { l.LoadContactByTag(cloudAccount, QStringLiteral("x")); }},
            {QStringLiteral("no tag"), [=](TDataMgrContact& l) { l.LoadContactByTag(cloudAccount, QString()); }},
            {QStringLiteral("company"),
             [=](TDataMgrContact& l) { l.LoadContactByCompany(cloudAccount, QStringLiteral("ACME")); }},
            {QStringLiteral("star"), [=](TDataMgrContact& l) { l.LoadContactByStar(cloudAccount, srStar3); }},
            {QStringLiteral("address"),
             [=](TDataMgrContact& l) { l.LoadContactByAddress(cloudAccount, QStringLiteral("广东省"), QString()); }},
            {QStringLiteral("keys"),
             [=](TDataMgrContact& l) {
                 // One contact from each place: 0 is linked to G, 1 to H, and 5 to no category.
                 l.LoadContact(cloudAccount, QStringList{prefix + "0", prefix + "1", prefix + "5"});
             }},
        };
    };
    std::vector<std::pair<QString, TLoad>> loads = forAccount(true);
    for (auto& load : forAccount(false))
        loads.push_back({load.first + QStringLiteral(" (local)"), std::move(load.second)});
    // The search takes no account, so it is listed once, after the nine loads of each account.
    loads.push_back({QStringLiteral("search"), [](TDataMgrContact& l) { l.FindContact(QStringLiteral("张三")); }});

    TDataMgrContact& list = Shared();
    // This index must always name the load last run on the shared list, since the comparison at
    // the end of a step repeats that load. Whoever loads the list with something else has to
    // change both.
    size_t shown = 0;
    loads[shown].second(list);
    // Lists edited in place, one an account (a picker's list).
    std::map<bool, std::unique_ptr<TDataMgrContact>> pickers;
    for (bool cloudAccount : {true, false}) {
        pickers[cloudAccount] = std::make_unique<TDataMgrContact>();
        pickers[cloudAccount]->LoadContact(cloudAccount);
    }
    // A category of the account as the editor's category page chooses them.
    const auto categories = [this](bool cloudAccount) {
        const QString prefix = cloudAccount ? QStringLiteral("C") : QStringLiteral("L");
        switch (Pick(4)) {
        case 0: return QStringList{prefix + "G"};
        case 1: return QStringList{prefix + "H"};
        case 2: return QStringList{prefix + "G", prefix + "H"};
        // The empty choice is passed on as a list, which is a case of its own beside the save
        // called without categories.
        default: return QStringList{};
        }
    };
    for (int step = 0; step < Steps; ++step) {
        // The text is built here, before the operation. If the step switches the grid to another
        // load, a failure still names the load shown before the switch.
        SCOPED_TRACE(testing::Message() << "step " << step << ", showing " << loads[shown].first.toStdString());
        Clock.Set(Now.addSecs(step));
        const bool cloudAccount = Coin();
        // Both lists are read before the operation and not refreshed during it. Contacts with
        // DeleteFlag 2 are in neither, so a contact given that flag is not picked again.
        const QStringList live = ContactKeys(cloudAccount, 0);
        const QStringList recycled = ContactKeys(cloudAccount, 1);
        // Cases 0 to 7 have one chance in ten each; 8 and 9 both fall to the default, so the grid
        // changes its load in about a fifth of the steps.
        switch (Pick(10)) {
        case 0: // a new contact, saved with the categories chosen or without
        {
            TFormMgrContactEdit edit;
            edit.NewContactEdit(cloudAccount, QString());
            // The change has to lie between EditCache and PostCache, and the save comes after the
            // post.
            edit.EditCache();
            ChangeColumn(&BufferField, &edit);
            edit.PostCache();
            if (Coin())
                edit.SaveContactEdit(nullptr, true);
            else
                edit.SaveContactEdit(nullptr, true, categories(cloudAccount));
            break;
        }
        case 1: // an edit in the editor
            if (!live.isEmpty()) {
                TFormMgrContactEdit edit;
                ASSERT_TRUE(edit.GetContactEdit(cloudAccount, live.at(Pick(int(live.size())))));
                edit.EditCache();
                ChangeColumn(&BufferField, &edit);
                // Both changes may draw the same column, in which case the second value is the one
                // saved.
                ChangeColumn(&BufferField, &edit);
                edit.PostCache();
                if (Coin())
                    edit.SaveContactEdit(nullptr, true);
                else
                    edit.SaveContactEdit(nullptr, true, categories(cloudAccount));
            }
            break;
        case 2: // an edit in place: in the grid while it shows the whole
                // account, else in a picker's list
        {
            // Under a filter an edit could alter the very column the filter reads. With the whole
            // account shown, no edited column decides whether the row belongs in the list.
            const bool inGrid = loads[shown].first == (cloudAccount ? QStringLiteral("all") : QStringLiteral("all (local)"));
            TDataMgrContact& where = inGrid ? list : *pickers[cloudAccount];
            // A picker may lack a contact made since its last load; then nothing is found and the
            // step changes nothing. The emptiness test stands first so that Pick is not called
            // with 0.
            if (!live.isEmpty() && where.LocateContact(cloudAccount, live.at(Pick(int(live.size()))))) {
                where.MemData()->Edit();
                // No save call follows the post. For an edit in the grid, the comparison with the
                // database therefore holds only if posting stores the change by itself.
                ChangeColumn(&ListField, &where);
                where.MemData()->Post();
            }
            break;
        }
        case 3: // a delete
            if (!live.isEmpty()) {
                TFormMgrContactEdit edit;
                ASSERT_TRUE(edit.GetContactEdit(cloudAccount, live.at(Pick(int(live.size())))));
                edit.DeleteContactEdit(nullptr);
            }
            break;
        case 4: // a removal from the recycle bin
            if (!recycled.isEmpty())
                TFormMgrContactEdit().PhysicsDeleteContactEdit(cloudAccount, recycled.at(Pick(int(recycled.size()))));
            break;
        case 5: // a restore, then the reload it asks for
            if (!recycled.isEmpty()) {
                TFormMgrContactEdit().RestoreContactEdit(cloudAccount, recycled.at(Pick(int(recycled.size()))));
                // The test itself reloads the shared list and both pickers here. In the batch of
                // case 7 it does not, so there the announcement alone has to bring the list up to
                // date.
                list.Reload();
                for (auto& picker : pickers)
                    picker.second->Reload();
            }
            break;
        case 6: // a picker's list does not hear: reload it
            pickers[cloudAccount]->LoadContact(cloudAccount);
            break;
        case 7: // a batch of the recycle bin: restores and removals by key,
                // announced together, no reload asked for
        {
            QStringList written;
            // One to four attempts. Attempts with nothing to pick from or with a repeated key are
            // skipped, so the batch can be shorter and even empty, and an empty one is announced
            // too.
            for (int n = 1 + Pick(4); n > 0; --n) {
                // The condition is the whole of "Coin() or no live contacts", which then selects
                // the bin. Both branches are lists of this step, so the reference copies nothing.
                const QStringList& from = Coin() || live.isEmpty() ? recycled : live;
                if (from.isEmpty())
                    continue;
                const QString key = from.at(Pick(int(from.size())));
                // The lists still show the state before the batch, so a key already written could
                // be drawn again; this keeps it to one write and one mention in the announcement.
                if (written.contains(key))
                    continue;
                // One draw in three writes 2, the others 0. A live contact given 0 keeps its flag,
                // so the announcement may also name contacts that did not change.
                TFormMgrContactEdit::WriteDeleteFlag(cloudAccount, key, Pick(3) == 0 ? 2 : 0);
                written << key;
            }
            // Announced after the last write, so a list that reads the database on hearing it
            // finds the complete batch.
            TFormMgrContactEdit::AnnounceContacts(nullptr, cloudAccount, written);
            break;
        }
        default: // the user shows something else
            shown = size_t(Pick(int(loads.size())));
            loads[shown].second(list);
        }
        // The new list has heard none of the changes and holds just what the database gives for
        // this load. A difference means that the shared list missed a change or applied it
        // differently. The pickers are not compared; they serve as sources of edits.
        TDataMgrContact fresh;
        loads[shown].second(fresh);
        ASSERT_TRUE(SameRows(DataRows(*list.MemData()), DataRows(*fresh.MemData())));
    }
}

// One model per account lives through the whole run and gathers additions, removals and edits over
// several steps until a save writes them. Only then does it have to match a new load of the same
// task.
TEST_F(ContactModelProperty, ATaskContactModelEqualsAFreshLoadAfterEverySave)
{
    for (bool cloudAccount : {true, false}) {
        // Both accounts get the same keys here, so a model or a save that mixes up the accounts
        // finds a contact of that key in the wrong one instead of failing to find any.
        for (int i = 0; i < 6; ++i)
            SeedContact(QStringLiteral("C%1").arg(i), {{"MK1", QStringLiteral("a%1").arg(i)}}, cloudAccount);
        SeedContact(QStringLiteral("BIN"), {{"DeleteFlag", 1}}, cloudAccount);
        SeedTask(QStringLiteral("T"), {}, cloudAccount);
    }
    std::map<bool, std::unique_ptr<TDataMgrTaskContact>> models;
    for (bool cloudAccount : {true, false}) {
        models[cloudAccount] = std::make_unique<TDataMgrTaskContact>();
        models[cloudAccount]->LoadTaskContact(cloudAccount, QStringLiteral("T"));
    }
    // The contact in the recycle bin is among the candidates, so the steps also try to add and to
    // remove it.
    const QStringList keys{QStringLiteral("C0"), QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"),
                           QStringLiteral("C4"), QStringLiteral("C5"), QStringLiteral("BIN")};
    for (int step = 0; step < Steps; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        Clock.Set(Now.addSecs(step));
        const bool cloudAccount = Coin();
        TDataMgrTaskContact& model = *models[cloudAccount];
        bool saved = false;
        switch (Pick(5)) {
        case 0: {
            QStringList add;
            // The loop runs down to 0 inclusive, so a draw of 2 adds three keys and a draw of 0
            // adds one. A key may repeat within the list or already be in the model.
            for (int n = Pick(3); n >= 0; --n)
                add << keys.at(Pick(int(keys.size())));
            model.LoadTaskContact(cloudAccount, QStringLiteral("T"), add);
            break;
        }
        case 1:
            // The key is drawn from all candidates, so it may name a contact that is not in the
            // model.
            model.DeleteTaskContact(cloudAccount, {keys.at(Pick(int(keys.size())))});
            break;
        case 2: // a role or a contact column edited in the grid
            if (model.MemData()->RecordCount() > 0) {
                // Record numbers start at 1, hence the 1 added to the zero-based draw; the count
                // is tested first because Pick needs at least 1.
                model.MemData()->SetRecNo(1 + Pick(model.MemData()->RecordCount()));
                model.MemData()->Edit();
                if (Coin())
                    model.FRoleSubject->SetAsString(Text());
                else
                    ChangeColumn(&ListField, &model);
                // If the drawn column has no field in this model, the row is posted unchanged.
                model.MemData()->Post();
            }
            break;
        // Covers draws 3 and 4, so about two steps in five save and the changes of several steps
        // usually go into one save.
        default:
            model.SaveTaskContact(cloudAccount, QStringLiteral("T"));
            saved = true;
        }
        // Until it is saved, the model may hold changes the database lacks, so a comparison would
        // fail rightly.
        if (!saved)
            continue;
        TDataMgrTaskContact fresh;
        fresh.LoadTaskContact(cloudAccount, QStringLiteral("T"));
        ASSERT_TRUE(SameRows(DataRows(*model.MemData()), DataRows(*fresh.MemData())));
        // The answers are never touched by the model.
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(StoredContact(QStringLiteral("C%1").arg(i), QStringLiteral("MK1"), cloudAccount),
                      QStringLiteral("a%1").arg(i));
    }
}

// The panes show the tasks of contact A and are loaded once, before the first step. Nothing in the
// loop reloads them, so they have to follow each change made in editors, in link models and in the
// pane itself.
TEST_F(ContactModelProperty, AContactsTasksEqualAFreshLoad)
{
    for (bool cloudAccount : {true, false}) {
        SeedContact(QStringLiteral("A"), {}, cloudAccount);
        // B is shown by no pane: tasks linked to B alone must stay out of the comparison, and a
        // task may move between the two contacts.
        SeedContact(QStringLiteral("B"), {}, cloudAccount);
        SeedTask(QStringLiteral("F"), {{"GTDType", 1}}, cloudAccount);
    }
    std::map<bool, TDataMgrContactTask*> panes;
    for (bool cloudAccount : {true, false}) {
        panes[cloudAccount] = static_cast<TDataMgrContactTask*>(Center->GetDataMgrContactTask());
        panes[cloudAccount]->LoadContactTask(cloudAccount, QStringLiteral("A"));
    }
    static const TGTDType kinds[] = {gtdProject, gtdMeeting, gtdInbox, gtdAwait, gtdTask, gtdDelegation, gtdNotandum};
    for (int step = 0; step < Steps; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        Clock.Set(Now.addSecs(step));
        const bool cloudAccount = Coin();
        // F has GTDType 1 and is left out here, so no step edits or deletes it and it stays
        // available as a parent.
        const QStringList live = TaskKeys(cloudAccount, QStringLiteral("DeleteFlag = 0 AND GTDType <> 1"));
        const QStringList recycled = TaskKeys(cloudAccount, QStringLiteral("DeleteFlag = 1"));
        // For each of A and B a coin decides whether its link is toggled: removed if present,
        // added if not. A task linked to A whose coins skip A and toggle B ends up linked to both.
        // The save runs even when neither was toggled.
        const auto links = [&](const QString& taskID) {
            TDataMgrTaskContact model;
            model.LoadTaskContact(cloudAccount, taskID);
            for (const QString& contact : {QStringLiteral("A"), QStringLiteral("B")}) {
                if (Coin())
                    continue;
                if (model.ExistsContact(cloudAccount, contact)) {
                    model.DeleteTaskContact(cloudAccount, {contact});
                } else {
                    QStringList add{contact};
                    // A may have been removed from the model just before, with that removal not
                    // yet saved; the addition of B then goes through this load on top of it.
                    model.LoadTaskContact(cloudAccount, taskID, add);
                }
            }
            model.SaveTaskContact(cloudAccount, taskID);
        };
        switch (Pick(8)) {
        case 0: { // a new task saved in its editor, then its links
            TFormMgrTaskEdit edit;
            edit.NewTaskEdit(cloudAccount, kinds[Pick(int(std::size(kinds)))], pjtParallel,
                             Coin() ? QStringLiteral("F") : QString(), 1);
            edit.SaveTaskEdit(static_cast<const TDataMgrBase*>(nullptr));
            // The task is saved first, so that the link model loads a stored task; its key is read
            // from the editor, which is still open.
            links(edit.FTaskID->AsString());
            break;
        }
        case 1: { // a contact record
            TFormMgrTaskEdit edit;
            // About half of the records are for B and must not appear in the panes.
            edit.NewConnectListEdit(cloudAccount, QString(), 1, Coin() ? QStringLiteral("A") : QStringLiteral("B"));
            edit.SaveTaskEdit(static_cast<const TDataMgrBase*>(nullptr));
            break;
        }
        case 2: // an edit: subject, kind, status or parent
            if (!live.isEmpty()) {
                TFormMgrTaskEdit edit;
                ASSERT_TRUE(edit.GetTaskEdit(cloudAccount, live.at(Pick(int(live.size())))));
                edit.EditCache();
                switch (Pick(4)) {
                case 0: edit.FSubject->SetAsString(Text()); break;
                // The kind drawn may be the one the task already has, so some of these saves
                // change nothing.
                case 1: edit.FGTDType->SetAsInteger(kinds[Pick(int(std::size(kinds)))]); break;
                case 2: edit.FStatus->SetAsInteger(1 + Pick(6)); break;
                default: edit.FParentID->SetAsString(Coin() ? QStringLiteral("F") : QString());
                }
                edit.PostCache();
                edit.SaveTaskEdit(static_cast<const TDataMgrBase*>(nullptr));
            }
            break;
        case 3: // a completion ticked in the pane
        {
            TDataMgrContactTask& pane = *panes[cloudAccount];
            if (pane.MemData()->RecordCount() > 0) {
                pane.MemData()->SetRecNo(1 + Pick(pane.MemData()->RecordCount()));
                pane.MemData()->Edit();
                // Flips the value, so the step unticks as well as ticks. No save call follows the
                // post, so the tick must reach the database through the post alone to match the
                // new load.
                pane.FCompleted->SetAsBoolean(!pane.FCompleted->AsBoolean());
                pane.MemData()->Post();
            }
            break;
        }
        case 4: // a deletion elsewhere
            if (!live.isEmpty()) {
                QStringList deleted;
                TFormMgrTaskEdit::DeleteTaskEdit(cloudAccount, live.at(Pick(int(live.size()))), deleted, nullptr);
            }
            break;
        case 5: // a restore
            if (!recycled.isEmpty())
                TFormMgrTaskEdit::RestoreTaskEdit(cloudAccount, recycled.at(Pick(int(recycled.size()))));
            break;
        default: // links saved in a task editor
            if (!live.isEmpty())
                links(live.at(Pick(int(live.size()))));
        }
        // Both panes are compared although the step worked on one account, so a change that
        // reaches the wrong pane is caught at the step that caused it.
        for (bool account : {true, false}) {
            TDataMgrContactTask fresh;
            fresh.LoadContactTask(account, QStringLiteral("A"));
            ASSERT_TRUE(SameRows(DataRows(*panes[account]->MemData()), DataRows(*fresh.MemData())))
                << (account ? "cloud" : "local");
        }
    }
}

} // namespace
