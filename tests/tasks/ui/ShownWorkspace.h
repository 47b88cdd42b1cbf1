#pragma once
// A task workspace as the main window brings it up, for the workspace
// tests of the inbox, the projects and the dream panel: made, sized,
// loaded and activated, then shown and its first events handled. Each test
// loads the folder tree it needs first.
#include <QCoreApplication>

#include <memory>

namespace TaskUiTest {

template <class TWorkspace>
std::unique_ptr<TWorkspace> ShowWorkspace(int width, int height)
{
    auto workspace = std::make_unique<TWorkspace>();
    workspace->resize(width, height);
    workspace->LoadInitData();
    workspace->ActivatePage();
    workspace->show();
    QCoreApplication::processEvents();
    return workspace;
}

} // namespace TaskUiTest
