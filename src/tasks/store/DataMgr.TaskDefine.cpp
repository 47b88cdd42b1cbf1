#include "tasks/store/DataMgr.TaskDefine.h"

#include "core/TextTools.h"

bool SameKeyText(const QString& a, const QString& b)
{
    return SameText(a, b);
}
