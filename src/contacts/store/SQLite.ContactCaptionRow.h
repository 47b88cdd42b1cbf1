#pragma once
// TSQLiteContactCaptionRow: a single-row table of captions in the
// configuration database (ContactDisplay, ContactMK66Caption): a key
// (table + "ID"), caption columns and the stamps, shared by both accounts
// and synchronised with the cloud account, which may bring a second row.
//
// - "The row" is the one with the lowest rowid, for loads and saves alike.
// - Load stores the default captions as the row when the table is empty
//   (a new key, ClientModify 1, the local-change mark left alone) and
//   hands out the row's key and captions (NULL reads as the empty text).
// - Save writes every caption onto the row (its key stays); into an empty
//   table it appends a row under the given key, a new one when that is
//   blank. UpdateDT now, ClientModify 1, the local-change mark raised.
// - AssignedValue is the synchronisation's copy, as for the list tables.
//
// Main thread only; errors raise Platform::TSqlError.
#include "core/SQLite.Base.h"

#include <QStringList>

struct TContactCaptionRecord {
    QString Key;
    QStringList Captions; // in column order
};

class TSQLiteContactCaptionRow : public TSQLiteBase {
public:
    TSQLiteContactCaptionRow(TDMSQLite* dmSQLite, const QString& table, const QStringList& captionColumns);

    QString TableName() const { return FTable; }
    QString FieldList() const;
    const QStringList& CaptionColumns() const { return FCaptionColumns; }

    void LoadAllRows();
    void LoadEmptyRows();
    void LoadSyncRows();

    // defaults: the captions stored into an empty table (missing ones empty).
    TContactCaptionRecord LoadRow(const QStringList& defaults);
    void SaveRow(const TContactCaptionRecord& value);

    void AssignedValue(const TSQLiteContactCaptionRow& source);
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FKey, FCreateDT, FUpdateDT, FClientModify;

protected:
    void BindFields() override;

private:
    QStringList AllColumns() const;
    QVariantMap CaptionParams(const QStringList& captions) const;

    QString FTable;
    QString FKeyColumn;
    QStringList FCaptionColumns;
};
