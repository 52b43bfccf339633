/*
 * Gives the engine-running dialogs their shared behaviour. runEngine wraps runEngineCommand in
 * setEngineRunning calls, and the flag this sets is what reject and closeEvent check to keep the
 * dialog open. runEngine does not check for a busy runner, so readyToRun has to be asked first.
 * The two free functions ask before an existing map file is replaced.
 */
#include "windows/engine_run_dialog.h"

#include "settings/engine_run.h"
#include "settings/process_runner.h"
#include "util/message_box.h"
#include "util/useful_file_functions.h"
#include "windows/file_open_dialog.h"

#include <QCloseEvent>
#include <QLabel>

void EngineRunDialog::reject()
{
    // Esc arrives here; ignoring it during a run keeps the dialog alive for the reports the run
    // sends back.
    if (!m_engineRunning)
        QDialog::reject();
}

void EngineRunDialog::closeEvent(QCloseEvent *event)
{
    if (m_engineRunning)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

bool EngineRunDialog::readyToRun(const cProcessRunner &runner)
{
    if (m_engineRunning)
        return false;
    // A repair in the main window shares the one runner; the dialog waits for it, open.
    if (runner.isRunning()) {
        emit engineBusy();
        return false;
    }
    return true;
}

EngineRunResult EngineRunDialog::runEngine(cProcessRunner &runner, const EngineCommand &command)
{
    setEngineRunning(true);
    EngineRunResult result;
    result.exitCode = runEngineCommand(runner, command);
    // A run ended by Stop may still exit with 0, so EngineRunResult::succeeded needs this flag as
    // well as the exit code.
    result.stopped = runner.lastRunStopped();
    setEngineRunning(false);
    return result;
}

QLabel *EngineRunDialog::newStatusLabel()
{
    auto *label = new QLabel(this);
    label->setObjectName("lblStatus");
    label->setAlignment(Qt::AlignCenter);
    QFont statusFont = label->font();
    // 1.2 times the inherited size: a 9-point font becomes 10.8 points.
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.2);
    label->setFont(statusFont);
    // Keeps one line of height while the text is empty, so showing a status does not change the
    // layout.
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

void EngineRunDialog::setEngineRunning(bool running)
{
    // m_engineRunning is private and set only here, so an override that disables controls must
    // call this base version, or reject and closeEvent will not see the run.
    m_engineRunning = running;
}

bool mayOverwriteMap(const QString &mapFile)
{
    return !fileExists(mapFile) || askYesNo(mapFile + " already exists...Do you want to overwrite it?", "Confirm");
}

QString chooseMapFileToCreate(QWidget *parent, const QString &current)
{
    const QString chosen = chooseFileToOpen(parent, "Select a pixel mapping file (File will be created if needed)",
                                            "All files (*)", current, false);
    if (chosen.isEmpty())
        return {};
    // Asked here because chooseFileToOpen with mustExist false never asks about overwriting.
    if (fileExists(chosen) && !askYesNo(chosen + " already exists.  Do you want to overwrite it?", "Confirm"))
        return {};
    return chosen;
}
