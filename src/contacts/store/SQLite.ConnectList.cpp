#include "contacts/store/SQLite.ConnectList.h"

#include "contacts/store/SQLite.Contact.h"
#include "core/Common.PublicFunc.h"
#include "core/DataMgr.DMSQLite.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <bit>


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
    static_assert(lctOCPastYear < 32, "the kinds of a record fit one 32-bit mask");
    QStringList bits;
    QVariantMap params;
    for (int kind = 0; kind < int(counts.size()); ++kind) {
        const auto type = TContactConnectListNodeType(kind);
        if (type == lctNC || type == lctLC || type == lctOC || type == lctLCNoRecord)
            continue;
        QDateTime begin;
        QDateTime end;
        TPublicFunc::GetConnectListNodeTypeTimeRound(type, begin, end);
        const QString b = QStringLiteral("B%1").arg(kind);
        const QString e = QStringLiteral("E%1").arg(kind);
        params.insert(b, QVariant(DateTimeToSeconds(begin)));
        params.insert(e, QVariant(DateTimeToSeconds(end)));
        // CASE tests the condition by jumps, stopping at its first decided
        // term.
        bits << QStringLiteral("(CASE WHEN ") + TSQLiteContact::ConnectListWindowCondition(QStringLiteral("R."), b, e) +
                    QStringLiteral(" THEN %1 ELSE 0 END)").arg(qint64(1) << kind);
    }
    // One statement (one snapshot of the database): the keys of the live
    // contacts, then per live record its contact key and the mask of the
    // windows it lies in. A contact counts in a window when one of its
    // records does; keys compare as stored, as the list's = does, and only
    // text keys meet (a BLOB never equals a TEXT key).
    QSet<QByteArray> live;
    QHash<QByteArray, quint32> windowsOf;
    FDMSQLite->SQLStream(QStringLiteral("SELECT 0, T1.ContactID, 0 FROM ContactMain T1") +
                             TSQLiteContact::SelectLive().Condition +
                             QStringLiteral(" UNION ALL SELECT 1, R.ConnectContactID, ") +
                             bits.join(QStringLiteral(" | ")) +
                             QStringLiteral(" FROM Task R WHERE R.DeleteFlag = 0 AND R.GTDType = 10 AND "
                                            "R.ConnectContactID IS NOT NULL"),
                         params, [&](Platform::TSqlStatement& st) {
                             if (st.ColumnType(1) != Platform::TSqlStatement::SqlText)
                                 return;
                             if (st.ColumnInt64(0) == 0)
                                 live.insert(st.ColumnTextBytes(1));
                             else
                                 windowsOf[st.ColumnTextBytes(1)] |= quint32(st.ColumnInt64(2));
                         });
    qint64 recorded = 0;
    for (auto it = windowsOf.cbegin(); it != windowsOf.cend(); ++it) {
        if (!live.contains(it.key()))
            continue;
        ++recorded;
        for (quint32 mask = it.value(); mask != 0; mask &= mask - 1)
            ++counts[size_t(std::countr_zero(mask))];
    }
    // Every live contact with a live record is one key above (ContactID is
    // the key of ContactMain): the rest are the NOT EXISTS of the list.
    counts[lctLCNoRecord] = qint64(live.size()) - recorded;
    return counts;
}
