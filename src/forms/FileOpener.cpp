/*
 * Opens files and shows them in their folder through one replaceable opener, asking first about
 * files that would run. OpenFileAsking consults IsRunnable, then passes the name to FileOpener(),
 * and on failure offers the folder through ShowInFolderTelling. A missing file manager can be
 * noticed at once, which ShowInFolderTelling reports, or later, which the callback given by
 * TDesktopFileOpener reports.
 */
#include "forms/FileOpener.h"

#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/ResString.h"
#include "forms/DesktopFileManager.h"
#include "forms/MessageBoxes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Null selects the desktop opener; the object is not owned and must stay alive while installed.
IFileOpener* gOpener = nullptr;

// MIME types that run, or install something that runs, when opened.
bool IsRunnableMime(const QMimeType& mime)
{
    static const char* const runnable[] = {
        "application/x-executable",
        "application/x-pie-executable",
        "application/x-sharedlib",
        "application/x-shellscript",
        "application/x-desktop",
        "application/x-ms-dos-executable",
        "application/x-msdownload",
        "application/x-msi",
        "application/x-ms-shortcut",
        "application/vnd.microsoft.portable-executable",
        "application/x-bat",
        "application/x-java-archive",
        "application/java-archive",
        "application/x-java-jnlp-file",
        "application/vnd.debian.binary-package",
        "application/x-deb",
        "application/x-rpm",
        "application/x-redhat-package-manager",
        "application/vnd.flatpak",
        "application/vnd.flatpak.ref",
        "application/vnd.appimage",
        "application/x-iso9660-appimage",
        "application/x-perl",
        "application/x-python",
        "text/x-python",
        "text/x-python3",
        "application/x-ruby",
        "application/x-php",
        "application/x-csh",
        "application/javascript",
        "text/javascript",
        "application/x-msdos-program",
        "application/x-ms-application",
        "application/x-wine-extension-msp",
        "application/x-powershell",
        "text/x-tcl",
        "text/x-lua",
    };
    for (const char* name : runnable) {
        // inherits() also accepts aliases and derived types, so a subtype of a listed type needs
        // no row of its own.
        if (mime.inherits(QLatin1String(name)))
            return true;
    }
    return false;
}

// Extensions the desktop treats as programs whatever their content.
bool IsRunnableSuffix(const QString& fileName)
{
    // Entries are lower case and have no dot, because they are compared with a lowered suffix.
    static const char* const suffixes[] = {"desktop", "exe", "com", "bat", "cmd", "msi", "scr", "pif", "lnk",
                                           "jar", "jnlp", "sh", "bash", "run", "appimage", "deb", "rpm",
                                           "flatpakref", "py", "pl", "rb", "ps1", "vbs", "js", "wsf", "hta"};
    // Only the part after the last dot counts: "setup.tar.SH" gives "sh" and matches,
    // "notes.sh.txt" gives "txt" and does not.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const char* s : suffixes) {
        if (suffix == QLatin1String(s))
            return true;
    }
    return false;
}

} // namespace

IFileOpener& FileOpener()
{
    static TDesktopFileOpener desktop;
    return gOpener ? *gOpener : desktop;
}

void SetFileOpener(IFileOpener* AOpener)
{
    gOpener = AOpener;
}

bool TDesktopFileOpener::OpenFile(const QString& AFileName)
{
    // fromLocalFile keeps characters such as "#" and "?" as part of the path; parsed as a link
    // they would cut the name short.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(AFileName));
}

bool TDesktopFileOpener::ShowInFolder(const QString& AFileName)
{
    // The file manager's refusal comes after the caller has gone on: it is
    // told here, to the window the user works in then.
    return Desktop::ShowInExplorer(AFileName, [AFileName] { TellNoFileManager(QApplication::activeWindow(), AFileName); });
}

void TellNoFileManager(QWidget* AOwner, const QString& AFileName)
{
    InfoBox(AOwner, FormatResString(LanguageCtr_DataMgr::sdxAttachNoFileManager, {AFileName}));
}

bool ShowInFolderTelling(QWidget* AOwner, const QString& AFileName)
{
    if (FileOpener().ShowInFolder(AFileName))
        return true;
    TellNoFileManager(AOwner, AFileName);
    return false;
}

// The tests run from cheap to costly, and the first hit decides. Only the last ones read the
// file's content.
bool IsRunnable(const QString& AFileName)
{
    if (IsRunnableSuffix(AFileName))
        return true;
    const QByteArray native = QFile::encodeName(AFileName);
    struct stat st {};
    // Folders carry execute bits too, hence the regular-file test. Any one of the three bits is
    // enough: mode 0755 leaves 0111 and counts, 0644 leaves 0. stat follows links, so a link is
    // judged by its target.
    if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return true;
    QMimeDatabase mimes;
    if (IsRunnableMime(mimes.mimeTypeForFile(AFileName, QMimeDatabase::MatchExtension)))
        return true;
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4096);
    // The literal is split after \x7f because "E" is a hex digit and would otherwise be read as
    // part of the escape.
    if (head.startsWith("\x7f" "ELF") || head.startsWith("#!") || head.startsWith("MZ"))
        return true;
    return IsRunnableMime(mimes.mimeTypeForData(head));
}

bool OpenFileAsking(QWidget* AOwner, const QString& AFileName)
{
    if (IsRunnable(AFileName)) {
        const QString question = FormatResString(LanguageCtr_DataMgr::sdxAttachRunFileAsk, {AFileName});
        // The last argument picks the default button: false here makes it No, true below makes it
        // Yes.
        if (!ComfirmBox(AOwner, question, false))
            return false;
    }
    if (FileOpener().OpenFile(AFileName))
        return true;
    // No program for its type (or no launcher at all): say so rather than
    // nothing, and offer the file in its folder.
    if (ComfirmBox(AOwner, FormatResString(LanguageCtr_DataMgr::sdxAttachNoProgram, {AFileName}), true))
        ShowInFolderTelling(AOwner, AFileName);
    // The answer stays false even when the folder was shown, since the file itself was not opened.
    return false;
}
