#pragma once

#include <QDialog>

class cProcessRunner;
class QLabel;
struct EngineCommand;

// How an engine run started from a dialog ended.
struct EngineRunResult {
    int exitCode = 0;
    // Ended by Stop: whatever the exit code says, the run did not finish its work.
    bool stopped = false;

    bool succeeded() const { return exitCode == 0 && !stopped; }
};

// A dialog that runs the engine through the runner it is given, whose output goes to the main
// window's message window. While the engine runs the dialog stays open (Esc and the close box
// are refused), because the run reports back into it.
class EngineRunDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

signals:
    // The help at the topic of `context` is wanted.
    void helpRequested(int context);
    // The message window's text is to be replaced by `text` (the command line of a run).
    void messageTextReplaced(const QString &text);
    // A run was asked for while another engine run held the runner; nothing was started.
    void engineBusy();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

    // False while a run of this dialog or another engine run is in progress (the latter is told
    // through engineBusy): nothing may start then.
    bool readyToRun(const cProcessRunner &runner);
    // Runs `command` as runEngineCommand does, with setEngineRunning around it.
    EngineRunResult runEngine(cProcessRunner &runner, const EngineCommand &command);
    // The centred, slightly larger status line "lblStatus" below the buttons.
    QLabel *newStatusLabel();
    // Told before and after each run, so that the controls that start a run can be disabled.
    virtual void setEngineRunning(bool running);

private:
    bool m_engineRunning = false;
};

// The map dialogs' questions about a map file that exists already.

// Asks whether `mapFile` may be replaced ("... already exists...Do you want to overwrite it?");
// true when there is no such file or the user agrees.
bool mayOverwriteMap(const QString &mapFile);

// Asks for the name of a map file to create, starting at `current`; an existing file is taken
// only after the user agrees to replace it. Returns "" when nothing was chosen.
QString chooseMapFileToCreate(QWidget *parent, const QString &current);
