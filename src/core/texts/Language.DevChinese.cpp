/*
 * Holds the English and Chinese wordings of grid, filter, print and message box texts, and
 * switches the program to Chinese. Each text is a constant carrying its name and its English
 * wording; one table lists the constants by address for Texts(), a second pairs the same addresses
 * with Chinese wordings. SetChineseTexts sets the default locale, installs Qt's own translation,
 * then passes the second table to EnterChineseTexts. The Qt part needs an application object and
 * takes effect at most once. A new text therefore needs a constant here and a row in both tables.
 */
#include "core/texts/Language.DevChinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Language_DevChinese {

// In each of these constants the first string repeats the constant's own identifier and the second
// is the English wording. Renaming one means changing the identifier, that string and the rows of
// both tables together; the compiler notices a forgotten table row but not a string that no longer
// matches.
const TResStringRec scxGridGroupByBoxCaption{"scxGridGroupByBoxCaption", "Drag a column header here to group by that column"};
// The angle brackets belong to the wording: the Chinese rows of this text and of
// scxGridFilterIsEmpty keep them too.
const TResStringRec scxGridNoDataInfoText{"scxGridNoDataInfoText", "<No data to display>"};
const TResStringRec scxGridNewItemRowInfoText{"scxGridNewItemRowInfoText", "Click here to add a new row"};
// English tells one record from several, Chinese does not: this text and the next both become
// "是否删除选中的信息?". A Chinese wording therefore cannot be traced back to a single name.
const TResStringRec scxGridDeletingFocusedConfirmationText{"scxGridDeletingFocusedConfirmationText", "Delete record?"};
const TResStringRec scxGridDeletingSelectedConfirmationText{"scxGridDeletingSelectedConfirmationText", "Delete all selected records?"};
const TResStringRec scxGridFilterIsEmpty{"scxGridFilterIsEmpty", "<Filter is Empty>"};
const TResStringRec scxGridFilterCustomizeButtonCaption{"scxGridFilterCustomizeButtonCaption", "Customize..."};
const TResStringRec scxGridCustomizationFormCaption{"scxGridCustomizationFormCaption", "Customization"};
const TResStringRec scxGridCustomizationFormColumnsPageCaption{"scxGridCustomizationFormColumnsPageCaption", "Columns"};
const TResStringRec cxSGridSortColumnAsc{"cxSGridSortColumnAsc", "Sort Ascending"};
const TResStringRec cxSGridSortColumnDesc{"cxSGridSortColumnDesc", "Sort Descending"};
const TResStringRec cxSGridClearSorting{"cxSGridClearSorting", "Clear Sorting"};
const TResStringRec cxSGridGroupByThisField{"cxSGridGroupByThisField", "Group By This Field"};
const TResStringRec cxSGridRemoveThisGroupItem{"cxSGridRemoveThisGroupItem", "Remove from grouping"};
// The Chinese row is no literal match: "显示/隐藏分组框" reads "show/hide the group box", while the
// English only names the box.
const TResStringRec cxSGridGroupByBox{"cxSGridGroupByBox", "Group By Box"};
const TResStringRec cxSGridAlignmentSubMenu{"cxSGridAlignmentSubMenu", "Alignment"};
const TResStringRec cxSGridAlignLeft{"cxSGridAlignLeft", "Align Left"};
const TResStringRec cxSGridAlignRight{"cxSGridAlignRight", "Align Right"};
const TResStringRec cxSGridAlignCenter{"cxSGridAlignCenter", "Center"};
const TResStringRec cxSGridRemoveColumn{"cxSGridRemoveColumn", "Remove This Column"};
const TResStringRec cxSGridFieldChooser{"cxSGridFieldChooser", "Field Chooser"};
const TResStringRec cxSGridBestFit{"cxSGridBestFit", "Best Fit"};
const TResStringRec cxSGridBestFitAllColumns{"cxSGridBestFitAllColumns", "Best Fit (all columns)"};
const TResStringRec cxSGridShowFooter{"cxSGridShowFooter", "Footer"};
const TResStringRec cxSGridFullExpand{"cxSGridFullExpand", "Full Expand"};
const TResStringRec cxSGridFullCollapse{"cxSGridFullCollapse", "Full Collapse"};
// The negated operators have texts of their own, since English does not form them by putting a
// "not" in front: "equals" turns into "does not equal", and "is blank" into "is not blank".
const TResStringRec cxSFilterOperatorEqual{"cxSFilterOperatorEqual", "equals"};
const TResStringRec cxSFilterOperatorNotEqual{"cxSFilterOperatorNotEqual", "does not equal"};
const TResStringRec cxSFilterOperatorLess{"cxSFilterOperatorLess", "is less than"};
const TResStringRec cxSFilterOperatorLessEqual{"cxSFilterOperatorLessEqual", "is less than or equal to"};
const TResStringRec cxSFilterOperatorGreater{"cxSFilterOperatorGreater", "is greater than"};
const TResStringRec cxSFilterOperatorGreaterEqual{"cxSFilterOperatorGreaterEqual", "is greater than or equal to"};
const TResStringRec cxSFilterOperatorLike{"cxSFilterOperatorLike", "like"};
const TResStringRec cxSFilterOperatorNotLike{"cxSFilterOperatorNotLike", "not like"};
const TResStringRec cxSFilterOperatorBetween{"cxSFilterOperatorBetween", "between"};
const TResStringRec cxSFilterOperatorNotBetween{"cxSFilterOperatorNotBetween", "not between"};
const TResStringRec cxSFilterOperatorInList{"cxSFilterOperatorInList", "in"};
const TResStringRec cxSFilterOperatorNotInList{"cxSFilterOperatorNotInList", "not in"};
const TResStringRec cxSFilterOperatorIsNull{"cxSFilterOperatorIsNull", "is blank"};
const TResStringRec cxSFilterOperatorIsNotNull{"cxSFilterOperatorIsNotNull", "is not blank"};
const TResStringRec cxSFilterBoolOperatorAnd{"cxSFilterBoolOperatorAnd", "AND"};
const TResStringRec cxSFilterBoolOperatorOr{"cxSFilterBoolOperatorOr", "OR"};
const TResStringRec cxSFilterBoolOperatorNotAnd{"cxSFilterBoolOperatorNotAnd", "NOT AND"};
const TResStringRec cxSFilterBoolOperatorNotOr{"cxSFilterBoolOperatorNotOr", "NOT OR"};
const TResStringRec cxSFilterBoxAllCaption{"cxSFilterBoxAllCaption", "(All)"};
const TResStringRec cxSFilterBoxCustomCaption{"cxSFilterBoxCustomCaption", "(Custom...)"};
const TResStringRec cxSFilterBoxBlanksCaption{"cxSFilterBoxBlanksCaption", "(Blanks)"};
const TResStringRec cxSFilterBoxNonBlanksCaption{"cxSFilterBoxNonBlanksCaption", "(NonBlanks)"};
const TResStringRec cxSFilterControlDialogCaption{"cxSFilterControlDialogCaption", "Filter builder"};
const TResStringRec cxSEditButtonOK{"cxSEditButtonOK", "OK"};
const TResStringRec cxSEditButtonCancel{"cxSEditButtonCancel", "Cancel"};
const TResStringRec cxSDateToday{"cxSDateToday", "today"};
const TResStringRec cxSDateYesterday{"cxSDateYesterday", "yesterday"};
const TResStringRec cxSDateTomorrow{"cxSDateTomorrow", "tomorrow"};
const TResStringRec cxSDataReadError{"cxSDataReadError", "Stream read error"};
const TResStringRec scxExportToExcel{"scxExportToExcel", "Export to Excel"};
const TResStringRec scxExportToHTML{"scxExportToHTML", "Export to HTML"};
const TResStringRec scxExportToText{"scxExportToText", "Export to Text"};
// The same English word stands under several names because the Chinese is chosen by name, not by
// word: "OK" is "确定(&O)" here, but plain "确定" for cxSEditButtonOK and SMsgDlgOK. Merging such
// constants would lose that difference.
const TResStringRec sdxBtnOK{"sdxBtnOK", "OK"};
const TResStringRec sdxBtnCancel{"sdxBtnCancel", "Cancel"};
const TResStringRec sdxBtnPrint{"sdxBtnPrint", "Print..."};
const TResStringRec sdxBtnClose{"sdxBtnClose", "Close"};
const TResStringRec sdxPrintPreview{"sdxPrintPreview", "Print Preview"};
const TResStringRec sdxPageSetup{"sdxPageSetup", "Page Setup"};
const TResStringRec sdxPrintDialogCaption{"sdxPrintDialogCaption", "Print"};
const TResStringRec sdxPrintDialogPages{"sdxPrintDialogPages", "Pages:"};
// Has two Chinese rows, "缩放" and "缩放(&Z)", which differ only in the marked access key.
const TResStringRec sdxMenuZoom{"sdxMenuZoom", "Zoom"};
const TResStringRec sdxHintFormatTitle{"sdxHintFormatTitle", "Format Report Title"};
// Its Chinese row holds the English words unchanged, so this text reads the same in both
// languages.
const TResStringRec sdxHFFunctionNamePageNumber{"sdxHFFunctionNamePageNumber", "Page Number"};
const TResStringRec sdxPageWidth{"sdxPageWidth", "Page Width"};
const TResStringRec sdxWholePage{"sdxWholePage", "Whole Page"};
const TResStringRec sdxTwoPages{"sdxTwoPages", "Two Pages"};
const TResStringRec sdxFirstPage{"sdxFirstPage", "First Page"};
const TResStringRec sdxPrevPage{"sdxPrevPage", "Previous Page"};
const TResStringRec sdxNextPage{"sdxNextPage", "Next Page"};
const TResStringRec sdxLastPage{"sdxLastPage", "Last Page"};
const TResStringRec sdxPortrait{"sdxPortrait", "Portrait"};
const TResStringRec sdxLandscape{"sdxLandscape", "Landscape"};
const TResStringRec scxGoToDateDialogCaption{"scxGoToDateDialogCaption", "Go To Date"};
// The "&" marks the character after it as the access key, here the 0 of 60. The Chinese wording
// "60 分钟(&U)" marks a U instead, so the key changes with the language.
const TResStringRec scxpm60Minutes{"scxpm60Minutes", "6&0 Minutes"};
const TResStringRec secxYes{"secxYes", "Yes"};
const TResStringRec secxNo{"secxNo", "No"};
const TResStringRec scxExitConfirmation{"scxExitConfirmation", "Do you want to save changes?"};
const TResStringRec scxCancel{"scxCancel", "Cancel"};
// Stays "Customization" in Chinese, whereas scxGridCustomizationFormCaption, with the same English
// wording, becomes "自定义".
const TResStringRec scxCustomizeCaption{"scxCustomizeCaption", "Customization"};
const TResStringRec dxSBAR_LOOKUPDIALOGCAPTION{"dxSBAR_LOOKUPDIALOGCAPTION", "Select value"};
const TResStringRec sdxNavBarOffice11ShowMoreButtons{"sdxNavBarOffice11ShowMoreButtons", "Show &More Buttons"};
const TResStringRec SMsgDlgWarning{"SMsgDlgWarning", "Warning"};
const TResStringRec SMsgDlgError{"SMsgDlgError", "Error"};
const TResStringRec SMsgDlgInformation{"SMsgDlgInformation", "Information"};
const TResStringRec SMsgDlgConfirm{"SMsgDlgConfirm", "Confirm"};
// Chinese words hold no Latin letter to mark, so the key is appended in brackets: "&Yes" becomes
// "是(&Y)" and the Y works in both languages.
const TResStringRec SMsgDlgYes{"SMsgDlgYes", "&Yes"};
const TResStringRec SMsgDlgNo{"SMsgDlgNo", "&No"};
const TResStringRec SMsgDlgOK{"SMsgDlgOK", "OK"};
const TResStringRec SMsgDlgCancel{"SMsgDlgCancel", "Cancel"};
const TResStringRec SMsgDlgHelp{"SMsgDlgHelp", "&Help"};
// Chinese uses the word of SMsgDlgCancel here as well; only the appended "(&A)" tells "取消(&A)"
// from "取消".
const TResStringRec SMsgDlgAbort{"SMsgDlgAbort", "&Abort"};
const TResStringRec SMsgDlgRetry{"SMsgDlgRetry", "&Retry"};
const TResStringRec SMsgDlgIgnore{"SMsgDlgIgnore", "&Ignore"};
const TResStringRec SMsgDlgAll{"SMsgDlgAll", "&All"};
// Marks the o, as the N is already the key of "&No"; the Chinese "不全部(&o)" keeps the same letter.
const TResStringRec SMsgDlgNoToAll{"SMsgDlgNoToAll", "N&o to All"};
const TResStringRec SMsgDlgYesToAll{"SMsgDlgYesToAll", "Yes to &All"};
const TResStringRec SMsgDlgHelpNone{"SMsgDlgHelpNone", "No help available"};
const TResStringRec SMsgDlgHelpHelp{"SMsgDlgHelpHelp", "Help"};

