#pragma once

#include <QString>
#include <QStringList>

class cFleckfixSettings;
class cProcessRunner;

// One run of the engine as the desktop program starts it: the program and its arguments (never
// passed through a shell), the same run as a command line for the user to read, and the number
// of bytes asked for per read of its output (0 keeps the runner's current size).
struct EngineCommand {
    QString program;
    QStringList arguments;
    QString displayLine;
    qint32 readSize = 0;
};

// The output path for the settings' current input: the input's folder when useInputDir is 1,
// else outputDirectory, followed by outputFile. An empty folder gives the bare file name.
QString repairOutputPath(const cFleckfixSettings& settings);

// Repairs the settings' inputFile into `outputPath`.
EngineCommand repairCommand(const cFleckfixSettings& settings, const QString& outputPath);

// Scans the dark frame `darkFrame` and writes every pixel brighter than `threshold` into the
// pixel map file `mapFile`.
EngineCommand mapCreationCommand(const cFleckfixSettings& settings, const QString& darkFrame, int threshold,
                                 const QString& mapFile);

// Learns a pixel map from ordinary photographs into `mapFile`. Each photograph is passed by its
// absolute path, so that no file name can be taken for a switch.
EngineCommand learnMapCommand(const cFleckfixSettings& settings, const QString& mapFile, const QStringList& photos);

// Asks the engine for its version text.
EngineCommand versionCommand(const cFleckfixSettings& settings);

// Bytes per read for a run at `verbosity`: small reads bring each progress line at the usual
// levels at once; verbose runs print much more and are read in larger pieces.
qint32 readSizeForVerbosity(int verbosity);

// Runs `command` on `runner` while the program shows itself busy and returns the runner's result
// (the engine's exit code, or one of the runner's codes for a run that did not start).
int runEngineCommand(cProcessRunner& runner, const EngineCommand& command);
