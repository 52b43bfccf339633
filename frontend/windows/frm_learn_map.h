#pragma once

#include "windows/engine_run_dialog.h"

#include <QStringList>

#include <array>

class cFleckfixSettings;
class cProcessRunner;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The learn-map dialog, opened without waiting by the main window's "Learn Map from Photos..."
// command: the engine finds the pixels that stand out at the same places in several ordinary
// photographs of one camera and writes them into a pixel map file. The engine runs through the
// runner it is given; a choice that does not pass the checks, a failed run and a stopped one keep
// the dialog open with what was chosen, and it closes once a map has been learned.
class frmLearnMap : public EngineRunDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 10060;

    frmLearnMap(cFleckfixSettings &settings, cProcessRunner &runner, QWidget *parent);

    // Adds photographs to the list, each once, in the given order.
    void addPhotos(const QStringList &paths);
    QStringList photos() const;

    // Checks the photographs and the map name, runs the engine and reports. True when the map
    // was learned.
    bool learnMapFile();

signals:
    // The learned map became the one that repairs use.
    void settingsChanged();

private slots:
    void cmdAddPhotos_Click();
    void cmdRemovePhotos_Click();
    void cmdBrowse_Click();
    void cmdControl_Click(int index);

private:
    void setEngineRunning(bool running) override;

    cFleckfixSettings &m_settings;
    cProcessRunner &m_runner;

    QListWidget *lstPhotos = nullptr;
    QPushButton *cmdAddPhotos = nullptr;
    QPushButton *cmdRemovePhotos = nullptr;
    QLineEdit *txtMapFile = nullptr;
    QPushButton *cmdBrowse = nullptr;
    std::array<QPushButton *, 2> cmdControl = {};
    QLabel *lblStatus = nullptr;
};
