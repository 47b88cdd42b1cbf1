#pragma once
// TListColumnOptions: the column layout the user arranged in one list
// (which columns show, their widths and order), kept in an INI file of its
// own under "Config/": one section per column, "CSItem" + its 0-based index,
// with the keys "Name", "Visible" (1 or 0), "Width" and "Position", and,
// for a column the user aligned otherwise than it was designed,
// "HorzAlign" ("Left", "Center" or "Right") and "VertAlign" ("Top",
// "Center" or "Bottom"); files without them read as designed alignment.
//
// - Load reads the sections in file order up to the first one whose Name is
//   blank, each missing Width read as 80, Position as the section's index
//   and Visible as true, then orders the records by Position. Columns with
//   equal positions (every hidden column is stored at -1) keep their file
//   order. Load adds to the list; it runs once, on the empty list, at start.
//   A missing file leaves the list as it is.
// - Save writes the records in list order and nothing else: sections left
//   from a longer layout are dropped, or they would be read back as
//   columns. The file is replaced atomically; EIniFileError when it cannot
//   be written.
// - The list frames apply a layout when they start (matching Name to a
//   column's name without regard to ASCII case) and, when the user moved,
//   resized, hid, showed or aligned a column, store theirs with Clear, Add for every column in view
//   order, Save.
//
// Eight layouts exist, one subclass each, made and loaded at start (see
// SettingsScope.h) and reached through ProjectWBSColumnOptions() and its
// siblings. Main thread only.
#include <QList>
#include <QString>

struct TColumnPosition {
    QString Name;       // the column's component name
    int Width = 80;     // pixels
    int Position = 0;   // place in the view's column order; -1 for hidden columns
    bool Visible = true;
    // The user's alignment of the column's cells; no flag of a direction:
    // as designed in that direction.
    Qt::Alignment Alignment;
};

class TListColumnOptions {
public:
    explicit TListColumnOptions(const QString& iniFile);
    virtual ~TListColumnOptions() = default;
    TListColumnOptions(const TListColumnOptions&) = delete;
    TListColumnOptions& operator=(const TListColumnOptions&) = delete;

    const QString& IniFile() const { return FIniFile; }

    void Load();
    void Save() const;

    void Clear() { FList.clear(); }
    void Add(const QString& columnName, bool visible, int position, int width, Qt::Alignment alignment = {});
    int Count() const { return static_cast<int>(FList.size()); }
    // A copy of the record; an empty record for an index out of range.
    TColumnPosition Items(int index) const { return FList.value(index); }

private:
    QList<TColumnPosition> FList;
    QString FIniFile;
};

// The eight layouts; each takes the program folder.
class TProjectWBSColumnOptions : public TListColumnOptions {
public:
    explicit TProjectWBSColumnOptions(const QString& programFolder);
};
class TInboxColumnOptions : public TListColumnOptions {
public:
    explicit TInboxColumnOptions(const QString& programFolder);
};
class TNextActionColumnOptions : public TListColumnOptions {
public:
    explicit TNextActionColumnOptions(const QString& programFolder);
};
class TContactColumnOptions : public TListColumnOptions {
public:
    explicit TContactColumnOptions(const QString& programFolder);
};
class TTaskContactColumnOptions : public TListColumnOptions {
public:
    explicit TTaskContactColumnOptions(const QString& programFolder);
};
class TNotandumColumnOptions : public TListColumnOptions {
public:
    explicit TNotandumColumnOptions(const QString& programFolder);
};
class TInboxCirculateColumnOptions : public TListColumnOptions {
public:
    explicit TInboxCirculateColumnOptions(const QString& programFolder);
};
class TContactTaskColumnOptions : public TListColumnOptions {
public:
    explicit TContactTaskColumnOptions(const QString& programFolder);
};

// The eight layouts in the order the start-up makes and loads them.
enum TColumnLayout : int {
    cllProjectWBS,
    cllInbox,
    cllNextAction,
    cllContact,
    cllTaskContact,
    cllNotandum,
    cllInboxCirculate,
    cllContactTask,
    cllCount,
};

// The run's layouts; the start-up installs them (SettingsScope.h). Calling
// one while none is installed ends the program.
TProjectWBSColumnOptions& ProjectWBSColumnOptions();
TInboxColumnOptions& InboxColumnOptions();
TNextActionColumnOptions& NextActionColumnOptions();
TContactColumnOptions& ContactColumnOptions();
TTaskContactColumnOptions& TaskContactColumnOptions();
TNotandumColumnOptions& NotandumColumnOptions();
TInboxCirculateColumnOptions& InboxCirculateColumnOptions();
TContactTaskColumnOptions& ContactTaskColumnOptions();
TListColumnOptions& ColumnOptions(TColumnLayout layout);
bool HasColumnOptions();
// A new layout object of that kind for the program folder.
TListColumnOptions* NewColumnOptions(TColumnLayout layout, const QString& programFolder);
// Installs the eight layouts, indexed by TColumnLayout, each of its kind
// (nullptr removes them); the caller keeps ownership.
void SetColumnOptions(TListColumnOptions* const* layouts);
