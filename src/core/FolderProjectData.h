#pragma once
// The keys of the two account roots, and the record a folder-tree node
// carries (the task workspaces' folder trees, the account tree and the
// project picker). The roots are the parents of an account's top-level rows
// in memory and the roots of every task tree; on disk a top-level row has
// no parent (NULL, or an empty text left by an order-index shift), so a
// root key is never a stored parent.
#include "core/DataMgr.DataDefine.h"
#include "core/TextTools.h"

#include <QDateTime>
#include <QString>

inline const QString CloudRootID = QStringLiteral("DC80C31C-A4AC-4898-A7C6-1DB6C4AAAE5F");
inline const QString LocalRootID = QStringLiteral("1DF2ED1C-E5CB-4623-BB51-3685FB293C4C");

// The account's root key.
inline const QString& AccountRootID(bool cloudAccount)
{
    return cloudAccount ? CloudRootID : LocalRootID;
}
// True when the key is CloudRootID or LocalRootID (ASCII letter case
// ignored).
inline bool IsAccountRootID(const QString& key)
{
    return SameText(key, CloudRootID) || SameText(key, LocalRootID);
}

// The kind of a folder-tree node.
enum TFolderProjectType : quint8 {
    fptCloudAccount = 0,
    fptLocalAccount = 1,
    fptFolder = 2,
    fptProject = 3,
    fptMeeting = 4,
};

// One node's record; it lives as long as its node. Dates that are not set
// are invalid QDateTimes.
struct TFolderProjectData {
    QString TaskID;   // the record's key, or an account root's
    TFolderProjectType FolderProjectType = fptFolder;
    TProjectType ProjectType = pjtNone;
    QString ParentID;
    int OrderIndex = 0;
    int Status = 0;
    bool CloudAccount = false;
    QDateTime CreateDT;
    QDateTime StartDT;
    QDateTime ScheduleDT;
    QDateTime EndDT;
};
