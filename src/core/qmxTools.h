#pragma once
// General utilities shared by every part of the program: texts, GUIDs,
// files and folders, the shell, hot keys, idle time, the program folder and
// the network adapter. Nothing here keeps state between calls.
//
// Wherever a routine takes "the file-name part" of a name or a folder with or
// without its trailing separator, both "/" and "\" count as separators.
#include <QFileInfo>
#include <QIcon>
#include <QKeyCombination>
#include <QString>
#include <QStringList>

#include <functional>

// ---------------------------------------------------------------- texts
// Comparisons called case-insensitive below fold the ASCII letters only.

// True for the CJK code points U+4E00 to U+9FA5.
bool IsChineseChar(QChar ch);

// The pinyin initials of a text: each first-level GB2312 character becomes
// the upper-case initial of its reading, characters outside the Chinese code
// page's two-byte range pass through unchanged, Chinese symbols and
// second-level characters are dropped ("中国abc" gives "ZGabc").
QString GetPYInitials(const QString& text);

// True when the text is empty once characters of code 32 and below are
// trimmed from both ends.
bool IsBlankStr(const QString& text);

// Text comparison of the program: equal when equal after folding the ASCII
// letters a-z to upper case, nothing else (record keys, file extensions,
// column names, pick-list entries).
bool SameText(const QString& a, const QString& b);

// Adds the pieces of the text cut at every (case-sensitive) occurrence of
// the separator to the list, which is not cleared. Empty pieces are kept and
// the rest after the last separator is always added. Does nothing for an
// empty text or separator.
void SplitToStrings(const QString& text, const QString& separator, QStringList& list);

// The same pieces as a new list; empty for an empty text, the whole text for
// an empty separator.
QStringList SplitToArray(const QString& text, const QString& separator);

// Replaces the list's contents by the items of the comma text
// "<text with every separator replaced by ",">", parsed as a string list
// parses its comma text (quoted items, "" inside quotes for one quote,
// unquoted items end at a comma or a blank).
void SplitToCommaText(const QString& text, const QString& separator, QStringList& list);

// The text before the first case-insensitive occurrence of the separator;
// the whole text when there is none.
QString LeftOfText(const QString& text, const QString& separator);

// The text before the last case-insensitive occurrence of the separator;
// empty when there is none or when it starts at the first character.
QString LeftOfLastText(const QString& text, const QString& separator);

// The text after the first case-insensitive occurrence of the separator;
// the whole text when there is none.
QString RightOfText(const QString& text, const QString& separator);

// The text after the last case-insensitive occurrence of the character; the
// whole text when there is none; at most 65,535 characters. With "\" or "/"
// as separator both path separators count, so this gives the file-name part
// of a path of either form.
QString RightOfLastText(const QString& text, QChar separator);

// The file-name part of a path ("/" and "\" both separate).
QString GetFileNamePart(const QString& path);

// Removes the characters that a file name cannot hold: < > ? / \ : * | ".
QString CleanFileName(const QString& text);

// Decodes URL text: "+" becomes a blank, "%uXXXX" a UTF-16 code unit and
// "%XX" the character of that code (one per escaped byte). Escapes of 0 and
// escapes whose digits do not form a hexadecimal number (among them a "%" at
// the very end) are dropped.
QString URLDecodeText(const QString& text);

// The reversible scrambler of remembered passwords: the UTF-16LE bytes of
// the text, each XOR-ed with a 16-bit feedback state seeded from the key,
// written as upper-case hexadecimal (four digits per character).
QString ScrambleText(const QString& text, int key);
QString UnscrambleText(const QString& text, int key);

// ---------------------------------------------------------------- GUIDs

// A new GUID as 38 upper-case characters with braces and hyphens.
QString NewGuidStr();

// True when the text starts with "{", ends with "}", is as long as a text of
// NewGuidStr and parses as a GUID.
bool IsGuidStr(const QString& text);

// ---------------------------------------------------------------- files and folders
// The file and folder helpers take absolute names only: an empty or
// relative name is refused (nothing listed, False), never taken as the root
// or the current folder. Symbolic links found inside a folder are listed,
// copied and deleted as links; a folder a link points to is never entered
// to be emptied or deleted.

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

// Copies all files into the folder, creating it when missing. Without ask
// existing files are replaced; with ask each existing file is replaced only
// when confirm answers yes (no confirm: existing files are kept). True when
// every copy that was to be made succeeded. An entry whose copy would land
// on itself (a file copied into the folder that holds it) or inside its own
// tree (a folder copied into itself), links resolved, is refused and left
// alone; the other entries are still copied.
bool CopyFilesToFolder(const QString& folder, const QStringList& files, bool ask,
                       const TConfirmOverwrite& confirm = {});

