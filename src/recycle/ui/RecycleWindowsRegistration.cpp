/*
 * Registers under nviRecycle a factory that makes a TFmRecycle for the given parent.
 */
#include "recycle/ui/RecycleWindowsRegistration.h"

#include "forms/Form.Workspace.h"
#include "recycle/ui/Form.Recycle.h"

void RegisterRecycleWindows()
{
    WorkspaceRegistry().Register(nviRecycle, [](QWidget* AParent) { return new TFmRecycle(AParent); });
}
