/*
 * A settings dialog spread over four tabs, built by the four create…Tab methods into member
 * controls. The constructor then fills the format list, loads every control from the settings with
 * settingsToControls and brings the dependent controls into line. The detection-mode radio buttons
 * decide, through optDetectionMode_Click, which frames and interpolation algorithms are enabled,
 * and may move the chosen algorithm. OK runs checkValid and then controlsToSettings, which is the
 * only place the settings are written, so Cancel leaves them as they were. The output-folder
 * chooser is borrowed from the owner and reused, so it keeps its place between openings.
 */
#include "windows/frm_options.h"

#include "settings/fleckfix_settings.h"
#include "util/message_box.h"
#include "util/program_identity.h"
#include "util/useful_file_functions.h"
#include "windows/dialog_controls.h"
#include "windows/file_open_dialog.h"
#include "windows/frm_dir_select.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Later tabs follow in steps of ten; see helpContextOfTab.
constexpr int kHelpContextOfFirstTab = 10010;
// Used both as the opacity label's first text and as the prefix that hsbDarkFrameOpacity_Change
// puts before the percentage.
const char *const kDarkFrameOpacityCaption = "Dark Frame Opacity";

QLabel *newLabel(const QString &caption, const QString &name, QWidget *parent,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setAlignment(alignment);
    return label;
}

QLabel *newRightLabel(const QString &caption, const QString &name, QWidget *parent)
{
    return newLabel(caption, name, parent, Qt::AlignRight | Qt::AlignVCenter);
}

QLineEdit *newTextBox(const QString &name, const QString &tooltip, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setToolTip(tooltip);
    return box;
}

// A box that was given the greyed state (2) from the settings becomes a plain two-state box as
// soon as the user clicks it.
QCheckBox *newCheckBox(const QString &caption, const QString &name, const QString &tooltip, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setToolTip(tooltip);
    QObject::connect(box, &QCheckBox::clicked, box, [box] { box->setTristate(false); });
    return box;
}

QGroupBox *newFrame(const QString &caption, const QString &name, QWidget *parent)
{
    auto *frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    return frame;
}

// Check boxes hold the numbers the settings store: 0 clear, 1 ticked, 2 greyed.
int checkValue(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::PartiallyChecked: return 2;
    case Qt::Checked: break;
    }
    return 1;
}

void setCheckValue(QCheckBox *box, int value)
{
    // Any value other than 0, 1 or 2 leaves the box as it was. Qt makes a box tristate when it is
    // given PartiallyChecked, and newCheckBox undoes that at the first click.
    switch (value) {
    case 0: box->setCheckState(Qt::Unchecked); break;
    case 1: box->setCheckState(Qt::Checked); break;
    case 2: box->setCheckState(Qt::PartiallyChecked); break;
    default: break;
    }
}

// An out-of-range value is ignored rather than clamped: a stored threshold of 300 leaves a 0–255
// bar at its current value.
void setBarValue(QScrollBar *bar, int value)
{
    if (value >= bar->minimum() && value <= bar->maximum())
        bar->setValue(value);
}

// An index beyond the list is ignored in the same way, so the list must already be filled when
// this is called.
void setListIndex(QComboBox *list, int index)
{
    if (index >= 0 && index < list->count())
        list->setCurrentIndex(index);
}

// The array supplies only its size. With two boxes, 0 and 1 pass, while -1 (an empty slot) and any
// larger number are rejected.
template <std::size_t count>
bool isIndexOf(const std::array<QCheckBox *, count> &, int index)
{
    return index >= 0 && index < static_cast<int>(count);
}

}  // namespace

// Example: tab 0 gives 10010 and tab 3 gives 10040.
int frmOptions::helpContextOfTab(int tab)
{
    return kHelpContextOfFirstTab + 10 * tab;
}

// The folder chooser is held by reference, so it must outlive this dialog.
frmOptions::frmOptions(cFleckfixSettings &settings, frmDirSelect &dirSelect, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_settings(settings), m_dirSelect(dirSelect)
{
    setObjectName("frmOptions");
    setWindowTitle("Settings/Options");

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    SSTab1->addTab(createOutputTab(), "Output");
    SSTab1->addTab(createThresholdRadiusTab(), "Threshold/Radius");
    SSTab1->addTab(createAlgorithmTab(), "Algorithm");
    SSTab1->addTab(createOtherTab(), "Other");

    // Default makes Enter press OK; the layout below places Cancel to the left of OK.
    Command1[0] = newButton("OK", indexedName("Command1", 0), QString(), this);
    Command1[0]->setDefault(true);
    Command1[1] = newButton("Cancel", indexedName("Command1", 1), QString(), this);
    for (int index = 0; index < 2; ++index)
        connect(Command1[index], &QPushButton::clicked, this, [this, index] { Command1_Click(index); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1[1]);
    buttons->addWidget(Command1[0]);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1);
    layout->addLayout(buttons);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // F1 reaches the dialog whichever control has the focus; Esc is QDialog's own.
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, &frmOptions::showHelp);

    // The item order is the number stored as the output format, with 0 for "lossless" JPEG. The
    // list must be filled before settingsToControls, because setListIndex drops an index the list
    // does not have yet.
    cmbOutputFormat->addItems({"'Lossless' JPEG", "JPEG", "Windows BMP", "Block-exact JPEG"});
    cmbOutputFormat->setCurrentIndex(0);
    settingsToControls();
    // Called directly because selecting an algorithm that is already checked sends no toggled
    // signal, which would leave the opacity bar's enabled state unset.
    optInterpolationAlgorithm_Click();
    SSTab1->setCurrentIndex(AlgorithmTab);
}

