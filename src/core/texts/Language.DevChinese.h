#pragma once
// Texts of the program's own grids, filters, editors, print preview and
// message dialogs (the component texts), and the Chinese texts for them and for
// Qt's own dialogs and buttons.
#include "core/texts/ResString.h"

#include <span>

namespace Language_DevChinese {

// Grid.
extern const TResStringRec scxGridGroupByBoxCaption;
extern const TResStringRec scxGridNoDataInfoText;
extern const TResStringRec scxGridNewItemRowInfoText;
extern const TResStringRec scxGridDeletingFocusedConfirmationText;
extern const TResStringRec scxGridDeletingSelectedConfirmationText;
extern const TResStringRec scxGridFilterIsEmpty;
extern const TResStringRec scxGridFilterCustomizeButtonCaption;
extern const TResStringRec scxGridCustomizationFormCaption;
extern const TResStringRec scxGridCustomizationFormColumnsPageCaption;

// Grid pop-up menu (column header and group-by box).
extern const TResStringRec cxSGridSortColumnAsc;
extern const TResStringRec cxSGridSortColumnDesc;
extern const TResStringRec cxSGridClearSorting;
extern const TResStringRec cxSGridGroupByThisField;
extern const TResStringRec cxSGridRemoveThisGroupItem;
extern const TResStringRec cxSGridGroupByBox;
extern const TResStringRec cxSGridAlignmentSubMenu;
extern const TResStringRec cxSGridAlignLeft;
extern const TResStringRec cxSGridAlignRight;
extern const TResStringRec cxSGridAlignCenter;
extern const TResStringRec cxSGridRemoveColumn;
extern const TResStringRec cxSGridFieldChooser;
extern const TResStringRec cxSGridBestFit;
extern const TResStringRec cxSGridBestFitAllColumns;
extern const TResStringRec cxSGridShowFooter;
extern const TResStringRec cxSGridFullExpand;
extern const TResStringRec cxSGridFullCollapse;

// Filter operators and the filter box.
extern const TResStringRec cxSFilterOperatorEqual;
extern const TResStringRec cxSFilterOperatorNotEqual;
extern const TResStringRec cxSFilterOperatorLess;
extern const TResStringRec cxSFilterOperatorLessEqual;
extern const TResStringRec cxSFilterOperatorGreater;
extern const TResStringRec cxSFilterOperatorGreaterEqual;
extern const TResStringRec cxSFilterOperatorLike;
extern const TResStringRec cxSFilterOperatorNotLike;
extern const TResStringRec cxSFilterOperatorBetween;
extern const TResStringRec cxSFilterOperatorNotBetween;
extern const TResStringRec cxSFilterOperatorInList;
extern const TResStringRec cxSFilterOperatorNotInList;
extern const TResStringRec cxSFilterOperatorIsNull;
extern const TResStringRec cxSFilterOperatorIsNotNull;
extern const TResStringRec cxSFilterBoolOperatorAnd;
extern const TResStringRec cxSFilterBoolOperatorOr;
extern const TResStringRec cxSFilterBoolOperatorNotAnd;
extern const TResStringRec cxSFilterBoolOperatorNotOr;
extern const TResStringRec cxSFilterBoxAllCaption;
extern const TResStringRec cxSFilterBoxCustomCaption;
extern const TResStringRec cxSFilterBoxBlanksCaption;
extern const TResStringRec cxSFilterBoxNonBlanksCaption;
extern const TResStringRec cxSFilterControlDialogCaption;

// Editors, dates and data.
extern const TResStringRec cxSEditButtonOK;
extern const TResStringRec cxSEditButtonCancel;
extern const TResStringRec cxSDateToday;
extern const TResStringRec cxSDateYesterday;
extern const TResStringRec cxSDateTomorrow;
extern const TResStringRec cxSDataReadError;

// Export.
extern const TResStringRec scxExportToExcel;
extern const TResStringRec scxExportToHTML;
extern const TResStringRec scxExportToText;

// Print preview, page setup and print dialogs.
extern const TResStringRec sdxBtnOK;
extern const TResStringRec sdxBtnCancel;
extern const TResStringRec sdxBtnPrint;
extern const TResStringRec sdxBtnClose;
extern const TResStringRec sdxPrintPreview;
extern const TResStringRec sdxPageSetup;
extern const TResStringRec sdxPrintDialogCaption;
extern const TResStringRec sdxPrintDialogPages;
extern const TResStringRec sdxMenuZoom;
extern const TResStringRec sdxHintFormatTitle;
extern const TResStringRec sdxHFFunctionNamePageNumber;
extern const TResStringRec sdxPageWidth;
extern const TResStringRec sdxWholePage;
extern const TResStringRec sdxTwoPages;
extern const TResStringRec sdxFirstPage;
extern const TResStringRec sdxPrevPage;
extern const TResStringRec sdxNextPage;
extern const TResStringRec sdxLastPage;
extern const TResStringRec sdxPortrait;
extern const TResStringRec sdxLandscape;

// Scheduler, bars and the navigation bar.
extern const TResStringRec scxGoToDateDialogCaption;
extern const TResStringRec scxpm60Minutes;
extern const TResStringRec secxYes;
extern const TResStringRec secxNo;
extern const TResStringRec scxExitConfirmation;
extern const TResStringRec scxCancel;
extern const TResStringRec scxCustomizeCaption;
extern const TResStringRec dxSBAR_LOOKUPDIALOGCAPTION;
extern const TResStringRec sdxNavBarOffice11ShowMoreButtons;

// Titles and buttons of message dialogs.
extern const TResStringRec SMsgDlgWarning;
extern const TResStringRec SMsgDlgError;
extern const TResStringRec SMsgDlgInformation;
extern const TResStringRec SMsgDlgConfirm;
extern const TResStringRec SMsgDlgYes;
extern const TResStringRec SMsgDlgNo;
extern const TResStringRec SMsgDlgOK;
extern const TResStringRec SMsgDlgCancel;
extern const TResStringRec SMsgDlgHelp;
extern const TResStringRec SMsgDlgAbort;
extern const TResStringRec SMsgDlgRetry;
extern const TResStringRec SMsgDlgIgnore;
extern const TResStringRec SMsgDlgAll;
extern const TResStringRec SMsgDlgNoToAll;
extern const TResStringRec SMsgDlgYesToAll;
extern const TResStringRec SMsgDlgHelpNone;
extern const TResStringRec SMsgDlgHelpHelp;

// Every component text, in declaration order.
std::span<const TResStringRec* const> Texts();

// Installs Qt's own Chinese translation ("qtbase_zh_CN" from Qt's translations
// folder) once per run; false when it cannot be loaded (Qt's dialogs then stay
// English).
bool InstallQtChineseTranslation();

// Makes Chinese (China) the default locale of the run, whatever the
// system's: Qt's calendar pop-ups, date boxes, file dialogs and file type
// names (QMimeType::comment) follow it. The program's own date texts do not
// depend on it (core/DisplayFormat.h).
void InstallChineseLocale();

// Installs the Chinese locale and Qt's Chinese translation, then enters the
// Chinese text of every component text in a fixed order (a few texts are
// entered twice; the second value holds).
void SetChineseTexts();

} // namespace Language_DevChinese
