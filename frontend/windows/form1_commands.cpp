// The main window's commands: opening files, repair runs through the engine, stopping, deleting
// the last output, help, the About boxes, the status bar and the message window's contents.
#include "windows/form1.h"

#include "settings/engine_run.h"
#include "settings/fleckfix_settings.h"
#include "settings/process_runner.h"
#include "util/message_box.h"
#include "util/program_identity.h"
#include "util/useful_file_functions.h"
#include "windows/frm_about.h"
#include "windows/frm_create_map.h"
#include "windows/frm_help.h"
#include "windows/frm_learn_map.h"
#include "windows/frm_options.h"
#include "windows/message_window.h"
#include "windows/picture_pane.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

const char *const kOpenDialogTitle = "Open Image File";
// JPEG files under either extension and in any case of letters; Windows' dialogs ignore case.
#ifdef Q_OS_WIN
const char *const kOpenDialogFilter = "Image Files (*.jpg *.jpeg)";
#else
const char *const kOpenDialogFilter = "Image Files (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])";
#endif
const char *const kProblemLine = "** Fleckfix reported that there was a problem fixing this image **";

}  // namespace

void Form1::mnuFileOpen_Click()
{
    openInputFile();
}

void Form1::mnuFileExplorer_Click()
{
    const QString folder = folderOfPath(mySettings->inputFile());
    if (folder.isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        showMessage("No file manager could be started to show " + folder, programTitle(), MessageIcon::Exclamation);
}

void Form1::mnuFileExit_Click()
{
    close();
}

void Form1::mnuToolsFixCurrent_Click()
{
    if (!refuseWhileEngineRuns())
        fixCurrentFile();
}

void Form1::mnuToolsFixMultiple_Click()
{
    if (!refuseWhileEngineRuns())
        fixMultipleFiles();
}

void Form1::mnuToolsCreateMap_Click()
{
    if (refuseWhileEngineRuns())
        return;
    openCreateMapDialog();
}

void Form1::mnuToolsLearnMap_Click()
{
    if (refuseWhileEngineRuns())
        return;
    openLearnMapDialog();
}

void Form1::mnuToolsDeleteLast_Click()
{
    deleteLastFixedFile();
}

void Form1::mnuToolsOptions_Click()
{
    showSettingsDialog();
}

void Form1::mnuViewBoth_Click()
{
    repositionElements(ViewBoth);
}

void Form1::mnuViewInput_Click()
{
    repositionElements(ViewInput);
}

void Form1::mnuViewOutput_Click()
{
    repositionElements(ViewOutput);
}

void Form1::mnuHelpContents_Click()
{
    actionShowHelp();
}

void Form1::mnuHelpAbout_Click()
{
    auto *about = new frmAbout(this);
    about->exec();
}

void Form1::mnuHelpAboutFleckfix_Click()
{
    if (!refuseWhileEngineRuns())
        showEngineVersion();
}

bool Form1::refuseWhileEngineRuns()
{
    if (!myProcessRunner->isRunning() && !m_repairInProgress)
        return false;
    StatusBar1->showMessage(engineFileName() + " is still running: wait for it or press Stop", 5000);
    return true;
}

void Form1::openInputFile()
{
    const QString path =
        QFileDialog::getOpenFileName(this, kOpenDialogTitle, mySettings->inputFile(), kOpenDialogFilter);
    if (!path.isEmpty())
        showInputImage(path);
}

frmLearnMap *Form1::openLearnMapDialog()
{
    auto *dialog = new frmLearnMap(*mySettings, *myProcessRunner, this);
    connect(dialog, &frmLearnMap::settingsChanged, this, &Form1::updateStatusBar);
    showEngineDialog(dialog);
    return dialog;
}

std::unique_ptr<frmOptions> Form1::createSettingsDialog()
{
    auto dialog = std::make_unique<frmOptions>(*mySettings, dirSelect(), this);
    connect(dialog.get(), &frmOptions::helpRequested, this, &Form1::showHelp);
    return dialog;
}

frmCreateMap *Form1::openCreateMapDialog()
{
    auto *dialog = new frmCreateMap(*mySettings, *myProcessRunner, this);
    showEngineDialog(dialog);
    return dialog;
}

void Form1::showEngineDialog(EngineRunDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &EngineRunDialog::helpRequested, this, &Form1::showHelp);
    connect(dialog, &EngineRunDialog::messageTextReplaced, this, &Form1::setMessageText);
    connect(dialog, &EngineRunDialog::engineBusy, this, &Form1::refuseWhileEngineRuns);
    dialog->show();
}

