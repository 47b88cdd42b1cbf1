#pragma once
// The task lists' fixture with the inbox workspace as the main window
// shows it; the test fills the hook that makes the workspace's template
// page in its SetUp, and this TearDown empties it again.
#include "TaskListsFixture.h"
#include "ShownWorkspace.h"

#include "tasks/ui/Form.Inbox.h"

#include <QCoreApplication>

#include <memory>

namespace TaskListsFixture {

class TInboxWorkspaceTest : public TTaskListsTest {
protected:
    void TearDown() override
    {
        InboxWorkspaceHooks().NewCirculatePage = nullptr;
        TTaskListsTest::TearDown();
    }

    // The workspace, loaded on the folder tree and shown.
    std::unique_ptr<TFmInbox> ShownWorkspace()
    {
        Folders().LoadFolderProject(true);
        return TaskUiTest::ShowWorkspace<TFmInbox>(1300, 760);
    }
};

} // namespace TaskListsFixture
