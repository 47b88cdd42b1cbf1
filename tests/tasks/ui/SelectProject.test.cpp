// The project picker: one account's tree over a private copy, the search by
// text and pinyin initials with its wrap-around question, what OK answers,
// and what it refuses.
#include "FolderTreeFixture.h"
#include "FormsTestSupport.h"

#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "tasks/ui/Form.SelectProject.h"

#include <QLineEdit>
#include <QPushButton>

using namespace FolderTreeFixture;

namespace {

// Tests the dialog that picks a folder or project from the tree of one account. SetUp stores a
// small tree in each account and loads the shared folder model, from which the picker makes its
// private copy. Some tests prepare the form directly and call Find; the others go through the
// modal ShowForm, with a callback that works the dialog while ShowForm waits. The searches depend
// on the node selected at the time, so the order of the steps within a test matters.
class SelectProject : public TFolderTreeTest {
protected:
    void SetUp() override
    {
        TFolderTreeTest::SetUp();
        // In tree order the cloud account reads F, P, Q, F2, M, with Q two levels below F. The
        // search tests rely on this order. L is the only local record.
        SeedKind("F", gtdFolder, {}, {{"Subject", "工作"}, {"OrderIndex", 1}});
        SeedKind("P", gtdProject, "F", {{"Subject", "年度计划"}, {"OrderIndex", 1}});
        SeedKind("Q", gtdProject, "P", {{"Subject", "季度计划"}, {"OrderIndex", 1}});
        SeedKind("F2", gtdFolder, {}, {{"Subject", "生活"}, {"OrderIndex", 2}});
        SeedKind("M", gtdMeeting, "F2", {{"Subject", "家庭周会"}, {"OrderIndex", 1}});
        SeedKind("L", gtdFolder, {}, {{"Subject", "本地"}}, false);
        Folders().LoadFolderProject(false);
    }

    static QString Selected(const TFmSelectProject& form) { return form.FFamFolderProject->GetSelectedTaskID(); }

