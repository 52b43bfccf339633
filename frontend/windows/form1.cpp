/*
 * Builds the main window and sends user input to its handlers. The constructor creates the panes,
 * actions, menus, toolbar and status bar in that order. loadForm then measures the bars, creates
 * the settings and process runner, and reads the stored settings. The toolbar and status bar are
 * children of the client area, so dockBars places them again on each resize of it. An
 * application-wide event filter gives the window each key before any control: compare keys, then
 * scroll keys, then the message window.
 */
#include "windows/form1.h"

#include "settings/fleckfix_settings.h"
#include "settings/process_runner.h"
#include "settings/settings_location.h"
#include "util/busy_indicator.h"
#include "util/program_identity.h"
#include "util/useful_file_functions.h"
#include "windows/frm_dir_select.h"
#include "windows/frm_help.h"
#include "windows/hour_glass.h"
#include "windows/message_window.h"
#include "windows/picture_pane.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>

namespace {

QScrollBar *newScrollBar(Qt::Orientation orientation, const QString &name, QWidget *parent)
{
    auto *bar = new QScrollBar(orientation, parent);
    bar->setObjectName(name);
    // Every bar starts with the full default range, before any picture gives it one.
    bar->setRange(0, Form1::kDefaultScrollMaximum);
    // Keys reach the bars through the window's own key handling only, never twice.
    bar->setFocusPolicy(Qt::NoFocus);
    if (orientation == Qt::Horizontal)
        bar->resize(100, Form1::kScrollBarThickness);
    else
        bar->resize(Form1::kScrollBarThickness, 100);
    return bar;
}

QIcon toolIcon(const QString &name)
{
    // Icons are read from the Qt resource system: "zap" gives ":/icons/zap.svg".
    return QIcon(":/icons/" + name + ".svg");
}

// The fixed design of one status panel: object name, starting text, tooltip (null means it is
// built at run time) and width in pixels.
struct StatusPanel {
    const char *name;
    const char *designText;
    const char *tooltip;
    int designWidth;
};

// Panel 4 names the engine's file as the platform spells it; see createStatusBar.
constexpr StatusPanel statusPanelDesign[4] = {
    {"pnlInputFile", "Input File", "Last file opened", 267},
    {"pnlDimensions", "Dimensions", "Dimensions", 67},
    {"pnlCursor", "", "Current position of cursor", 67},
    {"pnlOptions", "Options", nullptr, 300},
};

}  // namespace

Form1::Form1(const QString &appFolder, QWidget *parent) : QMainWindow(parent)
{
    setObjectName("Form1");
    setWindowTitle("Fleckdesk");
    setWindowIcon(QIcon(":/icons/fleckdesk.svg"));
    // From here on, busy indication shows the wait cursor of cHourGlass.
    cBusyIndicator::install(&cHourGlass::showWaitCursor);
    // An empty appFolder falls back to the executable's folder. The trailing separator lets file
    // names be appended directly: "/opt/fd" gives "/opt/fd/".
    m_appFolder = addTrailingBackslash(appFolder.isEmpty() ? QCoreApplication::applicationDirPath() : appFolder);

    // The order matters. The menus and toolbar use the actions and client area made before them,
    // and loadForm measures the finished bars before it docks them.
    createPanes();
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    resize(604, 414);
    // Runs after resize, so the first dockBars in loadForm works in a window of this size.
    loadForm();

    // The window sees every key before the focused control does.
    qApp->installEventFilter(this);
    // Resizes of the client area are caught in eventFilter, which docks the bars and lays out the
    // panes again.
    m_clientArea->installEventFilter(this);
}

Form1::~Form1()
{
    // The QPointer is null once the help window has been destroyed, and deleting null does
    // nothing.
    delete m_helpWindow;
}

