#pragma once

#include "windows/engine_run_dialog.h"

#include <array>

class cFleckfixSettings;
class cProcessRunner;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// The create-map dialog, opened without waiting by the main window's "Create Pixel Map File..."
// command: the engine scans a dark frame and writes every pixel brighter than the threshold into
// a pixel map file. The engine runs through the runner it is given, so its output goes wherever
// that runner's output goes (the main window's message window). The dialog closes after every
// run; a name that does not pass the checks keeps it open with what was typed. A run ended by
// Stop counts as failed.
class frmCreateMap : public EngineRunDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 10050;
    // The threshold starts here at every opening; it is not stored.
    static constexpr int kInitialThreshold = 30;

    frmCreateMap(cFleckfixSettings &settings, cProcessRunner &runner, QWidget *parent);

    enum class Outcome { NotValid, Failed, Created };
    // Checks the two names, runs the engine and reports.
    Outcome createMapFile();

private slots:
    void cmdBrowse_Click(int index);
    void cmdControl_Click(int index);
    void hsbThreshold_Change(int value);

private:
    void setEngineRunning(bool running) override;

    cFleckfixSettings &m_settings;
    cProcessRunner &m_runner;

    QLabel *lblInstructions = nullptr;
    std::array<QLineEdit *, 2> txtFileName = {};
    std::array<QPushButton *, 2> cmdBrowse = {};
    QScrollBar *hsbThreshold = nullptr;
    QLabel *lblThreshold = nullptr;
    std::array<QPushButton *, 2> cmdControl = {};
    QLabel *lblStatus = nullptr;
};