void Form1::showSettingsDialog()
{
    createSettingsDialog()->exec();
    updateStatusBar();
    repositionElements(m_viewMode);
}

void Form1::showEngineVersion()
{
    bShowAsMessageBox = true;
    runEngineCommand(*myProcessRunner, versionCommand(*mySettings));
    // An engine that printed nothing must not send the next run's first words to a box.
    bShowAsMessageBox = false;
}

QString Form1::currentOutputPath() const
{
    return repairOutputPath(*mySettings);
}

QString Form1::buildCommandLine() const
{
    return repairCommand(*mySettings, currentOutputPath()).displayLine;
}

Form1::RepairResult Form1::fixCurrentFile()
{
    const QScopedValueRollback<bool> busy(m_repairInProgress, true);
    gProcessesStopped = false;
    const QString inputPath = mySettings->inputFile();
    const QString outputPath = currentOutputPath();

    if (!fileExists(mySettings->fleckfixLocation())) {
        reportRunLine("** Could not find " + engineFileName() + ".  Set the location of " + engineFileName() +
                      " in the options screen. **");
        return RepairResult::Failed;
    }
    // The same file under another spelling (a link, or a case-blind file system) would be
    // overwritten while the engine reads it.
    const QFileInfo input(inputPath), output(outputPath);
    if (inputPath == outputPath || (input.exists() && output.exists() && input == output)) {
        const QString refusal = "Output file name must be different from input file name.";
        // A batch notes it and goes on; a single repair stops at the box.
        if (m_batchRunning)
            reportRunLine("** " + inputPath + ": " + refusal + " **");
        else
            showMessage(refusal, "Warning", MessageIcon::Information);
        return RepairResult::Failed;
    }
    if (fileExists(outputPath) &&
        !askYesNo(outputPath + " file exists.  Overwrite?", "Overwrite", MessageIcon::Exclamation))
        return RepairResult::Skipped;

    const QDateTime outputBefore = output.exists() ? output.lastModified() : QDateTime();
    const EngineCommand command = repairCommand(*mySettings, outputPath);
    startRunReport(command.displayLine);
    setStatusPanelText(3, "Processing...");
    showRunProgress(0);
    const int exitCode = runEngineCommand(*myProcessRunner, command);
    endRunProgress();
    updateStatusBar();
    if (gProcessesStopped) {
        // Closing the window lets the engine finish its file; only Stop leaves a partial one.
        if (!m_shuttingDown)
            removeStoppedOutput(outputPath, outputBefore);
        return RepairResult::Stopped;
    }
    if (exitCode != 0) {
        Text1->appendPiece(kProblemLine);
        // The pane must not keep an older output that looks like this run's result.
        if (!m_batchRunning) {
            clearOutputImage();
            m_output.imageShown = false;
        }
        return RepairResult::Failed;
    }
    if (!m_batchRunning)
        showOutputImage(outputPath);
    return RepairResult::Repaired;
}

// A single run's report replaces the message window's text; in a batch, each file's report
// follows the one before.
void Form1::startRunReport(const QString &commandLine)
{
    if (m_batchRunning && !messageText().isEmpty())
        Text1->appendPiece("\n" + commandLine + "\n");
    else
        setMessageText(commandLine + "\n");
}