namespace {

// Lists each constant above once, in the order of their definitions. Nothing ties the two lists
// together at compile time: a constant left out here still compiles, but Texts() does not report
// it.
const TResStringRec* const AllTexts[] = {
    &scxGridGroupByBoxCaption,
    &scxGridNoDataInfoText,
    &scxGridNewItemRowInfoText,
    &scxGridDeletingFocusedConfirmationText,
    &scxGridDeletingSelectedConfirmationText,
    &scxGridFilterIsEmpty,
    &scxGridFilterCustomizeButtonCaption,
    &scxGridCustomizationFormCaption,
    &scxGridCustomizationFormColumnsPageCaption,
    &cxSGridSortColumnAsc,
    &cxSGridSortColumnDesc,
    &cxSGridClearSorting,
    &cxSGridGroupByThisField,
    &cxSGridRemoveThisGroupItem,
    &cxSGridGroupByBox,
    &cxSGridAlignmentSubMenu,
    &cxSGridAlignLeft,
    &cxSGridAlignRight,
    &cxSGridAlignCenter,
    &cxSGridRemoveColumn,
    &cxSGridFieldChooser,
    &cxSGridBestFit,
    &cxSGridBestFitAllColumns,
    &cxSGridShowFooter,
    &cxSGridFullExpand,
    &cxSGridFullCollapse,
    &cxSFilterOperatorEqual,
    &cxSFilterOperatorNotEqual,
    &cxSFilterOperatorLess,
    &cxSFilterOperatorLessEqual,
    &cxSFilterOperatorGreater,
    &cxSFilterOperatorGreaterEqual,
    &cxSFilterOperatorLike,
    &cxSFilterOperatorNotLike,
    &cxSFilterOperatorBetween,
    &cxSFilterOperatorNotBetween,
    &cxSFilterOperatorInList,
    &cxSFilterOperatorNotInList,
    &cxSFilterOperatorIsNull,
    &cxSFilterOperatorIsNotNull,
    &cxSFilterBoolOperatorAnd,
    &cxSFilterBoolOperatorOr,
    &cxSFilterBoolOperatorNotAnd,
    &cxSFilterBoolOperatorNotOr,
    &cxSFilterBoxAllCaption,
    &cxSFilterBoxCustomCaption,
    &cxSFilterBoxBlanksCaption,
    &cxSFilterBoxNonBlanksCaption,
    &cxSFilterControlDialogCaption,
    &cxSEditButtonOK,
    &cxSEditButtonCancel,
    &cxSDateToday,
    &cxSDateYesterday,
    &cxSDateTomorrow,
    &cxSDataReadError,
    &scxExportToExcel,
    &scxExportToHTML,
    &scxExportToText,
    &sdxBtnOK,
    &sdxBtnCancel,
    &sdxBtnPrint,
    &sdxBtnClose,
    &sdxPrintPreview,
    &sdxPageSetup,
    &sdxPrintDialogCaption,
    &sdxPrintDialogPages,
    &sdxMenuZoom,
    &sdxHintFormatTitle,
    &sdxHFFunctionNamePageNumber,
    &sdxPageWidth,
    &sdxWholePage,
    &sdxTwoPages,
    &sdxFirstPage,
    &sdxPrevPage,
    &sdxNextPage,
    &sdxLastPage,
    &sdxPortrait,
    &sdxLandscape,
    &scxGoToDateDialogCaption,
    &scxpm60Minutes,
    &secxYes,
    &secxNo,
    &scxExitConfirmation,
    &scxCancel,
    &scxCustomizeCaption,
    &dxSBAR_LOOKUPDIALOGCAPTION,
    &sdxNavBarOffice11ShowMoreButtons,
    &SMsgDlgWarning,
    &SMsgDlgError,
    &SMsgDlgInformation,
    &SMsgDlgConfirm,
    &SMsgDlgYes,
    &SMsgDlgNo,
    &SMsgDlgOK,
    &SMsgDlgCancel,
    &SMsgDlgHelp,
    &SMsgDlgAbort,
    &SMsgDlgRetry,
    &SMsgDlgIgnore,
    &SMsgDlgAll,
    &SMsgDlgNoToAll,
    &SMsgDlgYesToAll,
    &SMsgDlgHelpNone,
    &SMsgDlgHelpHelp,
};

// Every constant has at least one row. Five have two: sdxPrintDialogPages, sdxMenuZoom,
// sdxHintFormatTitle, scxExitConfirmation and scxCancel; the two rows of scxExitConfirmation are
// equal, the others differ, as "页码范围:" and "页" do for sdxPrintDialogPages. Which row of a pair
// counts is settled by EnterChineseTexts, so check there before reordering rows or removing one.
// Rows are matched to their text by the address in the first field, not by position, so this table
// need not line up with AllTexts.
const TChineseText ChineseTexts[] = {
    {&scxGridGroupByBoxCaption, "把列标题拖放到此处使记录按此列进行分组"},
    {&scxGridNoDataInfoText, "<没有任何记录>"},
    {&scxGridNewItemRowInfoText, "单击此处添加一新行"},
    {&scxGridDeletingFocusedConfirmationText, "是否删除选中的信息?"},
    {&scxGridDeletingSelectedConfirmationText, "是否删除选中的信息?"},
    {&scxGridFilterIsEmpty, "<过滤条件为空>"},
    {&scxGridFilterCustomizeButtonCaption, "自定义..."},
    {&scxGridCustomizationFormCaption, "自定义"},
    {&scxGridCustomizationFormColumnsPageCaption, "列"},
    {&cxSGridSortColumnAsc, "升序"},
    {&cxSGridSortColumnDesc, "降序"},
    {&cxSGridClearSorting, "清除排序"},
    {&cxSGridGroupByThisField, "按照此字段分组"},
    {&cxSGridRemoveThisGroupItem, "取消按此列分组"},
    {&cxSGridGroupByBox, "显示/隐藏分组框"},
    {&cxSGridAlignmentSubMenu, "对齐方式"},
    {&cxSGridAlignLeft, "左对齐"},
    {&cxSGridAlignRight, "右对齐"},
    {&cxSGridAlignCenter, "居中"},
    {&cxSGridRemoveColumn, "删除此列"},
    {&cxSGridFieldChooser, "选择字段"},
    {&cxSGridBestFit, "适合列宽"},
    {&cxSGridBestFitAllColumns, "适合列宽 (所有列)"},
    {&cxSGridShowFooter, "脚注"},
    {&cxSGridFullExpand, "全部展开"},
    {&cxSGridFullCollapse, "全部折叠"},
    {&cxSFilterOperatorEqual, "等于"},
    {&cxSFilterOperatorNotEqual, "不等于"},
    {&cxSFilterOperatorLess, "小于"},
    {&cxSFilterOperatorLessEqual, "小于或等于"},
    {&cxSFilterOperatorGreater, "大于"},
    {&cxSFilterOperatorGreaterEqual, "大于或等于"},
    {&cxSFilterOperatorLike, "相似"},
    {&cxSFilterOperatorNotLike, "不相似"},
    {&cxSFilterOperatorBetween, "介于"},
    {&cxSFilterOperatorNotBetween, "不介于"},
    {&cxSFilterOperatorInList, "属于"},
    {&cxSFilterOperatorNotInList, "不属于"},
    {&cxSFilterOperatorIsNull, "为空"},
    {&cxSFilterOperatorIsNotNull, "不为空"},
    {&cxSFilterBoolOperatorAnd, "并且"},
    {&cxSFilterBoolOperatorOr, "或者"},
    {&cxSFilterBoolOperatorNotAnd, "非并且"},
    {&cxSFilterBoolOperatorNotOr, "非或者"},
    {&cxSFilterBoxAllCaption, "(全部)"},
    {&cxSFilterBoxCustomCaption, "(自定义...)"},
    {&cxSFilterBoxBlanksCaption, "(空白)"},
    {&cxSFilterBoxNonBlanksCaption, "(非空白)"},
    {&cxSFilterControlDialogCaption, "过滤条件设置"},
    {&cxSEditButtonOK, "确定"},
    {&cxSEditButtonCancel, "取消"},
    {&cxSDateToday, "今天"},
    {&cxSDateYesterday, "昨天"},
    {&cxSDateTomorrow, "明天"},
    {&cxSDataReadError, "输入流错误"},
    {&scxExportToExcel, "导出到Excel"},
    {&scxExportToHTML, "导出到网页"},
    {&scxExportToText, "导出到文本"},
    {&sdxBtnOK, "确定(&O)"},
    {&sdxBtnCancel, "取消"},
    {&sdxBtnPrint, "打印..."},
    {&sdxBtnClose, "关闭"},
    {&sdxPrintPreview, "打印预览"},
    {&sdxPageSetup, "页面设置"},
    {&sdxPrintDialogCaption, "打印"},
    {&sdxPrintDialogPages, "页码范围:"},
    {&sdxPrintDialogPages, "页"},
    {&sdxMenuZoom, "缩放"},
    {&sdxMenuZoom, "缩放(&Z)"},
    {&sdxHintFormatTitle, "格式化标题"},
    {&sdxHintFormatTitle, "Format Report Title"},
    {&sdxHFFunctionNamePageNumber, "Page Number"},
    {&sdxPageWidth, "页宽"},
    {&sdxWholePage, "整页"},
    {&sdxTwoPages, "两页"},
    {&sdxFirstPage, "首页"},
    {&sdxPrevPage, "上一页"},
    {&sdxNextPage, "下一页"},
    {&sdxLastPage, "末页"},
    {&sdxPortrait, "纵向"},
    {&sdxLandscape, "横向"},
    {&scxGoToDateDialogCaption, "转到日期"},
    {&scxpm60Minutes, "60 分钟(&U)"},
    {&secxYes, "是"},
    {&secxNo, "否"},
    {&scxExitConfirmation, "是否保存修改"},
    {&scxExitConfirmation, "是否保存修改"},
    {&scxCancel, "取消"},
    {&scxCancel, "取消(&C)"},
    {&scxCustomizeCaption, "Customization"},
    {&dxSBAR_LOOKUPDIALOGCAPTION, "选择值"},
    {&sdxNavBarOffice11ShowMoreButtons, "&M显示更多按钮"},
    {&SMsgDlgWarning, "告警"},
    {&SMsgDlgError, "错误"},
    {&SMsgDlgInformation, "提示"},
    {&SMsgDlgConfirm, "确认"},
    {&SMsgDlgYes, "是(&Y)"},
    {&SMsgDlgNo, "否(&N)"},
    {&SMsgDlgOK, "确定"},
    {&SMsgDlgCancel, "取消"},
    {&SMsgDlgHelp, "帮助(&H)"},
    {&SMsgDlgAbort, "取消(&A)"},
    {&SMsgDlgRetry, "重试(&R)"},
    {&SMsgDlgIgnore, "忽略(&I)"},
    {&SMsgDlgAll, "全部(&A)"},
    {&SMsgDlgNoToAll, "不全部(&o)"},
    {&SMsgDlgYesToAll, "对全部(&A)"},
    {&SMsgDlgHelpNone, "没有可用的帮助"},
    {&SMsgDlgHelpHelp, "帮助"},
};

} // namespace

