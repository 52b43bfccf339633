/*
 * Points the settings at a learned map in pixel map mode with no dark frame image, replacing a
 * correction unsuited to such a map.
 */
#include "settings/learn_map.h"

#include "settings/fleckfix_settings.h"

namespace {

constexpr qint16 kSobelEdge2Point = 0;
constexpr qint16 kNeighborMedian = 3;
constexpr qint16 kDarkFrameSubtraction = 5;

}  // namespace

void useLearnedMap(cFleckfixSettings& settings, const QString& mapFile)
{
    settings.setPixelMapFile(mapFile);
    settings.setUsePixelMapFile(QStringLiteral("1"));
    settings.setUseDarkFrameImage(QStringLiteral("0"));
    const qint16 correction = settings.interpolationAlgorithm();
    // Only these two values are replaced; any other number, named here or not, is kept as the user
    // set it.
    if (correction == kNeighborMedian || correction == kDarkFrameSubtraction)
        settings.setInterpolationAlgorithm(kSobelEdge2Point);
}
