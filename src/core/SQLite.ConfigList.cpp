#include "core/SQLite.ConfigList.h"

#include "core/ClientDataChange.h"
#include "core/SQLite.FieldValue.h"
#include "core/TextTools.h"

#include <algorithm>
#include <vector>

namespace {

const QString& ListOrder()
{
    static const QString order = QStringLiteral(" WHERE ConfigType = :type ORDER BY OrderIndex ASC, rowid");
    return order;
}

} // namespace

TSQLiteConfigList::TSQLiteConfigList(TDMSQLite* dmSQLite, const QString& table)
    : TSQLiteBase(dmSQLite), FTable(table), FKeyColumn(table + QStringLiteral("ID"))
{
}

QString TSQLiteConfigList::FieldList() const
{
    return FKeyColumn +
           QStringLiteral(", ConfigType, ConfigValue, OrderIndex, DeleteFlag, CreateDT, UpdateDT, ClientModify");
}

void TSQLiteConfigList::BindFields()
{
    FConfigID = FQuery->FindField(FKeyColumn);
    FConfigType = FQuery->FindField(QStringLiteral("ConfigType"));
    FConfigValue = FQuery->FindField(QStringLiteral("ConfigValue"));
    FOrderIndex = FQuery->FindField(QStringLiteral("OrderIndex"));
    FDeleteFlag = FQuery->FindField(QStringLiteral("DeleteFlag"));
    FCreateDT = FQuery->FindField(QStringLiteral("CreateDT"));
    FUpdateDT = FQuery->FindField(QStringLiteral("UpdateDT"));
    FClientModify = FQuery->FindField(QStringLiteral("ClientModify"));
}

void TSQLiteConfigList::LoadAllRows()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + QStringLiteral(" ORDER BY rowid"));
}

void TSQLiteConfigList::LoadEmptyRows()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + QStringLiteral(" WHERE 1 = 2"));
}

void TSQLiteConfigList::LoadSyncRows()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + QStringLiteral(" WHERE ClientModify = 1 ORDER BY rowid"));
}

QStringList TSQLiteConfigList::LoadValues(int configType)
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTable + ListOrder(),
         {{QStringLiteral("type"), configType}});
    QStringList values;
    for (FQuery->First(); !FQuery->Eof(); FQuery->Next())
        if (FDeleteFlag->AsInteger() == 0)
            values << FConfigValue->AsString();
    return values;
}

void TSQLiteConfigList::SaveValues(int type, const QStringList& values)
{
    struct TEntry {
        QString Key;
        QString Value;
    };
    const qint64 now = GetNowSeconds();

    TDMSQLiteTransaction transaction(*FDMSQLite);
    std::vector<TEntry> entries;
    Stream(QStringLiteral("SELECT ") + FKeyColumn + QStringLiteral(", ConfigValue FROM ") + FTable + ListOrder(),
           {{QStringLiteral("type"), type}},
           [&](Platform::TSqlStatement& row) { entries.push_back({row.ColumnText(0), row.ColumnText(1)}); });
    const int marked = Exec(QStringLiteral("UPDATE ") + FTable +
                                QStringLiteral(" SET DeleteFlag = 1, UpdateDT = :now, ClientModify = 1 "
                                               "WHERE ConfigType = :type"),
                            {{QStringLiteral("now"), now}, {QStringLiteral("type"), type}});

    Platform::TSqlStatement revive = Prepare(
        QStringLiteral("UPDATE ") + FTable +
        QStringLiteral(" SET OrderIndex = :order, DeleteFlag = 0, UpdateDT = :now, ClientModify = 1 WHERE ") +
        FKeyColumn + QStringLiteral(" = :id"));
    Platform::TSqlStatement append = Prepare(QStringLiteral("INSERT INTO ") + FTable + QStringLiteral(" (") + FieldList() +
                                             QStringLiteral(") VALUES (:id, :type, :value, :order, 0, :now, :now, 1)"));
    int appended = 0;
    for (int i = 0; i < values.size(); ++i) {
        const QString& value = values.at(i);
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const TEntry& e) { return SameText(e.Value, value); });
        if (found != entries.end()) {
            revive.Reset();
            revive.BindAll(QVariantMap{{QStringLiteral("order"), i}, {QStringLiteral("now"), now},
                                       {QStringLiteral("id"), found->Key}});
            revive.Execute();
            continue;
        }
        TEntry entry{NewGUIDKey(), value};
        append.Reset();
        append.BindAll(QVariantMap{{QStringLiteral("id"), entry.Key}, {QStringLiteral("type"), type},
                                   {QStringLiteral("value"), value}, {QStringLiteral("order"), i},
                                   {QStringLiteral("now"), now}});
        append.Execute();
        entries.push_back(std::move(entry));
        ++appended;
    }
    transaction.Commit();
    if (marked > 0 || appended > 0)
        MarkClientDataChange();
}

void TSQLiteConfigList::AssignedValue(const TSQLiteConfigList& source)
{
    const QVariantMap params{
        {QStringLiteral("id"), FieldValue(source.FConfigID).toString()},
        {QStringLiteral("type"), source.FConfigType ? source.FConfigType->AsLargeInt() : qint64(0)},
        {QStringLiteral("value"), FieldValue(source.FConfigValue).toString()},
        {QStringLiteral("order"), source.FOrderIndex ? source.FOrderIndex->AsLargeInt() : qint64(0)},
        {QStringLiteral("deleted"), source.FDeleteFlag ? source.FDeleteFlag->AsLargeInt() : qint64(0)},
        {QStringLiteral("created"), source.FCreateDT ? source.FCreateDT->AsLargeInt() : qint64(0)},
        {QStringLiteral("now"), GetNowSeconds()},
    };
    const bool onRow = FQuery->Active() && !FQuery->Eof() && FConfigID;
    TDMSQLiteTransaction transaction(*FDMSQLite);
    int written = 0;
    if (onRow) {
        QVariantMap update = params;
        update.insert(QStringLiteral("target"), FConfigID->AsString());
        written = Exec(QStringLiteral("UPDATE ") + FTable + QStringLiteral(" SET ") + FKeyColumn +
                           QStringLiteral(" = :id, ConfigType = :type, ConfigValue = :value, OrderIndex = :order, "
                                          "DeleteFlag = :deleted, CreateDT = :created, UpdateDT = :now, "
                                          "ClientModify = 0 WHERE ") +
                           FKeyColumn + QStringLiteral(" = :target"),
                       update);
    }
    if (written == 0)
        Exec(QStringLiteral("INSERT INTO ") + FTable + QStringLiteral(" (") + FieldList() +
                 QStringLiteral(") VALUES (:id, :type, :value, :order, :deleted, :created, :now, 0)"),
             params);
    transaction.Commit();
}

int TSQLiteConfigList::UpdateClientModifyFalse()
{
    return Exec(QStringLiteral("UPDATE ") + FTable +
                    QStringLiteral(" SET UpdateDT = :now, ClientModify = 0 WHERE ClientModify = 1"),
                {{QStringLiteral("now"), GetNowSeconds()}});
}
