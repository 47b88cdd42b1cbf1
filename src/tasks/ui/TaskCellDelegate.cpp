#include "tasks/ui/TaskCellDelegate.h"

#include "core/Common.PublicFunc.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_DataDefine.h"
#include "core/ListPresenter.h"
#include "forms/DateCell.h"
#include "forms/GuardedCommand.h"
#include "forms/TypedComboBox.h"
#include "platform/MemDataModel.h"
#include "tasks/store/TaskEditForm.h"
#include "tasks/ui/TaskListGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

namespace {

// Where a minutes editor keeps the rectangle of its cell.
const char* const CellRectProperty = "daymarkCellRect";

// A subject of nothing but blanks (the ideographic space of a Chinese
// input method too).
bool IsBlankSubject(const QString& AText)
{
    return IsBlankStr(AText) || AText.trimmed().isEmpty();
}

} // namespace

TTaskCellDelegate::TTaskCellDelegate(TListView* view, TMemDataModel* dataModel)
    : TListDelegate(view),
      FView(view),
      FDataModel(dataModel),
      // A refusal told once the edit closed has no editor to go back to.
      FTyped(view, {
                       .Text = [this] { return FTypedEditor ? FTypedEditor->text() : QString(); },
                       .Read =
                           [this](const QString& AText) {
                               return FTypedDate ? DateCell::Read(AText).Kind != TDateEdit::TRead::Wrong
                                                 : ReadTyped(FTypedField, AText).has_value();
                           },
                       .Refusal =
                           [this](const QString& AText) {
                               return FTypedDate ? DateCell::Read(AText).Refusal : RefusalOf(FTypedField, AText);
                           },
                       .Refused = {},
                       .Keep = [this] { KeepTypedText(FTypedEditor, FTyped); },
                       // A text closed with its edit is no more.
                       .Holds = [this] { return FTypedEditor && FTypedEditor->isVisible(); },
                   })
{
}

std::vector<std::pair<int, QString>> TTaskCellDelegate::ChoicesOf(const QString& fieldName)
{
    std::vector<std::pair<int, QString>> choices;
    if (fieldName == QLatin1String("Status")) {
        for (int s = tstNoBegin; s <= tstCancel; ++s)
            choices.emplace_back(s, TLanguageCtrDataDefine::GetStatusStr(TProjectTaskStatus(s)));
    } else if (fieldName == QLatin1String("Quadrant")) {
        for (int q = qudNone; q <= 4; ++q)
            choices.emplace_back(q, TLanguageCtrDataDefine::GetQuadrantStr(TQuadrant(q)));
    } else if (fieldName == QLatin1String("Flagging")) {
        choices.emplace_back(0, QString::fromUtf8("否"));
        choices.emplace_back(1, QString::fromUtf8("是"));
    }
    return choices;
}

bool TTaskCellDelegate::IsMinutesField(const QString& fieldName)
{
    return fieldName == QLatin1String("EstimatedTime") || fieldName == QLatin1String("PreRemindMinute");
}

bool TTaskCellDelegate::IsTypedField(const QString& fieldName)
{
    return IsMinutesField(fieldName) || fieldName == QLatin1String("CompletedPercent");
}

std::optional<int> TTaskCellDelegate::ReadTyped(const QString& AFieldName, const QString& AText)
{
    if (AFieldName == QLatin1String("CompletedPercent"))
        return TTaskEditForm::ReadPercent(AText);
    return TPublicFunc::ParseEstimatedTime(AText);
}

QString TTaskCellDelegate::RefusalOf(const QString& AFieldName, const QString& AText)
{
    if (AFieldName == QLatin1String("CompletedPercent"))
        return TTaskEditForm::PercentRefusalText(AText);
    return TMinutesComboBox::RefusalText(AText, AFieldName == QLatin1String("PreRemindMinute")
                                                    ? TMinutesComboBox::TKind::PreRemind
                                                    : TMinutesComboBox::TKind::Duration);
}

