/*
 * A dialog that collects a list of photographs and the name of the pixel map file to create, then
 * has the engine learn the map from them. addPhotos and photos keep the list free of duplicates by
 * storing each photo by its absolute native path. learnMapFile runs every check in order and stops
 * at the first that fails; only then does it build the command and run the engine through the
 * runner. cmdControl_Click is the entry for both bottom buttons: index 0 learns and closes on
 * success, and index 1 cancels. setEngineRunning disables the buttons while a run is in progress.
 */
#include "windows/frm_learn_map.h"

#include "settings/engine_run.h"
#include "settings/fleckfix_settings.h"
#include "settings/learn_map.h"
#include "settings/process_runner.h"
#include "util/message_box.h"
#include "util/useful_file_functions.h"
#include "windows/dialog_controls.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const char *const kInstructions =
    "Hot pixels sit at the same places in every photograph a camera takes, while stars, lights "
    "and details move from scene to scene.  This screen lets Fleckfix find the pixels that stand "
    "out alone at the same places in several ordinary photographs and record them in a pixel "
    "map file, which can then repair any photograph of the camera.  Choose at least two "
    "photographs of the same size, taken with the same camera and of different scenes; three "
    "or more give a more reliable map.";

}  // namespace

frmLearnMap::frmLearnMap(cFleckfixSettings &settings, cProcessRunner &runner, QWidget *parent)
    : EngineRunDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                  Qt::WindowCloseButtonHint),
      m_settings(settings), m_runner(runner)
{
    setObjectName("frmLearnMap");
    setWindowTitle("Learn Map from Photos");

    auto *lblInstructions = new QLabel(kInstructions, this);
    lblInstructions->setObjectName("lblInstructions");
    lblInstructions->setWordWrap(true);

    auto *Frame1 = new QGroupBox("Input: Photographs (at least two, same camera and size)", this);
    Frame1->setObjectName("Frame1");
    lstPhotos = new QListWidget(Frame1);
    lstPhotos->setObjectName("lstPhotos");
    lstPhotos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstPhotos->setToolTip("The photographs to learn the hot pixels from");
    cmdAddPhotos = newButton("Add...", "cmdAddPhotos", "Add photographs to the list", Frame1);
    cmdRemovePhotos = newButton("Remove", "cmdRemovePhotos", "Remove the selected photographs from the list", Frame1);
    connect(cmdAddPhotos, &QPushButton::clicked, this, &frmLearnMap::cmdAddPhotos_Click);
    connect(cmdRemovePhotos, &QPushButton::clicked, this, &frmLearnMap::cmdRemovePhotos_Click);
    auto *listButtons = new QVBoxLayout;
    listButtons->addWidget(cmdAddPhotos);
    listButtons->addWidget(cmdRemovePhotos);
    listButtons->addStretch();
    auto *inputRow = new QHBoxLayout(Frame1);
    inputRow->addWidget(lstPhotos, 1);
    inputRow->addLayout(listButtons);

    auto *Frame2 = new QGroupBox("Output: Pixel map file (will be created)", this);
    Frame2->setObjectName("Frame2");
    // The map name starts as the pixel map file currently in the settings.
    txtMapFile = new QLineEdit(m_settings.pixelMapFile(), Frame2);
    txtMapFile->setObjectName("txtMapFile");
    txtMapFile->setToolTip("Enter the name of the map file that will be created here");
    cmdBrowse = newButton("Browse...", "cmdBrowse", QString(), Frame2);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmLearnMap::cmdBrowse_Click);
    auto *outputRow = new QHBoxLayout(Frame2);
    outputRow->addWidget(txtMapFile, 1);
    outputRow->addWidget(cmdBrowse);

    const char *const controlCaptions[2] = {"Learn Map File", "Cancel"};
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // cmdControl[0] is "Learn Map File" and cmdControl[1] is "Cancel"; each lambda passes its own
    // index to cmdControl_Click.
    for (int index = 0; index < 2; ++index) {
        cmdControl[index] = newButton(controlCaptions[index], indexedName("cmdControl", index), QString(), this);
        connect(cmdControl[index], &QPushButton::clicked, this, [this, index] { cmdControl_Click(index); });
        buttons->addWidget(cmdControl[index]);
    }
    buttons->addStretch();

    lblStatus = newStatusLabel();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInstructions);
    layout->addWidget(Frame1, 1);
    layout->addWidget(Frame2);
    layout->addLayout(buttons);
    layout->addWidget(lblStatus);
    resize(520, 420);

    // F1 reaches the dialog whichever control has the focus; Esc is QDialog's own.
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, [this] { emit helpRequested(kHelpContext); });
}

void frmLearnMap::addPhotos(const QStringList &paths)
{
    for (const QString &path : paths) {
        // Normalising first makes "shots/a.jpg" and "./shots/a.jpg" the same text, so findItems
        // can spot the repeat; links to a file are not resolved here.
        const QString photo = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        // The same photograph twice would vote twice for everything in it.
        if (lstPhotos->findItems(photo, Qt::MatchExactly).isEmpty())
            lstPhotos->addItem(photo);
    }
}

