#pragma once

#include "settings/engine_progress.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>

#include <memory>

class cFleckfixSettings;
class cProcessRunner;
class EngineRunDialog;
class frmCreateMap;
class frmDirSelect;
class frmOptions;
class frmHelp;
class frmLearnMap;
class MessageWindow;
class PaneFrame;
class PictureBox;
class QAction;
class QDateTime;
class QLabel;
class QMimeData;
class QProgressBar;
class QScrollBar;
class QStatusBar;
class QToolBar;

// One scrolling pane: a clipping frame, the picture inside it and its two scroll bars.
struct ImagePane {
    PaneFrame *container = nullptr;
    PictureBox *viewer = nullptr;
    QScrollBar *hScroll = nullptr;
    QScrollBar *vScroll = nullptr;
    bool imageShown = false;
    QString tooltip;
};

// The main window: the input and the last repaired output side by side, the message window
// below them, and every command of the program.
class Form1 : public QMainWindow {
    Q_OBJECT

public:
    enum ViewMode { ViewBoth = 0, ViewInput = 1, ViewOutput = 2 };
    enum PaneChoice { BothPanes = 0, InputPane = 1, OutputPane = 2 };
    static constexpr int kScrollBarThickness = 17;
    // A bar that has no range of its own has this maximum, so proportional positions never
    // divide by zero.
    static constexpr int kDefaultScrollMaximum = 32767;

    // `appFolder` holds the INI file, the help file and, by default, the engine; empty means the
    // program's own folder. The settings are read here and written when the window closes.
    explicit Form1(const QString &appFolder = QString(), QWidget *parent = nullptr);
    ~Form1() override;

    // --- Layout and panes -----------------------------------------------------------------------

    // Lays the window out for `mode` (0 both panes, 1 input only, 2 output only) and keeps the
    // mode. A minimized window, or one less than 100 pixels high, is left as it is.
    void repositionElements(int mode);
    void showImagePane(int which, bool visible);
    // Shows `path` as the new input, which empties the output pane and makes it the file that
    // the status bar names and a repair works on. False, after saying why, when it cannot be shown.
    bool showInputImage(const QString &path);
    void showOutputImage(const QString &path);

    int viewMode() const { return m_viewMode; }
    QString lastFixedFile() const { return m_lastFixedFile; }
    bool inputImageShown() const { return m_input.imageShown; }
    bool outputImageShown() const { return m_output.imageShown; }
    // The data that a drag out of the output pane carries: the output file's path as text, or
    // nothing when no output is shown.
    std::unique_ptr<QMimeData> outputDragData() const;

    // --- Zoom and inspection (form1_view.cpp) -------------------------------------------------

    // Both panes share one zoom. Fitting shows a picture larger than its pane whole and smaller
    // pictures at 100%; it follows the pane's size until another zoom is chosen.
    static constexpr double kSmallestZoom = 0.02;
    static constexpr double kLargestZoom = 16.0;
    double zoom() const;
    bool zoomToFit() const { return m_zoomToFit; }
    void zoomFit();
    void zoomActualSize();
    void zoomIn();
    void zoomOut();
    // Sets a fixed zoom; the picture point under `anchor` (a point of the input pane, or its
    // centre when null) stays where it is.
    void setFixedZoom(double zoom, const QPoint &anchor = QPoint(-1, -1));
    // The places the engine changed in the shown output, found once per output.
    QList<QPoint> repairedSpots() const { return m_repairedSpots; }
    // Scrolls both panes, at 100% or more, to centre the next repaired spot.
    void showNextRepairedSpot();
    // While `shown`, the output pane shows the input picture, for comparing the two in one place.
    void showInputInOutputPane(bool shown);

    // --- Commands and runs ----------------------------------------------------------------------

    enum class RepairResult { Repaired, Failed, Skipped, Stopped };
    RepairResult fixCurrentFile();
    void fixMultipleFiles();
    // Repairs each of `paths` in turn, as fixMultipleFiles does after its dialog. A failing file
    // is reported in the message window and the batch goes on; every file's report stays there,
    // followed by a summary, and the last repaired file is shown with its output.
    void fixFiles(const QStringList &paths);
    void stopProcessing();
    void deleteLastFixedFile();
    QString currentOutputPath() const;
    QString buildCommandLine() const;
    void updateStatusBar();
    void actionShowHelp();
    // Opens the help window at the topic of `context` (10010 to 10060); 0 opens its contents.
    void showHelp(int context);
    QString helpFilePath() const;

    // --- What the dialogs share -----------------------------------------------------------------

