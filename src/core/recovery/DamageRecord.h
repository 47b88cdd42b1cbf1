#pragma once
// The record of the damaged databases that ended a run, stopped a start or
// failed a backup's check: the file "Config/Damage.ini" of the program
// folder, never a database (the damaged one takes no write, and it is what
// the record is about).
//
// - An entry names the damaged file, when it was met (TDamageMet) and,
//   when the damage was met while the program read one record for the
//   user (a knowledge document, a diary entry, a contact, the dream a dream
//   panel shows: TRecordReading), that record. It is written at once,
//   atomically and synced, the moment the damage is met, so it is on disk
//   before the run ends, whichever way it ends.
// - The next start tells the entries and offers the restore, or the
//   repair of the file (继续, DatabaseRepair.h). An entry stays until the
//   file is replaced (a restore of its account, from the menu or from the
//   damage box; a repair: Forget): meanwhile the workspaces do not open by
//   themselves a record that ended a run (the document left selected, say).
//   The user may still open it; that ends the run again, the same way.
// - The file is small and the program's own: a file it cannot read is an
//   empty record, one it cannot write is said in the log (the run ends on
//   the damage all the same).
//
// Main thread only, apart from TRecordReading's check.
#include <QList>
#include <QString>

enum class TRecordKind { None, Knowledge, Diary, Contact, Dream };

// Where the damage was met: in a run, which it ended; in the start, which
// it stopped; in the check of a backup just written, which found it in a
// copy of the file.
enum class TDamageMet { Run, Start, Backup };

struct TDamageEntry {
    // The damaged database, absolute.
    QString File;
    TDamageMet Met = TDamageMet::Run;
    // The record whose reading met the damage; None when no one's did.
    TRecordKind Kind = TRecordKind::None;
    bool CloudAccount = false;
    QString Key;
    QString Subject;
    bool Told = false;
};

namespace DamageRecord {

// The record's file in the program folder.
QString FileName();

// The entries, in the order they were written.
QList<TDamageEntry> Entries();

// Writes the entry at once, untold. An entry of the same file and record
// is replaced; an entry without a record is not added beside an untold one
// of the same file. False (and a line in the log) when it cannot be written.
bool Add(const TDamageEntry& entry);

// An entry of the file, met as said, without a record.
bool AddFile(const QString& file, TDamageMet met);

// The damage of the run's first damaged file (Platform::FirstDamage), with
// the record being read when it was met, if any.
void AddFirstDamage(TRecordKind kind = TRecordKind::None, bool cloudAccount = false, const QString& key = {},
                    const QString& subject = {});

// Marks every entry told.
void MarkTold();

// Drops the entries of the files in the folder (or of that file). False
// when the record still holds some (it could not be written).
bool Forget(const QString& folderOrFile);

// Whether a record of that kind, account and key ended a run.
bool Contains(TRecordKind kind, bool cloudAccount, const QString& key);

} // namespace DamageRecord

// The reading of one record for the user (its document, its details): when
// that reading meets the run's first damaged database, the record goes into
// the damage record as it ends. Reading in a scope that began after the
// damage was met adds nothing (the record left open, say, or another one
// opened before the program ended).
class TRecordReading {
public:
    TRecordReading(TRecordKind kind, bool cloudAccount, const QString& key, const QString& subject);
    ~TRecordReading();
    TRecordReading(const TRecordReading&) = delete;
    TRecordReading& operator=(const TRecordReading&) = delete;

private:
    TRecordKind FKind;
    bool FCloudAccount;
    QString FKey;
    QString FSubject;
    bool FDamageBefore;
};
