#include "qmxTools.h"

#include "NetworkAdapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>

namespace {
QString& AppDirValue()
{
    static QString dir;
    return dir;
}

QString WithTrailingSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

QString NewGuidStr()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool IsGuidStr(const QString& text)
{
    static const int guidLength = 38;
    if (text.size() != guidLength || !text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return false;
    return !QUuid::fromString(text).isNull() || text == QUuid().toString(QUuid::WithBraces);
}

QString GetMacAddress(int adapterNumber)
{
    const QByteArray bytes = Platform::NetworkAdapters().HardwareAddress(adapterNumber);
    if (bytes.size() != 6)
        return {};
    QStringList parts;
    for (const char b : bytes)
        parts << QStringLiteral("%1").arg(static_cast<uchar>(b), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char('-'));
}

QString GetAppDir()
{
    QString& dir = AppDirValue();
    if (dir.isEmpty())
        dir = WithTrailingSeparator(QCoreApplication::applicationDirPath());
    return dir;
}

void SetAppDir(const QString& folder)
{
    AppDirValue() = WithTrailingSeparator(QDir::cleanPath(QDir(folder).absolutePath()));
}
