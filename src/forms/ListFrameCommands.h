#pragma once
// The export and print commands that the grid and tree-list frames share.
//
// Export: the save dialog (SaveFileWithExtension) with the filter of the
// kind, proposing the name chosen last time; nothing happens when it is
// cancelled. The kind's extension is added unless the name ends with it
// (ASCII letter case ignored), and a file of the name so made is replaced
// only when the user says so; then the view's table (MakeListTable) is
// written under the hour-glass cursor. A file that cannot be written is
// reported in an error box; the cursor is restored in every case.
// Excel exports are workbooks (.xlsx).
//
// Print: the print dialog (seam in GridPrint.h), then the table on the
// chosen printer with the list page setup. Preview: the modal print
// preview over the same painting, opened maximised when asked.
#include <QString>

class QTreeView;
class QWidget;

enum class TListExportKind { Excel, Html, Text };

// The file-dialog filter and the extension of a kind ("Excel文件(*.xlsx)",
// ".xlsx").
QString ListExportFilter(TListExportKind kind);
QString ListExportExtension(TListExportKind kind);

// Answers the file written, or the empty text when nothing was written.
QString ExportList(QWidget* owner, const QTreeView& view, TListExportKind kind, QString& lastFileName);
void PrintList(QWidget* owner, const QTreeView& view);
void PreviewList(QWidget* owner, const QTreeView& view, bool maximized);
