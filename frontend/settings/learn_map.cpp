#include "settings/learn_map.h"

#include "settings/fleckfix_settings.h"

namespace {

constexpr qint16 kBorder4Point = 4;
constexpr qint16 kDarkFrameSubtraction = 5;

}  // namespace

void useLearnedMap(cFleckfixSettings& settings, const QString& mapFile)
{
    settings.setPixelMapFile(mapFile);
    settings.setUsePixelMapFile(QStringLiteral("1"));
    settings.setUseDarkFrameImage(QStringLiteral("0"));
    if (settings.interpolationAlgorithm() == kDarkFrameSubtraction)
        settings.setInterpolationAlgorithm(kBorder4Point);
}
