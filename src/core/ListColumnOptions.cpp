/*
 * Turns column layouts into INI sections and back, and holds the table through which the program
 * reaches the installed layout of a given kind. The subclasses differ only in the file name they
 * hand to the base class, which does the reading, sorting and writing. NewColumnOptions builds an
 * object without reading its file, so Load has to follow before the layout has columns.
 * SetColumnOptions then puts the objects into the shared table, checking each one's kind, and the
 * accessors rely on that check when they cast.
 */
#include "core/ListColumnOptions.h"

#include "core/IniFile.h"
#include "core/TextTools.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

// Indexed by TColumnLayout. The pointers are borrowed: nothing here deletes them, so an object
// must be taken out of the table before its owner destroys it.
TListColumnOptions* gColumnOptions[cllCount] = {};

// Accepts the folder with or without a closing separator: "C:/App" and "C:/App/" both give
// "C:/App/Config/InboxColumn.ini" for the name "InboxColumn.ini".
QString ConfigFile(const QString& programFolder, const char* name)
{
    const bool separated = programFolder.endsWith(QLatin1Char('/')) || programFolder.endsWith(QLatin1Char('\\'));
    return programFolder + (separated ? QString() : QStringLiteral("/")) + QStringLiteral("Config/") + QLatin1String(name);
}

QString SectionName(qsizetype index)
{
    return QStringLiteral("CSItem") + QString::number(index);
}

// One alignment flag and its spelling in the file. Reading and writing share the two tables below,
// so a name that is written is also understood when read back.
struct TAlignName {
    Qt::AlignmentFlag Flag;
    const char* Name;
};
// "Center" stands in both tables but means a different flag in each, so the horizontal and
// vertical texts must be looked up in their own table.
constexpr TAlignName HorzNames[] = {{Qt::AlignLeft, "Left"}, {Qt::AlignHCenter, "Center"}, {Qt::AlignRight, "Right"}};
constexpr TAlignName VertNames[] = {{Qt::AlignTop, "Top"}, {Qt::AlignVCenter, "Center"}, {Qt::AlignBottom, "Bottom"}};

// The flag named by a text (ASCII letter case ignored); none for another text.
template <size_t N>
Qt::Alignment AlignOfName(const TAlignName (&names)[N], const QString& text)
{
    for (const TAlignName& name : names) {
        if (SameText(text, QLatin1String(name.Name)))
            return name.Flag;
    }
    return {};
}

// The inverse of AlignOfName: the first table entry whose flag is set wins, and an empty text
// means that no flag of this direction is set.
template <size_t N>
QString NameOfAlign(const TAlignName (&names)[N], Qt::Alignment alignment)
{
    for (const TAlignName& name : names) {
        if (alignment.testFlag(name.Flag))
            return QLatin1String(name.Name);
    }
    return {};
}

// The cast is unchecked here. It holds because SetColumnOptions refuses an object whose class does
// not match its slot, so T must be the class belonging to the layout, or the base class.
template <class T>
T& Installed(TColumnLayout layout)
{
    if (!gColumnOptions[layout])
        qFatal("The column layouts are used before the start-up made them");
    return static_cast<T&>(*gColumnOptions[layout]);
}

} // namespace

TListColumnOptions::TListColumnOptions(const QString& iniFile) : FIniFile(iniFile)
{
}

