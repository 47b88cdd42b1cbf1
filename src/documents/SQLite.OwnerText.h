#pragma once
// TSQLiteOwnerText: the body shared by the tables that hold one rich text
// per owner record in an account's task database — TaskSummary (a task's
// summary) and ContactRemark (a contact's remark). Both keep seven columns
// in one order: the row's key, the owner's key, the text, DeleteFlag,
// CreateDT, UpdateDT, ClientModify; the table classes differ only in
// names, so each says its names in a TOwnerTextTable and keeps its own
// typed row and field handles, and this class does the reading and
// writing.
//
// - Where synchronisation left several rows for one owner, the one with
//   the lowest rowid is the text: the loads by owner list it first, and
//   the owner's saves and the synchronisation copy write it.
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the
//   local-change flag; the synchronisation copy stamps ClientModify 0 and
//   leaves it. Writes never touch the query. Values are always bound.
// - A blank row or owner key raises a constraint error naming the
//   database.
// Main thread only.
#include "core/SQLite.Base.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <memory>

// The column values of one row, in the order of the columns.
using TOwnerTextValues = std::array<QVariant, 7>;

// The names of one such table, and the statements made of them once.
class TOwnerTextTable {
public:
    // columns: key, owner key, text, then "DeleteFlag", "CreateDT",
    // "UpdateDT", "ClientModify". keyList: the name of the temporary key
    // list the loads by many owners use. noun, ownerNoun: how an error
    // names a row and its owner's key ("A task summary", "a task key").
    TOwnerTextTable(const QString& table, const std::array<const char*, 3>& columns, const QString& keyList,
                    const QString& noun, const char* ownerNoun);

    const QString& Table() const { return FTable; }
    const QStringList& Columns() const { return FColumns; }
    // "<key>, <owner>, <text>, DeleteFlag, CreateDT, UpdateDT, ClientModify".
    const QString& FieldList() const { return FFieldList; }
    // The values as named statement parameters (":<column>").
    QVariantMap Params(const TOwnerTextValues& values) const;

private:
    friend class TSQLiteOwnerText;
    QString FTable, FKeyList, FNoun;
    const char* FOwnerNoun;
    QStringList FColumns;
    QString FFieldList;
    QString FSelect;        // SELECT <columns> FROM <table>
    QString FInsert;        // every column
    QString FUpdate;        // every column, by key
    QString FSaveUpdate;    // the owner's first row: text, :Now, owner
    QString FAssignUpdate;  // OR REPLACE, every column of the owner's first row
    QString FAssignInsert;  // OR REPLACE, every column
};

class TSQLiteOwnerText : public TSQLiteBase {
public:
    // The query's current row (NULL for a column it did not select).
    TOwnerTextValues CurrentValues() const;
    // The text of the owner's first row (lowest rowid); empty when the
    // owner has none. Opens the query on the owner's rows.
    QString FirstText(const QString& ownerID);

protected:
    // fields: the class's field handles in the order of the columns, bound
    // after every open.
    TSQLiteOwnerText(TDMSQLite* dmSQLite, const TOwnerTextTable& table, const std::array<TSQLiteFieldPtr*, 7>& fields);
    ~TSQLiteOwnerText() override;

    void BindFields() override;

    // -------------------------------------------------------------- loads
    // The owner's rows, lowest rowid first; true when there is one.
    bool LoadOwner(const QString& ownerID);
    // The rows of the listed owners; an empty list leaves the query as it
    // was.
    void LoadOwners(const QStringList& ownerIDs);
    void LoadAll();
    void LoadEmpty();
    void LoadSync(); // ClientModify 1

    // ------------------------------------------------------------- writes
    // The owner's text: its first row is updated (its key, DeleteFlag and
    // CreateDT stay), or a row is appended (new key, DeleteFlag 0, created
    // now); stamped now. A blank owner key raises.
    // - SaveOwnerText: in a transaction of its own, on statements of its
    //   own; raises the local-change flag once committed.
    // - WriteOwnerText: in the caller's transaction, without a savepoint of
    //   its own, on this object's statements (prepared at its first write);
    //   raises no flag. knownNew: the caller knows the owner has no row, so
    //   the row is appended without looking.
    void SaveOwnerText(const QString& ownerID, const QByteArray& text);
    void WriteOwnerText(const QString& ownerID, const QByteArray& text, qint64 now, bool knownNew = false);
    // Stamps the row, writes it under its key (update, or insert when the
    // key is new) and raises the local-change flag; the stamps are left in
    // values.
    void PostValues(TOwnerTextValues& values);
    // The synchronisation copy of values: the owner's first row takes every
    // column, its key included (a row of another owner holding that key
    // gives way); without one the row is inserted. CreateDT as received,
    // UpdateDT now, ClientModify 0.
    void AssignValues(TOwnerTextValues values);
    // After an upload: every row with ClientModify 1 gets 0 and UpdateDT now.
    int ClearClientModify();
    // Raises unless the key is a non-blank value; what names it.
    void CheckKey(const QVariant& key, const char* what) const;

private:
    // Stamps UpdateDT now and ClientModify, then in one transaction runs
    // update and, when it changed no row, insert.
    void StampAndWrite(TOwnerTextValues& values, qint64 clientModify, const QString& update, const QString& insert);
    void WriteWith(Platform::TSqlStatement& update, Platform::TSqlStatement& insert, const QString& ownerID,
                   const QByteArray& text, qint64 now, bool knownNew);
    void OpenWhere(const QString& condition, const QVariantMap& params = {});

    const TOwnerTextTable& FTable;
    std::array<TSQLiteFieldPtr*, 7> FFields;
    std::unique_ptr<Platform::TSqlStatement> FWriteUpdate, FWriteInsert;
};
