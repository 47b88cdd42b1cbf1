#pragma once
// The result of one statement run through a database module: column names
// and rows read in full, with a cursor over them. Table classes keep one
// query and reopen it for every statement; field objects are made anew at
// every open, so a column that an older database lacks has no field.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

class TSQLiteQuery;

class TSQLiteField {
public:
    TSQLiteField(const TSQLiteQuery& query, int index, const QString& name)
        : FQuery(query), FIndex(index), FName(name) {}

    QString FieldName() const { return FName; }
    int Index() const { return FIndex; }

    // The value of the current row; an invalid QVariant for NULL or when the
    // query has no current row.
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
    const TSQLiteQuery& FQuery;
    int FIndex;
    QString FName;
};

class TSQLiteQuery {
public:
    TSQLiteQuery() = default;
    TSQLiteQuery(const TSQLiteQuery&) = delete;
    TSQLiteQuery& operator=(const TSQLiteQuery&) = delete;

    QString SQL() const { return FSql; }
    bool Active() const { return FActive; }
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
    TSQLiteField* Field(int i) const { return FFields.at(static_cast<size_t>(i)).get(); }
    // Case-insensitive look-up by column name; nullptr when absent.
    TSQLiteField* FindField(const QString& name) const;
    // As FindField, but a missing column raises std::out_of_range.
    TSQLiteField& FieldByName(const QString& name) const;

    // Value of column i of the current row (invalid QVariant past the end).
    QVariant CurrentValue(int column) const;

    // Used by the database module when it opens or runs the query.
    void Assign(const QString& sql, const QStringList& names, std::vector<QVector<QVariant>>&& rows);
    void AssignExecuted(const QString& sql);

private:
    QString FSql;
    bool FActive = false;
    QStringList FNames;
    std::vector<std::unique_ptr<TSQLiteField>> FFields;
    std::vector<QVector<QVariant>> FRows;
    int FRecNo = 0;
};
