#pragma once
// TDataMgrKnowledge: the knowledge documents of both accounts in memory,
// without their bodies, for the trees that show them. The data centre owns
// one shared instance (slot dmKnowledge), loaded when the knowledge
// workspace is first shown and kept current by the change fan-out; a picker
// or a search keeps a private one, and a restore fills a temporary one to
// announce the restored rows.
//
// Rows
// - The live rows (DeleteFlag 0) of the cloud account, then of the local
//   one (a hidden account left out), with the Knowledge columns but the
//   body; Encrypte and ClientModify as Booleans, stamps not above 0 as no
//   date, and CloudAccount. A top-level row (NULL or blank ParentID) holds
//   its account's root key (CloudRootID, LocalRootID) as ParentID, and so
//   does every row applied from a buffer whose parent is blank.
// - The dataset's key is {"CloudAccount", "KnowledgeID"} ("1-" + key for a
//   cloud row), so LocateKnowledge needs no scan.
//
// Changes
// - The operations (NewKnowledge, SaveSubject, ...) write through an edit
//   buffer with this instance as the announcer, then change its own rows;
//   an operation on a document it does not hold does nothing. Buffers made
//   from the cache write only the column the operation sets (see
//   knowledge/store/FormMgr.KnowledgeEdit.h). Deletions, swaps and shifts
//   are not announced.
// - From the fan-out (SyncUpdateKnowledge, SyncUpdateKnowledgeMgr), while
//   loaded: a new buffer (efsNew) is appended, an edited one (efsEdit)
//   updates a row held and is otherwise ignored, and a buffer whose
//   DeleteFlag is not 0 is ignored; a cache of restored rows updates or
//   appends each. Every accepted change is passed on to the registered tree
//   (IKnowledgeTreeView), after the rows changed.
// - ModifyToken rises with every load, every operation and every accepted
//   change (not with order-index shifts); a tree compares it with the
//   value it was built from.
//
// Random picks for the start-up tips draw from the live labelled documents
// of both databases (whatever is hidden), cloud ones first, through a
// random source that tests replace.
//
// Main thread only; needs the data centre.
#include "core/DataMgr.SyncReceiver.h"
#include "knowledge/store/DataMgr.DocumentCache.h"
#include "knowledge/store/DataMgr.DragKnowledge.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDataMgrCenter;
class TDataMgrKnowledge;
class TFormMgrKnowledgeEdit;
class TSQLiteKnowledge;

// The tree that hears the changes a knowledge cache accepted from the
// fan-out (the knowledge workspace's tree).
class IKnowledgeTreeView {
public:
    virtual ~IKnowledgeTreeView() = default;
    // A saved buffer, applied to the cache; the cache's current row is the
    // row it changed or appended.
    virtual void SyncUpdateKnowledge(TFormMgrKnowledgeEdit* knowledgeEdit) = 0;
    // The rows of another cache (restored documents), merged into the cache.
    virtual void SyncUpdateKnowledgeBase(TDataMgrKnowledge* dataMgrKnowledge) = 0;
};

struct TSuccMaximKnowledge {
    bool CloudAccount = false;
    QString KnowledgeID;
    QString Subject;
};

// A uniform draw in 0 .. n - 1 (n > 0).
using TKnowledgeRandom = std::function<int(int n)>;

class TDataMgrKnowledge : public TDataMgrDocumentCache, public IKnowledgeSyncReceiver {
public:
    TDataMgrKnowledge();

    // The factory of the data centre's slot dmKnowledge.
    static std::unique_ptr<TDataMgrBase> Factory(TDataMgrCenter& center);
    // "1-" + key for a cloud row, "0-" + key for a local one.
    static QString KeyOf(bool cloudAccount, const QString& knowledgeID);

    qint32 ModifyToken() const { return FModifyToken; }

    // The tree told of accepted changes; not owned. A tree that goes away
    // must unregister itself (set null) first.
    IKnowledgeTreeView* KnowledgeTreeView() const { return FKnowledgeTreeView; }
    void SetKnowledgeTreeView(IKnowledgeTreeView* value) { FKnowledgeTreeView = value; }

