#include "recycle/DataMgr.Recycle.h"

#include "contacts/store/FormMgr.ContactCategoryEdit.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/store/SQLite.Contact.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/GuidText.h"
#include "documents/FormMgr.AttachmentEdit.h"
#include "knowledge/store/FormMgr.DiaryEdit.h"
#include "knowledge/store/FormMgr.DreamEdit.h"
#include "knowledge/store/FormMgr.KnowledgeEdit.h"
#include "tasks/store/FormMgr.RemindEdit.h"
#include "tasks/store/FormMgr.TaskEdit.h"

#include "platform/Clock.h"

#include <QDateTime>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

enum class TRecycleDatabase { Task, Knowledge, Attachment };

struct TRecycleKind {
    TRecycleDataType Kind;
    TRecycleDatabase Database;
    const char* Table;
    const char* Key;
    const char* Subject;
    const char* GTDType;
    const char* Condition;
};

// In the order the list shows them.
constexpr TRecycleKind RecycleKinds[] = {
    {cdtTask, TRecycleDatabase::Task, "Task", "TaskID", "Subject", "GTDType", ""},
    {cdtDream, TRecycleDatabase::Task, "Dream", "DreamID", "Subject", "0", ""},
    // Rows older than the ForeignType column hold NULL there: stand-alone.
    {cdtRemind, TRecycleDatabase::Task, "Remind", "RemindID", "Subject", "0",
     " AND (ForeignType = 0 OR ForeignType IS NULL)"},
    {cdtContactCategory, TRecycleDatabase::Task, "ContactCategory", "ContactCategoryID", "Subject", "0", ""},
    {cdtContact, TRecycleDatabase::Task, "ContactMain", "ContactID", "FullName", "0", ""},
    {cdtKnowledge, TRecycleDatabase::Knowledge, "Knowledge", "KnowledgeID", "Subject", "0", ""},
    {cdtDiary, TRecycleDatabase::Knowledge, "Diary", "DiaryID", "Subject", "0", ""},
    {cdtAttachment, TRecycleDatabase::Attachment, "Attachment", "AttachmentID", "FileName", "0", ""},
};

TDataMgrCenter& Center()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (!center)
        throw std::logic_error("The recycle bin needs the data centre");
    return *center;
}

TDMSQLite* Database(TRecycleDatabase database, bool cloudAccount)
{
    switch (database) {
    case TRecycleDatabase::Task: return Center().GetDMSQLite(cloudAccount);
    case TRecycleDatabase::Knowledge: return Center().GetDMSQLiteKnowledge(cloudAccount);
    case TRecycleDatabase::Attachment: return Center().GetDMSQLiteAttachment(cloudAccount);
    }
    return nullptr;
}

const TRecycleKind* KindOf(TRecycleDataType kind)
{
    for (const TRecycleKind& k : RecycleKinds) {
        if (k.Kind == kind)
            return &k;
    }
    return nullptr;
}

} // namespace

QString RecycleSelectStatement(TRecycleDataType kind)
{
    const TRecycleKind* k = KindOf(kind);
    if (!k)
        return QString();
    return QStringLiteral("SELECT %1 AS GtdID, %2 AS Subject, %3 AS RecycleDataType, %4 AS GTDType, DeleteFlag, "
                          "CASE WHEN CreateDT > 0 THEN CreateDT END AS CreateDT, "
                          "CASE WHEN UpdateDT > 0 THEN UpdateDT END AS UpdateDT, ClientModify "
                          "FROM %5 WHERE DeleteFlag = 1%6")
        .arg(QLatin1String(k->Key), QLatin1String(k->Subject), QString::number(int(k->Kind)),
             QLatin1String(k->GTDType), QLatin1String(k->Table), QLatin1String(k->Condition));
}

TDataMgrRecycle::TDataMgrRecycle()
{
    CreateFields();
    FMemData->Open();
    FMemData->SetKeyFields({QStringLiteral("RecycleDataType"), QStringLiteral("GtdID")});
}

