// The folder path of a task for its attachments, from subjects a user may
// type: each one folder name, so that the path stays below the attachment
// directory it is put after.
#include "TaskViewFixture.h"

#include "core/DataMgr.DataDefine.h"
#include "tasks/store/DataMgr.FolderProject.h"

#include <QDir>
#include <QFileInfo>

using namespace TaskViewFixture;

namespace {

class ProjectPathNames : public TViewTest {
protected:
    void Configure(TDataMgrCenterHooks& hooks) override
    {
        hooks.Factories[dmFolderProject] = &TDataMgrFolderProject::Factory;
    }
    TDataMgrFolderProject& Folders() { return *Center->DataMgr<TDataMgrFolderProject>(dmFolderProject); }
};

TEST_F(ProjectPathNames, EveryComponentIsOneFolderInsideTheDirectory)
{
    const QString cjk300 = QString(300, QChar(0x9879)); // 项, 3 bytes each in UTF-8
    const QString cjk85 = QString(85, QChar(0x9879));   // 255 bytes
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        const char* Name;
        QString Subject;
        QString Folder; // "" when the subject gives no folder
    } cases[] = {
        {"two dots", "..", "__"},
        {"one dot", ".", "_"},
        {"three dots", "...", "___"},
        {"a separator", "a/b", "ab"},
        {"blanks", "   ", ""},
        {"a control character", "a\tb\x01", "a_b_"},
        {"300 CJK characters", cjk300, cjk85},
        {"a pair cut in half", QString(254, u'x') + emoji, QString(254, u'x')},
        {"dots cut to dots", QString(300, u'.') + u'x', QString(255, u'_')},
        {"Chinese", QStringLiteral("项目"), QStringLiteral("项目")},
        {"dots and a name", "..a", "..a"},
    };
    const QString directory = Home.filePath(QStringLiteral("Attachments")) + u'/';
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = QStringLiteral("F%1").arg(++n);
        const QString task = QStringLiteral("T%1").arg(n);
        Seed(folder, {{"GTDType", gtdFolder}, {"Subject", c.Subject}});
        Seed(task, {{"ParentID", folder}});
        const QString path = Folders().GetProjectPath(true, task);
        EXPECT_EQ(path, c.Folder.isEmpty() ? QString() : c.Folder + u'/');
    }

    // All of them in one chain, under "项目": every part is a folder name
    // that can be made, and the whole stays inside the directory.
    Seed("ROOT", {{"GTDType", gtdFolder}, {"Subject", QStringLiteral("项目")}});
    QString parent = QStringLiteral("ROOT");
    n = 0;
    for (const auto& c : cases) {
        const QString key = QStringLiteral("C%1").arg(++n);
        Seed(key, {{"GTDType", gtdProject}, {"Subject", c.Subject}, {"ParentID", parent}});
        parent = key;
    }
    Seed("LEAF", {{"ParentID", parent}});
    const QString path = Folders().GetProjectPath(true, "LEAF");
    ASSERT_TRUE(path.startsWith(QStringLiteral("项目/")));
    for (const QString& part : path.chopped(1).split(u'/')) {
        EXPECT_FALSE(part.isEmpty());
        EXPECT_NE(part, ".");
        EXPECT_NE(part, "..");
        EXPECT_LE(part.toUtf8().size(), 255) << part.toStdString();
    }
    ASSERT_TRUE(QDir().mkpath(directory + path));
    const QString made = QFileInfo(directory + path).canonicalFilePath();
    EXPECT_TRUE(made.startsWith(QFileInfo(directory).canonicalFilePath() + u'/')) << made.toStdString();
}

} // namespace
