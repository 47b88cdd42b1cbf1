/*
 * Draws the program's icon lists in code, gives the application its style and palette by skin
 * number, and looks up icons and type names for file extensions. The constructor remembers the
 * platform's style, fills the lists, applies the skin stored in the options and only then
 * publishes the module through DMIcon(). Pictures are found by their position in a list, so the
 * order of the Add calls must match the indexes callers use. A later change of skin goes through
 * SetSkin, which also writes it back to the options. The two file-type lists keep growing as new
 * extensions are asked for.
 */
#include "forms/DMIcon.h"

#include "core/ShellTools.h"
#include "core/TextTools.h"
#include "forms/DialogOptions.h"
#include "forms/IconPainter.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

using IconPainter::TGlyph;

// Not an owner: the constructor of TDMIcon sets it and the destructor clears it.
TDMIcon* CurrentModule = nullptr;

// The few values a skin is made from; SkinPalette derives the other colours from them. Colours are
// written 0xRRGGBB.
struct TSkinLook {
    const char* Name;
    QRgb Window;
    QRgb Button;
    QRgb Highlight;
    // Set by hand for each skin, not computed from Window; it turns the text light and the input
    // fields darker than the window.
    bool Dark;
};

// Index 0 is "no skin": the platform's style and palette.
constexpr TSkinLook SkinLooks[TDMIcon::SkinCount] = {
    {"", 0, 0, 0, false},
    {"Office2007Black", 0xD9D9D9, 0xC8C8C8, 0x4A4A4A, false},
    {"Office2007Blue", 0xDDE8F5, 0xC5D9F1, 0x3D7BC6, false},
    {"Office2007Green", 0xE1EEDC, 0xC8DFC0, 0x4E8F3A, false},
    {"Office2010Black", 0xC9C9C9, 0xB5B5B5, 0x2F2F2F, false},
    {"Office2010Blue", 0xCFDDEE, 0xBCD0EA, 0x2A6BBE, false},
    {"Office2010Silver", 0xE9EDF1, 0xD6DCE3, 0x5C7A99, false},
    {"Office2013White", 0xFFFFFF, 0xF3F3F3, 0x2B579A, false},
    {"Springtime", 0xEAF5E0, 0xD3EBC0, 0x6AAB3E, false},
    {"Summer2008", 0xFFF4D6, 0xFBE3A6, 0xE08A1E, false},
    {"Valentine", 0xFBE4EA, 0xF5C6D3, 0xC2185B, false},
    {"LiquidSky", 0xE3F2FD, 0xBBDEFB, 0x1E88E5, false},
    {"McSkin", 0xECECEC, 0xDADADA, 0x3478F6, false},
    {"Silver", 0xE6E6E6, 0xD0D0D0, 0x7A7A7A, false},
    {"GlassOceans", 0xDDF1F3, 0xB9E2E7, 0x1B8A99, false},
    {"iMaginary", 0xF2F0F7, 0xDDD8EA, 0x6A5ACD, false},
    {"Lilian", 0xF3E5F5, 0xE1BEE7, 0x8E24AA, false},
    {"Caramel", 0xF5E9D6, 0xE8D2AE, 0xA0672B, false},
    {"Coffee", 0xE9DED3, 0xD4C0AC, 0x6F4E37, false},
    {"DarkSide", 0x353535, 0x454545, 0x2A82DA, true},
};

// Builds the whole palette from one table row. QColor(QRgb) ignores the alpha bits, so the table's
// values come out opaque.
QPalette SkinPalette(const TSkinLook& look)
{
    const QColor window(look.Window);
    const QColor button(look.Button);
    const QColor highlight(look.Highlight);
    const QColor text = look.Dark ? QColor(235, 235, 235) : QColor(20, 20, 20);
    // This constructor works out the bevel shades (light, mid, dark) from the two colours; the
    // roles set below then replace its other guesses.
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    // On a dark skin the fields are a darker shade of the window: 0x35 is 53, and 53 / 1.4 gives
    // about 38 for each channel.
    p.setColor(QPalette::Base, look.Dark ? window.darker(140) : QColor(Qt::white));
    p.setColor(QPalette::AlternateBase, look.Dark ? window.darker(120) : window.lighter(104));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, look.Dark ? window.lighter(130) : QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, look.Dark ? QColor(150, 150, 150) : QColor(120, 120, 120));
    p.setColor(QPalette::Link, look.Dark ? highlight.lighter(140) : highlight.darker(110));
    // Must come after the calls above: setColor without a group writes all groups, so it would
    // overwrite the disabled greys.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, look.Dark ? QColor(120, 120, 120) : QColor(150, 150, 150));
    return p;
}

