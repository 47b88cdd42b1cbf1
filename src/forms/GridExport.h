#pragma once
// What a list frame shows, as a table (TListTable), and its export to an
// Excel workbook (.xlsx), an HTML page and a text file.
//
// - MakeListTable reads a view's model as the view shows it: the columns
//   the header shows, in their visual order, with their widths; every row
//   with every group and tree node expanded, whatever the view has open; a
//   group row as its caption. Cells are the texts the view shows (a check
//   box as "√", a picture by the text of its value); a cell whose
//   text is just its stored number keeps the number, so that a
//   spreadsheet can count with it.
// - The writers write the rows in order, group rows and tree levels as
//   outline levels (Excel) or indents (HTML, text). Files are written
//   beside the target and renamed over it, so a failed export leaves an
//   existing file as it was. The file is the user's, in a place the user
//   chose: it gets what the user's new files get there (NewFileMode), not
//   the program's private mode. Each answers false with a message for the
//   user naming the file and what happened (UserErrorText; the whole story
//   goes to the log) when the file cannot be written.
// - Text files are UTF-8: one line per row, cells separated by tabs (tabs
//   and line breaks inside a cell become blanks), the header line first.
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class QTreeView;

struct TListTable {
    struct TRow {
        int Level = 0;            // depth: groups and tree nodes
        bool Group = false;       // a group row: Cells[0] is its caption
        QStringList Cells;        // one per column (a group row: one)
        std::vector<QVariant> Numbers;   // per cell: the number, or invalid
    };
    QStringList Headers;
    QList<QIcon> HeaderIcons;     // per header: its picture (shown in print when it has no caption)
    std::vector<int> Sections;    // model columns of the headers
    std::vector<int> Widths;      // pixels
    std::vector<TRow> Rows;
};

TListTable MakeListTable(const QTreeView& view);

bool ExportListToXlsx(const TListTable& table, const QString& fileName, QString* error = nullptr);
bool ExportListToHtml(const TListTable& table, const QString& fileName, QString* error = nullptr);
bool ExportListToText(const TListTable& table, const QString& fileName, QString* error = nullptr);

// The file name with the extension (".xlsx") appended unless it already
// ends with it, compared ignoring ASCII letter case.
QString AddFileExtension(const QString& fileName, const QString& extension);