void Form1::reportRunLine(const QString &line)
{
    if (m_batchRunning && !messageText().isEmpty())
        Text1->appendPiece("\n" + line + "\n");
    else
        setMessageText(line);
}

// The engine ended by Stop leaves no complete output: what this run wrote (a file that was not
// there before or has changed since) and any temporary file of the engine are removed.
void Form1::removeStoppedOutput(const QString &outputPath, const QDateTime &modifiedBefore)
{
    QStringList removed, failed;
    QStringList candidates = engineTemporaryFiles(outputPath);
    const QFileInfo output(outputPath);
    if (output.exists() && (!modifiedBefore.isValid() || output.lastModified() != modifiedBefore))
        candidates.prepend(outputPath);
    for (const QString &file : candidates)
        (QFile::remove(file) ? removed : failed) << file;
    QString line = "** Processing was stopped";
    if (!failed.isEmpty())
        line += "; the partial output could not be removed: " + failed.join(", ");
    else if (!removed.isEmpty())
        line += "; the partial output was removed";
    else
        line += "; no output was written";
    Text1->appendPiece("\n" + line + " **\n");
}

void Form1::fixMultipleFiles()
{
    gProcessesStopped = false;
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, kOpenDialogTitle, mySettings->inputFile(), kOpenDialogFilter);
    if (!paths.isEmpty())
        fixFiles(paths);
}

void Form1::fixFiles(const QStringList &paths)
{
    const QScopedValueRollback<bool> busy(m_repairInProgress, true);
    const QString shownInput = mySettings->inputFile();
    QStringList failed;
    QString lastRepaired, lastOutput;
    int done = 0;
    int repaired = 0;
    gProcessesStopped = false;
    setMessageText(QString());
    {
        const QScopedValueRollback<bool> batch(m_batchRunning, true);
        for (const QString &path : paths) {
            showBatchPosition(done + 1, int(paths.size()));
            mySettings->setInputFile(path);
            const QString outputPath = currentOutputPath();
            const RepairResult result = fixCurrentFile();
            if (result == RepairResult::Stopped)
                break;
            ++done;
            if (result == RepairResult::Repaired) {
                ++repaired;
                lastRepaired = path;
                lastOutput = outputPath;
            } else if (result == RepairResult::Failed) {
                failed << fileNameOfPath(path);
            }
            if (gProcessesStopped)
                break;
        }
        m_batchPosition.clear();
    }
    QString summary = gProcessesStopped ? QString("** Batch stopped after %1 of %2 files: ").arg(done).arg(paths.size())
                                        : QString("** Batch finished: ");
    summary += QString("%1 repaired, %2 failed").arg(repaired).arg(failed.size());
    if (!failed.isEmpty())
        summary += " (" + failed.join(", ") + ")";
    if (const int skipped = done - repaired - int(failed.size()); skipped > 0)
        summary += QString(", %1 not overwritten").arg(skipped);
    Text1->appendPiece("\n" + summary + " **\n");
    gProcessesStopped = false;
    if (m_shuttingDown)
        return;

    // The panes, the status bar and the next repair agree on one file: the last one repaired,
    // shown with its output, or else the input shown before the batch.
    if (!lastRepaired.isEmpty() && showInputImage(lastRepaired)) {
        showOutputImage(lastOutput);
    } else {
        mySettings->setInputFile(shownInput);
        updateStatusBar();
    }
}

void Form1::stopProcessing()
{
    myProcessRunner->killProcess();
    gProcessesStopped = true;
}

void Form1::deleteLastFixedFile()
{
    if (m_lastFixedFile.isEmpty() || !fileExists(m_lastFixedFile))
        return;
    if (!askYesNo("Delete " + m_lastFixedFile, "Delete", MessageIcon::Question))
        return;
    QFile file(m_lastFixedFile);
    if (!file.remove()) {
        showMessage(file.errorString(), QString::number(file.error()));
        return;
    }
    clearOutputImage();
    m_output.imageShown = false;
}