void TListColumnOptions::Load()
{
    if (!QFileInfo::exists(FIniFile))
        return;
    const TIniFile ini(FIniFile);
    const QStringList sections = ini.ReadSections();
    // Only the records appended by this call are sorted below; those already in the list stay in
    // front, untouched.
    const qsizetype first = FList.size();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const QString& section = sections[i];
        const QString name = ini.ReadString(section, QStringLiteral("Name"), QString());
        // Ends the reading instead of skipping the section, so sections after a blank name are not
        // looked at.
        if (IsBlankStr(name))
            break;
        TColumnPosition column;
        column.Name = name;
        column.Width = ini.ReadInteger(section, QStringLiteral("Width"), 80);
        // Past the range of int a section index cannot be a position anyway.
        column.Position = ini.ReadInteger(section, QStringLiteral("Position"), static_cast<int>(std::min<qsizetype>(i, INT_MAX)));
        column.Visible = ini.ReadBool(section, QStringLiteral("Visible"), true);
        // Each lookup gives one flag or none, and the two are joined: "Right" with no VertAlign
        // gives AlignRight alone, which leaves the vertical direction as designed.
        column.Alignment = AlignOfName(HorzNames, ini.ReadString(section, QStringLiteral("HorzAlign"), QString()))
                         | AlignOfName(VertNames, ini.ReadString(section, QStringLiteral("VertAlign"), QString()));
        FList.append(column);
    }
    // The sort must be stable to keep equal positions in file order. Positions 2, -1, 0, -1 in
    // sections 0 to 3 come out as sections 1, 3, 2, 0.
    std::stable_sort(FList.begin() + first, FList.end(),
                     [](const TColumnPosition& a, const TColumnPosition& b) { return a.Position < b.Position; });
}

// Section numbers come from the list index and not from Position, so they run from 0 without gaps.
// Names should not be blank, because Load would stop at such a record and lose the ones after it.
void TListColumnOptions::Save() const
{
    TIniFile ini(FIniFile);
    ini.Clear();
    for (qsizetype k = 0; k < FList.size(); ++k) {
        const TColumnPosition& column = FList[k];
        const QString section = SectionName(k);
        ini.WriteString(section, QStringLiteral("Name"), column.Name);
        ini.WriteBool(section, QStringLiteral("Visible"), column.Visible);
        ini.WriteInteger(section, QStringLiteral("Width"), column.Width);
        ini.WriteInteger(section, QStringLiteral("Position"), column.Position);
        const QString horz = NameOfAlign(HorzNames, column.Alignment);
        // The key is left out when the direction has no flag, so that Load finds no text and again
        // yields "as designed".
        if (!horz.isEmpty())
            ini.WriteString(section, QStringLiteral("HorzAlign"), horz);
        const QString vert = NameOfAlign(VertNames, column.Alignment);
        if (!vert.isEmpty())
            ini.WriteString(section, QStringLiteral("VertAlign"), vert);
    }
    ini.UpdateFile();
}

// Appends without sorting or looking for an equal name; the caller's order of calls becomes the
// order in the file.
void TListColumnOptions::Add(const QString& columnName, bool visible, int position, int width, Qt::Alignment alignment)
{
    TColumnPosition column;
    column.Name = columnName;
    column.Visible = visible;
    column.Position = position;
    column.Width = width;
    column.Alignment = alignment;
    FList.append(column);
}

// This and the following constructors only bind the object to its file; none of them reads it.
TProjectWBSColumnOptions::TProjectWBSColumnOptions(const QString& programFolder)
    : TListColumnOptions(ConfigFile(programFolder, "ProjectWBSColumn.ini"))
{
}

TInboxColumnOptions::TInboxColumnOptions(const QString& programFolder)
    : TListColumnOptions(ConfigFile(programFolder, "InboxColumn.ini"))
{
}

TNextActionColumnOptions::TNextActionColumnOptions(const QString& programFolder)
    : TListColumnOptions(ConfigFile(programFolder, "NextActionColumn.ini"))
{
}

TContactColumnOptions::TContactColumnOptions(const QString& programFolder)
    : TListColumnOptions(ConfigFile(programFolder, "ContactColumn.ini"))
{
}

TTaskContactColumnOptions::TTaskContactColumnOptions(const QString& programFolder)
    : TListColumnOptions(ConfigFile(programFolder, "TaskContactColumn.ini"))
{
}

TNotandumColumnOptions::TNotandumColumnOptions(const QString& programFolder)
    : TListColumnOptions(ConfigFile(programFolder, "NotandumColumn.ini"))
{
}

TInboxCirculateColumnOptions::TInboxCirculateColumnOptions(const QString& programFolder)
    : TListColumnOptions(ConfigFile(programFolder, "InboxCirculateColumn.ini"))
{
}

