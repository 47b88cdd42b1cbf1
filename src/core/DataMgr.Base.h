#pragma once
// Base of every data manager: an in-memory table holding rows of both
// accounts for a view, and the conversions between stored values and its
// fields. Edit buffers are data managers holding one record.
#include "core/SQLite.Query.h"
#include "platform/MemData.h"

#include <QString>
#include <QVariant>

#include <memory>

class TDataMgrBase {
public:
    TDataMgrBase();
    virtual ~TDataMgrBase();
    TDataMgrBase(const TDataMgrBase&) = delete;
    TDataMgrBase& operator=(const TDataMgrBase&) = delete;

    TMemData* MemData() const { return FMemData.get(); }

    // Empties the in-memory table, defines its fields afresh (CreateFields)
    // and opens it. The object stays, with its hooks, observers and key, so
    // views stay bound. With disableControls the table is left inside an
    // update bracket that the caller closes with EnableControls once the
    // rows are in: views then hear one change for the whole reload and keep
    // their place by key; without it they hear the empty table at once.
    void CreateMemData(bool disableControls);

    // A new field of the in-memory table (which must be closed).
    TMemField* CreateField(const QString& name, TFieldType fieldType);
    TMemField* CreateSizedField(const QString& name, TFieldType fieldType, int size);

    // Sets a date-time field from a stored-seconds value: NULL and values
    // not above 0 clear it, any other value gives its date. (The few
    // columns that keep dates before 1970 read StoredSecondsToDateTime.)
    static void SecondsToDateField(TMemField* target, const QVariant& storedSeconds);
    static void SecondsToDateField(TMemField* target, const TSQLiteFieldPtr& source);
    static bool IntFieldToBool(const TMemField* field);
    // Copies a date-time that passes the date check, else clears the target.
    static void CopyDateField(TMemField* target, const TMemField* source);

    // A new record key (36 characters, no braces).
    static QString GetGUIDKey();
    // The value with every "{" and "}" removed.
    static QString GetGUIDKey(const QString& value);

    // The path of a file of that name (its folder part dropped, "/" and "\"
    // both count) in a new folder under the program folder's "Template/".
    // The folder is made; it is cleared away at the next start.
    static QString GetTemplateFile(const QString& fileName);

protected:
    // Adds the manager's fields to the (closed) in-memory table.
    virtual void CreateFields() {}

    std::unique_ptr<TMemData> FMemData;
};