void Form1::updateStatusBar()
{
    const QSize picture = m_input.viewer->picture().size().expandedTo(QSize(0, 0));
    statusPanels[0]->setText(mySettings->inputFile());
    statusPanels[1]->setText(QString::number(picture.width()) + "x" + QString::number(picture.height()));
    setStatusPanelText(3, mySettings->getOptionString());
}

void Form1::showBatchPosition(int file, int files)
{
    m_batchPosition = QString("File %1 of %2").arg(file).arg(files);
}

void Form1::showRunProgress(int percent)
{
    m_progress.reset();
    m_progressBar->setFormat(m_batchPosition.isEmpty() ? QString("%p%") : m_batchPosition + ": %p%");
    m_progressBar->setValue(percent);
    if (!m_progressBar->isVisible()) {
        m_progressBar->setVisible(true);
        sizeStatusPanels();
    }
}

void Form1::endRunProgress()
{
    m_progressBar->setVisible(false);
    sizeStatusPanels();
}

QString Form1::helpFilePath() const
{
    return helpFileLocation(m_appFolder);
}

void Form1::actionShowHelp()
{
    showHelp(0);
}

void Form1::showHelp(int context)
{
    const QString helpFile = helpFilePath();
    if (!QFileInfo::exists(helpFile)) {
        showMessage("Cannot find the help file " + helpFile, programTitle(), MessageIcon::Exclamation);
        return;
    }
    // A help window opened from a modal dialog belongs to that dialog, or the dialog would
    // block it.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = this;
    if (m_helpWindow && m_helpWindow->parentWidget() != owner)
        delete m_helpWindow;
    if (!m_helpWindow)
        m_helpWindow = new frmHelp(helpFile, owner);
    m_helpWindow->showContext(context);
}

void Form1::myProcessHandler(const QString &text)
{
    if (bShowAsMessageBox) {
        if (text.isEmpty())
            return;
        showMessage(text, "Fleckfix");
        bShowAsMessageBox = false;
        return;
    }
    Text1->appendPiece(text);
    if (const std::optional<int> percent = m_progress.take(text))
        m_progressBar->setValue(*percent);
    QCoreApplication::processEvents();
}

void Form1::mySettingsHandler(const QString &text)
{
    setMessageText(text);
}

// Closing saves the settings and ends the program. A running engine is not killed, so its output
// file is written whole; the run then ends without showing it.
void Form1::shutDown()
{
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    gProcessesStopped = true;
    keepWindowPlace();
    mySettings->saveToDisk();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

// A window with no kept place takes three quarters of the screen, centred; a kept place is used
// when it still lies on a screen.
void Form1::restoreWindowPlace()
{
    const QRect kept(mySettings->windowLeft(), mySettings->windowTop(), mySettings->windowWidth(),
                     mySettings->windowHeight());
    if (!kept.isEmpty()) {
        resize(kept.size());
        if (QGuiApplication::screenAt(kept.center()))
            move(kept.topLeft());
        return;
    }
    const QRect screen = this->screen()->availableGeometry();
    resize(screen.width() * 3 / 4, screen.height() * 3 / 4);
    move(screen.center() - rect().center());
}

void Form1::keepWindowPlace()
{
    // The frame's position, which move() takes back, so the window does not creep at each start.
    const QRect place = isMaximized() || isMinimized() || isFullScreen() ? normalGeometry() : QRect(pos(), size());
    const auto clamp16 = [](int value) { return qint16(std::clamp(value, -32768, 32767)); };
    if (!place.isEmpty())
        mySettings->setWindowGeometry(clamp16(place.x()), clamp16(place.y()), clamp16(place.width()),
                                      clamp16(place.height()));
    mySettings->setViewMode(qint16(m_viewMode));
    mySettings->setZoomToFit(m_zoomToFit ? 1 : 0);
}
