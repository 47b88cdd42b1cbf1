/*
 * Defines the texts about attachments, accounts, backup and restore, and damaged databases, each
 * as a record with its name and a default wording, and supplies their Chinese wording. Two tables
 * refer to the records by address: AllTexts is what Texts() hands out, and ChineseTexts is what
 * SetChineseTexts() enters into the text repository. Many records are templates or fragments that
 * are put together into one message, so their %s places, end punctuation and outer spaces depend
 * on one another. GetAttachLinkStr loads the current wording at each call, while
 * AttachDirectoryNames asks for the defaults whatever the language.
 */
#include "core/texts/LanguageCtr_DataMgr.h"

#include "core/texts/Language.DevChinese.h"

namespace LanguageCtr_DataMgr {

// The first string repeats the name of the record, the second is the default wording. ChineseTexts
// enters "文件" for this record, so its loaded text changes with the language while its default
// stays "Files". AttachDirectoryNames depends on that difference.
const TResStringRec sdxAttachDirectoryName{"sdxAttachDirectoryName", "Files"};
const TResStringRec sdxUser{"sdxUser", "Account"};
const TResStringRec sdxPasswordError{"sdxPasswordError", "Password error"};
// The limit of 3 is written into the sentence, here and in the Chinese row, and is not a %s. If
// the number of tries allowed changes, both wordings have to be changed by hand.
const TResStringRec sdxErrorPasswordCount{"sdxErrorPasswordCount", "Your password more than 3 times the number of errors, the system will automatically shut down"};
const TResStringRec sdxAttachAllFiles{"sdxAttachAllFiles", "All Attach Files"};
// This text and the next two are the ones GetAttachLinkStr returns for the types 0, 1 and 2, in
// this order.
const TResStringRec sdxAttachLinkFileLink{"sdxAttachLinkFileLink", "Attachment link"};
const TResStringRec sdxAttachLinkUserPath{"sdxAttachLinkUserPath", "Copy attachment(Account Path)"};
const TResStringRec sdxAttachLinkUserDB{"sdxAttachLinkUserDB", "DB Attachment"};
const TResStringRec sdxFolder{"sdxFolder", "Folder"};
const TResStringRec sdxFileSavePath{"sdxFileSavePath", "Please choose the attachment to store the path"};
// The brackets belong to the text, so the name goes in bare: "Docs" gives "[Docs] folder there are
// files, not delete". The Chinese row brackets the name as well.
const TResStringRec sdxDeleteDirectoryNoEmpty{"sdxDeleteDirectoryNoEmpty", "[%s] folder there are files, not delete"};
const TResStringRec sdxFileIsOpening{"sdxFileIsOpening", "Attachment [%s] has been opened"};
const TResStringRec sdxFileNotExists{"sdxFileNotExists", "%s file does not exist"};
const TResStringRec sdxBackDataFileError{"sdxBackDataFileError", "Illegal data backup file"};
// The message goes in at the very end and no full stop follows it, so a message that brings its
// own punctuation is not doubled. sdxRestoreDataError and sdxCompactDBError are built the same
// way.
const TResStringRec sdxBackDataError{"sdxBackDataError", "Backup data error, Message: %s"};
const TResStringRec sdxBackDataSuccess{"sdxBackDataSuccess", "Data backup success"};
const TResStringRec sdxRestoreDataError{"sdxRestoreDataError", "Restore data error, Message: %s"};
// For a restore that has nothing to say about the replaced files; sdxRestoreDataSuccessKept is the
// longer form that also names the folder where they are kept.
const TResStringRec sdxRestoreDataSuccess{"sdxRestoreDataSuccess", "Restore data success, Please restart the software"};
const TResStringRec sdxCloudAccount{"sdxCloudAccount", "Cloud Account"};
const TResStringRec sdxLocalAccount{"sdxLocalAccount", "Local Account"};
const TResStringRec sdxImportDataSuccess{"sdxImportDataSuccess", "Import data success, Please restart the software"};
// The value has to bring its unit, since the sentence holds none: "15 minutes" gives "There are 15
// minutes away from the Task". A bare 15 would leave the reader without a unit, whatever the name
// of the record suggests.
const TResStringRec sdxPreRemindMinute{"sdxPreRemindMinute", "There are %s away from the Task"};
const TResStringRec sdxPreRemindStarted{"sdxPreRemindStarted", "The Task has started"};
const TResStringRec sdxFileInUse{"sdxFileInUse", "File in use"};
const TResStringRec sdxCopyFileFailure{"sdxCopyFileFailure", "Failed to copy file"};
const TResStringRec sdxSelfCheckFailure{"sdxSelfCheckFailure", "Program missing file, unable to start!"};
const TResStringRec sdxStartUpError{"sdxStartUpError", "The program cannot start: %s"};
// The path goes in first and the reason second. The sdxFailure texts fit the second place, being
// lower-case clauses without a full stop: sdxFailureDiskFull gives "Cannot install the program
// folder "/opt/x": the disk is full". The next two records have the same shape.
const TResStringRec sdxInstallProgramFolderError{"sdxInstallProgramFolderError", "Cannot install the program folder \"%s\": %s"};
const TResStringRec sdxOpenDataBaseError{"sdxOpenDataBaseError", "Cannot open the database \"%s\": %s"};
const TResStringRec sdxUpgradeDataBaseError{"sdxUpgradeDataBaseError", "Cannot upgrade the database \"%s\": %s"};
const TResStringRec sdxLegacyFileDamaged{"sdxLegacyFileDamaged", "The file \"%s\" is damaged or is not a data file of the older version"};
// Tells two results at once: the data is restored, but the running program could not load it. The
// reason stands in brackets in mid-sentence, so it should be a short clause without a full stop.
const TResStringRec sdxReloadAfterRestoreError{"sdxReloadAfterRestoreError", "The data was restored but could not be loaded again (%s), Please restart the software"};
const TResStringRec sdxRestoreUnfinished{"sdxRestoreUnfinished", "An earlier restore into \"%s\" could not be finished, unable to start!"};
// Says that the start fails; sdxDataBaseDamagedEnd is its counterpart for a program that is
// already running and now ends. sdxDamagedFoundLastRun, sdxDamagedFoundReading,
// sdxDamagedFoundAtStart and sdxDamagedFoundByBackup tell of the damage afterwards, in the past
// tense, and differ in when and how it was found.
const TResStringRec sdxDataBaseDamagedStart{"sdxDataBaseDamagedStart", "The database \"%s\" is damaged, unable to start!"};
const TResStringRec sdxDataBaseDamagedEnd{"sdxDataBaseDamagedEnd", "The database \"%s\" is damaged, the program ends!"};
const TResStringRec sdxDamagedFoundLastRun{"sdxDamagedFoundLastRun", "When the program last ran, the database \"%s\" was found damaged, and the program ended."};
// Needs a kind of record, its name and the database, in that order. With sdxRecordDiary, "Monday"
// and "k.db" it reads: reading the diary entry "Monday" found the database "k.db" damaged. Where
// the record is not known, sdxDamagedFoundLastRun says the same without it.
const TResStringRec sdxDamagedFoundReading{"sdxDamagedFoundReading", "When the program last ran, reading the %s \"%s\" found the database \"%s\" damaged, and the program ended."};
// The sdxRecord nouns are lower case, singular and without an article, because the sentences
// around them supply the rest: sdxRepairRecord puts "the" in front, and sdxRepairKeptCount puts
// "records" behind, as in "12 contact records". A capital or an article here would show up in the
// middle of those sentences.
const TResStringRec sdxRecordKnowledge{"sdxRecordKnowledge", "knowledge document"};
const TResStringRec sdxRecordDiary{"sdxRecordDiary", "diary entry"};
const TResStringRec sdxRecordContact{"sdxRecordContact", "contact"};
const TResStringRec sdxRecordDream{"sdxRecordDream", "dream"};
// Speaks of the newest backup without saying that others failed a check. When newer ones did fail,
// sdxDamagedNewestSoundBackup and sdxDamagedNewestUncheckedBackup fit instead, since they have a
// place for the number of failed ones; with 0 there they would speak of "the 0 newer automatic
// backups". The account goes in without an article, as the text already has "of the".
const TResStringRec sdxDamagedNewestBackup{"sdxDamagedNewestBackup", "The newest backup of the %s is the automatic backup of %s, \"%s\". Restore Data... restores the account from it or from a backup file you choose: the backup is checked first, the account's present data files are moved into a new folder in \"%s\" and kept there, and the program then starts on the restored data."};
// Takes four values: the account, the folder searched for automatic backups, the damaged file, and
// the folder in which the new folder for the present data files is made. Three of them are paths,
// so a mix-up would still read as a correct sentence and is easy to miss.
const TResStringRec sdxDamagedNoBackup{"sdxDamagedNoBackup", "No backup of the %s was found (there is no automatic backup in \"%s\"); the damaged file is kept unchanged at \"%s\". If you have a backup file elsewhere, Restore Data... chooses it: the backup is checked first, the account's present data files are moved into a new folder in \"%s\" and kept there, and the program then starts on the restored data."};
// Takes no value and names no button, because a restore does not help here: the database is in no
// backup. It has to follow a sentence that names the database, since it says just "This database".
const TResStringRec sdxDamagedNoAccount{"sdxDamagedNoAccount", "This database belongs to no account and is in no backup, so no backup restores it; it is kept unchanged."};
// Promises that the user is told what was left empty and that the damaged file is kept.
// sdxRepairLeftOutHead with its list, and sdxRepairKept, are the texts that can make this good
// after the repair, so a change to the promise has to be carried over to them.
const TResStringRec sdxDamagedRepairOnContinue{"sdxDamagedRepairOnContinue", "Continue repairs the database: it is rebuilt from every record in it that reads whole, what cannot be read is left empty (you are told what), and the damaged file is moved into a new folder in \"%s\" and kept there; the program then starts as usual."};
// The messages about a damaged database quote this caption word for word, the three dots included,
// for example sdxDamagedNewestBackup and sdxDamagedNoBackup. If the caption changes, those
// sentences must change with it, or they name a button that the box does not have. The same goes
// for "还原数据…" in the Chinese rows. sdxDamagedRestoreCaption is the same wording without the dots.
const TResStringRec sdxDamagedRestoreButton{"sdxDamagedRestoreButton", "Restore Data..."};
const TResStringRec sdxDamagedExitButton{"sdxDamagedExitButton", "Exit"};
// Quoted by name in sdxDamagedRepairOnContinue, in the sdxDamagedSetAside texts and in
// sdxDamagedContinueNextStart, so those have to follow a change of this caption. The button stands
// for two actions, repairing the database or setting it aside, and the sentence shown with it has
// to say which one applies.
const TResStringRec sdxDamagedContinueButton{"sdxDamagedContinueButton", "Continue"};
const TResStringRec sdxDamagedRestoreCaption{"sdxDamagedRestoreCaption", "Restore Data"};
// The values are the backup file, the account and the folder with the replaced files. The last
// sentence says that the program goes on by itself, unlike sdxRestoreDataSuccess, which asks for a
// restart; the two are therefore not interchangeable.
const TResStringRec sdxDamagedRestoreSuccess{"sdxDamagedRestoreSuccess", "The backup \"%s\" was restored into the %s. The replaced data files are kept in \"%s\". The program now starts on the restored data."};
// The damage box when newer automatic backups did not pass the check: the
// newest one that passed, or none.
const TResStringRec sdxDamagedNewestSoundBackup{"sdxDamagedNewestSoundBackup", "The newest backup of the %s that can be restored is the automatic backup of %s, \"%s\" (the %s newer automatic backups do not pass the check a restore makes). Restore Data... restores the account from it or from a backup file you choose: the backup is checked first, the account's present data files are moved into a new folder in \"%s\" and kept there, and the program then starts on the restored data."};
const TResStringRec sdxDamagedNoSoundBackup{"sdxDamagedNoSoundBackup", "No backup of the %s that can be restored was found (the %s automatic backups in \"%s\" do not pass the check a restore makes); the damaged file is kept unchanged at \"%s\". If you have a backup file elsewhere, Restore Data... chooses it: the backup is checked first, the account's present data files are moved into a new folder in \"%s\" and kept there, and the program then starts on the restored data."};
const TResStringRec sdxDamagedFoundAtStart{"sdxDamagedFoundAtStart", "When the program last started, the database \"%s\" was found damaged, and the program could not start."};
// Here the damage came to light through the check of a backup, and the sentence does not say that
// the program ended. sdxDamagedFoundLastRun does say so, and would be wrong for a run that went
// on.
const TResStringRec sdxDamagedFoundByBackup{"sdxDamagedFoundByBackup", "When the program last ran, the check of a backup just made found the database \"%s\" damaged."};
// States that a repair is impossible, so it has to be followed by a text that sets the file aside
// and not by sdxDamagedRepairOnContinue. sdxRepairSchemaRebuilt also speaks of an unreadable first
// page, but after a repair that succeeded because the tables could be made from the program's own
// empty database.
const TResStringRec sdxDamagedSchemaUnreadable{"sdxDamagedSchemaUnreadable", "The first page of the database \"%s\", where it lists its tables, is damaged: it cannot be repaired."};
// Begins with "Continue sets it aside", so the sentence before it must have named the database.
// This wording is for data that the server can supply again, and it states the one loss that
// remains: changes not yet synchronised. sdxDamagedSetAsideLose is for the case without such a
// source and therefore advises a restore first.
const TResStringRec sdxDamagedSetAsideFetch{"sdxDamagedSetAsideFetch", "Continue sets it aside: the damaged file is moved into a new folder in \"%s\" and kept there, it is replaced by an empty %s, and the next synchronisation downloads all the data of the %s from the server again. Changes made on this computer and not yet synchronised are in the damaged file and cannot be read. Every other database is used as before; the program then starts as usual."};
const TResStringRec sdxDamagedSetAsideLose{"sdxDamagedSetAsideLose", "If you have a backup, restore it first (Restore Data...). Continue goes on without one and sets the file aside: the damaged file is moved into a new folder in \"%s\" and kept there, and it is replaced by an empty %s: %s of the %s are gone and cannot be got back. Every other database is used as before; the program then starts as usual."};
// The kinds are nouns without an article, because the templates bring their own:
// sdxDamagedSetAsideFetch makes "an empty task database", and sdxRefusedDamagedDatabase makes "the
// task database in it is damaged". With an article here both would have two.
const TResStringRec sdxDatabaseKindTask{"sdxDatabaseKindTask", "task database"};
const TResStringRec sdxDatabaseKindKnowledge{"sdxDatabaseKindKnowledge", "knowledge database"};
const TResStringRec sdxDatabaseKindAttachment{"sdxDatabaseKindAttachment", "attachment database"};
// The contents are plural phrases that start with "all the", made to be what "are gone" speaks of
// in sdxDamagedSetAsideLose. They tell the user what an emptied database costs, so a new kind of
// record stored in one of the databases should be added to its phrase here and in the Chinese row.
const TResStringRec sdxDatabaseContentTask{"sdxDatabaseContentTask", "all the tasks, projects, reminders, contacts and dreams"};
const TResStringRec sdxDatabaseContentKnowledge{"sdxDatabaseContentKnowledge", "all the knowledge documents and diary entries"};
const TResStringRec sdxDatabaseContentAttachment{"sdxDatabaseContentAttachment", "all the attachments and the pictures of documents"};
// Reports after the fact what the "Continue sets it aside" texts announced. sdxSetAsideFetchNext
// can follow as a sentence of its own where the server supplies the data again; where it does not,
// that sentence would raise a false hope.
const TResStringRec sdxSetAsideDone{"sdxSetAsideDone", "The database \"%s\" was set aside and an empty one took its place; the damaged file is kept in \"%s\"."};
const TResStringRec sdxSetAsideFetchNext{"sdxSetAsideFetchNext", "The next synchronisation downloads all the data of the %s from the server again."};
// The configuration database needs a wording of its own, because a synchronisation brings back
// just a part of it. The lists of the task and contact options return as last synchronised, while
// the defaults of new tasks, the field and question names and the expanded nodes fall back to the
// program's defaults. The parts that do not return are spelled out in the sentence, so a new
// setting stored there has to be sorted into one of the two halves.
const TResStringRec sdxDamagedSetAsideConfigFetch{"sdxDamagedSetAsideConfigFetch", "Continue sets it aside: the damaged file is moved into a new folder in \"%s\" and kept there, and it is replaced by an empty configuration database. The next synchronisation downloads all the data of the %s from the server again, and with it the environment, energy and tag lists of the task options and the lists of the contact options as they were last synchronised (changes to them not yet synchronised cannot be read); the defaults of new tasks, the names of the contact fields and of the MK66 questions and which nodes of the trees are expanded are not kept: the program's defaults hold from then on. Every other database is used as before; the program then starts as usual."};
// For the case in which nothing comes back from a server. The list of lost settings goes in after
// the colon, and sdxDatabaseContentConfig is worded for that place: it has no capital and no full
// stop, since the template adds ": " before it and "." after it.
const TResStringRec sdxDamagedSetAsideConfigLose{"sdxDamagedSetAsideConfigLose", "Continue sets it aside: the damaged file is moved into a new folder in \"%s\" and kept there, and it is replaced by an empty configuration database. These settings it held are gone and cannot be got back, the program's defaults holding from then on: %s. Every other database is used as before; the program then starts as usual."};
const TResStringRec sdxDatabaseContentConfig{"sdxDatabaseContentConfig", "the environment, energy and tag lists of the task options, the contact tag, contact circle and task contact lists of the contact options, the defaults of new tasks, the names of the contact fields and of the MK66 questions, and which nodes of the trees are expanded"};
// The counterpart of sdxSetAsideFetchNext for the configuration database; it adds that the option
// lists return too, in line with what sdxDamagedSetAsideConfigFetch announced.
const TResStringRec sdxSetAsideConfigFetchNext{"sdxSetAsideConfigFetchNext", "The next synchronisation downloads all the data of the %s from the server again, and with it the lists of the task and contact options."};
// Starts with "It is", so it needs a sentence before it that names the database. This is the one
// case of setting aside in which nothing is lost, because the replacement is the shipped template
// and not an empty database.
const TResStringRec sdxDamagedSetAsideTransfer{"sdxDamagedSetAsideTransfer", "It is the empty transfer template a synchronisation copies and holds none of your data. Continue sets it aside: the damaged file is moved into a new folder in \"%s\" and kept there, and the template shipped with the program takes its place. Nothing is lost; the program then starts as usual."};
// The reason stands between a colon and a full stop that the template supplies, so it should be a
// clause without end punctuation. The text also promises that the next start tells of the damage
// again: whatever records the damage has to survive a failed attempt. sdxRepairFailed and
// sdxRepairStopped make the same promise.
const TResStringRec sdxSetAsideFailed{"sdxSetAsideFailed", "The database \"%s\" could not be set aside: %s. It is kept unchanged, and the next start tells it again."};
// The path names the file into which the typed text was saved, and sdxUnstoredFileHead is the
// first line for such a file. The user learns of the file from this sentence, so it belongs with
// the report of the damage.
const TResStringRec sdxDamagedUnstoredKept{"sdxDamagedUnstoredKept", "What you typed into the damaged database could not be stored there; it is written to \"%s\"."};
const TResStringRec sdxUnstoredFileHead{"sdxUnstoredFileHead", "Daymark: what could not be stored when the database \"%s\" was found damaged (%s)"};
const TResStringRec sdxRecordTask{"sdxRecordTask", "task"};
const TResStringRec sdxRecordAttachment{"sdxRecordAttachment", "attachment"};
// The lead sentence of the repair report. What follows depends on the outcome:
// sdxRepairNothingLeftOut when there are no losses, or sdxRepairLeftOutHead with its list. The two
// contradict each other and must not stand in one report.
const TResStringRec sdxRepairDone{"sdxRepairDone", "The database \"%s\" was repaired: it was rebuilt from every record in it that reads whole and is used as usual from now on."};
const TResStringRec sdxRepairLeftOutHead{"sdxRepairLeftOutHead", "These could not be read and are empty now:"};
// Puts a place and a value name together, and the place can come from sdxRepairRecord or
// sdxRepairRow. With sdxRecordKnowledge, "Plan" and sdxRepairValueBody, the first gives: the
// knowledge document "Plan": its body. The Chinese rows build the same line as 知识“Plan”的正文.
const TResStringRec sdxRepairLeftOutValue{"sdxRepairLeftOutValue", "%s: its %s"};
const TResStringRec sdxRepairRecord{"sdxRepairRecord", "the %s \"%s\""};
// Names a record by table and row number, for when no readable name is left to identify it.
// sdxRepairRecord is the friendlier form and needs both a kind and a name.
const TResStringRec sdxRepairRow{"sdxRepairRow", "table \"%s\", row %s"};
// A separator is a text as well, because it depends on the language: a comma with a space here,
// "、" without one in the Chinese rows. A comma fixed in the code would look wrong in a Chinese
// list.
const TResStringRec sdxRepairValueSeparator{"sdxRepairValueSeparator", ", "};
// Ends a list that was cut short, and the number is the total and not the rest: after 10 of 37
// lines it should read "... 37 in all". sdxRepairMore does the same within one line, with the
// names shown so far as its first value.
const TResStringRec sdxRepairLeftOutMore{"sdxRepairLeftOutMore", "... %s in all"};
// Needs the number of lost rows. sdxRepairRowsUncounted is the form for a table in which the
// damage hides how many there were, so that no number has to be invented. Further pairs of this
// kind follow below.
const TResStringRec sdxRepairRowsLost{"sdxRepairRowsLost", "In the table \"%s\", %s records could not be read at all and are left out."};
const TResStringRec sdxRepairRowsUncounted{"sdxRepairRowsUncounted", "In the table \"%s\", some records could not be read at all and are left out."};
const TResStringRec sdxRepairNothingLeftOut{"sdxRepairNothingLeftOut", "Every record in it read whole; nothing was left out."};
// From here to sdxRepairConflictsUncounted the definitions carry extern. A const object at
// namespace scope has internal linkage unless it is declared extern, so the word makes these
// records visible to other source files by itself, with no earlier declaration needed. The value
// is a phrase made with sdxRepairKeptCount: 12 and sdxRecordTask give "12 task records", and so
// "It holds 12 task records now."
extern const TResStringRec sdxRepairKeptRecords{"sdxRepairKeptRecords", "It holds %s now."};
extern const TResStringRec sdxRepairKeptCount{"sdxRepairKeptCount", "%s %s records"};
// The leading space is part of the text: it separates this sentence from the one it is appended
// to, whose records "of them" refers to. The Chinese row has no space, as Chinese puts none
// between sentences. Trimming the text would run the two English sentences together.
extern const TResStringRec sdxRepairKeptFromPages{"sdxRepairKeptFromPages", " %s of them were read whole from pages of the file that the damage had cut off from their table."};
// Explains a repair in which the table layout came from the program's own empty database of the
// same name and the records from the remaining pages. It belongs in the report because the
// structure then does not come from the user's file.
extern const TResStringRec sdxRepairSchemaRebuilt{"sdxRepairSchemaRebuilt", "The first page of the file, which lists its tables, could not be read: the tables were made as the program's own empty database of that name has them, and the records were read from the file's other pages."};
// Refers to "the full list named below", so sdxRepairListKept, which names that list, has to come
// later in the same report. The list itself opens its copied records with sdxRepairUnplacedHead.
extern const TResStringRec sdxRepairRowsUnmatched{"sdxRepairRowsUnmatched", "%s records were found on pages that could not be told to which table they belong: they were not put back into the database; their values are copied out in the full list named below, and the damaged file keeps them as well."};
// A heading that ends in a colon. Its lines can come from sdxRepairUnplacedRow,
// sdxRepairUnplacedNoTable or sdxRepairUnplacedStale, depending on whether the row fits a table,
// fits none, or resembles a table whose records were read whole.
extern const TResStringRec sdxRepairUnplacedHead{"sdxRepairUnplacedHead", "These %s records were found on pages that could not be told to which table they belong, and were not put back into the database. Their values as stored:"};
// The table place has no quotes, unlike that of sdxRepairRow, because several tables may fit one
// row. Names quoted with sdxRepairUnplacedTables and joined with sdxRepairUnplacedOr fill it:
// tables A and B with row 7 give: In the table "A" or "B", row 7: and then the values. Adding
// quotes here would double them.
extern const TResStringRec sdxRepairUnplacedRow{"sdxRepairUnplacedRow", "In the table %s, row %s: %s"};
extern const TResStringRec sdxRepairUnplacedNoTable{"sdxRepairUnplacedNoTable", "Row %s, of no table of the file: %s"};
extern const TResStringRec sdxRepairUnplacedTables{"sdxRepairUnplacedTables", "\"%s\""};
// The spaces on both sides are needed, since the joined names bring none. The Chinese row has "或"
// without spaces.
extern const TResStringRec sdxRepairUnplacedOr{"sdxRepairUnplacedOr", " or "};
// A row that looks like those of a table already read whole is most likely an old deleted record.
// The sentence says so, to keep the user from taking it for lost data.
extern const TResStringRec sdxRepairUnplacedStale{"sdxRepairUnplacedStale", "Row %s, like those of the table %s, whose records were all read whole: most likely a deleted record left in the file: %s"};
// States the rule behind a partial repair: while it is unknown which pages were freed, a record
// found on a page that no table reaches may be a deleted one. It is put back just when something
// confirms that it is in use, so that deleted records do not come back to life.
extern const TResStringRec sdxRepairFreeListPartial{"sdxRepairFreeListPartial", "The part of the file that tells which of its pages were freed could not be read whole, and deleted records may still be on such pages: so this repair is partial, and the records on pages no table reaches that nothing confirms as still in use were not put back into the database."};
extern const TResStringRec sdxRepairRecycledNamed{"sdxRepairRecycledNamed", "Whether these had been deleted could not be read: they are in the recycle bin now; restore from there those you still need: %s."};
// Begins with a space and with "Whether they", so it must be appended to a sentence that has named
// the records. The word "either" expects that sentence to say that something else could not be
// read, as sdxRepairUnnamedRecords does. This form is for tasks, which end up without a subject;
// sdxRepairInRecycleBin is the general one, and sdxRepairSomeInRecycleBin gives a number when it
// concerns a part of them.
extern const TResStringRec sdxRepairTasksInRecycleBin{"sdxRepairTasksInRecycleBin", " Whether they had been deleted could not be read either: they are in the recycle bin now, as inbox items without subject; restore from there those you still need, then give them their subject or turn them back into what they were."};
extern const TResStringRec sdxRepairInRecycleBin{"sdxRepairInRecycleBin", " Whether they had been deleted could not be read either: they are in the recycle bin now; restore from there those you still need."};
extern const TResStringRec sdxRepairSomeInRecycleBin{"sdxRepairSomeInRecycleBin", " Whether %s of them had been deleted could not be read either: those are in the recycle bin now; restore from there those you still need."};
// One of three texts for records whose project or folder was damaged. It applies when neither the
// parent's content nor whether it had been deleted could be read; sdxRepairDisplacedParentInInbox
// leaves out the doubt about deletion, and sdxRepairDisplacedParentLost is for a parent that could
// not be read at all. In the three of them the first value is the number of records and the second
// the list of them.
extern const TResStringRec sdxRepairDisplacedParentInRecycleBin{"sdxRepairDisplacedParentInRecycleBin", "%s records of one project or folder are at the top level of the account now: %s. The subject and kind of that project or folder could not be read, nor whether it had been deleted; it is an item without subject in the recycle bin now."};
// Concerns the notes that an earlier repair made about the values it had filled in, not the user's
// records. The name differs by one letter from sdxRepairRecordsLost, which reports lost records
// and takes two values instead of one, so the two are easily mixed up.
extern const TResStringRec sdxRepairRecordLost{"sdxRepairRecordLost", "%s notes of an earlier repair, of which values it had filled in, could not be read: those values can no longer be told apart from yours, and do not come back from the server."};
extern const TResStringRec sdxRepairRecordUncounted{"sdxRepairRecordUncounted", "Some notes of an earlier repair, of which values it had filled in, could not be read: those values can no longer be told apart from yours, and do not come back from the server."};
// Also about notes and not about records: what is lost is the view of another device's values in
// the list of conflicts. As with the pair above, the uncounted form is for an unknown number.
extern const TResStringRec sdxRepairConflictsLost{"sdxRepairConflictsLost", "%s notes in Synchronisation conflicts of another device's values could not be read and can no longer be viewed."};
extern const TResStringRec sdxRepairConflictsUncounted{"sdxRepairConflictsUncounted", "Some notes in Synchronisation conflicts of another device's values could not be read and can no longer be viewed."};
const TResStringRec sdxRepairKept{"sdxRepairKept", "The damaged file is kept as \"%s\"."};
const TResStringRec sdxRepairListKept{"sdxRepairListKept", "Everything that could not be read is listed in \"%s\"."};
// The first line of the list file that sdxRepairListKept names. Its scope is what could not be
// read, while sdxUnstoredFileHead opens a different file, with typed text that could not be
// stored.
const TResStringRec sdxRepairListHead{"sdxRepairListHead", "Daymark: what the repair of the database \"%s\" could not read (%s)"};
// Four values: the folder, the unreadable record of the replacement, the files it left, and the
// folder they were moved to. Because it is unknown how far the replacement came, the text promises
// that nothing was removed; a cleanup that deletes such files would make it untrue.
const TResStringRec sdxCommitUnreadable{"sdxCommitUnreadable", "When the database files in \"%s\" were last replaced, the record \"%s\" was left, and it cannot be read: how far the replacement came is not known. So that nothing is lost, nothing was removed: the files the replacement left (%s) were moved, as they were, into \"%s\". The program uses the database files now in the folder; should data be missing, it is in the files kept there."};
// For a place where Continue cannot be chosen at once, so it points to the next start and its
// notice. The bracketed part covers both actions of that button, since it may not yet be known
// which of them will apply.
const TResStringRec sdxDamagedContinueNextStart{"sdxDamagedContinueNextStart", "Without a backup: start the program again; its notice about this database offers Continue, which repairs the database (or, where it cannot be repaired, sets it aside) and then starts as usual."};
// Replaces the offer to stop once the repair has reached the point of no return; up to then
// sdxRepairStopButton applies, and stopping leads to sdxRepairStopped, which says that the
// database is unchanged.
const TResStringRec sdxRepairCannotStop{"sdxRepairCannotStop", "Finishing: it can no longer be stopped"};
// The sdxRepairValue names fill the second place of sdxRepairLeftOutValue after "its", so they are
// lower case and without an article. sdxRepairValueField is the fallback that shows a field's own
// name when no word is defined for it.
const TResStringRec sdxRepairValueBody{"sdxRepairValueBody", "body"};
const TResStringRec sdxRepairValueRemark{"sdxRepairValueRemark", "remark"};
const TResStringRec sdxRepairValueSummary{"sdxRepairValueSummary", "summary"};
const TResStringRec sdxRepairValuePicture{"sdxRepairValuePicture", "picture"};
const TResStringRec sdxRepairValuePhoto{"sdxRepairValuePhoto", "photo"};
const TResStringRec sdxRepairValueContent{"sdxRepairValueContent", "content"};
const TResStringRec sdxRepairValueField{"sdxRepairValueField", "field \"%s\""};
// The reason goes between ": " and ".", so it has to be a clause without a capital or a full stop.
// sdxRepairSchemaDamaged, sdxRepairScratchInTheWay and sdxRepairCheckFailed have that form; the
// last gives: could not be repaired: the rebuilt database did not pass its check.
const TResStringRec sdxRepairFailed{"sdxRepairFailed", "The database \"%s\" could not be repaired: %s. It is kept unchanged, and the next start tells it again."};
const TResStringRec sdxRepairSchemaDamaged{"sdxRepairSchemaDamaged", "the part of it that describes its tables can no longer be read"};
const TResStringRec sdxRepairScratchInTheWay{"sdxRepairScratchInTheWay", "the file the repair makes, \"%s\", cannot be written (%s)"};
const TResStringRec sdxRepairCheckFailed{"sdxRepairCheckFailed", "the rebuilt database did not pass its check"};
const TResStringRec sdxRecordRemind{"sdxRecordRemind", "reminder"};
const TResStringRec sdxRecordContactCategory{"sdxRecordContactCategory", "contact category"};
const TResStringRec sdxRepairMore{"sdxRepairMore", "%s ... %s in all"};
// Takes the number, the kind of record and the list, for records that exist but lost nearly all
// their content. The texts beginning with " They are" or " Whether they" can be appended to tell
// where those records are now.
const TResStringRec sdxRepairUnnamedRecords{"sdxRepairUnnamedRecords", "Of %s %s records, hardly anything could be read: %s."};
// The leading space joins it to the sentence before, which "They" refers to. It is for tasks whose
// state of deletion was readable; otherwise sdxRepairTasksInRecycleBin fits.
// sdxRepairSomeTasksInInbox gives a number when just a part of them went to the inbox.
const TResStringRec sdxRepairTasksInInbox{"sdxRepairTasksInInbox", " They are in the inbox now, without subject: give them their subject there, turn them back into what they were, or delete them."};
const TResStringRec sdxRepairSomeTasksInInbox{"sdxRepairSomeTasksInInbox", " %s of them are in the inbox now, without subject: give them their subject there, turn them back into what they were, or delete them."};
const TResStringRec sdxRepairDisplacedParentInInbox{"sdxRepairDisplacedParentInInbox", "%s records of one project or folder are at the top level of the account now: %s. The subject and kind of that project or folder could not be read; it is an item without subject in the inbox now."};
const TResStringRec sdxRepairDisplacedParentLost{"sdxRepairDisplacedParentLost", "%s records of one project or folder are at the top level of the account now: %s. That project or folder could not be read at all and is left out."};
// Closes a report that names some of the unreadable projects or folders and counts the remaining
// ones. "More" and "too" assume that at least one of the displaced-parent sentences came before.
const TResStringRec sdxRepairDisplacedMore{"sdxRepairDisplacedMore", "The records of %s more projects or folders that could not be read are at the top level of the account too."};
// Three forms by what is known of the lost records: this one with a number,
// sdxRepairRecordsLostNamed with a number and names, and sdxRepairRecordsUncounted with neither.
// They name the kind of record, where sdxRepairRowsLost names the table.
const TResStringRec sdxRepairRecordsLost{"sdxRepairRecordsLost", "%s %s records could not be read at all and are left out."};
const TResStringRec sdxRepairRecordsLostNamed{"sdxRepairRecordsLostNamed", "%s %s records could not be read at all and are left out: %s."};
const TResStringRec sdxRepairRecordsUncounted{"sdxRepairRecordsUncounted", "Some %s records could not be read at all and are left out."};
const TResStringRec sdxRepairValueOther{"sdxRepairValueOther", "other content"};
const TResStringRec sdxRepairValueProjectType{"sdxRepairValueProjectType", "project type"};
const TResStringRec sdxRepairValueContext{"sdxRepairValueContext", "context"};
const TResStringRec sdxRepairValueFlag{"sdxRepairValueFlag", "flag"};
const TResStringRec sdxRepairValueIncome{"sdxRepairValueIncome", "income"};
const TResStringRec sdxRepairValueExpense{"sdxRepairValueExpense", "expense"};
const TResStringRec sdxRepairStopped{"sdxRepairStopped", "The repair of the database \"%s\" was stopped. It is kept unchanged, and the next start tells it again."};
const TResStringRec sdxRepairStopButton{"sdxRepairStopButton", "Stop the repair"};
const TResStringRec sdxProgressRepair{"sdxProgressRepair", "Repairing the database \"%s\"..."};
// "Whatever of the above" refers to the losses listed before, so this has to stand after them in
// the report. It applies to a cloud account; on a local one the promise that data returns at the
// next synchronisation would be untrue.
const TResStringRec sdxRepairCloudFetch{"sdxRepairCloudFetch", "This database belongs to the cloud account: whatever of the above had reached the server comes back from it by itself at the next synchronisation, and the changes made here that were not synchronised yet are kept; what never reached the server cannot be brought back."};
// A file refused as a backup: the refusal's lead, the file, and why.
const TResStringRec sdxBackupFileRefused{"sdxBackupFileRefused", "%s: \"%s\"\n%s."};
// This and the other sdxRefused texts have no full stop, because sdxBackupFileRefused adds one
// after the reason, which it puts on a line of its own. A full stop here would be doubled, and the
// Chinese rows leave out "。" for the same reason.
const TResStringRec sdxRefusedNotABackup{"sdxRefusedNotABackup", "The file is not a data backup file of this program"};
const TResStringRec sdxRefusedDamagedHeader{"sdxRefusedDamagedHeader", "The backup is damaged: its header is incomplete or wrong"};
// The value is a database kind, such as sdxDatabaseKindTask: "the task database in it is damaged".
// sdxRefusedIncomplete, defined further down, takes the same kind of value but is for a file that
// ends too early, which points to a broken copy and not to damaged data.
const TResStringRec sdxRefusedDamagedDatabase{"sdxRefusedDamagedDatabase", "The backup is damaged: the %s in it is damaged"};
const TResStringRec sdxRefusedOtherKey{"sdxRefusedOtherKey", "It is a backup of another user or installation: its databases are encrypted with another database key, so this program cannot open them"};
const TResStringRec sdxRefusedOtherVersion{"sdxRefusedOtherVersion", "It is a backup made by another version of the program (%s), whose data this version cannot use"};
// No backup of an account whose data is damaged: known before (nothing is
// written), found by the check of the backup just written (removed), and
// the automatic backup's notice, told once a run.
const TResStringRec sdxBackupOfDamagedData{"sdxBackupOfDamagedData", "The database of the %s, \"%s\", is damaged: a backup of it could not be restored, so the account is not backed up. Restore the account from an earlier backup first (Data, Restore Data)."};
// The kind of database inside the backup goes in second, the account third and the account's
// database file last. It says "may be damaged" because the fault was seen in the copy, whereas
// sdxBackupOfDamagedData speaks of damage already known.
const TResStringRec sdxBackupCheckFailed{"sdxBackupCheckFailed", "The backup \"%s\" was checked after it was written: the %s in it is damaged, so it could not be restored and was not kept. The database of the %s, \"%s\", may be damaged: restore the account from an earlier backup (Data, Restore Data)."};
// The last sentence is a promise to the caller's user: the notice comes once in a run, so the
// caller has to remember that it was shown. It also says that the earlier automatic backups are
// kept, which a routine that thins out old backups must respect. sdxAutoBackupFolderUnusable makes
// the same promise of a single notice.
const TResStringRec sdxAutoBackupOfDamagedData{"sdxAutoBackupOfDamagedData", "The database of the %s, \"%s\", is damaged: a backup of it could not be restored, so the automatic backup did not back the account up; the earlier automatic backups in \"%s\" are all kept. Restore the account from one of them (Data, Restore Data). This is not told again while the program runs."};
// The space needed is about twice the backup file, as the check takes as much again: a file of 200
// MB should give 400 as the second value. The unit is in the sentence, so the numbers go in bare.
const TResStringRec sdxBackupNoRoom{"sdxBackupNoRoom", "Cannot write the file \"%s\": the disk is full. The backup needs about %s MB free there (the backup file, and as much again while it is checked), and the disk has %s MB free."};
// Keeps a check that could not be made apart from a check that failed. The backup stays unchecked
// and is to be tried again, so the caller must not count it among the failed ones.
const TResStringRec sdxBackupCheckNotMade{"sdxBackupCheckNotMade", "The backup \"%s\" could not be checked: %s. This says nothing against the backup: it stays a backup not checked yet, and is checked again the next time."};
// Names the menu path "Data, Restore Data", as do sdxBackupOfDamagedData, sdxBackupCheckFailed and
// sdxAutoBackupOfDamagedData. If the menu captions change, these sentences and their Chinese rows
// have to follow.
const TResStringRec sdxDataBaseDamaged{"sdxDataBaseDamaged", "The database \"%s\" is damaged. Restore the data from a backup (Data, Restore Data)"};
const TResStringRec sdxDataBaseFileError{"sdxDataBaseFileError", "Database \"%s\" error: %s"};
const TResStringRec sdxDataBaseError{"sdxDataBaseError", "Database error: %s"};
const TResStringRec sdxUserName{"sdxUserName", "Account Name"};
const TResStringRec sdxUserDir{"sdxUserDir", "Account Directory"};
const TResStringRec sdxUserFileNotExists{"sdxUserFileNotExists", "The data file of the account does not exist"};
const TResStringRec sdxAll{"sdxAll", "All"};
const TResStringRec sdxUserConnectError{"sdxUserConnectError", "Failed to open the database of the account"};
const TResStringRec sdxLostDefaultUser{"sdxLostDefaultUser", "The default account is missing"};
const TResStringRec sdxMustHaveOneUser{"sdxMustHaveOneUser", "There must be at least one account"};
const TResStringRec sdxUserPasswordError{"sdxUserPasswordError", "Account password error"};
const TResStringRec sdxCompactDBError{"sdxCompactDBError", "Compact database error, Message: %s"};
const TResStringRec sdxAttachProjectEditFailed{"sdxAttachProjectEditFailed", "The project is being edited, its attachments cannot be changed"};
const TResStringRec sdxUserTagNotExists{"sdxUserTagNotExists", "The account tag does not exist"};
const TResStringRec sdxAttachLinkUserPathSpe{"sdxAttachLinkUserPathSpe", "Copy attachment(Specified Path)"};
const TResStringRec sdxReplaceFileUserPaht{"sdxReplaceFileUserPaht", "[%s] file already exists in the account path, replace it?"};
// The label stands before the bar and the pattern after it. The Chinese row translates the label
// and keeps "|*.*", because that part is read by code and not by the user.
const TResStringRec sdxAllFileFilter{"sdxAllFileFilter", "All Files(*.*)|*.*"};
const TResStringRec sdxSelectDirectory{"sdxSelectDirectory", "Select Directory"};
const TResStringRec sdxFileOpenFail{"sdxFileOpenFail", "Failed to open file [%s]"};
// Asks about the attachments that are ticked, while sdxSelectDelete asks about those that are
// highlighted. The two sets can differ, so the question must match the set that will be deleted.
const TResStringRec sdxCheckDelete{"sdxCheckDelete", "Whether to delete the checked attachments"};
const TResStringRec sdxSelectDelete{"sdxSelectDelete", "Whether to delete the selected attachments"};
const TResStringRec sdxFileIsEditNotDel{"sdxFileIsEditNotDel", "Attachment [%s] is being edited, not delete"};
const TResStringRec sdxDeleteFileHaveLink{"sdxDeleteFileHaveLink", "[%s] file is linked by other records, not delete"};
const TResStringRec sdxDeleteAttachFile{"sdxDeleteAttachFile", "Whether to delete the attachment file"};
const TResStringRec sdxFileSelectOut{"sdxFileSelectOut", "Please select the attachment to export"};
const TResStringRec sdxAttachmentSavePath{"sdxAttachmentSavePath", "Attachment save path"};
const TResStringRec sdxFileCheckSave{"sdxFileCheckSave", "The file has been changed, whether to save"};
const TResStringRec sdxFindHint{"sdxFindHint", "Enter the text to find"};
const TResStringRec sdxSelectOneMoreAccount{"sdxSelectOneMoreAccount", "Please select at least one account"};
// The default of this record and of the next is Chinese already, and ChineseTexts has no row for
// either. SetChineseTexts therefore enters nothing for them, and both languages share one wording.
const TResStringRec sdxProjectDirName{"sdxProjectDirName", "项目"};
const TResStringRec sdxGlobalDirName{"sdxGlobalDirName", "目标管理"};
const TResStringRec sdxNull{"sdxNull", "Null"};
const TResStringRec sdxComfirmAutoBackup{"sdxComfirmAutoBackup", "Whether to back up the data automatically"};
// Asks before opening a file would run it, so the question has to come before the file is handed
// to the system. The two texts after it are for the case in which no program is found to open the
// file or to show its folder.
const TResStringRec sdxAttachRunFileAsk{"sdxAttachRunFileAsk", "[%s] is a program or a script: opening it runs it. Open it anyway?"};
const TResStringRec sdxAttachNoProgram{"sdxAttachNoProgram", "No program is set up to open files of the kind of [%s]. Show the file in its folder?"};
const TResStringRec sdxAttachNoFileManager{"sdxAttachNoFileManager", "No program is set up to show folders: [%s] cannot be shown in its folder"};
// The limit counts bytes, not characters: a common Chinese character takes 3 bytes in UTF-8, so 85
// of them fill the 255. The rules are written out in both wordings, and the check that shows this
// text has to agree with them.
const TResStringRec sdxInvalidFileName{"sdxInvalidFileName", "[%s] is not a valid name: a name holds no \"/\", \"\\\" or control character, is not \".\" or \"..\", and has at most 255 bytes"};
const TResStringRec sdxFileNameExists{"sdxFileNameExists", "[%s] already exists"};
const TResStringRec sdxAttachPathOutside{"sdxAttachPathOutside", "[%s] is not inside the attachment directory"};
// The second value tells how the file is attached instead; the texts returned by GetAttachLinkStr
// are worded to fit there.
const TResStringRec sdxAttachSetLinkOutside{"sdxAttachSetLinkOutside", "[%s] is not inside the attachment directory, so it is attached again as before: %s"};
const TResStringRec sdxDeleteDirectoryFailed{"sdxDeleteDirectoryFailed", "Cannot delete the folder [%s]: %s"};
// What happened to a file, as the error boxes tell it after the file's
// name (UserErrorText).
const TResStringRec sdxFailureDiskFull{"sdxFailureDiskFull", "the disk is full"};
const TResStringRec sdxFailureFileTooLarge{"sdxFailureFileTooLarge", "the file is larger than the disk allows"};
const TResStringRec sdxFailureReadOnlyFile{"sdxFailureReadOnlyFile", "the file is read-only"};
const TResStringRec sdxFailureReadOnlyFolder{"sdxFailureReadOnlyFolder", "the folder that holds the file is read-only"};
// For when it is not known whether the file or its folder is read-only. The two records before it
// name the culprit, which tells the user where to change the rights, so this one is the last
// choice.
const TResStringRec sdxFailureReadOnly{"sdxFailureReadOnly", "the file or the folder that holds it is read-only"};
const TResStringRec sdxFailureCannotOpen{"sdxFailureCannotOpen", "the file does not exist or cannot be opened"};
const TResStringRec sdxFailureMissing{"sdxFailureMissing", "the file or its folder does not exist"};
const TResStringRec sdxFailureIsFolder{"sdxFailureIsFolder", "it is a folder, not a file"};
const TResStringRec sdxFailureExists{"sdxFailureExists", "the file already exists"};
const TResStringRec sdxFailureDiskError{"sdxFailureDiskError", "the disk could not be read or written"};
const TResStringRec sdxFailureInUse{"sdxFailureInUse", "another program is using the file"};
// The value identifies the error when none of the worded reasons fits. It stands at the end here
// and in brackets in the Chinese row.
const TResStringRec sdxFailureSystemError{"sdxFailureSystemError", "system error %s"};
const TResStringRec sdxFileWriteError{"sdxFileWriteError", "Cannot write the file \"%s\": %s"};
// The form without a reason. Using sdxFileWriteError with an empty reason would leave a colon with
// nothing behind it.
const TResStringRec sdxFileWriteFailed{"sdxFileWriteFailed", "Cannot write the file \"%s\""};
const TResStringRec sdxFileReadError{"sdxFileReadError", "Cannot read the file \"%s\": %s"};
// A backup file whose content is damaged, a file that shrank while a backup
// read it, a list longer than a worksheet (UserErrorText's file sentences).
const TResStringRec sdxBackupFileDamaged{"sdxBackupFileDamaged", "The backup file \"%s\" is damaged: %s"};
// A reason for the second place of sdxBackupFileDamaged: The backup file "a.bak" is damaged: the
// file is incomplete. The next record is different, since there the file changed during the
// reading and was not short from the start.
const TResStringRec sdxFailureCutShort{"sdxFailureCutShort", "the file is incomplete"};
const TResStringRec sdxFailureFileShrank{"sdxFailureFileShrank", "the file became shorter while it was read"};
const TResStringRec sdxFailureTooManyRows{"sdxFailureTooManyRows", "there are more rows than a worksheet holds"};
const TResStringRec sdxFailureNoReadAccess{"sdxFailureNoReadAccess", "you have no right to read the file"};
// The opposite of sdxFailureIsFolder. It fits sdxAutoBackupFolderUnusable, which puts a full stop
// after the reason: "cannot be used: it is not a folder. Choose another folder".
const TResStringRec sdxFailureNotAFolder{"sdxFailureNotAFolder", "it is not a folder"};
const TResStringRec sdxRefusedIncomplete{"sdxRefusedIncomplete", "The backup is incomplete: the file ends inside the %s in it (it was not written or copied to its end)"};
const TResStringRec sdxAutoBackupFolderUnusable{"sdxAutoBackupFolderUnusable", "The folder of the automatic backups \"%s\" cannot be used: %s. Choose another folder for the backup files (Options, Automatic backup). This is not told again while the program runs."};
// The account is named twice, so it has to be given for both the second and the third place; the
// first is the backup file. The question matters because the restore replaces the data of the
// account named, which need not be the one in use.
const TResStringRec sdxRestoreIntoOtherAccount{"sdxRestoreIntoOtherAccount", "\"%s\" is a backup of the %s. Restore the %s from it? The data of that account is replaced (its files are kept in a new folder beside them)."};
const TResStringRec sdxRestoreDataSuccessKept{"sdxRestoreDataSuccessKept", "Restore data success, Please restart the software. The replaced data files are kept in \"%s\"."};
// Says "not checked yet", so it promises less than sdxDamagedNewestSoundBackup, which calls its
// backup one that can be restored. The number is that of the newer backups that were checked and
// failed.
const TResStringRec sdxDamagedNewestUncheckedBackup{"sdxDamagedNewestUncheckedBackup", "The newest backup of the %s not checked yet is the automatic backup of %s, \"%s\" (the %s newer automatic backups were checked and cannot be restored). Restore Data... restores the account from it or from a backup file of your choice: the backup is checked first, the account's current data files are kept in a new folder in \"%s\", and the program starts on the restored data."};
const TResStringRec sdxProgressBackup{"sdxProgressBackup", "Backing up the %s and checking the backup ..."};
const TResStringRec sdxProgressRestore{"sdxProgressRestore", "Checking the backup and restoring the %s ..."};
const TResStringRec sdxProgressCheckBackups{"sdxProgressCheckBackups", "Checking the automatic backups of the %s ..."};
// The Chinese counterpart of sdxAttachDirectoryName as a record of its own. It is in neither of
// the tables below; AttachDirectoryNames reads its default.
const TResStringRec sdxAttachDirectoryNameZh{"sdxAttachDirectoryNameZh", "文件"};

namespace {

// Holds addresses and not copies, so each record stays the single source of its wording. A new
// text needs a line here to be seen through Texts(), and the compiler does not report one that was
// forgotten. The order differs from that of the definitions in places: sdxReloadAfterRestoreError,
// for one, stands after sdxDataBaseError here.
const TResStringRec* const AllTexts[] = {
    &sdxAttachDirectoryName,
    &sdxUser,
    &sdxPasswordError,
    &sdxErrorPasswordCount,
    &sdxAttachAllFiles,
    &sdxAttachLinkFileLink,
    &sdxAttachLinkUserPath,
    &sdxAttachLinkUserDB,
    &sdxFolder,
    &sdxFileSavePath,
    &sdxDeleteDirectoryNoEmpty,
    &sdxFileIsOpening,
    &sdxFileNotExists,
    &sdxBackDataFileError,
    &sdxBackDataError,
    &sdxBackDataSuccess,
    &sdxRestoreDataError,
    &sdxRestoreDataSuccess,
    &sdxCloudAccount,
    &sdxLocalAccount,
    &sdxImportDataSuccess,
    &sdxPreRemindMinute,
    &sdxPreRemindStarted,
    &sdxFileInUse,
    &sdxCopyFileFailure,
    &sdxSelfCheckFailure,
    &sdxStartUpError,
    &sdxInstallProgramFolderError,
    &sdxOpenDataBaseError,
    &sdxUpgradeDataBaseError,
    &sdxLegacyFileDamaged,
    &sdxRestoreUnfinished,
    &sdxDataBaseDamagedStart,
    &sdxDataBaseDamagedEnd,
    &sdxDamagedFoundLastRun,
    &sdxDamagedFoundReading,
    &sdxRecordKnowledge,
    &sdxRecordDiary,
    &sdxRecordContact,
    &sdxRecordDream,
    &sdxDamagedNewestBackup,
    &sdxDamagedNoBackup,
    &sdxDamagedNoAccount,
    &sdxDamagedRepairOnContinue,
    &sdxDamagedRestoreButton,
    &sdxDamagedExitButton,
    &sdxDamagedContinueButton,
    &sdxDamagedRestoreCaption,
    &sdxDamagedRestoreSuccess,
    &sdxDamagedNewestSoundBackup,
    &sdxDamagedNoSoundBackup,
    &sdxDamagedFoundAtStart,
    &sdxDamagedFoundByBackup,
    &sdxDamagedSchemaUnreadable,
    &sdxDamagedSetAsideFetch,
    &sdxDamagedSetAsideLose,
    &sdxDatabaseKindTask,
    &sdxDatabaseKindKnowledge,
    &sdxDatabaseKindAttachment,
    &sdxDatabaseContentTask,
    &sdxDatabaseContentKnowledge,
    &sdxDatabaseContentAttachment,
    &sdxSetAsideDone,
    &sdxSetAsideFetchNext,
    &sdxSetAsideFailed,
    &sdxDamagedSetAsideConfigFetch,
    &sdxDamagedSetAsideConfigLose,
    &sdxDatabaseContentConfig,
    &sdxSetAsideConfigFetchNext,
    &sdxDamagedSetAsideTransfer,
    &sdxDamagedUnstoredKept,
    &sdxUnstoredFileHead,
    &sdxRecordTask,
    &sdxRecordAttachment,
    &sdxRepairDone,
    &sdxRepairLeftOutHead,
    &sdxRepairLeftOutValue,
    &sdxRepairRecord,
    &sdxRepairRow,
    &sdxRepairValueSeparator,
    &sdxRepairLeftOutMore,
    &sdxRepairRowsLost,
    &sdxRepairRowsUncounted,
    &sdxRepairNothingLeftOut,
    &sdxRepairKeptRecords,
    &sdxRepairKeptCount,
    &sdxRepairKeptFromPages,
    &sdxRepairSchemaRebuilt,
    &sdxRepairRowsUnmatched,
    &sdxRepairUnplacedHead,
    &sdxRepairUnplacedRow,
    &sdxRepairUnplacedNoTable,
    &sdxRepairUnplacedTables,
    &sdxRepairUnplacedOr,
    &sdxRepairUnplacedStale,
    &sdxRepairFreeListPartial,
    &sdxRepairRecycledNamed,
    &sdxRepairTasksInRecycleBin,
    &sdxRepairInRecycleBin,
    &sdxRepairSomeInRecycleBin,
    &sdxRepairDisplacedParentInRecycleBin,
    &sdxRepairRecordLost,
    &sdxRepairRecordUncounted,
    &sdxRepairConflictsLost,
    &sdxRepairConflictsUncounted,
    &sdxRepairKept,
    &sdxRepairListKept,
    &sdxRepairListHead,
    &sdxCommitUnreadable,
    &sdxDamagedContinueNextStart,
    &sdxRepairCannotStop,
    &sdxRepairValueBody,
    &sdxRepairValueRemark,
    &sdxRepairValueSummary,
    &sdxRepairValuePicture,
    &sdxRepairValuePhoto,
    &sdxRepairValueContent,
    &sdxRepairValueField,
    &sdxRepairFailed,
    &sdxRepairSchemaDamaged,
    &sdxRepairScratchInTheWay,
    &sdxRepairCheckFailed,
    &sdxRecordRemind,
    &sdxRecordContactCategory,
    &sdxRepairMore,
    &sdxRepairUnnamedRecords,
    &sdxRepairTasksInInbox,
    &sdxRepairSomeTasksInInbox,
    &sdxRepairDisplacedParentInInbox,
    &sdxRepairDisplacedParentLost,
    &sdxRepairDisplacedMore,
    &sdxRepairRecordsLost,
    &sdxRepairRecordsLostNamed,
    &sdxRepairRecordsUncounted,
    &sdxRepairValueOther,
    &sdxRepairValueProjectType,
    &sdxRepairValueContext,
    &sdxRepairValueFlag,
    &sdxRepairValueIncome,
    &sdxRepairValueExpense,
    &sdxRepairStopped,
    &sdxRepairStopButton,
    &sdxProgressRepair,
    &sdxRepairCloudFetch,
    &sdxBackupFileRefused,
    &sdxRefusedNotABackup,
    &sdxRefusedDamagedHeader,
    &sdxRefusedDamagedDatabase,
    &sdxRefusedOtherKey,
    &sdxRefusedOtherVersion,
    &sdxBackupOfDamagedData,
    &sdxBackupCheckFailed,
    &sdxAutoBackupOfDamagedData,
    &sdxBackupNoRoom,
    &sdxBackupCheckNotMade,
    &sdxDataBaseDamaged,
    &sdxDataBaseFileError,
    &sdxDataBaseError,
    &sdxReloadAfterRestoreError,
    &sdxUserName,
    &sdxUserDir,
    &sdxUserFileNotExists,
    &sdxAll,
    &sdxUserConnectError,
    &sdxLostDefaultUser,
    &sdxMustHaveOneUser,
    &sdxUserPasswordError,
    &sdxCompactDBError,
    &sdxAttachProjectEditFailed,
    &sdxUserTagNotExists,
    &sdxAttachLinkUserPathSpe,
    &sdxReplaceFileUserPaht,
    &sdxAllFileFilter,
    &sdxSelectDirectory,
    &sdxFileOpenFail,
    &sdxCheckDelete,
    &sdxSelectDelete,
    &sdxFileIsEditNotDel,
    &sdxDeleteFileHaveLink,
    &sdxDeleteAttachFile,
    &sdxFileSelectOut,
    &sdxAttachmentSavePath,
    &sdxFileCheckSave,
    &sdxFindHint,
    &sdxSelectOneMoreAccount,
    &sdxProjectDirName,
    &sdxGlobalDirName,
    &sdxNull,
    &sdxComfirmAutoBackup,
    &sdxAttachRunFileAsk,
    &sdxAttachNoProgram,
    &sdxAttachNoFileManager,
    &sdxInvalidFileName,
    &sdxFileNameExists,
    &sdxAttachPathOutside,
    &sdxAttachSetLinkOutside,
    &sdxDeleteDirectoryFailed,
    &sdxFailureDiskFull,
    &sdxFailureFileTooLarge,
    &sdxFailureReadOnlyFile,
    &sdxFailureReadOnlyFolder,
    &sdxFailureReadOnly,
    &sdxFailureCannotOpen,
    &sdxFailureMissing,
    &sdxFailureIsFolder,
    &sdxFailureExists,
    &sdxFailureDiskError,
    &sdxFailureInUse,
    &sdxFailureSystemError,
    &sdxFileWriteError,
    &sdxFileWriteFailed,
    &sdxFileReadError,
    &sdxBackupFileDamaged,
    &sdxFailureCutShort,
    &sdxFailureFileShrank,
    &sdxFailureTooManyRows,
    &sdxFailureNoReadAccess,
    &sdxFailureNotAFolder,
    &sdxRefusedIncomplete,
    &sdxAutoBackupFolderUnusable,
    &sdxRestoreIntoOtherAccount,
    &sdxRestoreDataSuccessKept,
    &sdxDamagedNewestUncheckedBackup,
    &sdxProgressBackup,
    &sdxProgressRestore,
    &sdxProgressCheckBackups,
};

// Each row ties a Chinese wording to a record by its address, so the rows need not follow the
// order of the definitions, and a misspelt record name fails to compile. A missing row is not
// reported. The rows must keep the %s places, as the same callers fill them in either language,
// and leave out the leading spaces that the English fragments need.
const TChineseText ChineseTexts[] = {
    {&sdxAttachDirectoryName, "文件"},
    {&sdxUser, "用户"},
    {&sdxPasswordError, "密码错误"},
    {&sdxErrorPasswordCount, "您的密码错误次数超过3次，系统将自动关闭"},
    {&sdxAttachAllFiles, "所有附件"},
    {&sdxAttachLinkFileLink, "附件链接"},
    {&sdxAttachLinkUserPath, "拷贝附件(帐户路径)"},
    {&sdxAttachLinkUserDB, "数据库附件"},
    {&sdxFolder, "文件夹"},
    {&sdxFileSavePath, "请选择附件存放路径"},
    {&sdxDeleteDirectoryNoEmpty, "[%s]文件夹下还有文件，不能删除"},
    {&sdxFileIsOpening, "附件[%s]已经打开"},
    {&sdxFileNotExists, "%s 文件不存在"},
    {&sdxBackDataFileError, "非法的数据备份文件"},
    {&sdxBackDataError, "备份数据失败，错误信息：%s"},
    {&sdxBackDataSuccess, "数据备份成功"},
    {&sdxRestoreDataError, "还原数据失败，错误信息：%s"},
    {&sdxRestoreDataSuccess, "还原数据成功，请重新启动软件"},
    {&sdxCloudAccount, "云同步帐户"},
    {&sdxLocalAccount, "本地帐户"},
    {&sdxImportDataSuccess, "数据导入完成，请重启软件"},
    {&sdxPreRemindMinute, "距离任务开始还有%s"},
    {&sdxPreRemindStarted, "任务已经开始"},
    {&sdxFileInUse, "文件正在使用中"},
    {&sdxCopyFileFailure, "复制文件失败"},
    {&sdxSelfCheckFailure, "程序缺少文件，无法启动！"},
    {&sdxStartUpError, "程序无法启动：%s"},
    {&sdxInstallProgramFolderError, "无法安装程序文件夹“%s”：%s"},
    {&sdxOpenDataBaseError, "无法打开数据库“%s”：%s"},
    {&sdxUpgradeDataBaseError, "无法升级数据库“%s”：%s"},
    {&sdxLegacyFileDamaged, "文件“%s”已损坏，或者不是旧版本的数据文件"},
    {&sdxReloadAfterRestoreError, "数据已还原，但重新载入失败（%s），请重新启动软件"},
    {&sdxRestoreUnfinished, "无法完成上次对“%s”的数据还原，程序无法启动！"},
    {&sdxDataBaseDamagedStart, "数据库“%s”已损坏，程序无法启动！"},
    {&sdxDataBaseDamagedEnd, "数据库“%s”已损坏，程序将退出！"},
    {&sdxDamagedFoundLastRun, "上次运行时发现数据库“%s”已损坏，程序因此退出。"},
    {&sdxDamagedFoundReading, "上次运行时，读取%s“%s”时发现数据库“%s”已损坏，程序因此退出。"},
    {&sdxRecordKnowledge, "知识"},
    {&sdxRecordDiary, "日记"},
    {&sdxRecordContact, "联系人"},
    {&sdxRecordDream, "梦想"},
    {&sdxDamagedNewestBackup, "%s最新的备份是%s的自动备份“%s”。点“还原数据…”可以用它或您另选的备份文件还原这个帐户：先检查备份，再把帐户现在的数据文件移到“%s”中新建的文件夹里保留，然后用还原的数据启动程序。"},
    {&sdxDamagedNoBackup, "没有找到%s的备份（“%s”中没有自动备份），已损坏的文件原样保留在“%s”。如果您在别处有备份文件，点“还原数据…”选择它：先检查备份，再把帐户现在的数据文件移到“%s”中新建的文件夹里保留，然后用还原的数据启动程序。"},
    {&sdxDamagedNoAccount, "这个数据库不属于任何帐户，也不在任何备份中，无法用备份还原；它原样保留，没有改动。"},
    {&sdxDamagedRepairOnContinue, "点“继续”修复这个数据库：程序用其中所有能完整读出的记录重建它，读不出的内容留空（修复后告诉您是哪些），已损坏的文件移到“%s”中新建的文件夹里保留；然后照常启动。"},
    {&sdxDamagedRestoreButton, "还原数据…"},
    {&sdxDamagedExitButton, "退出"},
    {&sdxDamagedContinueButton, "继续"},
    {&sdxDamagedRestoreCaption, "还原数据"},
    {&sdxDamagedRestoreSuccess, "已用“%s”还原%s。被替换的数据文件保存在“%s”中。程序现在用还原的数据启动。"},
    {&sdxDamagedNewestSoundBackup, "%s最新的可以还原的备份是%s的自动备份“%s”（比它新的%s个自动备份经检查无法还原）。点“还原数据…”可以用它或您另选的备份文件还原这个帐户：先检查备份，再把帐户现在的数据文件移到“%s”中新建的文件夹里保留，然后用还原的数据启动程序。"},
    {&sdxDamagedNoSoundBackup, "没有找到%s可以还原的备份（“%s”中的%s个自动备份经检查都无法还原），已损坏的文件原样保留在“%s”。如果您在别处有备份文件，点“还原数据…”选择它：先检查备份，再把帐户现在的数据文件移到“%s”中新建的文件夹里保留，然后用还原的数据启动程序。"},
    {&sdxDamagedFoundAtStart, "上次启动时发现数据库“%s”已损坏，程序因此无法启动。"},
    {&sdxDamagedFoundByBackup, "上次运行时，备份后的检查发现数据库“%s”已损坏。"},
    {&sdxDamagedSchemaUnreadable, "数据库“%s”的第一页（记录其中有哪些表的地方）已损坏，无法修复。"},
    {&sdxDamagedSetAsideFetch, "点“继续”把它放到一边：已损坏的文件移到“%s”中新建的文件夹里保留，换上空的%s，下次同步时从服务器重新下载%s的全部数据；这台电脑上还没有同步的修改在已损坏的文件里，无法读出。其他数据库照常使用；然后程序照常启动。"},
    {&sdxDamagedSetAsideLose, "如果有备份，请先点“还原数据…”还原。点“继续”则不用备份，把它放到一边：已损坏的文件移到“%s”中新建的文件夹里保留，换上空的%s，%s的%s将全部不见，无法找回。其他数据库照常使用；然后程序照常启动。"},
    {&sdxDatabaseKindTask, "任务数据库"},
    {&sdxDatabaseKindKnowledge, "知识数据库"},
    {&sdxDatabaseKindAttachment, "附件数据库"},
    {&sdxDatabaseContentTask, "所有任务、项目、提醒、联系人和梦想"},
    {&sdxDatabaseContentKnowledge, "所有知识文档和日记"},
    {&sdxDatabaseContentAttachment, "所有附件和文档中的图片"},
    {&sdxSetAsideDone, "已把数据库“%s”放到一边，换上了空的数据库；已损坏的文件保存在“%s”中。"},
    {&sdxSetAsideFetchNext, "下次同步时会从服务器重新下载%s的全部数据。"},
    {&sdxSetAsideFailed, "数据库“%s”无法放到一边：%s。它原样保留，没有改动；下次启动时会再次提示。"},
    {&sdxDamagedSetAsideConfigFetch, "点“继续”把它放到一边：已损坏的文件移到“%s”中新建的文件夹里保留，换上空的配置数据库。下次同步时从服务器重新下载%s的全部数据，取回任务选项中的环境、精力、标签列表和人脉选项中的各个列表上次同步时的内容（这台电脑上还没有同步的修改无法读出）；新任务的默认值、人脉字段和客户66问的名称以及各个树展开了哪些节点则不再保留，从此是程序的默认值。其他数据库照常使用；然后程序照常启动。"},
    {&sdxDamagedSetAsideConfigLose, "点“继续”把它放到一边：已损坏的文件移到“%s”中新建的文件夹里保留，换上空的配置数据库。其中的以下设置将全部不见，无法找回，从此是程序的默认值：%s。其他数据库照常使用；然后程序照常启动。"},
    {&sdxDatabaseContentConfig, "任务选项中的环境、精力和标签列表，人脉选项中的人脉标签、人脉圈和任务联系人列表，新任务的默认值，人脉字段和客户66问的名称，以及各个树展开了哪些节点"},
    {&sdxSetAsideConfigFetchNext, "下次同步时会从服务器重新下载%s的全部数据，任务选项和人脉选项中的各个列表随之取回。"},
    {&sdxDamagedSetAsideTransfer, "这是云同步时复制的空白传输模板，其中没有您的数据。点“继续”把它放到一边：已损坏的文件移到“%s”中新建的文件夹里保留，换上程序自带的空白模板，什么也不会丢失；然后程序照常启动。"},
    {&sdxDamagedUnstoredKept, "您在已损坏的数据库中输入的内容无法存入，已写入“%s”。"},
    {&sdxUnstoredFileHead, "Daymark：发现数据库“%s”已损坏时无法存入的内容（%s）"},
    {&sdxRecordTask, "任务"},
    {&sdxRecordAttachment, "附件"},
    {&sdxRepairDone, "数据库“%s”已修复：程序用其中所有能完整读出的记录重建了它，从现在起照常使用。"},
    {&sdxRepairLeftOutHead, "以下内容无法读出，修复后为空："},
    {&sdxRepairLeftOutValue, "%s的%s"},
    {&sdxRepairRecord, "%s“%s”"},
    {&sdxRepairRow, "表“%s”第%s行"},
    {&sdxRepairValueSeparator, "、"},
    {&sdxRepairLeftOutMore, "……共%s项"},
    {&sdxRepairRowsLost, "表“%s”中有%s条记录完全无法读出，没有保留。"},
    {&sdxRepairRowsUncounted, "表“%s”中有些记录完全无法读出，没有保留。"},
    {&sdxRepairNothingLeftOut, "其中的记录都完整读出，没有遗漏。"},
    {&sdxRepairKeptRecords, "现在其中有%s。"},
    {&sdxRepairKeptCount, "%s个%s"},
    {&sdxRepairKeptFromPages, "其中%s个所在的页已因损坏与所属的表断开，已从这些页中完整读回。"},
    {&sdxRepairSchemaRebuilt, "文件的第一页（记着其中有哪些表）已无法读出：各表按程序自带的同名空数据库重建，记录从文件的其余各页读回。"},
    {&sdxRepairRowsUnmatched, "另有%s条记录所在的页无法判断属于哪个表，没有放回数据库；它们的各项值照录在下面所说的完整清单中，损坏的原文件里也原样保留着。"},
    {&sdxRepairUnplacedHead, "以下%s条记录所在的页无法判断属于哪个表，没有放回数据库。它们存储的各项值如下："},
    {&sdxRepairUnplacedRow, "表%s的第%s行：%s"},
    {&sdxRepairUnplacedNoTable, "不合文件中任何一个表的第%s行：%s"},
    {&sdxRepairUnplacedTables, "“%s”"},
    {&sdxRepairUnplacedOr, "或"},
    {&sdxRepairUnplacedStale, "第%s行，像是表%s的，但那些表的记录都已完整读出，它多半是删除后留在文件里的旧记录：%s"},
    {&sdxRepairFreeListPartial, "文件中记着哪些页已经空出的部分没有完整读出，删除的记录可能还留在那样的页上，所以这次修复不完整：不在任何表中、又无法确认仍在使用的记录，都没有放回数据库。"},
    {&sdxRepairRecycledNamed, "以下记录是否删除过已无法读出，现在都在回收站中，还要的可以从回收站还原：%s。"},
    {&sdxRepairTasksInRecycleBin, "它们是否删除过也无法读出，现在都在回收站中，是没有主题的“收集”：还要的可以从回收站还原，再补上主题、转换成原来的类型。"},
    {&sdxRepairInRecycleBin, "它们是否删除过也无法读出，现在都在回收站中：还要的可以从回收站还原。"},
    {&sdxRepairSomeInRecycleBin, "其中%s个是否删除过也无法读出，现在在回收站中：还要的可以从回收站还原。"},
    {&sdxRepairDisplacedParentInRecycleBin, "原来在同一个项目或文件夹中的%s项现在在帐户的最上层：%s。那个项目或文件夹的主题和类型没有读出，是否删除过也无法读出，它现在在回收站中，是没有主题的一项。"},
    {&sdxRepairRecordLost, "上次修复时记下的“哪些内容是修复补上的”有%s条已无法读出：那些内容从此分辨不出是补上的，不会再从服务器取回。"},
    {&sdxRepairRecordUncounted, "上次修复时记下的“哪些内容是修复补上的”有些已无法读出：那些内容从此分辨不出是补上的，不会再从服务器取回。"},
    {&sdxRepairConflictsLost, "“同步冲突”中记下的另一台设备的内容有%s条已无法读出，不能再查看。"},
    {&sdxRepairConflictsUncounted, "“同步冲突”中记下的另一台设备的内容有些已无法读出，不能再查看。"},
    {&sdxRepairKept, "已损坏的原文件保存为“%s”。"},
    {&sdxRepairListKept, "读不出的内容全部列在“%s”中。"},
    {&sdxRepairListHead, "Daymark：修复数据库“%s”时读不出的全部内容（%s）"},
    {&sdxCommitUnreadable, "上次替换“%s”中的数据库文件时留下的记录“%s”无法读出，无法知道替换做到了哪一步。为了不丢失任何数据，什么也没有删除：替换留下的文件（%s）原样移到了“%s”中保存。程序照常使用文件夹中现在的数据库文件；如果发现缺少数据，可以从保存的文件中找回。"},
    {&sdxDamagedContinueNextStart, "不用备份也可以：再次启动程序时会提示这个数据库，点“继续”即修复它（无法修复的则放到一边），然后照常启动。"},
    {&sdxRepairCannotStop, "正在完成，无法停止"},
    {&sdxRepairValueBody, "正文"},
    {&sdxRepairValueRemark, "备注"},
    {&sdxRepairValueSummary, "总结"},
    {&sdxRepairValuePicture, "图片"},
    {&sdxRepairValuePhoto, "照片"},
    {&sdxRepairValueContent, "内容"},
    {&sdxRepairValueField, "字段“%s”"},
    {&sdxRepairFailed, "数据库“%s”无法修复：%s。它原样保留，没有改动；下次启动时会再次提示。"},
    {&sdxRepairSchemaDamaged, "其中记载表结构的部分已无法读出"},
    {&sdxRepairScratchInTheWay, "修复时要新建的文件“%s”无法写入（%s）"},
    {&sdxRepairCheckFailed, "重建的数据库没有通过检查"},
    {&sdxRecordRemind, "提醒"},
    {&sdxRecordContactCategory, "人脉类别"},
    {&sdxRepairMore, "%s等%s项"},
    {&sdxRepairUnnamedRecords, "%s个%s的内容没有读出：%s。"},
    {&sdxRepairTasksInInbox, "它们现在在“收集”中，没有主题：可以在那里补上主题、转换成原来的类型，或者删除。"},
    {&sdxRepairSomeTasksInInbox, "其中%s个现在在“收集”中，没有主题：可以在那里补上主题、转换成原来的类型，或者删除。"},
    {&sdxRepairDisplacedParentInInbox, "原来在同一个项目或文件夹中的%s项现在在帐户的最上层：%s。那个项目或文件夹的主题和类型没有读出，它现在是“收集”中没有主题的一项。"},
    {&sdxRepairDisplacedParentLost, "原来在同一个项目或文件夹中的%s项现在在帐户的最上层：%s。那个项目或文件夹完全无法读出，没有保留。"},
    {&sdxRepairDisplacedMore, "另有%s个项目或文件夹没有读出，原来在其中的记录也都在帐户的最上层。"},
    {&sdxRepairRecordsLost, "%s个%s完全无法读出，没有保留。"},
    {&sdxRepairRecordsLostNamed, "%s个%s完全无法读出，没有保留：%s。"},
    {&sdxRepairRecordsUncounted, "有些%s完全无法读出，没有保留。"},
    {&sdxRepairValueOther, "其他内容"},
    {&sdxRepairValueProjectType, "项目类型"},
    {&sdxRepairValueContext, "情景"},
    {&sdxRepairValueFlag, "旗标"},
    {&sdxRepairValueIncome, "收入"},
    {&sdxRepairValueExpense, "支出"},
    {&sdxRepairStopped, "数据库“%s”的修复已停止：它原样保留，没有改动；下次启动时会再次提示。"},
    {&sdxRepairStopButton, "停止修复"},
    {&sdxProgressRepair, "正在修复数据库“%s”……"},
    {&sdxRepairCloudFetch, "这是云同步帐户的数据库：以上没有读出的内容和记录，凡是已经同步到服务器的，下次云同步时会自动从服务器取回，本机还没有同步的修改照样保留；从未同步到服务器的，已无法找回。"},
    {&sdxBackupFileRefused, "%s：“%s”\n%s。"},
    {&sdxRefusedNotABackup, "这个文件不是本程序的数据备份文件"},
    {&sdxRefusedDamagedHeader, "备份已损坏：文件头不完整或有误"},
    {&sdxRefusedDamagedDatabase, "备份已损坏：其中的%s已损坏"},
    {&sdxRefusedOtherKey, "它是另一个用户或另一个安装的备份：其中的数据库用另一个数据库密钥加密，本程序无法打开"},
    {&sdxRefusedOtherVersion, "它是另一个版本（%s）的程序做的备份，这个版本无法使用其中的数据"},
    {&sdxBackupOfDamagedData, "%s的数据库“%s”已损坏，它的备份无法还原，所以不备份这个帐户。请先用以前的备份还原这个帐户（“数据”菜单的“还原数据”）。"},
    {&sdxBackupCheckFailed, "备份“%s”写好后经检查，其中的%s已损坏，这个备份无法还原，没有保留。%s的数据库“%s”可能已损坏，请用以前的备份还原这个帐户（“数据”菜单的“还原数据”）。"},
    {&sdxAutoBackupOfDamagedData, "%s的数据库“%s”已损坏，它的备份无法还原，所以自动备份没有备份这个帐户；“%s”中以前的自动备份都保留着。请用其中一个还原这个帐户（“数据”菜单的“还原数据”）。程序这次运行期间不再提示。"},
    {&sdxBackupNoRoom, "无法写入文件“%s”：磁盘已满。备份需要那里有大约%s MB的可用空间（备份文件本身，检查它时还要同样多），而这个磁盘现在只有%s MB可用。"},
    {&sdxBackupCheckNotMade, "备份“%s”无法检查：%s。这并不说明备份有问题：它仍是还没有检查过的备份，下次会再检查它。"},
    {&sdxDataBaseDamaged, "数据库“%s”已损坏，请用备份数据文件还原数据（“数据”菜单的“还原数据”）"},
    {&sdxDataBaseFileError, "数据库“%s”出错：%s"},
    {&sdxDataBaseError, "数据库出错：%s"},
    {&sdxUserName, "用户名"},
    {&sdxUserDir, "用户目录"},
    {&sdxUserFileNotExists, "用户数据文件不存在"},
    {&sdxAll, "全部"},
    {&sdxUserConnectError, "打开用户数据库失败"},
    {&sdxLostDefaultUser, "默认用户丢失"},
    {&sdxMustHaveOneUser, "至少要保留一个用户"},
    {&sdxUserPasswordError, "用户密码错误"},
    {&sdxCompactDBError, "压缩数据库失败，错误信息：%s"},
    {&sdxAttachProjectEditFailed, "项目正在编辑，不能修改附件"},
    {&sdxUserTagNotExists, "用户标识不存在"},
    {&sdxAttachLinkUserPathSpe, "拷贝附件(指定路径)"},
    {&sdxReplaceFileUserPaht, "帐户路径下已经存在[%s]文件，是否替换？"},
    {&sdxAllFileFilter, "所有文件(*.*)|*.*"},
    {&sdxSelectDirectory, "选择路径"},
    {&sdxFileOpenFail, "打开文件[%s]失败"},
    {&sdxCheckDelete, "是否删除勾选的附件"},
    {&sdxSelectDelete, "是否删除选中的附件"},
    {&sdxFileIsEditNotDel, "附件[%s]正在编辑，不能删除"},
    {&sdxDeleteFileHaveLink, "[%s]文件被其它记录链接，不能删除"},
    {&sdxDeleteAttachFile, "是否删除附件文件"},
    {&sdxFileSelectOut, "请选择要导出的附件"},
    {&sdxAttachmentSavePath, "附件保存路径"},
    {&sdxFileCheckSave, "文件已经修改，是否保存"},
    {&sdxFindHint, "输入要查找的文本"},
    {&sdxSelectOneMoreAccount, "请至少选择一个帐户"},
    {&sdxNull, "空"},
    {&sdxComfirmAutoBackup, "是否自动备份数据"},
    {&sdxAttachRunFileAsk, "[%s]是程序或脚本，打开它就会运行它。仍要打开吗？"},
    {&sdxAttachNoProgram, "没有设置打开[%s]这类文件的程序。要在文件夹中显示这个文件吗？"},
    {&sdxAttachNoFileManager, "没有设置显示文件夹的程序，无法在文件夹中显示[%s]"},
    {&sdxInvalidFileName, "[%s]不是有效的名称：名称不能包含“/”、“\\”或控制字符，不能是“.”或“..”，最长255字节"},
    {&sdxFileNameExists, "[%s]已经存在"},
    {&sdxAttachPathOutside, "[%s]不在附件目录中"},
    {&sdxAttachSetLinkOutside, "[%s]不在附件目录中，按原来的方式重新关联：%s"},
    {&sdxDeleteDirectoryFailed, "无法删除文件夹[%s]：%s"},
    {&sdxFailureDiskFull, "磁盘已满"},
    {&sdxFailureFileTooLarge, "文件超出了磁盘允许的大小"},
    {&sdxFailureReadOnlyFile, "文件是只读的"},
    {&sdxFailureReadOnlyFolder, "文件所在的文件夹是只读的"},
    {&sdxFailureReadOnly, "文件或它所在的文件夹是只读的"},
    {&sdxFailureCannotOpen, "文件不存在或无法打开"},
    {&sdxFailureMissing, "文件或它所在的文件夹不存在"},
    {&sdxFailureIsFolder, "这是一个文件夹，不是文件"},
    {&sdxFailureExists, "文件已经存在"},
    {&sdxFailureDiskError, "磁盘读写出错"},
    {&sdxFailureInUse, "文件正被其他程序使用"},
    {&sdxFailureSystemError, "系统错误（%s）"},
    {&sdxFileWriteError, "无法写入文件“%s”：%s"},
    {&sdxFileWriteFailed, "无法写入文件“%s”"},
    {&sdxFileReadError, "无法读取文件“%s”：%s"},
    {&sdxBackupFileDamaged, "备份文件“%s”已损坏：%s"},
    {&sdxFailureCutShort, "文件不完整"},
    {&sdxFailureFileShrank, "文件在读取时变短了"},
    {&sdxFailureTooManyRows, "行数超出了工作表的上限"},
    {&sdxFailureNoReadAccess, "没有读取这个文件的权限"},
    {&sdxFailureNotAFolder, "它不是文件夹"},
    {&sdxRefusedIncomplete, "备份不完整：文件在其中的%s中间就结束了（没有写完或没有复制完）"},
    {&sdxAutoBackupFolderUnusable, "自动备份的文件夹“%s”无法使用：%s。请在“选项”的“自动备份”页另选备份文件存放路径。程序这次运行期间不再提示。"},
    {&sdxRestoreIntoOtherAccount, "“%s”是%s的备份。确实要用它还原%s吗？这个帐户现在的数据会被替换（原来的数据文件保留在它旁边新建的文件夹里）。"},
    {&sdxRestoreDataSuccessKept, "还原数据成功，请重新启动软件。被替换的数据文件保存在“%s”中。"},
    {&sdxDamagedNewestUncheckedBackup, "%s最新的还没有检查过的备份是%s的自动备份“%s”（比它新的%s个自动备份经检查无法还原）。点“还原数据…”可以用它或您另选的备份文件还原这个帐户：先检查备份，再把帐户现在的数据文件移到“%s”中新建的文件夹里保留，然后用还原的数据启动程序。"},
    {&sdxProgressBackup, "正在备份%s并检查备份，请稍候……"},
    {&sdxProgressRestore, "正在检查备份并还原%s，请稍候……"},
    {&sdxProgressCheckBackups, "正在检查%s的自动备份能否还原，请稍候……"},
};

} // namespace

std::span<const TResStringRec* const> Texts()
{
    // The span gets its length from the array, so no count has to be kept in step. It refers to a
    // static array, so it stays valid for the whole run and the caller has nothing to free.
    return AllTexts;
}

void SetChineseTexts()
{
    // Enters the whole table in one go. A QString loaded before this call keeps its old words, so
    // this has to run before texts are loaded for display.
    EnterChineseTexts(ChineseTexts);
    // The dialog buttons, with the same values the component texts give them.
    cxSetResourceString(Language_DevChinese::SMsgDlgOK, QStringLiteral("确定"));
    // OK and Cancel belong to Language_DevChinese, so they are missing from ChineseTexts and are
    // entered one by one. Since both places set the same records, the later call decides; the
    // order does not matter as long as the values agree, so a change here has to be made there as
    // well.
    cxSetResourceString(Language_DevChinese::SMsgDlgCancel, QStringLiteral("取消"));
}

QString GetAttachLinkStr(quint8 AType)
{
    // The type is a plain number from 0 to 2, and these cases fix what each number means; swapping
    // two of them would label existing attachments wrongly. From 3 up to 255 the result is an
    // empty string. The text is loaded anew at each call, so it follows the current language.
    switch (AType) {
    case 0: return LoadResString(sdxAttachLinkFileLink);
    case 1: return LoadResString(sdxAttachLinkUserPath);
    case 2: return LoadResString(sdxAttachLinkUserDB);
    default: return {};
    }
}

QStringList AttachDirectoryNames()
{
    // Returns the names in both languages, English first, by asking for the defaults.
    // LoadResString would not do here: once SetChineseTexts has run, it gives "文件" for
    // sdxAttachDirectoryName, and "Files" would no longer be among the names. Code that compares a
    // directory name with this list can thus recognise it whichever language is set.
    return {ResStringDefault(sdxAttachDirectoryName), ResStringDefault(sdxAttachDirectoryNameZh)};
}

} // namespace LanguageCtr_DataMgr