QScrollBar *frmOptions::newValueBar(const QString &name, int minimum, int maximum, int largeStep, int initial,
                                    QLabel *valueLabel, QWidget *parent)
{
    auto *bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(largeStep);
    bar->setValue(initial);
    bar->setMinimumWidth(160);
    if (valueLabel) {
        valueLabel->setText(QString::number(initial));
        // Wide enough for four digits, so the layout does not shift as the value changes.
        valueLabel->setMinimumWidth(valueLabel->fontMetrics().horizontalAdvance("0000"));
        connect(bar, &QScrollBar::valueChanged, valueLabel,
                [valueLabel](int value) { valueLabel->setText(QString::number(value)); });
    }
    return bar;
}

QSpinBox *frmOptions::newValueEntry(const QString &name, QScrollBar *bar, QWidget *parent)
{
    auto *entry = new QSpinBox(parent);
    entry->setObjectName(name);
    // The range and tooltip are copied once; later changes to the bar's range are not followed.
    entry->setRange(bar->minimum(), bar->maximum());
    entry->setValue(bar->value());
    entry->setToolTip(bar->toolTip());
    // Each follows the other; a value equal to the current one stops the exchange.
    connect(bar, &QScrollBar::valueChanged, entry, &QSpinBox::setValue);
    connect(entry, &QSpinBox::valueChanged, bar, &QScrollBar::setValue);
    return entry;
}

QWidget *frmOptions::createOutputTab()
{
    auto *tab = new QWidget;
    auto *Frame1 = newFrame("Output File Name/Location", "Frame1", tab);
    txtOutputFileMask = newTextBox("txtOutputFileMask",
                                   "Output filename (%o = input filename without extension, %e = "
                                   "auto file extension, %x = command line args)",
                                   Frame1);
    // Per the tooltip, an input file "photo.jpg" with no extra arguments is saved as "photoFixed"
    // plus the automatic extension.
    txtOutputFileMask->setText("%oFixed%x.%e");
    txtOutputDirectory = newTextBox("txtOutputDirectory", "Directory where output image is saved", Frame1);
    // The caption is also written into the directory box when the box is ticked; see
    // chkUseInputDir_Click.
    chkUseInputDir = newCheckBox(kSameAsInputDirectory, "chkUseInputDir", QString(), Frame1);
    // stateChanged also fires for changes made in code, such as in settingsToControls, so the
    // directory box follows those changes too.
    connect(chkUseInputDir, &QCheckBox::stateChanged, this, &frmOptions::chkUseInputDir_Click);
    cmdBrowse[0] = newButton("Browse...", indexedName("cmdBrowse", 0), "Select an output directory", Frame1);

    auto *frameGrid = new QGridLayout(Frame1);
    frameGrid->addWidget(newRightLabel("Filename Mask:", indexedName("Label1", 0), Frame1), 0, 0);
    frameGrid->addWidget(txtOutputFileMask, 0, 1, 1, 2);
    frameGrid->addWidget(newRightLabel("Directory:", indexedName("Label1", 1), Frame1), 1, 0);
    frameGrid->addWidget(txtOutputDirectory, 1, 1, 1, 2);
    frameGrid->addWidget(chkUseInputDir, 2, 1);
    frameGrid->addWidget(cmdBrowse[0], 2, 2);
    frameGrid->setColumnStretch(1, 1);

    chkTransferTimeStamp = newCheckBox("Use file time from input image for output image", "chkTransferTimeStamp",
                                       "Assigns the time stamp from the input file to the output "
                                       "file",
                                       tab);

    auto *qualityLabel = newRightLabel("JPEG Quality:", indexedName("Label1", 2), tab);
    qualityLabel->setToolTip("Not used when saving a \"lossless\" JPEG");
    lblJPEGQual = newLabel(QString(), "lblJPEGQual", tab);
    // Quality runs from 0 to 100 with a page step of 10 and starts at 90; lblJPEGQual shows the
    // value.
    hsbJPEGQual = newValueBar("hsbJPEGQual", 0, 100, 10, 90, lblJPEGQual, tab);
    cmbOutputFormat = new QComboBox(tab);
    cmbOutputFormat->setObjectName("cmbOutputFormat");
    cmbOutputFormat->setToolTip("Output file format");
    cmbOutputFormat->setEditable(false);

    auto *formatGrid = new QGridLayout;
    formatGrid->addWidget(qualityLabel, 0, 0);
    formatGrid->addWidget(hsbJPEGQual, 0, 1);
    formatGrid->addWidget(lblJPEGQual, 0, 2);
    auto *formatLabel = newRightLabel("Output File Format:", indexedName("Label1", 4), tab);
    formatGrid->addWidget(formatLabel, 1, 0);
    formatGrid->addWidget(cmbOutputFormat, 1, 1);
    formatGrid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(Frame1);
    layout->addWidget(chkTransferTimeStamp);
    layout->addLayout(formatGrid);
    layout->addStretch();

    connect(cmdBrowse[0], &QPushButton::clicked, this, [this] { cmdBrowse_Click(0); });
    return tab;
}

