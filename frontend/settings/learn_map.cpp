#include "settings/learn_map.h"

#include "settings/fleckfix_settings.h"
#include "util/utilities.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr qint16 kBorder4Point = 4;
constexpr qint16 kDarkFrameSubtraction = 5;

QStringList absolutePaths(const QStringList& paths)
{
    QStringList absolute;
    for (const QString& path : paths)
        absolute << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return absolute;
}

}  // namespace

QStringList learnMapArguments(const QString& mapFile, const QStringList& photos)
{
    return QStringList{QStringLiteral("-l") + mapFile} + absolutePaths(photos);
}

QString learnMapCommandLine(const QString& engine, const QString& mapFile, const QStringList& photos)
{
    QString commandLine = engine + QStringLiteral(" -l") + quoteText(mapFile);
    for (const QString& photo : absolutePaths(photos))
        commandLine += QLatin1Char(' ') + quoteText(photo);
    return commandLine;
}

void useLearnedMap(cFleckfixSettings& settings, const QString& mapFile)
{
    settings.setPixelMapFile(mapFile);
    settings.setUsePixelMapFile(QStringLiteral("1"));
    settings.setUseDarkFrameImage(QStringLiteral("0"));
    if (settings.interpolationAlgorithm() == kDarkFrameSubtraction)
        settings.setInterpolationAlgorithm(kBorder4Point);
}
