#include "forms/GuardedCommand.h"

#include "core/DataMgr.Center.h"
#include "forms/MessageBoxes.h"

#include <exception>

bool RunGuarded(QWidget* AOwner, const std::function<void()>& ACommand)
{
    QString message;
    try {
        ACommand();
        return true;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // The box runs an event loop of its own: it is shown after the catch
    // block has ended, not inside it.
    TDataMgrCenter::WriteLog(message);
    ErrorBox(AOwner, message);
    return false;
}