QWidget *frmOptions::createThresholdRadiusTab()
{
    struct BarDesign {
        const char *caption;
        const char *tooltip;
        int minimum, maximum, largeStep, initial;
    };
    // Thresholds run from 0 to 255 and start at 10, 10 and 60; radii below run from 1 to 10 and
    // start at 2, 3 and 2.
    static constexpr BarDesign thresholds[3] = {
        {"Hot Pixel Threshold", "Pixels at least this many points brigher than their neighbors are 'hot'", 0, 255, 10,
         10},
        {"Halo Threshold", "Fix halos around pixels that are this much brighter than their neighbors", 0, 255, 10, 10},
        {"Very Hot Pixel Threshold", "Apply more correction for pixels that are this bright", 0, 255, 10, 60},
    };
    static constexpr BarDesign radii[3] = {
        {"Hot Pixel Detection Radius", "Use values from pixels at this distance to determine if a pixel is hot", 1, 10,
         1, 2},
        {"Hot Pixel Fix Radius", "Use values from pixels at this distance to correct hot pixels", 1, 10, 1, 3},
        {"Halo Fix Radius", "Use values from pixels at this distance to fix halos", 1, 10, 1, 2},
    };

    auto *tab = new QWidget;
    // Rows of label, bar and value label; value label i belongs to label i.
    const auto addRows = [this](QGroupBox *frame, const BarDesign(&designs)[3], int firstLabel, const char *barName,
                                std::array<QScrollBar *, 3> &bars) {
        auto *grid = new QGridLayout(frame);
        for (int i = 0; i < 3; ++i) {
            const BarDesign &design = designs[i];
            auto *caption = newLabel(design.caption, indexedName("Label2", firstLabel + i), frame);
            caption->setToolTip(design.tooltip);
            // No value label is passed, because the spin box made next shows the value and edits
            // it.
            bars[i] = newValueBar(indexedName(barName, i), design.minimum, design.maximum, design.largeStep,
                                  design.initial, nullptr, frame);
            bars[i]->setToolTip(design.tooltip);
            // txtValue spans both frames: thresholds use entries 0–2 and radii use 3–5 through
            // firstLabel, while each bar array is indexed 0–2.
            txtValue[firstLabel + i] = newValueEntry(indexedName("txtValue", firstLabel + i), bars[i], frame);
            grid->addWidget(caption, i, 0);
            grid->addWidget(bars[i], i, 1);
            grid->addWidget(txtValue[firstLabel + i], i, 2);
        }
        grid->setColumnStretch(1, 1);
    };
    auto *Frame3 = newFrame("Threshold Settings", "Frame3", tab);
    addRows(Frame3, thresholds, 0, "hsbThreshold", hsbThreshold);
    auto *Frame4 = newFrame("Radius Settings", "Frame4", tab);
    addRows(Frame4, radii, 3, "hsbRadius", hsbRadius);

    chkInvertColorChannels =
        newCheckBox("Invert Color Channels Before Processing (for \"dead\" pixel correction)", "chkInvertColorChannels",
                    "To remove dead pixels, select this option (see help for details)", tab);
    cmdResetDefaults = newButton("Reset to Defaults", "cmdResetDefaults", QString(), tab);
    connect(cmdResetDefaults, &QPushButton::clicked, this, &frmOptions::cmdResetDefaults_Click);

    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(Frame3);
    layout->addWidget(Frame4);
    layout->addWidget(chkInvertColorChannels);
    layout->addStretch();
    layout->addWidget(cmdResetDefaults, 0, Qt::AlignRight);
    return tab;
}

