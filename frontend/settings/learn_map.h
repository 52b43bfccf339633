#pragma once

#include <QString>

class cFleckfixSettings;

// Learning a pixel map from ordinary photographs: hot pixels stay at the same places in every
// photograph of a camera while the scenes change, so the engine keeps the places that stand out
// in enough of them. The engine's command is learnMapCommand (settings/engine_run.h).

// The engine refuses fewer photographs than this.
constexpr int kFewestPhotosToLearnFrom = 2;

// Makes `mapFile` the map of later repairs: the map file and pixel map mode. The default
// correction, Neighbor Median, gives way to Sobel Edge 2 Point, which repairs a learned map's
// pixels best (the engine does the same when it is not told a correction), and so does Dark Frame
// Subtraction, which needs a dark frame; a correction chosen otherwise stays.
void useLearnedMap(cFleckfixSettings& settings, const QString& mapFile);
