#pragma once
// TTaskCellDelegate: the cells of a task list that differ from plain text.
//
// - The status, quadrant and flag cells edit through a choice list (the six
//   statuses by their descriptions, the five quadrants, no/yes), as wide as
//   its longest choice however narrow the column (to the left where the
//   view ends). A list left on the cell's value, or on nothing (a null
//   value), writes nothing.
// - The typed cells: the duration and reminder lead cells (时长, 提前提醒)
//   edit the bare number of minutes (empty for none) and read what is
//   typed as the program writes durations ("2小时", "1天21小时", "25分", the
//   number, TPublicFunc::ParseEstimatedTime); the completion cell (完成率)
//   edits the rate and reads it as the editors do (0 to 100,
//   TTaskEditForm::ReadPercent). A minutes editor is as wide as the
//   column's presets and what is typed (wider than a narrow column, to the
//   left where the view ends). A text these do not read writes nothing; it
//   is refused as every typed box refuses its text (TTypedText): Enter,
//   Tab, Shift+Tab, Up, Down, Page Up or Page Down tells why (no duration,
//   no time to remind before, longer than the longest one, no rate) and
//   the editor stays open with the text selected, to be mended or typed
//   over (Esc leaves the cell as it was); the message box taking the focus
//   ends no edit. An edit ended otherwise (a click elsewhere, EndEdit,
//   another window taking the focus) with a text not yet read is told once
//   it has closed (and once no other window holds the user), the cell
//   keeping its value; the cell then opens again on the refused text,
//   selected, its row current and alone selected (a click on another row
//   moves nothing), while the row is still listed and the list in sight
//   (TListDelegate::KeepTypedText). A text already refused and told closes
//   with the edit, untold again. Emptying the cell writes 0 unless it held none.
// - The date cells (every date-time field: 开始时间, 预计完成时间, 完成时间…)
//   are typed cells too: they show the date as the list does and read what
//   is typed or pasted as the date box does (DateCell: "2026-12-22",
//   "2026/12/22 9:30"), telling its refusal in its words. A date alone
//   keeps the time of day the cell held; an emptied cell holds no date.
// - The completion cell ("完成率") is drawn as a progress bar with the
//   percentage on it; a group row keeps its text.
// - A blank subject (spaces typed over the whole subject, however the
//   edit ends) writes nothing: the cell keeps its subject, and a row made
//   to be typed into and left blank goes as one left empty does.
// - A cell the list refuses (SetCellEditable) opens no editor.
// - A status chosen in the cell goes to SetStatusEdit's command when one is
//   set (the list's status command, with its guard), otherwise into the
//   model like any other cell.
// - A folder row (SetFolderStatus) shows its status as none, as a task
//   list shows every folder: its cell offers the folder's own two
//   statuses (进行中, 已完成) instead, holds the folder's as stored, and a
//   choice goes to the hook's Write.
// - A click on a row's ✓ (or Space on it) that ticks a row whose
//   completion carries down to open sub-items asks first how many it
//   completes with it (TTaskListGuard::AllowTick); No leaves it unticked.
// - EndEdit stores and closes the open editor, as Enter in it would.
//
// Main thread only.
#include "forms/ListView.h"
#include "forms/TypedText.h"
#include "tasks/store/DataMgr.TaskDefine.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TMemDataModel;

class TTaskCellDelegate : public TListDelegate {
    Q_OBJECT
public:
    using TCellEditable = std::function<bool(const QModelIndex& index, const QString& fieldName)>;
    using TStatusEdit = std::function<void(const QModelIndex& index, TProjectTaskStatus status)>;
    struct TFolderStatus {
        // The stored status of a folder row; nullopt for any other row.
        std::function<std::optional<int>(const QModelIndex& index)> Read;
        std::function<void(const QModelIndex& index, int status)> Write;
    };

    // The view's columns are the data model's.
    TTaskCellDelegate(TListView* view, TMemDataModel* dataModel);

    void SetCellEditable(TCellEditable editable) { FCellEditable = std::move(editable); }
    void SetStatusEdit(TStatusEdit edit) { FStatusEdit = std::move(edit); }
    void SetFolderStatus(TFolderStatus status) { FFolderStatus = std::move(status); }

    // The value and text of each choice of a coded column; empty for other
    // fields.
    static std::vector<std::pair<int, QString>> ChoicesOf(const QString& fieldName);
    // Whether the field holds minutes edited as a duration.
    static bool IsMinutesField(const QString& fieldName);
    // Whether the field is a typed cell (minutes or the completion rate).
    static bool IsTypedField(const QString& fieldName);

    // Whether the cell holds a date (a date-time field of the model).
    bool IsDateCell(const QModelIndex& index) const;

    // False when no editor of the view's current cell is open.
    bool EndEdit();
    QWidget* Editor() const { return FEditor; }
    // The field of a view column; empty out of range.
    QString FieldOf(const QModelIndex& index) const;
    bool CanEdit(const QModelIndex& index) const override;
    bool EndTyping() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    // Reads the text of a typed cell's editor as Enter does: false when it
    // is refused (told, the edit staying open on it); true for a text read,
    // nothing typed, or any other editor.
    bool EndTypedText(QObject* AEditor);

private:
    // The value of a typed cell's text; nullopt when it does not read.
    static std::optional<int> ReadTyped(const QString& AFieldName, const QString& AText);
    static QString RefusalOf(const QString& AFieldName, const QString& AText);
    // Whether the event turns the cell's check box on, as the base class
    // would take it.
    bool Ticks(QEvent* event, const QAbstractItemModel* model, const QStyleOptionViewItem& option,
               const QModelIndex& index) const;
    // A typed cell's editor as wide as the column's presets and its text, a
    // choice list as its longest choice.
    void FitEditor(QWidget* AEditor) const;

    TListView* FView;
    TMemDataModel* FDataModel;
    TCellEditable FCellEditable;
    TFolderStatus FFolderStatus;
    TStatusEdit FStatusEdit;
    mutable QPointer<QWidget> FEditor;
    mutable QPointer<QLineEdit> FTypedEditor;
    mutable QString FTypedField;
    mutable bool FTypedDate = false; // the typed cell holds a date
    // The typed cell's text: read, refused and told.
    mutable TTypedText FTyped;
};
