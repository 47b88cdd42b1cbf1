/*
 * Picks files and folders for the rest of the program through one replaceable seam. Callers fill a
 * TFileDialogRequest and hand it to FileDialogs().Run, which answers the picked names, an empty
 * list meaning cancel. In production NewFileDialog turns the request into a configured QFileDialog
 * and Run reduces its result to what the kind allows. SaveFileWithExtension and BrowseForFolder
 * sit on top and repeat the dialog until the pick is acceptable or the user gives up.
 */
#include "forms/FileDialogs.h"

#include "core/DisplayFormat.h"
#include "core/FileTools.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/GridExport.h"
#include "forms/MessageBoxes.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QTreeView>

namespace {

// Null stands for the production dialogs. The pointer does not own its object, so whoever installs
// one resets it before destroying that object.
IFileDialogs* InstalledDialogs = nullptr;

QStringList RunOne(TFileDialogRequest request)
{
    return FileDialogs().Run(request);
}

// The owner is widened to its top-level window, so a caller may pass the button or grid that was
// used.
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

// Qt's file model writes sizes and dates in the system's locale (English
// under LANG=C); the dialog shows them as the rest of the program does.
class TFileDialogTexts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the display text of two columns is replaced; icons, alignment and the other roles still
    // come from the file model.
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The cast gives null while no file model is attached, and the plain proxy answer is used
        // then.
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        // The file model understands only its own indexes, so the proxy's index has to be mapped
        // before isDir, size or lastModified is asked.
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SizeColumn:
            return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
        case DateColumn:
            return DisplayFormat::DateTimeText(files->lastModified(source));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
};

// Keeps the detail columns as wide as their contents. It is a child of the dialog, so it needs no
// owner of its own and goes when the dialog goes.
class TFitColumnsOnShow : public QObject {
public:
    TFitColumnsOnShow(QWidget* dialog, QHeaderView* header) : QObject(dialog), FHeader(header)
    {
        dialog->installEventFilter(this);
        Fit();
        // Sizes, types and dates arrive after the names.
        if (QAbstractItemModel* model = header->model()) {
            // Queued, so the resize runs from the event loop after the model has finished
            // announcing its change, not in the middle of it.
            connect(model, &QAbstractItemModel::dataChanged, this, &TFitColumnsOnShow::Resize, Qt::QueuedConnection);
            connect(model, &QAbstractItemModel::rowsInserted, this, &TFitColumnsOnShow::Resize, Qt::QueuedConnection);
        }
    }

protected:
    // The event is only observed: the base answers false, so the dialog still handles its own
    // Show.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            Fit();
        return QObject::eventFilter(watched, event);
    }

private:
    // Measures the columns once for data that came late, whereas Fit sets the lasting mode.
    void Resize()
    {
        if (FHeader)
            FHeader->resizeSections(QHeaderView::ResizeToContents);
    }
    void Fit()
    {
        if (FHeader)
            FHeader->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    // The header belongs to the tree view and may be destroyed before this object; the pointer
    // then turns null, which Resize and Fit test for.
    QPointer<QHeaderView> FHeader;
};

} // namespace

// The choice is made anew at each call, so an installed object takes effect with the next dialog.
// Callers should ask again rather than keep the reference.
IFileDialogs& FileDialogs()
{
    static TQtFileDialogs production;
    return InstalledDialogs ? *InstalledDialogs : production;
}

void SetFileDialogs(IFileDialogs* dialogs)
{
    InstalledDialogs = dialogs;
}

std::unique_ptr<QFileDialog> NewFileDialog(const TFileDialogRequest& r)
{
    QString start = r.Directory;
    // Joins folder and name: "/home/a" and "x.txt" give "/home/a/x.txt", while an empty folder
    // leaves "x.txt", which may itself be a full path. The other two kinds start in the folder and
    // ignore FileName.
    if ((r.Kind == TFileDialogRequest::SaveFile || r.Kind == TFileDialogRequest::OpenFile) && !r.FileName.isEmpty())
        start = r.Directory.isEmpty() ? r.FileName : r.Directory + QLatin1Char('/') + r.FileName;
    auto dialog = std::make_unique<QFileDialog>(r.Owner, r.Caption, start, r.Filter);
    // The dialog attaches its own file model as the source of this proxy, which is what data()
    // casts to. The dialog is the parent and frees it.
    dialog->setProxyModel(new TFileDialogTexts(dialog.get()));
    switch (r.Kind) {
    case TFileDialogRequest::OpenFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (!r.FileName.isEmpty())
            dialog->selectFile(start);
        break;
    case TFileDialogRequest::OpenFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case TFileDialogRequest::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!r.DefaultSuffix.isEmpty()) {
            // The name written differs from the name chosen: the caller asks
            // about replacing the one it writes.
            dialog->setDefaultSuffix(r.DefaultSuffix);
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
        }
        if (!start.isEmpty())
            dialog->selectFile(start);
        break;
    case TFileDialogRequest::SelectFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // Qt's own dialog (where the desktop offers none) opens wide enough for
    // its buttons, the file type list and a long name with its date, and its
    // detail columns follow what they show, so no text is cut.
    dialog->resize(dialog->sizeHint().expandedTo(QSize(FileDialogMinWidth, FileDialogMinHeight)));
    // Both views are looked up by the object names Qt gives them inside its own dialog. When a
    // lookup finds nothing, that adjustment is skipped and the dialog works as it is.
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        tree->setTextElideMode(Qt::ElideNone);
        // The dialog restores the column widths the last one left when it
        // is shown: the columns follow their texts from then on.
        new TFitColumnsOnShow(dialog.get(), tree->header());
    }
    if (auto* list = dialog->findChild<QListView*>(QStringLiteral("listView")))
        list->setTextElideMode(Qt::ElideNone);
    return dialog;
}