// The span points straight into the static table: nothing is copied, the caller frees nothing, and
// it stays valid for the whole run. Its length follows from the array, so a row added there needs
// no change here.
std::span<const TResStringRec* const> Texts()
{
    return AllTexts;
}

namespace {

// Texts of Qt's file dialogs that its Chinese translation lacks (they moved
// to the file icon provider after the translation was made).
class TQtTextsSupplement : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No translation file is loaded into this object, so the base class would call it empty, and
    // installTranslator would then answer false and send no LanguageChange event.
    bool isEmpty() const override { return false; }
    // Qt asks its translators in turn, the last installed first, and goes on to the next as long
    // as the answer is a null string. This one is asked before the main translation, so it must
    // answer only for the texts it holds. The disambiguation and the count are ignored: a source
    // text gets the same Chinese whatever Qt passes with it.
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // The context is checked first because words as short as "File" also occur in other
        // classes, whose translations must not be replaced from here. The null check guards the
        // qstrcmp calls in the loop below.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !sourceText)
            return {};
        // The sources must equal Qt's own strings to the letter, as they are compared with case:
        // "folder" would find nothing. The "%1" has to stay in the Chinese, since Qt fills it in
        // after the lookup: with "TXT" the last row gives "TXT 文件".
        static const struct {
            const char* Source;
            const char16_t* Chinese;
        } texts[] = {
            {"Folder", u"文件夹"},
            {"Drive", u"驱动器"},
            {"File", u"文件"},
            {"%1 File", u"%1 文件"},
        };
        for (const auto& t : texts)
            if (qstrcmp(sourceText, t.Source) == 0)
                return QString::fromUtf16(t.Chinese);
        // A null string, not an empty one: an empty but non-null string would count as a
        // translation and blank the text on screen.
        return {};
    }
};

} // namespace

