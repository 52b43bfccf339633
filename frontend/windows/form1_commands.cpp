// The main window's commands: opening files, repair runs through the engine, stopping, deleting
// the last output, help, the About boxes, the status bar and the message window's contents.
#include "windows/form1.h"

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
#include "windows/hour_glass.h"
#include "windows/message_window.h"
#include "windows/picture_pane.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QUrl>

namespace {

const char *const kOpenDialogTitle = "Open Image File";
const char *const kOpenDialogFilter = "Image Files (*.jpg)";

// Small reads bring each progress line at the engine's usual verbosity at once; verbose runs
// print much more and are read in larger pieces.
qint32 readSizeForVerbosity(int verbosity)
{
    if (verbosity <= 7)
        return 16;
    if (verbosity <= 15)
        return 1024;
    return 4096;
}

} // namespace

void Form1::mnuFileOpen_Click()
{
    openInputFile();
}

void Form1::mnuFileExplorer_Click()
{
    const QString folder = folderOfPath(mySettings->inputFile());
    if (!folder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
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
    auto *dialog = new frmCreateMap(*this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void Form1::mnuToolsLearnMap_Click()
{
    if (refuseWhileEngineRuns())
        return;
    auto *dialog = new frmLearnMap(*mySettings, *myProcessRunner, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &frmLearnMap::commandLineShown, this, &Form1::setMessageText);
    connect(dialog, &frmLearnMap::helpRequested, this, &Form1::showHelp);
    connect(dialog, &frmLearnMap::settingsChanged, this, &Form1::updateStatusBar);
    dialog->show();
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
    const QString path = QFileDialog::getOpenFileName(this, kOpenDialogTitle,
                                                      mySettings->inputFile(), kOpenDialogFilter);
    if (!path.isEmpty())
        showInputImage(path);
}

void Form1::showSettingsDialog()
{
    frmOptions dialog(*this);
    dialog.exec();
    updateStatusBar();
    repositionElements(m_viewMode);
}

void Form1::showEngineVersion()
{
    bShowAsMessageBox = true;
    myProcessRunner->ExecuteApp(mySettings->fleckfixLocation(), {"-version"});
    // An engine that printed nothing must not send the next run's first words to a box.
    bShowAsMessageBox = false;
}

QString Form1::currentOutputPath() const
{
    const QString folder = mySettings->useInputDir() == 1
        ? folderOfPath(mySettings->inputFile())
        : mySettings->outputDirectory();
    const QString prefix = folder.isEmpty() ? QString() : addTrailingBackslash(folder);
    return prefix + mySettings->outputFile();
}

QString Form1::buildCommandLine() const
{
    return mySettings->repairCommandLine(currentOutputPath());
}

void Form1::fixCurrentFile()
{
    const QScopedValueRollback<bool> busy(m_repairInProgress, true);
    gProcessesStopped = false;
    const QString inputPath = mySettings->inputFile();
    const QString outputPath = currentOutputPath();

    if (!fileExists(mySettings->fleckfixLocation())) {
        setMessageText("** Could not find " + engineFileName() + ".  Set the location of "
                       + engineFileName() + " in the options screen. **");
        return;
    }
    // The same file under another spelling (a link, or a case-blind file system) would be
    // overwritten while the engine reads it.
    const QFileInfo input(inputPath), output(outputPath);
    if (inputPath == outputPath || (input.exists() && output.exists() && input == output)) {
        showMessage("Output file name must be different from input file name.", "Warning",
                    MessageIcon::Information);
        return;
    }
    if (fileExists(outputPath)
        && !askYesNo(outputPath + " file exists.  Overwrite?", "Overwrite",
                     MessageIcon::Exclamation))
        return;

    int exitCode = 0;
    {
        cHourGlass wait;
        setMessageText(buildCommandLine() + "\n");
        statusPanels[3]->setText("Processing...");
        myProcessRunner->setBufferSize(readSizeForVerbosity(mySettings->verbosity()));
        exitCode = myProcessRunner->ExecuteApp(mySettings->fleckfixLocation(),
                                               mySettings->repairArguments(outputPath));
        updateStatusBar();
    }
    if (gProcessesStopped)
        return;
    if (exitCode == 0)
        showOutputImage(outputPath);
    else
        setMessageText(messageText()
                       + "** Fleckfix reported that there was a problem fixing this image **");
}

void Form1::fixMultipleFiles()
{
    gProcessesStopped = false;
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, kOpenDialogTitle, mySettings->inputFile(), kOpenDialogFilter);
    if (!paths.isEmpty())
        fixFiles(paths);
}

void Form1::fixFiles(const QStringList &paths)
{
    const QScopedValueRollback<bool> busy(m_repairInProgress, true);
    gProcessesStopped = false;
    for (const QString &path : paths) {
        mySettings->setInputFile(path);
        fixCurrentFile();
        if (gProcessesStopped)
            break;
    }
    gProcessesStopped = false;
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
    statusPanels[0]->setText(mySettings->inputFile());
    statusPanels[1]->setText(QString::number(m_input.viewer->width()) + "x"
                             + QString::number(m_input.viewer->height()));
    statusPanels[3]->setText(mySettings->getOptionString());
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
        showMessage("Cannot find the help file " + helpFile, programTitle(),
                    MessageIcon::Exclamation);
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
    mySettings->saveToDisk();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}
