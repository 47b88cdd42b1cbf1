#pragma once
// Files and folders: listing, copying, renaming and deleting them, the
// in-use test, small whole-file writes, and path names with links resolved.
//
// The file and folder helpers take absolute names only: an empty or
// relative name is refused (nothing listed, False), never taken as the root
// or the current folder. Symbolic links found inside a folder are listed,
// copied and deleted as links; a folder a link points to is never entered
// to be emptied or deleted.
// Wherever a routine takes a folder with or without its trailing
// separator, both "/" and "\" count as separators.
#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "core/FileError.h"

#include <functional>

#include <sys/types.h>

// The folder with exactly one trailing "/" (the root stays "/"); a
// trailing "\" counts as a separator.
QString WithTrailingSeparator(const QString& folder);

// The path less its trailing separators (the root stays "/").
QString WithoutTrailingSeparator(const QString& path);

// Makes the folder with any missing parents, each folder it makes
// user-only (0700) whatever the umask; folders that exist keep their mode.
// True when the folder exists afterwards.
bool MakePrivatePath(const QString& folder);

// Called by ListFiles for every entry found, directories included.
using TListFilesCallback = std::function<void(const QString& path, const QFileInfo& info)>;

// Adds the full path of every file of the folder matching the mask (a
// wildcard, case-insensitive; "*.*" matches every name) to the list, which
// is not cleared. Directories and names starting with "." are skipped. With
// includeSubFolders the sub-folders (not those starting with "." and not
// symbolic links, which could loop) follow, each after the files of its
// parent.
void ListFiles(QStringList& list, const QString& folder, const QString& mask,
               bool includeSubFolders, const TListFilesCallback& callback = {});

// Add the full paths (respectively the bare names) of the folder's
// sub-folders, skipping names that start with ".".
void ListSubFolders(QStringList& list, const QString& folder);
void ListSubFolderNames(QStringList& list, const QString& folder);

// The file's size in bytes; -1 when no file of that name exists.
qint64 GetFileSize64(const QString& fileName);

// Creates an empty file when none exists.
void CreateEmptyFile(const QString& fileName);

// Answers whether an existing file may be replaced by a copy; used by the
// copy routines when they are asked to confirm.
using TConfirmOverwrite = std::function<bool(const QString& target)>;

// The file-creation mask (umask) of the user who started the program. The
// program keeps what it makes user-only by setting its own mask to 077 at
// start, after recording here the one it was started with; a file the user
// exports to a folder of their choice gets the user's mask. -1 unsets it;
// unset, the process's own mask counts.
void SetUserFileCreationMask(int mask);
mode_t UserFileCreationMask();
// The mode a new file of the user gets: 0666, or 0777 when executable, less
// UserFileCreationMask().
mode_t NewFileMode(bool executable);

// Who may read what the copy routines make.
enum class TCopyAccess {
    // Every copied file user-only (0600) and every folder made user-only
    // (0700), whatever the source's mode and the umask: the copy lands in the
    // user-only program folder, and a mode carried over from elsewhere (0644
    // from an old data folder) would let other users read it.
    UserOnly,
    // What the user's new files get (NewFileMode; folders 0777 less the
    // user's mask), executable when the source file has an execute bit: an
    // export to a folder the user chose, to be shared as the user's own
    // files are. A default ACL of that folder is not applied.
    AsNewFile,
};

// Makes the folder with any missing parents, each folder it makes with the
// access's mode (UserOnly: 0700; AsNewFile: 0777 less the user's mask);
// folders that exist keep their mode. True when the folder exists
// afterwards.
bool MakePath(const QString& folder, TCopyAccess access);

// Writes the bytes as path through a new file beside it, synced and renamed
// into place with the mode given (the umask does not apply: NewFileMode for
// a file the user chose, 0600 for one of the program's own), so that no
// reader ever sees a half-written file. Without overwrite an existing path
// raises and stays as it was, also when it appears while the file is
// written. Raises TFileError (std::runtime_error for a folder of that
// name); the path is left as it was.
void WriteFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode, bool overwrite);