namespace {

// A folder row's stored status when the cell is its status cell.
std::optional<int> FolderStatusOf(const TTaskCellDelegate::TFolderStatus& AFolderStatus, const QString& AField,
                                  const QModelIndex& AIndex)
{
    if (!AFolderStatus.Read || AField != QLatin1String("Status"))
        return std::nullopt;
    return AFolderStatus.Read(AIndex);
}

} // namespace

bool TTaskCellDelegate::CanEdit(const QModelIndex& index) const
{
    return !FView->IsGroupRow(index) && (!FCellEditable || FCellEditable(index, FieldOf(index)));
}

bool TTaskCellDelegate::IsDateCell(const QModelIndex& index) const
{
    const TMemField* field = FDataModel ? FDataModel->FieldOfColumn(index.column()) : nullptr;
    return field && (field->DataType() == ftDateTime || field->DataType() == ftDate);
}

QString TTaskCellDelegate::FieldOf(const QModelIndex& index) const
{
    const TMemField* field = FDataModel ? FDataModel->FieldOfColumn(index.column()) : nullptr;
    return field ? field->FieldName() : QString();
}

QWidget* TTaskCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const QString field = FieldOf(index);
    if (!CanEdit(index))
        return nullptr;
    const bool date = IsDateCell(index);
    if (date || IsTypedField(field)) {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        FEditor = line;
        FTypedEditor = line;
        FTypedField = field;
        FTypedDate = date;
        FTyped.Shown();
        // As wide as what is typed into it, however narrow the column.
        connect(line, &QLineEdit::textChanged, this, [this, line] { FitEditor(line); });
        connect(line, &QLineEdit::textEdited, this, [this] { FTyped.Edited(); });
        return line;
    }
    auto choices = ChoicesOf(field);
    if (FolderStatusOf(FFolderStatus, FieldOf(index), index)) {
        choices.clear();
        for (const int status : {int(tstNoBegin), int(tstCompleted)})
            choices.emplace_back(status, TLanguageCtrDataDefine::GetFolderStatusStr(status));
    }
    if (choices.empty()) {
        FEditor = TListDelegate::createEditor(parent, option, index);
        return FEditor;
    }
    auto* combo = new QComboBox(parent);
    for (const auto& [value, text] : choices)
        combo->addItem(text, value);
    // As wide as its longest choice (sizeHint), however narrow the column.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FEditor = combo;
    return combo;
}

bool TTaskCellDelegate::EndEdit()
{
    // Only the editor the view holds for its current cell.
    if (!FEditor || !FView->Editing() || FView->indexWidget(FView->currentIndex()) != FEditor)
        return false;
    QWidget* editor = FEditor;
    FEditor = nullptr;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void TTaskCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    TListDelegate::updateEditorGeometry(editor, option, index);
    if (editor == FTypedEditor || qobject_cast<QComboBox*>(editor)) {
        editor->setProperty(CellRectProperty, editor->geometry());
        FitEditor(editor);
    }
}

void TTaskCellDelegate::FitEditor(QWidget* AEditor) const
{
    const QRect cell = AEditor->property(CellRectProperty).toRect();
    if (!cell.isValid())
        return;
    int wanted = 0;
    if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
        // Every choice whole, with the arrow.
        wanted = combo->sizeHint().width();
    } else if (auto* line = qobject_cast<QLineEdit*>(AEditor)) {
        // A minutes editor: the widest of the presets of the column, a long
        // duration as the program writes it, and what is typed, with the
        // caret's room; a rate: what is typed.
        QStringList texts{line->text()};
        if (FTypedDate && line == FTypedEditor)
            texts << QStringLiteral("2026-12-22 23:59");
        else if (IsMinutesField(FTypedField)) {
            texts << TTaskEditForm::MinutesDisplay(2700);
            const bool preRemind = FTypedField == QLatin1String("PreRemindMinute");
            for (const TMinutePreset& preset :
                 preRemind ? TTaskEditForm::PreRemindPresets() : TTaskEditForm::DurationPresets())
                texts << preset.Text;
        }
        const QFontMetrics metrics(line->font());
        int text = 0;
        for (const QString& t : texts)
            text = std::max(text, metrics.horizontalAdvance(t));
        const QMargins margins = line->textMargins() + line->contentsMargins();
        wanted = text + margins.left() + margins.right() + 2 * metrics.averageCharWidth();
    }
    const int viewport = FView->viewport()->width();
    int width = std::max(cell.width(), wanted);
    width = std::min(width, std::max(cell.width(), viewport));
    // Widened to the right, or to the left where the view ends.
    int x = cell.x();
    if (x + width > viewport)
        x = std::max(0, viewport - width);
    AEditor->setGeometry(x, cell.y(), width, cell.height());
}

