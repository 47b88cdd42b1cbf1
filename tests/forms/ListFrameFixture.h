#pragma once
// A small task list for the grid and tree-list frame tests: the dataset,
// the columns a frame declares over it, and helpers to read a view.
#include "core/ListPresenter.h"
#include "ModelTestLog.h"
#include "platform/MemData.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHeaderView>
#include <QTreeView>

#include <ostream>
#include <vector>

namespace ListFrameFixture {

using TestSupport::TModelTestLog;

// TaskID (key), Subject, Context, Quadrant, Completed, StartDT, Remark,
// ParentID, and CloudAccount, which no column shows.
struct TTasks {
    TMemData Data;
    TTasks()
    {
        Data.AddField("TaskID", ftString, 36);
        Data.AddField("Subject", ftWideMemo);
        Data.AddField("Context", ftString, 50);
        Data.AddField("Quadrant", ftInteger);
        Data.AddField("Completed", ftBoolean);
        Data.AddField("StartDT", ftDateTime);
        Data.AddField("Remark", ftWideMemo);
        Data.AddField("ParentID", ftString, 36);
        Data.AddField("CloudAccount", ftBoolean);
        Data.SetKeyFields({"TaskID"});
        Data.Open();
    }
    void Add(const QString& id, const QString& subject, const QVariant& context, int quadrant, bool completed = false,
             const QDateTime& start = {}, const QString& remark = {}, const QString& parent = {})
    {
        Data.Append();
        Data.FieldByName("TaskID")->SetAsString(id);
        Data.FieldByName("Subject")->SetAsString(subject);
        Data.FieldByName("Context")->SetValue(context);
        Data.FieldByName("Quadrant")->SetAsInteger(quadrant);
        Data.FieldByName("Completed")->SetAsBoolean(completed);
        if (start.isValid())
            Data.FieldByName("StartDT")->SetAsDateTime(start);
        Data.FieldByName("Remark")->SetAsString(remark);
        if (!parent.isEmpty())
            Data.FieldByName("ParentID")->SetAsString(parent);
        Data.FieldByName("CloudAccount")->SetAsBoolean(true);
        Data.Post();
    }
    void Edit(const QString& id, const char* field, const QVariant& value)
    {
        if (!Data.Locate("TaskID", id))
            return;
        Data.Edit();
        Data.FieldByName(field)->SetValue(value);
        Data.Post();
    }
    void Delete(const QString& id)
    {
        if (Data.Locate("TaskID", id))
            Data.Delete();
    }
    QVariant Value(const QString& id, const char* field)
    {
        return Data.Locate("TaskID", id) ? Data.FieldByName(field)->Value() : QVariant();
    }
};

inline QString QuadrantText(const QVariant& v)
{
    static const char* const names[] = {"无", "重要且紧急", "重要不紧急", "紧急不重要", "不重要不紧急"};
    const int q = v.toInt();
    return q >= 0 && q <= 4 ? QString::fromUtf8(names[q]) : QString();
}

inline std::vector<TListColumn> Columns()
{
    std::vector<TListColumn> columns;
    auto add = [&](const char* name, const char* field, const char* caption, int width) -> TListColumn& {
        TListColumn c;
        c.Name = QString::fromLatin1(name);
        c.FieldName = QString::fromLatin1(field);
        c.Caption = QString::fromUtf8(caption);
        c.Width = width;
        columns.push_back(c);
        return columns.back();
    };
    add("colSubject", "Subject", "主题", 80);
    add("colCompleted", "Completed", "", 26).CheckBox = true;
    add("colContext", "Context", "情景", 80);
    add("colQuadrant", "Quadrant", "轻重缓急", 60).DisplayText = QuadrantText;
    add("colStartDT", "StartDT", "开始时间", 120);
    add("colRemark", "Remark", "备注", 80);
    TListColumn& id = add("colTaskID", "TaskID", "", 80);
    id.Visible = false;
    id.Customizable = false;
    return columns;
}

// The rows of a view as texts: a group row as "[caption]", a data row as
// its cells in the header's visual order (visible columns only; a checked
// box as "√"), children
// indented by two blanks per level; every row, expanded or not.
inline void CollectRows(const QTreeView& view, const QModelIndex& parent, int level, QStringList& out)
{
    const QAbstractItemModel& model = *view.model();
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString line(2 * level, QLatin1Char(' '));
        if (index.data(TListPresenter::LevelRole).toInt() >= 0) {
            line += "[" + index.data().toString() + "]";
        } else {
            QStringList cells;
            for (int visual = 0; visual < view.header()->count(); ++visual) {
                const int section = view.header()->logicalIndex(visual);
                if (view.header()->isSectionHidden(section))
                    continue;
                const QModelIndex cell = model.index(row, section, parent);
                const QVariant check = cell.data(Qt::CheckStateRole);
                cells << (check.isValid() ? (check.toInt() == Qt::Checked ? QString::fromUtf8("\u221A") : QString())
                                          : cell.data().toString());
            }
            line += cells.join('|');
        }
        out << line;
        CollectRows(view, index, level + 1, out);
    }
}

inline QStringList ViewRows(const QTreeView& view)
{
    QStringList rows;
    CollectRows(view, {}, 0, rows);
    return rows;
}

} // namespace ListFrameFixture
