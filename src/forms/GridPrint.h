#pragma once
// Printing of the list frames: the fixed page setup (A4 landscape, 12.7 mm
// margins, header and footer 6.35 mm from the page edges), TListPrinter,
// which paints a TListTable on a printer's pages, and the print dialog
// behind a seam that tests replace.
//
// TListPrinter shrinks the columns to the page width when they are wider
// (never enlarges them), repeats the column headers at the top of every
// page (a column without a caption shows its header picture), shades the
// headers and group rows grey, indents group rows and tree levels, and
// numbers the pages in the footer. Texts are printed whole: a text wider
// than its column wraps (at word boundaries where it can, anywhere
// else) and its row grows; only a row taller than a page is cut at the
// page's foot. Every row of the table is painted exactly once;
// OnRowPainted hears each, OnCellPainted every text painted.
#include "forms/GridExport.h"

#include <QFont>

#include <functional>

class QPrinter;
class QWidget;

// A4, landscape, 12.7 mm margins on all sides; the painter gets the whole
// page (the margins are kept by the painting code).
void SetupListPage(QPrinter& printer);

class TListPrinter {
public:
    explicit TListPrinter(TListTable table, const QFont& font = QFont());

    // Paints every page; false when no painter could be started on the
    // printer (no page is then made).
    bool Print(QPrinter& printer);
    int PageCount() const { return FPageCount; }

    // Row index in the table and its 1-based page, as each row is painted.
    std::function<void(int row, int page)> OnRowPainted;
    // Each text as painted (row -1: a header; a group row's caption has
    // column 0): the cell and the rectangle its lines take, in the table's
    // coordinates.
    std::function<void(int row, int column, const QString& text, const QRectF& cell, const QRectF& lines)>
        OnCellPainted;

private:
    TListTable FTable;
    QFont FFont;
    int FPageCount = 0;
};

// The print dialog: true when the user chose to print (the printer then
// holds the choices). Tests replace it; an empty function restores the
// system's dialog.
using TPrintDialogFunc = std::function<bool(QPrinter& printer, QWidget* owner)>;
void SetPrintDialog(TPrintDialogFunc dialog);
bool RunPrintDialog(QPrinter& printer, QWidget* owner);
