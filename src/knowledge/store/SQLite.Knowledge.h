#pragma once
// TSQLiteKnowledge: the table class of Knowledge, the tree of knowledge
// documents (HTML bodies) in one account's knowledge database, arranged by
// ParentID and OrderIndex. A document's images are HTMLAttachment rows and
// its files Attachment rows of the account's attachment database, ForeignID
// the document's key.
//
// - A top-level document stores ParentID NULL (or the empty text an older
//   write left); every reader takes both as the top of the account. The
//   account roots (CloudRootID, LocalRootID) and a blank parent both mean
//   the top level and are never written.
// - Local writes stamp UpdateDT now and ClientModify 1 and raise the data
//   centre's local-change flag; each runs in one transaction of the module
//   (a savepoint inside a caller's). The synchronisation copy
//   (AssignedValue) stamps ClientModify 0 and leaves the flag alone.
// - Values are bound; no key or search text enters SQL text. Key lists go
//   through temporary key lists (core/SQLite.KeyList.h).
// - Sub-trees and ancestor chains are walked by one recursive statement
//   each, whatever the depth; a key met a second time ends the walk, so a
//   ParentID ring (synchronised or imported data can hold one) ends too.
//   The walk follows every row, whatever its DeleteFlag.
//
// Reading: every loader opens the class's query (fields FKnowledgeID ...;
// a column the statement did not select has no field) and the rows stay
// there for the caller to walk. The body (RemarkText) is read only by the
// loaders of the full column list.
//
// Nothing here announces anything. Main thread only.
#include "core/SQLite.Base.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class TDragKnowledgeList;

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

    // "KnowledgeID, Subject, RemarkText, ..., ClientModify" (full) and the
    // same without RemarkText (short, for lists).
    static QString FieldList();
    static QString ShortFieldList();
    // The columns of the full list, in order.
    static const QStringList& ColumnNames();

    // ------------------------------------------------------------ loaders
    void Load();                                     // live rows, short list
    void Load(const QString& knowledgeID);           // one row, full, any DeleteFlag
    void LoadAllKnowledge();                         // every row, full
    void LoadEmptyKnowledge();                       // no row
    void LoadKnowledge(const QStringList& knowledgeIDs); // listed rows, full; none for an empty list
    void LoadLiveKnowledge(const QStringList& knowledgeIDs); // listed live rows, short; none for an empty list
    void LoadSyncKnowledge();                        // ClientModify 1, full
    void LoadRecycleKnowledge();                     // DeleteFlag 1, short
    // Live documents labelled "success knowledge" (DocType 2) / maxims
    // (DocType 1): KnowledgeID and Subject.
    void LoadSuccKnowledge();
    void LoadMaxim();
    // Live documents whose Subject or body contains the text (ASCII letter
    // case ignored, as LIKE does; every character stands for itself, "%"
    // and "_" included; any length), full list.
    void FindKnowledge(const QString& text);

    // The statement a cache streams its rows from (TMemData::
    // LoadFromStatement with a row writer): the short list of the live rows
    // (or those that match the search text) as stored, in the columns of
    // TCacheLoadColumn, and the row id. Blank searchText: every live row,
    // ordered by ParentID, OrderIndex and KnowledgeID (the tree's order of
    // siblings), read from the cache index alone.
    enum TCacheLoadColumn {
        clKnowledgeID, clSubject, clParentID, clOrderIndex, clImageIndex, clDocType, clEncrypte, clDeleteFlag,
        clCreateDT, clUpdateDT, clClientModify, clRowID
    };
    Platform::TSqlStatement PrepareCacheLoad(const QString& searchText = QString());
    // One row by its row id (:RowID) in the short list with the cache's
    // conversions made in SQL, for a dataset to read by column name (TMemData
    // converts what is stored in an unusual storage class): a top-level
    // parent (NULL, or spaces only) reads as :RootID, stamps not above 0 as
    // NULL, and a column CloudAccount (:CloudAccount). The caller binds.
    Platform::TSqlStatement PrepareCacheRow();

    // The query's current row (NULL for a column it did not select).
    TSQLiteKnowledgeRow CurrentRow() const;

    // The largest OrderIndex among the parent's documents (every
    // DeleteFlag) + 1; 1 when it has none. A blank parent or a root key
    // means the top level: NULL and empty parents together.
    int GetMaxOrderIndex(const QString& parentID);

    // True when a document with the key exists and is live (DeleteFlag 0).
    bool IsLiveKnowledge(const QString& knowledgeID);
    bool ExistsKnowledge(const QString& knowledgeID);

    // -------------------------------------------------- single-row writes
    // Stamps the row (UpdateDT now, ClientModify 1; the struct is updated;
    // a root or blank parent becomes NULL) and writes it under its key:
    // updated, or inserted when no row has the key. A NULL RemarkText
    // leaves a stored body as it is. An empty key raises.
    void PostSQLite(TSQLiteKnowledgeRow& row);
    // Writes only the named columns of the row (and the stamp) to the
    // stored row of its key; never the key, the body or DeleteFlag, which
    // are refused. Answers false, writing nothing, when no row has the key.
    bool PostColumns(TSQLiteKnowledgeRow& row, const QStringList& columns);
    // Stores a document's body with the stamp. A key without a row raises,
    // naming it, and writes nothing.
    void SaveKnowledgeEdit(const QString& knowledgeID, const QString& remarkText);

    // ---------------------------------------------------- tree operations
    // Moves the live rows of the document's sub-tree to the recycle bin
    // (DeleteFlag 0 -> 1, stamped) and appends their keys to the list
    // (walking order: the document first). Rows already in the bin or
    // purged stay as they are. Answers the number of rows moved.
    int DeleteKnowledge(const QString& knowledgeID, QStringList& deleteKnowledgeIDs);
    // Brings the document and those of its ancestors that are in the
    // recycle bin back (DeleteFlag 1 -> 0, stamped); the restored rows are
    // left in the query (full list) for the caller. Descendants stay in the
    // bin. Answers the number of rows restored.
    int RestoreKnowledge(const QString& knowledgeID);
    // The same, the restored keys appended to the list instead and the
    // query left alone.
    int RestoreKnowledge(const QString& knowledgeID, QStringList& restoredKnowledgeIDs);
    // Marks the document and its whole sub-tree removed (DeleteFlag 2,
    // stamped); rows removed before stay as they are; ancestors are not
    // touched. Answers the number of rows marked.
    int PhysicsDeleteKnowledge(const QString& knowledgeID);
    // Swaps the OrderIndex of two rows (each stamped) only when both exist
    // and their indexes differ (a swap of one value would write nothing
    // the user sees); false when nothing was written.
    bool ExchageOrderIndex(const QString& knowledgeID1, const QString& knowledgeID2);
    // Every row of the parent (blank or root parent: the top level) at
    // orderIndex or after that is not removed for good (DeleteFlag 2: such a
    // row is left as it is) moves count positions on (stamped) and is
    // reported in the list with the given parent and its new position.
    // Answers the number of rows.
    int IncOrderIndex(const QString& parentID, int orderIndex, int count, TDragKnowledgeList* effectKnowledgeList);
    // Start-up repair: every parent (the top level, NULL and empty parents
    // together, is one) among whose children two share a position gets its
    // children renumbered 1, 2, 3 ... in their order; only the rows whose
    // position changes are written and stamped. Rows removed for good
    // (DeleteFlag 2) neither count nor are renumbered. Answers their number.
    int CorrectOrderIndex();

    // --------------------------------------------------- synchronisation
    // Copies the current row of value's query under its key (the stored
    // row's key stays; a new row takes the source's): a root parent is
    // written NULL, a NULL one as empty text; a NULL body leaves a stored
    // body; a NULL CreateDT is 0; UpdateDT now, ClientModify 0. The data
    // centre's local-change flag is not touched.
    void AssignedValue(const TSQLiteKnowledge& value);
    // After an upload: every row with ClientModify 1 gets 0 and UpdateDT now.
    int UpdateClientModifyFalse();
    // Deletes the purged documents (DeleteFlag 2) for good: first their
    // Attachment and HTMLAttachment rows in the account's attachment
    // database (one transaction), then the rows (one transaction). No
    // statement runs when there are none. Files an attachment keeps on disk
    // stay. Answers the number of documents.
    // uploadedOnly: only rows whose removal reached the server (among
    // candidates when given).
    int CleanKnowledge(TDMSQLite* attachment, bool uploadedOnly = false, const QStringList* candidates = nullptr);

    // Deletes the listed documents outright, without the recycle bin: for
    // taking back documents just inserted that nobody was told of and
    // nothing uploaded. Returns the number of rows.
    int TakeBackKnowledge(const QStringList& knowledgeIDs);

    // The keys of the document's sub-tree (the document first, then level
    // by level) and of its ancestor chain (the document first), any
    // DeleteFlag, each key once.
    QStringList SubTreeIDs(const QString& knowledgeID);
    QStringList AncestorIDs(const QString& knowledgeID);

    TSQLiteFieldPtr FKnowledgeID, FSubject, FRemarkText, FParentID, FOrderIndex, FImageIndex, FDocType, FEncrypte,
        FDeleteFlag, FCreateDT, FUpdateDT, FClientModify;

protected:
    void BindFields() override;

private:
    void OpenWhere(const QString& columns, const QString& condition, const QVariantMap& params = {});
    int Restore(const QString& knowledgeID, QStringList* restoredKnowledgeIDs);
};
