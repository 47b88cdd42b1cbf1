/*
 * Builds column descriptions for lists of task rows. Each builder starts from Column, which sets
 * name, field, caption and width, and then adds what its field needs: functions from cell value to
 * text or picture, or flags such as read-only. Those functions capture nothing, so the columns may
 * outlive the object that made them. Pictures are looked up when a cell asks for one, not when its
 * column is built.
 */
#include "tasks/ui/TaskListColumns.h"

#include "core/Common.PublicFunc.h"
#include "core/Utf8Text.h"
#include "core/texts/LanguageCtr_DataDefine.h"
QIcon TTaskListColumns::Picture(const TImageList TDMIcon::*list, int index)
{
    // The list is chosen by member pointer, so one null check serves every icon list; without
    // icons the cell gets an empty icon.
    const TDMIcon* icons = DMIcon();
    return icons ? (icons->*list).Icon(index) : QIcon();
}

TListColumn TTaskListColumns::Column(const char* field, const char* caption, int width) const
{
    TListColumn c;
    // Prefix "col" and field "Status" give the name "colStatus", while the field name stays
    // "Status". The prefix is held as a bare pointer, so its text must outlive this object.
    c.Name = QLatin1String(FPrefix) + QLatin1String(field);
    c.FieldName = QLatin1String(field);
    c.Caption = U(caption);
    c.Width = width;
    return c;
}

void TTaskListColumns::AddColumns(std::vector<TListColumn>& columns, std::initializer_list<TPlain> plain) const
{
    for (const TPlain& p : plain)
        columns.push_back(Column(p.Field, p.Caption, p.Width));
}

TListColumn TTaskListColumns::Minutes(const char* field, const char* caption, int width) const
{
    TListColumn c = Column(field, caption, width);
    c.DisplayText = [](const QVariant& v) {
        // Zero is not filtered out: it goes on to the formatter like a positive number.
        if (!v.isValid() || v.isNull() || v.toInt() < 0)
            return QString();
        return TPublicFunc::GetEstimatedTimeDisplay(v.toInt());
    };
    return c;
}

TListColumn TTaskListColumns::Kind(int width) const
{
    TListColumn c = Column("GTDType", "类型", width);
    c.ReadOnly = true;
    c.DisplayText = [](const QVariant& v) {
        return v.isNull() ? QString() : TLanguageCtrDataDefine::GetGTDTypeStr(TGTDType(v.toInt()));
    };
    return c;
}

TListColumn TTaskListColumns::Status(int width) const
{
    TListColumn c = Column("Status", "状态", width);
    c.DisplayText = [](const QVariant& v) {
        return v.isNull() ? QString() : TLanguageCtrDataDefine::GetStatusStr(TProjectTaskStatus(v.toInt()));
    };
    return c;
}

TListColumn TTaskListColumns::Flag(int width) const
{
    TListColumn c = Column("Flagging", "旗标", width);
    c.ImageOnly = true;
    // NULL converts to 0 and so shows picture 0, as an unset flag does; every other non-zero
    // number shows picture 1.
    c.Image = [](const QVariant& v) { return Picture(&TDMIcon::imgFlagging, v.toInt() ? 1 : 0); };
    return c;
}

TListColumn TTaskListColumns::Quadrant(int width) const
{
    TListColumn c = Column("Quadrant", "轻重缓急", width);
    c.ImageOnly = true;
    c.Image = [](const QVariant& v) {
        const int q = v.toInt();
        // Values count from 1 and pictures from 0: quadrant 4 takes picture 3, while NULL, 0 or 5
        // gives no picture.
        return q >= 1 && q <= 4 ? Picture(&TDMIcon::imgQuadrant, q - 1) : QIcon();
    };
    c.DisplayText = [](const QVariant& v) {
        return v.isNull() ? QString() : TLanguageCtrDataDefine::GetQuadrantStr(TQuadrant(v.toInt()));
    };
    return c;
}

TListColumn TTaskListColumns::Deline(int width) const
{
    TListColumn c = Column("Deline", "截止日期", width);
    c.ReadOnly = true;
    c.DisplayText = [](const QVariant& v) {
        return v.isNull() ? QString() : TLanguageCtrDataDefine::GetDelineStr(v.toInt());
    };
    return c;
}

void TTaskListColumns::AddKeyColumns(std::vector<TListColumn>& columns, int width, bool readOnly) const
{
    for (const char* key : {"TaskID", "OrderIndex", "CloudAccount", "ParentID"}) {
        TListColumn c = Column(key, "", width);
        c.Visible = false;
        c.Customizable = false;
        c.ReadOnly = readOnly;
        columns.push_back(c);
    }
}
