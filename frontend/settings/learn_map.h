#pragma once

#include <QString>

class cFleckfixSettings;

// Learning a pixel map from ordinary photographs: hot pixels stay at the same places in every
// photograph of a camera while the scenes change, so the engine keeps the places that stand out
// in enough of them. The engine's command is learnMapCommand (settings/engine_run.h).

// The engine refuses fewer photographs than this.
constexpr int kFewestPhotosToLearnFrom = 2;

// Makes `mapFile` the map of later repairs: the map file and pixel map mode. Dark Frame
// Subtraction, which needs a dark frame, gives way to Border 4 Point, as the settings dialog
// does when pixel map mode is chosen.
void useLearnedMap(cFleckfixSettings& settings, const QString& mapFile);