QStringList TQtFileDialogs::Run(const TFileDialogRequest& r)
{
    std::unique_ptr<QFileDialog> dialog = NewFileDialog(r);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    QStringList names = dialog->selectedFiles();
    // Empty names are dropped so that "nothing picked" has one form, the empty list.
    names.removeAll(QString());
    if (r.Kind != TFileDialogRequest::OpenFiles && names.size() > 1)
        names = names.mid(0, 1);
    return names;
}

// The request is recorded before the queue is looked at, so dialogs that end as cancelled appear
// in Asked too.
QStringList TScriptedFileDialogs::Run(const TFileDialogRequest& request)
{
    Asked.append(request);
    if (FAnswers.empty())
        return {};
    QStringList answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

// value(0) gives an empty text for an empty list, so a cancel needs no branch here or in the other
// single-name shorthands.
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

// Each round shows the dialog, works out the name to be written and asks if a file already has
// that name. The question is about the final name, not the picked one: "report" with ".html" is
// checked as "report.html".
QString SaveFileWithExtension(QWidget* owner, const QString& caption, const QString& fileName, const QString& filter,
                              const QString& extension, QString* chosen)
{
    TFileDialogRequest request = Request(TFileDialogRequest::SaveFile, owner, caption, {}, fileName, filter);
    // Qt's suffix is given without its dot, so ".html" becomes "html"; an extension passed without
    // a dot is used unchanged.
    request.DefaultSuffix = extension.startsWith(u'.') ? extension.mid(1) : extension;
    for (;;) {
        const QString picked = RunOne(request).value(0);
        if (picked.isEmpty())
            return {};
        // Set in each round, before the replace question. After a cancel it therefore holds the
        // last name picked, if there was one, although the answer is empty.
        if (chosen)
            *chosen = picked;
        const QString name = AddFileExtension(picked, extension);
        // A folder in the way is no file to replace: the write reports it.
        const QFileInfo existing(name);
        if (!existing.exists() || existing.isDir())
            return name;
        QString text = LoadResString(LanguageCtr_Form::sdxFormFileExistsReplace);
        text.replace(QStringLiteral("%s"), QDir::toNativeSeparators(name));
        TMessageBoxRequest box;
        box.Owner = owner ? owner->window() : nullptr;
        box.Caption = LoadResString(LanguageCtr_Public::sdxConfirmBoxTitle);
        box.Text = text;
        box.Icon = TMsgIcon::Question;
        box.Buttons = {idYes, idNo, idCancel};
        box.DefaultButton = idNo;
        box.EscapeButton = idCancel;
        const int answer = MessageBoxes().Show(box);
        if (answer == idYes)
            return name;
        // Only No leads to another round. Cancel, which is also the escape button, ends the whole
        // request.
        if (answer != idNo)
            return {};
        // The next dialog starts from the name as picked, without the added extension. Directory
        // is empty in this request, so the full path in FileName also brings back the folder.
        request.FileName = picked;
    }
}

namespace {

// Both paths are made absolute, cleaned of ".." and ended with a separator before their texts are
// compared. Without the separator "/data/ab" would count as inside "/data/a". The root counts as
// inside itself.
bool IsInside(const QString& APath, const QString& ARoot)
{
    const QString path = WithTrailingSeparator(QDir::cleanPath(QFileInfo(APath).absoluteFilePath()));
    const QString root = WithTrailingSeparator(QDir::cleanPath(QFileInfo(ARoot).absoluteFilePath()));
    return path.startsWith(root);
}

// The root test comes first and applies in every case. After it the first rule present decides
// alone: a validator makes the required file and the flag irrelevant, and a required file makes
// the flag irrelevant.
bool Accepted(const QString& APath, const QString& ARootFolder, int AFlags, const TFolderValidator& AValidate,
              const QString& ARequiredFile)
{
    if (!ARootFolder.isEmpty() && !IsInside(APath, ARootFolder))
        return false;
    if (AValidate)
        return AValidate(APath);
    if (!ARequiredFile.isEmpty())
        return QFileInfo::exists(WithTrailingSeparator(APath) + ARequiredFile);
    // bifDefault does not contain this bit: 89 is 64 + 16 + 8 + 1 and bifValidate is 32. With the
    // default flags and no other rule a pick is accepted without looking at the disk.
    if (AFlags & bifValidate)
        return QFileInfo(APath).isDir();
    return true;
}

} // namespace

bool BrowseForFolder(QWidget* AOwner, QString& AFolder, const QString& ATitle, const QString& ARootFolder,
                     int AFlags, const TFolderValidator& AValidate, const QString& ARequiredFile)
{
    // The loop moves this copy and leaves AFolder alone, so a cancel after several refused folders
    // still returns the caller's original value.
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
