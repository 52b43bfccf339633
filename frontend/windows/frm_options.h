#pragma once

#include <QDialog>

#include <array>

class cFleckfixSettings;
class frmDirSelect;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;

// The settings dialog, opened modally by the main window's "Settings..." command. It fills its
// controls from the settings object when it opens, keeps them consistent while the
// user works, and writes them all back only at OK with a valid combination; Cancel, Esc and the
// close box discard every change. The main window refreshes its status bar and layout afterwards.
class frmOptions : public QDialog {
    Q_OBJECT

public:
    enum Tab { OutputTab = 0, ThresholdRadiusTab = 1, AlgorithmTab = 2, OtherTab = 3 };
    enum DetectionMode { AutomaticDetection = 0, PixelMapDetection = 1, DarkFrameDetection = 2 };
    static constexpr int kBorder4Point = 4;
    static constexpr int kDarkFrameSubtraction = 5;
    static constexpr int kNeighborMedian = 3;
    // Detection algorithm 3 works alone; the dialog never pairs it with a second one.
    static constexpr int kIsolatedPixelDetection = 3;
    // Isolated Pixel Detection's threshold is a rise measured against the local noise; below this it
    // starts to take texture for hot pixels (the engine's own default for it).
    static constexpr int kIsolatedPixelThreshold = 10;
    // The settings object has two detection slots.
    static constexpr int kMostDetectionAlgorithms = 2;
    static constexpr const char *kSameAsInputDirectory = "Same as input file directory";

    // The help topic of each tab, in tab order.
    static int helpContextOfTab(int tab);

    // `dirSelect` is the output-folder chooser, kept by the owner so that it opens where it was
    // left.
    frmOptions(cFleckfixSettings &settings, frmDirSelect &dirSelect, QWidget *parent);

    // Fills the controls from the settings object. A value that does not fit its control (outside
    // a scroll bar's range, an entry or option that does not exist, a check-box value other than
    // 0, 1 or 2) is skipped and the control keeps what it had.
    void settingsToControls();
    // Writes every control into the settings object.
    void controlsToSettings();
    // False, after saying why, when "Border 4 Point" is selected while the mode does not allow it.
    bool checkValid();
    // Asks for the help at the current tab's topic.
    void showHelp();

signals:
    // The help at the topic of `context` is wanted.
    void helpRequested(int context);

private slots:
    void Command1_Click(int index);
    void chkUseInputDir_Click(int state);
    void optDetectionMode_Click(int mode);
    void optInterpolationAlgorithm_Click();
    void chkDetectionAlgorithm_Click(int index);
    void chkIsolatedPixelDetection_Click();
    void hsbDarkFrameOpacity_Change(int value);
    void cmdResetDefaults_Click();
    void cmdBrowse_Click(int index);
    void cmdFindFleckfix_Click();

private:
    QWidget *createOutputTab();
    QWidget *createThresholdRadiusTab();
    QWidget *createAlgorithmTab();
    QWidget *createOtherTab();
    QScrollBar *newValueBar(const QString &name, int minimum, int maximum, int largeStep, int initial,
                            QLabel *valueLabel, QWidget *parent);
    // A box beside `bar` that shows its value and takes a typed one.
    QSpinBox *newValueEntry(const QString &name, QScrollBar *bar, QWidget *parent);

    // Selects `mode` and runs its reaction, also when the mode was selected already.
    void selectDetectionMode(int mode);
    void selectInterpolationAlgorithm(int index);
    int selectedInterpolationAlgorithm() const;

    cFleckfixSettings &m_settings;
    frmDirSelect &m_dirSelect;
    // The folder last picked with the output folder's "Browse..." while the dialog is open.
    QString chosenOutputDirectory;

    QTabWidget *SSTab1 = nullptr;
    std::array<QPushButton *, 2> Command1 = {};

    QLineEdit *txtOutputFileMask = nullptr;
    QLineEdit *txtOutputDirectory = nullptr;
    QCheckBox *chkUseInputDir = nullptr;
    std::array<QPushButton *, 3> cmdBrowse = {};
    QCheckBox *chkTransferTimeStamp = nullptr;
    QScrollBar *hsbJPEGQual = nullptr;
    QLabel *lblJPEGQual = nullptr;
    QComboBox *cmbOutputFormat = nullptr;

    std::array<QScrollBar *, 3> hsbThreshold = {};
    std::array<QScrollBar *, 3> hsbRadius = {};
    // The thresholds' and radii's values, shown and typed beside their bars.
    std::array<QSpinBox *, 6> txtValue = {};
    QCheckBox *chkInvertColorChannels = nullptr;
    QPushButton *cmdResetDefaults = nullptr;

    std::array<QRadioButton *, 3> optDetectionMode = {};
    QGroupBox *frmDetectionAlgorithm = nullptr;
    std::array<QCheckBox *, 2> chkDetectionAlgorithm = {};
    QCheckBox *chkIsolatedPixelDetection = nullptr;
    QGroupBox *frmPixelMappingOptions = nullptr;
    QLineEdit *txtPixelMapFile = nullptr;
    QGroupBox *frmDarkFrameFile = nullptr;
    QLineEdit *txtDarkFrameImage = nullptr;
    QScrollBar *hsbDarkFrameOpacity = nullptr;
    QLabel *lblDarkFrameOpacity = nullptr;
    std::array<QRadioButton *, 6> optInterpolationAlgorithm = {};

    QCheckBox *chkLockScrollbars = nullptr;
    QCheckBox *chkShowMessageWindow = nullptr;
    QScrollBar *hsbPasses = nullptr;
    QLabel *lblPasses = nullptr;
    QLineEdit *txtCustomArgs = nullptr;
    QLineEdit *txtFleckfixLocation = nullptr;
    QPushButton *cmdFindFleckfix = nullptr;
};
