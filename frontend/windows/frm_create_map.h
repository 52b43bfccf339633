#pragma once

#include <QDialog>

#include <array>

class Form1;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// The create-map dialog, opened without waiting by the main window's "Create Pixel Map File..."
// command: the engine scans a dark frame and writes every pixel brighter than the threshold into
// a pixel map file. The engine runs through the main window's runner, so its output appears in
// the main window's message window. The dialog closes after every attempt.
class frmCreateMap : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kHelpContext = 10050;
    // The threshold starts here at every opening; it is not stored.
    static constexpr int kInitialThreshold = 30;

    explicit frmCreateMap(Form1 &mainWindow);

    // Checks the two names, runs the engine and reports. True when the map was created.
    bool createMapFile();

public slots:
    // While the engine runs, the dialog stays open: the run reports back into it.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void cmdBrowse_Click(int index);
    void cmdControl_Click(int index);
    void hsbThreshold_Change(int value);

private:
    void setEngineRunning(bool running);

    Form1 &m_mainWindow;
    bool m_engineRunning = false;

    QLabel *lblInstructions = nullptr;
    std::array<QLineEdit *, 2> txtFileName = {};
    std::array<QPushButton *, 2> cmdBrowse = {};
    QScrollBar *hsbThreshold = nullptr;
    QLabel *lblThreshold = nullptr;
    std::array<QPushButton *, 2> cmdControl = {};
    QLabel *lblStatus = nullptr;
};
