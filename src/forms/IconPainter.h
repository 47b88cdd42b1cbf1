#pragma once
// The pictures of the icon module, drawn in code on a 16 x 16 grid and
// scaled to the size asked for. No picture holds text of a language.
#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace IconPainter {

enum class TGlyph {
    Cloud, Computer, Folder, FolderClip, SequenceProject, ParallelProject, SingleProject, Meeting,
    Hourglass, Task, Delegation, Inbox, Note, Person, ContactRecord, Flag, FlagOff, Doc, Book,
    Magnifier, Calendar, Key, Lock, Clip, NoClip, Trash, Bell, Sync, Bulb, Pen, Plus, Minus, Cross,
    Save, Refresh, Printer, Export, Scissors, Copy, Paste, ArrowUp, ArrowDown, Check, Gear, Help,
    ExpandBox, CollapseBox, Bold, Italic, Underline, StrikeOut, FontColor, BackColor, AlignLeft,
    AlignCenter, AlignRight, Bullets, Numbering, Indent, Outdent, Picture, Table, Link, Line, Undo,
    Redo, Recycle, NextAction, Open, AlignJustify,
};

// One picture of the glyph, size x size pixels, in the given main colour.
QIcon Glyph(TGlyph glyph, int size, const QColor& color);

// A quadrant marker: a rounded square of the quadrant's colour with 1 to 4
// dots.
QIcon Quadrant(int quadrant, int size);

// count gold stars on a strip width x height (grey outlines for the rest of five).
QIcon Stars(int count, int width, int height);

// Knowledge picture number index (decorative variety for the 74 entries).
QIcon KnowledgePicture(int index, int size);

// The picture at the top of the login dialog: a sky-blue gradient with the
// program's mark and its Latin name.
QPixmap Banner(int width, int height);

} // namespace IconPainter
