#pragma once
// File and folder dialogs, behind an interface that tests replace.
//
// The production implementation runs Qt's file dialogs; a test installs a
// TScriptedFileDialogs, queues the names the "user" picks (an empty answer
// is a cancel) and reads back what was asked.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class QFileDialog;

struct TFileDialogRequest {
    enum TKind { OpenFile, OpenFiles, SaveFile, SelectFolder };
    TKind Kind = OpenFile;
    QPointer<QWidget> Owner;
    QString Caption;
    QString Directory; // starting folder
    QString FileName;  // proposed name (SaveFile), or the file selected first (OpenFile)
    QString Filter;    // "Excel (*.xlsx);;All files (*)"
    // SaveFile: the extension ("html", no dot) that the name written gets
    // when the name chosen does not end with it. The dialog then asks
    // nothing about replacing a file: SaveFileWithExtension asks about the
    // name actually written.
    QString DefaultSuffix;
};

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // The names picked (one for OpenFile, SaveFile and SelectFolder); empty
    // when the user cancelled.
    virtual QStringList Run(const TFileDialogRequest& request) = 0;
};

// The dialogs in use: the production ones unless a test installed others.
IFileDialogs& FileDialogs();

// Installs dialogs (not owned); nullptr restores the production ones.
void SetFileDialogs(IFileDialogs* dialogs);

// Qt's file dialog for a request, set up as TQtFileDialogs runs it: at least
// FileDialogMinWidth x FileDialogMinHeight pixels, its detail columns as
// wide as their texts. The interface texts are Chinese once Qt's Chinese
// translation is installed (InstallQtChineseTranslation at start).
inline constexpr int FileDialogMinWidth = 760;
inline constexpr int FileDialogMinHeight = 460;
std::unique_ptr<QFileDialog> NewFileDialog(const TFileDialogRequest& request);

class TQtFileDialogs : public IFileDialogs {
public:
    QStringList Run(const TFileDialogRequest& request) override;
};

// Answers from a queue; with the queue empty every dialog is cancelled.
class TScriptedFileDialogs : public IFileDialogs {
public:
    QStringList Run(const TFileDialogRequest& request) override;
    void PushAnswer(const QStringList& names) { FAnswers.push_back(names); }
    QList<TFileDialogRequest> Asked;

private:
    std::deque<QStringList> FAnswers;
};

// Shorthands; each answers the empty text (list) on cancel.
QString GetOpenFileName(QWidget* owner, const QString& caption, const QString& directory, const QString& filter);
QStringList GetOpenFileNames(QWidget* owner, const QString& caption, const QString& directory, const QString& filter);
QString GetSaveFileName(QWidget* owner, const QString& caption, const QString& fileName, const QString& filter);
QString SelectDirectory(QWidget* owner, const QString& caption, const QString& directory);

// The save dialog for a file of one kind: the name written is the name
// chosen with the extension (".html") added unless it ends with it (ASCII
// letter case ignored; "x.htm" becomes "x.htm.html"). When a file of that
// name exists, the user is asked whether to replace it (message-box seam);
// No shows the dialog again, Cancel and a cancelled dialog answer the empty
// text. chosen (when given) receives the name picked in the dialog.
QString SaveFileWithExtension(QWidget* owner, const QString& caption, const QString& fileName, const QString& filter,
                              const QString& extension, QString* chosen = nullptr);

// Flags of BrowseForFolder: the callers' usual set (file-system folders,
// edit box, new dialog style), and the one that makes OK need an existing
// folder.
inline constexpr int bifDefault = 89;
inline constexpr int bifValidate = 0x20;

using TFolderValidator = std::function<bool(const QString& APath)>;

// The folder picker, through the file-dialog seam (FileDialogs.h). It
// starts in AFolder (else in ARootFolder); a folder outside ARootFolder,
// when one is given, is not accepted. A picked folder is accepted when
// AValidate answers true for it; else, when ARequiredFile is given, when
// that file exists in it; else, with bifValidate, when it is an existing
// folder; otherwise always. A folder that is not accepted asks again from
// there, as a disabled OK button would. On acceptance AFolder gets the
// folder with a trailing separator and the answer is true; on cancel AFolder
// stays and the answer is false.
bool BrowseForFolder(QWidget* AOwner, QString& AFolder, const QString& ATitle, const QString& ARootFolder = {},
                     int AFlags = bifDefault, const TFolderValidator& AValidate = {},
                     const QString& ARequiredFile = {});