bool TTaskCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (object && object == FTypedEditor && HoldTypedEdit(event, FTyped))
        return true;
    return TListDelegate::eventFilter(object, event);
}

bool TTaskCellDelegate::EndTyping()
{
    if (FTypedEditor && FTypedEditor->isVisible() && !FTyped.End(false))
        return false;
    // What it reads is stored now, as Enter stores it.
    EndEdit();
    return true;
}

bool TTaskCellDelegate::EndTypedText(QObject* AEditor)
{
    return AEditor != FTypedEditor || !FTypedEditor || FTyped.End(false);
}

void TTaskCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (editor == FTypedEditor && FTypedDate) {
        // The date as the list shows it, its time of day unless midnight.
        FTyped.Shown();
        FTypedEditor->setText(DateCell::Text(index.data(Qt::EditRole)));
        return;
    }
    if (IsTypedField(FieldOf(index))) {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // The cell's value replaces what was typed.
            if (line == FTypedEditor)
                FTyped.Shown();
            const QVariant value = index.data(Qt::EditRole);
            const bool held = value.isValid() && !value.isNull();
            if (IsMinutesField(FieldOf(index))) {
                const int minutes = held ? value.toInt() : 0;
                line->setText(minutes >= 1 ? QString::number(minutes) : QString());
            } else {
                line->setText(held ? QString::number(value.toInt()) : QString());
            }
            return;
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (const std::optional<int> folder = FolderStatusOf(FFolderStatus, FieldOf(index), index)) {
            // A folder that is not completed is in progress.
            combo->setCurrentIndex(combo->findData(*folder == tstCompleted ? int(tstCompleted) : int(tstNoBegin)));
            return;
        }
        const QVariant value = index.data(Qt::EditRole);
        // A null value selects nothing.
        combo->setCurrentIndex(value.isNull() || !value.isValid() ? -1 : combo->findData(value.toInt()));
        return;
    }
    TListDelegate::setEditorData(editor, index);
}

void TTaskCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QString field = FieldOf(index);
    if (editor == FTypedEditor && FTypedDate) {
        // A text not read yet is refused once the edit has closed, and
        // kept in the cell opened anew; one refused already was told.
        if (!FTyped.End(true)) {
            if (FTyped.Waiting())
                KeepRefusedCell(index, FTypedEditor->text());
            return;
        }
        if (const std::optional<QVariant> value =
                DateCell::Value(DateCell::Read(FTypedEditor->text()), index.data(Qt::EditRole)))
            model->setData(index, *value, Qt::EditRole);
        return;
    }
    if (IsTypedField(field)) {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // A text not read yet is refused once the edit has closed, not
            // in the middle of it, and kept in the cell opened anew; one
            // refused already was told.
            if (line == FTypedEditor && !FTyped.End(true)) {
                if (FTyped.Waiting())
                    KeepRefusedCell(index, line->text());
                return;
            }
            const std::optional<int> value = ReadTyped(field, line->text());
            if (!value)
                return;
            const QVariant old = index.data(Qt::EditRole);
            const bool wasHeld = old.isValid() && !old.isNull();
            const int held = wasHeld ? old.toInt() : 0;
            // Nothing typed into a cell without a duration (a rate)
            // changes nothing.
            if (*value == held || (*value == 0 && (IsMinutesField(field) ? held < 1 : !wasHeld)))
                return;
            model->setData(index, *value, Qt::EditRole);
            return;
        }
    }
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) {
        // A cell left as it was is no edit: nothing is written.
        const QMetaProperty user = editor->metaObject()->userProperty();
        if (user.isValid() && user.read(editor) == index.data(Qt::EditRole))
            return;
        // Nor is a blank subject (a space typed over the whole subject): the
        // cell keeps its subject, and a row made to be typed into and left
        // blank goes.
        if (field == QLatin1String("Subject") && user.isValid() && IsBlankSubject(user.read(editor).toString()))
            return;
        TListDelegate::setModelData(editor, model, index);
        return;
    }
    if (const std::optional<int> folder = FolderStatusOf(FFolderStatus, FieldOf(index), index)) {
        const int chosen = combo->currentData().toInt();
        if (combo->currentIndex() >= 0 && chosen != (*folder == tstCompleted ? int(tstCompleted) : int(tstNoBegin)) &&
            FFolderStatus.Write)
            FFolderStatus.Write(index, chosen);
        return;
    }
    const QVariant old = index.data(Qt::EditRole);
    if (combo->currentIndex() < 0 || (!old.isNull() && old.isValid() && old.toInt() == combo->currentData().toInt()))
        return;
    if (FStatusEdit && FieldOf(index) == QLatin1String("Status")) {
        FStatusEdit(index, TProjectTaskStatus(combo->currentData().toInt()));
        return;
    }
    model->setData(index, combo->currentData(), Qt::EditRole);
}

