#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <span>

// The one settings object of fleckdesk: every engine setting, the paths the program works with
// and its display flags, their INI file, and what the engine's command line is built from.
// Properties store what they are given: no range checks, no clamping, no events. The dialogs
// enforce ranges; the engine clamps what it receives.
//
// Flags that hold a check box's state (useInputDir, lockScrollbars, showMessageWindow,
// TransferTimeStamp, InvertColorChannels) are 0 or 1; useInputDir is compared with 1, the others
// are on when non-zero. usePixelMapFile and useDarkFrameImage are numbers seen as text: the
// setters take "1" or "0", the getters give the held number in decimal.
class cFleckfixSettings : public QObject {
    Q_OBJECT

public:
    // `appFolder` is the program's folder with a trailing separator; the INI file
    // (appFolder + "fleckdesk.ini") and the default engine, map and dark-frame paths are built from
    // it. Nothing is read here; readFromDisk does that.
    explicit cFleckfixSettings(const QString& appFolder, QObject* parent = nullptr);
    // The same, with the INI file and the default map and dark frame in `settingsFolder` (with a
    // trailing separator) instead; the default engine stays the one in appFolder.
    cFleckfixSettings(const QString& appFolder, const QString& settingsFolder, QObject* parent = nullptr);

    QString appFolder() const { return m_appFolder; }
    QString iniFilePath() const { return m_iniFilePath; }

    // --- Properties ---------------------------------------------------------------------------

    QString fleckfixLocation() const { return m_fleckfixLocation; }
    void setFleckfixLocation(const QString& value) { m_fleckfixLocation = value; }
    QString inputFile() const { return m_inputFile; }
    void setInputFile(const QString& value) { m_inputFile = value; }
    QString outputfileMask() const { return m_outputfileMask; }
    void setOutputfileMask(const QString& value) { m_outputfileMask = value; }
    QString outputDirectory() const { return m_outputDirectory; }
    void setOutputDirectory(const QString& value) { m_outputDirectory = value; }
    qint16 useInputDir() const { return m_useInputDir; }
    void setUseInputDir(qint16 value) { m_useInputDir = value; }

    // 0 Sobel Edge 2 Point, 1 Border 2 Point, 2 Border Average, 3 Neighbor Median,
    // 4 Border 4 Point, 5 Dark Frame Subtraction.
    qint16 interpolationAlgorithm() const { return m_interpolationAlgorithm; }
    void setInterpolationAlgorithm(qint16 value) { m_interpolationAlgorithm = value; }
    // 0 Border Detection, 1 Neighbor Detection, 3 Isolated Pixel Detection (sent alone), -1 none.
    qint16 detectionAlgorithm1() const { return m_detectionAlgorithm1; }
    void setDetectionAlgorithm1(qint16 value) { m_detectionAlgorithm1 = value; }
    qint16 detectionAlgorithm2() const { return m_detectionAlgorithm2; }
    void setDetectionAlgorithm2(qint16 value) { m_detectionAlgorithm2 = value; }
    qint16 numberOfPasses() const { return m_numberOfPasses; }
    void setNumberOfPasses(qint16 value) { m_numberOfPasses = value; }

    qint16 hotThreshold() const { return m_hotThreshold; }
    void setHotThreshold(qint16 value) { m_hotThreshold = value; }
    qint16 veryHotThreshold() const { return m_veryHotThreshold; }
    void setVeryHotThreshold(qint16 value) { m_veryHotThreshold = value; }
    qint16 haloThreshold() const { return m_haloThreshold; }
    void setHaloThreshold(qint16 value) { m_haloThreshold = value; }
    qint16 detectionRadius() const { return m_detectionRadius; }
    void setDetectionRadius(qint16 value) { m_detectionRadius = value; }
    qint16 fixRadius() const { return m_fixRadius; }
    void setFixRadius(qint16 value) { m_fixRadius = value; }
    qint16 haloFixRadius() const { return m_haloFixRadius; }
    void setHaloFixRadius(qint16 value) { m_haloFixRadius = value; }