QWidget *frmOptions::createAlgorithmTab()
{
    auto *tab = new QWidget;

    auto *frmDetectionMode = newFrame("Detection Mode", "frmDetectionMode", tab);
    static constexpr const char *modes[3][2] = {
        {"Automatic Detection", "Automatically detect hot pixels"},
        {"Use pixel mapping file to determine hot pixels", "Read the coordinates of hot pixels from pixel map file"},
        {"Use dark frame image to determine hot pixels",
         "Determine the coordinates of hot pixels by scanning a dark-frame image"},
    };
    auto *modeLayout = new QVBoxLayout(frmDetectionMode);
    // The three radio buttons share one parent and so exclude one another; each mode index is
    // passed on to optDetectionMode_Click.
    for (int mode = 0; mode < 3; ++mode) {
        optDetectionMode[mode] = new QRadioButton(modes[mode][0], frmDetectionMode);
        optDetectionMode[mode]->setObjectName(indexedName("optDetectionMode", mode));
        optDetectionMode[mode]->setToolTip(modes[mode][1]);
        // toggled fires for the button that is left and for the one chosen; only the chosen one is
        // handled, so there is one call per change.
        connect(optDetectionMode[mode], &QRadioButton::toggled, this, [this, mode](bool selected) {
            if (selected)
                optDetectionMode_Click(mode);
        });
        modeLayout->addWidget(optDetectionMode[mode]);
    }

    frmDetectionAlgorithm =
        newFrame("Detection Algorithms (used for automatic detection)", "frmDetectionAlgorithm", tab);
    frmDetectionAlgorithm->setToolTip("Algorithms used to automatically detect hot pixels");
    static constexpr const char *detections[2][2] = {
        {"Border Detection (Variable Radius)", "Detect hot pixels by examining bordering pixels"},
        {"Neighbor Detection", "detect hot pixels by examining neighboring pixels"},
    };
    auto *detectionLayout = new QVBoxLayout(frmDetectionAlgorithm);
    for (int index = 0; index < 2; ++index) {
        chkDetectionAlgorithm[index] = newCheckBox(detections[index][0], indexedName("chkDetectionAlgorithm", index),
                                                   detections[index][1], frmDetectionAlgorithm);
        // clicked fires only for the user's own clicks, so ticks set in code skip the two-method
        // limit check.
        connect(chkDetectionAlgorithm[index], &QCheckBox::clicked, this,
                [this, index] { chkDetectionAlgorithm_Click(index); });
        detectionLayout->addWidget(chkDetectionAlgorithm[index]);
    }
    // This box sits outside chkDetectionAlgorithm but takes its object name from the same series,
    // at index kIsolatedPixelDetection.
    chkIsolatedPixelDetection =
        newCheckBox("Isolated Pixel Detection", indexedName("chkDetectionAlgorithm", kIsolatedPixelDetection),
                    "Detect pixels that stand out alone from their surroundings; leaves stars, "
                    "edges and fine texture alone (cannot be combined with the other two)",
                    frmDetectionAlgorithm);
    connect(chkIsolatedPixelDetection, &QCheckBox::clicked, this, &frmOptions::chkIsolatedPixelDetection_Click);
    detectionLayout->addWidget(chkIsolatedPixelDetection);

    frmPixelMappingOptions = newFrame("Pixel Mapping File (Manual hot pixel detection)", "frmPixelMappingOptions", tab);
    txtPixelMapFile =
        newTextBox("txtPixelMapFile", "Specify the name and location of a Pixel Map file", frmPixelMappingOptions);
    cmdBrowse[1] = newButton("Browse...", indexedName("cmdBrowse", 1), "Search...", frmPixelMappingOptions);
    auto *mapLayout = new QHBoxLayout(frmPixelMappingOptions);
    mapLayout->addWidget(txtPixelMapFile, 1);
    mapLayout->addWidget(cmdBrowse[1]);

    frmDarkFrameFile = newFrame("Dark Frame Image (Used to determine hot pixel coordinates)", "frmDarkFrameFile", tab);
    txtDarkFrameImage =
        newTextBox("txtDarkFrameImage", "Specify the name and location of a dark frame image", frmDarkFrameFile);
    cmdBrowse[2] = newButton("Browse...", indexedName("cmdBrowse", 2), "Search...", frmDarkFrameFile);
    lblDarkFrameOpacity = newLabel(kDarkFrameOpacityCaption, "lblDarkFrameOpacity", frmDarkFrameFile);
    // Opacity runs from 1 to 100 and starts at 100. Its label is written only by
    // hsbDarkFrameOpacity_Change, so it shows the bare caption until the value first changes.
    hsbDarkFrameOpacity = newValueBar("hsbDarkFrameOpacity", 1, 100, 10, 100, nullptr, frmDarkFrameFile);
    connect(hsbDarkFrameOpacity, &QScrollBar::valueChanged, this, &frmOptions::hsbDarkFrameOpacity_Change);
    auto *darkFrameLayout = new QGridLayout(frmDarkFrameFile);
    darkFrameLayout->addWidget(txtDarkFrameImage, 0, 0, 1, 2);
    darkFrameLayout->addWidget(cmdBrowse[2], 0, 2);
    darkFrameLayout->addWidget(hsbDarkFrameOpacity, 1, 0);
    darkFrameLayout->addWidget(lblDarkFrameOpacity, 1, 1, 1, 2);
    darkFrameLayout->setColumnStretch(0, 1);

    auto *frmAlgorithms = newFrame("Interpolation/Correction Algorithms", "frmAlgorithms", tab);
    static constexpr const char *algorithms[6][2] = {
        {"Sobel Edge 2 Point", "Use edges to determine interpolation points"},
        {"Border 2 Point", "Uses 2 bordering points for interpolation"},
        {"Border Average", "Uses all bordering points for interpolation"},
        {"Neighbor Median", "Uses neighboring points for interpolation -- Best choice for most images"},
        {"Border 4 Point", "Best choice when correcting blocks of hot pixels greater than 2x2 (only used in "
                           "conjunction with pixel map or dark frame detection modes)"},
        {"Dark Frame Subtraction", "Performs a conventional \"dark-frame\" subtraction"},
    };
    auto *algorithmGrid = new QGridLayout(frmAlgorithms);
    for (int index = 0; index < 6; ++index) {
        optInterpolationAlgorithm[index] = new QRadioButton(algorithms[index][0], frmAlgorithms);
        optInterpolationAlgorithm[index]->setObjectName(indexedName("optInterpolationAlgorithm", index));
        optInterpolationAlgorithm[index]->setToolTip(algorithms[index][1]);
        // Each change of algorithm runs the handler twice, once for each button; the handler reads
        // only the current state, so the result is the same.
        connect(optInterpolationAlgorithm[index], &QRadioButton::toggled, this,
                &frmOptions::optInterpolationAlgorithm_Click);
        // Index % 3 gives the row and index / 3 the column, so algorithms 0–2 fill the left column
        // and 3–5 the right; for example, index 4 goes to row 1, column 1.
        algorithmGrid->addWidget(optInterpolationAlgorithm[index], index % 3, index / 3);
    }
    // This emits toggled, so optInterpolationAlgorithm_Click runs now; all six buttons and the
    // opacity bar already exist by this point.
    optInterpolationAlgorithm[0]->setChecked(true);

    auto *layout = new QGridLayout(tab);
    layout->addWidget(frmDetectionMode, 0, 0);
    layout->addWidget(frmDetectionAlgorithm, 0, 1);
    layout->addWidget(frmPixelMappingOptions, 1, 0, 1, 2);
    layout->addWidget(frmDarkFrameFile, 2, 0, 1, 2);
    layout->addWidget(frmAlgorithms, 3, 0, 1, 2);
    layout->setRowStretch(4, 1);

    // Both Browse buttons of this tab exist only from here on, so they are connected after the
    // frames are built.
    for (int index = 1; index <= 2; ++index)
        connect(cmdBrowse[index], &QPushButton::clicked, this, [this, index] { cmdBrowse_Click(index); });
    return tab;
}

