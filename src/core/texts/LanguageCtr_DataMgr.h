#pragma once
// Texts of accounts, attachments, backup and restore, import, the self-check
// and the other start-up failures, and the pre-start reminder line.
#include "core/texts/ResString.h"

#include <QStringList>

#include <span>

namespace LanguageCtr_DataMgr {

extern const TResStringRec sdxAttachDirectoryName;
extern const TResStringRec sdxUser;
extern const TResStringRec sdxPasswordError;
extern const TResStringRec sdxErrorPasswordCount;
extern const TResStringRec sdxAttachAllFiles;
extern const TResStringRec sdxAttachLinkFileLink;
extern const TResStringRec sdxAttachLinkUserPath;
extern const TResStringRec sdxAttachLinkUserDB;
extern const TResStringRec sdxFolder;
extern const TResStringRec sdxFileSavePath;
extern const TResStringRec sdxDeleteDirectoryNoEmpty;
extern const TResStringRec sdxFileIsOpening;
extern const TResStringRec sdxFileNotExists;
extern const TResStringRec sdxBackDataFileError;
extern const TResStringRec sdxBackDataError;
extern const TResStringRec sdxBackDataSuccess;
extern const TResStringRec sdxRestoreDataError;
extern const TResStringRec sdxRestoreDataSuccess;
extern const TResStringRec sdxCloudAccount;
extern const TResStringRec sdxLocalAccount;
extern const TResStringRec sdxImportDataSuccess;
extern const TResStringRec sdxPreRemindMinute;
extern const TResStringRec sdxPreRemindStarted;
extern const TResStringRec sdxFileInUse;
extern const TResStringRec sdxCopyFileFailure;
extern const TResStringRec sdxSelfCheckFailure;
// Start-up failures; "%s" in order: the file or folder, then the cause.
extern const TResStringRec sdxStartUpError;
extern const TResStringRec sdxInstallProgramFolderError;
extern const TResStringRec sdxOpenDataBaseError;
extern const TResStringRec sdxUpgradeDataBaseError;
// An old data file the legacy import cannot read; %s = its full path.
extern const TResStringRec sdxLegacyFileDamaged;
extern const TResStringRec sdxRestoreUnfinished;
// A database SQLite reports damaged: at start, met by a workspace's first
// load (the program ends), met later; "%s" the file, then SQLite's text.
extern const TResStringRec sdxDataBaseDamagedStart;
extern const TResStringRec sdxDataBaseDamagedEnd;
extern const TResStringRec sdxDataBaseDamaged;
// The way back from a damaged database, offered by the box of the start or
// the end and by the next start's notice of the damage that ended a run:
// the damage found last time (the file; the kind of record, its subject and
// the file), the kinds of record, the newest automatic backup (the account,
// its time, its file, the account's folder), no backup (the account, the
// backup folder, the damaged file, the account's folder), a file of no
// account, going on (the kind and subject of the record not reopened), the
// buttons, the restore's file dialog and its success (the backup file, the
// account, the folder of the replaced files).
extern const TResStringRec sdxDamagedFoundLastRun;
extern const TResStringRec sdxDamagedFoundReading;
extern const TResStringRec sdxRecordKnowledge;
extern const TResStringRec sdxRecordDiary;
extern const TResStringRec sdxRecordContact;
extern const TResStringRec sdxRecordDream;
extern const TResStringRec sdxDamagedNewestBackup;
extern const TResStringRec sdxDamagedNoBackup;
extern const TResStringRec sdxDamagedNoAccount;
extern const TResStringRec sdxDamagedRepairOnContinue;
extern const TResStringRec sdxDamagedRestoreButton;
extern const TResStringRec sdxDamagedExitButton;
extern const TResStringRec sdxDamagedContinueButton;
extern const TResStringRec sdxDamagedRestoreCaption;
extern const TResStringRec sdxDamagedRestoreSuccess;
extern const TResStringRec sdxDamagedNewestSoundBackup;
extern const TResStringRec sdxDamagedNoSoundBackup;
extern const TResStringRec sdxDamagedFoundAtStart;
extern const TResStringRec sdxDamagedFoundByBackup;
extern const TResStringRec sdxDamagedSchemaUnreadable;
extern const TResStringRec sdxDamagedSetAsideFetch;
extern const TResStringRec sdxDamagedSetAsideLose;
extern const TResStringRec sdxDatabaseKindTask;
extern const TResStringRec sdxDatabaseKindKnowledge;
extern const TResStringRec sdxDatabaseKindAttachment;
extern const TResStringRec sdxDatabaseContentTask;
extern const TResStringRec sdxDatabaseContentKnowledge;
extern const TResStringRec sdxDatabaseContentAttachment;
extern const TResStringRec sdxSetAsideDone;
extern const TResStringRec sdxSetAsideFetchNext;
extern const TResStringRec sdxSetAsideFailed;
extern const TResStringRec sdxDamagedSetAsideConfigFetch;
extern const TResStringRec sdxDamagedSetAsideConfigLose;
extern const TResStringRec sdxDatabaseContentConfig;
extern const TResStringRec sdxSetAsideConfigFetchNext;
extern const TResStringRec sdxDamagedSetAsideTransfer;
extern const TResStringRec sdxDamagedUnstoredKept;
extern const TResStringRec sdxUnstoredFileHead;
extern const TResStringRec sdxRecordTask;
extern const TResStringRec sdxRecordAttachment;
extern const TResStringRec sdxRepairDone;
extern const TResStringRec sdxRepairLeftOutHead;
extern const TResStringRec sdxRepairLeftOutValue;
extern const TResStringRec sdxRepairRecord;
extern const TResStringRec sdxRepairRow;
extern const TResStringRec sdxRepairValueSeparator;
extern const TResStringRec sdxRepairLeftOutMore;
extern const TResStringRec sdxRepairRowsLost;
extern const TResStringRec sdxRepairRowsUncounted;
extern const TResStringRec sdxRepairNothingLeftOut;
extern const TResStringRec sdxRepairKept;
extern const TResStringRec sdxRepairListKept;
extern const TResStringRec sdxRepairListHead;
extern const TResStringRec sdxCommitUnreadable;
extern const TResStringRec sdxDamagedContinueNextStart;
extern const TResStringRec sdxRepairCannotStop;
extern const TResStringRec sdxRepairValueBody;
extern const TResStringRec sdxRepairValueRemark;
extern const TResStringRec sdxRepairValueSummary;
extern const TResStringRec sdxRepairValuePicture;
extern const TResStringRec sdxRepairValuePhoto;
extern const TResStringRec sdxRepairValueContent;
extern const TResStringRec sdxRepairValueField;
extern const TResStringRec sdxRepairFailed;
extern const TResStringRec sdxRepairSchemaDamaged;
extern const TResStringRec sdxRepairScratchInTheWay;
extern const TResStringRec sdxRepairCheckFailed;
extern const TResStringRec sdxRecordRemind;
extern const TResStringRec sdxRecordContactCategory;
extern const TResStringRec sdxRepairMore;
extern const TResStringRec sdxRepairUnnamedRecords;
extern const TResStringRec sdxRepairTasksInInbox;
extern const TResStringRec sdxRepairSomeTasksInInbox;
extern const TResStringRec sdxRepairDisplacedParentInInbox;
extern const TResStringRec sdxRepairDisplacedParentLost;
extern const TResStringRec sdxRepairDisplacedMore;
extern const TResStringRec sdxRepairRecordsLost;
extern const TResStringRec sdxRepairRecordsLostNamed;
extern const TResStringRec sdxRepairRecordsUncounted;
extern const TResStringRec sdxRepairValueOther;
extern const TResStringRec sdxRepairValueProjectType;
extern const TResStringRec sdxRepairValueContext;
extern const TResStringRec sdxRepairValueFlag;
extern const TResStringRec sdxRepairValueIncome;
extern const TResStringRec sdxRepairValueExpense;
extern const TResStringRec sdxRepairStopped;
extern const TResStringRec sdxRepairStopButton;
extern const TResStringRec sdxProgressRepair;
extern const TResStringRec sdxRepairCloudFetch;
extern const TResStringRec sdxBackupFileRefused;
extern const TResStringRec sdxRefusedNotABackup;
extern const TResStringRec sdxRefusedDamagedHeader;
extern const TResStringRec sdxRefusedDamagedDatabase;
extern const TResStringRec sdxRefusedOtherKey;
extern const TResStringRec sdxRefusedOtherVersion;
extern const TResStringRec sdxBackupOfDamagedData;
extern const TResStringRec sdxBackupCheckFailed;
extern const TResStringRec sdxAutoBackupOfDamagedData;
extern const TResStringRec sdxBackupNoRoom;
extern const TResStringRec sdxBackupCheckNotMade;
// Any other database error as the user sees it: the file (when known) and
// SQLite's text, never the statement.
extern const TResStringRec sdxDataBaseFileError;
extern const TResStringRec sdxDataBaseError;
// A restore whose data could not be loaded again; "%s" the cause.
extern const TResStringRec sdxReloadAfterRestoreError;

// Entered and given their Chinese texts, but read by nothing yet.
extern const TResStringRec sdxUserName;
extern const TResStringRec sdxUserDir;
extern const TResStringRec sdxUserFileNotExists;
extern const TResStringRec sdxAll;
extern const TResStringRec sdxUserConnectError;
extern const TResStringRec sdxLostDefaultUser;
extern const TResStringRec sdxMustHaveOneUser;
extern const TResStringRec sdxUserPasswordError;
extern const TResStringRec sdxCompactDBError;
extern const TResStringRec sdxAttachProjectEditFailed;
extern const TResStringRec sdxUserTagNotExists;
extern const TResStringRec sdxAttachLinkUserPathSpe;
extern const TResStringRec sdxReplaceFileUserPaht;
extern const TResStringRec sdxAllFileFilter;
extern const TResStringRec sdxSelectDirectory;
extern const TResStringRec sdxFileOpenFail;
extern const TResStringRec sdxCheckDelete;
extern const TResStringRec sdxSelectDelete;
extern const TResStringRec sdxFileIsEditNotDel;
extern const TResStringRec sdxDeleteFileHaveLink;
extern const TResStringRec sdxDeleteAttachFile;
extern const TResStringRec sdxFileSelectOut;
extern const TResStringRec sdxAttachmentSavePath;
extern const TResStringRec sdxFileCheckSave;
extern const TResStringRec sdxFindHint;
extern const TResStringRec sdxSelectOneMoreAccount;

// Stored with Chinese defaults; no Chinese text is entered for these two.
extern const TResStringRec sdxProjectDirName;
extern const TResStringRec sdxGlobalDirName;

// Read by nothing yet.
extern const TResStringRec sdxNull;
extern const TResStringRec sdxComfirmAutoBackup;
extern const TResStringRec sdxAttachRunFileAsk;
extern const TResStringRec sdxAttachNoProgram;
extern const TResStringRec sdxAttachNoFileManager;
extern const TResStringRec sdxInvalidFileName;
extern const TResStringRec sdxFileNameExists;
extern const TResStringRec sdxAttachPathOutside;
extern const TResStringRec sdxAttachSetLinkOutside;
extern const TResStringRec sdxDeleteDirectoryFailed;
// What happened to a file (UserErrorText): the reasons, then the sentences
// that name the file with a reason.
extern const TResStringRec sdxFailureDiskFull;
extern const TResStringRec sdxFailureFileTooLarge;
extern const TResStringRec sdxFailureReadOnlyFile;
extern const TResStringRec sdxFailureReadOnlyFolder;
extern const TResStringRec sdxFailureReadOnly;
extern const TResStringRec sdxFailureCannotOpen;
extern const TResStringRec sdxFailureMissing;
extern const TResStringRec sdxFailureIsFolder;
extern const TResStringRec sdxFailureExists;
extern const TResStringRec sdxFailureDiskError;
extern const TResStringRec sdxFailureInUse;
extern const TResStringRec sdxFailureSystemError;
extern const TResStringRec sdxFileWriteError;
extern const TResStringRec sdxFileWriteFailed;
extern const TResStringRec sdxFileReadError;
// A damaged backup file (its name, what is wrong), and more reasons.
extern const TResStringRec sdxBackupFileDamaged;
extern const TResStringRec sdxFailureCutShort;
extern const TResStringRec sdxFailureFileShrank;
extern const TResStringRec sdxFailureTooManyRows;
// A file the user may not read.
extern const TResStringRec sdxFailureNoReadAccess;
// Backups and restores: a folder in the way that is a file; a backup cut
// short; the automatic backups' folder that cannot be used (the folder,
// why); a restore into the other account than the backup's (the file, its
// account, the chosen one); the restore's success with the folder of the
// replaced files; the damage box's newest backup not checked yet (account,
// time, file, refused newer ones, the account's folder); the progress
// window's lines.
extern const TResStringRec sdxFailureNotAFolder;
extern const TResStringRec sdxRefusedIncomplete;
extern const TResStringRec sdxAutoBackupFolderUnusable;
extern const TResStringRec sdxRestoreIntoOtherAccount;
extern const TResStringRec sdxRestoreDataSuccessKept;
extern const TResStringRec sdxDamagedNewestUncheckedBackup;
extern const TResStringRec sdxProgressBackup;
extern const TResStringRec sdxProgressRestore;
extern const TResStringRec sdxProgressCheckBackups;

// Not entered: the Chinese name of the attachment folder, read directly
// (see AttachDirectoryNames).
extern const TResStringRec sdxAttachDirectoryNameZh;

// Caption of an attachment's link type, through the text getter:
// 0 attachment link, 1 copy in the account path, 2 stored in the database;
// any other value gives the empty text.
QString GetAttachLinkStr(quint8 AType);

// The two names of an account's attachment folder, "Files" and "文件",
// read directly: they are the same whatever language is shown.
QStringList AttachDirectoryNames();

// Every text of the group that is entered in the repository, in declaration order.
std::span<const TResStringRec* const> Texts();
// Enters the Chinese text of every text of the group, in declaration order,
// then the Chinese texts of the dialog buttons "OK" and "Cancel".
void SetChineseTexts();

} // namespace LanguageCtr_DataMgr