    // 0 "'Lossless' JPEG", 1 "JPEG" at quality, 2 "Windows BMP", 3 "Block-exact JPEG" (the
    // engine's -o2: untouched 8x8 blocks kept bit for bit; no quality).
    qint16 outputFormat() const { return m_outputFormat; }
    void setOutputFormat(qint16 value) { m_outputFormat = value; }
    qint16 quality() const { return m_quality; }
    void setQuality(qint16 value) { m_quality = value; }
    // Further switches, appended unchanged to every option string.
    QString customArgs() const { return m_customArgs; }
    void setCustomArgs(const QString& value) { m_customArgs = value; }

    qint16 lockScrollbars() const { return m_lockScrollbars; }
    void setLockScrollbars(qint16 value) { m_lockScrollbars = value; }
    qint16 showMessageWindow() const { return m_showMessageWindow; }
    void setShowMessageWindow(qint16 value) { m_showMessageWindow = value; }
    // Kept in the INI file; nothing else uses it.
    QString counterStartNumber() const { return m_counterStartNumber; }
    void setCounterStartNumber(const QString& value) { m_counterStartNumber = value; }

    QString pixelMapFile() const { return m_pixelMapFile; }
    void setPixelMapFile(const QString& value) { m_pixelMapFile = value; }
    QString darkFrameImage() const { return m_darkFrameImage; }
    void setDarkFrameImage(const QString& value) { m_darkFrameImage = value; }
    // Text that is not a whole number within 16 bits leaves the held value unchanged.
    QString useDarkFrameImage() const { return QString::number(m_useDarkFrameImage); }
    void setUseDarkFrameImage(const QString& value);
    // Dark-frame opacity in percent, for Dark Frame Subtraction.
    qint16 darkFrameOpacity() const { return m_darkFrameOpacity; }
    void setDarkFrameOpacity(qint16 value) { m_darkFrameOpacity = value; }
    QString usePixelMapFile() const { return QString::number(m_usePixelMapFile); }
    void setUsePixelMapFile(const QString& value);

    qint16 TransferTimeStamp() const { return m_TransferTimeStamp; }
    void setTransferTimeStamp(qint16 value) { m_TransferTimeStamp = value; }
    qint16 InvertColorChannels() const { return m_InvertColorChannels; }
    void setInvertColorChannels(qint16 value) { m_InvertColorChannels = value; }

    // The main window's place and size on the screen; a width or height of 0 means none is kept
    // yet, and the window then chooses its first size itself.
    qint16 windowLeft() const { return m_windowLeft; }
    qint16 windowTop() const { return m_windowTop; }
    qint16 windowWidth() const { return m_windowWidth; }
    qint16 windowHeight() const { return m_windowHeight; }
    void setWindowGeometry(qint16 left, qint16 top, qint16 width, qint16 height);
    // The main window's view mode (0 both panes, 1 input, 2 output) and whether pictures larger
    // than their pane are shown whole (1) or at the zoom last chosen (0).
    qint16 viewMode() const { return m_viewMode; }
    void setViewMode(qint16 value) { m_viewMode = value; }
    qint16 zoomToFit() const { return m_zoomToFit; }
    void setZoomToFit(qint16 value) { m_zoomToFit = value; }

    // --- INI file -------------------------------------------------------------------------------

    // Loads the INI file; without one, looks for the engine in appFolder instead. Reports through
    // debugOutput once either way. A missing or empty key leaves its property as it is, except
    // "Pixel Map File" and "Dark Frame Image", which then become empty. A number that is not a
    // whole number within 16 bits leaves its property as it is. An INI path that holds something
    // other than a readable file changes nothing and is reported as such.
    void readFromDisk();

    // Writes every key in its fixed order. On the first failed write it stops, reports through
    // debugOutput and waits one second while processing events, so that the report is seen before
    // the program ends. Returns false after a failure.
    bool saveToDisk();

    // The default thresholds and radii: 3, 40, 20, 2, 3, 2. Changes nothing in the object.
    static void resetThresholdsAndRadiusToDefault(qint16& hotThresh, qint16& veryHotThresh, qint16& haloThresh,
                                                  qint16& detectRadius, qint16& fixRadius, qint16& haloFixRadius);

