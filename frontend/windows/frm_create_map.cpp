/*
 * Runs the dialog that has the engine turn a dark-frame image into a pixel map file. The
 * constructor lays out the dark-frame group with its threshold slider, the map-file group, the
 * Create and Cancel buttons and a status label, and fills both names from the settings. Create
 * goes through cmdControl_Click: readyToRun must pass for the shared runner, then createMapFile
 * checks the names, echoes the command's display line to the message window and runs it with
 * runEngine. A NotValid outcome keeps the dialog open; Failed closes it, and Created first offers
 * to open the map and to store it as the default.
 */
#include "windows/frm_create_map.h"

#include "settings/engine_run.h"
#include "settings/fleckfix_settings.h"
#include "settings/process_runner.h"
#include "util/message_box.h"
#include "util/useful_file_functions.h"
#include "util/utilities.h"
#include "windows/dialog_controls.h"
#include "windows/file_open_dialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The instruction paragraph, with each named term passed through quoteText.
QString instructionsText()
{
    return QString("This screen allows Fleckfix to create a ") + quoteText("pixel map") +
           " file (describing the location of hot/stuck pixels) " + "by examining a " + quoteText("dark-frame") +
           " image (taken with the lens cap on the camera).  Once this map file has been " +
           "created, it can be used to correct hot/stuck pixels in other images.  Any pixels "
           "brighter than the " +
           quoteText("Hot Pixel Detection Threshold") + " will be recorded in the map file.";
}

}  // namespace

frmCreateMap::frmCreateMap(cFleckfixSettings &settings, cProcessRunner &runner, QWidget *parent)
    : EngineRunDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                                  Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_settings(settings), m_runner(runner)
{
    setObjectName("frmCreateMap");
    setWindowTitle("Create Map File");

    lblInstructions = new QLabel(this);
    lblInstructions->setObjectName("lblInstructions");
    lblInstructions->setWordWrap(true);
    // A fixed width gives the word-wrapped label a definite line length, so the fixed-size layout
    // can work out its height.
    lblInstructions->setFixedWidth(460);

    auto *Frame1 = new QGroupBox("Input: Dark-frame file (must already exist)", this);
    Frame1->setObjectName("Frame1");
    auto *Frame2 = new QGroupBox("Output: Pixel map file (will be created)", this);
    Frame2->setObjectName("Frame2");
    // Index 0 is always the dark-frame side and 1 the map-file side, for the frames, tooltips,
    // txtFileName and cmdBrowse alike.
    const std::array<QGroupBox *, 2> frames = {Frame1, Frame2};
    const char *const fileTooltips[2] = {
        "Specify the name of a dark-frame file here",
        "Enter the name of the map file that will be created here",
    };
    for (int index = 0; index < 2; ++index) {
        txtFileName[index] = new QLineEdit(frames[index]);
        txtFileName[index]->setObjectName(indexedName("txtFileName", index));
        txtFileName[index]->setToolTip(fileTooltips[index]);
        cmdBrowse[index] = new QPushButton("Browse...", frames[index]);
        cmdBrowse[index]->setObjectName(indexedName("cmdBrowse", index));
        cmdBrowse[index]->setAutoDefault(false);
        // Index is captured by value, so each Browse button passes its own slot.
        connect(cmdBrowse[index], &QPushButton::clicked, this, [this, index] { cmdBrowse_Click(index); });
    }

    auto *Label1 = new QLabel("Hot Pixel Detection Threshold (1-255)", Frame1);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setToolTip("Pixels brighter than this threshold will be recorded in the pixel map file");
    hsbThreshold = new QScrollBar(Qt::Horizontal, Frame1);
    hsbThreshold->setObjectName("hsbThreshold");
    hsbThreshold->setRange(1, 255);
    hsbThreshold->setSingleStep(1);
    hsbThreshold->setPageStep(10);
    hsbThreshold->setMinimumWidth(140);
    lblThreshold = new QLabel(Frame1);
    lblThreshold->setObjectName("lblThreshold");
    // Room for four digits keeps the label from changing width as the value goes from 1 to 255.
    lblThreshold->setMinimumWidth(lblThreshold->fontMetrics().horizontalAdvance("0000"));
    // valueChanged also comes while the thumb is dragged.
    connect(hsbThreshold, &QScrollBar::valueChanged, this, &frmCreateMap::hsbThreshold_Change);

    auto *inputGrid = new QGridLayout(Frame1);
    inputGrid->addWidget(txtFileName[0], 0, 0, 1, 3);
    inputGrid->addWidget(cmdBrowse[0], 0, 3);
    inputGrid->addWidget(Label1, 1, 0);
    inputGrid->addWidget(hsbThreshold, 1, 1, 1, 2);
    inputGrid->addWidget(lblThreshold, 1, 3);
    inputGrid->setColumnStretch(0, 1);
    auto *outputRow = new QHBoxLayout(Frame2);
    outputRow->addWidget(txtFileName[1], 1);
    outputRow->addWidget(cmdBrowse[1]);

    const char *const controlCaptions[2] = {"Create Map File", "Cancel"};
    for (int index = 0; index < 2; ++index) {
        cmdControl[index] = new QPushButton(controlCaptions[index], this);
        cmdControl[index]->setObjectName(indexedName("cmdControl", index));
        cmdControl[index]->setAutoDefault(false);
        // Index 0 is Create and 1 is Cancel; neither becomes the default, so Enter in a name box
        // presses neither.
        connect(cmdControl[index], &QPushButton::clicked, this, [this, index] { cmdControl_Click(index); });
    }

    lblStatus = newStatusLabel();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdControl[0]);
    buttons->addWidget(cmdControl[1]);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInstructions);
    layout->addWidget(Frame1);
    layout->addWidget(Frame2);
    layout->addLayout(buttons);
    layout->addWidget(lblStatus);
    // The dialog's size follows the layout's size hint and cannot be changed by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // F1 reaches the dialog whichever control has the focus; Esc is QDialog's own.
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // Emits the fixed help context 10050 for whoever is connected.
    connect(helpKey, &QShortcut::activated, this, [this] { emit helpRequested(kHelpContext); });

    lblInstructions->setText(instructionsText());
    txtFileName[0]->setText(m_settings.darkFrameImage());
    txtFileName[1]->setText(m_settings.pixelMapFile());
    // The bar starts at its minimum of 1, so setting 30 is a change: valueChanged fires and the
    // label shows 30 from the start.
    hsbThreshold->setValue(kInitialThreshold);
}

