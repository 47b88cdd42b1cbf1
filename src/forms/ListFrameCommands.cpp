/*
 * Runs the export, print and preview commands for a list. The versions taking a view wrap
 * MakeListTable in a table maker and pass it to the versions taking a maker, which do the work. An
 * export asks for a name, builds the table, writes it in the chosen kind and reports a failure.
 * Printing and preview share the page setup and TListPrinter.
 */
#include "forms/ListFrameCommands.h"

#include "forms/FileDialogs.h"
#include "forms/GridExport.h"
#include "forms/GridPrint.h"
#include "forms/MessageBoxes.h"
#include "forms/WaitCursor.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTreeView>

QString ListExportExtension(TListExportKind kind)
{
    switch (kind) {
    case TListExportKind::Excel: return QStringLiteral(".xlsx");
    case TListExportKind::Html: return QStringLiteral(".html");
    case TListExportKind::Text: return QStringLiteral(".txt");
    }
    return {};
}

QString ListExportFilter(TListExportKind kind)
{
    // For Excel this gives "(*.xlsx)", put behind the translated name of the kind.
    const QString pattern = QStringLiteral("(*") + ListExportExtension(kind) + QLatin1Char(')');
    switch (kind) {
    case TListExportKind::Excel: return LoadResString(LanguageCtr_Public::sdxFormExcelFile) + pattern;
    case TListExportKind::Html: return LoadResString(LanguageCtr_Public::sdxFormHTMLFile) + pattern;
    case TListExportKind::Text: return LoadResString(LanguageCtr_Public::sdxFormTxtFile) + pattern;
    }
    return {};
}

QString ExportList(QWidget* owner, const QTreeView& view, TListExportKind kind, QString& lastFileName)
{
    return ExportListTable(owner, [&view] { return MakeListTable(view); }, kind, lastFileName);
}

QString ExportListTable(QWidget* owner, const TListTableMaker& makeTable, TListExportKind kind, QString& lastFileName)
{
    // The dialog and the question about replacing a file both see the name
    // that is written, the kind's extension included.
    QString chosen;
    const QString fileName =
        SaveFileWithExtension(owner, QString(), lastFileName, ListExportFilter(kind), ListExportExtension(kind), &chosen);
    if (fileName.isEmpty())
        return {};
    // Remembered before anything is written, so a failed export still proposes this name next
    // time, while a cancelled dialog keeps the former one.
    lastFileName = chosen;
    QString error;
    bool written = false;
    {
        // The cursor shows the export, not the user's choosing of a name.
        TWaitCursor wait;
        // The table is built inside the block so that the wait cursor covers this work too. The
        // block ends before the error box, which then appears under the normal cursor.
        const TListTable table = makeTable();
        switch (kind) {
        case TListExportKind::Excel: written = ExportListToXlsx(table, fileName, &error); break;
        case TListExportKind::Html: written = ExportListToHtml(table, fileName, &error); break;
        case TListExportKind::Text: written = ExportListToText(table, fileName, &error); break;
        }
    }
    if (!written) {
        ErrorBox(owner, error);
        return {};
    }
    return fileName;
}

void PrintList(QWidget* owner, const QTreeView& view)
{
    PrintListTable(owner, [&view] { return MakeListTable(view); }, view.font());
}

void PreviewList(QWidget* owner, const QTreeView& view, bool maximized)
{
    PreviewListTable(owner, [&view] { return MakeListTable(view); }, view.font(), maximized);
}

void PrintListTable(QWidget* owner, const TListTableMaker& makeTable, const QFont& font)
{
    QPrinter printer(QPrinter::HighResolution);
    SetupListPage(printer);
    if (!RunPrintDialog(printer, owner))
        return;
    // Reached only once the print dialog is accepted, so a cancelled print never builds the table.
    TWaitCursor wait;
    TListPrinter(makeTable(), font).Print(printer);
}

void PreviewListTable(QWidget* owner, const TListTableMaker& makeTable, const QFont& font, bool maximized)
{
    QPrinter printer(QPrinter::HighResolution);
    SetupListPage(printer);
    // Built once and painted again for each paintRequested. The lambda refers to this table and to
    // font, which both outlive the dialog because exec returns only when it is closed.
    const TListTable table = makeTable();
    QPrintPreviewDialog dialog(&printer, owner);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { TListPrinter(table, font).Print(*target); });
    if (maximized)
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}