QWidget *frmOptions::createOtherTab()
{
    const QString engine = engineFileName();
    auto *tab = new QWidget;

    auto *Frame2 = newFrame("Fleckdesk Display Options", "Frame2", tab);
    chkLockScrollbars = newCheckBox("Lock input and output picture scrollbars", "chkLockScrollbars",
                                    "Force input and output images to scroll together", Frame2);
    chkShowMessageWindow = newCheckBox("Show message window", "chkShowMessageWindow",
                                       "Show informational messages and warnings in message window", Frame2);
    auto *displayLayout = new QVBoxLayout(Frame2);
    displayLayout->addWidget(chkLockScrollbars);
    displayLayout->addWidget(chkShowMessageWindow);

    auto *Frame5 = newFrame("Other Fleckfix Settings", "Frame5", tab);
    const QString passesTooltip = "Number of times to repeat detection and interpolation cycle.  "
                                  "More times may help extremely noisy images.";
    auto *passesLabel = newRightLabel("Number of passes:", indexedName("Label1", 5), Frame5);
    passesLabel->setToolTip(passesTooltip);
    lblPasses = newLabel(QString(), "lblPasses", Frame5);
    hsbPasses = newValueBar("hsbPasses", 1, 10, 1, 1, lblPasses, Frame5);
    hsbPasses->setToolTip(passesTooltip);
    txtCustomArgs = newTextBox("txtCustomArgs", "Custom arguments to be sent to " + engine, Frame5);
    // Only a starting value; settingsToControls replaces it with the stored arguments.
    txtCustomArgs->setText("-v7 -e");
    txtFleckfixLocation = newTextBox("txtFleckfixLocation",
                                     "Location of " + engine + ".  This must be set for the program to work.", Frame5);
    cmdFindFleckfix = newButton("Browse...", "cmdFindFleckfix", "Search for " + engine, Frame5);
    connect(cmdFindFleckfix, &QPushButton::clicked, this, &frmOptions::cmdFindFleckfix_Click);

    auto *grid = new QGridLayout(Frame5);
    grid->addWidget(passesLabel, 0, 0);
    grid->addWidget(hsbPasses, 0, 1);
    grid->addWidget(lblPasses, 0, 2);
    grid->addWidget(newLabel("Custom command-line arguments:", "Label4", Frame5), 1, 0, 1, 3);
    grid->addWidget(txtCustomArgs, 2, 0, 1, 3);
    grid->addWidget(newLabel(engine + " location:", "Label3", Frame5), 3, 0, 1, 3);
    grid->addWidget(txtFleckfixLocation, 4, 0, 1, 2);
    grid->addWidget(cmdFindFleckfix, 4, 2);
    grid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(Frame2);
    layout->addWidget(Frame5);
    layout->addStretch();
    return tab;
}