void TDataMgrRecycle::CreateFields()
{
    FGtdID = CreateSizedField(QStringLiteral("GtdID"), ftString, 36);
    FSubject = CreateField(QStringLiteral("Subject"), ftWideMemo);
    FRecycleDataType = CreateField(QStringLiteral("RecycleDataType"), ftInteger);
    FGTDType = CreateField(QStringLiteral("GTDType"), ftInteger);
    FDeleteFlag = CreateField(QStringLiteral("DeleteFlag"), ftInteger);
    FCreateDT = CreateField(QStringLiteral("CreateDT"), ftDateTime);
    FUpdateDT = CreateField(QStringLiteral("UpdateDT"), ftDateTime);
    FClientModify = CreateField(QStringLiteral("ClientModify"), ftBoolean);
}

void TDataMgrRecycle::LoadRecycleData(bool cloudAccount)
{
    FCloudAccount = cloudAccount;
    CreateMemData(true);
    try {
        for (const TRecycleKind& k : RecycleKinds) {
            Platform::TSqlStatement statement = Database(k.Database, cloudAccount)->Prepare(RecycleSelectStatement(k.Kind));
            FMemData->LoadFromStatement(statement);
        }
    } catch (...) {
        FMemData->EmptyTable();
        FMemData->EnableControls();
        throw;
    }
    FMemData->EnableControls();
    FMemData->First();
}

TRecycleRow TDataMgrRecycle::RowAt(int slot) const
{
    TRecycleRow row;
    row.Kind = TRecycleDataType(FMemData->SlotInt64(slot, FRecycleDataType->Index()));
    row.GtdID = FMemData->SlotText(slot, FGtdID->Index());
    row.Slot = slot;
    return row;
}

QString TDataMgrRecycle::SubjectAt(int slot) const
{
    return FMemData->SlotText(slot, FSubject->Index());
}

bool TDataMgrRecycle::ValidKey(const QString& gtdID)
{
    return IsGuidStr(QLatin1Char('{') + gtdID + QLatin1Char('}'));
}

namespace {

// Keeps an edit buffer until the announcement that tells of it is made.
template <typename TEdit>
void KeepUntilTold(TAnnouncement* later, std::shared_ptr<TEdit> edit)
{
    if (later && *later)
        *later = [edit = std::move(edit), told = std::move(*later)] { told(); };
}

// What rows of contacts, dreams, diary entries and restored documents
// tell: gathered over a chunk and told in one announcement per kind once
// it is committed, so that a list hears one change for the chunk, not one
// per row.
struct TBatchNews {
    QStringList Contacts;  // written, task database
    QStringList Dreams;    // written, task database
    QStringList Documents; // restored, knowledge database
    QStringList Diaries;   // written, knowledge database