void Form1::createPanes()
{
    m_clientArea = new QWidget(this);
    m_clientArea->setObjectName("clientArea");
    setCentralWidget(m_clientArea);

    // Both panes are built the same way; the digit in each object name (1 for input, 2 for output)
    // tells them apart.
    const auto createPane = [this](ImagePane &pane, PaneFrame::Accepts accepts, int number, const QString &tooltip) {
        const QString digit = QString::number(number);
        pane.container = new PaneFrame(accepts, m_clientArea);
        pane.container->setObjectName("Container" + digit);
        pane.container->setToolTip(tooltip);
        // The picture is a child of its frame, so the frame clips whatever part of the picture
        // lies outside it.
        pane.viewer = new PictureBox(pane.container);
        pane.viewer->setObjectName("Viewer" + digit);
        pane.viewer->resize(0, 0);
        // The scroll bars belong to the client area, not to the frame, so the frame's clipping
        // cannot hide them.
        pane.hScroll = newScrollBar(Qt::Horizontal, "HScroll" + digit, m_clientArea);
        pane.vScroll = newScrollBar(Qt::Vertical, "VScroll" + digit, m_clientArea);
        pane.tooltip = tooltip;
    };
    // Only the input pane accepts dropped text as well as files.
    createPane(m_input, PaneFrame::Accepts::FilesOrText, 1, "Input Image");
    createPane(m_output, PaneFrame::Accepts::FilesOnly, 2, "Output Image");

    connect(m_input.hScroll, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(m_input.vScroll, &QScrollBar::valueChanged, this, &Form1::VScroll1_Change);
    connect(m_output.hScroll, &QScrollBar::valueChanged, this, &Form1::HScroll2_Change);
    connect(m_output.vScroll, &QScrollBar::valueChanged, this, &Form1::VScroll2_Change);

    // Each lambda captures a pointer to a member pane. The panes live as long as the window and
    // therefore as long as these connections.
    for (ImagePane *pane : {&m_input, &m_output}) {
        connect(pane->container, &PaneFrame::mouseMovedOver, this,
                [this, pane](const QPoint &position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
                    // Each move first updates the cursor panel, then hands the position and the
                    // held buttons to dragInPane.
                    showCursorPosition(*pane, position);
                    dragInPane(*pane, position, buttons, modifiers);
                });
        connect(pane->container, &PaneFrame::mousePressed, this,
                [this, pane](const QPoint &position) { startPan(*pane, position); });
        connect(pane->container, &PaneFrame::wheelTurned, this,
                [this, pane](const QPoint &angleDelta, Qt::KeyboardModifiers modifiers, const QPoint &position) {
                    turnWheel(*pane, angleDelta, modifiers, position);
                });
    }
    connect(m_input.container, &PaneFrame::dataDropped, this, &Form1::dropOnInputPane);
    connect(m_output.container, &PaneFrame::dataDropped, this, &Form1::dropOnOutputPane);

    // Created after the panes, so as a later sibling it is stacked above them.
    Text1 = new MessageWindow(m_clientArea);
}

void Form1::createActions()
{
    // Creates an action, stores it in its member through the reference, and connects triggered to
    // the given member slot.
    const auto action = [this](QAction *&item, const char *name, const QString &caption, const QKeySequence &shortcut,
                               void (Form1::*slot)()) {
        item = new QAction(caption, this);
        item->setObjectName(name);
        item->setShortcut(shortcut);
        // Shortcuts of an action work only once it is added to a widget; createMenus does that.
        connect(item, &QAction::triggered, this, slot);
    };
    action(mnuFileOpen, "mnuFileOpen", "&Open Input File...", QKeySequence("Ctrl+O"), &Form1::mnuFileOpen_Click);
    action(mnuFileExplorer, "mnuFileExplorer", "Open Current Directory in Explorer", QKeySequence(),
           &Form1::mnuFileExplorer_Click);
    action(mnuFileExit, "mnuFileExit", "&Exit", QKeySequence("Ctrl+X"), &Form1::mnuFileExit_Click);
    // setShortcuts replaces the one shortcut given above, keeping Ctrl+X first and adding Ctrl+Q.
    mnuFileExit->setShortcuts({QKeySequence("Ctrl+X"), QKeySequence("Ctrl+Q")});
    action(mnuToolsFixCurrent, "mnuToolsFixCurrent", "Remove Hot Pixels from Current File", QKeySequence(Qt::Key_F3),
           &Form1::mnuToolsFixCurrent_Click);
    action(mnuToolsFixMultiple, "mnuToolsFixMultiple", "Remove Hot Pixels from Multiple Files...", QKeySequence(),
           &Form1::mnuToolsFixMultiple_Click);
    action(mnuToolsCreateMap, "mnuToolsCreateMap", "Create Pixel Map File...", QKeySequence("Ctrl+M"),
           &Form1::mnuToolsCreateMap_Click);
    action(mnuToolsLearnMap, "mnuToolsLearnMap", "Learn Map from Photos...", QKeySequence("Ctrl+L"),
           &Form1::mnuToolsLearnMap_Click);
    action(mnuToolsDeleteLast, "mnuToolsDeleteLast", "Delete Last Fixed File", QKeySequence(Qt::Key_F4),
           &Form1::mnuToolsDeleteLast_Click);
    action(mnuToolsOptions, "mnuToolsOptions", "Settings...", QKeySequence(Qt::Key_F5), &Form1::mnuToolsOptions_Click);
    action(mnuViewBoth, "mnuViewBoth", "View Input and Output Images", QKeySequence(Qt::Key_F6),
           &Form1::mnuViewBoth_Click);
    action(mnuViewInput, "mnuViewInput", "View Input Image", QKeySequence(Qt::Key_F7), &Form1::mnuViewInput_Click);
    action(mnuViewOutput, "mnuViewOutput", "View Output Image", QKeySequence(Qt::Key_F8), &Form1::mnuViewOutput_Click);
    action(mnuViewZoomFit, "mnuViewZoomFit", "Zoom to &Fit Window", QKeySequence("Ctrl+0"),
           &Form1::mnuViewZoomFit_Click);
    action(mnuViewZoomActual, "mnuViewZoomActual", "&Actual Size (100%)", QKeySequence("Ctrl+1"),
           &Form1::mnuViewZoomActual_Click);
    action(mnuViewZoomIn, "mnuViewZoomIn", "Zoom &In", QKeySequence("Ctrl++"), &Form1::mnuViewZoomIn_Click);
    // Ctrl+= is added because on many keyboards "+" needs Shift on the "=" key.
    mnuViewZoomIn->setShortcuts({QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")});
    action(mnuViewZoomOut, "mnuViewZoomOut", "Zoom &Out", QKeySequence("Ctrl+-"), &Form1::mnuViewZoomOut_Click);
    action(mnuViewNextSpot, "mnuViewNextSpot", "&Next Repaired Spot", QKeySequence(Qt::Key_F9),
           &Form1::mnuViewNextSpot_Click);
    action(mnuHelpContents, "mnuHelpContents", "Help", QKeySequence(Qt::Key_F1), &Form1::mnuHelpContents_Click);
    action(mnuHelpAbout, "mnuHelpAbout", "About Fleckdesk", QKeySequence(Qt::Key_F2), &Form1::mnuHelpAbout_Click);
    action(mnuHelpAboutFleckfix, "mnuHelpAboutFleckfix", "About Fleckfix", QKeySequence(),
           &Form1::mnuHelpAboutFleckfix_Click);
}

void Form1::createMenus()
{
    QMenu *file = menuBar()->addMenu("&File");
    file->setObjectName("mnuFile");
    file->addAction(mnuFileOpen);
    file->addAction(mnuFileExplorer);
    file->addSeparator();
    file->addAction(mnuFileExit);

    QMenu *tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("mnuTools");
    tools->addAction(mnuToolsFixCurrent);
    tools->addAction(mnuToolsFixMultiple);
    tools->addSeparator();
    tools->addAction(mnuToolsCreateMap);
    tools->addAction(mnuToolsLearnMap);
    tools->addSeparator();
    tools->addAction(mnuToolsDeleteLast);
    tools->addSeparator();
    tools->addAction(mnuToolsOptions);

    QMenu *view = menuBar()->addMenu("&View");
    view->setObjectName("mnuView");
    view->addAction(mnuViewBoth);
    view->addAction(mnuViewInput);
    view->addAction(mnuViewOutput);
    view->addSeparator();
    view->addAction(mnuViewZoomFit);
    view->addAction(mnuViewZoomActual);
    view->addAction(mnuViewZoomIn);
    view->addAction(mnuViewZoomOut);
    view->addSeparator();
    view->addAction(mnuViewNextSpot);

    QMenu *help = menuBar()->addMenu("&Help");
    help->setObjectName("mnuHelp");
    help->addAction(mnuHelpContents);
    help->addAction(mnuHelpAbout);
    help->addAction(mnuHelpAboutFleckfix);
}

void Form1::createToolBar()
{
    // Docked by dockBars, not by the main window, so that the layout's client area holds the
    // toolbar, the panes and the status bar as one rectangle.
    Toolbar1 = new QToolBar(m_clientArea);
    Toolbar1->setObjectName("Toolbar1");
    Toolbar1->setIconSize(QSize(16, 16));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);

    struct Button {
        const char *key;
        const char *tooltip;
        const char *icon;
    };
    // A null key marks a separator. Each key becomes the button's text, its data and the suffix of
    // its object name.
    static constexpr Button buttons[] = {
        {"Open", "Open input file", "open"},
        {"Zap", "Remove Hot Pixels", "zap"},
        {"Stop", "Stop Fleckfix", "stop"},
        {"Delete", "Delete fixed (output) file", "delete"},
        {nullptr, nullptr, nullptr},
        {"ShowInput", "Show Input Image Only", "show-input"},
        {"ShowOutput", "Show Output Image Only", "show-output"},
        {"ShowBoth", "Show Input and Output Images", "show-both"},
        {nullptr, nullptr, nullptr},
        {"Options", "Options", "options"},
        {"Help", "Help", "help"},
    };
    for (const Button &button : buttons) {
        if (!button.key) {
            Toolbar1->addSeparator();
            continue;
        }
        QAction *item = Toolbar1->addAction(toolIcon(button.icon), button.key);
        // "Zap" gives the object name "tbrZap".
        item->setObjectName(QString("tbr") + button.key);
        item->setData(QString(button.key));
        item->setToolTip(button.tooltip);
    }
    // One connection serves every button; the triggered action arrives as the argument.
    connect(Toolbar1, &QToolBar::actionTriggered, this, &Form1::Toolbar1_ButtonClick);
}

void Form1::createStatusBar()
{
    StatusBar1 = new QStatusBar(m_clientArea);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // Four panels, matching the sizes of statusPanels and statusPanelDesign.
    for (int i = 0; i < 4; ++i) {
        const StatusPanel &design = statusPanelDesign[i];
        auto *panel = new QLabel(design.designText, StatusBar1);
        panel->setObjectName(design.name);
        // Only the options panel has a null tooltip, so only its tooltip names the engine's file.
        panel->setToolTip(design.tooltip ? QString(design.tooltip)
                                         : "Command line arguments sent to " + engineFileName());
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setFixedWidth(design.designWidth);
        // Panel 1 gives way to the short notes of showMessage; the others stay.
        if (i == 0)
            StatusBar1->addWidget(panel);
        else
            StatusBar1->addPermanentWidget(panel);
        // Kept so later code can address the panels by index 0 to 3.
        statusPanels[i] = panel;
    }
    // Shown only while the engine runs, between the input file and the other panels.
    m_progressBar = new QProgressBar(StatusBar1);
    m_progressBar->setObjectName("progressBar");
    m_progressBar->setRange(0, 100);
    m_progressBar->setFixedWidth(160);
    m_progressBar->setVisible(false);
    // The index counts every item in the bar. 1 is the first place after pnlInputFile, the only
    // non-permanent panel, so the bar lands before pnlDimensions.
    StatusBar1->insertPermanentWidget(1, m_progressBar);
}

void Form1::loadForm()
{
    // Measured once, before the first dockBars.
    toolBarHeight = Toolbar1->sizeHint().height();
    statusBarHeight = StatusBar1->sizeHint().height();
    dockBars();

    // The settings and runner exist only from here on, so nothing run earlier in construction may
    // use them.
    mySettings = std::make_unique<cFleckfixSettings>(m_appFolder, settingsFolderFor(m_appFolder));
    myProcessRunner = std::make_unique<cProcessRunner>();
    // The engine's standard output goes to myProcessHandler, and the settings' debug text goes to
    // mySettingsHandler.
    connect(myProcessRunner.get(), &cProcessRunner::stdOutArrived, this, &Form1::myProcessHandler);
    connect(mySettings.get(), &cFleckfixSettings::debugOutput, this, &Form1::mySettingsHandler);
    bShowAsMessageBox = false;

    mySettings->setInputFile(QString());
    mySettings->readFromDisk();
    // The stored value is an integer; any value other than zero means fit.
    m_zoomToFit = mySettings->zoomToFit() != 0;
    m_viewMode = mySettings->viewMode();
    restoreWindowPlace();

    // Both panes start disabled and marked as showing no image.
    for (ImagePane *pane : {&m_input, &m_output}) {
        pane->viewer->setEnabled(false);
        pane->vScroll->setEnabled(false);
        pane->hScroll->setEnabled(false);
        pane->imageShown = false;
    }
    updateStatusBar();
    // Index 1 is pnlDimensions; it ends up blank instead of showing its design text "Dimensions".
    statusPanels[1]->setText(QString());
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The close is always accepted after shutDown; nothing here can cancel it.
    shutDown();
    event->accept();
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_clientArea && event->type() == QEvent::Resize) {
        dockBars();
        repositionElements(m_viewMode);
        // Returning false lets the client area still handle its own resize.
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // An event filter on the application sees a key once for every widget it propagates
        // to; only its first receiver counts, which is the focus widget (or the window itself
        // when nothing in it has the focus).
        QWidget *focus = QApplication::focusWidget();
        // For example, with a line edit focused, a key reaches the filter for the line edit and
        // again for each parent; only the call for the line edit passes this test.
        const bool firstReceiver = watched == focus || (watched == this && !focus);
        // The window check keeps keys typed in other top-level windows, such as dialogs, from
        // acting on the main window.
        if (firstReceiver && static_cast<QWidget *>(watched)->window() == this) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Only compare keys are consumed. A key that handleScrollKey takes still goes on to
            // its receiver, and any other key is also passed to the message window.
            if (handleCompareKey(key))
                return true;
            if (!handleScrollKey(key))
                Text1->handleWindowKey(key);
        }
    }
    // Releases skip the first-receiver test; a release that handleCompareKey takes is consumed.
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this && handleCompareKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

frmDirSelect &Form1::dirSelect()
{
    // Created on first use. The QPointer becomes null if the dialog is destroyed, and a new one is
    // then made.
    if (!m_dirSelect)
        m_dirSelect = new frmDirSelect(this);
    return *m_dirSelect;
}

QString Form1::messageText() const
{
    return Text1->text();
}

void Form1::setMessageText(const QString &text)
{
    Text1->setText(text);
}

void Form1::Toolbar1_ButtonClick(QAction *button)
{
    // Buttons are matched by the data string set in createToolBar; a key with no branch here does
    // nothing.
    const QString key = button->data().toString();
    if (key == "Open") {
        openInputFile();
        // The status bar is updated whether or not a file was opened.
        updateStatusBar();
    } else if (key == "Zap") {
        // Only Zap starts a run, so only Zap is checked against a running engine.
        if (!refuseWhileEngineRuns())
            fixCurrentFile();
    } else if (key == "Stop") {
        // Stop is never refused, since it is meant for a run in progress.
        stopProcessing();
    } else if (key == "Delete") {
        deleteLastFixedFile();
    } else if (key == "ShowInput") {
        // The view buttons call repositionElements directly, which also keeps the chosen mode.
        repositionElements(ViewInput);
    } else if (key == "ShowOutput") {
        repositionElements(ViewOutput);
    } else if (key == "ShowBoth") {
        repositionElements(ViewBoth);
    } else if (key == "Options") {
        showSettingsDialog();
    } else if (key == "Help") {
        actionShowHelp();
    }
}