// The platform's own style, taken before the first skin replaces it.
QString& NativeStyleName()
{
    // Static, so the name outlives the module: a second TDMIcon still finds the platform's style
    // here, although a skin may have replaced it by then.
    static QString name;
    return name;
}

// Lets the picture tables below hold plain 0xRRGGBB numbers; the alpha bits they lack are not
// needed.
QIcon Glyph(TGlyph glyph, int size, QRgb color)
{
    return IconPainter::Glyph(glyph, size, QColor(color));
}

constexpr QRgb Blue = 0x5B9BD5;
constexpr QRgb Grey = 0x9AA5B1;
constexpr QRgb Yellow = 0xF2C75C;
constexpr QRgb Green = 0x4CAF50;
constexpr QRgb Orange = 0xF0932B;
constexpr QRgb Red = 0xD63031;
constexpr QRgb Purple = 0x8E6AC8;
constexpr QRgb NoteYellow = 0xFFE680;
constexpr QRgb Teal = 0x1B8A99;
constexpr QRgb Dark = 0x404040;

} // namespace

TDMIcon* DMIcon()
{
    return CurrentModule;
}

TDMIcon::TDMIcon(IDialogOptions& AOptions, QObject* parent) : QObject(parent), FOptions(AOptions)
{
    // Has to run before ApplySkin, which may switch to Fusion. A name already recorded is kept.
    if (NativeStyleName().isEmpty() && QApplication::style())
        NativeStyleName() = QApplication::style()->name();
    BuildImageLists();
    ApplySkin(FOptions.Skin());
    CurrentModule = this;
}

TDMIcon::~TDMIcon()
{
    // If a newer module has taken over the pointer, the end of an older one must not clear it.
    if (CurrentModule == this)
        CurrentModule = nullptr;
}

QString TDMIcon::SkinName(int ASkin)
{
    if (ASkin < 0 || ASkin >= SkinCount)
        return {};
    return QString::fromLatin1(SkinLooks[ASkin].Name);
}

// Skin 0 is valid and means the platform's look; -1 or SkinCount falls back to 2, Office2007Blue.
int TDMIcon::ValidSkin(int ASkin)
{
    return (ASkin >= 0 && ASkin < SkinCount) ? ASkin : 2;
}

