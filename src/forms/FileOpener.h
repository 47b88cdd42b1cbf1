#pragma once
// Opening files with the desktop's applications and showing files in the
// file manager, behind an interface that tests replace.
//
// The production implementation asks the desktop (QDesktopServices) to open
// a file and the file manager to show one (Desktop::ShowInExplorer); a test
// installs a TScriptedFileOpener, which records the calls and opens nothing.
//
// Files that run when they are opened (IsRunnable) are opened only after a
// question: attachments arrive from other computers through the
// synchronisation, and opening one must not run it unasked.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class IFileOpener {
public:
    virtual ~IFileOpener() = default;
    // Opens the file with the desktop's application for its type; false
    // when the desktop could not start one.
    virtual bool OpenFile(const QString& AFileName) = 0;
    // Shows the file selected in the file manager; false when nothing
    // could show it (the production opener tells a refusal that comes
    // later itself).
    virtual bool ShowInFolder(const QString& AFileName) = 0;
};

// The opener in use: the production one unless a test installed another.
IFileOpener& FileOpener();

// Installs an opener (not owned); nullptr restores the production one.
void SetFileOpener(IFileOpener* AOpener);

class TDesktopFileOpener : public IFileOpener {
public:
    bool OpenFile(const QString& AFileName) override;
    bool ShowInFolder(const QString& AFileName) override;
};

// Records the calls; answers Result (ShowResult for showing in a folder).
class TScriptedFileOpener : public IFileOpener {
public:
    bool OpenFile(const QString& AFileName) override
    {
        Opened << AFileName;
        return Result;
    }
    bool ShowInFolder(const QString& AFileName) override
    {
        Shown << AFileName;
        return ShowResult;
    }
    QStringList Opened;
    QStringList Shown;
    bool Result = true;
    bool ShowResult = true;
};

// Installs a TScriptedFileOpener for the lifetime of the object.
class TScopedFileOpener {
public:
    TScopedFileOpener() { SetFileOpener(&Opener); }
    ~TScopedFileOpener() { SetFileOpener(nullptr); }
    TScopedFileOpener(const TScopedFileOpener&) = delete;
    TScopedFileOpener& operator=(const TScopedFileOpener&) = delete;
    TScriptedFileOpener Opener;
};

// Whether opening the file would run it: a file with an execute bit, one
// that starts with an ELF or "#!" header, a ".desktop" entry, or one whose
// type (by name or by content) is a program, a library, a script, an
// installer package or a Java archive. A file that cannot be read counts
// by its name alone.
bool IsRunnable(const QString& AFileName);

// Shows the file in its folder through FileOpener(); when nothing can show
// it, the user is told so (message-box seam, modal to owner). True when
// the opener reported success.
bool ShowInFolderTelling(QWidget* AOwner, const QString& AFileName);
// The message that no program shows folders.
void TellNoFileManager(QWidget* AOwner, const QString& AFileName);

// Opens the file through FileOpener(); a runnable one only after a
// question that names its full path, with No as the default (message-box
// seam, modal to owner). When the opener fails (no program is set up for
// the file's type) the user is told so and asked, Yes by default, whether
// to see the file in its folder (and told when nothing shows it). True
// when the file was handed to the opener and the opener reported success.
bool OpenFileAsking(QWidget* AOwner, const QString& AFileName);