    void Append(const TBatchNews& other)
    {
        Contacts += other.Contacts;
        Dreams += other.Dreams;
        Documents += other.Documents;
        Diaries += other.Diaries;
    }
    // The announcements of the rows of one database, each its own call.
    std::vector<std::function<void()>> Told(TRecycleDatabase database, bool cloudAccount) const
    {
        if (database == TRecycleDatabase::Task)
            return {[this, cloudAccount] { TFormMgrContactEdit::AnnounceContacts(nullptr, cloudAccount, Contacts); },
                    [this, cloudAccount] { TFormMgrDreamEdit::AnnounceDreams(cloudAccount, Dreams); }};
        if (database == TRecycleDatabase::Knowledge)
            return {[this, cloudAccount] { TFormMgrKnowledgeEdit::AnnounceRestoredKnowledge(cloudAccount, Documents); },
                    [this, cloudAccount] { TFormMgrDiaryEdit::AnnounceDiaries(cloudAccount, Diaries); }};
        return {};
    }
};

// Table objects kept over the rows of a batch, so that their statements
// are prepared once.
class TBatchWriters {
public:
    explicit TBatchWriters(bool cloudAccount) : FCloudAccount(cloudAccount) {}
    TSQLiteContact& Contacts()
    {
        if (!FContacts)
            FContacts.emplace(Database(TRecycleDatabase::Task, FCloudAccount));
        return *FContacts;
    }

private:
    bool FCloudAccount;
    std::optional<TSQLiteContact> FContacts;
};

// One row's write. The announcement of a contact, a dream, a diary entry
// or a restored document goes to news, any other to announcement (left
// empty when it has none).
bool WriteRow(bool cloudAccount, TRecycleAction action, const TRecycleRow& row, TBatchWriters& writers,
              TAnnouncement* announcement, TBatchNews& news)
{
    if (!TDataMgrRecycle::ValidKey(row.GtdID))
        return false;
    const bool restore = action == TRecycleAction::Restore;
    switch (row.Kind) {
    case cdtTask:
        if (restore)
            TFormMgrTaskEdit::RestoreTaskEdit(cloudAccount, row.GtdID, announcement);
        else
            TFormMgrTaskEdit::PhysicsDeleteTaskEdit(cloudAccount, row.GtdID);
        return true;
    case cdtDream:
        if (TFormMgrDreamEdit::WriteDeleteFlag(cloudAccount, row.GtdID, restore ? 0 : 2))
            news.Dreams << row.GtdID;
        return true;
    case cdtRemind: {
        auto edit = std::make_shared<TFormMgrRemindEdit>();
        if (restore)
            edit->RestoreRemindEdit(cloudAccount, row.GtdID, announcement);
        else
            edit->PhysicsDeleteRemindEdit(cloudAccount, row.GtdID, announcement);
        KeepUntilTold(announcement, std::move(edit));
        return true;
    }
    case cdtContactCategory:
        if (restore)
            TFormMgrContactCategoryEdit::RestoreContactCategoryEdit(cloudAccount, row.GtdID, announcement);
        else
            TFormMgrContactCategoryEdit::PhysicsDeleteContactCategoryEdit(cloudAccount, row.GtdID, nullptr,
                                                                          announcement);
        return true;
    case cdtContact:
        TFormMgrContactEdit::WriteDeleteFlag(writers.Contacts(), row.GtdID, restore ? 0 : 2);
        news.Contacts << row.GtdID;
        return true;
    case cdtKnowledge:
        if (restore)
            TFormMgrKnowledgeEdit::RestoreKnowledgeEdit(cloudAccount, row.GtdID, news.Documents);
        else
            TFormMgrKnowledgeEdit::PhysicsDeleteKnowledgeEdit(cloudAccount, row.GtdID);
        return true;
    case cdtDiary:
        if (TFormMgrDiaryEdit::WriteDeleteFlag(cloudAccount, row.GtdID, restore ? 0 : 2))
            news.Diaries << row.GtdID;
        return true;
    case cdtAttachment:
        if (restore)
            TFormMgrAttachmentEdit::RestoreAttachment(cloudAccount, row.GtdID);
        else
            TFormMgrAttachmentEdit::PhysicsDeleteAttachment(cloudAccount, row.GtdID);
        return true;
    }
    return false;
}

bool WriteOne(bool cloudAccount, TRecycleAction action, const TRecycleRow& row, TAnnouncement* later)
{
    TAnnouncement announcement;
    TBatchNews news;
    TBatchWriters writers(cloudAccount);
    if (!WriteRow(cloudAccount, action, row, writers, &announcement, news))
        return false;
    Announce(later, [announcement = std::move(announcement), news = std::move(news), cloudAccount] {
        if (announcement)
            announcement();
        for (TRecycleDatabase database : {TRecycleDatabase::Task, TRecycleDatabase::Knowledge})
            for (const std::function<void()>& told : news.Told(database, cloudAccount))
                told();
    });
    return true;
}

} // namespace