// Order matters. Border 4 Point and Dark Frame Subtraction start disabled, and the stored
// algorithm is checked even if its button is disabled. selectDetectionMode at the end sets the
// final enabled state and may replace the algorithm: a stored Border 4 Point with automatic
// detection becomes Neighbor Median.
void frmOptions::settingsToControls()
{
    txtFleckfixLocation->setText(m_settings.fleckfixLocation());
    txtOutputFileMask->setText(m_settings.outputfileMask());
    txtOutputDirectory->setText(m_settings.outputDirectory());

    setCheckValue(chkUseInputDir, m_settings.useInputDir());

    optInterpolationAlgorithm[kBorder4Point]->setEnabled(false);
    optInterpolationAlgorithm[kDarkFrameSubtraction]->setEnabled(false);
    selectInterpolationAlgorithm(m_settings.interpolationAlgorithm());

    // Slots holding -1, or any number that is not a box index, are skipped.
    for (const int detection : {m_settings.detectionAlgorithm1(), m_settings.detectionAlgorithm2()})
        if (isIndexOf(chkDetectionAlgorithm, detection))
            chkDetectionAlgorithm[detection]->setCheckState(Qt::Checked);
    // setCheckState sends no clicked signal, so the handler is called directly to clear the other
    // boxes and raise the hot threshold. The stored hot threshold set just below then takes the
    // place of that raised value.
    if (m_settings.detectionAlgorithm1() == kIsolatedPixelDetection ||
        m_settings.detectionAlgorithm2() == kIsolatedPixelDetection) {
        chkIsolatedPixelDetection->setCheckState(Qt::Checked);
        chkIsolatedPixelDetection_Click();
    }

    setBarValue(hsbPasses, m_settings.numberOfPasses());
    // Threshold bars are indexed as 0 for hot, 1 for halo and 2 for very hot, so the settings
    // order here differs from the bar order.
    setBarValue(hsbThreshold[0], m_settings.hotThreshold());
    setBarValue(hsbThreshold[2], m_settings.veryHotThreshold());
    setBarValue(hsbThreshold[1], m_settings.haloThreshold());
    setBarValue(hsbRadius[0], m_settings.detectionRadius());
    setBarValue(hsbRadius[1], m_settings.fixRadius());
    setBarValue(hsbRadius[2], m_settings.haloFixRadius());

    setListIndex(cmbOutputFormat, m_settings.outputFormat());
    setBarValue(hsbJPEGQual, m_settings.quality());
    txtCustomArgs->setText(m_settings.customArgs());
    setCheckValue(chkLockScrollbars, m_settings.lockScrollbars());
    setCheckValue(chkShowMessageWindow, m_settings.showMessageWindow());
    txtPixelMapFile->setText(m_settings.pixelMapFile());
    txtDarkFrameImage->setText(m_settings.darkFrameImage());
    setBarValue(hsbDarkFrameOpacity, m_settings.darkFrameOpacity());

    // The flags are stored as "1" or "0" (see controlsToSettings); when both are set, the pixel
    // map wins.
    if (m_settings.usePixelMapFile().toInt() != 0) {
        selectDetectionMode(PixelMapDetection);
        optInterpolationAlgorithm[kBorder4Point]->setEnabled(true);
    } else if (m_settings.useDarkFrameImage().toInt() != 0) {
        selectDetectionMode(DarkFrameDetection);
    } else {
        selectDetectionMode(AutomaticDetection);
    }

    setCheckValue(chkTransferTimeStamp, m_settings.TransferTimeStamp());
    setCheckValue(chkInvertColorChannels, m_settings.InvertColorChannels());
}

// Writes every control back to the settings. The interpolation algorithm is kept unchanged when no
// button is selected, because the selection then reads as -1.
void frmOptions::controlsToSettings()
{
    m_settings.setFleckfixLocation(txtFleckfixLocation->text());
    m_settings.setOutputfileMask(txtOutputFileMask->text());
    m_settings.setOutputDirectory(txtOutputDirectory->text());
    m_settings.setUseInputDir(checkValue(chkUseInputDir));

    const int algorithm = selectedInterpolationAlgorithm();
    if (algorithm >= 0)
        m_settings.setInterpolationAlgorithm(algorithm);

    // The highest ticked box fills the first slot, the next highest the second.
    qint16 detections[kMostDetectionAlgorithms] = {-1, -1};
    int slot = 0;
    // Example: with both boxes ticked, the result is {1, 0}; with only box 0 ticked, it is {0,
    // -1}.
    for (int index = int(chkDetectionAlgorithm.size()) - 1; index >= 0 && slot < kMostDetectionAlgorithms; --index)
        if (chkDetectionAlgorithm[index]->checkState() == Qt::Checked)
            detections[slot++] = qint16(index);
    // Isolated detection replaces whatever the boxes gave, leaving {kIsolatedPixelDetection, -1}.
    if (chkIsolatedPixelDetection->isChecked()) {
        detections[0] = kIsolatedPixelDetection;
        detections[1] = -1;
    }
    m_settings.setDetectionAlgorithm1(detections[0]);
    m_settings.setDetectionAlgorithm2(detections[1]);

    m_settings.setNumberOfPasses(hsbPasses->value());
    m_settings.setHotThreshold(hsbThreshold[0]->value());
    m_settings.setVeryHotThreshold(hsbThreshold[2]->value());
    m_settings.setHaloThreshold(hsbThreshold[1]->value());
    m_settings.setDetectionRadius(hsbRadius[0]->value());
    m_settings.setFixRadius(hsbRadius[1]->value());
    m_settings.setHaloFixRadius(hsbRadius[2]->value());
    m_settings.setOutputFormat(cmbOutputFormat->currentIndex());
    m_settings.setQuality(hsbJPEGQual->value());
    m_settings.setCustomArgs(txtCustomArgs->text());
    m_settings.setLockScrollbars(checkValue(chkLockScrollbars));
    m_settings.setShowMessageWindow(checkValue(chkShowMessageWindow));
    m_settings.setPixelMapFile(txtPixelMapFile->text());
    m_settings.setDarkFrameImage(txtDarkFrameImage->text());
    m_settings.setDarkFrameOpacity(hsbDarkFrameOpacity->value());

    const bool pixelMap = optDetectionMode[PixelMapDetection]->isChecked();
    // Dark frame counts only when the pixel map is not chosen, so at most one of the two flags is
    // written as "1".
    const bool darkFrame = !pixelMap && optDetectionMode[DarkFrameDetection]->isChecked();
    m_settings.setUsePixelMapFile(pixelMap ? "1" : "0");
    m_settings.setUseDarkFrameImage(darkFrame ? "1" : "0");

    m_settings.setTransferTimeStamp(checkValue(chkTransferTimeStamp));
    m_settings.setInvertColorChannels(checkValue(chkInvertColorChannels));
}