bool TTaskCellDelegate::Ticks(QEvent* event, const QAbstractItemModel* model, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !(option.state & QStyle::State_Enabled))
        return false;
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid() || state.toInt() != Qt::Unchecked)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, option.widget);
    return mouse->button() == Qt::LeftButton && box.contains(mouse->position().toPoint());
}

bool TTaskCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (Ticks(event, model, option, index) && FDataModel && FDataModel->MemData()) {
        const auto* presenter = qobject_cast<const TListPresenter*>(index.model());
        const TMemData& data = *FDataModel->MemData();
        const TMemField* key = data.FindField(QStringLiteral("TaskID"));
        const TMemField* account = data.FindField(QStringLiteral("CloudAccount"));
        const int slot = presenter ? presenter->SlotOfIndex(index) : TMemData::NoSlot;
        if (key && account && slot != TMemData::NoSlot) {
            const TTaskRowRef row{data.SlotValue(slot, account->Index()).toBool(),
                                  data.SlotValue(slot, key->Index()).toString()};
            bool allowed = false;
            // A failure to read is told as every command's; nothing is ticked.
            if (!RunGuarded(FView, [&] { allowed = TTaskListGuard::AllowTick(FView, row); }) || !allowed)
                return true;
        }
    }
    return TListDelegate::editorEvent(event, model, option, index);
}

void TTaskCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (FieldOf(index) != QLatin1String("CompletedPercent") || FView->IsGroupRow(index)) {
        TListDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    // The bar on the list's ground, its done part a light tint of the
    // selection colour, the digits over all of it in the list's text
    // colour: each digit stands out whole from what lies under it, in a
    // selected row too, whatever the skin (a style's bar paints light
    // digits on its fill and dark ones beside it, cutting a digit on the
    // fill's edge in two).
    const QPalette palette = FView->palette();
    const int percent = std::clamp(index.data(Qt::EditRole).toInt(), 0, 100);
    const QRect frame = option.rect.adjusted(2, 3, -3, -4);
    if (frame.width() < 4 || frame.height() < 4) {
        PaintGridLines(painter, option);
        return;
    }
    const QRect inside = frame.adjusted(1, 1, 0, 0);
    QRect done = inside;
    done.setWidth(inside.width() * percent / 100);
    const QColor ground = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    const auto mix = [](int a, int b) { return (a * 35 + b * 65) / 100; };
    const QColor tint(mix(highlight.red(), ground.red()), mix(highlight.green(), ground.green()),
                      mix(highlight.blue(), ground.blue()));
    painter->save();
    painter->setPen(palette.color(QPalette::Mid));
    painter->setBrush(ground);
    painter->drawRect(frame);
    painter->fillRect(done, tint);
    QFont font = option.font;
    font.setStrikeOut(false);
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(inside, Qt::AlignCenter, QString::number(percent) + QLatin1Char('%'));
    painter->restore();
    PaintGridLines(painter, option);
}
