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
        if (type == lctNC || type == lctLC || type == lctOC)
            continue;
        kinds.push_back(kind);
        if (type == lctLCNoRecord) {
            columns << QStringLiteral("(SELECT COUNT(*) FROM ContactMain T1") +
                           TSQLiteContact::SelectByConnectList(lctLCNoRecord).Condition + QLatin1Char(')');
            continue;
        }
        QDateTime begin;
        QDateTime end;
        TPublicFunc::GetConnectListNodeTypeTimeRound(type, begin, end);
        const QString b = QStringLiteral("B%1").arg(kind);
        const QString e = QStringLiteral("E%1").arg(kind);
        params.insert(b, QVariant(DateTimeToSeconds(begin)));
        params.insert(e, QVariant(DateTimeToSeconds(end)));
        windows << QStringLiteral("MAX(") +
                       TSQLiteContact::ConnectListWindowCondition(QStringLiteral("R."), b, e) +
                       QStringLiteral(") AS W%1").arg(kind);
        columns << QStringLiteral("IFNULL(SUM(W%1), 0)").arg(kind);
    }
    // Per contact whether any of its live records lies in each window,
    // then the contacts per window.
    FDMSQLite->SQLStream(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                             QStringLiteral(" FROM (SELECT ") + windows.join(QStringLiteral(", ")) +
                             QStringLiteral(" FROM Task R JOIN ContactMain T1 ON T1.ContactID = R.ConnectContactID "
                                            "WHERE R.DeleteFlag = 0 AND R.GTDType = 10 AND T1.DeleteFlag = 0 "
                                            "GROUP BY R.ConnectContactID)"),
                         params, [&](Platform::TSqlStatement& st) {
                             for (size_t i = 0; i < kinds.size(); ++i)
                                 counts[size_t(kinds[i])] = st.ColumnInt64(int(i));
                         });
    return counts;
}
