/*
 * Keeps one left width for the splitters to share, read from and written to the hidden options.
 */
#include "tasks/ui/WorkspaceLeftPanel.h"

#include "core/UnvisibleOptions.h"

#include <QSplitter>

namespace {

constexpr int DesignedLeftWidth = 250;

} // namespace

int SharedLeftBarWidth()
{
    return HasUnvisibleOptions() ? UnvisibleOptions().LeftBarWidth() : DesignedLeftWidth;
}

void ApplySharedLeftBarWidth(QSplitter* ASplitter)
{
    const int width = SharedLeftBarWidth();
    const QList<int> sizes = ASplitter->sizes();
    // A total of 1000 at width 250 gives 250 and 750; the second pane gets at least 1.
    if (sizes.size() == 2 && sizes[0] != width)
        ASplitter->setSizes({width, qMax(1, sizes[0] + sizes[1] - width)});
}

void StoreSharedLeftBarWidth(const QWidget* APanel)
{
    if (HasUnvisibleOptions())
        UnvisibleOptions().SaveLeftBarWidth(APanel->width());
}