TContactTaskColumnOptions::TContactTaskColumnOptions(const QString& programFolder)
    : TListColumnOptions(ConfigFile(programFolder, "ContactTaskColumn.ini"))
{
}

// The caller owns the new object. Each case must agree with the matching one in SetColumnOptions,
// which ends the program when an object of another class is in the slot.
TListColumnOptions* NewColumnOptions(TColumnLayout layout, const QString& programFolder)
{
    switch (layout) {
    case cllProjectWBS: return new TProjectWBSColumnOptions(programFolder);
    case cllInbox: return new TInboxColumnOptions(programFolder);
    case cllNextAction: return new TNextActionColumnOptions(programFolder);
    case cllContact: return new TContactColumnOptions(programFolder);
    case cllTaskContact: return new TTaskContactColumnOptions(programFolder);
    case cllNotandum: return new TNotandumColumnOptions(programFolder);
    case cllInboxCirculate: return new TInboxCirculateColumnOptions(programFolder);
    case cllContactTask: return new TContactTaskColumnOptions(programFolder);
    case cllCount: break;
    }
    // Reached for cllCount, which is a count and not a layout, or for a value outside the
    // enumeration.
    return nullptr;
}

TProjectWBSColumnOptions& ProjectWBSColumnOptions() { return Installed<TProjectWBSColumnOptions>(cllProjectWBS); }
TInboxColumnOptions& InboxColumnOptions() { return Installed<TInboxColumnOptions>(cllInbox); }
TNextActionColumnOptions& NextActionColumnOptions() { return Installed<TNextActionColumnOptions>(cllNextAction); }
TContactColumnOptions& ContactColumnOptions() { return Installed<TContactColumnOptions>(cllContact); }
TTaskContactColumnOptions& TaskContactColumnOptions() { return Installed<TTaskContactColumnOptions>(cllTaskContact); }
TNotandumColumnOptions& NotandumColumnOptions() { return Installed<TNotandumColumnOptions>(cllNotandum); }
TInboxCirculateColumnOptions& InboxCirculateColumnOptions() { return Installed<TInboxCirculateColumnOptions>(cllInboxCirculate); }
TContactTaskColumnOptions& ContactTaskColumnOptions() { return Installed<TContactTaskColumnOptions>(cllContactTask); }

// For code that handles layouts by index: the cast goes to the base class, so it suits each kind.
TListColumnOptions& ColumnOptions(TColumnLayout layout)
{
    return Installed<TListColumnOptions>(layout);
}

// Looks at the first slot only, which speaks for the whole table as long as the layouts are
// installed and removed together.
bool HasColumnOptions()
{
    return gColumnOptions[0] != nullptr;
}

// Overwrites the whole table in one pass. A null array empties each slot, and a null entry empties
// its own slot without a kind check.
void SetColumnOptions(TListColumnOptions* const* layouts)
{
    // The dynamic_cast result turns into a bool: a null pointer, meaning another class, becomes
    // false.
    const auto ofKind = [](TListColumnOptions* options, TColumnLayout layout) -> bool {
        switch (layout) {
        case cllProjectWBS: return dynamic_cast<TProjectWBSColumnOptions*>(options);
        case cllInbox: return dynamic_cast<TInboxColumnOptions*>(options);
        case cllNextAction: return dynamic_cast<TNextActionColumnOptions*>(options);
        case cllContact: return dynamic_cast<TContactColumnOptions*>(options);
        case cllTaskContact: return dynamic_cast<TTaskContactColumnOptions*>(options);
        case cllNotandum: return dynamic_cast<TNotandumColumnOptions*>(options);
        case cllInboxCirculate: return dynamic_cast<TInboxCirculateColumnOptions*>(options);
        case cllContactTask: return dynamic_cast<TContactTaskColumnOptions*>(options);
        case cllCount: break;
        }
        return false;
    };
    for (int i = 0; i < cllCount; ++i) {
        TListColumnOptions* options = layouts ? layouts[i] : nullptr;
        if (options && !ofKind(options, static_cast<TColumnLayout>(i)))
            qFatal("A column layout is installed in the place of another kind");
        gColumnOptions[i] = options;
    }
}
