#pragma once
// The importers of the task side of "GTD.mdb" into the Task table of the
// target account: projects, notes (with the rules of recurring notes),
// awaited items, tasks, calendar items and memos. Each reads its old table
// on the stage, converts every row by its mapping and writes it by key
// through TAccessTarget; projects, tasks and calendar items also get their
// summary document (the old plain text, escaped), recurring notes their
// TaskCirculate rule.
//
// The code tables are data (ProjectStatusCode, TaskStatusCode,
// QuadrantCode); a NULL old value reads as 0.
#include "legacy/Access.Base.h"

#include <functional>

class TDMSQLite;
class TSQLiteHTMLAttachment;
class TSQLiteTaskSummary;

// The target account's three databases.
struct TAccessAccount {
    TDMSQLite* Task = nullptr;
    TDMSQLite* Knowledge = nullptr;
    TDMSQLite* Attachment = nullptr;
};

int ProjectStatusCode(const QVariant& AOld);
int TaskStatusCode(const QVariant& AOld);
int QuadrantCode(const QVariant& AOld);

// The summary documents of one step: the empty-document template read once,
// the old plain text escaped into it, stored with the row's key. A document
// without images is stored as the document storage stores one (the text,
// then every image row of the key marked removed), in the run's
// transactions of both databases, with statements prepared once per step.
class TAccessSummary {
public:
    explicit TAccessSummary(const TAccessAccount& AAccount);
    ~TAccessSummary();
    QString Html(const QString& APlainText) const;
    // The same document in UTF-8, from the text's UTF-8 bytes.
    QByteArray HtmlUtf8(const QByteArray& APlainText) const;
    // Saves the document of the plain text given in UTF-8.
    void Save(const QString& AKey, const QByteArray& APlainText);
    // Makes room for ARows more keys (the rows of a step).
    void Reserve(qint64 ARows) { FSummaryTasks.reserve(FSummaryTasks.size() + static_cast<qsizetype>(ARows)); }

private:
    TAccessAccount FAccount;
    QString FHead;
    QString FTail;
    QByteArray FHeadUtf8;
    QByteArray FTailUtf8;
    // The step's time, as the rows' writer stamps them.
    qint64 FNow = 0;
    std::unique_ptr<TSQLiteTaskSummary> FSummaries;
    std::unique_ptr<TSQLiteHTMLAttachment> FImages;
    // The TaskIDs of the stored summaries (and of those saved since).
    QSet<QString> FSummaryTasks;
    // The ForeignIDs (UTF-8) of the image rows of the attachment database.
    QSet<QByteArray> FImageOwners;
};

class TAccessTaskBase : public TAccessBase {
public:
    TAccessTaskBase(TDMAccess& ADMAccess, TLegacyStage& AStage, const TAccessAccount& AAccount);
    ~TAccessTaskBase() override;

protected:
    using TConverter = std::function<void(TAccessRow& ARow, const QString& AKey, TAccessValues& AColumns)>;
    using TAfterPost = std::function<void(TAccessRow& ARow, const QString& AKey)>;
    // The common loop: every row of the statement, keyed by AKeyColumn
    // without braces, converted and written; AAfter writes side records.
    void ImportRows(const QString& ASql, const QString& AKeyColumn, const TConverter& AConvert,
                    const TAfterPost& AAfter = {});
    // The columns every kind writes, with their common values.
    void CommonColumns(TAccessRow& ARow, const QString& ASubjectColumn, TAccessValues& AColumns);
    // The CreateDT of a new row when the old one is not valid.
    void NewRowColumns(TAccessRow& ARow, TAccessValues& AColumns);
    TAccessAccount FAccount;
    std::unique_ptr<TAccessTarget> FTarget;
    std::unique_ptr<TAccessOrderIndex> FOrderIndex;
    std::unique_ptr<TAccessSummary> FSummary;
};

class TAccessProject : public TAccessTaskBase {
public:
    using TAccessTaskBase::TAccessTaskBase;
    void LoadAccessProject();

private:
    void LoadLevelIndex();
    QVariant LevelParent(const QString& ALevelIndex) const;
    QHash<QString, QString> FHashLevelIndex;
};

class TAccessNotepaper : public TAccessTaskBase {
public:
    using TAccessTaskBase::TAccessTaskBase;
    void LoadAccessNotepaper();

private:
    void SaveTaskCirculate(TAccessRow& ARow, const QString& AKey);
    std::unique_ptr<TAccessTarget> FCirculate;
};

// The rule reader of one recurring note (ACDay, ACWeek, ACMonth, ACYear):
// opens the rule rows of the note as read (braces included).
class TAccessACRule : public TAccessBase {
public:
    using TAccessBase::TAccessBase;
    // ACType 0..3; false for any other type.
    bool LoadRule(int AACType, const QString& ANotepaperID);
};

class TAccessAwait : public TAccessTaskBase {
public:
    using TAccessTaskBase::TAccessTaskBase;
    void LoadAccessAwait();
};

class TAccessTask : public TAccessTaskBase {
public:
    using TAccessTaskBase::TAccessTaskBase;
    void LoadAccessTask();
};

class TAccessCalendar : public TAccessTaskBase {
public:
    using TAccessTaskBase::TAccessTaskBase;
    void LoadAccessCalendar();
};

class TAccessNotandum : public TAccessTaskBase {
public:
    using TAccessTaskBase::TAccessTaskBase;
    void LoadAccessNotandum();
};
