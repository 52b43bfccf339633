// The engine's command line and output file names, built from the settings.
#include "settings/fleckfix_settings.h"

#include "settings/settings.h"
#include "util/useful_file_functions.h"
#include "util/utilities.h"

#include <QProcess>

#include <algorithm>

namespace {

// The interpolationAlgorithm value for which only -u (the opacity) is sent, in place of the seven
// thresholds, radii and passes.
constexpr qint16 kDarkFrameSubtraction = 5;
// outputFormat 1 is the only format that adds a -q quality switch.
constexpr qint16 kJpegAtQuality = 1;
// outputFormat 2 is the only one that gets the "bmp" extension.
constexpr qint16 kWindowsBmp = 2;
// The level that verbosity() returns when customArgs has no readable -v level.
constexpr qint16 kDefaultVerbosity = 3;

// Letter and value are written with no blank between them, e.g. 't' and 3 give " -t3", so that
// each switch stays one argument when split.
void appendSwitch(QString& options, char letter, int value)
{
    options += QStringLiteral(" -") + QLatin1Char(letter) + QString::number(value);
}

// Characters that would move the output into another folder, break the engine's quoting or that
// the file system refuses.
bool isUnsafeInFileName(QChar character)
{
    // These checks hold on every platform; control characters below 0x20 and DEL are refused as
    // well.
    if (isPathSeparator(character) || character == QLatin1Char('/') || character == QLatin1Char('"') ||
        character == QLatin1Char('\'') || character.unicode() < 0x20 || character.unicode() == 0x7F)
        return true;
#ifdef Q_OS_WIN
    // Windows also refuses its reserved file-name characters.
    return QStringLiteral("<>:|?*\\").contains(character);
#else
    return false;
#endif
}

// Replaces the first `placeholder` in `text`, if there is one; later ones stay as they are.
void replaceFirst(QString& text, QLatin1String placeholder, const QString& replacement)
{
    // indexOf gives -1 when the placeholder is absent, and the text is then left unchanged.
    const qsizetype position = text.indexOf(placeholder);
    if (position >= 0)
        text.replace(position, placeholder.size(), replacement);
}

}  // namespace

QString cFleckfixSettings::getOptionString() const
{
    QString options;
    // Dark-frame subtraction sends only -u; every other algorithm sends -t -s -x -d -f -h -p, in
    // that order.
    if (m_interpolationAlgorithm == kDarkFrameSubtraction) {
        appendSwitch(options, 'u', m_darkFrameOpacity);
    } else {
        appendSwitch(options, 't', m_hotThreshold);
        appendSwitch(options, 's', m_haloThreshold);
        appendSwitch(options, 'x', m_veryHotThreshold);
        appendSwitch(options, 'd', m_detectionRadius);
        appendSwitch(options, 'f', m_fixRadius);
        appendSwitch(options, 'h', m_haloFixRadius);
        appendSwitch(options, 'p', m_numberOfPasses);
    }
    appendSwitch(options, 'a', m_interpolationAlgorithm);
    // Format 3, the block-exact JPEG, is the engine's -o2.
    appendSwitch(options, 'o', std::max(m_outputFormat - 1, 0));
    if (m_InvertColorChannels != 0)
        options += QStringLiteral(" -i");
    if (m_TransferTimeStamp != 0)
        options += QStringLiteral(" -e");
    // A map or a dark frame replaces automatic detection, so no detection algorithm is sent then.
    if (m_usePixelMapFile == 0 && m_useDarkFrameImage == 0) {
        // Each detection algorithm that is not negative adds its own -g, so the defaults 1 and 0
        // give " -g1 -g0"; -1 leaves that one out.
        if (m_detectionAlgorithm1 >= 0)
            appendSwitch(options, 'g', m_detectionAlgorithm1);
        if (m_detectionAlgorithm2 >= 0)
            appendSwitch(options, 'g', m_detectionAlgorithm2);
    }
    if (m_outputFormat == kJpegAtQuality)
        appendSwitch(options, 'q', m_quality);
    // The blank is added even when customArgs is empty, so the string then ends in a trailing
    // blank.
    options += QLatin1Char(' ') + m_customArgs;
    return options;
}