// Copies all files into the folder, creating it when missing. Without ask
// existing files are replaced; with ask each existing file is replaced only
// when confirm answers yes (no confirm: existing files are kept). True when
// every copy that was to be made succeeded. An entry whose copy would land
// on itself (a file copied into the folder that holds it) or inside its own
// tree (a folder copied into itself), links resolved, is refused and left
// alone; the other entries are still copied.
bool CopyFilesToFolder(const QString& folder, const QStringList& files, bool ask,
                       const TConfirmOverwrite& confirm = {}, TCopyAccess access = TCopyAccess::UserOnly);

// Copies one file or one folder with its contents. When the destination is
// an existing folder the source is copied into it, otherwise the
// destination is the name of the copy (missing folders are created). ask and
// confirm as for CopyFilesToFolder. False, with nothing done, for a copy
// onto the source itself or into its own tree, links resolved.
bool CopyFileOrFolder(const QString& source, const QString& destination, bool ask,
                      const TConfirmOverwrite& confirm = {}, TCopyAccess access = TCopyAccess::UserOnly);

// Renames a file or folder; False when the old name does not exist or the
// new name is taken.
bool RenameFileOrFolder(const QString& oldName, const QString& newName);

// Writes what the system holds of a file (folder: its entries) to the
// disk; false when it cannot be opened or written. Any thread.
bool SyncToDisk(const QString& path, bool folder);

// Deletes a folder with its contents, or a file, for good. Safe to call from
// any thread.
bool DeleteFolder(const QString& path);

// Deletes every entry of the folder: files only, or sub-folders with their
// contents too. toRecycleBin moves them to the desktop trash instead.
bool EmptyFolder(const QString& folder, bool includeSubFolders, bool toRecycleBin);

// False when the file does not exist (or is a directory). Otherwise True
// when this process has it open, when it cannot be opened for reading, or
// when another open file holds a lock on it: an exclusive flock() attempt
// fails, or another process's record lock covers any byte of it. Linux has
// no share modes; advisory locks are what programs that keep a file open to
// themselves take. A file this process has open is never opened here, as
// closing it would drop this process's own record locks on it.
bool IsFileInUse(const QString& fileName);

// Whether the path, less a trailing separator, is (is not) a directory. Both
// answer False for a path that does not exist.
bool IsDirectory(const QString& path);
bool IsNotDirectory(const QString& path);

// Creates the file when missing, truncates it or (append) moves to its end,
// and writes the bytes; returns the count written, -1 when the file cannot
// be opened. Writers are serialised with an exclusive advisory lock.
int WriteAnsiFile(const QByteArray& bytes, const QString& fileName, bool append);

// Writes the text as UTF-8 (our files' code page) through WriteAnsiFile.
int WriteTextFile(const QString& text, const QString& fileName, bool append);

// The absolute name of the path with every symbolic link of its existing
// part resolved and "." and ".." taken as the system takes them; the part
// that does not exist yet follows as written. A relative path is taken
// from the current folder; empty for an empty path.
QString GetResolvedPath(const QString& path);

// Whether the text can name one file or folder inside a folder: not empty,
// no "/" or "\", not "." or "..", no control character, valid text and at
// most 255 bytes of UTF-8 (the longest name Linux file systems take).
bool IsSingleFileName(const QString& name);

// Removes the folder and every folder below it, deepest first, each with
// rmdir(): only empty folders go. A file found on the way (or one that
// appears meanwhile) keeps its folder and every folder above it; symbolic
// links are never followed (a link is an entry that keeps its folder).
// False with the first failure's text in error (when given) unless the
// whole tree went.
bool RemoveEmptyFolderTree(const QString& folder, QString* error = nullptr);

// Whether the folder, its sub-folders followed without entering symbolic
// links, holds any entry other than folders (files, links, names starting
// with "." included). A folder that cannot be read counts as holding one.
bool FolderTreeHoldsFiles(const QString& folder);

// Writes all bytes to a descriptor, going on after interruptions; false
// on the first error.
bool WriteAll(int fd, const char* data, qint64 size);