frmCreateMap::Outcome frmCreateMap::createMapFile()
{
    const QString darkFrame = txtFileName[0]->text();
    const QString mapFile = txtFileName[1]->text();
    // Checked before the map name, so a missing dark frame is reported first; NotValid leaves the
    // dialog open.
    if (!fileExists(darkFrame)) {
        showMessage("Cannot find " + darkFrame + "...a Pixel Map file cannot be created without this file.", "Error");
        return Outcome::NotValid;
    }
    if (!mayOverwriteMap(mapFile))
        return Outcome::NotValid;

    // The threshold is the bar's value at the moment Create is pressed.
    const EngineCommand command = mapCreationCommand(m_settings, darkFrame, hsbThreshold->value(), mapFile);
    lblStatus->setText("Creating map file...");
    emit messageTextReplaced(command.displayLine + "\n");
    const EngineRunResult run = runEngine(m_runner, command);
    // Stop is looked at before the exit code, so a stopped run shows "Stopped" in the label and no
    // problem box, whatever code it ended with.
    if (run.stopped) {
        lblStatus->setText("Stopped: no map file was created");
        return Outcome::Failed;
    }
    if (run.exitCode != 0) {
        showMessage("Fleckfix encountered a problem creating a map file...check the message "
                    "window for details",
                    "Problem encountered");
        lblStatus->clear();
        return Outcome::Failed;
    }

    lblStatus->setText("Map file created");
    // Lets the status label repaint before the modal question below blocks.
    QCoreApplication::processEvents();
    if (askYesNo("Map file created...do you want to view it now?", "Success")) {
        // Made absolute because fromLocalFile keeps a relative path relative, and such a URL would
        // not point at the file.
        const QString absoluteMapFile = QFileInfo(mapFile).absoluteFilePath();
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(absoluteMapFile)))
            showMessage("File not found: no text editor could be started for " + absoluteMapFile, "Error",
                        MessageIcon::Exclamation);
    }
    return Outcome::Created;
}

void frmCreateMap::cmdBrowse_Click(int index)
{
    // Index 0 picks an existing JPG dark frame, index 1 a map file to create; an empty result, as
    // from a cancelled chooser, leaves the typed name unchanged.
    const QString chosen = index == 0 ? chooseFileToOpen(this, "Select a dark frame image", "JPG files (*.jpg)",
                                                         txtFileName[index]->text(), true)
                                      : chooseMapFileToCreate(this, txtFileName[index]->text());
    if (!chosen.isEmpty())
        txtFileName[index]->setText(chosen);
}

void frmCreateMap::cmdControl_Click(int index)
{
    // Cancel closes at once, without asking the runner.
    if (index == 1) {
        reject();
        return;
    }
    // If the runner is not ready, nothing runs and the dialog stays as it is.
    if (!readyToRun(m_runner))
        return;
    const Outcome outcome = createMapFile();
    // What was typed stays for the user to mend.
    if (outcome == Outcome::NotValid)
        return;
    // Only a created map is offered as the default; the stored name is the text of the map box,
    // the one the run used.
    if (outcome == Outcome::Created &&
        askYesNo("Do you want to set this pixel map file as the default for future corrections?", "Set as default?"))
        m_settings.setPixelMapFile(txtFileName[1]->text());
    // Both Failed and Created close the dialog.
    accept();
}

void frmCreateMap::hsbThreshold_Change(int value)
{
    lblThreshold->setText(QString::number(value));
}

void frmCreateMap::setEngineRunning(bool running)
{
    // The base class handles its part first; then Create and Cancel are both disabled for the
    // length of the run and enabled again when running turns false.
    EngineRunDialog::setEngineRunning(running);
    for (QPushButton *button : cmdControl)
        button->setEnabled(!running);
}
