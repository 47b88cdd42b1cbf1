/*
 * Stores which nodes of a tree are expanded, in a table named at construction. Load reads every
 * row and BindFields takes hold of the two columns. Save writes straight to the table, so rows
 * loaded earlier keep the state they were read with until the next Load.
 */
#include "core/SQLite.TreeState.h"

#include <algorithm>
#include <stdexcept>

TSQLiteTreeState::TSQLiteTreeState(TDMSQLite* dmSQLite, const QString& tableName)
    : TSQLiteBase(dmSQLite), FTableName(tableName)
{
    // The name becomes part of the statements' text: only a plain
    // identifier is taken.
    const bool plain = !tableName.isEmpty() && std::all_of(tableName.begin(), tableName.end(), [](QChar c) {
        // ASCII letters only: digits, underscores and spaces are refused too.
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    });
    if (!plain)
        throw std::invalid_argument("A tree-state table name is a plain identifier");
}

QString TSQLiteTreeState::FieldList()
{
    return QStringLiteral("KeyID, Expanded");
}

void TSQLiteTreeState::BindFields()
{
    FKeyID = FQuery->FindField(QStringLiteral("KeyID"));
    FExpanded = FQuery->FindField(QStringLiteral("Expanded"));
}

void TSQLiteTreeState::Load()
{
    Open(QStringLiteral("SELECT ") + FieldList() + QStringLiteral(" FROM ") + FTableName);
}

void TSQLiteTreeState::Save(const QString& keyID, bool expanded)
{
    const QVariantMap params{{QStringLiteral("KeyID"), keyID}, {QStringLiteral("Expanded"), expanded ? 1 : 0}};
    TDMSQLiteTransaction transaction(*FDMSQLite);
    // SQLite counts a matched row even when its value stays the same, so saving an unchanged state
    // does not fall through to the INSERT.
    if (Exec(QStringLiteral("UPDATE ") + FTableName + QStringLiteral(" SET Expanded = :Expanded WHERE KeyID = :KeyID"),
             params) == 0)
        Exec(QStringLiteral("INSERT INTO ") + FTableName + QStringLiteral(" (KeyID, Expanded) VALUES (:KeyID, :Expanded)"),
             params);
    transaction.Commit();
}
