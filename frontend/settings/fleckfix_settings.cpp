/*
 * Holds every setting with the defaults that the constructor sets, and loads and saves them
 * through one table that pairs each INI key with the member it holds. readFromDisk and saveToDisk
 * walk that same table, so a key is read and written under one name, in one order. Without an INI
 * file, readFromDisk only looks for the engine in the program's folder. Text keys are copied as
 * they stand; number keys go through int16FromText and keep their value when the text does not
 * parse. The static helpers give the default thresholds and algorithms that the constructor also
 * uses.
 */
#include "settings/fleckfix_settings.h"

#include "settings/profile_file.h"
#include "settings/settings.h"
#include "util/program_identity.h"
#include "util/useful_file_functions.h"

#include <QEventLoop>
#include <QTimer>

#include <optional>
#include <variant>

namespace {

// Keeps the windows painting (and the report visible) for a moment before the program goes on.
void waitProcessingEvents(int milliseconds)
{
    // The local loop runs until the one-shot timer quits it, so painting and other events go on
    // during the wait; because the loop is the timer's context, the timer cannot fire after the
    // loop is gone.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

// One key of the INI file and the property it holds.
struct cFleckfixSettings::IniKey {
    const char* name;
    // std::monostate marks a key that is written but never read; the two member-pointer types
    // choose between text and number conversion.
    std::variant<std::monostate, QString cFleckfixSettings::*, qint16 cFleckfixSettings::*> property;
    // The two paths take an empty value too, so a missing key leaves them empty rather than at
    // their defaults.
    bool emptyValueCounts = false;
};

std::span<const cFleckfixSettings::IniKey> cFleckfixSettings::iniKeys()
{
    using S = cFleckfixSettings;
    // Written in this order; "Version" is written for the reader of the file and never read back.
    static const IniKey keys[] = {
        {"Version", std::monostate{}},
        {"EXE Location", &S::m_fleckfixLocation},
        {"Output File Mask", &S::m_outputfileMask},
        {"Output Directory", &S::m_outputDirectory},
        {"Use Input Directory", &S::m_useInputDir},
        {"Last Input File", &S::m_inputFile},
        {"Hot Pixel Threshold", &S::m_hotThreshold},
        {"Very Hot Pixel Threshold", &S::m_veryHotThreshold},
        {"Halo Threshold", &S::m_haloThreshold},
        {"Detection Radius", &S::m_detectionRadius},
        {"Fix Radius", &S::m_fixRadius},
        {"Halo Fix Radius", &S::m_haloFixRadius},
        {"Output Format", &S::m_outputFormat},
        {"JPEG Quality", &S::m_quality},
        {"Custom Arguments", &S::m_customArgs},
        {"Lock Scrollbars", &S::m_lockScrollbars},
        {"Show Message Window", &S::m_showMessageWindow},
        {"Interpolation Algorithm", &S::m_interpolationAlgorithm},
        {"Detection Algorithm 1", &S::m_detectionAlgorithm1},
        {"Detection Algorithm 2", &S::m_detectionAlgorithm2},
        {"Number of Passes", &S::m_numberOfPasses},
        {"Counter Start Number", &S::m_counterStartNumber},
        {"Pixel Map File", &S::m_pixelMapFile, true},
        {"Use Pixel Map File", &S::m_usePixelMapFile},
        {"Dark Frame Image", &S::m_darkFrameImage, true},
        {"Use Dark Frame Image", &S::m_useDarkFrameImage},
        {"Dark Frame Opacity", &S::m_darkFrameOpacity},
        {"Transfer Time Stamp", &S::m_TransferTimeStamp},
        {"Invert Color Channels", &S::m_InvertColorChannels},
        {"Window Left", &S::m_windowLeft},
        {"Window Top", &S::m_windowTop},
        {"Window Width", &S::m_windowWidth},
        {"Window Height", &S::m_windowHeight},
        {"View Mode", &S::m_viewMode},
        {"Zoom To Fit", &S::m_zoomToFit},
    };
    return keys;
}

cFleckfixSettings::cFleckfixSettings(const QString& appFolder, QObject* parent)
    : cFleckfixSettings(appFolder, appFolder, parent)
{
}

cFleckfixSettings::cFleckfixSettings(const QString& appFolder, const QString& settingsFolder, QObject* parent)
    : QObject(parent), m_appFolder(appFolder)
{
    // Names are joined straight onto the folder, so settingsFolder must end in a separator.
    m_iniFilePath = settingsFolder + programTitle() + QStringLiteral(".ini");
    // The engine's default path comes from appFolder even when settingsFolder differs.
    m_fleckfixLocation = appFolder + engineFileName();
    m_pixelMapFile = settingsFolder + QStringLiteral("pixelmap.txt");
    m_darkFrameImage = settingsFolder + QStringLiteral("darkfrme.jpg");
    // With this mask a repair of "moon.jpg" is named "moonFixed" + options + ".jpg".
    m_outputfileMask = QStringLiteral("%oFixed%x.%e");
    m_outputDirectory.clear();
    m_useInputDir = 1;
    m_numberOfPasses = 1;
    // The same static helpers that callers use for defaults fill the members here, so the two
    // always agree.
    resetThresholdsAndRadiusToDefault(m_hotThreshold, m_veryHotThreshold, m_haloThreshold, m_detectionRadius,
                                      m_fixRadius, m_haloFixRadius);
    getDefaultAlgorithms(m_detectionAlgorithm1, m_detectionAlgorithm2, m_usePixelMapFile, m_useDarkFrameImage,
                         m_interpolationAlgorithm);
    m_outputFormat = 0;
    m_quality = 90;
    // The default -v7 makes repair runs read their output 16 bytes at a time.
    m_customArgs = QStringLiteral("-v7");
    m_lockScrollbars = 1;
    m_showMessageWindow = 1;
    m_counterStartNumber = QStringLiteral("0001");
    m_TransferTimeStamp = 1;
    m_InvertColorChannels = 0;
    m_inputFile.clear();
    m_darkFrameOpacity = 0;
}

void cFleckfixSettings::setWindowGeometry(qint16 left, qint16 top, qint16 width, qint16 height)
{
    m_windowLeft = left;
    m_windowTop = top;
    m_windowWidth = width;
    m_windowHeight = height;
}

void cFleckfixSettings::setUseDarkFrameImage(const QString& value)
{
    // E.g. "1" sets 1, while "yes" keeps the previous value.
    m_useDarkFrameImage = int16FromText(value).value_or(m_useDarkFrameImage);
}

void cFleckfixSettings::setUsePixelMapFile(const QString& value)
{
    m_usePixelMapFile = int16FromText(value).value_or(m_usePixelMapFile);
}

void cFleckfixSettings::readFromDisk()
{
    // Without an INI file nothing is read; only fleckfixLocation may change, through
    // findEngineInAppFolder.
    if (!fileExists(m_iniFilePath)) {
        const QString engine = engineFileName();
        if (findEngineInAppFolder())
            emit debugOutput(QStringLiteral("** Found %1 at %2 **").arg(engine, m_fleckfixLocation));
        else
            emit debugOutput(QStringLiteral("** Could not find %1: You must set the location of %1 "
                                            "in the options screen **")
                                 .arg(engine));
        return;
    }
    // A folder or device in its place, or a file we may not read: nothing is taken from it, so
    // no value (the two paths among them) is lost to a file that only looks empty.
    if (!profileFileReadable(m_iniFilePath)) {
        emit debugOutput(QStringLiteral(" ** Could not read settings from ") + m_iniFilePath + QStringLiteral(" ** "));
        return;
    }

    for (const IniKey& key : iniKeys()) {
        // The "Version" entry has no property and is skipped.
        if (std::holds_alternative<std::monostate>(key.property))
            continue;
        const QString value = readIniValue(programTitle(), QLatin1String(key.name), m_iniFilePath);
        // E.g. a missing "Hot Pixel Threshold" keeps the constructor's 3, while a missing "Pixel
        // Map File" empties the path.
        if (value.isEmpty() && !key.emptyValueCounts)
            continue;
        if (const auto text = std::get_if<QString cFleckfixSettings::*>(&key.property))
            this->** text = value;
        else if (const auto number = std::get_if<qint16 cFleckfixSettings::*>(&key.property))
            this->** number = int16FromText(value).value_or(this->**number);
    }
    emit debugOutput(QStringLiteral(" ** Settings read from ") + m_iniFilePath + QStringLiteral(" ** "));
}

bool cFleckfixSettings::saveToDisk()
{
    // Keys are written in table order; after a failure the earlier keys are on disk and the later
    // ones are not.
    for (const IniKey& key : iniKeys()) {
        QString value;
        if (const auto text = std::get_if<QString cFleckfixSettings::*>(&key.property))
            value = this->**text;
        else if (const auto number = std::get_if<qint16 cFleckfixSettings::*>(&key.property))
            value = QString::number(this->**number);
        else
            value = versionKeyText(programVersion());

        if (!writeProfileString(programTitle(), QLatin1String(key.name), value, m_iniFilePath)) {
            emit debugOutput(QStringLiteral(" ** Could not write settings to ini file ** "));
            waitProcessingEvents(1000);
            return false;
        }
    }
    return true;
}

void cFleckfixSettings::resetThresholdsAndRadiusToDefault(qint16& hotThresh, qint16& veryHotThresh, qint16& haloThresh,
                                                          qint16& detectRadius, qint16& fixRadius,
                                                          qint16& haloFixRadius)
{
    hotThresh = 3;
    veryHotThresh = 40;
    haloThresh = 20;
    detectRadius = 2;
    fixRadius = 3;
    haloFixRadius = 2;
}

void cFleckfixSettings::getDefaultAlgorithms(qint16& detectionAlg1, qint16& detectionAlg2, qint16& usePixelMap,
                                             qint16& useDarkFrame, qint16& interpolationAlg)
{
    detectionAlg1 = 1;
    detectionAlg2 = 0;
    usePixelMap = 0;
    useDarkFrame = 0;
    interpolationAlg = 3;
}

QString cFleckfixSettings::versionKeyText(const QVersionNumber& version)
{
    return QString::number(version.majorVersion()) + QLatin1Char('.') + QString::number(version.minorVersion()) +
           QString::number(version.microVersion());
}

bool cFleckfixSettings::findEngineInAppFolder()
{
    // m_appFolder carries its trailing separator, so the engine's name is appended directly.
    const QString candidate = m_appFolder + engineFileName();
    if (fileExists(candidate)) {
        m_fleckfixLocation = candidate;
        return true;
    }
    // The old path is cleared when no engine is found, so none is kept that may not exist; the
    // report then asks the user to set one.
    m_fleckfixLocation.clear();
    return false;
}