// Shows a skin without storing it. FSkin receives the corrected number, so it can index SkinLooks
// directly.
void TDMIcon::ApplySkin(int ASkin)
{
    FSkin = ValidSkin(ASkin);
    if (FSkin == 0) {
        // The factory returns null for a style it does not know; the current style and palette
        // then stay. The application takes ownership of a style passed to setStyle.
        if (QStyle* style = QStyleFactory::create(NativeStyleName().isEmpty() ? QStringLiteral("Fusion")
                                                                              : NativeStyleName())) {
            QApplication::setStyle(style);
            // Without this the palette of the previous skin would remain under the platform's
            // style.
            QApplication::setPalette(style->standardPalette());
        }
        return;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(SkinPalette(SkinLooks[FSkin]));
}

// Applies and stores are decided separately. If the options hold 99, the constructor shows skin 2;
// SetSkin(2) then redraws nothing but still replaces the 99 with 2.
void TDMIcon::SetSkin(int ASkin)
{
    const bool shown = ValidSkin(ASkin) == FSkin;
    if (shown && FOptions.Skin() == FSkin)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, also when applying or saving throws.
    struct TRestoreCursor {
        ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    if (!shown)
        ApplySkin(ASkin);
    // Compares and stores FSkin, not ASkin, so an out-of-range request is saved as the skin really
    // shown.
    if (FSkin != FOptions.Skin()) {
        FOptions.SetSkin(FSkin);
        FOptions.Save();
    }
}

// Returns one index that serves both the large and the small list. An extension is asked of the
// shell once; its letter case does not matter.
int TDMIcon::GetExtIcon(const QString& AExt)
{
    const QString ext = AExt.toLower();
    const qsizetype known = FExtList.indexOf(ext);
    // Index 0 is the folder, so the extension at position 0 of FExtList has picture 1, the next
    // one picture 2.
    if (known >= 0)
        return static_cast<int>(known) + 1;
    QIcon icon = GetShellIcon(ext);
    if (icon.isNull())
        icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    // The two lists and FExtList must grow together, here and nowhere else, or the position + 1
    // above would point to a wrong picture.
    const int index = imgExtLarge.Add(icon);
    imgExtSmall.Add(icon);
    FExtList.append(ext);
    return index;
}

QString TDMIcon::GetExtTypeName(const QString& AExt)
{
    // The key is the extension as given, so "TXT" and "txt" are cached apart. A blank name does
    // not count as cached: the shell is asked again next time.
    const QString cached = FExtTypeName.value(AExt);
    if (!IsBlankStr(cached))
        return cached;
    const QString name = GetShellTypeName(AExt);
    FExtTypeName.insert(AExt, name);
    return name;
}

// Called once, by the constructor; a second call would append every picture again behind the first
// set. In the tables sized by a count constant, too many entries do not compile, but missing ones
// are silently filled with zero values.
void TDMIcon::BuildImageLists()
{
    using G = TGlyph;
    // Navigation items, 32 x 32.
    const std::pair<G, QRgb> navigation[NavigationImageCount] = {
        {G::Sync, Blue},       {G::Inbox, Teal},    {G::ParallelProject, Blue}, {G::NextAction, Green},
        {G::Calendar, Red},    {G::Meeting, Orange}, {G::Bulb, Yellow},         {G::Pen, Purple},
        {G::Bell, Orange},     {G::Note, NoteYellow}, {G::Recycle, Grey},
    };
    for (const auto& [glyph, color] : navigation)
        imgIlRibbonLarge.Add(Glyph(glyph, 32, color));

    // Tool pictures, 16 x 16. The cross appears twice and differs by colour: red at index 2, dark
    // at index 15.
    const std::pair<G, QRgb> tools[ToolImageCount] = {
        {G::Plus, Green},     {G::Pen, Orange},        {G::Cross, Red},       {G::Save, Blue},
        {G::Refresh, Green},  {G::Printer, Grey},      {G::Export, Green},    {G::Scissors, Dark},
        {G::Copy, Blue},      {G::Paste, Yellow},      {G::Magnifier, Blue},  {G::ArrowUp, Blue},
        {G::ArrowDown, Blue}, {G::Clip, Dark},         {G::Open, Yellow},     {G::Cross, Dark},
        {G::Check, Green},    {G::Flag, Red},          {G::Bell, Orange},     {G::Person, Blue},
        {G::ExpandBox, Dark}, {G::CollapseBox, Dark},  {G::Gear, Grey},       {G::Help, Blue},
    };
    for (const auto& [glyph, color] : tools)
        imgIlRibbonSmall.Add(Glyph(glyph, 16, color));

    const std::pair<G, QRgb> project[ProjectImageCount] = {
        {G::Cloud, Blue},           {G::Computer, Blue},        {G::Folder, Yellow},
        {G::SequenceProject, Blue}, {G::ParallelProject, Green}, {G::SingleProject, Orange},
        {G::Meeting, Orange},       {G::Hourglass, Yellow},     {G::Task, Green},
        {G::Delegation, Purple},    {G::Inbox, Teal},           {G::Note, NoteYellow},
        {G::ContactRecord, Blue},
    };
    for (const auto& [glyph, color] : project)
        imgProject.Add(Glyph(glyph, 16, color));

    // By project type: none, sequential, parallel, single.
    imgProjectType.Add(Glyph(G::Folder, 16, Yellow));
    imgProjectType.Add(Glyph(G::SequenceProject, 16, Blue));
    imgProjectType.Add(Glyph(G::ParallelProject, 16, Green));
    imgProjectType.Add(Glyph(G::SingleProject, 16, Orange));

    // Quadrants count from 1 and pictures from 0: quadrant 1 is at index 0, quadrant 4 at index 3.
    for (int quadrant = 1; quadrant <= 4; ++quadrant)
        imgQuadrant.Add(IconPainter::Quadrant(quadrant, 16));

    imgFlagging.Add(Glyph(G::FlagOff, 16, Grey));
    imgFlagging.Add(Glyph(G::Flag, 16, Red));

    const std::pair<G, QRgb> html[HtmlEditorImageCount] = {
        {G::Bold, Dark},        {G::Italic, Dark},        {G::Underline, Dark},   {G::StrikeOut, Dark},
        {G::FontColor, Red},    {G::BackColor, Yellow},   {G::AlignLeft, Dark},   {G::AlignCenter, Dark},
        {G::AlignRight, Dark},  {G::Bullets, Blue},       {G::Numbering, Blue},   {G::Indent, Blue},
        {G::Outdent, Blue},     {G::Picture, Green},      {G::Table, Blue},       {G::Link, Blue},
        {G::Line, Dark},        {G::Calendar, Red},       {G::Undo, Blue},        {G::Redo, Blue},
        {G::AlignJustify, Dark}, {G::Open, Yellow},       {G::Save, Blue},        {G::Printer, Grey},
        {G::Magnifier, Blue},
    };
    for (const auto& [glyph, color] : html)
        imgHtmlEditor.Add(Glyph(glyph, 16, color));

    // The picture for n stars is at index n - 1; there is none for zero stars.
    for (int stars = 1; stars <= 5; ++stars)
        imgStar.Add(IconPainter::Stars(stars, 80, 16));

    // Each pass adds exactly one picture, which keeps the list index equal to i. Numbers without a
    // case of their own are drawn by the painter from the number itself.
    for (int i = 0; i < KnowledgeImageCount; ++i) {
        switch (i) {
        case kiCloudRoot: imgKnowledge.Add(Glyph(G::Cloud, 16, Blue)); break;
        case kiLocalRoot: imgKnowledge.Add(Glyph(G::Computer, 16, Blue)); break;
        case kiSearchResult: imgKnowledge.Add(Glyph(G::Magnifier, 16, Blue)); break;
        case kiDefaultDocument: imgKnowledge.Add(Glyph(G::Doc, 16, Blue)); break;
        default: imgKnowledge.Add(IconPainter::KnowledgePicture(i, 16)); break;
        }
    }

    // Plain folder first, folder with clip second, in both sizes, so the same index works for the
    // small and the large list.
    imgAttachmentFolder.Add(Glyph(G::Folder, 16, Yellow));
    imgAttachmentFolder.Add(Glyph(G::FolderClip, 16, Yellow));
    imgAttachmentFolderLarge.Add(Glyph(G::Folder, 32, Yellow));
    imgAttachmentFolderLarge.Add(Glyph(G::FolderClip, 32, Yellow));

    imgAttachmentFileState.Add(Glyph(G::Clip, 16, Dark));
    imgAttachmentFileState.Add(Glyph(G::NoClip, 16, Grey));

    // Index 0 of the file-type lists: a folder.
    imgExtLarge.Add(Glyph(G::Folder, 32, Yellow));
    // Both file-type lists need this first entry: GetExtIcon counts on it when it adds 1.
    imgExtSmall.Add(Glyph(G::Folder, 16, Yellow));

    // The four entries with colour 0 only hold the places of the quadrant pictures and must stay
    // at the positions ciQuadrant1 to ciQuadrant4.
    const std::pair<G, QRgb> calendar[CalendarImageCount] = {
        {G::Cloud, Blue},        {G::Computer, Blue},    {G::Folder, Yellow},      {G::SequenceProject, Blue},
        {G::Meeting, Orange},    {G::Note, NoteYellow},  {G::Task, Green},         {G::Delegation, Purple},
        {G::ContactRecord, Blue}, {G::Cloud, 0},         {G::Cloud, 0},            {G::Cloud, 0},
        {G::Cloud, 0},           {G::Hourglass, Yellow}, {G::Flag, Red},
    };
    for (int i = 0; i < CalendarImageCount; ++i) {
        // The offset turns the list position into the painter's number: ciQuadrant1 gives 1,
        // ciQuadrant4 gives 4 when the four follow each other.
        if (i >= ciQuadrant1 && i <= ciQuadrant4)
            imgCalendar.Add(IconPainter::Quadrant(i - ciQuadrant1 + 1, 16));
        else
            imgCalendar.Add(Glyph(calendar[i].first, 16, calendar[i].second));
    }

    imgDiary.Add(Glyph(G::Cloud, 16, Blue));
    imgDiary.Add(Glyph(G::Computer, 16, Blue));
    imgDiary.Add(Glyph(G::Calendar, 16, Red));
    imgDiary.Add(Glyph(G::Pen, 16, Purple));

    imgKey.Add(Glyph(G::Key, 16, Yellow));
    imgKey.Add(Glyph(G::Lock, 16, Yellow));
}
