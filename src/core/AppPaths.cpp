#include "core/AppPaths.h"

#include "core/FileTools.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString& AppDirValue()
{
    static QString dir;
    return dir;
}

} // namespace

QString GetAppDir()
{
    QString& dir = AppDirValue();
    if (dir.isEmpty())
        dir = WithTrailingSeparator(QCoreApplication::applicationDirPath());
    return dir;
}

void SetAppDir(const QString& folder)
{
    // The same folder reached through a link is the same program folder:
    // the installation record compares this text with the stored one.
    AppDirValue() = WithTrailingSeparator(GetResolvedPath(folder));
}

QString GetModulePath()
{
    return QCoreApplication::applicationFilePath();
}

QString GetVersionInfoValue(const QString& fileName, const QString& valueName)
{
    const QString self = QFileInfo(GetModulePath()).canonicalFilePath();
    if (self.isEmpty() || QFileInfo(fileName).canonicalFilePath() != self)
        return {};
    if (valueName.compare(QLatin1String("FileVersion"), Qt::CaseInsensitive) == 0
        || valueName.compare(QLatin1String("ProductVersion"), Qt::CaseInsensitive) == 0)
        return QCoreApplication::applicationVersion();
    return {};
}