// Answers true when Qt's Chinese translation is in place, from this call or an earlier one, and
// false when there is no application object or the translation does not load or install.
bool InstallQtChineseTranslation()
{
    // Set only once everything has succeeded, so a call that came too early, before the
    // application object existed, can be repeated. After a success it keeps later calls from
    // stacking further translators.
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The application becomes the parent and deletes the translator at its own end; Qt does not
    // take ownership in installTranslator.
    auto* translator = new QTranslator(app);
    // Looks for qtbase_zh_CN in the translations directory of the Qt in use. The || skips the
    // installation when the loading has failed.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        // Without this, each failed attempt would leave a useless translator hanging on the
        // application until its end.
        delete translator;
        return false;
    }
    installed = translator;
    // Comes second so that it is asked first. It is reached only when the main translation is in
    // place: without that file its four texts stay untranslated too. Its result does not change
    // the answer.
    QCoreApplication::installTranslator(new TQtTextsSupplement(app));
    return true;
}

// Needs no application object, unlike the translation. It changes what a default-constructed
// QLocale gives from now on, such as "星期一" as the name of Monday; QLocale objects made earlier
// keep their own, so it belongs before the windows are created.
void InstallChineseLocale()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

// The result of the Qt part is dropped on purpose of the flow: where its file is absent, the
// program's own texts still become Chinese and only Qt's built-in ones stay as they were. The
// locale goes first so that it is already in force when installTranslator sends its LanguageChange
// event.
void SetChineseTexts()
{
    InstallChineseLocale();
    InstallQtChineseTranslation();
    EnterChineseTexts(ChineseTexts);
}

} // namespace Language_DevChinese
