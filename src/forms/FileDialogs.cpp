#include "forms/FileDialogs.h"

#include "core/FileTools.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

IFileDialogs* InstalledDialogs = nullptr;

QStringList NonEmpty(const QString& name)
{
    return name.isEmpty() ? QStringList() : QStringList{name};
}

QStringList RunOne(TFileDialogRequest request)
{
    return FileDialogs().Run(request);
}

TFileDialogRequest Request(TFileDialogRequest::TKind kind, QWidget* owner, const QString& caption,
                           const QString& directory, const QString& fileName, const QString& filter)
{
    TFileDialogRequest r;
    r.Kind = kind;
    r.Owner = owner ? owner->window() : nullptr;
    r.Caption = caption;
    r.Directory = directory;
    r.FileName = fileName;
    r.Filter = filter;
    return r;
}

} // namespace

IFileDialogs& FileDialogs()
{
    static TQtFileDialogs production;
    return InstalledDialogs ? *InstalledDialogs : production;
}

void SetFileDialogs(IFileDialogs* dialogs)
{
    InstalledDialogs = dialogs;
}

QStringList TQtFileDialogs::Run(const TFileDialogRequest& r)
{
    switch (r.Kind) {
    case TFileDialogRequest::OpenFile:
        return NonEmpty(QFileDialog::getOpenFileName(r.Owner, r.Caption, r.Directory, r.Filter));
    case TFileDialogRequest::OpenFiles:
        return QFileDialog::getOpenFileNames(r.Owner, r.Caption, r.Directory, r.Filter);
    case TFileDialogRequest::SaveFile: {
        QString start = r.FileName;
        if (!r.Directory.isEmpty() && !start.isEmpty())
            start = r.Directory + QLatin1Char('/') + start;
        else if (start.isEmpty())
            start = r.Directory;
        return NonEmpty(QFileDialog::getSaveFileName(r.Owner, r.Caption, start, r.Filter));
    }
    case TFileDialogRequest::SelectFolder:
        return NonEmpty(QFileDialog::getExistingDirectory(r.Owner, r.Caption, r.Directory));
    }
    return {};
}

QStringList TScriptedFileDialogs::Run(const TFileDialogRequest& request)
{
    Asked.append(request);
    if (FAnswers.empty())
        return {};
    QStringList answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

QString GetOpenFileName(QWidget* owner, const QString& caption, const QString& directory, const QString& filter)
{
    return RunOne(Request(TFileDialogRequest::OpenFile, owner, caption, directory, {}, filter)).value(0);
}

QStringList GetOpenFileNames(QWidget* owner, const QString& caption, const QString& directory, const QString& filter)
{
    return RunOne(Request(TFileDialogRequest::OpenFiles, owner, caption, directory, {}, filter));
}

QString GetSaveFileName(QWidget* owner, const QString& caption, const QString& fileName, const QString& filter)
{
    return RunOne(Request(TFileDialogRequest::SaveFile, owner, caption, {}, fileName, filter)).value(0);
}

QString SelectDirectory(QWidget* owner, const QString& caption, const QString& directory)
{
    return RunOne(Request(TFileDialogRequest::SelectFolder, owner, caption, directory, {}, {})).value(0);
}

namespace {

bool IsInside(const QString& APath, const QString& ARoot)
{
    const QString path = WithTrailingSeparator(QDir::cleanPath(QFileInfo(APath).absoluteFilePath()));
    const QString root = WithTrailingSeparator(QDir::cleanPath(QFileInfo(ARoot).absoluteFilePath()));
    return path.startsWith(root);
}

bool Accepted(const QString& APath, const QString& ARootFolder, int AFlags, const TFolderValidator& AValidate,
              const QString& ARequiredFile)
{
    if (!ARootFolder.isEmpty() && !IsInside(APath, ARootFolder))
        return false;
    if (AValidate)
        return AValidate(APath);
    if (!ARequiredFile.isEmpty())
        return QFileInfo::exists(WithTrailingSeparator(APath) + ARequiredFile);
    if (AFlags & bifValidate)
        return QFileInfo(APath).isDir();
    return true;
}

} // namespace

bool BrowseForFolder(QWidget* AOwner, QString& AFolder, const QString& ATitle, const QString& ARootFolder,
                     int AFlags, const TFolderValidator& AValidate, const QString& ARequiredFile)
{
    QString start = AFolder.isEmpty() ? ARootFolder : AFolder;
    for (;;) {
        TFileDialogRequest request;
        request.Kind = TFileDialogRequest::SelectFolder;
        request.Owner = AOwner;
        request.Caption = ATitle;
        request.Directory = start;
        const QStringList picked = FileDialogs().Run(request);
        if (picked.isEmpty() || picked.first().isEmpty())
            return false;
        const QString path = picked.first();
        if (Accepted(path, ARootFolder, AFlags, AValidate, ARequiredFile)) {
            AFolder = WithTrailingSeparator(path);
            return true;
        }
        start = path;
    }
}
