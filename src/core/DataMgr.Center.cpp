#include "core/DataMgr.Center.h"

#include "core/DataMgr.Upgrade.h"
#include "core/ProgramFolder.h"
#include "core/qmxTools.h"

#include <QFileInfo>

namespace {
TDataMgrCenter* GCenter = nullptr;
} // namespace

TDataMgrCenter* DataMgrCenter()
{
    return GCenter;
}

void SetDataMgrCenter(TDataMgrCenter* center)
{
    GCenter = center;
}

void MarkClientDataChange()
{
    if (GCenter)
        GCenter->SetClientDataChange(true);
}

TDataMgrCenter::~TDataMgrCenter()
{
    Disconnect();
}

bool TDataMgrCenter::SelfCheck()
{
    const QString dir = GetAppDir();
    for (const QString& file : RequiredFiles())
        if (!QFileInfo::exists(dir + file))
            return false;
    for (const QString& file : RequiredFiles())
        if (QFileInfo(dir + file).size() <= 0)
            return false;
    return true;
}

void TDataMgrCenter::Connect()
{
    const QString data = GetAppDir() + QStringLiteral("Data/");
    FLocalTask.Connect(data + QStringLiteral("Local/Task.db"), false);
    UpgradeTaskDatabase(FLocalTask);
    FLocalKnowledge.Connect(data + QStringLiteral("Local/Knowledge.db"), false);
    FLocalAttachment.Connect(data + QStringLiteral("Local/Attachment.db"), false);
    FCloudTask.Connect(data + QStringLiteral("Cloud/Task.db"), true);
    UpgradeTaskDatabase(FCloudTask);
    FCloudKnowledge.Connect(data + QStringLiteral("Cloud/Knowledge.db"), true);
    FCloudAttachment.Connect(data + QStringLiteral("Cloud/Attachment.db"), true);
    FLocalConfig.Connect(GetAppDir() + QStringLiteral("Config/Config.db"), false);
    UpgradeConfigDatabase(FLocalConfig);
}

void TDataMgrCenter::Disconnect()
{
    for (TDMSQLite* m : {&FLocalTask, &FLocalKnowledge, &FLocalAttachment, &FCloudTask, &FCloudKnowledge,
                         &FCloudAttachment, &FLocalConfig})
        m->Disconnect();
}
