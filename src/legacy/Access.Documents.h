#pragma once
// The importers of the older version's documents: knowledge documents
// ("Knowledge.mdb", table Knowledge) and diary entries ("GTD.mdb", table
// Diary) into the account's knowledge database, file attachments
// ("Attach.mdb", table Attach) into its attachment database. Every old row
// is read (no DeleteFlag filter) and written by key through TAccessTarget;
// a re-import overwrites the mapped columns, DeleteFlag included, so a row
// deleted since the first import is live again.
//
// - Documents: the old plain text, escaped into the empty-document template
//   (as the task summaries); the formatted copy is not read.
// - Times that the old row lacks (CreateDT, the diary's date) are the time
//   of the first import: a later import keeps them.
// - Attachments: a value larger than MaxAttachmentBytes() stops the run
//   before anything is written (CheckAttachmentSizes, asked by the run
//   before it opens its transactions); a NULL old value leaves the stored
//   file content alone.
#include "legacy/Access.TaskSide.h"

class TAccessKnowledge : public TAccessBase {
public:
    TAccessKnowledge(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount);
    void LoadAccessKnowledge();

    // 27 for an old image index 1 to 73, any other value unchanged.
    static qint64 ImageIndex(qint64 AOld);

private:
    TAccessAccount FAccount;
};

class TAccessDiary : public TAccessBase {
public:
    TAccessDiary(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount);
    void LoadAccessDiary();

private:
    TAccessAccount FAccount;
};

class TAccessAttach : public TAccessBase {
public:
    TAccessAttach(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount);
    void LoadAccessAttach();

    // The link kind of an old AttachLink by its low byte: 0, 1, 2, 3 give
    // 0, 1, 2, 1; any other value -1.
    static int GetAttachmentLink(qint64 AOld);
    // Raises TLegacyError naming the key, the file name and the size of the
    // first old attachment larger than MaxAttachmentBytes().
    static void CheckAttachmentSizes(TLegacyStage& AStage);
    static qint64 MaxAttachmentBytes();
    // Tests: a smaller limit (0 restores 256 MiB).
    static void SetMaxAttachmentBytes(qint64 ABytes);

private:
    TAccessAccount FAccount;
};
