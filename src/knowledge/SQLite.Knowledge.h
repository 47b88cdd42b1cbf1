#pragma once
// TSQLiteKnowledge: the table class of Knowledge, the tree of knowledge
// documents (HTML bodies) in one account's knowledge database, arranged by
// ParentID and OrderIndex. A document's images are HTMLAttachment rows and
// its files Attachment rows of the account's attachment database, ForeignID
// the document's key.
//
// - A top-level document stores ParentID NULL; the account roots
//   (CloudRootID, LocalRootID) and a blank parent both mean the top level
//   and are never written.
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the data
//   centre's local-change flag; each runs in one transaction of the module
//   (a savepoint inside a caller's).
// - Values are bound; no key enters SQL text.
//
// Nothing here announces anything. Main thread only.
#include "core/SQLite.Base.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// One Knowledge row as stored: NULL is an invalid QVariant.
struct TSQLiteKnowledgeRow {
    QVariant KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, ImageIndex, DocType, Encrypte, DeleteFlag,
        CreateDT, UpdateDT, ClientModify;

    // The values as named statement parameters (":KnowledgeID" ...).
    QVariantMap Params() const;
};

class TSQLiteKnowledge : public TSQLiteBase {
public:
    explicit TSQLiteKnowledge(TDMSQLite* dmSQLite);

    // "KnowledgeID, Subject, ..., ClientModify".
    static QString FieldList();

    // The largest OrderIndex among the parent's documents (every
    // DeleteFlag) + 1; 1 when it has none. A blank parent or a root key
    // means the top level: NULL and empty parents together.
    int GetMaxOrderIndex(const QString& parentID);

    // True when a document with the key exists and is live (DeleteFlag 0).
    bool IsLiveKnowledge(const QString& knowledgeID);

    // Stamps the row (UpdateDT now, ClientModify 1; the struct is updated;
    // a root or blank parent becomes NULL) and writes it under its key:
    // updated, or inserted when no row has the key. An empty key raises.
    void PostSQLite(TSQLiteKnowledgeRow& row);

    // Deletes the listed documents outright, without the recycle bin: for
    // taking back documents just inserted that nobody was told of and
    // nothing uploaded. Returns the number of rows.
    int DeleteKnowledge(const QStringList& knowledgeIDs);
};
