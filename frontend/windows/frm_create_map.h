#pragma once

#include "windows/engine_run_dialog.h"

#include <array>

class Form1;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// The create-map dialog, opened without waiting by the main window's "Create Pixel Map File..."
// command: the engine scans a dark frame and writes every pixel brighter than the threshold into
// a pixel map file. The engine runs through the main window's runner, so its output appears in
// the main window's message window. The dialog closes after every attempt; a run ended by Stop
// counts as a failure.
class frmCreateMap : public EngineRunDialog
{
    Q_OBJECT

public:
    static constexpr int kHelpContext = 10050;
    // The threshold starts here at every opening; it is not stored.
    static constexpr int kInitialThreshold = 30;

    explicit frmCreateMap(Form1 &mainWindow);

    // Checks the two names, runs the engine and reports. True when the map was created.
    bool createMapFile();

private slots:
    void cmdBrowse_Click(int index);
    void cmdControl_Click(int index);
    void hsbThreshold_Change(int value);

private:
    void setEngineRunning(bool running) override;

    Form1 &m_mainWindow;

    QLabel *lblInstructions = nullptr;
    std::array<QLineEdit *, 2> txtFileName = {};
    std::array<QPushButton *, 2> cmdBrowse = {};
    QScrollBar *hsbThreshold = nullptr;
    QLabel *lblThreshold = nullptr;
    std::array<QPushButton *, 2> cmdControl = {};
    QLabel *lblStatus = nullptr;
};