    void Search(TFmSelectProject& form, const QString& text)
    {
        // Find goes on from the selected node, so the same text can give a different result on the
        // next call.
        form.btnFind->setText(text);
        form.Find();
    }
};

TEST_F(SelectProject, ShowsOneAccountFromACopyWithItsRootExpanded)
{
    TFmSelectProject form;
    form.Prepare(QString(), true, QString());
    EXPECT_EQ(Text(Shown(*form.FFamFolderProject)), "<cloud>+(F:工作(P:年度计划(Q:季度计划)) F2:生活(M:家庭周会))");
    EXPECT_EQ(form.FFamFolderProject->GetSelectedSubject(), TDataMgrCenter::GetAccountName(true))
        << "a record without a parent starts on the root";
    // The picker has its own model, and it must not take the place of the shared model's active
    // view either.
    EXPECT_NE(form.FDataMgrFolderProject.get(), &Folders());
    EXPECT_NE(Folders().ActiveFolderTreeView(), form.FFamFolderProject);

    TFmSelectProject local;
    local.Prepare(QStringLiteral("l"), false, QString()); // keys compare without case
    EXPECT_EQ(Text(Shown(*local.FFamFolderProject)), "<local>+(L:本地)");
    EXPECT_EQ(Selected(local), QStringLiteral("L"));
}

TEST_F(SelectProject, PinyinInitialsFindAChineseCaptionInACollapsedBranch)
{
    TFmSelectProject form;
    form.Prepare(QString(), true, QString());
    // The initials of 季度计划. P comes earlier in the tree, but 年度计划 gives ndjh and does not match,
    // so the search goes on to Q inside the closed branch.
    Search(form, QStringLiteral("jdjh"));
    EXPECT_EQ(Selected(form), QStringLiteral("Q"));
    EXPECT_TRUE(form.FFamFolderProject->tvFolder->isExpanded(form.FFamFolderProject->NodeOf(true, "P")))
        << "opened to show it";
    // Continues from Q and meets M further down, so no question about starting again is needed.
    Search(form, QStringLiteral("周会"));
    EXPECT_EQ(Selected(form), QStringLiteral("M"));
    EXPECT_TRUE(Boxes().Asked.isEmpty());
}

TEST_F(SelectProject, ASearchPastTheLastMatchAsksToStartAgain)
{
    TFmSelectProject form;
    form.Prepare(QString(), true, QString());
    Search(form, QStringLiteral("计划"));
    EXPECT_EQ(Selected(form), QStringLiteral("P"));
    // The text is unchanged and P is selected, so the search moves on to the next match, Q.
    form.Find();
    EXPECT_EQ(Selected(form), QStringLiteral("Q"));

    // The answer has to be queued before Find, which asks its question during the call. With No
    // the selection stays on Q.
    Boxes().PushAnswer(idNo);
    form.Find();
    ASSERT_EQ(Boxes().Asked.size(), 1);
    EXPECT_EQ(Boxes().Asked[0].Text, LoadResString(LanguageCtr_Public::sdxFormNotFindReFind));
    EXPECT_EQ(Boxes().Asked[0].DefaultButton, idYes);
    EXPECT_EQ(Selected(form), QStringLiteral("Q"));

    // With Yes the search begins again at the top and meets P first.
    Boxes().PushAnswer(idYes);
    form.Find();
    EXPECT_EQ(Selected(form), QStringLiteral("P"));

    // Nothing matches: said once the search starts from the first node.
    form.FFamFolderProject->SelectNode(true, CloudRootID);
    Search(form, QStringLiteral("没有"));
    Search(form, QStringLiteral("   "));
    // M is the last node, so xyz first brings the question; after the Yes the whole tree is
    // searched, and only then is the text reported as not found.
    Boxes().PushAnswer(idYes);
    form.FFamFolderProject->SelectNode(true, "M");
    Search(form, QStringLiteral("xyz"));
    // The first two entries come from the No and the Yes above, the last two from xyz. The search
    // from the root adds no question about starting again.
    EXPECT_EQ(Text(Boxes().Texts()),
              Text(QStringList{LoadResString(LanguageCtr_Public::sdxFormNotFindReFind),
                               LoadResString(LanguageCtr_Public::sdxFormNotFindReFind),
                               LoadResString(LanguageCtr_Public::sdxFormInputFind),
                               LoadResString(LanguageCtr_Public::sdxFormNotFindReFind),
                               LoadResString(LanguageCtr_Public::sdxFormNotFind)}));
}

TEST_F(SelectProject, OkAnswersTheChosenNodeAndTheRootAsTheTopLevel)
{
    // An empty or unknown key starts on the root, which OK answers with an empty key and subject.
    // Cancel must leave both output strings alone, which the preset word makes visible. The
    // lower-case p finds P.
    const struct {
        const char* Preselected;
        std::function<void(TFmSelectProject*)> Act;
        bool Result;
        const char* Key;
        const char* Subject;
    } cases[] = {
        {"", [](TFmSelectProject* w) { w->btnOk->click(); }, true, "", ""},
        {"p", [](TFmSelectProject* w) { w->btnOk->click(); }, true, "P", "年度计划"},
        {"M", [](TFmSelectProject* w) { w->btnCancel->click(); }, false, "unchanged", "unchanged"},
        {"NONE", [](TFmSelectProject* w) { w->btnOk->click(); }, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Preselected);
        QString key = QStringLiteral("unchanged");
        QString subject = QStringLiteral("unchanged");
        // Has to be set up before ShowForm, which returns only once the dialog is closed.
        FormsTest::OnModal<TFmSelectProject>(c.Act);
        EXPECT_EQ(TFmSelectProject::ShowForm(QLatin1String(c.Preselected), true, subject, key, nullptr), c.Result);
        EXPECT_EQ(key, QString::fromUtf8(c.Key));
        EXPECT_EQ(subject, QString::fromUtf8(c.Subject));
        Flush();
    }
}

// Filing a record under itself or below it would make it its own ancestor.
TEST_F(SelectProject, TheEditedRecordAndItsSubTreeCannotBeChosen)
{
    QString key;
    QString subject;
    FormsTest::OnModal<TFmSelectProject>([&](TFmSelectProject* w) {
        // The record itself, its child and its grandchild: each OK must be refused and leave the
        // dialog open.
        for (const char* refused : {"F", "P", "Q"}) {
            w->FFamFolderProject->SelectNode(true, QLatin1String(refused));
            w->btnOk->click();
            EXPECT_TRUE(w->isVisible()) << refused;
        }
        // F2 lies outside the sub-tree of F, so this OK is accepted and lets ShowForm return.
        w->FFamFolderProject->SelectNode(true, "F2");
        w->btnOk->click();
    });
    // The last argument names the edited record; it is given in lower case and still has to match
    // F.
    EXPECT_TRUE(TFmSelectProject::ShowForm(QStringLiteral("F"), true, subject, key, nullptr, QStringLiteral("f")));
    EXPECT_EQ(key, QStringLiteral("F2"));
    // One message for each of the three refused nodes, and none for F2.
    EXPECT_EQ(Boxes().Texts().count(LoadResString(LanguageCtr_Form::sdxFormPleaseSelectProject)), 3);
}

TEST_F(SelectProject, EnterSearchesWithoutClosingAndAnOpenCaptionEditHoldsTheCloseBack)
{
    QString key;
    QString subject;
    bool stillOpen = false;
    FormsTest::OnModal<TFmSelectProject>([&](TFmSelectProject* w) {
        w->btnFind->setFocus();
        w->btnFind->setText(QStringLiteral("ndjh"));
        // Return in a dialog can also press its default button. The check below wants both effects
        // right: P found by its initials ndjh, and the window still open.
        QTest::keyClick(w->btnFind, Qt::Key_Return);
        stillOpen = w->isVisible() && Selected(*w) == QLatin1String("P");

        // Opens the caption editor on the selected node, which is P after the search.
        w->FFamFolderProject->brbRenameClick();
        auto* editor = qobject_cast<QLineEdit*>(w->FFamFolderProject->FDelegate->Editor());
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("新计划"));
        // The first click ends the caption edit and keeps the new text; the second one finds no
        // edit open and closes the dialog.
        w->btnOk->click();
        EXPECT_TRUE(w->isVisible()) << "the first click only ends the edit";
        EXPECT_FALSE(w->FFamFolderProject->Editing());
        w->btnOk->click();
    });
    EXPECT_TRUE(TFmSelectProject::ShowForm(QString(), true, subject, key, nullptr));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(key + QLatin1Char(':') + subject, QStringLiteral("P:新计划"));
    // The rename went to the database and to the shared model.
    EXPECT_EQ(Stored("P", "Subject"), QStringLiteral("新计划"));
    QString shared;
    // The shared model is a different object from the picker's copy, so the new name must be
    // checked there separately.
    EXPECT_TRUE(Folders().GetSubject(true, "P", shared));
    EXPECT_EQ(shared, QStringLiteral("新计划"));
}

} // namespace