// Refuses a Border 4 Point selection whose button is disabled; selectInterpolationAlgorithm can
// check a disabled button.
bool frmOptions::checkValid()
{
    QRadioButton *border4Point = optInterpolationAlgorithm[kBorder4Point];
    if (border4Point->isChecked() && !border4Point->isEnabled()) {
        showMessage("This interpolation algorithm (" + border4Point->text() +
                        ") is only valid in conjunction with a Pixel Map file",
                    "Warning");
        return false;
    }
    return true;
}

void frmOptions::showHelp()
{
    // The help context follows the tab on show: tab 2 gives 10030.
    emit helpRequested(helpContextOfTab(SSTab1->currentIndex()));
}

// Index 0 is OK and 1 is Cancel. A failed check keeps the dialog open with nothing written to the
// settings.
void frmOptions::Command1_Click(int index)
{
    if (index == 1) {
        reject();
        return;
    }
    if (!checkValid())
        return;
    controlsToSettings();
    accept();
}

// Ticking puts the caption into the directory box. Unticking puts back the folder last picked with
// Browse, which is empty until Browse has been used in this dialog. A partial state changes
// nothing.
void frmOptions::chkUseInputDir_Click(int state)
{
    if (state == Qt::Checked)
        txtOutputDirectory->setText(kSameAsInputDirectory);
    else if (state == Qt::Unchecked)
        txtOutputDirectory->setText(chosenOutputDirectory);
}

void frmOptions::optDetectionMode_Click(int mode)
{
    // Every control that depends on the mode is disabled first, and each case then enables only
    // its own controls, so a change of mode needs no record of the mode it left.
    for (QWidget *control : std::initializer_list<QWidget *>{
             frmDetectionAlgorithm, chkDetectionAlgorithm[0], chkDetectionAlgorithm[1], chkIsolatedPixelDetection,
             frmPixelMappingOptions, txtPixelMapFile, frmDarkFrameFile, txtDarkFrameImage, cmdBrowse[1], cmdBrowse[2]})
        control->setEnabled(false);

    QRadioButton *border4Point = optInterpolationAlgorithm[kBorder4Point];
    QRadioButton *subtraction = optInterpolationAlgorithm[kDarkFrameSubtraction];
    switch (mode) {
    case AutomaticDetection:
        frmDetectionAlgorithm->setEnabled(true);
        for (QCheckBox *box : chkDetectionAlgorithm)
            box->setEnabled(true);
        chkIsolatedPixelDetection->setEnabled(true);
        border4Point->setEnabled(false);
        subtraction->setEnabled(false);
        // An algorithm this mode does not allow is replaced: automatic detection moves to Neighbor
        // Median, and pixel map detection moves Subtraction to Border 4 Point.
        if (border4Point->isChecked() || subtraction->isChecked())
            selectInterpolationAlgorithm(kNeighborMedian);
        break;
    case PixelMapDetection:
        frmPixelMappingOptions->setEnabled(true);
        txtPixelMapFile->setEnabled(true);
        cmdBrowse[1]->setEnabled(true);
        border4Point->setEnabled(true);
        subtraction->setEnabled(false);
        if (subtraction->isChecked())
            selectInterpolationAlgorithm(kBorder4Point);
        break;
    case DarkFrameDetection:
        frmDarkFrameFile->setEnabled(true);
        txtDarkFrameImage->setEnabled(true);
        cmdBrowse[2]->setEnabled(true);
        border4Point->setEnabled(true);
        subtraction->setEnabled(true);
        break;
    default: break;
    }
}

void frmOptions::optInterpolationAlgorithm_Click()
{
    // Opacity applies only to Dark Frame Subtraction, so its bar and label are enabled only while
    // that algorithm is chosen.
    const bool subtraction = optInterpolationAlgorithm[kDarkFrameSubtraction]->isChecked();
    hsbDarkFrameOpacity->setEnabled(subtraction);
    lblDarkFrameOpacity->setEnabled(subtraction);
}

void frmOptions::chkDetectionAlgorithm_Click(int index)
{
    // Ticking any automatic method clears isolated detection, which cannot be combined with the
    // others.
    if (chkDetectionAlgorithm[index]->isChecked())
        chkIsolatedPixelDetection->setCheckState(Qt::Unchecked);
    const auto ticked = std::count_if(chkDetectionAlgorithm.begin(), chkDetectionAlgorithm.end(),
                                      [](const QCheckBox *box) { return box->isChecked(); });
    // Too many ticks undoes only the click just made and keeps the earlier ones.
    if (ticked > kMostDetectionAlgorithms) {
        showMessage("Only two detection methods can be selected", "Warning");
        chkDetectionAlgorithm[index]->setCheckState(Qt::Unchecked);
    }
}

void frmOptions::chkIsolatedPixelDetection_Click()
{
    if (!chkIsolatedPixelDetection->isChecked())
        return;
    for (QCheckBox *box : chkDetectionAlgorithm)
        box->setCheckState(Qt::Unchecked);
    // Raises the hot threshold to kIsolatedPixelThreshold when it is lower and never lowers it;
    // setBarValue ignores the raise if that number lies outside the bar's range.
    if (hsbThreshold[0]->value() < kIsolatedPixelThreshold)
        setBarValue(hsbThreshold[0], kIsolatedPixelThreshold);
}

void frmOptions::hsbDarkFrameOpacity_Change(int value)
{
    lblDarkFrameOpacity->setText(QString(kDarkFrameOpacityCaption) + ": " + QString::number(value) + "%");
}

