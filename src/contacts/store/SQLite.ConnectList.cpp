#include "contacts/store/SQLite.ConnectList.h"

#include "contacts/store/SQLite.Contact.h"
#include "core/Common.PublicFunc.h"
#include "core/DataMgr.DMSQLite.h"

#include <QStringList>

#include <vector>

qint64 TSQLiteConnectList::LoadContactCount(TContactConnectListNodeType nodeType)
{
    const TContactSelect select = TSQLiteContact::SelectByConnectList(nodeType);
    if (!select.Valid)
        return 0;
    qint64 count = 0;
    FDMSQLite->SQLStream(QStringLiteral("SELECT COUNT(*) FROM ContactMain T1") + select.Condition, select.Params,
                         [&count](Platform::TSqlStatement& st) { count = st.ColumnInt64(0); });
    return count;
}

qint64 TSQLiteConnectList::LoadUnConnectContactCount()
{
    return LoadContactCount(lctLCNoRecord);
}

TSQLiteConnectList::TCounts TSQLiteConnectList::LoadContactCounts()
{
    TCounts counts{};
    QStringList columns;
    QStringList windows;
    QVariantMap params;
    std::vector<int> kinds;
    for (int kind = 0; kind < int(counts.size()); ++kind) {
        const auto type = TContactConnectListNodeType(kind);
        if (type == lctNC || type == lctLC || type == lctOC || type == lctLCNoRecord)
            continue;
        kinds.push_back(kind);
        QDateTime begin;
        QDateTime end;
        TPublicFunc::GetConnectListNodeTypeTimeRound(type, begin, end);
        const QString b = QStringLiteral("B%1").arg(kind);
        const QString e = QStringLiteral("E%1").arg(kind);
        params.insert(b, QVariant(DateTimeToSeconds(begin)));
        params.insert(e, QVariant(DateTimeToSeconds(end)));
        // CASE tests the condition by jumps, stopping at its first
        // decided term; a bare condition would compute every term.
        windows << QStringLiteral("MAX(CASE WHEN ") +
                       TSQLiteContact::ConnectListWindowCondition(QStringLiteral("R."), b, e) +
                       QStringLiteral(" THEN 1 ELSE 0 END) AS W%1").arg(kind);
        columns << QStringLiteral("IFNULL(SUM(G.W%1), 0)").arg(kind);
    }
    // Per contact key whether any of its live records lies in each window,
    // then the live contacts of those keys per window. Every live contact
    // that has a live record has exactly one such group (ContactID is the
    // key of ContactMain), so "No Record" is the live contacts less the
    // groups: the contacts the NOT EXISTS of the list selects.
    FDMSQLite->SQLStream(QStringLiteral("SELECT (SELECT COUNT(*) FROM ContactMain T1") +
                             TSQLiteContact::SelectLive().Condition + QStringLiteral(") - COUNT(*), ") +
                             columns.join(QStringLiteral(", ")) +
                             QStringLiteral(" FROM (SELECT R.ConnectContactID AS ContactID, ") +
                             windows.join(QStringLiteral(", ")) +
                             QStringLiteral(" FROM Task R WHERE R.DeleteFlag = 0 AND R.GTDType = 10 AND "
                                            "R.ConnectContactID IS NOT NULL GROUP BY R.ConnectContactID) G "
                                            "JOIN ContactMain T1 ON T1.ContactID = G.ContactID WHERE "
                                            "T1.DeleteFlag = 0"),
                         params, [&](Platform::TSqlStatement& st) {
                             counts[lctLCNoRecord] = st.ColumnInt64(0);
                             for (size_t i = 0; i < kinds.size(); ++i)
                                 counts[size_t(kinds[i])] = st.ColumnInt64(int(i) + 1);
                         });
    return counts;
}
