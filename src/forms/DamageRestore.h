#pragma once
// TDamageRestore: the way back from a damaged database. It runs while no
// data centre has the databases open: before the start connects them, and
// after a start or a run that met the damage has closed everything.
//
// - The box of a damaged database (OfferAfterDamage) says what the start or
//   the end says ("...已损坏，程序无法启动！" / "...程序将退出！") and what can
//   be done (the damage recorded, that the next start offers 继续): for a database of an account (Data/Cloud, Data/Local) it names
//   the newest automatic backup of that account that passes the check a
//   restore makes, and its time, as far as the verdicts kept on the
//   backups tell (BackupVerdicts.h; the newer ones that did not pass are
//   counted), or the newest one not checked yet, or says that there is
//   none and that the damaged file stays as it is. The box shows at once:
//   no backup is checked before it. Its button "还原数据…" first checks
//   the backups not checked yet, newest first up to the first that passes
//   (a progress window while the event loop goes on; the verdicts are
//   kept, so the next start does not check them again), then chooses the
//   backup file (the newest sound one selected, any other may be chosen)
//   and restores the account as the menu's restore does (the backup
//   checked first), keeping the account's replaced files in a new folder
//   beside them, which the success box names
//   (TDateMgrBackupRestore::RestoreClosedAccount). The configuration and the
//   transfer database belong to no account and are in no backup: their box
//   says so and offers no restore; the file stays as it is.
// - The notice of the next start (TellRecordedDamage): the damage that
//   ended a run, stopped a start or was found by a backup's check, with the
//   record whose reading met it (DamageRecord): the same offer, "继续",
//   which repairs each damaged file of the account (TDatabaseRepair:
//   rebuilt from every row that reads whole, the damaged file kept in a new
//   folder "Damaged_YYYY_MM_DD_HH_NN_SS" beside it, its damage record gone)
//   and then starts as usual, or "退出", which ends the start writing
//   nothing (so does the box closed without a button: Escape, the title
//   bar's close); one box tells what was left out (which record, which of
//   its values) and where the damaged file is kept, and, on the cloud
//   account, that the server gives back what it holds of it
//   (RepairedCloudRows: noted in the repaired file). A repair that
//   fails (a full disk, a read-only folder) is told and leaves the file and
//   its record as they were: the next start tells it again.
// - A database whose list of tables (its first page) does not read cannot
//   be repaired: the notice says so, and "继续" sets it aside instead: the
//   damaged file is kept in such a folder and replaced by the empty
//   database of its kind shipped with the program, through the commit of
//   a setting aside (RestoreCommit.h, TKind::SetAside; a killed one is
//   finished by the next start, which tells its box), and every other
//   database is used as before. Only where another database of the program
//   folder reads with the key: with a key that is not the files' every
//   first page fails alike, and nothing is set aside. For a database of an
//   account: on the cloud account with an account on the server the next
//   synchronisation downloads in full (the restore's full-download mark),
//   which the notice says, as it says that changes not yet synchronised
//   are lost; otherwise the notice says plainly what is gone, and
//   "还原数据…" is its default button. For the configuration database (in
//   no backup): the notice names the options that go with it; with an
//   account on the server the next synchronisation downloads in full and
//   brings the option lists back, which travel with the cloud account.
//   The transfer template holds nothing of the user's: it is replaced by
//   the shipped one.
// - A restore that fails is told with the menu's texts (a file refused as a
//   backup by its name and why) and the box comes back; a file dialog that
//   is cancelled brings the box back too. Nothing is written unless a
//   restore is chosen and the backup proves sound.
//
// Main thread only; the boxes go through MessageBoxes() and the file dialog
// through FileDialogs().
#include "core/UserErrorText.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace Platform {
class TSqlError;
}

class TDamageRestore {
public:
    // The folder of the automatic backups (the general option); the folder
    // of the shipped files (empty: ShippedFolder()).
    explicit TDamageRestore(const QString& AAutoBakDirectory, const QString& AShippedFolder = {});

    // The box for the damaged database the error names, met at the start or
    // at the end of a run. True when the user restored its account (the
    // program starts again); false when the user chose to end.
    // AUnstoredFile: where what could not be stored into the damaged
    // database was written, named in the box.
    bool OfferAfterDamage(const Platform::TSqlError& AError, TDamageMoment AMoment,
                          const QString& AUnstoredFile = {});

    // The text of that box (also what the program writes to standard error).
    QString DamageText(const Platform::TSqlError& AError, TDamageMoment AMoment,
                       const QString& AUnstoredFile = {}) const;

    // Tells the damage the record holds, one account's after the other,
    // each restored, repaired or set aside (继续) as the user chooses.
    // AEndAsked: the program's end was asked for (a box closed by it
    // repairs nothing). False when the start is to end: 退出 chosen (or the
    // box closed), or the end asked for.
    bool TellRecordedDamage(const std::function<bool()>& AEndAsked = {});

private:
    enum class TAnswer { Restored, Continue, Exit };
    struct TOffer;
    // What the box says after the offer: where what could not be stored
    // went, and, the damage recorded, that the next start offers 继续.
    static QString DamageTail(const Platform::TSqlError& AError, const QString& AUnstoredFile);
    // What the box offers, from the verdicts kept on the account's
    // automatic backups: nothing is checked.
    TOffer OfferFor(const QString& AFile) const;
    // Checks the automatic backups from the one offered on that have no
    // verdict yet, newest first, up to the first that passes, with the
    // progress window while the event loop goes on; keeps the verdicts.
    void CheckBackups(const TOffer& AOffer) const;
    // Shows the box until the user declines or a restore succeeded. The
    // notice offers 继续 beside 退出 (ARestoreFirst: 还原数据… is its default).
    TAnswer Offer(const QString& AHead, const QString& ATail, const QString& AFile, bool ANotice,
                  bool ARestoreFirst = false);
    bool Restore(bool ACloudAccount, const QString& AFolder, const QString& ABackupFile);
    // Repairs the files and tells it in one box; its reports are told again
    // by the next start unless the box was answered (AEndAsked).
    void Repair(const QStringList& AFiles, const std::function<bool()>& AEndAsked);
    // Sets the files of one folder aside (see above) and tells it in one
    // box; told again by the next start unless the box was answered.
    void SetAside(const QStringList& AFiles, const std::function<bool()>& AEndAsked);

    QString FAutoBakDirectory;
    QString FShippedFolder;
};
