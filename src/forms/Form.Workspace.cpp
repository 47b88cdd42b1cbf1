/*
 * Keeps one left-panel width for the workspaces and a table of factories indexed by navigation
 * item. The width comes from the hidden options when they exist and is written back there; without
 * them the designed width applies and saving does nothing.
 */
#include "forms/Form.Workspace.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int DesignedLeftWidth = 250;

} // namespace

TFmWorkspace::TFmWorkspace(QWidget* AParent) : TFmBase(AParent, Qt::Widget)
{
}

int TFmWorkspace::LeftBarWidth()
{
    return HasUnvisibleOptions() ? UnvisibleOptions().LeftBarWidth() : DesignedLeftWidth;
}

void TFmWorkspace::ApplyLeftBarWidth(QSplitter* ASplitter)
{
    const int width = LeftBarWidth();
    const QList<int> sizes = ASplitter->sizes();
    // The total is kept: panes of 300 and 700 with a width of 250 become 250 and 750. The second
    // pane gets at least 1.
    if (sizes.size() == 2 && sizes[0] != width)
        ASplitter->setSizes({width, qMax(1, sizes[0] + sizes[1] - width)});
}

void TFmWorkspace::SaveLeftBarWidth(const QWidget* APanel)
{
    if (HasUnvisibleOptions())
        UnvisibleOptions().SaveLeftBarWidth(APanel->width());
}

TFmEmptyWorkspace::TFmEmptyWorkspace(const QString& ACaption, QWidget* AParent) : TFmWorkspace(AParent)
{
    setObjectName(QStringLiteral("FmEmptyWorkspace"));
    auto* caption = new QLabel(ACaption, this);
    caption->setAlignment(Qt::AlignCenter);
    caption->setEnabled(false);
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    caption->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
}

void TWorkspaceRegistry::Register(TNavigationItem AItem, TWorkspaceFactory AFactory)
{
    // An item outside the table is ignored; registering an item again replaces its factory.
    if (AItem >= 0 && AItem < nviCount)
        FFactories[AItem] = std::move(AFactory);
}

const TWorkspaceFactory& TWorkspaceRegistry::Factory(TNavigationItem AItem) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const TWorkspaceFactory none;
    return (AItem >= 0 && AItem < nviCount) ? FFactories[AItem] : none;
}

bool TWorkspaceRegistry::Has(TNavigationItem AItem) const
{
    return static_cast<bool>(Factory(AItem));
}

TWorkspaceRegistry& WorkspaceRegistry()
{
    static TWorkspaceRegistry registry;
    return registry;
}
