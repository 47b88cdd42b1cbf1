#include "core/StartUp.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/ProgramFolder.h"
#include "core/qmxTools.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"

#include <QFileInfo>

#include <cstdio>

namespace {

TStartUpFailure ErrorFailure(const QString& text)
{
    return {LoadResString(LanguageCtr_Public::sdxErrorBoxTitle), text, {}, false};
}

// The required files that the self-check misses, for standard error.
QString MissingFiles()
{
    QStringList missing;
    for (const QString& file : RequiredFiles()) {
        const QFileInfo info(GetAppDir() + file);
        if (!info.isFile() || info.size() <= 0)
            missing << info.filePath();
    }
    return missing.isEmpty() ? QString() : QStringLiteral("missing or empty: ") + missing.join(QStringLiteral(", "));
}

} // namespace

void LoadDatabaseKeySetting()
{
    const QByteArray key = qgetenv("DAYMARK_DB_KEY");
    if (!key.isEmpty())
        TDMSQLite::SetDatabaseKey(key);
}

void ReportStartUpFailure(const TStartUpFailure& failure, const TShowStartUpFailure& show)
{
    QString line = QStringLiteral("daymark: ") + failure.Text;
    if (!failure.Detail.isEmpty())
        line += QStringLiteral(" (") + failure.Detail + QLatin1Char(')');
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
    if (show)
        show(failure);
}

bool PrepareProgramFolder(const QStringList& arguments, const QString& shippedFolder, const TShowStartUpFailure& show)
{
    QString error;
    const std::optional<QString> folder = ResolveProgramFolder(arguments, &error);
    if (!folder) {
        ReportStartUpFailure(ErrorFailure(error), show);
        return false;
    }
    if (!InstallProgramFolder(*folder, shippedFolder, &error)) {
        ReportStartUpFailure(ErrorFailure(error), show);
        return false;
    }
    SetAppDir(*folder);
    if (!TDataMgrCenter::SelfCheck()) {
        ReportStartUpFailure({LoadResString(LanguageCtr_Public::sdxInformationBoxTitle),
                              LoadResString(LanguageCtr_DataMgr::sdxSelfCheckFailure), MissingFiles(), true},
                             show);
        return false;
    }
    return true;
}

TStartUpFailure ConnectFailure(const QString& text)
{
    return ErrorFailure(text);
}