// Returns the paths in list order, as normalised by addPhotos.
QStringList frmLearnMap::photos() const
{
    QStringList paths;
    for (int row = 0; row < lstPhotos->count(); ++row)
        paths << lstPhotos->item(row)->text();
    return paths;
}

bool frmLearnMap::learnMapFile()
{
    const QStringList chosen = photos();
    // The count comes after duplicates were kept out by addPhotos, so two entries are two
    // different paths.
    if (chosen.size() < kFewestPhotosToLearnFrom) {
        showMessage("Choose at least two photographs to learn a map from.", "Error");
        return false;
    }
    // Stops at the first missing photograph and names only that one.
    for (const QString &photo : chosen)
        if (!fileExists(photo)) {
            showMessage("Cannot find " + photo + "...a Pixel Map file cannot be learned without this file.", "Error");
            return false;
        }
    // A name made only of spaces counts as empty, but the untrimmed text is what is used below.
    if (txtMapFile->text().trimmed().isEmpty()) {
        showMessage("Enter the name of the map file to create.", "Error");
        return false;
    }
    // The map is kept by its full name, so that later repairs find it from any folder.
    const QString mapFile = QDir::toNativeSeparators(QFileInfo(txtMapFile->text()).absoluteFilePath());
    // The map would replace a photograph, also when the map's name is a link to it.
    const QString mapTarget = QFileInfo(mapFile).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist yet. Each photograph has just been
    // found to exist, so a new map name never matches any of them.
    for (const QString &photo : chosen)
        if (QFileInfo(photo).canonicalFilePath() == mapTarget) {
            showMessage("The map file must be different from the photographs.", "Error");
            return false;
        }
    // A false answer ends the attempt and leaves the dialog open with the choices kept.
    if (!mayOverwriteMap(mapFile))
        return false;

    const EngineCommand command = learnMapCommand(m_settings, mapFile, chosen);
    lblStatus->setText("Learning map file...");
    // The command's display line, ending with a newline, is sent out before the run starts.
    emit messageTextReplaced(command.displayLine + "\n");
    const EngineRunResult run = runEngine(m_runner, command);
    // Stopped is tested before the exit code, so a stopped run is reported as stopped whatever
    // code it left.
    if (run.stopped) {
        lblStatus->setText("Stopped: no map file was learned");
        return false;
    }
    if (run.exitCode != 0) {
        lblStatus->clear();
        showMessage("Fleckfix encountered a problem learning a map file...check the message "
                    "window for details",
                    "Problem encountered");
        return false;
    }

    lblStatus->setText("Map file learned");
    // The settings change, and settingsChanged is emitted, only when the user answers yes; either
    // way the map counts as learned.
    if (askYesNo("Map file learned...do you want to use it for future corrections?", "Set as default?")) {
        useLearnedMap(m_settings, mapFile);
        emit settingsChanged();
    }
    return true;
}

void frmLearnMap::cmdAddPhotos_Click()
{
    const QStringList present = photos();
    // The file dialog opens in the folder of the last photograph listed, or in the folder of the
    // current input file when the list is empty.
    const QString start = present.isEmpty() ? folderOfPath(m_settings.inputFile()) : folderOfPath(present.last());
    addPhotos(QFileDialog::getOpenFileNames(this, "Select photographs to learn from", start,
                                            "JPEG files (*.jpg *.jpeg *.JPG *.JPEG)"));
}

void frmLearnMap::cmdRemovePhotos_Click()
{
    // Deleting a QListWidgetItem takes it out of its list, so freeing the selected items is what
    // removes them.
    qDeleteAll(lstPhotos->selectedItems());
}

void frmLearnMap::cmdBrowse_Click()
{
    const QString chosen = chooseMapFileToCreate(this, txtMapFile->text());
    // An empty result means the chooser was cancelled, and the name already typed is kept.
    if (!chosen.isEmpty())
        txtMapFile->setText(chosen);
}

void frmLearnMap::cmdControl_Click(int index)
{
    if (index == 1) {
        reject();
        return;
    }
    // When readyToRun returns false, nothing is checked or run and the dialog stays as it is.
    if (!readyToRun(m_runner))
        return;
    // What was chosen stays for another try until a map has been learned.
    if (learnMapFile())
        accept();
}

// Cancel is disabled along with the other buttons for the whole run; the photo list and the map
// name box are not in this list.
void frmLearnMap::setEngineRunning(bool running)
{
    EngineRunDialog::setEngineRunning(running);
    for (QWidget *control :
         std::initializer_list<QWidget *>{cmdControl[0], cmdControl[1], cmdAddPhotos, cmdRemovePhotos, cmdBrowse})
        control->setEnabled(!running);
}
