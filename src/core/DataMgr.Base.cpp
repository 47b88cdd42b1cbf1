/*
 * Rebuilds a manager's in-memory table and converts stored values for its fields. CreateMemData
 * opens a load and calls the virtual CreateFields, whose overrides add their columns through
 * CreateField or CreateSizedField. The static conversions and key helpers use no manager state.
 */
#include "core/DataMgr.Base.h"

#include "core/AppPaths.h"
#include "core/SQLite.Base.h"
#include "core/SQLite.Query.h"
#include "core/TextTools.h"

#include <QDir>

TDataMgrBase::TDataMgrBase() : FMemData(std::make_unique<TMemData>())
{
}

TDataMgrBase::~TDataMgrBase() = default;

void TDataMgrBase::CreateMemData(bool disableControls)
{
    // The same dataset object: its hooks, observers and key stay, views stay
    // bound, and bookmarks taken before the reload name no new row.
    if (disableControls)
        FMemData->DisableControls();
    // The guard lasts until the function returns, so the fields are added inside the load, and it
    // also ends when CreateFields throws.
    TMemDataLoadGuard load(*FMemData, true);
    CreateFields();
}

TMemField* TDataMgrBase::CreateField(const QString& name, TFieldType fieldType)
{
    return FMemData->AddField(name, fieldType);
}

TMemField* TDataMgrBase::CreateSizedField(const QString& name, TFieldType fieldType, int size)
{
    return FMemData->AddField(name, fieldType, size);
}

void TDataMgrBase::SecondsToDateField(TMemField* target, const QVariant& storedSeconds)
{
    const QDateTime value = StoredSecondsToDateTimeAfterEpoch(storedSeconds);
    if (value.isValid())
        target->SetAsDateTime(value);
    else
        target->Clear();
}

void TDataMgrBase::SecondsToDateField(TMemField* target, const TSQLiteFieldPtr& source)
{
    // A missing source field is passed on as an invalid QVariant, which clears the target just as
    // NULL does.
    SecondsToDateField(target, source ? source->Value() : QVariant());
}

bool TDataMgrBase::IntFieldToBool(const TMemField* field)
{
    return field->AsLargeInt() != 0;
}

void TDataMgrBase::CopyDateField(TMemField* target, const TMemField* source)
{
    if (TDataValidCheck::CheckDateTimeValid(source->Value()))
        target->SetAsDateTime(source->AsDateTime());
    else
        target->Clear();
}

QString TDataMgrBase::GetGUIDKey()
{
    return TSQLiteBase::NewGUIDKey();
}

QString TDataMgrBase::GetGUIDKey(const QString& value)
{
    QString key = value;
    return key.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
}

QString TDataMgrBase::GetTemplateFile(const QString& fileName)
{
    // The new key in the path keeps two files of one name apart: "a/plan.doc" becomes
    // "Template/<key>/plan.doc".
    const QString folder = GetAppDir() + QStringLiteral("Template/") + GetGUIDKey();
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + GetFileNamePart(fileName);
}
