// How the folder tree, the project picker during a search, the search box
// and the time-range dialog look (LooksCheck.h); their pictures are saved
// when DAYMARK_SCREENS_DIR names a folder (tools/screens.sh).
#include "FolderTreeFixture.h"

#include "forms/DMIcon.h"
#include "forms/DialogOptions.h"
#include "tasks/ui/Form.FindForm.h"
#include "tasks/ui/Form.SelectProject.h"
#include "tasks/ui/Form.TimeRoundForm.h"

#include "LooksCheck.h"

#include <QDateEdit>
#include <QLineEdit>

using namespace FolderTreeFixture;

namespace {

// The set-up seeds one tree of folders, projects and meetings, and the test then shows four
// windows in turn. Each block waits until its window is exposed, then hands it to Save.
class FolderTreeScreens : public TFolderTreeTest {
protected:
    void SetUp() override
    {
        TFolderTreeTest::SetUp();
        Icons = std::make_unique<TDMIcon>(Options);

        // Takes the extra fields by value, so the three inserts change a private copy.
        // QVariantMap::insert replaces an existing key, so a Subject, Status or OrderIndex passed
        // in the extras would lose to the arguments.
        const auto seed = [this](const char* key, int kind, const char* parent, const char* subject, int status,
                                 int order, QVariantMap more = {}, bool cloud = true) {
            more.insert(QStringLiteral("Subject"), QString::fromUtf8(subject));
            more.insert(QStringLiteral("Status"), status);
            more.insert(QStringLiteral("OrderIndex"), order);
            SeedKind(QLatin1String(key), kind, QLatin1String(parent), more, cloud);
        };
        seed("W", gtdFolder, "", "工作", 1, 1);
        // The projects under W differ in status so that one picture shows the various looks. P7
        // has the same status as P2 and is set apart by its EndDT from DayAt(-3).
        seed("P1", gtdProject, "W", "年度预算（未开始）", tstNoBegin, 1, {{"ProjectType", pjtSequence}});
        seed("P2", gtdProject, "W", "新产品发布（进行中）", tstDoing, 2);
        seed("P3", gtdProject, "W", "办公室装修（暂停）", tstPaus, 3, {{"ProjectType", pjtSingle}});
        seed("P4", gtdProject, "W", "合同审批（等待他人）", tstWaitForOther, 4);
        seed("P5", gtdProject, "W", "季度总结（已完成）", tstCompleted, 5);
        seed("P6", gtdProject, "W", "旧系统迁移（已取消）", tstCancel, 6);
        seed("P7", gtdProject, "W", "客户回访（已过期）", tstDoing, 7, {{"EndDT", Seconds(DayAt(-3))}});
        seed("M1", gtdMeeting, "P2", "发布评审会", tstNoBegin, 1);
        seed("H", gtdFolder, "", "生活", 1, 2);
        seed("H1", gtdProject, "H", "家庭旅行计划", tstDoing, 1);
        seed("H2", gtdMeeting, "H", "家庭周会", tstNoBegin, 2);
        // The local branch has to spell out the empty extras to reach the last argument, which
        // moves the row out of the cloud account.
        seed("L", gtdFolder, "", "个人笔记", 1, 1, {}, false);
        seed("L1", gtdProject, "L", "读书计划", tstDoing, 1, {}, false);
        // Loaded after the seeding, so that the tree includes the rows above.
        Folders().LoadFolderProject(true);
        for (const char* key : {"W", "H", "P2"})
            States().SetExpanded(true, QLatin1String(key), true);
        // The roots are expanded as well, because an open folder under a closed root would stay
        // hidden in the picture.
        States().SetExpanded(true, CloudRootID, true);
        States().SetExpanded(false, LocalRootID, true);
        States().SetExpanded(false, "L", true);
    }
    void TearDown() override
    {
        Icons.reset();
        TFolderTreeTest::TearDown();
    }

    void Save(QWidget* widget, const char* file)
    {
        TestSupport::CheckLooks(widget->window(), QLatin1String(file));
    }

    TMemoryDialogOptions Options;
    // Declared after Options, so the options are built before the icons and destroyed after them.
    std::unique_ptr<TDMIcon> Icons;
};

TEST_F(FolderTreeScreens, TreePickerFindBoxAndTimeRange)
{
    {
        auto frame = ShownTree();
        frame->setWindowTitle(QStringLiteral("文件夹树"));
        frame->resize(320, 440);
        // P2 is selected and expanded, so the picture shows a highlighted row with its child M1
        // beneath it.
        frame->SelectNode(true, "P2");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        Save(frame.get(), "folder-tree.png");
    }
    {
        TFmSelectProject picker;
        picker.Prepare(QString(), true, QString());
        // These letters are the pinyin initials of 家庭周会, the subject of H2, so the search is made
        // without typing Chinese.
        picker.btnFind->setText(QStringLiteral("jtzh"));
        picker.Find();
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        Save(&picker, "picker-search.png");
    }
    {
        TFmFind* box = TFmFind::ShowForm(100, 100, nullptr);
        // Among the seeded subjects this text occurs in P1 alone.
        box->btnFind->setText(QStringLiteral("年度"));
        box->ExecuteFind();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        Save(box, "find-box.png");
        box->close();
    }
    {
        TFmTimeRound dialog;
        // Fixed dates keep the picture the same whatever day the test runs.
        dialog.edtBegTime->setDate(QDate(2025, 1, 1));
        dialog.edtEndTime->setDate(QDate(2025, 1, 15));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        Save(&dialog, "time-range.png");
    }
}

} // namespace