    // The default algorithms and detection mode: 1, 0, 0, 0, 3. Changes nothing in the object.
    static void getDefaultAlgorithms(qint16& detectionAlg1, qint16& detectionAlg2, qint16& usePixelMap,
                                     qint16& useDarkFrame, qint16& interpolationAlg);

    // The "Version" value written for `version`: major, ".", then minor and revision run together
    // (1.2.3 gives "1.23", 2.0.15 gives "2.015").
    static QString versionKeyText(const QVersionNumber& version);

    // --- Engine command line --------------------------------------------------------------------

    // The engine's switches for the current settings, each after a blank, ending with a blank and
    // customArgs (e.g. " -t3 -s20 -x40 -d2 -f3 -h2 -p1 -a3 -o0 -e -g1 -g0 -v7"). The input and
    // output names and the -r/-k switches are not part of it.
    QString getOptionString() const;

    // The option string as the engine receives it: split as a command line is split (blanks
    // separate, double quotes group), so quoted custom arguments stay one argument.
    QStringList getOptionArguments() const;

    // The option string in file-name form: "-" becomes "_", blanks are dropped, and characters a
    // file name cannot hold (folder separators, quotes, control characters, on Windows also
    // <>:"|?*) become "_".
    QString getOptionStringForFilename() const;

    // "bmp" when outputFormat is 2, else "jpg".
    QString fileExtensionForOutputFormat() const;

    // The output file's name, without folder, for inputFile: outputfileMask with its first "%o"
    // replaced by the input's name without folder and extension, then its first "%e" by the
    // extension, then its first "%x" by the file-name form of the options.
    QString outputFile() const;

    // The level after the first "-v" in customArgs, up to the next blank; 3 when there is no
    // "-v" or what follows it is not a whole number.
    qint16 verbosity() const;

    // The engine's arguments for repairing inputFile into `outputPath`: the input, the output,
    // the option arguments, then "-r" joined to pixelMapFile and "-k" joined to darkFrameImage
    // when those modes are on. The engine is started from these, never through a shell.
    QStringList repairArguments(const QString& outputPath) const;

    // The same run as text for the user: fleckfixLocation, the quoted input and output, the option
    // string, then " -r" and " -k" with their quoted files.
    QString repairCommandLine(const QString& outputPath) const;

signals:
    // A report for the message window, which replaces its text with it.
    void debugOutput(const QString& message);

private:
    struct IniKey;
    static std::span<const IniKey> iniKeys();
    bool findEngineInAppFolder();

    QString m_appFolder;
    QString m_iniFilePath;

    // Set by the constructor; the zeros only keep the members defined.

    QString m_fleckfixLocation;
    QString m_inputFile;
    QString m_outputfileMask;
    QString m_outputDirectory;
    qint16 m_useInputDir = 0;
    qint16 m_interpolationAlgorithm = 0;
    qint16 m_detectionAlgorithm1 = 0;
    qint16 m_detectionAlgorithm2 = 0;
    qint16 m_numberOfPasses = 0;
    qint16 m_hotThreshold = 0;
    qint16 m_veryHotThreshold = 0;
    qint16 m_haloThreshold = 0;
    qint16 m_detectionRadius = 0;
    qint16 m_fixRadius = 0;
    qint16 m_haloFixRadius = 0;
    qint16 m_outputFormat = 0;
    qint16 m_quality = 0;
    QString m_customArgs;
    qint16 m_lockScrollbars = 0;
    qint16 m_showMessageWindow = 0;
    QString m_counterStartNumber;
    QString m_pixelMapFile;
    QString m_darkFrameImage;
    qint16 m_useDarkFrameImage = 0;
    qint16 m_darkFrameOpacity = 0;
    qint16 m_usePixelMapFile = 0;
    qint16 m_TransferTimeStamp = 0;
    qint16 m_InvertColorChannels = 0;
    qint16 m_windowLeft = 0;
    qint16 m_windowTop = 0;
    qint16 m_windowWidth = 0;
    qint16 m_windowHeight = 0;
    qint16 m_viewMode = 0;
    qint16 m_zoomToFit = 1;
};
