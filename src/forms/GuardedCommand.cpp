#include "forms/GuardedCommand.h"

#include "core/DataMgr.Center.h"
#include "core/UserErrorText.h"
#include "forms/MessageBoxes.h"

#include <exception>

bool RunGuarded(QWidget* AOwner, const std::function<void()>& ACommand)
{
    QString message;
    try {
        ACommand();
        return true;
    } catch (const std::exception& e) {
        // A workspace's first load refuses it instead.
        if (TDamageWatch::Take(e))
            return false;
        TDataMgrCenter::WriteLog(QString::fromUtf8(e.what()));
        message = UserErrorText(e);
    }
    // The box runs an event loop of its own: it is shown after the catch
    // block has ended, not inside it.
    ErrorBox(AOwner, message);
    return false;
}