    QString appFolder() const { return m_appFolder; }
    cFleckfixSettings &settings() { return *mySettings; }
    cProcessRunner &processRunner() { return *myProcessRunner; }
    frmDirSelect &dirSelect();
    // The settings dialog, connected to this window and not yet shown.
    std::unique_ptr<frmOptions> createSettingsDialog();
    // Opens the create-map dialog without waiting; it deletes itself when it closes.
    frmCreateMap *openCreateMapDialog();
    // Opens the learn-map dialog without waiting; it deletes itself when it closes.
    frmLearnMap *openLearnMapDialog();
    QString messageText() const;
    void setMessageText(const QString &text);

public slots:
    // True, with a short note in the status bar, while an engine run is in progress; commands
    // that would start a second run call this first and do nothing when it is true.
    bool refuseWhileEngineRuns();
    void myProcessHandler(const QString &text);
    void mySettingsHandler(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void mnuFileOpen_Click();
    void mnuFileExplorer_Click();
    void mnuFileExit_Click();
    void mnuToolsFixCurrent_Click();
    void mnuToolsFixMultiple_Click();
    void mnuToolsCreateMap_Click();
    void mnuToolsLearnMap_Click();
    void mnuToolsDeleteLast_Click();
    void mnuToolsOptions_Click();
    void mnuViewBoth_Click();
    void mnuViewInput_Click();
    void mnuViewOutput_Click();
    void mnuHelpContents_Click();
    void mnuHelpAbout_Click();
    void mnuHelpAboutFleckfix_Click();
    void mnuViewZoomFit_Click();
    void mnuViewZoomActual_Click();
    void mnuViewZoomIn_Click();
    void mnuViewZoomOut_Click();
    void mnuViewNextSpot_Click();
    void Toolbar1_ButtonClick(QAction *button);

    void HScroll1_Change(int position);
    void VScroll1_Change(int position);
    void HScroll2_Change(int position);
    void VScroll2_Change(int position);

private:
    // Construction (form1.cpp).
    void createPanes();
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void loadForm();

    // Layout and panes (form1_layout.cpp).
    void dockBars();
    void setScrollRange(ImagePane &pane, Qt::Orientation orientation, int startPosition);
    void movePicture(ImagePane &pane, Qt::Orientation orientation, int position);
    void synchronizeScrollBar(QScrollBar *moved, QScrollBar *other, Qt::Orientation orientation);
    bool handleScrollKey(const QKeyEvent *event);
    void showCursorPosition(const ImagePane &pane, const QPoint &position);
    void sizeStatusPanels();
    void setStatusPanelText(int panel, const QString &text);
    void startOutputDrag();
    void dropOnInputPane(const QMimeData *data);
    void dropOnOutputPane(const QMimeData *data);
    void clearOutputImage();
    void recoverFromLayoutError(int stage, const QString &description);

    // Zoom, panning and the wheel (form1_view.cpp).
    double fitZoom() const;
    void applyZoom(double zoom, const QPoint &anchor);
    void updateFitZoom();
    void startPan(ImagePane &pane, const QPoint &position);
    void dragInPane(ImagePane &pane, const QPoint &position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void turnWheel(ImagePane &pane, const QPoint &angleDelta, Qt::KeyboardModifiers modifiers, const QPoint &position);
    bool handleCompareKey(const QKeyEvent *event);

    // Commands (form1_commands.cpp).
    // Shows a map dialog without waiting, connected to this window; it deletes itself when it
    // closes.
    void showEngineDialog(EngineRunDialog *dialog);
    void openInputFile();
    void reportRunLine(const QString &line);
    void startRunReport(const QString &commandLine);
    void removeStoppedOutput(const QString &outputPath, const QDateTime &modifiedBefore);
    void showRunProgress(int percent);
    void showBatchPosition(int file, int files);
    void endRunProgress();
    void restoreWindowPlace();
    void keepWindowPlace();
    void showSettingsDialog();
    void showEngineVersion();
    void shutDown();

    QString m_appFolder;
    std::unique_ptr<cFleckfixSettings> mySettings;
    std::unique_ptr<cProcessRunner> myProcessRunner;
    QPointer<frmDirSelect> m_dirSelect;
    QPointer<frmHelp> m_helpWindow;

    QWidget *m_clientArea = nullptr;
    QToolBar *Toolbar1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *statusPanels[4] = {};
    QProgressBar *m_progressBar = nullptr;
    MessageWindow *Text1 = nullptr;
    ImagePane m_input;
    ImagePane m_output;

    QAction *mnuFileOpen = nullptr;
    QAction *mnuFileExplorer = nullptr;
    QAction *mnuFileExit = nullptr;
    QAction *mnuToolsFixCurrent = nullptr;
    QAction *mnuToolsFixMultiple = nullptr;
    QAction *mnuToolsCreateMap = nullptr;
    QAction *mnuToolsLearnMap = nullptr;
    QAction *mnuToolsDeleteLast = nullptr;
    QAction *mnuToolsOptions = nullptr;
    QAction *mnuViewBoth = nullptr;
    QAction *mnuViewInput = nullptr;
    QAction *mnuViewOutput = nullptr;
    QAction *mnuHelpContents = nullptr;
    QAction *mnuHelpAbout = nullptr;
    QAction *mnuHelpAboutFleckfix = nullptr;
    QAction *mnuViewZoomFit = nullptr;
    QAction *mnuViewZoomActual = nullptr;
    QAction *mnuViewZoomIn = nullptr;
    QAction *mnuViewZoomOut = nullptr;
    QAction *mnuViewNextSpot = nullptr;

    int m_viewMode = ViewBoth;
    QSize m_failedLayoutSize;
    int toolBarHeight = 0;
    int statusBarHeight = 0;
    QString m_lastFixedFile;
    bool bShowAsMessageBox = false;
    bool gProcessesStopped = false;
    bool m_repairInProgress = false;
    bool m_shuttingDown = false;
    // The batch in progress: its report is kept whole in the message window.
    bool m_batchRunning = false;
    QString m_batchPosition;

    cEngineProgress m_progress;

    bool m_zoomToFit = true;
    double m_fixedZoom = 1.0;
    QList<QPoint> m_repairedSpots;
    qsizetype m_nextSpot = 0;
    // Where a left-button drag in a pane started, and the scroll offsets then.
    QPoint m_panOrigin;
    QPoint m_panStartOffset;
};
