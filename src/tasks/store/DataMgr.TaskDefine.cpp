#include "tasks/store/DataMgr.TaskDefine.h"

#include "core/TextTools.h"

bool SameKeyText(const QString& a, const QString& b)
{
    return SameText(a, b);
}

bool IsAccountRootID(const QString& key)
{
    return SameKeyText(key, CloudRootID) || SameKeyText(key, LocalRootID);
}