    // Replaces the random source (null: the default one).
    void SetRandomSource(TKnowledgeRandom random) { FRandom = std::move(random); }

    // ---- loads (each raises the token)
    void LoadKnowledge();
    // The live documents whose title or body contains the text.
    void Find(const QString& text);
    // Appends every row of the open query (read from its first row): a
    // blank parent becomes accountID; the account flag as given.
    void AppendSQLite(TSQLiteKnowledge& sqliteKnowledge, const QString& accountID, bool cloudAccount);
    // Appends copies of the other cache's rows of one account; the dataset
    // is made when it is not open.
    void Clone(const TDataMgrKnowledge& dataMgrKnowledge, bool cloudAccount);

    bool LocateKnowledge(bool cloudAccount, const QString& knowledgeID);
    static int GetMaxOrderIndex(bool cloudAccount, const QString& parentID);

    // ---- operations of a tree (each raises the token first)
    // Writes a new, empty document and appends it; the current row is the
    // new row. Answers its key.
    QString NewKnowledge(bool cloudAccount, const QString& parentID, int orderIndex);
    void SaveSubject(bool cloudAccount, const QString& knowledgeID, const QString& subject);
    void SaveImageIndex(bool cloudAccount, const QString& knowledgeID, int imageIndex);
    void SaveEncrypte(bool cloudAccount, const QString& knowledgeID, bool encrypte);
    void SaveDocType(bool cloudAccount, const QString& knowledgeID, int docType);
    // Moves the document and its live sub-tree to the recycle bin and drops
    // the rows held among them; answers the keys moved.
    QStringList DeleteKnowledge(bool cloudAccount, const QString& knowledgeID);
    // A new document left without a name: it goes for good (not to the
    // recycle bin) and leaves the cache.
    void DiscardKnowledge(bool cloudAccount, const QString& knowledgeID);
    // Swaps the positions of two held documents; false (nothing written)
    // when either is not held or not stored.
    bool ExchageOrderIndex(bool cloudAccount, const QString& knowledgeID1, const QString& knowledgeID2);
    // Opens a gap among the children of the parent; the held rows take
    // their new positions (no token change).
    void IncOrderIndex(bool cloudAccount, const QString& parentID, int orderIndex, int count,
                       TDragKnowledgeList& effectKnowledgeList);
    // Moves a held document under another parent (blank or a root key: the
    // top level) at that position.
    void SetParentIDOrderIndex(bool cloudAccount, const QString& knowledgeID, const QString& parentID,
                               int orderIndex);

    // ---- change fan-out
    void SyncUpdateKnowledge(TDataMgrBase* knowledgeEdit) override;
    void SyncUpdateKnowledgeMgr(TDataMgrBase* dataMgrKnowledge) override;

    // ---- start-up tips
    void GetRandomSuccKnowledge(TSuccMaximKnowledge& knowledge1, TSuccMaximKnowledge& knowledge2);
    void GetRandomMaxim(TSuccMaximKnowledge& knowledge);

    // With the record fields of TDataMgrDocumentCache.
    TMemField *FKnowledgeID = nullptr, *FSubject = nullptr, *FParentID = nullptr, *FOrderIndex = nullptr,
              *FImageIndex = nullptr, *FDocType = nullptr, *FEncrypte = nullptr;

protected:
    void CreateFields() override;

private:
    void MakeDataSet();
    void AppendAccount(bool cloudAccount, const QString& searchText);
    // Changes one field of a held document through a buffer.
    void SaveField(bool cloudAccount, const QString& knowledgeID, TMemField* field, const QVariant& value);
    // Copies a buffer's row into the current row (edit or append state).
    void CopyFromBuffer(const TFormMgrKnowledgeEdit& edit);
    std::vector<TSuccMaximKnowledge> Candidates(bool succ);
    int Draw(int n);

    qint32 FModifyToken = 0;
    IKnowledgeTreeView* FKnowledgeTreeView = nullptr;
    TKnowledgeRandom FRandom;
};
