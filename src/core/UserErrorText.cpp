#include "core/UserErrorText.h"

#include "core/DataMgr.Center.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "platform/SqlCipher.h"

const Platform::TSqlError* DamagedDatabaseError(const std::exception& error)
{
    const auto* sql = dynamic_cast<const Platform::TSqlError*>(&error);
    return sql && sql->ReportsDamage() ? sql : nullptr;
}

QString DamagedDatabaseText(const Platform::TSqlError& error, TDamageMoment moment)
{
    const TResStringRec& text = moment == TDamageMoment::Start ? LanguageCtr_DataMgr::sdxDataBaseDamagedStart
                                : moment == TDamageMoment::End ? LanguageCtr_DataMgr::sdxDataBaseDamagedEnd
                                                               : LanguageCtr_DataMgr::sdxDataBaseDamaged;
    return FormatResString(text, {error.FileName(), error.CodeText()});
}

QString UserErrorText(const std::exception& error)
{
    const auto* sql = dynamic_cast<const Platform::TSqlError*>(&error);
    if (!sql)
        return QString::fromUtf8(error.what());
    if (sql->ReportsDamage())
        return DamagedDatabaseText(*sql, TDamageMoment::Running);
    if (sql->FileName().isEmpty())
        return FormatResString(LanguageCtr_DataMgr::sdxDataBaseError, {sql->Message()});
    return FormatResString(LanguageCtr_DataMgr::sdxDataBaseFileError, {sql->FileName(), sql->Message()});
}

QString LoggedErrorText(const std::exception& error)
{
    if (const auto* sql = dynamic_cast<const Platform::TSqlError*>(&error))
        TDataMgrCenter::WriteLog(QString::fromUtf8(sql->what()) +
                                 (sql->FileName().isEmpty() ? QString()
                                                            : QStringLiteral(" (database \"%1\")").arg(sql->FileName())));
    return UserErrorText(error);
}

namespace {

TDamageWatch* OpenWatch = nullptr;

} // namespace

TDamageWatch::TDamageWatch() : FOuter(OpenWatch)
{
    OpenWatch = this;
}

TDamageWatch::~TDamageWatch()
{
    OpenWatch = FOuter;
}

bool TDamageWatch::Take(const std::exception& error)
{
    if (!OpenWatch || !DamagedDatabaseError(error))
        return false;
    if (!OpenWatch->FDamage)
        OpenWatch->FDamage = std::current_exception();
    return true;
}