QStringList cFleckfixSettings::getOptionArguments() const
{
    return QProcess::splitCommand(getOptionString());
}

QString cFleckfixSettings::getOptionStringForFilename() const
{
    QString name;
    // Blanks are dropped and dashes become "_", e.g. " -t3 -a3 -o0 -v7" gives "_t3_a3_o0_v7".
    for (const QChar character : getOptionString()) {
        if (character == QLatin1Char(' '))
            continue;
        if (character == QLatin1Char('-') || isUnsafeInFileName(character))
            name += QLatin1Char('_');
        else
            name += character;
    }
    return name;
}

QString cFleckfixSettings::fileExtensionForOutputFormat() const
{
    // Every value other than 2, format 3 among them, gives "jpg".
    return m_outputFormat == kWindowsBmp ? QStringLiteral("bmp") : QStringLiteral("jpg");
}

QString cFleckfixSettings::outputFile() const
{
    QString base;
    QString inputExtension;
    // Only the base name is used; the input's own extension is dropped.
    splitFileName(fileNameOfPath(m_inputFile), base, inputExtension);

    QString name = m_outputfileMask;
    // E.g. input "C:\pics\moon.jpg", the default mask and options " -t3 -a3 -o0 -v7" give
    // "moonFixed_t3_a3_o0_v7.jpg".
    replaceFirst(name, QLatin1String("%o"), base);
    replaceFirst(name, QLatin1String("%e"), fileExtensionForOutputFormat());
    replaceFirst(name, QLatin1String("%x"), getOptionStringForFilename());
    return name;
}

qint16 cFleckfixSettings::verbosity() const
{
    // The first "-v" anywhere in customArgs counts, even one inside a longer word.
    const qsizetype verbositySwitch = m_customArgs.indexOf(QLatin1String("-v"));
    if (verbositySwitch < 0)
        return kDefaultVerbosity;
    // E.g. "-v12 -x" gives the text "12" between the "v" and the blank; a "-v" at the very end
    // gives empty text and so the default.
    const qsizetype valueStart = verbositySwitch + 2;
    qsizetype valueEnd = m_customArgs.indexOf(QLatin1Char(' '), valueStart);
    if (valueEnd < 0)
        valueEnd = m_customArgs.size();
    // "-version" or a bare "-v" ask for no level.
    return int16FromText(m_customArgs.mid(valueStart, valueEnd - valueStart)).value_or(kDefaultVerbosity);
}

QStringList cFleckfixSettings::repairArguments(const QString& outputPath) const
{
    QStringList arguments{m_inputFile, outputPath};
    arguments += getOptionArguments();
    // Here the mode must be exactly 1, while getOptionString drops the -g switches for any
    // non-zero value; the path is joined to the switch in one argument.
    if (m_usePixelMapFile == 1)
        arguments += QStringLiteral("-r") + m_pixelMapFile;
    if (m_useDarkFrameImage == 1)
        arguments += QStringLiteral("-k") + m_darkFrameImage;
    return arguments;
}

QString cFleckfixSettings::repairCommandLine(const QString& outputPath) const
{
    // The option string already begins with a blank, so none is added before it.
    QString commandLine = m_fleckfixLocation + QLatin1Char(' ') + quoteText(m_inputFile) + QLatin1Char(' ') +
                          quoteText(outputPath) + getOptionString();
    if (m_usePixelMapFile == 1)
        commandLine += QStringLiteral(" -r") + quoteText(m_pixelMapFile);
    if (m_useDarkFrameImage == 1)
        commandLine += QStringLiteral(" -k") + quoteText(m_darkFrameImage);
    return commandLine;
}
