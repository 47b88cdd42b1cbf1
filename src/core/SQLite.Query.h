#pragma once
// The result of one statement run through a database module: column names
// and rows read in full, with a cursor over them. Table classes keep one
// query and reopen it for every read.
//
// Field handles
// - A field (TSQLiteFieldPtr) belongs to one open of the query: field
//   objects are made anew at every open, so a column that an older database
//   lacks has no field (FindField gives nullptr).
// - A handle stays safe to hold after its query was closed or reopened (the
//   object is shared), but it has gone stale: every read raises TSqlError
//   naming the field instead of reading another result's rows.
//
// Blob columns
// - Values of columns declared BLOB are copied only when the query is
//   opened with TSQLiteBlobs::Read. Otherwise such a value is recorded
//   without its bytes: IsNull() still tells whether there is one, and any
//   read of it raises, naming the column.
#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

class TSQLiteQuery;

// The lenient conversions of stored values, as every reader of the
// databases needs them: NULL gives 0 or the empty text, never an error; a
// number stored as text by an older version ("12.0") reads as that number.
bool StoredIsNull(const QVariant& value);
qint64 StoredAsLargeInt(const QVariant& value);
QString StoredAsString(const QVariant& value);

class TSQLiteField;
using TSQLiteFieldPtr = std::shared_ptr<TSQLiteField>;

// Whether an open copies the bytes of blob columns.
enum class TSQLiteBlobs { Skip, Read };

// Stands in a row for a blob value whose bytes were not read.
struct TSQLiteUnreadBlob {
    qint64 Size = 0;
};
Q_DECLARE_METATYPE(TSQLiteUnreadBlob)

class TSQLiteField {
public:
    TSQLiteField(const TSQLiteQuery& query, int index, const QString& name)
        : FQuery(&query), FIndex(index), FName(name) {}

    QString FieldName() const { return FName; }
    int Index() const { return FIndex; }
    // True once the query this field was made for was closed or reopened.
    bool IsStale() const { return FQuery == nullptr; }

    // The value of the current row; an invalid QVariant for NULL or when the
    // query has no current row. Raises when stale or when the value is a
    // blob that was not read.
    QVariant Value() const;
    bool IsNull() const;
    // NULL converts to the empty text, 0 or false, never to an error.
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;

private:
    friend class TSQLiteQuery;
    QVariant Cell() const;
    const TSQLiteQuery* FQuery;
    int FIndex;
    QString FName;
    QString FSql;
};

class TSQLiteQuery {
public:
    TSQLiteQuery() = default;
    ~TSQLiteQuery();
    TSQLiteQuery(const TSQLiteQuery&) = delete;
    TSQLiteQuery& operator=(const TSQLiteQuery&) = delete;

    QString SQL() const { return FSql; }
    bool Active() const { return FActive; }
    // Drops the rows; every field handed out goes stale.
    void Close();

    int RecordCount() const { return static_cast<int>(FRows.size()); }
    bool IsEmpty() const { return FRows.empty(); }
    // Cursor: starts on the first row after an open.
    void First() { FRecNo = 0; }
    void Next() { if (FRecNo < RecordCount()) ++FRecNo; }
    bool Eof() const { return FRecNo >= RecordCount(); }
    int RecNo() const { return FRecNo; }

    QStringList FieldNames() const { return FNames; }
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TSQLiteFieldPtr Field(int i) const { return FFields.at(static_cast<size_t>(i)); }
    // Case-insensitive look-up by column name; nullptr when absent.
    TSQLiteFieldPtr FindField(const QString& name) const;
    // As FindField, but a missing column raises std::out_of_range.
    TSQLiteFieldPtr FieldByName(const QString& name) const;

    // Value of column i of the current row as stored (invalid QVariant past
    // the end; a TSQLiteUnreadBlob for a blob that was not read).
    QVariant CurrentValue(int column) const;

    // Used by the database module when it opens the query.
    void Assign(const QString& sql, const QStringList& names, std::vector<QVector<QVariant>>&& rows);

private:
    QString FSql;
    bool FActive = false;
    QStringList FNames;
    std::vector<TSQLiteFieldPtr> FFields;
    std::vector<QVector<QVariant>> FRows;
    int FRecNo = 0;
};
