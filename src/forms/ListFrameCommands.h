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

#include <functional>

class QFont;
class QTreeView;
class QWidget;
struct TListTable;

enum class TListExportKind { Excel, Html, Text };

// The file-dialog filter and the extension of a kind ("Excel文件(*.xlsx)",
// ".xlsx").
QString ListExportFilter(TListExportKind kind);
QString ListExportExtension(TListExportKind kind);

// Answers the file written, or the empty text when nothing was written.
QString ExportList(QWidget* owner, const QTreeView& view, TListExportKind kind, QString& lastFileName);
void PrintList(QWidget* owner, const QTreeView& view);
void PreviewList(QWidget* owner, const QTreeView& view, bool maximized);

// The same for a table made by the caller (several views in sections, for
// example); the table is made only once a file name was chosen or the
// printer set up.
using TListTableMaker = std::function<TListTable()>;
QString ExportListTable(QWidget* owner, const TListTableMaker& makeTable, TListExportKind kind,
                        QString& lastFileName);
void PrintListTable(QWidget* owner, const TListTableMaker& makeTable, const QFont& font);
void PreviewListTable(QWidget* owner, const TListTableMaker& makeTable, const QFont& font, bool maximized);
