/*
 * Builds one EngineCommand for each kind of engine run from the settings: repairing the input,
 * making a map from a dark frame, learning a map from photographs, and asking for the version.
 * Each command carries the argument list that is started, a quoted line for the user and a read
 * size. runEngineCommand then hands a command to a process runner. The repair run's read size
 * follows the -v level in customArgs, map runs always read 16 bytes, and the version run keeps the
 * runner's size.
 */
#include "settings/engine_run.h"

#include "settings/fleckfix_settings.h"
#include "settings/process_runner.h"
#include "util/busy_indicator.h"
#include "util/useful_file_functions.h"
#include "util/utilities.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Map creation reads the engine's output in small pieces, so each line shows as it is written.
constexpr qint32 kMapRunReadSize = 16;

}  // namespace

QString repairOutputPath(const cFleckfixSettings& settings)
{
    // The input's folder is used only when useInputDir is exactly 1.
    const QString folder =
        settings.useInputDir() == 1 ? folderOfPath(settings.inputFile()) : settings.outputDirectory();
    // No separator is added to an empty folder, so the result is then just the file name.
    const QString prefix = folder.isEmpty() ? QString() : addTrailingBackslash(folder);
    return prefix + settings.outputFile();
}

EngineCommand repairCommand(const cFleckfixSettings& settings, const QString& outputPath)
{
    // The same outputPath goes into the arguments and the display line, so the two always describe
    // the same run.
    return {settings.fleckfixLocation(), settings.repairArguments(outputPath), settings.repairCommandLine(outputPath),
            readSizeForVerbosity(settings.verbosity())};
}

EngineCommand mapCreationCommand(const cFleckfixSettings& settings, const QString& darkFrame, int threshold,
                                 const QString& mapFile)
{
    // E.g. threshold 25 gives "-t25"; the same text is used in both the arguments and the display
    // line.
    const QString thresholdSwitch = QStringLiteral("-t") + QString::number(threshold);
    const QString engine = settings.fleckfixLocation();
    return {engine,
            {darkFrame, thresholdSwitch, QStringLiteral("-n") + mapFile},
            engine + QLatin1Char(' ') + quoteText(darkFrame) + QLatin1Char(' ') + thresholdSwitch +
                QStringLiteral(" -n") + quoteText(mapFile),
            kMapRunReadSize};
}

EngineCommand learnMapCommand(const cFleckfixSettings& settings, const QString& mapFile, const QStringList& photos)
{
    const QString engine = settings.fleckfixLocation();
    EngineCommand command{
        engine, {QStringLiteral("-l") + mapFile}, engine + QStringLiteral(" -l") + quoteText(mapFile), kMapRunReadSize};
    for (const QString& photo : photos) {
        // A relative name such as "a.jpg" becomes the full path with native separators.
        const QString path = QDir::toNativeSeparators(QFileInfo(photo).absoluteFilePath());
        command.arguments << path;
        command.displayLine += QLatin1Char(' ') + quoteText(path);
    }
    return command;
}

EngineCommand versionCommand(const cFleckfixSettings& settings)
{
    const QString engine = settings.fleckfixLocation();
    // A read size of 0 keeps the runner's current buffer size.
    return {engine, {QStringLiteral("-version")}, engine + QStringLiteral(" -version"), 0};
}

qint32 readSizeForVerbosity(int verbosity)
{
    // E.g. the default -v7 gives 16, -v10 gives 1024, -v20 gives 4096; negative levels give 16.
    if (verbosity <= 7)
        return 16;
    if (verbosity <= 15)
        return 1024;
    return 4096;
}

int runEngineCommand(cProcessRunner& runner, const EngineCommand& command)
{
    // The indicator lasts for the whole call, until ExecuteApp returns.
    const cBusyIndicator busy;
    if (command.readSize > 0)
        runner.setBufferSize(command.readSize);
    return runner.ExecuteApp(command.program, command.arguments);
}
