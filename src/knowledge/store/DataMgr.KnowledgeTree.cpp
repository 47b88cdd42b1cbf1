/*
 * Binds the shared tree-state storage to the KnowledgeTree table and addresses each node by
 * account and document key. Both expansion calls go through KeyOf, so what one stores the other
 * finds.
 */
#include "knowledge/store/DataMgr.KnowledgeTree.h"

#include "core/DataMgr.Center.h"

namespace {

const QString KnowledgeTreeTable = QStringLiteral("KnowledgeTree");

} // namespace

TSQLiteKnowledgeTree::TSQLiteKnowledgeTree(TDMSQLite* dmSQLite) : TSQLiteTreeState(dmSQLite, KnowledgeTreeTable) {}

TDataMgrKnowledgeTree::TDataMgrKnowledgeTree(TDMSQLite* dmSQLite) : TDataMgrTreeState(dmSQLite, KnowledgeTreeTable)
{
}

std::unique_ptr<TDataMgrBase> TDataMgrKnowledgeTree::Factory(TDataMgrCenter& center)
{
    return std::make_unique<TDataMgrKnowledgeTree>(center.LocalConfig());
}

QString TDataMgrKnowledgeTree::KeyOf(bool cloudAccount, const QString& knowledgeID)
{
    return AccountKey(cloudAccount) + QLatin1Char('-') + knowledgeID;
}

bool TDataMgrKnowledgeTree::SplitKey(const QString& key, bool& cloudAccount, QString& knowledgeID)
{
    // The prefixes "-1-" and "0-" cannot both start one key, so the order of trial does not
    // matter. Only the prefix is cut off: "-1-a-b" gives the cloud account and "a-b".
    for (bool cloud : {true, false}) {
        const QString prefix = AccountKey(cloud) + QLatin1Char('-');
        if (key.startsWith(prefix)) {
            cloudAccount = cloud;
            knowledgeID = key.mid(prefix.size());
            return true;
        }
    }
    return false;
}

void TDataMgrKnowledgeTree::SetExpanded(bool cloudAccount, const QString& knowledgeID, bool expanded)
{
    SetExpandedKey(KeyOf(cloudAccount, knowledgeID), expanded);
}

bool TDataMgrKnowledgeTree::GetExpanded(bool cloudAccount, const QString& knowledgeID) const
{
    return GetExpandedKey(KeyOf(cloudAccount, knowledgeID));
}
