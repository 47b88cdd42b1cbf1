#pragma once
// The conflicts a synchronisation noted (CloudSync.Conflicts.h) as the user
// reads them in the window 同步冲突, one line a note of the cloud account's
// databases and the configuration database, the newest first:
// - the record, as the windows name it ("任务“写报告”", "联系人“王小明”",
//   "情景“办公室”"); one no longer held here is named by its kind
//   ("任务（本机已没有这条记录）");
// - the field, by the caption the windows give its column ("主题",
//   "完成时间"; a contact field by the caption the contact options give it);
// - the value held here now (the one kept, unless the user changed it since)
//   and the other installation's value, each as the windows show such a
//   value: a date as the program writes dates, a kind, a status or a
//   quadrant by its word, DeleteFlag as 未删除, 在回收站 or 已删除, a flag as
//   是 or 否, minutes as 分/小时/天, a key by the record it names, an HTML
//   body as its text, a picture as 图片 and other binary content as
//   （二进制内容）, each with its size ("图片（2.0 KB）"), nothing as （空）;
// - when the synchronisation met it.
// Texts may be long (a document's body): the window shortens them.
//
// No widget; the thread of the connections it is given.
#include "sync/CloudSync.Table.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace Platform {
class TSqlDatabase;
}

namespace CloudSyncConflictNotes {

// The connection of each database the notes are read from; null for one
// that is not open.
using TConnections = std::function<Platform::TSqlDatabase*(TCloudSyncDatabase)>;

// The databases whose rows go to the cloud, in the order they are listed.
const QList<TCloudSyncDatabase>& Databases();

struct TNote {
    TCloudSyncDatabase Database = TCloudSyncDatabase::CloudTask;
    qint64 Id = 0;
    QString Table;
    QString Column;
    QString RowKey;
    QString Record;
    QString Field;
    QString Here;
    QString Other;
    QString When;
    qint64 At = 0;
};

// Every note, the newest first.
QList<TNote> Read(const TConnections& connections);
// How many notes there are.
int Count(const TConnections& connections);

// The caption of a column of a synchronised table; config: the
// configuration database (the contact options' captions), or null.
QString FieldCaption(const QString& table, const QString& column, Platform::TSqlDatabase* config = nullptr);
// A stored value of the column as the windows show it; the connections
// name the records a key refers to.
QString ValueText(const TConnections& connections, const QString& table, const QString& column, const QVariant& value);
// The record of the row whose own key is rowKey.
QString RecordText(Platform::TSqlDatabase& db, const QString& table, const QString& rowKey);
// Stored seconds of local time as the program writes a date and time.
QString WhenText(qint64 seconds);

// At most chars characters of the text on one line (line breaks as
// spaces), with "…" where it was cut.
QString Shortened(const QString& text, int chars);

} // namespace CloudSyncConflictNotes