void frmOptions::cmdResetDefaults_Click()
{
    // The defaults arrive through output parameters of the settings class and are not written to
    // the settings until OK.
    qint16 hot, veryHot, halo, detectionRadius, fixRadius, haloFixRadius;
    cFleckfixSettings::resetThresholdsAndRadiusToDefault(hot, veryHot, halo, detectionRadius, fixRadius, haloFixRadius);
    setBarValue(hsbThreshold[0], hot);
    setBarValue(hsbThreshold[2], veryHot);
    setBarValue(hsbThreshold[1], halo);
    setBarValue(hsbRadius[0], detectionRadius);
    setBarValue(hsbRadius[1], fixRadius);
    setBarValue(hsbRadius[2], haloFixRadius);

    qint16 detection1, detection2, usePixelMap, useDarkFrame, interpolation;
    cFleckfixSettings::getDefaultAlgorithms(detection1, detection2, usePixelMap, useDarkFrame, interpolation);
    for (QCheckBox *box : chkDetectionAlgorithm)
        box->setCheckState(Qt::Unchecked);
    chkIsolatedPixelDetection->setCheckState(Qt::Unchecked);
    // Default slots holding -1, or any number that is not a box index, leave every box clear.
    for (const int detection : {detection1, detection2})
        if (isIndexOf(chkDetectionAlgorithm, detection))
            chkDetectionAlgorithm[detection]->setCheckState(Qt::Checked);
    // The algorithm is chosen before the mode, so that selectDetectionMode can still replace a
    // default its mode does not allow.
    selectInterpolationAlgorithm(interpolation);

    optInterpolationAlgorithm[kBorder4Point]->setEnabled(false);
    selectDetectionMode(usePixelMap != 0    ? PixelMapDetection
                        : useDarkFrame != 0 ? DarkFrameDetection
                                            : AutomaticDetection);

    // Only the Threshold/Radius and Algorithm controls are reset; the Output and Other tabs keep
    // their values.
    chkInvertColorChannels->setCheckState(Qt::Unchecked);
}

// Index 0 picks the output folder with the shared folder chooser, 1 the pixel map file and 2 the
// dark frame image.
void frmOptions::cmdBrowse_Click(int index)
{
    switch (index) {
    case 0: {
        frmDirSelect &chooser = m_dirSelect;
        // Opens at the folder in use rather than the program's working folder (often "/").
        const QString shownFolder = txtOutputDirectory->text();
        const QString inputFolder = folderOfPath(m_settings.inputFile());
        // When neither folder exists, the chooser opens where its last use ended.
        if (QFileInfo(shownFolder).isDir())
            chooser.setPath(shownFolder);
        else if (!inputFolder.isEmpty() && QFileInfo(inputFolder).isDir())
            chooser.setPath(inputFolder);
        chooser.exec();
        // Cancel leaves both the box and the remembered folder as they were. The remembered folder
        // is what unticking "same as input" puts back.
        if (!chooser.selectCancelled()) {
            chosenOutputDirectory = chooser.path();
            txtOutputDirectory->setText(chosenOutputDirectory);
        }
        break;
    }
    case 1: {
        const QString path =
            chooseFileToOpen(this, "Select a pixel mapping file", "All files (*)", txtPixelMapFile->text(), true);
        // An empty result leaves the typed name unchanged.
        if (!path.isEmpty())
            txtPixelMapFile->setText(path);
        break;
    }
    case 2: {
        const QString path =
            chooseFileToOpen(this, "Select a dark frame image", "JPG files (*.jpg)", txtDarkFrameImage->text(), true);
        if (!path.isEmpty())
            txtDarkFrameImage->setText(path);
        break;
    }
    default: break;
    }
}

void frmOptions::cmdFindFleckfix_Click()
{
    const QString engine = engineFileName();
    const QString path = chooseFileToOpen(this, "Locate " + engine, "Fleckfix executable (" + engine + ")",
                                          txtFleckfixLocation->text(), true);
    if (path.isEmpty())
        return;
    // The name must be the engine's exactly, in its case, so that a look-alike is not run.
    if (fileNameOfPath(path) != engine) {
        showMessage("Sorry, this is not the " + engine + " file.  " + engine +
                        " must be installed for this program to work",
                    "Error", MessageIcon::Exclamation);
        return;
    }
    txtFleckfixLocation->setText(path);
}

// An out-of-range mode is ignored.
void frmOptions::selectDetectionMode(int mode)
{
    if (mode < 0 || mode >= int(optDetectionMode.size()))
        return;
    // A button that is selected already sends no signal, but the reaction must run regardless.
    if (optDetectionMode[mode]->isChecked())
        optDetectionMode_Click(mode);
    else
        optDetectionMode[mode]->setChecked(true);
}

// An out-of-range index is ignored. setChecked works on a disabled button as well, so this can
// select an algorithm the current mode has disabled.
void frmOptions::selectInterpolationAlgorithm(int index)
{
    if (index >= 0 && index < int(optInterpolationAlgorithm.size()))
        optInterpolationAlgorithm[index]->setChecked(true);
}

// Returns -1 when no button is checked.
int frmOptions::selectedInterpolationAlgorithm() const
{
    for (int index = 0; index < int(optInterpolationAlgorithm.size()); ++index)
        if (optInterpolationAlgorithm[index]->isChecked())
            return index;
    return -1;
}