bool TDataMgrRecycle::RestoreRecycle(bool cloudAccount, const TRecycleRow& row, TAnnouncement* later)
{
    return WriteOne(cloudAccount, TRecycleAction::Restore, row, later);
}

bool TDataMgrRecycle::PhysicsDeleteRecycle(bool cloudAccount, const TRecycleRow& row, TAnnouncement* later)
{
    return WriteOne(cloudAccount, TRecycleAction::Purge, row, later);
}

QList<TRecycleRow> TDataMgrRecycle::RunRecycleBatch(bool cloudAccount, TRecycleAction action,
                                                    const QList<TRecycleRow>& rows,
                                                    const std::function<void(int)>& progress, int chunkRows)
{
    // A chunk is one transaction per database of the account, each row a
    // savepoint in every one of them: a row that fails takes back its own
    // writes only, and the rows before it are committed. The announcements
    // wait for the commit of their row's database.
    constexpr size_t Databases = 3;
    TBatchWriters writers(cloudAccount);
    QList<TRecycleRow> left;
    qsizetype next = 0;
    while (next < rows.size()) {
        // The program's clock: a test that holds it still gets chunks of
        // chunkRows rows. A jump of the wall clock only ends a chunk early
        // or lets it run to its rows.
        const QDateTime started = Platform::Clock().Now();
        std::array<TDMSQLite*, Databases> databases{};
        std::array<std::optional<TDMSQLiteTransaction>, Databases> chunk;
        for (size_t d = 0; d < Databases; ++d) {
            databases[d] = Database(TRecycleDatabase(d), cloudAccount);
            chunk[d].emplace(*databases[d]);
        }
        struct TDone {
            size_t Database;
            TAnnouncement Announcement;
        };
        std::vector<TDone> done;
        TBatchNews news;
        std::exception_ptr error;
        const qsizetype first = next;
        while (next < rows.size() && next - first < chunkRows &&
               (next == first || started.msecsTo(Platform::Clock().Now()) < ChunkMs)) {
            const TRecycleRow& row = rows[next];
            try {
                std::array<std::optional<TDMSQLiteTransaction>, Databases> own;
                for (size_t d = 0; d < Databases; ++d)
                    own[d].emplace(*databases[d]);
                TAnnouncement announcement;
                TBatchNews rowNews;
                if (!WriteRow(cloudAccount, action, row, writers, &announcement, rowNews))
                    left << row;
                for (size_t d = Databases; d-- > 0;)
                    own[d]->Commit();
                const TRecycleKind* kind = KindOf(row.Kind);
                if (announcement && kind)
                    done.push_back({size_t(kind->Database), std::move(announcement)});
                news.Append(rowNews);
            } catch (...) {
                error = std::current_exception();
                break;
            }
            ++next;
        }
        // A failure SQLite answers by rolling the whole transaction back (a
        // full disk) took the chunk's earlier rows of that database with it:
        // they stay in the bin, and untold.
        std::array<bool, Databases> committed{};
        for (size_t d = 0; d < Databases; ++d) {
            if (!databases[d]->SQLiteConnection().InTransaction())
                continue;
            try {
                chunk[d]->Commit();
                committed[d] = true;
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        // As the centre's fan-out does: every committed row is told, then
        // the first error is raised.
        const auto tell = [&error](const std::function<void()>& announcement) {
            try {
                announcement();
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        };
        for (TDone& told : done)
            if (committed[told.Database])
                tell(told.Announcement);
        for (TRecycleDatabase database : {TRecycleDatabase::Task, TRecycleDatabase::Knowledge})
            if (committed[size_t(database)])
                for (const std::function<void()>& told : news.Told(database, cloudAccount))
                    tell(told);
        if (error)
            std::rethrow_exception(error);
        if (progress)
            progress(int(next - first));
    }
    return left;
}
