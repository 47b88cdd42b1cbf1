/*
 * Compares record keys by SameText and upper-cases their letters a to z, leaving every other
 * character unchanged.
 */
#include "tasks/store/DataMgr.TaskDefine.h"

#include "core/TextTools.h"

bool SameKeyText(const QString& a, const QString& b)
{
    return SameText(a, b);
}

QString FoldedKeyText(const QString& key)
{
    QString folded = key;
    for (QChar& c : folded) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return folded;
}

