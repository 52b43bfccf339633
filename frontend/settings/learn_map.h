#pragma once

#include <QString>
#include <QStringList>

class cFleckfixSettings;

// Learning a pixel map from ordinary photographs: hot pixels stay at the same places in every
// photograph of a camera while the scenes change, so the engine keeps the places that stand out
// in enough of them.

// The engine refuses fewer photographs than this.
constexpr int kFewestPhotosToLearnFrom = 2;

// The engine's arguments: "-l" joined to the map file, then the photographs, each as an absolute
// path, so that no file name can be taken for a switch.
QStringList learnMapArguments(const QString& mapFile, const QStringList& photos);

// The same run as the user reads it in the message window: the engine, " -l" and the quoted map
// file, then each quoted photograph.
QString learnMapCommandLine(const QString& engine, const QString& mapFile, const QStringList& photos);

// Makes `mapFile` the map of later repairs: the map file and pixel map mode. Dark Frame
// Subtraction, which needs a dark frame, gives way to Border 4 Point, as the settings dialog
// does when pixel map mode is chosen.
void useLearnedMap(cFleckfixSettings& settings, const QString& mapFile);