// Copies one file or one folder with its contents. When the destination is
// an existing folder the source is copied into it, otherwise the
// destination is the name of the copy (missing folders are created). ask and
// confirm as for CopyFilesToFolder. False, with nothing done, for a copy
// onto the source itself or into its own tree, links resolved.
bool CopyFileOrFolder(const QString& source, const QString& destination, bool ask,
                      const TConfirmOverwrite& confirm = {});

// Renames a file or folder; False when the old name does not exist or the
// new name is taken.
bool RenameFileOrFolder(const QString& oldName, const QString& newName);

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

// The program folder (the application home) with a trailing separator.
QString GetAppDir();

// Sets the program folder: its absolute name with links resolved, so that
// one folder has one name however it was reached, and a trailing separator.
void SetAppDir(const QString& folder);

// The absolute name of the path with every symbolic link of its existing
// part resolved and "." and ".." taken as the system takes them; the part
// that does not exist yet follows as written. A relative path is taken
// from the current folder; empty for an empty path.
QString GetResolvedPath(const QString& path);

// The program file's full path.
QString GetModulePath();

// The named value of a file's version information. Only the running
// program has one: "FileVersion" and "ProductVersion" give the application
// version. Empty otherwise.
QString GetVersionInfoValue(const QString& fileName, const QString& valueName);

// The desktop's icon for files of the extension (with or without the dot),
// from the icon theme; a null icon when the theme has none. The file need
// not exist; callers pick the size when they take pixmaps.
QIcon GetShellIcon(const QString& extension);

// The desktop's type name for files of the extension (at most 80
// characters).
QString GetShellTypeName(const QString& extension);

// Opens the folder that holds the file in the desktop's file manager.
bool ShowInExplorer(const QString& fileName);

// Opens a file or folder with the desktop's default application.
bool ShellOpenFile(const QString& fileName);

// ---------------------------------------------------------------- hot keys
// A shortcut value is a 16-bit number: the key's virtual-key code in the
// low byte plus 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt
// ("CTRL+I" is 16457, "F6" 117). Stored options keep this form.

inline constexpr int scShift = 0x2000;
inline constexpr int scCtrl = 0x4000;
inline constexpr int scAlt = 0x8000;

// Splits a shortcut value into its virtual-key code and modifiers, and back.
void ShortCutToKey(int shortCut, int& virtualKey, Qt::KeyboardModifiers& modifiers);
int KeyToShortCut(int virtualKey, Qt::KeyboardModifiers modifiers);

// The hot-key modifier mask of a shortcut value: Alt 1, Ctrl 2, Shift 4.
int ShortCutHotKeyModifiers(int shortCut);

// Shortcut value ⇄ Qt key combination (for key-sequence editors and key
// grabs). Keys without a virtual-key code give 0.
QKeyCombination ShortCutToKeyCombination(int shortCut);
int KeyCombinationToShortCut(QKeyCombination combination);

// Shortcut value ⇄ text such as "Ctrl+I" or "Shift+Alt+F6". Reading ignores
// letter case and blanks ("CTRL+I" gives 16457); an unknown text gives 0,
// and 0 gives the empty text.
QString ShortCutToText(int shortCut);
int TextToShortCut(const QString& text);

// ---------------------------------------------------------------- system

// Milliseconds since the last user input (0 when the platform cannot tell).
quint32 GetIdleMilliseconds();

// Gives freed heap memory back to the system.
void TrimWorkingSet();

// Root keys of the registry readers.
enum class TRegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// There is no registry on this platform: every key is missing, so the
// readers give their answer for a missing key (empty text; False).
QString ReadRegString(TRegRoot root, const QString& keyPath, const QString& valueName);
QString ReadRegMultiString(TRegRoot root, const QString& keyPath, const QString& valueName);
bool ReadRegSubKeys(TRegRoot root, const QString& keyPath, QStringList& list);

// The hardware address of the given adapter as six two-digit lower-case
// hexadecimal bytes joined by hyphens; empty when there is no such adapter.
QString GetMacAddress(int adapterNumber);

// The system's message text for the calling thread's last error (errno).
QString GetLastErrorText();

// A number that differs from call to call (strictly increasing).
qint64 GetCpuTicks();
