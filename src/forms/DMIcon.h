#pragma once
// TDMIcon: the icon and skin module, created once at start before the
// login. It holds the image lists that every window uses (pictures drawn
// in code, without text, so they read the same in every language), the
// skin choice, and the file-type icons and type names by extension.
//
// Skins: the option Skin picks one of twenty looks. 0 is the platform's
// own style and palette (no skin); 1 to 19 are the Fusion style with a
// palette per skin name; any other stored value shows skin 2
// ("Office2007Blue"). Window frames are never skinned; controls follow it.
//
// File types: GetExtIcon adds the desktop's icon of an extension to
// imgExtLarge and imgExtSmall the first time it is asked (extension k, in
// order of first use and compared in lower case, has index k + 1; index 0
// is the preset folder icon) and answers the index again after that.
// Neither the lists nor the type-name cache ever shrink.
//
// The fixed indexes of the lists are named by the enumerations below;
// pictures are only ever appended.
#include "forms/ImageList.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class IDialogOptions;

// imgProject: tree pictures of the task views; a task row's ImageIndex.
enum TProjectImage : int {
    piCloudRoot = 0,
    piLocalRoot = 1,
    piFolder = 2,
    piSequenceProject = 3,
    piParallelProject = 4,
    piSingleProject = 5,
    piMeeting = 6,
    piAwait = 7,
    piTask = 8,
    piDelegation = 9,
    piInbox = 10,
    piNotandum = 11,
    piConnectList = 12,
    ProjectImageCount
};

// imgCalendar: the calendar's event pictures and the quadrant pane's tree.
enum TCalendarImage : int {
    ciCloudRoot = 0,
    ciLocalRoot = 1,
    ciFolder = 2,
    ciProject = 3,
    ciMeeting = 4,
    ciNotandum = 5,
    ciTask = 6,
    ciDelegation = 7,
    ciConnectList = 8,
    ciQuadrant1 = 9, // 9 to 12: quadrants 1 to 4
    ciQuadrant2 = 10,
    ciQuadrant3 = 11,
    ciQuadrant4 = 12,
    ciAwait = 13,
    ciFlag = 14,
    CalendarImageCount
};

// imgIlRibbonLarge: the navigation items, in their default order.
enum TNavigationImage : int {
    niCloudSync = 0,
    niInbox,
    niProject,
    niNextActions,
    niCalendar,
    niContact,
    niKnowledge,
    niDiary,
    niRemind,
    niNotandum,
    niRecycle,
    NavigationImageCount
};

// imgIlRibbonSmall: toolbar glyphs.
enum TToolImage : int {
    tiNew = 0,
    tiEdit,
    tiDelete,
    tiSave,
    tiRefresh,
    tiPrint,
    tiExport,
    tiCut,
    tiCopy,
    tiPaste,
    tiFind,
    tiMoveUp,
    tiMoveDown,
    tiAttach,
    tiOpen,
    tiClose,
    tiComplete,
    tiFlag,
    tiRemind,
    tiContact,
    tiExpand,
    tiCollapse,
    tiOptions,
    tiHelp,
    ToolImageCount
};

// imgHtmlEditor: the HTML editor's toolbar.
enum THtmlEditorImage : int {
    hiBold = 0,
    hiItalic,
    hiUnderline,
    hiStrikeOut,
    hiFontColor,
    hiBackColor,
    hiAlignLeft,
    hiAlignCenter,
    hiAlignRight,
    hiBullets,
    hiNumbering,
    hiIndent,
    hiOutdent,
    hiImage,
    hiTable,
    hiLink,
    hiLine,
    hiDate,
    hiUndo,
    hiRedo,
    hiAlignJustify,
    hiOpen,
    hiSaveAs,
    hiPrint,
    hiPreview,
    HtmlEditorImageCount
};

// imgKnowledge: 74 pictures the user can give a knowledge document.
enum TKnowledgeImage : int {
    kiCloudRoot = 0,
    kiLocalRoot = 1,
    kiSearchResult = 2,
    kiDefaultDocument = 25,
    KnowledgeImageCount = 74
};

// imgDiary: the diary tree.
enum TDiaryImage : int {
    diCloudRoot = 0,
    diLocalRoot,
    diMonth,
    diDiary,
    DiaryImageCount
};

class TDMIcon : public QObject {
    Q_OBJECT
public:
    // Builds the lists and applies the option Skin. The options stay the
    // caller's and must outlive the module.
    explicit TDMIcon(IDialogOptions& AOptions, QObject* parent = nullptr);
    ~TDMIcon() override;

    // The skin names by index; the empty text for 0 and for invalid indexes.
    static QString SkinName(int ASkin);
    static constexpr int SkinCount = 20;
    // The index a stored skin value stands for (invalid values give 2).
    static int ValidSkin(int ASkin);

    // Applies a skin; an invalid index applies skin 2. FSkin takes the skin
    // applied.
    void ApplySkin(int ASkin);
    // The skin chosen from the menu: applied unless it is the one shown, and
    // stored in the options (and saved) when they hold another value.
    void SetSkin(int ASkin);
    int Skin() const { return FSkin; }

    int GetExtIcon(const QString& AExt);
    QString GetExtTypeName(const QString& AExt);
    const QStringList& ExtList() const { return FExtList; }

    TImageList imgIlRibbonLarge{32, 32};
    TImageList imgIlRibbonSmall;
    TImageList imgProject;
    TImageList imgProjectType; // by TProjectType value
    TImageList imgQuadrant;    // quadrants 1 to 4 at 0 to 3
    TImageList imgFlagging;    // 0 off, 1 on
    TImageList imgHtmlEditor;
    TImageList imgStar{80, 16}; // one to five stars at 0 to 4
    TImageList imgKnowledge;
    TImageList imgAttachmentFolder;          // 0 folder, 1 folder with attachments
    TImageList imgAttachmentFolderLarge{32, 32};
    TImageList imgAttachmentFileState; // 0 attached, 1 not attached
    TImageList imgExtLarge{32, 32};
    TImageList imgExtSmall;
    TImageList imgCalendar;
    TImageList imgDiary;
    TImageList imgKey; // 0 open, 1 locked

private:
    void BuildImageLists();

    IDialogOptions& FOptions;
    int FSkin = -1;
    QStringList FExtList;
    QHash<QString, QString> FExtTypeName;
};

// The program's module: the one created last and still alive; null before.
TDMIcon* DMIcon();
