#include "tasks/store/DataMgr.TaskDefine.h"

bool SameKeyText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

bool IsAccountRootID(const QString& key)
{
    return SameKeyText(key, CloudRootID) || SameKeyText(key, LocalRootID);
}
