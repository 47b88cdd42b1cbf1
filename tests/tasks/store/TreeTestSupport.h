#pragma once
// Helpers of the task-tree tests: the complaints of QAbstractItemModelTester
// collected instead of aborting, a tree model written as text, the lines of
// the program's log.
#include "core/AppPaths.h"
#include "ModelTestLog.h"
#include "core/FolderProjectData.h"
#include "core/ProgramFolder.h"
#include "tasks/store/DataMgr.TaskBase.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <string>

namespace TreeTestSupport {

// Texts compared as std::string, which failure messages print as text (a
// QString printer would have to be seen by every test of the binary).
inline std::string Text(const QString& text)
{
    return text.toStdString();
}
inline std::string Text(const QStringList& list)
{
    return list.join(QStringLiteral(" | ")).toStdString();
}

using TestSupport::TModelTestLog;

// The rows of a model as text: the first column per row (the account roots
// as <cloud> and <local>), children in brackets, a "+" after a node the
// expanded function says is expanded.
inline QString ModelText(const QAbstractItemModel& model, const QModelIndex& parent = {},
                        const std::function<bool(const QModelIndex&)>& expanded = {})
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString text = index.data().toString();
        if (text == CloudRootID)
            text = QStringLiteral("<cloud>");
        else if (text == LocalRootID)
            text = QStringLiteral("<local>");
        if (expanded && expanded(index))
            text += QLatin1Char('+');
        if (model.rowCount(index) > 0)
            text += QLatin1Char('(') + ModelText(model, index, expanded) + QLatin1Char(')');
        rows << text;
    }
    return rows.join(QLatin1Char(' '));
}

// The messages of Config/Daymark.log of the program folder, without their
// date and time.
inline QStringList LogMessages()
{
    QFile file(GetAppDir() + QStringLiteral("Config/Daymark.log"));
    QStringList messages;
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
        const qsizetype at = line.indexOf(QStringLiteral("  "));
        if (at >= 0)
            messages << line.mid(at + 2);
    }
    return messages;
}

// How many messages read exactly prefix + " " + a whole number + "ms".
inline int CountTimed(const QStringList& messages, const QString& prefix)
{
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                     QStringLiteral(" \\d+ms$"));
    int count = 0;
    for (const QString& message : messages)
        count += pattern.match(message).hasMatch() ? 1 : 0;
    return count;
}

// A cell of a row a task model holds; "<absent>" when it holds none.
inline QVariant CellOf(const TDataMgrTaskBase& model, bool cloudAccount, const QString& taskID, const char* column)
{
    const int slot = model.SlotOfTask(cloudAccount, taskID);
    if (slot == TMemData::NoSlot)
        return QStringLiteral("<absent>");
    const TMemData& data = *model.MemData();
    return data.SlotValue(slot, data.FieldByName(QLatin1String(column))->Index());
}

// The keys a task model holds, in its own order.
inline QStringList HeldKeysOf(const TDataMgrTaskBase& model)
{
    QStringList keys;
    const TMemData& data = *model.MemData();
    if (!data.Active())
        return keys;
    for (int slot = data.FirstSlot(); slot != TMemData::NoSlot; slot = data.NextSlot(slot))
        keys << data.SlotValue(slot, model.FTaskID->Index()).toString();
    return keys;
}

// The same sorted and joined by blanks, for comparing sets of rows.
inline std::string SortedHeldKeys(const TDataMgrTaskBase& model)
{
    QStringList keys = HeldKeysOf(model);
    keys.sort();
    return Text(keys.join(QLatin1Char(' ')));
}

} // namespace TreeTestSupport
