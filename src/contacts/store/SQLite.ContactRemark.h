#pragma once
// TSQLiteContactRemark: the table class of ContactRemark, a contact's
// rich-text remark (an HTML text in stored form, or a plain text the
// contact import wrote) in one account's task database: one row per
// contact, keyed by ContactRemarkID and found by ContactID. Its images are
// HTMLAttachment rows (ForeignID the contact's key, htfContact).
//
// - Where synchronisation left several rows for one contact, the one with
//   the lowest rowid is the remark: the loads by contact list it first and
//   SaveContactRemark writes it.
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the
//   local-change flag; the synchronisation copy stamps ClientModify 0 and
//   leaves it. Writes never touch the query. The rows go with their
//   contact's purge (TSQLiteContact::CleanContact).
//
// The reading and writing are those of every one-text-per-owner table
// (documents/SQLite.OwnerText.h). Main thread only.
#include "documents/SQLite.OwnerText.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// One ContactRemark row as stored: NULL is an invalid QVariant.
struct TSQLiteContactRemarkRow {
    QVariant ContactRemarkID, ContactID, RemarkText, DeleteFlag, CreateDT, UpdateDT, ClientModify;
    QVariantMap Params() const;
};

class TSQLiteContactRemark : public TSQLiteOwnerText {
public:
    explicit TSQLiteContactRemark(TDMSQLite* dmSQLite);

    // "ContactRemarkID, ContactID, RemarkText, DeleteFlag, CreateDT,
    // UpdateDT, ClientModify".
    static QString FieldList();

    // The contact's rows, lowest rowid first; true when there is one.
    bool LoadContactRemark(const QString& contactID);
    // The rows of the listed contacts; an empty list leaves the query as
    // it was.
    void LoadContactRemark(const QStringList& contactIDs);
    void LoadAllContactRemark();
    void LoadEmptyContactRemark();
    void LoadSyncContactRemark(); // ClientModify 1

    TSQLiteContactRemarkRow CurrentRow() const;

    // The contact's remark takes the text unchanged: its first row is
    // updated, or a row is appended (new key, DeleteFlag 0, created now).
    // A blank contact key raises.
    void SaveContactRemark(const QString& contactID, const QString& remarkText);
    // The same in the caller's open transaction, without a savepoint of
    // its own (see TSQLiteContact::WriteContactEdit).
    void WriteContactRemark(const QString& contactID, const QString& remarkText);
    // Stamps the row, writes it under its key (update, or insert when the
    // key is new) and raises the local-change flag.
    void PostSQLite(TSQLiteContactRemarkRow& row);
    // The synchronisation copy of value's current row: the first row of the
    // received contact takes every column, its key included; without one
    // the row is inserted. CreateDT as received, UpdateDT now, ClientModify 0.
    void AssignedValue(const TSQLiteContactRemark& value);
    int UpdateClientModifyFalse();

    TSQLiteFieldPtr FContactRemarkID, FContactID, FRemarkText, FDeleteFlag, FCreateDT, FUpdateDT, FClientModify;
};
